// The one wrapper of the visual-styles library: every operation forwards to the library when it is
// loaded and returns a neutral value otherwise, so that callers draw the classic look. No such
// library exists on this system, so the handle stays null and the fallbacks answer.
#pragma once

#include "WinTypes.h"

typedef void* HTHEME;
typedef struct HDC__* HDC;  // as the drawing layer declares it

class CThemeLibrary {
 public:
  CThemeLibrary();
  ~CThemeLibrary();
  CThemeLibrary(const CThemeLibrary&) = delete;
  CThemeLibrary& operator=(const CThemeLibrary&) = delete;

  HMODULE GetHandle() const { return m_hThemeDll; }

  BOOL IsAppThemed() const;
  BOOL IsThemeActive() const;
  HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList) const;
  HRESULT CloseThemeData(HTHEME hTheme) const;
  HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pRect,
                              LPCRECT pClipRect) const;
  DWORD GetThemeSysColor(HTHEME hTheme, int iColorId) const;

 private:
  HMODULE m_hThemeDll = nullptr;
};

// The process-wide instance, made before start-up and freed at exit.
CThemeLibrary& GetThemeLibrary();
