/*
 * Reads and writes named values in sections, choosing the route anew on each call. Each function
 * first asks AfxGetApp and hands the request to the application object if there is one; otherwise
 * it turns to CRegistryHelpers. Integers and strings have ready helpers there, while the binary
 * pair opens the section and calls the registry itself, so it must also close the key.
 */
#include "ProfileAccess.h"

#include "RegistryHelpers.h"
#include "WinApp.h"

UINT ShellGetProfileInt(const WCHAR* pszSection, const WCHAR* pszEntry, int nDefault) {
  if (CWinApp* pApp = AfxGetApp()) return pApp->GetProfileInt(pszSection, pszEntry, nDefault);
  return static_cast<UINT>(CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, pszSection, pszEntry, nDefault));
}

BOOL ShellWriteProfileInt(const WCHAR* pszSection, const WCHAR* pszEntry, int nValue) {
  if (CWinApp* pApp = AfxGetApp()) return pApp->WriteProfileInt(pszSection, pszEntry, nValue);
  return CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, pszSection, pszEntry, nValue);
}

CString ShellGetProfileString(const WCHAR* pszSection, const WCHAR* pszEntry, const WCHAR* pszDefault) {
  if (CWinApp* pApp = AfxGetApp()) return pApp->GetProfileString(pszSection, pszEntry, pszDefault);
  return CRegistryHelpers::ReadRegistryString(HKEY_CURRENT_USER, pszSection, pszEntry,
                                              pszDefault ? CString(pszDefault) : CString());
}

BOOL ShellWriteProfileString(const WCHAR* pszSection, const WCHAR* pszEntry, const WCHAR* pszValue) {
  if (CWinApp* pApp = AfxGetApp()) return pApp->WriteProfileString(pszSection, pszEntry, pszValue);
  return CRegistryHelpers::WriteRegistryString(HKEY_CURRENT_USER, pszSection, pszEntry,
                                               pszValue ? CString(pszValue) : CString());
}

BOOL ShellWriteProfileBinary(const WCHAR* pszSection, const WCHAR* pszEntry, const BYTE* pData, UINT nBytes) {
  // MFC's WriteProfileBinary takes a non-const pointer, hence the cast.
  if (CWinApp* pApp = AfxGetApp())
    return pApp->WriteProfileBinary(pszSection, pszEntry, const_cast<BYTE*>(pData), nBytes);
  HKEY hKey = nullptr;
  if (!CRegistryHelpers::OpenRegistrySection(pszSection, HKEY_CURRENT_USER, KEY_READ | KEY_WRITE, &hKey)) return FALSE;
  const BOOL bOk = RegSetValueEx(hKey, pszEntry, 0, REG_BINARY, pData, nBytes) == ERROR_SUCCESS;
  RegCloseKey(hKey);
  return bOk;
}

BOOL ShellGetProfileBinary(const WCHAR* pszSection, const WCHAR* pszEntry, std::vector<BYTE>& data) {
  // Cleared first, so that a FALSE return does not leave the caller's earlier bytes in place.
  data.clear();
  if (CWinApp* pApp = AfxGetApp()) {
    BYTE* p = nullptr;
    UINT n = 0;
    if (!pApp->GetProfileBinary(pszSection, pszEntry, &p, &n) || p == nullptr) return FALSE;
    data.assign(p, p + n);
    // GetProfileBinary allocates the buffer with new[] and leaves it to the caller, so it is freed
    // once the bytes are copied.
    delete[] p;
    return TRUE;
  }
  HKEY hKey = nullptr;
  if (!CRegistryHelpers::OpenRegistrySection(pszSection, HKEY_CURRENT_USER, KEY_READ, &hKey)) return FALSE;
  DWORD dwType = 0, cb = 0;
  // The first query passes no buffer and learns only type and size; a value of another type is
  // refused before anything is read.
  BOOL bOk = RegQueryValueEx(hKey, pszEntry, nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS && dwType == REG_BINARY;
  if (bOk) {
    data.resize(cb);
    bOk = RegQueryValueEx(hKey, pszEntry, nullptr, &dwType, data.data(), &cb) == ERROR_SUCCESS;
    // cb now holds the bytes really delivered; a failed read empties the vector again.
    data.resize(bOk ? cb : 0);
  }
  RegCloseKey(hKey);
  return bOk;
}
