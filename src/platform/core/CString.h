// CString (UTF-16 text) and CStringA (8-bit text), with the MFC operations the system uses.
// Index arguments are clamped as MFC clamps them; Format follows the wide Windows printf conventions
// (%s wide, %S narrow, %hs narrow, %ls wide, %c wide char, %C narrow char, %I64d, %I32d, %Id) and is
// locale-independent (%ld reads 32 bits, as long is 32 bits on Windows).
#pragma once

#include <cstdarg>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "WinTypes.h"

class CStringA;

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(const WCHAR* psz);  // MAKEINTRESOURCE(id) loads that string-table entry, as MFC does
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
  void SetString(const WCHAR* psz);
  void SetString(const WCHAR* psz, int nLength);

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
  void FreeExtra();
  int GetAllocLength() const;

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
  // Skips leading delimiters; at the end returns empty with iStart = -1. With no delimiters the rest
  // is returned once (not forever).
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

  // formatting. The templates pass CString/CStringA arguments as their text pointers (MFC code hands
  // CString objects to %s) and refuse argument types that cannot travel through '...'.
  void Format(const WCHAR* pszFormat, ...);
  void FormatV(const WCHAR* pszFormat, va_list args);
  void AppendFormat(const WCHAR* pszFormat, ...);
  void AppendFormatV(const WCHAR* pszFormat, va_list args);
  void Format(UINT nFormatID, ...);  // format text from the string table; empty when the id is unknown
  template <class... A>
  void Format(const WCHAR* pszFormat, const A&... args);
  template <class... A>
  void AppendFormat(const WCHAR* pszFormat, const A&... args);
  template <class... A>
  void Format(UINT nFormatID, const A&... args);

  // string table: FALSE (and the string left empty) when the id is unknown
  BOOL LoadString(UINT nID);

  // conversions at the edges
  std::string ToUtf8() const;
  static CString FromUtf8(std::string_view utf8);
  CStringA ToAnsi() const;  // Windows-1252; characters it cannot hold become '?'

 private:
  void FormatVa_(const WCHAR* pszFormat, ...);
  void AppendFormatVa_(const WCHAR* pszFormat, ...);
  void FormatIdVa_(UINT nFormatID, ...);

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
  void Truncate(int nNewLength);
  void SetString(const char* psz, int nLength);

  CStringA& operator+=(const CStringA& s);
  CStringA& operator+=(const char* psz);
  CStringA& operator+=(char ch);
  void Append(const char* psz, int nLength);
  void AppendChar(char ch) { *this += ch; }

  // bytes compare unsigned; NoCase folds ASCII letters only
  int Compare(const char* psz) const;
  int CompareNoCase(const char* psz) const;

  CStringA Mid(int nFirst) const;
  CStringA Mid(int nFirst, int nCount) const;
  CStringA Left(int nCount) const;
  CStringA Right(int nCount) const;
  CStringA SpanIncluding(const char* pszCharSet) const;
  CStringA SpanExcluding(const char* pszCharSet) const;
  CStringA Tokenize(const char* pszTokens, int& iStart) const;
  int Find(char ch, int nStart = 0) const;
  int Find(const char* pszSub, int nStart = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* pszCharSet) const;
  int Replace(char chOld, char chNew);
  int Replace(const char* pszOld, const char* pszNew);
  int Remove(char ch);
  int Insert(int nIndex, char ch);
  int Insert(int nIndex, const char* psz);
  int Delete(int nIndex, int nCount = 1);
  CStringA& MakeUpper();
  CStringA& MakeLower();
  CStringA& MakeReverse();
  CStringA& Trim();
  CStringA& Trim(char chTarget);
  CStringA& Trim(const char* pszTargets);
  CStringA& TrimLeft();
  CStringA& TrimLeft(char chTarget);
  CStringA& TrimLeft(const char* pszTargets);
  CStringA& TrimRight();
  CStringA& TrimRight(char chTarget);
  CStringA& TrimRight(const char* pszTargets);

  // narrow printf conventions (%s narrow, %S wide)
  void Format(const char* pszFormat, ...);
  void FormatV(const char* pszFormat, va_list args);
  void AppendFormat(const char* pszFormat, ...);
  void AppendFormatV(const char* pszFormat, va_list args);
  template <class... A>
  void Format(const char* pszFormat, const A&... args);
  template <class... A>
  void AppendFormat(const char* pszFormat, const A&... args);

 private:
  void FormatVa_(const char* pszFormat, ...);
  void AppendFormatVa_(const char* pszFormat, ...);

  std::string m_s;
};

typedef CString CStringW;

namespace qstring_detail {
// What a Format argument becomes when it goes through '...'.
inline const WCHAR* VarArg(const CString& s) { return s.GetString(); }
inline const char* VarArg(const CStringA& s) { return s.GetString(); }
template <class T>
const T& VarArg(const T& v) {
  static_assert(std::is_trivially_copyable_v<T>,
                "this argument type cannot be passed to Format; pass a number, a character or a text pointer");
  return v;
}
}  // namespace qstring_detail

template <class... A>
void CString::Format(const WCHAR* pszFormat, const A&... args) {
  FormatVa_(pszFormat, qstring_detail::VarArg(args)...);
}
template <class... A>
void CString::AppendFormat(const WCHAR* pszFormat, const A&... args) {
  AppendFormatVa_(pszFormat, qstring_detail::VarArg(args)...);
}
template <class... A>
void CString::Format(UINT nFormatID, const A&... args) {
  FormatIdVa_(nFormatID, qstring_detail::VarArg(args)...);
}
template <class... A>
void CStringA::Format(const char* pszFormat, const A&... args) {
  FormatVa_(pszFormat, qstring_detail::VarArg(args)...);
}
template <class... A>
void CStringA::AppendFormat(const char* pszFormat, const A&... args) {
  AppendFormatVa_(pszFormat, qstring_detail::VarArg(args)...);
}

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
bool operator>(const CStringA& a, const CStringA& b);
bool operator<=(const CStringA& a, const CStringA& b);
bool operator>=(const CStringA& a, const CStringA& b);
CStringA operator+(const CStringA& a, char b);

// UTF-8 text of a CString, raw bytes of a CStringA (diagnostics and test output)
std::ostream& operator<<(std::ostream& os, const CString& s);
std::ostream& operator<<(std::ostream& os, const CStringA& s);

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

// Win32 code-page conversions. Code pages: CP_ACP, CP_THREAD_ACP and 1252 (Windows-1252), CP_UTF8,
// 20127 (US-ASCII), 28591 (ISO-8859-1); others fail with ERROR_INVALID_PARAMETER. A length of -1 means
// NUL-terminated (the terminator is converted and counted); an output size of 0 asks for the size
// needed. Failures return 0 and set the last error.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

// Wide character helpers (lower/upper of Latin-1 and the common BMP letters, locale-independent)
WCHAR WCharToUpper(WCHAR c);
WCHAR WCharToLower(WCHAR c);
size_t WStrLen(const WCHAR* s);

// CString_tcs-style helpers for wide texts
int _wtoi(const WCHAR* s);
double _wtof(const WCHAR* s);
LONGLONG _wtoi64(const WCHAR* s);
double wcstod16(const WCHAR* s, WCHAR** end);
LONG wcstol16(const WCHAR* s, WCHAR** end, int base);
