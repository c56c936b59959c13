/*
 * Provides Win32-style file, path, message and temporary-folder calls on top of Linux system
 * calls. Wide paths become bytes in QPathToNative before they reach the system, and errno values
 * become Win32 codes in QWin32ErrorFromErrno, kept per thread for GetLastError. Copies and
 * replaced files are built under a temporary name and then renamed or linked into place. The
 * private temporary folder is checked again at each request; just the substitute for a taken name
 * is remembered for the process, behind a mutex.
 */
#include "FileSystem.h"
#include "TempFolder.h"
#include "PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One value per thread, as in Win32, so a failure on another thread cannot overwrite it between a
// call and its GetLastError. Successful calls mostly leave it alone, so it means something only
// after a failure.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// Copies s into a caller's buffer with the Win32 length convention: the length without the
// terminator when it fits, else the size needed including the terminator.
DWORD CopyOut(const std::u16string& s, DWORD nBufferLength, LPTSTR lpBuffer) {
  const DWORD need = static_cast<DWORD>(s.size()) + 1;
  // "/tmp/" has 5 characters and needs 6 places: a buffer of 6 is filled and returns 5, a buffer
  // of 5 is left untouched and returns 6. A result below nBufferLength therefore means that the
  // text was copied.
  if (lpBuffer == nullptr || nBufferLength < need) return need;
  std::char_traits<char16_t>::copy(lpBuffer, s.data(), s.size());
  lpBuffer[s.size()] = 0;
  return need - 1;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies the contents and permission bits of src to a new file dst (which must not exist).
// Returns 0 or an errno; a failed copy removes its partial target.
int CopyContents(const std::string& src, const std::string& dst) {
  // A directory also opens with O_RDONLY, so the fstat check further down has to refuse it before
  // a target is created.
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st;
  if (::fstat(in, &st) != 0) {
    // close may change errno, so the cause is saved first.
    const int e = errno;
    ::close(in);
    return e;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(in);
    return EISDIR;
  }
  // O_EXCL makes an existing dst an error, and this exit removes nothing, because a file found
  // there was not made by this call.
  const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  std::vector<char> buf(1 << 16);
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      // A signal that arrives before any byte is transferred gives EINTR; the read is simply
      // repeated.
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    ssize_t off = 0;
    // write may take fewer bytes than offered. If it takes 40000 of 65536, the next round offers
    // the remaining 25536 from offset 40000.
    while (off < n) {
      const ssize_t w = ::write(out, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      off += w;
    }
    if (err) break;
  }
  // The mode passed to open was reduced by the umask, so 0666 under umask 022 arrived as 0644.
  // fchmod sets the source's bits exactly.
  if (!err && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
  // Some file systems report a failed write only at close, so its result counts too, unless an
  // earlier error is already kept.
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (err) ::unlink(dst.c_str());
  return err;
}

// Copy to a temporary name beside the target, then rename into place: the target is either the old
// file or the complete copy, never a half-written one.
int CopyViaTemp(const std::string& src, const std::string& dst, bool replace) {
  static std::atomic<unsigned> s_counter{0};
  // "/data/a.txt" copied by process 4711 goes first to "/data/.a.txt.copy-4711-0". Lying in the
  // target's folder keeps the rename within one file system; the process id and the counter keep
  // parallel copies apart. A leftover of that name from an earlier process with the same id is
  // removed before the copy, which insists on a new file.
  const std::string tmp = QFolderOf(dst) + "/." + QFileNameOf(dst) + ".copy-" + std::to_string(::getpid()) + "-" +
                          std::to_string(s_counter.fetch_add(1));
  ::unlink(tmp.c_str());
  int err = CopyContents(src, tmp);
  // CopyContents has already removed its partial file, so there is nothing to clean up here.
  if (err) return err;
  if (replace) {
    // rename swaps the name in one step, so a reader that opens dst gets either the old file or
    // the new one.
    if (::rename(tmp.c_str(), dst.c_str()) != 0) err = errno;
  } else {
    // link() fails when the target exists, so "fail if exists" holds even against a racing writer.
    if (::link(tmp.c_str(), dst.c_str()) != 0) err = errno;
    ::unlink(tmp.c_str());
  }
  // This has work to do only after a failed rename; the link branch has dropped the temporary name
  // already.
  if (err) ::unlink(tmp.c_str());
  return err;
}

// Makes a finished move durable: the file's data and the folder entry naming it.
void SyncPath(const std::string& path) {
  // Best effort: the move has already happened, so a failed open or sync is not reported. The
  // file's data is synced before the folder entry that names it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    QFsync(fd);
    ::close(fd);
  }
  QFsyncFolder(QFolderOf(path));
}

// The texts are UTF-8 and carry no line break; FormatMessage adds one, QFormatSystemMessage does
// not.
struct MessageEntry {
  DWORD code;
  const char* text;
};

const MessageEntry kMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_CURRENT_DIRECTORY, "The directory cannot be removed."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_NOT_LOCKED, "The segment is already unlocked."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_CORRUPT,
     "The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
     "or the system's memory image of the file is corrupted, or the file could not be recovered because the "
     "alternate copy or log was absent or corrupted."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
};

// A linear search, so the table needs no order. Null means an unknown code: QFormatSystemMessage
// then builds a generic text, while FormatMessage fails.
const char* FindMessage(DWORD code) {
  for (const MessageEntry& e : kMessages)
    if (e.code == code) return e.text;
  return nullptr;
}

// Expands %1..%99 (with an optional !s! or !ls! type) from wide-string inserts; %0 ends the text,
// %n a line break, %% %. %r %t %space %. %! as Win32 does.
bool ExpandInserts(const std::u16string& fmt, bool ignoreInserts, bool argArray, va_list* args,
                   std::u16string& out) {
  // A va_list can only be read forwards, one argument at a time. For "%2 %1" the first insert
  // reads two arguments and uses the second, and "%1" then takes the first from this list instead
  // of reading on.
  std::vector<const WCHAR*> taken;  // va_list inserts read in order of first use by number
  out.clear();
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char16_t c = fmt[i];
    // A '%' that is the last character has nothing to introduce and is kept as it stands.
    if (c != u'%' || i + 1 >= fmt.size()) {
      out += c;
      continue;
    }
    const char16_t n = fmt[i + 1];
    if (n >= u'1' && n <= u'9') {
      size_t j = i + 1;
      int idx = 0;
      while (j < fmt.size() && fmt[j] >= u'0' && fmt[j] <= u'9' && idx < 100) idx = idx * 10 + (fmt[j++] - u'0');
      size_t typeEnd = j;
      if (j < fmt.size() && fmt[j] == u'!') {
        const size_t close = fmt.find(u'!', j + 1);
        // An opened type without its closing '!' fails the whole call, as does any type other than
        // a string, because the arguments are read as string pointers.
        if (close == std::u16string::npos) return false;
        const std::u16string type = fmt.substr(j + 1, close - j - 1);
        if (type != u"s" && type != u"ls" && type != u"ws") return false;  // only string inserts
        typeEnd = close + 1;
      }
      if (ignoreInserts || args == nullptr) {
        // The placeholder is passed on as written, type included, so that a later call can still
        // fill it in.
        out.append(fmt, i, typeEnd - i);
      } else {
        const WCHAR* s = nullptr;
        if (argArray) {
          // With the array flag the caller passes the address of an array of string pointers in
          // place of a va_list. Inserts count from 1 and the array from 0.
          const WCHAR* const* arr = reinterpret_cast<const WCHAR* const*>(args);
          s = arr[idx - 1];
        } else {
          while (static_cast<int>(taken.size()) < idx) taken.push_back(va_arg(*args, const WCHAR*));
          s = taken[idx - 1];
        }
        // A null insert adds nothing to the text.
        if (s) out += s;
      }
      // The loop's own ++i then lands just behind the insert: in "%1!s!x" typeEnd is 5, i becomes
      // 4, and the next round reads "x".
      i = typeEnd - 1;
      continue;
    }
    ++i;
    switch (n) {
      case u'0': return true;
      case u'n': out += u"\r\n"; break;
      case u'r': out += u'\r'; break;
      case u't': out += u'\t'; break;
      case u'b': out += u' '; break;
      default: out += n; break;  // %% %. %! %space
    }
  }
  return true;
}

// Checks that an existing path is a real folder owned by us and closed to group and others (bStrict:
// no access at all, as the controller socket asks; else only no writes). Returns 0 or the Win32 error.
DWORD CheckPrivateFolder(const struct stat& st, bool bStrict, uid_t uid = ::geteuid()) {
  // The status must come from lstat: stat would follow a link, and this test could never see one.
  if (S_ISLNK(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (!S_ISDIR(st.st_mode)) return ERROR_DIRECTORY;
  if (st.st_uid != uid) return ERROR_ACCESS_DENIED;
  // Mode 0750 fails the strict test, since 0750 & 077 is 050, but passes the loose one, since 0750
  // & 022 is 0. Mode 0770 fails both.
  if (st.st_mode & (bStrict ? mode_t(077) : mode_t(S_IWGRP | S_IWOTH))) return ERROR_ACCESS_DENIED;
  return 0;
}

// Ensures a private folder exists at path (created 0700 when missing). Returns 0 or a Win32 error.
DWORD EnsurePrivateFolder(const std::string& path, bool bStrict, uid_t uid = ::geteuid()) {
  struct stat st;
  // Nearly always there already (every trace line asks): one look, the folder made only when that
  // look fails.
  if (::lstat(path.c_str(), &st) == 0) return CheckPrivateFolder(st, bStrict, uid);
  // Another process may create the folder between the look and the mkdir, so EEXIST is no failure.
  // Whatever is there now is looked at afresh and must pass the same check. Missing parents are
  // not created.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return QWin32ErrorFromErrno(errno, path);
  if (::lstat(path.c_str(), &st) != 0) return QWin32ErrorFromErrno(errno, path);
  return CheckPrivateFolder(st, bStrict, uid);
}

// Neither path gets a trailing slash added; TempFolderNative appends it to its result.
// FindSubstitute relies on folder being shared, one '/' and a single name.
struct TTempPlace {
  std::string folder;  // the private folder by its usual name
  std::string shared;  // the shared folder it lies in; empty when $TMPDIR names the folder itself
  uid_t uid;           // the effective user asked once: each question is a system call
};

// Where the private folder is, without touching it.
// $TMPDIR without its trailing slashes; empty when unset.
std::string TempBase() {
  // An unset and an empty variable are treated alike. "/var/tmp//" becomes "/var/tmp", while "/"
  // alone is kept.
  const char* env = std::getenv("TMPDIR");
  std::string base = (env && *env) ? std::string(env) : std::string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// Decides between two layouts: a folder of our own inside a shared one, or $TMPDIR itself as the
// private folder. The user id is part of the name so that users sharing one folder get different
// names.
TTempPlace TempFolderPlace() {
  const std::string base = TempBase();
  const uid_t uid = ::geteuid();
  const std::string own = "quorlands-" + std::to_string(uid);
  if (base.empty()) return {"/tmp/" + own, "/tmp", uid};
  struct stat st;
  if (::lstat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid != uid &&
      (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH)) {
    // A shared sticky folder such as /tmp itself: the private folder goes inside it.
    return {base + "/" + own, base, uid};
  }
  // An empty shared part tells TempFolderNative to use the looser permission check and to look for
  // no substitute. $TMPDIR need not exist yet; EnsurePrivateFolder creates its last component.
  return {base, std::string(), uid};
}

// The substitute picked when the usual name in a shared folder is taken (another user may create any
// name there first). Kept for the process, so that every file of the run lands in one folder.
std::mutex g_substituteMutex;
// Both strings are read and written under g_substituteMutex. The usual name is kept beside the
// substitute because $TMPDIR may change during the run, and a substitute belongs to one usual
// name.
std::string g_substituteFor;  // the usual name it stands in for
std::string g_substitute;

// A substitute of an earlier run is taken again, so that the name stays put while the squatter stays;
// the first by name, the rule a controlling process follows to find it. Only our own 0700 folders
// qualify: nobody else can make one of those.
std::string FindSubstitute(const TTempPlace& place) {
  // The + 1 skips the slash: with shared "/tmp" and folder "/tmp/x-1000" the prefix is "x-1000-".
  const std::string prefix = place.folder.substr(place.shared.size() + 1) + "-";
  std::string best;
  if (DIR* dir = ::opendir(place.shared.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // A name equal to the prefix has nothing after the dash and is no substitute.
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      // Keeps the smallest name in byte order, and spares the lstat for names that could not win
      // anyway.
      if (!best.empty() && name >= best) continue;
      struct stat st;
      if (::lstat((place.shared + "/" + name).c_str(), &st) == 0 && CheckPrivateFolder(st, true) == 0) best = name;
    }
    ::closedir(dir);
  }
  return best.empty() ? best : place.shared + "/" + best;
}

// The private folder, created or checked; "" with err set when refused.
std::string TempFolderNative(DWORD& err, const TTempPlace& place) {
  // In a shared folder the folder must be closed to others altogether, as the controller socket needs.
  err = EnsurePrivateFolder(place.folder, !place.shared.empty(), place.uid);
  // The usual name is tried first at each call, so it comes back into use once whatever blocked it
  // has gone.
  if (!err) return place.folder + "/";
  // A refused $TMPDIR has no replacement; err still holds the reason for the caller.
  if (place.shared.empty()) return std::string();
  // The lock covers the search and the creation together, so two threads arriving at once end up
  // with one folder instead of making one each.
  std::lock_guard<std::mutex> lock(g_substituteMutex);
  struct stat st;
  // One that has gone since (a cleaner of old files) is picked afresh, never made again by its name.
  if (g_substituteFor == place.folder && ::lstat(g_substitute.c_str(), &st) == 0 && CheckPrivateFolder(st, true) == 0) {
    err = 0;
    return g_substitute + "/";
  }
  std::string folder = FindSubstitute(place);
  if (folder.empty()) {
    std::string templ = place.folder + "-XXXXXX";  // mkdtemp: a random part, mode 0700, never an old name
    if (::mkdtemp(templ.data()) == nullptr) return std::string();  // err keeps why the usual name failed
    folder = templ;
  }
  // Stored only once a folder is in hand, so a failed attempt leaves the earlier pair as it was.
  g_substituteFor = place.folder;
  g_substitute = folder;
  err = 0;
  return folder + "/";
}

std::string TempFolderNative(DWORD& err) { return TempFolderNative(err, TempFolderPlace()); }

}  // namespace

// ---- paths ---------------------------------------------------------------------------------------

// A name holds bytes, not text: bytes that are no UTF-8, and a backslash (a separator to this
// program, a mere character to the file system), stand for themselves as the low surrogates
// U+DC00 + byte, which no text holds alone, so that every name the file system holds comes back whole.
std::string QPathToNative(const WCHAR* pszPath) {
  if (pszPath == nullptr) return std::string();
  std::string out;
  for (const WCHAR* p = pszPath; *p; ++p) {
    char32_t c = *p;
    // The pair test comes first because a low surrogate after a high one belongs to a character
    // and is no escaped byte. Reading p[1] at the end of the text meets the terminator. Example:
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    } else if (c >= 0xDC00 && c <= 0xDCFF) {
      // The byte goes out as it is: U+DC5C becomes a real backslash in the name and is not turned
      // into '/' by the branch below.
      out += static_cast<char>(c - 0xDC00);
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // The remaining lone surrogates have no byte to stand for and become the replacement
      // character.
      c = 0xFFFD;
    } else if (c == u'\\') {
      c = u'/';
    }
    // Plain UTF-8 encoding: U+00E9 is below 0x800 and gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3
    // A9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The inverse of QPathToNative for names from the file system: a byte that is not part of valid
// UTF-8 is escaped, so converting back yields the same bytes.
CString QPathFromNative(const std::string& path) {
  std::u16string out;
  out.reserve(path.size());
  const auto* b = reinterpret_cast<const unsigned char*>(path.data());
  const size_t n = path.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      // A backslash byte is escaped, otherwise the way back would make a separator of it.
      out += c == '\\' ? char16_t(0xDC00 + c) : char16_t(c);
      ++i;
      continue;
    }
    // One whole, shortest, in-range sequence, or the lead byte stands for itself.
    const size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    char32_t cp = len == 4 ? c & 0x07 : len == 3 ? c & 0x0F : c & 0x1F;
    // A sequence cut off by the end of the string fails here, before its missing bytes could be
    // read.
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      ok = (b[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Refuses overlong forms, encoded surrogates and values above U+10FFFF. E0 80 AF would decode
    // to 0x2F, a slash that the name does not contain; it becomes three escapes instead, so two
    // different names cannot turn into the same text.
    ok = ok && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    if (!ok) {
      out += char16_t(0xDC00 + c);
      // Advances by a single byte, so the bytes after a bad lead byte are judged on their own: E2
      // 41 gives U+DCE2 and "A".
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // The reverse of the pairing in QPathToNative: 0x1F600 less 0x10000 is 0xF600, which splits
      // into D83D and DE00.
      out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += len;
  }
  return CString(out);
}

// ---- errors --------------------------------------------------------------------------------------

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

// nativePath serves only to refine ENOENT, and dwExistsCode picks the code for EEXIST, for which
// Win32 has two. The ENOENT case may make a system call of its own and so change errno; a caller
// that needs errno afterwards must save it.
DWORD QWin32ErrorFromErrno(int nErrno, const std::string& nativePath, DWORD dwExistsCode) {
  switch (nErrno) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
      // Win32 tells a missing file from a missing folder, errno does not. The file counts as
      // missing when its parent folder exists, or when no path was given.
      if (!nativePath.empty() && !IsDirectory(QFolderOf(nativePath))) return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:  // a symbolic link refused by O_NOFOLLOW
      return ERROR_ACCESS_DENIED;
    case EEXIST: return dwExistsCode;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_BUSY;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ESPIPE: return ERROR_SEEK;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EINTR:
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EFAULT: return ERROR_NOACCESS;
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD QSetLastErrorFromErrno(int nErrno, const std::string& nativePath, DWORD dwExistsCode) {
  // The code is returned as well as stored, for callers that want to pass it on.
  const DWORD code = QWin32ErrorFromErrno(nErrno, nativePath, dwExistsCode);
  SetLastError(code);
  return code;
}

// ---- messages ------------------------------------------------------------------------------------

CString QFormatSystemMessage(DWORD dwCode) {
  // Has a text for unknown codes too: 0xABCD, absent from the table, gives "Unknown error
  // 0x0000ABCD."
  if (const char* text = FindMessage(dwCode)) return CString(Utf8ToUtf16(text));
  char buf[48];
  std::snprintf(buf, sizeof buf, "Unknown error 0x%08X.", static_cast<unsigned>(dwCode));
  return CString(Utf8ToUtf16(buf));
}

DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD /*dwLanguageId*/,
                    LPTSTR lpBuffer, DWORD nSize, va_list* pArguments) {
  std::u16string fmt;
  // A text given by the caller wins when both source flags are set.
  if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
    if (lpSource == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    fmt = static_cast<const WCHAR*>(lpSource);
  } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
    const char* text = FindMessage(dwMessageId);
    if (text == nullptr) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    fmt = Utf8ToUtf16(text);
    // System messages end with a line break, as Win32 callers expect; a caller's own text gets
    // none.
    fmt += u"\r\n";
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  std::u16string out;
  // Without arguments the placeholders of a system text stay in it as written; they are no error.
  if (!ExpandInserts(fmt, (dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0,
                     (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0, pArguments, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The flag is a field of several bits, and just the value with all of them set asks for this.
  if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) == FORMAT_MESSAGE_MAX_WIDTH_MASK) {
    // Line breaks of the text become spaces, as the width flag asks (no width limit otherwise).
    std::u16string flat;
    for (size_t i = 0; i < out.size(); ++i) {
      // The CR of a CR LF pair is skipped so that the pair gives one space: "A", CR, LF, "B"
      // becomes "A B". The line break at the end of a system message turns into a trailing space,
      // which is removed after the loop.
      if (out[i] == u'\r' && i + 1 < out.size() && out[i + 1] == u'\n') ++i;
      if (out[i] == u'\r' || out[i] == u'\n')
        flat += u' ';
      else
        flat += out[i];
    }
    while (!flat.empty() && flat.back() == u' ') flat.pop_back();
    out.swap(flat);
  }

  // In this mode lpBuffer is really the address of a pointer, which receives a new block. The
  // caller owns the block and releases it with LocalFree.
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (lpBuffer == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // nSize is a minimum here, not a limit. calloc zeroes the block, so the copied text is already
    // terminated.
    const size_t n = std::max<size_t>(out.size() + 1, nSize);
    WCHAR* p = static_cast<WCHAR*>(std::calloc(n, sizeof(WCHAR)));
    if (p == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::char_traits<char16_t>::copy(p, out.data(), out.size());
    *reinterpret_cast<WCHAR**>(lpBuffer) = p;
    return static_cast<DWORD>(out.size());
  }
  // Unlike CopyOut, a buffer that is too small yields 0 and an error instead of the size needed.
  if (lpBuffer == nullptr || nSize < out.size() + 1) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::char_traits<char16_t>::copy(lpBuffer, out.data(), out.size());
  lpBuffer[out.size()] = 0;
  return static_cast<DWORD>(out.size());
}

// Must stay the counterpart of the calloc in FormatMessage. A null block is accepted, and the null
// result means success in Win32 terms.
HLOCAL LocalFree(HLOCAL hMem) {
  std::free(hMem);
  return nullptr;
}

// ---- the private temporary folder ----------------------------------------------------------------

CString QGetTempFolder() {
  // The result ends with '/', so a file name can be appended directly. Asking for the folder may
  // also create it.
  DWORD err = 0;
  const std::string folder = TempFolderNative(err);
  if (err) {
    SetLastError(err);
    return CString();
  }
  return QPathFromNative(folder);
}

DWORD GetTempPath(DWORD nBufferLength, LPTSTR lpBuffer) {
  const CString folder = QGetTempFolder();
  // QGetTempFolder has set the last error already.
  if (folder.IsEmpty()) return 0;
  return CopyOut(folder.str(), nBufferLength, lpBuffer);
}

int QOpenNoFollow(const std::string& nativePath, int nFlags, unsigned nMode) {
  // O_NOFOLLOW concerns the last component alone; links among the folders before it are still
  // followed. nMode takes effect only when nFlags has the file created.
  const int fd = ::open(nativePath.c_str(), nFlags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(nMode));
  if (fd < 0) {
    QSetLastErrorFromErrno(errno, nativePath, (nFlags & O_EXCL) ? ERROR_FILE_EXISTS : ERROR_ALREADY_EXISTS);
    return -1;
  }
  return fd;
}

namespace {

// A relative name that stays inside the folder.
bool IsPrivateTempName(const std::string& name) {
  // Tests for ".." as a whole component at the start, in the middle and at the end: "a/../b" is
  // refused, "a..b" is allowed. The name must have gone through QPathToNative first, so that a
  // backslash already counts as '/'.
  return !(name.empty() || name[0] == '/' || name == ".." || name.rfind("../", 0) == 0 ||
           name.find("/../") != std::string::npos ||
           (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0));
}

}  // namespace

int QOpenPrivateTempFile(const WCHAR* pszName, int nFlags, unsigned nMode) {
  const std::string name = QPathToNative(pszName);
  // The name is judged before the folder is asked for, so a refused name creates nothing on disk.
  if (!IsPrivateTempName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return -1;
  }
  DWORD err = 0;
  const std::string folder = TempFolderNative(err);
  if (err) {
    SetLastError(err);
    return -1;
  }
  return QOpenNoFollow(folder + name, nFlags, nMode);
}

// Writes the whole content to a new file beside the target and gives it the target's name as the
// last step, so a reader finds the old content or the complete new one. With bReplace FALSE an
// existing target makes the call fail and stays as it is.
BOOL QReplacePrivateTempFile(const WCHAR* pszName, const void* pData, size_t nBytes, BOOL bReplace) {
  const std::string name = pszName ? QPathToNative(pszName) : std::string();
  if (!IsPrivateTempName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  DWORD err = 0;
  const std::string folder = TempFolderNative(err);
  if (err) {
    SetLastError(err);
    return FALSE;
  }
  const std::string target = folder + name;
  static std::atomic<unsigned> s_nSerial{0};
  std::string temporary;
  int fd = -1;
  // A taken name is skipped by drawing the next serial number; any other error ends the search at
  // once. Process 4711 writing "state" tries "state.4711.0.tmp" first.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(getpid()), s_nSerial.fetch_add(1));
    temporary = target + suffix;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    QSetLastErrorFromErrno(errno, temporary);
    return FALSE;
  }
  const char* p = static_cast<const char*>(pData);
  size_t left = nBytes;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress also ends the loop; left then stays above 0 and marks the
    // failure.
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Saved before close can change it. It is used only when bytes are left over.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  // A hard link is made only when the name is free: the no-replace form of the rename.
  const bool placed = left == 0 && closed &&
                      (bReplace ? ::rename(temporary.c_str(), target.c_str()) == 0
                                : ::link(temporary.c_str(), target.c_str()) == 0);
  // The steps above stop at the first failure, so once all bytes are written errno belongs to
  // close, rename or link, whichever failed.
  const int e = left > 0 ? writeErrno : errno;
  // After a successful link the file has two names and the temporary one must go; after a
  // successful rename it no longer exists.
  if (!placed || !bReplace) ::unlink(temporary.c_str());
  if (!placed) {
    // A write that returned 0 may leave errno at 0, which the mapping would report as success, so
    // EIO takes its place.
    QSetLastErrorFromErrno(e ? e : EIO, target, ERROR_FILE_EXISTS);
    return FALSE;
  }
  return TRUE;
}

// Returns an empty string both when the usual folder is in use and when no folder can be had.
// pstrUsual is written only when a substitute is returned.
CString QGetTempFolderSubstitute(CString* pstrUsual) {
  const TTempPlace place = TempFolderPlace();
  DWORD err = 0;
  // The place is passed in, so the comparison below refers to the same usual name even if $TMPDIR
  // changes in between.
  const std::string folder = TempFolderNative(err, place);
  if (err || folder == place.folder + "/") return CString();
  if (pstrUsual) *pstrUsual = QPathFromNative(place.folder + "/");
  return QPathFromNative(folder);
}

bool QIsInPrivateTempFolder(const std::string& nativePath) {
  // The folder, or a substitute for it, lies in $TMPDIR or /tmp whoever we are: a path elsewhere is
  // answered without working out the place (a system call) or making or checking the folder (every
  // file open asks).
  const std::string base = TempBase();
  const std::string within = base.empty() ? std::string("/tmp") : base;
  // The path needs the base, a '/' and at least one more character: "/tmpx/a" starts with "/tmp"
  // but fails the separator test.
  if (nativePath.size() <= within.size() + 1 || nativePath.compare(0, within.size(), within) != 0 ||
      nativePath[within.size()] != '/')
    return false;
  const TTempPlace place = TempFolderPlace();
  DWORD err = 0;
  // Past the cheap test the folder is checked and, if missing, created.
  const std::string folder = TempFolderNative(err, place);
  if (err) return false;
  // folder ends with '/', so whole components are compared, and the folder itself does not count
  // as inside. The test looks at the text alone and expects an absolute path with its ".." parts
  // already resolved.
  return nativePath.size() > folder.size() && nativePath.compare(0, folder.size(), folder) == 0;
}

// ---- module, attributes, folders and files -------------------------------------------------------

namespace {

// Returns an empty string on failure, with errno left for the caller.
std::string ExecutablePath() {
  std::vector<char> buf(1024);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    // readlink adds no terminator and cuts long results silently. A result that fills the buffer
    // may be cut, so it is read again with twice the room.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

DWORD GetModuleFileName(HMODULE hModule, LPTSTR lpFilename, DWORD nSize) {
  if (hModule != nullptr) {
    // Only the executable is known by handle here.
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string exe = ExecutablePath();
  if (exe.empty()) {
    QSetLastErrorFromErrno(errno);
    return 0;
  }
  const std::u16string s = Utf8ToUtf16(exe);
  if (lpFilename == nullptr || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path of 20 characters with nSize 10 yields 9 characters and a terminator, and returns 10.
  // Callers detect the cut by a result equal to nSize.
  if (s.size() + 1 > nSize) {
    std::char_traits<char16_t>::copy(lpFilename, s.data(), nSize - 1);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::char_traits<char16_t>::copy(lpFilename, s.data(), s.size());
  lpFilename[s.size()] = 0;
  // Clearing the error lets a caller tell a complete path from a cut one by the last error as
  // well.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(s.size());
}

CString QGetProgramFolder() {
  const std::string exe = ExecutablePath();
  if (exe.empty()) return CString();
  return QPathFromNative(QFolderOf(exe) + "/");
}

DWORD QFileAttributesFromStat(const std::string& nativePath, const struct stat& st) {
  DWORD attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  // The owner's write bit is the file's own read-only flag (root may write anyway, as an
  // administrator may on Win32); for other people's files what counts is whether we may write.
  const bool readOnly = st.st_uid == ::geteuid() ? (st.st_mode & S_IWUSR) == 0
                                                 : (::access(nativePath.c_str(), W_OK) != 0 && errno != EROFS);
  // For a file of another owner, a refusal that comes from a read-only mount (EROFS) does not
  // count as the file's own flag.
  if (readOnly) attr |= FILE_ATTRIBUTE_READONLY;
  // ".config" counts as hidden; "." and ".." do not, though both begin with a dot.
  const std::string base = QFileNameOf(nativePath);
  if (base.size() > 1 && base[0] == '.' && base != "..") attr |= FILE_ATTRIBUTE_HIDDEN;
  // The normal bit stands for the absence of the others and is never combined with them.
  if (attr == 0) attr = FILE_ATTRIBUTE_NORMAL;
  return attr;
}

DWORD GetFileAttributes(LPCTSTR lpFileName) {
  const std::string path = QPathToNative(lpFileName);
  struct stat st;
  // An empty name is reported as a missing file. Links are followed, so the attributes are those
  // of the target.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    QSetLastErrorFromErrno(path.empty() ? ENOENT : errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return QFileAttributesFromStat(path, st);
}

BOOL SetFileAttributes(LPCTSTR lpFileName, DWORD dwFileAttributes) {
  const std::string path = QPathToNative(lpFileName);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    QSetLastErrorFromErrno(errno, path);
    return FALSE;
  }
  // Of the attributes just the read-only bit has an effect; the others are ignored. Setting it
  // turns 0664 into 0444, and clearing it gives 0644, since only the owner's write bit comes back.
  mode_t mode = st.st_mode & 07777;
  if (dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(path.c_str(), mode) != 0) {
    QSetLastErrorFromErrno(errno, path);
    return FALSE;
  }
  return TRUE;
}

BOOL CreateDirectory(LPCTSTR lpPathName, LPVOID /*lpSecurityAttributes*/) {
  std::string path = QPathToNative(lpPathName);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Creates the last component only, with 0777 reduced by the umask. A missing parent is reported
  // as "path not found".
  if (::mkdir(path.c_str(), 0777) != 0) {
    QSetLastErrorFromErrno(errno, path, ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectory(LPCTSTR lpPathName) {
  std::string path = QPathToNative(lpPathName);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (::rmdir(path.c_str()) != 0) {
    // rmdir of a file reports ENOTDIR; Win32 reports the name as invalid for a folder.
    QSetLastErrorFromErrno(errno, path);
    // errno still holds the value from rmdir here, because the mapping makes no system call for
    // ENOTDIR.
    if (errno == ENOTDIR) SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFile(LPCTSTR lpFileName) {
  const std::string path = QPathToNative(lpFileName);
  // Removes a symbolic link itself, not its target. A folder fails with EISDIR, which becomes
  // "access denied". Processes that have the file open can go on using it.
  if (::unlink(path.c_str()) != 0) {
    QSetLastErrorFromErrno(errno, path);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFile(LPCTSTR lpExistingFileName, LPCTSTR lpNewFileName) {
  // An existing target makes the move fail, and a file may be copied to another file system.
  return MoveFileEx(lpExistingFileName, lpNewFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileEx(LPCTSTR lpExistingFileName, LPCTSTR lpNewFileName, DWORD dwFlags) {
  const std::string src = QPathToNative(lpExistingFileName);
  std::string dst = QPathToNative(lpNewFileName);
  while (dst.size() > 1 && dst.back() == '/') dst.pop_back();
  struct stat sst;
  // lstat, because a symbolic link is moved as a link and may be dangling.
  if (::lstat(src.c_str(), &sst) != 0) {
    QSetLastErrorFromErrno(errno, src);
    return FALSE;
  }
  const bool replace = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat dst_st;
  const bool dstExists = ::lstat(dst.c_str(), &dst_st) == 0;
  // Equal device and inode mean that both names lead to one file, as when only the letter case
  // changes on a file system that ignores case. Nothing is replaced then, so the refusal does not
  // apply.
  if (dstExists && !(sst.st_dev == dst_st.st_dev && sst.st_ino == dst_st.st_ino)) {
    // Win32 never replaces a folder, and replaces a file only when asked.
    if (!replace || S_ISDIR(dst_st.st_mode) || S_ISDIR(sst.st_mode)) {
      SetLastError(replace ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  int rc;
  if (dstExists || replace) {
    rc = ::rename(src.c_str(), dst.c_str());
  } else {
    // Without REPLACE_EXISTING a file appearing meanwhile must not be overwritten.
    rc = ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
    // EINVAL comes from file systems that do not know the flag and ENOSYS from kernels without the
    // call; plain rename takes over there.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) rc = ::rename(src.c_str(), dst.c_str());
  }
  if (rc == 0) {
    if (dwFlags & MOVEFILE_WRITE_THROUGH) SyncPath(dst);
    return TRUE;
  }
  const int e = errno;
  // rename cannot cross file systems, so a file is copied and its source deleted. A folder is not
  // copied: the move fails with the "not same device" error.
  if (e == EXDEV && (dwFlags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(sst.st_mode)) {
    const int ce = CopyViaTemp(src, dst, replace);
    if (ce != 0) {
      QSetLastErrorFromErrno(ce, dst, ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (::unlink(src.c_str()) != 0) {
      // The copy stands; the source could not go. Report it as Win32 does for a failed delete.
      QSetLastErrorFromErrno(errno, src);
      return FALSE;
    }
    if (dwFlags & MOVEFILE_WRITE_THROUGH) SyncPath(dst);
    return TRUE;
  }
  // The source was seen by lstat a moment ago, so ENOENT most likely means the target's folder is
  // missing. Passing dst lets the mapping check that folder and report "path not found".
  QSetLastErrorFromErrno(e, e == ENOENT ? dst : src, ERROR_ALREADY_EXISTS);
  return FALSE;
}

namespace {
// Null means that no hook is set. It is atomic because one thread may set it while others are
// syncing.
std::atomic<QFsyncHook> g_fsyncHook{nullptr};
}  // namespace

int QFsync(int fd) {
  // The hook runs before the sync and gets the same descriptor; it cannot change the result.
  if (QFsyncHook pfn = g_fsyncHook.load()) pfn(fd);
  return ::fsync(fd);
}

// Returns the previous hook, so the caller can put it back later.
QFsyncHook QSetFsyncHook(QFsyncHook pfnHook) { return g_fsyncHook.exchange(pfnHook); }

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives ".", so the
// result can be handed to a system call in each case.
std::string QFolderOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// The partner of QFolderOf: "/a/b/" gives "b". For "/" the result is empty.
std::string QFileNameOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

namespace {
bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }
int LastSeparator(const CString& s) {
  for (int i = s.GetLength() - 1; i >= 0; --i)
    if (IsSeparator(s[i])) return i;
  return -1;
}
}  // namespace

// Differs from the byte version: both separators count, and a name without a folder gives an empty
// string instead of ".". "/a/b.txt" gives "/a/" or "/a" depending on the flag; for "/a" the root
// "/" keeps its separator either way.
CString QFolderOf(const CString& strPath, BOOL bWithSeparator) {
  CString p = strPath;
  while (p.GetLength() > 1 && IsSeparator(p[p.GetLength() - 1])) p = p.Left(p.GetLength() - 1);
  const int cut = LastSeparator(p);
  if (cut < 0) return CString();
  if (cut == 0) return p.Left(1);
  return p.Left(bWithSeparator ? cut + 1 : cut);
}

// Trailing separators are not trimmed here, so "a/b/" gives an empty name. Without a separator the
// index is -1 and the whole text is returned.
CString QFileNameOf(const CString& strPath) { return strPath.Mid(LastSeparator(strPath) + 1); }

// Returns 0 or an errno, not a Win32 code. It makes the parents first: for "/a/b/c" with "/a"
// present it calls itself for "/a/b", which finds "/a", makes "b" and returns, and then "c" is
// made. Folders that exist keep their permissions.
int QMakeFolders(const std::string& folder) {
  if (folder.empty()) return ENOENT;
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string up = QFolderOf(folder);
  if (up != folder && up != "." && up != "/") {
    if (const int err = QMakeFolders(up)) return err;
  }
  // Another process may have made the folder since the stat above, so EEXIST counts as success.
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

void QFsyncFolder(const std::string& folder) {
  // Syncing a file does not cover its entry in the folder, so a new or renamed file needs this as
  // well to outlast a crash. Failures are ignored.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  QFsync(fd);
  ::close(fd);
}

BOOL CopyFile(LPCTSTR lpExistingFileName, LPCTSTR lpNewFileName, BOOL bFailIfExists) {
  const std::string src = QPathToNative(lpExistingFileName);
  const std::string dst = QPathToNative(lpNewFileName);
  struct stat sst;
  if (::stat(src.c_str(), &sst) != 0) {
    QSetLastErrorFromErrno(errno, src);
    return FALSE;
  }
  if (S_ISDIR(sst.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  struct stat dst_st;
  if (::stat(dst.c_str(), &dst_st) == 0) {
    if (bFailIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(dst_st.st_mode) || (sst.st_dev == dst_st.st_dev && sst.st_ino == dst_st.st_ino)) {
      // Copying a file onto itself would truncate it; Win32 refuses with a sharing violation.
      SetLastError(S_ISDIR(dst_st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
      return FALSE;
    }
    // The rename in CopyViaTemp needs write access to the folder, not to the file, and would
    // replace a read-only target without complaint. This check makes the copy fail instead.
    if (::access(dst.c_str(), W_OK) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  // With bFailIfExists the copy is placed by link, so a target that appears after the check above
  // still makes the call fail.
  const int e = CopyViaTemp(src, dst, !bFailIfExists);
  if (e != 0) {
    QSetLastErrorFromErrno(e, dst, ERROR_FILE_EXISTS);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentDirectory(DWORD nBufferLength, LPTSTR lpBuffer) {
  std::vector<char> buf(4096);
  // ERANGE means that the path did not fit; the buffer is doubled until it does.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) {
      QSetLastErrorFromErrno(errno);
      return 0;
    }
    buf.resize(buf.size() * 2);
  }
  return CopyOut(Utf8ToUtf16(buf.data()), nBufferLength, lpBuffer);
}

BOOL SetCurrentDirectory(LPCTSTR lpPathName) {
  const std::string path = QPathToNative(lpPathName);
  if (path.empty() || ::chdir(path.c_str()) != 0) {
    QSetLastErrorFromErrno(path.empty() ? ENOENT : errno, path);
    return FALSE;
  }
  return TRUE;
}

// Works on the text alone: the path need not exist and links are not resolved. "/a/./b/../c/"
// becomes "/a/c/". An empty name, or a current folder that cannot be read, gives an empty string.
CString QGetFullPathName(const WCHAR* pszPath) {
  std::string path = QPathToNative(pszPath);
  if (path.empty()) return CString();
  if (path[0] != '/') {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE) return CString();
      buf.resize(buf.size() * 2);
    }
    path = std::string(buf.data()) + "/" + path;
  }
  // Remembered now because the split below drops empty parts, and with them the final slash.
  const bool trailing = path.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    const size_t j = path.find('/', i);
    const std::string part = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // A ".." at the root has nothing to remove and is ignored, so the result cannot climb above
      // "/".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    if (j == std::string::npos) break;
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  if (out.empty() || trailing) out += "/";
  return QPathFromNative(out);
}

DWORD GetFullPathName(LPCTSTR lpFileName, DWORD nBufferLength, LPTSTR lpBuffer, LPTSTR* lpFilePart) {
  if (lpFileName == nullptr || *lpFileName == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const CString full = QGetFullPathName(lpFileName);
  if (full.IsEmpty()) {
    // The name is not empty here, so the failure came from getcwd and errno describes it.
    QSetLastErrorFromErrno(errno);
    return 0;
  }
  const DWORD r = CopyOut(full.str(), nBufferLength, lpBuffer);
  // The file part points into the caller's buffer, so it is set only when the text was copied
  // there. For "/a/b.txt" the last slash is at 2 and the pointer is lpBuffer + 3; a path ending in
  // '/' has no file part and gives null.
  if (lpFilePart && r < nBufferLength && lpBuffer) {
    const int slash = full.ReverseFind(u'/');
    *lpFilePart = (slash + 1 < full.GetLength()) ? lpBuffer + slash + 1 : nullptr;
  }
  return r;
}

BOOL PathFileExists(LPCTSTR pszPath) {
  const std::string path = QPathToNative(pszPath);
  struct stat st;
  // Folders count as existing too. A dangling link does not, because stat follows it.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 ? TRUE : FALSE;
}

// ---- the user's own folders ----------------------------------------------------------------------

CString QGetUserDataFolder() {
  auto trimmed = [](std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  // A relative value is skipped and the next choice tried, since its meaning would change with the
  // current folder. Nothing is created here, and the result has no trailing slash.
  if (const char* p = std::getenv("XDG_DATA_HOME"); p != nullptr && *p == '/')
    return QPathFromNative(trimmed(p) + "/quorlands");
  if (const char* p = std::getenv("HOME"); p != nullptr && *p == '/')
    return QPathFromNative(trimmed(p) + "/.local/share/quorlands");
  return CString();
}

// Returns the error code instead of setting the last error; 0 means the folder is ready. The
// parent must exist.
DWORD QEnsurePrivateFolder(const CString& strFolder) {
  std::string path = QPathToNative(strFolder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  // The loose check lets group and others read an existing folder but not write to it; a new one
  // is made 0700.
  return EnsurePrivateFolder(path, false);
}
