// Finds and stops another program of the product through the window handle it keeps in the
// registry.
#pragma once

#include "AmbruleExport.h"

class AMBRULE_API CExecutableHandle {
 public:
  explicit CExecutableHandle(const CString& strName) : m_strName(strName) {}
  CExecutableHandle(const CExecutableHandle&) = default;
  CExecutableHandle& operator=(const CExecutableHandle&) = default;
  virtual ~CExecutableHandle() = default;

  void SetHandle(HWND hWnd);
  HWND GetHandle() const;
  BOOL IsRunning() const;
  // Posts the close command (WM_COMMAND 100) to the stored window; a stored value that is no longer
  // a window receives nothing.
  void Kill() const;
  void KillIfRunning() const;

  static const CString registryKeyPortion;
  static const CString keyValueName;

 private:
  CString m_strName;
};
