/*
 * Runs the Quantrel measurement dialog: it shows position and gauge, moves the axis, measures a
 * profile, then saves it and queues the commands that follow. One window timer polls the gauge,
 * one steps a measurement until the data is complete, and one shows the driver's message shortly
 * after a move starts. A held arrow button moves the axis on a worker thread, which must be
 * aborted through the driver and joined before another move or the end of the dialog. Selections
 * are written straight to the driver. A second dialog shows the stylus force.
 */
#include "IIMeasurementQuantrel3000Dlg.h"

#include <cmath>

#include "DialogServices.h"
#include "DocWindows.h"
#include "IIIdentityDlg.h"
#include "IIPostTreatmentsDlg.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "QuantrelController.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Units.h"
#include "Utilities.h"
#include "WinGdi.h"
#include "resource.h"

namespace {

constexpr UINT kQuantrelHelpTopic = 103;
constexpr UINT kGaugePeriodMs = 200;
constexpr UINT kMovingShowMs = 200;

CString Formatted(const WCHAR* pszFormat, double d) {
  CString s;
  s.Format(pszFormat, d);
  return s;
}

// Half away from zero, as the meter's position is rounded.
int RoundMeter(double d) { return d >= 0 ? SaturatedLong(d + 0.500000001) : SaturatedLong(d - 0.5 - 1e-9); }

// The gauge timer calls this several times a second, so the text is set only when it changes,
// which spares needless repainting.
void SetTextIfDiffers(CWnd* pWnd, const CString& strText) {
  if (!pWnd) return;
  CString current;
  pWnd->GetWindowText(current);
  if (current != strText) pWnd->SetWindowText(strText);
}

}  // namespace

BEGIN_MESSAGE_MAP(CIIMeasurementQuantrel3000Dlg, CBaseDialog)
ON_BN_CLICKED(IDC_MEAS_START, &CIIMeasurementQuantrel3000Dlg::OnStart)
ON_BN_CLICKED(IDC_QM_STOP, &CIIMeasurementQuantrel3000Dlg::OnStop)
ON_BN_CLICKED(IDC_QM_GOTO, &CIIMeasurementQuantrel3000Dlg::OnGoto)
ON_BN_CLICKED(IDC_QM_LIFT, &CIIMeasurementQuantrel3000Dlg::OnLift)
ON_BN_CLICKED(IDC_QM_LOWER, &CIIMeasurementQuantrel3000Dlg::OnLower)
ON_BN_CLICKED(IDC_QM_RETURN_ORIGIN, &CIIMeasurementQuantrel3000Dlg::OnReturnOrigin)
ON_BN_CLICKED(IDC_QM_STATIC, &CIIMeasurementQuantrel3000Dlg::OnStaticMeasurement)
ON_BN_CLICKED(IDC_QM_STYLUS_FORCE, &CIIMeasurementQuantrel3000Dlg::OnStylusForce)
ON_BN_CLICKED(IDC_MEAS_CHANGE_IDENTITY, &CIIMeasurementQuantrel3000Dlg::OnChangeIdentity)
ON_BN_CLICKED(IDC_MEAS_CHANGE_POST, &CIIMeasurementQuantrel3000Dlg::OnChangePostTreatment)
ON_BN_CLICKED(ID_HELP, &CIIMeasurementQuantrel3000Dlg::OnHelp)
ON_CBN_SELCHANGE(IDC_QM_STYLUS, &CIIMeasurementQuantrel3000Dlg::OnStylusChanged)
ON_CBN_SELCHANGE(IDC_QM_SPEED, &CIIMeasurementQuantrel3000Dlg::OnSpeedChanged)
ON_CBN_SELCHANGE(IDC_QM_RANGE, &CIIMeasurementQuantrel3000Dlg::OnRangeChanged)
ON_MESSAGE(WM_QUANTREL_STOP_MOVE, &CIIMeasurementQuantrel3000Dlg::OnStopMove)
ON_MESSAGE(WM_QUANTREL_LEFT, &CIIMeasurementQuantrel3000Dlg::OnLeftPressed)
ON_MESSAGE(WM_QUANTREL_RIGHT, &CIIMeasurementQuantrel3000Dlg::OnRightPressed)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CIIMeasurementQuantrel3000Dlg::OnEditCommitted)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIIMeasurementQuantrel3000Dlg::CIIMeasurementQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent)
    : CBaseDialog(IDD_MEASUREMENT_QUANTREL, pParent),
      m_pDriver(pDriver),
      m_bMetric(IsMetricSystem()),
      m_StartButton(0, IDS_MEASURE_BUTTON_STOP) {
  m_nHelpTopicId = kQuantrelHelpTopic;
}

CIIMeasurementQuantrel3000Dlg::~CIIMeasurementQuantrel3000Dlg() {
  // Destroying a std::thread that is still joinable would end the program. The abort comes first
  // so that the join does not wait for the whole move.
  if (m_MoveThread.joinable()) {
    if (m_pDriver) m_pDriver->AbortMeasure();
    m_MoveThread.join();
  }
  if (m_ProfileView.m_hWnd) m_ProfileView.DestroyWindow();
}

CComboBox* CIIMeasurementQuantrel3000Dlg::Combo(UINT nID) const {
  return static_cast<CComboBox*>(const_cast<CIIMeasurementQuantrel3000Dlg*>(this)->GetDlgItem(static_cast<int>(nID)));
}

// Takes the factor from the unit label on screen, so values convert in the unit the user sees:
// with inches, 25.4 turns a typed 2 into 50.8 mm. A "u" becomes the micro sign before the look-up,
// and an unknown unit counts as 1, which also keeps the divisions by this factor valid.
double CIIMeasurementQuantrel3000Dlg::LabelFactor(UINT nLabel) const {
  CString unit;
  GetDlgItemText(static_cast<int>(nLabel), unit);
  unit.Replace(u"u", u"\u00B5");
  const double f = UnitToMillimetreFactor(unit);
  return f > 0.0 ? f : 1.0;
}

void CIIMeasurementQuantrel3000Dlg::SetStatus(const CString& strText) { SetTextIfDiffers(GetDlgItem(IDC_QM_STATUS), strText); }

CString CIIMeasurementQuantrel3000Dlg::GetStatus() const {
  CString s;
  GetDlgItemText(IDC_QM_STATUS, s);
  return s;
}

BOOL CIIMeasurementQuantrel3000Dlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  BOOL ok = m_pDriver != nullptr;
  // Each step runs only if the ones before it succeeded, so the single test after this block
  // catches a failure at any of them.
  if (ok) {
    m_pDriver->RestoreAbsolutePos();
    if (m_pDriver->m_bSimulation) {
      CString caption;
      GetWindowText(caption);
      SetWindowText(caption + u" - << SIMULATION >>");
    }
    CRect rc;
    CWnd* place = GetDlgItem(IDC_QM_VIEW_PLACE);
    ok = place != nullptr;
    if (ok) {
      place->GetWindowRect(&rc);
      ScreenToClient(&rc);
      ok = m_ProfileView.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_QM_VIEW);
      // The placeholder only gives the view its rectangle; it is hidden once the view stands in
      // its place.
      if (ok) place->ShowWindow(SW_HIDE);
    }
    CWnd* lamp = ok ? GetDlgItem(IDC_QM_LAMP) : nullptr;
    ok = lamp != nullptr;
    if (ok) {
      lamp->GetWindowRect(&rc);
      ScreenToClient(&rc);
      // The new lamp takes the same control id, so the template's control is destroyed, not
      // hidden: otherwise two children would answer to that id. Its rectangle has to be read
      // before this.
      lamp->DestroyWindow();
      ok = m_Lamp.Create(this, IDC_QM_LAMP, rc);
    }
    ok = ok && m_Meter.CreateOverItem(this, IDC_QM_METER) && m_LengthEdit.SubclassDlgItem(IDC_QM_LENGTH, this) &&
         m_GotoEdit.SubclassDlgItem(IDC_QM_GOTO_POSITION, this) && m_StartButton.SubclassDlgItem(IDC_MEAS_START, this) &&
         m_LeftButton.SubclassDlgItem(IDC_QM_LEFT, this) && m_RightButton.SubclassDlgItem(IDC_QM_RIGHT, this);
    // The video is optional: its result is not tested, and the dialog opens without it.
    if (ok) m_Video.SubclassOver(this, IDC_QM_VIDEO);
  }
  if (!ok) {
    ShowMaskableMessageBox(u"An error occurred during the dialog initialization.\nDialog can't be opened.\n", MB_OK | MB_ICONSTOP, TRUE);
    SpyLogWrite(u"An error occurred in CIIMeasurementQuantrel3000Dlg::OnInitDialog().\n");
    EndDialog(3);
    return TRUE;
  }

  CComboBox* range = Combo(IDC_QM_RANGE);
  range->ResetContent();
  range->SetItemData(range->AddString(m_bMetric ? u"2.0 \u00B5m (0.03 nm)" : u"80 \u00B5in"), 0);
  range->SetItemData(range->AddString(m_bMetric ? u"20 \u00B5m (0.3 nm)" : u"800 \u00B5in"), 1);
  range->SetCurSel(m_pDriver->m_nRangeIndex == 0 ? 0 : 1);

  CComboBox* styli = Combo(IDC_QM_STYLUS);
  styli->ResetContent();
  int selected = 0;
  for (int i = 0; i < QUANTREL_STYLUS_COUNT; ++i) {
    styli->SetItemData(styli->AddString(LoadStringById(static_cast<UINT>(kQuantrelStyli[i].nDescriptionId))),
                       static_cast<DWORD_PTR>(i));
    if (kQuantrelStyli[i].nColourCode == m_pDriver->m_Stylus.nColourCode) selected = i;
  }
  styli->SetCurSel(selected);
  // When no row has the driver's colour code, row 0 is selected. The driver is then given the row
  // shown, and this must come before FillSpeedList, which reads the stylus's maximum speed.
  m_pDriver->m_Stylus = kQuantrelStyli[selected];
  FillSpeedList();

  const WCHAR* unit = m_bMetric ? u"mm" : u"in";
  SetDlgItemText(IDC_QM_LENGTH_UNIT, unit);
  SetDlgItemText(IDC_QM_GOTO_UNIT, unit);
  ShowLength();
  CheckDlgButton(IDC_QM_RETURN_ORIGIN, m_pDriver->m_bReturnOrigin ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_QM_STATIC, m_pDriver->m_bStaticMeasurement ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(IDC_MEAS_FILENAME, m_Identity.m_strFilename);
  SetDlgItemText(IDC_MEAS_POST_TEXT, m_Identity.GetPostTreatmentText());
  SetStatus(CString());
  UpdateLamp();

  // Each arrow button gets one message for its press and one for its release. Both share the
  // release message, so either one ends the move in OnStopMove.
  m_RightButton.Configure(FALSE, IDI_MOVE_RIGHT, WM_QUANTREL_RIGHT, WM_QUANTREL_STOP_MOVE);
  m_LeftButton.Configure(FALSE, IDI_MOVE_LEFT, WM_QUANTREL_LEFT, WM_QUANTREL_STOP_MOVE);

  double x = 0.0;
  // A failed poll shows position 0 and does not stop the dialog from opening.
  if (!m_pDriver->PollAxisPositionGaugeReading(&x, nullptr, nullptr)) x = 0.0;
  m_GotoEdit.SetDoubleWithDecimals(3, FALSE, x / LabelFactor(IDC_QM_GOTO_UNIT));
  m_GotoEdit.EnableWindow(!m_pDriver->m_bBusy);

  m_Meter.SetScaleFlag(TRUE);
  m_Meter.SetRange(0, 100);
  // Level 50 is the middle of the meter, where ReadGauge puts a gauge value of zero.
  // OnRangeChanged is then called as if the user had chosen the range, which sets the driver's
  // range, the scale, the unit and the lamp together.
  m_Meter.SetLevel(50);
  OnRangeChanged();

  CString caption;
  m_StartButton.GetWindowText(caption);
  // Both texts of the button take the template's caption, replacing the stop text given in the
  // constructor; stopping has a button of its own.
  m_StartButton.m_strText1 = caption;
  m_StartButton.m_strText2 = caption;
  SetTimer(IDT_QUANTREL_GAUGE, kGaugePeriodMs, nullptr);
  // There is nothing to save until EndMeasurement has obtained a profile.
  if (CWnd* okButton = GetDlgItem(IDOK)) okButton->EnableWindow(FALSE);
  return TRUE;
}

void CIIMeasurementQuantrel3000Dlg::ShowLength() {
  m_LengthEdit.SetDouble(FALSE, m_pDriver->GetMeasurementLength() / LabelFactor(IDC_QM_LENGTH_UNIT));
}

// Lists the speeds the current stylus allows. Rows above its maximum are skipped, so a list
// position is not a table row: the row is kept as item data, and readers of the list must go
// through it.
void CIIMeasurementQuantrel3000Dlg::FillSpeedList() {
  CComboBox* speeds = Combo(IDC_QM_SPEED);
  speeds->ResetContent();
  for (int i = 0; i < QUANTREL_SPEED_COUNT; ++i) {
    const TQuantrelSpeed& row = kQuantrelSpeeds[i];
    if (row.dMm > m_pDriver->m_Stylus.dMaxSpeed) continue;
    CString text;
    // Metric speeds up to 1 mm/s are shown in micrometres: 0.5 becomes "500 µm/s", while 2 stays
    // "2 mm/s".
    if (!m_bMetric)
      text.Format(u"%g inch/s", row.dInch);
    else if (row.dMm <= 1.0)
      text.Format(u"%g %s", row.dMm * 1000.0, u"\u00B5m/s");
    else
      text.Format(u"%g %s", row.dMm, u"mm/s");
    const int at = speeds->AddString(text);
    speeds->SetItemData(at, static_cast<DWORD_PTR>(i));
    if (IsNearlyEqual(row.dMm, m_pDriver->m_dSpeed)) speeds->SetCurSel(at);
  }
  if (speeds->GetCurSel() < 0 && speeds->GetCount() > 0) {
    speeds->SetCurSel(0);
    // The speed shown is the one a trace runs at: a stylus slower than the last speed takes its first.
    m_pDriver->m_dSpeed = kQuantrelSpeeds[speeds->GetItemData(0)].dMm;
  }
}

void CIIMeasurementQuantrel3000Dlg::UpdateLamp() {
  // Range index 0 is the low range; another value counts as the high one, here as in the range
  // list.
  const int range = m_pDriver->m_nRangeIndex == 0 ? 0 : 1;
  m_Lamp.SetState(m_pDriver->m_aRangeCalibration[range].IsCalibrated() ? CCalibrationLightControl::STATE_CALIBRATED
                                                                         : CCalibrationLightControl::STATE_NOT_CALIBRATED,
                  TRUE);
}

// ---- selections ----

void CIIMeasurementQuantrel3000Dlg::OnStylusChanged() {
  CComboBox* styli = Combo(IDC_QM_STYLUS);
  const int at = styli->GetCurSel();
  if (at >= 0) {
    const int row = static_cast<int>(styli->GetItemData(at));
    if (row >= 0 && row < QUANTREL_STYLUS_COUNT) m_pDriver->m_Stylus = kQuantrelStyli[row];
  }
  // The new stylus may allow fewer speeds, so the list is rebuilt, which can also change the
  // driver's speed.
  FillSpeedList();
}

void CIIMeasurementQuantrel3000Dlg::OnSpeedChanged() {
  CComboBox* speeds = Combo(IDC_QM_SPEED);
  const int at = speeds->GetCurSel();
  const int row = at >= 0 ? static_cast<int>(speeds->GetItemData(at)) : -1;
  m_pDriver->m_dSpeed = row >= 0 && row < QUANTREL_SPEED_COUNT ? kQuantrelSpeeds[row].dMm : 0.0;
  UpdateLamp();
}

void CIIMeasurementQuantrel3000Dlg::OnRangeChanged() {
  CComboBox* range = Combo(IDC_QM_RANGE);
  const int at = range->GetCurSel();
  // With no selection the driver's own range is kept. The explicit load gives the plain int that
  // both branches of the conditional need.
  const int index = at >= 0 ? static_cast<int>(range->GetItemData(at)) : m_pDriver->m_nRangeIndex.load();
  m_pDriver->SetHighRange(index);
  // The scale reaches half the listed range on each side of zero: the 20 µm range runs from -10 to
  // 10, and the 80 µin range from -40 to 40.
  const double span = m_bMetric ? (index == 0 ? 1.0 : 10.0) : (index == 0 ? 40.0 : 400.0);
  m_Meter.m_Scale.m_dMin = -span;
  m_Meter.m_Scale.m_dMax = span;
  SetDlgItemText(IDC_QM_GAUGE_UNIT, SubstituteMicroSign(m_bMetric ? u"\u00B5m" : u"\u00B5in"));
  m_Meter.Invalidate(FALSE);
  UpdateLamp();
}

void CIIMeasurementQuantrel3000Dlg::OnReturnOrigin() {
  m_pDriver->m_bReturnOrigin = IsDlgButtonChecked(IDC_QM_RETURN_ORIGIN) == BST_CHECKED ? 1 : 0;
}

void CIIMeasurementQuantrel3000Dlg::OnStaticMeasurement() {
  m_pDriver->m_bStaticMeasurement = IsDlgButtonChecked(IDC_QM_STATIC) == BST_CHECKED ? 1 : 0;
}

// ---- gauge ----

void CIIMeasurementQuantrel3000Dlg::ReadGauge() {
  double x = 0.0;
  int status = 2, gauge = 0;
  // A failed poll leaves the last position, gauge and stylus state on screen.
  if (!m_pDriver->PollAxisPositionGaugeReading(&x, &status, &gauge)) return;
  m_GotoEdit.EnableWindow(!m_pDriver->m_bBusy);
  CWnd* gotoButton = GetDlgItem(IDC_QM_GOTO);
  // Pressing the Go to button takes the focus from the edit. Without this test a tick during the
  // press would overwrite the typed target with the current position before the click is handled.
  const BOOL held = gotoButton && (static_cast<CButton*>(gotoButton)->GetState() & BST_PUSHED);
  if (!m_GotoEdit.HasFocus() && CWnd::GetFocus() != &m_GotoEdit && !held) {
    const CString text = Formatted(u"%.3f", x / LabelFactor(IDC_QM_GOTO_UNIT));
    CString current;
    m_GotoEdit.GetWindowText(current);
    if (current != text) m_GotoEdit.SetDoubleWithDecimals(3, FALSE, x / LabelFactor(IDC_QM_GOTO_UNIT));
  }
  const BOOL low = m_pDriver->m_nRangeIndex == 0;
  // The counts become millimetres, and the span is the full range, 0.002 mm or 0.02 mm. Zero gives
  // position 50. In the low range a gauge of 0.0005 mm gives 100 - (0.001 + 0.0005) / 0.002 * 100
  // = 25, so positive values lie below 50.
  const double g = gauge * (low ? CIIQuantrel3000::kLowCount : CIIQuantrel3000::kHighCount);
  const double s = low ? 0.002 : 0.02;
  const int position = RoundMeter(100.0 - (s / 2 + g) / s * 100.0);
  if (position != m_Meter.GetPos()) m_Meter.SetLevel(position);
  // The decimals follow the resolution in the range list: 0.03 nm is 0.00003 µm and needs five,
  // 0.3 nm is 0.0003 µm and needs four.
  const BOOL highSelected = Combo(IDC_QM_RANGE)->GetCurSel() == 1;
  SetTextIfDiffers(GetDlgItem(IDC_QM_GAUGE), Formatted(highSelected ? u"%.4f" : u"%.5f", g / LabelFactor(IDC_QM_GAUGE_UNIT)));
  // Two status bits choose among four texts; with neither set, the stylus is shown as lowered.
  // StartContinuousMove tests bit 0x02 as well, to choose its speed.
  UINT state = IDS_QUANTREL_LOWERED;
  if ((status & 0x42) == 0x02) state = IDS_QUANTREL_RAISED;
  else if ((status & 0x42) == 0x40) state = IDS_QUANTREL_STATE_UNKNOWN;
  else if ((status & 0x42) == 0x42) state = IDS_QUANTREL_STATE_UNKNOWN_RAISED;
  SetTextIfDiffers(GetDlgItem(IDC_QM_STYLUS_STATE), LoadStringById(state));
}

void CIIMeasurementQuantrel3000Dlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_QUANTREL_STEP:
      MeasurementStep();
      break;
    case IDT_QUANTREL_MOVING: {
      // Window timers repeat, so this one is stopped at its first tick: the message is fetched
      // once per move.
      KillTimer(IDT_QUANTREL_MOVING);
      const CString message = m_pDriver->GetStatusMessage();
      SetStatus(message);
      break;
    }
    case IDT_QUANTREL_GAUGE:
      // Stopped while the driver is polled and set again afterwards, so a slow answer delays the
      // next reading.
      KillTimer(IDT_QUANTREL_GAUGE);
      ReadGauge();
      SetTimer(IDT_QUANTREL_GAUGE, kGaugePeriodMs, nullptr);
      break;
    default:
      CBaseDialog::OnTimer(nIDEvent);
      break;
  }
}

// ---- measurement ----

void CIIMeasurementQuantrel3000Dlg::EnableControls(BOOL bEnable) {
  // The Stop button is not in this list, so it stays usable during a run. OK needs more than the
  // others: it is enabled only when a profile is held.
  for (int id : {IDC_QM_STYLUS, IDC_QM_SPEED, IDC_QM_RANGE, IDC_QM_LENGTH, IDC_QM_LEFT, IDC_QM_RIGHT, IDC_QM_LOWER,
                 IDC_QM_LIFT, IDC_MEAS_COMMENT, IDC_QM_RETURN_ORIGIN, IDC_QM_STATIC, IDC_MEAS_CHANGE_IDENTITY,
                 IDC_MEAS_CHANGE_POST, static_cast<int>(IDCANCEL), IDC_QM_STYLUS_FORCE, IDC_QM_GOTO, IDC_MEAS_START})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable && m_pProfile != nullptr);
}

void CIIMeasurementQuantrel3000Dlg::OnStart() {
  if (m_bMeasuring) {
    SetStatus(LoadStringById(IDS_MEASURE_ALREADY));
    return;
  }
  m_bMeasuring = TRUE;
  // Takes over a length or position edit before the run. This must come before the controls are
  // disabled, because GotoPosition does nothing when its edit is disabled and enables the controls
  // again when it has moved.
  OnEditCommitted(0, 0);
  // The view is emptied at the start; the old profile itself is kept until EndMeasurement replaces
  // it.
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  EnableControls(FALSE);
  SetStatus(LoadStringById(IDS_MEASURE_STARTING));
  if (m_pDriver->StartMeasurement()) {
    SetTimer(IDT_QUANTREL_STEP, m_nStepPeriod, nullptr);
  } else {
    SetStatus(LoadStringById(IDS_MEASURE_UNABLE_TO_START));
    // This reason is not the normal end, so EndMeasurement also aborts the driver before it
    // enables the controls again.
    EndMeasurement(IDT_QUANTREL_STEP + 2);
  }
}

void CIIMeasurementQuantrel3000Dlg::MeasurementStep() {
  // Runs at each tick of the step timer. A driver that no longer delivers ends the run with its
  // own message, or a general one if it gives none; otherwise the progress is shown and the data
  // fetched.
  if (!m_pDriver->IsDataAvailable()) {
    const CString message = m_pDriver->GetStatusMessage();
    SetStatus(message.IsEmpty() ? LoadStringById(IDS_MEASURE_DATA_UNAVAILABLE) : message);
    EndMeasurement(IDT_QUANTREL_STEP + 2);
    return;
  }
  if (m_pDriver->HasReceivedData()) {
    CString text = m_pDriver->GetStatusMessage();
    const CString remaining = m_pDriver->GetRemainingTimeText();
    if (!remaining.IsEmpty()) text += u" (" + remaining + u")";
    // The status is compared first, so the log gets a line only when the text changes and not at
    // each tick.
    if (text != GetStatus()) {
      SetStatus(text);
      SpyLogWrite(u"CIIMeasurementQuantrel3000Dlg (OnTimer) : displaying message \"" + text + u"\"");
    }
  } else {
    SpyLogWrite(u"CIIMeasurementQuantrel3000Dlg (OnTimer) : displaying message IDS_RECEIVING_DATA");
    SetStatus(LoadStringById(IDS_MEASURE_RECEIVING));
  }
  if (m_pDriver->FetchData()) {
    SetStatus(LoadStringById(IDS_MEASURE_FORMATTING));
    // The text must be painted now: the pause that follows blocks the message loop, and a queued
    // paint would come too late to be read.
    UpdateWindow();
    Sleep(static_cast<DWORD>(m_nFormatPauseMs));
    EndMeasurement(IDT_QUANTREL_STEP + 3);
  }
}

// Reasons: 1283 the measurement stopped delivering or could not start, 1284 its normal end.
void CIIMeasurementQuantrel3000Dlg::EndMeasurement(UINT nReason) {
  // Stopped first, so that no further step follows. A run that did not end normally is aborted in
  // the driver before its profile is asked for.
  KillTimer(IDT_QUANTREL_STEP);
  if (nReason != IDT_QUANTREL_STEP + 3) m_pDriver->AbortMeasure();
  m_bMeasuring = FALSE;
  // The dialog owns the returned profile from here on, and the previous one is released. The
  // result can be null, which the lines below allow for.
  m_pProfile.reset(m_pDriver->ReturnProfile());
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_pProfile != nullptr);
  // A profile that cannot be levelled is dropped, so an unlevelled one is never offered in its
  // place. EnableControls below sets the OK button again from what is left.
  if (m_Identity.m_bLevelProfile && m_pProfile && !LevelMatrix16InPlace(m_pProfile.get(), nullptr)) m_pProfile.reset();
  m_ProfileView.SetStudiable(m_pProfile.get(), TRUE, TRUE);
  m_ProfileView.Invalidate();
  m_StartButton.Reset();
  // When no data came, the status keeps the message that says why.
  if (m_pDriver->HasReceivedData()) SetStatus(CString());
  EnableControls(TRUE);
  Sleep(static_cast<DWORD>(m_nEndPauseMs));
}

// ---- moves ----

LRESULT CIIMeasurementQuantrel3000Dlg::OnStopMove(WPARAM, LPARAM) {
  KillTimer(IDT_QUANTREL_MOVING);
  // The abort makes the driver's move return, which lets the thread finish; joining first would
  // block the dialog until the move ended by itself.
  m_pDriver->AbortMeasure();
  if (m_MoveThread.joinable()) m_MoveThread.join();
  return 0;
}

// Sent, not posted, so the move thread has ended by the time this returns.
void CIIMeasurementQuantrel3000Dlg::OnStop() { SendMessage(WM_QUANTREL_STOP_MOVE); }

LRESULT CIIMeasurementQuantrel3000Dlg::OnLeftPressed(WPARAM, LPARAM) {
  SetStatus(CString());
  StartContinuousMove(0);
  return 0;
}

LRESULT CIIMeasurementQuantrel3000Dlg::OnRightPressed(WPARAM, LPARAM) {
  SetStatus(CString());
  StartContinuousMove(1);
  return 0;
}

void CIIMeasurementQuantrel3000Dlg::StartContinuousMove(SHORT nDirection) {
  double x = 0.0;
  int status = 0;
  if (!m_pDriver->PollAxisPositionGaugeReading(&x, &status, nullptr)) {
    SetStatus(m_pDriver->GetStatusMessage());
    return;
  }
  double speed = 0.0;
  // A raised stylus may travel at the fastest move speed. A lowered one touches the surface, so it
  // moves at the speed selected for a trace.
  if (status & 0x02) {
    speed = m_pDriver->GetMaxMoveSpeed();
  } else {
    CComboBox* speeds = Combo(IDC_QM_SPEED);
    const int at = speeds->GetCurSel();
    const int row = at >= 0 ? static_cast<int>(speeds->GetItemData(at)) : -1;
    if (row >= 0 && row < QUANTREL_SPEED_COUNT) speed = kQuantrelSpeeds[row].dMm;
  }
  if (m_MoveThread.joinable()) {
    // A move still running (its release was missed) ends before the next starts.
    m_pDriver->AbortMeasure();
    m_MoveThread.join();
  }
  // The thread writes to this local variable by reference, so the function must not return until
  // the flag is set; the wait below sees to that. The driver pointer is copied, so the thread uses
  // no member of the dialog.
  std::atomic<int> started{0};
  CIIQuantrel3000* driver = m_pDriver;
  try {
    m_MoveThread = std::thread([driver, speed, nDirection, &started] {
      SpyLogWrite(u"INFOS: Quantrel 3000: Moving thread started.\n");
      started = 1;
      const BOOL moved = driver && driver->StartMoving(speed, nDirection);
      SpyLogWrite(moved ? u"INFOS: Quantrel 3000: Normal end of the moving thread.\n"
                        : u"ERROR: Quantrel 3000: Abnormal end of the moving thread.\n");
    });
  } catch (const std::system_error&) {
    SpyLogWrite(u"ERROR: Quantrel 3000: Abnormal end of the moving thread.\n");
    // Without a thread the flag would never be set, so this returns before the wait.
    return;
  }
  while (!started) Sleep(10);
  const CString message = m_pDriver->GetStatusMessage();
  if (!message.IsEmpty()) SetStatus(message);
  // Asks for the driver's message again shortly after the start, when the move may have something
  // new to report.
  SetTimer(IDT_QUANTREL_MOVING, kMovingShowMs, nullptr);
}

void CIIMeasurementQuantrel3000Dlg::OnGoto() {
  SetStatus(CString());
  GotoPosition();
}

void CIIMeasurementQuantrel3000Dlg::GotoPosition() {
  if (!m_GotoEdit.IsWindowEnabled()) return;
  double x = 0.0;
  if (!m_pDriver->PollAxisPositionGaugeReading(&x, nullptr, nullptr)) return;
  // Both unit labels get the same text in OnInitDialog, so the length's factor also fits the
  // position.
  const double factor = LabelFactor(IDC_QM_LENGTH_UNIT);
  double typed = 0.0;
  if (!m_GotoEdit.GetDoubleInRange(&typed, 0.0, CIIQuantrel3000::kTravel / factor)) return;
  // The margin below is half of the last decimal shown: 0.0005 mm in metric, and 0.0005 * 25.4 =
  // 0.0127 mm in inches.
  const double target = typed * factor;
  // The edit shows the position to three decimals: what it shows unchanged is where the stylus is.
  if (std::fabs(target - x) < 0.0005 * factor) return;
  EnableControls(FALSE);
  // The driver's speed is also the trace speed, so it is set to the fastest for this move only. If
  // it were not put back, the next trace would run at that speed.
  const double saved = m_pDriver->m_dSpeed;
  m_pDriver->m_dSpeed = m_pDriver->GetMaxMoveSpeed();
  // Move takes a distance, not a position: from 10 mm to a target of 12 mm it gets 2.
  if (!m_pDriver->Move(target - x)) SetStatus(m_pDriver->GetStatusMessage());
  m_pDriver->m_dSpeed = saved;
  // The edit then shows the position the driver reports, which also holds when the move failed.
  if (m_pDriver->PollAxisPositionGaugeReading(&x, nullptr, nullptr))
    m_GotoEdit.SetDoubleWithDecimals(3, FALSE, x / LabelFactor(IDC_QM_GOTO_UNIT));
  EnableControls(TRUE);
  m_StartButton.Reset();
}

LRESULT CIIMeasurementQuantrel3000Dlg::OnEditCommitted(WPARAM, LPARAM) {
  const double factor = LabelFactor(IDC_QM_LENGTH_UNIT);
  if (m_LengthEdit.IsTextUnchanged()) {
    double length = 0.0;
    // The limits are 0.01 mm and the full travel, converted to the unit shown. A refused entry is
    // replaced by the length the driver still holds.
    if (m_LengthEdit.GetDoubleInRange(&length, 0.01 / factor, CIIQuantrel3000::kTravel / factor))
      m_pDriver->SetMeasurementLength(length * factor);
    else
      ShowLength();
  }
  if (m_GotoEdit.IsTextUnchanged()) GotoPosition();
  return 0;
}

void CIIMeasurementQuantrel3000Dlg::OnLift() {
  SetStatus(CString());
  m_pDriver->LiftStylus(1);
}

void CIIMeasurementQuantrel3000Dlg::OnLower() {
  SetStatus(CString());
  m_pDriver->LiftStylus(0);
}

// ---- other dialogs ----

void CIIMeasurementQuantrel3000Dlg::OnStylusForce() {
  CIIStylusForceQuantrel3000Dlg dlg(m_pDriver, this);
  dlg.DoModal();
}

void CIIMeasurementQuantrel3000Dlg::OnChangeIdentity() {
  CIIIdentityDlg dlg(this);
  // The dialog works on copies, so cancelling it leaves the identity and the registry as they
  // were.
  dlg.m_strDirectory = m_Identity.m_strDirectory;
  dlg.m_strBaseName = m_Identity.m_strFilename;
  dlg.m_strExtension = u".pro";
  dlg.m_nIncrement = m_Identity.m_nIncrement;
  dlg.m_nIncrementMode = m_Identity.m_nIncrementMode;
  if (dlg.DoModal() != IDOK) return;
  m_Identity.m_strDirectory = dlg.m_strDirectory;
  m_Identity.m_strFilename = dlg.m_strBaseName;
  m_Identity.m_nIncrement = dlg.m_nIncrement;
  m_Identity.m_nIncrementMode = dlg.m_nIncrementMode;
  SetDlgItemText(IDC_MEAS_FILENAME, m_Identity.m_strFilename);
  m_Identity.SaveToRegistry();
}

void CIIMeasurementQuantrel3000Dlg::OnChangePostTreatment() {
  CIIPostTreatmentsDlg dlg(this);
  dlg.m_bDisplay = m_Identity.m_bDisplayProfile;
  dlg.m_nAction = m_Identity.m_nPostTreatment;
  dlg.m_bLevel = m_Identity.m_bLevelProfile;
  // Whether levelling is allowed is only passed in; it is not among the values taken back.
  dlg.m_bLevelAllowed = m_Identity.m_bLevelAllowed;
  dlg.m_strTemplate = m_Identity.m_strTemplateName;
  if (dlg.DoModal() != IDOK) return;
  m_Identity.m_bDisplayProfile = dlg.m_bDisplay;
  m_Identity.m_nPostTreatment = dlg.m_nAction;
  m_Identity.m_bLevelProfile = dlg.m_bLevel;
  m_Identity.m_strTemplateName = dlg.m_strTemplate;
  SetDlgItemText(IDC_MEAS_POST_TEXT, m_Identity.GetPostTreatmentText());
  m_Identity.SaveToRegistry();
}

void CIIMeasurementQuantrel3000Dlg::OnHelp() { ShowHelpTopic(kQuantrelHelpTopic); }

void CIIMeasurementQuantrel3000Dlg::OnOK() {
  if (!m_pProfile) return;
  // The path is stored in the identity first, because the write uses it and the script is built
  // from the same identity.
  m_Identity.m_strPath = SaveMeasuredProfile(m_pDriver, m_Identity);
  CString comment;
  GetDlgItemText(IDC_MEAS_COMMENT, comment);
  // The comment goes into the profile before the write, so that it is part of what is saved.
  m_pProfile->SetComment(comment);
  if (!WriteMeasuredProfile(m_Identity.m_strPath, m_pProfile.get())) {
    SpyLogPrintf(u"Quantrel3000, unable to save last measurement under file %s.\n", m_Identity.m_strPath.GetString());
    ShowMaskableMessageBoxById(IDS_SAVE_FAILED, MB_OK, TRUE);
    // After a failed write the dialog stays open with its profile, so the user can try again, and
    // no command is queued for a file that was not saved.
    return;
  }
  CStringList lines(10);
  BuildPostMeasurementScript(lines, m_Identity);
  DocWindows().QueueCommands(lines);
  EndDialog(IDOK);
}

void CIIMeasurementQuantrel3000Dlg::OnCancel() { EndDialog(IDCANCEL); }

void CIIMeasurementQuantrel3000Dlg::OnDestroy() {
  // The timers are stopped before the rest, so no tick polls the driver during the shutdown. The
  // last position is saved only after the move thread has been joined, when that thread can no
  // longer change it.
  KillTimer(IDT_QUANTREL_GAUGE);
  KillTimer(IDT_QUANTREL_STEP);
  KillTimer(IDT_QUANTREL_MOVING);
  if (m_MoveThread.joinable()) {
    m_pDriver->AbortMeasure();
    m_MoveThread.join();
  }
  if (m_pDriver) m_pDriver->SaveLastPosition();
  CBaseDialog::OnDestroy();
}

// ---- stylus force ----

BEGIN_MESSAGE_MAP(CIIStylusForceQuantrel3000Dlg, CBaseDialog)
ON_BN_CLICKED(IDC_QF_LOWER, &CIIStylusForceQuantrel3000Dlg::OnLowerStylus)
ON_WM_TIMER()
END_MESSAGE_MAP()

CIIStylusForceQuantrel3000Dlg::CIIStylusForceQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent)
    : CBaseDialog(IDD_STYLUS_FORCE_QUANTREL, pParent), m_pDriver(pDriver) {}

void CIIStylusForceQuantrel3000Dlg::EnableStep2(BOOL bEnable) {
  // OK belongs to the second step, so it cannot be pressed before the stylus has been lowered.
  for (int id : {IDC_QF_FORCE, IDC_QF_STEP2, IDC_QF_INSTRUCTION, IDC_QF_FORCE_LABEL, static_cast<int>(IDOK)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
}

BOOL CIIStylusForceQuantrel3000Dlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!m_pDriver) {
    EndDialog(3);
    return TRUE;
  }
  // OnTimer turns counts into force with one fixed factor, which holds only for one range. The
  // range is therefore set before anything is read, and a refusal ends the dialog.
  const LONG code = m_pDriver->Controller()->SelectRange(0);
  m_pDriver->ReportControllerResult(u"CIIQuantrel3000::SetHighRange()", code, TRUE);
  if (code != 0) {
    EndDialog(3);
    return TRUE;
  }
  m_pDriver->m_nRangeIndex = 1;
  SetDlgItemText(IDC_QF_FORCE, u"");
  EnableStep2(FALSE);
  return TRUE;
}

void CIIStylusForceQuantrel3000Dlg::OnLowerStylus() {
  const LONG code = m_pDriver->Controller()->LiftStylus(0);
  m_pDriver->ReportControllerResult(u"CIIQuantrel3000::LiftStylus()", code, TRUE);
  // On failure the second step stays disabled, and the user can press the button again.
  if (code != 0) return;
  EnableStep2(TRUE);
  SetTimer(IDT_QUANTREL_FORCE, 200, nullptr);
}

void CIIStylusForceQuantrel3000Dlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != IDT_QUANTREL_FORCE) {
    CBaseDialog::OnTimer(nIDEvent);
    return;
  }
  KillTimer(IDT_QUANTREL_FORCE);
  int gauge = 0;
  if (m_pDriver->PollAxisPositionGaugeReading(nullptr, nullptr, &gauge)) {
    CString text;
    // The sign is reversed: a gauge of -4000 counts shows as 10.000. When the poll fails, the last
    // force stays on screen and the next tick tries again.
    text.Format(u"%02.3f \u00B5N", -0.0025 * gauge);
    SetTextIfDiffers(GetDlgItem(IDC_QF_FORCE), text);
  }
  SetTimer(IDT_QUANTREL_FORCE, 200, nullptr);
}
