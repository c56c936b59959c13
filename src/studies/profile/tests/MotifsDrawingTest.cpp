// What the motifs and envelope studies draw at 96 dpi: pictures of both modes and both elements,
// the motif outlines exactly as the outline drawing draws them, the filled areas exactly as the
// regions between the curves (kept to the measured runs), and the lines of values.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ChartDrawing.h"
#include "CurveDraw.h"
#include "DC.h"
#include "GdiObject.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MorphologicalEnvelopeReserve.h"
#include "Motifs.h"
#include "MotifsReserve.h"
#include "ParameterTestProfiles.h"
#include "ProfilePlots.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace motifs_drawing_test {
namespace {

// The canvas leaves a margin of 10 pixels round kFrame, so the whole frame lies inside the
// picture.
struct Picture : study_test::Picture {
  Picture() : study_test::Picture(660, 460) {}
};

const CRect kFrame(10, 10, 650, 450);

// Triangles of 100 points between -1000 and 1000 ride on a sine of 1000 points and amplitude
// 10000. Within a triangle, point 0 gives -1000, point 25 gives 0 and point 50 gives 1000.
double TrianglesOnSine(int i) {
  const double t = static_cast<double>(i % 100) / 100;
  return 1000.0 * (t < 0.5 ? 4 * t - 1 : 3 - 4 * t) + 10000.0 * std::sin(2 * M_PI * i / 1000);
}
// A short wave of 100 points on a long one of 1300, so 2601 points hold two long periods and the
// envelopes leave visible areas between them and the profile.
double Sines(int i) { return 1000.0 * std::sin(2 * M_PI * i / 100) + 3000.0 * std::sin(2 * M_PI * i / 1300); }

// Fixture for the drawing tests. Frames are created, laid out and drawn in the same kFrame, so
// pictures of one frame can be compared pixel by pixel.
class StudyDrawing : public study_test::StudyFramesTest<> {
 protected:
  CKXMatrix16* AddProfile(const std::function<double(int)>& f, int nx) {
    CKXMatrix16* p = MakeTestProfile(nx, 1.0, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  // The callback sets the frame up before the study starts. It may also set another bank position,
  // as the envelope test does to reach the profile before the last.
  template <class T>
  std::unique_ptr<T> NewFrame(const std::function<void(T&)>& before = {}) {
    return NewFrameOnLast<T>(kFrame, before, FALSE);
  }
  // Pictures go beside the test program for viewing. A file that cannot be written fails the test
  // but does not stop it.
  static void Save(const Picture& p, const char* name) {
    EXPECT_TRUE(p.img.save(QCoreApplication::applicationDirPath() + "/" + name + ".png")) << name;
  }
  // Asks the frame's own layout for the graph rectangle, so what a test draws by hand uses the
  // same pixels as DoDrawings.
  template <class T>
  static CRect Graph(T& f) {
    CRect graph;
    f.GetLayoutRect(&graph, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom, T::LAYOUT_FRAME, T::LAYOUT_GRAPH, TRUE);
    return graph;
  }
};

// Each mode is drawn twice: once by the frame alone, once by the frame without its motifs and with
// the outlines added by hand. Equal images show that the outlines come from DrawMotifOutlines with
// these levels, colour and rectangle.
TEST_F(StudyDrawing, MotifsPicturesAndOutlinesAsDrawn) {
  AddProfile(TrianglesOnSine, 6001);
  const struct {
    const char* name;
    std::function<void(CMotifsReserve&)> set;
  } rows[] = {
      {"motifs_roughness", [](CMotifsReserve&) {}},
      {"motifs_waviness_envelope", [](CMotifsReserve& f) { f.m_bViewRMotifs = FALSE, f.m_bViewSupEnveloppe = TRUE; }},
      {"motifs_segmentation", [](CMotifsReserve& f) { f.m_bUseSegmentation = TRUE, f.m_bViewSupEnveloppe = TRUE; }},
  };
  for (const auto& r : rows) {
    auto f = NewFrame<CMotifsReserve>(r.set);
    Picture drawn;
    f->DoDrawings(&drawn.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    Save(drawn, r.name);
    // the frame without its outlines, then the outlines drawn by hand
    const int colour = f->m_nMotifsColor;
    // Moving the motifs out leaves null pointers in the frame, so its second drawing has no
    // outlines. The two locals keep the motifs alive for the call to DrawMotifOutlines below.
    std::unique_ptr<CMotifs> roughness = std::move(f->m_pRMotifs), waviness = std::move(f->m_pWMotifs);
    const CMotifs* kept = f->m_bViewRMotifs ? roughness.get() : waviness.get();
    Picture expected;
    f->DoDrawings(&expected.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    // Roughness outlines take their heights from the roughness motif profile, waviness outlines
    // from the upper envelope. A wrong pairing would shift the outlines and break the comparison.
    const CKXMatrix16* levels = f->m_bViewRMotifs ? f->m_pRMotifProfile.get() : f->m_pUpperEnvelope.get();
    const CRect graph = Graph(*f);
    DrawMotifOutlines(&expected.dc, levels, colour, f->m_pZDisplay.get(), kept, levels, &graph);
    // DoDrawings has already drawn the envelope in the expected picture, but the outlines added by
    // hand now cover it. Drawing it again restores the order of the real drawing.
    if (f->m_bViewSupEnveloppe)  // the envelope lies over the outlines
      DrawCurveWithDefaultStyle(f->m_pUpperEnvelope.get(), f->m_nSupEnveloppeColor, &expected.dc, f->m_pZDisplay.get(), 0,
                                &graph, 1.0, 0.0);
    EXPECT_TRUE(drawn.img == expected.img) << r.name;
  }
}

TEST_F(StudyDrawing, MotifsLinesOfValues) {
  AddProfile([](int) { return 300.0; }, 3001);
  auto flat = NewFrame<CMotifsReserve>();
  Picture p;
  flat->DoDrawings(&p.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  Save(p, "motifs_none");
  // non-measured points: the frame says why it shows nothing
  CKXMatrix16* holed = AddProfile(TrianglesOnSine, 3001);
  auto* mask = new CMask(holed->GetNx(), 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 1000; i < 1100; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  holed->SetMask(mask);
  auto unmeasured = NewFrame<CMotifsReserve>();
  EXPECT_FALSE(unmeasured->m_strName.IsEmpty());
  Picture u;
  unmeasured->DoDrawings(&u.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  Save(u, "motifs_unmeasured");
  // fewer than three motifs: the largest depth alone
  AddProfile([](int i) { return i > 400 && i < 600 ? -2000.0 * std::sin(M_PI * (i - 400) / 200) : 0.0; }, 1001);
  auto few = NewFrame<CMotifsReserve>();
  // Both values are set by hand, so the wording for too few motifs is reached whatever the
  // computation gave for this single dale.
  few->m_dR = -8888.0;
  few->m_dRx = 2.0;
  // The sentence is 33 characters long; what follows it in the line is not checked here.
  EXPECT_EQ(few->FormatParameterLine().Left(33), CString(u"Less than three roughness motifs."));
  Picture q;
  few->DoDrawings(&q.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  Save(q, "motifs_few");
  // the longest line fits the frame in its font
  AddProfile(TrianglesOnSine, 6001);
  auto f = NewFrame<CMotifsReserve>();
  CFont font;
  font.CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                  FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = p.dc.SelectObject(&font);
  // The text depends on the mode, so the roughness and the waviness lines are both measured, each
  // against 340 pixels.
  for (BOOL r : {TRUE, FALSE}) {
    f->m_bViewRMotifs = r;
    EXPECT_LT(p.dc.GetTextExtent(f->FormatParameterLine()).cx, 340);
  }
  // The font is destroyed before the picture, which is declared earlier, so it must be out of the
  // device context by then.
  p.dc.SelectObject(old);
}

// The test's own region between the curves: the polygon of the profile and the envelope back, kept
// to the columns of the measured runs.
void TestRegion(const CKXMatrix16* profile, const CKXMatrix16* envelope, const CZAxisDisplayPrefs* prefs,
                const CRect& rc, CRgn& out) {
  int w0 = 0, w1 = 0;
  GetProfileDisplayWindow(profile, w0, w1);
  // The right edge counts as a column, hence the + 1. With left 50, right 649 and 2400 samples
  // shown from 0, the step is 600 / 2400 = 0.25 and sample 8 falls on column 52.
  const double step = (rc.right - rc.left + 1.0) / (w1 - w0);
  const LONG x0 = static_cast<LONG>(std::floor(rc.left - w0 * step + 0.5));
  auto X = [&](int i) { return RoundToLong(i * step) + x0; };
  double scale = 0, offset = 0;
  // The mapping is computed from the profile and used for the envelope too; a scale of its own
  // would move the envelope away from the curve it touches. Bottom comes before top because pixel
  // rows grow downwards.
  prefs->ComputeSampleMapping(profile, rc.bottom, rc.top, scale, offset);
  auto Y = [&](const CKXMatrix16* m, int i) {
    // Heights beyond the graph are held at its edge, so the polygon stays within the rectangle.
    return std::clamp<LONG>(RoundToLong(m->At(i, 0) * scale + offset), rc.top, rc.bottom);
  };
  std::vector<POINT> pts;
  const int nx = profile->GetNx();
  for (int i = 0; i < nx; ++i) pts.push_back({X(i), Y(profile, i)});
  // Going back from the last point to the first closes the outline without crossing the graph.
  // Where the envelope touches the profile the two sides coincide and enclose nothing.
  for (int i = nx - 1; i >= 0; --i) pts.push_back({X(i), Y(envelope, i)});
  out.CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), ALTERNATE);
  CRgn runs;
  // CombineRgn needs a destination that already exists, so the union starts from an empty
  // rectangle.
  runs.CreateRectRgn(0, 0, 0, 0);
  const CMask* mask = profile->GetMask();
  for (int i = 0; i < nx; ++i) {
    // A profile without a mask counts as measured throughout.
    if (mask && mask->Cell(i, 0) == MASK_NOT_MEASURED) continue;
    CRgn column;
    // Rectangles leave out their right and bottom edges, hence + 1 on both. One pixel per point
    // covers a run without gaps as long as the step is at most one pixel, so this helper suits
    // profiles with more points than columns.
    column.CreateRectRgn(X(i), rc.top, X(i) + 1, rc.bottom + 1);
    runs.CombineRgn(&runs, &column, RGN_OR);
    // a run's last point reaches its own column only
  }
  out.CombineRgn(&out, &runs, RGN_AND);
}

TEST_F(StudyDrawing, EnvelopeAreasAsTheRegionsBetweenTheCurves) {
  // The order of the two additions fixes the bank positions: the holed profile is last but one and
  // the whole one last, which is what the row's bank number is added to.
  CKXMatrix16* holed = AddProfile(Sines, 2601);
  auto* mask = new CMask(holed->GetNx(), 1);
  mask->Fill(MASK_MEASURED);
  for (int i = 900; i < 1100; ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  holed->SetMask(mask);
  AddProfile(Sines, 2601);
  const struct {
    const char* name;
    int bank;  // 0 the holed profile, 1 the whole one
    int type;
    int size;
    int supArea;
  } rows[] = {
      {"envelope_segment", 1, 0, 4, 27},
      {"envelope_disk", 1, 1, 2, 27},
      {"envelope_measured_runs_upper_empty", 0, 0, 4, 7},
  };
  for (const auto& r : rows) {
    auto f = NewFrame<CMorphologicalEnvelopeReserve>([&](CMorphologicalEnvelopeReserve& s) {
      s.m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 2 + r.bank;
      s.nTypeElement = r.type;
      s.m_nSizeIndex = r.size;
      s.SupAreaColor = r.supArea;
    });
    ASSERT_TRUE(f->m_pUpperEnvelope) << r.name;
    Picture drawn;
    f->DoDrawings(&drawn.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    Save(drawn, r.name);
    // Only the whole profile goes on to the pixel comparison; the picture of the holed one has
    // been saved by now.
    if (r.bank == 0) continue;  // drawn from display copies: the pictures show it
    // the frame without areas and curves, then the test's regions filled and the curves on them
    const int sup = f->SupAreaColor, inf = f->InfAreaColor, se = f->SupEnvelopeColor, ie = f->InfEnvelopeColor,
              c = f->m_CurveColor;
    // With 7 everywhere the frame draws neither areas nor curves but keeps its axes and layout,
    // which gives the background for the hand-made drawing.
    f->SupAreaColor = f->InfAreaColor = f->SupEnvelopeColor = f->InfEnvelopeColor = f->m_CurveColor = 7;
    Picture expected;
    f->DoDrawings(&expected.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    const CRect graph = Graph(*f);
    const auto* p = dynamic_cast<const CKXMatrix16*>(f->GetNodeStudiable());
    // Upper area first, then lower, and below the curves in the order lower, upper, profile. Later
    // drawing covers earlier pixels, so another order could change the image.
    for (auto [env, colour] : {std::pair{f->m_pUpperEnvelope.get(), sup}, std::pair{f->m_pLowerEnvelope.get(), inf}}) {
      CRgn rgn;
      TestRegion(p, env, f->m_pZDisplay.get(), graph, rgn);
      CBrush brush(GetStandardColor(colour));
      expected.dc.FillRgn(&rgn, &brush);
    }
    for (auto [m, colour] : {std::pair{static_cast<const CKXMatrix16*>(f->m_pLowerEnvelope.get()), ie},
                             std::pair{static_cast<const CKXMatrix16*>(f->m_pUpperEnvelope.get()), se}, std::pair{p, c}}) {
      // Saving and restoring the context keeps the settings of one curve from reaching the next.
      const int saved = expected.dc.SaveDC();
      DrawCurveWithDefaultStyle(m, colour, &expected.dc, f->m_pZDisplay.get(), 0, &graph, 1.0, 0.0);
      expected.dc.RestoreDC(saved);
    }
    // the caption is drawn last in both
    f->SupAreaColor = sup, f->InfAreaColor = inf, f->SupEnvelopeColor = se, f->InfEnvelopeColor = ie, f->m_CurveColor = c;
    Picture again;
    f->DoDrawings(&again.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    // Drawing once more with the colours put back must give the first picture, which shows that
    // the changes made for the comparison left nothing behind in the frame.
    EXPECT_TRUE(again.img == drawn.img);
    // compare the graph only: the caption lies above it
    const QRect g(graph.left, graph.top + 1, graph.Width(), graph.Height() - 1);
    EXPECT_TRUE(drawn.img.copy(g) == expected.img.copy(g)) << r.name;
  }
}

}  // namespace
}  // namespace motifs_drawing_test
