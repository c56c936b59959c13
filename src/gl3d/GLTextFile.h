// The text files of the 3-D view (material and shader files): Windows-1252 text with CR LF line ends
// (LF alone is read too), one key=value entry per line, and the helpers that write and parse entries.
#pragma once

#include "CString.h"
#include "StdioFile.h"
#include "WinGL.h"

class CGLTextFile : public CStdioFile {
  DECLARE_DYNAMIC(CGLTextFile)
 public:
  CGLTextFile() = default;
};

// Lines longer than this are cut there; the rest of such a line is skipped.
constexpr int GL_TEXT_LINE_MAX = 4096;

// The next line of the file without its line end, at most GL_TEXT_LINE_MAX characters; FALSE at the
// end of the file.
BOOL ReadGLTextLine(CStdioFile& file, CString& strLine);
// Tabs and line feeds as blanks, blanks trimmed on both sides; TRUE when the line then says something
// (not empty, no "#" or "//" comment).
BOOL CleanGLTextLine(CString& strLine);

// key, "=" unless the key ends with one, "true" or "false", a line feed.
void WriteBoolEntry(CStdioFile* pFile, const CString& strKey, BOOL bValue);
// key, "=" likewise, the GL name of the value (nothing when the table lacks it), a line feed.
void WriteGLEnumEntry(CStdioFile* pFile, const CString& strKey, GLenum nValue);
// When the line starts with the key and "=" (case ignored), the rest of the line; else FALSE and the
// value untouched.
BOOL ParseKeyValueLine(const CString& strLine, const CString& strKey, CString& strValue);
// "true" 1, "false" 0, blanks and case ignored; anything else FALSE with the flag unchanged.
BOOL ParseBoolValue(const CString& strText, BOOL& bFlag);
// A GL constant by its name (blanks and case ignored); FALSE with the value unchanged when unknown.
BOOL ParseGLEnumValue(const CString& strText, GLenum& nValue);
// The number at the start of the text (leading blanks skipped, stops at the first character that
// belongs to no number); 0 when there is none. FALSE, the value untouched, for a number that is not
// finite.
BOOL ParseGLNumber(const CString& strText, double& dValue);
