// Memory files that let archives write to and read from byte buffers.
#pragma once

#include "AmbruleExport.h"
#include "Array.h"
#include "File.h"

// Appends every write at the end; reads from its own position.
class AMBRULE_API CByteFile : public CFile {
  DECLARE_DYNAMIC(CByteFile)
 public:
  CByteFile() = default;

  // The pointer holds only until the next Write or Close, which may move or free the array.
  BYTE* GetData() { return m_Bytes.GetData(); }
  INT_PTR GetSize() const { return m_Bytes.GetSize(); }
  // Both conversions expose the array itself, not a copy. Shrinking it from outside leaves
  // m_nPosition behind the end, which Read answers with 0.
  operator CByteArray&() { return m_Bytes; }
  operator const CByteArray&() const { return m_Bytes; }

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  void Close() override;
  void Flush() override {}
  BOOL Open(LPCTSTR, UINT, CFileException* = nullptr) override;
  CFile* Duplicate() const override;
  ULONGLONG GetPosition() const override;
  void SetLength(ULONGLONG) override;
  ULONGLONG GetLength() const override;
  void LockRange(ULONGLONG, ULONGLONG) override;
  void UnlockRange(ULONGLONG, ULONGLONG) override;
  void Abort() override;

 private:
  CByteArray m_Bytes;
  // Offset of the next read, from 0 to INT_MAX; Seek may put it beyond the end.
  int m_nPosition = 0;
};

// Reads a buffer its caller owns; writing does nothing.
class AMBRULE_API CRawByteFile : public CFile {
  DECLARE_DYNAMIC(CRawByteFile)
 public:
  // Only the pointer is kept, so the buffer must outlive the last Read. A negative size counts as
  // empty.
  CRawByteFile(int nSize, const BYTE* pData) : m_pData(pData), m_nSize(nSize < 0 ? 0 : nSize) {}

 protected:
  // Protected here, so callers work through a CFile pointer or reference.
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void*, UINT) override {}
  // Moves nothing and reports the current position, so the buffer can be read only once.
  ULONGLONG Seek(LONGLONG, UINT) override { return static_cast<ULONGLONG>(m_nPosition); }
  void Close() override;
  void Flush() override {}
  BOOL Open(LPCTSTR, UINT, CFileException* = nullptr) override;
  CFile* Duplicate() const override;
  ULONGLONG GetPosition() const override;
  void SetLength(ULONGLONG) override;
  ULONGLONG GetLength() const override;
  void LockRange(ULONGLONG, ULONGLONG) override;
  void UnlockRange(ULONGLONG, ULONGLONG) override;
  void Abort() override;

 private:
  const BYTE* m_pData;
  int m_nPosition = 0;
  int m_nSize;
};
