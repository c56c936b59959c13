// CStdioFile: a buffered CFile with line reading and writing.
//
// Text mode (the default; typeBinary turns it off) works as the C run-time's text streams: "\n" is
// written as CR LF and CR LF is read as "\n", by Read/Write as by the string calls. WriteString and
// ReadString carry 8-bit text: CString characters are stored as Windows-1252 bytes (characters that
// code page lacks become '?') and read back through the same code page.
#pragma once

#include <vector>

#include "File.h"

class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile();
  // Opens or throws CFileException.
  CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);
  ~CStdioFile() override;

  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

  // Writes the text; throws CFileException on failure.
  virtual void WriteString(LPCTSTR lpsz);
  // Reads up to nMax - 1 characters, stopping after a "\n" (which is kept), and terminates the text;
  // null at the end of the file.
  virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
  // Reads a line without its "\n"; FALSE at the end of the file when nothing was read.
  virtual BOOL ReadString(CString& rString);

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

  BOOL IsTextMode() const { return m_bText; }

 protected:
  void FlushWrite();           // writes out the pending bytes
  void DropRead();             // gives back the bytes read ahead (moves the descriptor back)
  void SyncPosition();         // both of the above, so the descriptor is where the caller is
  bool Fill();                 // reads ahead; false at the end of the file
  int NextRaw();               // next byte or -1
  int NextChar();              // next byte after CR LF translation, or -1
  void PutBytes(const BYTE* p, size_t n);

  BOOL m_bText = TRUE;
  std::vector<BYTE> m_readBuf;
  size_t m_readPos = 0;
  size_t m_readLen = 0;
  std::vector<BYTE> m_writeBuf;
};
