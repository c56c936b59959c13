// Motif segmentation and partition levelling: an egg-box gives one grain per bump and per basin,
// pruning merges low bumps, a placeholder gives an empty image; a tilted surface with raised blocks
// levelled on its substrate comes out flat there by subtraction and by rotation, clicks select and
// toggle partitions, and records keep what they hold.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <map>
#include <set>

#include "BinaryMatrix.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "Mask.h"
#include "MotifOperators.h"
#include "OperatorCommands.h"
#include "operator_fixture.h"
#include "record_fixture.h"
#include "shape_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_BINARY_SEGMENTATION = 33254;
constexpr UINT ID_PARTITION_LEVELLING = 33256;
constexpr UINT kControl = 0x0008;

// 4 x 4 periods of 20 points: 32 bumps and 32 basins, all of the same height.
double EggBox(int x, int y) { return std::sin(2 * M_PI * (x + 0.5) / 20.0) * std::sin(2 * M_PI * (y + 0.5) / 20.0); }

LONG GrainCount(const CBinaryMatrix& image) {
  LONG n = 0;
  for (size_t i = 0; i < image.GetSampleCount(); ++i) n = std::max(n, image.GetSamples()[i]);
  return n;
}

std::function<void(CBinaryPatternDialogRecord&)> Segmentation(UINT nType, BOOL bHeight, double dHeight) {
  return [=](CBinaryPatternDialogRecord& r) {
    r.m_nGrainType = nType, r.m_nFilterSize = 3;
    r.m_bUseHeight = bHeight, r.m_dHeight = dHeight;
    r.m_bUseArea = FALSE, r.m_dArea = 0.0;
  };
}

// A plane tilted along X and Y with two blocks raised by 3 µm.
bool InBlock(int x, int y) { return (x >= 15 && x < 30 && y >= 15 && y < 30) || (x >= 45 && x < 55 && y >= 10 && y < 40); }
double TiltedBlocks(int x, int y) { return 0.02 * x + 0.03 * y + (InBlock(x, y) ? 3.0 : 0.0); }

}  // namespace

class MotifSegmentationTest : public OperatorTest {};

TEST_F(MotifSegmentationTest, AnEggBoxGivesOneGrainPerBumpAndPerBasin) {
  const int id = AddSource(MakeSurface(80, 80, EggBox));
  for (UINT nType : {MOTIF_HILLS, MOTIF_DALES}) {
    SCOPED_TRACE(nType);
    auto op = DefineAndRun<CBinaryPatternOperator, CBinaryPatternDialogRecord>(m_host, id, Segmentation(nType, TRUE, 0.05));
    ASSERT_NE(op, nullptr);
    const auto* image = dynamic_cast<CBinaryMatrix*>(op->m_lstResults[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetNx(), 80);
    EXPECT_EQ(image->GetNy(), 80);
    // Each bump (hills) or basin (dales) centre lies in a grain of its own; the corners, where
    // the surface climbs to the border, may add a few small ones.
    std::map<LONG, int> sizes;
    for (size_t i = 0; i < image->GetSampleCount(); ++i) sizes[image->GetSamples()[i]]++;
    std::set<LONG> centres;
    for (int y = 4; y < 80; y += 10)
      for (int x = 4; x < 80; x += 10) {
        const bool bBump = ((x / 10) % 2 == (y / 10) % 2) == (nType == MOTIF_HILLS);
        if (!bBump) continue;
        const LONG l = image->At(x, y);
        EXPECT_GT(l, 0) << x << "," << y;
        EXPECT_GT(sizes[l], 100) << x << "," << y;
        centres.insert(l);
      }
    EXPECT_EQ(centres.size(), 32u);
    EXPECT_LE(GrainCount(*image), 36);
    EXPECT_EQ(op->GetDescription(2, image), nType == MOTIF_HILLS ? u"Segmented, Hills detection" : u"Segmented, Dales detection");
    delete image;
    op->m_lstResults.RemoveAll();
  }
}

TEST_F(MotifSegmentationTest, HeightPruningMergesTheLowBumpsAndAPlaceholderGivesAnEmptyImage) {
  // Four bumps of 1 µm and four of 0.02 µm on a flat plane.
  auto bump = [](int x, int y, int cx, int cy, double h) {
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return h * std::exp(-d2 / 30.0);
  };
  const int id = AddSource(MakeSurface(80, 80, [&](int x, int y) {
    double z = 0;
    for (int k = 0; k < 4; ++k) z += bump(x, y, 15 + 50 * (k % 2), 15 + 50 * (k / 2), 1.0);
    for (int k = 0; k < 4; ++k) z += bump(x, y, 40 + 25 * (k % 2 ? 1 : -1) * (k < 2), 40 + 25 * (k % 2 ? 1 : -1) * (k >= 2), 0.02);
    return z;
  }));
  auto pruned = DefineAndRun<CBinaryPatternOperator, CBinaryPatternDialogRecord>(m_host, id, Segmentation(MOTIF_HILLS, TRUE, 0.05));
  auto every = DefineAndRun<CBinaryPatternOperator, CBinaryPatternDialogRecord>(m_host, id, Segmentation(MOTIF_HILLS, FALSE, 0.0));
  ASSERT_NE(pruned, nullptr);
  ASSERT_NE(every, nullptr);
  EXPECT_EQ(GrainCount(*static_cast<CBinaryMatrix*>(pruned->m_lstResults[0])), 4);
  EXPECT_GE(GrainCount(*static_cast<CBinaryMatrix*>(every->m_lstResults[0])), 8);
  delete pruned->m_lstResults[0];
  delete every->m_lstResults[0];
  pruned->m_lstResults.RemoveAll();
  every->m_lstResults.RemoveAll();

  CKXMatrix16* placeholder = MakeSurface(12, 9, EggBox);
  placeholder->SetNoUsableHeights(TRUE);
  const int idPlaceholder = AddSource(placeholder);
  auto empty = DefineAndRun<CBinaryPatternOperator, CBinaryPatternDialogRecord>(m_host, idPlaceholder,
                                                                               Segmentation(MOTIF_SHAPES, TRUE, 0.05));
  ASSERT_NE(empty, nullptr);
  const auto* image = static_cast<CBinaryMatrix*>(empty->m_lstResults[0]);
  EXPECT_EQ(image->GetNx(), 12);
  EXPECT_EQ(image->GetNy(), 9);
  EXPECT_EQ(GrainCount(*image), 0);
  delete image;
  empty->m_lstResults.RemoveAll();

  // A filter size of 0 fails the run.
  CBinaryPatternOperator zero(static_cast<UINT>(id));
  zero.m_nFilterSize = 0;
  zero.m_bReuseParameters = TRUE;
  EXPECT_FALSE(zero.RunOperator());
  EXPECT_EQ(zero.m_lstResults.GetSize(), 0);
}

class PartitionLevellingTest : public OperatorTest {};

TEST_F(PartitionLevellingTest, LevelledOnTheSubstrateTheSubstrateIsFlatBySubtractionAndByRotation) {
  const int id = AddSource(MakeSurface(70, 50, TiltedBlocks));
  for (int nOperation : {PARTITION_LEVEL_SUBTRACTION, PARTITION_LEVEL_ROTATION}) {
    SCOPED_TRACE(nOperation);
    m_host.m_script = [&](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CPartitionLevellingDialogRecord&>(r);
      rec.m_nLevellingOperation = nOperation;
      rec.m_bErodeZones = TRUE, rec.m_dErodeDistance = 0.002;
      auto* op = static_cast<CPartitionLevellingOperator*>(r.m_pOperator);
      // The dialog segments, then the user clicks the substrate.
      EXPECT_TRUE(op->PrepareGradient(rec.m_nFilterSize));
      EXPECT_TRUE(op->ComputePartitions(nullptr, nullptr, nullptr, rec.m_bErodeZones, nOperation, TRUE, rec.m_bUseHeight,
                                        rec.m_bUseArea, rec.m_dErodeDistance, rec.m_dHeight, rec.m_dArea));
      op->TogglePartitionAt(0, 5, 45);
      CBinaryMatrix* labels = nullptr;
      CKXMatrix16* partitioned = nullptr;
      CKXMatrix16* levelled = nullptr;
      EXPECT_TRUE(op->ComputePartitions(&labels, &partitioned, &levelled, rec.m_bErodeZones, nOperation, FALSE,
                                        rec.m_bUseHeight, rec.m_bUseArea, rec.m_dErodeDistance, rec.m_dHeight,
                                        rec.m_dArea));
      EXPECT_TRUE(labels && partitioned && levelled);
      return TRUE;
    };
    auto op = std::make_unique<CPartitionLevellingOperator>(static_cast<UINT>(id));
    ASSERT_TRUE(op->InitOperator(FALSE));
    ASSERT_TRUE(op->DefineOperator(nullptr));
    EXPECT_FALSE(op->m_bReuseParameters);  // the dialog's results are delivered
    ASSERT_TRUE(op->RunOperator());
    ASSERT_EQ(op->m_lstResults.GetSize(), 2);
    const auto* levelled = static_cast<CKXMatrix16*>(op->m_lstResults[0]);
    const auto* partitioned = static_cast<CKXMatrix16*>(op->m_lstResults[1]);
    EXPECT_EQ(op->GetDescription(2, levelled), u"Levelled using partitions");
    EXPECT_EQ(op->GetDescription(2, partitioned), u"Partitioned");
    // The substrate away from the blocks' edges: flat within a few counts.
    double lo = 1e300, hi = -1e300;
    for (int y = 2; y < 48; ++y)
      for (int x = 2; x < 68; ++x) {
        bool bNear = false;
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx) bNear = bNear || InBlock(x + dx, y + dy);
        if (bNear) continue;
        const double z = HeightUm(*levelled, x, y);
        lo = std::min(lo, z), hi = std::max(hi, z);
      }
    EXPECT_LT(hi - lo, nOperation == PARTITION_LEVEL_ROTATION ? 0.05 : 0.005);
    // The partitioned surface is measured on the substrate only.
    ASSERT_NE(partitioned->GetMask(), nullptr);
    EXPECT_EQ(partitioned->GetMask()->Cell(5, 45), MASK_MEASURED);
    EXPECT_EQ(partitioned->GetMask()->Cell(20, 20), MASK_NOT_MEASURED);
    ASSERT_NE(op->m_pPartitionMask, nullptr);
    // The thumbnail: the input, the points outside the chosen partitions in the upper half.
    std::unique_ptr<CDIB> thumbnail(op->MakeSurfaceThumbnail(&m_doc->m_Bank, RECT{0, 0, 70, 50}, nullptr, 255));
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->Width(), 70);
    EXPECT_EQ(thumbnail->Height(), 50);
    EXPECT_EQ(CountIndexes(*thumbnail, 125, 249), op->m_pPartitionMask->CountValue(MASK_NOT_MEASURED));
    EXPECT_GT(op->m_pPartitionMask->CountValue(MASK_NOT_MEASURED), 0);
    if (const char* dir = std::getenv("QUORLANDS_LOOKS_PICTURES"))
      thumbnail->SaveToFile(CString::FromUtf8((std::string(dir) + "/partition-levelling-thumbnail.png").c_str()), 4);

    // Saved and read again, the operator keeps its levelling operation and its point.
    auto back = ReadOperatorRecord<CPartitionLevellingOperator>(StoreOperator(*op), m_doc.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_nLevellingOperation, nOperation);
    EXPECT_EQ(back->m_aSelectedPoints.size(), 1u);
    ASSERT_TRUE(back->InitOperator(FALSE));
    ASSERT_TRUE(back->RunOperator());
    ASSERT_EQ(back->m_lstResults.GetSize(), 2);
    EXPECT_TRUE(back->m_lstResults[0]->IsEqual(levelled));
    for (auto* o : {op.get(), back.get()}) {
      for (INT_PTR i = 0; i < o->m_lstResults.GetSize(); ++i) delete o->m_lstResults[i];
      o->m_lstResults.RemoveAll();
    }
  }
}

TEST_F(PartitionLevellingTest, ClicksSelectAndToggleAndStoredPointsAreRebuilt) {
  const int id = AddSource(MakeSurface(70, 50, TiltedBlocks));
  CPartitionLevellingOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  ASSERT_TRUE(op.PrepareGradient(3));
  ASSERT_TRUE(op.ComputePartitions(nullptr, nullptr, nullptr, FALSE, 0, TRUE, TRUE, FALSE, 0.0, 0.05, 0.0));
  const LONG substrate = op.m_pPartitionLabels->At(5, 45), block = op.m_pPartitionLabels->At(22, 22);
  ASSERT_GT(substrate, 0);
  ASSERT_GT(block, 0);
  ASSERT_NE(substrate, block);
  auto labels = [&] { return op.m_aSelectedLabels; };
  op.TogglePartitionAt(0, 22, 22);
  EXPECT_EQ(labels(), std::vector<LONG>{block});
  op.TogglePartitionAt(kControl, 5, 45);
  EXPECT_EQ(labels(), (std::vector<LONG>{block, substrate}));
  op.TogglePartitionAt(kControl, 22, 22);  // control on a selected one: only it goes
  EXPECT_EQ(labels(), std::vector<LONG>{substrate});
  op.TogglePartitionAt(0, 22, 22);  // alone on an unselected one: it alone
  EXPECT_EQ(labels(), std::vector<LONG>{block});
  op.TogglePartitionAt(0, 22, 22);  // alone on a selected one: nothing left
  EXPECT_TRUE(labels().empty());
  EXPECT_EQ(op.m_aSelectedPoints.size(), 0u);

  // Two stored points in one partition: one is dropped and the partition used once.
  op.m_aSelectedPoints = {CRealPoint(5.0 / 70, 45.0 / 50), CRealPoint(8.0 / 70, 44.0 / 50)};
  op.RebuildSelection();
  EXPECT_EQ(op.m_aSelectedPoints.size(), 1u);
  EXPECT_EQ(labels(), std::vector<LONG>{substrate});

  // No partition chosen: the levelled result is the input, the partitioned one flagged.
  op.m_aSelectedPoints.clear();
  op.BuildPartitionResults(PARTITION_LEVEL_SUBTRACTION);
  EXPECT_TRUE(op.m_pLevelled->IsEqual(op.GetInputStudiable(0)));
  EXPECT_TRUE(op.m_pPartitioned->HasNoUsableHeights());
  EXPECT_TRUE(op.m_pPartitionMask->IsUniform(MASK_NOT_MEASURED));

  // The margin stays within 5 % of the X length (70 µm).
  EXPECT_DOUBLE_EQ(op.ClampedMargin(1.0), 0.05 * 0.069);
  EXPECT_DOUBLE_EQ(op.ClampedMargin(-1.0), 0.0);
  EXPECT_DOUBLE_EQ(op.ClampedMargin(0.001), 0.001);
}

TEST_F(PartitionLevellingTest, RecordsAndTheDeletedPartitionedResult) {
  const int id = AddSource(MakeSurface(70, 50, TiltedBlocks));
  CPartitionLevellingOperator op(static_cast<UINT>(id));
  op.m_aSelectedPoints = {CRealPoint(0.1, 0.9)};
  op.m_nLevellingOperation = PARTITION_LEVEL_ROTATION;
  const objects_test::Bytes bytes = StoreOperator(op);
  // Older files hold zeros where the operation now is: subtraction.
  objects_test::Bytes older = bytes;
  const size_t nOperation = older.size() - 64;
  EXPECT_EQ(older[nOperation], 1);
  older[nOperation] = 0;
  auto back = ReadOperatorRecord<CPartitionLevellingOperator>(older, m_doc.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_nLevellingOperation, PARTITION_LEVEL_SUBTRACTION);
  // A point count beyond the data.
  objects_test::Bytes huge = bytes;
  const size_t nCount = bytes.size() - 64 - 16 - 4;
  huge[nCount + 3] = 0x40;
  EXPECT_EQ(OperatorRecordCause(huge, m_doc.get()), CArchiveException::endOfFile);
  objects_test::Bytes newer = bytes;
  SetOperatorRecordSchema(newer, 2);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);

  // Deleting the partitioned result: a re-run delivers the levelled surface only.
  m_host.m_script = [](COperatorDialogRecord&) { return TRUE; };
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_PARTITION_LEVELLING, nullptr));
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 3);
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(2)->GetName(), u"S > Levelled using partitions");
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(3)->GetName(), u"S > Partitioned");
  auto* partitionOp = static_cast<CPartitionLevellingOperator*>(m_doc->m_Bank.GetItemAt(1)->m_pOperator);
  partitionOp->RemoveResult(partitionOp->m_lstResults[1]);
  EXPECT_TRUE(partitionOp->m_bWantLevelledSurface);
  EXPECT_FALSE(partitionOp->m_bWantPartitionedSurface);

  // The motif segmentation's record, written back as it was read.
  CBinaryPatternOperator pattern(static_cast<UINT>(id));
  pattern.m_nGrainType = MOTIF_SHAPES, pattern.m_dThresholdArea = 0.01, pattern.m_bUseAreaAsThreshold = TRUE;
  const objects_test::Bytes patternBytes = StoreOperator(pattern);
  auto patternBack = ReadOperatorRecord<CBinaryPatternOperator>(patternBytes, m_doc.get());
  ASSERT_NE(patternBack, nullptr);
  EXPECT_EQ(patternBack->m_nGrainType, MOTIF_SHAPES);
  EXPECT_EQ(StoreOperator(*patternBack), patternBytes);
  m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(id);
  ASSERT_TRUE(RunOperatorCommand(m_doc.get(), ID_BINARY_SEGMENTATION, nullptr));
  EXPECT_EQ(m_doc->m_Bank.FindStudiableById(4)->GetStudiableType(), STUDIABLE_BINARY_IMAGE);
}

TEST_F(PartitionLevellingTest, WindowsOfZeroFailAndWindowsWiderThanTheSurfaceStayInside) {
  const int id = AddSource(MakeSurface(12, 9, TiltedBlocks));
  struct Case {
    UINT nFilterSize;
    BOOL bOk;
  };
  for (const Case c : {Case{0, FALSE}, Case{1, TRUE}, Case{13, TRUE}, Case{100000, TRUE}}) {
    SCOPED_TRACE(c.nFilterSize);
    CPartitionLevellingOperator partition(static_cast<UINT>(id));
    partition.m_nFilterSize = c.nFilterSize;
    partition.m_bReuseParameters = TRUE;
    EXPECT_EQ(partition.RunOperator(), c.bOk);
    CBinaryPatternOperator pattern(static_cast<UINT>(id));
    pattern.m_nFilterSize = c.nFilterSize;
    pattern.m_nGrainType = MOTIF_SHAPES;
    pattern.m_bReuseParameters = TRUE;
    EXPECT_EQ(pattern.RunOperator(), c.bOk);
    for (COperator* op : {static_cast<COperator*>(&partition), static_cast<COperator*>(&pattern)}) {
      for (INT_PTR i = 0; i < op->m_lstResults.GetSize(); ++i) delete op->m_lstResults[i];
      op->m_lstResults.RemoveAll();
    }
  }
}
