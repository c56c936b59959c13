// The 8-bit text files of results (definition files, values tables, export tables): one byte per
// character, Latin-1, lines read with a bound.
#pragma once

#include "CString.h"
#include "StdioFile.h"

// Longest line read at once.
constexpr int RESULT_TEXT_MAX_LINE = 4096;

// One byte per character; a character beyond U+00FF becomes '?'.
CStringA ToLatin1(const CString& strText);
CString FromLatin1(const char* pBytes, size_t nBytes);

// Writes the text (its "\n" become CR LF in a text-mode file); throws CFileException.
void WriteLatin1(CStdioFile& file, const CString& strText);

// Writes a new file (replacing one there) holding the text. FALSE when it cannot be created or
// written; *pbCreated tells which.
BOOL WriteLatin1File(const CString& strPath, const CString& strText, BOOL* pbCreated = nullptr);

// The same for a text handed a piece at a time (each "\n" a CR LF), so that none of it is held whole:
// pfnNext fills the next piece and returns FALSE after the last. A file that would pass nMaxBytes is
// not written (what the name held stays).
enum class ELatin1Write { kWritten, kNotCreated, kFailed, kTooLarge };
using PFN_LATIN1_PIECE = BOOL (*)(void* pContext, CString& strPiece);
ELatin1Write WriteLatin1FileInPieces(const CString& strPath, unsigned long long nMaxBytes, PFN_LATIN1_PIECE pfnNext,
                                     void* pContext);

// Reads lines of a file opened in text mode: bytes as Latin-1, CR LF or LF ends a line, a line holds
// at most nMaxLine characters (the rest of a longer one is read as the next line).
class CLatin1LineReader {
 public:
  explicit CLatin1LineReader(CFile& file, int nMaxLine = RESULT_TEXT_MAX_LINE) : m_file(file), m_nMaxLine(nMaxLine) {}
  // FALSE at the end of the file when nothing was left; throws CFileException on a read error.
  BOOL ReadLine(CString& strLine);

 private:
  int Next();
  CFile& m_file;
  int m_nMaxLine;
  char m_buffer[4096];
  UINT m_nPos = 0;
  UINT m_nEnd = 0;
};
