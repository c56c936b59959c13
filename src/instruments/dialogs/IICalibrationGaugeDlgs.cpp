/*
 * Runs what follows a calibration scan on two profilers. OnScanValues starts the travel back to
 * the origin, builds a one-line profile from the raw counts and gives it the instrument's axes.
 * When the move's end message arrives, OnOriginReached ends the measurement, computes the measured
 * value and enables the controls again. If the return could not be started, OnScanValues calls
 * OnOriginReached itself, since otherwise the dialog would stay in its measuring state.
 */
#include "IICalibrationGaugeDlgs.h"

#include <algorithm>
#include <cmath>

#include "ComputationSettings.h"
#include "IIZolyStep.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "StepDetection.h"
#include "Units.h"
#include "resource.h"

namespace {

// The height that ComputeMeasuredValue takes as "no step found".
constexpr double kNoValue = -8888.0;

}  // namespace

// ---- Zolyvelk 6 ----

BEGIN_MESSAGE_MAP(CIICalibrationZolyVelk6Dlg, CIIProfilersCalibrationDlg)
ON_MESSAGE(WM_GAUGE_MOVE_END, &CIICalibrationZolyVelk6Dlg::OnOriginReached)
ON_MESSAGE(WM_GAUGE_PREMOVE_END, &CIICalibrationZolyVelk6Dlg::OnEndBackScan)
END_MESSAGE_MAP()

void CIICalibrationZolyVelk6Dlg::SetMeasuringState(BOOL bMeasuring) {
  CIIProfilersCalibrationDlg::SetMeasuringState(bMeasuring);
  // These controls are added to those the base class handles; an id absent from the template is
  // skipped.
  for (int id : {IDC_T2_MAGNIFICATION, IDC_T2_SPEED, IDC_T2_STYLUS, IDC_T2_CONNECTION})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!bMeasuring);
}

void CIICalibrationZolyVelk6Dlg::OnScanValues(const int* pValues, int nCount) {
  if (!m_pDriver) return;
  const double xStepUm = m_pDriver->m_dStep;
  // Steps times micrometres, turned into millimetres and negated: 4000 steps of 0.5 um give -2 mm.
  const double back = -m_pDriver->GetTotalTravel() * xStepUm * 0.001;
  SpyLogPrintf(u"INFOS: gauge going back to the origin: %g mm\n", back);
  const BOOL returning = m_pDriver->MoveGaugeMm(m_hWnd, WM_GAUGE_MOVE_END, m_strAmplification, back);
  // The measurement's scale: counts at the nanometres of one count.
  const double z = m_pDriver->GetZResolution() * m_pDriver->m_dZFactor;
  auto* profile = new CKXMatrix16(nCount, 1);
  LONG* samples = profile->GetSamples();
  for (int i = 0; i < nCount; ++i) samples[i] = pValues[i];
  // The step is converted from micrometres to the chosen length unit: 0.5 um is 0.0005 in
  // millimetres (factor 1) and 0.5 in micrometres (factor 0.001).
  SetMeasuredProfileAxes(*profile, xStepUm / UnitToMillimetreFactor(m_strLengthUnit) * 0.001, m_strLengthUnit, z,
                         u"nm", u"nm", 1.0);
  SetProfile(profile);
  if (m_ProfileView.m_hWnd) {
    m_ProfileView.SetStudiable(profile, TRUE, TRUE);
    m_ProfileView.Invalidate();
  }
  // Without a return under way no end of move comes: the scan ends here.
  if (!returning) OnOriginReached(0, 0);
}

// Called by the end-of-move message or directly by OnScanValues; both arguments are ignored.
LRESULT CIICalibrationZolyVelk6Dlg::OnOriginReached(WPARAM, LPARAM) {
  if (!m_pDriver) return 0;
  m_pDriver->AbortMeasure();
  ComputeMeasuredValue();
  SetMeasuringState(FALSE);
  MessageBeep(static_cast<UINT>(-1));
  return 0;
}

LRESULT CIICalibrationZolyVelk6Dlg::OnEndBackScan(WPARAM, LPARAM) {
  SpyLogPrintf(u"INFOS: CIICalibrationZolyVelk6Dlg::OnEndBackScan()\n");
  return 0;
}

// ---- ZolyStep ----

BEGIN_MESSAGE_MAP(CIICalibrationZolyStepDlg, CIIProfilersCalibrationDlg)
ON_BN_CLICKED(IDC_CAL_START, &CIICalibrationZolyStepDlg::OnStart)
ON_MESSAGE(WM_GAUGE_MOVE_END, &CIICalibrationZolyStepDlg::OnOriginReached)
END_MESSAGE_MAP()

CIICalibrationZolyStepDlg::CIICalibrationZolyStepDlg(UINT nIDTemplate, CWnd* pParent)
    : CIIProfilersCalibrationDlg(nIDTemplate, pParent) {
  m_bMagnificationButtonEnabled = FALSE;
}

// Index 0, and an index for a speed that was not found, fall to the 1 mm default.
double CIICalibrationZolyStepDlg::LengthForSpeedIndex(int nIndex) { return nIndex == 1 ? 0.25 : nIndex == 2 ? 0.2 : 1.0; }

BOOL CIICalibrationZolyStepDlg::OnInitDialog() {
  CIIProfilersCalibrationDlg::OnInitDialog();
  // A dialog the base class has already ended gets no further setup.
  if (m_bEnded) return TRUE;
  if (m_SpeedLamp.m_hWnd) m_SpeedLamp.ShowWindow(SW_HIDE);
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_CAL_KIND));
  kinds->ResetContent();
  int index = kinds->AddString(LoadStringById(IDS_CALIBRATION_KIND_DISTANCE));
  kinds->SetItemData(index, CALIBRATION_DISTANCE);
  index = kinds->AddString(LoadStringById(IDS_KV7_CALIBRATION_STEP));
  // The item data carries the kind, so the choice does not depend on the entry's text or place in
  // the list.
  kinds->SetItemData(index, CALIBRATION_FOURTH);
  kinds->SetCurSel(0);
  // SetCurSel sends no selection-change notification, so the handler is called by hand to bring
  // the dialog in line with the first kind.
  OnCalibrationKindChanged();
  return TRUE;
}

void CIICalibrationZolyStepDlg::SetMeasuringState(BOOL bMeasuring) {
  CIIProfilersCalibrationDlg::SetMeasuringState(bMeasuring);
  for (int id : {IDC_T2_STYLUS, IDC_T2_CONNECTION})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!bMeasuring);
}

void CIICalibrationZolyStepDlg::OnStart() {
  if (m_pDriver && !m_pDriver->HasReceivedData()) {
    m_pDriver->GetInfo();
    // The length has to be set before OnStartMeasurement below. Once the driver has received data,
    // m_dLength is left as it stands.
    m_dLength = LengthForSpeedIndex(m_pDriver->IndexOfSpeed(m_strSpeed));
  }
  OnStartMeasurement();
}

void CIICalibrationZolyStepDlg::OnScanValues(const int* pValues, int nCount) {
  if (!m_pDriver) return;
  BOOL returning = FALSE;
  // A driver of another type makes no return move, so the scan ends at once through the direct
  // call below.
  if (auto* zolyStep = dynamic_cast<CIIZolyStep*>(m_pDriver)) {
    const int total = m_pDriver->GetTotalTravel();
    SpyLogPrintf(u"INFOS: gauge going back to the origin: %g mm\n", -total * m_pDriver->m_dStep * 0.001);
    // This move is counted in steps, not in the millimetres of the log line above.
    returning = zolyStep->MoveGaugeSteps(-total, m_hWnd, WM_GAUGE_MOVE_END);
    if (!returning) SpyLogPrintf(u"ERROR: an error occurred when asking to go back to the origin\n");
  }
  // Calibration mode scales heights with the driver's own factor, otherwise with the value held in
  // m_Amplification.
  const double z = (m_bCalibrationMode ? m_pDriver->m_dZFactor : m_Amplification.dValue) * m_pDriver->GetZResolution();
  auto* profile = new CKXMatrix16(nCount, 1);
  LONG* samples = profile->GetSamples();
  for (int i = 0; i < nCount; ++i) samples[i] = pValues[i];
  // Outside calibration mode, or without a positive stored factor, the spacing stays as it is. A
  // factor of 1.25 turns a 0.5 um step into 0.4 um.
  const double speed = m_bCalibrationMode && m_SpeedRecord.dValue > 0 ? m_SpeedRecord.dValue : 1.0;
  SetMicrometreProfileAxes(*profile, m_pDriver->m_dStep / speed, z, CurrentComputationContext());
  SetProfile(profile);
  // A refused return never ends with its message: the profile is shown at once.
  if (!returning) OnOriginReached(0, 0);
}

LRESULT CIICalibrationZolyStepDlg::OnOriginReached(WPARAM, LPARAM) {
  if (!m_pDriver) return 0;
  SpyLogPrintf(u"INFOS: CIICalibrationZolyStepDlg::OnStopScan().\n");
  m_pDriver->AbortMeasure();
  MessageBeep(static_cast<UINT>(-1));
  ComputeMeasuredValue();
  SetMeasuringState(FALSE);
  return 0;
}

// Handles the step-height kind here and leaves the others to the base class. Without a profile the
// measured value stays unchanged.
void CIICalibrationZolyStepDlg::ComputeMeasuredValue() {
  if (m_nCalibrationKind != CALIBRATION_FOURTH) {
    CIIProfilersCalibrationDlg::ComputeMeasuredValue();
    return;
  }
  CKXMatrix16* profile = GetProfile();
  if (!profile) return;
  // Fetches what the user has typed first; the UpdateData(FALSE) at the end would otherwise
  // overwrite it with old member values.
  UpdateData(TRUE);
  if (m_ProfileView.m_hWnd) {
    m_ProfileView.SetStudiable(profile, TRUE, TRUE);
    m_ProfileView.Invalidate();
  }
  double heightMm = ComputeStepHeightMm(profile, ParameterComputationContext());
  // A missing or non-finite height is shown as 0 and does not reach the measured field as a
  // sentinel.
  if (heightMm == kNoValue || !std::isfinite(heightMm)) heightMm = 0.0;
  CString unit;
  GetDlgItemText(IDC_CAL_MEASURED_UNIT, unit);
  // The factor is the unit's size in millimetres: 0.023 mm shown in micrometres is 0.023 / 0.001 =
  // 23. A unit without a positive factor gives 0 and avoids the division.
  const double factor = UnitToMillimetreFactor(unit);
  // Whole: the calibration factor is made of it (cut to thousandths of a millimetre, a step of 23 um
  // read 21 and every later height came out a tenth too high).
  m_dMeasured = factor > 0 ? heightMm / factor : 0.0;
  SetMeasuringState(FALSE);
  UpdateData(FALSE);
}
