/*
 * Drawing helpers that mostly stand alone: colour arithmetic, index tables, bar and frame
 * painting, and sorting of palette points. The scoped brush, pen and tag font select a GDI object
 * on construction and put the previous one back on destruction, so they must not outlive their
 * device context. The buffered context works the same way, copying its contents to the target when
 * it ends. Drawing a frame tag and asking for its rectangle share one placement routine, so both
 * give the same answer.
 */
#include "KXDrawing.h"

#include "CommonControls.h"
#include "GdiObject.h"
#include "KXPalette.h"
#include "WinApp.h"
#include "Saturated.h"

COLORREF LightenColour(double f, COLORREF colour) {
  // Written as a negated range so that NaN also returns the colour unchanged.
  if (!(f > 0.0 && f <= 1.0)) return colour;
  // With f = 0.5 a channel of 100 becomes 100 + 77.5, truncated to 177; 255 stays 255.
  auto ch = [f](int c) { return SaturatedLong(c + f * (255 - c)); };
  return RGB(ch(GetRValue(colour)), ch(GetGValue(colour)), ch(GetBValue(colour)));
}

COLORREF DarkenColour(double f, COLORREF colour) {
  if (!(f > 0.0 && f <= 1.0)) return colour;
  // With f = 0.25 a channel of 100 becomes 75; f = 1 gives black.
  auto ch = [f](int c) { return SaturatedLong(c - f * c); };
  return RGB(ch(GetRValue(colour)), ch(GetGValue(colour)), ch(GetBValue(colour)));
}

// Works on channels of 0 to 255, hence 510 as twice the maximum. Pure red has L = 0.5, S = 1 and H
// = 360, which pack as 127, 255 and 255. Greys skip the hue and saturation step, whose divisors
// would be zero for black, white or equal channels.
DWORD ColourToHLS(COLORREF colour) {
  double r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  double M = std::max({r, g, b}), m = std::min({r, g, b});
  double L = (M + m) / 510.0;
  double H = 0, S = 0;
  if (M != m) {
    S = L <= 0.5 ? (M - m) / (M + m) : (M - m) / (510.0 - M - m);
    double rc = (M - r) / (M - m), gc = (M - g) / (M - m), bc = (M - b) / (M - m);
    // Ties: blue before green before red.
    if (b == M)
      H = 60.0 * (4.0 + gc - rc);
    else if (g == M)
      H = 60.0 * (2.0 + rc - bc);
    else
      H = 60.0 * (bc - gc + 6.0);
    // The 6.0 in the red case keeps bluish reds from going negative, but takes others past the
    // circle: (255, 128, 0) gives about 390, brought back to 30.
    if (H > 360.0) H -= 360.0;
  }
  auto byte = [](double v) { return static_cast<DWORD>(static_cast<BYTE>(SaturatedLong(v))); };
  return byte(H * 255.0 / 360.0) | (byte(L * 255.0) << 8) | (byte(S * 255.0) << 16);
}

// Reverses ColourToHLS up to the rounding of the bytes: pure red comes back slightly darker,
// because its lightness was cut from 127.5 to 127.
COLORREF HLSToColour(DWORD hls) {
  double S = static_cast<double>((hls >> 16) & 0xFF) / 255.0;
  int lByte = static_cast<int>((hls >> 8) & 0xFF);
  if (S == 0.0) return RGB(lByte, lByte, lByte);
  double L = lByte / 255.0;
  double m2 = L <= 0.5 ? L * (1.0 + S) : L + S - L * S;
  double m1 = 2.0 * L - m2;
  double h = static_cast<double>(hls & 0xFF) * 360.0 / 255.0;
  // One curve serves all three channels, shifted by 120 degrees: it rises from m1 to m2 up to 60,
  // holds until 180, falls until 240 and then stays at m1. At hue 30 red is read at 150 and gets
  // m2, green at 30 gets the midpoint, and blue at -90 wraps to 270 and gets m1.
  auto channel = [m1, m2](double a) {
    if (a < 0) a += 360.0;
    else if (a > 360.0) a -= 360.0;
    double v;
    if (a < 60.0) v = m1 + (m2 - m1) * a / 60.0;
    else if (a < 180.0) v = m2;
    else if (a < 240.0) v = m1 + (m2 - m1) * (240.0 - a) / 60.0;
    else v = m1;
    return SaturatedLong(255.0 * v);
  };
  return RGB(channel(h + 120.0), channel(h), channel(h - 120.0));
}

// The mapping is not its own inverse: 0 gives 2, 2 gives 3 and 3 gives 4. Indexes outside 0 to 39,
// negative ones included, give 24.
int GetShadeColourIndex(int n) {
  switch (n) {
    case 0: return 2;
    case 1: case 2: case 4: case 7: return 3;
    case 3: case 5: case 6: return 4;
    case 8: return 10;
    case 9: case 11: case 12: return 13;
    case 10: case 13: return 11;
    case 14: return 22;
    case 15: return 8;
    case 16: case 19: case 23: return 17;
    case 17: case 18: return 19;
    case 20: return 21;
    case 21: return 20;
    case 22: return 14;
    case 24: case 25: case 26: case 27: case 31: return 28;
    case 28: return 27;
    case 29: return 30;
    case 30: return 29;
    case 32: case 34: return 33;
    case 33: return 34;
    case 35: case 38: return 36;
    case 36: case 37: case 39: return 38;
    default: return 24;
  }
}

int GetContrastColourIndex(int n) {
  switch (n) {
    case 0: case 1: case 2: case 8: case 9: case 11: case 12: case 15: case 18: case 21: case 22: case 23:
    case 32: case 37: case 38: case 39:
      return 6;
    case 10:
      return 24;
    default:
      // Negative indexes fall to 0 here, unlike in GetShadeColourIndex.
      return n >= 40 ? 24 : 0;
  }
}

void RedrawMainWindow() {
  CWinApp* app = AfxGetApp();
  CWnd* pMain = app ? app->m_pMainWnd : nullptr;
  // RDW_UPDATENOW makes the window and its children repaint before the call returns.
  if (pMain && IsWindow(pMain->m_hWnd))
    pMain->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void FillRectRed(CDC* pDC, LPCRECT lpRect) {
  if (!pDC || !lpRect) return;
  pDC->FillSolidRect(lpRect, RGB(255, 0, 0));
}

void DrawGripper(CRect rect, CDC* pDC) {
  if (!pDC) return;
  BOOL flat = FALSE;
  SystemParametersInfo(SPI_GETFLATMENU, 0, &flat, 0);
  pDC->FillSolidRect(&rect, ::GetSysColor(flat ? COLOR_MENUBAR : COLOR_MENU));
  // rect is a copy, so the caller's stays as it was. A 20 x 30 bar at the origin leaves x from 4
  // to 8 and y from 6 to 24: nine lines four pixels long, at y = 6, 8 and so on to 22.
  rect.DeflateRect(4, 6);
  rect.right = rect.left + 4;
  CKXScopedPen pen(pDC, ::GetSysColor(COLOR_GRAYTEXT));
  for (int y = rect.top; y < rect.bottom; y += 2) {
    pDC->MoveTo(rect.left, y);
    pDC->LineTo(rect.right, y);
  }
}

void DrawThickFrame(CRect rectOuter, COLORREF clrTopLeft, COLORREF clrBottomRight, CRect rectInner,
                    COLORREF clrInnerTopLeft, COLORREF clrInnerBottomRight, CDC* pDC) {
  if (!pDC) return;
  int saved = pDC->SaveDC();
  // Outer corner (0, 0) and inner corner (3, 3) give rings at offsets 0, 1 and 2. Both left and
  // top must still lie outside, so the smaller margin sets the number of rings.
  CRect r = rectOuter;
  // One-pixel rings from the outside in until the inner rectangle's corner is reached (never past
  // it, nor past an empty ring, whatever rectangles the caller gives).
  while (r.left < rectInner.left && r.top < rectInner.top && r.Width() > 0 && r.Height() > 0) {
    pDC->Draw3dRect(&r, clrTopLeft, clrBottomRight);
    r.DeflateRect(1, 1);
  }
  pDC->Draw3dRect(&rectInner, clrInnerTopLeft, clrInnerBottomRight);
  pDC->RestoreDC(saved);
}

// Positions 50, 10, 30 with nCurrent 0 become 10, 50, 30 with nCurrent 1, then 10, 30, 50 with
// nCurrent 2, which still designates the point at 50.
void SortPaletteControlPoints(CKXPalette* pPalette, int& nCurrent) {
  if (!pPalette) return;
  auto& pts = pPalette->m_arrCtrlPoints;
  int n = static_cast<int>(pts.GetSize());
  for (int place = 0; place < n; ++place) {
    int best = place;
    for (int k = place + 1; k < n; ++k)
      if (pts[k].nPosition < pts[best].nPosition) best = k;
    if (best == place) continue;
    TPaletteCtrlPoint t = pts[place];
    pts[place] = pts[best];
    pts[best] = t;
    if (nCurrent == place)
      nCurrent = best;
    else if (nCurrent == best)
      nCurrent = place;
  }
}

// ---- scoped objects

CKXScopedBrush::CKXScopedBrush(CDC* pDC, COLORREF colour) : m_pDC(pDC) {
  if (colour == static_cast<COLORREF>(-1)) {
    m_hBrush = ::GetStockObject(NULL_BRUSH);
  } else {
    m_hBrush = ::CreateSolidBrush(colour);
    // Only a created brush is deleted later; the stock brush belongs to the system.
    m_bOwned = true;
  }
  if (m_pDC) m_hOld = m_pDC->SelectObject(m_hBrush);
}

CKXScopedBrush::~CKXScopedBrush() {
  // Deselected first, since GDI does not delete a brush that is still selected.
  if (m_pDC && m_hOld) m_pDC->SelectObject(m_hOld);
  if (m_bOwned) ::DeleteObject(m_hBrush);
}

CKXScopedPen::CKXScopedPen(CDC* pDC, COLORREF colour) : m_pDC(pDC) {
  m_hPen = ::CreatePen(PS_SOLID, 1, colour);
  if (m_pDC) m_hOld = m_pDC->SelectObject(m_hPen);
}

CKXScopedPen::~CKXScopedPen() {
  if (m_pDC && m_hOld) m_pDC->SelectObject(m_hOld);
  ::DeleteObject(m_hPen);
}

// ---- double buffering

CBufferDC::CBufferDC(CDC* pTarget, LPCRECT lpRect) : m_pTarget(pTarget) {
  if (!pTarget) return;
  if (lpRect && !::IsRectEmpty(lpRect))
    m_rect = *lpRect;
  else
    pTarget->GetClipBox(&m_rect);
  // The bitmap starts at the target's origin, not at the rectangle's corner, so callers draw
  // without shifting coordinates. A 200 x 100 rectangle at (100, 50) therefore needs a 300 x 150
  // bitmap, and one ending at or before the origin gets no buffer.
  if (m_rect.right <= 0 || m_rect.bottom <= 0) return;
  if (!CreateCompatibleDC(pTarget)) return;
  if (!m_bitmap.CreateCompatibleBitmap(pTarget, m_rect.right, m_rect.bottom)) return;
  m_pOldBitmap = SelectObject(&m_bitmap);
  // Drawing uses the target's coordinates: the strips above and left of the rectangle are left out.
  if (m_rect.top > 0) ExcludeClipRect(0, 0, m_rect.right, m_rect.top);
  if (m_rect.left > 0) ExcludeClipRect(0, 0, m_rect.left, m_rect.bottom);
}

CBufferDC::~CBufferDC() {
  // m_pOldBitmap is set only when every step of the constructor succeeded, so a failed buffer
  // copies nothing.
  if (m_pTarget && m_hDC && m_pOldBitmap) {
    m_pTarget->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
    // Frees m_bitmap from this context so that it can be deleted below.
    SelectObject(m_pOldBitmap);
  }
  m_bitmap.DeleteObject();
}

BOOL ListItemAtPoint(CListCtrl* pList, CPoint point, int& nIndex) {
  nIndex = -1;
  if (!pList) return FALSE;
  // Lists that do not implement the interface are tested without this restriction.
  if (const auto* pModes = dynamic_cast<const IKXListDisplayModes*>(pList); pModes && !pModes->HasDisplayMode())
    return FALSE;
  UINT nFlags = 0;
  const int n = pList->HitTest(point, &nFlags);
  if (n < 0 || !(nFlags & LVHT_ONITEM)) return FALSE;
  nIndex = n;
  return TRUE;
}

namespace {

// The tag's font selected into the context for one measure or drawing.
class CFrameIdTagFont {
 public:
  explicit CFrameIdTagFont(CDC* pDC) : m_pDC(pDC) {
    LOGFONT lf{};
    lf.lfHeight = -10;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    const char16_t kFace[] = u"ARIAL";
    // The terminator is not copied; the zeroed structure already supplies it.
    for (int i = 0; kFace[i]; ++i) lf.lfFaceName[i] = kFace[i];
    if (m_font.CreateFontIndirect(&lf)) m_pOld = pDC->SelectObject(&m_font);
  }
  // The body runs before m_font is destroyed, so the font is no longer selected when it is
  // deleted.
  ~CFrameIdTagFont() {
    if (m_pOld) m_pDC->SelectObject(m_pOld);
  }
  CFrameIdTagFont(const CFrameIdTagFont&) = delete;
  CFrameIdTagFont& operator=(const CFrameIdTagFont&) = delete;
  BOOL IsSelected() const { return m_pOld != nullptr; }

 private:
  CDC* m_pDC;
  CFont m_font;
  CFont* m_pOld = nullptr;
};

CString FrameIdTagText(int nId) {
  CString text;
  text.Format(u" %d ", nId);
  return text;
}

// The tag's place in the top-right corner of rect; FALSE when it is not drawn there.
BOOL PlaceFrameIdTag(CDC* pDC, const RECT& rect, const CString& text, RECT& tag) {
  // Measures with the font currently selected, so callers construct CFrameIdTagFont first. A 25 x
  // 12 text in a rectangle with right 200 and top 10 is placed at (175, 10) to (200, 22).
  const CSize size = pDC->GetTextExtent(text);
  if (size.cx > rect.right - rect.left || size.cy > rect.bottom - rect.top) return FALSE;
  tag = RECT{rect.right - size.cx, rect.top, rect.right, rect.top + size.cy};
  return TRUE;
}

}  // namespace

BOOL GetFrameIdTagRect(CDC* pDC, const RECT& rect, int nId, RECT& tag) {
  if (!pDC || pDC->IsPrinting()) return FALSE;
  CFrameIdTagFont font(pDC);
  return font.IsSelected() && PlaceFrameIdTag(pDC, rect, FrameIdTagText(nId), tag);
}

BOOL DrawFrameIdTag(CDC* pDC, const RECT& rect, int nId) {
  if (!pDC || pDC->IsPrinting()) return FALSE;
  CFrameIdTagFont font(pDC);
  const CString text = FrameIdTagText(nId);
  RECT tag;
  // tag is filled only when both tests pass, so nothing below may run before them.
  if (!font.IsSelected() || !PlaceFrameIdTag(pDC, rect, text, tag)) return FALSE;
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(RGB(0, 0, 255));
  pDC->TextOut(tag.left, tag.top, text);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
  return TRUE;
}
