/*
 * Converts between wide text and one-byte files in both directions. Both file writers open the
 * file, pass their text through WriteLatin1 and finish with Close; a CFileException on the way
 * leads to Abort and a failure result, so it does not reach the caller. The reader takes bytes one
 * at a time from its buffer through Next and joins them into lines.
 */
#include "Latin1Text.h"

CStringA ToLatin1(const CString& strText) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(strText.GetLength()));
  for (WCHAR c : strText.str()) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return CStringA(std::move(bytes));
}

CString FromLatin1(const char* pBytes, size_t nBytes) {
  std::u16string text(nBytes, u'\0');
  // The step through unsigned char matters where char is signed: byte 0xE9 would otherwise widen
  // to 0xFFE9 instead of U+00E9.
  for (size_t i = 0; i < nBytes; ++i) text[i] = static_cast<char16_t>(static_cast<unsigned char>(pBytes[i]));
  return CString(std::move(text));
}

void WriteLatin1(CStdioFile& file, const CString& strText) {
  const CStringA bytes = ToLatin1(strText);
  file.Write(bytes.GetString(), static_cast<UINT>(bytes.GetLength()));
}

BOOL WriteLatin1File(const CString& strPath, const CString& strText, BOOL* pbCreated) {
  CStdioFile file;
  const BOOL bCreated = file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
  if (pbCreated) *pbCreated = bCreated;
  if (!bCreated) return FALSE;
  try {
    WriteLatin1(file, strText);
    file.Close();
  } catch (CFileException&) {
    file.Abort();
    return FALSE;
  }
  return TRUE;
}

ELatin1Write WriteLatin1FileInPieces(const CString& strPath, unsigned long long nMaxBytes, PFN_LATIN1_PIECE pfnNext,
                                     void* pContext) {
  CStdioFile file;
  if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return ELatin1Write::kNotCreated;
  try {
    unsigned long long nBytes = 0;
    CString piece;
    while (pfnNext(pContext, piece)) {
      nBytes += static_cast<unsigned long long>(piece.GetLength());
      // A "\n" counts twice because text mode writes it as two bytes: "a\nb" counts 4. The total
      // is tested before the piece is written.
      for (int i = 0; i < piece.GetLength(); ++i) nBytes += piece[i] == u'\n';
      if (nBytes > nMaxBytes) {
        file.Abort();
        return ELatin1Write::kTooLarge;
      }
      WriteLatin1(file, piece);
    }
    file.Close();
  } catch (CFileException&) {
    file.Abort();
    return ELatin1Write::kFailed;
  }
  return ELatin1Write::kWritten;
}

int CLatin1LineReader::Next() {
  if (m_nPos == m_nEnd) {
    m_nEnd = m_file.Read(m_buffer, sizeof m_buffer);
    m_nPos = 0;
    if (m_nEnd == 0) return -1;
  }
  // Unsigned, so that byte 0xFF comes back as 255 and not as the end mark -1.
  return static_cast<unsigned char>(m_buffer[m_nPos++]);
}

BOOL CLatin1LineReader::ReadLine(CString& strLine) {
  std::string bytes;
  // Reading one byte ahead tells an empty line (TRUE) from the end of the file (FALSE).
  int c = Next();
  if (c < 0) {
    strLine.Empty();
    return FALSE;
  }
  // A longer line goes on as the next one: what is read stays bounded even for an endless file.
  for (; c >= 0 && c != '\n'; c = Next()) {
    bytes.push_back(static_cast<char>(c));
    if (bytes.size() >= static_cast<size_t>(m_nMaxLine)) break;
  }
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  strLine = FromLatin1(bytes.data(), bytes.size());
  return TRUE;
}
