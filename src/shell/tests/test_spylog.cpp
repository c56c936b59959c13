/*
 * Checks the diagnostic log from single lines up to several processes sharing one file. The
 * fixture freezes the clock, so most tests can compare the whole file byte for byte with a fixed
 * time prefix. The tests on starting a run set file times by hand, because the name and the age of
 * a backup come from them. Locking and redirection are tested in forked children, with pipes
 * fixing the order of steps where it matters. The last tests cover the printer, pixel format, list
 * and system report dumps that go into the same log.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "DateTime.h"
#include "FileSystem.h"
#include "List.h"
#include "ShellTestEnv.h"
#include "SpyLogFile.h"
#include "SpyLogRedirect.h"
#include "Sync.h"

namespace {

// The fields are taken as local time, so the text expected in the log is the same in whatever time
// zone the tests run.
std::int64_t LocalInstant(int y, int mo, int d, int h, int mi, int s) { return CTime(y, mo, d, h, mi, s).GetTime(); }

// This is 24 characters long: 19 for date and time and 5 for the separator. The thread test skips
// that many to reach the message.
const std::string kPrefix = "2026/12/12 19:25:31  =  ";
const std::string kHeader =
    "This file is automatically created by the Quorlands application.\r\n"
    "It will be used only for technical support by Arvelo Quint.\r\n"
    "----------------------------------------------------------------\r\n";

// The access time goes first, as utimensat expects. The two are set apart because a backup is
// named after the access time, while its age is judged by the modification time.
void SetTimes(const std::filesystem::path& p, std::int64_t atime, std::int64_t mtime) {
  struct timespec ts[2] = {{static_cast<time_t>(atime), 0}, {static_cast<time_t>(mtime), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
}

class SpyLogTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const std::int64_t t = LocalInstant(2026, 12, 12, 19, 25, 31);
    // The clock function outlives SetUp, so it holds its own copy of the instant.
    SetSpyLogClock([t] { return t; });
  }
};

}  // namespace

// A line feed at the end of a message is absorbed into the line end and adds no blank line. One
// inside becomes CR LF, and the text after it gets no prefix of its own. An empty message still
// writes a prefixed line.
TEST_F(SpyLogTest, LinesCarryTheTimePrefixAndOneLineEnd) {
  CreateEmptyLog();
  SpyLogWrite(u"ERROR: CFoo::Bar() failed !");
  SpyLogWrite(u"ends with a line feed\n");
  SpyLogWrite(u"");
  SpyLogWrite(u"first\nsecond");
  EXPECT_EQ(LogText(), kPrefix + "ERROR: CFoo::Bar() failed !\r\n" +  //
                           kPrefix + "ends with a line feed\r\n" +     //
                           kPrefix + "\r\n" +                          //
                           kPrefix + "first\r\nsecond\r\n");
}

// Text that may contain a percent sign belongs in SpyLogWrite, where nothing is expanded;
// SpyLogPrintf treats its first argument as a format.
TEST_F(SpyLogTest, PercentIsLiteralInWriteAndADirectiveInPrintf) {
  CreateEmptyLog();
  SpyLogWrite(u"100% sure %d %s");
  SpyLogPrintf(u"WARNING: %s has %d points (%.2f)", u"profile", 12, 0.5);
  EXPECT_EQ(LogText(), kPrefix + "100% sure %d %s\r\n" + kPrefix + "WARNING: profile has 12 points (0.50)\r\n");
}

TEST_F(SpyLogTest, LongMessagesAreWrittenWhole) {
  CreateEmptyLog();
  const std::u16string big(5000, u'x');
  SpyLogPrintf(u"%s|end", CString(big).GetString());
  EXPECT_EQ(LogText(), kPrefix + std::string(5000, 'x') + "|end\r\n");
}

TEST_F(SpyLogTest, CharactersBeyondLatin1BecomeQuestionMarks) {
  CreateEmptyLog();
  // The micro sign and the ringed A fit in one byte each, B5 and C5. The last character takes two
  // UTF-16 units but must give a single question mark, not two.
  SpyLogWrite(u"5 \u00B5m \u00C5 \u20AC \U0001F600");
  EXPECT_EQ(LogText(), kPrefix + "5 \xB5m \xC5 ? ?\r\n");
}

TEST_F(SpyLogTest, TimeThatCannotBeBrokenDownPrintsFailureFields) {
  CreateEmptyLog();
  // The year of this instant is too large for the calendar fields, so the conversion fails. The
  // line must still be written, with zeros for the date and -1 for each time field.
  SetSpyLogClock([] { return INT64_MAX; });
  SpyLogWrite(u"x");
  EXPECT_EQ(LogText(), "0000/00/00 -1:-1:-1  =  x\r\n");
}

TEST_F(SpyLogTest, MissingLogIsCreatedByTheFirstLine) {
  // An arbitrary marker: creating and writing the file makes system calls that could overwrite it,
  // and a caller may log before it reads its own error.
  SetLastError(1234);
  SpyLogWrite(u"first");
  EXPECT_EQ(LogText(), kPrefix + "first\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(LogPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(GetLastError(), 1234u) << "logging must not change the caller's last error";
}

TEST_F(SpyLogTest, LineThatCannotReachTheLogGoesToStandardError) {
  std::vector<CString> debugLines;
  SetDebugOutputSink([&](const CString& s) { debugLines.push_back(s); });
  EnableDebugOutput(TRUE);
  // a temporary folder that cannot exist: its parent is a file
  WriteBytes(m_root / "plain", "x");
  // Nothing can be created below a regular file, not even by the superuser, so this failure does
  // not depend on who runs the tests.
  setenv("TMPDIR", (m_root / "plain" / "tmp").c_str(), 1);
  SetLastError(1234);
  testing::internal::CaptureStderr();
  SpyLogWrite(u"ERROR: kept \u00B5m");
  WriteSystemReport(TSystemReportInfo());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot be opened"), std::string::npos) << err;
  EXPECT_NE(err.find(kPrefix + "ERROR: kept \xB5m\r\n"), std::string::npos) << err;
  EXPECT_NE(err.find("System Configuration:"), std::string::npos) << "the report is not lost either";
  EXPECT_TRUE(debugLines.empty()) << "the debug output mirrors the log only";
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST_F(SpyLogTest, DebugOutputReceivesTheLineExactlyWhenEnabled) {
  CreateEmptyLog();
  std::vector<CString> debugLines;
  SetDebugOutputSink([&](const CString& s) { debugLines.push_back(s); });
  // The sink is already in place here, so the silence comes from the switch and not from a missing
  // receiver.
  SpyLogWrite(u"quiet");
  EXPECT_TRUE(debugLines.empty());
  EnableDebugOutput(TRUE);
  SpyLogWrite(u"loud");
  ASSERT_EQ(debugLines.size(), 1u);
  // The debug line ends in a bare line feed, unlike the CR LF in the file.
  EXPECT_EQ(Utf8(debugLines[0]), kPrefix + "loud\n");
}

TEST_F(SpyLogTest, ConcurrentWritersNeverInterleaveWithinALine) {
  CreateEmptyLog();
  SetSpyLogClock(nullptr);
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // The 300 trailing marks make each line long enough for a split write to show, and the loop
      // below checks that every line still ends with them.
      for (int i = 0; i < kLines; ++i) SpyLogPrintf(u"thread %d line %d %s", t, i, CString(u'#', 300).GetString());
    });
  for (auto& th : threads) th.join();

  const std::string text = LogText();
  // Holds the next line number expected from each thread. The first line of thread 3 must carry 0
  // and raises its entry to 1, so a lost, repeated or swapped line breaks the match.
  std::vector<int> counts(kThreads, 0);
  size_t pos = 0, nLines = 0;
  while (pos < text.size()) {
    const size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(pos, end - pos);
    int t = -1, i = -1;
    // Skips the 24 characters of the time prefix, which keeps its length with the real clock.
    ASSERT_EQ(std::sscanf(line.c_str() + 24, "thread %d line %d", &t, &i), 2) << line;
    EXPECT_EQ(line.substr(line.size() - 300), std::string(300, '#'));
    EXPECT_EQ(counts.at(t), i) << "lines of one thread keep their order";
    ++counts.at(t);
    ++nLines;
    pos = end + 2;
  }
  EXPECT_EQ(nLines, static_cast<size_t>(kThreads * kLines));
}

TEST_F(SpyLogTest, LockIsOneProcessWideRecursiveSection) {
  CCriticalSection& lock = GetSpyLogLock();
  EXPECT_EQ(&lock, &GetSpyLogLock());
  CreateEmptyLog();
  // If the lock did not count repeated entries by its owner, the write below would hang the test.
  lock.Lock();
  SpyLogWrite(u"inside");  // the same thread may log while it holds the lock
  lock.Unlock();
  EXPECT_EQ(LogText(), kPrefix + "inside\r\n");
}

TEST_F(SpyLogTest, PathIsTheTemporaryFolderAndFixedName) {
  EXPECT_EQ(Utf8(GetSpyLogPath()), (TempFolder() / "QuorlandsSpy4.txt").string());
}

// ---- start of a run ------------------------------------------------------------------------------

TEST_F(SpyLogTest, FirstRunWritesTheHeaderWithoutBackup) {
  BackupSpyLog();
  EXPECT_EQ(LogText(), kHeader);
  size_t nFiles = 0;
  // Finding the name at position 0 makes this a prefix test: it counts the log and its backups,
  // but not the lock file, whose name differs after the dot.
  for (const auto& e : std::filesystem::directory_iterator(TempFolder()))
    nFiles += e.is_regular_file() && e.path().filename().string().rfind("QuorlandsSpy4.txt", 0) == 0;
  EXPECT_EQ(nFiles, 1u);
}

TEST_F(SpyLogTest, PreviousLogBecomesABackupNamedAfterItsLastAccess) {
  WriteBytes(LogPath(), "old run\r\n");
  const std::int64_t accessed = LocalInstant(2026, 12, 12, 19, 25, 31);
  // The modification time is a minute earlier, so a name built from it would read 19h 24m 31s and
  // the check below would fail.
  SetTimes(LogPath(), accessed, accessed - 60);
  BackupSpyLog();

  const auto backup = TempFolder() / "QuorlandsSpy4.txt.12-12-2026 @ 19h 25m 31s.tmp";
  ASSERT_TRUE(std::filesystem::exists(backup));
  EXPECT_EQ(ReadBytes(backup), "old run\r\n");
  EXPECT_EQ(LogText(), kHeader + "Backup file: " + backup.string() + "\r\n\r\n");

  // a second start within the same second replaces the backup of that name
  WriteBytes(LogPath(), "newer run\r\n");
  // Rewriting the file has moved its times, so the old access time is put back to make the second
  // backup take the same name.
  SetTimes(LogPath(), accessed, accessed - 30);
  BackupSpyLog();
  EXPECT_EQ(ReadBytes(backup), "newer run\r\n");
}

TEST_F(SpyLogTest, BackupsOlderThanAWeekAreDeletedAtStart) {
  const std::int64_t now = LocalInstant(2026, 12, 12, 19, 25, 31);
  const auto tooOld = TempFolder() / "QuorlandsSpy4.txt.01-12-2026 @ 10h 00m 00s.tmp";
  const auto justKept = TempFolder() / "QuorlandsSpy4.txt.02-12-2026 @ 10h 00m 00s.tmp";
  const auto unrelated = TempFolder() / "other.txt";
  for (const auto& p : {tooOld, justKept, unrelated}) WriteBytes(p, "x");
  // 169 hours is past the limit of 168.
  SetTimes(tooOld, now, now - 169 * 3600);
  // Age counts in whole hours: 168 hours and 59 minutes is still 168, so the file stays. Both
  // names carry dates more than a week old and both access times are current, so the modification
  // time alone decides.
  SetTimes(justKept, now, now - (168 * 3600 + 59 * 60));
  SetTimes(unrelated, now, now - 1000 * 3600);

  // without a previous log nothing is deleted
  BackupSpyLog();
  EXPECT_TRUE(std::filesystem::exists(tooOld));

  // The first call left a log behind, and that is what lets this one clean up. The unrelated file
  // is far older but survives because its name does not match.
  BackupSpyLog();  // now there is a previous log
  EXPECT_FALSE(std::filesystem::exists(tooOld));
  EXPECT_TRUE(std::filesystem::exists(justKept));
  EXPECT_TRUE(std::filesystem::exists(unrelated));
}

TEST_F(SpyLogTest, LogIsNeverWrittenThroughASymbolicLink) {
  const auto target = m_root / "elsewhere.txt";
  WriteBytes(target, "precious");
  std::filesystem::create_symlink(target, LogPath());
  // This link points to a file that does not exist, so opening the lock through it would create
  // the target.
  const auto lockTarget = m_root / "elsewhere.lock";
  std::filesystem::create_symlink(lockTarget, TempFolder() / "QuorlandsSpy4.lock");
  // The output is captured to keep it off the console and is then dropped; only the files matter
  // here.
  testing::internal::CaptureStderr();
  SpyLogWrite(u"attack");
  BackupSpyLog();
  // Logging both before and after the start of a run covers each way the log gets opened.
  SpyLogWrite(u"attack");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadBytes(target), "precious");
  EXPECT_FALSE(std::filesystem::exists(lockTarget)) << "the lock file is not created through a link either";
}

// A log named on the command line is opened like every other output: a FIFO, with a reader or without
// one, is refused at once (without one the open used to wait for ever), so is a link, a regular file
// takes the lines. Each case runs in a child process, since a redirection lasts for the process; a child still
// waiting after a minute is stopped by its alarm and fails the test.
TEST_F(SpyLogTest, RedirectedLogMustBeARegularFile) {
  const auto fifo = m_root / "log-fifo.tmp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto plain = m_root / "log.txt";
  // Returns the raw wait status: exit code 0 when the redirection was accepted and 1 when refused.
  // A child ended by its alarm has not exited normally, so it fails WIFEXITED. Leaving through
  // _exit keeps the child from running the test program's own exit work.
  auto inChild = [](const std::filesystem::path& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(60);
      const BOOL ok = RedirectSpyLog(CString::FromUtf8(path.string()));
      if (ok) SpyLogWrite(u"redirected");
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  };
  // Without O_NONBLOCK this open would itself wait for a writer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int status = inChild(fifo);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a FIFO with a reader: " << status;
  char c;
  EXPECT_LE(::read(reader, &c, 1), 0) << "nothing went into the FIFO";
  ::close(reader);
  // The reader is closed by now, so a plain open for writing would block here.
  status = inChild(fifo);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a FIFO without a reader: " << status;
  status = inChild(m_root);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a folder: " << status;
  status = inChild(plain);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a regular file: " << status;
  EXPECT_NE(ReadBytes(plain).find("redirected"), std::string::npos);
  // A link, to a file or to nothing, is refused: nothing written through it, nothing made where it points.
  const auto linked = m_root / "linked.txt", dangling = m_root / "dangling.txt";
  std::filesystem::create_symlink(plain, linked);
  std::filesystem::create_symlink(m_root / "absent.txt", dangling);
  // The earlier child has already put a line into this file, so its content is kept for comparison
  // instead of being expected empty.
  const std::string before = ReadBytes(plain);
  status = inChild(linked);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a link to a file: " << status;
  EXPECT_EQ(ReadBytes(plain), before);
  status = inChild(dangling);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a dangling link: " << status;
  EXPECT_FALSE(std::filesystem::exists(m_root / "absent.txt"));
}

// Another instance of the program writes the same log: the file work of each (a line, the start of a
// run) holds a lock the other waits for, so no line falls into the gap between the old log and the
// new one.
TEST_F(SpyLogTest, FileWorkHoldsALockOtherProcessesWaitFor) {
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 0;
    {
      // The child reports h while it holds the lock, then waits for g before the scope ends. It
      // sends r only after the scope has closed, so the parent never has to guess when the lock is
      // free.
      CSpyLogLockScope lock;
      (void)!::write(toParent[1], "h", 1);
      (void)!::read(toChild[0], &c, 1);
    }
    (void)!::write(toParent[1], "r", 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  // A flock belongs to the open file description, so this separate open competes with the child's
  // lock as another program would.
  const int fd = ::open((TempFolder() / "QuorlandsSpy4.lock").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes the attempt fail at once; without it the parent would wait for a child that is
  // itself waiting for the parent.
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "held by the other process";
  ASSERT_EQ(::write(toChild[1], "g", 1), 1);
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "released with the scope";
  ::close(fd);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SpyLogTest, NoLineOfAnotherProcessIsLostWhileTheLogIsStartedAgain) {
  SetSpyLogClock(nullptr);
  BackupSpyLog();
  constexpr int kLines = 2000;
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kLines; ++i) {
      SpyLogPrintf(u"other %d", i);
      if (i == kLines / 4) (void)!::write(started[1], "s", 1);
    }
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(started[0], &c, 1), 1);
  // the backup is named after the second of the log's last access: one start only, so that no
  // backup replaces another
  BackupSpyLog();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Collects the distinct line numbers from the log and its backup together, since each line may
  // have landed in either. One lost line leaves fewer than 2000.
  std::set<int> seen;
  for (const auto& e : std::filesystem::directory_iterator(TempFolder())) {
    if (e.path().filename().string().rfind("QuorlandsSpy4.txt", 0) != 0) continue;
    std::istringstream in(ReadBytes(e.path()));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("  =  other ");
      // The text searched for is 11 characters long, so this points at the first digit; atoi stops
      // at the carriage return that getline leaves in place.
      if (at != std::string::npos) seen.insert(std::atoi(line.c_str() + at + 11));
    }
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kLines));
}

// ---- dumps and report ----------------------------------------------------------------------------

namespace {
struct TFakeDevMode {
  WCHAR dmDeviceName[32];
  WORD dmDriverVersion;
  short dmOrientation;
  short dmPaperSize;
};
// The pixel format test fills this by position, so moving a member would silently shift the values
// after it.
struct TFakePixelFormat {
  BYTE iPixelType, iLayerType, cAlphaBits, cAlphaShift, cRedBits, cRedShift, cGreenBits, cGreenShift, cBlueBits,
      cBlueShift, cAuxBuffers;
  DWORD dwFlags;
};
}  // namespace

TEST_F(SpyLogTest, PrinterDumpWritesFourInfoLines) {
  CreateEmptyLog();
  // The zero fill also ends the device name, since the copy below brings no terminator.
  TFakeDevMode dm{};
  const std::u16string name = u"Office Printer";
  std::copy(name.begin(), name.end(), dm.dmDeviceName);
  // 0x401 is 4 * 256 + 1, printed in decimal as 1025 and not split into major and minor parts.
  dm.dmDriverVersion = 0x401;
  dm.dmOrientation = 2;
  dm.dmPaperSize = 9;
  LogPrinterInfo(dm);
  EXPECT_EQ(LogText(), kPrefix + "INFOS: Device name: Office Printer.\r\n" + kPrefix +
                           "INFOS: Driver version: 1025.\r\n" + kPrefix + "INFOS: Page Orientation: landscape.\r\n" +
                           kPrefix + "INFOS: Paper type: A4 sheet, 210- by 297-millimeters.\r\n");
  EXPECT_EQ(GetPaperSizeName(41), CString(u"German Legal Fanfold, 8 \u00BD- by 13-inches"));
  EXPECT_EQ(GetPaperSizeName(99), CString(u"unknown paper size"));
}

TEST_F(SpyLogTest, PixelFormatDumpListsValuesThenSetFlagsInOrder) {
  CreateEmptyLog();
  // The fourth value is the alpha shift of 24. The flags set double buffering, drawing to a window
  // and OpenGL, and leave the stereo bit 0x2 clear. The dump lists double buffering last although
  // it is the lowest bit, so its order is not that of the bits.
  TFakePixelFormat pfd{0, 0, 8, 24, 8, 16, 8, 8, 8, 0, 0, 0x1 | 0x4 | 0x20};
  LogPixelFormat(pfd, u"INFOS: Pixel format 007,");
  const std::string text = LogText();
  EXPECT_NE(text.find(kPrefix + "INFOS: Pixel format 007, AlphaShift = 24\r\n"), std::string::npos);
  const size_t window = text.find("PFD_DRAW_TO_WINDOW"), opengl = text.find("PFD_SUPPORT_OPENGL"),
               dbl = text.find("PFD_DOUBLEBUFFER");
  ASSERT_NE(window, std::string::npos);
  EXPECT_LT(window, opengl);
  EXPECT_LT(opengl, dbl);
  EXPECT_EQ(text.find("PFD_STEREO"), std::string::npos);
}

TEST_F(SpyLogTest, StringListIsLoggedInOrder) {
  CreateEmptyLog();
  CStringList list;
  list.AddTail(u"a");
  list.AddTail(u"b");
  LogStringList(list, u"item %s");
  EXPECT_EQ(LogText(), kPrefix + "item a\r\n" + kPrefix + "item b\r\n");
}

TEST_F(SpyLogTest, SystemReportAppendsItsSections) {
  CreateEmptyLog();
  SpyLogWrite(u"before");
  // Fields not set below keep their initial values; the file, company, description and file
  // version lines then read <unknown>.
  TSystemReportInfo info;
  info.nOSVersionCode = 6;
  info.strVersionText = u"Quorlands";
  info.strFullVersion = u"4.1.2.4335";
  info.strCommandLine = u"/DEBUG file.qrl";
  info.bNormalUserMode = FALSE;
  // Selects the inches wording expected below, which comes from the shared preferences and not
  // from the report structure.
  GetNumbersPrefs().m_bMetricSystem = 0;
  WriteSystemReport(info);
  const std::string text = LogText();
  const std::string rule = "----------------------------------------------------------------\r\n";
  // The earlier line must still stand at the very start, which shows that the report appends and
  // does not begin a new file.
  EXPECT_EQ(text.find(kPrefix + "before\r\n"), 0u);
  // Each entry must appear as one unbroken block, but the order of the blocks among themselves is
  // not checked.
  for (const std::string& line :
       {rule + "          System Configuration:\r\n" + rule + kPrefix + "Launching application.\r\n" +
            "OS Version: Windows XP.\r\n",
        std::string("UNICODE version\r\nUser mode: Production (limited access).\r\n"
                    "Using Imperial system (inches).\r\nLanguage used in Quorlands: English\r\n"),
        std::string("Quorlands 4.1.2.4335\r\n"), rule + "cmdLine = /DEBUG file.qrl\r\n" + rule,
        std::string("File: <unknown>\r\nCompany: <unknown>\r\nDescription: <unknown>\r\nFile version: <unknown>\r\n"),
        std::string("Color resolution: unable to gather informations\r\n")})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}
