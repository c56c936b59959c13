// Binary images: thresholding, labelling, morphology and outlines on small grids.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BinaryMatrix.h"
#include "FakeBarGraph.h"
#include "ProxyBarGraph.h"
#include "Snake.h"
#include "contour_text.h"
#include "objects_fixture.h"
#include "ComputationContext.h"

namespace {

// '#' set, '.' cleared, digits 1..9 labels.
CBinaryMatrix Image(const std::vector<std::string>& rows) {
  // The first row fixes the width, so there must be at least one row and every later row needs
  // that many characters.
  CBinaryMatrix m(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int j = 0; j < m.m_ny; ++j)
    for (int i = 0; i < m.m_nx; ++i) {
      const char c = rows[j][i];
      m.At(i, j) = c == '#' ? BINARY_SET : c == '.' ? BINARY_CLEARED : c - '0';
    }
  return m;
}

// Turns an image back into text for comparison with literal rows. Values other than BINARY_SET, 0
// and 1..9 become '?', so a stray sample shows up in the failure text; larger labels such as 12
// have to be read with At instead.
std::vector<std::string> Rows(const CKXMatrix<LONG>& m) {
  std::vector<std::string> rows;
  for (int j = 0; j < m.m_ny; ++j) {
    std::string r;
    for (int i = 0; i < m.m_nx; ++i) {
      const LONG v = m.At(i, j);
      r += v == BINARY_SET ? '#' : v == 0 ? '.' : (v > 0 && v < 10) ? static_cast<char>('0' + v) : '?';
    }
    rows.push_back(r);
  }
  return rows;
}

// A surface whose samples are the digits of the rows; 'x' a non-measured point (sample 9).
std::unique_ptr<CKXMatrix16> Surface(const std::vector<std::string>& rows) {
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  bool bMask = false;
  for (const std::string& r : rows) bMask |= r.find('x') != std::string::npos;
  // A mask exists only when some point is 'x', so the other surfaces exercise the path without
  // one. It is filled as measured first because the loop below marks only the 'x' points.
  if (bMask) {
    m->NewMask();
    m->GetMask()->Fill(MASK_MEASURED);
  }
  for (int j = 0; j < m->m_ny; ++j)
    for (int i = 0; i < m->m_nx; ++i) {
      const char c = rows[j][i];
      m->At(i, j) = c == 'x' ? 9 : c - '0';
      if (c == 'x') m->GetMask()->Cell(i, j) = MASK_NOT_MEASURED;
    }
  // The samples were written directly, so the Z range must be brought up to date before thresholds
  // are taken as fractions of it.
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST(BinaryImage, ThresholdSetsTheChosenHeightClassesAndLabels) {
  // Samples 0..8 (range 0..8); t1 = 0 + trunc(8 * 0.75) = 6, t2 = trunc(8 * 0.25) = 2.
  const auto pSurface = Surface({"012345678", "8x6543210"});
  // The flags a, b and c choose the low, middle and top class. Chosen classes merge before
  // labelling: in the last case the 8 at (0,1) lies below the 0 at (0,0), so both carry label 1.
  struct Case {
    BOOL a, b, c;
    std::vector<std::string> expected;
  } cases[] = {
      {0, 0, 1, {".......11", "2........"}},  // above 6
      {0, 1, 0, {"...1111..", "..1111..."}},  // 3..6, one region over both rows
      {1, 0, 0, {"111......", "......222"}},  // at most 2
      {1, 0, 1, {"111....22", "1.....222"}},  // the non-measured point is cleared whatever its sample
  };
  for (const Case& k : cases) {
    CBinaryMatrix* pImage = nullptr;
    ASSERT_EQ(BinaryImageFromThresholds(&pImage, k.a, k.b, k.c, CProxyBarGraph(nullptr), 0.75, 0.25, pSurface.get(), nullptr),
              1);
    // The image comes back as a raw pointer owned by the caller, so each round frees its own.
    std::unique_ptr<CBinaryMatrix> owner(pImage);
    EXPECT_EQ(Rows(*pImage), k.expected) << k.a << k.b << k.c;
    // The non-measured point has become a cleared one, so the result carries no mask although the
    // surface has one.
    EXPECT_EQ(pImage->GetMask(), nullptr);
    EXPECT_EQ(pImage->GetStudiableType(), STUDIABLE_BINARY_IMAGE);
    EXPECT_EQ(pImage->m_zMin, 0);
  }

  // Half and half with the top class only: strictly above the middle; Z max the particle count.
  const auto pBumps = Surface({"0800", "0008", "8000"});
  CBinaryMatrix* pImage = nullptr;
  // The range 0..8 puts both limits at 4, and the three 8s do not touch, which gives the labels 1
  // to 3.
  ASSERT_EQ(BinaryImageFromThresholds(&pImage, 0, 0, 1, CProxyBarGraph(nullptr), 0.5, 0.5, pBumps.get(), nullptr), 1);
  std::unique_ptr<CBinaryMatrix> owner(pImage);
  EXPECT_EQ(Rows(*pImage), (std::vector<std::string>{".1..", "...2", "3..."}));
  EXPECT_EQ(pImage->m_zMax, 3);

  // A null surface is refused without touching the output pointer: pImage still refers to the
  // image held by owner.
  EXPECT_EQ(BinaryImageFromThresholds(&pImage, 0, 0, 1, CProxyBarGraph(nullptr), 0.5, 0.5, nullptr, nullptr), 0);
  EXPECT_EQ(pImage, owner.get());
}

TEST(BinaryImage, ThresholdReportsProgressAndStopsOnCancel) {
  CKXMatrix16 surface(3, 12);
  for (size_t k = 0; k < surface.GetSampleCount(); ++k) surface.GetSamples()[k] = static_cast<LONG>(k);
  surface.RecomputeZRange();

  CFakeBarGraph bar;
  CBinaryMatrix* pImage = nullptr;
  ASSERT_EQ(BinaryImageFromThresholds(&pImage, 1, 1, 1, CProxyBarGraph(&bar), 0.5, 0.5, &surface, nullptr), 1);
  EXPECT_EQ(bar.m_nProgressCalls, 3);  // rows 0, 5, 10
  EXPECT_EQ(bar.m_nTextId, 504u);
  // Depth 0 means that every level opened on the window was closed again.
  EXPECT_EQ(bar.m_nDepth, 0);

  // A cancel: failure, the unfinished image replaces the old one and stays with the caller.
  CFakeBarGraph cancel(2);
  // pOld serves only for the address comparison; it is not dereferenced after the call, which
  // replaces that image.
  CBinaryMatrix* pOld = pImage;
  EXPECT_EQ(BinaryImageFromThresholds(&pImage, 1, 1, 1, CProxyBarGraph(&cancel), 0.5, 0.5, &surface, nullptr), 0);
  ASSERT_NE(pImage, nullptr);
  EXPECT_NE(pImage, pOld);
  EXPECT_EQ(cancel.m_nResets, 1);
  delete pImage;
}

// Regions are numbered by their first point, row by row. The point (1,1) meets (0,0) and (2,0)
// only at corners and so gets its own label 3, while (3,3) joins region 4 through (3,2). The Z
// maximum is then the number of regions.
TEST(BinaryImage, LabelsAreFourConnectedInRasterOrder) {
  CBinaryMatrix m = Image({"#.#.", ".#..", "..##", "#..#"});
  m.LabelRegions();
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"1.2.", ".3..", "..44", "5..4"}));
  EXPECT_EQ(m.m_zMin, 0);
  EXPECT_EQ(m.m_zMax, 5);

  // Every label goes back to the one set value. That value is below the cleared 0, hence the range
  // -1..0.
  m.Binarize();
  EXPECT_EQ(Rows(m), (std::vector<std::string>{"#.#.", ".#..", "..##", "#..#"}));
  EXPECT_EQ(m.m_zMin, -1);
  EXPECT_EQ(m.m_zMax, 0);

  CBinaryMatrix empty = Image({"...", "..."});
  empty.LabelRegions();
  EXPECT_EQ(empty.m_zMax, 0);
}

// Relabels only the points holding the given value, with labels from 11 up, clear of the digits
// 1..9. Each region reports its label and its first point in raster order, here (2,0) for the
// right-hand one; the Z maximum becomes the last label given.
TEST(BinaryImage, LabelRegionsOfValueUsesTemporaryLabels) {
  CBinaryMatrix m = Image({"3.3", "3.3", "..3"});
  std::vector<POINT> points;
  std::vector<LONG> labels;
  m.LabelRegionsOfValue(3, points, labels);
  EXPECT_EQ(labels, (std::vector<LONG>{11, 12}));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].x, 2);
  EXPECT_EQ(points[1].y, 0);
  EXPECT_EQ(m.At(2, 2), 12);
  EXPECT_EQ(m.m_zMax, 12);

  // Labelling the value 12 must not hand out 12 itself: the second region would vanish into it.
  CBinaryMatrix twelve(3, 1);
  twelve.At(0, 0) = 12;
  twelve.At(2, 0) = 12;
  // The vectors still hold the previous results, so this also shows that a call replaces their
  // contents instead of appending.
  twelve.LabelRegionsOfValue(12, points, labels);
  EXPECT_EQ(labels, (std::vector<LONG>{11, 13}));
  EXPECT_EQ(twelve.At(2, 0), 13);

  CBinaryMatrix none = Image({".."});
  // With no region found, the Z maximum stays at 10, one below the first temporary label.
  none.LabelRegionsOfValue(3, points, labels);
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(none.m_zMax, 10);
}

// Dilate(n) sets a cleared point with at least n set neighbours out of eight; Erode(n) clears a
// set point with at least n cleared ones. Counting on a copy matters: in place, Dilate(1) would go
// on spreading from points it had just set.
TEST(BinaryImage, MorphologyCountsNeighboursOnACopy) {
  CBinaryMatrix grow = Image({".....", ".....", "..#..", ".....", "....."});
  grow.Dilate(1);
  EXPECT_EQ(Rows(grow), (std::vector<std::string>{".....", ".###.", ".###.", ".###.", "....."}));
  grow.Dilate(4);  // one pass, counted before it: only the points next to four of the block grow
  EXPECT_EQ(Rows(grow), (std::vector<std::string>{".....", ".###.", ".###.", ".###.", "....."}));
  // Beside the 3 x 3 block, (2,0) touches three set points and is filled, but (1,0) touches only
  // two and stays cleared.
  grow.Dilate(3);
  EXPECT_EQ(Rows(grow), (std::vector<std::string>{"..#..", ".###.", "#####", ".###.", "..#.."}));

  // Erode(8): an isolated point vanishes; points on the edge have fewer than eight neighbours inside.
  CBinaryMatrix erode = Image({"#....", ".....", "..#..", ".....", "....#"});
  erode.Erode(8);
  EXPECT_EQ(Rows(erode), (std::vector<std::string>{"#....", ".....", ".....", ".....", "....#"}));

  CBinaryMatrix block = Image({"####", "####", "####"});
  // Points outside the image do not count as cleared, so a full image survives even the lowest
  // limit.
  block.Erode(1);
  EXPECT_EQ(Rows(block), (std::vector<std::string>{"####", "####", "####"}));
  CBinaryMatrix thin = Image({"....", ".##.", "...."});
  // Each of the two points has seven cleared neighbours, above the limit of 5.
  thin.Erode(5);
  EXPECT_EQ(Rows(thin), (std::vector<std::string>{"....", "....", "...."}));
}

TEST(BinaryImage, FillBorderRegionsClearsWhatTouchesTheEdge) {
  CBinaryMatrix m = Image({"#....", "..##.", "..##.", "....#"});
  // The point (4,3) meets the block only at the corner of (3,2), so clearing it does not take the
  // block along.
  m.FillBorderRegions(0);
  EXPECT_EQ(Rows(m), (std::vector<std::string>{".....", "..##.", "..##.", "....."}));

  CBinaryMatrix all = Image({"#..#", "#..#"});
  all.FillBorderRegions(0);
  EXPECT_EQ(Rows(all), (std::vector<std::string>{"....", "...."}));
}

TEST(BinaryImage, OutlinesOfParticlesAndTheirHoles) {
  const CBinaryMatrix m = Image({".....#", ".###..", ".#.#..", ".###..", "......"});
  TContour c;
  // The rectangle holds inclusive sample indices, 5 and 4 being the last column and row. Outlines
  // run along sample corners, so the single point (5,0) gives a unit square reaching to x = 6.
  ASSERT_TRUE(m.TraceRegionContour(RECT{0, 0, 5, 4}, BINARY_SET, POINT{-1, -1}, c));
  EXPECT_EQ(ContourText(c), "(5,0)(6,0)(6,1)(5,1)");

  std::vector<TContour> contours;
  ASSERT_TRUE(m.ExtractContours(contours, BINARY_SET, RECT{0, 0, 5, 4}));
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_EQ(ContourText(contours[0]), "(5,0)(6,0)(6,1)(5,1)");
  EXPECT_EQ(ContourText(contours[1]), "(1,1)(4,1)(4,4)(1,4)(1,1)");
  // The hole of the ring is an outline of its own, listed after the ring's outer one.
  EXPECT_EQ(ContourText(contours[2]), "(2,2)(3,2)(3,3)(2,3)");
  EXPECT_EQ(m.At(2, 2), BINARY_CLEARED);  // the image is not changed

  contours.clear();
  // Column 6 lies outside the six-column image, so the whole call fails and adds nothing.
  EXPECT_FALSE(m.ExtractContours(contours, BINARY_SET, RECT{0, 0, 6, 4}));
  EXPECT_TRUE(contours.empty());

  CObList snakes;
  const RECT lim{0, 0, 10000, 10000};
  CSnake templ(&lim, 1, 0, 1, 1, CRealPoint(0, 0));
  EXPECT_FALSE(m.AppendContourSnakes(snakes, templ, nullptr, BINARY_SET, RECT{0, 0, 5, 4}));
  // This rectangle leaves out the point (5,0): only the ring and its hole remain, hence two
  // snakes. The list holds plain pointers, so the loop below has to delete them.
  ASSERT_TRUE(m.AppendContourSnakes(snakes, templ, &m, BINARY_SET, RECT{1, 1, 3, 3}));
  EXPECT_EQ(snakes.GetCount(), 2);
  while (!snakes.IsEmpty()) delete snakes.RemoveHead();
}

TEST(BinaryImage, KeepingLabelsAndCopies) {
  const CBinaryMatrix m = Image({"1.2", "3.3"});
  // Kept points retain their label instead of becoming BINARY_SET, and listing 0 changes nothing
  // for cleared points.
  std::unique_ptr<CBinaryMatrix> p(BinaryImageKeepingLabels(&m, {0, 3}));
  EXPECT_EQ(Rows(*p), (std::vector<std::string>{"...", "3.3"}));
  EXPECT_EQ(BinaryImageKeepingLabels(nullptr, {1}), nullptr);

  std::unique_ptr<CKXObject> pClone(m.Clone());
  EXPECT_NE(dynamic_cast<CBinaryMatrix*>(pClone.get()), nullptr);
  EXPECT_EQ(pClone->GetIconID(), 837u);

  // Re-centring or compacting never moves binary samples.
  CBinaryMatrix big = Image({"#.", ".#"});
  big.CompactZRange(CurrentComputationContext());
  big.RecentreZ(0, CurrentComputationContext());
  EXPECT_EQ(Rows(big), (std::vector<std::string>{"#.", ".#"}));
}

TEST(BinaryImage, ArchivesAsItsClassWithTheSampleForm) {
  using namespace objects_test;
  CBinaryMatrix m = Image({"#.#", "..#"});
  m.LabelRegions();
  const Bytes bytes = Store([&](CArchive& ar) { ar << static_cast<const CObject*>(&m); });
  const char name[] = "CBinaryMatrix";
  ASSERT_GT(bytes.size(), 6 + sizeof(name));
  // An MFC archive starts a new class with a two-byte tag, a two-byte schema and a two-byte name
  // length, so the 13 characters of the name begin at byte 6.
  EXPECT_EQ(std::string(bytes.begin() + 6, bytes.begin() + 6 + 13), name);
  CObject* pRead = nullptr;
  // No expected class is passed, so the type of the object comes from the archive alone.
  Load(bytes, [&](CArchive& ar) { pRead = ar.ReadObject(nullptr); });
  std::unique_ptr<CObject> owner(pRead);
  auto* p = dynamic_cast<CBinaryMatrix*>(pRead);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsEqual(&m));
}

namespace {

// An 8-bit image filled with 7, so that any other byte must come from the overlay. Rows are stored
// without padding, and the last colour table entry set is remembered.
class CFakeImage : public IPaletteImage8 {
 public:
  CFakeImage(int w, int h) : m_w(w), m_h(h), m_bits(static_cast<size_t>(w) * h, 7) {}
  int GetWidth() const override { return m_w; }
  int GetHeight() const override { return m_h; }
  BYTE* GetRowBits(int nRow) override { return m_bits.data() + static_cast<size_t>(nRow) * m_w; }
  void SetColorTableEntry(int nIndex, COLORREF colour) override {
    m_nIndex = nIndex;
    m_colour = colour;
  }
  int m_w, m_h;
  std::vector<BYTE> m_bits;
  int m_nIndex = -1;
  COLORREF m_colour = 0;
};

// Takes only the size from the matrix and gives null for any other object; the caller owns the
// image.
IPaletteImage8* RenderFake(const CKXObject* p) {
  const auto* m = dynamic_cast<const CKXBaseMatrix*>(p);
  return m ? new CFakeImage(m->m_nx, m->m_ny) : nullptr;
}

}  // namespace

TEST(BinaryImage, OverlayMarksClearedPointsBottomUp) {
  const CBinaryMatrix b = Image({"#.", "##", "#."});
  const CKXMatrix16 surface(2, 3);
  EXPECT_EQ(BinaryOverlayDIB(&b, &surface, 0x00FF00), nullptr);  // no renderer installed
  // The renderer is global state. The old one is put back before the first assertion, so a failure
  // here cannot leave the fake installed for other tests.
  const PFN_RENDER_STUDIABLE_8BIT pOld = SetStudiableRenderer8(RenderFake);
  std::unique_ptr<IPaletteImage8> p(BinaryOverlayDIB(&b, &surface, 0x00FF00));
  SetStudiableRenderer8(pOld);
  ASSERT_NE(p, nullptr);
  auto* f = static_cast<CFakeImage*>(p.get());
  // The overlay colour goes into palette entry 251, and cleared points receive that index as their
  // byte.
  EXPECT_EQ(f->m_nIndex, 251);
  EXPECT_EQ(f->m_colour, 0x00FF00u);
  // Sample row 0 is the top bitmap row (stored last).
  EXPECT_EQ(f->m_bits, (std::vector<BYTE>{7, 251, 7, 7, 7, 251}));
}
