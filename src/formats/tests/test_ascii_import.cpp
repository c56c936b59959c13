/*
 * Checks how plain text files of numbers become height matrices: profiles, height grids, XYZ scans
 * and XYZ point clouds. Most tests write a short text into the fixture's temporary folder, load it
 * under a stated layout number and compare point counts, steps, masks and heights in mm. Two tests
 * start from a matrix instead, export it and read it back, once with the layout stated and once
 * with it left to detection. A null result stands for a refused file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "AsciiImport.h"
#include "ComputationContext.h"
#include "Cloud.h"
#include "Exporters.h"
#include "FormatsTestHelpers.h"
#include "Units.h"
#include "XyzFile.h"

using namespace ftest;

namespace {

class AsciiImportTest : public TempFolderTest {
 protected:
  // Overwrites the layout number and the Z unit in its own copy of the options, so a Z unit set by
  // the caller is lost while separators and lengths pass through. The result owns the matrix and
  // is null when the reader refuses the text.
  std::unique_ptr<CKXMatrix16> Load(const std::string& name, const std::string& text, int organisation,
                                    TAsciiImportOptions o = TAsciiImportOptions()) {
    o.nOrganisation = organisation;
    o.strZUnit = u"µm";
    return std::unique_ptr<CKXMatrix16>(LoadGenericAsciiFileWithOptions(WriteText(name, text), o, nullptr));
  }
};

double Mm(const CKXMatrix16& m, int i, int j) { return HeightMmAt(m, i, j); }

}  // namespace

TEST_F(AsciiImportTest, DetectionAndProfiles) {
  const std::string seps = "\t ;";
  struct {
    const char* line;
    // The layout number expected for the line: one value gives 1, two give 2, three give 4 (XYZ)
    // and four give 3 (a height grid). An empty line is still detected, as 3.
    int organisation;
  } cases[] = {{"1.5", 1}, {"1;2", 2}, {"1 2 3", 4}, {"1 2 3 4", 3}, {"", 3}};
  for (const auto& c : cases) {
    int org = 0;
    ASSERT_TRUE(DetectAsciiOrganisation(seps, WriteText("d.txt", c.line + std::string("\n")), org));
    EXPECT_EQ(org, c.organisation) << c.line;
  }
  EXPECT_TRUE(IsGenericAsciiFile(u"a.txt"));
  EXPECT_TRUE(IsGenericAsciiFile(u"A.CSV"));
  EXPECT_FALSE(IsGenericAsciiFile(u"a.txt.bak"));

  // Three points are too few for a profile; the four-point texts further down load.
  EXPECT_FALSE(Load("3.txt", "1\n2\n3\n", 1));
  auto p = Load("5.txt", "1\n2\n***\n4\n5\n", 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNx(), 5);
  // The text holds no X positions, so a default length of 10 is spread over the intervals: 10 / (5
  // - 1) = 2.5. The "***" line keeps its place in the count.
  EXPECT_DOUBLE_EQ(p->GetStep(1), 2.5);
  // "***" is a non-measured point.
  EXPECT_FALSE(IsMeasured(*p, 2, 0));
  EXPECT_TRUE(IsMeasured(*p, 1, 0));
  // Heights are read in µm and compared in mm: 5 - 1 = 4 µm = 4e-3 mm.
  EXPECT_NEAR(Mm(*p, 4, 0) - Mm(*p, 0, 0), 4e-3, 1e-9);

  // Decimal commas with only tab and space as separators.
  TAsciiImportOptions o;
  // With the comma left on as a separator, "0,5 1,25" would split into four numbers instead of
  // two.
  o.bComma = o.bSemicolon = FALSE;
  auto xz = Load("xz.txt", "0,5 1,25\n1,5 2\n2,5 3\n3,5 4\n", 2, o);
  ASSERT_TRUE(xz);
  EXPECT_DOUBLE_EQ(xz->GetStep(1), 1.0);
  EXPECT_NEAR(Mm(*xz, 1, 0) - Mm(*xz, 0, 0), 0.75e-3, 1e-9);

  // A flat file loads flat instead of failing on the logarithm of 0.
  for (const char* flat : {"0\n0\n0\n0\n", "7\n7\n7\n7\n"}) {
    auto f = Load("flat.txt", flat, 1);
    ASSERT_TRUE(f) << flat;
    EXPECT_NEAR(Mm(*f, 3, 0) - Mm(*f, 0, 0), 0, 1e-15);
  }
  // Heights far from 0 for their spread still load.
  auto far = Load("far.txt", "1000000.001\n1000000.002\n1000000.003\n1000000.004\n", 1);
  ASSERT_TRUE(far);
  // The spread is 0.003 µm on a height of 1e6 µm. A double resolves about 1e-10 µm there, while a
  // float, with steps of 0.0625 µm, would lose the difference altogether.
  EXPECT_NEAR(Mm(*far, 3, 0) - Mm(*far, 0, 0), 0.003e-3, 1e-12);
}

TEST_F(AsciiImportTest, HeightGrids) {
  auto g = Load("g.txt", "0 1 2\n3 abc 5\n", 3);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetNx(), 3);
  EXPECT_EQ(g->GetNy(), 2);
  EXPECT_FALSE(IsMeasured(*g, 1, 1));
  // The default length of 10 applies to each axis: three columns give 10 / 2 = 5 and two rows give
  // 10 / 1 = 10.
  EXPECT_DOUBLE_EQ(g->GetStep(1), 5.0);
  EXPECT_DOUBLE_EQ(g->GetStep(2), 10.0);
  // Rows of unequal length refuse the whole grid, and so does an empty line after the last row.
  EXPECT_FALSE(Load("w.txt", "0 1 2\n3 4 5 6\n", 3));
  EXPECT_FALSE(Load("e.txt", "0 1 2\n3 4 5\n\n", 3));
  auto clean = Load("c.txt", "0 1\n2 3\n", 3);
  ASSERT_TRUE(clean);
  // The mask exists only when some point is non-measured, so callers must expect a null one.
  EXPECT_EQ(clean->GetMask(), nullptr);
  // One row or one column keeps a finite step.
  auto row = Load("r.txt", "1 2 3 4\n", 3);
  ASSERT_TRUE(row);
  EXPECT_TRUE(std::isfinite(row->GetStep(2)));
  // Heights 0 to 2: quantum 1e-5.
  auto q = Load("q.txt", "0 2\n1 1\n", 3);
  ASSERT_TRUE(q);
  // The height of 2 µm is a whole 200000 quanta, which is why the tolerance can be far finer than
  // one quantum.
  EXPECT_NEAR(Mm(*q, 1, 0) - Mm(*q, 0, 0), 2e-3, 1e-12);
}

TEST_F(AsciiImportTest, XyzScansRasterSerpentineAndShort) {
  std::string raster, serp;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      raster += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(10 * y + x) + "\n";
      // Odd rows run backwards: for y = 1 the x values come as 3, 2, 1, 0. The height is computed
      // from sx, so both texts describe the same surface in a different order.
      const int sx = y % 2 ? 3 - x : x;
      serp += std::to_string(sx) + " " + std::to_string(y) + " " + std::to_string(10 * y + sx) + "\n";
    }
  auto a = Load("a.txt", raster, 4), b = Load("b.txt", serp, 4);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(a->GetNx(), 4);
  EXPECT_EQ(a->GetNy(), 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Mm(*a, i, j), Mm(*b, i, j), 1e-12) << i << "," << j;
  EXPECT_NEAR(Mm(*a, 3, 2) - Mm(*a, 0, 0), 23e-3, 1e-9);
  // One point short: the last point is non-measured.
  auto s = Load("s.txt", raster.substr(0, raster.rfind("3 2")), 4);
  ASSERT_TRUE(s);
  EXPECT_FALSE(IsMeasured(*s, 3, 2));
  // A scan where no axis turns is one line, not an N x N grid.
  std::string line;
  for (int x = 0; x < 1000; ++x) line += std::to_string(x) + " 0 " + std::to_string(x % 7) + "\n";
  auto l = Load("l.txt", line, 4);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->GetNx(), 1000);
  EXPECT_EQ(l->GetNy(), 1);
}

TEST_F(AsciiImportTest, XyzCloudsAndTheirParser) {
  TPointXYZ pt;
  for (const char* ok : {"1 2 3", "1,2,3", "1\t2\t3", "x=1; y=2; z=3"}) {
    ASSERT_TRUE(ParseXYZLine(ok, pt)) << ok;
    EXPECT_EQ(pt.x, 1);
    EXPECT_EQ(pt.z, 3);
  }
  ASSERT_TRUE(ParseXYZLine("1.5e-3 0 0", pt));
  EXPECT_DOUBLE_EQ(pt.x, 0.0015);
  // A minus sign between digits does not separate numbers, whereas the one in the exponent of
  // "1.5e-3" belongs to its number.
  EXPECT_FALSE(ParseXYZLine("1-2-3", pt));
  EXPECT_FALSE(ParseXYZLine("1 2", pt));

  std::string cloud = "x y z\n";
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) cloud += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + y) + "\n";
  EXPECT_FALSE(IsXyzAsciiFile(WriteText("h.asc", cloud)));
  // Dropping the first six characters removes the "x y z" heading and its line end, which alone
  // made the detector refuse the same points.
  const CString path = WriteText("c.asc", cloud.substr(6));
  EXPECT_TRUE(IsXyzAsciiFile(path));
  std::unique_ptr<CKXMatrix16> m(LoadXyzAsciiFile(path, u"mm", u"mm", u"mm", nullptr, 1));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetName(), CString(u"c"));
  EXPECT_FALSE(IsXyzAsciiFile(WriteText("3.asc", "1 2 3\n4 5 6\n7 8 9\n")));
  // All four points share x = 1, so the cloud has no width to lay a grid over.
  EXPECT_FALSE(std::unique_ptr<CKXMatrix16>(LoadXyzAsciiFile(WriteText("x.asc", "1 0 0\n1 1 1\n1 2 2\n1 3 3\n"), u"mm", u"mm",
                                                             u"mm", nullptr, 1)));
}

TEST_F(AsciiImportTest, ExportThenImportRoundTrips) {
  auto m = MakeSurface(6, 4, 300, [](int i, int j) { return i == 2 && j == 1; });
  TAsciiExportOptions e;
  e.nExportationType = 0;
  e.nSeparatorIndex = 2;
  ASSERT_TRUE(SaveAsciiDataFileWithOptions(e, PathOf("rt.txt"), m.get(), nullptr));
  TAsciiImportOptions o;
  // A height grid carries no coordinates, so the lengths are given here: six columns span five
  // steps of 0.5e-3, four rows span three.
  o.dXLength = 5 * 0.5e-3;
  o.dYLength = 3 * 0.5e-3;
  const Bytes exported = Read(PathOf("rt.txt"));
  auto back = Load("rt2.txt", std::string(exported.begin(), exported.end()), 3, o);
  ASSERT_TRUE(back);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(IsMeasured(*back, i, j), IsMeasured(*m, i, j));
      if (IsMeasured(*m, i, j)) {
        // Differences from point (0,0), which is measured, cancel any constant offset between the
        // exported and the imported heights.
        EXPECT_NEAR(Mm(*back, i, j) - Mm(*back, 0, 0), Mm(*m, i, j) - Mm(*m, 0, 0), 2e-8) << i << "," << j;
      }
    }
}

TEST_F(AsciiImportTest, HostileFilesFailCleanly) {
  std::string grid;
  for (int j = 0; j < 5; ++j) {
    for (int i = 0; i < 6; ++i) grid += std::to_string(i * j) + (i < 5 ? " " : "\n");
  }
  for (int org : {1, 3, 4, 5}) {
    // The same bytes go through each listed layout, whether or not they suit it. The result is not
    // checked: it may be a matrix or null, and delete accepts both.
    SweepHostile(*this, Bytes(grid.begin(), grid.end()), "h.txt", [org](const CString& p) {
      TAsciiImportOptions o;
      o.nOrganisation = org;
      delete LoadGenericAsciiFileWithOptions(p, o, nullptr);
    }, 100, 60);
  }
}

// What detection alone finds in every layout the export offers, in the units the import takes
// without asking (mm, mm, µm): the layout, the decimal mark, the steps where coordinates are written,
// the heights and the non-measured points. The units and lengths the text cannot carry are asked by
// the import's dialog.
TEST_F(AsciiImportTest, EveryExportLayoutIsFoundByDetection) {
  struct Case {
    const char* pszName;
    int nx, ny;
    // As the case names show, type 0 is a grid and 1 writes coordinates; decimal 0 is a point and
    // 1 a comma; separators 0 to 3 are comma, semicolon, tab and space. A comma separator is
    // paired only with a decimal point, since one character cannot serve as both.
    int nType, nDecimal, nSeparator;
    BOOL bZOffset, bXYOffset;
    bool bHoles;
  };
  const Case cases[] = {
      {"grid ; ,", 64, 48, 0, 1, 1, FALSE, FALSE, false},
      {"xyz ; ,", 64, 48, 1, 1, 1, FALSE, FALSE, false},
      {"grid tab , holes", 9, 7, 0, 1, 2, FALSE, FALSE, true},
      {"xyz space , holes", 9, 7, 1, 1, 3, FALSE, FALSE, true},
      {"grid comma .", 9, 7, 0, 0, 0, FALSE, FALSE, false},
      {"xyz comma . offsets", 9, 7, 1, 0, 0, TRUE, TRUE, true},
      {"xyz tab .", 9, 7, 1, 0, 2, FALSE, FALSE, false},
      {"profile heights ; . holes", 40, 1, 0, 0, 1, FALSE, FALSE, true},
      {"profile xz ; ,", 40, 1, 1, 1, 1, FALSE, FALSE, false},
      {"profile xz space , holes", 40, 1, 1, 1, 3, TRUE, TRUE, true},
      {"profile xz comma .", 40, 1, 1, 0, 0, FALSE, FALSE, false},
  };
  CAutoUnitConversionOff keep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The explicit std::function gives both branches of the conditional a common type; a bare
    // lambda and nullptr have none. The pattern leaves point (0,0) measured.
    auto m = MakeSurface(c.nx, c.ny, 300, c.bHoles ? std::function<bool(int, int)>([](int i, int j) {
      return (i + 2 * j) % 5 == 3;
    })
                                                  : nullptr);
    m->SetAxisOffset(1, 0.002);
    m->SetAxisOffset(2, 0.003);
    m->SetAxisOffset(3, 0.25);
    TAsciiExportOptions e;
    e.nExportationType = c.nType;
    e.nOptions = 1;
    e.nDecimalPoint = c.nDecimal;
    e.nSeparatorIndex = c.nSeparator;
    e.strXUnit = e.strYUnit = u"mm";
    e.strZUnit = u"µm";
    e.bAddZOffset = c.bZOffset;
    e.bAddXYOffset = c.bXYOffset;
    const CString path = PathOf("rt.txt");
    ASSERT_TRUE(SaveAsciiDataFileWithOptions(e, path, m.get(), nullptr));
    // Default options name no layout, separator or decimal mark, so these must come from the text
    // itself.
    auto back = Own(LoadGenericAsciiFileWithOptions(path, TAsciiImportOptions(), nullptr));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetNx(), c.nx);
    ASSERT_EQ(back->GetNy(), c.ny);
    EXPECT_EQ(back->GetLengthUnit(3), CString(u"µm"));
    // Grids and height-only profiles hold no positions, so their steps cannot be compared.
    if (c.nType == 1) {
      EXPECT_NEAR(back->GetStepMm(1), m->GetStepMm(1), 1e-5 * m->GetStepMm(1));
      if (c.ny > 1) EXPECT_NEAR(back->GetStepMm(2), m->GetStepMm(2), 1e-5 * m->GetStepMm(2));
    }
    // Profiles are written with six decimals: half a unit of the last one. The reader's quantum is
    // at most 10^0.5 x 1e-5 of the range.
    const double dOffset = c.bZOffset ? 0 : m->ZToMm(0.25);
    double lo = 1e300, hi = -1e300;
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) lo = std::min(lo, HeightMmAt(*m, i, j)), hi = std::max(hi, HeightMmAt(*m, i, j));
    // Rounding to the quantum errs by at most half of it: 3.16e-5 / 2 = 1.58e-5 of the range,
    // taken as 1.6e-5.
    const double dQuantum = 1.6e-5 * (hi - lo);
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) {
        ASSERT_EQ(IsMeasured(*back, i, j), IsMeasured(*m, i, j)) << i << "," << j;
        if (!IsMeasured(*m, i, j)) continue;
        const double expected = HeightMmAt(*m, i, j) - dOffset;
        // For profiles, half of the sixth decimal is 0.5e-6 µm = 0.5e-9 mm, widened slightly to
        // 0.51e-9. Surfaces get a tolerance relative to the height instead.
        const double tol = (c.ny > 1 ? 1e-6 * std::fabs(expected) : 0.51e-9) + dQuantum;
        ASSERT_NEAR(HeightMmAt(*back, i, j), expected, tol) << i << "," << j;
      }
  }
}
