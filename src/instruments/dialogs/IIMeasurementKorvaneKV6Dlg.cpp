#include "IIMeasurementKorvaneKV6Dlg.h"

#include "Dialog.h"
#include "Exceptions.h"
#include "FileDialog.h"
#include "IIMeasurementKorvaneKV7Dlg.h"
#include "IIMeasurementType1Dlg.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Utilities.h"
#include "WinGdi.h"
#include "resource.h"

namespace {

constexpr UINT kKv6AbortStatusMs = 3000;
constexpr UINT kKv6TimeoutStatusMs = 5000;
constexpr double kKv6Cutoffs[] = {0.08, 0.25, 0.8, 2.5};

CString Kv6LengthText(double mm) { return FormatToDigits(3, TRUE, mm) + u" mm"; }

}  // namespace

// ---- the full dialog ----

BEGIN_MESSAGE_MAP(CIIMeasurementKorvaneKV6Dlg, CIICommonMeasurementDialog)
ON_BN_CLICKED(IDC_MEAS_CONFIGURE, &CIIMeasurementKorvaneKV6Dlg::OnConfigurePort)
ON_BN_CLICKED(IDC_MEAS_START, &CIIMeasurementKorvaneKV6Dlg::OnStartMeasurement)
ON_WM_TIMER()
ON_CBN_SELCHANGE(IDC_KV7_NORM, &CIIMeasurementKorvaneKV6Dlg::OnNormChanged)
ON_CBN_SELCHANGE(IDC_KV7_LENGTH, &CIIMeasurementKorvaneKV6Dlg::OnLengthSelChange)
END_MESSAGE_MAP()

CIIMeasurementKorvaneKV6Dlg::CIIMeasurementKorvaneKV6Dlg(UINT nIDTemplate, CWnd* pParent)
    : CIICommonMeasurementDialog(nIDTemplate, pParent) {}

CIIMeasurementKorvaneKV6Dlg::~CIIMeasurementKorvaneKV6Dlg() = default;

CComboBox* CIIMeasurementKorvaneKV6Dlg::Combo(UINT nID) const {
  return static_cast<CComboBox*>(const_cast<CIIMeasurementKorvaneKV6Dlg*>(this)->GetDlgItem(static_cast<int>(nID)));
}

void CIIMeasurementKorvaneKV6Dlg::DoDataExchange(CDataExchange* pDX) {
  CIICommonMeasurementDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MEAS_COMMENT, m_strComment);
  DDX_Text(pDX, IDC_MEAS_STATUS, m_strStatus);
  if (GetDlgItem(IDC_MEAS_FILENAME)) DDX_Text(pDX, IDC_MEAS_FILENAME, m_strFileName);
  if (GetDlgItem(IDC_MEAS_POST_TEXT)) DDX_Text(pDX, IDC_MEAS_POST_TEXT, m_strPostTreatment);
}

BOOL CIIMeasurementKorvaneKV6Dlg::OnInitDialog() {
  m_pInstrument = m_pDriver;
  CIICommonMeasurementDialog::OnInitDialog();
  if (!m_pDriver || !m_ProfileView.m_hWnd || !m_StartButton.SubclassDlgItem(IDC_MEAS_START, this)) {
    EndDialog(3);
    return TRUE;
  }
  // A calibration run leaves the factor off.
  m_pDriver->m_bApplyCalibration = TRUE;
  try {
    m_pDriver->DetectIso12085(FALSE);
    m_StartButton.GetWindowText(m_strStartCaption);
    m_StartButton.m_strText1 = m_strStartCaption;
    m_StartButton.m_strText2 = LoadStringById(IDS_MEASURE_BUTTON_STOP);
    FillNorms();
    SelectDriverNorm();
    SetStatus(CString());
    EnableControls(TRUE);
  } catch (CUserException&) {
    EndDialog(3);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV6Dlg::SetStatus(const CString& strText) {
  m_strStatus = strText;
  SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
}

void CIIMeasurementKorvaneKV6Dlg::EnableControls(BOOL bEnable) {
  for (int id : {IDC_MEAS_CHANGE_IDENTITY, IDC_MEAS_COMMENT, IDC_MEAS_START, IDC_MEAS_CHANGE_POST, IDC_MEAS_CONFIGURE,
                 IDC_KV7_NORM, IDC_KV7_LENGTH, static_cast<int>(IDCANCEL), static_cast<int>(ID_HELP)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable && m_pProfile != nullptr);
}

void CIIMeasurementKorvaneKV6Dlg::FillNorms() {
  CComboBox* norms = Combo(IDC_KV7_NORM);
  norms->ResetContent();
  struct TNorm {
    const WCHAR* pszText;
    int nNorm;
  };
  for (const TNorm& n : {TNorm{u"ISO & DIN", 0}, TNorm{u"JIS", 1}, TNorm{u"ISO 12085", 2}}) {
    if (n.nNorm == CIIKorvaneKV6::NORM_ISO12085 && !m_pDriver->CanIso12085()) continue;
    norms->SetItemData(norms->AddString(n.pszText), static_cast<DWORD_PTR>(n.nNorm));
  }
}

int CIIMeasurementKorvaneKV6Dlg::SelectedNorm() const {
  CComboBox* norms = Combo(IDC_KV7_NORM);
  const int at = norms ? norms->GetCurSel() : -1;
  return at < 0 ? -1 : static_cast<int>(norms->GetItemData(at));
}

void CIIMeasurementKorvaneKV6Dlg::SelectDriverNorm() {
  // A stored ISO 12085 that the instrument no longer offers would leave no length at all.
  if (Combo(IDC_KV7_NORM)->SetCurSel(m_pDriver->GetNorm()) < 0) Combo(IDC_KV7_NORM)->SetCurSel(0);
  OnNormChanged();
}

void CIIMeasurementKorvaneKV6Dlg::OnNormChanged() {
  const int norm = SelectedNorm();
  if (norm < 0) return;
  m_pDriver->SetNorm(norm);
  CComboBox* lengths = Combo(IDC_KV7_LENGTH);
  lengths->ResetContent();
  const std::vector<double>& table = m_pDriver->GetLengths();
  for (size_t i = 0; i < table.size(); ++i) lengths->SetItemData(lengths->AddString(Kv6LengthText(table[i])), i);
  lengths->SetCurSel(m_pDriver->GetLengthIndex());
  OnLengthChanged();
}

void CIIMeasurementKorvaneKV6Dlg::OnLengthSelChange() { OnLengthChanged(); }

void CIIMeasurementKorvaneKV6Dlg::OnLengthChanged() {
  const int at = Combo(IDC_KV7_LENGTH)->GetCurSel();
  if (at >= 0 && m_pDriver) m_pDriver->SetLengthIndex(at);
}

void CIIMeasurementKorvaneKV6Dlg::ArmDataTimeout() {
  KillTimer(IDT_DATA_TIMEOUT);
  if (m_pDriver && m_pDriver->m_nDataTimeout != 0) SetTimer(IDT_DATA_TIMEOUT, static_cast<UINT>(m_pDriver->m_nDataTimeout));
}

void CIIMeasurementKorvaneKV6Dlg::OnStartMeasurement() {
  UpdateData(TRUE);
  if (!m_pDriver) return;
  if (m_bMeasuring) {
    EndAcquisition(IDT_USER_ABORT);
    return;
  }
  // The driver holds the chosen length already: the list offers no other.
  EnableControls(FALSE);
  GetDlgItem(IDC_MEAS_START)->EnableWindow(TRUE);
  SetProfile(nullptr);
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  SetStatus(LoadStringById(IDS_MEASURE_STARTING));
  m_bMeasuring = TRUE;
  if (m_pDriver->StartMeasurement()) {
    SetTimer(IDT_GET_DATA, static_cast<UINT>(m_pDriver->m_nPollPeriod));
    ArmDataTimeout();
  } else {
    EndAcquisition(IDT_USER_ABORT);
  }
}

void CIIMeasurementKorvaneKV6Dlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_GET_DATA:
      OnStep();
      return;
    case IDT_DATA_TIMEOUT:
    case IDT_USER_ABORT:
    case IDT_NORMAL_END:
      if (m_bMeasuring) EndAcquisition(nIDEvent);
      else KillTimer(nIDEvent);
      return;
    case IDT_CLEAR_STATUS:
      KillTimer(IDT_CLEAR_STATUS);
      SetStatus(CString());
      return;
    default:
      CIICommonMeasurementDialog::OnTimer(nIDEvent);
  }
}

void CIIMeasurementKorvaneKV6Dlg::OnStep() {
  if (!m_pDriver || !m_bMeasuring || !m_pDriver->IsDataAvailable()) return;
  if (!m_pDriver->HasReceivedData()) SetStatus(LoadStringById(IDS_MEASURE_RECEIVING));
  // The time-out counts silence: only bytes that arrive put it off, not the steps themselves.
  const unsigned long long before = m_pDriver->GetBytesRead();
  const BOOL finished = m_pDriver->FetchData();
  if (m_pDriver->GetBytesRead() != before) ArmDataTimeout();
  if (!finished) {
    if (!m_pDriver->m_strStatusText.IsEmpty() && m_pDriver->m_strStatusText != m_strStatus) SetStatus(m_pDriver->m_strStatusText);
    return;
  }
  SetStatus(LoadStringById(IDS_MEASURE_FORMATTING));
  UpdateWindow();
  Sleep(static_cast<DWORD>(m_nSettleMs));
  EndAcquisition(IDT_NORMAL_END);
}

void CIIMeasurementKorvaneKV6Dlg::EndAcquisition(UINT_PTR nReason) {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  if (!m_pDriver) return;
  m_pDriver->AbortMeasure();
  MessageBeep(static_cast<UINT>(-1));
  if (nReason == IDT_DATA_TIMEOUT)
    SpyLogPrintf(u"Data timeout: no data received for %d ms.", m_pDriver->m_nDataTimeout);
  else if (nReason == IDT_USER_ABORT)
    SpyLogWrite(u"User aborted measurement.");
  else
    SpyLogWrite(u"Normal end of transmission.");
  SetProfile(m_pDriver->ReturnProfile());
  m_bMeasuring = FALSE;
  if (!m_pProfile && nReason == IDT_NORMAL_END) MessageBoxById(IDS_MEASUREMENT_FAILED, MB_OK, IDS_MEASUREMENT_FAILED);
  DisplayMeasuredProfile();
  m_StartButton.Reset();
  SetStatus(CString());
  if (!m_pDriver->HasReceivedData()) {
    if (nReason == IDT_DATA_TIMEOUT) {
      SetStatus(LoadStringById(IDS_MEASURE_TIMEOUT));
      SetTimer(IDT_CLEAR_STATUS, kKv6TimeoutStatusMs);
    } else if (nReason == IDT_USER_ABORT) {
      SetStatus(LoadStringById(IDS_MEASURE_ABORTED));
      SetTimer(IDT_CLEAR_STATUS, kKv6AbortStatusMs);
    }
  }
  EnableControls(TRUE);
  UpdateData(FALSE);
  UpdateWindow();
  Sleep(static_cast<DWORD>(m_nSettleMs));
}

void CIIMeasurementKorvaneKV6Dlg::OnConfigurePort() {
  if (!m_pDriver) return;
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
  m_pDriver->SetComSpeed(dlg.m_nSpeed);
  m_pDriver->SetComParity(dlg.m_cParity);
  m_pDriver->SetComBitsData(dlg.m_nDataBits);
  m_pDriver->SetComBitsStop(dlg.m_nStopBits);
  m_pDriver->DetectIso12085(TRUE);
  FillNorms();
  SelectDriverNorm();
}

// ---- the simplified dialog ----

BEGIN_MESSAGE_MAP(CIIMeasurementKorvaneKV6BasicDlg, CIIMeasurementKorvaneKV6Dlg)
ON_BN_CLICKED(IDC_KV7_BROWSE_LOGO, &CIIMeasurementKorvaneKV6BasicDlg::OnBrowseLogo)
ON_WM_DESTROY()
ON_CONTROL(CBN_KILLFOCUS, IDC_KV7_OPERATOR, &CIIMeasurementKorvaneKV6BasicDlg::OnUserChanged)
END_MESSAGE_MAP()

CIIMeasurementKorvaneKV6BasicDlg::CIIMeasurementKorvaneKV6BasicDlg(UINT nIDTemplate, CWnd* pParent)
    : CIIMeasurementKorvaneKV6Dlg(nIDTemplate, pParent) {}

BOOL CIIMeasurementKorvaneKV6BasicDlg::OnInitDialog() {
  CIIMeasurementKorvaneKV6Dlg::OnInitDialog();
  if (!m_pDriver || !m_StartButton.m_hWnd) return TRUE;
  try {
    CComboBox* users = Combo(IDC_KV7_OPERATOR);
    for (const CString& u : m_arrUsers) users->AddString(u);
    users->SetCurSel(m_nUser);
    CComboBox* logos = Combo(IDC_KV7_LOGO);
    for (const CString& l : m_arrLogos) logos->AddString(l);
    logos->SetCurSel(m_nLogo);
    GetDlgItem(IDC_KV7_BROWSE_LOGO)->SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(LoadSharedIcon(IDI_KV7_BROWSE_LOGO)));
    OnLengthChanged();
    Combo(IDC_KV7_CUTOFF)->SetCurSel(m_nCutoff);
    EnableControls(TRUE);
  } catch (CUserException&) {
    EndDialog(3);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV6BasicDlg::EnableControls(BOOL bEnable) {
  CIIMeasurementKorvaneKV6Dlg::EnableControls(bEnable);
  for (int id : {IDC_KV7_OPERATOR, IDC_KV7_LOGO, IDC_KV7_BROWSE_LOGO})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (CWnd* cutoff = GetDlgItem(IDC_KV7_CUTOFF))
    cutoff->EnableWindow(bEnable && SelectedNorm() != CIIKorvaneKV6::NORM_ISO12085);
}

void CIIMeasurementKorvaneKV6BasicDlg::OnLengthChanged() {
  CIIMeasurementKorvaneKV6Dlg::OnLengthChanged();
  CComboBox* cutoffs = Combo(IDC_KV7_CUTOFF);
  if (!cutoffs) return;
  int s = cutoffs->GetCurSel();
  cutoffs->EnableWindow(SelectedNorm() != CIIKorvaneKV6::NORM_ISO12085);
  cutoffs->ResetContent();
  const int n = Combo(IDC_KV7_LENGTH)->GetCurSel();
  for (int i = 0; n >= 0 && i <= n && i < 4; ++i) {
    CString text;
    text.Format(u"%g mm", kKv6Cutoffs[i]);
    cutoffs->AddString(text);
  }
  if (s >= cutoffs->GetCount()) s = cutoffs->GetCount() - 1;
  cutoffs->SetCurSel(s);
}

void CIIMeasurementKorvaneKV6BasicDlg::OnUserChanged() {
  CComboBox* users = Combo(IDC_KV7_OPERATOR);
  CString text;
  users->GetWindowText(text);
  for (int i = 0; i < users->GetCount(); ++i) {
    CString item;
    users->GetLBText(i, item);
    if (item == text) {
      users->SetCurSel(i);
      return;
    }
  }
  users->InsertString(0, text);
  users->SetCurSel(0);
}

void CIIMeasurementKorvaneKV6BasicDlg::OnBrowseLogo() {
  const CString section = m_pDriver->GetSection() + u"\\BrowseLogoDialog";
  CString current;
  GetDlgItemText(IDC_KV7_LOGO, current);
  CString filter;
  for (UINT id : {IDS_FILTER_BMP, IDS_FILTER_JPG, IDS_FILTER_GIF, IDS_FILTER_WMF, IDS_FILTER_EMF, IDS_ALL_FORMATS_FILTER})
    filter += LoadStringById(id);
  CFileDialog dlg(TRUE, nullptr, current, OFN_EXPLORER | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, filter, this);
  dlg.m_ofn.nFilterIndex = ShellGetProfileInt(section, u"FilterIndex", 0);
  if (dlg.DoModal() != IDOK) return;
  ShellWriteProfileInt(section, u"FilterIndex", static_cast<int>(dlg.m_ofn.nFilterIndex));
  CComboBox* logos = Combo(IDC_KV7_LOGO);
  logos->InsertString(0, dlg.GetPathName());
  logos->SetCurSel(0);
}

void CIIMeasurementKorvaneKV6BasicDlg::OnOK() {
  UpdateData(TRUE);
  if (!m_pProfile) return;
  CString user, logo;
  GetDlgItemText(IDC_KV7_OPERATOR, user);
  GetDlgItemText(IDC_KV7_LOGO, logo);
  if (QueueSimplifiedReport(*this, u"KV6_profile", SelectedNorm(), Combo(IDC_KV7_CUTOFF)->GetCurSel(), user, logo, m_strTempPath))
    EndDialog(IDOK);
}

void CIIMeasurementKorvaneKV6BasicDlg::OnDestroy() {
  if (CComboBox* cutoffs = Combo(IDC_KV7_CUTOFF)) m_nCutoff = cutoffs->GetCurSel();
  CComboBox* logos = Combo(IDC_KV7_LOGO);
  CComboBox* users = Combo(IDC_KV7_OPERATOR);
  if (logos && users) {
    m_nLogo = logos->GetCurSel();
    m_nUser = users->GetCurSel();
    m_arrLogos.clear();
    m_arrUsers.clear();
    CString item;
    for (int i = 0; i < logos->GetCount(); ++i) {
      logos->GetLBText(i, item);
      m_arrLogos.push_back(item);
    }
    for (int i = 0; i < users->GetCount(); ++i) {
      users->GetLBText(i, item);
      m_arrUsers.push_back(item);
    }
  }
  CIIMeasurementKorvaneKV6Dlg::OnDestroy();
}
