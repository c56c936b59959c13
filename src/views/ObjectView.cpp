/*
 * Creates the view's child window, sends its WM_PAINT to the virtual Draw, and supplies the
 * buffered painting, cursors and mask ownership that views share. Derived views override Draw and
 * can pass their painting as a function to PaintBuffered or DrawBuffered.
 */
#include "ObjectView.h"

#include "Axis.h"
#include "DIB.h"
#include "Mask.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WndDC.h"

BEGIN_MESSAGE_MAP(CObjectView, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CObjectView::CObjectView() {
  try {
    m_pXAxis = new CAxis;
    m_pZAxis = new CAxis;
    m_pXAxis->Reset(1);
    m_pZAxis->Reset(0);
  } catch (const std::bad_alloc&) {
    // Both pointers start as null, so deleting them is valid whichever allocation failed. The view
    // ends up with both axes or neither.
    delete m_pXAxis;
    delete m_pZAxis;
    m_pXAxis = m_pZAxis = nullptr;
  }
}

CObjectView::~CObjectView() {
  delete m_pXAxis;
  delete m_pZAxis;
  if (m_hWnd) DestroyWindow();
}

BOOL CObjectView::Create(CKXObject*, int nLeft, int nTop, int nRight, int nBottom, int, double, CWnd* pParent,
                         UINT nID) {
  return CWnd::Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_DISABLED, CRect(nLeft, nTop, nRight, nBottom),
                      pParent, nID);
}

void CObjectView::Blank() {
  m_bBlank = TRUE;
  if (m_hWnd) Invalidate(TRUE);
}

void CObjectView::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

LPCTSTR EditingViewClass() {
  // The static string keeps the returned pointer valid and registers the class once.
  static CString name = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr, nullptr);
  return name;
}

CRect ProfilePlotRect(const CRect& rc) { return CRect(rc.left + 50, rc.top + 35, rc.right - 30, rc.bottom - 30); }

HCURSOR LoadViewCursor(UINT nID) {
  if (nID >= 32512) return ::LoadCursor(nullptr, MAKEINTRESOURCE(nID));
  return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(nID));
}

void PaintBuffered(CDC* pDC, const CRect& rcClient, const std::function<void(CDC*)>& fDraw) {
  CDC mem;
  CBitmap bmp;
  if (!mem.CreateCompatibleDC(pDC) || !bmp.CreateCompatibleBitmap(pDC, rcClient.Width(), rcClient.Height())) return;
  CBitmap* old = mem.SelectObject(&bmp);
  fDraw(&mem);
  pDC->BitBlt(0, 0, rcClient.Width(), rcClient.Height(), &mem, 0, 0, SRCCOPY);
  // bmp is destroyed before mem, so it must be deselected first.
  mem.SelectObject(old);
}

void DrawBuffered(CDC* pDC, const CRect& rcClient, const std::function<void(CDC*)>& fDraw) {
  CRect box;
  pDC->GetClipBox(&box);
  box.IntersectRect(&box, &rcClient);
  CDC mem;
  CBitmap bmp;
  if (!mem.CreateCompatibleDC(pDC) || !bmp.CreateCompatibleBitmap(pDC, rcClient.Width(), rcClient.Height())) {
    fDraw(pDC);
    return;
  }
  CBitmap* old = mem.SelectObject(&bmp);
  fDraw(&mem);
  // fDraw still paints the whole client; a clip box of 200 by 150 only limits what is copied.
  pDC->BitBlt(box.left, box.top, box.Width(), box.Height(), &mem, box.left, box.top, SRCCOPY);
  mem.SelectObject(old);
}

void DrawBlackFrame(CDC* pDC, const CRect& rc) {
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  CRect f = rc;
  // FrameRect leaves out the right and bottom edges, so a rectangle ending at 570 gets its line on
  // column 570.
  f.right += 1;
  f.bottom += 1;
  pDC->FrameRect(&f, &black);
}

CViewMask::~CViewMask() {
  delete m_pMask;
  delete m_pImage;
}

void CViewMask::Set(CMask* pMask) {
  // Without this test, setting the current mask again would delete it and keep a dangling pointer.
  if (pMask == m_pMask) return;
  delete m_pMask;
  m_pMask = pMask;
  DiscardImage();
}

void CViewMask::DiscardImage() {
  delete m_pImage;
  m_pImage = nullptr;
}
