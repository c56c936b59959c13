#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>

#include "FileSystem.h"

namespace {
std::atomic<bool> g_bStrict{false};
std::mutex g_writtenLock;
std::vector<std::string> g_written;
}  // namespace

void QSetStrictOutputs(BOOL bStrict) { g_bStrict = bStrict != FALSE; }
BOOL QAreOutputsStrict() { return g_bStrict ? TRUE : FALSE; }

bool QIsFreeOutputName(const std::string& nativePath) {
  struct stat st {};
  if (::lstat(nativePath.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

int QCreateBeside(const std::string& nativePath, std::string& temporary) {
  const std::string folder = QFolderOf(nativePath), name = QFileNameOf(nativePath);
  std::random_device rd;
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int nTry = 0; nTry < 100; ++nTry) {
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += kChars[rd() % (sizeof kChars - 1)];
    // A hidden name the folder's readers pass over; short enough for any name the destination has.
    temporary = (folder.empty() ? std::string() : folder + "/") + "." + name.substr(0, 200) + "." + suffix + "~";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::string QBeginBeside(const std::string& nativePath) {
  if (!QIsFreeOutputName(nativePath)) return std::string();
  std::string temporary;
  const int fd = QCreateBeside(nativePath, temporary);
  if (fd < 0) return std::string();
  ::close(fd);
  return temporary;
}

bool QCommitBeside(const std::string& temporary, const std::string& nativePath) {
  // A rename replaces a link planted meanwhile instead of writing through it; a folder refuses it.
  if (!QIsFreeOutputName(nativePath) || ::rename(temporary.c_str(), nativePath.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  QNoteOutputWritten(nativePath);
  return true;
}

void QDropBeside(const std::string& temporary) {
  if (!temporary.empty()) ::unlink(temporary.c_str());
}

void QNoteOutputWritten(const std::string& nativePath) {
  std::lock_guard<std::mutex> lock(g_writtenLock);
  g_written.push_back(nativePath);
}

std::vector<std::string> QOutputsWritten() {
  std::lock_guard<std::mutex> lock(g_writtenLock);
  return g_written;
}
