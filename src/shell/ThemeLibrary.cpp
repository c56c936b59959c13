/*
 * Answers theme calls as a system without visual styles would, so that callers fall back to
 * drawing for themselves. No method looks at its arguments or at the handle; each returns a
 * constant or does nothing. The answers agree with one another: the theme is reported as inactive,
 * OpenThemeData gives no handle, and the operations that would need one fail. GetThemeLibrary
 * hands out the shared instance.
 */
#include "ThemeLibrary.h"

// The library is looked for nowhere: loading a system library by bare name would let the current
// folder supply it, and this system has none to offer. Every operation answers as an unthemed
// system does.
CThemeLibrary::CThemeLibrary() = default;

// There is no module to release, so clearing the handle is all that is left to do.
CThemeLibrary::~CThemeLibrary() { m_hThemeDll = nullptr; }

// The methods that return E_FAIL leave their output parameters untouched. A caller must test the
// result before it reads a buffer, rectangle or number it passed in, or set a default beforehand.
HRESULT CThemeLibrary::EnableTheming(BOOL) const { return E_FAIL; }
HRESULT CThemeLibrary::DrawThemeParentBackground(HWND, HDC, LPCRECT) const { return E_FAIL; }
// The text buffer does not even receive a terminator, so it is not an empty string after the call.
HRESULT CThemeLibrary::GetThemeDocumentationProperty(LPCWSTR, LPCWSTR, LPWSTR, int) const { return E_FAIL; }
HRESULT CThemeLibrary::GetCurrentThemeName(LPWSTR, int, LPWSTR, int, LPWSTR, int) const { return E_FAIL; }
HRESULT CThemeLibrary::EnableThemeDialogTexture(HWND, DWORD) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeSysInt(HTHEME, int, int*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeSysString(HTHEME, int, LPWSTR, int) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeSysFont(HTHEME, int, LOGFONTW*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeFilename(HTHEME, int, int, int, LPWSTR, int) const { return E_FAIL; }
HRESULT CThemeLibrary::SetWindowTheme(HWND, LPCWSTR, LPCWSTR) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemePropertyOrigin(HTHEME, int, int, int, int*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeIntList(HTHEME, int, int, int, INTLIST*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeMargins(HTHEME, HDC, int, int, int, LPRECT, MARGINS*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeRect(HTHEME, int, int, int, LPRECT) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeFont(HTHEME, HDC, int, int, int, LOGFONTW*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemePosition(HTHEME, int, int, int, POINT*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeEnumValue(HTHEME, int, int, int, int*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeInt(HTHEME, int, int, int, int*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeBool(HTHEME, int, int, int, BOOL*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeString(HTHEME, int, int, int, LPWSTR, int) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeMetric(HTHEME, HDC, int, int, int, int*) const { return E_FAIL; }
// Reports failure and sets no colour, unlike GetThemeSysColor below, which has no error result and
// must return some colour.
HRESULT CThemeLibrary::GetThemeColor(HTHEME, int, int, int, COLORREF*) const { return E_FAIL; }
HRESULT CThemeLibrary::DrawThemeIcon(HTHEME, HDC, int, int, LPCRECT, HIMAGELIST, int) const { return E_FAIL; }
HRESULT CThemeLibrary::DrawThemeEdge(HTHEME, HDC, int, int, LPCRECT, UINT, UINT, LPRECT) const { return E_FAIL; }
// The hit-test code is not written either, so it must not be evaluated after the failure.
HRESULT CThemeLibrary::HitTestThemeBackground(HTHEME, HDC, int, int, DWORD, LPCRECT, HRGN, POINT, WORD*) const {
  return E_FAIL;
}
HRESULT CThemeLibrary::GetThemeBackgroundRegion(HTHEME, HDC, int, int, LPCRECT, HRGN*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeTextMetrics(HTHEME, HDC, int, int, TEXTMETRICW*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeTextExtent(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPCRECT, LPRECT) const {
  return E_FAIL;
}
HRESULT CThemeLibrary::GetThemePartSize(HTHEME, HDC, int, int, LPCRECT, int, SIZE*) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeBackgroundExtent(HTHEME, HDC, int, int, LPCRECT, LPRECT) const { return E_FAIL; }
HRESULT CThemeLibrary::GetThemeBackgroundContentRect(HTHEME, HDC, int, int, LPCRECT, LPRECT) const { return E_FAIL; }
HRESULT CThemeLibrary::DrawThemeText(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT) const { return E_FAIL; }
// Nothing is painted; the caller has to fill the background itself when it sees the failure.
HRESULT CThemeLibrary::DrawThemeBackground(HTHEME, HDC, int, int, LPCRECT, LPCRECT) const { return E_FAIL; }
// OpenThemeData never gives out a handle, so there is nothing that this failure could leave open.
HRESULT CThemeLibrary::CloseThemeData(HTHEME) const { return E_FAIL; }

DWORD CThemeLibrary::GetThemeAppProperties() const { return 0; }
BOOL CThemeLibrary::IsThemeDialogTextureEnabled(HWND) const { return FALSE; }
HTHEME CThemeLibrary::GetWindowTheme(HWND) const { return nullptr; }
BOOL CThemeLibrary::IsAppThemed() const { return FALSE; }
BOOL CThemeLibrary::IsThemeActive() const { return FALSE; }
// A plain 0 cannot be told from a real size, so callers should ask IsThemeActive or test the theme
// handle first.
int CThemeLibrary::GetThemeSysSize(HTHEME, int) const { return 0; }
BOOL CThemeLibrary::GetThemeSysBool(HTHEME, int) const { return FALSE; }
HBRUSH CThemeLibrary::GetThemeSysColorBrush(HTHEME, int) const { return nullptr; }
BOOL CThemeLibrary::IsThemeBackgroundPartiallyTransparent(HTHEME, int, int) const { return FALSE; }
BOOL CThemeLibrary::IsThemePartDefined(HTHEME, int, int) const { return FALSE; }
// The null handle is the usual signal to take the unthemed drawing path.
HTHEME CThemeLibrary::OpenThemeData(HWND, LPCWSTR) const { return nullptr; }

void CThemeLibrary::SetThemeAppProperties(DWORD) const {}
// All three colour bytes are 255, so the order of red and blue does not matter.
DWORD CThemeLibrary::GetThemeSysColor(HTHEME, int) const { return 0xFFFFFF; }

CThemeLibrary& GetThemeLibrary() {
  // Constructed at the first call and destroyed at program exit; the reference must not be used
  // after that.
  static CThemeLibrary s_library;
  return s_library;
}
