// Axis edition: lengths, spacings, offsets, units and names applied to copies; the recall of a
// stored length; the records a profile keeps; a document saved after its input left the bank.
#include "AxisEditionOperator.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_AXIS_EDITION = 33253;

// A matrix whose axes are in µm (X, Y) and nm (Z), ratio 1.
CKXMatrix16* InMicrometres(CKXMatrix16* m, double dStep) {
  // Z is left as MakeSurface or MakeProfile made it. With the same unit for step and length and a
  // ratio of 1, a length is simply the step times the number of intervals.
  for (SHORT axis : {AXIS_X, AXIS_Y}) {
    m->SetStepUnit(axis, u"\u00B5m");
    m->SetLengthUnit(axis, u"\u00B5m");
    m->SetUnitRatio(axis, 1.0);
    m->SetStep(axis, dStep);
  }
  // The same pointer comes back, so the call can wrap MakeSurface directly; ownership does not
  // change here.
  return m;
}

}  // namespace

class AxisEditionTest : public OperatorTest {};

// Each case edits one axis through the static ApplyAxisEdition, with no operator, bank or dialog
// involved.
TEST_F(AxisEditionTest, RecordsApplyAsTheirFlagsSay) {
  struct Case {
    const char* what;
    SHORT nAxis;
    TAxisEdition r;
    double dStep;
    const char16_t* unit;
  };
  // Starts from a default record, so a case spells out just the flags and values it is about.
  auto edit = [](auto f) {
    TAxisEdition r;
    f(r);
    return r;
  };
  // The X axis has 100 points and so 99 intervals: a length of 99 gives a step of 99 / 99 = 1. On
  // Y, with 10 points, the length 5 alone would give 5 / 9, so a step of 3 proves that the spacing
  // took precedence. A unit alone keeps the number: 0.5 µm becomes 0.5 mm.
  const Case cases[] = {
      {"spacing", AXIS_X, edit([](TAxisEdition& r) { r.m_bSpacingModified = TRUE, r.m_dNewSpacing = 2.0; }), 2.0, u"\u00B5m"},
      {"length", AXIS_X, edit([](TAxisEdition& r) { r.m_bLengthModified = TRUE, r.m_dNewLength = 99.0; }), 1.0, u"\u00B5m"},
      {"spacing wins", AXIS_Y,
       edit([](TAxisEdition& r) { r.m_bLengthModified = r.m_bSpacingModified = TRUE, r.m_dNewLength = 5.0, r.m_dNewSpacing = 3.0; }),
       3.0, u"\u00B5m"},
      {"unit alone relabels", AXIS_X, edit([](TAxisEdition& r) { r.m_bUnitModified = TRUE, r.m_sNewUnit = u"mm"; }), 0.5, u"mm"},
      {"unit and spacing", AXIS_X,
       edit([](TAxisEdition& r) { r.m_bUnitModified = r.m_bSpacingModified = TRUE, r.m_sNewUnit = u"mm", r.m_dNewSpacing = 0.25; }),
       0.25, u"mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The edit changes the matrix in place, so every case needs a fresh one.
    std::unique_ptr<CKXMatrix16> m(InMicrometres(MakeSurface(100, 10, [](int x, int y) { return x + y; }), 0.5));
    CAxisEditionOperator::ApplyAxisEdition(c.r, *m, c.nAxis);
    EXPECT_DOUBLE_EQ(m->GetStep(c.nAxis), c.dStep);
    EXPECT_EQ(m->GetStepUnit(c.nAxis), CString(c.unit));
    EXPECT_EQ(m->GetLengthUnit(c.nAxis), CString(c.unit));
  }
  // Offsets and names; n = 0 (a flat Z) keeps the step.
  std::unique_ptr<CKXMatrix16> flat(MakeSurface(10, 10, [](int, int) { return 1.0; }));
  TAxisEdition r;
  // The length cannot be spread over zero Z intervals, but the offset and name in the same record
  // must still be applied.
  r.m_bLengthModified = r.m_bOffsetModified = r.m_bNameModified = TRUE;
  r.m_dNewLength = 7.0, r.m_dNewOffset = 0.125, r.m_sNewName = u"Height";
  const double dStep = flat->GetStep(AXIS_Z);
  CAxisEditionOperator::ApplyAxisEdition(r, *flat, AXIS_Z);
  EXPECT_EQ(flat->GetStep(AXIS_Z), dStep);
  EXPECT_EQ(flat->GetAxisOffset(AXIS_Z), 0.125);
  EXPECT_EQ(flat->GetAxisName(AXIS_Z), CString(u"Height"));
}

TEST_F(AxisEditionTest, ARecalledZLengthGivesTheSameStepAsTheRun) {
  auto* s = InMicrometres(MakeSurface(20, 8, [](int x, int) { return x * 0.01; }), 1.0);
  const int id = AddSource(s);
  CAxisEditionOperator op(static_cast<UINT>(id));
  op.BindDocument(m_doc.get());
  ASSERT_TRUE(op.InitOperator(FALSE));
  // Only the length is doubled; the spacing still holds what the first InitOperator left, so it
  // has to be derived again.
  op.m_ZAxis.m_bLengthModified = TRUE;
  op.m_ZAxis.m_dNewLength = 2.0 * op.m_ZAxis.m_dNewLength;
  // Re-applied by the document, the spacing follows from the length with the run's n.
  m_doc->m_nOpenMode = OPEN_FILE;
  ASSERT_TRUE(op.InitOperator(FALSE));
  m_doc->m_nOpenMode = OPEN_PLAIN;
  ASSERT_TRUE(op.RunOperator());
  std::unique_ptr<CKXMatrix16> r(static_cast<CKXMatrix16*>(op.m_lstResults[0]));
  // Empties the list without deleting the result, which r now owns.
  op.m_lstResults.RemoveAll();
  // Z intervals are counted in sample units: heights from 0 to 0.19 µm at 1 nm per unit make about
  // 190, so doubling the length doubles the step from 1 nm to 2 nm.
  const double n = static_cast<double>(s->GetZMax()) - s->GetZMin();
  EXPECT_NEAR(op.m_ZAxis.m_dNewSpacing * n, op.m_ZAxis.m_dNewLength, 1e-9 * op.m_ZAxis.m_dNewLength);
  EXPECT_NEAR(r->GetStepMm(AXIS_Z) / s->GetStepMm(AXIS_Z), 2.0, 1e-9);
}

TEST_F(AxisEditionTest, AProfilesYRecordIsNeitherAppliedNorStoredAndASaveWithoutTheInputSucceeds) {
  auto* p = InMicrometres(MakeProfile(64, [](int x) { return x * 0.1; }, u"P"), 0.5);
  AddSource(p);
  auto* r = static_cast<CKXMatrix16*>(RunScripted<CAxisEditionDialogRecord>(*m_doc, m_host, ID_AXIS_EDITION, [](auto& rec) {
    rec.m_XAxis.m_bUnitModified = TRUE, rec.m_XAxis.m_sNewUnit = u"mm";
    // The dialog answer asks for a Y change that a profile must ignore, both in the result and in
    // the stored record.
    rec.m_YAxis.m_bSpacingModified = TRUE, rec.m_YAxis.m_dNewSpacing = 42.0;
  }));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetName(), CString(u"P > Axis edition"));
  EXPECT_EQ(r->GetStep(AXIS_Y), p->GetStep(AXIS_Y));
  // The unit was relabelled without a new spacing, so 0.5 µm now reads as 0.5 mm.
  EXPECT_NEAR(r->GetStepMm(AXIS_X), 0.5, 1e-12);
  // The source took bank id 1, so the result and its operator are at id 2.
  auto* op = dynamic_cast<CAxisEditionOperator*>(m_doc->m_Bank.FindItemById(2)->m_pOperator);
  ASSERT_NE(op, nullptr);
  const auto bytes = StoreOperator(*op);
  auto read = ReadOperatorRecord<CAxisEditionOperator>(bytes, m_doc.get());
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->m_YAxis.m_bSpacingModified);
  EXPECT_TRUE(read->m_XAxis.m_bUnitModified);
  EXPECT_EQ(read->m_XAxis.m_sNewUnit, CString(u"mm"));
  // The read operator's input is not in this bank: storing uses what it read.
  CKXDocument other;
  auto orphan = ReadOperatorRecord<CAxisEditionOperator>(bytes, &other);
  ASSERT_TRUE(orphan);
  // One operator is bound to a bank that holds input 1, the other to an empty bank; equal bytes
  // show that storing does not depend on finding the input.
  EXPECT_EQ(StoreOperator(*orphan), StoreOperator(*read));
}
