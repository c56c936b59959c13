// Paths, the private temporary folder, file and folder calls, last-error mapping, message texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <cstdlib>
#include <thread>

#include "FileSystem.h"
#include "TempFolder.h"
#include "test_system_util.h"

using systest::ReadFileBytes;
using systest::ScopedEnv;
using systest::ScratchDir;
using systest::WriteFileBytes;

namespace {

CString W(const std::string& utf8) { return CString::FromUtf8(utf8); }

// Uses lstat, so a link would report itself and not its target. The result holds the type bits as
// well, so callers mask it with 0777 or pass it to S_ISDIR.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

}  // namespace

TEST(SystemPaths, NativeFormUsesSlashAndUtf8) {
  EXPECT_EQ(QPathToNative(u"C\\data\\sub/x.qrl"), "C/data/sub/x.qrl");
  EXPECT_EQ(QPathToNative(u"/tmp/\u00e9t\u00e9\\f"), "/tmp/\xc3\xa9t\xc3\xa9/f");
  // A null path is accepted and gives an empty one.
  EXPECT_EQ(QPathToNative(nullptr), "");
  EXPECT_EQ(QPathFromNative("/a/\xc3\xa9"), CString(u"/a/\u00e9"));
}

// A name the file system holds comes back whole from the program's text, whatever its bytes: no UTF-8
// (Latin-1, a lone 0xFF, overlong or surrogate forms, a cut sequence), a backslash that is no separator.
TEST(SystemPaths, EveryNativeNameComesBackWhole) {
  // Beyond the forms named above, the list has a value past U+10FFFF (F4 90 80 80), lead bytes
  // that UTF-8 does not have (F5, F8), and valid text such as the control character U+0085 (C2
  // 85), which must survive too.
  for (const std::string name : {"/d/caf\xe9.sdf", "/d/\xff", "/d/a\\b.sdf", "/d/\xc0\x80", "/d/\xed\xa0\x80",
                                 "/d/\xe6\x97", "/d/\xf0\x9f\x98\x80\xc3\xa9", "/d/\xf4\x90\x80\x80", "/d/\xc2\x85",
                                 "/d/\xf5\x80\x80", "/d/\xf8\x88\x80\x80\x80", "/d/\xff\xbf\xbf"}) {
    EXPECT_EQ(QPathToNative(QPathFromNative(name)), name) << name;
  }
  // Bytes that are text come as that text; the others as themselves, apart from any text.
  EXPECT_EQ(QPathFromNative("\xf0\x9f\x98\x80"), CString(u"\U0001F600"));
  // If a lone E9 were read as Latin-1, two different files would get the same name in the program.
  // The same holds for a backslash inside a name and a real separator.
  EXPECT_NE(QPathFromNative("caf\xe9"), QPathFromNative("caf\xc3\xa9"));
  EXPECT_NE(QPathFromNative("a\\b"), QPathFromNative("a/b"));
}

// ---- the private temporary folder ----------------------------------------------------------------

class SystemTempFolder : public ::testing::Test {
 protected:
  // The framework builds a new fixture for each test, so no test sees folders made by another.
  ScratchDir m_dir;
};

TEST_F(SystemTempFolder, CreatesMissingFolderPrivateAndEndsWithSlash) {
  const std::string folder = m_dir.native("tmp");
  // The folder is looked up through TMPDIR, so the variable must be set before the call and stay
  // set while the test uses the folder.
  ScopedEnv env("TMPDIR", folder.c_str());
  WCHAR buf[MAX_PATH];
  const DWORD n = GetTempPath(MAX_PATH, buf);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(CString(buf), W(folder + "/"));
  // On success the count leaves out the terminator, while the size asked for by a short buffer
  // below includes it. A path of 20 characters gives 20 here and 21 there.
  EXPECT_EQ(n, static_cast<DWORD>(CString(buf).GetLength()));
  EXPECT_EQ(ModeOf(folder) & 0777, 0700u);
  EXPECT_TRUE(S_ISDIR(ModeOf(folder)));

  // A short buffer gets the size needed, terminator included, and is left alone.
  WCHAR small[4] = {u'x', 0, 0, 0};
  EXPECT_EQ(GetTempPath(4, small), n + 1);
  EXPECT_EQ(small[0], u'x');
  EXPECT_EQ(QGetTempFolder(), CString(buf));
}

TEST_F(SystemTempFolder, RefusesUnsafeFolders) {
  const std::string real = m_dir.native("real");
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  const std::string link = m_dir.native("link");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  const std::string file = m_dir.native("file");
  WriteFileBytes(file, "x");
  const std::string open = m_dir.native("open");
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // A separate chmod is needed because the umask filters the mode given to mkdir: with umask 022,
  // 0777 would become 0755 and the case would test nothing.
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);  // writable by others, no sticky bit

  struct Case {
    std::string path;
    DWORD error;
  };
  // The link is refused although it leads to a private folder of our own. In the last case the
  // parent is missing as well: a missing last level is created, as the test above shows, but not a
  // whole chain.
  const Case cases[] = {
      {link, ERROR_ACCESS_DENIED},
      {file, ERROR_DIRECTORY},
      {open, ERROR_ACCESS_DENIED},
      {m_dir.native("missing/deeper"), ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    ScopedEnv env("TMPDIR", c.path.c_str());
    WCHAR buf[MAX_PATH] = {};
    // Clears the code left by the previous case, so the one checked below comes from this call.
    SetLastError(0);
    EXPECT_EQ(GetTempPath(MAX_PATH, buf), 0u) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
    // The CString form reports the same refusal as an empty string.
    EXPECT_TRUE(QGetTempFolder().IsEmpty()) << c.path;
  }
  // The refused folder is left as it was.
  EXPECT_EQ(ModeOf(open) & 0777, 0777u);
}

TEST_F(SystemTempFolder, ForeignOwnerRefusedButSharedStickyFolderGetsPrivateSubfolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  // It only has to differ from root's uid 0. chown takes a bare number, so no such account needs
  // to exist.
  const uid_t other = 54321;
  const std::string foreign = m_dir.native("foreign");
  ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
  ASSERT_EQ(::chown(foreign.c_str(), other, other), 0);
  {
    // The inner block ends this setting of TMPDIR before the shared folder is tried.
    ScopedEnv env("TMPDIR", foreign.c_str());
    EXPECT_TRUE(QGetTempFolder().IsEmpty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }

  const std::string shared = m_dir.native("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  // The sticky bit is what makes a folder open to all acceptable: in it, other users cannot rename
  // or remove an entry they do not own. Without the bit, the same mode is refused in the test
  // above.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(shared.c_str(), other, other), 0);
  ScopedEnv env("TMPDIR", shared.c_str());
  // The subfolder's name ends in the effective uid, so for root, the one user who gets this far,
  // it ends in -0.
  const std::string own = shared + "/quorlands-" + std::to_string(::geteuid());
  EXPECT_EQ(QGetTempFolder(), W(own + "/"));
  EXPECT_EQ(ModeOf(own) & 0777, 0700u);

  // The usual name was free, so no substitute is in use and the answer is empty.
  EXPECT_TRUE(QGetTempFolderSubstitute().IsEmpty());
}

// Another user (or our own slip) holds the usual name in the shared folder first: the program runs in a
// private folder of its own beside it, the same one for the whole run and for the next run, and a
// controlling process finds it by the documented rule.
TEST_F(SystemTempFolder, HostileSquattedPrivateFolderGetsASubstitute) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const uid_t other = 54321;
  const std::string shared = m_dir.native("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(shared.c_str(), other, other), 0);
  ScopedEnv env("TMPDIR", shared.c_str());
  const std::string own = shared + "/quorlands-" + std::to_string(::geteuid());

  // One way the usual name can be taken: the exact permissions it ends up with, whether it is
  // given to the other user, and whether it is a plain file instead of a folder.
  struct Squat {
    const char* what;
    mode_t mode;
    bool foreign;
    bool file;
  };
  // The third entry belongs to us, yet its 0755 lets others read it. It is passed over like the
  // foreign ones and not tightened in place.
  const Squat squats[] = {{"another user's folder", 0700, true, false},
                          {"another user's open folder", 0777, true, false},
                          {"our own folder open to reading", 0755, false, false},
                          {"a file", 0600, true, true}};
  for (const Squat& q : squats) {
    SCOPED_TRACE(q.what);
    // Removes the squatted name, the decoy and the last round's substitute, so each round begins
    // with an empty shared folder. The shell expands the star, and with -f a pattern that matches
    // nothing still returns 0 in the first round.
    ASSERT_EQ(std::system(("rm -rf " + shared + "/quorlands-*").c_str()), 0);
    if (q.file)
      WriteFileBytes(own, "x");
    else
      ASSERT_EQ(::mkdir(own.c_str(), q.mode), 0);
    // Sets the exact mode, which mkdir leaves to the umask and WriteFileBytes is not told at all.
    ASSERT_EQ(::chmod(own.c_str(), q.mode), 0);
    if (q.foreign) ASSERT_EQ(::chown(own.c_str(), other, other), 0);
    // A decoy of the squatter's with the substitute's form is passed over.
    const std::string decoy = own + "-000000";
    // Form and 0700 mode are right and the owner alone is wrong, so this shows that ownership is
    // checked and not just the name.
    ASSERT_EQ(::mkdir(decoy.c_str(), 0700), 0);
    ASSERT_EQ(::chown(decoy.c_str(), other, other), 0);

    const CString folder = QGetTempFolder();
    ASSERT_FALSE(folder.IsEmpty());
    const std::string native = QPathToNative(folder);
    // rfind with start 0 can match only at the beginning, which makes this a "starts with" test.
    EXPECT_EQ(native.rfind(own + "-", 0), 0u) << native;
    EXPECT_NE(native, decoy + "/");
    EXPECT_EQ(ModeOf(native) & 0777, 0700u);
    struct stat st;
    ASSERT_EQ(::lstat(native.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    CString usual;
    // Returns the substitute in use and hands back, through the pointer, the usual name it stands
    // in for. A caller can report both.
    EXPECT_EQ(QGetTempFolderSubstitute(&usual), folder);
    EXPECT_EQ(usual, W(own + "/"));

    // Files go there, and the same folder answers every later call.
    const int fd = QOpenPrivateTempFile(u"QuorlandsSpy4.txt", O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(QIsInPrivateTempFolder(native + "QuorlandsSpy4.txt"));
    // The pick is kept between calls. A new folder each time would scatter the files of one run.
    EXPECT_EQ(QGetTempFolder(), folder);
    // The squatted name is left as it was.
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    // The squatted entry is neither repaired nor removed, even when it is our own.
    EXPECT_EQ(st.st_mode & 0777, q.mode);
  }

  // A later run (a fresh pick, as a controller looks) takes the substitute already there: the first by
  // name of our own 0700 quorlands-<uid>-* folders.
  const std::string earlier = own + "-000001";
  ASSERT_EQ(::mkdir(earlier.c_str(), 0700), 0);
  // The inner call must still answer the folder kept from the last round. If it switched to the
  // -000001 folder, rm would delete that one and the check below would fail. With the kept folder
  // gone, the next call has to pick afresh.
  ASSERT_EQ(std::system(("rm -rf " + QPathToNative(QGetTempFolder())).c_str()), 0);
  // The usual name is still held by the file of the last round, and the -000000 decoy still
  // belongs to the other user, so -000001 is the first that qualifies.
  EXPECT_EQ(QGetTempFolder(), W(earlier + "/"));
}

TEST_F(SystemTempFolder, FixedNamesAreNotFollowedThroughLinks) {
  const std::string folder = m_dir.native("tmp");
  ScopedEnv env("TMPDIR", folder.c_str());
  // This call creates the folder, which must exist before the link is planted in it below.
  ASSERT_FALSE(QGetTempFolder().IsEmpty());

  // Returns a plain descriptor that the caller must close, or -1 with the last error set.
  const int fd = QOpenPrivateTempFile(u"QuorlandsSpy4.txt", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "log", 3), 3);
  ::close(fd);
  EXPECT_EQ(ReadFileBytes(folder + "/QuorlandsSpy4.txt"), "log");
  EXPECT_TRUE(QIsInPrivateTempFolder(folder + "/QuorlandsSpy4.txt"));
  EXPECT_FALSE(QIsInPrivateTempFolder(m_dir.native("elsewhere.txt")));

  const std::string victim = m_dir.native("victim");
  WriteFileBytes(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), (folder + "/Murelith_in.log").c_str()), 0);
  // Had the link been followed, O_TRUNC would have emptied the victim, so its content is read back
  // below. The error is the one the errno table further down gives for ELOOP.
  EXPECT_EQ(QOpenPrivateTempFile(u"Murelith_in.log", O_WRONLY | O_CREAT | O_TRUNC), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadFileBytes(victim), "precious");

  // The name may not climb out of the folder even halfway: a/../../b comes to ../b, one level
  // above. Absolute and empty names are refused with the same code.
  for (const char16_t* bad : {u"../escape", u"a/../../b", u"/abs", u"..", u""}) {
    EXPECT_EQ(QOpenPrivateTempFile(bad, O_WRONLY | O_CREAT), -1) << CString(bad).ToUtf8();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  }
}

TEST_F(SystemTempFolder, ReplacedFilesAreWholeAndLinksAtTheirNameAreReplaced) {
  const std::string folder = m_dir.native("tmp");
  ScopedEnv env("TMPDIR", folder.c_str());
  ASSERT_FALSE(QGetTempFolder().IsEmpty());
  // The length is a count of bytes and is passed explicitly, so no terminator reaches the file.
  ASSERT_TRUE(QReplacePrivateTempFile(u"status.log", "first\n", 6));
  ASSERT_TRUE(QReplacePrivateTempFile(u"status.log", "second", 6));
  EXPECT_EQ(ReadFileBytes(folder + "/status.log"), "second");

  // A link planted at the name is replaced by the file; its target stays as it was.
  const std::string victim = m_dir.native("victim");
  WriteFileBytes(victim, "precious");
  ASSERT_EQ(::symlink(victim.c_str(), (folder + "/answer.log").c_str()), 0);
  // Here a link at the name is no error, unlike in QOpenPrivateTempFile: the name gets a new file,
  // and nothing is written through the link.
  ASSERT_TRUE(QReplacePrivateTempFile(u"answer.log", "ok", 2));
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  struct stat st {};
  // lstat looks at the name itself. With stat, a link that was still there would also pass as a
  // regular file.
  ASSERT_EQ(::lstat((folder + "/answer.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFileBytes(folder + "/answer.log"), "ok");

  // Without replacing, a file at the name stays.
  EXPECT_FALSE(QReplacePrivateTempFile(u"status.log", "third", 5, FALSE));
  // The code is ERROR_FILE_EXISTS, not the ERROR_ALREADY_EXISTS that a plain EEXIST maps to.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadFileBytes(folder + "/status.log"), "second");

  for (const char16_t* bad : {u"../escape", u"/abs", u""}) {
    EXPECT_FALSE(QReplacePrivateTempFile(bad, "x", 1)) << CString(bad).ToUtf8();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  }
  // Nothing but the two files is left behind.
  int n = 0;
  // Counts status.log and answer.log. A work file left by a replacement, or by one of the refused
  // calls, would raise the number.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  EXPECT_EQ(n, 2);
}

// ---- last error ----------------------------------------------------------------------------------

TEST(SystemLastError, ErrnoMapsToWin32Codes) {
  ScratchDir dir;
  struct Case {
    int err;
    DWORD code;
  };
  // Several errno values share one code, so the mapping cannot be reversed: EACCES, EPERM and
  // ELOOP all become ERROR_ACCESS_DENIED.
  const Case cases[] = {
      {0, ERROR_SUCCESS},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {ELOOP, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EBADF, ERROR_INVALID_HANDLE},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EXDEV, ERROR_NOT_SAME_DEVICE},
      {ETXTBSY, ERROR_SHARING_VIOLATION},
      {EAGAIN, ERROR_LOCK_VIOLATION},
      {EFBIG, ERROR_FILE_TOO_LARGE},
      {EIO, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) EXPECT_EQ(QWin32ErrorFromErrno(c.err), c.code) << "errno " << c.err;

  // ENOENT depends on whether the folder of the path exists; EEXIST on what the call reports.
  EXPECT_EQ(QWin32ErrorFromErrno(ENOENT, dir.native("nofile")), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The folder nodir does not exist, so the path is at fault. With an existing folder and a
  // missing file the answer is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(QWin32ErrorFromErrno(ENOENT, dir.native("nodir/nofile")), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The third argument replaces the default code for EEXIST, because Win32 calls differ in which
  // of the two they report.
  EXPECT_EQ(QWin32ErrorFromErrno(EEXIST, "", ERROR_FILE_EXISTS), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // Stores the mapped code as the last error and also returns it.
  EXPECT_EQ(QSetLastErrorFromErrno(ENOSPC), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

TEST(SystemLastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  // Starts at a value that is not success, so the check fails if the thread never stores anything.
  DWORD seen = 12345;
  // The thread is joined before its result is read, so seen needs no lock. A new thread starts
  // with ERROR_SUCCESS, and what it sets stays its own.
  std::thread([&] {
    seen = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  }).join();
  EXPECT_EQ(seen, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// ---- messages ------------------------------------------------------------------------------------

namespace {
// FormatMessage takes its inserts as a pointer to a va_list, which only a variadic function can
// build. The format text itself goes in as the source argument.
DWORD FormatFromString(WCHAR* buf, DWORD size, const WCHAR* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_STRING, fmt, 0, 0, buf, size, &args);
  va_end(args);
  return n;
}
}  // namespace

TEST(SystemMessages, SystemTextsAsWin32GivesThem) {
  WCHAR buf[1024];
  const DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, 1024, nullptr);
  // The system texts end in a line break, and the returned count includes it.
  // QFormatSystemMessage, checked next, gives the same texts without the break.
  EXPECT_EQ(CString(buf), CString(u"The system cannot find the file specified.\r\n"));
  EXPECT_EQ(n, static_cast<DWORD>(CString(buf).GetLength()));

  EXPECT_EQ(QFormatSystemMessage(ERROR_ACCESS_DENIED), CString(u"Access is denied."));
  EXPECT_EQ(QFormatSystemMessage(ERROR_ALREADY_EXISTS), CString(u"Cannot create a file when that file already exists."));
  EXPECT_EQ(QFormatSystemMessage(ERROR_DISK_FULL), CString(u"There is not enough space on the disk."));
  // An unknown code still gets a readable text, with the number as eight hex digits. FormatMessage
  // itself fails for unknown codes, as the next test shows.
  EXPECT_EQ(QFormatSystemMessage(0xDEAD), CString(u"Unknown error 0x0000DEAD."));

  WCHAR* allocated = nullptr;
  // With the allocate flag the buffer argument carries the address of a pointer, hence the cast,
  // and the size 0 is only a minimum. The text then belongs to the caller, who frees it with
  // LocalFree.
  ASSERT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_DIR_NOT_EMPTY, 0,
                          reinterpret_cast<LPTSTR>(&allocated), 0, nullptr),
            0u);
  EXPECT_EQ(CString(allocated), CString(u"The directory is not empty.\r\n"));
  LocalFree(allocated);

  // The width flag folds the line break away.
  ASSERT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED, 0,
                          buf, 1024, nullptr),
            0u);
  EXPECT_EQ(CString(buf), CString(u"Access is denied."));
}

TEST(SystemMessages, FailuresAndInserts) {
  WCHAR buf[64];
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x7777, 0, buf, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  WCHAR tiny[8];
  // A text too long for the buffer is an error with result 0, not a shortened text.
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, tiny, 8, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Inserts are chosen by number, so the second argument comes out first. %1!s! spells out the
  // string format, %n is a line break and %% a single percent sign.
  ASSERT_GT(FormatFromString(buf, 64, u"%2 then %1!s!%n100%% done", u"one", u"two"), 0u);
  EXPECT_EQ(CString(buf), CString(u"two then one\r\n100% done"));
}

// ---- module, attributes, folders and files -------------------------------------------------------

TEST(SystemFiles, ModuleFileNameIsTheExecutable) {
  WCHAR buf[4096];
  const DWORD n = GetModuleFileName(nullptr, buf, 4096);
  ASSERT_GT(n, 0u);
  const CString path(buf);
  EXPECT_EQ(path.GetAt(0), u'/');
  // Ties the test to the name of its own executable, so renaming that target means changing this
  // text.
  EXPECT_NE(path.Find(u"q_platform_core_tests"), -1);
  // The program folder ends with a slash, so it can be joined to a file name directly. The name is
  // cut out after the last slash and must complete the path again.
  EXPECT_EQ(QGetProgramFolder() + path.Mid(path.ReverseFind(u'/') + 1), path);

  WCHAR small[5];
  // A short buffer gets as much as fits: four characters and the terminator, with the buffer size
  // 5 as the result. GetTempPath differs here, leaving the buffer alone and returning the size
  // needed.
  EXPECT_EQ(GetModuleFileName(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(CString(small), path.Left(4));
}

TEST(SystemFiles, AttributesOfFilesAndFolders) {
  ScratchDir dir;
  WriteFileBytes(dir.native("plain.txt"), "x");
  WriteFileBytes(dir.native(".hidden"), "x");
  WriteFileBytes(dir.native("locked.txt"), "x");
  ASSERT_EQ(::chmod(dir.native("locked.txt").c_str(), 0444), 0);

  // NORMAL is reported when no other attribute applies. Hidden comes from the leading dot of the
  // name and read-only from the missing write permission.
  EXPECT_EQ(GetFileAttributes(dir.wide("plain.txt")), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes(dir.wide(".hidden")), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetFileAttributes(dir.wide("locked.txt")), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributes(W(dir.path())), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // Backslashes reach the same file.
  CString backslashed = dir.wide("plain.txt");
  backslashed.Replace(u'/', u'\\');
  EXPECT_EQ(GetFileAttributes(backslashed), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(PathFileExists(backslashed));

  EXPECT_EQ(GetFileAttributes(dir.wide("none")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributes(dir.wide("nodir/none")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(PathFileExists(dir.wide("none")));

  // Setting NORMAL clears read-only, so the file counts as writable again.
  EXPECT_TRUE(SetFileAttributes(dir.wide("locked.txt"), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributes(dir.wide("locked.txt")), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST(SystemFiles, FolderCallsReportWin32Errors) {
  ScratchDir dir;
  EXPECT_TRUE(CreateDirectory(dir.wide("sub")));
  EXPECT_FALSE(CreateDirectory(dir.wide("sub")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Creates one level only, so a missing parent is an error. QMakeFolders is the call that builds
  // a whole chain.
  EXPECT_FALSE(CreateDirectory(dir.wide("missing/sub")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WriteFileBytes(dir.native("sub/f"), "x");
  EXPECT_FALSE(RemoveDirectory(dir.wide("sub")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // Removing a folder must not delete a plain file. The file is still there for DeleteFile below,
  // which has to come before the folder can go.
  EXPECT_FALSE(RemoveDirectory(dir.wide("sub/f")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_TRUE(DeleteFile(dir.wide("sub/f")));
  EXPECT_FALSE(DeleteFile(dir.wide("sub/f")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A trailing separator is accepted, here as a backslash.
  EXPECT_TRUE(RemoveDirectory(dir.wide("sub\\")));
  EXPECT_FALSE(PathFileExists(dir.wide("sub")));
}

TEST(SystemFiles, MoveFileExReplacesOnlyWhenAsked) {
  ScratchDir dir;
  WriteFileBytes(dir.native("a"), "new");
  WriteFileBytes(dir.native("b"), "old");
  ASSERT_EQ(::mkdir(dir.native("folder").c_str(), 0700), 0);

  // MoveFile behaves like MoveFileEx without flags. A plain rename on Linux would replace b
  // silently, so the refusal has to be made on purpose, and both files are checked afterwards.
  EXPECT_FALSE(MoveFile(dir.wide("a"), dir.wide("b")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(MoveFileEx(dir.wide("a"), dir.wide("b"), 0));
  EXPECT_EQ(ReadFileBytes(dir.native("a")), "new");
  EXPECT_EQ(ReadFileBytes(dir.native("b")), "old");

  // A folder is never replaced, even when asked.
  EXPECT_FALSE(MoveFileEx(dir.wide("a"), dir.wide("folder"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(PathFileExists(dir.wide("folder")));

  // By now every refused move has left a and b untouched, so this is the first one to take effect.
  EXPECT_TRUE(MoveFileEx(dir.wide("a"), dir.wide("b"), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(PathFileExists(dir.wide("a")));
  EXPECT_EQ(ReadFileBytes(dir.native("b")), "new");

  EXPECT_TRUE(MoveFile(dir.wide("b"), dir.wide("folder\\c")));
  EXPECT_EQ(ReadFileBytes(dir.native("folder/c")), "new");

  EXPECT_FALSE(MoveFileEx(dir.wide("gone"), dir.wide("x"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileEx(dir.wide("folder/c"), dir.wide("nodir/x"), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // A failed move keeps its source.
  EXPECT_TRUE(PathFileExists(dir.wide("folder/c")));
}

TEST(SystemFiles, MoveAcrossFileSystemsNeedsCopyAllowed) {
  ScratchDir dir;
  struct stat a, b;
  // Different device numbers mean two file systems, between which a rename cannot work. Where
  // there is no such pair, or no write access, the test is skipped.
  if (::stat(dir.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  // The file lies outside the scratch folder, so the process id keeps runs at the same time apart
  // and the test removes it itself.
  const std::string other = "/dev/shm/qsystest-move-" + std::to_string(::getpid());
  WriteFileBytes(dir.native("src"), "payload");
  EXPECT_FALSE(MoveFileEx(dir.wide("src"), W(other), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  EXPECT_TRUE(PathFileExists(dir.wide("src")));
  // With this flag the move becomes a copy followed by removal of the source, so both ends are
  // checked.
  EXPECT_TRUE(MoveFileEx(dir.wide("src"), W(other), MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(PathFileExists(dir.wide("src")));
  EXPECT_EQ(ReadFileBytes(other), "payload");
  ::unlink(other.c_str());
}

TEST(SystemFiles, CopyFileHonoursFailIfExists) {
  ScratchDir dir;
  WriteFileBytes(dir.native("src"), std::string(200000, 'q'));
  // An uncommon mode makes it visible below that a new copy takes its permissions from the source
  // and not from a default.
  ASSERT_EQ(::chmod(dir.native("src").c_str(), 0640), 0);
  WriteFileBytes(dir.native("dst"), "keep");

  EXPECT_FALSE(CopyFile(dir.wide("src"), dir.wide("dst"), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadFileBytes(dir.native("dst")), "keep");

  EXPECT_TRUE(CopyFile(dir.wide("src"), dir.wide("dst"), FALSE));
  EXPECT_EQ(ReadFileBytes(dir.native("dst")), std::string(200000, 'q'));
  EXPECT_TRUE(CopyFile(dir.wide("src"), dir.wide("fresh"), TRUE));
  EXPECT_EQ(ModeOf(dir.native("fresh")) & 0777, 0640u);
  EXPECT_EQ(ReadFileBytes(dir.native("src")), std::string(200000, 'q'));

  // Copying a file onto itself must not truncate it.
  EXPECT_FALSE(CopyFile(dir.wide("src"), dir.wide("./src"), FALSE));
  // The target was spelled ./src, so comparing the two path texts would not show that they are one
  // file. Opening it for writing with truncation would have lost all 200000 bytes.
  EXPECT_EQ(ReadFileBytes(dir.native("src")).size(), 200000u);

  EXPECT_FALSE(CopyFile(dir.wide("nothing"), dir.wide("x"), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFile(dir.wide("src"), dir.wide("nodir/x"), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // No temporary copies are left behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // These are src, dst and fresh. The failed copies to x and nodir/x must not have left anything
  // either.
  EXPECT_EQ(entries, 3);
}

TEST(SystemFiles, CurrentAndFullPaths) {
  ScratchDir dir;
  WCHAR saved[4096];
  // The current folder belongs to the whole process, so it is saved here and put back at the end.
  // Otherwise later tests would run inside a scratch folder.
  ASSERT_GT(GetCurrentDirectory(4096, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectory(W(dir.path())));
  WCHAR cwd[4096];
  const DWORD n = GetCurrentDirectory(4096, cwd);
  // The system reports the current folder with links resolved, so the expected path is made
  // canonical first in case the scratch folder was reached through a link.
  EXPECT_EQ(CString(cwd), W(std::filesystem::canonical(dir.path()).string()));
  // Size 0 with no buffer asks for the size needed, terminator included.
  EXPECT_EQ(GetCurrentDirectory(0, nullptr), n + 1);

  WCHAR full[4096];
  LPTSTR part = nullptr;
  const DWORD m = GetFullPathName(u"a\\b/../c.txt", 4096, full, &part);
  EXPECT_EQ(CString(full), CString(cwd) + u"/a/c.txt");
  EXPECT_EQ(m, static_cast<DWORD>(CString(full).GetLength()));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(CString(part), CString(u"c.txt"));
  // Going above the root stays at the root, so the result is "/" with length 1.
  EXPECT_EQ(GetFullPathName(u"/x/./y/../../..", 4096, full, nullptr), 1u);
  EXPECT_EQ(CString(full), CString(u"/"));
  WCHAR small[3];
  // /abc/def has 8 characters, and the size asked for adds the terminator.
  EXPECT_EQ(GetFullPathName(u"/abc/def", 3, small, nullptr), 9u);

  EXPECT_FALSE(SetCurrentDirectory(dir.wide("missing")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(SetCurrentDirectory(saved));
}

TEST(PathPieces, FolderAndNameOfPathsWithEitherSeparator) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // The std::string forms ignore a trailing slash, so /a/b/ has the name b, and a bare name lies
  // in the folder ".".
  for (const Case& c : {Case{"/a/b/c.qrl", "/a/b", "c.qrl"}, Case{"/a/b/", "/a", "b"}, Case{"/x", "/", "x"},
                        Case{"c.qrl", ".", "c.qrl"}, Case{"a/b", "a", "b"}}) {
    EXPECT_EQ(QFolderOf(std::string(c.path)), c.folder) << c.path;
    EXPECT_EQ(QFileNameOf(std::string(c.path)), c.name) << c.path;
  }
  struct WideCase {
    const char16_t* path;
    const char16_t* folder;
    const char16_t* folderWithSeparator;
    const char16_t* name;
  };
  // The CString forms differ from the ones above. A trailing separator leaves the name empty while
  // the folder still drops bin, so the two do not join back into the path. A bare name has an
  // empty folder, not ".", and the separators keep their kind.
  for (const WideCase& c : {WideCase{u"C:\\data\\in\\x.vlk", u"C:\\data\\in", u"C:\\data\\in\\", u"x.vlk"},
                            WideCase{u"/opt/q/bin/", u"/opt/q", u"/opt/q/", u""},
                            WideCase{u"x.vlk", u"", u"", u"x.vlk"}, WideCase{u"/x", u"/", u"/", u"x"}}) {
    EXPECT_EQ(QFolderOf(CString(c.path)), CString(c.folder));
    EXPECT_EQ(QFolderOf(CString(c.path), TRUE), CString(c.folderWithSeparator));
    EXPECT_EQ(QFileNameOf(CString(c.path)), CString(c.name));
  }
}

TEST(PathPieces, MakeFoldersCreatesEachMissingLevelPrivately) {
  ScratchDir scratch;
  const std::string root = scratch.path();
  const std::string deep = root + "/one/two/three";
  // Returns 0 or an errno value, so success is zero here, unlike the BOOL calls.
  ASSERT_EQ(QMakeFolders(deep), 0);
  struct stat st {};
  // Looks at a middle level, because the private mode must hold for all folders made on the way
  // and not just the last.
  ASSERT_EQ(::stat((root + "/one/two").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(QMakeFolders(deep), 0);  // already there
  const std::string file = root + "/plain";
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  EXPECT_EQ(QMakeFolders(file), ENOTDIR);
  // A plain file in the middle of the path gives the same error as one at its end.
  EXPECT_EQ(QMakeFolders(file + "/below"), ENOTDIR);
}
