// The registry: a file-backed store of keys and typed values with the Win32 calls on top.
//
// HKEY_CURRENT_USER lives in "user.reg", HKEY_LOCAL_MACHINE in "machine.reg" of the registry folder
// ($QUORLANDS_REGISTRY when set, else $XDG_CONFIG_HOME/quorlands or ~/.config/quorlands);
// HKEY_CLASSES_ROOT is the machine key "Software\Classes". Key and value names compare without
// regard to letter case and keep the case they were created with.
//
// Every write re-reads the store under a lock file, applies its changes and replaces the file atomically,
// so concurrent processes never lose each other's writes and a crash never leaves a half-written
// store. A store that cannot be parsed is moved aside to "<name>.damaged-<time>" and reported on
// stderr; the store then starts empty.
//
// Enumeration order: subkeys are listed sorted by name without regard to case; values in the order
// they were first set (setting an existing value again keeps its place).
//
// Key paths may begin with a backslash or hold doubled ones; empty path components are skipped.
#pragma once

#include <string>

#include "WinError.h"
#include "WinTypes.h"

typedef DWORD REGSAM;
typedef DWORD ACCESS_MASK;

#ifndef Q_HAVE_SECURITY_ATTRIBUTES
#define Q_HAVE_SECURITY_ATTRIBUTES
struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
#endif

// predefined keys (Win32 values, sign-extended as on 64-bit Windows)
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)((LONG)0x80000004))
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)((LONG)0x80000005))

// value types
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_RESOURCE_LIST 8
#define REG_FULL_RESOURCE_DESCRIPTOR 9
#define REG_RESOURCE_REQUIREMENTS_LIST 10
#define REG_QWORD 11
#define REG_QWORD_LITTLE_ENDIAN 11

// access rights
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_WOW64_RES 0x0300
#define KEY_READ 0x20019
#define KEY_EXECUTE 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000L
#endif
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000L
#endif
#ifndef GENERIC_WRITE
#define GENERIC_WRITE 0x40000000L
#endif
#ifndef GENERIC_EXECUTE
#define GENERIC_EXECUTE 0x20000000L
#endif
#ifndef GENERIC_ALL
#define GENERIC_ALL 0x10000000L
#endif

// options and dispositions
#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L  // accepted; such keys are kept like any other
#define REG_OPTION_CREATE_LINK 0x00000002L
#define REG_OPTION_BACKUP_RESTORE 0x00000004L
#define REG_OPTION_OPEN_LINK 0x00000008L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Opening with write rights (KEY_SET_VALUE, KEY_CREATE_SUB_KEY, ...) fails with ERROR_ACCESS_DENIED
// when the store's file or folder may not be written; calls that need a right the handle was not
// opened with fail the same way. Parent handles need no right for creating a subkey below them.
LONG RegCreateKeyEx(HKEY hKey, LPCTSTR lpSubKey, DWORD Reserved, LPTSTR lpClass, DWORD dwOptions,
                    REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, HKEY* phkResult,
                    LPDWORD lpdwDisposition);
LONG RegCreateKey(HKEY hKey, LPCTSTR lpSubKey, HKEY* phkResult);
LONG RegOpenKeyEx(HKEY hKey, LPCTSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
LONG RegOpenKey(HKEY hKey, LPCTSTR lpSubKey, HKEY* phkResult);
LONG RegCloseKey(HKEY hKey);

// A null or empty value name is the key's default value. With lpData null, *lpcbData receives the
// size; a buffer too small gives ERROR_MORE_DATA with the size needed in *lpcbData.
LONG RegQueryValueEx(HKEY hKey, LPCTSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData);
// The bytes are kept exactly as given (strings should include their terminating zero).
LONG RegSetValueEx(HKEY hKey, LPCTSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                   DWORD cbData);
LONG RegDeleteValue(HKEY hKey, LPCTSTR lpValueName);
// The default value of a subkey as REG_SZ (sizes in bytes).
LONG RegQueryValue(HKEY hKey, LPCTSTR lpSubKey, LPTSTR lpData, LONG* lpcbData);
LONG RegSetValue(HKEY hKey, LPCTSTR lpSubKey, DWORD dwType, LPCTSTR lpData, DWORD cbData);

// Fails with ERROR_ACCESS_DENIED while the key has subkeys. An empty subkey deletes hKey's own key.
LONG RegDeleteKey(HKEY hKey, LPCTSTR lpSubKey);
// Deletes the subkey with everything below it; a null subkey empties hKey's own key (values and
// subkeys) and keeps it.
LONG RegDeleteTree(HKEY hKey, LPCTSTR lpSubKey);
// The shell's form of RegDeleteTree; returns the same codes.
LONG SHDeleteKey(HKEY hKey, LPCTSTR lpSubKey);

// Sizes of names are in characters: in, the buffer's size with room for the terminating zero; out,
// the length without it. Too small a name buffer gives ERROR_MORE_DATA.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPTSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                  LPTSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPTSTR lpName, DWORD cchName);
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPTSTR lpValueName, LPDWORD lpcchValueName,
                  LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Maximum name lengths are in characters without the terminating zero, the maximum data in bytes.
LONG RegQueryInfoKey(HKEY hKey, LPTSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                     LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                     LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                     LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);
// Writes what this thread holds outside a write group (RegistryGroup.h): every change is then on disk.
LONG RegFlushKey(HKEY hKey);

// The explicitly wide names some callers use.
inline LONG RegCreateKeyExW(HKEY hKey, LPCTSTR lpSubKey, DWORD Reserved, LPTSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                            HKEY* phkResult, LPDWORD lpdwDisposition) {
  return RegCreateKeyEx(hKey, lpSubKey, Reserved, lpClass, dwOptions, samDesired, lpSecurityAttributes,
                        phkResult, lpdwDisposition);
}
inline LONG RegOpenKeyExW(HKEY hKey, LPCTSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                          HKEY* phkResult) {
  return RegOpenKeyEx(hKey, lpSubKey, ulOptions, samDesired, phkResult);
}
inline LONG RegQueryValueExW(HKEY hKey, LPCTSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
  return RegQueryValueEx(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
}
inline LONG RegSetValueExW(HKEY hKey, LPCTSTR lpValueName, DWORD Reserved, DWORD dwType,
                           const BYTE* lpData, DWORD cbData) {
  return RegSetValueEx(hKey, lpValueName, Reserved, dwType, lpData, cbData);
}
inline LONG RegDeleteValueW(HKEY hKey, LPCTSTR lpValueName) { return RegDeleteValue(hKey, lpValueName); }
inline LONG RegDeleteKeyW(HKEY hKey, LPCTSTR lpSubKey) { return RegDeleteKey(hKey, lpSubKey); }

// ---- initialisation files ------------------------------------------------------------------------
// A relative file name is taken in the registry folder (where Windows would use its own folder).
// Files are written as UTF-8, atomically; UTF-16 (with its mark) and Windows-1252 files are read too.
// Section and key names compare without regard to case; blanks around keys and values are trimmed
// and one pair of surrounding quotes is removed from a value.

// lpAppName null: the section names, each zero-terminated, and one more zero. lpKeyName null: the
// key names of the section, the same way. Returns the characters copied without the final zero;
// when the text is cut to fit, nSize - 1 (nSize - 2 for the lists).
DWORD GetPrivateProfileString(LPCTSTR lpAppName, LPCTSTR lpKeyName, LPCTSTR lpDefault,
                              LPTSTR lpReturnedString, DWORD nSize, LPCTSTR lpFileName);
UINT GetPrivateProfileInt(LPCTSTR lpAppName, LPCTSTR lpKeyName, INT nDefault, LPCTSTR lpFileName);
// lpKeyName null deletes the section, lpString null deletes the key.
BOOL WritePrivateProfileString(LPCTSTR lpAppName, LPCTSTR lpKeyName, LPCTSTR lpString,
                               LPCTSTR lpFileName);
inline DWORD GetPrivateProfileStringW(LPCTSTR lpAppName, LPCTSTR lpKeyName, LPCTSTR lpDefault,
                                      LPTSTR lpReturnedString, DWORD nSize, LPCTSTR lpFileName) {
  return GetPrivateProfileString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, lpFileName);
}
inline UINT GetPrivateProfileIntW(LPCTSTR lpAppName, LPCTSTR lpKeyName, INT nDefault, LPCTSTR lpFileName) {
  return GetPrivateProfileInt(lpAppName, lpKeyName, nDefault, lpFileName);
}
inline BOOL WritePrivateProfileStringW(LPCTSTR lpAppName, LPCTSTR lpKeyName, LPCTSTR lpString,
                                       LPCTSTR lpFileName) {
  return WritePrivateProfileString(lpAppName, lpKeyName, lpString, lpFileName);
}

// ---- for tests and diagnostics ------------------------------------------------------------------
// Forgets every cached store, so the next call reads the files as a new process would.
void QRegistryDropCache();
// The registry folder in use (UTF-8, no trailing '/'); empty when no folder can be found.
std::string QRegistryFolder();
