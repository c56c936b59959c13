/*
 * Checks the images, matrices, masks, outlines and profile marks that CLpe derives from a
 * segmented height field. Synthetic heights from Bumps or TwoValleys go into a CLpe, BuildDaleTree
 * and then Run segment them, and the output builders are compared point by point with values
 * worked out from GetMotifAt, the saddles of the pits and the boundary mask. Three numberings meet
 * here: a motif number, the index of its pit in the dale tree (GetMotifPitIndex converts), and a
 * label, which is the pit index plus one. In mode 1 the tree holds negated heights, so a bump is
 * treated as a pit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "BinaryMatrix.h"
#include "DIB.h"
#include "FakeBarGraph.h"
#include "Lpe.h"
#include "Motifs.h"

namespace {

// A bump centre at 4.5 lies midway between points 4 and 5 of its cell, so the distance to both
// cell edges is the same.
constexpr int kCell = 10;

// kx by ky Gaussian bumps of height 1000 on cells of 10 points (inverted with nSign -1: pits).
std::unique_ptr<CKXMatrix16> Bumps(int kx, int ky, int nSign = 1, const std::function<double(int, int)>& amplitude = {}) {
  auto m = std::make_unique<CKXMatrix16>(kx * kCell, ky * kCell);
  for (int y = 0; y < ky * kCell; ++y)
    for (int x = 0; x < kx * kCell; ++x) {
      double z = 0;
      for (int j = 0; j < ky; ++j)
        for (int i = 0; i < kx; ++i) {
          const double dx = x - (i * kCell + 4.5), dy = y - (j * kCell + 4.5);
          // The tails of all bumps add up, which leaves real saddles between cells. At point 9 of
          // a row through two centres, the near bump gives 1000 exp(-20.25/12.5), about 198, and
          // the next one 1000 exp(-30.25/12.5), about 89, so the saddle is near 287 against tops
          // near 1000. An empty amplitude function tests false and gives 1000 for each bump.
          z += (amplitude ? amplitude(i, j) : 1000.0) * std::exp(-(dx * dx + dy * dy) / (2 * 2.5 * 2.5));
        }
      // The sign is applied after rounding, so the pits are the exact mirror image of the bumps.
      m->At(x, y) = nSign * std::lround(z);
    }
  // The samples were written directly, and several tests take their expected values from GetZMin
  // and GetZMax.
  m->RecomputeZRange();
  return m;
}

// Segments every bump of the surface as a motif (mode 1 on bumps, 0 on pits).
std::unique_ptr<CLpe> Segment(const CKXMatrix16* surface, int nMode) {
  auto lpe = std::make_unique<CLpe>(surface, nMode, 16, 1.0);
  // The tree has to exist before Run can work on it. EXPECT is used because the ASSERT macros
  // return void and do not compile in a function that returns a value.
  EXPECT_EQ(1, lpe->BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  EXPECT_EQ(1, lpe->Run(1, 0, 0, 0));
  return lpe;
}

int MotifCount(const CLpe& lpe) {
  int n = 0;
  lpe.GetMotifCount(n);
  return n;
}

// Labels count from one: label l stands for pit l - 1 of the tree.
LONG Label(const CLpe& lpe, int x, int y) { return lpe.GetMotifTree()->GetLabels()->At(x, y); }

// The index the bitmap shows for matrix point (x, y).
BYTE ImageIndex(const CDIB& dib, int x, int y) {
  // Rows are stored bottom-up with one byte per pixel, so in a bitmap 80 rows high matrix row 0 is
  // found at stored row 79.
  return dib.Bits()[static_cast<size_t>(dib.Stride()) * static_cast<size_t>(dib.Height() - 1 - y) + x];
}

// Pairs of motifs whose pits share a saddle.
std::set<std::pair<int, int>> NeighbourMotifs(const CLpe& lpe) {
  // Goes from the motif to its pit, over each saddle to the pit on the other side, and back to a
  // motif number by looking up that pit's position. Ordering the pair by size keeps one entry
  // where both sides report the same saddle; n stays -1 and the pair is dropped where the other
  // pit has no motif.
  std::set<std::pair<int, int>> pairs;
  const CDaleTree& tree = *lpe.GetMotifTree();
  for (int m = 0; m < MotifCount(lpe); ++m) {
    const CPit& pit = tree.GetPit(lpe.GetMotifPitIndex(m));
    for (INT_PTR s = 0; s < pit.m_saddles.GetSize(); ++s) {
      const CPit& other = tree.GetPit(pit.m_saddles[s].m_nPit);
      int n = -1;
      lpe.GetMotifAt(other.x, other.y, n);
      if (n >= 0 && n != m) pairs.insert({std::min(m, n), std::max(m, n)});
    }
  }
  return pairs;
}

}  // namespace

// With 64 motifs the colours come straight from the generator, in motif order; the next test has
// 63 and gets evenly spread colours instead. A draw d gives the index d * 250 / 32767, cut to an
// integer: 1216 gives 9.28, hence 9. The largest draw gives 250, so no motif can take the value
// 253 used for points outside.
TEST(MotifImages, ColourGeneratorDrawsFromSeed100) {
  // The first draws of the run time's generator seeded with 100, and the indices they give.
  const int draws[][2] = {{365, 2}, {1216, 9}, {5415, 41}, {16704, 127}, {24504, 186}, {11254, 85}, {24698, 188}};
  auto surface = Bumps(8, 8);
  // Points of a masked column belong to no motif.
  surface->SetMask(new CMask(surface->GetNx(), surface->GetNy()));
  surface->GetMask()->Fill(MASK_MEASURED);
  for (int y = 0; y < surface->GetNy(); ++y) surface->GetMask()->Cell(0, y) = MASK_NOT_MEASURED;
  auto lpe = Segment(surface.get(), 1);
  ASSERT_EQ(64, MotifCount(*lpe));
  std::unique_ptr<CDIB> dib(lpe->MakeMotifImage(nullptr));
  ASSERT_NE(dib, nullptr);
  ASSERT_EQ(8, dib->BitsPerPixel());
  ASSERT_EQ(surface->GetNx(), dib->Width());
  ASSERT_EQ(surface->GetNy(), dib->Height());
  // Confirms the table itself, so that a later mismatch can only come from the image.
  for (const auto& d : draws) EXPECT_EQ(d[1], static_cast<int>(d[0] * 250.0 / 32767.0));
  std::vector<int> colours;
  // The colour of a motif is read at its pit, a point sure to belong to it, and serves as the
  // reference for all its other points.
  for (int m = 0; m < 64; ++m) {
    CPoint p;
    ASSERT_EQ(1, lpe->GetMotifPit(m, p));
    colours.push_back(ImageIndex(*dib, p.x, p.y));
  }
  for (size_t k = 0; k < std::size(draws); ++k) EXPECT_EQ(draws[k][1], colours[k]) << k;
  // Every point: its motif's colour, rows bottom-up, 253 outside every motif.
  for (int y = 0; y < surface->GetNy(); ++y)
    for (int x = 0; x < surface->GetNx(); ++x) {
      int m = -1;
      // Column 0 is masked, so 253 is expected there whatever GetMotifAt reports.
      const int expected = lpe->GetMotifAt(x, y, m) && x > 0 ? colours[static_cast<size_t>(m)] : 253;
      ASSERT_EQ(expected, ImageIndex(*dib, x, y)) << x << "," << y;
    }
  // The same on another run.
  std::unique_ptr<CDIB> again(Segment(surface.get(), 1)->MakeMotifImage(nullptr));
  // The temporary CLpe is already destroyed here, so the image must own its pixels. Equal bytes
  // show that the generator restarts from its seed for each image instead of carrying on.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(0, std::memcmp(dib->Bits(), again->Bits(), static_cast<size_t>(dib->Stride()) * dib->Height()));
}

// Below 64 motifs the colours are 25 evenly spaced values, 0 to 240 in steps of 10, shared out in
// motif order and then swapped until neighbours differ. Both modes are run, pits and bumps.
TEST(MotifImages, FewMotifsSpreadTheirColoursOverNeighbours) {
  for (int nMode : {0, 1}) {
    auto surface = Bumps(9, 7, nMode == 1 ? 1 : -1);
    auto lpe = Segment(surface.get(), nMode);
    ASSERT_EQ(63, MotifCount(*lpe));
    std::unique_ptr<CDIB> dib(lpe->MakeMotifImage(nullptr));
    ASSERT_NE(dib, nullptr);
    std::vector<int> colours, spread;
    for (int m = 0; m < 63; ++m) {
      CPoint p;
      ASSERT_EQ(1, lpe->GetMotifPit(m, p));
      colours.push_back(ImageIndex(*dib, p.x, p.y));
      // Integer division makes runs of equal values: motifs 0, 1 and 2 give 0, motif 3 gives 75 /
      // 63 = 1 and so 10, and motif 62 gives 24 and so 240. The list is therefore already in
      // ascending order and can be compared with the sorted colours.
      spread.push_back(10 * (m * 25 / 63));
    }
    // The swaps only permute the evenly spread values.
    std::vector<int> sorted = colours;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(spread, sorted);
    // Starts above any difference of two byte values. Since the values are multiples of 10, a
    // closest distance of at least 10 means that no two neighbours share a colour.
    int nClosest = 1000;
    const auto neighbours = NeighbourMotifs(*lpe);
    // Without this check an empty set of pairs would pass the distance test unnoticed.
    ASSERT_FALSE(neighbours.empty());
    for (const auto& [a, b] : neighbours)
      nClosest = std::min(nClosest, std::abs(colours[static_cast<size_t>(a)] - colours[static_cast<size_t>(b)]));
    // Unspread, neighbours in one row would share a value; the rounds stop once all are 10 apart.
    EXPECT_GE(nClosest, 10) << nMode;
    for (int y = 0; y < surface->GetNy(); ++y)
      for (int x = 0; x < surface->GetNx(); ++x) {
        int m = -1;
        // The surface has no mask, so each point, boundary points included, must belong to a
        // motif.
        ASSERT_EQ(1, lpe->GetMotifAt(x, y, m));
        ASSERT_EQ(colours[static_cast<size_t>(m)], ImageIndex(*dib, x, y)) << x << "," << y;
      }
  }
}

namespace {

// Four by four pits, the twelve at the border deepest: they are found first and then removed as
// border motifs, so that motif numbers and pit indices part.
struct TPrunedBumps {
  // Must be declared before lpe: members are initialised in this order, and lpe is built from
  // surface.get(). The inner pits have amplitudes 670, 720, 690 and 740 against 1000 at the
  // border, so the four are distinct and shallower.
  std::unique_ptr<CKXMatrix16> surface =
      Bumps(4, 4, -1, [](int i, int j) { return i % 3 && j % 3 ? 600.0 + 50 * i + 20 * j : 1000.0; });
  std::unique_ptr<CLpe> lpe = std::make_unique<CLpe>(surface.get(), 0, 16, 1.0);
  TPrunedBumps() {
    EXPECT_EQ(1, lpe->BuildDaleTree(CProxyBarGraph(), CComputationContext()));
    // The third argument is 1 here and 0 in Segment; with it the twelve border motifs go and four
    // of sixteen remain.
    EXPECT_EQ(1, lpe->Run(1, 0, 1, 0));
    int n = 0;
    lpe->GetMotifCount(n);
    EXPECT_EQ(4, n);
  }
};

}  // namespace

// A selected point must hold the pit index of its motif and be measured; other points keep the
// source height and are masked out. Selection -1 stands for all motifs.
TEST(MotifImages, LabelMatrixHoldsPitIndicesOfTheSelection) {
  TPrunedBumps f;
  const CLpe& lpe = *f.lpe;
  const int nPits = lpe.GetMotifTree()->GetPitCount();
  const int nMotifs = MotifCount(lpe);
  ASSERT_LT(nMotifs, nPits);
  bool bParted = false;
  for (int nSelected = -1; nSelected < nMotifs; ++nSelected) {
    std::unique_ptr<CKXMatrix16> out;
    ASSERT_EQ(1, lpe.MakeLabelMatrix(out, nSelected));
    ASSERT_NE(out->GetMask(), nullptr);
    // The range is that of the pit indices, 0 to the pit count less one, even though unselected
    // points still hold surface heights outside it.
    EXPECT_EQ(0, out->GetZMin());
    EXPECT_EQ(nPits - 1, out->GetZMax());
    const int nPit = nSelected >= 0 ? lpe.GetMotifPitIndex(nSelected) : -1;
    // At least one motif must have a pit index that differs from its number; otherwise a mix-up of
    // the two numberings would go undetected.
    bParted |= nSelected >= 0 && nPit != nSelected;
    for (int y = 0; y < out->GetNy(); ++y)
      for (int x = 0; x < out->GetNx(); ++x) {
        int m = -1;
        const bool bIn = lpe.GetMotifAt(x, y, m) && (nSelected < 0 || m == nSelected);
        ASSERT_EQ(bIn ? MASK_MEASURED : MASK_NOT_MEASURED, out->GetMask()->Cell(x, y)) << x << "," << y;
        if (bIn) {
          ASSERT_EQ(lpe.GetMotifPitIndex(m), out->At(x, y));
        } else {
          ASSERT_EQ(f.surface->At(x, y), out->At(x, y));
        }
      }
  }
  EXPECT_TRUE(bParted);
}

TEST(MotifImages, DeletedDalesLeaveTheLabelMatrixMask) {
  // Without absorption the pruned bumps are deleted: their points keep a label but no motif.
  auto surface = Bumps(4, 4, -1, [](int i, int j) { return (i + j) % 2 ? 300.0 : 1000.0; });
  CLpe lpe(surface.get(), 0, 16, 1.0);
  ASSERT_EQ(1, lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  // The amplitudes 300 and 1000 lie on either side of the 500 steps. The limit is given in mm,
  // hence the conversion, and it has to be set before Run to take part in the segmentation.
  lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, surface->ZStepsToMm(500));
  ASSERT_EQ(1, lpe.Run(0, 0, 0, 0));
  std::unique_ptr<CKXMatrix16> out;
  ASSERT_EQ(1, lpe.MakeLabelMatrix(out, -1));
  bool bDeleted = false;
  for (int y = 0; y < out->GetNy(); ++y)
    for (int x = 0; x < out->GetNx(); ++x) {
      if (out->GetMask()->Cell(x, y) == MASK_MEASURED) {
        ASSERT_GE(out->At(x, y), out->GetZMin());
        ASSERT_LE(out->At(x, y), out->GetZMax());
      }
      const LONG l = Label(lpe, x, y);
      // A deleted dale shows as a point whose label still leads to a pit while that pit's point
      // count is 0. The flag proves that the surface really produced this case.
      bDeleted |= l >= 1 && lpe.GetMotifTree()->GetPit(l - 1).m_nCount == 0;
    }
  EXPECT_TRUE(bDeleted);
}

// Expects pits to be raised, and bumps cut, to the level of the first saddle in the pit's list,
// with points outside the selection unchanged.
TEST(MotifImages, FilledMatrixLevelsDalesAtTheirLowestSaddle) {
  for (int nMode : {0, 1}) {
    auto surface = Bumps(3, 3, nMode == 1 ? 1 : -1);
    auto lpe = Segment(surface.get(), nMode);
    for (int nSelected : {-1, 4}) {
      std::unique_ptr<CKXMatrix16> out;
      ASSERT_EQ(1, lpe->MakeFilledMatrix(out, nSelected));
      for (int y = 0; y < surface->GetNy(); ++y)
        for (int x = 0; x < surface->GetNx(); ++x) {
          int m = -1;
          lpe->GetMotifAt(x, y, m);
          LONG expected = surface->At(x, y);
          if (m >= 0 && (nSelected < 0 || m == nSelected)) {
            const CPit& pit = lpe->GetMotifTree()->GetPit(lpe->GetMotifPitIndex(m));
            const LONG saddle = pit.m_saddles[0].m_nHeight;
            // In mode 1 the saddle height is stored negated and must be turned back: a stored -290
            // cuts a top of 1000 down to 290. In mode 0 a saddle at -290 raises a pit of -1000 to
            // -290. Points already beyond the level keep their height.
            expected = nMode == 1 ? std::min<LONG>(expected, -saddle) : std::max<LONG>(expected, saddle);
          }
          ASSERT_EQ(expected, out->At(x, y)) << nMode << " " << nSelected << " " << x << "," << y;
        }
    }
  }
}

TEST(MotifImages, OverlayMarksPitsAndBoundariesAtTheExtremes) {
  for (int nMode : {0, 1}) {
    auto surface = Bumps(3, 3, nMode == 1 ? 1 : -1);
    auto lpe = Segment(surface.get(), nMode);
    // Pit marks and lines take opposite ends of the height range, and the ends swap with the mode:
    // the marks sit on tops in mode 1 and on bottoms in mode 0.
    const LONG pitValue = nMode == 1 ? surface->GetZMax() : surface->GetZMin();
    const LONG lineValue = nMode == 1 ? surface->GetZMin() : surface->GetZMax();
    for (int nSelected : {-1, 4}) {
      std::unique_ptr<CKXMatrix16> out;
      ASSERT_EQ(1, lpe->MakeContourOverlay(out, nSelected));
      const CMask& boundary = *lpe->GetMotifTree()->GetBoundary();
      std::set<std::pair<int, int>> marks;
      for (int m = 0; m < MotifCount(*lpe); ++m) {
        if (nSelected >= 0 && m != nSelected) continue;
        CPoint p;
        lpe->GetMotifPit(m, p);
        // The mark is a cross of five points, the pit and its four direct neighbours.
        for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) marks.insert({p.x + dx, p.y + dy});
      }
      for (int y = 0; y < surface->GetNy(); ++y)
        for (int x = 0; x < surface->GetNx(); ++x) {
          // A boundary point is drawn only if one of its eight neighbours belongs to a selected
          // motif. The point itself is not counted, so with one motif selected just the boundary
          // touching it appears.
          bool bLine = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              int m = -1;
              const int qx = x + dx, qy = y + dy;
              if ((dx || dy) && qx >= 0 && qy >= 0 && qx < surface->GetNx() && qy < surface->GetNy() &&
                  lpe->GetMotifAt(qx, qy, m) && (nSelected < 0 || m == nSelected))
                bLine = true;
            }
          bLine &= boundary.Cell(x, y) == MASK_MEASURED;
          // Lines win over pit marks where both fall on the same point.
          const LONG expected = bLine ? lineValue : marks.count({x, y}) ? pitValue : surface->At(x, y);
          ASSERT_EQ(expected, out->At(x, y)) << nMode << " " << nSelected << " " << x << "," << y;
        }
    }
  }
}

TEST(MotifImages, BinaryImageKeepsMotifsApart) {
  auto surface = Bumps(4, 3, -1);
  auto lpe = Segment(surface.get(), 0);
  const int n = MotifCount(*lpe);
  std::unique_ptr<CBinaryMatrix> image;
  ASSERT_EQ(1, lpe->MakeMotifBinaryImage(image));
  ASSERT_EQ(surface->GetNx(), image->GetNx());
  // The highest region number equals the motif count. Together with the n distinct non-zero values
  // found at the pits below, the regions must be numbered 1 to n without gaps.
  EXPECT_EQ(n, image->GetZMax());
  // Each motif is one region of its own, and a point on the boundary of two motifs is clear.
  std::set<LONG> regions;
  for (int m = 0; m < n; ++m) {
    CPoint p;
    lpe->GetMotifPit(m, p);
    regions.insert(image->At(p.x, p.y));
  }
  EXPECT_EQ(static_cast<size_t>(n), regions.size());
  EXPECT_EQ(0, regions.count(0));
  const CMask& boundary = *lpe->GetMotifTree()->GetBoundary();
  bool bBetween = false;
  for (int y = 0; y < surface->GetNy(); ++y)
    for (int x = 0; x < surface->GetNx(); ++x) {
      std::set<LONG> around;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && x + dx >= 0 && y + dy >= 0 && x + dx < surface->GetNx() && y + dy < surface->GetNy())
            around.insert(Label(*lpe, x + dx, y + dy));
      // Clear points are demanded only where the eight neighbours carry different labels. A
      // boundary point with a single label around it matches neither branch and is left unchecked.
      if (boundary.Cell(x, y) == MASK_MEASURED && around.size() > 1) {
        bBetween = true;
        ASSERT_EQ(0, image->At(x, y)) << x << "," << y;
      } else if (boundary.Cell(x, y) != MASK_MEASURED) {
        int m = -1;
        ASSERT_EQ(1, lpe->GetMotifAt(x, y, m));
        CPoint p;
        lpe->GetMotifPit(m, p);
        ASSERT_EQ(image->At(p.x, p.y), image->At(x, y)) << x << "," << y;
      }
    }
  // Guards against a surface with no point between two motifs, for which the separation would go
  // untested.
  EXPECT_TRUE(bBetween);
}

// Compares three masks of one motif: full size, cropped to its bounding box, and limited to points
// at or below its first saddle.
TEST(MotifImages, MotifMasksCroppedAndWhole) {
  TPrunedBumps f;
  const CLpe& lpe = *f.lpe;
  const int nx = f.surface->GetNx(), ny = f.surface->GetNy();
  for (int m = 0; m < MotifCount(lpe); ++m) {
    CRect box;
    ASSERT_EQ(1, lpe.GetMotifBoundingBox(m, box));
    std::unique_ptr<CMask> whole, cropped, water;
    ASSERT_EQ(1, lpe.MakeMotifMask(m, whole, FALSE));
    ASSERT_EQ(1, lpe.MakeMotifMask(m, cropped, TRUE));
    ASSERT_EQ(1, lpe.MakeMotifWaterMask(m, water));
    ASSERT_EQ(nx, whole->GetNx());
    ASSERT_EQ(ny, water->GetNy());
    // The box holds inclusive coordinates, so a box from 3 to 7 is 5 cells wide.
    ASSERT_EQ(box.right - box.left + 1, cropped->GetNx());
    ASSERT_EQ(box.bottom - box.top + 1, cropped->GetNy());
    const CPit& pit = lpe.GetMotifTree()->GetPit(lpe.GetMotifPitIndex(m));
    // The loops run one cell past each edge, because Cell must answer MASK_NOT_MEASURED outside
    // the mask.
    for (int y = -1; y <= ny; ++y)
      for (int x = -1; x <= nx; ++x) {
        int n = -1;
        // The range tests come first, so neither GetMotifAt nor the height lookup below is reached
        // with a point outside the matrix.
        const bool bIn = x >= 0 && y >= 0 && x < nx && y < ny && lpe.GetMotifAt(x, y, n) && n == m;
        ASSERT_EQ(bIn ? MASK_MEASURED : MASK_NOT_MEASURED, whole->Cell(x, y)) << m << " " << x << "," << y;
        // Water is measured on the working heights, the ones the saddle heights refer to, and a
        // point exactly at saddle level counts as under water.
        const bool bUnder = bIn && lpe.GetWorkingHeights()->At(x, y) <= pit.m_saddles[0].m_nHeight;
        ASSERT_EQ(bUnder ? MASK_MEASURED : MASK_NOT_MEASURED, water->Cell(x, y)) << m << " " << x << "," << y;
        const int cx = x - box.left, cy = y - box.top;
        if (cx >= -1 && cy >= -1 && cx <= cropped->GetNx() && cy <= cropped->GetNy()) {
          // Inside the box the cropped mask equals the whole mask shifted by the box corner; the
          // ring of one cell around it must read as not measured.
          ASSERT_EQ(whole->Cell(x, y) == MASK_MEASURED && cx >= 0 && cy >= 0 && cx < cropped->GetNx() &&
                            cy < cropped->GetNy()
                        ? MASK_MEASURED
                        : MASK_NOT_MEASURED,
                    cropped->Cell(cx, cy));
        }
      }
  }
}

// Each refused call must return 0 and leave the caller's object in place. The raw pointers and the
// count of 7 recorded at the start are compared at the end, after all the refusals.
TEST(MotifImages, BadMotifNumbersAndMissingTreesChangeNothing) {
  TPrunedBumps f;
  const CLpe& lpe = *f.lpe;
  const int n = MotifCount(lpe);
  CLpe unbuilt(f.surface.get(), 0, 16, 1.0);
  CLpe unrun(f.surface.get(), 0, 16, 1.0);
  ASSERT_EQ(1, unrun.BuildDaleTree(CProxyBarGraph(), CComputationContext()));
  auto keep = std::make_unique<CKXMatrix16>(3, 3);
  CKXMatrix16* const pKept = keep.get();
  auto mask = std::make_unique<CMask>(2, 2);
  CMask* const pMask = mask.get();
  std::unique_ptr<CBinaryMatrix> image(new CBinaryMatrix(2, 2));
  CBinaryMatrix* const pImage = image.get();
  auto points = std::make_unique<POINT[]>(1);
  POINT* const pPoints = points.get();
  int nCount = 7;
  // -1 is missing here because it selects all motifs for these three builders. The functions in
  // the next loop need one particular motif, so there -1 is a bad number too.
  for (int m : {-2, n, n + 100}) {
    EXPECT_EQ(0, lpe.MakeLabelMatrix(keep, m)) << m;
    EXPECT_EQ(0, lpe.MakeFilledMatrix(keep, m)) << m;
    EXPECT_EQ(0, lpe.MakeContourOverlay(keep, m)) << m;
  }
  for (int m : {-2, -1, n}) {
    EXPECT_EQ(0, lpe.MakeMotifMask(m, mask, TRUE)) << m;
    EXPECT_EQ(0, lpe.MakeMotifWaterMask(m, mask)) << m;
    EXPECT_EQ(0, lpe.GetMotifOutline(m, points, nCount, FALSE)) << m;
  }
  for (const CLpe* p : {&unbuilt}) {
    EXPECT_EQ(nullptr, p->MakeMotifImage(nullptr));
    EXPECT_EQ(0, p->MakeLabelMatrix(keep, -1));
    EXPECT_EQ(0, p->MakeMotifBinaryImage(image));
    EXPECT_EQ(0, p->MakeFloodedMask(mask));
    EXPECT_EQ(0, p->MakeMotifRegionMask(mask, TRUE, TRUE));
    EXPECT_EQ(0, p->MakeMotifMask(0, mask, FALSE));
  }
  // This tree is built but Run was never called, which is not enough for these two builders.
  EXPECT_EQ(0, unrun.MakeFilledMatrix(keep, -1));
  EXPECT_EQ(0, unrun.MakeContourOverlay(keep, 0));
  // A motif box that leaves the matrix (a damaged tree) makes no mask.
  CPit& pit = const_cast<CDaleTree*>(lpe.GetMotifTree())->GetPit(lpe.GetMotifPitIndex(0));
  // The box limit is inclusive, so the last valid column is 39 and 40 is one too far. This damages
  // the shared tree, so it has to follow the checks that need an intact one.
  pit.m_nXMax = f.surface->GetNx();
  EXPECT_EQ(0, lpe.MakeMotifMask(0, mask, TRUE));
  EXPECT_EQ(0, lpe.MakeMotifMask(0, mask, FALSE));
  EXPECT_EQ(0, lpe.MakeMotifWaterMask(0, mask));
  // Profile functions on a surface.
  EXPECT_EQ(0, lpe.MakeBridgedProfile(keep));
  CMotifs motifs;
  motifs.InitCodes(2);
  EXPECT_EQ(0, lpe.FillProfileMotifs(motifs));
  // The two codes set up before the refused call must still be there.
  EXPECT_EQ(2, motifs.m_n);

  EXPECT_EQ(pKept, keep.get());
  EXPECT_EQ(3, keep->GetNx());
  EXPECT_EQ(pMask, mask.get());
  EXPECT_EQ(pImage, image.get());
  EXPECT_EQ(pPoints, points.get());
  EXPECT_EQ(7, nCount);
}

TEST(MotifImages, OutlineClosesAroundTheMotif) {
  TPrunedBumps f;
  const CLpe& lpe = *f.lpe;
  for (BOOL bFilled : {FALSE, TRUE})
    for (int m = 0; m < MotifCount(lpe); ++m) {
      std::unique_ptr<POINT[]> points;
      int n = 0;
      ASSERT_EQ(1, lpe.GetMotifOutline(m, points, n, bFilled));
      ASSERT_GE(n, 4);
      std::unique_ptr<CMask> mask;
      ASSERT_EQ(1, bFilled ? lpe.MakeMotifWaterMask(m, mask) : lpe.MakeMotifMask(m, mask, FALSE));
      // Corners of cells: consecutive points (the last back to the first) differ along one axis.
      for (int k = 0; k < n; ++k) {
        // Exactly one coordinate may match, which rules out both diagonal steps and repeated
        // points. The modulo joins the last point to the first.
        const POINT a = points[k], b = points[(k + 1) % n];
        ASSERT_TRUE((a.x == b.x) != (a.y == b.y)) << m << " " << k;
      }
      // Cell centres inside the polygon are the motif's cells (its 4-connected region).
      auto inside = [&](double cx, double cy) {
        // Even-odd rule: each edge crossed by a ray to the right flips the result. For a square
        // from 0 to 10, the centre (0.5, 0.5) crosses only the edge at x = 10 and is inside.
        // Corners are integers and centres end in .5, so the ray never meets a corner, and the
        // comparison of y skips horizontal edges, which keeps the divisor from being zero.
        bool b = false;
        for (int k = 0, j = n - 1; k < n; j = k++) {
          const POINT a = points[k], c = points[j];
          if ((a.y > cy) != (c.y > cy) && cx < (c.x - a.x) * (cy - a.y) / double(c.y - a.y) + a.x) b = !b;
        }
        return b;
      };
      CPoint pit;
      lpe.GetMotifPit(m, pit);
      EXPECT_TRUE(inside(pit.x + 0.5, pit.y + 0.5));
      for (int y = 0; y < mask->GetNy(); ++y)
        for (int x = 0; x < mask->GetNx(); ++x)
          if (inside(x + 0.5, y + 0.5)) {
            // Checked in one direction only: cells of the mask that touch the main region just at
            // a corner may lie outside the polygon.
            ASSERT_EQ(MASK_MEASURED, mask->Cell(x, y)) << m << " " << x << "," << y;
          }
    }
}

// A single pit has no neighbour and so no saddle to give a water level; its whole motif then
// counts as flooded.
TEST(MotifImages, DaleWithoutSaddleIsUnderWaterEverywhere) {
  auto surface = Bumps(1, 1, -1);
  auto lpe = Segment(surface.get(), 0);
  ASSERT_EQ(1, MotifCount(*lpe));
  std::unique_ptr<CMask> water, flooded, regions;
  ASSERT_EQ(1, lpe->MakeMotifWaterMask(0, water));
  ASSERT_EQ(1, lpe->MakeFloodedMask(flooded));
  ASSERT_EQ(1, lpe->MakeMotifRegionMask(regions, TRUE, FALSE));
  for (int y = 0; y < surface->GetNy(); ++y)
    for (int x = 0; x < surface->GetNx(); ++x) {
      int m = -1;
      const bool bIn = lpe->GetMotifAt(x, y, m);
      EXPECT_EQ(bIn ? MASK_MEASURED : MASK_NOT_MEASURED, water->Cell(x, y));
      EXPECT_EQ(bIn ? 1 : 0, flooded->Cell(x, y));
      EXPECT_EQ(bIn ? 1 : 0, regions->Cell(x, y));
    }
  std::unique_ptr<POINT[]> points;
  int n = 0;
  ASSERT_EQ(1, lpe->GetMotifOutline(0, points, n, TRUE));
  // Corners on a straight run are merged, so a square of 10 by 10 cells gives 4 points and not 40.
  EXPECT_EQ(4, n);  // the whole square
}

TEST(MotifImages, FloodedAndRegionMasks) {
  auto surface = Bumps(3, 2, -1);
  auto lpe = Segment(surface.get(), 0);
  const CMask& boundary = *lpe->GetMotifTree()->GetBoundary();
  struct {
    BOOL bMotifs, bBoundaries;
  } cases[] = {{TRUE, FALSE}, {FALSE, TRUE}, {TRUE, TRUE}, {FALSE, FALSE}};
  std::unique_ptr<CMask> flooded;
  ASSERT_EQ(1, lpe->MakeFloodedMask(flooded));
  for (const auto& c : cases) {
    std::unique_ptr<CMask> regions;
    ASSERT_EQ(1, lpe->MakeMotifRegionMask(regions, c.bMotifs, c.bBoundaries));
    for (int y = -1; y <= surface->GetNy(); ++y)
      for (int x = -1; x <= surface->GetNx(); ++x) {
        const bool bPoint = x >= 0 && y >= 0 && x < surface->GetNx() && y < surface->GetNy();
        int m = -1;
        const bool bIn = bPoint && lpe->GetMotifAt(x, y, m);
        const bool bLine = bPoint && boundary.Cell(x, y) == MASK_MEASURED;
        // In the region mask 2 marks a boundary and wins over 1 for a motif; whatever is not asked
        // for stays 0.
        ASSERT_EQ(c.bBoundaries && bLine ? 2 : c.bMotifs && bIn ? 1 : 0, regions->Cell(x, y)) << x << "," << y;
        // The flooded mask was built once before the loop and does not depend on the case, so this
        // only skips a repetition of the check below.
        if (c.bMotifs && c.bBoundaries) continue;
        const CPit* pit = bIn ? &lpe->GetMotifTree()->GetPit(lpe->GetMotifPitIndex(m)) : nullptr;
        const bool bUnder = pit && surface->At(x, y) <= pit->m_saddles[0].m_nHeight;
        ASSERT_EQ(bUnder ? 1 : 0, flooded->Cell(x, y)) << x << "," << y;
      }
  }
}

namespace {

// Two valleys between peaks at columns 2, 8 and 14; the ends fall to dales of one saddle each.
std::unique_ptr<CKXMatrix16> TwoValleys() {
  // The peaks are 500, 300 and 500, the valleys -400 at column 5 and -600 at column 11.
  const LONG z[] = {0, 250, 500, 100, -200, -400, -200, 100, 300, 0, -300, -600, -300, 100, 500, 300, 200, 100, 0};
  auto m = std::make_unique<CKXMatrix16>(static_cast<int>(std::size(z)), 1);
  std::copy(std::begin(z), std::end(z), m->GetSamples());
  m->RecomputeZRange();
  return m;
}

}  // namespace

TEST(MotifImages, BridgedProfileSpansTwoSaddleValleys) {
  auto profile = TwoValleys();
  auto lpe = Segment(profile.get(), 0);
  // The chords are read from the base: end values chosen so that halves fall on both signs.
  CKXMatrix16 base(*profile);
  base.At(2, 0) = -3, base.At(8, 0) = 0, base.At(14, 0) = 3;
  std::unique_ptr<CKXMatrix16> out;
  ASSERT_EQ(1, lpe->MakeBridgedProfile(out, &base));
  ASSERT_EQ(19, out->GetNx());
  // Chords run from -3 at column 2 to 0 at column 8 and on to 3 at column 14, half a step per
  // column. Halves round away from zero: column 3 gives -2.5 and so -3, column 9 gives 0.5 and so
  // 1. The end dales have one saddle and no chord, so their columns hold 0 and are masked.
  const LONG expected[] = {0, 0, -3, -3, -2, -2, -1, -1, 0, 1, 1, 2, 2, 3, 3, 0, 0, 0, 0};
  for (int x = 0; x < 19; ++x) {
    EXPECT_EQ(expected[x], out->At(x, 0)) << x;
    EXPECT_EQ(x >= 2 && x <= 14 ? MASK_MEASURED : MASK_NOT_MEASURED, out->GetMask()->Cell(x, 0)) << x;
  }
  EXPECT_EQ(-3, out->GetZMin());
  EXPECT_EQ(3, out->GetZMax());
  // From the source itself.
  ASSERT_EQ(1, lpe->MakeBridgedProfile(out));
  // Without a base the profile's own peaks carry the chord: 500 - 200 * 3 / 6 = 400 at column 5.
  EXPECT_EQ(500 + (300 - 500) * 3 / 6, out->At(5, 0));
  // A base of another length is refused.
  CKXMatrix16 shorter(10, 1);
  CKXMatrix16* const pKept = out.get();
  EXPECT_EQ(0, lpe->MakeBridgedProfile(out, &shorter));
  EXPECT_EQ(pKept, out.get());
}

// Only a valley between two peaks is marked, along with those peaks; a dale that runs to the end
// of the profile gets no mark.
TEST(MotifImages, ProfileMotifMarks) {
  for (bool bTouching : {false, true}) {
    auto profile = TwoValleys();
    // The first valley opened up to the start: its dale touches the end and has one saddle.
    const LONG start[] = {-700, -650, -600, -500, -450};
    // Overwriting the first five points removes the peak at column 2, so the profile rises from
    // -700 straight to the peak at column 8.
    if (bTouching) std::copy(std::begin(start), std::end(start), profile->GetSamples());
    profile->RecomputeZRange();
    auto lpe = Segment(profile.get(), 0);
    CMotifs motifs;
    ASSERT_EQ(1, lpe->FillProfileMotifs(motifs));
    ASSERT_EQ(19, motifs.m_n);
    EXPECT_EQ(19, motifs.m_nLengthLimit);
    std::vector<int> peaks, valleys;
    for (int x = 0; x < 19; ++x) {
      if (motifs.GetCode(x) == MOTIF_PEAK) peaks.push_back(x);
      if (motifs.GetCode(x) == MOTIF_VALLEY) valleys.push_back(x);
    }
    if (bTouching) {
      EXPECT_EQ((std::vector<int>{8, 14}), peaks);
      EXPECT_EQ((std::vector<int>{11}), valleys);
      // The count is one less than the number of peak marks: peaks 8 and 14 give 1, and the three
      // peaks of the other case give 2.
      EXPECT_EQ(1, motifs.m_nPeakCount);
      EXPECT_EQ(8, motifs.m_nFirstPeak);
      EXPECT_EQ(11, motifs.m_nFirstValley);
    } else {
      EXPECT_EQ((std::vector<int>{2, 8, 14}), peaks);
      EXPECT_EQ((std::vector<int>{5, 11}), valleys);
      EXPECT_EQ(2, motifs.m_nPeakCount);
      EXPECT_EQ(2, motifs.m_nValleyCount);
      EXPECT_EQ(2, motifs.m_nFirstPeak);
      EXPECT_EQ(5, motifs.m_nFirstValley);
    }
    EXPECT_EQ(14, motifs.m_nLastPeak);
    EXPECT_EQ(11, motifs.m_nLastValley);
    std::unique_ptr<CKXMatrix16> bridged;
    ASSERT_EQ(1, lpe->MakeBridgedProfile(bridged));
    // Column 4 lies under the chord from 2 to 8 in the plain profile, but before the first marked
    // peak once the valley is open.
    EXPECT_EQ(bTouching ? MASK_NOT_MEASURED : MASK_MEASURED, bridged->GetMask()->Cell(4, 0));
  }
}

// A first run without cancelling counts the progress calls; the builder is then stopped at each of
// those calls in turn and must return 0 with its output object untouched.
TEST(MotifImages, CancelLeavesTheOutputAsItWas) {
  auto surface = Bumps(3, 3, -1);
  auto lpe = Segment(surface.get(), 0);
  using Builder = std::function<int(const CProxyBarGraph&)>;
  std::unique_ptr<CKXMatrix16> matrix = std::make_unique<CKXMatrix16>(2, 2);
  std::unique_ptr<CBinaryMatrix> image = std::make_unique<CBinaryMatrix>(2, 2);
  // The lambdas capture by reference, so they use the fresh 2 by 2 outputs assigned in the loop
  // below.
  const Builder builders[] = {
      [&](const CProxyBarGraph& p) { return lpe->MakeLabelMatrix(matrix, -1, p); },
      [&](const CProxyBarGraph& p) { return lpe->MakeFilledMatrix(matrix, 0, p); },
      [&](const CProxyBarGraph& p) { return lpe->MakeContourOverlay(matrix, -1, p); },
      [&](const CProxyBarGraph& p) { return lpe->MakeMotifBinaryImage(image, p); },
  };
  for (size_t b = 0; b < std::size(builders); ++b) {
    CFakeBarGraph all;
    ASSERT_EQ(1, builders[b](CProxyBarGraph(&all)));
    // More than one call is needed, or cancelling part-way through the work would not be tried.
    ASSERT_GT(all.m_nProgressCalls, 1);
    EXPECT_EQ(0, all.m_nDepth);
    matrix = std::make_unique<CKXMatrix16>(2, 2);
    image = std::make_unique<CBinaryMatrix>(2, 2);
    for (int nAt = 1; nAt <= all.m_nProgressCalls; ++nAt) {
      CFakeBarGraph bar(nAt);
      const CKXMatrix16* const pBefore = matrix.get();
      const CBinaryMatrix* const pImageBefore = image.get();
      EXPECT_EQ(0, builders[b](CProxyBarGraph(&bar))) << b << " " << nAt;
      EXPECT_EQ(pBefore, matrix.get());
      EXPECT_EQ(pImageBefore, image.get());
      // The same pointer alone would not show an object resized in place, so the size is checked
      // too.
      EXPECT_EQ(2, matrix->GetNx());
    }
  }
}

TEST(MotifImages, OverlayMarksClampAtTheProfileEnds) {
  auto profile = TwoValleys();
  auto lpe = Segment(profile.get(), 0);
  ASSERT_EQ(4, MotifCount(*lpe));
  std::unique_ptr<CKXMatrix16> out;
  ASSERT_EQ(1, lpe->MakeContourOverlay(out, -1));
  // Pits at both ends and in both valleys (their neighbours above and below are the pit itself);
  // the saddles between the dales at the top.
  const LONG lo = profile->GetZMin(), hi = profile->GetZMax();
  const CMask& boundary = *lpe->GetMotifTree()->GetBoundary();
  for (int x = 0; x < 19; ++x) {
    // The pits lie at columns 0, 5, 11 and 18, each marked with its neighbour on either side. At 0
    // and 18 one neighbour would fall off the profile, which leaves just columns 0 to 1 and 17 to
    // 18.
    const bool bMark = x <= 1 || x >= 17 || (x >= 4 && x <= 6) || (x >= 10 && x <= 12);
    const LONG expected = boundary.Cell(x, 0) == MASK_MEASURED ? hi : bMark ? lo : profile->At(x, 0);
    EXPECT_EQ(expected, out->At(x, 0)) << x;
  }
  // Makes sure that the line branch above was really used, at the three peaks between the dales.
  for (int x : {2, 8, 14}) EXPECT_EQ(MASK_MEASURED, boundary.Cell(x, 0)) << x;
}
