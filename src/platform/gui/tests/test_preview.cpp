// Print preview: the preview takes the view's pane, shows the pages the view prints, steps, zooms,
// and gives the frame back on close or print; without a system printer, pages print to a PDF file.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppGui.h"
#include "Menu.h"
#include "MsgMap.h"
#include "PreviewView.h"
#include "PrintDialog.h"
#include "PrintDlg.h"
#include "WinApp.h"
#include "WndDC.h"

namespace {

// Runs print preview and PDF printing through a real frame, document and view, and checks the
// outcome by pixels, control ids and this log. CPagesView appends a word to the log when printing
// is prepared and when it ends, so one string comparison proves both the order and the number of
// those calls. PreviewFixture builds the frame and resets the log and the view's static settings
// before each test; a test changes the settings before it opens the preview. PdfPrinterFixture
// adds an answered print dialog and turns the resulting file back into images to compare page
// colours.
std::string g_log;

// Prints nPages pages (0: does not say how many), each filled with its own colour.
class CPagesView : public CView {
  // The frame creates the view itself from the runtime class in CCreateContext, which needs
  // dynamic creation.
  DECLARE_DYNCREATE(CPagesView)

 public:
  // Static, so the values outlast a view and carry over between tests; SetUp puts both back.
  static inline UINT s_nPages = 3;
  static inline BOOL s_bRefusePrinting = FALSE;
  static COLORREF PageColour(UINT n) { return n == 1 ? RGB(255, 0, 0) : n == 2 ? RGB(0, 0, 255) : RGB(0, 160, 0); }

  void OnDraw(CDC*) override {}
  // A refusal applies to real printing only and returns before DoPreparePrinting, so no dialog is
  // asked. The word is logged first, so a refused attempt still shows in the log, without an "end"
  // after it.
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
    // The document is a member of the fixture, so it must not delete itself when its last view
    // goes.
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
    // frame is still null when a derived SetUp skips before calling this fixture's SetUp, since
    // TearDown runs even then.
    if (frame) frame->DestroyWindow();
  }
  // The pane id belongs to the preview while it is open and to the view otherwise. The cast turns
  // the view into null, so null means that no preview is showing.
  CPreviewView* Preview() { return dynamic_cast<CPreviewView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST)); }
  // Paints what is pending first, so the pixel is current. QRgb and COLORREF hold red and blue in
  // opposite order, hence the rebuild through RGB.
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
  // The view gives up its pane id for the saved one while the preview stands in its place; closing
  // must swap it back.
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
  // The current page is the left one of the pair. With three pages and two shown, page 2 is the
  // last position (2 and 3), so Next goes grey and a further Next changes nothing.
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
  // From page 3 the first two steps reach page 1; the third must stay there.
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
  // Converts printer pixels to screen pixels: 1200 pixels at 600 dpi, for instance, are 2 inches,
  // or 192 pixels at 96 dpi. The tolerance of one pixel allows for rounding.
  EXPECT_NEAR(pv->GetPageRect(0).Width(), printer.cx * 96.0 / dpi, 1.0);
  const int top = pv->GetPageRect(0).top;
  // The wheel delta sits in the high word; -120 is one notch towards the user, which moves the
  // page up by 40 pixels.
  pv->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_EQ(pv->GetPageRect(0).top, top - 40);
  Command(AFX_ID_PREVIEW_ZOOMOUT);
  // Two steps out undo the two steps in, and the size must match the fitted one exactly.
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
  // "end" comes before "prepare-print": the preview finishes its own print job before the view is
  // asked to print.
  EXPECT_EQ(g_log, "prepare-preview end prepare-print ");
}

TEST_F(PreviewFixture, AViewWithoutPageCountEndsWhereItStopsPrinting) {
  CPagesView::s_nPages = 0;
  view->OnFilePrintPreview();
  CPreviewView* pv = Preview();
  ASSERT_NE(pv, nullptr);
  // Pages are drawn only when the window paints, so each step is followed by an update. Next
  // brings up pages 2 and 3; preparing page 3 clears m_bContinuePrinting, and the maximum becomes
  // 2.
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
  // Asking again while a preview is open keeps the same preview. The log at the end holds a single
  // "prepare-preview", so the view was not prepared a second time.
  view->OnFilePrintPreview();
  EXPECT_EQ(Preview(), pv);
  // Closing the frame while previewing ends the preview only.
  frame->SendMessage(WM_CLOSE);
  ASSERT_TRUE(IsWindow(frame->m_hWnd));
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_EQ(frame->GetDlgItem(AFX_IDW_PANE_FIRST), view);
  EXPECT_EQ(g_log, "prepare-preview end ");
}

namespace {

// The raster of a printed PDF's pages at 10 dpi; empty when the file has no page.
std::vector<QImage> RasterPages(const std::filesystem::path& pdf) {
  const std::filesystem::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
  // The quotes keep paths with spaces whole, such as "from preview.pdf". At 10 dpi an A4 page is
  // only about 83 by 117 pixels, enough for its shape and its centre colour.
  const std::string cmd = "pdftoppm -r 10 '" + pdf.string() + "' '" + prefix.string() + "'";
  std::vector<QImage> pages;
  if (std::system(cmd.c_str()) != 0) return pages;
  // Pages are read by rising number until one has no readable image, so the size of the result is
  // the page count.
  for (int n = 1;; ++n) {
    const std::string name = prefix.string() + "-" + std::to_string(n) + ".ppm";
    QImage page(QString::fromStdString(name));
    if (page.isNull()) break;
    pages.push_back(page);
  }
  return pages;
}

struct PdfPrinterFixture : PreviewFixture {
  std::filesystem::path dir;
  // Static because the dialog's answer is a lambda without captures and cannot reach the fixture
  // object.
  static inline std::filesystem::path s_target;
  static inline CString s_offered;

  void SetUp() override {
    // Both skips come before the base SetUp, so a skipped test builds no frame and leaves dir
    // empty; TearDown checks for both.
    if (QDefaultPrinterName() != PDF_PRINTER_NAME) GTEST_SKIP() << "this system has a printer";
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not installed";
    PreviewFixture::SetUp();
    // The process id keeps test runs going on at the same time out of each other's files.
    dir = std::filesystem::temp_directory_path() / ("q_gui_print_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    doc.SetTitle(u"Pages.qrl");
    // Clearing comes first, because the offer leaves a printer that is already chosen in place.
    SetDefaultPrinter(nullptr, nullptr);
    QOfferDefaultPrinter();
    // The user takes the file the dialog offers, or names another.
    CPrintDialog::s_pfnAnswer = [](CPrintDialog* p) -> BOOL {
      // Records the offered file before it is replaced, so a test can check the suggestion even
      // when it prints elsewhere.
      s_offered = p->GetPortName();
      if (s_target.empty()) return TRUE;
      return StoreDevNames(p->m_pd.hDevNames, p->GetDriverName(), p->GetDeviceName(), CString(s_target.u16string().c_str()));
    };
  }
  void TearDown() override {
    // The answer and the default printer are global state; left set, they would reach tests that
    // run later.
    CPrintDialog::s_pfnAnswer = nullptr;
    SetDefaultPrinter(nullptr, nullptr);
    s_target.clear();
    PreviewFixture::TearDown();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  void ExpectThePages(const std::filesystem::path& pdf) {
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const std::vector<QImage> pages = RasterPages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    for (UINT n = 1; n <= 3; ++n) {
      const QImage& page = pages[n - 1];
      EXPECT_NEAR(double(page.height()) / page.width(), 297.0 / 210.0, 0.02);  // A4, portrait
      const QRgb c = page.pixel(page.width() / 2, page.height() / 2);
      const COLORREF want = CPagesView::PageColour(n);
      // Pages are counted from 1 and images from 0. The margin of 8 per channel allows for small
      // colour shifts on the way through the PDF and the raster.
      EXPECT_NEAR(qRed(c), GetRValue(want), 8) << n;
      EXPECT_NEAR(qGreen(c), GetGValue(want), 8) << n;
      EXPECT_NEAR(qBlue(c), GetBValue(want), 8) << n;
    }
  }
};

}  // namespace

TEST(PdfPrinter, OfferedWhereTheSystemHasNoPrinterAndNamedAfterTheDocument) {
  if (QDefaultPrinterName() != PDF_PRINTER_NAME) GTEST_SKIP() << "this system has a printer";
  // The application's own choice stays; without one the PDF printer is offered: A4, portrait, 600 dpi.
  DEVMODE own{};
  SetDefaultPrinter(u"Office laser", &own);
  QOfferDefaultPrinter();
  CString device;
  DEVMODE mode;
  ASSERT_TRUE(GetDefaultPrinter(device, mode));
  EXPECT_EQ(device, CString(u"Office laser"));
  SetDefaultPrinter(nullptr, nullptr);
  QOfferDefaultPrinter();
  ASSERT_TRUE(GetDefaultPrinter(device, mode));
  EXPECT_EQ(device, CString(PDF_PRINTER_NAME));
  EXPECT_EQ(mode.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(mode.dmOrientation, DMORIENT_PORTRAIT);
  CDC ic;
  ASSERT_TRUE(ic.CreateIC(DEFAULT_PRINTER_DRIVER, PDF_PRINTER_NAME, nullptr, nullptr));
  EXPECT_EQ(ic.GetDeviceCaps(LOGPIXELSY), 600);
  EXPECT_NEAR(ic.GetDeviceCaps(HORZSIZE), 210, 1);
  SetDefaultPrinter(nullptr, nullptr);

  // Only the last extension is replaced, so "two.dots.qrl" keeps "two.dots". An empty title and
  // ".." give no usable name and fall back to "Untitled".
  const struct {
    const char16_t* title;
    const char16_t* file;
  } cases[] = {{u"Report.qrl", u"Report.pdf"}, {u"", u"Untitled.pdf"}, {u"two.dots.qrl", u"two.dots.pdf"},
               {u"..", u"Untitled.pdf"}, {u"no extension", u"no extension.pdf"}};
  for (const auto& c : cases) {
    const CString path = QDefaultPdfFileName(c.title);
    const int slash = path.ReverseFind(u'/');
    ASSERT_GE(slash, 0) << CString(c.title).ToUtf8();
    EXPECT_EQ(path.Mid(slash + 1), CString(c.file));
    // The suggested folder must already exist, or the file could not be written there.
    EXPECT_TRUE(std::filesystem::is_directory(path.Left(slash).ToUtf8())) << path.ToUtf8();
  }
}

TEST_F(PdfPrinterFixture, PrintWritesEveryPageToTheFileTheUserNames) {
  s_target = dir / "named.pdf";
  Command(ID_FILE_PRINT);
  EXPECT_EQ(s_offered, QDefaultPdfFileName(u"Pages.qrl"));
  ExpectThePages(s_target);
}

TEST_F(PdfPrinterFixture, PreviewWritesNothingAndItsPrintButtonPrintsTheSameWay) {
  CPagesView::s_bRefusePrinting = FALSE;
  view->OnFilePrintPreview();
  ASSERT_NE(Preview(), nullptr);
  Preview()->UpdateWindow();
  // Checked before s_target is set: previewing alone must not create the file that the printer
  // would offer.
  EXPECT_FALSE(std::filesystem::exists(QDefaultPdfFileName(u"Pages.qrl").ToUtf8()));
  s_target = dir / "from preview.pdf";
  Command(AFX_ID_PREVIEW_PRINT);
  EXPECT_EQ(Preview(), nullptr);
  ExpectThePages(s_target);
}
