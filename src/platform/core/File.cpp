#include "File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "FileSystem.h"
#include "OutputFiles.h"
#include "WinError.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

// Files written whole: the descriptor's output, beside its name, renamed over it when the file is
// closed (kept apart from the class, whose layout every module shares).
std::mutex g_besideLock;
std::map<int, std::unique_ptr<COutputFile>> g_beside;

std::unique_ptr<COutputFile> TakeBeside(int fd) {
  std::lock_guard<std::mutex> lock(g_besideLock);
  const auto it = g_beside.find(fd);
  if (it == g_beside.end()) return nullptr;
  std::unique_ptr<COutputFile> out = std::move(it->second);
  g_beside.erase(it);
  return out;
}

// A write that failed fails the file's close too, whatever its writer does next.
void FailBeside(int fd, int nErrno) {
  std::lock_guard<std::mutex> lock(g_besideLock);
  const auto it = g_beside.find(fd);
  if (it != g_beside.end()) it->second->Fail(nErrno);
}

// The Win32 code for a file of a kind that is refused (ERROR_BAD_FILE_TYPE); its message says "not a
// regular file".
constexpr LONG kErrorNotRegularFile = 222;

// Which advisory lock an open takes. shareCompat behaves as shareExclusive, as it always has on
// 32-bit Windows. A writer that denies writing to others must also keep out other writers of the
// same kind, so it locks exclusively.
int LockForOpen(UINT nOpenFlags) {
  const UINT share = nOpenFlags & 0x70;
  const bool writes = (nOpenFlags & 0x3) != CFile::modeRead;
  switch (share) {
    case CFile::shareDenyNone: return 0;
    case CFile::shareDenyWrite: return writes ? LOCK_EX : LOCK_SH;
    case CFile::shareDenyRead:
    case CFile::shareExclusive:
    case CFile::shareCompat:
    default: return LOCK_EX;
  }
}

CString LastComponent(const CString& strPath) {
  const std::u16string& s = strPath.str();
  const size_t slash = s.find_last_of(u"/\\");
  return CString(slash == std::u16string::npos ? s : s.substr(slash + 1));
}

// A descriptor opened without the access asked for reports EBADF; Win32 calls that access denied.
[[noreturn]] void ThrowIoError(int nErrno, const CString& strFileName) {
  if (nErrno == EBADF) AfxThrowFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, strFileName);
  CFileException::ThrowErrno(nErrno, strFileName);
  AfxThrowFileException(CFileException::genericException, -1, strFileName);
}

CTime TimeOf(const struct statx_timestamp& t) { return CTime(static_cast<std::int64_t>(t.tv_sec)); }

BOOL StatusFromStatx(const struct statx& stx, const std::string& nativePath, const CString& strFullName,
                     CFileStatus& rStatus) {
  rStatus.m_mtime = TimeOf(stx.stx_mtime);
  rStatus.m_atime = TimeOf(stx.stx_atime);
  rStatus.m_ctime = (stx.stx_mask & STATX_BTIME) ? TimeOf(stx.stx_btime) : TimeOf(stx.stx_ctime);
  rStatus.m_size = S_ISDIR(stx.stx_mode) ? 0 : stx.stx_size;
  BYTE attr = 0;
  if (S_ISDIR(stx.stx_mode)) attr |= CFile::directory;
  if (!nativePath.empty() && ::access(nativePath.c_str(), W_OK) != 0 && errno != ENOENT) attr |= CFile::readOnly;
  const CString strName = LastComponent(strFullName);
  if (strName.GetLength() > 1 && strName[0] == u'.') attr |= CFile::hidden;
  rStatus.m_attribute = attr;
  rStatus.m_padding = 0;
  rStatus.m_szFullName = strFullName;
  return TRUE;
}

}  // namespace

// ---- CFile ----------------------------------------------------------------------------------------

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(int fd) : m_hFile(fd), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

CFile::~CFile() {
  if (m_hFile == hFileNull || !m_bCloseOnDelete) return;
  // A file written whole and never closed: in a batch run a writer that did not close it failed
  // (an exception went past it), so the name keeps what it held; the desktop's writers always took
  // such a file as complete.
  if (!QAreOutputsStrict()) {
    if (std::unique_ptr<COutputFile> out = TakeBeside(m_hFile)) {
      m_hFile = hFileNull;
      out->Commit();
      return;
    }
  }
  Abort();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  if (m_hFile != hFileNull) Abort();
  auto fail = [&](int nErrno, const std::string& native) {
    if (pError != nullptr) {
      const LONG lOsError = static_cast<LONG>(QWin32ErrorFromErrno(nErrno, native, ERROR_FILE_EXISTS));
      pError->m_lOsError = lOsError;
      pError->m_cause = CFileException::OsErrorToException(lOsError);
      pError->m_strFileName = lpszFileName != nullptr ? CString(lpszFileName) : CString();
    }
    return FALSE;
  };
  if (lpszFileName == nullptr || *lpszFileName == 0) return fail(ENOENT, std::string());

  const std::string native = QPathToNative(lpszFileName);
  const CString strFullPath = QGetFullPathName(lpszFileName);

  const bool bWriting = (nOpenFlags & 0x3) != modeRead;
  // Fixed names in the private temporary folder are never followed through a symbolic link.
  const bool bNoFollow = (nOpenFlags & modeNoFollow) || QIsInPrivateTempFolder(QPathToNative(strFullPath.GetString()));
  auto notRegular = [&] {
    if (pError != nullptr) {
      pError->m_lOsError = kErrorNotRegularFile;
      pError->m_cause = CFileException::invalidFile;
      pError->m_strFileName = lpszFileName;
    }
    return FALSE;
  };
  auto refused = [&](int nError) {
    if (nError == ELOOP || nError == ENXIO || nError == EMLINK) return notRegular();
    if (nError == EISDIR) return fail(EACCES, native);
    return fail(nError, native);
  };
  // Every file written goes through the output layer: one written whole beside its name, replacing it
  // only when closed; any other write in place, at a name the layer checked.
  if (bWriting && bNoFollow) {
    struct stat lst {};
    if (::lstat(native.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return fail(ELOOP, native);
  }
  if (bWriting && (nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && (nOpenFlags & 0x3) == modeWrite) {
    // The file replaced is locked against it as it would be against an open in place.
    if (const int lock = LockForOpen(nOpenFlags); lock != 0) {
      const int held = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
      struct stat hst {};
      if (held >= 0 && ::fstat(held, &hst) == 0 && S_ISREG(hst.st_mode) && ::flock(held, lock | LOCK_NB) != 0 &&
          errno == EWOULDBLOCK) {
        ::close(held);
        if (pError != nullptr) {
          pError->m_lOsError = ERROR_SHARING_VIOLATION;
          pError->m_cause = CFileException::sharingViolation;
          pError->m_strFileName = lpszFileName;
        }
        return FALSE;
      }
      if (held >= 0) ::close(held);
    }
    auto out = std::make_unique<COutputFile>();
    if (!out->Create(native)) return refused(out->Error());
    const int fd = out->Descriptor();
    {
      std::lock_guard<std::mutex> lock(g_besideLock);
      g_beside[fd] = std::move(out);
    }
    m_hFile = fd;
    m_bCloseOnDelete = TRUE;
    m_strFileName = strFullPath.IsEmpty() ? CString(lpszFileName) : strFullPath;
    m_nativePath = native;
    return TRUE;
  }
  int fd;
  // Non-blocking until the kind is known: opening a FIFO would wait for a writer for good.
  int flags = O_CLOEXEC | O_RDONLY | O_NONBLOCK;  // descriptors never leak into child programs
  if (bNoFollow) flags |= O_NOFOLLOW;
  struct stat st;
  const auto openInPlace = [&](int& nError) {
    return QOpenOutputInPlace(native, (nOpenFlags & 0x3) == modeReadWrite, (nOpenFlags & modeCreate) != 0,
                              (nOpenFlags & 0x3) == modeWrite, nError);
  };
  if (bWriting) {
    int nError = 0;
    fd = openInPlace(nError);
    if (fd < 0) return refused(nError);
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(err, native);
    }
  } else {
    do {
      fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    // ENXIO: a socket's name.
    if (fd < 0 && errno == ENXIO) return notRegular();
    if (fd < 0) return fail(errno, native);
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(err, native);
    }
    if (S_ISDIR(st.st_mode)) {  // Win32 does not open folders as files
      ::close(fd);
      return fail(EACCES, native);
    }
    // FIFOs, sockets and devices are no documents: reading them blocks or never ends.
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return notRegular();
    }
    // The flag only kept the open from blocking: a device, or a network or user-space file system
    // (which may answer a read with EAGAIN), must then block as a file does. The status flags are
    // those of the open (F_SETFL ignores the access mode and creation flags): no F_GETFL, whose
    // system call costs as much as the open's own work on a small file.
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }

  if (const int lock = LockForOpen(nOpenFlags); lock != 0) {
    if (::flock(fd, lock | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) {
        if (pError != nullptr) {
          pError->m_lOsError = ERROR_SHARING_VIOLATION;
          pError->m_cause = CFileException::sharingViolation;
          pError->m_strFileName = lpszFileName;
        }
        return FALSE;
      }
      // File systems without flock support: open without the lock.
      if (err != ENOLCK && err != ENOTSUP && err != EINVAL) return fail(err, native);
      if (bWriting) {
        int nError = 0;
        fd = openInPlace(nError);
        if (fd < 0) return refused(nError);
      } else {
        do {
          fd = ::open(native.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return fail(errno, native);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      }
    }
  }

  // Truncate only once the lock is held, so an open that is refused never empties the file.
  if ((nOpenFlags & modeCreate) && !(nOpenFlags & modeNoTruncate) && S_ISREG(st.st_mode) && st.st_size != 0) {
    if (::ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(err, native);
    }
  }

  m_hFile = fd;
  m_bCloseOnDelete = TRUE;
  m_strFileName = strFullPath.IsEmpty() ? CString(lpszFileName) : strFullPath;
  m_nativePath = native;
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  BYTE* p = static_cast<BYTE*>(lpBuf);
  UINT nDone = 0;
  while (nDone < nCount) {
    const ssize_t n = ::read(m_hFile, p + nDone, nCount - nDone);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIoError(errno, m_strFileName);
    }
    if (n == 0) break;
    nDone += static_cast<UINT>(n);
  }
  return nDone;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  const BYTE* p = static_cast<const BYTE*>(lpBuf);
  UINT nDone = 0;
  while (nDone < nCount) {
    const ssize_t n = ::write(m_hFile, p + nDone, nCount - nDone);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      FailBeside(m_hFile, err);
      ThrowIoError(err, m_strFileName);
    }
    if (n == 0) {
      FailBeside(m_hFile, ENOSPC);
      AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
    }
    nDone += static_cast<UINT>(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  int whence = SEEK_SET;
  if (nFrom == current) whence = SEEK_CUR;
  else if (nFrom == end) whence = SEEK_END;
  else if (nFrom != begin) AfxThrowInvalidArgException();
  const off_t pos = ::lseek(m_hFile, static_cast<off_t>(lOff), whence);
  if (pos < 0) {
    if (errno == EINVAL) AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
    CFileException::ThrowErrno(errno, m_strFileName);
  }
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  struct stat st;
  if (::fstat(m_hFile, &st) != 0) CFileException::ThrowErrno(errno, m_strFileName);
  if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    // Pipes and terminals have no length.
    AfxThrowFileException(CFileException::badSeek, ERROR_SEEK, m_strFileName);
  }
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  if (dwNewLen > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max()))
    AfxThrowFileException(CFileException::badSeek, ERROR_INVALID_PARAMETER, m_strFileName);
  if (::ftruncate(m_hFile, static_cast<off_t>(dwNewLen)) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

ULONGLONG CFile::GetPosition() const {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  const off_t pos = ::lseek(m_hFile, 0, SEEK_CUR);
  if (pos < 0) CFileException::ThrowErrno(errno, m_strFileName);
  return static_cast<ULONGLONG>(pos);
}

namespace {
// A count that runs past the largest offset covers everything from the position on (0 to fcntl).
off_t LockLength(ULONGLONG dwPos, ULONGLONG dwCount) {
  const auto limit = static_cast<ULONGLONG>(std::numeric_limits<off_t>::max());
  if (dwPos > limit) AfxThrowFileException(CFileException::badSeek, ERROR_INVALID_PARAMETER, CString());
  return dwCount > limit - dwPos ? 0 : static_cast<off_t>(dwCount);
}
}  // namespace

void CFile::LockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(dwPos);
  fl.l_len = LockLength(dwPos, dwCount);
  // Locks of the open file itself, not of the process, as Win32 range locks are. A range another
  // holder has is waited for: processes that append to one file take turns instead of failing.
  int rc;
  while ((rc = ::fcntl(m_hFile, F_OFD_SETLKW, &fl)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    if (errno == EDEADLK) AfxThrowFileException(CFileException::lockViolation, ERROR_LOCK_VIOLATION, m_strFileName);
    CFileException::ThrowErrno(errno, m_strFileName);
  }
}

void CFile::UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(dwPos);
  fl.l_len = LockLength(dwPos, dwCount);
  if (::fcntl(m_hFile, F_OFD_SETLK, &fl) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Flush() {
  if (m_hFile == hFileNull) return;
  if (QFsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
    CFileException::ThrowErrno(errno, m_strFileName);
}

void CFile::Close() {
  int err = 0;
  std::unique_ptr<COutputFile> out = m_hFile != hFileNull ? TakeBeside(m_hFile) : nullptr;
  if (out) {
    // The layer closes it: the close, then the rename over the name, each checked.
    if (!out->Commit()) err = out->Error() == ELOOP || out->Error() == ENXIO ? EACCES : out->Error();
  } else if (m_hFile != hFileNull && m_bCloseOnDelete) {
    if (::close(m_hFile) != 0 && errno != EINTR) err = errno;
  }
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  const CString strName = m_strFileName;
  m_strFileName.Empty();
  m_nativePath.clear();
  if (err != 0) CFileException::ThrowErrno(err, strName);
}

void CFile::Abort() {
  std::unique_ptr<COutputFile> out = m_hFile != hFileNull ? TakeBeside(m_hFile) : nullptr;
  if (out) out->Abandon();
  else if (m_hFile != hFileNull && m_bCloseOnDelete) ::close(m_hFile);
  m_hFile = hFileNull;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  m_nativePath.clear();
}

CFile* CFile::Duplicate() const {
  if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  const int fd = ::fcntl(m_hFile, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) CFileException::ThrowErrno(errno, m_strFileName);
  CFile* pFile = new CFile(fd);
  pFile->m_bCloseOnDelete = TRUE;
  pFile->m_strFileName = m_strFileName;
  pFile->m_nativePath = m_nativePath;
  return pFile;
}

CString CFile::GetFilePath() const { return m_strFileName; }

CString CFile::GetFileName() const { return LastComponent(m_strFileName); }

CString CFile::GetFileTitle() const {
  CString strName = GetFileName();
  const int dot = strName.ReverseFind(u'.');
  return dot > 0 ? strName.Left(dot) : strName;
}

void CFile::SetFilePath(LPCTSTR lpszNewName) {
  m_strFileName = lpszNewName != nullptr ? CString(lpszNewName) : CString();
  m_nativePath = QPathToNative(lpszNewName);
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const {
  if (m_hFile == hFileNull) return FALSE;
  struct statx stx;
  if (::statx(m_hFile, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return FALSE;
  return StatusFromStatx(stx, m_nativePath, m_strFileName, rStatus);
}

BOOL CFile::GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus) {
  if (lpszFileName == nullptr || *lpszFileName == 0) return FALSE;
  const std::string native = QPathToNative(lpszFileName);
  struct statx stx;
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) return FALSE;
  const CString strFull = QGetFullPathName(lpszFileName);
  return StatusFromStatx(stx, native, strFull.IsEmpty() ? CString(lpszFileName) : strFull, rStatus);
}

void CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
  if (!MoveFile(lpszOldName, lpszNewName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszOldName);
}

void CFile::Remove(LPCTSTR lpszFileName) {
  if (!DeleteFile(lpszFileName)) CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), lpszFileName);
}

// ---- CMemFile -------------------------------------------------------------------------------------

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes),
      m_nPosition(0),
      m_nBufferSize(0),
      m_nFileSize(0),
      m_lpBuffer(nullptr),
      m_bAutoDelete(TRUE) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile(nGrowBytes) {
  Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() { FreeBuffer(); }

void CMemFile::FreeBuffer() {
  if (m_lpBuffer != nullptr && m_bAutoDelete) std::free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
  FreeBuffer();
  m_lpBuffer = lpBuffer;
  m_nBufferSize = lpBuffer != nullptr ? nBufferSize : 0;
  m_nGrowBytes = nGrowBytes;
  m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
  m_nPosition = 0;
  m_bAutoDelete = FALSE;
}

BYTE* CMemFile::Detach() {
  BYTE* p = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = 0;
  m_nFileSize = 0;
  m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return p;
}

void CMemFile::GrowFile(SIZE_T dwNewLen) {
  if (dwNewLen <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowMemoryException();  // a fixed buffer
  if (dwNewLen > std::numeric_limits<SIZE_T>::max() / 4) AfxThrowMemoryException();
  // Round up to the grow step, and at least by half the current size so that writing a large
  // file piece by piece stays linear.
  SIZE_T nNew = std::max<SIZE_T>(m_nBufferSize + m_nBufferSize / 2, dwNewLen);
  nNew = (nNew + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
  BYTE* p;
  if (m_bAutoDelete) {
    p = static_cast<BYTE*>(std::realloc(m_lpBuffer, nNew));
    if (p == nullptr) AfxThrowMemoryException();
  } else {
    // The caller's buffer stays the caller's.
    p = static_cast<BYTE*>(std::malloc(nNew));
    if (p == nullptr) AfxThrowMemoryException();
    if (m_nFileSize != 0) std::memcpy(p, m_lpBuffer, m_nFileSize);
    m_bAutoDelete = TRUE;
  }
  m_lpBuffer = p;
  m_nBufferSize = nNew;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0 || m_nPosition >= m_nFileSize) return 0;
  const SIZE_T n = std::min<SIZE_T>(nCount, m_nFileSize - m_nPosition);
  std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  const SIZE_T nEnd = m_nPosition + nCount;
  if (nEnd < m_nPosition) AfxThrowMemoryException();
  if (nEnd > m_nBufferSize) GrowFile(nEnd);
  // A write after a seek beyond the end leaves zeros in the gap.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
  m_nPosition = nEnd;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
  LONGLONG base;
  if (nFrom == begin) base = 0;
  else if (nFrom == current) base = static_cast<LONGLONG>(m_nPosition);
  else if (nFrom == end) base = static_cast<LONGLONG>(m_nFileSize);
  else AfxThrowInvalidArgException();
  LONGLONG pos;
  if (__builtin_add_overflow(base, lOff, &pos) || pos < 0)
    AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
  m_nPosition = static_cast<SIZE_T>(pos);
  return static_cast<ULONGLONG>(pos);
}

ULONGLONG CMemFile::GetLength() const { return m_nFileSize; }

void CMemFile::SetLength(ULONGLONG dwNewLen) {
  const SIZE_T nNew = static_cast<SIZE_T>(dwNewLen);
  if (nNew > m_nBufferSize) GrowFile(nNew);
  if (nNew > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, nNew - m_nFileSize);
  if (nNew < m_nPosition) m_nPosition = nNew;
  m_nFileSize = nNew;
}

ULONGLONG CMemFile::GetPosition() const { return m_nPosition; }

void CMemFile::LockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CMemFile::UnlockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CMemFile::Flush() {}

void CMemFile::Close() {
  FreeBuffer();
  m_bAutoDelete = TRUE;
  m_nGrowBytes = m_nGrowBytes == 0 ? 1024 : m_nGrowBytes;
}

void CMemFile::Abort() { Close(); }

CFile* CMemFile::Duplicate() const {
  AfxThrowNotSupportedException();
}
