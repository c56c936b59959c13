/*
 * Reads and writes the line-based key=value text of the 3-D view's files. A reader takes a line
 * with ReadGLTextLine, skips it when CleanGLTextLine finds nothing in it, matches the key with
 * ParseKeyValueLine and converts the rest with one of the value parsers. The write helpers build
 * the key through the same KeyWithEquals as the matching, so both sides agree on the separator.
 */
#include "GLTextFile.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "GLState.h"

IMPLEMENT_DYNAMIC(CGLTextFile, CStdioFile)

BOOL ReadGLTextLine(CStdioFile& file, CString& strLine) {
  // Two places more than the longest line, for the line feed and the terminating null. With 4096
  // characters before CR LF, the CR takes the spare place and the loop below reads the lone LF.
  WCHAR buffer[GL_TEXT_LINE_MAX + 2];
  if (!file.ReadString(buffer, GL_TEXT_LINE_MAX + 2)) return FALSE;
  CString line(buffer);
  bool ended = line.GetLength() > 0 && line[line.GetLength() - 1] == u'\n';
  if (ended) line = line.Left(line.GetLength() - 1);
  // the rest of an overlong line is read and dropped, so that it cannot pass for lines of its own
  while (!ended) {
    WCHAR rest[GL_TEXT_LINE_MAX + 2];
    if (!file.ReadString(rest, GL_TEXT_LINE_MAX + 2)) break;
    const CString part(rest);
    ended = part.GetLength() > 0 && part[part.GetLength() - 1] == u'\n';
  }
  // The CR goes before the length is cut, so it does not count as a character of the line.
  if (line.GetLength() > 0 && line[line.GetLength() - 1] == u'\r') line = line.Left(line.GetLength() - 1);
  if (line.GetLength() > GL_TEXT_LINE_MAX) line = line.Left(GL_TEXT_LINE_MAX);
  strLine = line;
  return TRUE;
}

BOOL CleanGLTextLine(CString& strLine) {
  // The line is changed in place even when the result is FALSE. Comment marks count just at the
  // start: "a=1 # x" keeps its tail.
  strLine.Replace(u'\t', u' ');
  strLine.Replace(u'\n', u' ');
  strLine.Trim();
  if (strLine.IsEmpty() || strLine[0] == u'#') return FALSE;
  return !(strLine.GetLength() >= 2 && strLine[0] == u'/' && strLine[1] == u'/');
}

namespace {

CString KeyWithEquals(const CString& strKey) {
  CString key = strKey;
  if (key.IsEmpty() || key[key.GetLength() - 1] != u'=') key += u"=";
  return key;
}

}  // namespace

void WriteBoolEntry(CStdioFile* pFile, const CString& strKey, BOOL bValue) {
  pFile->WriteString(KeyWithEquals(strKey) + (bValue ? u"true" : u"false") + u"\n");
}

void WriteGLEnumEntry(CStdioFile* pFile, const CString& strKey, GLenum nValue) {
  CString name;
  if (!GetGLConstantNames().Lookup(nValue, name)) name.Empty();
  pFile->WriteString(KeyWithEquals(strKey) + name + u"\n");
}

BOOL ParseKeyValueLine(const CString& strLine, const CString& strKey, CString& strValue) {
  const CString key = KeyWithEquals(strKey);
  // The "=" is part of the comparison, so the key "Size" does not match "SizeX=3". Blanks are not
  // skipped: "Size =3" fails, and "Size= 3" gives " 3".
  if (strLine.GetLength() < key.GetLength() || strLine.Left(key.GetLength()).CompareNoCase(key) != 0) return FALSE;
  strValue = strLine.Mid(key.GetLength());
  return TRUE;
}

BOOL ParseBoolValue(const CString& strText, BOOL& bFlag) {
  CString text = strText;
  text.Trim();
  if (text.CompareNoCase(u"true") == 0) {
    bFlag = 1;
    return TRUE;
  }
  if (text.CompareNoCase(u"false") == 0) {
    bFlag = 0;
    return TRUE;
  }
  return FALSE;
}

BOOL ParseGLEnumValue(const CString& strText, GLenum& nValue) {
  CString text = strText;
  text.Trim();
  FillGLConstantNames();
  return GLConstantFromName(text.GetString(), nValue);
}

BOOL ParseGLNumber(const CString& strText, double& dValue) {
  // the C conversion on the text's ASCII part: a character outside it ends any number anyway
  std::string ascii;
  ascii.reserve(static_cast<size_t>(strText.GetLength()));
  for (int i = 0; i < strText.GetLength(); ++i) {
    const WCHAR c = strText[i];
    ascii.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
  }
  const double v = std::strtod(ascii.c_str(), nullptr);
  // Rejects "1e999", which overflows to infinity, as well as the words "inf" and "nan", which
  // strtod accepts.
  if (!std::isfinite(v)) return FALSE;
  dValue = v;
  return TRUE;
}
