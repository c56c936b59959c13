/*
 * Gives archives a file interface over bytes in memory. CByteFile owns a growing array: Write adds
 * at the end and leaves the position there, so Read returns 0 until Seek moves it back.
 * CRawByteFile walks once through a buffer it does not own. File operations with no counterpart
 * here throw.
 */
#include "ByteFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Exceptions.h"

IMPLEMENT_DYNAMIC(CByteFile, CFile)
IMPLEMENT_DYNAMIC(CRawByteFile, CFile)

UINT CByteFile::Read(void* lpBuf, UINT nCount) {
  const INT_PTR nSize = m_Bytes.GetSize();
  if (m_nPosition < 0 || m_nPosition >= nSize || nCount == 0) return 0;
  // A request past the end is cut to what is left: with 10 bytes, position 7 and a request for 5,
  // 3 bytes are copied.
  const UINT n = static_cast<UINT>(std::min<INT_PTR>(nCount, nSize - m_nPosition));
  std::memcpy(lpBuf, m_Bytes.GetData() + m_nPosition, n);
  m_nPosition += static_cast<int>(n);
  return n;
}

void CByteFile::Write(const void* lpBuf, UINT nCount) {
  const INT_PTR nOld = m_Bytes.GetSize();
  // The size must stay within int because m_nPosition has to hold it; the 64-bit sum cannot wrap.
  if (static_cast<ULONGLONG>(nOld) + nCount > static_cast<ULONGLONG>(INT_MAX)) throw std::bad_alloc();
  // Growing may move the array, so lpBuf must not point into it.
  m_Bytes.SetSize(nOld + nCount);
  if (nCount) std::memcpy(m_Bytes.GetData() + nOld, lpBuf, nCount);
  m_nPosition = static_cast<int>(m_Bytes.GetSize());
}

ULONGLONG CByteFile::Seek(LONGLONG lOff, UINT /*nFrom*/) {
  // the origin is ignored: every seek is from the start
  m_nPosition = static_cast<int>(std::clamp<LONGLONG>(lOff, 0, INT_MAX));
  return static_cast<ULONGLONG>(m_nPosition);
}

// Closing discards the content, so the bytes must be taken out first.
void CByteFile::Close() {
  m_Bytes.RemoveAll();
  m_nPosition = 0;
}

// Each of these leaves by exception, so none needs a return value.
BOOL CByteFile::Open(LPCTSTR, UINT, CFileException*) { AfxThrowNotSupportedException(); }
CFile* CByteFile::Duplicate() const { AfxThrowNotSupportedException(); }
ULONGLONG CByteFile::GetPosition() const { AfxThrowNotSupportedException(); }
void CByteFile::SetLength(ULONGLONG) { AfxThrowNotSupportedException(); }
ULONGLONG CByteFile::GetLength() const { AfxThrowNotSupportedException(); }
void CByteFile::LockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CByteFile::UnlockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CByteFile::Abort() { AfxThrowNotSupportedException(); }

UINT CRawByteFile::Read(void* lpBuf, UINT nCount) {
  // A null buffer, which is also the state after Close, reads as an empty file.
  if (!m_pData || m_nPosition >= m_nSize) return 0;
  const UINT n = static_cast<UINT>(std::min<LONGLONG>(nCount, m_nSize - m_nPosition));
  std::memcpy(lpBuf, m_pData + m_nPosition, n);
  m_nPosition += static_cast<int>(n);
  return n;
}

void CRawByteFile::Close() {
  m_pData = nullptr;
  m_nPosition = 0;
  m_nSize = 0;
}

BOOL CRawByteFile::Open(LPCTSTR, UINT, CFileException*) { AfxThrowNotSupportedException(); }
CFile* CRawByteFile::Duplicate() const { AfxThrowNotSupportedException(); }
ULONGLONG CRawByteFile::GetPosition() const { AfxThrowNotSupportedException(); }
void CRawByteFile::SetLength(ULONGLONG) { AfxThrowNotSupportedException(); }
ULONGLONG CRawByteFile::GetLength() const { AfxThrowNotSupportedException(); }
void CRawByteFile::LockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CRawByteFile::UnlockRange(ULONGLONG, ULONGLONG) { AfxThrowNotSupportedException(); }
void CRawByteFile::Abort() { AfxThrowNotSupportedException(); }
