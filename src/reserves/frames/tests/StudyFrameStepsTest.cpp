// The steps a study frame runs through the frame base: the quiet wait over a computation, the
// image-and-results layout on screen and on a page with the image outlined in a saved context, the
// frame kind, and the base part of its archive.
#include <QImage>

#include <stdexcept>

#include "CmdTarget.h"
#include "DC.h"
#include "DIB.h"
#include "FrameBaseArchive.h"
#include "GdiObject.h"
#include "GdiQt.h"
#include "ImageResultsDrawing.h"
#include "QuietWaitCursor.h"
#include "StudyFrameKind.h"
#include "frames_fixture.h"

namespace frames_test {
namespace {

// A progress window that only keeps its silence.
class CSilenceBarGraph : public IBarGraph {
 public:
  void PushLevel() override {}
  void PopLevel() override {}
  void Reset() override {}
  void SetStage(double, double) override {}
  int SetProgress(double, double) override { return 1; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return m_bSilent; }
  void SetSilent(BOOL bSilent) override { m_bSilent = bSilent; }
  int GetDepth() const override { return 0; }
  BOOL m_bSilent = FALSE;
};

int g_nWaitDepth = 0;
void CountWait(int nCode) { g_nWaitDepth += nCode; }

// A white RGB image with a context drawing into it: a screen, or a page of nDpi.
struct Canvas {
  QImage img;
  CDC dc;
  Canvas(int w, int h, int nDpi = 0) : img(w, h, QImage::Format_RGB32) {
    img.fill(Qt::white);
    if (nDpi) EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, nDpi, w, h)));
    else EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Canvas() { dc.DeleteDC(); }
  COLORREF At(int x, int y) const {
    const QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
};

CRect Scaled(const CRect& r, int nDpi) {
  return CRect(MulDiv(r.left, nDpi, 96), MulDiv(r.top, nDpi, 96), MulDiv(r.right, nDpi, 96), MulDiv(r.bottom, nDpi, 96));
}

}  // namespace

// Silenced and waiting inside, both as they were after, a computation that throws included.
TEST(QuietWaitCursor, SilencesTheProgressAndShowsTheWaitCursorForItsScope) {
  void (*const previousHook)(int) = g_pfnQWaitCursor;
  g_pfnQWaitCursor = CountWait;
  for (BOOL wasSilent : {FALSE, TRUE}) {
    CSilenceBarGraph bar;
    bar.m_bSilent = wasSilent;
    IBarGraph* previous = SetCurrentBarGraph(&bar);
    g_nWaitDepth = 0;
    try {
      CQuietWaitCursor quiet;
      EXPECT_TRUE(bar.m_bSilent);
      EXPECT_EQ(g_nWaitDepth, 1);
      EXPECT_EQ(quiet.Progress().GetBarGraph(), &bar);
      throw std::runtime_error("the kernel gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(bar.m_bSilent, wasSilent);
    EXPECT_EQ(g_nWaitDepth, 0);
    SetCurrentBarGraph(previous);
  }
  g_pfnQWaitCursor = previousHook;
}

class StudyFrameSteps : public FramesTest {};

// The base's layout rectangles as they are on screen, scaled to a 600-dpi page with a pen of one screen
// pixel there; nothing on a page when the frame is not printed.
TEST_F(StudyFrameSteps, ImageAndResultsLayoutOnScreenAndOnAPage) {
  auto f = MakeFrame<CTestStudyFrame>(CRect(0, 0, 300, 200));
  f->FillThreeResults();
  for (BOOL without : {FALSE, TRUE}) {
    SCOPED_TRACE(without);
    CRect graph, results;
    f->GetLayoutRect(&graph, 0, 0, 300, 200, CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_GRAPH, without);
    f->GetLayoutRect(&results, 0, 0, 300, 200, CMetrologyReserve::LAYOUT_FRAME, CMetrologyReserve::LAYOUT_RESULTS,
                     without);
    Canvas screen(320, 220);
    Canvas paper(2000, 1400, 600);
    TImageResultsLayout layout;
    f->m_bPrintable = TRUE;
    ASSERT_TRUE(LayOutImageAndResults(*f, &screen.dc, 0, 0, 300, 200, without, layout));
    EXPECT_EQ(layout.graph, graph);
    EXPECT_EQ(layout.results, results);
    EXPECT_EQ(layout.nPen, 1);
    ASSERT_TRUE(LayOutImageAndResults(*f, &paper.dc, 0, 0, 300, 200, without, layout));
    EXPECT_EQ(layout.graph, Scaled(graph, 600));
    EXPECT_EQ(layout.results, Scaled(results, 600));
    EXPECT_EQ(layout.nPen, MulDiv(1, 600, 96));
    f->m_bPrintable = FALSE;
    EXPECT_FALSE(LayOutImageAndResults(*f, &paper.dc, 0, 0, 300, 200, without, layout));
    EXPECT_TRUE(LayOutImageAndResults(*f, &screen.dc, 0, 0, 300, 200, without, layout));
  }
}

// The image is the graph fitted to the frame's aspect and outlined in the pen asked for; the context's
// own pen is back once the scope is restored.
TEST_F(StudyFrameSteps, ImageOutlinedInASavedContext) {
  auto f = MakeFrame<CTestStudyFrame>(CRect(0, 0, 300, 200));
  f->m_nNormalizationMode = 2;  // square
  f->m_pImageCache.reset();
  Canvas screen(320, 220);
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

// Each way named turns its flag on; a flag already on stays on; toolbar and section are set.
TEST(StudyFrameKind, NamedWaysTurnOnAndTheOthersStayAsTheyWere) {
  for (UINT ways = 0; ways < 32; ++ways) {
    for (BOOL before : {FALSE, TRUE}) {
      SCOPED_TRACE(testing::Message() << "ways " << ways << " before " << before);
      CTestStudyFrame f;
      f.m_bInteractive = f.m_bActivatable = f.m_bNormalisable = f.m_bTakesDblClk = before;
      f.m_nClassFlag = before ? 1 : 0;
      SetStudyFrameKind(f, 4321, 1234, ways);
      EXPECT_EQ(f.m_nToolbarId, 4321);
      EXPECT_EQ(f.m_nSettingsSectionId, 1234u);
      EXPECT_EQ(f.m_bInteractive, before || (ways & FRAME_INTERACTIVE) != 0);
      EXPECT_EQ(f.m_bActivatable, before || (ways & FRAME_ACTIVATABLE) != 0);
      EXPECT_EQ(f.m_bNormalisable, before || (ways & FRAME_NORMALISABLE) != 0);
      EXPECT_EQ(f.m_bTakesDblClk, before || (ways & FRAME_DOUBLE_CLICKS) != 0);
      EXPECT_EQ(f.m_nClassFlag, before || (ways & FRAME_PREFERRED_VIEW) != 0 ? 1 : 0);
    }
  }
  CTestStudyFrame f;
  SetStudyMargins(f, 1, 2, 3, 4);
  EXPECT_EQ(CRect(f.m_nMarginLeft, f.m_nMarginTop, f.m_nMarginRight, f.m_nMarginBottom), CRect(1, 2, 3, 4));
}

// The base part through the step is the base's class record and fields, and reads back as it was.
TEST_F(StudyFrameSteps, BasePartOfTheArchive) {
  auto f = MakeFrame<CTestStudyFrame>();
  f->m_BkColor = 12;
  const Bytes byStep = StoreWith([&](CArchive& ar) { SerializeFrameBase<CMetrologyReserve>(ar, *f); });
  const Bytes byHand = StoreWith([&](CArchive& ar) {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    f->CMetrologyReserve::Serialize(ar);
  });
  EXPECT_EQ(byStep, byHand);
  Bytes copy = byStep;
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  ar.m_pDocument = m_doc.get();
  CTestStudyFrame back;
  back.m_pDocument = m_doc.get();
  SerializeFrameBase<CMetrologyReserve>(ar, back);
  EXPECT_EQ(back.m_BkColor, 12);
}

}  // namespace frames_test
