/*
 * Offers three jobs in one dialog: calibrating a range by tracing a step, setting the gauge
 * balance in a child dialog, and defining the current position. The type list decides which fields
 * are live, what they mean and what the start button does. A step trace goes from
 * StartStepHeightRun through the polls of OnTimer to EndRun, which computes the height and puts it
 * in the driver's record for the current range. The driver's records are blanked on opening and
 * kept in m_aSaved, from which OnValidate gives back whatever was not calibrated. Lengths are held
 * in mm, and the unit labels decide how they are shown and read.
 */
#include "IICalibrationQuantrel3000Dlg.h"

#include <cfloat>
#include <cmath>

#include "ComputationSettings.h"
#include "DialogServices.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "QuantrelController.h"
#include "SpyLog.h"
#include "StepDetection.h"
#include "Sync.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr UINT kCalibrationHelpTopic = 104;
constexpr UINT kCalibrationRunPeriodMs = 500;
constexpr UINT kCalibrationPositionPeriodMs = 200;
constexpr UINT kCalibrationBalancePeriodMs = 200;
const WCHAR* const kCalibrationNoValue = u"-----";

// The timers call this several times a second. Writing only a changed text spares the control
// needless repainting.
void SetCalibrationText(CWnd* pWnd, const CString& strText) {
  if (!pWnd) return;
  CString current;
  pWnd->GetWindowText(current);
  if (current != strText) pWnd->SetWindowText(strText);
}

// An ID that the template does not hold is passed over silently.
void EnableCalibrationItem(CWnd* pDialog, int nID, BOOL bEnable) {
  if (CWnd* w = pDialog->GetDlgItem(nID)) w->EnableWindow(bEnable);
}

}  // namespace

BEGIN_MESSAGE_MAP(CIICalibrationQuantrel3000Dlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_QC_STYLUS, &CIICalibrationQuantrel3000Dlg::OnStylusChanged)
ON_CBN_SELCHANGE(IDC_QC_TYPE, &CIICalibrationQuantrel3000Dlg::OnTypeChanged)
ON_CBN_SELENDOK(IDC_QC_RANGE, &CIICalibrationQuantrel3000Dlg::OnRangeAccepted)
ON_CBN_SELCHANGE(IDC_QC_RANGE, &CIICalibrationQuantrel3000Dlg::OnRangeChanged)
ON_BN_CLICKED(IDC_QC_START, &CIICalibrationQuantrel3000Dlg::OnStart)
ON_BN_CLICKED(IDC_QC_VALIDATE, &CIICalibrationQuantrel3000Dlg::OnValidate)
ON_BN_CLICKED(ID_HELP, &CIICalibrationQuantrel3000Dlg::OnHelp)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CIICalibrationQuantrel3000Dlg::OnExpectedChanged)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIICalibrationQuantrel3000Dlg::CIICalibrationQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent)
    : CBaseDialog(IDD_CALIBRATION_QUANTREL, pParent),
      m_pDriver(pDriver),
      m_bMetric(IsMetricSystem()),
      m_StartButton(0, IDS_MEASURE_BUTTON_STOP) {
  m_nHelpTopicId = kCalibrationHelpTopic;
}

CIICalibrationQuantrel3000Dlg::~CIICalibrationQuantrel3000Dlg() {
  if (m_ProfileView.m_hWnd) m_ProfileView.DestroyWindow();
}

// The cast is not checked, so pass only IDs of combo boxes. The result is null when the dialog has
// no such item.
CComboBox* CIICalibrationQuantrel3000Dlg::Combo(UINT nID) const {
  return static_cast<CComboBox*>(const_cast<CIICalibrationQuantrel3000Dlg*>(this)->GetDlgItem(static_cast<int>(nID)));
}

// The factor follows the unit label on screen, so the label must be set before a value is read or
// shown. With "inch" a typed 2 becomes 50.8 mm. A unit that the conversion does not know counts as
// mm.
double CIICalibrationQuantrel3000Dlg::UnitFactor(UINT nUnitText) const {
  CString unit;
  GetDlgItemText(static_cast<int>(nUnitText), unit);
  if (unit == u"inch") return 25.4;
  const double f = UnitToMillimetreFactor(unit);
  return f > 0.0 ? f : 1.0;
}

// Without a selection, or before the list exists, the step height is assumed.
int CIICalibrationQuantrel3000Dlg::GetType() const {
  CComboBox* types = Combo(IDC_QC_TYPE);
  const int at = types ? types->GetCurSel() : -1;
  return at >= 0 ? static_cast<int>(types->GetItemData(at)) : TYPE_STEP_HEIGHT;
}

BOOL CIICalibrationQuantrel3000Dlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!m_pDriver) {
    EndDialog(3);
    return TRUE;
  }
  // Every calibration starts uncalibrated: the lamp stays red until a new pair is complete.
  for (int r = 0; r < 2; ++r) {
    // The copy lets OnValidate restore the ranges that this session did not calibrate.
    m_aSaved[r] = m_pDriver->m_aRangeCalibration[r];
    m_pDriver->m_aRangeCalibration[r] = TQuantrelRangeCalibration();
  }
  m_pDriver->RestoreAbsolutePos();
  if (m_pDriver->m_bSimulation) {
    CString caption;
    GetWindowText(caption);
    SetWindowText(caption + u" - << SIMULATION >>");
  }
  // The template's labels are kept because OnTypeChanged overwrites them for the position type and
  // has to put them back.
  GetDlgItemText(IDC_QC_EXPECTED_LABEL, m_strExpectedLabel);
  GetDlgItemText(IDC_QC_MEASURED_LABEL, m_strMeasuredLabel);
  SetDlgItemText(IDC_QC_STATUS, u"");

  // From here each stage runs only if the one before succeeded, and a failure anywhere ends at the
  // single exit below, which logs it and closes with code 3.
  BOOL ok = m_StartButton.SubclassDlgItem(IDC_QC_START, this) && m_ExpectedEdit.SubclassDlgItem(IDC_QC_EXPECTED, this);
  if (ok) {
    CString caption;
    m_StartButton.GetWindowText(caption);
    m_StartButton.m_strText1 = caption;
  }
  CRect rc;
  CWnd* place = ok ? GetDlgItem(IDC_QC_VIEW_PLACE) : nullptr;
  ok = place != nullptr;
  if (ok) {
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    ok = m_ProfileView.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_QC_VIEW);
    if (ok) place->ShowWindow(SW_HIDE);
  }
  CComboBox* types = Combo(IDC_QC_TYPE);
  if (ok) {
    types->ResetContent();
    types->SetItemData(types->AddString(LoadStringById(IDS_KV7_CALIBRATION_STEP)), TYPE_STEP_HEIGHT);
    types->SetItemData(types->AddString(LoadStringById(IDS_QUANTREL_TYPE_BALANCE)), TYPE_PHASE_BALANCE);
    types->SetItemData(types->AddString(LoadStringById(IDS_QUANTREL_TYPE_POSITION)), TYPE_POSITION);
    types->SetCurSel(0);
  }
  CWnd* lamp = ok ? GetDlgItem(IDC_QC_LAMP) : nullptr;
  ok = lamp != nullptr;
  if (ok) {
    lamp->GetWindowRect(&rc);
    ScreenToClient(&rc);
    // The template's lamp only marks a place. It is destroyed first, so that the light control can
    // take over both its rectangle and its ID.
    lamp->DestroyWindow();
    ok = m_Lamp.Create(this, IDC_QC_LAMP, rc);
  }
  if (!ok) {
    SpyLogWrite(u"An error occurred in CIICalibrationQuantrel3000Dlg::OnInitDialog().\n");
    EndDialog(3);
    return TRUE;
  }

  CComboBox* styli = Combo(IDC_QC_STYLUS);
  styli->ResetContent();
  int selected = 0;
  for (int i = 0; i < QUANTREL_STYLUS_COUNT; ++i) {
    styli->SetItemData(styli->AddString(LoadStringById(static_cast<UINT>(kQuantrelStyli[i].nDescriptionId))),
                       static_cast<DWORD_PTR>(i));
    // The driver's stylus is recognised by its colour code. If no row matches, the first one is
    // selected, and OnStylusChanged then makes it the driver's stylus.
    if (kQuantrelStyli[i].nColourCode == m_pDriver->m_Stylus.nColourCode) selected = i;
  }
  styli->SetCurSel(selected);
  // Fills the speed list for this stylus, so it has to come before the driver's speed is looked up
  // there.
  OnStylusChanged();
  SelectSpeedItem(m_pDriver->m_dSpeed);
  SetDlgItemText(IDC_QC_COMMENT, m_pDriver->m_aRangeCalibration[CurrentRange()].strComment);

  CComboBox* range = Combo(IDC_QC_RANGE);
  range->ResetContent();
  range->SetItemData(range->AddString(m_bMetric ? u"2.0 \u00B5m (0.03 nm)" : u"80 \u00B5in"), 0);
  range->SetItemData(range->AddString(m_bMetric ? u"20 \u00B5m (0.3 nm)" : u"800 \u00B5in"), 1);
  range->SetCurSel(m_pDriver->m_nRangeIndex == 0 ? 0 : 1);
  // Filling the lists from code sends no selection messages, so both handlers are called once to
  // bring fields, view and lamp into line.
  OnTypeChanged();
  OnRangeChanged();
  SetTimer(IDT_QUANTREL_POSITION, kCalibrationPositionPeriodMs, nullptr);
  return TRUE;
}

// ---- lists ----

void CIICalibrationQuantrel3000Dlg::AddSpeedItem(const TQuantrelSpeed& row, int nItemData) {
  // A speed of 0.5 mm/s reads "500 µm/s" in metric. The item carries the row of kQuantrelSpeeds,
  // so the exact speed is never parsed back from this text.
  CString text;
  if (m_bMetric)
    text.Format(u"%g \u00B5m/s", row.dMm * 1000.0);
  else
    text.Format(u"%g inch/s", row.dInch);
  CComboBox* speeds = Combo(IDC_QC_SPEED);
  speeds->SetItemData(speeds->AddString(text), static_cast<DWORD_PTR>(nItemData));
}

// The speeds are compared with a tolerance because both are doubles. If the list does not offer
// the speed, the selection stays as it is.
void CIICalibrationQuantrel3000Dlg::SelectSpeedItem(double dSpeed) {
  CComboBox* speeds = Combo(IDC_QC_SPEED);
  for (int i = 0; i < speeds->GetCount(); ++i) {
    const int row = static_cast<int>(speeds->GetItemData(i));
    if (row >= 0 && row < QUANTREL_SPEED_COUNT && IsNearlyEqual(kQuantrelSpeeds[row].dMm, dSpeed)) {
      speeds->SetCurSel(i);
      return;
    }
  }
}

// Rebuilds the speed list for the new stylus and selects the earlier speed again if it is still
// offered, else the first row.
void CIICalibrationQuantrel3000Dlg::OnStylusChanged() {
  CComboBox* styli = Combo(IDC_QC_STYLUS);
  const int at = styli->GetCurSel();
  if (at >= 0) {
    const int row = static_cast<int>(styli->GetItemData(at));
    if (row >= 0 && row < QUANTREL_STYLUS_COUNT) m_pDriver->m_Stylus = kQuantrelStyli[row];
  }
  CComboBox* speeds = Combo(IDC_QC_SPEED);
  const int was = speeds->GetCurSel();
  // Row numbers start at 0, so -1 matches no item and the first one gets selected.
  const DWORD_PTR remembered = was >= 0 ? speeds->GetItemData(was) : static_cast<DWORD_PTR>(-1);
  speeds->ResetContent();
  // A step trace runs slowly: the two slow rows that the stylus allows, else the slowest of all.
  for (int row : {1, 2}) {
    // Stopping at the first row that is too fast drops row 2 along with row 1, which holds as long
    // as the table runs from slow to fast.
    if (kQuantrelSpeeds[row].dMm > m_pDriver->m_Stylus.dMaxSpeed) break;
    AddSpeedItem(kQuantrelSpeeds[row], row);
  }
  // The list is never left empty, so a trace has a speed to run at whatever the stylus allows.
  if (speeds->GetCount() == 0) AddSpeedItem(kQuantrelSpeeds[0], 0);
  int select = 0;
  for (int i = 0; i < speeds->GetCount(); ++i)
    if (speeds->GetItemData(i) == remembered) select = i;
  speeds->SetCurSel(select);
}

// ---- type, values and enabling ----

void CIICalibrationQuantrel3000Dlg::EnableControls(BOOL bBusy, int nType) {
  const BOOL follow = !bBusy;
  const int all[] = {IDC_QC_STYLUS, IDC_QC_COMMENT, IDC_QC_EXPECTED, IDC_QC_MEASURED, IDC_QC_SPEED, IDC_QC_RANGE,
                     IDC_QC_TYPE, IDC_QC_VALIDATE, static_cast<int>(IDCANCEL), ID_HELP};
  switch (nType) {
    case TYPE_STEP_HEIGHT:
      // The start button stays enabled during a trace because it is also what stops it.
      EnableCalibrationItem(this, IDC_QC_START, TRUE);
      for (int id : all) EnableCalibrationItem(this, id, follow);
      break;
    case TYPE_PHASE_BALANCE:
      // The fields are disabled whether busy or not, as the work is done in the child dialog.
      // Type, validate, cancel and help are left as they were.
      for (int id : {IDC_QC_STYLUS, IDC_QC_COMMENT, IDC_QC_EXPECTED, IDC_QC_SPEED, IDC_QC_RANGE}) EnableCalibrationItem(this, id, FALSE);
      EnableCalibrationItem(this, IDC_QC_START, TRUE);
      break;
    case TYPE_POSITION:
      // These stay off even when idle: the position type has one input, the new position, and its
      // measured field is only a display.
      for (int id : {IDC_QC_MEASURED, IDC_QC_RANGE, IDC_QC_STYLUS, IDC_QC_COMMENT, IDC_QC_SPEED}) EnableCalibrationItem(this, id, FALSE);
      EnableCalibrationItem(this, IDC_QC_START, TRUE);
      for (int id : {IDC_QC_TYPE, IDC_QC_VALIDATE, static_cast<int>(IDCANCEL), ID_HELP, IDC_QC_EXPECTED})
        EnableCalibrationItem(this, id, follow);
      break;
    default:
      break;
  }
}

// The reading is in mm and is shown in mm or inches, so 50.8 becomes 2 on an inch system. When the
// poll fails the text is a row of dashes and the result FALSE.
BOOL CIICalibrationQuantrel3000Dlg::ReadPosition(CString& strText) {
  double x = 0.0;
  if (!m_pDriver->PollAxisPositionGaugeReading(&x, nullptr, nullptr)) {
    strText = kCalibrationNoValue;
    return FALSE;
  }
  strText = FormatNumberWithPrefs(x / (m_bMetric ? 1.0 : 25.4));
  return TRUE;
}

// Fills both value fields for the current type. A step height comes from the driver's record,
// where 0.002 mm is shown as 2 µm, and a position from a fresh reading.
void CIICalibrationQuantrel3000Dlg::ShowValues() {
  const int type = GetType();
  if (type == TYPE_STEP_HEIGHT) {
    const WCHAR* unit = m_bMetric ? u"\u00B5m" : u"mil";
    // The labels are written before the values because UnitFactor takes its unit from them.
    SetDlgItemText(IDC_QC_EXPECTED_UNIT, unit);
    SetDlgItemText(IDC_QC_MEASURED_UNIT, unit);
    const double f = UnitToMillimetreFactor(unit);
    const TQuantrelRangeCalibration& cal = m_pDriver->m_aRangeCalibration[CurrentRange()];
    SetDlgItemText(IDC_QC_MEASURED, FormatNumberWithPrefs(cal.dMeasured / f));
    SetDlgItemText(IDC_QC_EXPECTED, FormatNumberWithPrefs(cal.dExpected / f));
  } else if (type == TYPE_POSITION) {
    const WCHAR* unit = m_bMetric ? u"mm" : u"inch";
    SetDlgItemText(IDC_QC_EXPECTED_UNIT, unit);
    SetDlgItemText(IDC_QC_MEASURED_UNIT, unit);
    CString text;
    ReadPosition(text);
    SetDlgItemText(IDC_QC_MEASURED, text);
    // The new position starts out as the current one, so the user only edits the difference.
    SetDlgItemText(IDC_QC_EXPECTED, text);
  } else {
    SetDlgItemText(IDC_QC_MEASURED, kCalibrationNoValue);
    SetDlgItemText(IDC_QC_EXPECTED, kCalibrationNoValue);
  }
}

// The lamp tells about the current range alone, so it is refreshed on a change of range as well as
// of a value.
void CIICalibrationQuantrel3000Dlg::UpdateLamp() {
  m_Lamp.SetState(m_pDriver->m_aRangeCalibration[CurrentRange()].IsCalibrated()
                      ? CCalibrationLightControl::STATE_CALIBRATED
                      : CCalibrationLightControl::STATE_NOT_CALIBRATED,
                  TRUE);
}

void CIICalibrationQuantrel3000Dlg::OnTypeChanged() {
  const int type = GetType();
  // Comes first, as it sets the enabling of the whole dialog; the lines below then settle the two
  // value fields.
  EnableControls(FALSE, type);
  const BOOL edits = type == TYPE_STEP_HEIGHT || type == TYPE_POSITION;
  EnableCalibrationItem(this, IDC_QC_EXPECTED, edits);
  EnableCalibrationItem(this, IDC_QC_MEASURED, edits);
  SetDlgItemText(IDC_QC_MEASURED, kCalibrationNoValue);
  // The procedures other than the step trace work in the high range; the driver's range stays.
  if (type != TYPE_STEP_HEIGHT) {
    CComboBox* range = Combo(IDC_QC_RANGE);
    for (int i = 0; i < range->GetCount(); ++i)
      if (range->GetItemData(i) == 1) range->SetCurSel(i);
  }
  if (type == TYPE_POSITION) {
    SetDlgItemText(IDC_QC_EXPECTED_LABEL, LoadStringById(IDS_QUANTREL_NEW_POSITION));
    SetDlgItemText(IDC_QC_MEASURED_LABEL, LoadStringById(IDS_QUANTREL_CURRENT_POSITION));
  } else {
    SetDlgItemText(IDC_QC_EXPECTED_LABEL, m_strExpectedLabel);
    SetDlgItemText(IDC_QC_MEASURED_LABEL, m_strMeasuredLabel);
  }
  ShowValues();
}

// Stores the typed step height in mm as the current range's expected value. Besides the edit's
// message, OnRangeAccepted and OnValidate call it to collect the field. An unusable entry leaves
// the stored value alone, but the lamp is updated either way.
LRESULT CIICalibrationQuantrel3000Dlg::OnExpectedChanged(WPARAM, LPARAM) {
  if (GetType() != TYPE_STEP_HEIGHT) return 0;
  double value = 0.0;
  // A value that is not a finite number would make every later profile's scale meaningless.
  if (m_ExpectedEdit.GetDoubleInRange(&value, -DBL_MAX, DBL_MAX) && std::isfinite(value))
    m_pDriver->m_aRangeCalibration[CurrentRange()].dExpected = value * UnitFactor(IDC_QC_EXPECTED_UNIT);
  UpdateLamp();
  return 0;
}

// ---- range ----

void CIICalibrationQuantrel3000Dlg::OnRangeAccepted() {
  // CBN_SELENDOK arrives before CBN_SELCHANGE, so the value and the comment typed so far are
  // stored before OnRangeChanged moves the driver to the new range.
  OnExpectedChanged(0, 0);
  CString comment;
  GetDlgItemText(IDC_QC_COMMENT, comment);
  m_pDriver->m_aRangeCalibration[CurrentRange()].strComment = comment;
}

void CIICalibrationQuantrel3000Dlg::OnRangeChanged() {
  CComboBox* range = Combo(IDC_QC_RANGE);
  const int at = range->GetCurSel();
  // The driver is switched first; the profile, lamp, values and comment that follow are then those
  // of the range chosen.
  if (at >= 0) m_pDriver->SetHighRange(static_cast<int>(range->GetItemData(at)));
  const BOOL step = GetType() == TYPE_STEP_HEIGHT;
  m_ProfileView.EnableWindow(step);
  // Each range keeps its own last profile, so going back and forth between them shows the earlier
  // trace again. The other types show none.
  m_ProfileView.SetStudiable(step ? m_apProfiles[CurrentRange()].get() : nullptr, TRUE, TRUE);
  m_ProfileView.Invalidate();
  UpdateLamp();
  ShowValues();
  SetDlgItemText(IDC_QC_COMMENT, m_pDriver->m_aRangeCalibration[CurrentRange()].strComment);
}

// ---- start ----

void CIICalibrationQuantrel3000Dlg::OnStart() {
  switch (GetType()) {
    case TYPE_STEP_HEIGHT:
      // Returns without resetting the button, which has to read "stop" while the trace runs.
      // EndRun resets it.
      StartStepHeightRun();
      return;
    case TYPE_PHASE_BALANCE: {
      CIIGaugePhaseAndBalanceQuantrel3000Dlg dlg(m_pDriver, this);
      dlg.DoModal();
      break;
    }
    case TYPE_POSITION:
      DefinePosition();
      break;
    default:
      break;
  }
  // The other jobs are finished by the time control gets here, so the caption goes straight back.
  m_StartButton.Reset();
}

// The first click starts a trace and a second one, while m_bBusy is set, ends it early.
void CIICalibrationQuantrel3000Dlg::StartStepHeightRun() {
  if (m_bBusy) {
    SetDlgItemText(IDC_QC_STATUS, u"");
    EndRun();
    return;
  }
  m_bBusy = TRUE;
  const int current = CurrentRange();
  // Both values are cleared, so a height from an earlier trace cannot be paired with this one. The
  // expected value is picked up from its field again at validation.
  m_pDriver->m_aRangeCalibration[current].dMeasured = 0.0;
  m_pDriver->m_aRangeCalibration[current].dExpected = 0.0;
  m_pDriver->m_bStaticMeasurement = 0;
  CComboBox* range = Combo(IDC_QC_RANGE);
  const int at = range->GetCurSel();
  if (at >= 0) m_pDriver->SetHighRange(static_cast<int>(range->GetItemData(at)));
  m_pDriver->m_bReturnOrigin = 1;
  CComboBox* speeds = Combo(IDC_QC_SPEED);
  const int speedAt = speeds->GetCurSel();
  const int row = speedAt >= 0 ? static_cast<int>(speeds->GetItemData(speedAt)) : -1;
  // Without a usable row the speed is set to 0 instead of reading outside the table.
  m_pDriver->m_dSpeed = row >= 0 && row < QUANTREL_SPEED_COUNT ? kQuantrelSpeeds[row].dMm : 0.0;
  m_pDriver->SetMeasurementLength(m_pDriver->m_dStepHeightCalibrationLength);
  // The view was given the bare pointer of this profile, so it has to let go before the profile is
  // freed.
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  m_apProfiles[CurrentRange()].reset();
  EnableControls(TRUE, TYPE_STEP_HEIGHT);
  m_bRunStarted = m_pDriver->StartMeasurement();
  if (!m_bRunStarted) {
    // Refused: the run ends here, and the previous job's profile is not taken for this one.
    EndRun();
    return;
  }
  SetTimer(IDT_QUANTREL_STEP, kCalibrationRunPeriodMs, nullptr);
}

// Every way a trace can end leads here: finished, stopped by the user, no more data, or refused at
// the start. m_bRunStarted tells the last case apart, so that neither an abort nor a profile is
// asked of a driver that never ran.
void CIICalibrationQuantrel3000Dlg::EndRun() {
  KillTimer(IDT_QUANTREL_STEP);
  if (m_bRunStarted) m_pDriver->AbortMeasure();
  m_bBusy = FALSE;
  if (GetType() == TYPE_STEP_HEIGHT) {
    const int current = CurrentRange();
    // The dialog owns the returned profile and keeps it until the next trace in the same range.
    m_apProfiles[current].reset(m_bRunStarted ? m_pDriver->ReturnProfile() : nullptr);
    m_bRunStarted = FALSE;
    SetDlgItemText(IDC_QC_MEASURED, kCalibrationNoValue);
    if (m_apProfiles[current]) {
      const double h = ComputeStepHeightMm(m_apProfiles[current].get(), ParameterComputationContext());
      // Where no step can be computed the field keeps its dashes, and the stored measured value
      // stays at the 0 set when the trace began. A height of 0.002 mm is stored as it is and shown
      // as 2 µm.
      if (h != NO_VALUE) {
        m_pDriver->m_aRangeCalibration[current].dMeasured = h;
        SetDlgItemText(IDC_QC_MEASURED, FormatNumberWithPrefs(h / UnitFactor(IDC_QC_MEASURED_UNIT)));
      }
    }
    m_ProfileView.SetStudiable(m_apProfiles[current].get(), TRUE, TRUE);
    m_ProfileView.Invalidate();
  }
  m_StartButton.Reset();
  EnableControls(FALSE, GetType());
}

// Makes the typed number the coordinate of the place where the axis now stands. It is converted to
// mm first, so 1 on an inch system is passed as 25.4.
void CIICalibrationQuantrel3000Dlg::DefinePosition() {
  // Keeps a second call out while the driver is still busy with the first.
  if (m_bDefining) return;
  double value = 0.0;
  if (!m_ExpectedEdit.GetDoubleInRange(&value, -DBL_MAX, DBL_MAX) || !std::isfinite(value)) {
    ShowValues();
    return;
  }
  m_bDefining = TRUE;
  const double x = value * UnitFactor(IDC_QC_EXPECTED_UNIT);
  EnableControls(TRUE, TYPE_POSITION);
  // If the driver refuses, the field goes back to the position that is really in force.
  if (!m_pDriver->DefineCurrentAbsolutePos(x)) ShowValues();
  EnableControls(FALSE, TYPE_POSITION);
  m_bDefining = FALSE;
}

// ---- timers ----

void CIICalibrationQuantrel3000Dlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_QUANTREL_STEP: {
      // A driver with nothing left to deliver ends the trace, whatever its state.
      if (!m_pDriver->IsDataAvailable()) {
        EndRun();
        break;
      }
      CString shown;
      GetDlgItemText(IDC_QC_STATUS, shown);
      if (m_pDriver->HasReceivedData()) {
        const CString message = m_pDriver->GetStatusMessage();
        // The status is logged and written only when it differs from the text on screen, so that
        // polling does not flood the log.
        if (message != shown) {
          SpyLogPrintf(u"CIICalibrationQuantrel3000Dlg (OnTimer) : displaying message \"%s\"\n", message.GetString());
          SetDlgItemText(IDC_QC_STATUS, message);
        }
      } else {
        SpyLogWrite(u"CIICalibrationQuantrel3000Dlg (OnTimer) : displaying message IDS_RECEIVING_DATA\n");
        SetCalibrationText(GetDlgItem(IDC_QC_STATUS), LoadStringById(IDS_MEASURE_RECEIVING));
      }
      if (m_pDriver->m_nState == CIIQuantrel3000::STATE_DONE) {
        // The pause leaves the last status on screen for a moment before EndRun begins evaluating.
        Sleep(static_cast<DWORD>(m_nEndPauseMs));
        EndRun();
      }
      break;
    }
    case IDT_QUANTREL_POSITION: {
      // Stopped while the axis is read and set again below, so that readings slower than the
      // period cannot queue up.
      KillTimer(IDT_QUANTREL_POSITION);
      if (GetType() == TYPE_POSITION) {
        CString text;
        ReadPosition(text);
        SetCalibrationText(GetDlgItem(IDC_QC_MEASURED), text);
      }
      SetTimer(IDT_QUANTREL_POSITION, kCalibrationPositionPeriodMs, nullptr);
      break;
    }
    default:
      CBaseDialog::OnTimer(nIDEvent);
      break;
  }
}

// ---- ending ----

void CIICalibrationQuantrel3000Dlg::OnValidate() {
  const int type = GetType();
  if (type == TYPE_STEP_HEIGHT) {
    // One opening calibrates one range: the other keeps what it had.
    const int other = CurrentRange() == 0 ? 1 : 0;
    m_pDriver->m_aRangeCalibration[other] = m_aSaved[other];
    // Collects the field once more, so the record holds what is on screen when the dialog closes.
    OnExpectedChanged(0, 0);
    CString comment;
    GetDlgItemText(IDC_QC_COMMENT, comment);
    m_pDriver->m_aRangeCalibration[CurrentRange()].strComment = comment;
  } else {
    // The balance and the position leave the step-height calibration of both ranges as it was.
    for (int r = 0; r < 2; ++r) m_pDriver->m_aRangeCalibration[r] = m_aSaved[r];
  }
  EndDialog(IDOK);
}

void CIICalibrationQuantrel3000Dlg::OnCancel() { EndDialog(IDCANCEL); }

void CIICalibrationQuantrel3000Dlg::OnHelp() { ShowHelpTopic(kCalibrationHelpTopic); }

// Closing in the middle of a trace aborts the driver directly. EndRun is not used, since it would
// evaluate a profile and write to controls that are going away.
void CIICalibrationQuantrel3000Dlg::OnDestroy() {
  KillTimer(IDT_QUANTREL_POSITION);
  if (m_bBusy) {
    KillTimer(IDT_QUANTREL_STEP);
    m_pDriver->AbortMeasure();
    m_bBusy = FALSE;
  }
  // Done after any abort, so the position is saved once the run has been stopped.
  if (m_pDriver) m_pDriver->SaveLastPosition();
  CBaseDialog::OnDestroy();
}

// ---- gauge phase and balance ----

BEGIN_MESSAGE_MAP(CIIGaugePhaseAndBalanceQuantrel3000Dlg, CBaseDialog)
ON_BN_CLICKED(IDC_QB_LOWER, &CIIGaugePhaseAndBalanceQuantrel3000Dlg::OnLowerStylus)
ON_BN_CLICKED(IDC_QB_SET_BALANCE, &CIIGaugePhaseAndBalanceQuantrel3000Dlg::OnSetBalance)
ON_WM_TIMER()
END_MESSAGE_MAP()

CIIGaugePhaseAndBalanceQuantrel3000Dlg::CIIGaugePhaseAndBalanceQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent)
    : CBaseDialog(IDD_PHASE_BALANCE_QUANTREL, pParent), m_pDriver(pDriver) {}

// Exactly the controls of the given step are enabled: 1 is lowering the stylus, 2 is watching the
// depth and setting the balance.
void CIIGaugePhaseAndBalanceQuantrel3000Dlg::EnableStep(int nStep) {
  for (int id : {IDC_QB_STEP1, IDC_QB_STEP1_TEXT, IDC_QB_LOWER}) EnableCalibrationItem(this, id, nStep == 1);
  for (int id : {IDC_QB_STEP2, IDC_QB_STEP2_TEXT, IDC_QB_DEPTH, IDC_QB_DEPTH_LABEL, IDC_QB_SET_BALANCE})
    EnableCalibrationItem(this, id, nStep == 2);
}

// The range is selected on the controller before anything is offered. If that fails, the dialog
// reports it and closes with code 3, so no balance can be set in a wrong range.
BOOL CIIGaugePhaseAndBalanceQuantrel3000Dlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!m_pDriver) {
    EndDialog(3);
    return TRUE;
  }
  // The balance is set in the 20 um range.
  const LONG code = m_pDriver->Controller()->SelectRange(0);
  m_pDriver->ReportControllerResult(u"CIIQuantrel3000::SetHighRange()", code, TRUE);
  if (code != 0) {
    EndDialog(3);
    return TRUE;
  }
  // The controller is given 0 for the range that the driver counts as 1. The driver's index is
  // changed only after the controller has accepted, so the two stay in step.
  m_pDriver->m_nRangeIndex = 1;
  SetDlgItemText(IDC_QB_DEPTH, u"");
  EnableStep(1);
  // Stays off until a balance has been set, which leaves cancelling as the way out before that.
  EnableCalibrationItem(this, IDOK, FALSE);
  return TRUE;
}

// If the driver cannot lower the stylus the dialog stays at step 1. The depth is polled only from
// here on, once the stylus is down.
void CIIGaugePhaseAndBalanceQuantrel3000Dlg::OnLowerStylus() {
  if (!m_pDriver->LiftStylus(0)) return;
  EnableStep(2);
  SetTimer(IDT_QUANTREL_BALANCE, kCalibrationBalancePeriodMs, nullptr);
}

// A failed attempt changes nothing in the dialog, so the user can adjust the depth and press
// again.
void CIIGaugePhaseAndBalanceQuantrel3000Dlg::OnSetBalance() {
  LONG error = 0;
  if (m_pDriver->SetPhaseBalance(&error)) EnableCalibrationItem(this, IDOK, TRUE);
}

void CIIGaugePhaseAndBalanceQuantrel3000Dlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != IDT_QUANTREL_BALANCE) {
    CBaseDialog::OnTimer(nIDEvent);
    return;
  }
  // The timer is set again only after the reading, so the period counts from the end of one
  // reading to the start of the next.
  KillTimer(IDT_QUANTREL_BALANCE);
  double gauge = 0.0;
  // A reading that fails leaves the last depth on screen. One of 0.0015 mm is shown as "1.500 µm".
  if (m_pDriver->ReadGaugeMm(&gauge)) {
    CString text;
    text.Format(u"%02.3f %s", gauge / UnitToMillimetreFactor(u"\u00B5m"), u"\u00B5m");
    SetCalibrationText(GetDlgItem(IDC_QB_DEPTH), text);
  }
  SetTimer(IDT_QUANTREL_BALANCE, kCalibrationBalancePeriodMs, nullptr);
}
