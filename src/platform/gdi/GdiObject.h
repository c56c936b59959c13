// CGdiObject and its family: pens, brushes, fonts, bitmaps, regions and palettes, each owning one handle
// of the drawing-object table.
#pragma once

#include "Geometry.h"
#include "Object.h"
#include "WinGdi.h"

// CDC appears here through pointers alone, so a forward declaration is enough and the context
// header need not be included.
class CDC;

// Copying is deleted because a handle has one owner: a copied wrapper would be a second object
// holding the same handle.
class CGdiObject : public CObject {
  DECLARE_DYNCREATE(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Null means that the wrapper holds no object yet. The inline accessors and comparisons read
  // this field as it stands and do not check the handle against the table.
  HGDIOBJ m_hObject = nullptr;

  // Lets a wrapper be passed wherever a plain handle is expected. It reads a member, so it must be
  // called on a real object, not through a null pointer.
  operator HGDIOBJ() const { return m_hObject; }
  HGDIOBJ GetSafeHandle() const { return m_hObject; }

  // A wrapper for a handle: the object that owns it when there is one, else a lasting temporary that
  // does not own it.
  static CGdiObject* FromHandleAny(HGDIOBJ hObject);
  // The derived classes hide this with versions that return their own type, so the class named in
  // the call decides what the caller gets.
  static CGdiObject* FromHandle(HGDIOBJ hObject) { return FromHandleAny(hObject); }
  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  BOOL CreateStockObject(int nIndex);
  // Changes nothing in the object and just tells whether a handle is held.
  BOOL UnrealizeObject() { return m_hObject != nullptr; }
  int GetObject(int nCount, LPVOID lpObject) const;
  UINT GetObjectType() const;
  // Compares handles, not contents: two pens created with the same style and colour differ, while
  // two empty wrappers are equal.
  BOOL operator==(const CGdiObject& obj) const { return obj.m_hObject == m_hObject; }
  BOOL operator!=(const CGdiObject& obj) const { return obj.m_hObject != m_hObject; }
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  CPen(int nPenStyle, int nWidth, COLORREF crColor);
  CPen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount = 0, const DWORD* lpStyle = nullptr);
  // The cast is static and checks nothing at run time, so the handle must really be a pen's. The
  // same holds for FromHandle in the other derived classes.
  static CPen* FromHandle(HPEN hPen) { return static_cast<CPen*>(FromHandleAny(reinterpret_cast<HGDIOBJ>(hPen))); }
  operator HPEN() const { return reinterpret_cast<HPEN>(GetSafeHandle()); }

  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
  BOOL CreatePen(int nPenStyle, int nWidth, const LOGBRUSH* pLogBrush, int nStyleCount = 0,
                 const DWORD* lpStyle = nullptr);
  BOOL CreatePenIndirect(LOGPEN* lpLogPen);
  // The structure's size goes along because the table's GetObject refuses a buffer that is too
  // small. A pen made by ExtCreatePen answers with an EXTLOGPEN and gives 0 for the smaller
  // LOGPEN.
  int GetLogPen(LOGPEN* pLogPen) { return GetObject(sizeof(LOGPEN), pLogPen); }
  // A plain pen also fits in this buffer but fills just a LOGPEN, so compare the returned size
  // with sizeof(EXTLOGPEN) before reading the extended fields.
  int GetExtLogPen(EXTLOGPEN* pLogPen) { return GetObject(sizeof(EXTLOGPEN), pLogPen); }
};

// CBrush takes a CBitmap pointer before the class itself is defined further down.
class CBitmap;

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  // Explicit because COLORREF is a plain integer type: without it any number passed for a brush
  // would quietly become one.
  explicit CBrush(COLORREF crColor);
  CBrush(int nIndex, COLORREF crColor);
  // Explicit for the same reason: a bitmap pointer must not turn into a pattern brush unasked.
  explicit CBrush(CBitmap* pBitmap);
  static CBrush* FromHandle(HBRUSH hBrush) {
    return static_cast<CBrush*>(FromHandleAny(reinterpret_cast<HGDIOBJ>(hBrush)));
  }
  operator HBRUSH() const { return reinterpret_cast<HBRUSH>(GetSafeHandle()); }

  BOOL CreateSolidBrush(COLORREF crColor);
  BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
  BOOL CreateBrushIndirect(const LOGBRUSH* lpLogBrush);
  BOOL CreatePatternBrush(CBitmap* pBitmap);
  BOOL CreateSysColorBrush(int nIndex);
  int GetLogBrush(LOGBRUSH* pLogBrush) { return GetObject(sizeof(LOGBRUSH), pLogBrush); }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  static CFont* FromHandle(HFONT hFont) {
    return static_cast<CFont*>(FromHandleAny(reinterpret_cast<HGDIOBJ>(hFont)));
  }
  // Goes through the base class's untyped handle, so it costs a cast and is null when the wrapper
  // is empty.
  operator HFONT() const { return reinterpret_cast<HFONT>(GetSafeHandle()); }

  BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                  BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                  BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
  // nPointSize in tenths of a point; the height is converted with the context's (or the screen's) vertical
  // resolution and mapping mode
  BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
  BOOL CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC = nullptr);
  // The table copies as many bytes as the size allows for a font, so passing the full LOGFONT size
  // brings the face name too.
  int GetLogFont(LOGFONT* pLogFont) { return GetObject(sizeof(LOGFONT), pLogFont); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  static CBitmap* FromHandle(HBITMAP hBitmap) {
    return static_cast<CBitmap*>(FromHandleAny(reinterpret_cast<HGDIOBJ>(hBitmap)));
  }
  operator HBITMAP() const { return reinterpret_cast<HBITMAP>(GetSafeHandle()); }

  BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits);
  BOOL CreateBitmapIndirect(LPBITMAP lpBitmap);
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  // Discardable bitmaps get no treatment of their own: the result is an ordinary compatible
  // bitmap.
  BOOL CreateDiscardableBitmap(CDC* pDC, int nWidth, int nHeight) { return CreateCompatibleBitmap(pDC, nWidth, nHeight); }
  // a bitmap of the application's resources (the bitmaps the resource script names)
  BOOL LoadBitmap(UINT nIDResource);
  BOOL LoadBitmap(LPCTSTR lpszResourceName);
  // Asks with the size of a BITMAP, which is less than a DIBSECTION, so a DIB section also answers
  // with the short form.
  int GetBitmap(BITMAP* pBitMap) { return GetObject(sizeof(BITMAP), pBitMap); }
  DWORD SetBitmapBits(DWORD dwCount, const void* lpBits);
  DWORD GetBitmapBits(DWORD dwCount, LPVOID lpBits) const;
  CSize SetBitmapDimension(int nWidth, int nHeight);
  CSize GetBitmapDimension() const;
};

// The regions behind these handles treat right and bottom edges as exclusive: a rectangle from 0
// to 10 covers the pixels 0 to 9.
class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  static CRgn* FromHandle(HRGN hRgn) { return static_cast<CRgn*>(FromHandleAny(reinterpret_cast<HGDIOBJ>(hRgn))); }
  operator HRGN() const { return reinterpret_cast<HRGN>(GetSafeHandle()); }

  BOOL CreateRectRgn(int x1, int y1, int x2, int y2);
  BOOL CreateRectRgnIndirect(LPCRECT lpRect);
  BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2);
  BOOL CreateEllipticRgnIndirect(LPCRECT lpRect);
  BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode);
  BOOL CreatePolyPolygonRgn(const POINT* lpPoints, const INT* lpPolyCounts, int nCount, int nPolyFillMode);
  BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3);
  // the context's closed path (device units), open figures closed; the path is consumed
  BOOL CreateFromPath(CDC* pDC);
  void SetRectRgn(int x1, int y1, int x2, int y2);
  // Reads the rectangle's fields at once, so lpRect must not be null.
  void SetRectRgn(LPCRECT lpRect) { SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode);
  int CopyRgn(const CRgn* pRgnSrc);
  BOOL EqualRgn(const CRgn* pRgn) const;
  int OffsetRgn(int x, int y);
  // Shifts by the point's coordinates as distances; it does not move the region to that point.
  int OffsetRgn(POINT point) { return OffsetRgn(point.x, point.y); }
  int GetRgnBox(LPRECT lpRect) const;
  BOOL PtInRegion(int x, int y) const;
  BOOL PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
  BOOL RectInRegion(LPCRECT lpRect) const;
};

// The table's GetObject answers a palette with its number of entries as a WORD, not with the
// colours; those come through GetPaletteEntries.
class CPalette : public CGdiObject {
  DECLARE_DYNAMIC(CPalette)
 public:
  static CPalette* FromHandle(HPALETTE hPalette) {
    return static_cast<CPalette*>(FromHandleAny(reinterpret_cast<HGDIOBJ>(hPalette)));
  }
  operator HPALETTE() const { return reinterpret_cast<HPALETTE>(GetSafeHandle()); }

  BOOL CreatePalette(LPLOGPALETTE lpLogPalette);
  BOOL CreateHalftonePalette(CDC* pDC);
  int GetEntryCount();
  UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const;
  UINT SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors);
  void AnimatePalette(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors);
  UINT GetNearestPaletteIndex(COLORREF crColor) const;
  BOOL ResizePalette(UINT nNumEntries);
};
