/*
 * Maps the Win32 module calls onto dlopen, dlsym and dlclose. The HMODULE handed out is the dlopen
 * handle itself, only cast, so no table of modules is kept; dlopen counts references, so each
 * successful load needs its own FreeLibrary.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include "FileSystem.h"
#include "WinError.h"

CString QLibraryPath(LPCTSTR lpLibFileName) {
  if (lpLibFileName == nullptr) return CString();
  CString name(lpLibFileName);
  if (name.IsEmpty() || name.Find(u'/') >= 0 || name.Find(u'\\') >= 0 || name == u"." || name == u"..")
    return CString();
  // The length test leaves a bare ".dll" whole: "Foo.DLL" has 7 characters and ends as
  // "libFoo.so", ".dll" has just 4 and ends as "lib.dll.so".
  if (name.GetLength() > 4 && name.Right(4).CompareNoCase(u".dll") == 0) name = name.Left(name.GetLength() - 4);
  return QGetProgramFolder() + u"lib" + name + u".so";
}

HMODULE LoadLibrary(LPCTSTR lpLibFileName) {
  const CString path = QLibraryPath(lpLibFileName);
  if (path.IsEmpty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A full path: dlopen searches nothing.
  void* handle = dlopen(path.ToUtf8().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
  if (hModule == nullptr || lpProcName == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(reinterpret_cast<void*>(hModule), lpProcName);
  if (symbol == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE hModule) {
  if (hModule == nullptr) return FALSE;
  // dlclose answers 0 for success, the reverse of a BOOL.
  return dlclose(reinterpret_cast<void*>(hModule)) == 0 ? TRUE : FALSE;
}
