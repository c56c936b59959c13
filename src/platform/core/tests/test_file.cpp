// CFile over the file system and CMemFile: basics, share modes and the errors callers test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Archive.h"
#include "File.h"
#include "OutputFiles.h"
#include "WinError.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::string(::testing::TempDir()) + "qfileXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

  // A path under the test folder, written with Windows separators to show both are taken.
  CString Path(const char* name, bool backslashes = false) const {
    std::string p = m_dir + "/" + name;
    if (backslashes)
      for (char& c : p)
        if (c == '/') c = '\\';
    return CString::FromUtf8(p);
  }

  std::string m_dir;
};

int OpenCause(const CString& path, UINT flags, LONG* pOsError = nullptr) {
  CFile f;
  CFileException e;
  if (f.Open(path, flags, &e)) return -1;
  if (pOsError) *pOsError = e.m_lOsError;
  return e.m_cause;
}

}  // namespace

TEST_F(FileTest, WriteReadSeekAndLength) {
  const CString path = Path("sub\u00E9.bin");
  {
    CFile f(path, CFile::modeCreate | CFile::modeReadWrite);
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetPosition(), 11u);
    EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 5u);  // short only at the end
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f.Read(buf, 16), 0u);
    f.SeekToBegin();
    EXPECT_EQ(f.Seek(2, CFile::current), 2u);
    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.SeekToEnd(), 4u);
    try {
      f.Seek(-10, CFile::current);
      ADD_FAILURE();
    } catch (CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    f.Close();
    EXPECT_FALSE(f.IsOpen());
  }
  // Names: full path kept, either separator accepted.
  CFile f;
  ASSERT_TRUE(f.Open(Path("sub\u00E9.bin", true), CFile::modeRead));
  EXPECT_TRUE(f.GetFileName() == u"sub\u00E9.bin");
  EXPECT_TRUE(f.GetFileTitle() == u"sub\u00E9");
  EXPECT_TRUE(f.GetFilePath() == Path("sub\u00E9.bin"));
  EXPECT_EQ(f.GetLength(), 4u);
}

TEST_F(FileTest, CreateTruncatesUnlessNoTruncate) {
  const CString path = Path("t.bin");
  { CFile(path, CFile::modeCreate | CFile::modeWrite).Write("abcdef", 6); }
  { CFile f(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite); EXPECT_EQ(f.GetLength(), 6u); }
  { CFile f(path, CFile::modeCreate | CFile::modeWrite); EXPECT_EQ(f.GetLength(), 0u); }
}

TEST_F(FileTest, OpenErrors) {
  LONG os = 0;
  EXPECT_EQ(OpenCause(Path("missing.bin"), CFile::modeRead, &os), CFileException::fileNotFound);
  EXPECT_EQ(os, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenCause(Path("nodir/x.bin"), CFile::modeCreate | CFile::modeWrite, &os), CFileException::badPath);
  EXPECT_EQ(os, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OpenCause(CString::FromUtf8(m_dir), CFile::modeRead), CFileException::accessDenied);
  EXPECT_EQ(OpenCause(CString(), CFile::modeRead), CFileException::fileNotFound);

  if (::geteuid() != 0) {  // root ignores permission bits
    const CString ro = Path("ro.bin");
    { CFile(ro, CFile::modeCreate | CFile::modeWrite); }
    ::chmod(ro.ToUtf8().c_str(), 0444);
    EXPECT_EQ(OpenCause(ro, CFile::modeWrite), CFileException::accessDenied);
  }

  // The throwing constructor carries the same information.
  try {
    CFile f(Path("missing.bin"), CFile::modeRead);
    ADD_FAILURE();
  } catch (CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_TRUE(e.m_strFileName == Path("missing.bin"));
  }
}

// FIFOs, sockets and devices are refused at once, by name, with "not a regular file"; a FIFO without a
// writer would otherwise hold the open for good. (Writing to a device stays possible: see /dev/full.)
TEST_F(FileTest, OnlyRegularFilesOpen) {
  const CString fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.ToUtf8().c_str(), 0600), 0);
  const CString socketPath = Path("sock");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.ToUtf8().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  for (const CString& path : {fifo, socketPath, CString(u"/dev/zero")}) {
    for (UINT flags : {UINT(CFile::modeRead | CFile::shareDenyWrite), UINT(CFile::modeReadWrite), UINT(CFile::modeWrite)}) {
      if (flags == CFile::modeWrite && path == u"/dev/zero") continue;
      CFile f;
      CFileException e;
      EXPECT_FALSE(f.Open(path, flags, &e)) << path;
      WCHAR text[512] = {};
      e.GetErrorMessage(text, 512);
      const CString message(text);
      EXPECT_GE(message.Find(path), 0) << message;
      EXPECT_GE(message.Find(u"not a regular file"), 0) << message;
    }
  }
  ::close(s);
}

// Under strict outputs a file is never written through a link, dangling or not, nor into a device; a
// file written whole goes beside its name and replaces it when closed (Abort leaves the old one).
TEST_F(FileTest, StrictOutputsWriteBesideTheNameAndNeverThroughALink) {
  const std::string victim = m_dir + "/victim", absent = m_dir + "/absent";
  ASSERT_EQ(::close(::open(victim.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (m_dir + "/link").c_str()), 0);
  ASSERT_EQ(::symlink(absent.c_str(), (m_dir + "/dangling").c_str()), 0);
  QSetStrictOutputs(TRUE);
  struct {
    const char* name;
    UINT flags;
  } refused[] = {{"link", CFile::modeCreate | CFile::modeWrite},
                 {"dangling", CFile::modeCreate | CFile::modeWrite},
                 {"link", CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate},
                 {"dangling", CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate}};
  for (const auto& row : refused) {
    CFile f;
    EXPECT_FALSE(f.Open(Path(row.name), row.flags)) << row.name << " " << row.flags;
  }
  CFile device;
  EXPECT_FALSE(device.Open(u"/dev/null", CFile::modeWrite));
  struct stat st {};
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_NE(::access(absent.c_str(), F_OK), 0);
  // Whole files: the old one stands until the new one is closed, and stays when it is dropped.
  CFile first;
  ASSERT_TRUE(first.Open(Path("whole"), CFile::modeCreate | CFile::modeWrite));
  first.Write("old", 3);
  first.Close();
  for (const bool bClose : {false, true}) {
    CFile f;
    ASSERT_TRUE(f.Open(Path("whole"), CFile::modeCreate | CFile::modeWrite));
    f.Write("new!", 4);
    ASSERT_EQ(::stat((m_dir + "/whole").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    if (bClose) f.Close();
    else f.Abort();
    ASSERT_EQ(::stat((m_dir + "/whole").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, bClose ? 4 : 3);
  }
  QSetStrictOutputs(FALSE);
  // Nothing left beside: the folder holds its four names.
  EXPECT_EQ(std::system(("test $(ls -A '" + m_dir + "' | wc -l) -eq 4").c_str()), 0);
}

TEST_F(FileTest, ReadWriteErrors) {
  { CFile(Path("a.bin"), CFile::modeCreate | CFile::modeWrite).Write("x", 1); }
  CFile r(Path("a.bin"), CFile::modeRead | CFile::shareDenyNone);
  try {
    r.Write("y", 1);
    ADD_FAILURE();
  } catch (CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
  }
  if (::access("/dev/full", W_OK) == 0) {
    CFile full(u"/dev/full", CFile::modeWrite | CFile::shareDenyNone);
    try {
      full.Write("z", 1);
      ADD_FAILURE();
    } catch (CFileException& e) {
      EXPECT_EQ(e.m_cause, CFileException::diskFull);
      EXPECT_EQ(e.m_lOsError, ERROR_DISK_FULL);
    }
  }
  CFile closed;
  EXPECT_THROW(closed.Read(nullptr, 1), CFileException);
}

// Share modes through advisory locks: exclusive keeps everyone locking out; deny-write readers
// coexist; a deny-none open takes no lock; a refused open leaves the file's bytes alone.
TEST_F(FileTest, ShareModes) {
  const CString path = Path("s.bin");
  { CFile(path, CFile::modeCreate | CFile::modeWrite).Write("keep", 4); }
  {
    CFile ex(path, CFile::modeReadWrite | CFile::shareExclusive);
    EXPECT_EQ(OpenCause(path, CFile::modeRead | CFile::shareDenyWrite), CFileException::sharingViolation);
    EXPECT_EQ(OpenCause(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive),
              CFileException::sharingViolation);
    EXPECT_EQ(OpenCause(path, CFile::modeRead | CFile::shareDenyNone), -1);
  }
  EXPECT_EQ(CFile(path, CFile::modeRead).GetLength(), 4u);
  {
    CFile r1(path, CFile::modeRead | CFile::shareDenyWrite);
    EXPECT_EQ(OpenCause(path, CFile::modeRead | CFile::shareDenyWrite), -1);
    EXPECT_EQ(OpenCause(path, CFile::modeWrite | CFile::shareDenyWrite), CFileException::sharingViolation);
  }
  EXPECT_EQ(OpenCause(path, CFile::modeWrite | CFile::shareExclusive), -1);
}

TEST_F(FileTest, StatusRenameRemove) {
  const CString a = Path("a.txt"), b = Path("b.txt");
  const std::time_t before = std::time(nullptr);
  { CFile(a, CFile::modeCreate | CFile::modeWrite).Write("12345", 5); }
  CFileStatus st;
  ASSERT_TRUE(CFile::GetStatus(a, st));
  EXPECT_EQ(st.m_size, 5u);
  EXPECT_EQ(st.m_attribute & CFile::directory, 0);
  EXPECT_GE(st.m_mtime.GetTime(), before - 2);
  EXPECT_LE(st.m_mtime.GetTime(), std::time(nullptr) + 2);
  EXPECT_TRUE(st.m_szFullName == a);
  ASSERT_TRUE(CFile::GetStatus(CString::FromUtf8(m_dir), st));
  EXPECT_NE(st.m_attribute & CFile::directory, 0);
  EXPECT_FALSE(CFile::GetStatus(Path("none"), st));

  CFile::Rename(a, b);
  EXPECT_FALSE(CFile::GetStatus(a, st));
  { CFile(a, CFile::modeCreate | CFile::modeWrite); }
  EXPECT_THROW(CFile::Rename(a, b), CFileException);  // never replaces
  CFile::Remove(b);
  try {
    CFile::Remove(b);
    ADD_FAILURE();
  } catch (CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  }
}

// An archive over a real file: the destructor flushes; loading knows the bytes that remain.
TEST_F(FileTest, ArchiveThroughAFile) {
  const CString path = Path("doc.bin");
  {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    ar << CString(u"abc") << static_cast<DWORD>(5);
  }  // no Close: the destructor writes the buffer
  CFile f(path, CFile::modeRead);
  EXPECT_EQ(f.GetLength(), 4u + 6u + 4u);
  CArchive ar(&f, CArchive::load);
  EXPECT_TRUE(ar.m_strFileName == path);
  EXPECT_EQ(ar.GetRemainingBytes(), 14u);
  CString s;
  ar >> s;
  EXPECT_EQ(ar.GetRemainingBytes(), 4u);
  EXPECT_NO_THROW(ar.CheckRemaining(4));
  try {
    ar.CheckRemaining(5);
    ADD_FAILURE();
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    EXPECT_TRUE(e.m_strFileName == path);
  }
}

// A range another open file holds is waited for, not refused: a child holds the whole file for a
// while; the parent's lock returns only once the child closed it, after the child's last write.
TEST_F(FileTest, LockRangeWaitsForTheHolder) {
  const CString path = Path("table.txt");
  {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CFile held(path, CFile::modeReadWrite | CFile::shareDenyNone);
    held.LockRange(0, ~0ULL);
    if (::write(ready[1], "x", 1) != 1) std::_Exit(1);
    ::usleep(300 * 1000);
    held.SeekToEnd();
    held.Write("child\n", 6);
    held.Close();
    std::_Exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  CFile f(path, CFile::modeReadWrite | CFile::shareDenyNone);
  f.LockRange(0, ~0ULL);
  EXPECT_EQ(f.GetLength(), 6u);  // the holder's row is complete before our turn
  f.UnlockRange(0, ~0ULL);
  f.Close();
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(FileExceptionMapping, OsErrorsToCauses) {
  const struct {
    LONG os;
    int cause;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
      {ERROR_PATH_NOT_FOUND, CFileException::badPath},
      {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
      {ERROR_ACCESS_DENIED, CFileException::accessDenied},
      {ERROR_INVALID_HANDLE, CFileException::invalidFile},
      {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
      {ERROR_CANNOT_MAKE, CFileException::directoryFull},
      {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
      {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
      {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
      {ERROR_DISK_FULL, CFileException::diskFull},
      {ERROR_HANDLE_EOF, CFileException::endOfFile},
      {0, CFileException::none},
      {999999, CFileException::genericException},
  };
  for (const auto& c : cases) EXPECT_EQ(CFileException::OsErrorToException(c.os), c.cause) << c.os;
  EXPECT_EQ(CFileException::ErrnoToException(ENOSPC), CFileException::diskFull);
  EXPECT_EQ(CFileException::ErrnoToException(EACCES), CFileException::accessDenied);
  EXPECT_EQ(CFileException::ErrnoToException(EIO), CFileException::hardIO);
}

TEST(MemFile, GrowSeekAndGaps) {
  CMemFile f(16);
  std::string big(1000, 'q');
  f.Write(big.data(), 1000);
  EXPECT_EQ(f.GetLength(), 1000u);
  f.Seek(1010, CFile::begin);
  f.Write("ab", 2);  // the gap reads as zeros
  EXPECT_EQ(f.GetLength(), 1012u);
  f.Seek(998, CFile::begin);
  char buf[20];
  EXPECT_EQ(f.Read(buf, 20), 14u);
  EXPECT_EQ(0, std::memcmp(buf, "qq\0\0\0\0\0\0\0\0\0\0ab", 14));
  EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
  f.SetLength(3);
  EXPECT_EQ(f.GetPosition(), 3u);
  EXPECT_EQ(f.GetLength(), 3u);
  f.SetLength(5);
  f.SeekToBegin();
  EXPECT_EQ(f.Read(buf, 20), 5u);
  EXPECT_EQ(0, std::memcmp(buf, "qqq\0\0", 5));

  BYTE* p = f.Detach();
  EXPECT_EQ(f.GetLength(), 0u);
  std::free(p);
}

TEST(MemFile, AttachedBuffers) {
  // Fixed: the bytes are the file and it cannot grow.
  BYTE fixed[4] = {1, 2, 3, 4};
  {
    CMemFile f(fixed, 4);
    EXPECT_EQ(f.GetLength(), 4u);
    f.Seek(2, CFile::begin);
    f.Write("\x09", 1);
    EXPECT_EQ(fixed[2], 9);
    f.SeekToEnd();
    EXPECT_THROW(f.Write("x", 1), std::bad_alloc);
  }
  // Growable: starts empty; once it outgrows the caller's buffer it moves and leaves it alone.
  BYTE mine[4] = {7, 7, 7, 7};
  CMemFile g(mine, 4, 8);
  EXPECT_EQ(g.GetLength(), 0u);
  g.Write("ab", 2);
  EXPECT_EQ(mine[0], 'a');
  g.Write("cdefgh", 6);
  EXPECT_EQ(mine[3], 7);  // the caller's bytes beyond what fit stay as they were
  EXPECT_EQ(g.GetLength(), 8u);
  EXPECT_EQ(0, std::memcmp(g.GetBuffer(), "abcdefgh", 8));
  std::free(g.Detach());
}
