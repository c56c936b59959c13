#include "VelkFileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "Exceptions.h"
#include "FileSystem.h"

namespace velk {

namespace {

constexpr uint64_t kChunk = 1u << 30;  // CFile counts are 32-bit

[[noreturn]] void ThrowErrno(int nErrno, const std::string& native) {
  const CString strName = CString::FromUtf8(native);
  CFileException::ThrowErrno(nErrno != 0 ? nErrno : EIO, strName);
  AfxThrowFileException(CFileException::genericException, -1, strName);
}

// The permission bits a newly created file gets: 0666 less the process's umask, read without
// changing it (umask() would race with other threads creating files).
mode_t DefaultFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  }
  return 0666 & ~mask;
}

}  // namespace

void ReadExact(CFile& file, void* pBuffer, uint64_t nBytes) {
  auto* p = static_cast<uint8_t*>(pBuffer);
  while (nBytes > 0) {
    const UINT nAsk = static_cast<UINT>(std::min(nBytes, kChunk));
    const UINT nGot = file.Read(p, nAsk);
    if (nGot == 0) AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath());
    p += nGot;
    nBytes -= nGot;
  }
}

void WriteAll(CFile& file, const void* pBuffer, uint64_t nBytes) {
  const auto* p = static_cast<const uint8_t*>(pBuffer);
  while (nBytes > 0) {
    const UINT n = static_cast<UINT>(std::min(nBytes, kChunk));
    file.Write(p, n);
    p += n;
    nBytes -= n;
  }
}

CVelkTempFile::~CVelkTempFile() { Discard(); }

void CVelkTempFile::Create(const CString& strDestination) {
  Discard();
  std::string dest = QPathToNative(strDestination.GetString());
  if (dest.empty()) ThrowErrno(ENOENT, dest);
  // Saving through a symbolic link replaces the file it points to, as writing in place did.
  struct stat st;
  if (::lstat(dest.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* pReal = ::realpath(dest.c_str(), nullptr)) {
      dest = pReal;
      std::free(pReal);
    }
  }
  const size_t slash = dest.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : dest.substr(0, slash + 1);
  std::string pattern = (slash == std::string::npos ? std::string() : folder) + ".velk-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno, dest);
  m_fd = fd;
  m_temporary = name.data();
  m_destination = dest;
  m_pFile = std::make_unique<CFile>(fd);
  m_pFile->SetFilePath(CString::FromUtf8(m_temporary));
}

void CVelkTempFile::Commit() {
  if (m_fd < 0) ThrowErrno(EBADF, m_destination);
  struct stat st;
  const mode_t mode = ::stat(m_destination.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultFileMode();
  int err = 0;
  if (::fchmod(m_fd, mode) != 0) err = errno;
  if (err == 0 && QFsync(m_fd) != 0) err = errno;
  m_pFile.reset();
  if (::close(m_fd) != 0 && err == 0) err = errno;
  m_fd = -1;
  if (err == 0 && ::rename(m_temporary.c_str(), m_destination.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
    ThrowErrno(err, m_destination);
  }
  m_temporary.clear();
  // The rename is durable only once the folder naming the file is on disk.
  QFsyncFolder(QFolderOf(m_destination));
}

void CVelkTempFile::Discard() noexcept {
  m_pFile.reset();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temporary.empty()) {
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }
}

}  // namespace velk
