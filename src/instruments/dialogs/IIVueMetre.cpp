/*
 * Answers the trackbar messages from its own position and range members and paints the bar from
 * them. The window is created with a plain registered class, so no system trackbar lies behind it:
 * the CSliderCtrl calls arrive as messages at the handlers here. A new level goes from SetLevel
 * through OnSetPos to an invalidation, and OnPaint then has Draw rebuild the whole picture.
 */
#include "IIVueMetre.h"

#include "DC.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "Saturated.h"

BEGIN_MESSAGE_MAP(CIIVueMetre, CSliderCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_MESSAGE(TBM_GETPOS, &CIIVueMetre::OnGetPos)
ON_MESSAGE(TBM_SETPOS, &CIIVueMetre::OnSetPos)
ON_MESSAGE(TBM_SETRANGE, &CIIVueMetre::OnSetRange)
ON_MESSAGE(TBM_SETRANGEMIN, &CIIVueMetre::OnSetRangeMin)
ON_MESSAGE(TBM_SETRANGEMAX, &CIIVueMetre::OnSetRangeMax)
ON_MESSAGE(TBM_GETRANGEMIN, &CIIVueMetre::OnGetRangeMin)
ON_MESSAGE(TBM_GETRANGEMAX, &CIIVueMetre::OnGetRangeMax)
END_MESSAGE_MAP()

CIIVueMetre::CIIVueMetre() {
  // The scale's 0 to 100 matches the initial range. The range messages change m_nMin and m_nMax
  // only, so a caller that shows the scale with another range sets its bounds as well.
  m_Scale.Reset(0);
  m_Scale.m_nPosition = 3;
  m_Scale.m_nLabelSide = 3;
  m_Scale.m_bArrow = FALSE;
  m_Scale.m_bExtension = FALSE;
  m_Scale.m_dMin = 0.0;
  m_Scale.m_dMax = 100.0;
}

CIIVueMetre::~CIIVueMetre() {
  // Done here while the object is still a CIIVueMetre, with its own handlers in place.
  if (m_hWnd) DestroyWindow();
}

BOOL CIIVueMetre::Create(const RECT& rect, CWnd* pParent, UINT nID) {
  if (!pParent || !pParent->m_hWnd) return FALSE;
  const CRect r(rect);
  return CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW)), u"", WS_CHILD | WS_VISIBLE | WS_DISABLED, r.left,
                  r.top, r.Width(), r.Height(), pParent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

BOOL CIIVueMetre::CreateOverItem(CWnd* pDialog, UINT nID) {
  CWnd* item = pDialog ? pDialog->GetDlgItem(static_cast<int>(nID)) : nullptr;
  if (!item) return FALSE;
  CRect rc;
  item->GetWindowRect(&rc);
  pDialog->ScreenToClient(&rc);
  // The rectangle has to be read before this: afterwards the item is gone and its id is free for
  // the meter.
  item->DestroyWindow();
  return Create(rc, pDialog, nID);
}

void CIIVueMetre::SetLevel(int nValue) {
  // An unchanged level costs no repaint, which matters when a gauge is polled steadily.
  if (GetPos() == nValue) return;
  SetPos(nValue);
  Invalidate(FALSE);
}

LRESULT CIIVueMetre::OnGetPos(WPARAM, LPARAM) { return m_nPos; }

LRESULT CIIVueMetre::OnSetPos(WPARAM wParam, LPARAM lParam) {
  m_nPos = static_cast<int>(lParam);
  if (wParam) Invalidate(FALSE);
  return 0;
}

LRESULT CIIVueMetre::OnSetRange(WPARAM wParam, LPARAM lParam) {
  // Two words, as a trackbar takes them: the meter's 0 to 4095 fits.
  m_nMin = LOWORD(lParam);
  m_nMax = HIWORD(lParam);
  if (wParam) Invalidate(FALSE);
  return 0;
}

LRESULT CIIVueMetre::OnSetRangeMin(WPARAM wParam, LPARAM lParam) {
  // The whole lParam is the bound, so a value beyond the 16 bits that OnSetRange takes fits here.
  m_nMin = static_cast<int>(lParam);
  if (wParam) Invalidate(FALSE);
  return 0;
}

LRESULT CIIVueMetre::OnSetRangeMax(WPARAM wParam, LPARAM lParam) {
  m_nMax = static_cast<int>(lParam);
  if (wParam) Invalidate(FALSE);
  return 0;
}

LRESULT CIIVueMetre::OnGetRangeMin(WPARAM, LPARAM) { return m_nMin; }
LRESULT CIIVueMetre::OnGetRangeMax(WPARAM, LPARAM) { return m_nMax; }

// Claims the erasing as done: OnPaint fills the entire client area itself, and a separate erase
// would flicker.
BOOL CIIVueMetre::OnEraseBkgnd(CDC*) { return TRUE; }

void CIIVueMetre::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, ::GetSysColor(COLOR_BTNFACE));
  Draw(&dc, rc);
}

CRect CIIVueMetre::MeterRect(const CRect& rcClient) const {
  if (!m_bScale) return rcClient;
  // A client area 100 wide and 230 high gives a meter from x 50 to 100 and y 20 to 220, thus 200
  // high.
  return CRect(rcClient.left + rcClient.Width() / 2, rcClient.top + 20, rcClient.right, rcClient.bottom - 10);
}

void CIIVueMetre::Draw(CDC* pDC, const CRect& rcClient) {
  if (!pDC) return;
  const CRect meter = MeterRect(rcClient);
  if (m_bScale) {
    const CRect half(rcClient.left, rcClient.top, meter.left, rcClient.bottom);
    const CRect plot(meter.left - 1, meter.top, meter.right, meter.bottom);
    m_Scale.DrawVertical(pDC, &plot, &half, 1, 0.0);
  }
  const int h = meter.Height();
  // The zones take a twentieth of the height each: for 200 pixels the top one ends at 10 and the
  // bottom one starts at 190.
  const int top = SaturatedLong(0.05 * h);
  const int bottom = SaturatedLong(0.95 * h);
  const int saved = pDC->SaveDC();
  CRect inside(meter);
  inside.DeflateRect(1, 1);
  CBrush grey(kBackground);
  pDC->FillRect(&inside, &grey);
  CBrush black(RGB(0, 0, 0));
  pDC->FrameRect(&meter, &black);
  const CRect topZone(meter.left + 1, meter.top + 1, meter.right - 1, meter.top + top);
  const CRect bottomZone(meter.left + 1, meter.top + bottom, meter.right - 1, meter.bottom - 1);
  pDC->FillSolidRect(&topZone, kTopZone);
  pDC->FillSolidRect(&bottomZone, kBottomZone);
  pDC->RestoreDC(saved);
  if (!m_bLevel) return;
  const int p = m_nPos, r = m_nMax - m_nMin;
  if (p == 0 || p == 100) {
    // The gauge at a limit: both ends light.
    pDC->FillSolidRect(&topZone, kHigh);
    pDC->FillSolidRect(&bottomZone, kLow);
    return;
  }
  // Keeps an empty or reversed range out of the division below; the zones stay drawn without a
  // mark.
  if (r <= 0) return;
  // Small positions lie at the top. Half the mark's height is taken off to centre it: with height
  // 200 and range 100, position 50 gives 100 - 5 = 95, a green mark from 95 to 105. Position 3
  // gives 1, inside the top zone, so it snaps to the top in red; position 97 gives 189, above 180,
  // and snaps to 190 in blue.
  int y = SaturatedLong(static_cast<double>(h) * p / r) - SaturatedLong(0.05 * h * 0.5);
  COLORREF colour = kInRange;
  if (y < top) {
    colour = kHigh;
    y = 1;
  } else if (y > SaturatedLong(0.9 * h)) {
    colour = kLow;
    y = bottom;
  }
  const CRect mark(meter.left + 1, meter.top + y, meter.right - 1, meter.top + y + SaturatedLong(0.05 * h));
  pDC->FillSolidRect(&mark, colour);
}
