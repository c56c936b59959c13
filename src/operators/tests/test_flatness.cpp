// The flatness surface: its stored defaults each in their own member, the dialog's surface taken
// without computing again, a computed surface otherwise, and its record.
#include "FlatnessOperator.h"
#include "ProfileAccess.h"
#include "record_fixture.h"

using namespace op_test;

namespace {

constexpr UINT ID_FLATNESS = 33236;

// A plane with a raised plateau over its right half and one spike.
double Plateau(int x, int y) { return (x >= 20 ? 10.0 : 0.0) + 0.05 * y + (x == 30 && y == 10 ? 40.0 : 0.0); }

}  // namespace

class FlatnessTest : public OperatorTest {};

TEST_F(FlatnessTest, StoredDefaultsFeedTheirOwnMembers) {
  // The four stored values 1, 2, 4 and 0 differ from one another, so a value loaded into the wrong
  // member shows up.
  ShellWriteProfileInt(u"Dialogs\\Flatness", u"nFilterType", 1);
  ShellWriteProfileInt(u"Dialogs\\Flatness", u"nFilterSize", 2);
  ShellWriteProfileInt(u"Dialogs\\Flatness", u"nIteration", 4);
  ShellWriteProfileInt(u"Dialogs\\Flatness", u"bApplyFilter", 0);
  const int id = AddSource(MakeSurface(40, 30, Plateau));
  CFlatnessOperator op(static_cast<UINT>(id));
  op.m_dThreshold = 0.7;
  op.BindDocument(m_doc.get());
  ASSERT_TRUE(op.InitOperator(FALSE));
  EXPECT_EQ(op.m_nFilterTypeIndex, 1);
  EXPECT_EQ(op.m_nFilterSizeIndex, 2);
  EXPECT_EQ(op.m_nIteration, 4);
  EXPECT_FALSE(op.m_bApplyFilter);
  EXPECT_TRUE(op.m_bRemoveSpikes);
  // The 0.7 set before InitOperator must be gone: the threshold is reset and does not come from
  // the stored defaults.
  EXPECT_EQ(op.m_dThreshold, 0.0);
  // Re-applied by the document, the stored values hold.
  op.m_nIteration = 7;
  // While a file is being opened InitOperator must leave the members alone, or rebuilding a
  // document would replace its saved parameters by the user's current defaults (4 here instead of
  // 7).
  m_doc->m_nOpenMode = OPEN_FILE;
  ASSERT_TRUE(op.InitOperator(FALSE));
  m_doc->m_nOpenMode = OPEN_PLAIN;
  EXPECT_EQ(op.m_nIteration, 7);
}

TEST_F(FlatnessTest, TheDialogsSurfaceIsTakenOnceThenTheRunComputes) {
  auto* s = MakeSurface(40, 30, Plateau, u"S");
  AddSource(s);
  // Its 5 x 5 size cannot be mistaken for a computed surface, which has the source's 40 columns.
  auto* given = MakeSurface(5, 5, [](int x, int) { return x; });
  auto* r = RunScripted<CFlatnessDialogRecord>(*m_doc, m_host, ID_FLATNESS, [given](CFlatnessDialogRecord& rec) {
    rec.m_nThresholdPercent = 10;
    rec.m_PreviewResults.Add(given);
  });
  // The same pointer, not a copy: the preview itself becomes the result in the bank.
  ASSERT_EQ(r, given);
  EXPECT_EQ(r->GetName(), CString(u"S > Result of operator Flatness Surface"));
  auto* op = dynamic_cast<CFlatnessOperator*>(m_doc->m_Bank.FindItemById(2)->m_pOperator);
  ASSERT_NE(op, nullptr);
  EXPECT_DOUBLE_EQ(op->m_dThreshold, 0.1);
  EXPECT_FALSE(op->m_pDialogResult);
  // The next run computes (the kernel reports to the program's progress window).
  CDepthBarGraph bars;
  // The graph is a local object behind a global pointer, so the old one is put back before the
  // assertion on bRun, which may leave the test.
  IBarGraph* saved = SetCurrentBarGraph(&bars);
  const BOOL bRun = op->RunOperator();
  SetCurrentBarGraph(saved);
  ASSERT_TRUE(bRun);
  ASSERT_EQ(op->m_lstResults.GetSize(), 1);
  auto* computed = dynamic_cast<CKXMatrix16*>(op->m_lstResults[0]);
  ASSERT_NE(computed, nullptr);
  EXPECT_NE(computed, given);
  EXPECT_EQ(computed->GetNx(), 40);
  // These results were not handed to the bank, so the test deletes the surface and empties the
  // list, leaving no dangling pointer in the operator.
  delete computed;
  op->m_lstResults.RemoveAll();
}

TEST_F(FlatnessTest, TheRecordReadsBackAndACutOneIsAnError) {
  CFlatnessOperator op(1);
  op.m_nIteration = 3, op.m_nFilterSizeIndex = 2, op.m_nFilterTypeIndex = 1;
  op.m_bApplyFilter = FALSE, op.m_dThreshold = 0.25;
  const auto bytes = StoreOperator(op);
  auto read = ReadOperatorRecord<CFlatnessOperator>(bytes, m_doc.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->m_nFilterSizeIndex, 2);
  EXPECT_EQ(read->m_nFilterTypeIndex, 1);
  EXPECT_EQ(read->m_dThreshold, 0.25);
  EXPECT_EQ(StoreOperator(*read), bytes);
  objects_test::Bytes cut(bytes.begin(), bytes.end() - 70);
  // Any archive error will do; 0 is the cause that stands for none.
  EXPECT_NE(OperatorRecordCause(cut, m_doc.get()), 0);
}
