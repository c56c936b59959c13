#include "IIMeasurementKorvaneKV7Dlg.h"

#include <stdlib.h>
#include <unistd.h>

#include <cwchar>
#include <string>

#include "Dialog.h"
#include "DocWindows.h"
#include "Exceptions.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SpyLog.h"
#include "Sync.h"
#include "Units.h"
#include "Utilities.h"
#include "VelkBridge.h"
#include "WinGdi.h"
#include "resource.h"

namespace {

constexpr UINT kKv7AbortStatusMs = 3000;
constexpr UINT kKv7TimeoutStatusMs = 5000;
constexpr int kKv7SignalMax = 4095;
constexpr double kKv7Cutoffs[] = {0.08, 0.25, 0.8, 2.5};
constexpr const WCHAR* kKv7CutoffFiles[] = {u"profile-Lc=0.08mm.qrl", u"profile-Lc=0.25mm.qrl", u"profile-Lc=0.8mm.qrl",
                                         u"profile-Lc=2.5mm.qrl"};
constexpr double kKv7Iso12085Lengths[] = {1.0, 2.0, 4.0, 8.0, 16.0};
constexpr const WCHAR* kKv7Iso12085Files[] = {u"profile-01mm.qrl", u"profile-02mm.qrl", u"profile-04mm.qrl",
                                           u"profile-08mm.qrl", u"profile-16mm.qrl"};
constexpr const WCHAR* kKv7TemplatesFolder = u"SimplifiedReports";

CString Kv7LengthText(double mm) { return FormatToDigits(3, TRUE, mm) + u" mm"; }

double Kv7ParseLength(CString text) {
  if (text.GetLength() >= 2 && text.Right(2) == u"mm") text = text.Left(text.GetLength() - 2);
  const std::u16string s(text.GetString());
  const std::wstring wide(s.begin(), s.end());
  return std::wcstod(wide.c_str(), nullptr) * UnitToMillimetreFactor(u"mm");
}

// A text that goes into a quoted argument of a command line: no quote or line break may end it.
CString QuotedArgument(CString s) {
  s.Remove(u'"');
  s.Remove(u'\r');
  s.Remove(u'\n');
  return s;
}

}  // namespace

// ---- the full dialog ----

BEGIN_MESSAGE_MAP(CIIMeasurementKorvaneKV7Dlg, CIICommonMeasurementDialog)
ON_BN_CLICKED(IDC_MEAS_CONFIGURE, &CIIMeasurementKorvaneKV7Dlg::OnConfigurePort)
ON_BN_CLICKED(IDC_MEAS_START, &CIIMeasurementKorvaneKV7Dlg::OnStartMeasurement)
ON_WM_TIMER()
ON_CBN_SELCHANGE(IDC_KV7_NORM, &CIIMeasurementKorvaneKV7Dlg::OnNormChanged)
ON_CBN_SELCHANGE(IDC_KV7_LENGTH, &CIIMeasurementKorvaneKV7Dlg::OnLengthSelChange)
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_KV7_STYLUS, &CIIMeasurementKorvaneKV7Dlg::OnStylusChanged)
END_MESSAGE_MAP()

CIIMeasurementKorvaneKV7Dlg::CIIMeasurementKorvaneKV7Dlg(UINT nIDTemplate, CWnd* pParent)
    : CIICommonMeasurementDialog(nIDTemplate, pParent) {}

CIIMeasurementKorvaneKV7Dlg::~CIIMeasurementKorvaneKV7Dlg() = default;

CComboBox* CIIMeasurementKorvaneKV7Dlg::Combo(UINT nID) const {
  return static_cast<CComboBox*>(const_cast<CIIMeasurementKorvaneKV7Dlg*>(this)->GetDlgItem(static_cast<int>(nID)));
}

void CIIMeasurementKorvaneKV7Dlg::DoDataExchange(CDataExchange* pDX) {
  CIICommonMeasurementDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MEAS_COMMENT, m_strComment);
  DDX_Text(pDX, IDC_MEAS_STATUS, m_strStatus);
  if (GetDlgItem(IDC_MEAS_FILENAME)) DDX_Text(pDX, IDC_MEAS_FILENAME, m_strFileName);
  if (GetDlgItem(IDC_MEAS_POST_TEXT)) DDX_Text(pDX, IDC_MEAS_POST_TEXT, m_strPostTreatment);
}

BOOL CIIMeasurementKorvaneKV7Dlg::OnInitDialog() {
  m_pInstrument = m_pDriver;
  CIICommonMeasurementDialog::OnInitDialog();
  if (!m_pDriver || !m_ProfileView.m_hWnd) {
    EndDialog(3);
    return TRUE;
  }
  if (!m_Meter.CreateOverItem(this, IDC_KV7_SIGNAL) || !m_Lamp.SubclassDlgItem(IDC_KV7_LAMP, this) ||
      !m_StartButton.SubclassDlgItem(IDC_MEAS_START, this)) {
    EndDialog(3);
    return TRUE;
  }
  try {
    m_Meter.SetRange(0, kKv7SignalMax);
    m_pDriver->SetCalibrationMode(0);
    m_pDriver->DetectIso12085Support(FALSE);
    m_StartButton.GetWindowText(m_strStartCaption);
    m_StartButton.m_strText1 = m_strStartCaption;
    m_StartButton.m_strText2 = LoadStringById(IDS_MEASURE_BUTTON_STOP);
    FillNorms();
    m_pDriver->FillStylusCombo(Combo(IDC_KV7_STYLUS), TRUE);
    OnStylusChanged();
    SelectDriverNorm();
    SetStatus(CString());
    const double last = ReadUserRegistryDouble(m_pDriver->GetSection(), u"Last Measurement Length", 0.5);
    const std::vector<double>& lengths = m_pDriver->GetLengths();
    int found = -1;
    for (size_t i = 0; i < lengths.size(); ++i)
      if (IsNearlyEqualTol(last, lengths[i], 0.001)) found = static_cast<int>(i);
    if (found >= 0) {
      Combo(IDC_KV7_LENGTH)->SetCurSel(found);
    } else {
      Combo(IDC_KV7_LENGTH)->SetCurSel(-1);
      SetDlgItemText(IDC_KV7_LENGTH, Kv7LengthText(last));
    }
    EnableControls(TRUE);
    if (m_nSignalPeriod != 0) SetTimer(IDT_GAUGE_SIGNAL, static_cast<UINT>(m_nSignalPeriod));
  } catch (CUserException&) {
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV7Dlg::SetStatus(const CString& strText) {
  m_strStatus = strText;
  SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
}

void CIIMeasurementKorvaneKV7Dlg::EnableControls(BOOL bEnable) {
  for (int id : {IDC_MEAS_CHANGE_IDENTITY, IDC_MEAS_COMMENT, IDC_MEAS_START, IDC_MEAS_CHANGE_POST, IDC_MEAS_CONFIGURE,
                 IDC_KV7_NORM, IDC_KV7_LENGTH, static_cast<int>(IDCANCEL), static_cast<int>(ID_HELP), IDC_KV7_STYLUS})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable && m_pProfile != nullptr);
}

void CIIMeasurementKorvaneKV7Dlg::FillNorms() {
  CComboBox* norms = Combo(IDC_KV7_NORM);
  norms->ResetContent();
  struct TNorm {
    const WCHAR* pszText;
    int nNorm;
  };
  for (const TNorm& n : {TNorm{u"ISO & DIN", 0}, TNorm{u"JIS", 1}, TNorm{u"ISO 12085", 2}}) {
    if (n.nNorm == CIIKorvaneKV7::NORM_ISO12085 && !m_pDriver->CanIso12085()) continue;
    norms->SetItemData(norms->AddString(n.pszText), static_cast<DWORD_PTR>(n.nNorm));
  }
}

int CIIMeasurementKorvaneKV7Dlg::SelectedNorm() const {
  CComboBox* norms = Combo(IDC_KV7_NORM);
  const int at = norms ? norms->GetCurSel() : -1;
  return at < 0 ? -1 : static_cast<int>(norms->GetItemData(at));
}

void CIIMeasurementKorvaneKV7Dlg::OnNormChanged() {
  const int norm = SelectedNorm();
  if (norm < 0) return;
  m_pDriver->SetNorm(norm);
  CComboBox* lengths = Combo(IDC_KV7_LENGTH);
  lengths->ResetContent();
  const std::vector<double>& table = m_pDriver->GetLengths();
  for (size_t i = 0; i < table.size(); ++i) lengths->SetItemData(lengths->AddString(Kv7LengthText(table[i])), i);
  lengths->SetCurSel(m_pDriver->FindLengthIndex());
  OnLengthChanged();
}

void CIIMeasurementKorvaneKV7Dlg::OnLengthSelChange() { OnLengthChanged(); }

void CIIMeasurementKorvaneKV7Dlg::OnLengthChanged() {}

void CIIMeasurementKorvaneKV7Dlg::OnStylusChanged() {
  CComboBox* styli = Combo(IDC_KV7_STYLUS);
  const int at = styli->GetCurSel();
  if (at >= 0) m_pDriver->SetStylus(static_cast<int>(styli->GetItemData(at)));
  m_pDriver->ApplyStylus();
  SetStatusLamp(m_Lamp, m_pDriver->HasZAndLengthCalibration() ? 1 : 2);
}

double CIIMeasurementKorvaneKV7Dlg::TypedLength() const {
  CString text;
  GetDlgItemText(IDC_KV7_LENGTH, text);
  return Kv7ParseLength(text);
}

void CIIMeasurementKorvaneKV7Dlg::UpdateSignal() {
  KillTimer(IDT_GAUGE_SIGNAL);
  if (!m_bMeasuring && m_pDriver) {
    const int signal = m_pDriver->ReadGaugeSignal();
    if (signal != m_Meter.GetPos()) {
      m_Meter.SendMessage(TBM_SETPOS, TRUE, signal);
      m_Meter.Invalidate(FALSE);
    }
  }
  if (m_nSignalPeriod != 0) SetTimer(IDT_GAUGE_SIGNAL, static_cast<UINT>(m_nSignalPeriod));
}

void CIIMeasurementKorvaneKV7Dlg::AbortPath() { EndAcquisition(IDT_USER_ABORT); }

void CIIMeasurementKorvaneKV7Dlg::OnStartMeasurement() {
  UpdateData(TRUE);
  if (!m_pDriver) return;
  if (m_bMeasuring) {
    AbortPath();
    return;
  }
  EnableControls(FALSE);
  GetDlgItem(IDC_MEAS_START)->EnableWindow(TRUE);
  const double mm = TypedLength();
  if (!(mm >= m_pDriver->m_dMinTraverseLength && mm <= m_pDriver->m_dMaxTraverseLength)) {
    CString text;
    AfxFormatString2(text, AFX_IDP_PARSE_REAL_RANGE, FormatToDigits(1, FALSE, m_pDriver->m_dMinTraverseLength),
                     FormatToDigits(1, FALSE, m_pDriver->m_dMaxTraverseLength));
    MessageBoxText(text, MB_OK | MB_ICONWARNING, AFX_IDP_PARSE_REAL_RANGE);
    AbortPath();
    return;
  }
  m_pDriver->SetTraverseLength(mm);
  SetProfile(nullptr);
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  SetStatus(LoadStringById(IDS_MEASURE_STARTING));
  m_bMeasuring = TRUE;
  if (m_pDriver->StartMeasurement()) {
    SetTimer(IDT_GET_DATA, static_cast<UINT>(m_pDriver->m_nPollPeriod));
    ArmDataTimeout();
  } else {
    AbortPath();
  }
}

void CIIMeasurementKorvaneKV7Dlg::OnTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case IDT_GAUGE_SIGNAL:
      UpdateSignal();
      return;
    case IDT_GET_DATA:
      OnStep();
      return;
    case IDT_DATA_TIMEOUT:
    case IDT_USER_ABORT:
    case IDT_NORMAL_END:
      EndAcquisition(nIDEvent);
      return;
    case IDT_CLEAR_STATUS:
      SetStatus(CString());
      return;
    default:
      CIICommonMeasurementDialog::OnTimer(nIDEvent);
  }
}

void CIIMeasurementKorvaneKV7Dlg::ArmDataTimeout() {
  KillTimer(IDT_DATA_TIMEOUT);
  if (m_pDriver && m_pDriver->m_nDataTimeout != 0) SetTimer(IDT_DATA_TIMEOUT, static_cast<UINT>(m_pDriver->m_nDataTimeout));
}

void CIIMeasurementKorvaneKV7Dlg::OnStep() {
  if (!m_pDriver || !m_bMeasuring) return;
  if (m_pDriver->IsDataAvailable()) {
    if (!m_pDriver->HasReceivedData()) SetStatus(LoadStringById(IDS_MEASURE_RECEIVING));
    // The time-out counts silence: only bytes that arrive put it off, not the steps themselves.
    const unsigned long long before = m_pDriver->GetBytesRead();
    const BOOL finished = m_pDriver->FetchData();
    if (m_pDriver->GetBytesRead() != before) ArmDataTimeout();
    if (finished) {
      SetStatus(LoadStringById(IDS_MEASURE_FORMATTING));
      UpdateWindow();
      Sleep(static_cast<DWORD>(m_nSettleMs));
      KillTimer(IDT_GET_DATA);
      KillTimer(IDT_DATA_TIMEOUT);
      m_pDriver->AbortMeasure();
      MessageBeep(static_cast<UINT>(-1));
      SpyLogWrite(u"Normal end of transmission.");
      SetProfile(m_pDriver->ReturnProfile());
      m_bMeasuring = FALSE;
      if (!m_pProfile) MessageBoxById(IDS_MEASUREMENT_FAILED, MB_OK, IDS_MEASUREMENT_FAILED);
      DisplayMeasuredProfile();
      m_StartButton.Reset();
      SetStatus(CString());
      EnableControls(TRUE);
      UpdateData(FALSE);
      UpdateWindow();
      Sleep(static_cast<DWORD>(m_nSettleMs));
      return;
    }
    if (!m_pDriver->m_strStatusText.IsEmpty() && m_pDriver->m_strStatusText != m_strStatus) SetStatus(m_pDriver->m_strStatusText);
  } else {
    CString text;
    text.Format(u"Lift status = %d", m_pDriver->ReadGaugeSignal());
    SetStatus(text);
  }
}

void CIIMeasurementKorvaneKV7Dlg::EndAcquisition(UINT_PTR nReason) {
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
      SetTimer(IDT_CLEAR_STATUS, kKv7TimeoutStatusMs);
    } else if (nReason == IDT_USER_ABORT) {
      SetStatus(LoadStringById(IDS_MEASURE_ABORTED));
      SetTimer(IDT_CLEAR_STATUS, kKv7AbortStatusMs);
    }
  }
  EnableControls(TRUE);
  UpdateData(FALSE);
  UpdateWindow();
  Sleep(static_cast<DWORD>(m_nSettleMs));
}

void CIIMeasurementKorvaneKV7Dlg::OnConfigurePort() {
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
  // The live signal reads the port: it is reopened with the new settings at the next reading.
  m_pDriver->Disconnect();
  m_pDriver->SetComPort(dlg.m_nPort - 1);
  m_pDriver->SetComSpeed(dlg.m_nSpeed);
  m_pDriver->SetComParity(dlg.m_cParity);
  m_pDriver->SetComBitsData(dlg.m_nDataBits);
  m_pDriver->SetComBitsStop(dlg.m_nStopBits);
  m_pDriver->DetectIso12085Support(TRUE);
  FillNorms();
  SelectDriverNorm();
}

void CIIMeasurementKorvaneKV7Dlg::SelectDriverNorm() {
  // A stored ISO 12085 that the instrument no longer offers would leave no length at all.
  if (Combo(IDC_KV7_NORM)->SetCurSel(m_pDriver->GetNorm()) < 0) Combo(IDC_KV7_NORM)->SetCurSel(0);
  OnNormChanged();
}

void CIIMeasurementKorvaneKV7Dlg::OnDestroy() {
  KillTimer(IDT_GAUGE_SIGNAL);
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  KillTimer(IDT_CLEAR_STATUS);
  if (GetDlgItem(IDC_MEAS_COMMENT)) GetDlgItemText(IDC_MEAS_COMMENT, m_strComment);
  if (m_pDriver) {
    m_pDriver->Disconnect();
    if (GetDlgItem(IDC_KV7_LENGTH))
      CRegistryHelpers::WriteUserRegistryDouble(m_pDriver->GetSection(), u"Last Measurement Length", TypedLength());
  }
  m_bMeasuring = FALSE;
  CIICommonMeasurementDialog::OnDestroy();
}

// ---- the simplified dialog ----

BEGIN_MESSAGE_MAP(CIIMeasurementKorvaneKV7BasicDlg, CIIMeasurementKorvaneKV7Dlg)
ON_BN_CLICKED(IDC_KV7_BROWSE_LOGO, &CIIMeasurementKorvaneKV7BasicDlg::OnBrowseLogo)
ON_WM_DESTROY()
ON_CONTROL(CBN_KILLFOCUS, IDC_KV7_OPERATOR, &CIIMeasurementKorvaneKV7BasicDlg::OnUserChanged)
END_MESSAGE_MAP()

CIIMeasurementKorvaneKV7BasicDlg::CIIMeasurementKorvaneKV7BasicDlg(UINT nIDTemplate, CWnd* pParent)
    : CIIMeasurementKorvaneKV7Dlg(nIDTemplate, pParent) {}

BOOL CIIMeasurementKorvaneKV7BasicDlg::OnInitDialog() {
  CIIMeasurementKorvaneKV7Dlg::OnInitDialog();
  if (!m_pDriver || !m_Meter.m_hWnd) return TRUE;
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
    EndDialog(IDCANCEL);
  }
  return TRUE;
}

void CIIMeasurementKorvaneKV7BasicDlg::EnableControls(BOOL bEnable) {
  CIIMeasurementKorvaneKV7Dlg::EnableControls(bEnable);
  for (int id : {IDC_KV7_OPERATOR, IDC_KV7_LOGO, IDC_KV7_BROWSE_LOGO})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (CWnd* cutoff = GetDlgItem(IDC_KV7_CUTOFF))
    cutoff->EnableWindow(bEnable && SelectedNorm() != CIIKorvaneKV7::NORM_ISO12085);
}

void CIIMeasurementKorvaneKV7BasicDlg::OnLengthChanged() {
  CComboBox* cutoffs = Combo(IDC_KV7_CUTOFF);
  if (!cutoffs) return;
  int s = cutoffs->GetCurSel();
  cutoffs->EnableWindow(SelectedNorm() != CIIKorvaneKV7::NORM_ISO12085);
  cutoffs->ResetContent();
  const int n = Combo(IDC_KV7_LENGTH)->GetCurSel();
  for (int i = 0; n >= 0 && i <= n && i < 4; ++i) {
    CString text;
    text.Format(u"%g mm", kKv7Cutoffs[i]);
    cutoffs->AddString(text);
  }
  if (s >= cutoffs->GetCount()) s = cutoffs->GetCount() - 1;
  cutoffs->SetCurSel(s);
}

void CIIMeasurementKorvaneKV7BasicDlg::OnUserChanged() {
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

void CIIMeasurementKorvaneKV7BasicDlg::OnBrowseLogo() {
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

CString CIIMeasurementKorvaneKV7BasicDlg::TemplateFolder() {
  CString folder = QGetProgramFolder();
  while (!folder.IsEmpty() && (folder.Right(1) == u"\\" || folder.Right(1) == u"/")) folder = folder.Left(folder.GetLength() - 1);
  const int cut = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
  if (cut >= 0) folder = folder.Left(cut);
  return folder + u"/" + kKv7TemplatesFolder + u"/";
}

CString CIIMeasurementKorvaneKV7BasicDlg::TemplateFile(int nNorm, double dLengthMm, int nCutoff) {
  if (nNorm == CIIKorvaneKV7::NORM_ISO12085) {
    for (size_t i = 0; i < std::size(kKv7Iso12085Lengths); ++i)
      if (IsNearlyEqual(dLengthMm, kKv7Iso12085Lengths[i])) return CString(u"ISO12085/") + kKv7Iso12085Files[i];
    return CString();
  }
  if (nCutoff < 0 || nCutoff >= static_cast<int>(std::size(kKv7CutoffFiles))) return CString();
  return CString(nNorm == CIIKorvaneKV7::NORM_JIS ? u"JIS/" : u"ISODIN/") + kKv7CutoffFiles[nCutoff];
}

void CIIMeasurementKorvaneKV7BasicDlg::OnOK() {
  UpdateData(TRUE);
  if (!m_pProfile) return;
  CString user, logo;
  GetDlgItemText(IDC_KV7_OPERATOR, user);
  GetDlgItemText(IDC_KV7_LOGO, logo);
  if (QueueSimplifiedReport(*this, u"KV7_profile", SelectedNorm(), Combo(IDC_KV7_CUTOFF)->GetCurSel(), user, logo, m_strTempPath))
    EndDialog(IDOK);
}

BOOL QueueSimplifiedReport(CIICommonMeasurementDialog& dlg, const WCHAR* pszPrefix, int nNorm, int nCutoff, CString user,
                           const CString& logo, CString& strTempPath) {
  CKXMatrix16* profile = dlg.GetProfile();
  if (!profile) return FALSE;
  const double length = (profile->GetNx() - 1) * profile->GetStep(AXIS_X) * UnitToMillimetreFactor(profile->GetStepUnit(AXIS_X));
  const CString file = CIIMeasurementKorvaneKV7BasicDlg::TemplateFile(nNorm, length, nCutoff);
  if (file.IsEmpty()) {
    // Nothing would open the profile: say why and leave the choice to the user.
    MessageBoxById(IDS_KV7_NO_TEMPLATE, MB_OK | MB_ICONWARNING, IDS_KV7_NO_TEMPLATE);
    return FALSE;
  }
  // A name nobody else can take: made exclusively, readable by this user only.
  std::string pattern = (QGetTempFolder() + pszPrefix + u"XXXXXX.pro").ToUtf8();
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) {
    ShowMaskableMessageBoxById(IDS_SAVE_FAILED, MB_OK, TRUE);
    return FALSE;
  }
  close(fd);
  const CString path = CString::FromUtf8(pattern);
  profile->SetComment(dlg.m_strComment);
  profile->SetOperatorName(user);
  if (!SaveVelkObject(path, profile)) {
    ::unlink(pattern.c_str());
    ShowMaskableMessageBoxById(IDS_SAVE_FAILED, MB_OK, TRUE);
    return FALSE;
  }
  strTempPath = path;
  CStringList lines(10);
  CString line;
  lines.AddTail(u"NEW_DOCUMENT");
  line.Format(u"LOAD_STUDIABLE %s", path.GetString());
  lines.AddTail(line);
  // A report template that is not installed would leave the new document empty: the measured
  // profile is shown without its report rather than lost from view.
  const CString templatePath = CIIMeasurementKorvaneKV7BasicDlg::TemplateFolder() + file;
  if (::access(templatePath.ToUtf8().c_str(), R_OK) == 0) {
    line.Format(u"APPLY_TEMPLATE \"%s\"", QuotedArgument(templatePath).GetString());
    lines.AddTail(line);
  }
  if (!logo.IsEmpty()) {
    line.Format(u"LOAD_IMAGE \"%s\" NORMAL_PAGE 1", QuotedArgument(logo).GetString());
    lines.AddTail(line);
  }
  user.Remove(u'\r');
  user.Remove(u'\n');
  line.Format(u"TEXT_BEGIN TEXTRES=8\n%s: %s", LoadStringById(IDS_PERSONAL_USER_NAME).GetString(), user.GetString());
  lines.AddTail(line);
  DocWindows().QueueCommands(lines);
  return TRUE;
}

void CIIMeasurementKorvaneKV7BasicDlg::OnDestroy() {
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
  CIIMeasurementKorvaneKV7Dlg::OnDestroy();
}
