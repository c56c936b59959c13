// The one wrapper of the visual-styles library: every operation forwards to the library when it is
// loaded and returns a neutral value otherwise, so that callers draw the classic look. No such
// library exists on this system, so the handle stays null and the fallbacks answer.
#pragma once

#include "WinTypes.h"

// An untyped pointer, so the compiler accepts any object pointer where a theme handle is expected;
// the handles below are distinct types and cannot be mixed up unnoticed.
typedef void* HTHEME;
// Repeating a typedef is allowed as long as it names the same type, so these lines must stay
// identical to the drawing layer's.
typedef struct HDC__* HDC;  // as the drawing layer declares them
typedef struct HBRUSH__* HBRUSH;
typedef struct HRGN__* HRGN;
typedef struct HIMAGELIST__* HIMAGELIST;
// Declared without their members, which is enough because the methods below take them by pointer;
// code that fills or reads one needs the full definition.
struct LOGFONTW;
struct TEXTMETRICW;

// The order is left, right, top, bottom, unlike a RECT's left, top, right, bottom. An initialiser
// {1, 2, 3, 4} therefore sets the right margin to 2 and the top one to 3.
struct MARGINS {
  int cxLeftWidth;
  int cxRightWidth;
  int cyTopHeight;
  int cyBottomHeight;
};

// A list of fixed capacity: iValueCount tells how many entries from the front of iValues are in
// use, and can be at most 402.
struct INTLIST {
  int iValueCount;
  int iValues[402];
};

// Gives callers one interface to theme operations whether or not themes exist, so they need no
// loading code of their own. The methods are const, and the module handle is the sole state. There
// are three ways to learn that an operation is unavailable: an E_FAIL result, a neutral return
// value, or a null handle.
class CThemeLibrary {
 public:
  CThemeLibrary();
  ~CThemeLibrary();
  // Copying is ruled out so that the module handle has a single owner.
  CThemeLibrary(const CThemeLibrary&) = delete;
  CThemeLibrary& operator=(const CThemeLibrary&) = delete;

  // Null means that no library is loaded. The caller gets the handle to look at and does not own
  // it.
  HMODULE GetHandle() const { return m_hThemeDll; }

  // E_FAIL without the library.
  HRESULT EnableTheming(BOOL fEnable) const;
  // Paints nothing on failure, so the area of prc keeps its former content until the caller draws
  // it.
  HRESULT DrawThemeParentBackground(HWND hwnd, HDC hdc, LPCRECT prc) const;
  HRESULT GetThemeDocumentationProperty(LPCWSTR pszThemeName, LPCWSTR pszPropertyName, LPWSTR pszValueBuff,
                                        int cchMaxValChars) const;
  // Takes three separate buffers, each followed by its own capacity in characters. None of them is
  // filled on failure.
  HRESULT GetCurrentThemeName(LPWSTR pszThemeFileName, int cchMaxNameChars, LPWSTR pszColorBuff, int cchMaxColorChars,
                              LPWSTR pszSizeBuff, int cchMaxSizeChars) const;
  HRESULT EnableThemeDialogTexture(HWND hwnd, DWORD dwFlags) const;
  HRESULT GetThemeSysInt(HTHEME hTheme, int iIntId, int* piValue) const;
  HRESULT GetThemeSysString(HTHEME hTheme, int iStringId, LPWSTR pszStringBuff, int cchMaxStringChars) const;
  // The font description is left as it was on failure; set up a default font before the call or
  // after testing the result.
  HRESULT GetThemeSysFont(HTHEME hTheme, int iFontId, LOGFONTW* plf) const;
  HRESULT GetThemeFilename(HTHEME hTheme, int iPartId, int iStateId, int iPropId, LPWSTR pszThemeFileName,
                           int cchMaxBuffChars) const;
  HRESULT SetWindowTheme(HWND hwnd, LPCWSTR pszSubAppName, LPCWSTR pszSubIdList) const;
  HRESULT GetThemePropertyOrigin(HTHEME hTheme, int iPartId, int iStateId, int iPropId, int* pOrigin) const;
  // iValueCount is not reset to 0 on failure, so the list must not be walked unless the call
  // succeeded.
  HRESULT GetThemeIntList(HTHEME hTheme, int iPartId, int iStateId, int iPropId, INTLIST* pIntList) const;
  // prc comes before the result parameter pMargins, and MARGINS has its own field order.
  HRESULT GetThemeMargins(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, int iPropId, LPRECT prc,
                          MARGINS* pMargins) const;
  HRESULT GetThemeRect(HTHEME hTheme, int iPartId, int iStateId, int iPropId, LPRECT pRect) const;
  HRESULT GetThemeFont(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, int iPropId, LOGFONTW* pFont) const;
  HRESULT GetThemePosition(HTHEME hTheme, int iPartId, int iStateId, int iPropId, POINT* pPoint) const;
  HRESULT GetThemeEnumValue(HTHEME hTheme, int iPartId, int iStateId, int iPropId, int* piVal) const;
  HRESULT GetThemeInt(HTHEME hTheme, int iPartId, int iStateId, int iPropId, int* piVal) const;
  // Two answers in one call: the HRESULT says whether the property was found, *pfVal holds its
  // value. FALSE in *pfVal means nothing after a failure.
  HRESULT GetThemeBool(HTHEME hTheme, int iPartId, int iStateId, int iPropId, BOOL* pfVal) const;
  HRESULT GetThemeString(HTHEME hTheme, int iPartId, int iStateId, int iPropId, LPWSTR pszBuff, int cchMaxBuffChars) const;
  HRESULT GetThemeMetric(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, int iPropId, int* piVal) const;
  HRESULT GetThemeColor(HTHEME hTheme, int iPartId, int iStateId, int iPropId, COLORREF* pColor) const;
  HRESULT DrawThemeIcon(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pRect, HIMAGELIST himl,
                        int iImageIndex) const;
  HRESULT DrawThemeEdge(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pDestRect, UINT uEdge, UINT uFlags,
                        LPRECT pContentRect) const;
  HRESULT HitTestThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, DWORD dwOptions, LPCRECT pRect,
                                 HRGN hrgn, POINT ptTest, WORD* pwHitTestCode) const;
  // After a failure *pRegion is not set, so it must not be deleted as a region unless the caller
  // had initialised it.
  HRESULT GetThemeBackgroundRegion(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pRect, HRGN* pRegion) const;
  HRESULT GetThemeTextMetrics(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, TEXTMETRICW* ptm) const;
  HRESULT GetThemeTextExtent(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCWSTR pszText, int cchCharCount,
                             DWORD dwTextFlags, LPCRECT pBoundingRect, LPRECT pExtentRect) const;
  // The size is not zeroed on failure; a layout that uses psz needs its own fallback size.
  HRESULT GetThemePartSize(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT prc, int eSize, SIZE* psz) const;
  HRESULT GetThemeBackgroundExtent(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pContentRect,
                                   LPRECT pExtentRect) const;
  HRESULT GetThemeBackgroundContentRect(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pBoundingRect,
                                        LPRECT pContentRect) const;
  HRESULT DrawThemeText(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCWSTR pszText, int iCharCount,
                        DWORD dwTextFlags, DWORD dwTextFlags2, LPCRECT pRect) const;
  HRESULT DrawThemeBackground(HTHEME hTheme, HDC hdc, int iPartId, int iStateId, LPCRECT pRect,
                              LPCRECT pClipRect) const;
  // Meant for handles from OpenThemeData; a null handle from there needs no closing.
  HRESULT CloseThemeData(HTHEME hTheme) const;

  // 0, FALSE or null without the library.
  DWORD GetThemeAppProperties() const;
  BOOL IsThemeDialogTextureEnabled(HWND hwnd) const;
  HTHEME GetWindowTheme(HWND hwnd) const;
  // This and IsThemeActive both answer FALSE without the library, so either one can steer a caller
  // to classic drawing.
  BOOL IsAppThemed() const;
  BOOL IsThemeActive() const;
  // Has no error result: 0 can mean "no library" as well as a size, so it should not be used as a
  // divisor or a layout width unchecked.
  int GetThemeSysSize(HTHEME hTheme, int iSizeId) const;
  BOOL GetThemeSysBool(HTHEME hTheme, int iBoolId) const;
  // Null without the library, so the caller must provide a brush of its own.
  HBRUSH GetThemeSysColorBrush(HTHEME hTheme, int iColorId) const;
  BOOL IsThemeBackgroundPartiallyTransparent(HTHEME hTheme, int iPartId, int iStateId) const;
  BOOL IsThemePartDefined(HTHEME hTheme, int iPartId, int iStateId) const;
  // Null without the library. Testing this one result lets a caller skip all the part-drawing
  // methods, which would fail anyway.
  HTHEME OpenThemeData(HWND hwnd, LPCWSTR pszClassList) const;

  // Does nothing without the library.
  void SetThemeAppProperties(DWORD dwFlags) const;
  // White without the library.
  DWORD GetThemeSysColor(HTHEME hTheme, int iColorId) const;

 private:
  // Starts as null, is not set to anything else by the constructor, and is cleared again in the
  // destructor.
  HMODULE m_hThemeDll = nullptr;
};

// The process-wide instance, made before start-up and freed at exit.
CThemeLibrary& GetThemeLibrary();
