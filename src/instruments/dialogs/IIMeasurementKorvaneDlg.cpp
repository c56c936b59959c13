/*
 * Runs a measurement on the profiler and, in the simplified dialog, turns it into a report.
 * OnStartMeasurement starts the driver and a poll timer, OnStep fetches data at its ticks, and
 * EndAcquisition closes the run whether it finished, fell silent, was aborted or failed to start.
 * m_bMeasuring decides whether the start button starts or stops and whether a late timer tick
 * still counts. The norm sets the list of lengths, the length limits the cutoffs, and these choose
 * the report template. QueueSimplifiedReport saves the profile to a temporary file and queues the
 * commands that open it.
 */
#include "IIMeasurementKorvaneDlg.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "Dialog.h"
#include "DocWindows.h"
#include "Exceptions.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "IIMeasurementType1Dlg.h"
#include "IISerialPortConfigurationDlg.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "StaticLight.h"
#include "Sync.h"
#include "Units.h"
#include "Utilities.h"
#include "VelkBridge.h"
#include "WinGdi.h"
#include "resource.h"

namespace {

// How long the abort and time-out messages stay in the status line before IDT_CLEAR_STATUS empties
// it: 3 and 5 seconds.
constexpr UINT kKorvaneAbortStatusMs = 3000;
constexpr UINT kKorvaneTimeoutStatusMs = 5000;
// This table and the file names below run in parallel: the row selected in the cutoff list is the
// index into both. Row 2 is shown as 0.8 mm and opens profile-Lc=0.8mm.qrl, so a new cutoff must
// go into both at the same place.
constexpr double kKorvaneCutoffs[] = {0.08, 0.25, 0.8, 2.5};
constexpr const WCHAR* kKorvaneCutoffFiles[] = {u"profile-Lc=0.08mm.qrl", u"profile-Lc=0.25mm.qrl", u"profile-Lc=0.8mm.qrl",
                                               u"profile-Lc=2.5mm.qrl"};
// Parallel to the file names below: the index of the matching length picks the file.
constexpr double kKorvaneIso12085Lengths[] = {1.0, 2.0, 4.0, 8.0, 16.0};
constexpr const WCHAR* kKorvaneIso12085Files[] = {u"profile-01mm.qrl", u"profile-02mm.qrl", u"profile-04mm.qrl",
                                                 u"profile-08mm.qrl", u"profile-16mm.qrl"};
constexpr const WCHAR* kKorvaneTemplatesFolder = u"SimplifiedReports";

// A text that goes into a quoted argument of a command line: no quote or line break may end it.
CString KorvaneQuotedArgument(CString s) {
  s.Remove(u'"');
  s.Remove(u'\r');
  s.Remove(u'\n');
  return s;
}

}  // namespace

CString CIIMeasurementKorvaneDlg::LengthText(double mm) { return FormatToDigits(3, TRUE, mm) + u" mm"; }

BEGIN_MESSAGE_MAP(CIIMeasurementKorvaneDlg, CIICommonMeasurementDialog)
ON_BN_CLICKED(IDC_MEAS_CONFIGURE, &CIIMeasurementKorvaneDlg::OnConfigurePort)
ON_BN_CLICKED(IDC_MEAS_START, &CIIMeasurementKorvaneDlg::OnStartMeasurement)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_CBN_SELCHANGE(IDC_KV7_NORM, &CIIMeasurementKorvaneDlg::OnNormChanged)
ON_CBN_SELCHANGE(IDC_KV7_LENGTH, &CIIMeasurementKorvaneDlg::OnLengthSelChange)
ON_BN_CLICKED(IDC_KV7_BROWSE_LOGO, &CIIMeasurementKorvaneDlg::OnBrowseLogo)
ON_CONTROL(CBN_KILLFOCUS, IDC_KV7_OPERATOR, &CIIMeasurementKorvaneDlg::OnUserChanged)
END_MESSAGE_MAP()

CIIMeasurementKorvaneDlg::CIIMeasurementKorvaneDlg(UINT nIDTemplate, CWnd* pParent)
    : CIICommonMeasurementDialog(nIDTemplate, pParent) {}

CIIMeasurementKorvaneDlg::~CIIMeasurementKorvaneDlg() = default;

// Logos, operators and cutoff travel only for the simplified dialog. They are copied back whatever
// the result, so a logo or operator added before Cancel is kept. OnDestroy has refreshed the
// members from the controls by the time DoModal returns.
INT_PTR CIIMeasurementKorvaneDlg::RunWithData(TKorvaneDialogData& data) {
  m_strComment = data.strComment;
  if (data.bSimplified) {
    m_arrLogos = data.arrLogos;
    m_arrUsers = data.arrUsers;
    m_nLogo = data.nLogo;
    m_nUser = data.nUser;
    m_nCutoff = data.nCutoff;
  }
  const INT_PTR result = DoModal();
  data.strComment = m_strComment;
  if (data.bSimplified) {
    data.arrLogos = m_arrLogos;
    data.arrUsers = m_arrUsers;
    data.nLogo = m_nLogo;
    data.nUser = m_nUser;
    data.nCutoff = m_nCutoff;
  }
  return result;
}

// Null where the dialog template has no such control; code that serves several templates has to
// test for it.
CComboBox* CIIMeasurementKorvaneDlg::Combo(UINT nID) const {
  return static_cast<CComboBox*>(const_cast<CIIMeasurementKorvaneDlg*>(this)->GetDlgItem(static_cast<int>(nID)));
}

void CIIMeasurementKorvaneDlg::DoDataExchange(CDataExchange* pDX) {
  CIICommonMeasurementDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_MEAS_COMMENT, m_strComment);
  DDX_Text(pDX, IDC_MEAS_STATUS, m_strStatus);
  // DDX_Text needs its control to exist, and not every template has these two.
  if (GetDlgItem(IDC_MEAS_FILENAME)) DDX_Text(pDX, IDC_MEAS_FILENAME, m_strFileName);
  if (GetDlgItem(IDC_MEAS_POST_TEXT)) DDX_Text(pDX, IDC_MEAS_POST_TEXT, m_strPostTreatment);
}

void CIIMeasurementKorvaneDlg::SetUpStartButton() {
  m_StartButton.GetWindowText(m_strStartCaption);
  m_StartButton.m_strText1 = m_strStartCaption;
  m_StartButton.m_strText2 = LoadStringById(IDS_MEASURE_BUTTON_STOP);
}

// The member is kept equal to the control, because UpdateData(FALSE) writes it back and OnStep
// compares against it.
void CIIMeasurementKorvaneDlg::SetStatus(const CString& strText) {
  m_strStatus = strText;
  SetDlgItemText(IDC_MEAS_STATUS, m_strStatus);
}

void CIIMeasurementKorvaneDlg::EnableControls(BOOL bEnable) {
  for (int id : {IDC_MEAS_CHANGE_IDENTITY, IDC_MEAS_COMMENT, IDC_MEAS_START, IDC_MEAS_CHANGE_POST, IDC_MEAS_CONFIGURE,
                 IDC_KV7_NORM, IDC_KV7_LENGTH, static_cast<int>(IDCANCEL), static_cast<int>(ID_HELP), IDC_KV7_STYLUS})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  // OK also needs a profile, so m_pProfile must be up to date before this is called.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(bEnable && m_pProfile != nullptr);
}

void CIIMeasurementKorvaneDlg::FillNorms() {
  CComboBox* norms = Combo(IDC_KV7_NORM);
  norms->ResetContent();
  struct TNorm {
    const WCHAR* pszText;
    int nNorm;
  };
  // SelectDriverNorm uses the norm number as a row index, so the rows must stay in the order 0, 1,
  // 2. The one that may be left out comes last and shifts no other.
  for (const TNorm& n : {TNorm{u"ISO & DIN", 0}, TNorm{u"JIS", 1}, TNorm{u"ISO 12085", 2}}) {
    if (n.nNorm == CIIKorvaneInstrument::NORM_ISO12085 && !Korvane()->CanIso12085()) continue;
    norms->SetItemData(norms->AddString(n.pszText), static_cast<DWORD_PTR>(n.nNorm));
  }
}

// Returns -1 when the template has no norm list or nothing is selected.
int CIIMeasurementKorvaneDlg::SelectedNorm() const {
  CComboBox* norms = Combo(IDC_KV7_NORM);
  const int at = norms ? norms->GetCurSel() : -1;
  return at < 0 ? -1 : static_cast<int>(norms->GetItemData(at));
}

void CIIMeasurementKorvaneDlg::SelectDriverNorm() {
  // A stored ISO 12085 that the instrument no longer offers would leave no length at all.
  if (Combo(IDC_KV7_NORM)->SetCurSel(Korvane()->GetNorm()) < 0) Combo(IDC_KV7_NORM)->SetCurSel(0);
  // Selecting a row from code sends no CBN_SELCHANGE, so the handler is called directly;
  // OnNormChanged does the same for the length.
  OnNormChanged();
}

void CIIMeasurementKorvaneDlg::OnNormChanged() {
  const int norm = SelectedNorm();
  if (norm < 0) return;
  CIIKorvaneInstrument* driver = Korvane();
  // The driver gets the norm first, because the lengths and the current index read below are asked
  // of it afterwards.
  driver->SetNorm(norm);
  CComboBox* lengths = Combo(IDC_KV7_LENGTH);
  lengths->ResetContent();
  const std::vector<double>& table = driver->GetLengths();
  for (size_t i = 0; i < table.size(); ++i) lengths->SetItemData(lengths->AddString(LengthText(table[i])), i);
  lengths->SetCurSel(driver->CurrentLengthIndex());
  OnLengthChanged();
}

// Starts the countdown afresh at each call; a time-out of 0 in the driver means the run waits
// without limit.
void CIIMeasurementKorvaneDlg::ArmDataTimeout() {
  KillTimer(IDT_DATA_TIMEOUT);
  if (Korvane() && Korvane()->m_nDataTimeout != 0) SetTimer(IDT_DATA_TIMEOUT, static_cast<UINT>(Korvane()->m_nDataTimeout));
}

void CIIMeasurementKorvaneDlg::OnStartMeasurement() {
  UpdateData(TRUE);
  CIIKorvaneInstrument* driver = Korvane();
  if (!driver) return;
  // The same button stops a run in progress.
  if (m_bMeasuring) {
    EndAcquisition(IDT_USER_ABORT);
    return;
  }
  EnableControls(FALSE);
  // EnableControls has just greyed the start button too, and it must stay usable as the stop
  // button.
  GetDlgItem(IDC_MEAS_START)->EnableWindow(TRUE);
  if (!PrepareRun()) {
    // No run is on yet, but EndAcquisition also enables the controls again and resets the button.
    EndAcquisition(IDT_USER_ABORT);
    return;
  }
  SetProfile(nullptr);
  m_ProfileView.SetStudiable(nullptr, TRUE, TRUE);
  SetStatus(LoadStringById(IDS_MEASURE_STARTING));
  m_bMeasuring = TRUE;
  // EndAcquisition measures against this count to tell complete silence from an answer that broke
  // off.
  m_nBytesAtStart = driver->GetBytesRead();
  if (driver->StartMeasurement()) {
    SetTimer(IDT_GET_DATA, static_cast<UINT>(driver->m_nPollPeriod));
    ArmDataTimeout();
  } else {
    EndAcquisition(IDT_USER_ABORT);
  }
}

void CIIMeasurementKorvaneDlg::OnTimer(UINT_PTR nIDEvent) {
  // The timer ids double as the reasons passed to EndAcquisition.
  switch (nIDEvent) {
    case IDT_GET_DATA:
      OnStep();
      return;
    case IDT_DATA_TIMEOUT:
    case IDT_USER_ABORT:
    case IDT_NORMAL_END:
      // EndAcquisition does not kill the abort and normal-end timers. If one of them ticks again,
      // the run is already over and the tick removes its own timer.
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

void CIIMeasurementKorvaneDlg::OnStep() {
  CIIKorvaneInstrument* driver = Korvane();
  // A poll tick that comes after the end of the run does nothing.
  if (!driver || !m_bMeasuring) return;
  if (!driver->IsDataAvailable()) {
    OnIdleStep();
    return;
  }
  if (!driver->HasReceivedData()) SetStatus(LoadStringById(IDS_MEASURE_RECEIVING));
  // The time-out counts silence: only bytes that arrive put it off, not the steps themselves.
  const unsigned long long before = driver->GetBytesRead();
  const BOOL finished = driver->FetchData();
  if (driver->GetBytesRead() != before) ArmDataTimeout();
  if (!finished) {
    // Written only when the text has changed, not at every poll.
    if (!driver->m_strStatusText.IsEmpty() && driver->m_strStatusText != m_strStatus) SetStatus(driver->m_strStatusText);
    return;
  }
  SetStatus(LoadStringById(IDS_MEASURE_FORMATTING));
  // Pending painting is done now, because Sleep holds up the message loop.
  UpdateWindow();
  Sleep(static_cast<DWORD>(m_nSettleMs));
  EndAcquisition(IDT_NORMAL_END);
}

// Common end of a run, whatever the reason. The order matters: the driver is stopped and told of a
// broken-off answer before its profile is taken, and the profile is set before EnableControls
// decides on OK. For example, with 40 bytes counted at the start and 52 at the time-out,
// FailTimeout gets 12.
void CIIMeasurementKorvaneDlg::EndAcquisition(UINT_PTR nReason) {
  KillTimer(IDT_GET_DATA);
  KillTimer(IDT_DATA_TIMEOUT);
  CIIKorvaneInstrument* driver = Korvane();
  if (!driver) return;
  driver->AbortMeasure();
  MessageBeep(static_cast<UINT>(-1));
  if (nReason == IDT_DATA_TIMEOUT)
    SpyLogPrintf(u"Data timeout: no data received for %d ms.", driver->m_nDataTimeout);
  else if (nReason == IDT_USER_ABORT)
    SpyLogWrite(u"User aborted measurement.");
  else
    SpyLogWrite(u"Normal end of transmission.");
  // Bytes that never made a whole answer are a time-out as much as silence is.
  if (nReason == IDT_DATA_TIMEOUT && driver->GetBytesRead() != m_nBytesAtStart)
    driver->FailTimeout(driver->GetBytesRead() - m_nBytesAtStart);
  SetProfile(driver->ReturnProfile());
  // Cleared before the message box, whose own message loop still delivers timer ticks; OnTimer
  // would otherwise end the same run a second time.
  m_bMeasuring = FALSE;
  if (!m_pProfile && nReason == IDT_NORMAL_END) MessageBoxById(IDS_MEASUREMENT_FAILED, MB_OK, IDS_MEASUREMENT_FAILED);
  DisplayMeasuredProfile();
  m_StartButton.Reset();
  SetStatus(CString());
  // The driver's own reason comes first and gets no clearing timer. The general time-out and abort
  // texts are used only when no data was received, and they vanish after a while.
  if (!m_pProfile && !driver->m_strFailure.IsEmpty()) {
    // Why the run gave nothing stays in view until the next one.
    SetStatus(driver->m_strFailure);
  } else if (!driver->HasReceivedData()) {
    if (nReason == IDT_DATA_TIMEOUT) {
      SetStatus(LoadStringById(IDS_MEASURE_TIMEOUT));
      SetTimer(IDT_CLEAR_STATUS, kKorvaneTimeoutStatusMs);
    } else if (nReason == IDT_USER_ABORT) {
      SetStatus(LoadStringById(IDS_MEASURE_ABORTED));
      SetTimer(IDT_CLEAR_STATUS, kKorvaneAbortStatusMs);
    }
  }
  EnableControls(TRUE);
  UpdateData(FALSE);
  UpdateWindow();
  Sleep(static_cast<DWORD>(m_nSettleMs));
}

// Edits the driver's serial settings within the values it allows. FALSE means the user cancelled,
// and then neither the settings nor an open connection has been touched.
BOOL ConfigureKorvanePort(CIIKorvaneInstrument* pDriver, CWnd* pParent) {
  CIISerialPortConfigurationDlg dlg(IDD_SERIAL_PORT_CONFIGURATION, pParent);
  dlg.m_arrPorts = pDriver->m_arrAllowedPorts;
  dlg.m_arrSpeeds = pDriver->m_arrAllowedSpeeds;
  dlg.m_arrParities = pDriver->m_arrAllowedParities;
  dlg.m_arrDataBits = pDriver->m_arrAllowedDataBits;
  dlg.m_arrStopBits = pDriver->m_arrAllowedStopBits;
  // The dialog counts ports one higher than the driver: the driver's 0 is shown as 1, and the 1 is
  // taken off again after OK.
  dlg.m_nPort = pDriver->GetComPort() + 1;
  dlg.m_nSpeed = pDriver->GetComSpeed();
  dlg.m_cParity = pDriver->GetComParity();
  dlg.m_nDataBits = pDriver->GetComBitsData();
  dlg.m_nStopBits = pDriver->GetComBitsStop();
  if (dlg.DoModal() != IDOK) return FALSE;
  // A port left open (the live signal reads it) is reopened with the new settings at its next use.
  pDriver->Disconnect();
  pDriver->SetComPort(dlg.m_nPort - 1);
  pDriver->SetComSpeed(dlg.m_nSpeed);
  pDriver->SetComParity(dlg.m_cParity);
  pDriver->SetComBitsData(dlg.m_nDataBits);
  pDriver->SetComBitsStop(dlg.m_nStopBits);
  return TRUE;
}

void CIIMeasurementKorvaneDlg::OnConfigurePort() {
  if (!Korvane() || !ConfigureKorvanePort(Korvane(), this)) return;
  // Asked again with the new settings and before FillNorms, which offers ISO 12085 only if the
  // driver can do it.
  Korvane()->DetectIso12085(TRUE);
  FillNorms();
  SelectDriverNorm();
}

// The child controls still exist while WM_DESTROY is handled, so this is the last moment to read
// them. Texts and selected rows are saved together, because an entry inserted at the top shifts
// the rows below it.
void CIIMeasurementKorvaneDlg::OnDestroy() {
  // The simplified dialog's lists, as the user left them.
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
  CIICommonMeasurementDialog::OnDestroy();
}

// ---- the simplified dialog ----

void CIIMeasurementKorvaneDlg::InitSimplifiedLists() {
  CComboBox* users = Combo(IDC_KV7_OPERATOR);
  for (const CString& u : m_arrUsers) users->AddString(u);
  users->SetCurSel(m_nUser);
  CComboBox* logos = Combo(IDC_KV7_LOGO);
  for (const CString& l : m_arrLogos) logos->AddString(l);
  logos->SetCurSel(m_nLogo);
  GetDlgItem(IDC_KV7_BROWSE_LOGO)->SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(LoadSharedIcon(IDI_KV7_BROWSE_LOGO)));
  OnLengthChanged();
  // Selected after OnLengthChanged, since a row must be in the list before it can be selected; an
  // index beyond the last row leaves nothing selected.
  Combo(IDC_KV7_CUTOFF)->SetCurSel(m_nCutoff);
  EnableControls(TRUE);
}

// The cutoff stays grey for ISO 12085, where TemplateFile goes by the length and ignores the
// cutoff.
void CIIMeasurementKorvaneDlg::EnableSimplifiedControls(BOOL bEnable) {
  for (int id : {IDC_KV7_OPERATOR, IDC_KV7_LOGO, IDC_KV7_BROWSE_LOGO})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (CWnd* cutoff = GetDlgItem(IDC_KV7_CUTOFF))
    cutoff->EnableWindow(bEnable && SelectedNorm() != CIIKorvaneInstrument::NORM_ISO12085);
}

// Offers the cutoffs up to the row of the selected length. Length row 1 gives 0.08 and 0.25 mm;
// length row 4 gives all four, as the table ends there. With no length selected the list is empty.
void CIIMeasurementKorvaneDlg::UpdateCutoffs() {
  CComboBox* cutoffs = Combo(IDC_KV7_CUTOFF);
  if (!cutoffs) return;
  // Read before ResetContent loses it. A row that no longer exists falls back to the last one: row
  // 3 with two cutoffs left becomes row 1, and with an empty list -1, no selection.
  int s = cutoffs->GetCurSel();
  cutoffs->EnableWindow(SelectedNorm() != CIIKorvaneInstrument::NORM_ISO12085);
  cutoffs->ResetContent();
  const int n = Combo(IDC_KV7_LENGTH)->GetCurSel();
  for (int i = 0; n >= 0 && i <= n && i < static_cast<int>(std::size(kKorvaneCutoffs)); ++i) {
    CString text;
    text.Format(u"%g mm", kKorvaneCutoffs[i]);
    cutoffs->AddString(text);
  }
  if (s >= cutoffs->GetCount()) s = cutoffs->GetCount() - 1;
  cutoffs->SetCurSel(s);
}

// Runs when the operator box loses the focus. A typed name that is already listed is selected; a
// new one is put on top, so that OnDestroy saves it with the others.
void CIIMeasurementKorvaneDlg::OnUserChanged() {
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

void CIIMeasurementKorvaneDlg::OnBrowseLogo() {
  // The file type last used is remembered in a section below the instrument's own, and written
  // only after OK.
  const CString section = Korvane()->GetSection() + u"\\BrowseLogoDialog";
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

void CIIMeasurementKorvaneDlg::ValidateSimplified(const WCHAR* pszPrefix) {
  // Brings the typed comment into m_strComment, from where QueueSimplifiedReport copies it into
  // the profile.
  UpdateData(TRUE);
  if (!m_pProfile) return;
  CString user, logo;
  GetDlgItemText(IDC_KV7_OPERATOR, user);
  GetDlgItemText(IDC_KV7_LOGO, logo);
  // If the report cannot be queued the dialog stays open with its profile, and the user can choose
  // again.
  if (QueueSimplifiedReport(*this, pszPrefix, SelectedNorm(), Combo(IDC_KV7_CUTOFF)->GetCurSel(), user, logo, m_strTempPath))
    EndDialog(IDOK);
}

CString CIIMeasurementKorvaneDlg::TemplateFolder() {
  CString folder = QGetProgramFolder();
  while (!folder.IsEmpty() && (folder.Right(1) == u"\\" || folder.Right(1) == u"/")) folder = folder.Left(folder.GetLength() - 1);
  // With the trailing separators gone, this cut removes the last folder name, so the templates lie
  // beside the program folder: /opt/app/bin/ gives /opt/app/SimplifiedReports/.
  const int cut = std::max(folder.ReverseFind(u'\\'), folder.ReverseFind(u'/'));
  if (cut >= 0) folder = folder.Left(cut);
  return folder + u"/" + kKorvaneTemplatesFolder + u"/";
}

CString CIIMeasurementKorvaneDlg::TemplateFile(int nNorm, double dLengthMm, int nCutoff) {
  if (nNorm == CIIKorvaneInstrument::NORM_ISO12085) {
    for (size_t i = 0; i < std::size(kKorvaneIso12085Lengths); ++i)
      if (IsNearlyEqual(dLengthMm, kKorvaneIso12085Lengths[i])) return CString(u"ISO12085/") + kKorvaneIso12085Files[i];
    return CString();
  }
  if (nCutoff < 0 || nCutoff >= static_cast<int>(std::size(kKorvaneCutoffFiles))) return CString();
  return CString(nNorm == CIIKorvaneInstrument::NORM_JIS ? u"JIS/" : u"ISODIN/") + kKorvaneCutoffFiles[nCutoff];
}

// Saves the measured profile under a temporary name and queues the commands that show it with its
// report. On FALSE nothing has been queued and strTempPath is unchanged; the user has been told
// why, except when there was no profile.
BOOL QueueSimplifiedReport(CIICommonMeasurementDialog& dlg, const WCHAR* pszPrefix, int nNorm, int nCutoff, CString user,
                           const CString& logo, CString& strTempPath) {
  CKXMatrix16* profile = dlg.GetProfile();
  if (!profile) return FALSE;
  // N points span N - 1 steps: 8001 points at 0.5 µm make 4 mm.
  const double length = (profile->GetNx() - 1) * profile->GetStep(AXIS_X) * UnitToMillimetreFactor(profile->GetStepUnit(AXIS_X));
  const CString file = CIIMeasurementKorvaneDlg::TemplateFile(nNorm, length, nCutoff);
  if (file.IsEmpty()) {
    // Nothing would open the profile: say why and leave the choice to the user.
    MessageBoxById(IDS_KV7_NO_TEMPLATE, MB_OK | MB_ICONWARNING, IDS_KV7_NO_TEMPLATE);
    return FALSE;
  }
  // A name nobody else can take: made exclusively, readable by this user only.
  std::string pattern = (QGetTempFolder() + pszPrefix + u"XXXXXX.pro").ToUtf8();
  // The 4 is the length of ".pro", which must stay at the end. mkstemps writes the final name into
  // pattern, so the path is taken from it afterwards.
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) {
    ShowMaskableMessageBoxById(IDS_SAVE_FAILED, MB_OK, TRUE);
    return FALSE;
  }
  // Only the name was needed: the file stays in place to hold it, and SaveVelkObject works by
  // path.
  close(fd);
  const CString path = CString::FromUtf8(pattern);
  // Comment and operator are set before saving, so that the file loaded by the new document
  // contains them.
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
  // The queue order counts: the document comes first, then the profile, and then what is laid over
  // it.
  lines.AddTail(u"NEW_DOCUMENT");
  line.Format(u"LOAD_STUDIABLE %s", path.GetString());
  lines.AddTail(line);
  // A report template that is not installed would leave the new document empty: the measured
  // profile is shown without its report rather than lost from view.
  const CString templatePath = CIIMeasurementKorvaneDlg::TemplateFolder() + file;
  if (::access(templatePath.ToUtf8().c_str(), R_OK) == 0) {
    line.Format(u"APPLY_TEMPLATE \"%s\"", KorvaneQuotedArgument(templatePath).GetString());
    lines.AddTail(line);
  }
  if (!logo.IsEmpty()) {
    line.Format(u"LOAD_IMAGE \"%s\" NORMAL_PAGE 1", KorvaneQuotedArgument(logo).GetString());
    lines.AddTail(line);
  }
  // A line break separates the command's options from its text, so one inside the name would split
  // the text. The profile has already received the name as entered.
  user.Remove(u'\r');
  user.Remove(u'\n');
  line.Format(u"TEXT_BEGIN TEXTRES=8\n%s: %s", LoadStringById(IDS_PERSONAL_USER_NAME).GetString(), user.GetString());
  lines.AddTail(line);
  DocWindows().QueueCommands(lines);
  return TRUE;
}
