/*
 * Saves small surfaces and profiles as STL meshes, ASCII data and curve tables in a temporary
 * folder and checks the text that comes out. The export tests build their matrices with
 * MakeSurface, overwrite the samples where exact output matters, and read the files back as
 * strings that are compared whole or parsed line by line. Inputs that the mesh and table exporters
 * refuse must also leave no file behind. The last test writes nothing and checks how the two
 * locale number symbols depend on each other.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Exporters.h"
#include "FormatsTestHelpers.h"

using namespace ftest;

namespace {

class ExportTest : public TempFolderTest {
 protected:
  std::string ReadText(const CString& p) {
    const Bytes b = Read(p);
    return std::string(b.begin(), b.end());
  }
};

struct V3 {
  double x, y, z;
};

}  // namespace

TEST_F(ExportTest, StlFacetsAreCounterClockwiseWithUpwardNormals) {
  auto m = MakeSurface(4, 3, 300);
  m->SetName(u"mesh");
  ASSERT_TRUE(SaveStlFile(m.get(), PathOf("m.stl")));
  std::istringstream in(ReadText(PathOf("m.stl")));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "solid mesh");
  int facets = 0;
  double minZ = 1e9;
  while (std::getline(in, line)) {
    if (line.rfind("facet normal", 0) != 0) continue;
    V3 n, v[3];
    std::sscanf(line.c_str(), "facet normal %lf %lf %lf", &n.x, &n.y, &n.z);
    // Passes over the line between the normal and the first vertex; the facet's closing lines are
    // skipped by the test at the top of the loop.
    std::getline(in, line);
    for (V3& p : v) {
      std::getline(in, line);
      std::sscanf(line.c_str(), "vertex %lf %lf %lf", &p.x, &p.y, &p.z);
      minZ = std::min(minZ, p.z);
    }
    // The normal recomputed from the vertices in their order agrees with the written one.
    const V3 e1{v[1].x - v[0].x, v[1].y - v[0].y, v[1].z - v[0].z}, e2{v[2].x - v[0].x, v[2].y - v[0].y, v[2].z - v[0].z};
    // For counter-clockwise vertices the cross product of the edges points to the viewer's side,
    // so divided by its length it must match the written normal.
    V3 c{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const double len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_NEAR(c.x / len, n.x, 1e-5);
    EXPECT_NEAR(c.y / len, n.y, 1e-5);
    EXPECT_NEAR(c.z / len, n.z, 1e-5);
    EXPECT_GT(n.z, 0);
    ++facets;
  }
  // 4 x 3 points make 3 x 2 cells of two triangles each.
  EXPECT_EQ(facets, 2 * 3 * 2);
  EXPECT_NEAR(minZ, 0.0, 1e-9);

  // A flat surface: 0 0 1 everywhere; one row: only the solid lines; a mask: refused.
  auto flat = MakeSurface(3, 2, 0);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) flat->At(i, j) = 5;
  ASSERT_TRUE(SaveStlFile(flat.get(), PathOf("f.stl")));
  const std::string f = ReadText(PathOf("f.stl"));
  EXPECT_EQ(f.find("facet normal 0.000000 0.000000 1.000000"), f.find("facet normal"));
  auto row = MakeSurface(5, 1);
  row->SetName(u"r");
  ASSERT_TRUE(SaveStlFile(row.get(), PathOf("r.stl")));
  EXPECT_EQ(ReadText(PathOf("r.stl")), "solid r\nendsolid r\n");
  auto masked = MakeSurface(3, 3, 10, [](int i, int) { return i == 1; });
  EXPECT_FALSE(SaveStlFile(masked.get(), PathOf("x.stl")));
  EXPECT_FALSE(std::filesystem::exists(m_root / "x.stl"));
}

TEST_F(ExportTest, AsciiLayoutsAndNonMeasuredPoints) {
  // Point (1, 0) is non-measured through the mask alone: the loop below gives it a height too, and
  // "***" is still written.
  auto m = MakeSurface(3, 2, 0, [](int i, int j) { return i == 1 && j == 0; });
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) m->At(i, j) = 1000 * (i + 1) + j;
  TAsciiExportOptions o;
  o.nExportationType = 0;
  o.nSeparatorIndex = 1;
  ASSERT_TRUE(SaveAsciiDataFileWithOptions(o, PathOf("a.txt"), m.get(), nullptr));
  EXPECT_EQ(ReadText(PathOf("a.txt")), "1.000000e+00; ***; 3.000000e+00\n1.001000e+00; 2.001000e+00; 3.001000e+00\n");
  o.nExportationType = 1;
  o.nSeparatorIndex = 3;
  o.nDecimalPoint = 1;
  o.strZUnit = u"nm";
  ASSERT_TRUE(SaveAsciiDataFileWithOptions(o, PathOf("b.txt"), m.get(), nullptr));
  std::istringstream in(ReadText(PathOf("b.txt")));
  std::string line;
  std::getline(in, line);
  // Type 1 writes one point per line as x, y and z. The 1000 counts are 1 µm, so 1000 in nm. A
  // non-measured point keeps its x and y.
  EXPECT_EQ(line, "0,000000e+00 0,000000e+00 1,000000e+03");
  std::getline(in, line);
  EXPECT_EQ(line, "5,000000e-04 0,000000e+00 ***");
  // A profile: "%f", its non-measured points as "***" too.
  auto p = MakeSurface(3, 1, 0, [](int i, int) { return i == 2; });
  for (int i = 0; i < 3; ++i) p->At(i, 0) = 10 * i;
  TAsciiExportOptions po;
  po.nSeparatorIndex = 0;
  ASSERT_TRUE(SaveAsciiDataFileWithOptions(po, PathOf("p.txt"), p.get(), nullptr));
  EXPECT_EQ(ReadText(PathOf("p.txt")), "0.000000, 0.000000\n0.000500, 0.010000\n0.001000, ***\n");
  // Without the questions the dialog cannot run: a cancel.
  int cancelled = 0;
  // The result is false as for a failure; the flag is what tells the caller of a cancel.
  EXPECT_FALSE(SaveAsciiDataFile(&cancelled, PathOf("q.txt"), p.get(), nullptr));
  EXPECT_EQ(cancelled, 1);
}

TEST_F(ExportTest, CurveTableChecksSizesBeforeCreatingTheFile) {
  auto one = MakeSurface(1, 1);
  EXPECT_FALSE(ExportMatrixToCsv(one.get(), PathOf("one.txt")));
  EXPECT_FALSE(std::filesystem::exists(m_root / "one.txt"));
  auto curve = MakeSurface(3, 1, 0);
  ASSERT_TRUE(ExportMatrixToCsv(curve.get(), PathOf("c.txt")));
  std::istringstream in(ReadText(PathOf("c.txt")));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "mm\tµm");
  std::getline(in, line);
  EXPECT_EQ(line.substr(0, 9), "0.000000\t");
}

// The decimal symbol comes from the locale, so only the relation is checked: a comma cannot both
// mark decimals and part the list.
TEST(LocaleSymbols, ListSeparatorFollowsTheDecimal) {
  CString dec, list;
  GetDefaultLocaleNumberSymbols(dec, list);
  EXPECT_FALSE(dec.IsEmpty());
  EXPECT_EQ(list, dec == u"," ? CString(u";") : CString(u","));
}
