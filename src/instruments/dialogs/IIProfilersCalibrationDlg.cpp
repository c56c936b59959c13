/*
 * Scans a specimen, derives one value from the profile according to the selected kind and, on
 * validation, stores a distance or a factor in the registry. A new profile arrives in
 * ComputeMeasuredValue, which calls the edge detector or one of the two roughness measures;
 * OnValidate then combines that result with the expected value. The distance comes first: until
 * its record has status 2, the kind combo is held on it and the two factor validations return
 * without writing. Status 2 marks a value validated for its own key, status 3 one taken over from
 * another key.
 */
#include "IIProfilersCalibrationDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "AmplitudeKernels.h"
#include "Array.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "RegistryGroup.h"
#include "RegistryHelpers.h"
#include "SpacingKernels.h"
#include "SpyLog.h"
#include "Units.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

namespace {

constexpr int kRoughnessFilter = 2;
// This equals the 5 mm length of a calibration scan, so no distance found on the trace can lie
// beyond it.
constexpr double kLargestExpectedUm = 5000.0;

double TruncatedThousandths(double x) { return static_cast<double>(SaturatedLongLong(x * 1000.0)) * 0.001; }

}  // namespace

BEGIN_MESSAGE_MAP(CIIProfilersCalibrationDlg, CIICommonType2Dlg)
ON_BN_CLICKED(IDC_CAL_START, &CIIProfilersCalibrationDlg::OnStartMeasurement)
ON_CBN_SELCHANGE(IDC_CAL_KIND, &CIIProfilersCalibrationDlg::OnCalibrationKindChanged)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CIIProfilersCalibrationDlg::OnExpectedValueChanged)
ON_BN_CLICKED(IDC_CAL_VALIDATE, &CIIProfilersCalibrationDlg::OnValidate)
END_MESSAGE_MAP()

CIIProfilersCalibrationDlg::CIIProfilersCalibrationDlg(UINT nIDTemplate, CWnd* pParent)
    : CIICommonType2Dlg(nIDTemplate, pParent) {
  // Every calibration scan is 5 mm long and taken without the factors being calibrated: a factor
  // measured through the previous one would compound it.
  m_dLength = 5.0;
  m_strLengthUnit = u"mm";
  m_bCalibrationMode = TRUE;
  m_nHelpTopicId = 570;
}

void CIIProfilersCalibrationDlg::DoDataExchange(CDataExchange* pDX) {
  CIICommonType2Dlg::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_T2_PICKUP_TEXT, m_strStylusText);
  DDX_Text(pDX, IDC_T2_MAGNIFICATION_TEXT, m_strMagnificationText);
  // The measured value is only shown: it goes to the control and is not read back from it.
  if (!pDX->m_bSaveAndValidate) {
    CString measured;
    measured.Format(u"%g", m_dMeasured);
    SetDlgItemText(IDC_CAL_MEASURED, measured);
  }
}

BOOL CIIProfilersCalibrationDlg::OnInitDialog() {
  CIICommonType2Dlg::OnInitDialog();
  if (m_bEnded) return TRUE;
  for (int id : {IDC_T2_MAGNIFICATION_LAMP, IDC_T2_SPEED_LAMP, IDC_CAL_VALIDATE, IDC_CAL_EXPECTED, IDC_T2_MAGNIFICATION,
                 IDC_T2_SPEED, IDC_CAL_KIND}) {
    // Checked up front because the code below uses several of these controls without testing for
    // null.
    if (!GetDlgItem(id)) {
      SpyLogPrintf(u"control with ID %d doesn't exist, unable to create the dialog for class CIIProfilersCalibrationDlg.\n", id);
      m_bEnded = TRUE;
      EndDialog(3);
      return TRUE;
    }
  }
  if (m_pDriver->GetMagnificationCount() < 1)
    GetDlgItem(IDC_T2_MAGNIFICATION)->EnableWindow(FALSE);
  else
    m_strMagnificationText = m_strAmplification;
  if (m_pDriver->GetSpeedCount() < 1)
    GetDlgItem(IDC_T2_SPEED)->EnableWindow(FALSE);
  else
    SetDlgItemText(IDC_T2_SPEED_TEXT, m_strSpeed);
  // Each lamp takes the place and the ID of a placeholder control, whose rectangle is converted
  // from screen to client coordinates before the placeholder is hidden.
  for (auto [lamp, place] : {std::pair{&m_AmplificationLamp, IDC_T2_MAGNIFICATION_LAMP}, std::pair{&m_SpeedLamp, IDC_T2_SPEED_LAMP}}) {
    CWnd* w = GetDlgItem(place);
    CRect rc;
    w->GetWindowRect(&rc);
    ScreenToClient(&rc);
    w->ShowWindow(SW_HIDE);
    if (!lamp->Create(this, static_cast<UINT>(place), rc)) {
      m_bEnded = TRUE;
      EndDialog(3);
      return TRUE;
    }
  }
  m_ExpectedEdit.SubclassDlgItem(IDC_CAL_EXPECTED, this);
  UpdateStylusText();
  CString title;
  title.Format(LoadStringById(IDS_CALIBRATION_TITLE), m_pDriver->GetName().GetString());
  SetWindowText(title);
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_CAL_KIND));
  kinds->ResetContent();
  for (auto [text, kind] : {std::pair{IDS_CALIBRATION_KIND_DISTANCE, CALIBRATION_DISTANCE},
                            std::pair{static_cast<int>(IDS_KV7_TYPE_RA), CALIBRATION_MAGNIFICATION},
                            std::pair{static_cast<int>(IDS_KV7_TYPE_SM), CALIBRATION_SPEED}}) {
    // The kind is attached at the index AddString returns, which in a sorted combo need not follow
    // the order of insertion.
    const int index = kinds->AddString(LoadStringById(static_cast<UINT>(text)));
    kinds->SetItemData(index, static_cast<DWORD_PTR>(kind));
  }
  kinds->SetCurSel(0);
  OnCalibrationKindChanged();
  // Has to come before SetMeasuringState, which enables the kind combo only when the distance
  // record has status 2.
  RefreshCalibrationDisplay();
  SetMeasuringState(FALSE);
  // SetMeasuringState(FALSE) has just enabled these two. With nothing measured yet they are
  // disabled again, until ComputeMeasuredValue has evaluated a profile.
  GetDlgItem(IDC_CAL_VALIDATE)->EnableWindow(FALSE);
  GetDlgItem(IDC_CAL_EXPECTED)->EnableWindow(FALSE);
  m_dExpected = 0.0;
  m_ExpectedEdit.SetDouble(TRUE, 0.0);
  m_ExpectedEdit.CommitText();
  UpdateData(FALSE);
  return TRUE;
}

void CIIProfilersCalibrationDlg::OnCancel() { EndDialog(IDCANCEL); }

int CIIProfilersCalibrationDlg::SelectedKind() const {
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_CAL_KIND));
  const int sel = kinds ? kinds->GetCurSel() : -1;
  // The kinds start at 1, so 0 can stand for no selection.
  return sel < 0 ? 0 : static_cast<int>(kinds->GetItemData(sel));
}

void CIIProfilersCalibrationDlg::SetMeasuringState(BOOL bMeasuring) {
  SetDlgItemText(IDC_CAL_START, LoadStringById(bMeasuring ? IDS_MEASURE_BUTTON_STOP : IDS_MEASURE_START));
  for (int id : {static_cast<int>(IDCANCEL), IDC_CAL_VALIDATE, IDC_CAL_EXPECTED})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!bMeasuring);
  if (CWnd* kinds = GetDlgItem(IDC_CAL_KIND)) kinds->EnableWindow(!bMeasuring && m_Distance.nStatus == 2);
}

void CIIProfilersCalibrationDlg::UpdateStylusText() {
  const CString number = FormatNumberWithPrefs(m_nCurrentStylus);
  m_strStylusText = LoadStringById(IDS_GAUGE_STYLUS) + u" " + number + u"\n" +
                    CRegistryHelpers::ReadRegistryString(HKEY_LOCAL_MACHINE, m_pDriver->GetSection() + u"\\Stylus" + number,
                                                         u"Description", CString());
}

void CIIProfilersCalibrationDlg::RefreshCalibrationDisplay() {
  m_strMagnificationText = m_strAmplification;
  // Comes before the lamps and the combo, which are set from the status of the records.
  LoadCalibrationInfo();
  if (m_AmplificationLamp.m_hWnd) m_AmplificationLamp.SetState(m_Amplification.nStatus, TRUE);
  if (m_SpeedLamp.m_hWnd) m_SpeedLamp.SetState(m_SpeedRecord.nStatus, TRUE);
  SetDlgItemText(IDC_T2_SPEED_TEXT, m_strSpeed);
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_CAL_KIND));
  if (!kinds) return;
  kinds->EnableWindow(m_Distance.nStatus == 2);
  if (m_Distance.nStatus != 2) {
    for (int i = 0; i < kinds->GetCount(); ++i) {
      if (kinds->GetItemData(i) == CALIBRATION_DISTANCE && kinds->GetCurSel() != i) {
        kinds->SetCurSel(i);
        // SetCurSel sends no selection message, so the handler is called by hand to bring the
        // labels and the current kind into line.
        OnCalibrationKindChanged();
      }
    }
  }
}

void CIIProfilersCalibrationDlg::OnStartMeasurement() {
  UpdateData(TRUE);
  if (m_pDriver->HasReceivedData()) {
    // A second click stops the scan.
    m_pDriver->AbortMeasure();
    SetMeasuringState(FALSE);
    return;
  }
  // The old trace is dropped before the scan, so that ComputeMeasuredValue cannot take it for the
  // new one.
  SetProfile(nullptr);
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  m_ProfileView.Invalidate();
  SetMeasuringState(TRUE);
  // The measuring state was set before the start, so a failed start has to put the controls back
  // as well as abort the driver.
  if (!m_pDriver->StartMeasurement()) {
    m_pDriver->AbortMeasure();
    SetMeasuringState(FALSE);
  }
}

void CIIProfilersCalibrationDlg::OnCalibrationKindChanged() {
  auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_CAL_KIND));
  if (!kinds || kinds->GetCurSel() < 0) return;
  const int kind = SelectedKind();
  const BOOL expected = kind == CALIBRATION_MAGNIFICATION || kind == CALIBRATION_SPEED || kind == CALIBRATION_FOURTH;
  // A value left from another kind must not pass for the new standard's, a detected distance for
  // an Ra for instance. The edit restarts at 0, which lies below the 0.001 that validation asks of
  // a standard.
  if (expected) {
    m_dExpected = 0.0;
    if (m_ExpectedEdit.m_hWnd) {
      m_ExpectedEdit.SetDouble(TRUE, 0.0);
      m_ExpectedEdit.CommitText();
    }
  }
  SetDlgItemText(IDC_CAL_EXPECTED_LABEL, LoadStringById(expected ? IDS_CALIBRATION_EXPECTED : IDS_CALIBRATION_CALCULATED));
  for (int id : {IDC_CAL_MEASURED_LABEL, IDC_CAL_MEASURED, IDC_CAL_MEASURED_UNIT})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(expected ? SW_SHOW : SW_HIDE);
  m_nCalibrationKind = expected ? kind : CALIBRATION_DISTANCE;
  // A profile already scanned is evaluated again for the new kind, without another scan.
  ComputeMeasuredValue();
}

BOOL CIIProfilersCalibrationDlg::TakeExpectedValue() {
  double value = m_dExpected;
  // A distance may be 0, which is what the detector gives when it finds no edge. The value of a
  // standard becomes a divisor or a multiplier and so has to be above 0.
  const double lower = m_nCalibrationKind == CALIBRATION_DISTANCE ? 0.0 : 0.001;
  if (!m_ExpectedEdit.GetDoubleInRange(&value, lower, kLargestExpectedUm)) {
    m_ExpectedEdit.SetDouble(TRUE, m_dExpected);
    m_ExpectedEdit.CommitText();
    return FALSE;
  }
  m_dExpected = value;
  return TRUE;
}

LRESULT CIIProfilersCalibrationDlg::OnExpectedValueChanged(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_CAL_EXPECTED) return 0;
  return TakeExpectedValue() ? 0 : -1;
}

void CIIProfilersCalibrationDlg::OnValidate() {
  const int kind = SelectedKind();
  if (kind == 0) return;
  // Reads the edit again instead of relying on its change message having come first. When the
  // value is refused nothing is written, yet the display is refreshed all the same.
  if (TakeExpectedValue()) {
    switch (kind) {
      case CALIBRATION_MAGNIFICATION: ValidateMagnificationCalibration(); break;
      case CALIBRATION_SPEED: ValidateSpeedCalibration(); break;
      case CALIBRATION_DISTANCE: ValidateStartingDistance(); break;
      case CALIBRATION_FOURTH: ValidateFourthCalibration(); break;
      default: break;
    }
  }
  RefreshCalibrationDisplay();
  UpdateData(FALSE);
}

void CIIProfilersCalibrationDlg::ComputeMeasuredValue() {
  CKXMatrix16* profile = GetProfile();
  // Without a profile nothing changes, neither the measured value nor the state of the buttons.
  if (!profile) return;
  if (m_ProfileView.m_hWnd) {
    m_ProfileView.SetStudiable(profile, TRUE, TRUE);
    m_ProfileView.Invalidate();
  }
  switch (m_nCalibrationKind) {
    case CALIBRATION_MAGNIFICATION: MeasureRa(profile, m_dRaCutoff, m_dMeasured); break;
    case CALIBRATION_SPEED: MeasureSm(profile, m_dSmCutoff, m_dMeasured); break;
    case CALIBRATION_DISTANCE:
      // The detected distance goes into the expected value, so the user can correct it in the edit
      // before ValidateStartingDistance stores it.
      m_dExpected = DetectStartingDistance(profile);
      if (m_ExpectedEdit.m_hWnd) {
        m_ExpectedEdit.SetDouble(TRUE, m_dExpected);
        m_ExpectedEdit.CommitText();
      }
      break;
    default: break;
  }
  // Ends the measuring state after a scan, which makes the validate button and the edit usable.
  if (m_hWnd) {
    SetMeasuringState(FALSE);
    UpdateData(FALSE);
  }
}

double CIIProfilersCalibrationDlg::DetectStartingDistance(const CKXMatrix16* pProfile) {
  if (!pProfile) return 0.0;
  const int nx = pProfile->GetNx();
  const LONG* s = pProfile->GetSamples();
  if (nx < 1 || !s) return 0.0;
  LONG zmin = s[0], zmax = s[0];
  for (int i = 1; i < nx; ++i) {
    zmin = std::min(zmin, s[i]);
    zmax = std::max(zmax, s[i]);
  }
  // A fiftieth of the height range separates noise from an edge: a range of 1000 gives 20. The
  // floor of 5 keeps a nearly flat trace from showing edges in its noise.
  LONG threshold = (zmax - zmin) / 50;
  if (threshold <= 5) threshold = 5;
  // Below 50 points a tenth of the trace would compare with samples before its start.
  int i = std::max(nx / 10, 5);
  LONG d = zmax - zmin;
  // Looks for the flat run, in steps of five samples, until two samples five apart agree within
  // the threshold. As d starts at the full range, the loop is skipped only when the whole trace is
  // flat or too short.
  while (d > threshold && i < nx) {
    d = std::labs(s[i] - s[i - 5]);
    i += 5;
  }
  int j = 0;
  if (d <= threshold) {
    // From the flat run on, the first pair five apart that differs by more than the threshold
    // marks the edge. With 1000 points, a range of 1000 and a step up at sample 300, the flat run
    // is found at 100, i becomes 105, and k goes 107, 112 and so on to stop at 302.
    for (int k = i + 2; k < nx; k += 5) {
      if (std::labs(s[k] - s[k - 5]) > threshold) {
        j = k;
        break;
      }
    }
  }
  const CString unit = pProfile->GetStepUnit(AXIS_X);
  // Converts the index to µm by way of millimetres: sample 302 at a step of 0.5 µm gives 151.
  // Without an edge j is 0 and so is the result.
  return j * pProfile->GetStep(AXIS_X) * UnitToMillimetreFactor(unit) / UnitToMillimetreFactor(u"µm");
}

BOOL CIIProfilersCalibrationDlg::MeasureRa(const CKXMatrix16* pProfile, double dCutoffMm, double& dRaUm) {
  int cutoffPoints = 0;
  std::unique_ptr<CKXMatrix16> roughness(
      FilterAtCutoff(pProfile, nullptr, kRoughnessFilter, FALSE, FALSE, TRUE, dCutoffMm, &cutoffPoints,
                     ReadFilterPrefs(), CurrentComputationContext()));
  if (!roughness || cutoffPoints < 1) return FALSE;
  // Takes the whole cut-off lengths the roughness holds: 2500 points at 800 per cut-off give 3. A
  // profile of 500 points gives 0, raised to one length, which the min below shortens to those 500
  // points.
  const int lengths = std::max(roughness->GetNx() / cutoffPoints, 1);
  double ra = 0, rt = 0, rp = 0, rv = 0, rz = 0, rmax = 0;
  ComputeRaRtRpRvRz(roughness.get(), std::min(cutoffPoints, roughness->GetNx()), lengths, ra, rt, rp, rv, rz, rmax);
  // An unusable Ra becomes 0, which ValidateMagnificationCalibration refuses before dividing by
  // it.
  if (!std::isfinite(ra) || ra < 0) ra = 0;
  const double um = ra * UnitToMillimetreFactor(roughness->GetLengthUnit(AXIS_Z)) * 1000.0;
  dRaUm = TruncatedThousandths(um);
  return TRUE;
}

BOOL CIIProfilersCalibrationDlg::MeasureSm(const CKXMatrix16* pProfile, double dCutoffMm, double& dSmUm) {
  int cutoffPoints = 0;
  std::unique_ptr<CKXMatrix16> roughness(
      FilterAtCutoff(pProfile, nullptr, kRoughnessFilter, FALSE, FALSE, FALSE, dCutoffMm, &cutoffPoints,
                     ReadFilterPrefs(), CurrentComputationContext()));
  if (!roughness || cutoffPoints < 1) return FALSE;
  const int lengths = std::max(roughness->GetNx() / cutoffPoints, 1);
  // The elements are counted about the mean line: the roughness keeps its zero there.
  double width = 0, height = 0;
  ComputeElementSpacingAndHeight(roughness.get(), std::min(cutoffPoints, roughness->GetNx()), lengths, width, height);
  const double zFactor = UnitToMillimetreFactor(roughness->GetLengthUnit(AXIS_Z));
  // The width is cut to a whole number of Z units: with X in mm and Z in µm, a width of 0.1004567
  // is 100.4567 Z units and ends as 100 µm. A width that is not finite counts as 0, which
  // ValidateSpeedCalibration refuses.
  double inZ = std::isfinite(width) ? std::trunc(width * UnitToMillimetreFactor(roughness->GetLengthUnit(AXIS_X)) / zFactor) : 0;
  if (inZ < 0) inZ = 0;
  dSmUm = inZ * zFactor * 1000.0;
  return TRUE;
}

CString CIIProfilersCalibrationDlg::CalibrationDate() {
  // A table of its own keeps the names English whatever the locale; tm_mon counts from 0 and
  // indexes it directly.
  static constexpr const WCHAR* kMonths[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                               u"July",    u"August",   u"September", u"October", u"November", u"December"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CString date;
  date.Format(u"%s %02d, %d", kMonths[local.tm_mon], local.tm_mday, local.tm_year + 1900);
  return date;
}

BOOL CIIProfilersCalibrationDlg::WriteCalibrationRecord(const CString& strKey, int nStatus, const CString& strDate,
                                                       double dValue) {
  // Opened before the writes and committed after them, so that status, date and value change
  // together.
  CRegistryWriteGroup group;
  CRegistryHelpers::WriteRegistryInt(HKEY_LOCAL_MACHINE, strKey, u"Status", nStatus);
  CRegistryHelpers::WriteRegistryString(HKEY_LOCAL_MACHINE, strKey, u"Date", strDate);
  CRegistryHelpers::WriteRegistryDouble(HKEY_LOCAL_MACHINE, strKey, u"Value", dValue);
  return group.Commit() == ERROR_SUCCESS;
}

void CIIProfilersCalibrationDlg::WriteByDefault(const CStringArray& arrKeys, const CString& strDate, double dValue) {
  // A key with status 2 keeps its own calibration; a record that is absent reads as 1 and takes
  // the value with status 3. The callers write the validated key first, so it already has status 2
  // here and is not downgraded when it appears among the keys.
  for (INT_PTR i = 0; i < arrKeys.GetSize(); ++i)
    if (CRegistryHelpers::ReadRegistryInt(HKEY_LOCAL_MACHINE, arrKeys[i], u"Status", 1) != 2)
      WriteCalibrationRecord(arrKeys[i], 3, strDate, dValue);
}

void CIIProfilersCalibrationDlg::ValidateStartingDistance() {
  m_Distance.dValue = m_dExpected;
  m_Distance.nStatus = 2;
  const CString date = CalibrationDate();
  if (!WriteCalibrationRecord(GetDistanceKey(), 2, date, m_dExpected))
    SpyLogPrintf(u"ERROR: unable to write Calibration Value in registry !");
  CStringArray speeds, keys;
  m_pDriver->GetSpeeds(speeds);
  for (INT_PTR i = 0; i < speeds.GetSize(); ++i) keys.Add(GetDistanceKey(speeds[i]));
  WriteByDefault(keys, date, m_dExpected);
}

void CIIProfilersCalibrationDlg::ValidateSpeedCalibration() {
  // Sm of 0 would make every later scan empty and divide the calibration scans' X step by 0.
  if (m_Distance.nStatus != 2 || !(m_dMeasured > 0.0) || !(m_dExpected > 0.0)) return;
  // A measured Sm of 102 µm on a 100 µm standard gives a speed factor of 1.02.
  const double factor = m_dMeasured / m_dExpected;
  m_SpeedRecord.dValue = factor;
  m_SpeedRecord.nStatus = 2;
  const CString date = CalibrationDate();
  WriteCalibrationRecord(GetSpeedKey(), 2, date, factor);
  CStringArray speeds, keys;
  m_pDriver->GetSpeeds(speeds);
  for (INT_PTR i = 0; i < speeds.GetSize(); ++i) keys.Add(GetSpeedKey(speeds[i]));
  WriteByDefault(keys, date, factor);
}

void CIIProfilersCalibrationDlg::ValidateMagnificationCalibration() {
  if (m_dMeasured == 0.0 || m_dExpected == 0.0 || m_Distance.nStatus != 2) return;
  // Scales the driver's Z factor by expected over measured: a factor of 2 with 4 µm measured and 3
  // µm expected becomes 1.5.
  const double factor = m_pDriver->m_dZFactor / m_dMeasured * m_dExpected;
  m_Amplification.dValue = factor;
  m_Amplification.nStatus = 2;
  const CString date = CalibrationDate();
  WriteCalibrationRecord(GetAmplificationKey(), 2, date, factor);
  CStringArray neighbours, keys;
  int countMinusOne = 0;
  // Only the magnifications the driver names as neighbours are offered this factor, whereas a
  // speed or distance value is offered to every speed in the driver's list.
  m_pDriver->GetNeighbourMagnifications(m_strAmplification, neighbours, &countMinusOne);
  for (INT_PTR i = 0; i < neighbours.GetSize(); ++i) keys.Add(GetAmplificationKey(neighbours[i]));
  WriteByDefault(keys, date, factor);
}
