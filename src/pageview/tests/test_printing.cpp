// Printing and previewing the pages: the preview at its zoom levels, the master-page question, the
// printed PDF against the pages drawn at the printer's resolution, and a paper of another size.
#include <QImageReader>
#include <QPainter>

#include "MessageBoxes.h"
#include "PreviewView.h"
#include "PrintDialog.h"
#include "PrintDlg.h"
#include "WinApp.h"
#include "resource.h"
#include "view_fixture.h"

namespace view_test {

namespace {
std::vector<CString> g_questions;
int g_nAnswer = IDOK;
int Answer(const CString& text, UINT, UINT) {
  g_questions.push_back(text);
  return g_nAnswer;
}

std::filesystem::path g_target;
short g_nPaper = 0;  // 0: the paper the printer offers

// The raster of a printed PDF's pages; empty when the file has no page.
std::vector<QImage> RasterPages(const std::filesystem::path& pdf, int nDpi) {
  const std::filesystem::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
  const std::string cmd = "pdftoppm -r " + std::to_string(nDpi) + " '" + pdf.string() + "' '" + prefix.string() + "'";
  std::vector<QImage> pages;
  if (std::system(cmd.c_str()) != 0) return pages;
  for (int n = 1;; ++n) {
    QImage page(QString::fromStdString(prefix.string() + "-" + std::to_string(n) + ".ppm"));
    if (page.isNull()) break;
    pages.push_back(page);
  }
  return pages;
}
}  // namespace

class PrintingTest : public PageViewTest {
 protected:
  void SetUp() override {
    if (QDefaultPrinterName() != PDF_PRINTER_NAME) GTEST_SKIP() << "this system has a printer";
    Build(CSize(900, 700), 3, CSize(794, 1123));  // A4 at 96 dpi
    SetDefaultPrinter(nullptr, nullptr);
    QOfferDefaultPrinter();
    m_doc->SetTitle(u"Pages.qrl");
    const COLORREF colours[] = {RGB(220, 30, 30), RGB(30, 30, 220), RGB(30, 160, 30)};
    for (int p = 0; p < 3; ++p) {
      CPlainFrame* f = AddFrame(CRect(100, p * 1123 + 150, 500, p * 1123 + 450));
      f->m_colour = colours[p];
      f->m_nPage = p + 1;
    }
    g_questions.clear();
    g_nAnswer = IDOK;
    m_previous = SetMessageBoxHook(Answer);
    g_target.clear();
    g_nPaper = 0;
    CPrintDialog::s_pfnAnswer = [](CPrintDialog* p) -> BOOL {
      if (g_nPaper) {
        auto* mode = static_cast<DEVMODE*>(GlobalLock(p->m_pd.hDevMode));
        mode->dmPaperSize = g_nPaper;
        mode->dmFields |= DM_PAPERSIZE;
        GlobalUnlock(p->m_pd.hDevMode);
      }
      if (g_target.empty()) return TRUE;
      return StoreDevNames(p->m_pd.hDevNames, p->GetDriverName(), p->GetDeviceName(),
                           CString(g_target.u16string().c_str()));
    };
  }
  void TearDown() override {
    CPrintDialog::s_pfnAnswer = nullptr;
    SetDefaultPrinter(nullptr, nullptr);
    if (m_view) SetMessageBoxHook(m_previous);
    PageViewTest::TearDown();
  }
  CPreviewView* Preview() { return dynamic_cast<CPreviewView*>(m_frame->GetDlgItem(AFX_IDW_PANE_FIRST)); }
  void Command(UINT id) { m_frame->SendMessage(WM_COMMAND, id, 0); }

  CWinApp m_app{u"page view printing"};
  PFN_MESSAGE_BOX m_previous = nullptr;
};

TEST_F(PrintingTest, PreviewAtEachZoomShowsThePagesFrames) {
  m_view->OnFilePrintPreview();
  CPreviewView* pv = Preview();
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(pv->GetPageCount(), 2u);
  const char* names[] = {"preview_zoom_fitted", "preview_zoom_middle", "preview_zoom_in"};
  for (int zoom = 0; zoom < 3; ++zoom) {
    SCOPED_TRACE(zoom);
    if (zoom) Command(AFX_ID_PREVIEW_ZOOMIN);
    pv->Invalidate();
    pv->UpdateWindow();
    const QImage shot = *QWindowSurface(pv->m_hWnd);
    EXPECT_TRUE(shot.save(QString::fromStdString(PngPath(names[zoom]).string())));
    if (zoom == 0) {
      // Page 1's frame where the page rectangle puts it: at page x 300 of 794, y 300 of 1123.
      const CRect page = pv->GetPageRect(0);
      const QRgb c = shot.pixel(page.left + page.Width() * 300 / 794, page.top + page.Height() * 300 / 1123);
      EXPECT_NEAR(qRed(c), 220, 12);
      EXPECT_NEAR(qGreen(c), 30, 12);
      EXPECT_NEAR(qBlue(c), 30, 12);
      const CRect second = pv->GetPageRect(1);
      const QRgb d = shot.pixel(second.left + second.Width() * 300 / 794, second.top + second.Height() * 300 / 1123);
      EXPECT_NEAR(qBlue(d), 220, 12);
    }
  }
  Command(AFX_ID_PREVIEW_CLOSE);
  EXPECT_EQ(Preview(), nullptr);
  // A one-page document previews one page.
  m_doc->m_nPageCount = 1;
  m_view->OnFilePrintPreview();
  ASSERT_NE(Preview(), nullptr);
  EXPECT_EQ(Preview()->GetPageCount(), 1u);
  Command(AFX_ID_PREVIEW_CLOSE);
}

TEST_F(PrintingTest, TheMasterPageQuestion) {
  m_doc->m_bMasterPageMode = TRUE;
  g_nAnswer = IDCANCEL;
  m_view->OnFilePrintPreview();
  EXPECT_EQ(Preview(), nullptr);
  g_target = m_dir / "master.pdf";
  m_view->OnFilePrint();
  EXPECT_FALSE(std::filesystem::exists(g_target));
  EXPECT_EQ(g_questions, (std::vector<CString>{LoadStringById(IDS_PREVIEW_MASTER_ONLY), LoadStringById(IDS_PRINT_MASTER_ONLY)}));
  EXPECT_EQ(g_questions[0], CString(u"Only the master page will be previewed !\nDo you want to continue?"));
  g_nAnswer = IDOK;
  m_view->OnFilePrintPreview();
  EXPECT_NE(Preview(), nullptr);
  Command(AFX_ID_PREVIEW_CLOSE);
}

// Printed to PDF and rasterised at 600 dpi, each page is its frame drawn at 600 dpi on white.
TEST_F(PrintingTest, PrintedPagesMatchThePagesDrawnAtThePrintersResolution) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not installed";
  g_target = m_dir / "pages.pdf";
  m_view->OnFilePrint();
  ASSERT_TRUE(std::filesystem::exists(g_target));
  QImageReader::setAllocationLimit(512);  // an A4 page at 600 dpi is 140 MB
  const std::vector<QImage> pages = RasterPages(g_target, 600);
  ASSERT_EQ(pages.size(), 3u);
  int p = 0;
  for (POSITION pos = m_doc->m_Reserves.GetHeadPosition(); pos; ++p) {
    SCOPED_TRACE(p + 1);
    auto* f = static_cast<CPlainFrame*>(m_doc->m_Reserves.GetNext(pos));
    const QImage& page = pages[static_cast<size_t>(p)];
    QImage expected(page.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
      QPainter painter(&expected);
      const CRect r = f->GetRect();
      const int top = r.top - p * 1123;
      painter.fillRect(QRect(QPoint(MulDiv(r.left, 600, 96), MulDiv(top, 600, 96)),
                             QPoint(MulDiv(r.right, 600, 96) - 1, MulDiv(top + r.Height(), 600, 96) - 1)),
                       QColor(GetRValue(f->m_colour), GetGValue(f->m_colour), GetBValue(f->m_colour)));
    }
    // The application's name at the foot of the page is the one other thing printed: compared
    // above the footer band only.
    const int footer = page.height() - MulDiv(40, 600, 96);
    long differing = 0, compared = 0;
    for (int y = 0; y < footer; y += 3)
      for (int x = 0; x < page.width(); x += 3, ++compared) {
        const QRgb a = page.pixel(x, y), b = expected.pixel(x, y);
        if (std::abs(qRed(a) - qRed(b)) > 8 || std::abs(qGreen(a) - qGreen(b)) > 8 || std::abs(qBlue(a) - qBlue(b)) > 8)
          ++differing;
      }
    EXPECT_LT(differing, compared / 2000) << differing << " of " << compared;
  }
}

// A printer with a paper of another size rescales the frames once, keeping their places on the page.
TEST_F(PrintingTest, AnotherPaperSizeRescalesOnce) {
  g_nPaper = DMPAPER_A3;
  g_target = m_dir / "a3.pdf";
  const CRect before = m_doc->m_Reserves.GetHead()->GetRect();
  m_view->OnFilePrint();  // the print dialog chooses the paper; a preview takes the printer's
  EXPECT_EQ(m_doc->m_nPageWidth, 1123);
  const CRect after = m_doc->m_Reserves.GetHead()->GetRect();
  EXPECT_NEAR(double(after.left) / 1123, double(before.left) / 794, 0.002);
  EXPECT_NEAR(double(after.Width()) / 1123, double(before.Width()) / 794, 0.002);
  m_view->OnFilePrint();
  EXPECT_EQ(m_doc->m_Reserves.GetHead()->GetRect(), after);
}

}  // namespace view_test
