// Documents that hold the older defect eraser: its record read, the retouch steps made from its
// defects in order, and its run giving the retouch operator's result.
#include "DefectErasingOperator.h"
#include "DefectsNMPOperation.h"
#include "EllipticSnake.h"
#include "OperationItem.h"
#include "RetouchOperators.h"
#include "record_fixture.h"
#include "shape_fixture.h"

using namespace op_test;

namespace {

// The value source of a step whose method takes none.
constexpr int kUnset = -1;

// A defect as the older record holds it: nCode goes into the item's operation and bValueFlag into
// its parameter.
struct TDefect {
  bool bEllipse;
  LONG nCode;
  LONG bValueFlag;
};

// The caller owns the item. x0 places rectangles only; an ellipse takes its default points
// whatever x0 is.
COperationItem* MakeDefect(const TDefect& d, double x0) {
  auto* item = new COperationItem;
  if (d.bEllipse) {
    const RECT limits{0, 0, 1000, 1000};
    auto* e = new CEllipticSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
    e->SetDefaultPoints();
    item->SetShape(e);
  } else {
    item->SetShape(MakeRectangleSnake(x0, 0.3, x0 + 0.1, 0.5));
  }
  item->m_nOperation = d.nCode;
  item->m_nParameter = d.bValueFlag;
  return item;
}

// Builds the record's bytes by hand in reading order. nCount is written as given and not taken
// from the list, so a caller can announce more defects than follow, or a negative number.
objects_test::Bytes DefectRecord(unsigned nSchema, const std::vector<TDefect>& defects, LONG nCount) {
  objects_test::Bytes bytes = objects_test::Store([&](CArchive& ar) {
    WriteOperatorHead(ar, RUNTIME_CLASS(CDefectErasingOperator));
    ar << LONG(0) << LONG(2) << nCount;
    // Alive until the archive is done: it maps objects by address.
    std::vector<std::unique_ptr<COperationItem>> items;
    for (size_t i = 0; i < defects.size(); ++i) {
      // Rectangles are 0.1 wide and start 0.15 apart, so they never overlap: the first spans 0.1
      // to 0.2, the sixth 0.85 to 0.95.
      items.emplace_back(MakeDefect(defects[i], 0.1 + 0.15 * static_cast<double>(i)));
      ar.WriteObject(items.back().get());
    }
    // The tail grows with the schema: schema 1 ends after the defects, schema 2 adds one LONG, and
    // schema 3 adds the zeros after it.
    if (nSchema >= 2) ar << LONG(0);
    if (nSchema >= 3) model_archive::WriteZeros(ar, 64);
  });
  // The schema number is set in the finished bytes, so it must be the same nSchema that chose the
  // tail above.
  SetOperatorRecordSchema(bytes, nSchema);
  return bytes;
}

}  // namespace

class DefectErasingTest : public OperatorTest {};

TEST_F(DefectErasingTest, EachDefectBecomesARetouchStepInOrder) {
  struct Case {
    TDefect defect;
    int nMethod, nArea, nSource;
  };
  // Codes 0 to 5 become methods 1, 0, 5, 4, 3 and 2. A rectangle gives area type 1 and an ellipse
  // 0. The value flag becomes the source for codes 2, 3 and 4 only: code 5 has its flag set and
  // still expects kUnset.
  const Case cases[] = {{{false, 0, 0}, 1, 1, kUnset}, {{true, 1, 0}, 0, 0, kUnset},
                        {{false, 2, 1}, 5, 1, 1},                          {{false, 3, 0}, 4, 1, 0},
                        {{true, 4, 1}, 3, 0, 1},                           {{false, 5, 1}, 2, 1, kUnset}};
  std::vector<TDefect> defects;
  for (const Case& c : cases) defects.push_back(c.defect);
  for (unsigned nSchema : {1u, 2u, 3u}) {
    SCOPED_TRACE(nSchema);
    auto op = ReadOperatorRecord<CDefectErasingOperator>(DefectRecord(nSchema, defects, 6), m_doc.get());
    ASSERT_TRUE(op);
    // Schema 1 has no stored value for this flag and reads as TRUE; the later schemas read the 0
    // written in the tail.
    EXPECT_EQ(op->m_bRadContour, nSchema < 2);
    auto retouch = op->MakeRetouchOperator();
    ASSERT_EQ(retouch->m_Operations.GetSize(), 6);
    ASSERT_EQ(retouch->m_aInputIds.GetSize(), 1);
    for (int i = 0; i < 6; ++i) {
      const CArchivedDefectsNMPOperation& step = *retouch->m_Operations[i];
      EXPECT_EQ(step.m_nKind, RETOUCH_STEP_REGION) << i;
      EXPECT_EQ(step.m_nMethod, cases[i].nMethod) << i;
      EXPECT_EQ(step.m_nAreaType, cases[i].nArea) << i;
      EXPECT_EQ(step.m_nReferenceSource, cases[i].nSource) << i;
      ASSERT_NE(step.m_pSnake, nullptr);
      EXPECT_EQ(step.m_pSnake->GetKind(), op->m_Defects[i]->GetShape()->GetKind()) << i;
    }
    // Written back as the current schema, it reads the same.
    auto again = ReadOperatorRecord<CDefectErasingOperator>(StoreOperator(*op), m_doc.get());
    ASSERT_TRUE(again);
    // Comparing the stored bytes covers whatever the record holds, without naming its fields one
    // by one.
    EXPECT_EQ(StoreOperator(*again), StoreOperator(*op));
  }
}

TEST_F(DefectErasingTest, ADefectCountBeyondWhatRemainsIsAnArchiveError) {
  const TDefect one{false, 0, 0};
  // One defect follows the count, so 2 and 100000 announce more than there is and -1 is no count
  // at all. Each must end in an archive error cause other than 0.
  for (LONG nCount : {LONG(2), LONG(100000), LONG(-1)})
    EXPECT_NE(OperatorRecordCause(DefectRecord(3, {one}, nCount), m_doc.get()), 0) << nCount;
}

TEST_F(DefectErasingTest, ARunGivesTheRetouchOperatorsResult) {
  const int id = AddSource(MakeSurface(40, 30, [](int x, int y) { return std::sin(x * 0.3) + (x == 8 && y == 12 ? 30.0 : 0.0); }));
  // DefectRecord has no parameter for the source id, so the test insists on id 1 before it reads
  // the record.
  ASSERT_EQ(id, 1);
  auto op = ReadOperatorRecord<CDefectErasingOperator>(DefectRecord(3, {{false, 1, 0}, {false, 5, 0}}, 2), m_doc.get());
  ASSERT_TRUE(op);
  op->BindDocument(m_doc.get());
  ASSERT_TRUE(op->InitOperator(FALSE));
  ASSERT_TRUE(op->RunOperator());
  ASSERT_EQ(op->m_lstResults.GetSize(), 1);
  // The result list holds bare pointers. The test takes the result over and empties the list, so
  // that the operator no longer refers to an object it does not own.
  std::unique_ptr<CKXObject> erased(op->m_lstResults[0]);
  op->m_lstResults.RemoveAll();
  // The steps are made again from the same defects and run as a separate operator on the same
  // source, which gives the result to compare with.
  auto retouch = op->MakeRetouchOperator();
  retouch->BindDocument(m_doc.get());
  retouch->m_bReuseParameters = TRUE;
  ASSERT_TRUE(retouch->InitOperator(FALSE));
  ASSERT_TRUE(retouch->RunOperator());
  std::unique_ptr<CKXObject> expected(retouch->m_lstResults[0]);
  retouch->m_lstResults.RemoveAll();
  const auto& a = static_cast<const CKXMatrix16&>(*erased);
  const auto& b = static_cast<const CKXMatrix16&>(*expected);
  // Stored samples are compared exactly, with no tolerance, and the first difference ends the test
  // with its position.
  ASSERT_EQ(a.GetNx(), b.GetNx());
  for (int y = 0; y < a.GetNy(); ++y)
    for (int x = 0; x < a.GetNx(); ++x) ASSERT_EQ(a.At(x, y), b.At(x, y)) << x << "," << y;
  // The second defect (code 5) left its points non-measured.
  ASSERT_NE(a.GetMask(), nullptr);
  EXPECT_EQ(op->GetDescription(2, &a), CString(u"Defect erased"));
}
