/*
 * Puts a read-ahead buffer and a pending-write buffer in front of CFile and translates line ends
 * in text mode. Reads pull bytes through NextRaw and NextChar, which refill by Fill; writes
 * collect in PutBytes until FlushWrite passes them on. The two buffers never hold unused data at
 * the same time: Fill flushes writes first, and PutBytes gives back read-ahead first. Calls that
 * depend on the descriptor's position must settle the buffers before they reach CFile.
 */
#include "StdioFile.h"

#include <algorithm>

#include "WinError.h"

IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

CStdioFile::CStdioFile() = default;

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags) {
  CFileException e;
  if (!Open(lpszFileName, nOpenFlags, &e)) throw e;
}

CStdioFile::~CStdioFile() {
  // The base destructor closes without our buffer: write it out first, quietly as a destructor must.
  if (IsOpen()) {
    // A failure here is lost, so a caller that must know whether the last bytes were written has
    // to call Close itself.
    try {
      FlushWrite();
    } catch (...) {
    }
  }
}

BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_readBuf.clear();
  m_readPos = m_readLen = 0;
  m_writeBuf.clear();
  m_bText = (nOpenFlags & typeBinary) ? FALSE : TRUE;
  // The base class gets the flags without the text and binary bits, since translation is done
  // entirely here.
  return CFile::Open(lpszFileName, nOpenFlags & ~static_cast<UINT>(typeText | typeBinary), pError);
}

void CStdioFile::FlushWrite() {
  if (m_writeBuf.empty()) return;
  // Clear first so a failing write is not retried by the destructor.
  std::vector<BYTE> pending;
  pending.swap(m_writeBuf);
  size_t off = 0;
  while (off < pending.size()) {
    // CFile::Write takes a 32-bit count, so larger buffers go out in pieces of at most 0x40000000
    // bytes.
    const UINT chunk = static_cast<UINT>(std::min<size_t>(pending.size() - off, 0x40000000));
    CFile::Write(pending.data() + off, chunk);
    off += chunk;
  }
}

// With 65536 bytes read ahead and 10 used, the descriptor moves back 65526 bytes, to where the
// caller has got to.
void CStdioFile::DropRead() {
  const size_t unread = m_readLen - m_readPos;
  m_readPos = m_readLen = 0;
  if (unread > 0) CFile::Seek(-static_cast<LONGLONG>(unread), current);
}

void CStdioFile::SyncPosition() {
  FlushWrite();
  DropRead();
}

bool CStdioFile::Fill() {
  FlushWrite();
  if (m_readBuf.size() < kBufferSize) m_readBuf.resize(kBufferSize);
  // Keep nothing: callers only refill once the buffer is used up.
  m_readPos = 0;
  m_readLen = CFile::Read(m_readBuf.data(), static_cast<UINT>(m_readBuf.size()));
  return m_readLen > 0;
}

int CStdioFile::NextRaw() {
  if (m_readPos == m_readLen && !Fill()) return -1;
  return m_readBuf[m_readPos++];
}

// A CR may be the last byte in the buffer, so the next one may need a refill; the CR is already
// held in c and is not lost. A CR without LF is returned unchanged.
int CStdioFile::NextChar() {
  const int c = NextRaw();
  if (c != '\r' || !m_bText) return c;
  if (m_readPos == m_readLen && !Fill()) return c;
  if (m_readBuf[m_readPos] == '\n') {
    ++m_readPos;
    return '\n';
  }
  return c;
}

void CStdioFile::PutBytes(const BYTE* p, size_t n) {
  if (m_readLen != 0) DropRead();
  if (!m_bText) {
    m_writeBuf.insert(m_writeBuf.end(), p, p + n);
  } else {
    for (size_t i = 0; i < n; ++i) {
      // Every LF gets a CR, even one that already has it: in text mode CR LF is stored as CR CR
      // LF.
      if (p[i] == '\n') m_writeBuf.push_back('\r');
      m_writeBuf.push_back(p[i]);
    }
  }
  if (m_writeBuf.size() >= kBufferSize) FlushWrite();
}

// The count is of translated bytes, so in text mode more bytes of the file may be used up than are
// returned.
UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  BYTE* out = static_cast<BYTE*>(lpBuf);
  UINT n = 0;
  while (n < nCount) {
    const int c = m_bText ? NextChar() : NextRaw();
    if (c < 0) break;
    out[n++] = static_cast<BYTE>(c);
  }
  return n;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
  if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  PutBytes(static_cast<const BYTE*>(lpBuf), nCount);
}

void CStdioFile::WriteString(LPCTSTR lpsz) {
  if (lpsz == nullptr) AfxThrowInvalidArgException();
  if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  const std::string bytes = Utf16ToAnsi(std::u16string_view(lpsz));
  PutBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
}

LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax) {
  if (lpsz == nullptr || nMax == 0) AfxThrowInvalidArgException();
  if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  UINT n = 0;
  bool any = false;
  while (n + 1 < nMax) {
    const int c = NextChar();
    if (c < 0) break;
    any = true;
    lpsz[n++] = AnsiCharToUtf16(static_cast<unsigned char>(c));
    if (c == '\n') break;
  }
  lpsz[n] = 0;
  // With nMax 1 there is room only for the terminator, so the empty text is returned rather than
  // the null that means end of file.
  return any || nMax == 1 ? lpsz : nullptr;
}

BOOL CStdioFile::ReadString(CString& rString) {
  if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  std::string line;
  bool any = false;
  for (;;) {
    const int c = NextChar();
    if (c < 0) break;
    // Set before the line-end test, so an empty line still returns TRUE.
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  rString = CString(AnsiToUtf16(line));
  return any ? TRUE : FALSE;
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
  // Without this, an offset from the current position would count from the end of the read-ahead.
  SyncPosition();
  return CFile::Seek(lOff, nFrom);
}

ULONGLONG CStdioFile::GetLength() const {
  const ULONGLONG onDisk = CFile::GetLength();
  if (m_writeBuf.empty()) return onDisk;
  // Pending bytes will land at the descriptor's position: with 100 bytes on disk, position 90 and
  // 30 pending the length is 120, with 5 pending it stays 100.
  return std::max<ULONGLONG>(onDisk, CFile::GetPosition() + m_writeBuf.size());
}

void CStdioFile::SetLength(ULONGLONG dwNewLen) {
  SyncPosition();
  CFile::SetLength(dwNewLen);
}

ULONGLONG CStdioFile::GetPosition() const {
  return CFile::GetPosition() - (m_readLen - m_readPos) + m_writeBuf.size();
}

void CStdioFile::LockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
  // Pending bytes are written before the lock changes, so in UnlockRange they reach the file while
  // the range is still locked.
  FlushWrite();
  CFile::LockRange(dwPos, dwCount);
}

void CStdioFile::UnlockRange(ULONGLONG dwPos, ULONGLONG dwCount) {
  FlushWrite();
  CFile::UnlockRange(dwPos, dwCount);
}

void CStdioFile::Flush() {
  FlushWrite();
  CFile::Flush();
}

void CStdioFile::Close() {
  if (IsOpen()) {
    // If the last write fails the file is still given up through Abort, and only then does the
    // caller get the exception.
    try {
      FlushWrite();
    } catch (...) {
      m_readPos = m_readLen = 0;
      CFile::Abort();
      throw;
    }
  }
  m_readPos = m_readLen = 0;
  CFile::Close();
}

void CStdioFile::Abort() {
  m_writeBuf.clear();
  m_readPos = m_readLen = 0;
  CFile::Abort();
}

CFile* CStdioFile::Duplicate() const {
  // A duplicate shares the descriptor's position; buffered bytes would make the two disagree.
  AfxThrowNotSupportedException();
}
