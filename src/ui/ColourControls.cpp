/*
 * Edits palette control points with the mouse and paints the strip along with two other
 * owner-drawn controls. A press selects a marker, a drag rewrites its position, and a double click
 * recolours it or adds a point; the dialog is reached through Host(). Positions run from 0 to 255
 * across m_rectMarkers, and painting maps them back to pixels through the same rectangle.
 * m_nSelectedPoint is a zero-based index that must follow its point whenever the array is sorted,
 * while m_nHitPoint is one-based, with 0 for no hit.
 */
#include "ColourControls.h"

#include <cmath>

#include "DIB.h"
#include "GdiObject.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "StandardColors.h"
#include "WndDC.h"
#include "Saturated.h"

IMPLEMENT_DYNAMIC(CCustomPaletteWnd, CWnd)
IMPLEMENT_DYNAMIC(CColourComboBox, CComboBox)
IMPLEMENT_DYNAMIC(CCustomButton, CButton)

namespace {

constexpr int kBandEntries = 250;

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3. The extra 1e-9 brings products that
// land a hair under a half, such as 2.4999999999, to the same result.
LONG RoundHalfAway(double d) { return SaturatedLong(d < 0 ? std::ceil(d - 0.5 - 1e-9) : std::floor(d + 0.5 + 1e-9)); }

}  // namespace

// ---- CCustomPaletteWnd

CCustomPaletteWnd::CCustomPaletteWnd() = default;
CCustomPaletteWnd::~CCustomPaletteWnd() = default;

BOOL CCustomPaletteWnd::Create(UINT nID, const CRect& rectBand, const CRect& rectMarkers, CWnd* pParent) {
  if (!pParent) return FALSE;
  const CRect outer(rectMarkers.left, rectBand.top, rectBand.right, rectMarkers.bottom);
  // CS_DBLCLKS is needed for the window to receive WM_LBUTTONDBLCLK, which adds and recolours
  // points.
  if (!CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"", WS_CHILD | WS_VISIBLE, outer.left, outer.top, outer.Width(),
                outer.Height(), pParent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  // In the window's coordinates, from the band's top-left corner.
  m_rectBand = CRect(5, 0, rectBand.Width() - 5, rectBand.Height());
  // The vertical origin moves to the band's top: a band at 20 and markers at 60 put the markers at
  // 40, before the deflation. The 5 pixels kept free on each side leave room for a triangle that
  // reaches 4 pixels past its tip at position 0 or 255.
  m_rectMarkers = CRect(5, rectMarkers.top - rectBand.top, rectMarkers.Width() - 5, rectMarkers.bottom - rectBand.top);
  m_rectBand.DeflateRect(1, 1);
  m_rectMarkers.DeflateRect(1, 1);
  GetClientRect(&m_rectWindow);
  // One row of 8-bit pixels, each holding its own column number, so applying a palette is enough
  // to recolour the band.
  m_pBand.reset(NewDIB(kBandEntries, 1, 8));
  if (!m_pBand) return FALSE;
  BYTE* row = m_pBand->GetPixelAddress(0, 0);
  for (int i = 0; i < kBandEntries; ++i) row[i] = static_cast<BYTE>(i);
  return TRUE;
}

// Truncates and does not clamp, so an x outside the markers gives a value outside 0 to 255. With a
// width of 200, an x 50 pixels from the left gives 50 * 255 / 200 = 63.
int CCustomPaletteWnd::PositionFromX(int x) const {
  const int width = m_rectMarkers.Width();
  return width > 0 ? (x - m_rectMarkers.left) * 255 / width : 0;
}

// Rounds where PositionFromX truncates: on a width of 200, position 63 gives 49.4 and so 49, which
// means a round trip can shift by a pixel. The result is the triangle's tip.
CPoint CCustomPaletteWnd::MarkerPoint(int nPosition) const {
  return CPoint(m_rectMarkers.left + RoundHalfAway(m_rectMarkers.Width() * nPosition / 255.0), m_rectMarkers.top);
}

void CCustomPaletteWnd::PointToFraction(CPoint point, double& fx, double& fy) const {
  fx = m_rectMarkers.Width() ? static_cast<double>(point.x - m_rectMarkers.left) / m_rectMarkers.Width() : 0.0;
  fy = m_rectMarkers.Height() ? static_cast<double>(point.y - m_rectMarkers.top) / m_rectMarkers.Height() : 0.0;
}

CPoint CCustomPaletteWnd::FractionToPoint(double fx, double fy) const {
  return CPoint(m_rectMarkers.left + RoundHalfAway(fx * m_rectMarkers.Width()),
                m_rectMarkers.top + RoundHalfAway(fy * m_rectMarkers.Height()));
}

void CCustomPaletteWnd::GetSelectedPointFraction(double& fx, double& fy) const {
  fx = fy = 0.0;
  if (m_nSelectedPoint < 0 || m_nSelectedPoint >= Count()) return;
  PointToFraction(MarkerPoint(m_Palette.m_arrCtrlPoints[m_nSelectedPoint].nPosition), fx, fy);
}

// Selection sort in place that swaps the selected index along with the points. For positions 10,
// 200, 50 with index 2 selected, the second pass swaps indexes 1 and 2; the selection becomes 1
// and the hit number 2. Fewer than two points leave both untouched.
void CCustomPaletteWnd::SortPoints() {
  const int n = Count();
  if (n < 2) return;
  auto& points = m_Palette.m_arrCtrlPoints;
  for (int i = 0; i < n - 1; ++i) {
    int least = i;
    for (int j = i + 1; j < n; ++j)
      if (points[j].nPosition < points[least].nPosition) least = j;
    if (least == i) continue;
    const TPaletteCtrlPoint t = points[i];
    points[i] = points[least];
    points[least] = t;
    // The else matters: once the first test has moved the selection to least, an independent
    // second test would move it straight back.
    if (m_nSelectedPoint == i)
      m_nSelectedPoint = least;
    else if (m_nSelectedPoint == least)
      m_nSelectedPoint = i;
  }
  m_nHitPoint = m_nSelectedPoint + 1;
}

void CCustomPaletteWnd::AddControlPoint(int x, COLORREF colour) {
  const int clamped = std::clamp(x, static_cast<int>(m_rectMarkers.left), static_cast<int>(m_rectMarkers.right));
  const int width = m_rectMarkers.right - m_rectMarkers.left;
  const int position = width > 0 ? (clamped - m_rectMarkers.left) * 255 / width : 0;
  m_Palette.AddControlPoint(static_cast<BYTE>(position), GetRValue(colour), GetGValue(colour), GetBValue(colour));
  m_Palette.m_nCtrlPoints = Count();
  // The new point is taken to be at the end of the array, so it is selected before the sort, which
  // then carries the selection to its final place.
  m_nSelectedPoint = Count() - 1;
  SortPoints();
}

void CCustomPaletteWnd::DeleteSelectedPoint() {
  // Read before the removal, because Count() shrinks with it. Of four points, deleting index 3
  // selects index 2; deleting index 1 keeps index 1, now the point that followed. Deleting the
  // sole point leaves -1.
  const bool wasLast = m_nSelectedPoint == Count() - 1;
  m_Palette.m_arrCtrlPoints.RemoveAt(m_nSelectedPoint);
  m_Palette.m_nCtrlPoints = Count();
  if (wasLast) m_nSelectedPoint = Count() - 1;
}

// The caller must pass 0 to 255, since the cast keeps just the low eight bits. The sort may change
// m_nSelectedPoint, so an index read earlier can be stale afterwards.
void CCustomPaletteWnd::SetSelectedPointPosition(int nPosition) {
  if (m_nSelectedPoint < 0 || m_nSelectedPoint >= Count()) return;
  m_Palette.m_arrCtrlPoints[m_nSelectedPoint].nPosition = static_cast<BYTE>(nPosition);
  SortPoints();
}

int CCustomPaletteWnd::HitTestMarkers(CPoint point) {
  m_nHitPoint = 0;
  // Goes backwards because OnPaint draws in ascending order: where markers overlap, the one
  // painted on top is hit.
  for (int i = Count() - 1; i >= 0; --i) {
    const CPoint m = MarkerPoint(m_Palette.m_arrCtrlPoints[i].nPosition);
    if (CRect(m.x - 5, m.y, m.x + 5, m.y + 10).PtInRect(point)) {
      m_nHitPoint = i + 1;
      break;
    }
  }
  return m_nHitPoint;
}

ICustomPaletteParent* CCustomPaletteWnd::Host() const { return dynamic_cast<ICustomPaletteParent*>(GetParent()); }

void CCustomPaletteWnd::ShowPosition() {
  if (ICustomPaletteParent* host = Host())
    host->ShowSelectedPosition(m_nSelectedPoint >= 0 && m_nSelectedPoint < Count()
                                   ? m_Palette.m_arrCtrlPoints[m_nSelectedPoint].nPosition
                                   : 0);
}

void CCustomPaletteWnd::OnLButtonDown(UINT, CPoint point) {
  m_bDragging = FALSE;
  // A press that misses the markers keeps the current selection. Capture keeps the moves coming
  // when the pointer leaves the window during a drag.
  if (HitTestMarkers(point)) {
    SetCapture();
    m_bDragging = TRUE;
    m_nSelectedPoint = m_nHitPoint - 1;
  }
  ShowPosition();
  Invalidate();
}

void CCustomPaletteWnd::OnMouseMove(UINT, CPoint point) {
  if (!m_bDragging || m_nSelectedPoint < 0 || m_nSelectedPoint >= Count()) return;
  TPaletteCtrlPoint& p = m_Palette.m_arrCtrlPoints[m_nSelectedPoint];
  if (MarkerPoint(p.nPosition).x == point.x) return;
  int position;
  // The end tests pin a drag beyond the strip at 255 or 0. If the strip has no width, one of them
  // takes any x, so the division below never meets a zero.
  if (point.x >= m_rectMarkers.right)
    position = 255;
  else if (point.x < m_rectMarkers.left)
    position = 0;
  else
    position = (point.x - m_rectMarkers.left) * 255 / (m_rectMarkers.right - m_rectMarkers.left);
  p.nPosition = static_cast<BYTE>(position);
  // Lets a marker be dragged past its neighbour. p refers to an array slot that may hold another
  // point after the sort, so it must not be used from here on.
  if (Count() >= 2) SortPoints();
  ShowPosition();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CCustomPaletteWnd::OnLButtonUp(UINT, CPoint) {
  m_bDragging = FALSE;
  if (GetCapture() == this) ReleaseCapture();
  if (CWnd* parent = GetParent()) parent->SetFocus();
}

void CCustomPaletteWnd::OnLButtonDblClk(UINT, CPoint point) {
  ICustomPaletteParent* host = Host();
  if (HitTestMarkers(point)) {
    m_nSelectedPoint = m_nHitPoint - 1;
    if (host) host->EditCurrentColour();
    Invalidate();
    return;
  }
  const CRect area(m_rectMarkers.left, m_rectBand.top, m_rectMarkers.right, m_rectMarkers.bottom);
  // The limit is tested before the colour question, so the user is not asked in vain. Without a
  // host, or after a cancelled choice, nothing is added.
  if (!area.PtInRect(point) || Count() >= kMaxPoints) return;
  COLORREF colour = 0;
  if (!host || !host->AskNewPointColour(colour)) return;
  AddControlPoint(point.x, colour);
  ShowPosition();
  Invalidate();
}

// Builds the picture in a memory bitmap and copies it in one step, which avoids flicker during a
// drag. scale stays 1 except on a printing DC; at 600 dots per inch it is 6.25, and the 4-pixel
// half width becomes 25.
void CCustomPaletteWnd::OnPaint() {
  CPaintDC paint(this);
  CDC* target = &paint;
  double scale = 1.0;
  if (target->IsPrinting()) scale = target->GetDeviceCaps(LOGPIXELSX) / 96.0;
  auto sized = [&](const CRect& r) {
    return CRect(RoundHalfAway(r.left * scale), RoundHalfAway(r.top * scale), RoundHalfAway(r.right * scale),
                 RoundHalfAway(r.bottom * scale));
  };
  const CRect window = sized(m_rectWindow);
  CDC dc;
  dc.CreateCompatibleDC(target);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(target, window.Width(), window.Height());
  CBitmap* oldBitmap = dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, window.Width(), window.Height(), ::GetSysColor(COLOR_BTNFACE));
  if (m_pBand) {
    ApplyPaletteToDIB(kBandEntries, &m_Palette, m_pBand.get());
    const CRect band = sized(m_rectBand);
    m_pBand->DrawInRect(&dc, band.left, band.top, band.right, band.bottom);
  }
  const int half = RoundHalfAway(4 * scale), depth = RoundHalfAway(8 * scale);
  CBrush brush(::GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < Count(); ++i) {
    const CPoint m = MarkerPoint(m_Palette.m_arrCtrlPoints[i].nPosition);
    const CPoint tip(RoundHalfAway(m.x * scale), RoundHalfAway(m.y * scale));
    const POINT triangle[] = {{tip.x, tip.y}, {tip.x + half, tip.y + depth}, {tip.x - half, tip.y + depth}};
    CGdiObject* oldBrush = i == m_nSelectedPoint ? dc.SelectObject(&brush) : dc.SelectStockObject(NULL_BRUSH);
    dc.Polygon(triangle, 3);
    if (oldBrush) dc.SelectObject(oldBrush);
  }
  target->BitBlt(window.left, window.top, window.Width(), window.Height(), &dc, 0, 0, SRCCOPY);
  // bitmap is declared after dc and so destroyed before it; it has to leave the DC first.
  dc.SelectObject(oldBitmap);
}

BEGIN_MESSAGE_MAP(CCustomPaletteWnd, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

// ---- CColourComboBox

void CColourComboBox::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  const COLORREF oldText = pDC->GetTextColor(), oldBk = pDC->GetBkColor();
  CRect rect(lpDIS->rcItem);
  pDC->FillSolidRect(&rect, PALETTERGB(192, 192, 192));
  // An item id of -1 means there is no item to show, so just the grey background is painted.
  if (lpDIS->itemID != static_cast<UINT>(-1)) {
    CRect swatch(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
    swatch.DeflateRect(2, 2);
    pDC->FillSolidRect(&swatch, GetStandardColor(static_cast<int>(lpDIS->itemData)));
    pDC->FrameRect(&swatch, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))));
    if (lpDIS->itemState & ODS_SELECTED) {
      CRect frame = rect;
      for (int k = 0; k < 3; ++k, frame.DeflateRect(1, 1))
        pDC->FrameRect(&frame, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))));
    }
  }
  pDC->SetTextColor(oldText);
  pDC->SetBkColor(oldBk);
}

void CColourComboBox::MeasureItem(LPMEASUREITEMSTRUCT lpMIS) {
  if (lpMIS->itemID == static_cast<UINT>(-1)) return;
  CClientDC dc(this);
  const CString text = lpMIS->itemData ? CString(reinterpret_cast<LPCTSTR>(lpMIS->itemData)) : CString(u" ");
  lpMIS->itemHeight = static_cast<UINT>(dc.GetTextExtent(text, text.GetLength()).cy);
}

// TRUE marks the reflected message as dealt with; other messages go on to CComboBox.
BOOL CColourComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    return TRUE;
  }
  if (message == WM_MEASUREITEM) {
    MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    return TRUE;
  }
  return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- CCustomButton

void CCustomButton::SetCaption(UINT nStringId) { m_strCaption = LoadStringById(nStringId); }

void CCustomButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CDC* pDC = CDC::FromHandle(lpDIS->hDC);
  if (!pDC) return;
  const CString text = SubstituteMicroSign(m_strCaption);
  CFont font;
  font.CreateFont(22, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, LoadStringById(3025));
  CFont* oldFont = pDC->SelectObject(&font);
  const UINT oldAlign = pDC->SetTextAlign(TA_CENTER | TA_BASELINE);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->GetTextColor();
  const CRect rect(lpDIS->rcItem);
  TEXTMETRIC tm{};
  pDC->GetTextMetrics(&tm);
  // TA_BASELINE positions the baseline, so centring needs half of ascent minus descent: with 18
  // and 4 the baseline lies 7 below the middle, and the text reaches 11 up and 11 down from it.
  const CPoint centre(rect.CenterPoint().x, rect.CenterPoint().y + (tm.tmAscent - tm.tmDescent) / 2);
  // A positive offset shifts the text up and left, so drawing at 0 and then at 2 leaves the first
  // colour as a shadow at the lower right.
  auto draw = [&](COLORREF colour, int offset) {
    pDC->SetTextColor(colour);
    pDC->TextOut(centre.x - offset, centre.y - offset, text, text.GetLength());
  };
  const UINT state = lpDIS->itemState;
  // The order of the tests ranks the looks: a selection change that leaves the button pressed
  // comes first, then focus, which wins over disabled. A pressed button repainted for another
  // reason takes a later branch.
  if ((lpDIS->itemAction & ODA_SELECT) && (state & ODS_SELECTED)) {
    draw(PALETTERGB(255, 0, 0), 0);
  } else if (state & ODS_FOCUS) {
    draw(PALETTERGB(0, 0, 0), 0);
    draw(PALETTERGB(255, 255, 0), 2);
  } else if (state & ODS_DISABLED) {
    draw(PALETTERGB(255, 255, 255), 0);
    draw(PALETTERGB(164, 164, 164), 2);
  } else if (state & ODS_GRAYED) {
    draw(PALETTERGB(192, 192, 192), 0);
  } else {
    draw(PALETTERGB(164, 164, 164), 0);
    draw(PALETTERGB(0, 0, 255), 2);
  }
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
  pDC->SetTextAlign(oldAlign);
  // The font is a local object and must leave the DC before its destructor deletes it.
  pDC->SelectObject(oldFont);
}

void CCustomButton::OnMouseMove(UINT, CPoint) {
  // Mouse moves repeat while the pointer travels, so the focus is requested just when the button
  // lacks it.
  if (GetFocus() != this) SetFocus();
}

BEGIN_MESSAGE_MAP(CCustomButton, CButton)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()
