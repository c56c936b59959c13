// The application's profile as the shell's own code reaches it: through the application object when
// one exists, else directly in the same key of HKEY_CURRENT_USER (so that code below the
// application, and tests, read and write the same values).
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

UINT ShellGetProfileInt(const WCHAR* pszSection, const WCHAR* pszEntry, int nDefault);
BOOL ShellWriteProfileInt(const WCHAR* pszSection, const WCHAR* pszEntry, int nValue);
CString ShellGetProfileString(const WCHAR* pszSection, const WCHAR* pszEntry, const WCHAR* pszDefault);
BOOL ShellWriteProfileString(const WCHAR* pszSection, const WCHAR* pszEntry, const WCHAR* pszValue);
// Binary values; the read returns FALSE (and an empty vector) when the value is absent.
BOOL ShellWriteProfileBinary(const WCHAR* pszSection, const WCHAR* pszEntry, const BYTE* pData, UINT nBytes);
BOOL ShellGetProfileBinary(const WCHAR* pszSection, const WCHAR* pszEntry, std::vector<BYTE>& data);
