// Libraries loaded at run time. "X.dll" names the shared library "libX.so"; a library is only ever
// loaded from the program folder, never found along a search path, so a file planted elsewhere
// (the current folder, LD_LIBRARY_PATH) cannot stand in for ours.
#pragma once

#include "CString.h"
#include "WinTypes.h"

typedef void (*FARPROC)();

// The file a library name stands for: the program folder, "lib", the base name without a ".dll"
// extension, ".so". A name with a folder in it is refused (empty result).
CString QLibraryPath(LPCTSTR lpLibFileName);
// Null on failure (the last error then ERROR_MOD_NOT_FOUND).
HMODULE LoadLibrary(LPCTSTR lpLibFileName);
inline HMODULE LoadLibraryW(LPCWSTR lpLibFileName) { return LoadLibrary(lpLibFileName); }
// Null when the module is null or has no such export (ERROR_PROC_NOT_FOUND).
FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName);
BOOL FreeLibrary(HMODULE hModule);
