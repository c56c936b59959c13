// The software-update check: the information page parsed line by line, the version comparison, the
// schedule of the automatic check, and the whole check against a server on the loopback address.
#include <gtest/gtest.h>

#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../platform/net/tests/loopback_http.h"
#include "AppGui.h"
#include "Application.h"
#include "InternetSession.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "RegistryHelpers.h"
#include "SoftwareUpdateDlgs.h"
#include "SoftwareUpdateNotifier.h"
#include "SpyLog.h"
#include "SplashInfoDlg.h"
#include "WindowLooks.h"
#include "offscreen_screen.h"
#include "whole_program.h"
#include "resource.h"

namespace update_test {

CSoftwareUpdateNotifier Parsed(const std::string& page) {
  CSoftwareUpdateNotifier n;
  n.ParsePage(CStringA(page.c_str()));
  return n;
}

}  // namespace update_test

using update_test::Parsed;

// Keywords are taken at the start of a trimmed line only; numbers that do not parse read 0; the
// address lies between the first two double quotes; an ERROR 404 line wins over the marker.
TEST(SoftwareUpdateNotifier, PageLinesFillTheNotifier) {
  const CSoftwareUpdateNotifier full = Parsed(
      "  $SOFTWARE_UPDATE_INFORMATION 7\r\n\r\n$VERSION 4 2 0 1\n\t$PHASE B 3\n$URL \" https://example.org/new \"\n"
      "x $VERSION 9 9 9 9\n");
  EXPECT_TRUE(full.m_bInformationFound);
  EXPECT_EQ(full.m_nMarker, 7);
  EXPECT_EQ(full.m_nMajor * 1000 + full.m_nMinor * 100 + full.m_nRevision * 10 + full.m_nBuild, 4201);
  EXPECT_EQ(full.m_nPhase, 1);
  EXPECT_EQ(full.GetVersionText(), CString(u"4.2 beta 3"));
  EXPECT_EQ(full.m_strUrl, CString(u"https://example.org/new"));
  EXPECT_FALSE(full.m_bNotFound);

  struct Case {
    const char* page;
    const char16_t* version;
    const char16_t* url;
    bool marker, notFound;
  } cases[] = {
      {"$VERSION 4 1 2 4335\n", u"4.1.2 build 4335", u"", false, false},
      {"$VERSION 4 x 2 0\n$PHASE A 2\n", u"4.0 alpha 2", u"", false, false},
      {"$VERSION 4 1 2\n$PHASE R 5\n", u"4.1.2", u"", false, false},
      {"$SOFTWARE_UPDATE_INFORMATION\n$URL \"http://no.end\n", u"0.0.0", u"", true, false},
      {"$SOFTWARE_UPDATE_INFORMATION 1\n<title>ERROR 404</title>\n", u"0.0.0", u"", true, true},
      {"$URL \"\"\n", u"0.0.0", u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const CSoftwareUpdateNotifier n = Parsed(c.page);
    EXPECT_EQ(n.GetVersionText(), CString(c.version));
    EXPECT_EQ(n.m_strUrl, CString(c.url));
    EXPECT_EQ(n.m_bInformationFound, c.marker);
    EXPECT_EQ(n.m_bNotFound, c.notFound);
  }
  int pos = 0;
  const CString line(u"$DATE  \t2026 12");
  EXPECT_EQ(CSoftwareUpdateNotifier::GetNextWord(line, pos), CString(u"2026"));  // blanks and tabs skipped
  EXPECT_EQ(CSoftwareUpdateNotifier::GetNextWord(line, pos), CString(u"12"));
  EXPECT_EQ(CSoftwareUpdateNotifier::GetNextWord(line, pos), CString(u""));
}

// Against a running 4.1.2 build 4335: the same is up to date, a later build or version is newer.
TEST(SoftwareUpdateNotifier, NewerVersionsByNumberThenBuild) {
  struct Case {
    int major, minor, revision, build;
    BOOL newer;
  } cases[] = {{4, 1, 2, 4335, FALSE}, {4, 1, 2, 4336, TRUE}, {4, 2, 0, 1, TRUE}, {4, 1, 1, 9999, FALSE},
               {3, 99, 99, 0, FALSE},  {5, 0, 0, 0, TRUE}};
  for (const Case& c : cases)
    EXPECT_EQ(IsNewerVersion(c.major, c.minor, c.revision, c.build, 4, 1, 2, 4335), c.newer)
        << c.major << "." << c.minor << "." << c.revision << " " << c.build;
}

namespace update_test {

std::string Folder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("quorlands-update-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::vector<std::string> g_updateBoxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_updateBoxes.push_back(text.ToUtf8());
  return IDOK;
}

std::string g_pictures;
std::string g_shown;
// A modal dialog shown during the check: its texts noted, pictured, and closed by OK.
void CloseWithOk(CDialog* dlg) {
  if (auto* news = dynamic_cast<CSoftwareUpdateDlg*>(dlg)) {
    CString version;
    news->GetDlgItem(IDC_NEW_VERSION)->GetWindowText(version);
    g_shown += "news(" + version.ToUtf8() + " " + news->m_strInfoUrl.ToUtf8() + ")";
    QSaveWindowPicture(dlg->m_hWnd, (g_pictures + "/dialog-666-filled.png").c_str());
  } else if (dynamic_cast<CVerifyNewVersionDlg*>(dlg)) {
    g_shown += "question ";
    QSaveWindowPicture(dlg->m_hWnd, (g_pictures + "/dialog-694.png").c_str());
  }
  dlg->EndDialog(IDOK);
}


// The trace-log lines written since the mark.
std::string LogSince(size_t& mark) {
  std::ifstream in(GetSpyLogPath().ToUtf8());
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  const std::string added = all.size() > mark ? all.substr(mark) : std::string();
  mark = all.size();
  return added;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

void Schedule(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  const __int64 now = static_cast<__int64>(std::time(nullptr));
  struct Case {
    const char* name;
    int period;  // -1000: not stored
    __int64 last;  // 0: not stored
    BOOL armed;
  } cases[] = {{"no date", -1000, 0, TRUE},          {"recent", 30, now - 86400 * 3, FALSE},
               {"period over", 30, now - 86400 * 31, TRUE}, {"period 0, hours", 0, now - 3600, FALSE},
               {"period 0, a day", 0, now - 86400 - 5, TRUE}, {"negative", -1, now, TRUE}};
  std::string line;
  for (const Case& c : cases) {
    const CString section(u"Settings\\SoftwareUpdate");
    if (c.period != -1000) app.WriteProfileInt(section, u"CheckPeriod", c.period);
    if (c.last != 0) CRegistryHelpers::WriteProfileInt64(section, u"LastCheckDate", c.last);
    else app.WriteProfileString(section, u"LastCheckDate", nullptr);
    const BOOL armed = frame->ScheduleSoftwareUpdateCheck();
    const __int64 stored = CRegistryHelpers::GetProfileInt64(section, u"LastCheckDate", 0);
    line += std::string(" ") + c.name + "=" + (armed == c.armed ? "ok" : "WRONG") +
            (armed ? (stored >= now ? "+date" : "-date") : "");
    frame->KillTimer(2998);
  }
  std::fprintf(stderr, "schedule:%s\n", line.c_str());
}

void Checks(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  g_pictures = folder;
  CDialog::s_pfnModalShown = &CloseWithOk;
  size_t mark = 0;
  LogSince(mark);
  const CString section(u"Settings\\SoftwareUpdate");
  // No address: nothing is fetched, the log says so, and even the Help command tells the user nothing.
  frame->SendMessage(WM_COMMAND, ID_CHECK_NEW_VERSION);
  std::fprintf(stderr, "help without address: %s boxes %d no url %d\n", g_shown.c_str(), static_cast<int>(g_updateBoxes.size()),
               Has(LogSince(mark), "Unable to check for software update: no URL to look at."));
  const std::string page = "$SOFTWARE_UPDATE_INFORMATION 1\n$VERSION 4 1 2 4335\n$URL \"https://example.org/v\"\n";
  // Each check has a server of its own: a check that gave up before its answer came cannot leave that
  // answer to the next one. Only the silent server's check waits out a shortened limit; the others
  // end on their answer, within the program's own limit however slow the machine.
  struct Case {
    const char* name;
    BOOL report;
    const char* logged;
    std::string answer;
    int nTimeoutMs;
  } cases[] = {
      {"same", TRUE, "Current Software is up to date. No need to upgrade.", CLoopbackHttp::Page(page),
       CInternetSession::kTimeoutMs},
      {"newer build", FALSE, "New Software Update available. Version: 4.1.2 build 4336.",
       CLoopbackHttp::Page(page + "$VERSION 4 1 2 4336\n"), CInternetSession::kTimeoutMs},
      {"not found", TRUE, "Unable to check for software update: Bad URL (error 404).",
       CLoopbackHttp::Page("<h1>ERROR 404</h1>", "404 Not Found"), CInternetSession::kTimeoutMs},
      {"no marker", TRUE, "Unable to check for software update: No update info in file.",
       CLoopbackHttp::Page("$VERSION 5 0 0 0\n"), CInternetSession::kTimeoutMs},
      {"oversized", TRUE, "Unable to check for software update: no Internet connexion.",
       CLoopbackHttp::Page(std::string(70000, 'a')), CInternetSession::kTimeoutMs},
      {"silent", TRUE, "Unable to check for software update: no Internet connexion.", "", 500}};
  for (const Case& c : cases) {
    g_updateBoxes.clear();
    g_shown.clear();
    CInternetSession::SetTimeoutForTesting(c.nTimeoutMs);
    CLoopbackHttp server({c.answer});
    app.WriteProfileString(section, u"UpdateInfoUrl", CString::FromUtf8(server.Url()));
    const BOOL shown = frame->CheckSoftwareUpdate(c.report);
    std::fprintf(stderr, "%s: %d logged %d boxes [%s] %s\n", c.name, shown, Has(LogSince(mark), c.logged),
                 g_updateBoxes.empty() ? "" : g_updateBoxes[0].c_str(), g_shown.c_str());
  }
  // The Help command with no server listening: the question, then only the log line.
  std::string closed;
  {
    CLoopbackHttp gone({});
    closed = gone.Url();
  }
  app.WriteProfileString(section, u"UpdateInfoUrl", CString::FromUtf8(closed));
  g_shown.clear();
  g_updateBoxes.clear();
  frame->SendMessage(WM_COMMAND, ID_CHECK_NEW_VERSION);
  std::fprintf(stderr, "help without server: %sboxes %d logged %d\n", g_shown.c_str(), static_cast<int>(g_updateBoxes.size()),
               Has(LogSince(mark), "Unable to check for software update: no Internet connexion."));

  // The timed information window: one at a time, taller with more lines, OK only when asked.
  const CString text(u"3 template files were generated in : /tmp/x ");
  const BOOL first = frame->ShowTimedInfoWindow(u"Information about template", text, IDI_INFORMATION, 3000, FALSE);
  const BOOL second = frame->ShowTimedInfoWindow(u"Other", text, IDI_INFORMATION, 3000, FALSE);
  CWnd* info = frame->GetTimedInfoWindow();
  CRect one;
  bool icon = false;
  if (info) {
    info->GetWindowRect(&one);
    QSaveWindowPicture(info->m_hWnd, (folder + "/dialog-511.png").c_str());
    // The information icon is the one coloured thing of the window (grey face, black text).
    const QImage shot(QString::fromStdString(folder + "/dialog-511.png"));
    int coloured = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y);
        coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 40;
      }
    icon = coloured > 50;
  }
  frame->SendMessage(WM_TIMER, 2);
  const bool closedByTimer = frame->GetTimedInfoWindow() == nullptr;
  frame->ShowTimedInfoWindow(u"Information about template", text + u"\nsecond line\nthird line", IDI_INFORMATION, 3000, TRUE);
  info = frame->GetTimedInfoWindow();
  CRect three;
  BOOL okShown = FALSE;
  if (info) {
    info->GetWindowRect(&three);
    okShown = info->GetDlgItem(IDOK) && info->GetDlgItem(IDOK)->IsWindowVisible();
    QSaveWindowPicture(info->m_hWnd, (folder + "/dialog-511-ok.png").c_str());
  }
  frame->CloseTimedInfoWindow();
  std::fprintf(stderr, "info: first %d second %d found %d closed %d taller %d ok %d icon %d\n", first, second,
               one.Height() > 0, closedByTimer, three.Height() > one.Height(), okShown, icon);
  CDialog::s_pfnModalShown = nullptr;
}

}  // namespace update_test

TEST(SoftwareUpdate, ScheduleOfTheAutomaticCheck) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = update_test::Folder("schedule");
  EXPECT_EXIT(RunWholeProgram(folder, &update_test::RecordBox, [](CApplication& app) { update_test::Schedule(app); }),
              testing::ExitedWithCode(0),
              "schedule: no date=ok\\+date recent=ok period over=ok\\+date period 0, hours=ok period 0, a day=ok\\+date "
              "negative=ok\\+date\n");
  std::filesystem::remove_all(folder);
}

// With QUORLANDS_LOOKS_PICTURES set, the pictures of the three dialogs are kept there.
TEST(SoftwareUpdate, ChecksAgainstALoopbackServerAndTheInformationWindow) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = update_test::Folder("check");
  const char* keep = std::getenv("QUORLANDS_LOOKS_PICTURES");
  const std::string pictures = keep ? keep : folder;
  EXPECT_EXIT(RunWholeProgram(folder, &update_test::RecordBox, [&](CApplication& app) { update_test::Checks(app, pictures); }),
              testing::ExitedWithCode(0),
              "help without address: question  boxes 0 no url 1\n"
              "same: 0 logged 1 boxes \\[Congratulation, your version is up to date.\\] \n"
              "newer build: 1 logged 1 boxes \\[\\] news\\(4.1.2 build 4336 https://example.org/v\\)\n"
              "not found: 0 logged 1 boxes \\[\\] \n"
              "no marker: 0 logged 1 boxes \\[\\] \n"
              "oversized: 0 logged 1 boxes \\[\\] \n"
              "silent: 0 logged 1 boxes \\[\\] \n"
              "help without server: question boxes 0 logged 1\n"
              "info: first 1 second 0 found 1 closed 1 taller 1 ok 1 icon 1\n");
  std::filesystem::remove_all(folder);
}

// A page from anyone on the plain-http path: dates no release can have (the ends of the int range,
// months and hours that do not exist) are ignored and logged; a sane one later on the page counts.
// (In a child: the fetch needs the application object, which the whole-program tests make themselves.)
namespace update_test {

void HostileDates() {
  QEnsureApplication();
  const char* hostile[] = {"$DATE -2147483648 1 1 0 0 0",     "$DATE 2147483647 12 31 23 59 59",
                           "$DATE 99999999999999999999 1 1 0 0 0", "$DATE 2026 -2147483648 1 0 0 0",
                           "$DATE 2026 13 1 0 0 0",           "$DATE 2026 1 1 2147483647 0 0",
                           "$DATE 1969 12 31 23 59 59",       "$DATE 2026 1 0 0 0 0"};
  std::vector<std::string> answers;
  for (const char* d : hostile) answers.push_back(CLoopbackHttp::Page(std::string("$SOFTWARE_UPDATE_INFORMATION 1\n") + d + "\n"));
  answers.push_back(CLoopbackHttp::Page("$SOFTWARE_UPDATE_INFORMATION 1\n$DATE 2147483647 1 1 0 0 0\n$DATE 2026 12 15 10 30 0\n"));
  CInternetSession::SetTimeoutForTesting(2000);
  CLoopbackHttp server(answers);
  size_t mark = 0;
  LogSince(mark);
  std::string line;
  for (size_t i = 0; i < std::size(hostile); ++i) {
    CSoftwareUpdateNotifier n;
    const int fetched = n.FetchUpdateInformation(CString::FromUtf8(server.Url()));
    line += " " + std::to_string(fetched) + "/" + std::to_string(n.m_tDate) + "/" +
            std::to_string(Has(LogSince(mark), "date out of range ignored: $DATE"));
  }
  CSoftwareUpdateNotifier n;
  const int fetched = n.FetchUpdateInformation(CString::FromUtf8(server.Url()));
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = 10;
  t.tm_min = 30;
  std::fprintf(stderr, "hostile:%s sane %d %d\n", line.c_str(), fetched, n.m_tDate == static_cast<__int64>(std::mktime(&t)));
  std::exit(0);
}

}  // namespace update_test

TEST(SoftwareUpdateNotifier, HostileDatesOnAServedPageAreIgnored) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(update_test::HostileDates(), testing::ExitedWithCode(0),
              "hostile: 0/0/1 0/0/1 0/0/1 0/0/1 0/0/1 0/0/1 0/0/1 0/0/1 sane 0 1\n");
}
