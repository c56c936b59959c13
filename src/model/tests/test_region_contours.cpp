// The outlines of the marked regions of a label image: one closed free polygon per region, its
// corners as fractions of the image, the list emptied first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KXMatrix16.h"
#include "RegionContours.h"
#include "Snake.h"

namespace {

// Rows of '#' (marked) and '.' (clear), row 0 first.
CKXMatrix16 Image(const std::vector<std::string>& rows) {
  CKXMatrix16 m(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (size_t j = 0; j < rows.size(); ++j)
    for (size_t i = 0; i < rows[j].size(); ++i) m.At(static_cast<int>(i), static_cast<int>(j)) = rows[j][i] == '#' ? 1 : 0;
  return m;
}

}  // namespace

TEST(RegionContours, OneClosedPolygonPerRegion) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<int> corners;  // per outline
  } cases[] = {
      {"nothing", {"....", "...."}, {}},
      {"one cell", {".....", "..#..", ".....", "....."}, {4}},
      {"two blobs", {"##...", "##..#", "....#"}, {4, 4}},
      {"an L", {"#..", "#..", "###"}, {6}},
      {"touching at a corner only", {"#.", ".#"}, {4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CKXMatrix16 image = Image(c.rows);
    CObList outlines;
    outlines.AddTail(new CSnake);  // a previous outline goes first
    EXPECT_EQ(static_cast<int>(c.corners.size()), TraceRegionContours(&image, outlines));
    ASSERT_EQ(c.corners.size(), static_cast<size_t>(outlines.GetCount()));
    size_t k = 0;
    for (POSITION pos = outlines.GetHeadPosition(); pos; ++k) {
      const auto* s = static_cast<const CSnake*>(outlines.GetNext(pos));
      EXPECT_EQ(SNAKE_FREE_POLYGON, s->GetKind());
      EXPECT_TRUE(s->IsClosed());
      EXPECT_EQ(c.corners[k], s->GetDefiningPointCount());
    }
    DeleteContourList(outlines);
  }
  // The one cell's corners, as fractions of the 5 x 4 image.
  const CKXMatrix16 cell = Image({".....", "..#..", ".....", "....."});
  CObList outlines;
  ASSERT_EQ(1, TraceRegionContours(&cell, outlines));
  CRealPointArray points;
  static_cast<CSnake*>(outlines.GetHead())->GetDefiningPoints(points);
  const CRealPoint expected[4] = {{0.4, 0.25}, {0.6, 0.25}, {0.6, 0.5}, {0.4, 0.5}};
  ASSERT_EQ(4, points.GetSize());
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(expected[i].x, points[i].x) << i;
    EXPECT_DOUBLE_EQ(expected[i].y, points[i].y) << i;
  }
  DeleteContourList(outlines);
  EXPECT_EQ(0, TraceRegionContours(nullptr, outlines));
}
