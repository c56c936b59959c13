// Typed registry helpers over the application's key of either root:
//   root\software\<registry key>\<profile name>\<section>
// ("Arvelo Quint", "Quorlands v4.1"). Under HKEY_CURRENT_USER this is the key of the application's
// profile, so values written here are read by the profile calls and the other way round.
//
// Stored forms: string REG_SZ; int, bool (0/1 only) and short (sign-extended) REG_DWORD; double as
// the text "0x" + 16 upper-case hexadecimal digits of its 8 bytes, lowest byte first (1.0 is
// "0x000000000000F03F"), whatever the host's byte order.
//
// Reads fall back to their default on any failure; writes return FALSE and change nothing else.
//
// The application object derives from CRegistryHelpers, so these are also its members
// (CApplication::ReadUserRegistryDouble ...); code below the application calls them through this
// class.
#pragma once

#include "CString.h"
#include "Registry.h"
#include "WinTypes.h"

// The machine-wide keys that hold settings shared by every user of the machine.
constexpr const WCHAR* SHARED_REGISTRY_KEY = u"Software\\Arvelo Quint\\Quorlands v4";
constexpr const WCHAR* SHARED_PROFILERS_KEY = u"Software\\Arvelo Quint\\Quorlands v4\\Profilers";

// The names of the application's key, from the application object when it has set them
// (SetRegistryKey), else "Arvelo Quint" and "Quorlands v4.1".
CString GetAppRegistryKeyName();
CString GetAppProfileName();

class CRegistryHelpers {
 public:
  static BOOL OpenAppRegistryKey(HKEY hRoot, HKEY* pKey, REGSAM samAccess);
  static BOOL OpenRegistrySection(const CString& strSection, HKEY hRoot, REGSAM samAccess, HKEY* pKey);

  static BOOL WriteRegistryString(HKEY hRoot, const CString& strSection, const CString& strValue,
                                  const CString& strText);
  static CString ReadRegistryString(HKEY hRoot, const CString& strSection, const CString& strValue,
                                    const CString& strDefault);
  static BOOL WriteRegistryInt(HKEY hRoot, const CString& strSection, const CString& strValue, int n);
  static int ReadRegistryInt(HKEY hRoot, const CString& strSection, const CString& strValue, int nDefault);
  static BOOL WriteRegistryBool(HKEY hRoot, const CString& strSection, const CString& strValue, BOOL b);
  static BOOL ReadRegistryBool(HKEY hRoot, const CString& strSection, const CString& strValue, BOOL bDefault);
  static BOOL WriteRegistryShort(HKEY hRoot, const CString& strSection, const CString& strValue, short n);
  static short ReadRegistryShort(HKEY hRoot, const CString& strSection, const CString& strValue,
                                 short nDefault);
  static BOOL WriteRegistryDouble(HKEY hRoot, const CString& strSection, const CString& strValue, double x);
  // A decimal text is read as a decimal number; a missing value gives the default as formatted by
  // FormatNumberWithPrefs (so it carries the significant digits of the number preferences).
  static double ReadRegistryDouble(HKEY hRoot, const CString& strSection, const CString& strValue,
                                   double dDefault);

  // The same under HKEY_CURRENT_USER.
  static BOOL WriteUserRegistryBool(const CString& strSection, const CString& strValue, BOOL b);
  static BOOL ReadUserRegistryBool(const CString& strSection, const CString& strValue, BOOL bDefault);
  static BOOL WriteUserRegistryShort(const CString& strSection, const CString& strValue, short n);
  static short ReadUserRegistryShort(const CString& strSection, const CString& strValue, short nDefault);
  static BOOL WriteUserRegistryDouble(const CString& strSection, const CString& strValue, double x);
  static double ReadUserRegistryDouble(const CString& strSection, const CString& strValue, double dDefault);

  // 64-bit values in the profile as the decimal text of their low 32 bits (values beyond the
  // 32-bit range do not survive a write and read).
  static BOOL WriteProfileInt64(const CString& strSection, const CString& strEntry, __int64 n);
  static __int64 GetProfileInt64(const CString& strSection, const CString& strEntry, __int64 nDefault);

  // Doubles that callers keep as 8 binary bytes in the profile, lowest byte first whatever the
  // host. The default is returned when the value is absent or not 8 bytes long.
  static BOOL WriteProfileBinaryDouble(const CString& strSection, const CString& strEntry, double x);
  static double GetProfileBinaryDouble(const CString& strSection, const CString& strEntry, double dDefault);

  // Start-up: makes sure the machine-wide keys exist and checks that this user may write them. Their
  // access rights are never changed. FALSE (with the reason in the trace log) when the machine-wide
  // settings cannot be written.
  static BOOL SetupSharedRegistryKeys();
};

// The double encoding of the registry helpers, exposed for the code that stores doubles elsewhere.
CString EncodeRegistryDouble(double x);
// FALSE when the text is not "0x" followed by 16 hexadecimal digits.
BOOL DecodeRegistryDouble(const CString& strText, double& x);

// The data model's form.
inline double ReadUserRegistryDouble(const CString& strSection, const CString& strValue, double dDefault) {
  return CRegistryHelpers::ReadUserRegistryDouble(strSection, strValue, dDefault);
}
