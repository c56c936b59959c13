/*
 * Supplies the file operations under the registry store and the initialisation files: finding the
 * folder, reading a file whole, replacing one in a single step, and locking between processes.
 * System errors are turned into Win32 codes before they reach a caller. A FileLock comes from one
 * of two factories, which open a descriptor and pass it to Acquire; the destructor gives it up.
 */
#include "RegistryInternal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "FileSystem.h"
#include "WinError.h"

namespace qreg {

namespace {

// Keeps at least one character, so the root folder "/" is not reduced to an empty string.
std::string StripTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  // pw_dir points into this buffer, so the result is copied into a string before the buffer goes.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* result = nullptr;
  // getpwuid_r also returns 0 when the user has no entry; only a non-null result shows that one
  // was found.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return std::string();
}

}  // namespace

std::string RegistryFolder() {
  const char* env = std::getenv("QUORLANDS_REGISTRY");
  if (env && *env) return StripTrailingSlashes(env);
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return StripTrailingSlashes(xdg) + "/quorlands";  // relative ones are invalid
  std::string home = HomeFolder();
  if (home.empty()) return std::string();
  return StripTrailingSlashes(home) + "/.config/quorlands";
}

LONG ErrnoToWin32(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_CANTWRITE;
  }
}

LONG WriteFileAtomic(const std::string& path, const std::string& bytes, mode_t modeIfNew) {
  const std::string dir = QFolderOf(path);
  const std::string base = QFileNameOf(path);
  mode_t mode = modeIfNew;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 0777;

  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string tmpl = dir + "/." + base + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return ErrnoToWin32(errno);
  int err = 0;
  // mkostemp creates the file with mode 0600, so the wanted permissions must be set before the
  // rename puts it in place.
  if (fchmod(fd, mode) != 0) err = errno;
  size_t done = 0;
  // write may take fewer bytes than asked, so each round resumes at done.
  while (!err && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the name on a file with
  // missing contents.
  if (!err && QFsync(fd) != 0) err = errno;
  // Closes even after a failure, and keeps the first error rather than a later one.
  if (close(fd) != 0 && !err) err = errno;
  if (!err && rename(name.data(), path.c_str()) != 0) err = errno;
  if (err) {
    unlink(name.data());
    return ErrnoToWin32(err);
  }
  // The rename is durable only once the folder itself is on disk.
  QFsyncFolder(dir);
  return ERROR_SUCCESS;
}

LONG ReadWholeFile(int fd, std::string& out) {
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Opening a folder read-only succeeds and only the read fails, with EISDIR, so that case is
      // sorted out here.
      return errno == EISDIR ? ERROR_CANTREAD : ErrnoToWin32(errno);
    }
    if (n == 0) return ERROR_SUCCESS;
    out.append(buf, static_cast<size_t>(n));
  }
}

FileLock FileLock::OnFile(const std::string& lockPath) {
  FileLock lock;
  lock.m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A lock file another user made may still be locked through a read-only descriptor.
  if (lock.m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    lock.m_fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  lock.Acquire();
  return lock;
}

FileLock FileLock::OnFolder(const std::string& dir) {
  FileLock lock;
  lock.m_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  lock.Acquire();
  return lock;
}

// Must directly follow the open, since a negative descriptor is explained by the errno still
// standing. Otherwise it waits until the lock is free, and on failure closes the descriptor so
// that Ok() turns false.
void FileLock::Acquire() {
  if (m_fd < 0) {
    m_err = ErrnoToWin32(errno);
    return;
  }
  while (flock(m_fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    m_err = ErrnoToWin32(errno);
    close(m_fd);
    m_fd = -1;
    return;
  }
}

FileLock::~FileLock() {
  if (m_fd >= 0) close(m_fd);  // closing releases the flock
}

}  // namespace qreg
