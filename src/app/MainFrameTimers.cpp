// The main frame's timers for other programs and for the user's information: 2 closes the timed
// information window, 13 steps an acquisition another program feeds, 2998 checks for a newer version.
#include <sys/stat.h>

#include <ctime>
#include <mutex>

#include "Application.h"
#include "FileSystem.h"
#include "KXView.h"
#include "MainFrame.h"
#include "MainFrameLinks.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "RegistryHelpers.h"
#include "SoftwareUpdateDlgs.h"
#include "SoftwareUpdateNotifier.h"
#include "SpyLog.h"
#include "resource.h"

namespace {

constexpr UINT_PTR kTimerInfoWindow = 2;
constexpr UINT_PTR kTimerUpdateCheck = 2998;
// In milliseconds: the check runs one minute after ScheduleSoftwareUpdateCheck arms it.
constexpr UINT kUpdateCheckDelay = 60000;
constexpr char16_t kUpdateSection[] = u"Settings\\SoftwareUpdate";
// Seconds in a day, 24 * 60 * 60, as the dates compared here are time_t values.
constexpr __int64 kDay = 86400;

CString FormatLocal(__int64 t, const char* format) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[96];
  std::strftime(buf, sizeof buf, format, &local);
  return CString::FromUtf8(buf);
}

// The modification time of the program file, "%d/%d/%d @ %d h %d min %d s".
CString ProgramFileDate() {
  // An empty string comes back when the file cannot be read, and the update dialog then gets no
  // current date. tm counts months from 0 and years from 1900, so tm_mon 0 with tm_year 124 prints
  // as 1/2024.
  WCHAR path[4096] = {};
  GetModuleFileName(nullptr, path, 4096);
  struct stat st{};
  if (stat(CString(path).ToUtf8().c_str(), &st) != 0) return CString();
  std::tm t{};
  localtime_r(&st.st_mtime, &t);
  CString text;
  text.Format(u"%d/%d/%d @ %d h %d min %d s", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

}  // namespace

// TRUE means the timer was one of those handled here; FALSE leaves any other id to the caller.
BOOL CMainFrame::OnLinkTimer(UINT_PTR nIDEvent) {
  switch (nIDEvent) {
    case kTimerInfoWindow:
      CloseTimedInfoWindow();
      return TRUE;
    case kTimerAcquisition: {
      CAcquisitionRefreshing* r = GetAcquisitionRefreshing();
      if (r) r->OnTimer(dynamic_cast<CKXView*>(GetActiveView()));
      // Each tick is armed singly: the timer is stopped after the step and set again only while
      // m_nShown is still below m_nReceivedEnd. The period is read anew each time, so a change
      // takes effect at the next tick, and it is raised to at least 1 ms. With no acquisition
      // object the timer just ends.
      KillTimer(kTimerAcquisition);
      if (r && m_hWnd && r->m_nShown < r->m_nReceivedEnd)
        SetTimer(kTimerAcquisition, static_cast<UINT>(std::max(1, r->m_nPeriod)));
      return TRUE;
    }
    case kTimerUpdateCheck:
      // Stopped before the check, not after: the check may open a modal dialog, which pumps
      // messages, and a timer still running would start a second check behind it.
      KillTimer(kTimerUpdateCheck);
      CheckSoftwareUpdate(FALSE);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CMainFrame::ShowTimedInfoWindow(const CString& strCaption, const CString& strText, LPCTSTR lpszIcon, UINT nElapse,
                                     BOOL bShowOk) {
  // Two callers never make two windows.
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  TFrameLinks& links = Links();
  // Only a live window refuses the new one. An object whose window is already destroyed counts as
  // closed and is replaced by the move below, which comes after Show has succeeded, so a failure
  // leaves the links as they were.
  if (links.pTimedInfo && links.pTimedInfo->m_hWnd) return FALSE;
  auto window = std::make_unique<CSplashInfoDlg>();
  if (!window->Show(strText, strCaption, lpszIcon, bShowOk ? SW_SHOW : SW_HIDE, nullptr)) return FALSE;
  window->CenterWindow();
  window->ShowWindow(SW_SHOW);
  window->UpdateWindow();
  links.pTimedInfo = std::move(window);
  SetTimer(kTimerInfoWindow, nElapse);
  return TRUE;
}

// Also serves to close the window before its time: the timer goes first, so no late tick can close
// a window shown afterwards. Calling it with nothing open does no harm.
void CMainFrame::CloseTimedInfoWindow() {
  if (m_hWnd) KillTimer(kTimerInfoWindow);
  if (!m_pLinks || !m_pLinks->pTimedInfo) return;
  if (m_pLinks->pTimedInfo->m_hWnd) m_pLinks->pTimedInfo->DestroyWindow();
  m_pLinks->pTimedInfo.reset();
}

// NULL also when the object is still held but its window has been destroyed.
CWnd* CMainFrame::GetTimedInfoWindow() const {
  return m_pLinks && m_pLinks->pTimedInfo && m_pLinks->pTimedInfo->m_hWnd ? m_pLinks->pTimedInfo.get() : nullptr;
}

BOOL CMainFrame::ScheduleSoftwareUpdateCheck() {
  CApplication* app = GetApplication();
  if (!app) return FALSE;
  const int period = static_cast<int>(app->GetProfileInt(kUpdateSection, u"CheckPeriod", 30));
  const __int64 now = static_cast<__int64>(std::time(nullptr));
  // With no date stored, the default lies one day beyond the period (31 days back for a period of
  // 30), so a first run finds the check due.
  const __int64 last = CRegistryHelpers::GetProfileInt64(kUpdateSection, u"LastCheckDate", now - (period + 1LL) * kDay);
  CString line;
  line.Format(u"Last Software Update was checked on %s.", FormatLocal(last, "%d/%m/%Y @ %H h %M min %S sec").GetString());
  SpyLogWrite(line);
  // Whole days, the fraction dropped: with a period of 30, a check 30 days and 23 hours old still
  // waits, and one 31 days old is due. After 12 days the log announces 18 more.
  const __int64 days = (now - last) / kDay;
  if (days <= period) {
    line.Format(u"Delay has not expired. Will recheck in %d days.", static_cast<int>(period - days));
    SpyLogWrite(line);
    return FALSE;
  }
  line.Format(u"Delay has expired (%d days), rechecking.", period);
  SpyLogWrite(line);
  SetTimer(kTimerUpdateCheck, kUpdateCheckDelay);
  // Written when the check is armed, whatever its outcome.
  CRegistryHelpers::WriteProfileInt64(kUpdateSection, u"LastCheckDate", now);
  return TRUE;
}

// TRUE only when a newer version was found and its dialog shown. A missing address, a failed fetch
// and an up-to-date program all give FALSE; the failures go to the log alone, even when
// bReportUpToDate is set.
BOOL CMainFrame::CheckSoftwareUpdate(BOOL bReportUpToDate) {
  CApplication* app = GetApplication();
  // The maker's server is not built in: without an address of the user's, nothing is fetched.
  const CString url = app ? app->GetProfileString(kUpdateSection, u"UpdateInfoUrl", u"") : CString();
  if (url.IsEmpty()) {
    SpyLogWrite(CString(u"Unable to check for software update: no URL to look at."));
    return FALSE;
  }
  SpyLogWrite(CString(u"Checking for software update at URL : ") + url);
  CSoftwareUpdateNotifier notifier;
  static const char16_t* const kFailures[] = {
      u"Unable to check for software update: no Internet connexion.",
      u"Unable to check for software update: Bad URL (error 404).",
      u"Unable to check for software update: No update info in file.",
      u"Unable to check for software update: Unknown software error."};
  const int result = notifier.FetchUpdateInformation(url);
  // Results 1 to 4 index the messages above from 0, so 2 logs the bad URL. Any other result goes
  // on to the version comparison.
  if (result >= 1 && result <= 4) {
    SpyLogWrite(CString(kFailures[result - 1]));
    return FALSE;
  }
  int major = 0, minor = 0, revision = 0, build = 0;
  CApplication::GetVersionDigits(major, minor, revision, build);
  CString running;
  running.Format(u"%d.%d.%d", major, minor, revision);
  running += u" build " + FormatNumberWithPrefs(build);
  if (IsNewerVersion(notifier.m_nMajor, notifier.m_nMinor, notifier.m_nRevision, notifier.m_nBuild, major, minor,
                     revision, build)) {
    const CString published = notifier.GetVersionText();
    const CString date = FormatUpdateDate(notifier.m_tDate);
    CString line;
    line.Format(u"New Software Update available. Version: %s. Date: %s.", published.GetString(), date.GetString());
    SpyLogWrite(line);
    CSoftwareUpdateDlg dlg(this);
    dlg.m_strCurrentVersion = running;
    dlg.m_strCurrentDate = ProgramFileDate();
    dlg.m_strNewVersion = published;
    dlg.m_strNewDate = date;
    dlg.m_strInfoUrl = notifier.m_strUrl;
    dlg.DoModal();
    return TRUE;
  }
  SpyLogWrite(CString(u"Current Software is up to date. No need to upgrade."));
  if (bReportUpToDate) MessageBoxById(IDS_VERSION_UP_TO_DATE, MB_OK | MB_ICONINFORMATION, 0);
  return FALSE;
}

void CMainFrame::OnCheckNewVersion() {
  CVerifyNewVersionDlg dlg;
  // The user asked, so being up to date is reported too; the timer's check passes FALSE and stays
  // quiet.
  if (dlg.DoModal() == IDOK) CheckSoftwareUpdate(TRUE);
}
