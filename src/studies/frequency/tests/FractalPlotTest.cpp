// The fractal analysis frame: dimensions of synthetic relief of known dimension by each method,
// the sizes and masks that stop the analysis, the automatic resolution, the fitted lines on the
// graph, the published values, pictures of the plot, and archives of every schema.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Archive.h"
#include "Axis.h"
#include "CmdUI.h"
#include "FractalDimension.h"
#include "FractalPlotReserve.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "StudyFrameParts.h"
#include "frequency_fixture.h"
#include "resource.h"

using namespace frequency_test;

namespace {

// A sum of cosines whose amplitudes fall as a power of their frequencies: relief of dimension D
// over the scales they span (the profile one along X, the surface one in several directions).
double WeierstrassMandelbrot(double x, double y, double D, bool surface, std::mt19937& rng, double length) {
  (void)rng;
  double z = 0;
  // Each step multiplies the frequency by 1.5. The 18 steps run from one period over length to
  // 1.5^17, about 985 periods; on 4096 points the shortest wavelength is then about 4.2 points.
  const double gamma = 1.5;
  const int directions = surface ? 7 : 1;
  // The exponent is the distance of D from the dimension of the filled space, 2 for a profile and
  // 3 for a surface. A profile of 1.5 and a surface of 2.5 both give 0.5.
  const double hurst = surface ? 3 - D : 2 - D;
  for (int n = 0; n < 18; ++n) {
    const double f = std::pow(gamma, n) / length;
    for (int m = 0; m < directions; ++m) {
      // The directions share half a turn in steps of pi / 7; the other half would only repeat the
      // same wave orientations.
      const double angle = surface ? kPi * m / directions : 0.0;
      // Phases come from the fractional part of multiples of the golden ratio, not from rng, so
      // the relief is identical on every run. The index n * 7 + m * 3 + 1 differs for each pair of
      // n and m, as m stays below 7.
      const double phase = 2 * kPi * std::fmod(0.618034 * (n * 7 + m * 3 + 1), 1.0);
      // With an exponent of 0.5 each step has 1.5^-0.5, about 0.82, of the amplitude before it.
      // This fall against frequency is what sets the dimension.
      z += std::pow(gamma, -hurst * n) * std::cos(2 * kPi * f * (x * std::cos(angle) + y * std::sin(angle)) + phase);
    }
  }
  return z;
}

// Writes the frame in the layout of an older schema (the schema itself is patched in the bytes).
class COldFractalPlot : public CFractalPlotReserve {
 public:
  // Selects the layout Serialize writes. It must equal the number later patched in with
  // WithSchema, unless a mismatch is what the test wants.
  UINT m_nOldSchema = 14;
  int m_nOldColours[3] = {9, 12, 30};  // background, graph background, curve
  // Calls the CMetrologyReserve part directly and then writes the fractal fields by hand, so the
  // current CFractalPlotReserve::Serialize plays no part in the bytes. The order of the blocks
  // below is the file format: axes, colours, method, level, zeros.
  void Serialize(CArchive& ar) override {
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
    const UINT s = m_nOldSchema;
    // Up to schema 10 the axes are plain CAxis objects instead of the frame's own. The second one
    // gets colours that differ from the frame's, so that ArchivesOfEachSchema can see the loaded
    // frame take its axis colour, 3, from it.
    if (s <= 10) {
      CAxis first, second;
      second.m_nAxisColor = 3;
      second.m_nTextColor = 2;
      ar.WriteObject(&first);
      ar.WriteObject(&second);
    } else {
      ar.WriteObject(m_pXAxis.get());
      ar.WriteObject(m_pYAxis.get());
    }
    // Up to schema 12 the frame stores its own colours, and only 12 has a separate graph
    // background. Before it, the single background is expected to serve both, 9 and 9. From 13 on
    // no colour is written here and those of the base part count.
    if (s <= 12) {
      ar << static_cast<LONG>(m_nOldColours[0]);
      if (s == 12) ar << static_cast<LONG>(m_nOldColours[1]);
      ar << static_cast<LONG>(m_nOldColours[2]);
    }
    // The method, 2, exists from schema 10 and the resolution level, 1, from 14. Both values
    // differ from what the test expects when they are absent, 1 and -1, so a skipped read shows.
    if (s >= 10) ar << static_cast<LONG>(2);
    if (s >= 14) ar << static_cast<LONG>(1);
    if (s >= 2) model_archive::WriteZeros(ar, 64);
  }
};

// Keeps the check mark an update set.
struct TCheckRecorder : CCmdUI {
  // Stays -1 until SetCheck is called, so an update handler that does nothing is told apart from
  // one that clears the mark.
  int nCheck = -1;
  void SetCheck(int n) override { nCheck = n; }
};

}  // namespace

class FractalPlotTest : public FrequencyTest {
 protected:
  // The longer side becomes the longest wavelength, and more than one row selects the surface
  // formula. D must therefore lie between 1 and 2 for a profile and between 2 and 3 for a surface.
  CKXMatrix16* AddRelief(int nx, int ny, double D) {
    std::mt19937 rng(7);
    const double length = std::max(nx, ny);
    return AddSurface(nx, ny, [&](int i, int j) {
      return 400 * WeierstrassMandelbrot(i, j, D, ny > 1, rng, length);
    });
  }
  // Works on the studiable added last, so the relief must be added first. NewFrame has already
  // computed with the frame's initial method; a second computation is needed only when another one
  // is asked for.
  std::unique_ptr<CFractalPlotReserve> FrameWithMethod(int nMethod) {
    auto f = NewFrame<CFractalPlotReserve>(LastPosition());
    if (f->m_nMethod != nMethod) {
      f->m_nMethod = nMethod;
      f->InvalidateResults();
    }
    return f;
  }
};

// The tolerance of 0.1 covers the error of estimating a dimension from a finite number of points
// and scales.
TEST_F(FractalPlotTest, DimensionsOfReliefOfKnownDimension) {
  struct Case {
    const char* name;
    int nx, ny, method;
    double D;
  } cases[] = {{"profile, boxes", 4096, 1, 1, 1.5},
               {"profile, envelopes", 4096, 1, 2, 1.5},
               {"surface, boxes", 256, 256, 1, 2.5},
               {"surface, envelopes", 256, 256, 2, 2.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddRelief(c.nx, c.ny, c.D);
    auto f = FrameWithMethod(c.method);
    ASSERT_TRUE(f->m_pPoints);
    EXPECT_NEAR(c.D, f->m_dDimension, 0.1);
    EXPECT_TRUE(f->m_strMessage.IsEmpty());
  }
  // A ramp is a line: its dimension is one.
  AddProfile(1024, [](int i) { return 3.0 * i; });
  auto ramp = FrameWithMethod(1);
  EXPECT_NEAR(1.0, ramp->m_dDimension, 0.1);
}

TEST_F(FractalPlotTest, SizesAndMasksThatStopTheAnalysis) {
  struct Case {
    // The limit is 64 points in each direction of a surface: 100 x 63 is refused. A profile's
    // single row is not held to it.
    const char* name;
    int nx, ny;
    bool message;
  } cases[] = {{"63 points", 63, 1, true}, {"64 points", 64, 1, false}, {"63 rows", 100, 63, true},
               {"64 x 64", 64, 64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddSurface(c.nx, c.ny, [](int i, int j) { return 300 * std::sin(i * 0.7) + 200 * std::cos(j * 1.3 + i); });
    auto f = NewFrame<CFractalPlotReserve>(LastPosition());
    EXPECT_EQ(c.message ? LoadStringById(IDS_FRACTAL_NOT_ENOUGH_POINTS) : CString(), f->m_strMessage);
    // The message and the activatable flag must exclude each other: a frame that cannot be
    // analysed cannot be activated.
    EXPECT_EQ(!c.message, f->m_bActivatable != 0);
  }
  // Pins the wording through the resource number itself, so a renumbered or reworded string fails
  // here.
  EXPECT_EQ("The source studiable has not enough points", LoadStringById(1573).ToUtf8());
  // A mask whose cells are all measured: no message, but nothing computed.
  auto* s = AddRelief(128, 128, 2.5);
  // The surface keeps this very object, not a copy: the hole made further down through the same
  // pointer has to reach the surface's mask.
  auto* mask = new CMask(128, 128);
  mask->Fill(MASK_MEASURED);
  s->SetMask(mask);
  auto masked = NewFrame<CFractalPlotReserve>(LastPosition());
  EXPECT_TRUE(masked->m_strMessage.IsEmpty());
  EXPECT_FALSE(masked->m_pPoints);
  // -8888 is the marker for no value; every value must carry it when the analysis did not run.
  for (int v = 0; v < CFractalPlotReserve::VALUE_COUNT; ++v) EXPECT_EQ(-8888.0, masked->Value(v)) << v;
  // A hole in the mask: the message of non-measured points.
  mask->Cell(5, 5) = MASK_NOT_MEASURED;
  // A second frame is created because the first one looked at the mask before the hole was made.
  auto holed = NewFrame<CFractalPlotReserve>(LastPosition());
  EXPECT_EQ(LoadStringById(IDS_NMP_STUDY_UNUSABLE), holed->m_strMessage);
}

TEST_F(FractalPlotTest, ResolutionLevels) {
  struct Case {
    const char* name;
    // stored is the level the frame holds before InitReserve, with -1 for automatic. An expected
    // level of -2 is not a level: it tells the loop to work out the answer from the scale counts.
    int nx, stored, expected;
  } cases[] = {{"automatic, long", 8192, -1, 0}, {"automatic, short", 64, -1, 0}, {"kept", 8192, 2, 2},
               {"automatic, medium", 300, -1, -2}, {"too coarse stored", 300, 0, -2}, {"outside", 8192, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* p = AddProfile(c.nx, [](int i) { return 200 * std::sin(i * 0.37) + 90 * std::sin(i * 2.1); });
    // A bound frame is not yet initialised, which leaves room to set the stored level before
    // InitReserve settles it.
    auto f = BoundFrame<CFractalPlotReserve>(LastPosition(), CRect(20, 20, 420, 380));
    f->m_nIterations = c.stored;
    ASSERT_TRUE(f->InitReserve());
    int expected = c.expected;
    if (expected == -2) {
      // The coarsest level that gives at least 8 scales, 0 when none does.
      expected = 0;
      // The loop has no break on purpose: going down from 3, the last match wins. If levels 1, 2
      // and 3 reach 8 scales and 0 does not, the result is 1.
      for (int i = 3; i >= 0; --i)
        if (FractalScaleCount(p, CFractalPlotReserve::kReductions[i]) >= 8) expected = i;
    }
    EXPECT_EQ(expected, f->m_nIterations);
    // An automatic level above 0 must be the first that suffices, so the level just below it has
    // fewer than 8 scales. The stored 2 is exempt: it is kept although 0 would do for 8192 points.
    if (c.stored != 2 && f->m_nIterations > 0) EXPECT_LT(FractalScaleCount(p, CFractalPlotReserve::kReductions[f->m_nIterations - 1]), 8);
  }
  // Choosing the level already marked does not recompute; another one does.
  TMainWindowPresent main;
  AddRelief(4096, 1, 1.5);
  auto f = NewFrame<CFractalPlotReserve>(LastPosition());
  const CKXComplexMatrix* before = f->m_pPoints.get();
  // The pending command names the popup that the automatic command numbers belong to; the offset
  // from KX_FIRST_AUTO_COMMAND is the entry, here the level.
  f->m_nPendingFillInCommand = ID_FRACTAL_RESOLUTION;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + f->m_nIterations));
  EXPECT_EQ(before, f->m_pPoints.get());
  // Wraps from the last level to 0, so the pick differs from the current level and stays in range.
  const int next = (f->m_nIterations + 1) % CFractalPlotReserve::kLevelCount;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + next));
  EXPECT_EQ(next, f->m_nIterations);
  ASSERT_TRUE(f->m_pPoints);
  // The result holds one point per scale, so its width shows that the new reduction was really
  // used.
  EXPECT_EQ(FractalScaleCount(f->Studiable(), CFractalPlotReserve::kReductions[next]), f->m_pPoints->GetNx());
}

TEST_F(FractalPlotTest, FittedLinesAreClippedToTheGraph) {
  auto f = std::make_unique<CFractalPlotReserve>();
  // The axes hold plain values while the lines live in natural logarithms. These limits make the
  // graph span 0 to 4 in ln x and 0 to 2 in ln y.
  f->m_pXAxis->m_dMin = std::exp(0.0);
  f->m_pXAxis->m_dMax = std::exp(4.0);
  f->m_pYAxis->m_dMin = std::exp(0.0);
  f->m_pYAxis->m_dMax = std::exp(2.0);
  const CRect graph(100, 50, 500, 250);  // 100 pixels a unit of x, 100 of y
  struct Case {
    const char* name;
    double slope, intercept;
    POINT from, to;
  } cases[] = {{"inside", 0.25, 0.5, {100, 200}, {500, 100}},
               {"starts below", 1.0, -1.0, {200, 250}, {400, 50}},
               {"ends above", 0.5, 1.0, {100, 150}, {300, 50}},
               {"falling", -0.5, 2.0, {100, 50}, {500, 250}},
               {"half pixels round away from zero", 0.3, 0.5, {100, 200}, {500, 80}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    POINT a{}, b{};
    // A point maps to x = 100 + 100 ln x and y = 250 - 100 ln y. For slope 1 and intercept -1 the
    // line meets the bottom at ln x = 1, pixel (200, 250), and the top at ln x = 3, pixel (400,
    // 50).
    ASSERT_TRUE(f->RegressionLineEnds(c.slope, c.intercept, graph, a, b));
    EXPECT_EQ(c.from.x, a.x);
    EXPECT_EQ(c.from.y, a.y);
    EXPECT_EQ(c.to.x, b.x);
    EXPECT_EQ(c.to.y, b.y);
  }
  // Which fits are drawn: fit 1 with R² above 0.5; fit 2 also when the slopes differ by more than 10 %.
  struct Shown {
    double s1, r1, s2, r2;
    bool first, second;
  } shown[] = {{-1.5, 0.9, -1.2, 0.9, true, true},
               {-1.5, 0.4, -1.2, 0.9, false, true},
               {-1.5, 0.9, -1.4, 0.9, true, false},
               {-1.5, 0.9, -1.2, 0.5, true, false}};
  // Slopes -1.5 and -1.4 differ by about 7 %, so the second line is left out; -1.5 and -1.2 differ
  // by 20 %. An R² of exactly 0.5 does not count as above the limit. The second fit does not
  // depend on the first being shown.
  for (const Shown& s : shown) {
    f->m_dSlope1 = s.s1, f->m_dR2_1 = s.r1, f->m_dSlope2 = s.s2, f->m_dR2_2 = s.r2;
    EXPECT_EQ(s.first, f->ShowsFirstFit() != 0) << s.s2 << " " << s.r1;
    EXPECT_EQ(s.second, f->ShowsSecondFit() != 0) << s.s2 << " " << s.r2;
  }
}

TEST_F(FractalPlotTest, PublishedValuesAndTheirKeys) {
  struct Case {
    const char* name;
    int nx, ny;
    const char* suffix;
  } cases[] = {{"profile", 4096, 1, "(2D)"}, {"surface", 128, 128, "(3D)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddRelief(c.nx, c.ny, c.ny > 1 ? 2.5 : 1.5);
    auto f = NewFrame<CFractalPlotReserve>(LastPosition());
    f->RegisterResultTitle(ID_STUDIES_FRACTAL);
    const CResultHolder* d = Published(*f, u"Fractal dimension");
    ASSERT_TRUE(d);
    EXPECT_EQ(std::string("Fractal dimension: ") + c.suffix, d->m_strIdentifier.ToUtf8());
    // Compared exactly: the published number is the computed one, not the rounded text of the
    // list.
    EXPECT_EQ(f->m_dDimension, d->m_dValue);
    EXPECT_TRUE(d->m_strUnit.IsEmpty());
    // Hidden values are not published; shown ones are, under their own key.
    EXPECT_FALSE(Published(*f, u"Slope(1)"));
    // A change of visibility reaches the published values and the list only through
    // InvalidateResults below.
    f->m_Descriptors[CFractalPlotReserve::VALUE_SLOPE1]->m_bVisible = TRUE;
    f->m_Descriptors[CFractalPlotReserve::VALUE_DIMENSION]->m_bVisible = FALSE;
    f->InvalidateResults();
    EXPECT_FALSE(Published(*f, u"Fractal dimension"));
    const CResultHolder* s = Published(*f, u"Slope(1)");
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string("Slope(1): ") + c.suffix, s->m_strIdentifier.ToUtf8());
    EXPECT_EQ(f->m_dSlope1, s->m_dValue);
    // Hidden values take no row: with the dimension hidden, the slope moves up to row 0.
    EXPECT_EQ("Slope(1): ", f->m_pListText->GetCellText(0, 0).ToUtf8());
  }
  // No value shows as stars.
  AddProfile(63, [](int i) { return 10.0 * i; });
  auto small = NewFrame<CFractalPlotReserve>(LastPosition());
  EXPECT_EQ("*****", small->m_pListText->GetCellText(0, 1).ToUtf8());
}

TEST_F(FractalPlotTest, CommandsAndMenu) {
  TMainWindowPresent main;
  AddRelief(4096, 1, 1.5);
  auto f = NewFrame<CFractalPlotReserve>(LastPosition());
  struct Case {
    UINT id;
    // Consecutive rows select different methods, so each command has something to change.
    int method;
  } cases[] = {{ID_FRACTAL_ENVELOPES, 2}, {ID_FRACTAL_RELATIVE, 3}, {ID_FRACTAL_BOXES, 1}};
  for (const Case& c : cases) {
    EXPECT_TRUE(f->OnCommand(c.id));
    EXPECT_EQ(c.method, f->m_nMethod);
    // The three commands act as radio buttons: exactly the chosen one is checked, and the others
    // are explicitly cleared with 0.
    for (UINT id : {ID_FRACTAL_BOXES, ID_FRACTAL_ENVELOPES, ID_FRACTAL_RELATIVE}) {
      TCheckRecorder ui;
      ui.m_nID = id;
      f->OnUpdateCommandUI(&ui);
      EXPECT_EQ(id == c.id ? 1 : 0, ui.nCheck) << id;
    }
  }
  const BOOL lines = f->m_pXAxis->m_bGrid;
  EXPECT_TRUE(f->OnCommand(ID_STUDY_LINES));
  // One command switches the grids of both axes together, and both are held to the earlier state
  // of the X axis.
  EXPECT_EQ(!lines, f->m_pXAxis->m_bGrid);
  EXPECT_EQ(!lines, f->m_pYAxis->m_bGrid);
  ASSERT_TRUE(f->BuildContextMenu());
  CKXMenu& menu = *f->m_pMenu;
  EXPECT_GE(menu.FindPosition(ID_FRACTAL_BOXES), 0);
  EXPECT_GE(menu.FindPosition(ID_FRACTAL_ENVELOPES), 0);
  // The relative method answers its command and its check mark, as tested above, but the menu does
  // not offer it.
  EXPECT_LT(menu.FindPosition(ID_FRACTAL_RELATIVE), 0);
  EXPECT_LT(menu.FindPosition(41014), 0);
  CKXMenu* resolution = menu.GetSubMenuById(ID_FRACTAL_RESOLUTION);
  ASSERT_TRUE(resolution);
  EXPECT_EQ(4, resolution->GetMenuItemCount());
  CString text;
  // Entries stand in level order, so the last of the four is level 3.
  resolution->GetItemText(3, text, MF_BYPOSITION);
  EXPECT_EQ("Extra-fine", text.ToUtf8());
}

TEST_F(FractalPlotTest, PicturesOfThePlot) {
  struct Case {
    const char* name;
    int nx, method;
  } cases[] = {{"fractal_boxes.png", 4096, 1}, {"fractal_envelopes.png", 4096, 2},
               {"fractal_relative.png", 4096, 3}, {"fractal_not_enough_points.png", 63, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.nx >= 64) AddRelief(c.nx, 1, 1.5);
    else AddProfile(c.nx, [](int i) { return 5.0 * i; });
    auto f = FrameWithMethod(c.method);
    // The frame is given the size of the picture and recomputed before drawing, so that the graph
    // rectangle read afterwards matches the pixels.
    f->SetRect(CRect(0, 0, 460, 400));
    f->InvalidateResults();
    Picture pic(460, 400);
    f->DoDrawings(&pic.dc, 0, 0, 460, 400);
    pic.Save(c.name);
    const CRect graph = f->GetGraphRect(TRUE);
    // Counts pure black pixels one pixel inside the graph's border, so the border itself cannot
    // pass for content.
    int dark = 0;
    for (int y = graph.top + 1; y < graph.bottom - 1; ++y)
      for (int x = graph.left + 1; x < graph.right - 1; ++x)
        if (pic.At(x, y) == RGB(0, 0, 0)) ++dark;
    if (c.nx < 64) {
      EXPECT_GT(dark, 0);  // the message
      continue;
    }
    // The lines drawn only inside the graph: nothing black in the right margin beside the graph.
    for (int y = graph.top; y < graph.bottom; ++y)
      for (int x = graph.right + 2; x < 460; ++x) ASSERT_NE(RGB(0, 0, 0), pic.At(x, y)) << x << "," << y;
    if (f->ShowsFirstFit()) {
      POINT a{}, b{};
      ASSERT_TRUE(f->RegressionLineEnds(f->m_dSlope1, f->m_dIntercept1, graph, a, b));
      // The middle of the clipped line is sampled, away from its ends on the border. The 3 x 3
      // neighbourhood allows for one pixel of rounding between this midpoint and the drawn line.
      const POINT mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
      if (!graph.PtInRect(mid)) continue;
      int near = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (pic.At(mid.x + dx, mid.y + dy) == RGB(0, 0, 0)) ++near;
      EXPECT_GT(near, 0);
    }
  }
}

TEST_F(FractalPlotTest, ArchivesOfEachSchema) {
  AddRelief(4096, 1, 1.5);
  auto f = NewFrame<CFractalPlotReserve>(LastPosition());
  // Only the storage is tested, so the fields are set without recomputing.
  f->m_nMethod = 2;
  f->m_nIterations = 1;
  f->m_pXAxis->m_bGrid = FALSE;
  auto back = StoreLoadStore<CFractalPlotReserve>(*f);
  ASSERT_TRUE(back);
  EXPECT_EQ(2, back->m_nMethod);
  EXPECT_EQ(1, back->m_nIterations);
  EXPECT_TRUE(back->m_pXAxis->m_bLogScale);
  EXPECT_FALSE(back->m_pXAxis->m_bGrid);
  struct Case {
    UINT schema;
    int method, level, background, graphBackground, curve, axisColour;
  } cases[] = {{1, 1, -1, 9, 9, 30, 3},   {2, 1, -1, 9, 9, 30, 3},   {10, 2, -1, 9, 9, 30, 3},
               {11, 2, -1, 9, 9, 30, 0}, {12, 2, -1, 9, 12, 30, 0}, {13, 2, -1, 5, 6, 8, 0},
               {14, 2, 1, 5, 6, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    COldFractalPlot old;
    old.m_pDocument = m_doc.get();
    old.m_nOldSchema = c.schema;
    old.m_nAxisColor = 0;
    old.m_GraphBkColor = 6;
    // The layout comes from m_nOldSchema and the number the loader sees from WithSchema; here both
    // are the same.
    const Bytes bytes = WithSchema(Store(&old), c.schema);
    auto loaded = Load<CFractalPlotReserve>(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.method, loaded->m_nMethod);
    EXPECT_EQ(c.level, loaded->m_nIterations);
    EXPECT_EQ(c.background, loaded->m_BkColor);
    EXPECT_EQ(c.graphBackground, loaded->m_GraphBkColor);
    EXPECT_EQ(c.curve, loaded->m_CurveColor);
    EXPECT_EQ(c.axisColour, loaded->m_nAxisColor);
    // The colour must reach the axis object as well as the frame's own field.
    EXPECT_EQ(c.axisColour, loaded->m_pYAxis->m_nAxisColor);
    EXPECT_TRUE(loaded->m_pXAxis->m_bLogScale);
  }
  // A colour no popup offers, and an axis of the wrong class, are archive errors.
  COldFractalPlot bad;
  bad.m_pDocument = m_doc.get();
  bad.m_nOldSchema = 12;
  // Index 2 is the curve colour; the other two stay valid, so only 41 can cause the error.
  bad.m_nOldColours[2] = 41;
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(WithSchema(Store(&bad), 12)));
  // The curve colour is made valid again, leaving the axis class as the only cause of the next
  // error.
  bad.m_nOldColours[2] = 8;
  bad.m_nOldSchema = 10;
  // The bytes have the layout of schema 10, with plain CAxis objects, but claim to be 11, where
  // the frame's own axis classes are expected.
  EXPECT_EQ(CArchiveException::badClass, LoadCause(WithSchema(Store(&bad), 11)));
}
