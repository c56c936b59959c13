#include <array>
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "KernelTestUtils.h"
#include "Placeholders.h"

namespace {
// Sets both options to 1 on leaving the scope, whatever they were before. A failed ASSERT returns
// from the test early, and the destructor still runs then, so later tests do not inherit the 0.
struct KeepOptionGuard {
  ~KeepOptionGuard() {
    SetKeepNonMeasuredPointsOption(FALSE, 1);
    SetKeepNonMeasuredPointsOption(TRUE, 1);
  }
};
}  // namespace

TEST(CreateEmptyStudiable, FlaggedAllNonMeasuredPlaceholders) {
  KeepOptionGuard guard;
  struct Case {
    int nKind, nx, ny;
  };
  for (Case c : {Case{STUDIABLE_PROFILE, 8, 1}, Case{STUDIABLE_SURFACE, 8, 8}}) {
    auto p = CreateEmptyStudiable(c.nKind);
    ASSERT_NE(p, nullptr);
    auto* m = dynamic_cast<CKXMatrix16*>(p.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetStudiableType(), c.nKind);
    EXPECT_EQ(m->m_nx, c.nx);
    EXPECT_EQ(m->m_ny, c.ny);
    EXPECT_TRUE(m->HasNoUsableHeights());
    ASSERT_NE(m->GetMask(), nullptr);
    EXPECT_EQ(m->GetMask()->CountValue(MASK_NOT_MEASURED), c.nx * c.ny);
  }
  // Without keeping non-measured points the mask goes, the flag stays.
  SetKeepNonMeasuredPointsOption(TRUE, 0);
  auto p = CreateEmptyStudiable(STUDIABLE_SURFACE);
  EXPECT_EQ(p->GetMask(), nullptr);
  EXPECT_TRUE(p->HasNoUsableHeights());
  // Kinds with no placeholder give null rather than a default matrix.
  EXPECT_EQ(CreateEmptyStudiable(7), nullptr);
  EXPECT_EQ(CreateEmptyStudiable(0), nullptr);
}

TEST(CreateEmptyStudiable, ImagesSeriesAndDiscs) {
  auto image = CreateEmptyStudiable(STUDIABLE_BINARY_IMAGE);
  ASSERT_NE(dynamic_cast<CBinaryMatrix*>(image.get()), nullptr);
  EXPECT_EQ(image->GetMask(), nullptr);
  EXPECT_TRUE(image->HasNoUsableHeights());
  EXPECT_EQ(dynamic_cast<CBinaryMatrix*>(image.get())->GetZMax(), 0);

  for (int nKind : {STUDIABLE_PROFILE_SERIES, STUDIABLE_SURFACE_SERIES}) {
    auto p = CreateEmptyStudiable(nKind);
    auto* pSeries = dynamic_cast<CKXMatrix16Series*>(p.get());
    ASSERT_NE(pSeries, nullptr);
    EXPECT_EQ(pSeries->GetStudiableType(), nKind);
    EXPECT_EQ(pSeries->GetMemberArraySize(), 2);
    EXPECT_TRUE(pSeries->HasNoUsableHeights());
    // The flag is set on the members too, not just on the series that holds them.
    EXPECT_TRUE(pSeries->GetMember(1)->HasNoUsableHeights());
  }
  auto disc = CreateEmptyStudiable(STUDIABLE_DISC);
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(disc->GetStudiableType(), STUDIABLE_DISC);
  EXPECT_TRUE(disc->HasNoUsableHeights());

  // Three members of 5 x 4 points.
  auto series = NewPlaceholderSeries(3, 5, 4);
  ASSERT_EQ(series->GetMemberArraySize(), 3);
  EXPECT_EQ(series->GetMember(2)->m_nx, 5);
  EXPECT_TRUE(series->HasNoUsableHeights());
}

TEST(LabelImages, RegionsOfAMaskAndOfASampleValue) {
  CMask mask(6, 3);
  mask.Fill(MASK_MEASURED);
  // The two neighbouring cells form one region and the lone cell at (4, 2) another. Regions are
  // numbered from 1 and 0 is left for the rest, so the Z maximum is the number of regions: 2 here,
  // and 0 for a mask without any such cell.
  mask.Cell(0, 0) = mask.Cell(1, 0) = MASK_NOT_MEASURED;
  mask.Cell(4, 2) = MASK_NOT_MEASURED;
  auto labels = LabelMaskRegions(&mask, MASK_NOT_MEASURED);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->GetZMax(), 2);
  EXPECT_EQ(labels->At(0, 0), labels->At(1, 0));
  EXPECT_NE(labels->At(0, 0), labels->At(4, 2));
  EXPECT_EQ(labels->At(3, 1), 0);
  CMask none(4, 4);
  none.Fill(MASK_MEASURED);
  EXPECT_EQ(LabelMaskRegions(&none, MASK_NOT_MEASURED)->GetZMax(), 0);

  auto m = MakeSurface(3, 2, [](int x, int y) { return x + y == 2 ? 7 : 0; });
  // A border of 1 adds a cleared cell on each side: 3 x 2 becomes 5 x 4, and source point (x, y)
  // lands on (x + 1, y + 1).
  auto b = LabelToBinary(m.get(), 7, 1);
  ASSERT_EQ(b->m_nx, 5);
  ASSERT_EQ(b->m_ny, 4);
  EXPECT_EQ(b->At(3, 1), BINARY_SET);  // (2, 0)
  EXPECT_EQ(b->At(2, 2), BINARY_SET);  // (1, 1)
  EXPECT_EQ(b->At(1, 1), BINARY_CLEARED);
  EXPECT_EQ(b->At(0, 0), BINARY_CLEARED);
}

TEST(CloneForNonMeasuredPoints, CloneOrPlaceholder) {
  auto src = MakeSurface(5, 4, [](int x, int y) { return x * y; });
  auto clone = CloneForNonMeasuredPoints(src.get(), TRUE);
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->HasNoUsableHeights());
  EXPECT_FALSE(src->HasNoUsableHeights());
  EXPECT_EQ(Samples(*dynamic_cast<CKXMatrix16*>(clone.get())), Samples(*src));
  // Without cloning, the result has the placeholder's 8 columns, not the 5 of the source.
  auto empty = CloneForNonMeasuredPoints(src.get(), FALSE);
  EXPECT_EQ(empty->GetNx(), 8);
  EXPECT_TRUE(empty->HasNoUsableHeights());
  EXPECT_EQ(CloneForNonMeasuredPoints(nullptr, TRUE), nullptr);
}

TEST(MaskFromLabelAndFillWithByte, Basics) {
  auto m = MakeSurface(3, 2, [](int x, int y) { return x == y ? 5 : 1; });
  // Points equal to the label become non-measured. In 3 x 2 points x == y holds at (0, 0) and (1,
  // 1) only, hence the count of 2.
  auto pMask = MaskFromLabel(m.get(), 5);
  ASSERT_NE(pMask, nullptr);
  EXPECT_EQ(pMask->Cell(0, 0), MASK_NOT_MEASURED);
  EXPECT_EQ(pMask->Cell(1, 1), MASK_NOT_MEASURED);
  EXPECT_EQ(pMask->Cell(2, 0), MASK_MEASURED);
  EXPECT_EQ(pMask->CountValue(MASK_NOT_MEASURED), 2);
  EXPECT_EQ(MaskFromLabel(nullptr, 1), nullptr);

  // The byte is repeated in all four bytes of a sample, so 0xFF gives -1 and not 255.
  FillSamplesWithByte(m.get(), 0xFF);
  EXPECT_EQ(m->At(2, 1), -1);
  FillSamplesWithByte(m.get(), 0x12);
  EXPECT_EQ(m->At(0, 0), 0x12121212);
  FillSamplesWithByte(m.get(), 0);
  EXPECT_EQ(m->At(1, 0), 0);
}

// The crop that gives its matrix up hands the rows back while it copies: it must still copy every
// row of the window (rows over many pages, more than one round of release) and keep the header.
TEST(CropMatrix16AndCropMask, GivenUpMatrixCropsAsTheCopy) {
  // Columns, rows, then the left, right, top and bottom margins: the first case keeps 1500 - 40 -
  // 41 = 1419 columns and 300 - 40 - 41 = 219 rows.
  for (const auto& [nx, ny, l, r, t, b] : {std::array<int, 6>{1500, 300, 40, 41, 40, 41},
                                           std::array<int, 6>{700, 129, 0, 0, 0, 0},
                                           std::array<int, 6>{3000, 200, 3, 0, 70, 2}}) {
    auto make = [&] {
      auto m = MakeSurface(nx, ny, [](int x, int y) { return 7 * x - 13 * y + (x * y) % 101; });
      m->SetAxisOffset(AXIS_X, 2.5);
      m->RecomputeZRange();
      return m;
    };
    auto src = make();
    const auto copy = CropMatrix16(src.get(), l, r, t, b);
    // This overload takes ownership, so it gets a second matrix built the same way; src stays
    // valid for the copy.
    const auto given = CropMatrix16(make(), l, r, t, b);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->m_nx, copy->m_nx);
    EXPECT_EQ(given->m_ny, copy->m_ny);
    EXPECT_EQ(Samples(*given), Samples(*copy));
    EXPECT_EQ(given->GetZMin(), copy->GetZMin());
    EXPECT_EQ(given->GetZMax(), copy->GetZMax());
    EXPECT_EQ(given->GetAxisOffset(AXIS_X), 2.5);
  }
  EXPECT_EQ(CropMatrix16(std::unique_ptr<CKXMatrix16>(), 0, 0, 0, 0), nullptr);
  // Margins of 3 + 2 use up all 5 columns, and an empty window gives null.
  EXPECT_EQ(CropMatrix16(MakeSurface(5, 4, [](int x, int) { return x; }), 3, 2, 0, 0), nullptr);
}

TEST(CropMatrix16AndCropMask, MarginsAndDegenerateCases) {
  auto src = MakeSurface(5, 4, [](int x, int y) { return 10 * y + x; });
  AddMask(*src)->Cell(0, 0) = MASK_NOT_MEASURED;
  src->m_nWindowFirstColumn = 2;
  src->SetAxisOffset(AXIS_X, 1.5);
  // Even with no margins this is not a full clone: the samples and the axis offset are kept, while
  // the mask is dropped and the window's first column goes back to 0.
  auto same = CropMatrix16(src.get(), 0, 0, 0, 0);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(Samples(*same), Samples(*src));
  EXPECT_EQ(same->GetMask(), nullptr);
  EXPECT_EQ(same->m_nWindowFirstColumn, 0);
  EXPECT_EQ(same->GetAxisOffset(AXIS_X), 1.5);

  // Keeps columns 1 to 2 and rows 1 to 3. The Z range is that of the part, 11 to 32, not the 0 to
  // 34 of the source.
  auto part = CropMatrix16(src.get(), 1, 2, 1, 0);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->m_nx, 2);
  EXPECT_EQ(part->m_ny, 3);
  EXPECT_EQ(Samples(*part), (std::vector<LONG>{11, 12, 21, 22, 31, 32}));
  EXPECT_EQ(part->GetZMin(), 11);
  EXPECT_EQ(part->GetZMax(), 32);
  EXPECT_EQ(CropMatrix16(src.get(), 3, 2, 0, 0), nullptr);
  EXPECT_EQ(CropMatrix16(src.get(), -1, 0, 0, 0), nullptr);

  CMask mask(4, 3);
  // Cell accepts -1 and the size itself as indices, which reach the ring around the mask. Each
  // cell gets its own value, so a crop shifted by one cell would show.
  for (int y = -1; y <= 3; ++y)
    for (int x = -1; x <= 4; ++x) mask.Cell(x, y) = static_cast<BYTE>(40 + 10 * (y + 1) + (x + 1));
  auto cropped = CropMask(&mask, 1, 1, 1, 0);
  ASSERT_NE(cropped, nullptr);
  EXPECT_EQ(cropped->GetNx(), 2);
  EXPECT_EQ(cropped->GetNy(), 2);
  EXPECT_EQ(cropped->Cell(0, 0), mask.Cell(1, 1));
  EXPECT_EQ(cropped->Cell(1, 1), mask.Cell(2, 2));
  EXPECT_EQ(cropped->Cell(-1, -1), mask.Cell(0, 0));  // the ring around the part
  EXPECT_EQ(cropped->Cell(2, 2), mask.Cell(3, 3));
  EXPECT_EQ(CropMask(&mask, 2, 2, 0, 0), nullptr);
}

TEST(CPointArray, OwnsItsPointsAndRefusesBadIndices) {
  CPointArray a;
  a.Push(1, 2);
  a.Push(3, 4);
  a.Push(5, 6);
  CPoint p;
  a.PopLast(p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  // The later points move down: (3, 4) becomes index 0, and index 1, now equal to the size, is
  // refused.
  a.RemoveAndDelete(0);
  ASSERT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a.GetPoint(0)->x, 3);
  EXPECT_THROW(a.RemoveAndDelete(1), CInvalidArgException);
  EXPECT_THROW(a.RemoveAndDelete(-1), CInvalidArgException);
  a.PopLast(p);
  EXPECT_THROW(a.PopLast(p), CInvalidArgException);
  a.Push(7, 8);  // deleted with the array
}

TEST(NewNonMeasuredMatrix, EveryCellNonMeasured) {
  std::unique_ptr<CKXMatrix16> m(NewNonMeasuredMatrix(3, 2));
  ASSERT_TRUE(m && m->GetMask());
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->At(i, j), 0);
  // The mask also stores its ring: (3 + 2) x (2 + 2) = 20 cells, and those of the ring must be
  // non-measured as well.
  EXPECT_EQ(m->GetMask()->GetCellCount(), 20u);
  const BYTE* cells = m->GetMask()->GetCells();
  for (UINT k = 0; k < 20; ++k) EXPECT_EQ(cells[k], MASK_NOT_MEASURED) << k;
}
