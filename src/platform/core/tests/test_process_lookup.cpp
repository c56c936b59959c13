// Lookup of the processes and windows of started programs: a live child is found, an ended one is
// not, and an id that now names another process gets no close request.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessLookup.h"

namespace {

// Private copies of the sleep program, so that no other process on the machine runs the same file:
// "qsleep" and "myqsleep" (whose name ends with the other's).
struct ProgramCopies {
  std::filesystem::path dir;
  CString plain, longer;
  ProgramCopies() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qproc-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    dir = tmpl;
    std::filesystem::copy_file("/bin/sleep", dir / "qsleep");
    std::filesystem::copy_file("/bin/sleep", dir / "myqsleep");
    plain = CString::FromUtf8((dir / "qsleep").string());
    longer = CString::FromUtf8((dir / "myqsleep").string());
  }
  ~ProgramCopies() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// Answers a window for every id it is asked about and records close requests.
class FakeWindows : public IProcessWindowLookup {
 public:
  HWND FindTopLevelWindowOfProcess(DWORD nProcessId) override {
    asked.push_back(nProcessId);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + nProcessId));
  }
  BOOL PostCloseRequest(HWND hWnd) override {
    closed.push_back(hWnd);
    return TRUE;
  }
  std::vector<DWORD> asked;
  std::vector<HWND> closed;
};

struct LookupScope {
  explicit LookupScope(IProcessWindowLookup* p) { SetProcessWindowLookup(p); }
  ~LookupScope() { SetProcessWindowLookup(nullptr); }
};

TEST(ProcessLookup, ChildFoundWhileRunningNotAfter) {
  ProgramCopies copies;
  ASSERT_FALSE(copies.plain.IsEmpty());
  const CString resolved = ResolveProgramPath(copies.longer);
  ASSERT_FALSE(resolved.IsEmpty());
  EXPECT_EQ(CountProcessesByExePath(copies.longer), 0);

  CChildProcess child;
  ASSERT_TRUE(child.Start(copies.longer, {u"30"}));
  EXPECT_FALSE(child.Start(copies.longer, {u"30"}));  // one child per holder
  ASSERT_TRUE(child.IsRunning());
  const DWORD pid = child.GetRunningProcessId();
  ASSERT_NE(pid, 0u);
  const auto ids = ListProcessIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), pid), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<DWORD>(getpid())), ids.end());

  // The exec may not have happened yet right after the start.
  for (int k = 0; k < 200 && child.GetExePath() != resolved; ++k) usleep(5000);
  EXPECT_EQ(child.GetExePath(), resolved);
  EXPECT_EQ(GetProcessExePath(pid), resolved);
  EXPECT_EQ(CountProcessesByExePath(copies.longer), 1);
  EXPECT_EQ(CountProcessesByExePath(copies.plain), 0);  // its name is only the end of the other's

  FakeWindows windows;
  LookupScope scope(&windows);
  EXPECT_NE(GetTopLevelWindowOfProcess(child), nullptr);
  EXPECT_TRUE(CloseTopLevelWindowOfProcess(child));
  EXPECT_EQ(windows.closed.size(), 1u);

  ASSERT_TRUE(child.Terminate());
  ASSERT_TRUE(child.Wait(10000));
  EXPECT_FALSE(child.IsRunning());
  EXPECT_EQ(child.GetRunningProcessId(), 0u);
  EXPECT_TRUE(child.GetExePath().IsEmpty());
  EXPECT_EQ(CountProcessesByExePath(copies.longer), 0);

  // The id may now name any process: the ended child asks for no window and closes nothing.
  windows.asked.clear();
  EXPECT_EQ(GetTopLevelWindowOfProcess(child), nullptr);
  EXPECT_FALSE(CloseTopLevelWindowOfProcess(child));
  EXPECT_TRUE(windows.asked.empty());
  EXPECT_EQ(windows.closed.size(), 1u);
}

TEST(ProcessLookup, EndedButNotYetReapedChildIsNotRunning) {
  // The id of an ended child that nobody reaped is still reserved, yet it must not count as running.
  CChildProcess child;
  ASSERT_TRUE(child.Start(u"/bin/true", {}));
  for (int k = 0; k < 400 && child.IsRunning(); ++k) usleep(5000);
  EXPECT_FALSE(child.IsRunning());
  EXPECT_TRUE(child.GetExePath().IsEmpty());
  FakeWindows windows;
  LookupScope scope(&windows);
  EXPECT_FALSE(CloseTopLevelWindowOfProcess(child));
  EXPECT_TRUE(windows.closed.empty());
  EXPECT_TRUE(child.Wait(1000));
}

TEST(ProcessLookup, ChildLetGoWhileRunningIsReapedWhenItEnds) {
  // A program started and forgotten (an add-on that is not closed with the document) must not stay a
  // zombie once it ends.
  pid_t pid = 0;
  {
    CChildProcess child;
    ASSERT_TRUE(child.Start(u"/bin/sleep", {u"0.2"}));
    pid = static_cast<pid_t>(child.GetRunningProcessId());
    ASSERT_GT(pid, 0);
  }
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  for (int k = 0; k < 400 && std::filesystem::exists(stat); ++k) usleep(10000);
  EXPECT_FALSE(std::filesystem::exists(stat));
}

TEST(ProcessLookup, WholePathsOnly) {
  // A program of the same name elsewhere, a name alone, or a missing file is not this program.
  EXPECT_EQ(CountProcessesByExePath(u"sleep"), 0);
  EXPECT_EQ(CountProcessesByExePath(u"/no/such/dir/sleep"), 0);
  EXPECT_EQ(CountProcessesByExePath(u""), 0);
  CChildProcess none;
  EXPECT_FALSE(none.Start(u"/no/such/program", {}));
  EXPECT_FALSE(none.IsRunning());
  EXPECT_EQ(GetTopLevelWindowOfProcess(none), nullptr);
  // The calling program counts itself by its own path.
  EXPECT_GE(CountProcessesByExePath(GetProcessExePath(static_cast<DWORD>(getpid()))), 1);
}

// A script runs as its interpreter (/proc/PID/exe is the shell), so it is found by the interpreter's
// first argument that is no option: given whole, relative to the process's folder, through a link, or
// behind an option. A copy of the script under another name, another program given the script as its
// argument, and a script that is no longer running are not it.
TEST(ProcessLookup, ScriptFoundThroughItsInterpreter) {
  ProgramCopies copies;
  ASSERT_FALSE(copies.dir.empty());
  const std::filesystem::path script = copies.dir / "addon.sh";
  const std::filesystem::path other = copies.dir / "myaddon.sh";
  for (const auto& p : {script, other}) {
    std::ofstream(p, std::ios::binary) << "#!/bin/sh\nwhile :; do sleep 0.1; done\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  }
  std::filesystem::create_symlink(script, copies.dir / "link.sh");
  const CString path = CString::FromUtf8(script.string());
  const CString otherPath = CString::FromUtf8(other.string());
  ASSERT_EQ(CountProcessesByExePath(path), 0);
  // A named pipe given as the program is not opened to look for "#!" (that would wait for a writer).
  const std::filesystem::path pipe = copies.dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(CountProcessesByExePath(CString::FromUtf8(pipe.string())), 0);

  struct Case {
    const char* what;
    CString program;
    std::vector<CString> arguments;
    int expected;
  };
  const CString dir = CString::FromUtf8(copies.dir.string());
  const Case cases[] = {
      {"started itself", path, {}, 1},
      {"shell with an option and the script", u"/bin/sh", {u"-e", path}, 1},
      {"through a link", u"/bin/sh", {dir + u"/link.sh"}, 1},
      {"relative to the shell's folder", u"/bin/sh", {u"-c", u"cd \"$0\" && exec /bin/sh ./addon.sh", dir}, 1},
      {"another program reading it", u"/usr/bin/tail", {u"-f", u"-n", u"0", path}, 0},
      {"the other script", otherPath, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CChildProcess child;
    ASSERT_TRUE(child.Start(c.program, c.arguments));
    int n = -2;
    // The exec of the interpreter may not have happened yet right after the start.
    for (int k = 0; k < 400 && (n = CountProcessesByExePath(path)) != c.expected; ++k) usleep(5000);
    if (c.expected == 0) {
      usleep(100000);
      n = CountProcessesByExePath(path);
    }
    EXPECT_EQ(n, c.expected);
    ASSERT_TRUE(child.Terminate());
    ASSERT_TRUE(child.Wait(10000));
    EXPECT_EQ(CountProcessesByExePath(path), 0);
  }
}

}  // namespace
