/*
 * Shows a bitmap stretched over a child window with a black frame around it. The base class only
 * borrows its bitmap, while the colour and palette variants build an 8-bit one of their own and
 * delete it. Their pixels hold fixed indices, so a new colour or palette changes just the colour
 * table and asks for a repaint.
 */
#include "DibView.h"

#include "DIB.h"
#include "MsgMap.h"
#include "WndDC.h"

BEGIN_MESSAGE_MAP(CDibView, CWnd)
ON_WM_PAINT()
ON_WM_SIZE()
END_MESSAGE_MAP()

CDibView::~CDibView() {
  if (m_hWnd) DestroyWindow();
}

// The corners are in the parent's coordinates, the stored client rectangle starts at zero:
// 10,20,110,70 gives 0,0,100,50.
BOOL CDibView::CreateChild(int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent, UINT nID) {
  if (!CWnd::Create(nullptr, u"", WS_CHILD | WS_VISIBLE | WS_DISABLED, CRect(nLeft, nTop, nRight, nBottom), pParent,
                    nID))
    return FALSE;
  m_rcClient = CRect(0, 0, nRight - nLeft, nBottom - nTop);
  m_bCreated = TRUE;
  return TRUE;
}

BOOL CDibView::Create(CDIB* pDIB, int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent, UINT nID) {
  if (!CreateChild(nLeft, nTop, nRight, nBottom, pParent, nID)) return FALSE;
  m_pDIB = pDIB;
  return TRUE;
}

void CDibView::Draw(CDC* pDC) {
  // Without a bitmap or its bits only the frame is painted.
  if (m_pDIB && m_pDIB->Bits())
    m_pDIB->DrawInRect(pDC, m_rcClient.left, m_rcClient.top, m_rcClient.right, m_rcClient.bottom, 1, nullptr, FALSE,
                       253, SRCCOPY, COLORONCOLOR);
  CBrush black;
  black.CreateSolidBrush(RGB(0, 0, 0));
  pDC->FrameRect(&m_rcClient, &black);
}

void CDibView::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

void CDibView::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  m_rcClient = CRect(0, 0, cx, cy);
}

// ---- CColorView -----------------------------------------------------------------------------------

CColorView::~CColorView() {
  // Runs before the base destructor destroys the window, so the pointer is cleared and no longer
  // leads to the freed bitmap.
  delete m_pDIB;
  m_pDIB = nullptr;
}

BOOL CColorView::Create(int nColour, int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent, UINT nID) {
  if (!CreateChild(nLeft, nTop, nRight, nBottom, pParent, nID)) return FALSE;
  m_nColour = nColour;
  delete m_pDIB;
  m_pDIB = NewDIB(1, 1, 8);
  // Creation still succeeds when the bitmap could not be made.
  if (m_pDIB) {
    m_pDIB->SetColorTableEntry(0, nColour);
    m_pDIB->Fill(0);
  }
  return TRUE;
}

void CColorView::SetColour(int nColour) {
  m_nColour = nColour;
  if (m_pDIB) m_pDIB->SetColorTableEntry(0, nColour);
  if (m_hWnd) Invalidate(TRUE);
}

// ---- CPaletteView ---------------------------------------------------------------------------------

CPaletteView::~CPaletteView() {
  delete m_pDIB;
  m_pDIB = nullptr;
}

BOOL CPaletteView::Create(CKXPalette* pPalette, int nLeft, int nTop, int nRight, int nBottom, CWnd* pParent,
                          UINT nID) {
  if (!CreateChild(nLeft, nTop, nRight, nBottom, pParent, nID)) return FALSE;
  m_pPalette = pPalette;
  delete m_pDIB;
  // A square counts as upright: 50 x 50 gets a bitmap 1 wide and 250 high.
  const BOOL across = nRight - nLeft > nBottom - nTop;
  m_pDIB = across ? NewDIB(250, 1, 8) : NewDIB(1, 250, 8);
  if (m_pDIB) {
    // Pixel i holds index i, which is why SetPalette need not write the pixels again.
    for (int i = 0; i < 250; ++i) *m_pDIB->GetPixelAddress(across ? i : 0, across ? 0 : i) = static_cast<BYTE>(i);
    ApplyPaletteToDIB(250, m_pPalette, m_pDIB, 250, 0, 0);
  }
  return TRUE;
}

void CPaletteView::SetPalette(CKXPalette* pPalette) {
  m_pPalette = pPalette;
  if (m_pDIB) ApplyPaletteToDIB(250, m_pPalette, m_pDIB, 250, 0, 0);
  if (m_hWnd) Invalidate(TRUE);
}
