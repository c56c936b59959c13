// The bearing-ratio frame's curves against closed forms, its drawing at 96 dpi (bars, filling,
// display modes) and its text exports.
#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DC.h"
#include "KXDocument.h"
#include "Mask.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace {

using AbbottCurveTest = SurfaceStudyTest;

TEST_F(AbbottCurveTest, CurvesFollowClosedForms) {
  // A ramp: the material ratio grows linearly with the depth.
  AddSurface(1001, 3, [](int i, int) { return 10.0 * i; });
  auto ramp = NewFrame<CAbbottReserve>(LastPosition());
  ASSERT_TRUE(ramp->m_pAbbottCurve);
  for (int i = 0; i <= 1000; i += 50) EXPECT_NEAR(ramp->m_pAbbottCurve->At(i, 0) / 10.0, i / 10.0, 0.15) << i;
  // A sine: Mr(c) = acos(1 - 2c / Rt) / pi, within one class.
  const int n = 20000;
  AddSurface(n, 1, [&](int i, int) { return 100000.0 * std::sin(2 * M_PI * i / n); });
  auto sine = NewFrame<CAbbottReserve>(LastPosition());
  ASSERT_TRUE(sine->m_pAbbottCurve);
  for (int c = 0; c <= 1000; c += 25) {
    const double expected = 100.0 * std::acos(1.0 - 2.0 * c / 1000.0) / M_PI;
    const double lo = 100.0 * std::acos(1.0 - 2.0 * std::max(c - 1, 0) / 1000.0) / M_PI;
    const double hi = 100.0 * std::acos(1.0 - 2.0 * std::min(c + 1, 1000) / 1000.0) / M_PI;
    const double got = sine->m_pAbbottCurve->At(c, 0) / 10.0;
    EXPECT_GE(got, lo - 0.1) << c << " expected " << expected;
    EXPECT_LE(got, hi + 0.1) << c << " expected " << expected;
  }
}

TEST_F(AbbottCurveTest, NonMeasuredPointsAreNotCounted) {
  // Half of the surface is not measured and sits at the top: counted, it would give 50 % at once.
  CKXMatrix16* m = AddSurface(200, 10, [](int i, int) { return i < 100 ? 1000.0 * i : 99000.0; });
  m->NewMask();
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 200; ++i) m->GetMask()->Cell(i, j) = i < 100 ? MASK_MEASURED : MASK_NOT_MEASURED;
  auto f = NewFrame<CAbbottReserve>(LastPosition());
  ASSERT_TRUE(f->m_pAbbottCurve);
  EXPECT_LE(f->m_pAbbottCurve->At(0, 0), 10);
  EXPECT_EQ(1000, f->m_pAbbottCurve->At(1000, 0));
}

TEST_F(AbbottCurveTest, FlatStudiableHasNoCurveAndExportsNothing) {
  AddSurface(20, 20, [](int, int) { return 5.0; });
  auto f = NewFrame<CAbbottReserve>(LastPosition());
  EXPECT_FALSE(f->m_pAbbottCurve);
  EXPECT_FALSE(f->m_pDistribution);
  const std::string path = (m_root / "flat.txt").string();
  EXPECT_FALSE(f->WriteCurveData(TRUE, CString::FromUtf8(path.c_str())));
  EXPECT_FALSE(std::filesystem::exists(path));
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(AbbottCurveTest, ExportsGroupFiftyClassesAndLeaveTheLastOut) {
  // Twenty bars over 1001 classes: groups of 50, class 1000 left out.
  AddSurface(1001, 1, [](int i, int) { return 1000.0 * i; });
  auto f = NewFrame<CAbbottReserve>(LastPosition());
  auto curve = f->GroupForExport(TRUE);
  auto dist = f->GroupForExport(FALSE);
  ASSERT_TRUE(curve && dist);
  long long sum = 0;
  for (int i = 0; i < 50; ++i) sum += f->m_pAbbottCurve->At(950 + i, 0);
  EXPECT_EQ(sum / 50, curve->At(19, 0));
  sum = 0;
  for (int i = 0; i < 50; ++i) sum += f->m_pDistribution->At(50 + i, 0);
  EXPECT_EQ(sum, dist->At(1, 0));
  const auto path = m_root / "Abbott.txt";
  ASSERT_TRUE(f->WriteCurveData(TRUE, CString::FromUtf8(path.c_str())));
  const std::string text = ReadFile(path);
  // X: the depth of the bar's top in the height unit, Z: percent; the C locale's point.
  std::ostringstream expected;
  expected << "µm\t%\n";
  for (int k = 0; k < 20; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%f\t%f\n", k * 50.0, curve->At(k, 0) * 0.1);
    expected << line;
  }
  EXPECT_EQ(expected.str(), text);
}

// ---- drawing ----

const CRect kFrame(20, 20, 420, 380);

// A standard colour as the picture holds it (without the palette-relative flag).
COLORREF Rgb(int nIndex) { return GetStandardColor(nIndex) & 0xFFFFFF; }

CRect GraphOf(const CAbbottReserve& f) {
  CRect graph;
  f.GetLayoutRect(&graph, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom, CMetrologyReserve::LAYOUT_FRAME,
                  CMetrologyReserve::LAYOUT_GRAPH, TRUE);
  return graph;
}

TEST_F(AbbottCurveTest, BarsTakeTheirShareOfSplitClasses) {
  // One point at each end and 98 in class 50, which the first two bars share 0.05 / 0.95.
  AddSurface(100, 1, [](int i, int) { return i == 0 ? 100000.0 : i == 1 ? 0.0 : 100000.0 - 5000.0; });
  auto f = NewFrame<CAbbottReserve>(LastPosition(), kFrame);
  ASSERT_TRUE(f->m_pDistribution);
  ASSERT_EQ(9800, f->m_pDistribution->At(50, 0));
  f->m_bBars = TRUE;
  f->m_bAbbott = FALSE;
  Picture pic;
  f->DoDrawings(&pic.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  pic.Save("abbott_split_bars.png");
  const CRect graph = GraphOf(*f);
  const double hs = (graph.right - graph.left + 1) / 9310.0;
  const COLORREF bar = Rgb(f->m_BarsColor), black = RGB(0, 0, 0);
  const double H = graph.bottom - graph.top + 1;
  // The right edge of a bar: the last outline pixel of its middle row.
  auto rightEdge = [&](int k) {
    const int y = graph.top + static_cast<int>((k + 0.5) * H / 20);
    int x = graph.left + 1;
    while (x <= graph.right && (pic.At(x + 1, y) == bar || pic.At(x + 1, y) == black)) ++x;
    return x;
  };
  EXPECT_EQ(graph.left + std::lround(590 * hs), rightEdge(0));
  EXPECT_EQ(graph.left + std::lround(9310 * hs), rightEdge(1));
  EXPECT_EQ(graph.left + std::lround(100 * hs), rightEdge(19));
}

TEST_F(AbbottCurveTest, FillingLiesBetweenHeightAxisAndCurve) {
  AddSurface(1001, 1, [](int i, int) { return 1000.0 * i; });
  auto f = NewFrame<CAbbottReserve>(LastPosition(), kFrame);
  f->m_bBars = FALSE;
  f->m_nFillColor = 29;
  Picture pic;
  f->DoDrawings(&pic.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
  pic.Save("abbott_filled.png");
  const CRect graph = GraphOf(*f);
  const COLORREF fill = Rgb(29);
  // The ramp's curve is the diagonal from the top left to the bottom right (depths downwards).
  for (double t : {0.25, 0.5, 0.75}) {
    const int y = graph.top + static_cast<int>(t * (graph.bottom - graph.top));
    const int xCurve = graph.left + static_cast<int>(t * (graph.right - graph.left));
    EXPECT_EQ(fill, pic.At(graph.left + 3, y)) << t;
    EXPECT_EQ(fill, pic.At(xCurve - 4, y)) << t;
    EXPECT_NE(fill, pic.At(xCurve + 4, y)) << t;
  }
}

TEST_F(AbbottCurveTest, DisplayModesPictures) {
  AddSurface(300, 200, [](int i, int j) { return 20000.0 * std::sin(i / 15.0) * std::cos(j / 23.0) + 30.0 * i; });
  const struct {
    const char* name;
    BOOL bars, curve;
    int fill, orientation;
  } cases[] = {{"both_depths", TRUE, TRUE, 7, 1}, {"bars_heights", TRUE, FALSE, 7, 0},
               {"curve_filled_depths", FALSE, TRUE, 29, 1}, {"curve_heights", FALSE, TRUE, 7, 0}};
  for (const auto& c : cases) {
    auto f = NewFrame<CAbbottReserve>(LastPosition(), kFrame);
    f->m_bBars = c.bars;
    f->m_bAbbott = c.curve;
    f->m_nFillColor = c.fill;
    f->m_pZDisplay->m_nDisplayType = c.orientation;
    f->UpdateAxes();
    Picture pic;
    f->DoDrawings(&pic.dc, kFrame.left, kFrame.top, kFrame.right, kFrame.bottom);
    pic.Save(std::string("abbott_") + c.name + ".png");
    // The curve's colour shows exactly when the curve does.
    bool red = false;
    for (int y = 0; y < pic.img.height() && !red; ++y)
      for (int x = 0; x < pic.img.width() && !red; ++x) red = pic.At(x, y) == Rgb(f->m_CurveColor);
    EXPECT_EQ(static_cast<bool>(c.curve), red) << c.name;
  }
}

}  // namespace
}  // namespace surface_test

namespace surface_test {
namespace {

// With a user locale whose decimal separator is a comma, both files write it in their numbers.
TEST_F(AbbottCurveTest, ExportsWithACommaLocale) {
  const auto locales = m_root / "locales";
  std::filesystem::create_directories(locales);
  const std::string make = "localedef -i fr_FR -f UTF-8 '" + (locales / "fr_FR.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no locale compiler here";
  setenv("LOCPATH", locales.c_str(), 1);
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  AddSurface(1001, 1, [](int i, int) { return 1000.0 * i; });
  auto f = NewFrame<CAbbottReserve>(LastPosition());
  const auto curvePath = m_root / "Abbott.txt", distributionPath = m_root / "Distribution.txt";
  const BOOL wrote = f->WriteCurveData(TRUE, CString::FromUtf8(curvePath.c_str())) &&
                     f->WriteCurveData(FALSE, CString::FromUtf8(distributionPath.c_str()));
  unsetenv("LC_ALL");
  unsetenv("LOCPATH");
  ASSERT_TRUE(wrote);
  auto expected = [&](BOOL bCurve, double dStep) {
    auto grouped = f->GroupForExport(bCurve);
    std::string text = "µm\t%\n";
    for (int k = 0; k < 20; ++k) {
      char line[64];
      std::snprintf(line, sizeof line, "%f\t%f\n", k * 50.0, grouped->At(k, 0) * dStep);
      text += line;
    }
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
  };
  EXPECT_EQ(expected(TRUE, 0.1), ReadFile(curvePath));
  EXPECT_EQ(expected(FALSE, 0.01), ReadFile(distributionPath));
}

}  // namespace
}  // namespace surface_test
