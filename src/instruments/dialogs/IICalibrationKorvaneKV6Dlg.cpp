#include "IICalibrationKorvaneKV6Dlg.h"

#include <cfloat>
#include <cmath>

#include "AmplitudeKernels.h"
#include "Exceptions.h"
#include "FilterEngine.h"
#include "IIMeasurementType1Dlg.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Units.h"
#include "WinGdi.h"
#include "resource.h"

namespace {

constexpr double kKv6cCutoffMm = 0.8;
constexpr int kKv6cGaussian = 2;
constexpr double kKv6cLengthMm = 4.8;
constexpr double kKv6cSmallest = 1e-10;
constexpr UINT kKv6cAbortStatusMs = 3000;
constexpr UINT kKv6cTimeoutStatusMs = 5000;

}  // namespace

BEGIN_MESSAGE_MAP(CIICalibrationKorvaneKV6Dlg, CBaseDialog)
ON_BN_CLICKED(IDC_MEAS_START, &CIICalibrationKorvaneKV6Dlg::OnStart)
ON_BN_CLICKED(IDC_KV6C_VALIDATE, &CIICalibrationKorvaneKV6Dlg::OnValidate)
ON_BN_CLICKED(IDC_MEAS_CONFIGURE, &CIICalibrationKorvaneKV6Dlg::OnConfigure)
ON_CBN_SELCHANGE(IDC_KV6C_TYPE, &CIICalibrationKorvaneKV6Dlg::OnTypeChange)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIICalibrationKorvaneKV6Dlg::CIICalibrationKorvaneKV6Dlg(BOOL bMetric, CIIKorvaneKV6* pDriver, CWnd* pParent)
    : CBaseDialog(IDD_KV6_CALIBRATION, pParent), m_bMetric(bMetric), m_pDriver(pDriver) {
  m_nHelpTopicId = IDD_KV6_CALIBRATION;
}

CIICalibrationKorvaneKV6Dlg::~CIICalibrationKorvaneKV6Dlg() {
  if (m_View.m_hWnd) m_View.DestroyWindow();
}

double CIICalibrationKorvaneKV6Dlg::UnitMm() const { return UnitToMillimetreFactor(m_bMetric ? u"um" : u"mil"); }

BOOL CIICalibrationKorvaneKV6Dlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  try {
    if (!m_pDriver || !m_editExpected.SubclassDlgItem(IDC_KV6C_EXPECTED, this) ||
        !m_editMeasured.SubclassDlgItem(IDC_KV6C_MEASURED, this) || !m_Log.SubclassDlgItem(IDC_KV6C_LOG, this) ||
        !m_StartButton.SubclassDlgItem(IDC_MEAS_START, this) || !m_comboType.SubclassDlgItem(IDC_KV6C_TYPE, this))
      AfxThrowUserException();
    m_StartButton.GetWindowText(m_StartButton.m_strText1);
    m_StartButton.m_strText2 = LoadStringById(IDS_MEASURE_BUTTON_STOP);
    m_editExpected.SetDouble(TRUE, 0.0);
    SetDlgItemText(IDC_KV6C_EXPECTED_UNIT, UnitText());
    SetDlgItemText(IDC_KV6C_MEASURED_UNIT, UnitText());
    CWnd* place = GetDlgItem(IDC_MEAS_VIEW_PLACE);
    if (!place) AfxThrowUserException();
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    if (!m_View.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_MEAS_PROFILE_VIEW)) AfxThrowUserException();
    place->ShowWindow(SW_HIDE);
    m_comboType.SetItemData(m_comboType.AddString(LoadStringById(IDS_KV7_TYPE_RA)), TYPE_RA);
    m_comboType.SetCurSel(0);
    UpdateMeasuredValue();
  } catch (CUserException&) {
    EndDialog(3);
  }
  return TRUE;
}

void CIICalibrationKorvaneKV6Dlg::OnCancel() {
  if (m_bMeasuring) EndMeasurement(IDT_USER_ABORT);
  EndDialog(IDCANCEL);
}

int CIICalibrationKorvaneKV6Dlg::CurrentType() const {
  CComboBox& combo = const_cast<CComboBox&>(m_comboType);
  const int at = combo.GetCurSel();
  return at < 0 ? 0 : static_cast<int>(combo.GetItemData(at));
}

void CIICalibrationKorvaneKV6Dlg::OnTypeChange() { UpdateMeasuredValue(); }

void CIICalibrationKorvaneKV6Dlg::ShowInfo(const CString& strText) {
  if (strText.IsEmpty() || strText == m_strLastInfo) return;
  m_strLastInfo = strText;
  m_Log.AppendLine(strText);
}

void CIICalibrationKorvaneKV6Dlg::EnableControls(BOOL bEnable) {
  for (int id : {static_cast<int>(IDCANCEL), static_cast<int>(IDC_KV6C_VALIDATE), static_cast<int>(IDC_KV6C_TYPE),
                 static_cast<int>(IDC_KV6C_EXPECTED), static_cast<int>(IDC_KV6C_MEASURED), static_cast<int>(IDC_MEAS_CONFIGURE)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
}

double CIICalibrationKorvaneKV6Dlg::MeasuredRaMm() const {
  if (!m_pMeasured) return 0.0;
  int cutoffPoints = 0;
  std::unique_ptr<CKXMatrix16> roughness(
      FilterAtCutoff(m_pMeasured.get(), nullptr, kKv6cGaussian, FALSE, FALSE, TRUE, kKv6cCutoffMm, &cutoffPoints));
  if (!roughness || cutoffPoints <= 0) return 0.0;
  const int count = roughness->GetNx() / cutoffPoints;
  if (count < 1) return 0.0;
  double ra = 0, rt = 0, rp = 0, rv = 0, rz = 0, rmax = 0;
  ComputeRaRtRpRvRz(roughness.get(), cutoffPoints, count, ra, rt, rp, rv, rz, rmax);
  if (!(ra > 0.0)) return 0.0;
  return ra * UnitToMillimetreFactor(roughness->GetLengthUnit(AXIS_Z));
}

void CIICalibrationKorvaneKV6Dlg::UpdateMeasuredValue() {
  m_editMeasured.SetWindowText(FormatNumberWithPrefs(0.0));
  m_View.SetStudiable(m_pMeasured.get(), TRUE, TRUE);
  m_View.Invalidate();
  if (!m_pMeasured || CurrentType() != TYPE_RA) return;
  const double mm = MeasuredRaMm();
  m_editMeasured.SetWindowText(FormatNumberWithPrefs(mm / UnitMm()));
}

void CIICalibrationKorvaneKV6Dlg::OnValidate() { ValidateRa(); }

BOOL CIICalibrationKorvaneKV6Dlg::ValidateRa() {
  if (!UpdateData(TRUE) || CurrentType() != TYPE_RA) return FALSE;
  CString message = LoadStringById(IDS_KV7_CALIBRATION_RA) + u" : ";
  double expected = 0.0, measured = 0.0;
  // A refused value (not a number, or not above 0) is said by the edit, and nothing is stored.
  BOOL ok = m_editExpected.GetDoubleInRange(&expected, kKv6cSmallest, DBL_MAX) &&
            m_editMeasured.GetDoubleInRange(&measured, kKv6cSmallest, DBL_MAX);
  double factor = 0.0;
  if (ok) {
    factor = expected * UnitMm() / (UnitMm() * measured);
    ok = std::isfinite(factor) && factor > 0.0;
  }
  if (ok) {
    m_pDriver->m_dRaCalibration = factor;
    m_pDriver->SaveSettings();
    CString outcome;
    outcome.Format(u" / amplification: %+03.2f %%", (factor - 1.0) * 100.0);
    message += LoadStringById(IDS_KV7_SUCCESS) + outcome;
  } else {
    message += LoadStringById(IDS_KV7_FAILURE);
  }
  m_strLastInfo.Empty();
  ShowInfo(message);
  return ok;
}

void CIICalibrationKorvaneKV6Dlg::ArmDataTimeout() {
  KillTimer(IDT_DATA_TIMEOUT);
  if (m_pDriver->m_nDataTimeout != 0) SetTimer(IDT_DATA_TIMEOUT, static_cast<UINT>(m_pDriver->m_nDataTimeout));
}

void CIICalibrationKorvaneKV6Dlg::OnStart() {
  if (m_bMeasuring) {
    EndMeasurement(IDT_USER_ABORT);
    return;
  }
  // The button switched its own caption to "STOP" when clicked.
  EnableControls(FALSE);
  m_pMeasured.reset();
  m_View.SetStudiable(nullptr, TRUE, TRUE);
  m_strLastInfo.Empty();
  ShowInfo(LoadStringById(IDS_MEASURE_STARTING));
  m_pDriver->SetNorm(CIIKorvaneKV6::NORM_ISO_DIN);
  m_pDriver->SetTraverseLength(kKv6cLengthMm);
  // The standard is traced without the factor it is to give.
  m_pDriver->m_bApplyCalibration = FALSE;
  m_bMeasuring = TRUE;
  if (m_pDriver->StartMeasurement()) {
    SetTimer(IDT_GET_DATA, static_cast<UINT>(m_pDriver->m_nPollPeriod));
    ArmDataTimeout();
  } else {
    EndMeasurement(IDT_USER_ABORT);
  }
}

void CIICalibrationKorvaneKV6Dlg::OnStepTimer() {
  if (!m_bMeasuring || !m_pDriver->IsPortOpen()) return;
  if (!m_pDriver->HasReceivedData()) ShowInfo(LoadStringById(IDS_MEASURE_RECEIVING));
  // Only bytes that arrive put the time-out off.
  const unsigned long long before = m_pDriver->GetBytesRead();
  const BOOL finished = m_pDriver->FetchData();
  if (m_pDriver->GetBytesRead() != before) ArmDataTimeout();
  if (finished) {
    ShowInfo(LoadStringById(IDS_MEASURE_FORMATTING));
    if (m_nSettleMs > 0) Sleep(static_cast<DWORD>(m_nSettleMs));
    EndMeasurement(IDT_NORMAL_END);
    return;
  }
  ShowInfo(m_pDriver->m_strStatusText);
}

void CIICalibrationKorvaneKV6Dlg::EndMeasurement(UINT_PTR nCode) {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  m_pDriver->AbortMeasure();
  MessageBeep(static_cast<UINT>(-1));
  if (nCode == IDT_DATA_TIMEOUT)
    SpyLogPrintf(u"Data timeout: no data received for %d ms.", m_pDriver->m_nDataTimeout);
  else if (nCode == IDT_USER_ABORT)
    SpyLogWrite(u"User aborted measurement.");
  else
    SpyLogWrite(u"Normal end of transmission.");
  m_pMeasured.reset(m_pDriver->ReturnProfile());
  UpdateMeasuredValue();
  if (!m_pDriver->HasReceivedData()) {
    if (nCode == IDT_DATA_TIMEOUT) {
      ShowInfo(LoadStringById(IDS_MEASURE_TIMEOUT));
      SetTimer(IDT_CLEAR_STATUS, kKv6cTimeoutStatusMs);
    } else if (nCode == IDT_USER_ABORT) {
      ShowInfo(LoadStringById(IDS_MEASURE_ABORTED));
      SetTimer(IDT_CLEAR_STATUS, kKv6cAbortStatusMs);
    }
  }
  m_StartButton.Reset();
  m_bMeasuring = FALSE;
  EnableControls(TRUE);
}

void CIICalibrationKorvaneKV6Dlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_GET_DATA:
      OnStepTimer();
      break;
    case IDT_DATA_TIMEOUT:
    case IDT_USER_ABORT:
    case IDT_NORMAL_END:
      if (m_bMeasuring) EndMeasurement(nIDEvent);
      else KillTimer(nIDEvent);
      break;
    case IDT_CLEAR_STATUS:
      KillTimer(IDT_CLEAR_STATUS);
      break;
    default:
      CBaseDialog::OnTimer(nIDEvent);
  }
}

void CIICalibrationKorvaneKV6Dlg::OnConfigure() {
  CIISerialPortConfigurationDlg dlg(IDD_SERIAL_PORT_CONFIGURATION, this);
  dlg.m_arrPorts = m_pDriver->m_arrAllowedPorts;
  dlg.m_arrSpeeds = m_pDriver->m_arrAllowedSpeeds;
  dlg.m_arrParities = m_pDriver->m_arrAllowedParities;
  dlg.m_arrDataBits = m_pDriver->m_arrAllowedDataBits;
  dlg.m_arrStopBits = m_pDriver->m_arrAllowedStopBits;
  dlg.m_nPort = m_pDriver->GetComPort() + 1;
  dlg.m_nSpeed = m_pDriver->GetComSpeed();
  dlg.m_cParity = m_pDriver->GetComParity();
  dlg.m_nDataBits = m_pDriver->GetComBitsData();
  dlg.m_nStopBits = m_pDriver->GetComBitsStop();
  if (dlg.DoModal() != IDOK) return;
  m_pDriver->SetComPort(dlg.m_nPort - 1);
  ShellWriteProfileInt(m_pDriver->GetSection(), u"ComPort", m_pDriver->GetComPort());
  m_pDriver->SetComSpeed(dlg.m_nSpeed);
  m_pDriver->SetComParity(dlg.m_cParity);
  m_pDriver->SetComBitsData(dlg.m_nDataBits);
  m_pDriver->SetComBitsStop(dlg.m_nStopBits);
}

void CIICalibrationKorvaneKV6Dlg::OnDestroy() {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  KillTimer(IDT_CLEAR_STATUS);
  if (m_bMeasuring && m_pDriver) m_pDriver->AbortMeasure();
  m_bMeasuring = FALSE;
  CBaseDialog::OnDestroy();
}
