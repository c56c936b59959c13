/*
 * Keeps an application's names and its profile, the stored settings grouped by section and entry.
 * Each profile call checks its names, then takes one of two stores: the initialisation file while
 * m_pszRegistryKey is empty, or the current user's registry once SetRegistryKey has filled it.
 * Registry writes go through GetSectionKey, which creates what is missing, and reads go through
 * OpenSectionForRead, which does not. SetRegistryKey therefore belongs before the first profile
 * access, or earlier values stay behind in the other store. The constructor and destructor
 * maintain the global pointer behind AfxGetApp.
 */
#include "WinApp.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace {

CWinApp* g_pApp = nullptr;

constexpr UINT kIdAppTitle = 0xE000;  // AFX_IDS_APP_TITLE

CString ProgramName() {
  std::vector<char> buf(4096);
  // readlink writes no terminator, so the text is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return CString(u"app");
  std::string path(buf.data(), static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // Only the last extension goes, and a leading dot is kept: "my.tool.bin" becomes "my.tool",
  // while ".tool" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return CString::FromUtf8(name);
}

bool IsNull(LPCTSTR p) { return p == nullptr; }

// MFC's text form of binary profile data: two letters a byte, 'A' + low nibble then 'A' + high nibble.
CString BinaryToText(const BYTE* pData, UINT nBytes) {
  std::u16string s;
  s.reserve(static_cast<size_t>(nBytes) * 2);
  for (UINT i = 0; i < nBytes; ++i) {
    // The low nibble comes first: 0x4F gives 'P' (15) and then 'E' (4). TextToBinary relies on
    // this order.
    s += static_cast<char16_t>(u'A' + (pData[i] & 0x0F));
    s += static_cast<char16_t>(u'A' + ((pData[i] >> 4) & 0x0F));
  }
  return CString(std::move(s));
}

// Reverses BinaryToText: "PE" gives 15 and 4, hence 0x4F. An odd length or a character outside 'A'
// to 'P' fails, and out may then hold the bytes decoded so far.
bool TextToBinary(const CString& text, std::vector<BYTE>& out) {
  const std::u16string& s = text.str();
  if (s.size() % 2) return false;
  out.clear();
  out.reserve(s.size() / 2);
  for (size_t i = 0; i < s.size(); i += 2) {
    int lo = s[i] - u'A';
    int hi = s[i + 1] - u'A';
    if (lo < 0 || lo > 15 || hi < 0 || hi > 15) return false;
    out.push_back(static_cast<BYTE>((hi << 4) | lo));
  }
  return true;
}

}  // namespace

CWinApp::CWinApp(LPCTSTR lpszAppName) {
  // Set first, because both the fallback application name and the profile name are built from it.
  m_pszExeName = ProgramName();
  if (lpszAppName) {
    m_pszAppName = lpszAppName;
  } else {
    CString title;
    m_pszAppName = title.LoadString(kIdAppTitle) ? title : m_pszExeName;
  }
  m_pszProfileName = m_pszExeName + u".INI";
  g_pApp = this;
}

CWinApp::~CWinApp() {
  // The hook runs before the global pointer is cleared, so AfxGetApp still finds this object
  // during the cleanup.
  if (g_pfnQWinAppCleanup) g_pfnQWinAppCleanup(this);
  // A newer application object may have taken the pointer over and must keep it.
  if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  // A null key is stored as an empty string, which UsesRegistry takes as no registry.
  m_pszRegistryKey = lpszRegistryKey ? CString(lpszRegistryKey) : CString();
  m_pszProfileName = m_pszAppName;
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  CString key;
  key.LoadString(nIDRegistryKey);
  SetRegistryKey(key.GetString());
}

// Walks down from Software through the key name to the profile name, creating the last two levels
// when missing. The parent handles are closed on the way out; the returned one stays valid without
// them.
HKEY CWinApp::GetAppRegistryKey() {
  if (!UsesRegistry()) return nullptr;
  HKEY hSoftKey = nullptr, hCompanyKey = nullptr, hAppKey = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, u"Software", 0, KEY_WRITE | KEY_READ, &hSoftKey) == ERROR_SUCCESS) {
    DWORD dw;
    if (RegCreateKeyEx(hSoftKey, m_pszRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_WRITE | KEY_READ, nullptr, &hCompanyKey, &dw) == ERROR_SUCCESS) {
      if (RegCreateKeyEx(hCompanyKey, m_pszProfileName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_WRITE | KEY_READ, nullptr, &hAppKey, &dw) != ERROR_SUCCESS)
        hAppKey = nullptr;
      RegCloseKey(hCompanyKey);
    }
    RegCloseKey(hSoftKey);
  }
  return hAppKey;
}

HKEY CWinApp::GetSectionKey(LPCTSTR lpszSection) {
  if (IsNull(lpszSection)) return nullptr;
  HKEY hAppKey = GetAppRegistryKey();
  if (!hAppKey) return nullptr;
  HKEY hSectionKey = nullptr;
  DWORD dw;
  if (RegCreateKeyEx(hAppKey, lpszSection, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_READ,
                     nullptr, &hSectionKey, &dw) != ERROR_SUCCESS)
    hSectionKey = nullptr;
  // The section handle does not depend on its parent, so only that one is left for the caller to
  // close.
  RegCloseKey(hAppKey);
  return hSectionKey;
}

HKEY CWinApp::OpenSectionForRead(LPCTSTR lpszSection) {
  if (IsNull(lpszSection)) return nullptr;
  // One path for all levels, such as Software\K\P\S for key K, profile P and section S, so a
  // missing level simply fails the open.
  CString path = CString(u"Software\\") + m_pszRegistryKey + u"\\" + m_pszProfileName + u"\\" + lpszSection;
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return nullptr;
  return hKey;
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  if (IsNull(lpszSection) || IsNull(lpszEntry)) return static_cast<UINT>(nDefault);
  if (!UsesRegistry()) return GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, m_pszProfileName);
  HKEY hKey = OpenSectionForRead(lpszSection);
  if (!hKey) return static_cast<UINT>(nDefault);
  DWORD type = 0;
  BYTE data[4];
  DWORD size = sizeof data;
  LONG err = RegQueryValueEx(hKey, lpszEntry, nullptr, &type, data, &size);
  RegCloseKey(hKey);
  // The size is checked along with the type, so the bytes below are all filled in.
  if (err != ERROR_SUCCESS || type != REG_DWORD || size != 4) return static_cast<UINT>(nDefault);
  // Least significant byte first: 2C 01 00 00 reads as 300. The top byte is widened to UINT before
  // the shift, since a value from 0x80 up would not fit a signed int.
  return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<UINT>(data[3]) << 24);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  const CString def = lpszDefault ? CString(lpszDefault) : CString();
  if (IsNull(lpszSection) || IsNull(lpszEntry)) return def;
  if (!UsesRegistry()) {
    // Grow the buffer until the whole text fits (a cut text comes back one short of the buffer).
    for (DWORD size = 256;; size *= 4) {
      std::vector<WCHAR> buf(size);
      DWORD n = GetPrivateProfileString(lpszSection, lpszEntry, def, buf.data(), size, m_pszProfileName);
      // Sizes run 256, 1024, 4096 and so on up to 4194304, where the text is taken even if cut. A
      // text of exactly 255 characters costs one more round, as it looks like a cut one.
      if (n < size - 1 || size >= (1u << 22)) return CString(buf.data(), static_cast<int>(n));
    }
  }
  HKEY hKey = OpenSectionForRead(lpszSection);
  if (!hKey) return def;
  DWORD type = 0, size = 0;
  // The first query has no buffer and only fetches the type and size; the second one reads the
  // data.
  LONG err = RegQueryValueEx(hKey, lpszEntry, nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  if (err == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ))
    err = RegQueryValueEx(hKey, lpszEntry, nullptr, &type, data.data(), &size);
  RegCloseKey(hKey);
  if (err != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return def;
  std::u16string s;
  // Stops at the first terminator or at the end of the data, so a value stored without a
  // terminator reads correctly. An odd last byte is ignored. REG_EXPAND_SZ text comes back with
  // its variables unexpanded.
  for (DWORD i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    s += c;
  }
  return CString(std::move(s));
}

BOOL CWinApp::GetProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, BYTE** ppData, UINT* pBytes) {
  if (!ppData || !pBytes) return FALSE;
  *ppData = nullptr;
  *pBytes = 0;
  if (IsNull(lpszSection) || IsNull(lpszEntry)) return FALSE;
  std::vector<BYTE> data;
  if (!UsesRegistry()) {
    // The null default makes a missing entry an empty text. An entry of zero bytes therefore reads
    // as absent here, whereas the registry branch returns TRUE with a size of 0.
    CString text = GetProfileString(lpszSection, lpszEntry, nullptr);
    if (text.IsEmpty() || !TextToBinary(text, data)) return FALSE;
  } else {
    HKEY hKey = OpenSectionForRead(lpszSection);
    if (!hKey) return FALSE;
    DWORD type = 0, size = 0;
    LONG err = RegQueryValueEx(hKey, lpszEntry, nullptr, &type, nullptr, &size);
    if (err == ERROR_SUCCESS && type == REG_BINARY) {
      data.resize(size);
      err = RegQueryValueEx(hKey, lpszEntry, nullptr, &type, data.data(), &size);
      // Drops the tail if the second query returned fewer bytes than the first one announced.
      data.resize(size);
    }
    RegCloseKey(hKey);
    if (err != ERROR_SUCCESS || type != REG_BINARY) return FALSE;
  }
  *ppData = new BYTE[data.size()];
  std::copy(data.begin(), data.end(), *ppData);
  *pBytes = static_cast<UINT>(data.size());
  return TRUE;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  if (IsNull(lpszSection) || IsNull(lpszEntry)) return FALSE;
  if (!UsesRegistry()) {
    // Stored as decimal text, because the file holds only text.
    CString text = CString::FromUtf8(std::to_string(nValue));
    return WritePrivateProfileString(lpszSection, lpszEntry, text, m_pszProfileName);
  }
  HKEY hKey = GetSectionKey(lpszSection);
  if (!hKey) return FALSE;
  const DWORD v = static_cast<DWORD>(nValue);
  // The byte order GetProfileInt puts together again, independent of the processor's own.
  const BYTE data[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                        static_cast<BYTE>(v >> 24)};
  LONG err = RegSetValueEx(hKey, lpszEntry, 0, REG_DWORD, data, sizeof data);
  RegCloseKey(hKey);
  return err == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  if (IsNull(lpszSection)) return FALSE;
  if (!UsesRegistry()) return WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
  LONG err;
  if (IsNull(lpszEntry)) {
    HKEY hAppKey = GetAppRegistryKey();
    if (!hAppKey) return FALSE;
    // The section is a key below the application key, so it is deleted from there without being
    // opened or created first.
    err = RegDeleteKey(hAppKey, lpszSection);
    RegCloseKey(hAppKey);
    return err == ERROR_SUCCESS;
  }
  HKEY hKey = GetSectionKey(lpszSection);
  if (!hKey) return FALSE;
  if (IsNull(lpszValue)) {
    err = RegDeleteValue(hKey, lpszEntry);
  } else {
    const size_t len = WStrLen(lpszValue);
    // The size is in bytes and includes the terminator: "ab" takes 6.
    err = RegSetValueEx(hKey, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                        static_cast<DWORD>((len + 1) * sizeof(WCHAR)));
  }
  RegCloseKey(hKey);
  return err == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPBYTE pData, UINT nBytes) {
  // A null pointer is accepted only together with a size of 0, which stores an empty value.
  if (IsNull(lpszSection) || IsNull(lpszEntry) || (!pData && nBytes)) return FALSE;
  if (!UsesRegistry()) {
    CString text = BinaryToText(pData, nBytes);
    return WritePrivateProfileString(lpszSection, lpszEntry, text, m_pszProfileName);
  }
  HKEY hKey = GetSectionKey(lpszSection);
  if (!hKey) return FALSE;
  LONG err = RegSetValueEx(hKey, lpszEntry, 0, REG_BINARY, pData, nBytes);
  RegCloseKey(hKey);
  return err == ERROR_SUCCESS;
}

CWinApp* AfxGetApp() { return g_pApp; }

// Points into the application's own string, so it is valid only until m_pszAppName changes or the
// object is destroyed.
LPCTSTR AfxGetAppName() { return g_pApp ? g_pApp->m_pszAppName.GetString() : nullptr; }
