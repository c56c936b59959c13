// CFile over POSIX file descriptors, CMemFile (a growable memory buffer behind the same interface)
// and CFileStatus.
//
// Paths may use either separator; they reach the OS as UTF-8 with '/'. Failures throw
// CFileException (cause, Win32 error code in m_lOsError, the file's path), except Open, which
// returns FALSE and fills the optional exception object.
#pragma once

#include <string>

#include "CString.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "Object.h"
#include "WinTypes.h"

struct CFileStatus {
  CTime m_ctime;  // creation time (the inode change time where the file system keeps no birth time)
  CTime m_mtime;  // last modification
  CTime m_atime;  // last access
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;  // CFile::Attribute bits
  BYTE m_padding = 0;
  CString m_szFullName;  // absolute path; a string so that long paths are never cut
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000,
    // Not in the Win32 set: a symbolic link at the name is refused (ERROR_ACCESS_DENIED).
    modeNoFollow = 0x100000,
  };

  enum Attribute : BYTE {
    normal = 0x00,
    readOnly = 0x01,
    hidden = 0x02,
    system = 0x04,
    volume = 0x08,
    directory = 0x10,
    archive = 0x20,
  };

  enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

  static constexpr int hFileNull = -1;

  CFile();
  // Takes an open descriptor; it is not closed by Close or the destructor.
  explicit CFile(int fd);
  // Opens or throws CFileException.
  CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CFile() override;

  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Share modes: shareExclusive and shareDenyWrite take an advisory whole-file lock (exclusive or
  // shared) that other CFile opens respect; a conflict fails with sharingViolation.
  virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

  // Returns the bytes read, fewer than nCount only at the end of the file.
  virtual UINT Read(void* lpBuf, UINT nCount);
  // Writes all bytes or throws (diskFull, hardIO, ...).
  virtual void Write(const void* lpBuf, UINT nCount);
  // Returns the new position; a position before the start throws badSeek.
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG dwNewLen);
  virtual ULONGLONG GetPosition() const;
  virtual void LockRange(ULONGLONG dwPos, ULONGLONG dwCount);
  virtual void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount);
  virtual void Flush();
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();
  virtual CFile* Duplicate() const;

  virtual CString GetFilePath() const;  // the full path (absolute, with /)
  virtual CString GetFileName() const;  // last component
  virtual CString GetFileTitle() const;  // last component without its extension
  virtual void SetFilePath(LPCTSTR lpszNewName);

  BOOL GetStatus(CFileStatus& rStatus) const;
  static BOOL GetStatus(LPCTSTR lpszFileName, CFileStatus& rStatus);
  static void Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
  static void Remove(LPCTSTR lpszFileName);

  BOOL IsOpen() const { return m_hFile != hFileNull; }
  int GetHandle() const { return m_hFile; }

  int m_hFile;  // the descriptor, hFileNull when closed

 protected:
  BOOL m_bCloseOnDelete;
  CString m_strFileName;
  std::string m_nativePath;  // UTF-8 with '/'
};

// A file in memory. Grows by at least nGrowBytes (and geometrically for large files); a buffer
// attached with nGrowBytes 0 has a fixed size and writing past it throws std::bad_alloc.
class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  explicit CMemFile(UINT nGrowBytes = 1024);
  CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  ~CMemFile() override;

  // With nGrowBytes 0 the buffer's bytes are the file (length nBufferSize); otherwise the file
  // starts empty and uses the buffer until it must grow (the caller's buffer is then left alone and
  // a new one allocated). The caller keeps ownership of an attached buffer.
  void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
  // Hands the buffer to the caller (free it with free() when it was allocated by this file) and
  // leaves the file empty.
  BYTE* Detach();

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG dwNewLen) override;
  ULONGLONG GetPosition() const override;
  void LockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;
  void UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) override;
  void Flush() override;
  void Close() override;
  void Abort() override;
  CFile* Duplicate() const override;

  // Direct access to the bytes (valid until the next write or Close).
  const BYTE* GetBuffer() const { return m_lpBuffer; }

 protected:
  void GrowFile(SIZE_T dwNewLen);
  void FreeBuffer();

  SIZE_T m_nGrowBytes;
  SIZE_T m_nPosition;
  SIZE_T m_nBufferSize;
  SIZE_T m_nFileSize;
  BYTE* m_lpBuffer;
  BOOL m_bAutoDelete;  // the buffer was allocated here (malloc) and is freed here
};
