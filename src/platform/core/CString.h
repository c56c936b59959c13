// CString (UTF-16 text) and CStringA (8-bit text), with the MFC operations the system uses.
// Index arguments are clamped as MFC clamps them; Format follows the wide Windows printf conventions
// (%s wide, %S narrow, %hs narrow, %ls wide, %c wide char, %C narrow char, %I64d, %I32d, %Id) and is
// locale-independent.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "WinTypes.h"

class CStringA;

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(const WCHAR* psz);
  CString(const WCHAR* pch, int nLength);
  CString(WCHAR ch, int nRepeat = 1);
  explicit CString(const char* pszAnsi);  // Windows-1252 text
  explicit CString(const CStringA& strAnsi);
  CString(std::u16string s) : m_s(std::move(s)) {}
  CString(std::u16string_view s) : m_s(s) {}

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const WCHAR* psz);
  CString& operator=(WCHAR ch);

  // size and access
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  WCHAR GetAt(int nIndex) const;
  void SetAt(int nIndex, WCHAR ch);
  WCHAR operator[](int nIndex) const { return GetAt(nIndex); }
  operator const WCHAR*() const { return m_s.c_str(); }
  const WCHAR* GetString() const { return m_s.c_str(); }
  const std::u16string& str() const { return m_s; }
  std::u16string& str() { return m_s; }

  // GetBuffer hands out at least nMinBufLength characters plus a terminator; ReleaseBuffer(-1) cuts at
  // the first NUL.
  WCHAR* GetBuffer(int nMinBufLength = 0);
  WCHAR* GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);
  void Preallocate(int nLength);
  void Truncate(int nNewLength);

  // concatenation
  CString& operator+=(const CString& s);
  CString& operator+=(const WCHAR* psz);
  CString& operator+=(WCHAR ch);
  void Append(const CString& s) { *this += s; }
  void Append(const WCHAR* psz, int nLength);
  void AppendChar(WCHAR ch) { *this += ch; }

  // comparison
  int Compare(const WCHAR* psz) const;
  int CompareNoCase(const WCHAR* psz) const;
  int Collate(const WCHAR* psz) const;
  int CollateNoCase(const WCHAR* psz) const;

  // extraction (MFC clamping: negative first -> 0, counts beyond the end -> to the end)
  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString SpanIncluding(const WCHAR* pszCharSet) const;
  CString SpanExcluding(const WCHAR* pszCharSet) const;
  CString Tokenize(const WCHAR* pszTokens, int& iStart) const;

  // search (-1 when not found)
  int Find(WCHAR ch, int nStart = 0) const;
  int Find(const WCHAR* pszSub, int nStart = 0) const;
  int ReverseFind(WCHAR ch) const;
  int FindOneOf(const WCHAR* pszCharSet) const;

  // modification
  int Replace(WCHAR chOld, WCHAR chNew);
  int Replace(const WCHAR* pszOld, const WCHAR* pszNew);
  int Remove(WCHAR ch);
  int Insert(int nIndex, WCHAR ch);
  int Insert(int nIndex, const WCHAR* psz);
  int Delete(int nIndex, int nCount = 1);
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();
  CString& Trim();
  CString& Trim(WCHAR chTarget);
  CString& Trim(const WCHAR* pszTargets);
  CString& TrimLeft();
  CString& TrimLeft(WCHAR chTarget);
  CString& TrimLeft(const WCHAR* pszTargets);
  CString& TrimRight();
  CString& TrimRight(WCHAR chTarget);
  CString& TrimRight(const WCHAR* pszTargets);

  // formatting
  void Format(const WCHAR* pszFormat, ...);
  void FormatV(const WCHAR* pszFormat, va_list args);
  void AppendFormat(const WCHAR* pszFormat, ...);
  void AppendFormatV(const WCHAR* pszFormat, va_list args);
  void Format(UINT nFormatID, ...);  // format text from the string table

  // string table: FALSE (and the string left empty) when the id is unknown
  BOOL LoadString(UINT nID);

  // conversions at the edges
  std::string ToUtf8() const;
  static CString FromUtf8(std::string_view utf8);
  CStringA ToAnsi() const;  // Windows-1252; characters it cannot hold become '?'

 private:
  std::u16string m_s;
};

class CStringA {
 public:
  CStringA() = default;
  CStringA(const char* psz);
  CStringA(const char* pch, int nLength);
  CStringA(char ch, int nRepeat = 1);
  explicit CStringA(const CString& s);  // to Windows-1252
  CStringA(std::string s) : m_s(std::move(s)) {}

  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }
  char GetAt(int nIndex) const;
  void SetAt(int nIndex, char ch);
  char operator[](int nIndex) const { return GetAt(nIndex); }
  operator const char*() const { return m_s.c_str(); }
  const char* GetString() const { return m_s.c_str(); }
  const std::string& str() const { return m_s; }
  std::string& str() { return m_s; }

  char* GetBuffer(int nMinBufLength = 0);
  char* GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);

  CStringA& operator+=(const CStringA& s);
  CStringA& operator+=(const char* psz);
  CStringA& operator+=(char ch);

  int Compare(const char* psz) const;
  int CompareNoCase(const char* psz) const;

  CStringA Mid(int nFirst) const;
  CStringA Mid(int nFirst, int nCount) const;
  CStringA Left(int nCount) const;
  CStringA Right(int nCount) const;
  int Find(char ch, int nStart = 0) const;
  int Find(const char* pszSub, int nStart = 0) const;
  int ReverseFind(char ch) const;
  int Replace(const char* pszOld, const char* pszNew);
  CStringA& MakeUpper();
  CStringA& MakeLower();
  CStringA& Trim();
  CStringA& TrimLeft();
  CStringA& TrimRight();

  // narrow printf conventions (%s narrow, %S wide)
  void Format(const char* pszFormat, ...);
  void FormatV(const char* pszFormat, va_list args);
  void AppendFormat(const char* pszFormat, ...);

 private:
  std::string m_s;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const WCHAR* b);
CString operator+(const WCHAR* a, const CString& b);
CString operator+(const CString& a, WCHAR b);
CString operator+(WCHAR a, const CString& b);
bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const WCHAR* b);
bool operator==(const WCHAR* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const WCHAR* b);
bool operator!=(const WCHAR* a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator>=(const CString& a, const CString& b);

CStringA operator+(const CStringA& a, const CStringA& b);
CStringA operator+(const CStringA& a, const char* b);
CStringA operator+(const char* a, const CStringA& b);
bool operator==(const CStringA& a, const CStringA& b);
bool operator==(const CStringA& a, const char* b);
bool operator!=(const CStringA& a, const CStringA& b);
bool operator!=(const CStringA& a, const char* b);
bool operator<(const CStringA& a, const CStringA& b);

template <>
struct std::hash<CString> {
  size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};

// Text conversions. Windows-1252 maps its 0x80-0x9F block to the characters Windows gives them; the five
// undefined codes map to U+0081.. as the C1 controls, both ways, so any byte string survives a round trip.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string AnsiToUtf16(std::string_view s);              // Windows-1252
std::string Utf16ToAnsi(std::u16string_view s, char chDefault = '?');
WCHAR AnsiCharToUtf16(unsigned char c);
int Utf16CharToAnsi(WCHAR c);  // -1 when Windows-1252 has no such character

// Wide character helpers (lower/upper of Latin-1 and the common BMP letters, locale-independent)
WCHAR WCharToUpper(WCHAR c);
WCHAR WCharToLower(WCHAR c);
size_t WStrLen(const WCHAR* s);

// CString_tcs-style helpers the Parts use on wide texts
int _wtoi(const WCHAR* s);
double _wtof(const WCHAR* s);
LONGLONG _wtoi64(const WCHAR* s);
double wcstod16(const WCHAR* s, WCHAR** end);
LONG wcstol16(const WCHAR* s, WCHAR** end, int base);
