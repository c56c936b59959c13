// The q_rc program: exit status, messages and output files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Runs the real program through the shell in a scratch folder of its own. A test writes its
// inputs, calls Run with names quoted by Path, then looks at the status, m_errors and the files
// left behind. The process id and test name in the folder's name keep tests running at once apart.
class RcTool : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("q_rc_tool_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover folder of the same name could hold an old output and mislead the existence
    // checks.
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before Run
    // starts.
    std::ofstream(m_dir / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(m_dir / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs q_rc with the arguments; returns its exit status, stderr in m_errors.
  int Run(const std::string& args) {
    const fs::path err = m_dir / "stderr.txt";
    const std::string command = std::string("'") + Q_RC_PATH + "' " + args + " 2> '" + err.string() + "'";
    // The result is a wait status, not the exit code, and has to be unpacked; -1 stands for no
    // normal exit.
    const int status = std::system(command.c_str());
    m_errors = Read("stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Path(const std::string& name) const { return "'" + (m_dir / name).string() + "'"; }

  fs::path m_dir;
  std::string m_errors;
};

TEST_F(RcTool, SyntaxErrorFailsWithFileAndLineAndWritesNothing) {
  Write("bad.rc", "STRINGTABLE\nBEGIN\n  1 \"ok\"\n  2 3\nEND\n");
  EXPECT_EQ(1, Run(Path("bad.rc") + " -o " + Path("out.cpp")));
  EXPECT_NE(std::string::npos, m_errors.find("bad.rc:4: error: string expected")) << m_errors;
  EXPECT_FALSE(fs::exists(m_dir / "out.cpp"));
}

TEST_F(RcTool, WritesTablesAndDepfileAndLeavesAnUnchangedOutputAlone) {
  Write("ids.h", "#define IDS_A 7\n");
  Write("good.rc", "#include \"ids.h\"\nSTRINGTABLE\nBEGIN\n  IDS_A \"seven\"\nEND\n");
  ASSERT_EQ(0, Run(Path("good.rc") + " -o " + Path("out.cpp") + " --depfile " + Path("out.d"))) << m_errors;
  // 5 is the length of "seven" without its terminator, and 7 shows the include was followed.
  EXPECT_NE(std::string::npos, Read("out.cpp").find("{7, u\"seven\", 5}"));
  EXPECT_NE(std::string::npos, Read("out.d").find("ids.h"));

  const auto before = fs::last_write_time(m_dir / "out.cpp");
  // Without the pause, a rewritten file could carry the same time and pass.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(0, Run(Path("good.rc") + " -o " + Path("out.cpp")));
  EXPECT_EQ(before, fs::last_write_time(m_dir / "out.cpp"));
}

TEST_F(RcTool, BadCommandLineIsAUsageError) {
  EXPECT_EQ(2, Run("--frobnicate"));
  EXPECT_EQ(2, Run(Path("x.rc")));  // no -o
  // Run replaces m_errors, so this sees only the second call's message.
  EXPECT_NE(std::string::npos, m_errors.find("usage:"));
}

}  // namespace
