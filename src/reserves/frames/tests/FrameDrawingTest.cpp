// What frames draw: border thicknesses and shadow offsets to the pixel on screen and on a 600-dpi
// page, title band, badge, colour scale modes, the "NM" legend, layout rectangles, the image-and-results
// layout with its outlined image, and pictures of a study frame with each border code.
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

#include <cstring>
#include <set>

#include "DC.h"
#include "DIB.h"
#include "GdiObject.h"
#include "GdiQt.h"
#include "ImageResultsDrawing.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "frames_fixture.h"
#include "resource.h"

namespace frames_test {

QString PictureFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return QDir::tempPath();
  buf[n] = 0;
  return QFileInfo(QString::fromUtf8(buf)).absolutePath();
}

// A white RGB image with a context drawing into it: a screen, or a page of nDpi (image pixel = device
// pixel).
struct Page {
  QImage img;
  CDC dc;
  Page(int w, int h, int nDpi = 0) : img(w, h, QImage::Format_RGB32) {
    img.fill(Qt::white);
    if (nDpi) EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, nDpi, w, h)));
    else EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Page() { dc.DeleteDC(); }
  COLORREF At(int x, int y) const {
    const QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  // The first and last x of the run of colour c on row y that contains x0 (or -1, -1).
  std::pair<int, int> Run(int x0, int y, COLORREF c) const {
    if (At(x0, y) != c) return {-1, -1};
    int a = x0, b = x0;
    while (a > 0 && At(a - 1, y) == c) --a;
    while (b + 1 < img.width() && At(b + 1, y) == c) ++b;
    return {a, b};
  }
};

// The texts a frame wrote, read back from the records of a recording context.
std::vector<CString> RecordedTexts(const std::function<void(CDC*)>& draw) {
  CMetaFileDC mf;
  EXPECT_TRUE(mf.CreateEnhanced(nullptr, nullptr, nullptr, nullptr));
  draw(&mf);
  HENHMETAFILE h = mf.CloseEnhanced();
  std::vector<BYTE> rec(GetEnhMetaFileBits(h, 0, nullptr));
  GetEnhMetaFileBits(h, static_cast<UINT>(rec.size()), rec.data());
  DeleteEnhMetaFile(h);
  std::vector<CString> texts;
  auto word = [&](size_t at) {
    DWORD v;
    std::memcpy(&v, &rec[at], 4);
    return v;
  };
  for (size_t at = 0; at + 8 <= rec.size();) {
    const DWORD size = word(at + 4);
    if (size < 8 || at + size > rec.size()) break;
    if (word(at) == 84) {  // ExtTextOutW: count at 44, offset at 48
      CString s;
      for (DWORD k = 0; k < word(at + 44); ++k) s += static_cast<WCHAR>(rec[at + word(at + 48) + 2 * k] | rec[at + word(at + 48) + 2 * k + 1] << 8);
      texts.push_back(s);
    }
    at += size;
  }
  return texts;
}

bool Contains(const std::vector<CString>& texts, const CString& s) {
  for (const CString& t : texts)
    if (t == s) return true;
  return false;
}

class CTitledFrame : public CRectReserve {
 public:
  BOOL HasTitle() const override { return TRUE; }
  CString GetTitleText() const override { return CString(u"Heights"); }
};

class FrameDrawing : public FramesTest {};

TEST_F(FrameDrawing, BorderWidthsOnScreenAndOnA600DpiPage) {
  const struct {
    int code;
    int screen;  // pixels wide on screen
    int page;    // on the page: 600 / 96 x the width, rounded
  } cases[] = {{1, 1, 6}, {2, 2, 13}, {4, 4, 25}, {-2, 1, 3}, {-4, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    CRectReserve f;
    f.SetRect(CRect(20, 20, 120, 90));
    f.m_nFrameThickness = c.code;
    f.m_nFrameColor = 32;  // red
    const COLORREF red = GetStandardColor(32) & 0xFFFFFF;
    Page screen(200, 150);
    f.Draw(&screen.dc, f.GetRect());
    const int e = c.screen / 2;
    EXPECT_EQ(screen.Run(20, 50, red), std::make_pair(20 - e, 20 - e + c.screen - 1));  // left side on x = 20
    int top = 0;
    while (screen.At(60, 10 + top) != red) ++top;
    int h = 0;
    while (screen.At(60, 10 + top + h) == red) ++h;
    EXPECT_EQ(h, c.screen);
    Page paper(900, 700, 600);
    f.Draw(&paper.dc, f.GetRect());
    const int pe = c.page / 2;
    EXPECT_EQ(paper.Run(125, 300, red), std::make_pair(125 - pe, 125 - pe + c.page - 1));  // 20 x 6.25
  }
}

TEST_F(FrameDrawing, ShadowOffsetsAndItsAbsenceWithoutAllSides) {
  CRectReserve f;
  f.SetRect(CRect(20, 20, 120, 90));
  const COLORREF grey = RGB(132, 132, 132);
  Page p(200, 150);
  f.DrawShadow(&p.dc, 20, 20, 120, 90);
  EXPECT_EQ(p.Run(122, 60, grey), std::make_pair(120, 124));  // right band: 5 wide
  EXPECT_EQ(p.At(122, 24), RGB(255, 255, 255));             // starts 5 below the top
  EXPECT_EQ(p.At(122, 25), grey);
  EXPECT_EQ(p.At(24, 92), RGB(255, 255, 255));              // bottom band starts 5 right of the left
  EXPECT_EQ(p.At(25, 92), grey);
  EXPECT_EQ(p.At(124, 94), grey);
  EXPECT_EQ(p.At(125, 95), RGB(255, 255, 255));
  Page paper(900, 700, 600);
  f.DrawShadow(&paper.dc, 20, 20, 120, 90);
  EXPECT_EQ(paper.Run(760, 400, grey), std::make_pair(750, 779));  // 5 x MulDiv(1, 600, 96) = 30
  f.m_bFrameTop = FALSE;
  EXPECT_FALSE(f.IsSnappable() == FALSE);
  Page none(200, 150);
  f.DrawShadow(&none.dc, 20, 20, 120, 90);
  EXPECT_EQ(none.At(122, 60), RGB(255, 255, 255));
  f.m_bFrameLeft = f.m_bFrameRight = f.m_bFrameBottom = FALSE;
  EXPECT_FALSE(f.IsSnappable());
}

TEST_F(FrameDrawing, TitleBandAndBadge) {
  CTitledFrame f;
  f.SetRect(CRect(10, 10, 210, 110));
  f.m_nReserveId = 17;
  f.m_bShowTitle = TRUE;
  Page p(260, 150);
  f.Draw(&p.dc, f.GetRect());
  EXPECT_EQ(p.At(15, 12), RGB(255, 255, 255));  // the band
  EXPECT_EQ(p.At(15, 30), RGB(0, 0, 0));        // its line at 20 below the top
  std::vector<CString> texts = RecordedTexts([&](CDC* dc) { f.Draw(dc, f.GetRect()); });
  EXPECT_TRUE(Contains(texts, u"Heights"));
  EXPECT_FALSE(Contains(texts, u" 17 "));
  f.m_bActive = TRUE;
  texts = RecordedTexts([&](CDC* dc) { f.Draw(dc, f.GetRect()); });
  EXPECT_TRUE(Contains(texts, u" 17 "));
  f.m_bShowTitle = FALSE;
  texts = RecordedTexts([&](CDC* dc) { f.Draw(dc, f.GetRect()); });
  EXPECT_FALSE(Contains(texts, u"Heights"));
  EXPECT_EQ(f.GetTitleBandHeight(nullptr), 0);
  // a frame too small for the badge draws none
  f.SetRect(CRect(10, 10, 20, 20));
  texts = RecordedTexts([&](CDC* dc) { f.Draw(dc, f.GetRect()); });
  EXPECT_FALSE(Contains(texts, u" 17 "));
}

TEST_F(FrameDrawing, ColourScaleModesAndTheNonMeasuredLegend) {
  auto f = MakeFrame<CTestStudyFrame>();
  f->m_NbColors = 4;
  f->m_nScaleMarkerColor = 0;
  const CRect strip(0, 0, 62, 300);
  struct Case {
    int mode;
    size_t minColours, maxColours;
  };
  const Case cases[] = {{0, 60, 400}, {1, 4, 5}, {2, 2, 6}, {3, 20, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    f->m_nScaleMode = c.mode;
    Page p(100, 320);
    f->DrawPaletteScale(&p.dc, strip, 6, f->GetRect(), 25);
    std::set<COLORREF> colours;
    for (int y = 32; y < 269; ++y) colours.insert(p.At(17, y));  // inside the bar (10..26 wide)
    EXPECT_GE(colours.size(), c.minColours);
    EXPECT_LE(colours.size(), c.maxColours);
    if (c.mode == 2) EXPECT_TRUE(colours.count(RGB(255, 255, 255)));  // between the level lines
    QImage copy = p.img;
    ASSERT_TRUE(copy.save(PictureFolder() + QString(u"/frame_scale_mode%1.png"_qs).arg(c.mode)));
  }
  // the legend: only for a surface with non-measured points
  std::vector<CString> texts = RecordedTexts([&](CDC* dc) { f->DrawPaletteScale(dc, strip, 6, f->GetRect(), 25); });
  EXPECT_FALSE(Contains(texts, u"NM"));
  auto* mask = new CMask(m_pSurface->GetNx(), m_pSurface->GetNy());
  mask->Fill(0);
  mask->GetCells()[mask->GetRowStride() + 1] = MASK_NOT_MEASURED;
  m_pSurface->SetMask(mask);
  ASSERT_TRUE(m_pSurface->HasNonMeasuredPoints());
  texts = RecordedTexts([&](CDC* dc) { f->DrawPaletteScale(dc, strip, 6, f->GetRect(), 25); });
  EXPECT_TRUE(Contains(texts, u"NM"));
  f->m_bNMLegend = FALSE;
  texts = RecordedTexts([&](CDC* dc) { f->DrawPaletteScale(dc, strip, 6, f->GetRect(), 25); });
  EXPECT_FALSE(Contains(texts, u"NM"));
}

TEST_F(FrameDrawing, LayoutRectanglesAndAspect) {
  auto f = MakeFrame<CTestStudyFrame>(CRect(0, 0, 300, 200));
  f->m_nNormalizationMode = -1;
  f->FillThreeResults();
  const int band = f->GetResultsBandHeight();
  ASSERT_GT(band, 9);
  struct Case {
    BOOL scale;
    short from, to;
    CRect in, out;
    BOOL withoutExtra;
  };
  const Case cases[] = {
      {FALSE, 0, 1, {0, 0, 300, 200}, {0, 0, 300, 200 - band}, FALSE},
      {TRUE, 0, 1, {0, 0, 300, 200}, {0, 0, 238, 200 - band}, FALSE},  // 62 narrower with the scale
      {TRUE, 0, 1, {0, 0, 300, 200}, {0, 0, 300, 200 - band}, TRUE},
      {FALSE, 0, 2, {0, 0, 300, 200}, {18, 200 - band, 282, 200}, TRUE},
      {FALSE, 1, 0, {0, 0, 300, 100}, {0, 0, 300, 100 + band}, FALSE},
      {TRUE, 1, 0, {0, 0, 238, 100}, {0, 0, 300, 100 + band}, FALSE},
      {FALSE, 2, 0, {18, 150, 282, 200}, {0, 150 - (200 - band), 300, 200}, TRUE},
      {FALSE, 1, 2, {5, 6, 7, 8}, {5, 6, 7, 8}, FALSE},             // no such conversion
      {FALSE, 0, 1, {0, 0, 300, 10}, {0, 0, 300, 0}, FALSE},        // negative height becomes 0
  };
  for (const Case& c : cases) {
    f->m_WithScale = c.scale;
    CRect out;
    f->GetLayoutRect(&out, c.in.left, c.in.top, c.in.right, c.in.bottom, c.from, c.to, c.withoutExtra);
    EXPECT_EQ(out, c.out) << c.from << "->" << c.to << " scale " << c.scale;
  }
  // without a studiable
  f->m_nBankPosition = -1;
  CRect out;
  f->GetLayoutRect(&out, 0, 0, 300, 200, 0, 1, FALSE);
  EXPECT_EQ(out, CRect(0, 10, 0, 10));
  f->m_nBankPosition = 0;

  // 100 x 80 samples of 1 µm: mode 0 and 1 give 5:4, others square; none unchanged
  const struct {
    int mode;
    CRect in, out;
  } aspect[] = {{-1, {0, 0, 200, 100}, {0, 0, 200, 100}},
                {0, {0, 0, 200, 100}, {37, 0, 163, 100}},
                {1, {0, 0, 200, 100}, {37, 0, 163, 100}},
                {2, {0, 0, 200, 100}, {50, 0, 150, 100}},
                {0, {0, 0, 100, 200}, {0, 60, 100, 140}}};
  for (const auto& a : aspect) {
    f->m_nNormalizationMode = a.mode;
    EXPECT_EQ(f->FitRectToAspect(a.in), a.out) << a.mode << " " << a.in.Width() << "x" << a.in.Height();
  }
}

// Pictures of a test study frame at its default size, one per border code, with title band, shadow,
// colour scale and three results; every text fits its rectangle in the font it is drawn in.
TEST_F(FrameDrawing, StudyFramePictures) {
  for (int code : {1, 2, 4, -2, -4}) {
    auto f = MakeFrame<CTestStudyFrame>(CRect(20, 20, 320, 280));
    f->m_nFrameThickness = code;
    f->m_bShowTitle = TRUE;
    f->m_WithScale = TRUE;
    f->m_nNormalizationMode = -1;
    f->m_strName = u"Pseudo-colour view";
    f->FillThreeResults();
    Page p(360, 320);
    f->Draw(&p.dc, f->GetRect());
    ASSERT_TRUE(p.img.save(PictureFolder() + QString(u"/frame_study_border%1.png"_qs).arg(code)));
    // the results list fits its band, the title its band
    const CRect rb = f->GetResultsRect();
    const int w = f->m_pListText->GetWidth(), h = f->m_pListText->GetHeight();
    EXPECT_LE(w, rb.Width());
    EXPECT_LE(h + 9, rb.Height() + 1);
    CFont title;
    title.CreateFont(11, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                     FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
    CFont* old = p.dc.SelectObject(&title);
    const CSize t = p.dc.GetTextExtent(f->GetTitleText());
    p.dc.SelectObject(old);
    EXPECT_LE(t.cx, f->GetRect().Width() - 4);
    EXPECT_LE(t.cy, 20 - 4);
    // the shadow at the right
    EXPECT_EQ(p.At(323, 150), RGB(132, 132, 132));
  }
}

CRect ScaledTo(const CRect& r, int nDpi) {
  return CRect(MulDiv(r.left, nDpi, 96), MulDiv(r.top, nDpi, 96), MulDiv(r.right, nDpi, 96), MulDiv(r.bottom, nDpi, 96));
}

// The base's layout rectangles as they are on screen, scaled to a 600-dpi page with a pen of one screen
// pixel there; nothing on a page when the frame is not printed.
TEST_F(FrameDrawing, ImageAndResultsLayoutOnScreenAndOnAPage) {
  auto f = MakeFrame<CTestStudyFrame>(CRect(0, 0, 300, 200));
  f->FillThreeResults();
  for (BOOL without : {FALSE, TRUE}) {
    SCOPED_TRACE(without);
    CRect graph, results;
    f->GetLayoutRect(&graph, 0, 0, 300, 200, CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_GRAPH, without);
    f->GetLayoutRect(&results, 0, 0, 300, 200, CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_RESULTS,
                     without);
    Page screen(320, 220);
    Page paper(2000, 1400, 600);
    TImageResultsLayout layout;
    f->m_bPrintable = TRUE;
    ASSERT_TRUE(LayOutImageAndResults(*f, &screen.dc, 0, 0, 300, 200, without, layout));
    EXPECT_EQ(layout.graph, graph);
    EXPECT_EQ(layout.results, results);
    EXPECT_EQ(layout.nPen, 1);
    ASSERT_TRUE(LayOutImageAndResults(*f, &paper.dc, 0, 0, 300, 200, without, layout));
    EXPECT_EQ(layout.graph, ScaledTo(graph, 600));
    EXPECT_EQ(layout.results, ScaledTo(results, 600));
    EXPECT_EQ(layout.nPen, MulDiv(1, 600, 96));
    f->m_bPrintable = FALSE;
    EXPECT_FALSE(LayOutImageAndResults(*f, &paper.dc, 0, 0, 300, 200, without, layout));
    EXPECT_TRUE(LayOutImageAndResults(*f, &screen.dc, 0, 0, 300, 200, without, layout));
  }
}

// The image is the graph fitted to the frame's aspect and outlined in the pen asked for; the context's
// own pen is back once the scope is restored.
TEST_F(FrameDrawing, ImageOutlinedInASavedContext) {
  auto f = MakeFrame<CTestStudyFrame>(CRect(0, 0, 300, 200));
  f->m_nNormalizationMode = 2;  // square
  f->m_pImageCache.reset();
  Page screen(320, 220);
  CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
  screen.dc.SelectObject(&blue);
  const CRect graph(10, 10, 210, 110);
  CRect image;
  {
    CImageDrawingScope drawing(*f, &screen.dc, graph);
    image = drawing.Image();
    EXPECT_EQ(image, f->FitRectToAspect(graph));
    drawing.Outline(1, RGB(255, 0, 0));
    drawing.Restore();
    screen.dc.MoveTo(0, 200);
    screen.dc.LineTo(300, 200);
  }
  EXPECT_EQ(screen.At(image.left, image.CenterPoint().y), RGB(255, 0, 0));
  EXPECT_EQ(screen.At(image.CenterPoint().x, image.top), RGB(255, 0, 0));
  EXPECT_EQ(screen.At(image.left - 1, image.CenterPoint().y), RGB(255, 255, 255));
  EXPECT_EQ(screen.At(150, 200), RGB(0, 0, 255));
}

}  // namespace frames_test
