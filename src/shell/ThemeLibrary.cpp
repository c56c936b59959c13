#include "ThemeLibrary.h"

// The library is looked for nowhere: loading a system library by bare name would let the current
// folder supply it, and this system has none to offer.
CThemeLibrary::CThemeLibrary() = default;

CThemeLibrary::~CThemeLibrary() { m_hThemeDll = nullptr; }

BOOL CThemeLibrary::IsAppThemed() const { return FALSE; }
BOOL CThemeLibrary::IsThemeActive() const { return FALSE; }
HTHEME CThemeLibrary::OpenThemeData(HWND, LPCWSTR) const { return nullptr; }
HRESULT CThemeLibrary::CloseThemeData(HTHEME) const { return E_FAIL; }
HRESULT CThemeLibrary::DrawThemeBackground(HTHEME, HDC, int, int, LPCRECT, LPCRECT) const { return E_FAIL; }
DWORD CThemeLibrary::GetThemeSysColor(HTHEME, int) const { return 0xFFFFFF; }

CThemeLibrary& GetThemeLibrary() {
  static CThemeLibrary s_library;
  return s_library;
}
