/*
 * Draws a slider with two thumbs and turns mouse drags into thumb points, held in client pixels
 * and exchanged with callers as fractions of the track. A press hit-tests the thumbs, confines the
 * cursor and captures the mouse; each move during a drag clamps the point, shifts the thumb,
 * repaints and notifies the parent; the release undoes the confinement and the capture. The
 * subclasses set the orientation and override the rectangles and the drawing, which the base
 * reaches through virtual calls. The track must be set before thumb points are worked out from it.
 */
#include "DblSlider.h"

#include <algorithm>

#include "DC.h"
#include "GdiObject.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "resource.h"
#include "Saturated.h"

IMPLEMENT_DYNAMIC(CDblSlider, CWnd)
IMPLEMENT_DYNAMIC(CVerticalDblSlider, CDblSlider)
IMPLEMENT_DYNAMIC(CHorizontalDblSlider, CDblSlider)

namespace {

constexpr int kMargin = 32;  // the track keeps this much at both ends for the thumbs
// No larger than kMargin, so that a thumb at the very end of the track still fits in the client
// area: with a track starting at 32, thumb 1 covers 0 to 32.
constexpr int kThumb = 32;

PFN_SLIDER_MOVED g_pfnMoved = nullptr;

// Half away from zero, with a small bias so that fractions computed back from pixels round home.
int Round(double v) { return v >= 0 ? SaturatedLong(v + 0.5 + 1e-9) : SaturatedLong(v - 0.5 - 1e-9); }

void Line(CDC* pDC, COLORREF colour, std::initializer_list<POINT> points) {
  CPen pen(PS_SOLID, 1, colour);
  CPen* old = pDC->SelectObject(&pen);
  const POINT* p = points.begin();
  pDC->MoveTo(p->x, p->y);
  for (++p; p != points.end(); ++p) pDC->LineTo(p->x, p->y);
  // The pen must leave the DC before its destructor deletes it.
  pDC->SelectObject(old);
}

// Each icon is loaded at its first use and kept in the static array; a failed load leaves the slot
// null, so the next paint tries again. The index needs four consecutive ids with
// IDI_SLIDER_THUMB_RIGHT the lowest.
void DrawThumbIcon(CDC* pDC, UINT nIcon, int x, int y) {
  static HICON icons[4] = {};
  HICON& h = icons[nIcon - IDI_SLIDER_THUMB_RIGHT];
  if (!h) h = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(nIcon), IMAGE_ICON, kThumb, kThumb, 0));
  if (h) ::DrawIconEx(pDC->m_hDC, x, y, h, kThumb, kThumb, 0, nullptr, DI_NORMAL);
}

}  // namespace

PFN_SLIDER_MOVED SetSliderMovedHook(PFN_SLIDER_MOVED pfn) {
  PFN_SLIDER_MOVED old = g_pfnMoved;
  g_pfnMoved = pfn;
  return old;
}

// The inverse of SetThumbFractions: on a track from 32 to 232, y 82 gives 50 / 200 = 0.25. A point
// off the track gives a value below 0 or above 1. The track needs a non-zero width and height.
DblFraction GetPointFractionInRect(const CPoint& point, const CDblSlider* pSlider) {
  const CRect& r = pSlider->GetTrackRect();
  DblFraction f;
  f.x = static_cast<double>(point.x - r.left) / (r.right - r.left);
  f.y = static_cast<double>(point.y - r.top) / (r.bottom - r.top);
  return f;
}

BEGIN_MESSAGE_MAP(CDblSlider, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDblSlider::CDblSlider() = default;

CDblSlider::~CDblSlider() {
  if (m_hWnd) DestroyWindow();
}

void CDblSlider::SetRects(int cx, int cy) {
  m_rcClient.SetRect(0, 0, cx, cy);
  m_rcTrack = m_rcClient;
}

CRect CDblSlider::ThumbRect(int nThumb) const {
  const CPoint p = GetThumbPosition(nThumb);
  return CRect(p.x - kThumb / 2, p.y - kThumb / 2, p.x + kThumb / 2, p.y + kThumb / 2);
}

BOOL CDblSlider::Create(int left, int top, int right, int bottom, CWnd* pParent, UINT nID) {
  if (!pParent || !pParent->m_hWnd) return FALSE;
  const CRect rect(left, top, right, bottom);
  if (!CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW)), u"", WS_CHILD | WS_VISIBLE, rect.left,
                rect.top, rect.Width(), rect.Height(), pParent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  SetRects(rect.Width(), rect.Height());
  if (m_nOrientation == 1) {
    const int x = Round(m_rcClient.Width() * 0.5) + m_rcTrack.left;
    m_ptThumb1 = CPoint(x, m_rcTrack.top);
    m_ptThumb2 = CPoint(x, m_rcTrack.bottom);
  } else {
    const int y = Round(m_rcClient.Height() * 0.5) + m_rcTrack.top;
    m_ptThumb1 = CPoint(m_rcTrack.left, y);
    m_ptThumb2 = CPoint(m_rcTrack.right, y);
  }
  return TRUE;
}

void CDblSlider::GetThumbFractions(DblFraction& thumb1, DblFraction& thumb2) const {
  thumb1 = GetPointFractionInRect(m_ptThumb1, this);
  thumb2 = GetPointFractionInRect(m_ptThumb2, this);
}

DblFraction CDblSlider::GetThumbFraction(int nThumb) const {
  if (nThumb == 1) return GetPointFractionInRect(m_ptThumb1, this);
  if (nThumb == 2) return GetPointFractionInRect(m_ptThumb2, this);
  return DblFraction();
}

// Only the size of rcClient counts, and no window is needed yet. The fractions are neither clamped
// nor ordered here: on a 200 pixel track starting at 32, 0.25 puts a thumb at 82.
void CDblSlider::SetThumbFractions(const CRect& rcClient, const DblFraction& thumb1, const DblFraction& thumb2) {
  SetRects(rcClient.Width(), rcClient.Height());
  m_ptThumb1 = CPoint(m_rcTrack.left + Round(m_rcTrack.Width() * thumb1.x), m_rcTrack.top + Round(m_rcTrack.Height() * thumb1.y));
  m_ptThumb2 = CPoint(m_rcTrack.left + Round(m_rcTrack.Width() * thumb2.x), m_rcTrack.top + Round(m_rcTrack.Height() * thumb2.y));
  if (m_hWnd) Invalidate(FALSE);
}

// Moves the thumb chosen in m_nCurrentThumb, so that must be set first. The result is 1 even when
// nothing moves.
int CDblSlider::SetThumbXFraction(double dFraction) {
  if (m_nOrientation == 1 || (m_nCurrentThumb != 1 && m_nCurrentThumb != 2)) return 1;
  (m_nCurrentThumb == 2 ? m_ptThumb2 : m_ptThumb1).x = m_rcTrack.left + Round(m_rcTrack.Width() * dFraction);
  if (m_hWnd) Invalidate(FALSE);
  return 1;
}

int CDblSlider::SetThumbYFraction(double dFraction) {
  if (m_nOrientation == 0 || (m_nCurrentThumb != 1 && m_nCurrentThumb != 2)) return 1;
  (m_nCurrentThumb == 2 ? m_ptThumb2 : m_ptThumb1).y = m_rcTrack.top + Round(m_rcTrack.Height() * dFraction);
  if (m_hWnd) Invalidate(FALSE);
  return 1;
}

// Thumb 1 is tried first and wins an overlap. With m_bSingleThumb set, thumb 2 can't be hit,
// though its point still limits thumb 1's drag.
int CDblSlider::HitTest(int x, int y) {
  m_nHitThumb = 0;
  const int last = m_bSingleThumb ? 1 : 2;
  for (int n = 1; n <= last; ++n)
    if (ThumbRect(n).PtInRect(CPoint(x, y))) {
      m_nHitThumb = n;
      return 1;
    }
  return 0;
}

// A point off the track on either axis is dropped whole, which is why OnMouseMove clamps both
// coordinates first.
void CDblSlider::MoveThumb(int nThumb, int x, int y) {
  if (x < m_rcTrack.left || x > m_rcTrack.right || y < m_rcTrack.top || y > m_rcTrack.bottom) return;
  CPoint& p = nThumb == 2 ? m_ptThumb2 : m_ptThumb1;
  if (m_nOrientation != 0) p.y = y;
  if (m_nOrientation != 1) p.x = x;
}

void CDblSlider::UpdateCursor(UINT, int x, int y) {
  if (HitTest(x, y)) {
    ::SetCursor(::LoadCursor(nullptr, m_lpszCursor));
    m_nHitThumb = 0;
  } else {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  }
}

// Composes the picture in memory and copies it in one step, so the background fill doesn't show as
// flicker.
void CDblSlider::Draw(CDC* pDC) {
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return;
  CBitmap bitmap;
  if (!bitmap.CreateCompatibleBitmap(pDC, m_rcClient.Width(), m_rcClient.Height())) return;
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(&m_rcClient, m_crBackground);
  DrawTrack(&mem);
  DrawThumbs(&mem);
  pDC->BitBlt(0, 0, m_rcClient.Width(), m_rcClient.Height(), &mem, 0, 0, SRCCOPY);
  // The bitmap is destroyed before mem, so it must be deselected first.
  mem.SelectObject(old);
}

// SendMessage returns only after the parent has handled the message, so the thumb and drag state
// must be up to date before the call.
void CDblSlider::Notify(WPARAM wParam) {
  CWnd* pParent = GetParent();
  if (pParent && pParent->m_hWnd) pParent->SendMessage(WM_DBLSLIDER_NOTIFY, wParam, 0);
}

void CDblSlider::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

BOOL CDblSlider::OnEraseBkgnd(CDC*) { return TRUE; }

void CDblSlider::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  SetRects(cx, cy);
}

void CDblSlider::OnLButtonDown(UINT, CPoint point) {
  m_rcDragClip = m_rcTrack;
  m_nDragState = 0;
  if (HitTest(point.x, point.y)) {
    m_nDragState = 1;
    // The thumbs may meet but never cross.
    const bool vertical = m_nOrientation == 1;
    // The clip's bottom and right are exclusive, hence the + 1: with thumb 2 at y 182, thumb 1
    // gets a bottom of 183 and can reach 182.
    if (m_nHitThumb == 1) {
      if (vertical)
        m_rcDragClip.bottom = m_ptThumb2.y + 1;
      else
        m_rcDragClip.right = m_ptThumb2.x + 1;
    } else {
      if (vertical)
        m_rcDragClip.top = m_ptThumb1.y;
      else
        m_rcDragClip.left = m_ptThumb1.x;
    }
  }
  // Saved only while unclipped: a second press without a release would otherwise store the
  // slider's own clip as the one to restore.
  if (!m_bCursorClipped) {
    ::GetClipCursor(&m_rcSavedClip);
    CRect screen = m_rcDragClip;
    ClientToScreen(&screen);
    ::ClipCursor(&screen);
    m_bCursorClipped = 1;
  }
  SetCapture();
  Notify(0);
}

void CDblSlider::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_nDragState == 0) {
    UpdateCursor(nFlags, point.x, point.y);
  } else {
    // Where the cursor is confined (the drag clip, right and bottom edges excluded).
    point.x = std::clamp<int>(point.x, m_rcDragClip.left, std::max(m_rcDragClip.left, m_rcDragClip.right - 1));
    // std::clamp needs a low limit no higher than the high one. With thumb 1 at the track's end,
    // 232, thumb 2 gets a top of 232 but a bottom - 1 of 231, so the max lifts the limit to 232.
    point.y = std::clamp<int>(point.y, m_rcDragClip.top, std::max(m_rcDragClip.top, m_rcDragClip.bottom - 1));
    Invalidate(FALSE);
    MoveThumb(m_nHitThumb, point.x, point.y);
    Invalidate(FALSE);
    UpdateWindow();
  }
  Notify(1);
  if (m_nDragState == 1 && g_pfnMoved && m_nOrientation >= 0) g_pfnMoved(GetParent(), this, m_nOrientation == 1);
}

// The drag state is cleared and the cursor freed before the parent hears of the release, so
// IsDragging is already FALSE in its handler while GetHitThumb still tells which thumb was held.
void CDblSlider::OnLButtonUp(UINT, CPoint) {
  m_nDragState = 0;
  if (m_bCursorClipped) {
    ::ClipCursor(m_rcSavedClip.IsRectEmpty() ? nullptr : &m_rcSavedClip);
    m_bCursorClipped = 0;
  }
  if (GetCapture() == this) ReleaseCapture();
  Notify(2);
}

// The base handler is not called, so the class's arrow isn't put back at each move and the cursor
// set by UpdateCursor stays.
BOOL CDblSlider::OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }

// ---------------------------------------------------------------------------------------------
// Vertical

CVerticalDblSlider::CVerticalDblSlider() {
  m_nOrientation = 1;
  m_lpszCursor = IDC_SIZENS;
}

void CVerticalDblSlider::SetRects(int cx, int cy) {
  m_rcClient.SetRect(0, 0, cx, cy);
  m_rcTrack.SetRect(0, kMargin, cx, cy - kMargin);
}

// Thumb 1 sits above its point and thumb 2 below, so they don't overlap even when they meet: at y
// 82 they cover rows 50 to 81 and 82 to 113.
CRect CVerticalDblSlider::ThumbRect(int nThumb) const {
  const CPoint p = GetThumbPosition(nThumb);
  return nThumb == 1 ? CRect(p.x - kThumb / 2, p.y - kThumb, p.x + kThumb / 2, p.y)
                     : CRect(p.x - kThumb / 2, p.y, p.x + kThumb / 2, p.y + kThumb);
}

// A sunken groove around the centre column c: dark grey on the left and top, lighter shades on the
// right and bottom.
void CVerticalDblSlider::DrawTrack(CDC* pDC) {
  const int w = 1, c = (m_rcTrack.left + m_rcTrack.right) / 2, top = m_rcTrack.top, bottom = m_rcTrack.bottom;
  Line(pDC, PALETTERGB(0, 0, 0), {{c, top + 1}, {c, bottom - 1}});
  Line(pDC, PALETTERGB(255, 255, 255), {{c + 2 * w, top}, {c + 2 * w, bottom}, {c - 2 * w, bottom}});
  Line(pDC, PALETTERGB(192, 192, 192), {{c + w, top + 1}, {c + w, bottom - 1}, {c - w, bottom - 1}});
  Line(pDC, PALETTERGB(132, 132, 132), {{c + w, top}, {c - w, top}, {c - w, bottom}});
}

void CVerticalDblSlider::DrawThumbs(CDC* pDC) {
  // The offset of 31 puts the last of the icon's 32 rows on the thumb's own row: y 82 draws rows
  // 51 to 82.
  DrawThumbIcon(pDC, IDI_SLIDER_THUMB_ABOVE, m_ptThumb1.x - 16, m_ptThumb1.y - 31);
  if (!m_bSingleThumb) DrawThumbIcon(pDC, IDI_SLIDER_THUMB_BELOW, m_ptThumb2.x - 16, m_ptThumb2.y);
}

// ---------------------------------------------------------------------------------------------
// Horizontal

CHorizontalDblSlider::CHorizontalDblSlider() {
  m_nOrientation = 0;
  m_lpszCursor = IDC_SIZEWE;
}

void CHorizontalDblSlider::SetRects(int cx, int cy) {
  m_rcClient.SetRect(0, 0, cx, cy);
  m_rcTrack.SetRect(kMargin, 0, cx - kMargin, cy);
}

// The vertical layout turned: thumb 1 ends at its point, thumb 2 starts there.
CRect CHorizontalDblSlider::ThumbRect(int nThumb) const {
  const CPoint p = GetThumbPosition(nThumb);
  return nThumb == 1 ? CRect(p.x - kThumb, p.y - kThumb / 2, p.x, p.y + kThumb / 2)
                     : CRect(p.x, p.y - kThumb / 2, p.x + kThumb, p.y + kThumb / 2);
}

void CHorizontalDblSlider::DrawTrack(CDC* pDC) {
  const int w = 1, c = (m_rcTrack.top + m_rcTrack.bottom) / 2, left = m_rcTrack.left, right = m_rcTrack.right;
  Line(pDC, PALETTERGB(0, 0, 0), {{left + w, c}, {right - w, c}});
  Line(pDC, PALETTERGB(255, 255, 255), {{left, c + 2 * w}, {right, c + 2 * w}, {right, c - 2 * w}});
  Line(pDC, PALETTERGB(192, 192, 192), {{left + 1, c + w}, {right - 1, c + w}, {right - 1, c - w}});
  Line(pDC, PALETTERGB(132, 132, 132), {{left, c + w}, {left, c - w}, {right, c - w}});
}

void CHorizontalDblSlider::DrawThumbs(CDC* pDC) {
  DrawThumbIcon(pDC, IDI_SLIDER_THUMB_LEFT, m_ptThumb1.x - 31, m_ptThumb1.y - 16);
  if (!m_bSingleThumb) DrawThumbIcon(pDC, IDI_SLIDER_THUMB_RIGHT, m_ptThumb2.x, m_ptThumb2.y - 16);
}
