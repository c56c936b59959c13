// CDC: a device context over the drawing-object table. Memory contexts draw into bitmaps pixel-exact
// (GDI rules: no antialiasing, rectangles without their right and bottom edges, lines without their last
// pixel, 8-bit DIBs drawn by colour-table index); printer contexts draw on a paged device; metafile
// contexts record what they draw for replay.
#pragma once

#include "GdiObject.h"

// Offers the MFC-style drawing interface over GDI handles. A CDC holds little itself: the blits
// use m_hDC to look up a shared record with the selected bitmap and brush, the colours and the
// stretch mode, so handle functions and methods given the same handle act on the same state. The
// usual order is to create or attach a context, select objects, draw, select the previous objects
// back, and then let the context go. Rectangle, point and string overloads mostly unpack their
// arguments for a basic form, and a recording context swaps drawing for records that can be
// replayed later.
class CString;
class CWnd;
class QImage;

class CDC : public CObject {
  DECLARE_DYNCREATE(CDC)
 public:
  CDC() = default;
  // MaskBlt and DrawState leave their memory contexts to this destructor, and select the previous
  // bitmap back first so that neither bitmap nor context ends while the two are still joined.
  ~CDC() override;
  // A copy would share the handle, and with it one drawing state, leaving it open which object is
  // to end it.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // The key to the drawing state, looked up afresh by each blit; when the lookup finds no record,
  // the blit returns FALSE.
  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  // The handle-level blits test the result for null before drawing through it, use it at once and
  // do not delete it.
  static CDC* FromHandle(HDC hDC);
  BOOL Attach(HDC hDC);
  HDC Detach();

  // ---- creation ----
  BOOL CreateCompatibleDC(CDC* pDC);  // null: compatible with the (32-bit, 96 dpi) screen
  // "DISPLAY" gives a screen-compatible memory context; printers come from the printing layer
  BOOL CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData);
  // An information context is made exactly like a drawing context, and nothing marks it as meant
  // for queries.
  BOOL CreateIC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const void* lpInitData) {
    return CreateDC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData);
  }
  BOOL DeleteDC();
  // A memory context drawing straight into a 32-bit image owned by the caller (window surfaces). The
  // image must outlive the context and keep its format and size.
  BOOL CreateOnImage(QImage* pImage);

  BOOL IsPrinting() const;
  int GetDeviceCaps(int nIndex) const;
  // the window a window-layer context draws on (set by that layer; null for other contexts)
  CWnd* GetWindow() const { return m_pWnd; }
  CWnd* m_pWnd = nullptr;

  // ---- state ----
  int SaveDC();
  BOOL RestoreDC(int nSavedDC);

  CGdiObject* SelectStockObject(int nIndex);
  CPen* SelectObject(CPen* pPen);
  // This brush is the pattern operand of raster operations such as PATCOPY. It is read when the
  // blit runs, so it must be selected before the call.
  CBrush* SelectObject(CBrush* pBrush);
  CFont* SelectObject(CFont* pFont);
  // Returns the bitmap selected before; keep it and select it back before the new one is
  // destroyed. Blits read and write whichever bitmap is selected at the moment of the call.
  CBitmap* SelectObject(CBitmap* pBitmap);
  int SelectObject(CRgn* pRgn);  // as SelectClipRgn; returns the region type
  CGdiObject* SelectObject(CGdiObject* pObject);
  HGDIOBJ SelectObject(HGDIOBJ hObject);
  CPalette* SelectPalette(CPalette* pPalette, BOOL bForceBackground);
  UINT RealizePalette();
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;
  CPalette* GetCurrentPalette() const;

  COLORREF GetTextColor() const;
  // Also colours blits from a 1-bit device-dependent bitmap: its 0 bits take the destination's
  // text colour and its 1 bits the background colour. Set both before such a copy.
  COLORREF SetTextColor(COLORREF crColor);
  COLORREF GetBkColor() const;
  // In a copy from colour to a 1-bit device-dependent bitmap, pixels equal to the background
  // colour become 1 and the others 0.
  COLORREF SetBkColor(COLORREF crColor);
  int GetBkMode() const;
  int SetBkMode(int nBkMode);
  int GetROP2() const;
  int SetROP2(int nDrawMode);
  int GetStretchBltMode() const;
  // Returns the previous mode, which SetDIBitsToDevice uses to restore it. The mode matters to
  // StretchBlt and TransparentBlt when they shrink; BitBlt does not consult it.
  int SetStretchBltMode(int nStretchMode);
  int GetPolyFillMode() const;
  int SetPolyFillMode(int nPolyFillMode);
  UINT GetTextAlign() const;
  UINT SetTextAlign(UINT nFlags);
  int GetTextCharacterExtra() const;
  int SetTextCharacterExtra(int nCharExtra);
  int GetArcDirection() const;
  int SetArcDirection(int nArcDirection);
  CPoint GetBrushOrg() const;
  CPoint SetBrushOrg(int x, int y);
  CPoint SetBrushOrg(POINT point) { return SetBrushOrg(point.x, point.y); }
  COLORREF GetNearestColor(COLORREF crColor) const;

  // ---- coordinates ----
  int GetMapMode() const;
  // Blits map both corners of a rectangle, so in a mode whose y axis points up a positive height
  // becomes a negative device height. They take that as rows running upwards from the start row.
  int SetMapMode(int nMapMode);
  CPoint GetViewportOrg() const;
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
  CPoint OffsetViewportOrg(int nWidth, int nHeight);
  CSize GetViewportExt() const;
  CSize SetViewportExt(int cx, int cy);
  CSize SetViewportExt(SIZE size) { return SetViewportExt(size.cx, size.cy); }
  CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
  CPoint GetWindowOrg() const;
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT point) { return SetWindowOrg(point.x, point.y); }
  CPoint OffsetWindowOrg(int nWidth, int nHeight);
  CSize GetWindowExt() const;
  CSize SetWindowExt(int cx, int cy);
  CSize SetWindowExt(SIZE size) { return SetWindowExt(size.cx, size.cy); }
  CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
  void DPtoLP(LPPOINT lpPoints, int nCount = 1) const;
  void DPtoLP(LPRECT lpRect) const;
  void DPtoLP(LPSIZE lpSize) const;
  void LPtoDP(LPPOINT lpPoints, int nCount = 1) const;
  void LPtoDP(LPRECT lpRect) const;
  void LPtoDP(LPSIZE lpSize) const;
  void DPtoHIMETRIC(LPSIZE lpSize) const;
  void HIMETRICtoDP(LPSIZE lpSize) const;
  void LPtoHIMETRIC(LPSIZE lpSize) const;
  void HIMETRICtoLP(LPSIZE lpSize) const;

  // ---- clipping (regions in device units) ----
  int GetClipBox(LPRECT lpRect) const;
  int SelectClipRgn(CRgn* pRgn);  // null removes the clip
  int SelectClipRgn(CRgn* pRgn, int nMode);
  int IntersectClipRect(int x1, int y1, int x2, int y2);
  // Reads lpRect at once, as the other inline rectangle overloads do, so null is not accepted.
  int IntersectClipRect(LPCRECT lpRect) { return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  int ExcludeClipRect(int x1, int y1, int x2, int y2);
  int ExcludeClipRect(LPCRECT lpRect) { return ExcludeClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  int OffsetClipRgn(int x, int y);
  BOOL PtVisible(int x, int y) const;
  BOOL PtVisible(POINT point) const { return PtVisible(point.x, point.y); }
  BOOL RectVisible(LPCRECT lpRect) const;
  int GetClipRgn(CRgn* pRgn) const;  // 1 with a clip (copied into pRgn), 0 without

  // ---- paths ----
  BOOL BeginPath();
  BOOL EndPath();
  BOOL AbortPath();
  BOOL CloseFigure();
  BOOL FillPath();
  BOOL StrokePath();
  BOOL StrokeAndFillPath();
  BOOL SelectClipPath(int nMode);

  // ---- lines and shapes ----
  CPoint GetCurrentPosition() const;
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
  // The end point is not drawn: from (0,0) to (5,0) covers x 0 to 4. Chained calls therefore touch
  // each joint once, which keeps inverting draw modes from cancelling themselves there; a final
  // pixel needs a separate SetPixel.
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
  BOOL Polyline(const POINT* lpPoints, int nCount);
  BOOL PolylineTo(const POINT* lpPoints, int nCount);
  // nCount is the number of polylines, not of points: counts {3, 2} go with nCount 2 and five
  // points. PolyPolygon counts in the same way.
  BOOL PolyPolyline(const POINT* lpPoints, const DWORD* lpPolyPoints, int nCount);
  BOOL PolyBezier(const POINT* lpPoints, int nCount);
  BOOL PolyBezierTo(const POINT* lpPoints, int nCount);
  // The last two points need not lie on the curve; each fixes an end of the arc by its direction
  // from the centre of the ellipse.
  BOOL Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  BOOL Arc(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
  BOOL ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  BOOL AngleArc(int x, int y, int nRadius, float fStartAngle, float fSweepAngle);
  BOOL Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  BOOL Chord(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
  BOOL Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  BOOL Pie(LPCRECT lpRect, POINT ptStart, POINT ptEnd);
  // The right and bottom edges stay outside: (0, 0, 10, 5) touches x 0 to 9 and y 0 to 4.
  BOOL Rectangle(int x1, int y1, int x2, int y2);
  BOOL Rectangle(LPCRECT lpRect) { return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  BOOL RoundRect(LPCRECT lpRect, POINT point) {
    return RoundRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, point.x, point.y);
  }
  BOOL Ellipse(int x1, int y1, int x2, int y2);
  BOOL Ellipse(LPCRECT lpRect) { return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }
  BOOL Polygon(const POINT* lpPoints, int nCount);
  BOOL PolyPolygon(const POINT* lpPoints, const INT* lpPolyCounts, int nCount);

  void FillRect(LPCRECT lpRect, CBrush* pBrush);
  void FrameRect(LPCRECT lpRect, CBrush* pBrush);
  void InvertRect(LPCRECT lpRect);
  void FillSolidRect(LPCRECT lpRect, COLORREF clr);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
  void DrawFocusRect(LPCRECT lpRect);
  // A rubber band: the frame of lpRect (sides of size's thickness) inverted with the brush
  // (PATINVERT), after the frame of lpRectLast was inverted again to erase it. Null brushes invert.
  void DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush* pBrush = nullptr,
                    CBrush* pBrushLast = nullptr);
  BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags);
  BOOL FillRgn(CRgn* pRgn, CBrush* pBrush);
  BOOL FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight);
  BOOL InvertRgn(CRgn* pRgn);
  BOOL PaintRgn(CRgn* pRgn);
  BOOL FloodFill(int x, int y, COLORREF crColor);
  BOOL ExtFloodFill(int x, int y, COLORREF crColor, UINT nFillType);

  COLORREF GetPixel(int x, int y) const;
  COLORREF GetPixel(POINT point) const { return GetPixel(point.x, point.y); }
  COLORREF SetPixel(int x, int y, COLORREF crColor);
  COLORREF SetPixel(POINT point, COLORREF crColor) { return SetPixel(point.x, point.y, crColor); }
  BOOL SetPixelV(int x, int y, COLORREF crColor);
  BOOL SetPixelV(POINT point, COLORREF crColor) { return SetPixelV(point.x, point.y, crColor); }

  // ---- blits ----
  BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
  // Copies device pixel for device pixel: xSrc and ySrc go through the source's mapping, but the
  // size is the destination's. pSrcDC may be null when the operation reads no source.
  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
  // Opposite signs of a size and its source size mirror that axis: nWidth -10 with nSrcWidth 10
  // flips left to right, while two negative widths do not.
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, DWORD dwRop);
  // Pixels whose colour equals clrTransparent in its low 24 bits leave the destination as it is. A
  // null source or a negative size gives FALSE.
  BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                      int nSrcWidth, int nSrcHeight, UINT clrTransparent);
  // dwRop packs two operations: the low 24 bits apply where the mask is 1, the top byte where it
  // is 0. A mask that is not 1 bit deep gives FALSE.
  BOOL MaskBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, CBitmap& maskBitmap,
               int xMask, int yMask, DWORD dwRop);
  BOOL DrawIcon(int x, int y, HICON hIcon);
  BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
  // A zero in size takes that dimension from the bitmap.
  BOOL DrawState(CPoint pt, CSize size, CBitmap* pBitmap, UINT nFlags, CBrush* pBrush = nullptr);
  BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, CBrush* pBrush = nullptr);
  // A text length of zero or less means the string is null-terminated and gets counted.
  BOOL DrawState(CPoint pt, CSize size, LPCTSTR lpszText, UINT nFlags, BOOL bPrefixText = TRUE, int nTextLen = 0,
                 CBrush* pBrush = nullptr);

  // ---- text ----
  BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
  BOOL TextOut(int x, int y, const CString& str);
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT lpDxWidths);
  BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths);
  CSize TabbedTextOut(int x, int y, LPCTSTR lpszString, int nCount, int nTabPositions, LPINT lpnTabStopPositions,
                      int nTabOrigin);
  // lpRect can come back changed, for instance with DT_CALCRECT, so pass a copy when the same
  // rectangle is needed again.
  int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
  int DrawTextEx(LPTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat, DRAWTEXTPARAMS* lpDTParams);
  CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
  CSize GetTextExtent(const CString& str) const;
  // Output and attribute contexts are not told apart for measuring, so this is the plain text
  // extent.
  CSize GetOutputTextExtent(LPCTSTR lpszString, int nCount) const { return GetTextExtent(lpszString, nCount); }
  CSize GetOutputTextExtent(const CString& str) const { return GetTextExtent(str); }
  CSize GetTabbedTextExtent(LPCTSTR lpszString, int nCount, int nTabPositions, LPINT lpnTabStopPositions) const;
  BOOL GetTextExtentExPoint(LPCTSTR lpszString, int nCount, int nMaxExtent, LPINT lpnFit, LPINT alpDx,
                            LPSIZE lpSize) const;
  BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;
  BOOL GetOutputTextMetrics(LPTEXTMETRIC lpMetrics) const { return GetTextMetrics(lpMetrics); }
  int GetTextFace(int nCount, LPTSTR lpszFacename) const;
  int GetTextFace(CString& rString) const;
  BOOL GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const;
  // A + B + C of each character is its advance as GetTextExtent counts it.
  BOOL GetCharABCWidthsFloat(UINT nFirstChar, UINT nLastChar, LPABCFLOAT lpABCF) const;

  // ---- printing ----
  int StartDoc(LPCTSTR lpszDocName);
  int StartDoc(DOCINFO* lpDocInfo);
  // Calls nest: StartDoc, then StartPage and EndPage around the drawing of each page, then EndDoc,
  // or AbortDoc to give the job up.
  int StartPage();
  int EndPage();
  int EndDoc();
  int AbortDoc();

  // ---- metafiles ----
  BOOL PlayMetaFile(HENHMETAFILE hEnhMF, LPCRECT lpBounds);
};

// A recording context: what is drawn into it is kept as enhanced-metafile records, replayed by
// PlayMetaFile / PlayEnhMetaFile into any context, scaled to a rectangle.
class CMetaFileDC : public CDC {
  DECLARE_DYNAMIC(CMetaFileDC)
 public:
  CMetaFileDC() = default;
  // lpBounds in .01 mm (null: the extent of what was drawn); the reference context sets the resolution
  BOOL CreateEnhanced(CDC* pDCRef, LPCTSTR lpszFileName, LPCRECT lpBounds, LPCTSTR lpszDescription);
  // Ends the recording and hands over the metafile handle, which the caller later frees with
  // DeleteEnhMetaFile. Until then blits into this context return before reaching any pixels.
  HENHMETAFILE CloseEnhanced();
};

// enhanced metafiles by handle
HDC CreateEnhMetaFile(HDC hdcRef, LPCWSTR lpFilename, const RECT* lprc, LPCWSTR lpDesc);
HENHMETAFILE CloseEnhMetaFile(HDC hdc);
BOOL DeleteEnhMetaFile(HENHMETAFILE hmf);
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect);
HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE hEnh, LPCWSTR lpFileName);
HENHMETAFILE GetEnhMetaFile(LPCWSTR lpName);
UINT GetEnhMetaFileBits(HENHMETAFILE hEMF, UINT nSize, LPBYTE lpData);
HENHMETAFILE SetEnhMetaFileBits(UINT nSize, const BYTE* pb);
UINT GetEnhMetaFileHeader(HENHMETAFILE hemf, UINT nSize, ENHMETAHEADER* lpEnhMetaHeader);
