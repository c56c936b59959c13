// Surface and line meshes: grids refused, strips and loose triangles around missing points, level of
// detail, index lists by rendering mode, Z scale, colours, texture coordinates and wafer masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "GLSceneFixture.h"
#include "GLSurfaceMesh.h"
#include "GLVectors.h"

namespace {

using namespace gl_scene_test;

// Builds surface and line meshes from small planes and compares their vertices, normals, colours
// and index lists with values worked out beforehand. MeshOf derives the display preferences from
// the matrix and builds the mesh; IndicesOf then cuts one polygon's run out of the shared index
// list. Surface points are numbered row by row, so column j of row i has index i * nx + j, while
// the Y line mesh numbers them column by column. The tests of modes, Z scale and colour updates go
// on to change a built mesh in place, so their later checks depend on the earlier calls.
const float kUnitScale[3] = {1, 1, 1};

// Hands the builder's result back instead of asserting on it, so the size test can expect a
// refusal while the others wrap the call in ASSERT_TRUE. The wafer switch is FALSE here, which
// leaves the matrix's own mask as the source of missing points.
bool MeshOf(CGLSurfaceMesh& mesh, const CKXMatrix16& m, int nx, int ny) {
  const CZAxisDisplayPrefs prefs = PrefsOf(m);
  return mesh.Build(&m, nx, ny, kUnitScale, &prefs, nullptr, FALSE, 0, 0, Palette());
}

// A polygon holds just an offset and a count into mesh.indices. The run is returned as a copy, so
// it stays valid if the mesh builds its lists again. Taking the CGLMesh base lets surface and line
// meshes share the helper.
std::vector<unsigned> IndicesOf(const CGLMesh& mesh, const CGLPolygon& p) {
  return {mesh.indices.begin() + p.first, mesh.indices.begin() + p.first + p.count};
}

// The limit holds for each axis by itself: 7 points are refused even beside 100 on the other axis,
// and 8 x 8 is the smallest grid accepted.
TEST(GLSurfaceMesh, GridsUnderEightPointsAreRefused) {
  auto m = Plane(100, 100, 1, 1);
  struct Case {
    int nx, ny;
    BOOL ok;
  };
  for (const Case c : {Case{7, 100, FALSE}, Case{100, 7, FALSE}, Case{8, 8, TRUE}}) {
    CGLSurfaceMesh mesh;
    EXPECT_EQ(MeshOf(mesh, *m, c.nx, c.ny), bool(c.ok)) << c.nx << " x " << c.ny;
  }
  CGLSurfaceMesh mesh;
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  // The grid size is a valid one, so the refusal can come from nothing but the null matrix.
  EXPECT_FALSE(mesh.Build(nullptr, 8, 8, kUnitScale, &prefs, nullptr, FALSE, 0, 0, Palette()));
}

// Eight rows make seven row pairs. Each strip takes two indices per column, upper row first, so
// the strip for r = 2 starts at offset 40 and runs 20, 30, 21, 31 and so on to 29, 39.
TEST(GLSurfaceMesh, WithoutMaskOneStripPerRowPair) {
  auto m = Plane(10, 8, 3, 5);
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(MeshOf(mesh, *m, 10, 8));
  ASSERT_EQ(mesh.polygons.size(), 7u);
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(mesh.polygons[r], (CGLPolygon{GL_TRIANGLE_STRIP, 20 * r, 20, -1}));
    const auto strip = IndicesOf(mesh, mesh.polygons[r]);
    for (int c = 0; c < 10; ++c) {
      EXPECT_EQ(strip[2 * c], unsigned(10 * r + c));
      EXPECT_EQ(strip[2 * c + 1], unsigned(10 * (r + 1) + c));
    }
  }
  // One vertex per grid point, 10 * 8 = 80: neighbouring strips share the points of their common
  // row through the indices.
  EXPECT_EQ(mesh.buffers.m_Vertices.size(), 80u);
  EXPECT_EQ(mesh.buffers.m_Normals.size(), 80u);
}

TEST(GLSurfaceMesh, AMissingPointLeavesItsFourCellsToLooseTriangles) {
  auto m = Plane(10, 10, 3, 5);
  MaskOut(*m, {{4, 4}});
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(MeshOf(mesh, *m, 10, 10));
  // Column 4 of row 4 on a grid ten points wide: 4 * 10 + 4.
  const unsigned missing = 44;
  std::vector<CGLPolygon> strips;
  for (const CGLPolygon& p : mesh.polygons)
    if (p.mode == GL_TRIANGLE_STRIP) strips.push_back(p);
  // rows pairs 3 and 4 break around the point: two strips each
  ASSERT_EQ(strips.size(), 11u);
  // Ten rows give nine row pairs. Seven stay whole and two split, hence 7 + 2 * 2 = 11 strips, and
  // none of them may touch the missing point.
  for (const CGLPolygon& p : strips) {
    const auto s = IndicesOf(mesh, p);
    EXPECT_EQ(std::count(s.begin(), s.end(), missing), 0);
  }
  // Row pair 3 joins rows 3 and 4. Its first strip stops at column 3 and its second starts at
  // column 5, because the two cells between them both have point 44 as a corner.
  EXPECT_EQ(IndicesOf(mesh, strips[3]), (std::vector<unsigned>{30, 40, 31, 41, 32, 42, 33, 43}));
  EXPECT_EQ(IndicesOf(mesh, strips[4]), (std::vector<unsigned>{35, 45, 36, 46, 37, 47, 38, 48, 39, 49}));
  // The loose triangles of all row pairs are gathered into a single list, placed after the strips.
  // Each of the four cells around the hole still has three measured corners and gives one
  // triangle, so the list holds 12 indices.
  const CGLPolygon& loose = mesh.polygons.back();
  ASSERT_EQ(loose.mode, GLenum(GL_TRIANGLES));
  // codes 11, 7, 13 and 14 in the order the row pairs meet them
  EXPECT_EQ(IndicesOf(mesh, loose), (std::vector<unsigned>{33, 43, 34, 34, 45, 35, 43, 53, 54, 45, 54, 55}));
  EXPECT_EQ(loose.first + loose.count, int(mesh.indices.size()));
}

TEST(GLSurfaceMesh, AFlatSurfaceShowsAtEveryGridSize) {
  // Three routes to a 64 x 64 mesh of a flat plane: reduced from 100 x 100, taken at its own size,
  // and reduced with a hole in the mask. The first two must come out with identical lists.
  auto big = Plane(100, 100, 0, 0);
  auto own = Plane(64, 64, 0, 0);
  auto masked = Plane(100, 100, 0, 0);
  MaskOut(*masked, {{50, 50}});
  CGLSurfaceMesh a, b, c;
  ASSERT_TRUE(MeshOf(a, *big, 64, 64));
  ASSERT_TRUE(MeshOf(b, *own, 64, 64));
  ASSERT_TRUE(MeshOf(c, *masked, 64, 64));
  EXPECT_EQ(a.polygons, b.polygons);
  EXPECT_EQ(a.indices, b.indices);
  EXPECT_EQ(a.polygons.size(), 63u);
  // the resampled mask keeps the measured points: strips, and the one hole
  ASSERT_NE(c.mask, nullptr);
  // 64 rows make 63 row pairs, which is the strip count without a hole. The hole has to break at
  // least one pair, so the count must go beyond 63.
  EXPECT_GT(std::count_if(c.polygons.begin(), c.polygons.end(),
                          [](const CGLPolygon& p) { return p.mode == GL_TRIANGLE_STRIP; }),
            63);
  for (const auto* mesh : {&a, &b, &c})
    for (const CGLVertex3& v : mesh->buffers.m_Vertices) ASSERT_TRUE(std::isfinite(v.z));
}

TEST(GLSurfaceMesh, AZeroDisplayedRangeGivesAFlatMeshAndPaletteEntryZero) {
  auto m = Plane(16, 16, 7, 3);
  CZAxisDisplayPrefs prefs = PrefsOf(*m);
  prefs.m_nRangeMode = 1;
  // The plane itself is sloped; it is the displayed range that is empty. The user limits and their
  // absolute counterparts are all set to 0.5, and the next check confirms that the range really is
  // 0 before the mesh is built from it.
  prefs.m_dUserMin = prefs.m_dUserMax = prefs.m_dAbsUserMin = prefs.m_dAbsUserMax = 0.5;
  ASSERT_EQ(prefs.GetRange(), 0);
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(mesh.Build(m.get(), 16, 16, kUnitScale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  for (const CGLVertex3& v : mesh.buffers.m_Vertices) ASSERT_TRUE(std::isfinite(v.z));
  for (const CGLVertex3& n : mesh.buffers.m_Normals) ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.z));
  for (const auto& c : mesh.buffers.m_Colors) EXPECT_EQ(c.a, 255);
  // a mapping that is no number reads palette entry 0, never outside the table
  const auto first = PaletteColourAt(0, Palette());
  EXPECT_EQ(first, (CGLColor<unsigned char>{0, 0, 249, 255}));
  // Plus infinity also gives entry 0, not the top of the table. A finite value that is too large,
  // such as the 1e9 below, is clamped to the last entry instead.
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_EQ(PaletteColourAt(v, Palette()), first);
  EXPECT_EQ(PaletteColourAt(1e9, Palette()), (CGLColor<unsigned char>{249, 124, 0, 255}));
}

TEST(GLSurfaceMesh, PointModeListsMeasuredPointsOnly) {
  auto m = Plane(10, 10, 1, 1);
  MaskOut(*m, {{4, 4}, {9, 0}});
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(MeshOf(mesh, *m, 10, 10));
  ASSERT_TRUE(mesh.SetDrawMode(4, FALSE));
  ASSERT_EQ(mesh.polygons.size(), 1u);
  // 10 * 10 points less the two missing ones leaves 98, all in one list. The missing points have
  // indices 4 * 10 + 4 = 44 and 0 * 10 + 9 = 9.
  EXPECT_EQ(mesh.polygons[0], (CGLPolygon{GL_POINTS, 0, 98, -1}));
  EXPECT_EQ(std::count(mesh.indices.begin(), mesh.indices.end(), 44u), 0);
  EXPECT_EQ(std::count(mesh.indices.begin(), mesh.indices.end(), 9u), 0);
  // Ascending order means the points are listed row by row as they are stored.
  EXPECT_TRUE(std::is_sorted(mesh.indices.begin(), mesh.indices.end()));
}

TEST(GLSurfaceMesh, ModeChangesRebuildOnlyAcrossKindsOfLists) {
  auto m = Plane(10, 10, 1, 1);
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(MeshOf(mesh, *m, 10, 10));
  // One mode change and what it should leave behind. The steps run in order on the same mesh, so
  // whether a step rebuilds depends on the mode the previous step left; reordering the table
  // changes the expected values.
  struct Step {
    int mode;
    BOOL fill;
    bool rebuilt;
    int group;  // of the surface runs
  };
  // a marker in the index list tells whether the lists were built again
  const Step steps[] = {{0, FALSE, true, -2}, {1, FALSE, false, -2}, {1, TRUE, false, 0}, {3, FALSE, false, 0},
                        {7, FALSE, true, -1}, {10, FALSE, false, -1}, {11, FALSE, true, 0}, {4, FALSE, true, -1}};
  for (const Step& s : steps) {
    // The grid has 100 points, so 12345 cannot be a real index and can survive only if the list is
    // left alone. The step from mode 1 without fill to mode 1 with fill keeps the marker although
    // the group goes from -2 to 0: the runs are relabelled without a rebuild.
    mesh.indices[0] = 12345;
    ASSERT_TRUE(mesh.SetDrawMode(s.mode, s.fill));
    EXPECT_EQ(mesh.indices[0] != 12345, s.rebuilt) << "mode " << s.mode;
    EXPECT_EQ(mesh.polygons[0].group, s.group) << "mode " << s.mode;
    EXPECT_EQ(mesh.lineModePolygons.size(), IsLineRenderingMode(s.mode) ? mesh.polygons.size() : 0u);
  }
}

TEST(GLSurfaceMesh, ZScaleZeroFlattensAndPointsNormalsUp) {
  auto m = Plane(12, 10, 40, -25);
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(MeshOf(mesh, *m, 12, 10));
  EXPECT_FALSE(mesh.normalsStale);
  ASSERT_GT(mesh.boxSize[2], 0);
  // twice the height: z doubles, the normals lean further
  const CGLVertex3 v = mesh.buffers.m_Vertices[5], n = mesh.buffers.m_Normals[5];
  const float lineZ = mesh.xLinesMesh->buffers.m_Vertices[5].z;
  ASSERT_TRUE(mesh.SetZScale(2));
  // The flag is raised even though the normals have already been adjusted to the new scale, as the
  // checks below show.
  EXPECT_TRUE(mesh.normalsStale);
  EXPECT_FLOAT_EQ(mesh.buffers.m_Vertices[5].z, 2 * v.z);
  EXPECT_FLOAT_EQ(mesh.xLinesMesh->buffers.m_Vertices[5].z, 2 * lineZ);
  // A steeper surface has a smaller z part in its unit normal. With a slope of 1 it is 1 / sqrt(2)
  // = 0.71, and with twice the height 1 / sqrt(5) = 0.45.
  EXPECT_LT(mesh.buffers.m_Normals[5].z, n.z);
  // the normals recomputed from the new heights agree
  const CGLVertex3 scaled = mesh.buffers.m_Normals[5];
  ASSERT_TRUE(mesh.ComputeNormals());
  EXPECT_NEAR(mesh.buffers.m_Normals[5].x, scaled.x, 1e-5);
  EXPECT_NEAR(mesh.buffers.m_Normals[5].z, scaled.z, 1e-5);
  ASSERT_TRUE(mesh.SetZScale(0));
  for (const CGLVertex3& p : mesh.buffers.m_Vertices) EXPECT_EQ(p.z, 0);
  // At scale 0 the normals must be exactly (0, 0, 1), with no rounding left over, so they are
  // compared for equality.
  for (const CGLVertex3& p : mesh.buffers.m_Normals) EXPECT_EQ(p, (CGLVertex3{0, 0, 1}));
  for (const CGLVertex3& p : mesh.yLinesMesh->buffers.m_Vertices) EXPECT_EQ(p.z, 0);
  EXPECT_EQ(mesh.boxSize[2], 0);
}

TEST(GLSurfaceMesh, ColoursInterpolateThePaletteAndMarkMissingPoints) {
  auto m = Plane(20, 10, 37, 0);
  MaskOut(*m, {{3, 2}});
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(mesh.Build(m.get(), 20, 10, kUnitScale, &prefs, nullptr, FALSE, 0, 0, Palette()));
  double s = 0, o = 0;
  // Yields the factor s and offset o that carry a raw sample to a palette position between 0 and
  // 249, letting the expected colours be worked out independently of the mesh.
  prefs.ComputeSampleMapping(m.get(), 0, 249, s, o);
  int between = 0;
  for (int j = 0; j < 20; ++j) {
    // The clamp keeps a sample at either end of the range inside the table if rounding carries it
    // slightly past 0 or 249.
    const double v = std::clamp(m->At(j, 0) * s + o, 0.0, 249.0);
    const int lo = int(std::floor(v));
    const double f = v - lo;
    const auto& c = mesh.buffers.m_Colors[j];
    // In this palette red equals the entry number and blue is 249 minus it. At v = 13.25 red is
    // 0.75 * 13 + 0.25 * 14 = 13.25, stored as 13, and blue is 0.75 * 236 + 0.25 * 235 = 235.75,
    // stored as 235, since the conversion to BYTE cuts off the fraction.
    EXPECT_EQ(c.r, BYTE((1 - f) * lo + f * std::ceil(v))) << j;
    EXPECT_EQ(c.b, BYTE((1 - f) * (249 - lo) + f * (249 - std::ceil(v)))) << j;
    EXPECT_EQ(c.a, 255);
    between += f > 0.2 && f < 0.8;
  }
  EXPECT_GT(between, 0);  // the fixture does fall between entries
  EXPECT_EQ(mesh.buffers.m_Colors[2 * 20 + 3], NON_MEASURED_VERTEX_COLOUR);
  // the line meshes store the same colours in their own order
  EXPECT_EQ(mesh.yLinesMesh->buffers.m_Colors[3 * 10 + 2], NON_MEASURED_VERTEX_COLOUR);
  EXPECT_EQ(mesh.xLinesMesh->buffers.m_Colors[7], mesh.buffers.m_Colors[7]);
  // The same point, column 7 of row 4, under both numberings: 7 * 10 + 4 in the Y lines and 4 * 20
  // + 7 on the surface.
  EXPECT_EQ(mesh.yLinesMesh->buffers.m_Colors[7 * 10 + 4], mesh.buffers.m_Colors[4 * 20 + 7]);
  // Without a palette the update is refused; the same call with one succeeds.
  EXPECT_FALSE(mesh.UpdateColors(m.get(), &prefs, nullptr, nullptr));
  EXPECT_TRUE(mesh.UpdateColors(m.get(), &prefs, nullptr, Palette()));
}

TEST(GLSurfaceMesh, TextureCoordinatesSpanTheGridUpsideDown) {
  auto m = Plane(9, 12, 1, 1);
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(MeshOf(mesh, *m, 9, 12));
  const auto& uv = mesh.buffers.m_UVs;
  // Row 0 gets v = 1 and the last row v = 0, while u runs with the columns. With 9 columns and 12
  // rows the last row starts at index 99.
  EXPECT_EQ(uv[0], (CGLUVCoords<float>{0, 1}));
  EXPECT_EQ(uv[8], (CGLUVCoords<float>{1, 1}));
  EXPECT_EQ(uv[11 * 9], (CGLUVCoords<float>{0, 0}));
  EXPECT_EQ(uv[11 * 9 + 8], (CGLUVCoords<float>{1, 0}));
}

// Each axis spreads its own count of points over its own length, whatever the other's: the far
// column sits at the X length, the far row at the Y length, on square, wide and tall grids, the line
// meshes with them.
TEST(GLSurfaceMesh, EachAxisSpansItsOwnLength) {
  struct Case {
    int nx, ny;
  };
  // The X and Y lengths differ, so lengths swapped between the axes would show even on the square
  // grid.
  const float scale[3] = {3, 2, 1};
  for (const Case c : {Case{9, 9}, Case{20, 8}, Case{8, 20}}) {
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny));
    auto m = Plane(c.nx, c.ny, 7, 3);
    const CZAxisDisplayPrefs prefs = PrefsOf(*m);
    CGLSurfaceMesh mesh;
    ASSERT_TRUE(mesh.Build(m.get(), c.nx, c.ny, scale, &prefs, nullptr, FALSE, 0, 0, Palette()));
    const auto& v = mesh.buffers.m_Vertices;
    ASSERT_EQ(v.size(), size_t(c.nx) * c.ny);
    auto at = [&](int j, int i) { return v[size_t(i) * c.nx + j]; };
    EXPECT_FLOAT_EQ(at(0, 0).x, 0);
    EXPECT_FLOAT_EQ(at(0, 0).y, 0);
    EXPECT_FLOAT_EQ(at(c.nx - 1, 0).x, scale[0]);
    EXPECT_FLOAT_EQ(at(0, c.ny - 1).y, scale[1]);
    EXPECT_FLOAT_EQ(at(c.nx - 1, c.ny - 1).x, scale[0]);
    EXPECT_FLOAT_EQ(at(c.nx - 1, c.ny - 1).y, scale[1]);
    // evenly spaced along each axis
    EXPECT_FLOAT_EQ(at(1, 0).x, scale[0] / (c.nx - 1));
    // n points have n - 1 gaps between them: on the 20 x 8 grid the steps are 3 / 19 along X and 2
    // / 7 along Y.
    EXPECT_FLOAT_EQ(at(0, 1).y, scale[1] / (c.ny - 1));
    for (const auto* lines : {&mesh.xLinesMesh->buffers.m_Vertices, &mesh.yLinesMesh->buffers.m_Vertices}) {
      // The X and Y line meshes store their points in different orders, so the largest coordinates
      // are compared rather than fixed indices.
      float maxX = 0, maxY = 0;
      for (const CGLVertex3& p : *lines) maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
      EXPECT_FLOAT_EQ(maxX, scale[0]);
      EXPECT_FLOAT_EQ(maxY, scale[1]);
    }
  }
}

TEST(GLSurfaceMesh, AGridFinerThanTheStudiableIsResampledUp) {
  auto m = Plane(10, 10, 50, 20);
  MaskOut(*m, {{5, 5}});
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(MeshOf(mesh, *m, 40, 30));
  EXPECT_EQ(mesh.buffers.m_Vertices.size(), 1200u);
  ASSERT_NE(mesh.mask, nullptr);
  // The mask must follow the mesh to 40 columns, since it is looked up by mesh point and no longer
  // by the 10 x 10 samples.
  EXPECT_EQ(mesh.mask->GetNx(), 40);
  for (unsigned k : mesh.indices) ASSERT_LT(k, 1200u);
}

TEST(GLSurfaceMesh, WaferMasksMarkTheRimWhereTheAngleTurnsIt) {
  CMask all(64, 64);
  all.Fill(MASK_MEASURED);
  struct Case {
    int kind;
    double angle;
    bool right;  // the marks lie on the right edge (else at the bottom)
  };
  for (const Case c : {Case{0, 90, true}, Case{1, 90, true}, Case{0, 0, false}, Case{1, 0, false}}) {
    std::unique_ptr<CMask> wafer(MakeWaferMask(all, c.kind, c.angle));
    ASSERT_TRUE(wafer);
    int marked = 0, outside = 0;
    for (int i = 0; i < 64; ++i)
      for (int j = 0; j < 64; ++j) {
        if (wafer->Cell(j, i) == MASK_MEASURED) continue;
        ++marked;
        // Turns both placements into one test: along grows towards the marked edge and across runs
        // beside it. The marks must lie in the last 8 cells, within 15 cells of the middle for
        // kind 0 and 6 for kind 1.
        const int along = c.right ? j : i, across = c.right ? i : j;
        outside += along < 56 || std::abs(across - 32) > (c.kind == 0 ? 15 : 6);
      }
    // An empty mask would pass the check on outside, so some marks are required as well.
    EXPECT_GT(marked, 0) << c.kind << " " << c.angle;
    EXPECT_EQ(outside, 0) << c.kind << " " << c.angle;
    if (c.kind == 1) {
      // The window allowed for kind 1 has 8 * 13 = 104 cells; the mark has to fill well under half
      // of it.
      EXPECT_LT(marked, 40);
    }
  }
  // a surface with the wafer switch meshes with that mask
  auto m = Plane(64, 64, 1, 1);
  MaskOut(*m, {});
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  CGLSurfaceMesh mesh;
  ASSERT_TRUE(mesh.Build(m.get(), 64, 64, kUnitScale, &prefs, nullptr, TRUE, 0, 90, Palette()));
  // No point of the matrix was masked out, so this missing cell, in the middle of the right edge,
  // comes from the wafer of kind 0 turned by 90 degrees.
  EXPECT_EQ(mesh.mask->Cell(63, 32), MASK_NOT_MEASURED);
  EXPECT_EQ(mesh.buffers.m_Colors[32 * 64 + 63], NON_MEASURED_VERTEX_COLOUR);
}

TEST(GLSurfaceMesh, SmallOrFullyMaskedStudiablesMeshWithinTheirArrays) {
  auto tiny = Plane(3, 3, 10, 10);
  auto masked = Plane(12, 12, 10, 10);
  masked->NewMask();
  masked->GetMask()->Fill(MASK_NOT_MEASURED);
  // One matrix has fewer points than the grid and the other more but none measured. Under each
  // mode the runs must end inside the index list and the indices inside the 8 * 9 = 72 vertices.
  for (const CKXMatrix16* m : {tiny.get(), masked.get()})
    for (int mode : {1, 4, 7}) {
      CGLSurfaceMesh mesh;
      ASSERT_TRUE(MeshOf(mesh, *m, 8, 9));
      ASSERT_TRUE(mesh.SetDrawMode(mode, TRUE));
      ASSERT_EQ(mesh.buffers.m_Vertices.size(), 72u);
      for (const CGLPolygon& p : mesh.polygons) ASSERT_LE(p.first + p.count, int(mesh.indices.size()));
      for (unsigned k : mesh.indices) ASSERT_LT(k, 72u);
      for (const CGLVertex3& v : mesh.buffers.m_Vertices) ASSERT_TRUE(std::isfinite(v.z));
    }
  CGLSurfaceMesh hidden;
  // Building succeeds with nothing to draw: the polygon lists are empty, but the vertices remain
  // and carry the colour of missing points.
  ASSERT_TRUE(MeshOf(hidden, *masked, 12, 12));
  EXPECT_TRUE(hidden.polygons.empty());
  EXPECT_TRUE(hidden.xLinesMesh->polygons.empty());
  for (const auto& c : hidden.buffers.m_Colors) EXPECT_EQ(c, NON_MEASURED_VERTEX_COLOUR);
}

TEST(GLVectors, ComparisonsAndProducts) {
  const float a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4.5f}, c[4] = {1, 2, 3.0000001f, 9};
  EXPECT_TRUE(Vec4Equal(a, a));
  EXPECT_TRUE(Vec4Differ(a, b));
  // The fourth elements, 4 and 9, are ignored by the three-element comparison and make the
  // four-element one below fail.
  EXPECT_TRUE(Vec3NearlyEqual(a, c));
  EXPECT_FALSE(FloatsNearlyEqual(a, c, 4));
  // A count of 0 compares nothing, so differing arrays pass as equal.
  EXPECT_TRUE(FloatsNearlyEqual(a, b, 0));
  float out[4];
  ScaleVec3(out, a, 2);
  EXPECT_EQ(out[2], 6);
  DivideVec4(out, a, 4);
  EXPECT_EQ(out[3], 1);
  // a translation by (10, 20, 30) in column-major order
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  const float p[4] = {1, 2, 3, 1};
  // The point's fourth element is 1, so the translation applies in full: 1 + 10 = 11 and 3 + 30 =
  // 33.
  TransformVec4(out, p, m);
  EXPECT_EQ(out[0], 11);
  EXPECT_EQ(out[2], 33);
  EXPECT_EQ(out[3], 1);
  const BYTE rgba[4] = {200, 100, 50, 128};
  // Alpha 128 of 255 is about one half, so each channel is roughly halved.
  EXPECT_EQ(PremultipliedColorRef(rgba), RGB(100, 50, 25));
}

TEST(GLLineMesh, PolylinesFollowColumnsOrRowsAndBreakAtMissingPoints) {
  auto m = Plane(10, 8, 2, 3);
  const CZAxisDisplayPrefs prefs = PrefsOf(*m);
  const float scale[3] = {1, 1, 1}, offset[3] = {0, 0, 0};
  // Reduces a line mesh to the point counts of its polylines, in order, and checks on the way that
  // each one is a line strip.
  auto shape = [](const CGLLineMesh& mesh) {
    std::vector<int> counts;
    for (const CGLPolygon& p : mesh.polygons) {
      EXPECT_EQ(p.mode, GLenum(GL_LINE_STRIP));
      counts.push_back(p.count);
    }
    return counts;
  };
  CGLLineMesh along;
  // The third argument picks the direction: 0 makes one polyline per column, ten of 8 points, and
  // 1 one per row, eight of 10 points.
  ASSERT_TRUE(along.Build(m.get(), nullptr, 0, &prefs, nullptr, Palette(), scale, offset, m->m_zMin, m->m_zMax, nullptr));
  EXPECT_EQ(shape(along), std::vector<int>(10, 8));
  EXPECT_EQ(along.buffers.m_Vertices[3 * 8 + 5].x, 3);  // column 3, row 5
  EXPECT_EQ(along.buffers.m_Vertices[3 * 8 + 5].y, 5);
  CGLLineMesh across;
  ASSERT_TRUE(across.Build(m.get(), nullptr, 1, &prefs, nullptr, Palette(), scale, offset, m->m_zMin, m->m_zMax, nullptr));
  EXPECT_EQ(shape(across), std::vector<int>(8, 10));

  // (4, 3) splits row 3 and column 4; (0, 6) isolates (0, 7) at the foot of column 0
  MaskOut(*m, {{4, 3}, {0, 6}});
  ASSERT_TRUE(along.Build(m.get(), m->GetMask(), 0, &prefs, nullptr, Palette(), scale, offset, m->m_zMin, m->m_zMax,
                          nullptr));
  // Column 0 loses row 6 and splits into rows 0 to 5 and row 7 alone; column 4 loses row 3 and
  // splits into 3 and 4 points. A single point left over is kept as a run of one.
  std::vector<int> columns = {6, 1, 8, 8, 8, 3, 4, 8, 8, 8, 8, 8};
  EXPECT_EQ(shape(along), columns);
  EXPECT_EQ(IndicesOf(along, along.polygons[1]), std::vector<unsigned>{7});
  ASSERT_TRUE(across.Build(m.get(), m->GetMask(), 1, &prefs, nullptr, Palette(), scale, offset, m->m_zMin, m->m_zMax,
                           nullptr));
  // Row 3 splits around column 4 into 4 and 5 points. Row 6 loses its first point and so stays one
  // run of 9.
  EXPECT_EQ(shape(across), (std::vector<int>{10, 10, 10, 4, 5, 10, 10, 9, 10}));
  for (const CGLPolygon& p : across.polygons) {
    const auto run = IndicesOf(across, p);
    EXPECT_EQ(std::count(run.begin(), run.end(), 3u * 10 + 4), 0);
  }
  EXPECT_FALSE(across.Build(nullptr, nullptr, 1, &prefs, nullptr, Palette(), scale, offset, 0, 0, nullptr));
}

}  // namespace
