// Drawing helpers shared by the menus, bars, frames and palette dialogs: colour arithmetic on system
// colours, companion and contrast colours of the standard colour indexes, scoped pens and brushes, a
// double-buffered device context, the gripper of a bar and thick 3-D frames.
#pragma once

#include "DC.h"
#include "Wnd.h"

class CKXPalette;
class CListCtrl;

// The frame's identifier " %d " in bold 10-pixel Arial, blue, transparent, in the top-right corner of
// the rectangle when it fits there; FALSE (nothing drawn) on a printer.
BOOL DrawFrameIdTag(CDC* pDC, const RECT& rect, int nId);
// Where DrawFrameIdTag would draw the tag, so that a drawing can keep that corner free; FALSE when
// it would draw nothing.
BOOL GetFrameIdTagRect(CDC* pDC, const RECT& rect, int nId, RECT& tag);

// Each channel c becomes c + f * (255 - c), respectively c - f * c (truncated), for f in (0, 1];
// any other fraction returns the colour unchanged.
COLORREF LightenColour(double f, COLORREF colour);
COLORREF DarkenColour(double f, COLORREF colour);
// Hue, lightness and saturation packed as bytes 0, 1 and 2, each scaled to 0..255.
DWORD ColourToHLS(COLORREF colour);
COLORREF HLSToColour(DWORD hls);

// The companion index of a standard colour (outlines and highlights), and the text colour index
// used on a background of that colour.
int GetShadeColourIndex(int nIndex);
int GetContrastColourIndex(int nIndex);

void RedrawMainWindow();
void FillRectRed(CDC* pDC, LPCRECT lpRect);
void DrawGripper(CRect rect, CDC* pDC);
void DrawThickFrame(CRect rectOuter, COLORREF clrTopLeft, COLORREF clrBottomRight, CRect rectInner,
                    COLORREF clrInnerTopLeft, COLORREF clrInnerBottomRight, CDC* pDC);

// Sorts the control points by position (selection sort, the first found on ties) and moves the
// current index along with the point it designates.
void SortPaletteControlPoints(CKXPalette* pPalette, int& nCurrent);

// A list control that keeps display-mode flags of its own (the bank window's list) tells whether one
// is set; with none set no point lies on an item.
class IKXListDisplayModes {
 public:
  virtual BOOL HasDisplayMode() const = 0;

 protected:
  ~IKXListDisplayModes() = default;
};

// The item under a point (client coordinates) of a report list control, only on the item's first
// column (icon, label or state image): TRUE and its index, else FALSE and -1.
BOOL ListItemAtPoint(CListCtrl* pList, CPoint point, int& nIndex);

// A solid brush of a colour (-1: the stock null brush), selected for the object's lifetime.
class CKXScopedBrush {
 public:
  CKXScopedBrush(CDC* pDC, COLORREF colour);
  ~CKXScopedBrush();
  CKXScopedBrush(const CKXScopedBrush&) = delete;
  CKXScopedBrush& operator=(const CKXScopedBrush&) = delete;

 private:
  CDC* m_pDC;
  HGDIOBJ m_hBrush = nullptr;
  HGDIOBJ m_hOld = nullptr;
  bool m_bOwned = false;
};

// A solid pen of width 1, selected for the object's lifetime.
class CKXScopedPen {
 public:
  CKXScopedPen(CDC* pDC, COLORREF colour);
  ~CKXScopedPen();
  CKXScopedPen(const CKXScopedPen&) = delete;
  CKXScopedPen& operator=(const CKXScopedPen&) = delete;

 private:
  CDC* m_pDC;
  HGDIOBJ m_hPen = nullptr;
  HGDIOBJ m_hOld = nullptr;
};

// Draws into a memory bitmap as large as the rectangle's right and bottom, in the target's
// coordinates; the destructor copies the rectangle to the target.
class CBufferDC : public CDC {
 public:
  CBufferDC(CDC* pTarget, LPCRECT lpRect = nullptr);
  ~CBufferDC() override;

 private:
  CDC* m_pTarget;
  CBitmap m_bitmap;
  CRect m_rect;
  CBitmap* m_pOldBitmap = nullptr;
};
