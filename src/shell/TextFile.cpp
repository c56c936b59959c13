/*
 * Reads and writes text files that are ANSI or UTF-16, and decodes byte texts held in a CString.
 * OpenForRead or Create must come first: they set m_bUnicode, which decides whether later reads,
 * writes and Close use m_textFile or m_binaryFile. UTF-16 reading runs from ReadString through
 * ReadUnit, which serves characters from m_readAhead and refills it in blocks.
 * DecodeBytesInCodePage works apart from the files, through AnsiToUtf16 or iconv.
 */
#include "TextFile.h"

#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

CTextFile::~CTextFile() {
  // An object destroyed without Close abandons what it was writing, so a created file takes effect
  // through an explicit Close and not through leaving the scope.
  m_textFile.Abort();
  m_binaryFile.Abort();
}

BOOL CTextFile::OpenForRead(const CString& strPath) {
  m_textFile.Abort();
  m_binaryFile.Abort();
  // Bytes left over from a previously opened file would otherwise be delivered as the first
  // characters of this one.
  m_readAhead.clear();
  m_nReadAt = 0;
  if (!m_binaryFile.Open(strPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) return FALSE;
  BYTE mark[2] = {};
  UINT n = 0;
  try {
    n = m_binaryFile.Read(mark, 2);
  } catch (const CFileException&) {
    // A failed read counts as "no mark", so the file is then tried as ANSI.
    n = 0;
  }
  // The file position now stands just behind the mark, so ReadUnit starts with the first real
  // character.
  if (n == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    m_bUnicode = TRUE;
    return TRUE;
  }
  m_bUnicode = FALSE;
  // The probe has consumed up to two bytes of text; opening the path afresh in text mode starts
  // again at the first byte.
  m_binaryFile.Abort();
  return m_textFile.Open(strPath, CFile::modeRead | CFile::shareDenyNone | CFile::typeText);
}

BOOL CTextFile::Create(BOOL bUnicode, const CString& strPath) {
  m_textFile.Abort();
  m_binaryFile.Abort();
  m_bUnicode = bUnicode;
  if (!m_bUnicode)
    return m_textFile.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeText);
  if (!m_binaryFile.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary))
    return FALSE;
  try {
    const BYTE mark[2] = {0xFF, 0xFE};
    m_binaryFile.Write(mark, 2);
  } catch (const CFileException&) {
    // Without its mark the file would later be read as ANSI, so it is given up instead of being
    // left open.
    m_binaryFile.Abort();
    return FALSE;
  }
  return TRUE;
}

void CTextFile::WriteString(const CString& strText) {
  if (!m_bUnicode) {
    m_textFile.WriteString(strText);
    return;
  }
  // the characters and one zero character, little-endian whatever the host
  std::vector<BYTE> bytes;
  // Two bytes for each character and two for the zero: "ab" takes (2 + 1) * 2 = 6 bytes, 61 00 62
  // 00 00 00.
  bytes.reserve(static_cast<size_t>(strText.GetLength() + 1) * 2);
  for (char16_t c : strText.str()) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  // ReadString swallows this zero together with a preceding line feed; after a text without one,
  // the zero itself ends the line.
  bytes.push_back(0);
  bytes.push_back(0);
  m_binaryFile.Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

void CTextFile::Close() {
  if (m_bUnicode)
    m_binaryFile.Close();
  else
    m_textFile.Close();
}

void CTextFile::Abort() {
  m_textFile.Abort();
  m_binaryFile.Abort();
}

namespace {

// One 16-bit character, or false at the end of the file.
bool ReadUnit(CTextFile& file, char16_t& c) {
  std::vector<BYTE>& buffer = file.m_readAhead;
  // m_nReadAt never passes the buffer's end, so the unsigned difference cannot wrap. One unread
  // byte is possible when a read stopped in the middle of a character.
  if (buffer.size() - file.m_nReadAt < 2) {
    // Moves that odd byte, if there is one, to the front so that the next block completes its
    // character.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(file.m_nReadAt));
    file.m_nReadAt = 0;
    const size_t kept = buffer.size();
    buffer.resize(kept + 65536);
    UINT n = 0;
    try {
      n = file.m_binaryFile.Read(buffer.data() + kept, 65536);
    } catch (...) {
      // Takes the unfilled block away again before the exception leaves; its zero bytes would
      // otherwise pass for file content.
      buffer.resize(kept);
      throw;
    }
    buffer.resize(kept + n);
    // The end of the file; a single odd byte at the end is not delivered as a character.
    if (buffer.size() < 2) return false;
  }
  c = static_cast<char16_t>(buffer[file.m_nReadAt] | (buffer[file.m_nReadAt + 1] << 8));
  file.m_nReadAt += 2;
  return true;
}

}  // namespace

BOOL CTextFileReader::ReadString(CTextFile& file, CString& strLine) {
  strLine.Empty();
  if (!file.m_bUnicode) return file.m_textFile.ReadString(strLine);

  std::u16string line;
  bool bData = false;
  for (;;) {
    char16_t c = 0;
    bData = ReadUnit(file, c);
    if (!bData || c == 0) break;
    if (c == 13 || c == 10) {
      char16_t next = 0;
      // Stepping back is possible because ReadUnit discards consumed bytes only before a refill,
      // so the two bytes just read are still in the buffer. For "a", 10, 0, "b" the zero is
      // swallowed; for "a", 10, "b" the "b" is put back.
      if (ReadUnit(file, next) && next != 10 && next != 0) file.m_nReadAt -= 2;  // the next line's
      break;
    }
    line.push_back(c);
  }
  // a backslash and "n" stand for a line feed inside a line
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i] == u'\\' && line[i + 1] == u'n') line.replace(i, 2, 1, u'\n');
  strLine = CString(std::move(line));
  return bData ? TRUE : FALSE;
}

// ---- code pages ----------------------------------------------------------------------------------

namespace {

// Code pages without a name of their own here get "CP" and the number, so 932 becomes "CP932".
std::string IconvName(UINT nCodePage) {
  switch (nCodePage) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 10000: return "MACINTOSH";
    case 20932: return "EUC-JP";
    case 51932: return "EUC-JP";
    case 936: return "GBK";
    case 54936: return "GB18030";
    default: return "CP" + std::to_string(nCodePage);
  }
}

// Strict decoding: false when the converter does not know the code page or rejects a byte.
bool DecodeWithIconv(const std::string& bytes, UINT nCodePage, std::u16string& out) {
  iconv_t cd = iconv_open("UTF-16LE", IconvName(nCodePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room for two UTF-16 characters per input byte and a small reserve. There is no loop to enlarge
  // it: running out of room makes iconv fail and counts as a rejection.
  std::vector<char> buf(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* outPtr = buf.data();
  size_t outLeft = buf.size();
  const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  // All input must be used up; the second call, without input, lets a converter with shift states
  // write out what it still holds.
  const bool bOk = r != static_cast<size_t>(-1) && inLeft == 0 &&
                   iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!bOk) return false;
  const size_t n = static_cast<size_t>(outPtr - buf.data()) / 2;
  out.resize(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(buf[2 * i]) |
                                   (static_cast<unsigned char>(buf[2 * i + 1]) << 8));
  return true;
}

}  // namespace

void DecodeBytesInCodePage(CString& strText, UINT nCodePage) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(strText.GetLength()));
  // Keeps the low byte alone, so a character above 255 loses its upper half.
  for (char16_t c : strText.str()) bytes.push_back(static_cast<char>(c & 0xFF));

  std::u16string decoded;
  if (nCodePage == 1252 || nCodePage == 0) {
    decoded = AnsiToUtf16(bytes);
  } else if (!DecodeWithIconv(bytes, nCodePage, decoded)) {
    decoded.clear();  // rejected: no undefined characters are left behind
  }
  constexpr size_t kMaxChars = 1023;
  if (decoded.size() > kMaxChars) {
    size_t n = kMaxChars;
    // If the 1,023rd character is the first half of a pair, the text is cut to 1,022.
    if (decoded[n - 1] >= 0xD800 && decoded[n - 1] <= 0xDBFF) --n;  // never half a surrogate pair
    decoded.resize(n);
  }
  strText = CString(std::move(decoded));
}
