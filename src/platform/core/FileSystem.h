// Paths, files and folders of the Win32 API over POSIX, the last-error slot with Linux errors mapped
// to the Win32 codes, and the system message texts.
//
// Paths may use either separator; they reach the OS as UTF-8 with '/'. Paths handed back by these
// functions use '/'.
#pragma once

#include <cstdarg>
#include <string>

#include "CString.h"
#include "WinError.h"
#include "WinTypes.h"

#ifndef INVALID_FILE_ATTRIBUTES
#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFF)
#endif
#ifndef FILE_ATTRIBUTE_READONLY
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#endif

#ifndef MOVEFILE_REPLACE_EXISTING
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008
#endif

#ifndef FORMAT_MESSAGE_ALLOCATE_BUFFER
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
#endif

#ifndef MAKELANGID
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#endif

typedef HANDLE HLOCAL;

// ---- path helpers shared by the core ----------------------------------------------------------

// UTF-16 path with either separator -> UTF-8 path with '/'. A null path gives "".
std::string QPathToNative(const WCHAR* pszPath);
// UTF-8 path from the OS -> CString (separators kept as '/').
CString QPathFromNative(const std::string& path);

// The folder of a native path (trailing '/' ignored): "." when it has none, "/" at the root.
std::string QFolderOf(const std::string& path);
// The last component of a native path (trailing '/' ignored).
std::string QFileNameOf(const std::string& path);
// The folder of a path with either separator (trailing separators ignored), with its final separator
// when asked; "" when the path names no folder, "/" at the root.
CString QFolderOf(const CString& strPath, BOOL bWithSeparator = FALSE);
// The last component of a path with either separator.
CString QFileNameOf(const CString& strPath);
// Makes the folder and each missing folder above it (mode 0700); 0 or an errno.
int QMakeFolders(const std::string& folder);
// Flushes a folder's entries to disk (after a rename into it); errors are ignored.
void QFsyncFolder(const std::string& folder);

// ---- last error ----------------------------------------------------------------------------------

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// Win32 code for a Linux errno. For ENOENT, pass the native path concerned: when its parent folder
// is missing the code is ERROR_PATH_NOT_FOUND, else ERROR_FILE_NOT_FOUND. dwExistsCode is the code
// EEXIST maps to (calls differ: ERROR_ALREADY_EXISTS or ERROR_FILE_EXISTS).
DWORD QWin32ErrorFromErrno(int nErrno, const std::string& nativePath = std::string(),
                           DWORD dwExistsCode = ERROR_ALREADY_EXISTS);
// SetLastError(QWin32ErrorFromErrno(...)); returns the code set.
DWORD QSetLastErrorFromErrno(int nErrno, const std::string& nativePath = std::string(),
                             DWORD dwExistsCode = ERROR_ALREADY_EXISTS);

// ---- system message texts ------------------------------------------------------------------------

// The English text of a Win32 error code, without the trailing line break FormatMessage adds;
// "Unknown error 0x%08X." for codes it does not know.
CString QFormatSystemMessage(DWORD dwCode);

// FORMAT_MESSAGE_FROM_SYSTEM (with or without ALLOCATE_BUFFER, IGNORE_INSERTS, MAX_WIDTH_MASK) and
// FORMAT_MESSAGE_FROM_STRING with %1..%99 inserts taken as wide strings (%n!s! forms accepted; other
// printf types in inserts are not supported). System texts end with "\r\n" as Win32's do. Returns
// the number of characters stored (not counting the terminator), 0 on failure with the last error
// set (ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_INSUFFICIENT_BUFFER for a short buffer).
// With ALLOCATE_BUFFER, lpBuffer is really a WCHAR** that receives a buffer to free with LocalFree.
DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                    LPTSTR lpBuffer, DWORD nSize, va_list* pArguments);
inline DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, va_list* pArguments) {
  return FormatMessage(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, pArguments);
}
HLOCAL LocalFree(HLOCAL hMem);

// ---- the private temporary folder ----------------------------------------------------------------

// The per-user temporary folder: $TMPDIR when set, else /tmp/quorlands-<uid>/. A folder that does not
// exist is created with mode 0700. A folder that is a symbolic link, not a folder, owned by another
// user, or writable by group or others is refused. When $TMPDIR names a shared sticky folder (as /tmp
// is), the private folder quorlands-<uid> is made inside it instead. Ends with '/'; empty on
// failure, with the last error set.
CString QGetTempFolder();
// Win32 form: the length copied (without the terminator); when the buffer is too small, the size
// needed including the terminator and nothing copied; 0 on failure.
DWORD GetTempPath(DWORD nBufferLength, LPTSTR lpBuffer);
inline DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) { return GetTempPath(nBufferLength, lpBuffer); }

// Opens a file of the private temporary folder by its fixed name (a relative name, no "..") without
// following a symbolic link at its end (O_NOFOLLOW | O_CLOEXEC added to nFlags). Returns the file
// descriptor, or -1 with the last error set (a symbolic link gives ERROR_ACCESS_DENIED).
int QOpenPrivateTempFile(const WCHAR* pszName, int nFlags, unsigned nMode = 0600);
// Replaces a file of the private temporary folder (a fixed name, as QOpenPrivateTempFile) by the bytes
// given, whole: they go to a new file of a unique name beside it, which is then renamed into place, so
// a reader never sees a half-written file and a symbolic link at the name is replaced, not followed.
// Without bReplace a file already at the name stays (ERROR_FILE_EXISTS). FALSE with the last error set
// (the temporary file removed).
BOOL QReplacePrivateTempFile(const WCHAR* pszName, const void* pData, size_t nBytes, BOOL bReplace = TRUE);
// open(2) of a native path with O_NOFOLLOW | O_CLOEXEC; -1 with the last error set.
int QOpenNoFollow(const std::string& nativePath, int nFlags, unsigned nMode = 0600);
// Whether a native path lies inside the private temporary folder (files there are opened with
// QOpenNoFollow).
bool QIsInPrivateTempFolder(const std::string& nativePath);

// ---- module, attributes, folders and files -------------------------------------------------------

// hModule null: the executable's full path. Returns the length copied; a short buffer gets the
// truncated, terminated path, nSize is returned and the last error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE hModule, LPTSTR lpFilename, DWORD nSize);
inline DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  return GetModuleFileName(hModule, lpFilename, nSize);
}
// The folder of the executable, ending with '/'.
CString QGetProgramFolder();

struct stat;
// Attributes of a path from its stat data: FILE_ATTRIBUTE_DIRECTORY, _READONLY (for a file of ours:
// no owner write bit; otherwise no write access), _HIDDEN (name begins with '.'), _NORMAL when none.
DWORD QFileAttributesFromStat(const std::string& nativePath, const struct stat& st);
// FILE_ATTRIBUTE_DIRECTORY, _READONLY (no write permission for the user), _HIDDEN (name begins with
// '.'), _NORMAL when none applies; INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributes(LPCTSTR lpFileName);
inline DWORD GetFileAttributesW(LPCWSTR lpFileName) { return GetFileAttributes(lpFileName); }
// Only FILE_ATTRIBUTE_READONLY has an effect (clears or sets the write permission bits).
BOOL SetFileAttributes(LPCTSTR lpFileName, DWORD dwFileAttributes);

// lpSecurityAttributes is ignored; new folders get mode 0777 less the umask.
BOOL CreateDirectory(LPCTSTR lpPathName, LPVOID lpSecurityAttributes = nullptr);
inline BOOL CreateDirectoryW(LPCWSTR lpPathName, LPVOID lpSecurityAttributes = nullptr) {
  return CreateDirectory(lpPathName, lpSecurityAttributes);
}
BOOL RemoveDirectory(LPCTSTR lpPathName);
inline BOOL RemoveDirectoryW(LPCWSTR lpPathName) { return RemoveDirectory(lpPathName); }
BOOL DeleteFile(LPCTSTR lpFileName);
inline BOOL DeleteFileW(LPCWSTR lpFileName) { return DeleteFile(lpFileName); }
// MoveFile fails with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFile(LPCTSTR lpExistingFileName, LPCTSTR lpNewFileName);
inline BOOL MoveFileW(LPCWSTR a, LPCWSTR b) { return MoveFile(a, b); }
// MOVEFILE_REPLACE_EXISTING replaces a target file atomically (never a folder); MOVEFILE_COPY_ALLOWED
// copies then deletes across file systems; MOVEFILE_WRITE_THROUGH syncs. Without COPY_ALLOWED a
// move across file systems fails with ERROR_NOT_SAME_DEVICE.
BOOL MoveFileEx(LPCTSTR lpExistingFileName, LPCTSTR lpNewFileName, DWORD dwFlags);
inline BOOL MoveFileExW(LPCWSTR a, LPCWSTR b, DWORD f) { return MoveFileEx(a, b, f); }
// Copies contents and permission bits; bFailIfExists gives ERROR_FILE_EXISTS when the target exists.
// The copy is written beside the target and renamed over it, so a failed copy leaves no half file.
BOOL CopyFile(LPCTSTR lpExistingFileName, LPCTSTR lpNewFileName, BOOL bFailIfExists);
inline BOOL CopyFileW(LPCWSTR a, LPCWSTR b, BOOL f) { return CopyFile(a, b, f); }

// Returns the length copied without the terminator; with a short buffer (or none), the size needed
// including the terminator.
DWORD GetCurrentDirectory(DWORD nBufferLength, LPTSTR lpBuffer);
inline DWORD GetCurrentDirectoryW(DWORD n, LPWSTR p) { return GetCurrentDirectory(n, p); }
BOOL SetCurrentDirectory(LPCTSTR lpPathName);
inline BOOL SetCurrentDirectoryW(LPCWSTR p) { return SetCurrentDirectory(p); }
// Absolute, normalised form ('.' and '..' resolved textually, '/' separators); the file need not
// exist. *lpFilePart (when given) points at the last component inside lpBuffer, or null when the
// path ends with a separator. Length convention as GetCurrentDirectory.
DWORD GetFullPathName(LPCTSTR lpFileName, DWORD nBufferLength, LPTSTR lpBuffer, LPTSTR* lpFilePart);
inline DWORD GetFullPathNameW(LPCWSTR a, DWORD n, LPWSTR b, LPWSTR* c) { return GetFullPathName(a, n, b, c); }
CString QGetFullPathName(const WCHAR* pszPath);
BOOL PathFileExists(LPCTSTR pszPath);
inline BOOL PathFileExistsW(LPCWSTR p) { return PathFileExists(p); }

// fsync(2) for the saves that rename a new file over the old one: every such save flushes through
// here. A skipped flush shows in no file content, so tests watch it through the hook, which is
// called with the descriptor just before it is flushed (nullptr removes it; the previous hook is
// returned).
int QFsync(int fd);
typedef void (*QFsyncHook)(int fd);
QFsyncHook QSetFsyncHook(QFsyncHook pfnHook);
