/*
 * Stores typed values in registry sections and reads them back with checks on type, size and
 * range. OpenRegistrySection builds on OpenAppRegistryKey, and the string and integer functions
 * open their section through it on each call. The other types are layered on those two: bool and
 * short go through the integer form, double through the string form. The 64-bit and binary-double
 * functions take the profile route of ShellGetProfileString and its siblings instead, which comes
 * back to this class when no application object exists.
 */
#include "RegistryHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileSystem.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "Win32Errors.h"
#include "WinApp.h"

namespace {

const WCHAR kDefaultRegistryKey[] = u"Arvelo Quint";
const WCHAR kDefaultProfileName[] = u"Quorlands v4.1";

constexpr REGSAM kReadAccess = KEY_READ;               // 0x20019
constexpr REGSAM kWriteAccess = KEY_READ | KEY_WRITE;  // 0x2001F

const WCHAR* RootName(HKEY hRoot) {
  return hRoot == HKEY_LOCAL_MACHINE ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

// Closes a key when the scope ends, so that each early return releases the handles opened so far.
// It cannot be copied, because two copies would close the same handle twice.
class CKeyCloser {
 public:
  explicit CKeyCloser(HKEY hKey) : m_hKey(hKey) {}
  ~CKeyCloser() {
    if (m_hKey) RegCloseKey(m_hKey);
  }
  CKeyCloser(const CKeyCloser&) = delete;
  CKeyCloser& operator=(const CKeyCloser&) = delete;

 private:
  HKEY m_hKey;
};

}  // namespace

CString GetAppRegistryKeyName() {
  if (const CWinApp* pApp = AfxGetApp(); pApp && !pApp->m_pszRegistryKey.IsEmpty()) return pApp->m_pszRegistryKey;
  return CString(kDefaultRegistryKey);
}

// The application's profile name counts only when its registry key is set too. With a profile name
// alone, both names fall back to their defaults.
CString GetAppProfileName() {
  if (const CWinApp* pApp = AfxGetApp();
      pApp && !pApp->m_pszRegistryKey.IsEmpty() && !pApp->m_pszProfileName.IsEmpty())
    return pApp->m_pszProfileName;
  return CString(kDefaultProfileName);
}

// ---- doubles as text -----------------------------------------------------------------------------

CString EncodeRegistryDouble(double x) {
  // The value is handled as a 64-bit integer, so that the shifts below pick bytes by significance
  // and not by their place in memory. For example 0.5 is 0x3FE0000000000000 and becomes
  // "0x000000000000E03F".
  std::uint64_t bits = 0;
  static_assert(sizeof bits == sizeof x);
  std::memcpy(&bits, &x, sizeof bits);
  CString str(u"0x");
  for (int i = 0; i < 8; ++i) {  // lowest byte first, as the bytes lie in memory on little-endian machines
    CString strByte;
    // Two digits with a leading zero for each byte keep the text at exactly 18 characters, the
    // only length DecodeRegistryDouble accepts.
    strByte.Format(u"%02X", static_cast<unsigned>((bits >> (8 * i)) & 0xFF));
    str += strByte;
  }
  return str;
}

// Reverses EncodeRegistryDouble. x is assigned only after all 16 digits have passed, so on FALSE
// it keeps the caller's value.
BOOL DecodeRegistryDouble(const CString& strText, double& x) {
  if (strText.GetLength() != 18 || strText.Left(2) != u"0x") return FALSE;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    const int hi = HexDigit(strText[2 + 2 * i]), lo = HexDigit(strText[3 + 2 * i]);
    if (hi < 0 || lo < 0) return FALSE;
    // The cast must come before the shift, which reaches 56 bits and would overflow an int. With
    // "3F" as the last pair, 3 * 16 + 15 = 63 lands in the top byte.
    bits |= static_cast<std::uint64_t>(hi * 16 + lo) << (8 * i);
  }
  std::memcpy(&x, &bits, sizeof x);
  return TRUE;
}

// ---- keys ----------------------------------------------------------------------------------------

BOOL CRegistryHelpers::OpenAppRegistryKey(HKEY hRoot, HKEY* pKey, REGSAM samAccess) {
  *pKey = nullptr;
  // Walks down from the root one key at a time, creating what is missing. Only the last key is
  // opened with samAccess; the two above it are opened for reading. On failure *pKey is null, and
  // the log names the level that could not be opened.
  const CString strRegistryKey = GetAppRegistryKeyName();
  const CString strProfile = GetAppProfileName();

  // The store may not hold "software" yet (a new user): it is created like the keys below it.
  HKEY hSoftware = nullptr;
  if (RegCreateKeyEx(hRoot, u"software", 0, nullptr, 0, KEY_READ, nullptr, &hSoftware, nullptr) != ERROR_SUCCESS) {
    SpyLogPrintf(u"ERROR: unable to open registry key \"%s\\software\"", RootName(hRoot));
    return FALSE;
  }
  // The intermediate handles are closed on return, while the handle in *pKey passes to the caller,
  // who must close it.
  CKeyCloser closeSoftware(hSoftware);

  HKEY hCompany = nullptr;
  if (RegCreateKeyEx(hSoftware, strRegistryKey, 0, nullptr, 0, KEY_READ, nullptr, &hCompany, nullptr) !=
      ERROR_SUCCESS) {
    SpyLogPrintf(u"ERROR: unable to create registry key \"%s\\software\\%s\"", RootName(hRoot),
                 strRegistryKey.GetString());
    return FALSE;
  }
  CKeyCloser closeCompany(hCompany);

  if (RegCreateKeyEx(hCompany, strProfile, 0, nullptr, 0, samAccess, nullptr, pKey, nullptr) != ERROR_SUCCESS) {
    *pKey = nullptr;
    SpyLogPrintf(u"ERROR: unable to create registry key \"%s\\software\\%s\\%s\"", RootName(hRoot),
                 strRegistryKey.GetString(), strProfile.GetString());
    return FALSE;
  }
  return TRUE;
}

// Opens a section below the application's key, with the same access for both. Because the keys are
// opened with RegCreateKeyEx, a read of a section that does not exist yet creates it. The caller
// closes *pKey after TRUE; after FALSE it is null.
BOOL CRegistryHelpers::OpenRegistrySection(const CString& strSection, HKEY hRoot, REGSAM samAccess, HKEY* pKey) {
  *pKey = nullptr;
  HKEY hApp = nullptr;
  if (!OpenAppRegistryKey(hRoot, &hApp, samAccess)) return FALSE;
  CKeyCloser closeApp(hApp);
  if (RegCreateKeyEx(hApp, strSection, 0, nullptr, 0, samAccess, nullptr, pKey, nullptr) != ERROR_SUCCESS) {
    *pKey = nullptr;
    return FALSE;
  }
  return TRUE;
}

// ---- strings and integers ------------------------------------------------------------------------

BOOL CRegistryHelpers::WriteRegistryString(HKEY hRoot, const CString& strSection, const CString& strValue,
                                           const CString& strText) {
  HKEY hKey = nullptr;
  if (!OpenRegistrySection(strSection, hRoot, kWriteAccess, &hKey)) return FALSE;
  CKeyCloser close(hKey);
  // The size is in bytes and includes the terminating null, which ReadRegistryString insists on:
  // "abc" is stored as 4 * 2 = 8 bytes.
  const DWORD cb = static_cast<DWORD>((strText.GetLength() + 1) * sizeof(WCHAR));
  return RegSetValueEx(hKey, strValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(strText.GetString()), cb) ==
         ERROR_SUCCESS;
}

CString CRegistryHelpers::ReadRegistryString(HKEY hRoot, const CString& strSection, const CString& strValue,
                                             const CString& strDefault) {
  HKEY hKey = nullptr;
  if (!OpenRegistrySection(strSection, hRoot, kReadAccess, &hKey)) return strDefault;
  CKeyCloser close(hKey);
  // Holds 1023 characters and the terminator. A longer value makes the query fail, and the default
  // is returned.
  WCHAR buf[1024] = {};
  DWORD dwType = 0, cb = sizeof buf;
  if (RegQueryValueEx(hKey, strValue, nullptr, &dwType, reinterpret_cast<BYTE*>(buf), &cb) != ERROR_SUCCESS)
    return strDefault;
  if (dwType != REG_SZ && dwType != REG_EXPAND_SZ) return strDefault;
  // cb is a byte count. A stored empty string has 2 bytes, so nChars is 1 and the result is an
  // empty string, not the default. The test for 0 also keeps the index below from going under the
  // start of the buffer.
  const DWORD nChars = cb / sizeof(WCHAR);
  if (nChars == 0 || buf[nChars - 1] != 0) return strDefault;  // not terminated
  return CString(buf);
}

BOOL CRegistryHelpers::WriteRegistryInt(HKEY hRoot, const CString& strSection, const CString& strValue, int n) {
  HKEY hKey = nullptr;
  if (!OpenRegistrySection(strSection, hRoot, kWriteAccess, &hKey)) return FALSE;
  CKeyCloser close(hKey);
  const DWORD dw = static_cast<DWORD>(n);
  // Split by shifts, so that the stored order is lowest byte first on any host: 258 (0x102)
  // becomes 02 01 00 00, and -1 becomes four FF bytes.
  const BYTE bytes[4] = {static_cast<BYTE>(dw), static_cast<BYTE>(dw >> 8), static_cast<BYTE>(dw >> 16),
                         static_cast<BYTE>(dw >> 24)};
  return RegSetValueEx(hKey, strValue, 0, REG_DWORD, bytes, 4) == ERROR_SUCCESS;
}

int CRegistryHelpers::ReadRegistryInt(HKEY hRoot, const CString& strSection, const CString& strValue, int nDefault) {
  HKEY hKey = nullptr;
  if (!OpenRegistrySection(strSection, hRoot, kReadAccess, &hKey)) return nDefault;
  CKeyCloser close(hKey);
  BYTE bytes[4] = {};
  DWORD dwType = 0, cb = sizeof bytes;
  if (RegQueryValueEx(hKey, strValue, nullptr, &dwType, bytes, &cb) != ERROR_SUCCESS) return nDefault;
  // A value of another type or size is not taken as a number, even if its bytes would fit.
  if (dwType != REG_DWORD || cb != 4) return nDefault;
  // Each byte is widened to DWORD before shifting; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<int>(static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
                          (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24));
}

BOOL CRegistryHelpers::WriteRegistryBool(HKEY hRoot, const CString& strSection, const CString& strValue, BOOL b) {
  // Anything but 0 and 1 is refused before the registry is touched, so a nonzero flag such as 2
  // must be reduced to 1 by the caller.
  if (b != 0 && b != 1) return FALSE;
  return WriteRegistryInt(hRoot, strSection, strValue, b);
}

BOOL CRegistryHelpers::ReadRegistryBool(HKEY hRoot, const CString& strSection, const CString& strValue,
                                        BOOL bDefault) {
  const int n = ReadRegistryInt(hRoot, strSection, strValue, bDefault);
  // A stored 2 gives the default. The default itself is not checked, so a caller may pass, say, -1
  // to tell a missing value from a stored one.
  return (n == 0 || n == 1) ? n : bDefault;
}

BOOL CRegistryHelpers::WriteRegistryShort(HKEY hRoot, const CString& strSection, const CString& strValue, short n) {
  return WriteRegistryInt(hRoot, strSection, strValue, n);
}

short CRegistryHelpers::ReadRegistryShort(HKEY hRoot, const CString& strSection, const CString& strValue,
                                          short nDefault) {
  const int n = ReadRegistryInt(hRoot, strSection, strValue, nDefault);
  // Negative values are stored sign-extended and come back as they were: -5 is written as
  // 0xFFFFFFFB and read as the int -5. A stored 65535 lies outside the range and gives the
  // default; it is not wrapped to -1.
  return (n < -32768 || n > 32767) ? nDefault : static_cast<short>(n);
}

// ---- doubles -------------------------------------------------------------------------------------

BOOL CRegistryHelpers::WriteRegistryDouble(HKEY hRoot, const CString& strSection, const CString& strValue,
                                           double x) {
  return WriteRegistryString(hRoot, strSection, strValue, EncodeRegistryDouble(x));
}

double CRegistryHelpers::ReadRegistryDouble(HKEY hRoot, const CString& strSection, const CString& strValue,
                                            double dDefault) {
  const CString strText = ReadRegistryString(hRoot, strSection, strValue, FormatNumberWithPrefs(dDefault));
  // The prefix alone decides how the text is read. Text without it is parsed as decimal, which
  // also covers the formatted default from the line above; text with it goes to the decoder and is
  // never tried as decimal.
  if (strText.Left(2) != u"0x") return wcstod16(strText, nullptr);
  double x = 0;
  // a text of another length, or one that is not hexadecimal, is not a stored double
  return DecodeRegistryDouble(strText, x) ? x : dDefault;
}

BOOL CRegistryHelpers::WriteUserRegistryBool(const CString& strSection, const CString& strValue, BOOL b) {
  return WriteRegistryBool(HKEY_CURRENT_USER, strSection, strValue, b);
}
BOOL CRegistryHelpers::ReadUserRegistryBool(const CString& strSection, const CString& strValue, BOOL bDefault) {
  return ReadRegistryBool(HKEY_CURRENT_USER, strSection, strValue, bDefault);
}
BOOL CRegistryHelpers::WriteUserRegistryShort(const CString& strSection, const CString& strValue, short n) {
  return WriteRegistryShort(HKEY_CURRENT_USER, strSection, strValue, n);
}
short CRegistryHelpers::ReadUserRegistryShort(const CString& strSection, const CString& strValue, short nDefault) {
  return ReadRegistryShort(HKEY_CURRENT_USER, strSection, strValue, nDefault);
}
BOOL CRegistryHelpers::WriteUserRegistryDouble(const CString& strSection, const CString& strValue, double x) {
  return WriteRegistryDouble(HKEY_CURRENT_USER, strSection, strValue, x);
}
double CRegistryHelpers::ReadUserRegistryDouble(const CString& strSection, const CString& strValue,
                                                double dDefault) {
  return ReadRegistryDouble(HKEY_CURRENT_USER, strSection, strValue, dDefault);
}

// ---- 64-bit profile values -----------------------------------------------------------------------

namespace {

// Keeps the low 32 bits and reads them as a signed number: 3000000000 becomes "-1294967296", and
// 4294967301 (2^32 + 5) becomes "5". Both writing and the default for reading pass through here,
// so they are cut down in the same way.
CString Low32Text(__int64 n) {
  CString str;
  str.Format(u"%d", static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(n & 0xFFFFFFFF))));
  return str;
}

}  // namespace

BOOL CRegistryHelpers::WriteProfileInt64(const CString& strSection, const CString& strEntry, __int64 n) {
  return ShellWriteProfileString(strSection, strEntry, Low32Text(n));
}

__int64 CRegistryHelpers::GetProfileInt64(const CString& strSection, const CString& strEntry, __int64 nDefault) {
  try {
    // The default travels as text too, so a missing entry returns its low 32 bits: a default of
    // 5000000000 comes back as 705032704. Only the exception path returns nDefault whole.
    const CString strText = ShellGetProfileString(strSection, strEntry, Low32Text(nDefault));
    return static_cast<__int64>(wcstol16(strText, nullptr, 10));
  } catch (...) {
    return nDefault;
  }
}

BOOL CRegistryHelpers::WriteProfileBinaryDouble(const CString& strSection, const CString& strEntry, double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  BYTE bytes[8];
  // The cast keeps the lowest 8 bits of each shifted value, so 0.5 is stored as six 00 bytes
  // followed by E0 3F. GetProfileBinaryDouble rebuilds the number with the same shifts.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(bits >> (8 * i));
  return ShellWriteProfileBinary(strSection, strEntry, bytes, 8);
}

double CRegistryHelpers::GetProfileBinaryDouble(const CString& strSection, const CString& strEntry, double dDefault) {
  std::vector<BYTE> data;
  // The size test comes before the loop below, which reads exactly 8 elements.
  if (!ShellGetProfileBinary(strSection, strEntry, data) || data.size() != 8) return dDefault;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(data[static_cast<size_t>(i)]) << (8 * i);
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// ---- machine-wide keys ---------------------------------------------------------------------------

BOOL CRegistryHelpers::SetupSharedRegistryKeys() {
  // The machine-wide keys are created when missing, with the store's own access rights: they are
  // never opened up to other users. Whoever may write the machine-wide store configures it.
  CString strError;
  // The Profilers key lies below the first one, so the loop stops at the first failure and keeps
  // that message, with the system's reason, for the log.
  for (const WCHAR* pszKey : {SHARED_REGISTRY_KEY, SHARED_PROFILERS_KEY}) {
    HKEY hKey = nullptr;
    const LONG lResult =
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, pszKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (lResult != ERROR_SUCCESS) {
      strError.Format(u"ERROR: unable to create registry key \"%s\" - ", pszKey);
      strError += FormatSystemErrorMessage(static_cast<DWORD>(lResult));
      break;
    }
    // The handle itself is not needed: the loop only makes sure that the key exists and can be
    // opened.
    RegCloseKey(hKey);
  }

  const int r = std::rand();
  WriteRegistryInt(HKEY_LOCAL_MACHINE, u"Profilers", u"testACL", r);
  // The result of the write is not looked at, because reading back decides. The default r + 1
  // differs from r, so a failed read cannot pass for success, and the random number makes it
  // unlikely that a value left by an earlier run does.
  if (ReadRegistryInt(HKEY_LOCAL_MACHINE, u"Profilers", u"testACL", r + 1) == r) return TRUE;

  // A message from the loop is more exact and is kept; the general warning is used only when both
  // keys opened but the value did not come back.
  if (strError.IsEmpty())
    strError = u"WARNING: the machine-wide settings (\"Profilers\") cannot be written by this user; "
               u"instrument settings shared by all users will not be saved.";
  SpyLogWrite(strError);
  return FALSE;
}
