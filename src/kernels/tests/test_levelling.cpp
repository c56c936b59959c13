/*
 * Checks how a list of level operations becomes the mask of points used for levelling. Rectangle
 * draws a shape in fractions 0..1 of the surface, OpList holds the steps, and Build runs them in
 * order on a mask that starts with all points used, so a step's effect depends on those before it.
 * A failed build comes back as a null mask, which the tests tell apart from an unchanged one. The
 * last tests cover ownership of the shapes through copying and an archive round trip.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Archive.h"
#include "KXMatrix16.h"
#include "LevelOperation.h"
#include "MaskShapes.h"
#include "File.h"

namespace {

const RECT kLimits{0, 0, 10000, 10000};

// The caller owns the result until a step that holds a shape takes it over.
CSnake* Rectangle(double x0, double y0, double x1, double y1) {
  CSnake* p = new CSnake(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  p->AddPoint(CRealPoint(x0, y0));
  p->AddPoint(CRealPoint(x1, y0));
  p->AddPoint(CRealPoint(x1, y1));
  p->AddPoint(CRealPoint(x0, y1));
  return p;
}

// The array stores bare pointers, so the destructor frees the steps. Copying an OpList would free
// them twice.
struct OpList {
  CLevelOpArray a;
  ~OpList() {
    for (INT_PTR k = 0; k < a.GetSize(); ++k) delete a[k];
  }
  void Add(CSnake* p, int mode) { a.Add(new CLevelOperation(p, mode)); }
};

std::unique_ptr<CMask> Build(const CKXMatrix16& m, const OpList& ops, const CMask* ref = nullptr) {
  return std::unique_ptr<CMask>(BuildMaskFromLevelOperations(&m, ops.a, ref, nullptr));
}

}  // namespace

TEST(LevelSteps, EmptyListAndNeutralStepsGiveAllUsed) {
  CKXMatrix16 m(20, 10);
  OpList ops;
  auto mask = Build(m, ops);
  ASSERT_TRUE(mask);
  // 20 x 10 = 200: the count covers the grid only, although the border is measured too.
  EXPECT_EQ(mask->CountValue(MASK_MEASURED), 200);
  EXPECT_EQ(mask->Cell(-1, -1), MASK_MEASURED);  // the border too
  ops.Add(nullptr, LEVELOP_NONE);
  // Mode 77 must act like LEVELOP_NONE: it leaves the mask as it is and does not fail the build.
  ops.Add(nullptr, 77);
  auto same = Build(m, ops);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->IsEqual(mask.get()));
}

TEST(LevelSteps, IncludeAfterExcludeAllIsExactlyTheShape) {
  CKXMatrix16 m(40, 30);
  OpList ops;
  // Without this step the mask would already be all used, and the include would change nothing
  // visible.
  ops.Add(nullptr, LEVELOP_EXCLUDE_ALL);
  ops.Add(Rectangle(0.25, 0.25, 0.75, 0.75), LEVELOP_INCLUDE);
  auto mask = Build(m, ops);
  ASSERT_TRUE(mask);
  // The shape rasterised on its own, outline included, is the reference.
  CMask expected(40, 30);
  expected.Fill(MASK_NOT_MEASURED);
  RECT rc;
  std::unique_ptr<CSnake> shape(Rectangle(0.25, 0.25, 0.75, 0.75));
  MaskSetFromSnake(expected, shape.get(), rc, MASK_MEASURED, MASK_NOT_MEASURED);
  int inside = 0;
  for (int j = 0; j < 30; ++j)
    for (int i = 0; i < 40; ++i) {
      // Whatever differs from MASK_NOT_MEASURED counts as inside; the built mask must then hold
      // exactly MASK_MEASURED there.
      const bool in = expected.Cell(i, j) != MASK_NOT_MEASURED;
      inside += in;
      ASSERT_EQ(mask->Cell(i, j), in ? MASK_MEASURED : MASK_NOT_MEASURED) << i << "," << j;
    }
  // Of 1200 points, some but not all must be inside, or the comparison above would prove little.
  EXPECT_GT(inside, 0);
  EXPECT_LT(inside, 1200);
  // Excluding the same shape from everything gives the complement.
  OpList ex;
  ex.Add(Rectangle(0.25, 0.25, 0.75, 0.75), LEVELOP_EXCLUDE);
  auto comp = Build(m, ex);
  ASSERT_TRUE(comp);
  EXPECT_EQ(comp->CountValue(MASK_NOT_MEASURED), inside);
}

TEST(LevelSteps, TwoInvertsRestoreAndOneExchanges) {
  CKXMatrix16 m(20, 20);
  OpList ops;
  ops.Add(Rectangle(0.1, 0.1, 0.5, 0.5), LEVELOP_EXCLUDE);
  auto before = Build(m, ops);
  CSnake* pKept = Rectangle(0, 0, 1, 1);
  ops.Add(pKept, LEVELOP_INVERT);  // an invert step holds no shape
  EXPECT_EQ(ops.a[1]->GetSnake(), nullptr);
  // The step did not take the rectangle, so the test still has to free it.
  delete pKept;
  auto once = Build(m, ops);
  ops.Add(nullptr, LEVELOP_INVERT);
  auto twice = Build(m, ops);
  ASSERT_TRUE(before && once && twice);
  EXPECT_TRUE(twice->IsEqual(before.get()));
  EXPECT_EQ(once->CountValue(MASK_MEASURED), before->CountValue(MASK_NOT_MEASURED));
}

TEST(LevelSteps, ReferenceStepAndFailures) {
  CKXMatrix16 m(10, 10);
  CMask ref(10, 10);
  ref.Fill(MASK_MEASURED);
  ref.Cell(3, 4) = MASK_NOT_MEASURED;
  OpList ops;
  // Starting from nothing used, the measured points of the result can only come from the reference
  // step.
  ops.Add(nullptr, LEVELOP_EXCLUDE_ALL);
  ops.Add(nullptr, LEVELOP_REFERENCE);
  auto withRef = Build(m, ops, &ref);
  ASSERT_TRUE(withRef);
  EXPECT_TRUE(withRef->IsEqual(&ref));
  auto noRef = Build(m, ops, nullptr);  // keeps the mask built so far
  ASSERT_TRUE(noRef);
  EXPECT_EQ(noRef->CountValue(MASK_NOT_MEASURED), 100);

  // A step that needs a shape but has none fails the whole build, unlike the neutral steps.
  OpList bad;
  bad.Add(nullptr, LEVELOP_INCLUDE);
  EXPECT_EQ(Build(m, bad), nullptr);
  OpList withNull;
  withNull.a.Add(nullptr);
  EXPECT_EQ(Build(m, withNull), nullptr);
  EXPECT_EQ(BuildMaskFromLevelOperations(nullptr, ops.a, nullptr, nullptr), nullptr);
}

TEST(LevelSteps, CopiesOwnTheirShapes) {
  auto* pOp = new CLevelOperation(Rectangle(0.1, 0.1, 0.9, 0.9), LEVELOP_INCLUDE);
  CLevelOperation copy(*pOp);
  CLevelOperation assigned;
  assigned = *pOp;
  ASSERT_NE(copy.GetSnake(), nullptr);
  EXPECT_NE(copy.GetSnake(), pOp->GetSnake());
  // Deleting the source first would leave a shared shape dangling in both copies before the build
  // uses them.
  delete pOp;
  CKXMatrix16 m(10, 10);
  // A plain array, not an OpList: the steps live on the stack and must not be deleted.
  CLevelOpArray list;
  list.Add(&copy);
  list.Add(&assigned);
  std::unique_ptr<CMask> mask(BuildMaskFromLevelOperations(&m, list, nullptr, nullptr));
  ASSERT_TRUE(mask);  // the shapes of the copies are still alive
}

TEST(LevelSteps, ArchiveRoundTripAndReservedBytes) {
  CLevelOperation op(Rectangle(0.2, 0.3, 0.6, 0.7), LEVELOP_EXCLUDE);
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    op.Serialize(ar);
    ar.Close();
  }
  const ULONGLONG n = file.GetLength();
  file.SeekToBegin();
  // Starts with another mode and shape, so loading has to replace both.
  CLevelOperation back(Rectangle(0, 0, 1, 1), LEVELOP_INCLUDE);
  {
    CArchive ar(&file, CArchive::load);
    back.Serialize(ar);
  }
  EXPECT_EQ(back.GetMode(), LEVELOP_EXCLUDE);
  ASSERT_NE(back.GetSnake(), nullptr);
  EXPECT_EQ(back.GetSnake()->GetPointCount(), 4);
  EXPECT_GT(n, 4u + 64u);
  // A truncated record throws instead of reading past the end.
  std::vector<BYTE> bytes(static_cast<size_t>(n) - 10);
  // Loading moved the file position, so rewind before copying all but the last 10 bytes.
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  CMemFile cut(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&cut, CArchive::load);
  CLevelOperation partial;
  EXPECT_THROW(partial.Serialize(ar), CArchiveException);
}
