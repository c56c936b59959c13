// The operators on binary images: opening, closing, erosion and dilation of drawn grains with their
// deepness and iterations, the border grains removed, the relabelling; the grains sorted by a
// measure, the dialog's images taken or made again, a cancelled run; their records old and new.
#include <functional>
#include <set>

#include "BinaryImageOperators.h"
#include "BinaryMatrix.h"
#include "OperatorCommands.h"
#include "ProfileAccess.h"
#include "OperatorHelpers.h"
#include "ProxyBarGraph.h"
#include "operator_fixture.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_MORPHOLOGY = 33220;
constexpr UINT ID_GRAIN_SORTING = 33221;

// A binary image of 1 µm steps set where the predicate holds.
CBinaryMatrix* MakeBinary(int nx, int ny, const std::function<bool(int, int)>& set) {
  auto* m = new CBinaryMatrix(nx, ny);
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetStep(axis, 0.001);
  }
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = set(x, y) ? BINARY_SET : BINARY_CLEARED;
  m->SetZRange(BINARY_SET, 0);
  m->SetName(u"B");
  return m;
}

bool InRect(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

int CountSet(const CKXMatrix16& m) {
  int n = 0;
  for (size_t i = 0; i < m.GetSampleCount(); ++i) n += m.GetSamples()[i] != 0;
  return n;
}

// The labels found in the image, and whether they are exactly 1..Z maximum.
bool LabelledOneToN(const CKXMatrix16& m) {
  std::set<LONG> labels;
  for (size_t i = 0; i < m.GetSampleCount(); ++i)
    if (m.GetSamples()[i] != 0) labels.insert(m.GetSamples()[i]);
  if (labels.empty()) return m.GetZMax() == 0;
  return *labels.begin() == 1 && *labels.rbegin() == m.GetZMax() && static_cast<LONG>(labels.size()) == m.GetZMax();
}

bool SameSetPoints(const CKXMatrix16& a, const CKXMatrix16& b) {
  if (a.GetSampleCount() != b.GetSampleCount()) return false;
  for (size_t i = 0; i < a.GetSampleCount(); ++i)
    if ((a.GetSamples()[i] != 0) != (b.GetSamples()[i] != 0)) return false;
  return true;
}

// A progress window whose user cancels at the first report.
class CCancellingBarGraph : public CDepthBarGraph {
 public:
  int SetProgress(double, double) override { return 0; }
};

}  // namespace

class BinaryImageTest : public OperatorTest {
 protected:
  // Runs the morphology on the image with the parameters; the result (owned by the operator).
  std::unique_ptr<CBinaryMatrix> Morphology(const CBinaryMatrix& image, int nOperation, UINT nDeepness, UINT nIteration,
                                            BOOL bRemoveEdges = FALSE) {
    CMorphoOperator op;
    op.m_nOperation = nOperation, op.m_nDeepness = nDeepness, op.m_nIteration = nIteration;
    op.m_bRemoveEdges = bRemoveEdges;
    return op.ComputeMorphology(image);
  }
};

TEST_F(BinaryImageTest, ErosionAndDilationFollowTheDeepness) {
  // A 5 x 5 square: its 16 outline points touch the background through a side or a corner; with
  // deepness 1 (four cleared neighbours needed) only its 4 corners go.
  std::unique_ptr<CBinaryMatrix> square(MakeBinary(11, 11, [](int x, int y) { return InRect(x, y, 3, 3, 7, 7); }));
  struct Case {
    int nOperation;
    UINT nDeepness;
    int nSetPoints;
  };
  const Case cases[] = {
      {BINARY_MORPHO_EROSION, 4, 9},  {BINARY_MORPHO_EROSION, 1, 21}, {BINARY_MORPHO_EROSION, 9, 9},  // clamped
      {BINARY_MORPHO_DILATION, 4, 49}, {BINARY_MORPHO_DILATION, 1, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nOperation * 10 + static_cast<int>(c.nDeepness));
    auto r = Morphology(*square, c.nOperation, c.nDeepness, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CountSet(*r), c.nSetPoints);
    EXPECT_TRUE(LabelledOneToN(*r));
  }
}

TEST_F(BinaryImageTest, OpeningAndClosingAreIdempotentAndIterationZeroRelabels) {
  // Two blocks joined by a thin bridge, a small hole in one of them, a speck, a grain on the border.
  std::unique_ptr<CBinaryMatrix> image(MakeBinary(40, 30, [](int x, int y) {
    if (InRect(x, y, 20, 14, 20, 14)) return false;  // the hole
    return InRect(x, y, 5, 5, 15, 20) || InRect(x, y, 18, 8, 30, 22) || InRect(x, y, 16, 12, 17, 12) ||
           InRect(x, y, 34, 3, 34, 3) || InRect(x, y, 0, 26, 6, 29);
  }));
  for (int nOperation : {BINARY_MORPHO_OPENING, BINARY_MORPHO_CLOSING}) {
    SCOPED_TRACE(nOperation);
    auto once = Morphology(*image, nOperation, 4, 1);
    auto twice = Morphology(*once, nOperation, 4, 1);
    ASSERT_TRUE(once && twice);
    EXPECT_FALSE(SameSetPoints(*once, *image));
    EXPECT_TRUE(SameSetPoints(*once, *twice));
    EXPECT_TRUE(LabelledOneToN(*once));
  }
  // The opening cuts the bridge and drops the speck: the two blocks and the border grain stay.
  EXPECT_EQ(Morphology(*image, BINARY_MORPHO_OPENING, 4, 1)->GetZMax(), 3);

  auto relabelled = Morphology(*image, BINARY_MORPHO_DILATION, 4, 0);
  EXPECT_TRUE(SameSetPoints(*relabelled, *image));
  EXPECT_EQ(relabelled->GetZMax(), 3);  // blocks joined by the bridge, the speck, the border grain
  auto inner = Morphology(*image, BINARY_MORPHO_DILATION, 4, 0, TRUE);
  EXPECT_EQ(inner->GetZMax(), 2);
  EXPECT_EQ(inner->At(2, 28), 0);

  // Two grains merged by a dilation are numbered once.
  std::unique_ptr<CBinaryMatrix> pair(
      MakeBinary(20, 10, [](int x, int y) { return InRect(x, y, 2, 2, 7, 7) || InRect(x, y, 10, 2, 15, 7); }));
  EXPECT_EQ(Morphology(*pair, BINARY_MORPHO_DILATION, 4, 1)->GetZMax(), 1);
  EXPECT_EQ(Morphology(*pair, BINARY_MORPHO_DILATION, 4, 2)->GetZMax(), 1);
  // Many iterations end where the image stops changing: all set.
  EXPECT_EQ(CountSet(*Morphology(*pair, BINARY_MORPHO_DILATION, 4, 4000000000u)), 200);
}

TEST_F(BinaryImageTest, TheCommandRunsWithOrWithoutTheDialogsImage) {
  const int id = AddSource(MakeBinary(30, 20, [](int x, int y) { return InRect(x, y, 4, 4, 12, 12); }));
  // OK without an image from the dialog: the run computes it.
  auto* eroded = dynamic_cast<CBinaryMatrix*>(RunScripted<CMorphoDialogRecord>(
      *m_doc, m_host, ID_MORPHOLOGY, [](CMorphoDialogRecord& r) { r.m_nOperation = BINARY_MORPHO_EROSION; }));
  ASSERT_NE(eroded, nullptr);
  EXPECT_EQ(CountSet(*eroded), 49);
  EXPECT_EQ(eroded->GetName(), CString(u"B > Eroded"));
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\Morpho", u"nOperation", 0), static_cast<UINT>(BINARY_MORPHO_EROSION));

  // The dialog's image is the result as it stands.
  m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(id);
  auto* given = RunScripted<CMorphoDialogRecord>(*m_doc, m_host, ID_MORPHOLOGY, [](CMorphoDialogRecord& r) {
    r.m_nOperation = BINARY_MORPHO_DILATION;
    r.m_PreviewResults.Add(MakeBinary(30, 20, [](int x, int) { return x == 1; }));
  });
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(CountSet(*dynamic_cast<CKXMatrix16*>(given)), 20);

  // A surface is refused.
  CMorphoOperator op(static_cast<UINT>(AddSource(MakeSurface(20, 20, [](int x, int) { return x; }))));
  ASSERT_TRUE(op.InitOperator(FALSE));
  EXPECT_FALSE(op.DefineOperator(nullptr));
  op.m_bReuseParameters = TRUE;
  EXPECT_FALSE(op.RunOperator());
}

TEST_F(BinaryImageTest, MorphologyDescriptions) {
  CMorphoOperator op;
  const char16_t* titles[] = {u"Opening", u"Closing", u"Erosion", u"Dilation"};
  const char16_t* results[] = {u"Open", u"Closed", u"Eroded", u"Dilated"};
  for (int i = 0; i < 4; ++i) {
    op.m_nOperation = i;
    EXPECT_EQ(op.GetDescription(1, nullptr), CString(titles[i]));
    EXPECT_EQ(op.GetDescription(2, nullptr), CString(results[i]));
    EXPECT_EQ(op.GetDescription(3, nullptr), CString(u"?"));
  }
  op.m_nOperation = 4;
  EXPECT_EQ(op.GetDescription(2, nullptr), CString());
}

// ---- grain sorting ---------------------------------------------------------------------------------

namespace {

// Grains of 1, 4, 9 and 16 points (areas in µm²) and an 8 x 1 bar.
CBinaryMatrix* Grains() {
  return MakeBinary(30, 12, [](int x, int y) {
    return InRect(x, y, 1, 1, 1, 1) || InRect(x, y, 4, 1, 5, 2) || InRect(x, y, 8, 1, 10, 3) ||
           InRect(x, y, 13, 1, 16, 4) || InRect(x, y, 1, 8, 8, 8);
  });
}

}  // namespace

TEST_F(BinaryImageTest, GrainsAreSortedByTheirMeasure) {
  const int id = AddSource(Grains());
  auto* image = dynamic_cast<CBinaryMatrix*>(m_doc->m_Bank.FindStudiableById(id));
  struct Case {
    UINT nCriterion;
    double dThreshold;
    int nAbove, nAbovePoints;
  };
  const Case cases[] = {
      {1, 9 * 0.001 * 0.001, 2, 25},  // area in mm²: the 3 x 3 grain equals the threshold and goes above
      {1, 9.5e-6, 1, 16},
      {1, 0.0, 5, 38},
      {2, 0.009, 2, 24},  // perimeter: the 4 x 4 square (12.2 µm) and the bar (9.1 µm); not the 3 x 3 (8.2 µm)
      {9, 3.0, 1, 8},      // aspect ratio: only the bar
      {12, 0.0, 0, 0},     // no such measure: every grain below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nCriterion * 1000 + c.dThreshold * 1e6);
    CGrainSortingOperator op(static_cast<UINT>(id));
    std::unique_ptr<CBinaryMatrix> above, below;
    ASSERT_TRUE(op.SortGrains(*image, c.nCriterion, c.dThreshold, above, below));
    EXPECT_EQ(above->GetZMax(), c.nAbove);
    EXPECT_EQ(below->GetZMax(), 5 - c.nAbove);
    EXPECT_EQ(CountSet(*above), c.nAbovePoints);
    EXPECT_EQ(CountSet(*below), 38 - c.nAbovePoints);
    EXPECT_TRUE(LabelledOneToN(*above) && LabelledOneToN(*below));
  }
  // An image without grains gives two empty images.
  std::unique_ptr<CBinaryMatrix> empty(MakeBinary(10, 10, [](int, int) { return false; }));
  CGrainSortingOperator op;
  std::unique_ptr<CBinaryMatrix> above, below;
  ASSERT_TRUE(op.SortGrains(*empty, 1, 0.0, above, below));
  EXPECT_EQ(CountSet(*above) + CountSet(*below), 0);
  EXPECT_EQ(above->GetZMax(), 0);
}

TEST_F(BinaryImageTest, SortingTakesTheDialogsImagesOrMakesThemAgain) {
  const int id = AddSource(Grains());
  auto marker = [](int nPoints) { return MakeBinary(30, 12, [nPoints](int x, int y) { return y == 11 && x < nPoints; }); };
  struct Case {
    BOOL bAbove, bBelow;
    bool bGiveAbove, bGiveBelow;
    std::vector<int> results;  // set points of each result, in order
  };
  const Case cases[] = {
      {FALSE, TRUE, false, true, {3}},          // only "below", handed over: taken without measuring
      {TRUE, TRUE, true, false, {25, 13}},      // one missing: both made again
      {TRUE, TRUE, true, true, {2, 3}},
      {TRUE, FALSE, false, false, {25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bAbove * 10 + c.bBelow + 100 * c.bGiveAbove + 1000 * c.bGiveBelow);
    m_doc->m_pCurrentStudiable = m_doc->m_Bank.FindStudiableById(id);
    const INT_PTR before = m_doc->m_Bank.GetCount();
    RunScripted<CGrainSortingDialogRecord>(*m_doc, m_host, ID_GRAIN_SORTING, [&](CGrainSortingDialogRecord& r) {
      r.m_nCriterionIndex = 0, r.m_dThreshold = 9 * 0.001 * 0.001;
      r.m_bAboveImage = c.bAbove, r.m_bBelowImage = c.bBelow;
      r.m_PreviewResults.Add(c.bGiveAbove ? marker(2) : nullptr);
      r.m_PreviewResults.Add(c.bGiveBelow ? marker(3) : nullptr);
    });
    ASSERT_EQ(m_doc->m_Bank.GetCount(), before + static_cast<INT_PTR>(c.results.size()));
    for (size_t k = 0; k < c.results.size(); ++k) {
      CBankItem* item = m_doc->m_Bank.FindItemById(static_cast<int>(before + 1 + k));
      EXPECT_EQ(CountSet(*dynamic_cast<CKXMatrix16*>(item->m_pStudiable)), c.results[k]) << k;
      EXPECT_EQ(item->m_pStudiable->GetName(), CString(u"B > Grain sorted")) << k;
    }
  }
  EXPECT_EQ(ReadOperatorDouble(u"Dialogs\\GrainSorting", u"Threshold", 0.0), 9 * 0.001 * 0.001);
}

TEST_F(BinaryImageTest, ACancelledSortDropsBothPreviewsAndKeepsTheWantedResults) {
  const int id = AddSource(Grains());
  CGrainSortingOperator op(static_cast<UINT>(id));
  op.m_nCriterion = 1, op.m_bAboveImage = TRUE, op.m_bBelowImage = TRUE;
  op.m_pPreviewAbove.reset(Grains());
  op.m_pPreviewBelow.reset(Grains());
  op.m_bReuseParameters = TRUE;
  CCancellingBarGraph cancelling;
  IBarGraph* previous = SetCurrentBarGraph(&cancelling);
  EXPECT_FALSE(op.RunOperator());
  SetCurrentBarGraph(previous);
  EXPECT_EQ(op.m_lstResults.GetSize(), 0);
  EXPECT_EQ(op.m_pPreviewAbove, nullptr);
  EXPECT_EQ(op.m_pPreviewBelow, nullptr);
  EXPECT_TRUE(op.m_bAboveImage && op.m_bBelowImage);
  // The next run makes both.
  ASSERT_TRUE(op.RunOperator());
  EXPECT_EQ(op.m_lstResults.GetSize(), 2);
  DeleteAllObjects(op.m_lstResults);
}

// ---- records ---------------------------------------------------------------------------------------

namespace {

objects_test::Bytes MorphoRecord(unsigned s, DWORD nDeepness, DWORD nIteration) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CMorphoOperator));
    ar << LONG(BINARY_MORPHO_CLOSING) << LONG(1);
    if (s >= 10) ar << nDeepness << nIteration;
    if (s >= 2) model_archive::WriteZeros(ar, 64);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

objects_test::Bytes GrainSortingRecord(unsigned s, LONG nCriterion) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CGrainSortingOperator));
    ar << nCriterion << 2.5 << LONG(0) << LONG(1);
    if (s >= 2) model_archive::WriteZeros(ar, 64);
  });
  SetOperatorRecordSchema(bytes, s);
  return bytes;
}

}  // namespace

TEST_F(BinaryImageTest, RecordsOfEverySchemaAreWrittenBackAsTheCurrentOne) {
  for (unsigned s : {1u, 2u, 9u, 10u}) {
    SCOPED_TRACE(s);
    auto op = ReadOperatorRecord<CMorphoOperator>(MorphoRecord(s, 2, 3), m_doc.get());
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->m_nOperation, BINARY_MORPHO_CLOSING);
    EXPECT_TRUE(op->m_bRemoveEdges);
    EXPECT_EQ(op->m_nDeepness, s >= 10 ? 2u : 4u);
    EXPECT_EQ(op->m_nIteration, s >= 10 ? 3u : 1u);
    EXPECT_TRUE(op->m_bReuseParameters);
    EXPECT_EQ(StoreOperator(*op), s >= 10 ? MorphoRecord(10, 2, 3) : MorphoRecord(10, 4, 1));
  }
  struct Criterion {
    LONG nStored;
    UINT nRead;
  };
  for (const Criterion c : {Criterion{0, 1}, Criterion{-3, 1}, Criterion{5, 5}, Criterion{12, 11}}) {
    for (unsigned s : {1u, 2u}) {
      SCOPED_TRACE(c.nStored * 10 + static_cast<int>(s));
      auto op = ReadOperatorRecord<CGrainSortingOperator>(GrainSortingRecord(s, c.nStored), m_doc.get());
      ASSERT_NE(op, nullptr);
      EXPECT_EQ(op->m_nCriterion, c.nRead);
      EXPECT_EQ(op->m_dThreshold, 2.5);
      EXPECT_FALSE(op->m_bAboveImage);
      EXPECT_TRUE(op->m_bBelowImage);
      EXPECT_EQ(StoreOperator(*op), GrainSortingRecord(2, static_cast<LONG>(c.nRead)));
    }
  }
  objects_test::Bytes newer = MorphoRecord(10, 4, 1);
  SetOperatorRecordSchema(newer, 11);
  EXPECT_EQ(OperatorRecordCause(newer, m_doc.get()), CArchiveException::badSchema);
  objects_test::Bytes newerSort = GrainSortingRecord(2, 1);
  SetOperatorRecordSchema(newerSort, 3);
  EXPECT_EQ(OperatorRecordCause(newerSort, m_doc.get()), CArchiveException::badSchema);
  for (objects_test::Bytes truncated : {MorphoRecord(10, 4, 1), GrainSortingRecord(2, 1)}) {
    truncated.resize(truncated.size() - 70);
    EXPECT_EQ(OperatorRecordCause(truncated, m_doc.get()), CArchiveException::endOfFile);
  }
}
