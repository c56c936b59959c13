/*
 * Opens a file by name, refuses whatever is not a regular file, and can read it whole up to a size
 * limit. The reader gets its descriptor from the opener and closes it on each way out; on failure
 * it leaves no partial bytes behind.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileSystem.h"

namespace {

CString Reason(const CString& strPath, const char* pszWhy) {
  return strPath + u": " + CString::FromUtf8(pszWhy);
}

}  // namespace

int QOpenRegularFile(const CString& strPath, CString& strError, bool bNoFollow) {
  strError.Empty();
  const std::string native = QPathToNative(strPath);
  int fd;
  do {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below is reached.
    fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (bNoFollow ? O_NOFOLLOW : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENXIO: the name of a socket.
    strError = Reason(strPath, errno == ENXIO ? "not a regular file" : std::strerror(errno));
    return -1;
  }
  struct stat st;
  // Checks the open descriptor, not the path, so the file examined is the one that will be read
  // even if the name changes meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    strError = Reason(strPath, "not a regular file");
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

BOOL QReadRegularFile(const CString& strPath, std::string& bytes, CString& strError, size_t nMaxBytes,
                      bool bNoFollow) {
  bytes.clear();
  const int fd = QOpenRegularFile(strPath, strError, bNoFollow);
  if (fd < 0) return FALSE;
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) > nMaxBytes) {
    ::close(fd);
    CString text;
    text.Format(u"%s: larger than %llu bytes", strPath.GetString(), static_cast<unsigned long long>(nMaxBytes));
    strError = text;
    return FALSE;
  }
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  // Reads to end of file rather than to st_size, which is merely the size at the time of the
  // check.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      strError = Reason(strPath, std::strerror(errno));
      ::close(fd);
      bytes.clear();
      return FALSE;
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the bound.
    if (bytes.size() + static_cast<size_t>(n) > nMaxBytes) {
      CString text;
      text.Format(u"%s: larger than %llu bytes", strPath.GetString(), static_cast<unsigned long long>(nMaxBytes));
      strError = text;
      ::close(fd);
      bytes.clear();
      return FALSE;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return TRUE;
}
