// The command interpreter's run loop: how lines become commands, what the status file answers, and
// the switch out of production mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CommandFile.h"
#include "FileSystem.h"
#include "LogFileActions.h"
#include "PageViewHost.h"
#include "SpyLog.h"

namespace {

namespace fs = std::filesystem;

// The system's temporary folder as the test binary found it, before a test points TMPDIR elsewhere.
const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
const fs::path& g_tempBase = TempBase();

class LogFileActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = TempBase() / ("q_automation_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::replace);
    setenv("TMPDIR", m_dir.c_str(), 1);
  }
  void TearDown() override {
    SetPageViewHost(nullptr);
    fs::remove_all(m_dir);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Status() const { return Read(m_dir / "murelith.log"); }
  static std::string Log() { return Read(GetSpyLogPath().ToUtf8()); }
  fs::path m_dir;
};

// A command list written in place.
struct Lines : CStringList {
  Lines(std::initializer_list<const char16_t*> texts) {
    for (const char16_t* t : texts) AddTail(t);
  }
};

// Records each command; fails the keywords listed, and "STOP_ON_ERROR" sets the run's mode.
class CRecordingActions : public CLogFileActions {
 public:
  BOOL ExecuteCommand(const CString& strKeyword, const CString& strArgument, UINT* pInterval, CKXDocument*, CKXView*,
                      TRunState& state) override {
    m_seen.emplace_back(strKeyword, strArgument);
    if (strKeyword == u"STOP_ON_ERROR") state.bStopOnError = TRUE;
    if (strKeyword == u"WAIT") *pInterval = 1234;
    for (const CString& failing : m_failing)
      if (strKeyword == failing) return FALSE;
    return TRUE;
  }
  std::vector<std::pair<CString, CString>> m_seen;
  std::vector<CString> m_failing;
};

TEST_F(LogFileActionsTest, KeywordsAreTheUpperCasedFirstWordArgumentsKeepTheirCase) {
  CRecordingActions actions;
  UINT interval = 3000;
  ASSERT_TRUE(actions.RunCommands(Lines({u"load_document C:\\Data\\A b.qrl", u"QUIT", u"Wait 10"}), &interval, nullptr));
  const std::vector<std::pair<CString, CString>> expected{
      {u"LOAD_DOCUMENT", u"C:\\Data\\A b.qrl"}, {u"QUIT", u"QUIT"}, {u"WAIT", u"10"}};
  EXPECT_EQ(actions.m_seen, expected);
  EXPECT_EQ(interval, 1234u);  // the caller's interval is the commands' to change
  EXPECT_EQ(Status().rfind("LOG_FILE_OK (", 0), 0u) << Status();
  EXPECT_NE(Log().find("Execution of commands in log file"), std::string::npos);
}

TEST_F(LogFileActionsTest, NothingToRunWritesNoStatus) {
  CLogFileActions actions;
  UINT interval = 3000;
  EXPECT_FALSE(actions.RunCommands(CStringList(), &interval, nullptr));
  EXPECT_FALSE(fs::exists(m_dir / "murelith.log"));
}

TEST_F(LogFileActionsTest, AFailedCommandIsReportedAsAnError) {
  struct Case {
    const char* what;
    std::vector<const char16_t*> lines;
    BOOL bResult;
    std::vector<CString> seen;
  } cases[] = {
      // The run goes on past a failure, and the answer says it failed.
      {"goes on", {u"BAD one", u"GOOD two"}, TRUE, {u"BAD", u"GOOD"}},
      // Stop-on-error ends the run at the failure.
      {"stops", {u"STOP_ON_ERROR", u"BAD one", u"GOOD two"}, FALSE, {u"STOP_ON_ERROR", u"BAD"}},
  };
  for (const Case& c : cases) {
    CRecordingActions actions;
    actions.m_failing = {u"BAD"};
    CStringList lines;
    for (const char16_t* t : c.lines) lines.AddTail(t);
    UINT interval = 3000;
    EXPECT_EQ(actions.RunCommands(lines, &interval, nullptr), c.bResult) << c.what;
    std::vector<CString> seen;
    for (const auto& [keyword, argument] : actions.m_seen) seen.push_back(keyword);
    EXPECT_EQ(seen, c.seen) << c.what;
    const std::string status = Status();
    EXPECT_EQ(status.rfind("LOG_FILE_ERROR (", 0), 0u) << c.what << ": " << status;
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 1) << c.what;
  }
  const std::string log = Log();
  EXPECT_NE(log.find("The command is ignored!"), std::string::npos);
  EXPECT_NE(log.find("Execution of log file stopped on error!"), std::string::npos);
  EXPECT_NE(log.find("LOG_FILE_ERROR ("), std::string::npos);  // the status lines go to the log too
}

TEST_F(LogFileActionsTest, KeywordsRunThroughTheTableInAnyCase) {
  CLogFileActions actions;
  UINT interval = 3000;
  EXPECT_TRUE(actions.RunCommands(Lines({u"messages off", u"Wait 20", u"SAVE_DOCUMENT a.qrl", u"messages"}), &interval,
                                  nullptr));
  EXPECT_EQ(interval, 20u);
  // Saving needs a document: that command failed, and the answer says so.
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  const std::string log = Log();
  EXPECT_NE(log.find("Error messages are disabled."), std::string::npos);
  EXPECT_NE(log.find("Error when saving document a.qrl from log file!"), std::string::npos);
  EXPECT_NE(log.find("Error messages are enabled."), std::string::npos);
}

// A reader that polls while answers are written sees no answer, or one whole answer.
TEST_F(LogFileActionsTest, AStatusIsNeverReadHalfWritten) {
  CStringArray messages;
  CString text;
  for (int i = 0; i < 40; ++i) text += u"a message long enough to make the file span several blocks ";
  for (int i = 0; i < 200; ++i) messages.Add(text);
  const fs::path status = m_dir / "murelith.log";
  std::atomic<bool> done{false};
  int torn = 0, seen = 0;
  std::thread reader([&] {
    while (!done) {
      const std::string text = Read(status);
      if (text.empty()) continue;
      ++seen;
      const auto lines = std::count(text.begin(), text.end(), '\n');
      const bool whole = (text.rfind("LOG_FILE_OK (", 0) == 0 && lines == 1) ||
                         (text.rfind("LOG_FILE_ERROR (", 0) == 0 && lines == 201 && text.back() == '\n');
      if (!whole) ++torn;
    }
  });
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(WriteCommandStatusFile(FALSE, &messages));
    ASSERT_TRUE(WriteCommandStatusFile(TRUE));
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << seen;
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(m_dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST_F(LogFileActionsTest, CommandFilesAreWrittenWholeAndReadBackInUtf8) {
  CStringList lines;
  lines.AddTail(u"LOAD_STUDIABLE \"C:\\Donn\u00e9es\\a b.vlk\"");
  lines.AddTail(u"QUIT");
  ASSERT_TRUE(WriteCommandFileLines(lines));
  EXPECT_EQ(Read(GetCommandFilePath().ToUtf8()), "LOAD_STUDIABLE \"C:\\Donn\xC3\xA9" "es\\a b.vlk\"\nQUIT\n");
  CStringList back;
  ASSERT_TRUE(ReadCommandFile(back, GetCommandFilePath()));
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetHead(), lines.GetHead());
  // A file that still waits for the program is replaced only when asked to.
  EXPECT_FALSE(WriteCommandFile(u"WAIT 5\n", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  ASSERT_TRUE(WriteCommandFile(u"WAIT 5\n"));
  EXPECT_EQ(Read(GetCommandFilePath().ToUtf8()), "WAIT 5\n");
  // The previous answer goes at the take-over.
  ASSERT_TRUE(WriteCommandStatusFile(TRUE));
  RemoveCommandStatusFile();
  EXPECT_FALSE(fs::exists(m_dir / "murelith.log"));
}

TEST_F(LogFileActionsTest, StatusLinesCarryTheCollectedMessages) {
  CStringArray messages;
  messages.Add(u"Not enough points");
  messages.Add(u"No file");
  ASSERT_TRUE(WriteCommandStatusFile(FALSE, &messages));
  const std::string status = Status();
  EXPECT_EQ(status.substr(status.find('\n') + 1), "ERROR_MESSAGE : \"Not enough points\"\nERROR_MESSAGE : \"No file\"\n");
  EXPECT_TRUE(std::regex_search(status, std::regex(R"(^LOG_FILE_ERROR \(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\)\n)")))
      << status;
}

// A host in production mode that counts the refreshes of the status bar's mode icons.
class CModeHost : public IPageViewHost {
 public:
  int GetUserMode() override { return m_nMode; }
  void SetUserMode(int nMode) override { m_nMode = nMode; }
  BOOL IsScreenMode() override { return FALSE; }
  void SetScreenMode(BOOL) override {}
  BOOL IsCommandAllowed(UINT) override { return TRUE; }
  void RefreshBank(CKXDocument*) override {}
  void RefreshModeIcons() override { ++m_nRefreshes; }
  int m_nMode = 2;
  int m_nRefreshes = 0;
};

TEST_F(LogFileActionsTest, ProductionModeBecomesAutomatedModeOnce) {
  CModeHost host;
  SetPageViewHost(&host);
  CRecordingActions actions;
  UINT interval = 3000;
  for (int run = 0; run < 2; ++run) actions.RunCommands(Lines({u"GOOD"}), &interval, nullptr);
  EXPECT_EQ(host.m_nMode, 3);
  EXPECT_EQ(host.m_nRefreshes, 1);
  const std::string log = Log();
  const std::string line = "Production mode detected. Switching to AutomatedMode.";
  ASSERT_NE(log.find(line), std::string::npos);
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
  // Other modes stay as they are.
  host.m_nMode = 1;
  actions.RunCommands(Lines({u"GOOD"}), &interval, nullptr);
  EXPECT_EQ(host.m_nMode, 1);
}

TEST_F(LogFileActionsTest, AnUnreadableCommandFileIsLogged) {
  CStringList lines;
  EXPECT_FALSE(ReadCommandFile(lines, CString::FromUtf8((m_dir / "missing.log").string())));
  EXPECT_NE(Log().find("ERROR: unable to parse command file " + (m_dir / "missing.log").string() + " ("),
            std::string::npos);
}

// The hostile command file: 100,000 one-word lines of an unknown command. The run stops at the bound
// with an answer that says so, and the log holds the failure once with its count, not once per line.
TEST_F(LogFileActionsTest, AFileOfFailingLinesStopsAtTheBoundAndLogsOnce) {
  const fs::path file = m_dir / "hostile.log";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 100000; ++i) out << "FROBNICATE\n";
  }
  CStringList lines;
  ASSERT_TRUE(ReadCommandFile(lines, CString::FromUtf8(file.string())));
  CLogFileActions actions;
  ASSERT_TRUE(actions.BeginRun(lines, nullptr));
  UINT interval = 3000;
  int slices = 1;
  while (!actions.RunSlice(&interval, 5)) ++slices;
  EXPECT_FALSE(actions.IsRunning());
  EXPECT_FALSE(actions.GetRunResult());
  const std::string status = Status();
  EXPECT_EQ(status.rfind("LOG_FILE_ERROR (", 0), 0u) << status;
  const std::string stop = "ERROR_MESSAGE : \"The command file was stopped after more than " +
                           std::to_string(CLogFileActions::kMaxFailingLines) + " failing lines\"\n";
  EXPECT_NE(status.find(stop), std::string::npos) << status;
  const std::string log = Log();
  const auto count = [&log](const std::string& text) {
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Unknown command in log file: FROBNICATE"), 1u);
  EXPECT_EQ(count("The command is ignored!"), 1u);
  EXPECT_EQ(count(std::to_string(CLogFileActions::kMaxFailingLines + 1) +
                  " lines of the log file held an unknown command (the first one logged)"),
            1u);
  EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 40) << log;
}

// Lines run in slices: one line per slice of no time, the answer written once, at the end; each kind
// of failure logged once, with its count when it came back.
TEST_F(LogFileActionsTest, SlicesRunTheLinesInOrderAndAnswerOnce) {
  CRecordingActions actions;
  actions.m_failing = {u"BAD", u"WORSE"};
  ASSERT_TRUE(actions.BeginRun(Lines({u"BAD 1", u"GOOD", u"BAD 2", u"WORSE", u"BAD 3"}), nullptr));
  UINT interval = 3000;
  for (int slice = 0; slice < 4; ++slice) {
    EXPECT_FALSE(actions.RunSlice(&interval, 0)) << slice;
    EXPECT_EQ(actions.m_seen.size(), static_cast<size_t>(slice + 1));
    EXPECT_FALSE(fs::exists(m_dir / "murelith.log")) << slice;
  }
  EXPECT_TRUE(actions.RunSlice(&interval, 0));
  EXPECT_TRUE(actions.GetRunResult());  // failures without stop-on-error do not stop the run
  EXPECT_EQ(Status().rfind("LOG_FILE_ERROR (", 0), 0u);
  const std::string log = Log();
  // "BAD" and "WORSE" are both unknown to the table: one kind, logged once, counted.
  EXPECT_EQ(log.find("The command is ignored!"), log.rfind("The command is ignored!"));
  EXPECT_NE(log.find("4 lines of the log file held an unknown command"), std::string::npos) << log;

  // Known commands are kinds of their own; their own messages stay.
  CLogFileActions plain;
  EXPECT_TRUE(plain.RunCommands(Lines({u"SAVE_DOCUMENT a.qrl", u"NOPE", u"SAVE_DOCUMENT b.qrl"}), &interval, nullptr));
  const std::string again = Log().substr(log.size());
  EXPECT_NE(again.find("Error when saving document b.qrl from log file!"), std::string::npos);
  EXPECT_NE(again.find("2 lines of the log file failed with the command SAVE_DOCUMENT"), std::string::npos) << again;
  EXPECT_NE(again.find("Unknown command in log file: NOPE"), std::string::npos);
}

// A run dropped before its end (the program closing) answers that it did not finish.
TEST_F(LogFileActionsTest, ARunDroppedHalfWayAnswersAnError) {
  {
    CRecordingActions actions;
    ASSERT_TRUE(actions.BeginRun(Lines({u"GOOD", u"GOOD", u"GOOD"}), nullptr));
    UINT interval = 3000;
    EXPECT_FALSE(actions.RunSlice(&interval, 0));
  }
  const std::string status = Status();
  EXPECT_EQ(status.rfind("LOG_FILE_ERROR (", 0), 0u) << status;
  EXPECT_NE(status.find("ERROR_MESSAGE : \"The run of the command file was interrupted before its end\""),
            std::string::npos)
      << status;
}

}  // namespace
