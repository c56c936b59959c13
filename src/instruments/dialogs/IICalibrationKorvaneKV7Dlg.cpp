/*
 * Calibrates one stylus at a time by one of four kinds of measurement. The stylus chosen decides
 * which types are offered, and the type decides which of three stacked views is visible and which
 * evaluation applies. A finished run leaves its raw profile in m_pMeasured; UpdateMeasuredValue
 * derives m_pEvaluated from it, levelled or not, hands that to the views and shows the value.
 * Validation passes the expected and measured values in mm to the driver, which returns the
 * factor. Between runs a gauge timer reads the live signal, and it leaves the port alone while a
 * run is going.
 */
#include "IICalibrationKorvaneKV7Dlg.h"

#include <cmath>

#include "AmplitudeKernels.h"
#include "Exceptions.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "IIMeasurementType1Dlg.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "Saturated.h"
#include "SpacingKernels.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Units.h"
#include "WinGdi.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr int kKv7cSignalMax = 4095;
constexpr double kKv7cCutoffMm = 0.8;
constexpr int kKv7cGaussian = 2;

// What ValidateType needs for one type: the limits of the input, the title of the log line and the
// format of the correction in percent.
struct TKv7cType {
  int nType;
  double dMin, dMax;  // accepted range of the typed values, in the labels' unit
  UINT nTitle;
  const WCHAR* pszOutcome;
};

// The first column holds the values of the dialog's TYPE_ enum. There is no row for 2, so Kv7cType
// gives null for it and ValidateType refuses it.
const TKv7cType kKv7cTypes[] = {
    {1, 0.0, 1500.0, IDS_KV7_CALIBRATION_RA, u" / amplification: %+03.2f %%"},
    {3, 0.0, 1500.0, IDS_KV7_CALIBRATION_SM, u" / speed : %+03.2f %%"},
    {4, 0.0, 20000.0, IDS_KV7_CALIBRATION_STEP, u" / amplification: %+03.2f %%"},
    {5, 1.0, 15000.0, IDS_KV7_CALIBRATION_DISTANCE, u" / speed : %+03.2f %%"},
};

const TKv7cType* Kv7cType(int nType) {
  for (const TKv7cType& t : kKv7cTypes)
    if (t.nType == nType) return &t;
  return nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(CIICalibrationKorvaneKV7Dlg, CIICalibrationKorvaneDlg)
ON_BN_CLICKED(IDC_KV7C_VALIDATE, &CIICalibrationKorvaneKV7Dlg::OnValidate)
ON_BN_CLICKED(IDC_KV7C_REFERENCE, &CIICalibrationKorvaneKV7Dlg::OnReferenceLevelling)
ON_CBN_SELCHANGE(IDC_KV7C_STYLUS, &CIICalibrationKorvaneKV7Dlg::OnStylusChange)
ON_CBN_SELCHANGE(IDC_KV7C_TYPE, &CIICalibrationKorvaneKV7Dlg::OnTypeChange)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CIICalibrationKorvaneKV7Dlg::CIICalibrationKorvaneKV7Dlg(BOOL bMetric, CIIKorvaneKV7* pDriver, CWnd* pParent)
    : CIICalibrationKorvaneDlg(IDD_KV7_CALIBRATION, bMetric, pDriver, pParent), m_pDriver(pDriver) {
}

CIICalibrationKorvaneKV7Dlg::~CIICalibrationKorvaneKV7Dlg() = default;

// Any control or view that cannot be made throws, and the handler closes the dialog as cancelled.
// The views all take the rectangle of the hidden placeholder, since just one of them is to be seen
// at a time.
BOOL CIICalibrationKorvaneKV7Dlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  try {
    if (!m_pDriver || !m_editExpected.SubclassDlgItem(IDC_KV7C_EXPECTED, this) ||
        !m_editMeasured.SubclassDlgItem(IDC_KV7C_MEASURED, this) || !m_Log.SubclassDlgItem(IDC_KV7C_LOG, this) ||
        !m_StartButton.SubclassDlgItem(IDC_MEAS_START, this) || !m_Lamp.SubclassDlgItem(IDC_KV7_LAMP, this) ||
        !m_comboStylus.SubclassDlgItem(IDC_KV7C_STYLUS, this) || !m_comboType.SubclassDlgItem(IDC_KV7C_TYPE, this) ||
        !m_Meter.CreateOverItem(this, IDC_KV7_SIGNAL))
      AfxThrowUserException();
    m_Meter.SetRange(0, kKv7cSignalMax);
    SetUpStartButton();
    m_editExpected.SetDouble(TRUE, 0.0);
    SetDlgItemText(IDC_KV7C_EXPECTED_UNIT, UnitText());
    SetDlgItemText(IDC_KV7C_MEASURED_UNIT, UnitText());
    CWnd* place = GetDlgItem(IDC_KV7C_VIEW_PLACE);
    if (!place) AfxThrowUserException();
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (!m_viewPlain.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_KV7C_VIEW_PLAIN) ||
        !m_viewStep.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_KV7C_VIEW_STEP) ||
        !m_viewDistance.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_KV7C_VIEW_DISTANCE))
      AfxThrowUserException();
    place->ShowWindow(SW_HIDE);
    m_viewPlain.InitBars();
    m_viewStep.InitBars();
    m_viewDistance.InitBars();
    // Comes after the views and edits exist: OnStylusChange fills the type list and goes on to
    // OnTypeChange, which shows, hides and writes to them.
    m_pDriver->FillStylusCombo(&m_comboStylus, TRUE);
    OnStylusChange();
    if (m_nGaugePeriod > 0) SetTimer(IDT_GAUGE_SIGNAL, static_cast<UINT>(m_nGaugePeriod));
  } catch (CUserException&) {
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

// A run still going is not ended here; OnDestroy has the base class abort it.
void CIICalibrationKorvaneKV7Dlg::OnCancel() { EndDialog(IDCANCEL); }

// Gives 0 when nothing is selected or the stored number lies outside 1 to 5. Callers take 0 as "no
// type".
int CIICalibrationKorvaneKV7Dlg::CurrentType() const {
  const int at = const_cast<CComboBox&>(m_comboType).GetCurSel();
  if (at < 0) return 0;
  const int t = static_cast<int>(const_cast<CComboBox&>(m_comboType).GetItemData(at));
  return t >= 1 && t <= 5 ? t : 0;
}

// OnTypeChange keeps one view shown, and this finds it. IsWindowVisible also depends on the parent
// window, so the result is null as long as the dialog itself is not on screen, and callers must
// allow for that.
CMeasurementProfileView* CIICalibrationKorvaneKV7Dlg::VisibleView() {
  for (CMeasurementProfileView* v : {static_cast<CMeasurementProfileView*>(&m_viewPlain),
                                     static_cast<CMeasurementProfileView*>(&m_viewStep),
                                     static_cast<CMeasurementProfileView*>(&m_viewDistance)})
    if (v->m_hWnd && v->IsWindowVisible()) return v;
  return nullptr;
}

void CIICalibrationKorvaneKV7Dlg::UpdateLamp() { SetStatusLamp(m_Lamp, m_pDriver->HasZAndLengthCalibration() ? 1 : 2); }

// The driver gets the stylus first, because the lamp and the list of types both depend on it. A
// roughness stylus offers Ra and Sm, any other a step height and a distance.
void CIICalibrationKorvaneKV7Dlg::OnStylusChange() {
  const int at = m_comboStylus.GetCurSel();
  if (at >= 0) m_pDriver->SetStylus(static_cast<int>(m_comboStylus.GetItemData(at)));
  m_pDriver->ApplyStylus();
  UpdateLamp();
  m_comboType.ResetContent();
  const bool roughness = m_pDriver->GetStylus() == CIIKorvaneKV7::STYLUS_ROUGHNESS;
  const std::pair<UINT, int> entries[2] = {
      roughness ? std::pair<UINT, int>{IDS_KV7_TYPE_RA, TYPE_RA} : std::pair<UINT, int>{IDS_KV7_TYPE_STEP, TYPE_STEP},
      roughness ? std::pair<UINT, int>{IDS_KV7_TYPE_SM, TYPE_SM} : std::pair<UINT, int>{IDS_KV7_TYPE_DISTANCE, TYPE_DISTANCE}};
  for (const auto& [id, type] : entries) {
    const int row = m_comboType.AddString(LoadStringById(id));
    m_comboType.SetItemData(row, static_cast<DWORD_PTR>(type));
  }
  m_comboType.SetCurSel(0);
  // Setting the selection from code sends no CBN_SELCHANGE, so the handler is called by hand.
  OnTypeChange();
}

// Switches view, driver mode and input fields together, so that they agree on the type.
void CIICalibrationKorvaneKV7Dlg::OnTypeChange() {
  const int t = CurrentType();
  if (!t) return;
  m_viewStep.ShowWindow(t == TYPE_STEP ? SW_SHOW : SW_HIDE);
  m_viewDistance.ShowWindow(t == TYPE_DISTANCE ? SW_SHOW : SW_HIDE);
  m_viewPlain.ShowWindow(t != TYPE_STEP && t != TYPE_DISTANCE ? SW_SHOW : SW_HIDE);
  m_pDriver->SetCalibrationMode(t);
  for (UINT id : {IDC_KV7C_EXPECTED, IDC_KV7C_EXPECTED_UNIT, IDC_KV7C_EXPECTED_LABEL})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->ShowWindow(t == 2 ? SW_HIDE : SW_SHOW);
  // An expected value typed for one type must not be validated as that of another.
  m_editExpected.SetDouble(TRUE, 0.0);
  UpdateMeasuredValue();
}

// The raw profile is kept unlevelled, so turning the option on or off merely evaluates it again,
// without a new trace.
void CIICalibrationKorvaneKV7Dlg::OnReferenceLevelling() {
  m_bReferenceLevelling = IsDlgButtonChecked(IDC_KV7C_REFERENCE) == BST_CHECKED;
  UpdateMeasuredValue();
}

void CIICalibrationKorvaneKV7Dlg::EnableControls(BOOL bEnable) {
  for (UINT id : {static_cast<UINT>(IDCANCEL), static_cast<UINT>(IDC_KV7C_VALIDATE), static_cast<UINT>(IDC_KV7C_TYPE),
                  static_cast<UINT>(IDC_KV7C_EXPECTED), static_cast<UINT>(IDC_KV7C_MEASURED),
                  static_cast<UINT>(IDC_KV7C_REFERENCE), static_cast<UINT>(IDC_MEAS_CONFIGURE), static_cast<UINT>(IDC_KV7C_STYLUS)})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(bEnable);
}

// Ra and Sm are computed from the filtered profile over whole 0.8 mm cutoff lengths: 2500 points
// at 800 per cutoff give 3, and the last 100 points are not counted as a length. The step height
// and the distance come from the bars and cursors of their views. A profile too short for one
// length gives -1, and a negative result of the kernels gives 0.
double CIICalibrationKorvaneKV7Dlg::MeasuredMm(int nType) {
  if (!m_pEvaluated) return -1.0;
  switch (nType) {
    case TYPE_RA:
    case TYPE_SM: {
      int cutoffPoints = 0;
      std::unique_ptr<CKXMatrix16> roughness(
          FilterAtCutoff(m_pEvaluated.get(), nullptr, kKv7cGaussian, FALSE, FALSE, TRUE, kKv7cCutoffMm, &cutoffPoints,
                         ReadFilterPrefs(), CurrentComputationContext()));
      if (!roughness || cutoffPoints <= 0) return -1.0;
      const int count = roughness->GetNx() / cutoffPoints;
      if (count < 1) return -1.0;
      if (nType == TYPE_RA) {
        double ra = 0, rt = 0, rp = 0, rv = 0, rz = 0, rmax = 0;
        ComputeRaRtRpRvRz(roughness.get(), cutoffPoints, count, ra, rt, rp, rv, rz, rmax);
        return ra < 0 ? 0.0 : ra * UnitToMillimetreFactor(roughness->GetLengthUnit(AXIS_Z));
      }
      double width = 0, height = 0;
      ComputeElementSpacingAndHeight(roughness.get(), cutoffPoints, count, width, height);
      return width < 0 ? 0.0 : width * UnitToMillimetreFactor(roughness->GetLengthUnit(AXIS_X));
    }
    case TYPE_STEP:
      // The sign is dropped, so a groove and a ridge of the same size measure alike.
      return std::fabs(m_viewStep.ComputeStepHeight());
    case TYPE_DISTANCE:
      return m_viewDistance.GetCursorDistanceMm();
    default:
      return -1.0;
  }
}

// Works on a copy of m_pMeasured each time, so that moving a bar or switching the levelling starts
// from the raw samples and corrections never add up.
void CIICalibrationKorvaneKV7Dlg::UpdateMeasuredValue() {
  // Zero stands in the field until a value is found, including after the early returns.
  m_editMeasured.SetDouble(TRUE, 0.0);
  CMeasurementProfileView* view = VisibleView();
  if (!m_pMeasured || !view) return;
  std::unique_ptr<CKXMatrix16> evaluated;
  if (!m_bReferenceLevelling) {
    evaluated = std::make_unique<CKXMatrix16>(*m_pMeasured);
  } else {
    const int nx = m_pMeasured->GetNx();
    // The user can drag the bars past each other, so the indices are sorted, then limited to the
    // samples that exist.
    int from = view->GetBarSampleIndex(1), to = view->GetBarSampleIndex(2);
    if (from > to) std::swap(from, to);
    from = std::max(0, from);
    to = std::min(nx - 1, to);
    // The least-squares line of the reference points, taken off every point.
    double n = 0, sx = 0, sz = 0, sxx = 0, sxz = 0;
    // Points at the raw samples, while the levelled ones are written to the copy, so no result
    // feeds back into the input.
    const LONG* z = m_pMeasured->GetSamples();
    for (int i = from; i <= to; ++i) {
      n += 1;
      sx += i;
      sz += z[i];
      sxx += static_cast<double>(i) * i;
      sxz += static_cast<double>(i) * z[i];
    }
    // For the points 0, 1, 2 with heights 10, 12, 14 the sums are n 3, sx 3, sz 36, sxx 5, sxz 40.
    // That makes det 6, slope 2 and offset 10, and all three points level to 0.
    const double det = n * sxx - sx * sx;
    // One point fixes no line. The views and m_pEvaluated then stay as they were, and the field
    // shows 0.
    if (n < 2 || det == 0.0) return;
    const double slope = (n * sxz - sx * sz) / det, offset = (sz - slope * sx) / n;
    evaluated = std::make_unique<CKXMatrix16>(*m_pMeasured);
    LONG* out = evaluated->GetSamples();
    for (int i = 0; i < nx; ++i) out[i] = SaturatedRound(z[i] - (slope * i + offset));
    // The samples were changed through the bare pointer, so the Z range is worked out anew before
    // it is compacted.
    evaluated->RecomputeZRange();
    evaluated->CompactZRange(CurrentComputationContext());
  }
  // The views show the new profile before the old one goes.
  for (CMeasurementProfileView* v : {static_cast<CMeasurementProfileView*>(&m_viewPlain),
                                     static_cast<CMeasurementProfileView*>(&m_viewStep),
                                     static_cast<CMeasurementProfileView*>(&m_viewDistance)})
    v->SetStudiable(evaluated.get(), TRUE, TRUE);
  m_pEvaluated = std::move(evaluated);
  const double mm = MeasuredMm(CurrentType());
  // Both "none" (-1) and 0 leave the zero written at the start.
  if (mm > 0.0) m_editMeasured.SetDouble(TRUE, mm / UnitToMillimetreFactor(m_bMetric ? u"um" : u"mil"));
}

// Brings both values to mm before the driver sees them. The limits are checked on the typed
// numbers as they stand, before conversion: 1200 in a micrometre field is compared with 1500, then
// becomes 1.2 mm.
BOOL CIICalibrationKorvaneKV7Dlg::ValidateType(int nType) {
  const TKv7cType* t = Kv7cType(nType);
  if (!t) return FALSE;
  const double unit = UnitToMillimetreFactor(m_bMetric ? u"um" : u"mil");
  double expected = 0.0, measured = 0.0, factor = 0.0;
  BOOL ok = m_editExpected.GetDoubleInRange(&expected, t->dMin, t->dMax);
  if (ok) {
    if (nType == TYPE_DISTANCE) {
      // Taken straight from the cursors and already in mm, so it is not rounded by the text of the
      // edit and must not be multiplied by the unit.
      measured = m_viewDistance.GetCursorDistanceMm();
    } else {
      ok = m_editMeasured.GetDoubleInRange(&measured, t->dMin, t->dMax);
      measured *= unit;
    }
  }
  // A measured value of 0 gives no factor.
  ok = ok && m_pDriver->ValidateCalibration(nType, expected * unit, measured, &factor);
  CString line = LoadStringById(t->nTitle) + u" : " + LoadStringById(ok ? IDS_KV7_SUCCESS : IDS_KV7_FAILURE);
  if (ok) {
    CString outcome;
    // A factor of 1.015 is logged as +1.50 %, one of 0.98 as -2.00 %.
    outcome.Format(t->pszOutcome, (factor - 1.0) * 100.0);
    line += outcome;
  }
  m_Log.AppendLine(line);
  return ok;
}

// Each type goes through its own virtual method, so a derived dialog can replace one of them. The
// lamp is refreshed afterwards because an accepted factor may change what the driver counts as
// calibrated.
void CIICalibrationKorvaneKV7Dlg::OnValidate() {
  switch (CurrentType()) {
    case TYPE_RA:
      ValidateRa();
      break;
    case TYPE_SM:
      ValidateSm();
      break;
    case TYPE_STEP:
      ValidateStepHeight();
      break;
    case TYPE_DISTANCE:
      ValidateDistance();
      break;
    default:
      return;
  }
  UpdateLamp();
}

// The views are emptied but m_pMeasured and m_pEvaluated are kept; the end of the run replaces the
// first, and a new evaluation the second.
void CIICalibrationKorvaneKV7Dlg::ClearForRun() {
  for (CMeasurementProfileView* v : {static_cast<CMeasurementProfileView*>(&m_viewPlain),
                                     static_cast<CMeasurementProfileView*>(&m_viewStep),
                                     static_cast<CMeasurementProfileView*>(&m_viewDistance)})
    v->SetStudiable(nullptr, TRUE, TRUE);
}

// The timer is stopped during the reading and set again afterwards, so a slow answer from the port
// cannot pile up ticks. During a run the timer goes on but the port is not read.
void CIICalibrationKorvaneKV7Dlg::OnGaugeTimer() {
  KillTimer(IDT_GAUGE_SIGNAL);
  if (!m_bMeasuring) {
    const int level = m_pDriver->ReadGaugeSignal();
    if (level != m_Meter.GetPos()) {
      m_Meter.SetPos(level);
      m_Meter.Invalidate();
    }
  }
  if (m_nGaugePeriod > 0) SetTimer(IDT_GAUGE_SIGNAL, static_cast<UINT>(m_nGaugePeriod));
}

// The gauge timer is handled here and all other events must reach the base class, which polls the
// run and watches its time-out.
void CIICalibrationKorvaneKV7Dlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == IDT_GAUGE_SIGNAL)
    OnGaugeTimer();
  else
    CIICalibrationKorvaneDlg::OnTimer(nIDEvent);
}

// The gauge timer goes first, so that no further reading is asked for after the driver is
// disconnected. The base class then aborts a run still going.
void CIICalibrationKorvaneKV7Dlg::OnDestroy() {
  KillTimer(IDT_GAUGE_SIGNAL);
  if (m_pDriver) m_pDriver->Disconnect();
  CIICalibrationKorvaneDlg::OnDestroy();
}

// Takes a point in dialog coordinates and, when it lies over the visible view, changes it into
// that view's own. With the view's corner at (20, 100), the point (50, 130) becomes (30, 30). On
// FALSE the point is unchanged.
BOOL CIICalibrationKorvaneKV7Dlg::ViewPoint(CPoint& point) {
  CMeasurementProfileView* view = VisibleView();
  if (!view) return FALSE;
  CRect rc;
  view->GetWindowRect(&rc);
  ScreenToClient(&rc);
  if (!rc.PtInRect(point)) {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return FALSE;
  }
  point.Offset(-rc.left, -rc.top);
  return TRUE;
}

void CIICalibrationKorvaneKV7Dlg::OnLButtonDown(UINT nFlags, CPoint point) {
  m_bDragged = FALSE;
  // VisibleView cannot be null here, since ViewPoint succeeds only when it found a view.
  if (ViewPoint(point)) VisibleView()->OnMouseDown(nFlags, point.x, point.y);
}

void CIICalibrationKorvaneKV7Dlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (!ViewPoint(point)) return;
  // Movement with the button held is what tells a drag from a plain click.
  if (nFlags & MK_LBUTTON) m_bDragged = TRUE;
  VisibleView()->OnMouseMove(nFlags, point.x, point.y);
}

void CIICalibrationKorvaneKV7Dlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!ViewPoint(point)) return;
  VisibleView()->OnMouseUp(nFlags, point.x, point.y);
  // A click without movement skips the evaluation, which copies and may filter the whole profile.
  if (m_bDragged) UpdateMeasuredValue();
  m_bDragged = FALSE;
}
