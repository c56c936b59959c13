// Print preview: the preview takes the view's pane, shows the pages the view prints, steps, zooms,
// and gives the frame back on close or print.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "AppGui.h"
#include "Menu.h"
#include "MsgMap.h"
#include "PreviewView.h"
#include "PrintDialog.h"
#include "WinApp.h"
#include "WndDC.h"

namespace {

std::string g_log;

// Prints nPages pages (0: does not say how many), each filled with its own colour.
class CPagesView : public CView {
  DECLARE_DYNCREATE(CPagesView)

 public:
  static inline UINT s_nPages = 3;
  static inline BOOL s_bRefusePrinting = FALSE;
  static COLORREF PageColour(UINT n) { return n == 1 ? RGB(255, 0, 0) : n == 2 ? RGB(0, 0, 255) : RGB(0, 160, 0); }

  void OnDraw(CDC*) override {}
  BOOL OnPreparePrinting(CPrintInfo* pInfo) override {
    g_log += pInfo->m_bPreview ? "prepare-preview " : "prepare-print ";
    if (s_bRefusePrinting && !pInfo->m_bPreview) return FALSE;
    if (s_nPages) pInfo->SetMaxPage(s_nPages);
    return DoPreparePrinting(pInfo);
  }
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override {
    CView::OnPrepareDC(pDC, pInfo);
    // Without a page count the view ends after two pages.
    if (pInfo && !s_nPages) pInfo->m_bContinuePrinting = pInfo->m_nCurPage <= 2;
  }
  void OnPrint(CDC* pDC, CPrintInfo* pInfo) override {
    EXPECT_TRUE(pDC->IsPrinting());
    pDC->FillSolidRect(&pInfo->m_rectDraw, PageColour(pInfo->m_nCurPage));
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { g_log += "end "; }

 protected:
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CPagesView, CView)
BEGIN_MESSAGE_MAP(CPagesView, CView)
ON_COMMAND(ID_FILE_PRINT, &CPagesView::OnFilePrint)
END_MESSAGE_MAP()

struct PreviewFixture : ::testing::Test {
  CWinApp app{u"preview"};
  CDocument doc;
  CFrameWnd* frame = nullptr;
  CMenu menu;
  CPagesView* view = nullptr;

  void SetUp() override {
    g_log.clear();
    CPagesView::s_nPages = 3;
    CPagesView::s_bRefusePrinting = FALSE;
    doc.m_bAutoDelete = FALSE;
    frame = new CFrameWnd;
    CCreateContext ctx;
    ctx.m_pNewViewClass = RUNTIME_CLASS(CPagesView);
    ctx.m_pCurrentDoc = &doc;
    ASSERT_TRUE(frame->Create(nullptr, u"f", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 700, 520), nullptr, nullptr, 0, &ctx));
    menu.CreateMenu();
    menu.AppendMenu(MF_STRING, 100, u"&File");
    frame->SetMenu(&menu);
    frame->InitialUpdateFrame(&doc, TRUE);
    view = static_cast<CPagesView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    if (frame) frame->DestroyWindow();
  }
  CPreviewView* Preview() { return dynamic_cast<CPreviewView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST)); }
  COLORREF PixelAt(CWnd* w, CPoint pt) {
    w->UpdateWindow();
    const QRgb c = QWindowSurface(w->m_hWnd)->pixel(pt.x, pt.y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  void Command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
};

}  // namespace

TEST_F(PreviewFixture, PreviewTakesThePaneAndShowsThePagesTheViewPrints) {
  view->OnFilePrintPreview();
  CPreviewView* pv = Preview();
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(g_log, "prepare-preview ");
  EXPECT_EQ(frame->GetActiveView(), pv);
  EXPECT_TRUE(frame->IsInPreviewMode());
  EXPECT_EQ(frame->GetMenu(), nullptr);
  EXPECT_FALSE(view->IsWindowVisible());
  EXPECT_EQ(view->GetDlgCtrlID(), AFX_IDW_PANE_SAVE);
  EXPECT_EQ(frame->GetActiveDocument(), &doc);

  // Two pages side by side, 1 and 2, each in its own colour, whole pages in the client.
  EXPECT_EQ(pv->GetPageCount(), 2u);
  CRect client, p1 = pv->GetPageRect(0), p2 = pv->GetPageRect(1);
  pv->GetClientRect(&client);
  EXPECT_GT(p1.Width(), 50);
  EXPECT_LT(p2.right, client.right);
  EXPECT_LT(p1.bottom, client.bottom);
  EXPECT_GT(p1.top, CPreviewView::kBarHeight);
  EXPECT_EQ(PixelAt(pv, p1.CenterPoint()), CPagesView::PageColour(1));
  EXPECT_EQ(PixelAt(pv, p2.CenterPoint()), CPagesView::PageColour(2));
  // The page keeps the printer's proportions.
  const CSize printer(pv->GetPrintInfo()->m_rectDraw.Width(), pv->GetPrintInfo()->m_rectDraw.Height());
  EXPECT_NEAR(double(p1.Height()) / p1.Width(), double(printer.cy) / printer.cx, 0.02);

  // Stepping stops at the ends; the buttons follow.
  auto enabled = [&](UINT id) { return pv->GetDlgItem(id)->IsWindowEnabled(); };
  EXPECT_FALSE(enabled(AFX_ID_PREVIEW_PREV));
  Command(AFX_ID_PREVIEW_NEXT);
  EXPECT_EQ(pv->GetCurrentPage(), 2u);
  EXPECT_FALSE(enabled(AFX_ID_PREVIEW_NEXT));
  Command(AFX_ID_PREVIEW_NEXT);
  EXPECT_EQ(pv->GetCurrentPage(), 2u);
  EXPECT_EQ(PixelAt(pv, pv->GetPageRect(1).CenterPoint()), CPagesView::PageColour(3));
  Command(AFX_ID_PREVIEW_NUMPAGE);  // one page: the third is reachable alone
  EXPECT_EQ(pv->GetPageCount(), 1u);
  Command(AFX_ID_PREVIEW_NEXT);
  EXPECT_EQ(pv->GetCurrentPage(), 3u);
  Command(AFX_ID_PREVIEW_PREV);
  Command(AFX_ID_PREVIEW_PREV);
  Command(AFX_ID_PREVIEW_PREV);
  EXPECT_EQ(pv->GetCurrentPage(), 1u);

  // Zoom: fitted, middle, then the page at its size on screen (printer pixels at 96 dpi), scrolled by the wheel.
  const CSize fitted = pv->GetPageRect(0).Size();
  Command(AFX_ID_PREVIEW_ZOOMIN);
  EXPECT_GT(pv->GetPageRect(0).Width(), fitted.cx);
  Command(AFX_ID_PREVIEW_ZOOMIN);
  EXPECT_EQ(pv->GetZoomState(), CPreviewView::ZOOM_IN);
  EXPECT_FALSE(enabled(AFX_ID_PREVIEW_ZOOMIN));
  const int dpi = CDC::FromHandle(pv->GetPrintInfo()->m_pPD->m_pd.hDC)->GetDeviceCaps(LOGPIXELSY);
  EXPECT_NEAR(pv->GetPageRect(0).Width(), printer.cx * 96.0 / dpi, 1.0);
  const int top = pv->GetPageRect(0).top;
  pv->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(pv->GetPageRect(0).top, top - 40);
  Command(AFX_ID_PREVIEW_ZOOMOUT);
  Command(AFX_ID_PREVIEW_ZOOMOUT);
  EXPECT_EQ(pv->GetPageRect(0).Size(), fitted);

  // Escape closes: the view, its id, the menu come back; printing ended once.
  pv->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_EQ(frame->GetDlgItem(AFX_IDW_PANE_FIRST), view);
  EXPECT_TRUE(view->IsWindowVisible());
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_FALSE(frame->IsInPreviewMode());
  EXPECT_EQ(frame->GetMenu()->m_hMenu, menu.m_hMenu);
  EXPECT_EQ(g_log, "prepare-preview end ");
}

TEST_F(PreviewFixture, PrintFromPreviewClosesItAndAsksTheViewToPrint) {
  CPagesView::s_bRefusePrinting = TRUE;  // the print dialog's answer: cancelled
  view->OnFilePrintPreview();
  ASSERT_NE(Preview(), nullptr);
  frame->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_PRINT, 0);
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_EQ(g_log, "prepare-preview end prepare-print ");
}

TEST_F(PreviewFixture, AViewWithoutPageCountEndsWhereItStopsPrinting) {
  CPagesView::s_nPages = 0;
  view->OnFilePrintPreview();
  CPreviewView* pv = Preview();
  ASSERT_NE(pv, nullptr);
  pv->UpdateWindow();
  // The view stops after page 2: the preview learns the last page while drawing.
  Command(AFX_ID_PREVIEW_NEXT);
  pv->UpdateWindow();
  Command(AFX_ID_PREVIEW_NEXT);
  pv->UpdateWindow();
  EXPECT_EQ(pv->GetPrintInfo()->GetMaxPage(), 2u);
  EXPECT_EQ(pv->GetCurrentPage(), 2u);
  EXPECT_FALSE(pv->GetDlgItem(AFX_ID_PREVIEW_NEXT)->IsWindowEnabled());
  Command(AFX_ID_PREVIEW_CLOSE);
  EXPECT_EQ(Preview(), nullptr);
}

TEST_F(PreviewFixture, ASecondPreviewOrClosingTheFrameWhilePreviewing) {
  view->OnFilePrintPreview();
  CPreviewView* pv = Preview();
  ASSERT_NE(pv, nullptr);
  view->OnFilePrintPreview();
  EXPECT_EQ(Preview(), pv);
  // Closing the frame while previewing ends the preview only.
  frame->SendMessage(WM_CLOSE);
  ASSERT_TRUE(IsWindow(frame->m_hWnd));
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_EQ(frame->GetDlgItem(AFX_IDW_PANE_FIRST), view);
  EXPECT_EQ(g_log, "prepare-preview end ");
}
