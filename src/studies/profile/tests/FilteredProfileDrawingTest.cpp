// What the roughness and waviness study draws, at 96 dpi and on a 600 dpi printer page: pictures of
// its curves, the curves exactly as the curve drawing draws them in the study's colours, and its
// caption inside the frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <cmath>
#include <functional>
#include <memory>

#include "CurveDraw.h"
#include "DC.h"
#include "FilteredProfileReserve.h"
#include "GdiQt.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ParameterTestProfiles.h"
#include "ZAxisDisplayPrefs.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace filtered_profile_test {
namespace {

using Frame = CFilteredProfileReserve;

// A printer page holds the frame at its resolution.
struct Picture : study_test::Picture {
  explicit Picture(int nDpi = 0) : study_test::Picture(660, 460, nDpi) {}
};

// Leaves a margin of 10 on each side of the 660 x 460 picture.
const CRect kFrame(10, 10, 650, 450);

// Each test draws a frame over one profile whose two wavelengths lie on either side of the default
// cut-off, so that roughness and waviness are clearly different curves. NewFrame prepares the
// frame, and DoDrawings then paints it into a Picture, whose image is saved or compared.
class FilteredProfileDrawing : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    m_doc->AddToBank(nullptr,
                     MakeTestProfile(12001, 1.0, 1.0, [](int i) {
                       // Over 12 mm, a wave of 80 µm with amplitude 1 µm rides on one of 2.5 mm
                       // with amplitude 5 µm. A cut-off of 0.8 mm sends the first mainly to the
                       // roughness and the second mainly to the waviness.
                       return 1000.0 * std::sin(2 * M_PI * i / 80) + 5000.0 * std::sin(2 * M_PI * i / 2500);
                     }).release(),
                     FALSE);
  }
  std::unique_ptr<Frame> NewFrame(const std::function<void(Frame&)>& before = {}) {
    auto f = std::make_unique<Frame>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
    f->SetRect(kFrame);
    f->SetDefaults();
    // Runs between the defaults and the initialisation: earlier, SetDefaults could overwrite the
    // test's settings; later, the filter would already have run without them.
    if (before) before(*f);
    f->InitReserve();
    return f;
  }
};

// The images are for looking at. The test itself checks only that each file could be written
// beside the test program, not what it shows.
TEST_F(FilteredProfileDrawing, Pictures) {
  const struct {
    const char* name;
    std::function<void(Frame&)> set;
    int dpi;
  } cases[] = {
      {"waviness", [](Frame&) {}, 0},
      {"both", [](Frame& f) { f.m_bRCurve = TRUE; }, 0},
      {"roughness_alone", [](Frame& f) { f.m_bRCurve = TRUE, f.m_bWCurve = FALSE, f.m_bWithPProfile = FALSE; }, 0},
      {"robust", [](Frame& f) { f.m_bRCurve = TRUE, f.m_FilterType = 6; }, 0},
      {"printer", [](Frame& f) { f.m_bRCurve = TRUE; }, 600},
  };
  for (const auto& c : cases) {
    auto f = NewFrame(c.set);
    Picture p(c.dpi);
    f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + "/filtered_profile_" + c.name + ".png")) << c.name;
  }
  // depths: the caption goes to the bottom
  auto f = NewFrame();
  f->OnCommand(ID_STUDY_SCALE_DEPTHS);
  Picture p;
  f->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + "/filtered_profile_depths.png"));
}

TEST_F(FilteredProfileDrawing, CurvesAsTheCurveDrawingDrawsThemRoughnessOnTop) {
  auto f = NewFrame([](Frame& s) {
    s.m_bRCurve = TRUE;
    s.m_bWithDimensions = FALSE;
  });
  Picture drawn;
  f->DoDrawings(&drawn.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  // the same frame without its curves, then the three curves drawn by hand in the study's order
  f->m_bRCurve = f->m_bWCurve = f->m_bWithPProfile = FALSE;
  // Only the switches were cleared, without another InitReserve, so m_pWaviness and m_pRoughness
  // still hold the filtered profiles for the drawing by hand below.
  Picture expected;
  f->DoDrawings(&expected.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  CRect graph;
  // The curves must be drawn into the same graph rectangle that the frame lays out for itself, or
  // they would be shifted or scaled against the first picture.
  f->GetLayoutRect(&graph, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom, Frame::LAYOUT_FRAME, Frame::LAYOUT_GRAPH, TRUE);
  const auto* raw = dynamic_cast<const CKXMatrix16*>(f->GetNodeStudiable());
  // The order matters where curves cross, as a later one covers an earlier one: the raw profile
  // first, then the waviness, the roughness last and so on top.
  for (auto [m, colour] : {std::pair{raw, f->m_CurveColor}, std::pair{static_cast<const CKXMatrix16*>(f->m_pWaviness.get()), f->m_WavinessColor},
                           std::pair{static_cast<const CKXMatrix16*>(f->m_pRoughness.get()), f->m_RoughnessColor}}) {
    // Saved and restored around each curve, so that pens, clipping or mapping left by one do not
    // affect the next.
    const int saved = expected.dc.SaveDC();
    DrawCurveWithDefaultStyle(m, colour, &expected.dc, f->m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
    expected.dc.RestoreDC(saved);
  }
  // Compares the whole images, so a single differing pixel fails, in the frame's surroundings as
  // well as in the curves.
  EXPECT_TRUE(drawn.img == expected.img);
}

TEST_F(FilteredProfileDrawing, LongestCaptionFitsTheFrame) {
  // Both curves and the robust filter give a long caption, since it names each shown profile, then
  // the filter and the cut-off.
  auto f = NewFrame([](Frame& s) {
    s.m_bRCurve = TRUE;
    s.m_FilterType = 6;
  });
  Picture p;
  CFont font;
  font.CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                  FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = p.dc.SelectObject(&font);
  const CSize size = p.dc.GetTextExtent(f->GetCaption());
  // The font is declared after the picture and so is destroyed first; it must no longer be
  // selected in the device context by then.
  p.dc.SelectObject(old);
  // The frame is 640 wide, so the limit of 340 on the next line is the stricter one.
  EXPECT_LT(size.cx, kFrame.Width());
  EXPECT_LT(size.cx, 340);  // the frame's narrowest width with axes
}

}  // namespace
}  // namespace filtered_profile_test
