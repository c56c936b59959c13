// A text file that is either 8-bit ANSI (Windows-1252, CR LF line ends) or UTF-16 little-endian
// with a byte-order mark (used for the statistics result files and the translation source text).
//
// In UTF-16 each WriteString writes its characters and one zero character; writers end their lines
// with "\n". The reader takes a line feed or carriage return, optionally followed by a zero character
// or a line feed, as one line end, and a zero character elsewhere as a line end too; in a UTF-16
// line the two characters backslash and "n" become a real line feed.
#pragma once

#include <vector>

#include "CString.h"
#include "File.h"
#include "StdioFile.h"
#include "WinTypes.h"

class CTextFile {
 public:
  CTextFile() = default;
  ~CTextFile();
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // Opens for reading; the byte-order mark selects UTF-16, anything else (also a file shorter than
  // two bytes) is read as ANSI text. FALSE when the file cannot be opened.
  BOOL OpenForRead(const CString& strPath);
  // Creates (truncating) a UTF-16 file with its mark, or an ANSI text file. FALSE on failure.
  BOOL Create(BOOL bUnicode, const CString& strPath);
  // Throws CFileException when the write fails.
  void WriteString(const CString& strText);
  // Closes; a file created here replaces its name only now, and only when every write and the close
  // succeeded. Throws CFileException.
  void Close();
  // Closes without throwing; a file created here leaves its name as it was.
  void Abort();

  BOOL IsUnicode() const { return m_bUnicode; }

  BOOL m_bUnicode = FALSE;
  CStdioFile m_textFile;  // ANSI mode
  CFile m_binaryFile;     // Unicode mode
  // Unicode mode reads ahead: a line is read character by character, a call to the system each
  // would make reading a large file slow.
  std::vector<BYTE> m_readAhead;
  size_t m_nReadAt = 0;
};

class CTextFileReader {
 public:
  // One line into strLine. TRUE while lines remain; at the end of the file FALSE, with a last line
  // that had no line end still delivered in strLine.
  static BOOL ReadString(CTextFile& file, CString& strLine);
};

// strText holds one byte of a multibyte text per character (its low byte); the bytes are decoded in
// the code page (1252, 65001 UTF-8, or any code page the system's converter knows, such as 932 or
// 936). The result holds at most 1,023 characters. A text the code page rejects becomes empty.
void DecodeBytesInCodePage(CString& strText, UINT nCodePage);
