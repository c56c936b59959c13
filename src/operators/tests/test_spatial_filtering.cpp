// The spatial filtering operator: a spike removed by the median, the Sobel X slope of a ramp, the
// residue as source minus filtered, windows of 0 and wider than the surface, the 3 x 3 tables of the
// Gaussian and Sobel filters whatever the stored window, the outputs wanted and deleted, the size
// limits, the descriptions and the records old and new.
#include <cmath>

#include "KXMatrix16.h"
#include "OperatorCommands.h"
#include "SpatialFilteringOperator.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_SPATIAL_FILTERING = 33208;

CKXMatrix16* Result(CKXDocument& doc, int nId) { return dynamic_cast<CKXMatrix16*>(doc.m_Bank.FindStudiableById(nId)); }

// Heights in µm, with the Z offset.
double LevelUm(const CKXMatrix16& m, int x, int y) { return (m.At(x, y) * m.GetStepMm(AXIS_Z) + m.GetAxisOffsetMm(AXIS_Z)) * 1000.0; }

}  // namespace

class SpatialFilteringTest : public OperatorTest {
 protected:
  // Runs the command on the current studiable with the dialog's choices.
  BOOL Run(SHORT nType, UINT nWidth, BOOL bFiltered, BOOL bResidue) {
    m_host.m_script = [=](COperatorDialogRecord& r) {
      auto& rec = dynamic_cast<CSpatialFilteringDialogRecord&>(r);
      rec.m_nFilterType = nType, rec.m_nWidth = nWidth, rec.m_bUseSameSize = TRUE;
      rec.m_bWantFiltered = bFiltered, rec.m_bWantOpposite = bResidue;
      return TRUE;
    };
    return RunOperatorCommand(m_doc.get(), ID_SPATIAL_FILTERING, nullptr);
  }
};

TEST_F(SpatialFilteringTest, FiltersAndTheirResidue) {
  // A flat surface with one spike, and a ramp rising 2 µm per column.
  const int spiked = AddSource(MakeSurface(20, 20, [](int x, int y) { return x == 9 && y == 11 ? 50.0 : 1.0; }));
  ASSERT_TRUE(Run(SPATIAL_MEDIAN, 3, TRUE, TRUE));
  CKXMatrix16* source = Result(*m_doc, spiked);
  CKXMatrix16* filtered = Result(*m_doc, spiked + 1);
  CKXMatrix16* residue = Result(*m_doc, spiked + 2);
  ASSERT_TRUE(filtered && residue);
  EXPECT_EQ(filtered->GetName(), CString(u"S > Filtered Median 3x3"));
  EXPECT_EQ(residue->GetName(), CString(u"S > Residue Median 3x3"));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      ASSERT_NEAR(LevelUm(*filtered, x, y), 1.0, 1e-6) << x << "," << y;
      // The residue is source minus filtered, up to the height its zero Z offset leaves out.
      ASSERT_NEAR(LevelUm(*residue, x, y) - LevelUm(*residue, 0, 0), LevelUm(*source, x, y) - LevelUm(*filtered, x, y), 1e-6);
    }
  EXPECT_EQ(residue->GetAxisOffset(AXIS_Z), 0.0);
  EXPECT_FALSE(residue->m_bZAbsolute);

  const int ramp = AddSource(MakeSurface(20, 16, [](int x, int) { return 2.0 * x; }, u"R"));
  for (SHORT nType : {SPATIAL_SOBEL_X, SPATIAL_SOBEL_Y}) {
    SCOPED_TRACE(nType);
    m_doc->m_pCurrentStudiable = Result(*m_doc, ramp);
    const int id = static_cast<int>(m_doc->m_Bank.GetCount()) + 1;
    ASSERT_TRUE(Run(nType, 3, TRUE, FALSE));
    CKXMatrix16* slope = Result(*m_doc, id);
    ASSERT_NE(slope, nullptr);
    // Inside the edges every point has the same slope (none across the ramp).
    const LONG z = slope->At(5, 5);
    for (int y = 2; y < 14; ++y)
      for (int x = 2; x < 18; ++x) ASSERT_EQ(slope->At(x, y), z) << x << "," << y;
    if (nType == SPATIAL_SOBEL_Y) {
      EXPECT_EQ(slope->At(5, 5), slope->At(1, 1));
    }
  }
}

TEST_F(SpatialFilteringTest, WindowsFromRecordsNeverReadOutsideTheSurface) {
  const int id = AddSource(MakeSurface(16, 15, [](int x, int y) { return std::sin(x * 0.7) + 0.1 * y * y; }));
  CSpatialFilteringOperator reference(static_cast<UINT>(id));
  ASSERT_TRUE(reference.ComputeSpatialFilter(SPATIAL_GAUSSIAN, 3, 3, TRUE, FALSE));
  struct Case {
    SHORT nType;
    UINT nWidth, nHeight;
    bool bRuns;
  };
  const Case cases[] = {
      {SPATIAL_MEDIAN, 0, 3, false},       {SPATIAL_MEAN, 3, 0, false},
      {SPATIAL_MEDIAN, 41, 41, true},      {SPATIAL_MAXIMUM, 27, 1, true},
      {SPATIAL_MINIMUM, 1, 1, true},       {SPATIAL_GRADIENT, 33, 33, true},
      {SPATIAL_LAPLACIAN, 31, 5, true},    {SPATIAL_MEDIAN_DENOISING, 35, 35, true},
      {SPATIAL_GAUSSIAN, 9, 9, true},      {SPATIAL_SOBEL_X, 7, 7, true},
      {SPATIAL_MEDIAN, 40000, 3, false},   {10, 3, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nType * 100000 + c.nWidth);
    CSpatialFilteringOperator op(static_cast<UINT>(id));
    op.m_nFilterType = c.nType, op.m_FilterXSize = c.nWidth, op.m_FilterYSize = c.nHeight;
    op.m_bWantFiltered = op.m_bWantOpposite = TRUE;
    op.m_bReuseParameters = TRUE;
    ASSERT_EQ(op.RunOperator(), c.bRuns);
    if (!c.bRuns) {
      EXPECT_EQ(op.m_lstResults.GetSize(), 0);
      continue;
    }
    ASSERT_EQ(op.m_lstResults.GetSize(), 2);
    const auto* filtered = dynamic_cast<CKXMatrix16*>(op.m_lstResults[0]);
    EXPECT_EQ(filtered->GetNx(), 16);
    EXPECT_EQ(filtered->GetNy(), 15);
    // The Gaussian table is 3 x 3 whatever window the record holds.
    if (c.nType == SPATIAL_GAUSSIAN) {
      EXPECT_TRUE(std::equal(filtered->GetSamples(), filtered->GetSamples() + filtered->GetSampleCount(),
                             reference.m_pFiltered->GetSamples()));
    }
    DeleteAllObjects(op.m_lstResults);
  }
}

TEST_F(SpatialFilteringTest, OutputsWantedDeletedAndRefused) {
  const int id = AddSource(MakeSurface(20, 20, [](int x, int y) { return x * 0.3 + (x + y) % 3; }));
  // Only the residue: one result, named so.
  ASSERT_TRUE(Run(SPATIAL_MEAN, 5, FALSE, TRUE));
  ASSERT_EQ(m_doc->m_Bank.GetCount(), 2);
  EXPECT_EQ(Result(*m_doc, id + 1)->GetName(), CString(u"S > Residue Mean 5x5"));
  // Neither: the dialog's OK defines nothing.
  m_doc->m_pCurrentStudiable = Result(*m_doc, id);
  EXPECT_FALSE(Run(SPATIAL_MEAN, 5, FALSE, FALSE));

  // Deleting the residue from the bank: the re-run gives only the filtered surface.
  CSpatialFilteringOperator op(static_cast<UINT>(id));
  ASSERT_TRUE(op.InitOperator(FALSE));
  op.m_bWantFiltered = op.m_bWantOpposite = TRUE;
  op.m_bReuseParameters = TRUE;
  ASSERT_TRUE(op.RunOperator());
  ASSERT_EQ(op.m_lstResults.GetSize(), 2);
  CKXObject* residue = op.m_lstResults[1];
  CKXObject* filtered = op.m_lstResults[0];
  EXPECT_EQ(op.GetDescription(2, residue), CString(u"Residue Mean 5x5"));
  EXPECT_EQ(op.GetDescription(3, filtered), CString(u" Mean 5x5"));
  EXPECT_EQ(op.GetDescription(1, filtered), CString(u"Spatial filter Mean 5x5"));
  op.RemoveResult(residue);
  delete residue;
  EXPECT_FALSE(op.m_bWantOpposite);
  DeleteAllObjects(op.m_lstResults);
  op.m_bReuseParameters = TRUE;
  ASSERT_TRUE(op.RunOperator());
  ASSERT_EQ(op.m_lstResults.GetSize(), 1);
  EXPECT_EQ(op.GetDescription(2, op.m_lstResults[0]), CString(u"Filtered Mean 5x5"));
  DeleteAllObjects(op.m_lstResults);

  // A surface under 12 x 12 is refused with its message; a profile never runs.
  s_boxes.clear();
  AddSource(MakeSurface(11, 30, [](int x, int) { return x; }));
  EXPECT_FALSE(Run(SPATIAL_MEDIAN, 3, TRUE, FALSE));
  ASSERT_EQ(s_boxes.size(), 1u);
  EXPECT_EQ(s_boxes[0], CString(u"This surface cannot be filtered!"));
  CSpatialFilteringOperator onProfile(static_cast<UINT>(AddSource(MakeProfile(200, [](int x) { return x; }))));
  onProfile.m_bReuseParameters = TRUE;
  EXPECT_FALSE(onProfile.RunOperator());

  // Re-applied with new data, where no dialog asks, the limit is 15 x 15 and refuses before the run.
  m_doc->m_nOpenMode = OPEN_NEW_DATA;
  for (const int nSide : {14, 15}) {
    CSpatialFilteringOperator reapplied(static_cast<UINT>(AddSource(MakeSurface(nSide, 40, [](int x, int) { return x; }))));
    EXPECT_EQ(reapplied.InitOperator(FALSE), nSide >= 15) << nSide;
  }
  m_doc->m_nOpenMode = OPEN_PLAIN;
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

objects_test::Bytes SpatialRecord(unsigned s, DWORD nCodeOrWidth, DWORD nHeight, LONG bSame) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CSpatialFilteringOperator));
    ar << LONG(1) << LONG(0) << WORD(SPATIAL_MEAN);
    if (s >= 3)
      ar << nCodeOrWidth << nHeight << bSame;
    else
      ar << nCodeOrWidth;
    if (s >= 2) model_archive::WriteZeros(ar, 64);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(SpatialFilteringTest, RecordsOfEverySchemaAreWrittenBackAsTheCurrentOne) {
  struct Case {
    unsigned nSchema;
    DWORD nCodeOrWidth, nHeight;
    LONG bSame;
    UINT nWidth;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 5}, {2, 2, 0, 0, 7}, {2, 3, 0, 0, 9}, {2, 0, 0, 0, 3}, {2, 77, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nSchema * 100 + c.nCodeOrWidth);
    auto op = ReadOperatorRecord<CSpatialFilteringOperator>(SpatialRecord(c.nSchema, c.nCodeOrWidth, 0, 0), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_FilterXSize, c.nWidth);
    EXPECT_EQ(op->m_FilterYSize, c.nWidth);
    EXPECT_TRUE(op->m_bUseSameSize);
    EXPECT_EQ(op->m_nFilterType, SPATIAL_MEAN);
    EXPECT_TRUE(op->m_bWantFiltered && !op->m_bWantOpposite);
    EXPECT_EQ(StoreOperator(*op), SpatialRecord(3, c.nWidth, c.nWidth, 1));
  }
  const objects_test::Bytes current = SpatialRecord(3, 5, 9, 0);
  auto op = ReadOperatorRecord<CSpatialFilteringOperator>(current, m_doc.get());
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->m_FilterYSize, 9u);
  EXPECT_EQ(StoreOperator(*op), current);
  objects_test::Bytes newer = current;
  SetOperatorRecordSchema(newer, 4);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes truncated = current;
  truncated.resize(truncated.size() - 70);
  EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
}
