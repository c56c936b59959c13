#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QImage>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CString.h"
#include "GdiQt.h"
#include "GdiTestSupport.h"
#include "ScratchFolder.h"

namespace {

struct Gray {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  int At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Gray ReadPgm(const std::filesystem::path& p) {
  Gray g;
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> g.w >> g.h >> maxv;
  in.get();
  g.px.resize(static_cast<size_t>(g.w) * g.h);
  in.read(reinterpret_cast<char*>(g.px.data()), static_cast<std::streamsize>(g.px.size()));
  return g;
}

TEST(Printing, PdfPageMatchesTheDrawingWithinAPixel) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not installed";
  const QScratchFolder dir("q_gdi_print");
  auto pdf = dir / "print.pdf";
  DEVMODE dm{};
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  {
    CDC dc;
    ASSERT_TRUE(dc.Attach(QGdiCreatePdfPrinterDC(CString(pdf.u16string().c_str()), &dm)));
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 600);
    EXPECT_NEAR(dc.GetDeviceCaps(HORZSIZE), 210, 1);
    ASSERT_GT(dc.StartDoc(u"page"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    // isotropic: 1000 logical units to the inch
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(600, 600);
    dc.FillSolidRect(1000, 1000, 1000, 1000, RGB(0, 0, 0));
    // a bitmap stretched into the second inch of the next row
    IndexedCanvas img(2, 2);
    dc.SetStretchBltMode(HALFTONE);
    dc.StretchBlt(1000, 3000, 1000, 1000, &img.dc, 0, 0, 2, 2, SRCCOPY);
    dc.EndPage();
    dc.EndDoc();
  }
  // One page, written to standard output so that the raster's file name is ours.
  const auto pgm = dir / "print.bin";
  std::string cmd = "pdftoppm -r 100 -gray -f 1 -l 1 '" + pdf.string() + "' > '" + pgm.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Gray g = ReadPgm(pgm);
  ASSERT_EQ(g.w, 827);
  // the square covers pixels 100 to 199 at 100 dpi, within a pixel
  EXPECT_LT(g.At(150, 150), 60);
  EXPECT_LT(g.At(101, 101), 60);
  EXPECT_LT(g.At(198, 198), 60);
  EXPECT_GT(g.At(98, 150), 200);
  EXPECT_GT(g.At(150, 201), 200);
  EXPECT_LT(g.At(150, 350), 60);  // the bitmap (index 0, black)
  EXPECT_GT(g.At(150, 250), 200);
}

// A dotted pen wider than one unit prints solid, as it draws on the screen: its dots would be
// zero-length round-capped dashes, which the PDF reader leaves out.
TEST(Printing, WideDottedPenPrintsSolid) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not installed";
  const QScratchFolder dir("q_gdi_print_dotted");
  auto pdf = dir / "dotted.pdf";
  DEVMODE dm{};
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  {
    CDC dc;
    ASSERT_TRUE(dc.Attach(QGdiCreatePdfPrinterDC(CString(pdf.u16string().c_str()), &dm)));
    ASSERT_GT(dc.StartDoc(u"page"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    CPen pen(PS_DOT, 12, RGB(0, 0, 0));  // two screen pixels at 600 dpi
    CPen* old = dc.SelectObject(&pen);
    const POINT line[3] = {{600, 600}, {1800, 600}, {1800, 1800}};
    dc.Polyline(line, 3);
    dc.SelectObject(old);
    dc.EndPage();
    dc.EndDoc();
  }
  const auto pgm = dir / "dotted.bin";
  std::string cmd = "pdftoppm -r 100 -gray -f 1 -l 1 '" + pdf.string() + "' > '" + pgm.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Gray g = ReadPgm(pgm);
  // along both segments (100 to 300 at 100 dpi), every pixel of the line is dark
  int light = 0;
  for (int k = 110; k < 290; ++k) light += (g.At(k, 100) > 128) + (g.At(300, k) > 128);
  EXPECT_EQ(light, 0);
}

// Pages of many lines: a PDF of some size.
int PrintLines(const std::filesystem::path& pdf, int nPages) {
  CDC dc;
  if (!dc.Attach(QGdiCreatePdfPrinterDC(CString(pdf.u16string().c_str()), nullptr))) return -1;
  if (dc.StartDoc(u"lines") <= 0) return -1;
  for (int page = 0; page < nPages; ++page) {
    if (dc.StartPage() <= 0) return -1;
    for (int i = 0; i < 300; ++i) {
      const CString line = CString::FromUtf8(("line " + std::to_string((page * 300 + i) * 7919) + " of the page").c_str());
      dc.TextOut(100 + (i % 3) * 1500, 100 + (i / 3) * 60, line);
    }
    dc.EndPage();
  }
  const int nEnded = dc.EndDoc();
  dc.DeleteDC();
  return nEnded;
}

std::string Bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The disk fills while a PDF is printed over an earlier one: the document fails (EndDoc), and the
// earlier PDF stays whole at the name, with nothing beside it.
TEST(Printing, APdfTheDiskDoesNotTakeWholeFailsAndKeepsTheEarlierOne) {
  const QScratchFolder dir("q_gdi_print_full");
  const auto pdf = dir / "page.pdf";
  ASSERT_GT(PrintLines(pdf, 1), 0);
  const std::string earlier = Bytes(pdf);
  ASSERT_GT(earlier.size(), 100u);
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16384, 16384};  // writes past 16 KiB fail, as on a full disk
    setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(PrintLines(pdf, 40) > 0 ? 1 : 0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut PDF was taken as printed: " << status;
  EXPECT_EQ(Bytes(pdf).size(), earlier.size());
  EXPECT_TRUE(Bytes(pdf) == earlier);
  int names = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++names;
  EXPECT_EQ(names, 1);
}

TEST(Printing, PaperAndOrientationFromTheDevMode) {
  EXPECT_EQ(QGdiDmPaperFromPageSizeId(QGdiPageSizeIdFromDmPaper(DMPAPER_LETTER)), DMPAPER_LETTER);
  EXPECT_EQ(QGdiPageSizeIdFromDmPaper(9999), -1);
  const QScratchFolder dir("q_gdi_landscape");
  auto pdf = dir / "landscape.pdf";
  DEVMODE dm{};
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  CDC dc;
  ASSERT_TRUE(dc.Attach(QGdiCreatePdfPrinterDC(CString(pdf.u16string().c_str()), &dm)));
  EXPECT_GT(dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
  dc.DeleteDC();
}

}  // namespace

TEST(Printing, PreviewContextDrawsThePrinterPageScaledOntoItsImage) {
  QImage image(100, 141, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc;
  // An A4 page at 600 dpi shown 100 pixels wide.
  ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&image, 600, 4960, 7016)));
  EXPECT_TRUE(dc.IsPrinting());
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 600);
  EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 4960);
  EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 7016);
  // Already on its page: no document or page starts, and turning the sheet fails without harm.
  EXPECT_LE(dc.StartDoc(u"x"), 0);
  EXPECT_LE(dc.StartPage(), 0);
  dc.FillSolidRect(2480, 0, 2480, 3508, RGB(255, 0, 0));  // the upper right quarter
  EXPECT_GT(dc.EndPage(), 0);
  EXPECT_LE(dc.StartPage(), 0);
  dc.DeleteDC();
  EXPECT_EQ(image.pixel(75, 30) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(25, 30) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(75, 110) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(QGdiCreatePreviewDC(nullptr, 600, 10, 10), nullptr);
  EXPECT_EQ(QGdiCreatePreviewDC(&image, 0, 10, 10), nullptr);
}

// What a view draws off-screen for a preview page is drawn as for paper at the screen's resolution; a
// plain printer's memory context takes the printer's resolution and is no printing context.
TEST(Printing, MemoryContextOfAPreviewPrintsAtThePrinterResolution) {
  QImage image(100, 141, QImage::Format_RGB32);
  CDC preview;
  ASSERT_TRUE(preview.Attach(QGdiCreatePreviewDC(&image, 600, 4960, 7016)));
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(&preview));
  EXPECT_TRUE(memory.IsPrinting());
  EXPECT_EQ(memory.GetDeviceCaps(LOGPIXELSX), 96);
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&preview, 40, 30));
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, 40, 30, RGB(0, 0, 255));
  EXPECT_EQ(memory.GetPixel(39, 29), RGB(0, 0, 255));
  memory.SelectObject(old);
  CDC second;
  ASSERT_TRUE(second.CreateCompatibleDC(&memory));
  EXPECT_TRUE(second.IsPrinting());
  CDC screen;
  ASSERT_TRUE(screen.CreateCompatibleDC(nullptr));
  EXPECT_FALSE(screen.IsPrinting());
  CDC info;
  ASSERT_TRUE(info.Attach(QGdiCreatePrinterIC(600, 4960, 7016)));
  CDC ofPrinter;
  ASSERT_TRUE(ofPrinter.CreateCompatibleDC(&info));
  EXPECT_FALSE(ofPrinter.IsPrinting());
  EXPECT_EQ(ofPrinter.GetDeviceCaps(LOGPIXELSY), 600);
}
