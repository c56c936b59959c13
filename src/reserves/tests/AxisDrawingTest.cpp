#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "Axis.h"
#include "DC.h"
#include "GdiTestSupport.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "recorded_drawing.h"

namespace {

using recorded_drawing::Drawn;
using recorded_drawing::LabelValue;
using recorded_drawing::Placed;
using recorded_drawing::Record;
using recorded_drawing::Span;

const RECT kPlot{50, 40, 450, 240};
const RECT kClip{0, 0, 500, 300};


TEST(AxisDrawing, HorizontalLabelsEndWithTheUnit) {
  CAxis a;
  a.m_strUnit = u"mm";
  Drawn d = Record([&](CDC* dc) { a.DrawHorizontal(dc, &kPlot, &kClip, 1, 0.0); });
  ASSERT_FALSE(d.texts.empty());
  for (size_t i = 0; i + 1 < d.texts.size(); ++i) EXPECT_EQ(d.texts[i].Find(u"mm"), -1) << i;
  EXPECT_EQ(d.texts.back(), a.m_strLabels[d.texts.size() - 1] + u" mm");
  EXPECT_EQ(a.m_strLabels[0], FormatNumberWithPrefs(0));

  // a zero span: line and arrow, no graduation
  CAxis flat;
  flat.m_dMax = flat.m_dMin;
  d = Record([&](CDC* dc) { flat.DrawHorizontal(dc, &kPlot, &kClip, 3, 0.5); });
  EXPECT_TRUE(d.texts.empty());
  EXPECT_EQ(d.lines, 3);
  EXPECT_EQ(flat.m_nZoom, 3);  // kept as last drawn
  EXPECT_EQ(flat.m_dStartFraction, 0.5);
}

TEST(AxisDrawing, LineArrowAndTicksByGraduationIndex) {
  CAxis a;
  a.m_bLabels = FALSE;
  RgbCanvas c(500, 300);
  a.DrawHorizontal(&c.dc, &kPlot, &kClip, 1, 0.0);
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  // the line from the left edge to the extension's end (its last pixel left out), the arrow's head there
  EXPECT_EQ(c.At(50, 240), black);
  EXPECT_EQ(c.At(474, 240), black);
  EXPECT_EQ(c.At(475, 240), black);
  EXPECT_EQ(c.At(476, 240), white);
  EXPECT_EQ(c.At(49, 240), white);
  EXPECT_EQ(c.At(470, 238), black);  // upper stroke of the arrow
  // every 40 pixels a tick below the line: 7 at indices 0 and 10, 4 at 5, 3 elsewhere
  struct {
    int x, length;
  } ticks[] = {{50, 7}, {90, 3}, {250, 4}, {410, 3}, {450, 7}};
  for (const auto& t : ticks) {
    EXPECT_EQ(c.At(t.x, 240 + t.length - 1), black) << t.x;
    EXPECT_EQ(c.At(t.x, 240 + t.length), white) << t.x;
    EXPECT_EQ(c.At(t.x + 1, 241), white) << t.x;
  }
  EXPECT_EQ(c.At(70, 241), white);
}

TEST(AxisDrawing, VerticalAxesShowTheUnitAsTitle) {
  CAxis a;
  a.Reset(0);
  a.m_strUnit = u"µm";
  Drawn d = Record([&](CDC* dc) { a.DrawVertical(dc, &kPlot, &kClip, 1, 0.0); });
  ASSERT_FALSE(d.texts.empty());
  EXPECT_EQ(d.texts.front(), SubstituteMicroSign(u"µm"));
  for (size_t i = 1; i < d.texts.size(); ++i) EXPECT_EQ(d.texts[i].Find(u"m"), -1) << i;
}

TEST(AxisDrawing, LogAxisStartsAtOne) {
  CLogAxis a;
  a.m_dMin = 0;
  a.m_dMax = 1000;
  a.m_strUnit = u"Hz";
  Drawn d = Record([&](CDC* dc) { a.DrawHorizontal(dc, &kPlot, &kClip, 1, 0.0); });
  EXPECT_EQ(a.m_dMin, 1);
  ASSERT_FALSE(d.texts.empty());
  EXPECT_EQ(d.texts.front(), FormatNumberWithPrefs(1));
  EXPECT_NE(d.texts.back().Find(u" Hz"), -1);
}

TEST(AxisDrawing, RotaryLabelsInDegreesOrRadians) {
  const RECT r{50, 50, 250, 250};
  struct {
    const WCHAR* unit;
    const WCHAR* right_angle;
    size_t count;
    RECT rect;
  } cases[] = {{u"deg", u"90°", 8, r}, {u"°", u"90°", 8, r}, {u"rad", u"PI/2", 8, r}, {u"rad", u"PI/2", 4, {0, 0, 100, 100}}};
  for (const auto& c : cases) {
    CRotaryAxis a;
    a.m_strUnit = c.unit;
    Drawn d = Record([&](CDC* dc) { a.DrawRotary(dc, &c.rect, &kClip); });
    ASSERT_EQ(d.texts.size(), c.count) << CString(c.unit);
    EXPECT_EQ(d.texts[c.count == 8 ? 2 : 1], c.right_angle);
  }
}

// A fixed count whose range does not start on a multiple of its step (a histogram's 1 to 4 in
// ten classes: graduations 1.2 .. 4.2) ends its graduations with the range, in each direction; the
// last label in range carries the unit.
TEST(AxisDrawing, GraduationsEndWithTheRange) {
  const struct {
    int orientation;
    double lo, hi;
  } cases[] = {{1, 1, 4}, {3, 1, 4}, {0, 1, 4}, {2, 1, 4}, {1, -4.5, 4.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.lo);
    CAxis a;
    a.Reset(c.orientation);
    a.m_bArrow = a.m_bExtension = FALSE;
    a.m_bFixedCount = TRUE;
    a.m_nFixedIntervals = 10;
    a.m_dMin = c.lo;
    a.m_dMax = c.hi;
    a.m_strUnit = u"mm2";
    a.m_bGrid = TRUE;
    const bool horizontal = a.IsHorizontal();
    Drawn d = Record([&](CDC* dc) {
      if (horizontal) a.DrawHorizontal(dc, &kPlot, &kClip, 1, 0.0);
      else a.DrawVertical(dc, &kPlot, &kClip, 1, 0.0);
    });
    for (const POINT& p : d.lineEnds) {
      EXPECT_GE(p.x, kPlot.left - 7);
      EXPECT_LE(p.x, kPlot.right + 7);
      EXPECT_GE(p.y, kPlot.top);
      EXPECT_LE(p.y, kPlot.bottom + 7);
    }
    std::vector<double> values;
    for (const Placed& t : d.placed)
      if (t.s != u"mm2") values.push_back(LabelValue(t.s));
    ASSERT_GE(values.size(), 4u);
    for (double v : values) {
      EXPECT_GE(v, c.lo);
      EXPECT_LE(v, c.hi);
    }
    if (horizontal) {
      EXPECT_NE(d.texts.back().Find(u" mm2"), -1);
    }
  }
}

// Labels fall on round values whatever the number of graduations the plot must thin out: the gap
// between two labels is 1, 2 or 5 times a power of ten (not 6.7, 13.4, 20.1...).
TEST(AxisDrawing, LabelsStayRoundOnCrowdedAxes) {
  const struct {
    double lo, hi;
    int height;
  } cases[] = {{0, 99, 60}, {0, 30.2, 40}, {0, 0.0999, 60}, {-47, 52, 50}, {0, 9.9, 200}, {3, 97, 120}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " in " << c.height);
    CAxis a;
    a.Reset(0);
    a.m_dMin = c.lo;
    a.m_dMax = c.hi;
    const RECT plot{50, 40, 450, 40 + c.height};
    Drawn d = Record([&](CDC* dc) { a.DrawVertical(dc, &plot, &kClip, 1, 0.0); });
    std::vector<double> values;
    for (const Placed& t : d.placed)
      if (!t.s.IsEmpty() && (t.s[0] == u'-' || (t.s[0] >= u'0' && t.s[0] <= u'9'))) values.push_back(LabelValue(t.s));
    ASSERT_GE(values.size(), 2u);
    for (size_t i = 1; i < values.size(); ++i) {
      const double gap = std::fabs(values[i] - values[i - 1]);
      const double mantissa = gap / std::pow(10.0, std::floor(std::log10(gap) + 1e-9));
      EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 || std::fabs(mantissa - 5) < 1e-6)
          << values[i - 1] << " " << values[i];
      EXPECT_NEAR(values[i] / gap, std::round(values[i] / gap), 1e-6) << values[i];
    }
  }
}

// The last label and its unit stay whole inside the clip when the plot ends close to its edge,
// moved back against the edge; a label the moved text would cover is left out.
TEST(AxisDrawing, UnitTextStaysInsideTheClip) {
  const RECT nearRight{0, 0, 470, 300}, nearLeft{30, 0, 500, 300};
  const struct {
    const char* name;
    bool log;
    int orientation;
    double lo, hi;
    RECT clip;
  } cases[] = {{"rightwards", false, 1, 0, 12000, nearRight},
               {"leftwards", false, 3, 0, 12000, nearLeft},
               {"log", true, 1, 1, 1100, nearRight},
               {"histogram", false, 1, 1, 4, RECT{0, 0, 452, 300}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CAxis> a(c.log ? new CLogAxis : new CAxis);
    a->Reset(c.orientation);
    a->m_bArrow = a->m_bExtension = FALSE;
    a->m_bFixedCount = c.hi == 4;
    a->m_nFixedIntervals = 10;
    a->m_dMin = c.lo;
    a->m_dMax = c.hi;
    a->m_strUnit = u"µm2";
    Drawn d = Record([&](CDC* dc) { a->DrawHorizontal(dc, &kPlot, &c.clip, 1, 0.0); });
    ASSERT_FALSE(d.placed.empty());
    const Placed& last = d.placed.back();
    ASSERT_NE(last.s.Find(SubstituteMicroSign(u"µm2")), -1) << CStringA(last.s).GetString();
    const auto [left, right] = Span(last);
    EXPECT_GE(left, c.clip.left);
    EXPECT_LE(right, c.clip.right - 1);
    for (size_t i = 0; i + 1 < d.placed.size(); ++i) {
      const auto [l, r] = Span(d.placed[i]);
      EXPECT_TRUE(r <= left || l >= right) << CStringA(d.placed[i].s).GetString();
    }
  }
}

// Across zero a fixed count formats one label fewer; the last graduation shows its own value,
// never the text an earlier drawing left.
TEST(AxisDrawing, LastLabelAcrossZeroIsItsOwnValue) {
  CAxis a;
  a.m_bFixedCount = TRUE;
  a.m_nFixedIntervals = 2;
  a.m_dMin = -1;
  a.m_dMax = 1;
  a.m_strUnit = u"mm";
  a.m_strLabels[2] = u"old";
  Drawn d = Record([&](CDC* dc) { a.DrawHorizontal(dc, &kPlot, &kClip, 1, 0.0); });
  ASSERT_EQ(d.texts.size(), 3u);
  EXPECT_EQ(d.texts.back(), FormatNumberWithPrefs(1) + u" mm");
  EXPECT_EQ(a.m_strLabels[2], u"old");
}

}  // namespace

namespace {

// Tick and extension lengths come from documents: any int, on plots as far out as a document reaches
// (or to the edge of int). Each length moves what it places one way, away from the plot: everything
// drawn then stays on the plot's side of zero, its sums held to int, never wrapped to the other side
// (a document with a tick of 2^31 - 1 overflowed on painting).
TEST(AxisDrawing, ExtremeLengthsAndEdgesStayOnThePlotsSide) {
  const int far = 0x7FFFFFFF / 4;
  struct Case {
    const char* what;
    bool bHorizontal, bLog;
    int nDirection;  // +1: extension rightwards or downwards, labels below or right; -1: the other way
    int nLength;     // every tick and the extension
    int nEdge;       // the plot's far corner from zero (its side the sign of direction times length)
  } cases[] = {
      {"horizontal, INT_MAX outwards", true, false, 1, INT_MAX, far},
      {"horizontal, INT_MIN outwards", true, false, 1, INT_MIN, far},
      {"horizontal the other way, INT_MAX", true, false, -1, INT_MAX, far},
      {"horizontal the other way, INT_MIN", true, false, -1, INT_MIN, far},
      {"vertical, INT_MAX outwards", false, false, 1, INT_MAX, far},
      {"vertical, INT_MIN outwards", false, false, 1, INT_MIN, far},
      {"vertical the other way, INT_MAX", false, false, -1, INT_MAX, far},
      {"vertical the other way, INT_MIN", false, false, -1, INT_MIN, far},
      {"log horizontal, INT_MAX", true, true, 1, INT_MAX, far},
      {"log vertical the other way, INT_MIN", false, true, -1, INT_MIN, far},
      {"horizontal at the edge of int", true, false, 1, INT_MAX, INT_MAX - 1},
      {"vertical at the edge of int", false, false, -1, INT_MAX, INT_MAX - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int side = (c.nLength > 0 ? 1 : -1) * c.nDirection;
    const int e = side * c.nEdge;
    const RECT plot = side > 0 ? RECT{e - 400, e - 200, e, e} : RECT{e, e, e + 400, e + 200};
    std::unique_ptr<CAxis> a = c.bLog ? std::make_unique<CLogAxis>() : std::make_unique<CAxis>();
    if (c.bHorizontal) {
      a->Reset(c.nDirection > 0 ? 1 : 3);
      a->m_nPosition = a->m_nLabelSide = c.nDirection > 0 ? 2 : 0;
    } else {
      a->Reset(c.nDirection > 0 ? 2 : 0);
      a->m_nPosition = a->m_nLabelSide = c.nDirection > 0 ? 1 : 3;
    }
    a->m_bArrow = FALSE;  // its strokes go both ways
    a->m_bGrid = TRUE;
    a->m_dMin = 1;
    a->m_dMax = 1000;
    a->m_strUnit = u"mm";
    a->m_nExtensionLength = a->m_nMajorTickLength = a->m_nMiddleTickLength = a->m_nMinorTickLength = c.nLength;
    Drawn d = Record([&](CDC* dc) {
      if (c.bHorizontal)
        a->DrawHorizontal(dc, &plot, &plot, 1, 0.0);
      else
        a->DrawVertical(dc, &plot, &plot, 1, 0.0);
    });
    ASSERT_GT(d.lines, 0);
    for (const POINT& p : d.lineEnds) {
      EXPECT_GE(static_cast<long long>(p.x) * side, 0) << p.x << ", " << p.y;
      EXPECT_GE(static_cast<long long>(p.y) * side, 0) << p.x << ", " << p.y;
    }
    for (const Placed& t : d.placed) {
      EXPECT_GE(static_cast<long long>(t.x) * side, 0) << t.s.ToUtf8() << " at " << t.x << ", " << t.y;
      EXPECT_GE(static_cast<long long>(t.y) * side, 0) << t.s.ToUtf8() << " at " << t.x << ", " << t.y;
    }
  }
}

}  // namespace
