// The chart functions drawn into a white bitmap: which pixels each one sets, and that empty classes,
// ranges or windows draw nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Axis.h"
#include "ChartDrawing.h"
#include "CurveDescriptor.h"
#include "GdiTestSupport.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "Motifs.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"

namespace charts_test {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// The colour a standard index paints (without the palette-relative flag).
COLORREF Ink(int n) { return GetStandardColor(n) & 0x00FFFFFF; }

// A profile of the given samples, one Z step per length unit, one X step per length unit.
std::unique_ptr<CKXMatrix16> Profile(const std::vector<LONG>& v, double dXStep = 1.0) {
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(v.size()), 1);
  for (size_t i = 0; i < v.size(); ++i) m->At(static_cast<int>(i), 0) = v[i];
  m->RecomputeZRange();
  m->m_dZStep = 1;
  m->m_dZRatio = 1;
  m->m_strZLengthUnit = u"µm";
  m->m_dXStep = dXStep;
  m->m_dXRatio = 1;
  return m;
}

void MarkNonMeasured(CKXMatrix16& m, std::initializer_list<int> points) {
  m.NewMask();
  m.GetMask()->Fill(MASK_MEASURED);
  for (int i : points) m.GetMask()->Cell(i, 0) = MASK_NOT_MEASURED;
}

// A user range from lo to hi, heights.
CZAxisDisplayPrefs Range(double lo, double hi, int nType = 0) {
  CZAxisDisplayPrefs p;
  p.m_nRangeMode = 1;
  p.m_nDisplayType = nType;
  p.m_dUserMin = lo;
  p.m_dUserMax = hi;
  p.m_dDataMin = lo;
  p.m_dDataMax = hi;
  p.m_strUnit = u"µm";
  return p;
}

struct Canvas : RgbCanvas {
  int w, h;
  Canvas(int width = 60, int height = 60) : RgbCanvas(width, height), w(width), h(height) {}
  int Count(COLORREF c) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += At(x, y) == c;
    return n;
  }
  int Inked() { return w * h - Count(kWhite); }
  // first and last column of colour c on row y (-1, -1 when none)
  std::pair<int, int> Span(int y, COLORREF c) {
    int a = -1, b = -1;
    for (int x = 0; x < w; ++x)
      if (At(x, y) == c) {
        if (a < 0) a = x;
        b = x;
      }
    return {a, b};
  }
};

CCurveDescriptor Symbol(int nKind, int nSize = 5, int nColor = 10) {
  CCurveDescriptor d;
  d.m_nSymbolKind = nKind;
  d.m_nSymbolSize = nSize;
  d.m_nColor = nColor;
  d.m_bSymbols = 1;
  return d;
}

TEST(ChartDrawing, PointSymbolShapes) {
  struct Case {
    int kind;
    int pixels;         // inked pixels for size 5 at (20, 30)
    POINT mustBe;       // one of them
  } cases[] = {
      {1, 9, {20, 28}},   // upright cross, arms of 2 each side
      {2, 9, {18, 28}},   // diagonal cross
      {4, 16, {18, 32}},  // square outline of side 5
      {6, 8, {18, 30}},   // diamond
      {8, 0, {20, 30}},   // unknown kinds draw nothing
  };
  const COLORREF c = Ink(10);
  for (const Case& k : cases) {
    Canvas cv;
    DrawPointSymbol(30, 20, &cv.dc, Symbol(k.kind));
    EXPECT_EQ(cv.Inked(), k.pixels) << "kind " << k.kind;
    if (k.pixels) {
      EXPECT_EQ(cv.At(k.mustBe.x, k.mustBe.y), c) << "kind " << k.kind;
    }
    EXPECT_EQ(cv.Count(c), k.pixels) << "kind " << k.kind << " is drawn in the descriptor's colour";
  }
}

TEST(ChartDrawing, ScatterPointsSkipNonMeasuredPairsAndMismatchedProfiles) {
  auto x = Profile({0, 5, 10, 10});
  auto y = Profile({0, 10, 10, 0});
  MarkNonMeasured(*y, {2});
  const CZAxisDisplayPrefs px = Range(0, 10), py = Range(0, 10);
  const CCurveDescriptor dot = Symbol(1, 1);  // a one-pixel cross
  const RECT r{10, 10, 50, 50};
  {
    Canvas cv;
    DrawScatterPoints(&cv.dc, &px, &py, dot, &r, y.get(), x.get());
    const COLORREF c = Ink(10);
    EXPECT_EQ(cv.At(10, 50), c);  // (0, 0)
    EXPECT_EQ(cv.At(30, 10), c);  // (5, 10)
    EXPECT_EQ(cv.At(50, 50), c);  // (10, 0)
    EXPECT_EQ(cv.At(50, 10), kWhite) << "the pair at a non-measured point is left out";
    EXPECT_EQ(cv.Inked(), 3);
  }
  auto shorter = Profile({0, 5, 10});
  const CZAxisDisplayPrefs flat = Range(4, 4);
  struct Case {
    const CKXMatrix16* xs;
    const CZAxisDisplayPrefs* xp;
  } empty[] = {{shorter.get(), &px}, {x.get(), &flat}};
  for (const Case& k : empty) {
    Canvas cv;
    DrawScatterPoints(&cv.dc, k.xp, &py, dot, &r, y.get(), k.xs);
    EXPECT_EQ(cv.Inked(), 0);
  }
}

TEST(ChartDrawing, SpectrumBarsInOneColourIgnoreTheMask) {
  auto m = Profile({10, 20, 30, 40});
  MarkNonMeasured(*m, {1});
  const CZAxisDisplayPrefs p = Range(0, 40);
  Canvas cv;
  const RECT r{0, 0, 39, 39};
  DrawSpectrumBarsOneColour(&cv.dc, 11, TRUE, 1, &r, 0.0, &p, m.get());
  const COLORREF c = Ink(11);
  EXPECT_GT(cv.Count(c), 0);
  EXPECT_EQ(cv.Count(c), cv.Inked()) << "one colour, the non-measured sample included";
}

TEST(ChartDrawing, HistogramBars) {
  struct Case {
    std::vector<LONG> counts;
    int classes;
    double range;  // 0: scaled to the largest total
    double largest;
    int bar0Top, bar3Top;  // top row of the first and fourth bar; -1 when nothing is drawn
  } cases[] = {
      {{1, 2, 3, 4}, 4, 0, 4, 30, 0},            // full scale = 4: 40 px high, 10 per count
      {{1, 2, 3, 4}, 4, 8, 4, 35, 20},           // a display range of 8 sets the scale
      {{1, 1, 2, 2, 3, 3, 4, 4}, 4, 0, 8, 30, 0},  // two samples a class, bars still side by side
      {{1, 2, 3, 4}, 0, 0, 0, -1, -1},           // no class
      {{0, 0, 0, 0}, 4, 0, 0, -1, -1},           // nothing counted
  };
  const COLORREF c = Ink(12);
  for (const Case& k : cases) {
    auto m = Profile(k.counts);
    const CZAxisDisplayPrefs p = Range(0, k.range);
    Canvas cv;
    const RECT r{0, 0, 39, 39};
    double largest = -1;
    DrawHistogramBars(largest, m.get(), &cv.dc, k.classes, 12, &p, &r);
    EXPECT_EQ(largest, k.largest);
    if (k.bar0Top < 0) {
      EXPECT_EQ(cv.Inked(), 0);
      continue;
    }
    auto top = [&](int x) {
      for (int y = 0; y < 40; ++y)
        if (cv.At(x, y) != kWhite) return y;
      return -1;
    };
    EXPECT_EQ(top(5), k.bar0Top);
    EXPECT_EQ(top(35), k.bar3Top);
    EXPECT_EQ(cv.At(5, 37), c) << "filled with the colour";
    EXPECT_EQ(cv.At(10, 37), RGB(0, 0, 0)) << "the second bar starts at W / a";
    EXPECT_EQ(cv.At(39, 37), RGB(0, 0, 0)) << "the last bar ends at the right edge";
  }
}

TEST(ChartDrawing, BearingHistogramClassBars) {
  struct Case {
    std::vector<LONG> samples;
    int classes;
    double range;
    double largest;
    int inkedRows;  // rows with ink in column 1; -1 when nothing is drawn
  } cases[] = {
      {{4, 4, 2, 2}, 2, 5, 4, 21},     // classes of two samples: rows 0-20, then a bar of width 0
      {{4, 4, 2, 2, 0}, 2, 6, 9, 39},  // the third sample split half and half: 4 + 4 + 1, 1 + 2 + 0
      {{4, 4, 2, 2}, 0, 5, 0, -1},     // no class
      {{4, 4, 2, 2}, 2, 1, 4, -1},     // a display range of one step: v = 1
      {{0, 0, 0, 0}, 2, 5, 0, -1},     // flat: every class value 0
  };
  for (const Case& k : cases) {
    auto m = Profile(k.samples);
    const CZAxisDisplayPrefs p = Range(0, k.range, 1);
    Canvas cv;
    const RECT r{0, 0, 39, 39};
    double largest = -1;
    DrawBearingHistogram(m.get(), &cv.dc, k.classes, 13, &p, largest, &r);
    EXPECT_EQ(largest, k.largest);
    if (k.inkedRows < 0) {
      EXPECT_EQ(cv.Inked(), 0);
      continue;
    }
    int rows = 0;
    for (int y = 0; y < 40; ++y) rows += cv.At(1, y) != kWhite;
    EXPECT_EQ(rows, k.inkedRows);
    EXPECT_EQ(cv.Span(2, Ink(13)).first, 1) << "bars start at the left edge";
  }
}

TEST(ChartDrawing, ProfileCurveFollowsTheAxisOrientation) {
  auto m = Profile({0, 10, 20, 30, 40});
  const CZAxisDisplayPrefs p = Range(0, 5);
  CAxis down, up;
  down.m_nOrientation = 1;
  up.m_nOrientation = 0;
  const RECT r{0, 0, 40, 40};
  Canvas a, b;
  DrawProfileCurve(m.get(), &a.dc, 10, &p, down, &r);
  DrawProfileCurve(m.get(), &b.dc, 10, &p, up, &r);
  const COLORREF c = Ink(10);
  EXPECT_EQ(a.At(0, 0), c) << "the first sample at the top left";
  EXPECT_EQ(b.At(0, 40), c) << "upwards: the first sample at the bottom left";
  EXPECT_EQ(b.At(0, 0), kWhite);
}

TEST(ChartDrawing, RosaceCurve) {
  // radius 10 at 0, 90, 180 and 270 degrees
  auto m = Profile({10, 10, 10, 10, 10, 0}, 90.0);
  const CZAxisDisplayPrefs p = Range(0, 10);
  const COLORREF c = Ink(10);
  struct Case {
    BOOL half;
    POINT spoke, quarter;  // on the radius back to the centre (90 to 180 degrees on a half plane, whose bottom row is clipped); 0 to 90 degrees
  } cases[] = {{FALSE, {30, 19}, {29, 9}}, {TRUE, {9, 19}, {29, 19}}};
  for (const Case& k : cases) {
    Canvas cv;
    const RECT r{0, 0, 39, 39};  // centre (19, 19), 2 px a unit (4 down on a half plane)
    DrawRosaceCurve(10, &p, k.half, &r, &cv.dc, m.get());
    EXPECT_EQ(cv.At(k.spoke.x, k.spoke.y), c) << "half " << k.half;
    EXPECT_EQ(cv.At(k.quarter.x, k.quarter.y), c) << "half " << k.half;
  }
}

TEST(ChartDrawing, MotifOutlinesWithinTheWidthLimits) {
  // peaks at 0, 4 and 12, valleys at 2 and 8: motifs 4 and 8 samples wide
  auto m = Profile(std::vector<LONG>(13, 0));
  m->At(0, 0) = 20;
  m->RecomputeZRange();
  CMotifs motifs;
  motifs.InitCodes(13);
  for (int i : {0, 4, 12}) motifs.SetCode(i, MOTIF_PEAK);
  for (int i : {2, 8}) motifs.SetCode(i, MOTIF_VALLEY);
  auto levels = Profile({20, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0, 12});
  const CZAxisDisplayPrefs p = Range(0, 20);
  struct Case {
    int shortLimit, lengthLimit;
    bool first, second;
  } cases[] = {{0, 20, true, true}, {4, 20, false, true}, {0, 7, true, false}};
  const COLORREF c = Ink(10);
  for (const Case& k : cases) {
    motifs.m_nShortLimit = k.shortLimit;
    motifs.m_nLengthLimit = k.lengthLimit;
    Canvas cv(61, 41);
    const RECT r{0, 0, 59, 40};  // 5 px a sample, 2 px a level
    DrawMotifOutlines(&cv.dc, m.get(), 10, &p, &motifs, levels.get(), &r);
    EXPECT_EQ(cv.At(10, 40) == c, k.first) << k.shortLimit << " " << k.lengthLimit;  // floor of the first
    EXPECT_EQ(cv.At(40, 32) == c, k.second) << k.shortLimit << " " << k.lengthLimit;  // floor at level 4
  }
}

TEST(ChartDrawing, FractalPoints) {
  const COLORREF c = Ink(10);
  {
    Canvas cv;
    const RECT r{10, 10, 50, 50};
    DrawFractalPoints(&cv.dc, {{1.f, 1.f}, {2.f, 3.f}}, 10, &r);
    EXPECT_EQ(cv.Span(50, c), std::make_pair(8, 12)) << "a 5-pixel square on the first point";
    EXPECT_EQ(cv.Span(10, c), std::make_pair(48, 52));
    EXPECT_EQ(cv.At(30, 30), c) << "joined by a dotted line";
  }
  std::vector<std::vector<std::pair<float, float>>> empty = {{}, {{1.f, 1.f}}, {{1.f, 1.f}, {1.f, 2.f}}};
  for (const auto& pts : empty) {
    Canvas cv;
    const RECT r{10, 10, 50, 50};
    DrawFractalPoints(&cv.dc, pts, 10, &r);
    EXPECT_EQ(cv.Inked(), 0) << pts.size();
  }
}

}  // namespace charts_test
