// Start-up and shut-down, each start in its own process: the main frame with its menu and status
// bar, one document and one view; the program itself starts and stays up offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <iterator>
#include <vector>
#include <sstream>
#include <random>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "AppGui.h"
#include "RegistryGroup.h"
#include "Application.h"
#include "KXDocument.h"
#include "KXPalette.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Menu.h"
#include "Preferences.h"
#include "DocManager.h"
#include "Languages.h"
#include "SpyLog.h"
#include "WinApp.h"
#include "resource.h"

namespace {

std::string TempRegistry(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("quorlands-app-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The offscreen screen of a child process: w x h at 96 dpi, through the platform's configuration file.
void UseScreen(int w, int h) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("quorlands-screen-" + std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(getpid()) + ".json"))
                               .string();
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fprintf(f, "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %d, \"height\": %d, "
                    "\"logicalDpiX\": 96, \"logicalDpiY\": 96, \"dpr\": 1}]}\n", w, h);
    std::fclose(f);
  }
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
}

std::string Plain(CString s) {
  s.Remove(u'&');
  return s.ToUtf8();
}

// What the started program shows, as one line the parent process checks.
std::string DescribeStart() {
  std::string out;
  CMainFrame* frame = GetMainFrame();
  if (!frame) return "no main frame";
  CMenu* menu = frame->GetMenu();
  out += "menu=";
  for (UINT i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
    CString text;
    menu->GetMenuString(i, text, MF_BYPOSITION);
    out += (i ? "/" : "") + Plain(text);
  }
  out += " panes=";
  CStatusBar& bar = frame->GetStatusBar();
  for (int i = 0; i < bar.GetCount(); ++i) out += (i ? "/" : "") + std::to_string(bar.GetItemID(i));
  CKXDocument* doc = GetApplication()->GetActiveDocument();
  out += " doc=" + std::to_string(doc != nullptr);
  out += " view=" + std::to_string(doc && doc->Views().size() == 1 && dynamic_cast<CKXView*>(doc->Views()[0]));
  out += " visible=" + std::to_string(frame->IsWindowVisible() != FALSE);
  CToolBar& tb = frame->GetToolBar();
  out += " toolbar=" + std::to_string(tb.GetDlgCtrlID()) + ":" + std::to_string(tb.GetCount()) + ":" +
         std::to_string(tb.GetButtonSize().cx) + "x" + std::to_string(tb.GetButtonSize().cy) +
         (tb.IsVisible() ? ":shown" : ":hidden");
  out += " z42=" + std::to_string(frame->GetZ42ToolBar().GetDlgCtrlID()) + (frame->GetZ42ToolBar().IsVisible() ? ":shown" : ":hidden");
  out += " sequence=" + std::string(frame->GetSequenceToolBar()->IsVisible() ? "shown" : "hidden");
  return out;
}

enum class Close { kAsIs, kMoved, kMaximised };

// The screen the started program measures (in a child process: the parent holds no Qt).
int GetSystemMetricsForTest(int nIndex) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    UseScreen(1280, 1024);
    QEnsureApplication();
    const int v = GetSystemMetrics(nIndex);
    (void)!write(fd[1], &v, sizeof v);
    std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
  }
  int v = -1;
  (void)!read(fd[0], &v, sizeof v);
  close(fd[0]);
  close(fd[1]);
  waitpid(pid, nullptr, 0);
  return v;
}

void StartCheckAndClose(const std::string& registry, int nModeAtClose = 0, Close how = Close::kAsIs) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  UseScreen(1280, 1024);
  CApplication app;
  QEnsureApplication();
  if (!app.InitInstance()) {
    std::fprintf(stderr, "start-up failed\n");
    std::_Exit(2);
  }
  std::fprintf(stderr, "%s mode=%d\n", DescribeStart().c_str(), app.m_nUserMode);
  if (nModeAtClose) app.m_nUserMode = nModeAtClose;
  CRect rc;
  app.m_pMainWnd->GetWindowRect(&rc);
  auto saved = [&](const char16_t* name) { return static_cast<int>(app.GetProfileInt(u"General\\Window", name, -1)); };
  std::fprintf(stderr, "rect=%d,%d,%d,%d saved=%d,%d,%d,%d max=%d zoomed=%d\n", rc.left, rc.top, rc.Width(), rc.Height(),
               saved(u"x"), saved(u"y"), saved(u"cx"), saved(u"cy"), saved(u"IsMaximized"), app.m_pMainWnd->IsZoomed());
  if (how == Close::kMoved) app.m_pMainWnd->MoveWindow(30, 40, 700, 500);
  if (how == Close::kMaximised) app.m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
  // No one is at the screen to answer the save question: the run's changes are not kept.
  if (CDocument* d = app.GetActiveDocument()) d->SetModifiedFlag(FALSE);
  app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
  int code = app.Run();
  std::fprintf(stderr, "closed=%d main=%d\n", code, app.m_pMainWnd != nullptr);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

std::map<std::string, int> g_storeWrites;  // per store file
LONG CountStoreWrite(const std::string& strPath) {
  ++g_storeWrites[strPath];
  return ERROR_SUCCESS;
}
// The most replacements of one store's file so far.
int MostStoreWrites() {
  int most = 0;
  for (const auto& [path, n] : g_storeWrites) most = std::max(most, n);
  return most;
}

// The settings store's file replacements made by a start up to the window, and by the close.
void StartAndCloseCountingStoreWrites(const std::string& registry) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  UseScreen(1280, 1024);
  QRegistrySetStoreHook(&CountStoreWrite);
  CApplication app;
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  const int nStart = MostStoreWrites();
  g_storeWrites.clear();
  if (CDocument* d = app.GetActiveDocument()) d->SetModifiedFlag(FALSE);
  app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
  app.Run();
  std::fprintf(stderr, "start-writes=%d close-writes=%d\n", nStart, MostStoreWrites());
  std::_Exit(0);
}

}  // namespace

// Each write of a settings store replaces its whole file (a store of 300,000 keys is 20 MB): a start
// writes each store once at most, and so does a close, the first start of a new profile as a later one
// (before, a start replaced the user's store 59 times and a close 39 times).
TEST(StartUp, TheSettingsStoreIsWrittenOncePerStartAndOncePerClose) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("writes");
  for (int run = 0; run < 2; ++run)
    EXPECT_EXIT(StartAndCloseCountingStoreWrites(registry), testing::ExitedWithCode(0),
                "start-writes=[01] close-writes=[01]\n")
        << (run ? "a later start" : "the first start");
  std::filesystem::remove_all(registry);
}

TEST(StartUp, MainFrameHasTheMenuBarStatusPanesDocumentAndViewAndClosesToTheEnd) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the parent holds no Qt; the registry folder is made once
  const std::string registry = TempRegistry("start");
  EXPECT_EXIT(StartCheckAndClose(registry), testing::ExitedWithCode(0),
              "menu=File/Edit/Bank/Operators/Studies/Mini-macro/Statistics/Illustrations/Reserves/Options/Help "
              "panes=0/59144/59145/59146/59142 doc=1 view=1 visible=1 toolbar=59392:15:28x28:shown "
              "z42=59394:hidden sequence=hidden mode=1\n"
              ".*closed=0 main=0");
  // The bar states saved at the close come back as they were (the status bar shares its id with the
  // sequence toolbar: that one stays hidden).
  EXPECT_EXIT(StartCheckAndClose(registry), testing::ExitedWithCode(0),
              "toolbar=59392:15:28x28:shown z42=59394:hidden sequence=hidden mode=1\n");
  std::filesystem::remove_all(registry);
}

TEST(StartUp, UserModeSurvivesToTheNextStartWithModeFourStartingAsOne) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the parent holds no Qt; the registry folder is made once
  const std::string registry = TempRegistry("mode");
  EXPECT_EXIT(StartCheckAndClose(registry, 2), testing::ExitedWithCode(0), "mode=1\n");
  EXPECT_EXIT(StartCheckAndClose(registry, 4), testing::ExitedWithCode(0), "mode=2\n");
  EXPECT_EXIT(StartCheckAndClose(registry), testing::ExitedWithCode(0), "mode=1\n");
  std::filesystem::remove_all(registry);
}

TEST(StartUp, PlacementSurvivesAndAMaximisedCloseKeepsTheNormalRectangle) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("place");
  // The outer rectangle goes to the profile and comes back the same: no frame border is added per run.
  const std::string first = "rect=0,0," + std::to_string(GetSystemMetricsForTest(SM_CXSCREEN) - 20) + "," +
                            std::to_string(GetSystemMetricsForTest(SM_CYSCREEN) - 40);
  EXPECT_EXIT(StartCheckAndClose(registry, 0, Close::kMoved), testing::ExitedWithCode(0), first + " saved=-1,-1,-1,-1 max=-1 zoomed=0\n");
  EXPECT_EXIT(StartCheckAndClose(registry, 0, Close::kAsIs), testing::ExitedWithCode(0), "rect=30,40,700,500 saved=30,40,700,500 max=0 zoomed=0\n");
  EXPECT_EXIT(StartCheckAndClose(registry, 0, Close::kMaximised), testing::ExitedWithCode(0), "rect=30,40,700,500 saved=30,40,700,500 max=0 zoomed=0\n");
  EXPECT_EXIT(StartCheckAndClose(registry), testing::ExitedWithCode(0), "saved=30,40,700,500 max=1 zoomed=1\n");
  std::filesystem::remove_all(registry);
}

// The rectangle kept in the settings is used only when a window can have it on the screen: sizes and
// places at the ends of the range, negative or empty sizes, a window far off the screen each start
// with the default placement (and no arithmetic on the edges overflows).
TEST(StartUp, HostilePlacementInTheSettingsStartsWithTheDefaultRectangle) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("hostile-place");
  const std::string fallback = "rect=0,0," + std::to_string(GetSystemMetricsForTest(SM_CXSCREEN) - 20) + "," +
                               std::to_string(GetSystemMetricsForTest(SM_CYSCREEN) - 40);
  const int cases[][4] = {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX, 700, 500}, {30, 40, -700, 0},
                          {-5000, 40, 700, 500}, {30, 40, 100000, 100000}};
  for (const auto& c : cases) {
    {
      setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
      CWinApp app(u"writer");
      app.SetRegistryKey(u"Arvelo Quint");
      app.m_pszProfileName = u"Quorlands v4.1";
      const char16_t* names[] = {u"x", u"y", u"cx", u"cy"};
      for (int k = 0; k < 4; ++k) app.WriteProfileInt(u"General\\Window", names[k], c[k]);
    }
    EXPECT_EXIT(StartCheckAndClose(registry), testing::ExitedWithCode(0), fallback + " ")
        << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
  }
  std::filesystem::remove_all(registry);
}

namespace {

// The store's text with every value of the given kinds replaced: numbers by n, strings by text,
// binary values by bytes ("hex:" followed by comma-separated hexadecimal bytes, or nothing).
std::string WithEveryValue(const std::string& store, unsigned n, const std::string& text, const std::string& bytes) {
  std::istringstream in(store);
  std::string out;
  char number[32];
  std::snprintf(number, sizeof number, "dword:%08x", n);
  for (std::string line; std::getline(in, line);) {
    // a value line: its name (quoted, or @ for the default) up to the first '=' outside the quotes
    size_t eq = std::string::npos;
    if (!line.empty() && line[0] == '"') {
      for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\') ++i;
        else if (line[i] == '"') {
          eq = i + 1 < line.size() && line[i + 1] == '=' ? i + 1 : std::string::npos;
          break;
        }
      }
    } else if (line.rfind("@=", 0) == 0) {
      eq = 1;
    }
    if (eq != std::string::npos) {
      const std::string name = line.substr(0, eq + 1), data = line.substr(eq + 1);
      if (data.rfind("dword:", 0) == 0) line = name + number;
      else if (data.rfind("sz:", 0) == 0 || data.rfind("expand:", 0) == 0) line = name + "sz:\"" + text + "\"";
      else if (data.rfind("hex:", 0) == 0) line = name + "hex:" + bytes;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace

// Every setting the program keeps (those a run writes back at its close) set at once to a value of
// the right type that no run writes: the ends of the integer range, texts that are no number or
// path, truncated binary values. The program starts, shows its window and closes. Q_TEST_BUDGET adds
// runs with other ends and random numbers.
TEST(StartUp, HostileValuesOfEveryKeptSettingStillStartAndClose) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("hostile-values");
  EXPECT_EXIT(StartCheckAndClose(registry, 0, Close::kMoved), testing::ExitedWithCode(0), "closed=0");
  std::string store;
  {
    std::ifstream in(registry + "/user.reg");
    store.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(store.find("dword:"), std::string::npos);
  struct Flavour {
    unsigned n;
    std::string text, bytes;
  };
  std::vector<Flavour> flavours = {{0x80000000u, "nan", "ff"}, {0xFFFFFFFFu, std::string(3000, 'x'), "00"}};
  // a longer run by hand: the other end of the range, a path of parent steps, then random values
  const char* budget = std::getenv("Q_TEST_BUDGET");
  const int extra = budget ? std::atoi(budget) : 0;
  if (extra > 0) {
    flavours.push_back({0x7FFFFFFFu, "-1e308", ""});
    flavours.push_back({0u, "..\\\\..\\\\", "01,02,03"});
  }
  std::mt19937 rng(164);
  for (int k = 0; k < extra; ++k)
    flavours.push_back({static_cast<unsigned>(rng()), std::to_string(static_cast<int>(rng())), "7f"});
  for (const Flavour& f : flavours) {
    {
      std::ofstream out(registry + "/user.reg", std::ios::trunc);
      out << WithEveryValue(store, f.n, f.text, f.bytes);
    }
    EXPECT_EXIT(StartCheckAndClose(registry), testing::ExitedWithCode(0), "visible=1(.|\n)*closed=0 main=0")
        << std::hex << f.n << " " << f.text.substr(0, 10);
  }
  std::filesystem::remove_all(registry);
}

TEST(StartUp, ProgramStartsOffscreenAndStaysUp) {
  const std::string registry = TempRegistry("program");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
    UseScreen(1280, 1024);
    execl(Q_PROGRAM_PATH, Q_PROGRAM_PATH, "/NOSPLASHSCREEN", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  // A start that fails ends the process at once; a started program waits for its user.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 30 && ended == 0; ++i) {
    usleep(50 * 1000);
    ended = waitpid(pid, &status, WNOHANG);
  }
  EXPECT_EQ(ended, 0) << "the program ended with status " << status;
  if (ended == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  std::filesystem::remove_all(registry);
}

namespace {

// A start on a screen of w x h: prints what start-up left in the profile and the trace log.
void StartAndReport(const std::string& registry, int w, int h, const char* lang) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  if (lang) setenv("LANG", lang, 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  UseScreen(w, h);
  CApplication app;
  QEnsureApplication();
  const BOOL started = app.InitInstance();
  std::string fixed;
  for (int i = 0; started && i < 4; ++i)
    fixed += (i ? "," : "") + std::to_string(app.GetPalettes()[i] ? app.GetPalettes()[i]->m_nCtrlPoints : -1);
  std::fprintf(stderr, "started=%d language=%d stored=%d palettes=%d custom12=%d custom13=%d fixed=%s filter=%d\n", started,
               g_nInterfaceLanguage, static_cast<int>(app.GetProfileInt(u"Settings\\Language", u"Language", -5)),
               app.GetPaletteCount(), static_cast<int>(app.GetProfileInt(u"Settings\\Palettes\\Custom12", u"NbCtrlPoints", -5)),
               static_cast<int>(app.GetProfileInt(u"Settings\\Palettes\\Custom13", u"NbCtrlPoints", -5)), fixed.c_str(),
               GetPreferences().m_FilterPrefs.m_nFilterMode);
  GetPreferences().m_FilterPrefs.m_nFilterMode = 1;  // a preference changed during the run is saved at exit
  if (FILE* f = std::fopen(GetSpyLogPath().ToUtf8().c_str(), "rb")) {
    std::string log(1 << 16, '\0');
    log.resize(std::fread(log.data(), 1, log.size(), f));
    std::fprintf(stderr, "%s\n", log.c_str());
    std::fclose(f);
  }
  if (started) {
    // No one is at the screen to answer the save question: the run's changes are not kept.
    if (CDocument* d = app.GetActiveDocument()) d->SetModifiedFlag(FALSE);
    app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
    app.Run();
  }
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace

TEST(StartUp, NarrowScreenFailsWithTheResolutionMessage) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("narrow");
  EXPECT_EXIT(StartAndReport(registry, 800, 600, "en_GB.UTF-8"), testing::ExitedWithCode(0),
              "started=0 (.|\n)*Masked error msg: Error: This software requires an horizontal screen resolution of 1024 "
              "pixels or more! Your current configuration is 800x600 pixels!");
  std::filesystem::remove_all(registry);
}

TEST(StartUp, LanguagePalettesOnTheFirstRunAndAfter) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("language");
  // No stored language: the system's French gives 0; the 13 default custom palettes follow the 4 fixed ones.
  EXPECT_EXIT(StartAndReport(registry, 1280, 1024, "fr_FR.UTF-8"), testing::ExitedWithCode(0),
              "started=1 language=0 stored=0 palettes=17 custom12=3 custom13=-5 fixed=7,2,2,3 filter=0\n(.|\n)*"
              "Loading Drall.dll... Fail! \\(Error code = 2\\)");
  // A stored language is kept whatever the system says; 8 is no language: English is stored.
  // Exits mark unused only the slots that hold a palette (one deleted during a run stays deleted); a
  // slot that never held one stays absent, which reads as unused.
  EXPECT_EXIT(StartAndReport(registry, 1280, 1024, "de_DE.UTF-8"), testing::ExitedWithCode(0),
              "language=0 stored=0 palettes=17 custom12=3 custom13=-5 fixed=7,2,2,3 filter=1\n");
  {
    setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
    CWinApp app(u"writer");
    app.SetRegistryKey(u"Arvelo Quint");
    app.m_pszProfileName = u"Quorlands v4.1";
    app.WriteProfileInt(u"Settings\\Language", u"Language", 8);
  }
  EXPECT_EXIT(StartAndReport(registry, 1280, 1024, "de_DE.UTF-8"), testing::ExitedWithCode(0), "language=1 stored=1");
  std::filesystem::remove_all(registry);
}

namespace {

void StartWithArguments(const std::string& registry, std::vector<std::string> args) {
  dup2(STDERR_FILENO, STDOUT_FILENO);  // what the program prints joins the report
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  UseScreen(1280, 1024);
  CApplication app;
  std::vector<char*> argv{const_cast<char*>("quorlands")};
  for (std::string& a : args) argv.push_back(a.data());
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
  QEnsureApplication();
  const BOOL started = app.InitInstance();
  CKXDocument* doc = app.GetActiveDocument();
  std::fprintf(stderr, "started=%d hidden=%d path=%s opening=%d recent=%s\n", started, app.m_bHidden,
               doc ? doc->GetPathName().ToUtf8().c_str() : "-", doc ? doc->m_bOpening : -1,
               app.m_pRecentFileList ? (*app.m_pRecentFileList)[0].ToUtf8().c_str() : "-");
  if (started) {
    // No one is at the screen to answer the save question: the run's changes are not kept.
    if (CDocument* d = app.GetActiveDocument()) d->SetModifiedFlag(FALSE);
    app.m_pMainWnd->PostMessage(WM_CLOSE, 0, 0);
    app.Run();
  }
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace

TEST(StartUp, DocumentArgumentThatCannotBeReadLeavesAnUntitledDocument) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("args");
  const std::string doc = registry + "/My Doc.qrl";
  { std::FILE* f = std::fopen(doc.c_str(), "wb"); std::fclose(f); }
  // An empty file is no document: the new document keeps no name (a Save would overwrite the file)
  // and the recent-file list does not take it; nor a missing one.
  EXPECT_EXIT(StartWithArguments(registry, {doc}), testing::ExitedWithCode(0), "started=1 hidden=0 path= opening=0 recent=\n");
  EXPECT_EXIT(StartWithArguments(registry, {registry + "/missing.qrl"}), testing::ExitedWithCode(0),
              "started=1 hidden=0 path= opening=0 recent=\n");
  std::filesystem::remove_all(registry);
}

namespace {

// Start with the splash for nElapse ms and the welcome dialog off; report once timer 1 has fired.
void StartAndEndSplash(const std::string& registry) {
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  UseScreen(1280, 1024);
  CApplication app;
  app.SetRegistryKey(u"Arvelo Quint");
  app.m_pszProfileName = u"Quorlands v4.1";
  app.WriteProfileInt(u"General\\SplashScreen", u"nElapse", 50);
  app.SetShowWelcomeDialog(FALSE);
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  auto* frame = GetMainFrame();
  std::fprintf(stderr, "before: polling=%d welcome=%d\n", frame->m_bCommandFilePolling, app.m_bShowWelcomeDialog);
  // Timer 1 ends the splash; the welcome dialog stays away; the mode the dialog would set is "nothing".
  for (int i = 0; i < 100 && app.m_nStartUpOpeningMode != 2; ++i) {
    usleep(10 * 1000);
    QProcessPendingMessages();
  }
  std::fprintf(stderr, "after: mode=%d\n", app.m_nStartUpOpeningMode);
  frame->PostMessage(WM_CLOSE, 0, 0);
  app.Run();
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace

TEST(StartUp, TimerOneEndsTheSplashAndSkipsAWelcomeTurnedOff) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("splash");
  EXPECT_EXIT(StartAndEndSplash(registry), testing::ExitedWithCode(0), "before: polling=1 welcome=0\nafter: mode=2\n");
  std::filesystem::remove_all(registry);
}

TEST(StartUp, MakeLngHidesTheWindowAndEndsTheStart) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = TempRegistry("makelng");
  // The translation source two folders above the program's is the one the build made the table from.
  EXPECT_EXIT(StartWithArguments(registry, {"/makelng"}), testing::ExitedWithCode(0),
              "Quorlands 4.1.2.4335: le fichier LNG correspond au fichier TXT, il n'est pas necessaire de le reconstruire\n"
              "started=0 hidden=1 path=- opening=-1");
  std::filesystem::remove_all(registry);
}

TEST(StartUp, InterfaceLanguageIsFrenchUntilStartUpSetsIt) {
  // A fresh process: the forked one would inherit what earlier tests set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "language=%d\n", g_nInterfaceLanguage);
        std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
      },
      testing::ExitedWithCode(0), "language=0\n");
}
