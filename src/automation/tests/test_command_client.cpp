// The client scripts run: it hands its lines to the program through the command file, waits for the
// answer and says it in its exit code; a program that does not answer is a time-out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandFile.h"
#include "LogFileActions.h"

extern char** environ;

namespace command_client_test {

namespace fs = std::filesystem;

// The system's temporary folder as the test binary found it, before a test points TMPDIR elsewhere.
const fs::path& TempBase() {
  static const fs::path base = fs::temp_directory_path();
  return base;
}
const fs::path& g_tempBase = TempBase();

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CommandClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = TempBase() / ("q_automation_client_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "tmp");
    fs::permissions(m_dir / "tmp", fs::perms::owner_all, fs::perm_options::replace);
    setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
  }
  void TearDown() override {
    StopProgram();
    fs::remove_all(m_dir);
  }

  struct Result {
    int nExit;
    std::string out;
  };
  // The client with the arguments, standard input from the text.
  Result RunClient(std::vector<std::string> args, const std::string& input) {
    const std::string in = (m_dir / "in.txt").string(), out = (m_dir / "out.txt").string();
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    args.insert(args.begin(), Q_COMMAND_CLIENT_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {-1, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Read(out)};
  }

  // The program's side of the protocol, as the main frame's poll does it: the old answer removed,
  // the file moved aside, read, removed and run. Starts after the delay given.
  void StartProgram(std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
    m_program = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      const CString path = GetCommandFilePath();
      const std::string native = path.ToUtf8();
      while (!m_stop) {
        if (!fs::exists(native)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          continue;
        }
        RemoveCommandStatusFile();
        const std::string reading = native + ".ToRead";
        fs::rename(native, reading);
        CStringList lines;
        ReadCommandFile(lines, CString::FromUtf8(reading));
        fs::remove(reading);
        for (POSITION pos = lines.GetHeadPosition(); pos;) m_taken.push_back(lines.GetNext(pos).ToUtf8());
        UINT interval = 3000;
        CLogFileActions actions;
        actions.RunCommands(lines, &interval, nullptr);
      }
    });
  }
  void StopProgram() {
    m_stop = true;
    if (m_program.joinable()) m_program.join();
  }

  fs::path m_dir;
  std::thread m_program;
  std::atomic<bool> m_stop{false};
  std::vector<std::string> m_taken;  // the lines the program took, in order
};

TEST_F(CommandClientTest, AnswersAreTheExitCodesAndNoProgramIsATimeOut) {
  // No program: the file is not taken in time.
  const Result none = RunClient({"--timeout", "0.3"}, "WAIT 5\n");
  EXPECT_EQ(none.nExit, 2);
  EXPECT_TRUE(none.out.empty());
  EXPECT_FALSE(fs::exists(GetCommandFilePath().ToUtf8()));  // withdrawn: it would run unseen later

  StartProgram();
  const Result ok = RunClient({"--timeout", "20"}, "MESSAGES OFF\r\n\nWAIT 5\n");
  EXPECT_EQ(ok.nExit, 0);
  EXPECT_EQ(ok.out.rfind("LOG_FILE_OK (", 0), 0u) << ok.out;
  EXPECT_EQ(m_taken, (std::vector<std::string>{"MESSAGES OFF", "WAIT 5"}));

  const Result error = RunClient({"--timeout=20", "-"}, "NO_SUCH_COMMAND\nMESSAGES\n");
  EXPECT_EQ(error.nExit, 1);
  EXPECT_EQ(error.out.rfind("LOG_FILE_ERROR (", 0), 0u) << error.out;

  // Lines from a file; nothing to send is no answer.
  std::ofstream(m_dir / "lines.txt") << "WAIT 1\n";
  EXPECT_EQ(RunClient({"--timeout", "20", (m_dir / "lines.txt").string()}, "").nExit, 0);
  EXPECT_EQ(RunClient({"--timeout", "1"}, "\n\n").nExit, 2);
  EXPECT_EQ(RunClient({"--timeout", "soon"}, "WAIT 1\n").nExit, 2);
}

TEST_F(CommandClientTest, ACommandFileAlreadyWaitingGoesFirstAndIsKept) {
  ASSERT_TRUE(WriteCommandFile(u"WAIT 7\n"));
  StartProgram(std::chrono::milliseconds(400));
  const Result r = RunClient({"--timeout", "20"}, "WAIT 9\n");
  EXPECT_EQ(r.nExit, 0) << r.out;
  EXPECT_EQ(m_taken, (std::vector<std::string>{"WAIT 7", "WAIT 9"}));
}

TEST_F(CommandClientTest, AFileThatStaysUntakenIsATimeOut) {
  ASSERT_TRUE(WriteCommandFile(u"WAIT 7\n"));
  EXPECT_EQ(RunClient({"--timeout", "0.3"}, "WAIT 9\n").nExit, 2);
  EXPECT_EQ(Read(GetCommandFilePath().ToUtf8()), "WAIT 7\n");  // never overwritten
}

}  // namespace command_client_test
