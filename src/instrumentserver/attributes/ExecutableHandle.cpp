/*
 * Stores a window handle under a per-program key of the current user's registry and later uses it
 * to ask that program to close. SetHandle and GetHandle share the key path and value name;
 * IsRunning does not read the registry but tests a mutex of the same name.
 */
#include "ExecutableHandle.h"

#include "MemoryHandle.h"
#include "Registry.h"
#include "WindowMessage.h"

const CString CExecutableHandle::registryKeyPortion(u"Software\\Orvane Tessick\\Oxtel\\ExecutableHandles\\");
const CString CExecutableHandle::keyValueName(u"Handle");

namespace {
const UINT kWmCommand = 0x0111;
const WPARAM kCloseCommand = 100;
}  // namespace

void CExecutableHandle::SetHandle(HWND hWnd) {
  HKEY hKey = nullptr;
  DWORD dwDisposition = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, registryKeyPortion + m_strName, 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, nullptr, &hKey, &dwDisposition) != ERROR_SUCCESS)
    return;
  // Window handles have 32 significant bits even in 64-bit processes, so a DWORD holds one;
  // GetHandle widens it again.
  const DWORD dw = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(hWnd));
  RegSetValueEx(hKey, keyValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dw), sizeof dw);
  RegCloseKey(hKey);
}

HWND CExecutableHandle::GetHandle() const {
  HKEY hKey = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, registryKeyPortion + m_strName, 0, KEY_READ, &hKey) != ERROR_SUCCESS)
    return nullptr;
  DWORD dw = 0, dwType = 0, cb = sizeof dw;
  const LONG lResult = RegQueryValueEx(hKey, keyValueName, nullptr, &dwType, reinterpret_cast<BYTE*>(&dw), &cb);
  RegCloseKey(hKey);
  if (lResult != ERROR_SUCCESS || dwType != REG_DWORD || cb != sizeof dw) return nullptr;
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(dw));
}

// The temporary tries to take the mutex without waiting. Getting the lock means no other program
// holds it, hence the negation; the temporary releases it again at the end of the expression.
BOOL CExecutableHandle::IsRunning() const { return !CAppMutex(m_strName).IsLocked(); }

void CExecutableHandle::Kill() const {
  // The value comes from a store other programs write: the window layer's handler checks that it
  // still names a window before anything is posted.
  if (HWND hWnd = GetHandle()) QPostWindowMessage(hWnd, kWmCommand, kCloseCommand, 0);
}

void CExecutableHandle::KillIfRunning() const {
  if (IsRunning()) Kill();
}
