/*
 * Writes output files so that a name keeps its old contents until the new ones are complete: the
 * data goes to a hidden file in the same folder, and Commit renames it over the destination.
 * Appends and in-place opens work on the file itself instead. Each route first asks
 * ResolveOutputName whether the name is acceptable, which depends on the strict setting. A
 * COutputFile goes through Create or OpenAppend, then Write, then Commit; without Commit its
 * destructor removes the hidden file. Names completed by rename are noted in a list behind a
 * mutex.
 */
#include "OutputFiles.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "FileSystem.h"

namespace {
std::atomic<bool> g_bStrict{false};
std::mutex g_writtenLock;
std::vector<std::string> g_written;

// The program's entries when it exports them, else this copy's own.
template <class F>
F HostEntry(const char* pszName, F own) {
  // A program and a shared library that both contain this code have separate globals; finding the
  // entries by symbol lets them use one strict flag and one list.
  void* sym = dlsym(RTLD_DEFAULT, pszName);
  return sym != nullptr ? reinterpret_cast<F>(sym) : own;
}

using PFN_STRICT = BOOL (*)();
using PFN_NOTE = void (*)(const char*);

PFN_STRICT StrictEntry() {
  static const PFN_STRICT entry = HostEntry<PFN_STRICT>("QAreOutputsStrictEntry", &QAreOutputsStrictEntry);
  return entry;
}

PFN_NOTE NoteEntry() {
  static const PFN_NOTE entry = HostEntry<PFN_NOTE>("QNoteOutputWrittenEntry", &QNoteOutputWrittenEntry);
  return entry;
}

// Beside names: hidden, so that the folder's readers pass over them; short enough for any name the
// destination has; with the writer's process, so that a later writer of the name can tell the files
// a killed one left.
constexpr size_t kNameKept = 200;

// With a seven-digit process number the full name is at most 1 + 200 + 1 + 7 + 1 + 8 + 1 = 219
// bytes, below the usual limit of 255.
std::string BesidePrefix(const std::string& name) { return "." + name.substr(0, kNameKept) + "."; }

// Deletes beside files of this name whose writing process is gone. Failures are passed over, as
// the new output does not depend on it.
void RemoveLeftBeside(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::string prefix = BesidePrefix(name);
  const uid_t self = ::geteuid();
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry.size() <= prefix.size() + 2 || entry.compare(0, prefix.size(), prefix) != 0 || entry.back() != '~') continue;
    // ".<name>.<pid>.<8 random>~" exactly: the beside file of another output whose name goes on with
    // dots is not taken for one.
    const std::string rest = entry.substr(prefix.size());
    const size_t dot = rest.find('.');
    // For "4321.abcd1234~" the dot is at 4 and the size is 14: the dot, eight random characters
    // and the tilde make up the 10.
    if (dot == std::string::npos || dot == 0 || rest.size() != dot + 10) continue;
    bool bRandom = true;
    for (size_t i = dot + 1; i < dot + 9; ++i) bRandom = bRandom && ((rest[i] >= 'a' && rest[i] <= 'z') || (rest[i] >= '0' && rest[i] <= '9'));
    if (!bRandom) continue;
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    // The number must end exactly at the dot. This process's own files are skipped, since another
    // thread may be writing the same name.
    if (end != rest.c_str() + dot || pid <= 0 || pid == ::getpid()) continue;
    // Signal 0 only tests for existence. ESRCH alone proves the process is gone; EPERM means it
    // runs under another user, so its file stays.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = (folder.empty() ? std::string() : folder + "/") + entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == self) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// Returns an open descriptor, or -1 with errno set. The file lies in the destination's folder
// because a rename cannot cross file systems. On failure the last name tried is still in
// temporary, so callers must not take it for a file of theirs.
int CreateBeside(const std::string& nativePath, std::string& temporary) {
  const std::string folder = QFolderOf(nativePath), name = QFileNameOf(nativePath);
  RemoveLeftBeside(folder == "." && nativePath.find('/') == std::string::npos ? std::string() : folder, name);
  std::random_device rd;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::string base = (nativePath.find('/') == std::string::npos ? std::string() : folder + "/") + BesidePrefix(name) +
                           std::to_string(::getpid()) + ".";
  for (int nTry = 0; nTry < 100; ++nTry) {
    std::string suffix;
    // sizeof counts the terminating zero, so one is subtracted to draw from the 36 characters.
    for (int i = 0; i < 8; ++i) suffix += kChars[rd() % (sizeof kChars - 1)];
    temporary = base + suffix + "~";
    // O_EXCL fails on any existing entry, links included, so nothing already there is opened. Only
    // that collision is worth another try with a new suffix.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The name a whole file or an append writes to: the name itself, or off strict outputs the regular
// file a link names. 0, or why not.
int ResolveOutputName(const std::string& nativePath, bool bAppend, std::string& target, bool bNoFollow = false) {
  target = nativePath;
  if (nativePath.empty()) return ENOENT;
  struct stat st {};
  // A name that does not exist yet is acceptable and stays the target as given.
  if (::lstat(nativePath.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) {
    if (bNoFollow || QAreOutputsStrict()) return ELOOP;
    char resolved[PATH_MAX];
    if (!::realpath(nativePath.c_str(), resolved)) return ELOOP;  // a dangling link names nothing to save to
    target = resolved;
    // Examined again so that the checks below judge the file itself and not the link.
    if (::lstat(target.c_str(), &st) != 0) return errno;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  // Only writing into the existing file would change what its other hard links show; a whole file
  // replaces just this name by rename.
  if (bAppend && st.st_nlink > 1 && QAreOutputsStrict()) return EMLINK;
  return 0;
}

}  // namespace

// Sets this copy's flag, while QAreOutputsStrict asks the entry chosen by HostEntry, which is the
// program's when it exports one.
void QSetStrictOutputs(BOOL bStrict) { g_bStrict = bStrict != FALSE; }
BOOL QAreOutputsStrict() { return StrictEntry()(); }
extern "C" BOOL QAreOutputsStrictEntry() { return g_bStrict ? TRUE : FALSE; }

bool QIsFreeOutputName(const std::string& nativePath) {
  struct stat st {};
  // lstat does not follow links, so even a link to a regular file does not count as free.
  if (::lstat(nativePath.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

int QCheckOutputName(const std::string& nativePath, bool bAppend) {
  std::string target;
  return ResolveOutputName(nativePath, bAppend, target);
}

const char* QOutputRefusal(int nError) {
  switch (nError) {
    case 0: return "";
    case ELOOP: return "is a symbolic link";
    case EISDIR: return "is a folder";
    case ENXIO: return "is not a regular file";
    case EMLINK: return "has another hard link";
    default: return std::strerror(nError);
  }
}

// ---- COutputFile ------------------------------------------------------------------------------------

COutputFile::~COutputFile() { Abandon(); }

bool COutputFile::Create(const std::string& nativePath) {
  Abandon();
  // m_path receives the resolved target, so saving through an accepted link replaces the file it
  // names and leaves the link in place.
  m_nError = ResolveOutputName(nativePath, false, m_path);
  if (m_nError != 0) return false;
  m_bAppend = false;
  m_fd = CreateBeside(m_path, m_beside);
  if (m_fd < 0) {
    m_nError = errno;
    m_beside.clear();
    return false;
  }
  return true;
}

// There is no beside file here: bytes reach the real file as they are written, and Abandon cannot
// take them back.
bool COutputFile::OpenAppend(const std::string& nativePath, bool bRead, bool bNoFollow) {
  Abandon();
  m_nError = ResolveOutputName(nativePath, true, m_path, bNoFollow);
  if (m_nError != 0) return false;
  m_bAppend = true;
  // Non-blocking until the kind is known: a FIFO planted after the check would hold the open.
  int fd;
  do {
    fd = ::open(m_path.c_str(), (bRead ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    m_nError = errno;
    return false;
  }
  struct stat st {};
  // Checked again on the descriptor, because the name may have come to mean another file since
  // ResolveOutputName looked.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_nlink > 1 && QAreOutputsStrict())) {
    m_nError = !S_ISREG(st.st_mode) ? ENXIO : (st.st_nlink > 1 ? EMLINK : errno);
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, O_APPEND);
  m_fd = fd;
  return true;
}

bool COutputFile::Write(const void* pData, size_t nBytes) {
  if (m_fd < 0) {
    if (m_nError == 0) m_nError = EBADF;
    return false;
  }
  const char* p = static_cast<const char*>(pData);
  // write may take only part: if 4 of 10 bytes go out, the loop continues with the remaining 6. A
  // return of zero counts as a full disk, as repeating it might never end.
  while (nBytes > 0) {
    const ssize_t n = ::write(m_fd, p, nBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    nBytes -= static_cast<size_t>(n);
  }
  return m_nError == 0;
}

void COutputFile::Fail(int nError) {
  // The first error is kept, being nearest the cause, and zero becomes EIO so that a reported
  // failure cannot read as success.
  if (m_nError == 0) m_nError = nError != 0 ? nError : EIO;
}

// From here on closing is the caller's task: Commit and Abandon leave the descriptor alone, and
// Commit neither copies the mode nor syncs. The caller reports its own write errors through Fail.
int COutputFile::ReleaseDescriptor() {
  m_bReleased = true;
  return m_fd;
}

bool COutputFile::Commit(bool bDurable) {
  if (m_fd < 0 && !m_bReleased) {
    if (m_nError == 0) m_nError = EBADF;
    Abandon();
    return false;
  }
  if (!m_bReleased) {
    if (m_nError == 0 && !m_bAppend) {
      struct stat st {};
      // The rename brings in a new file, so the old one's permission bits are copied first; 0600
      // stays 0600. For a new name stat fails and the mode from creation remains.
      if (::stat(m_path.c_str(), &st) == 0 && ::fchmod(m_fd, st.st_mode & 07777) != 0) Fail(errno);
    }
    // Synced before the rename, so that after a crash the name does not lead to data that never
    // reached the disk. EINVAL and EROFS are tolerated as the file not supporting a sync.
    if (m_nError == 0 && bDurable && QFsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) Fail(errno);
    if (::close(m_fd) != 0 && errno != EINTR) Fail(errno);
  }
  m_fd = -1;
  m_bReleased = false;
  if (m_bAppend) {
    m_bAppend = false;
    return m_nError == 0;
  }
  // A rename replaces a link planted meanwhile instead of writing through it; a folder refuses it.
  if (m_nError == 0) {
    std::string again;
    const int refused = ResolveOutputName(m_path, false, again);
    // m_path was already resolved, so a different answer now means a link has appeared there.
    if (refused != 0 || again != m_path) Fail(refused != 0 ? refused : ELOOP);
  }
  if (m_nError == 0 && ::rename(m_beside.c_str(), m_path.c_str()) != 0) Fail(errno);
  if (m_nError != 0) {
    ::unlink(m_beside.c_str());
    m_beside.clear();
    return false;
  }
  m_beside.clear();
  // The rename is a change to the folder, which needs its own sync to last.
  if (bDurable) QFsyncFolder(QFolderOf(m_path));
  QNoteOutputWritten(m_path);
  return true;
}

// Can be called repeatedly, and does nothing after a successful Commit. m_nError is left alone, so
// the reason for a failure can still be read.
void COutputFile::Abandon() {
  if (m_fd >= 0 && !m_bReleased) ::close(m_fd);
  m_fd = -1;
  m_bReleased = false;
  m_bAppend = false;
  if (!m_beside.empty()) {
    ::unlink(m_beside.c_str());
    m_beside.clear();
  }
}

int QOpenOutputInPlace(const std::string& nativePath, bool bRead, bool bCreate, bool bDevice, int& nError) {
  std::string target;
  nError = ResolveOutputName(nativePath, true, target);
  const bool bStrict = QAreOutputsStrict();
  // Lifts the refusal for character devices such as /dev/null when the caller allows them and
  // outputs are not strict.
  if (nError == ENXIO && bDevice && !bStrict) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) nError = 0;
  }
  if (nError != 0) return -1;
  // Without O_TRUNC the existing contents stay. O_NONBLOCK keeps a FIFO from holding up the open
  // and is cleared once the kind is known.
  const int flags = (bRead ? O_RDWR : O_WRONLY) | (bCreate ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd;
  do {
    fd = ::open(target.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    nError = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    nError = errno;
  } else if (S_ISDIR(st.st_mode)) {
    nError = EISDIR;
  } else if (!S_ISREG(st.st_mode) && !(bDevice && !bStrict && S_ISCHR(st.st_mode))) {
    nError = ENXIO;
  } else if (S_ISREG(st.st_mode) && st.st_nlink > 1 && bStrict) {
    nError = EMLINK;
  }
  if (nError != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int QWriteOutputFile(const std::string& nativePath, const void* pData, size_t nBytes, bool bDurable) {
  COutputFile file;
  if (!file.Create(nativePath)) return file.Error();
  // The result can be ignored: a failed write stays in m_nError, and Commit then drops the beside
  // file and returns false.
  file.Write(pData, nBytes);
  return file.Commit(bDurable) ? 0 : file.Error();
}

// ---- the older form ---------------------------------------------------------------------------------

std::string QBeginBeside(const std::string& nativePath) {
  // The empty file stays on disk to reserve its name. An empty result means failure; otherwise the
  // caller ends with QCommitBeside or QDropBeside.
  std::string target;
  if (ResolveOutputName(nativePath, false, target) != 0) return std::string();
  std::string temporary;
  const int fd = CreateBeside(target, temporary);
  if (fd < 0) return std::string();
  ::close(fd);
  return temporary;
}

bool QCommitBeside(const std::string& temporary, const std::string& nativePath) {
  std::string target;
  if (temporary.empty() || ResolveOutputName(nativePath, false, target) != 0 ||
      ::rename(temporary.c_str(), target.c_str()) != 0) {
    // After a failure the temporary is gone too, so the caller has nothing left to drop.
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return false;
  }
  QNoteOutputWritten(target);
  return true;
}

void QDropBeside(const std::string& temporary) {
  if (!temporary.empty()) ::unlink(temporary.c_str());
}

void QNoteOutputWritten(const std::string& nativePath) { NoteEntry()(nativePath.c_str()); }

extern "C" void QNoteOutputWrittenEntry(const char* pszNativePath) {
  std::lock_guard<std::mutex> lock(g_writtenLock);
  // Names are kept in order of completion, and a file written twice appears twice.
  g_written.push_back(pszNativePath ? pszNativePath : "");
}

std::vector<std::string> QOutputsWritten() {
  std::lock_guard<std::mutex> lock(g_writtenLock);
  return g_written;
}
