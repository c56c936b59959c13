// The surface intercorrelation dialog with the real operator: a lone surface gives its
// autocorrelation, the default B is the row after A (before it when A is the last), only surfaces are
// offered, a macro lists those before the operator's own item with its inputs preselected, and a
// macro that lists no surface keeps OK off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BankItem.h"
#include "ComputationContext.h"
#include "Correlation.h"
#include "CorrelationOperators.h"
#include "DialogPictures.h"
#include "KXMatrix16.h"
#include "NumbersPrefs.h"
#include "SurfaceIntercorrelationDlg.h"
#include "bank_dialog_fixture.h"
#include "resource.h"

using namespace operator_dialog_test;

namespace {

// Builds a 32 x 24 surface that repeats along X with the period nPeriod: the samples climb by 10
// per point and fall back to 0, and a term of 0 to 12 depends on the row modulo 5. With nPeriod 5
// a row runs 0, 10, 20, 30, 40, 0 and so on, so surfaces of different periods correlate
// differently. The raw pointer is not deleted here; the tests pass it to Add.
CKXMatrix16* Waves(int nPeriod, const char16_t* name) {
  auto* m = new CKXMatrix16(32, 24);
  for (int j = 0; j < 24; ++j)
    for (int i = 0; i < 32; ++i) m->At(i, j) = (i % nPeriod) * 10 + (j % 5) * 3;
  m->SetStep(AXIS_X, 1.0), m->SetStep(AXIS_Y, 1.0), m->SetStep(AXIS_Z, 0.001);
  // The samples were written one by one through At, so the range is computed after the last of
  // them.
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// Exact comparison, without tolerance. A null pointer counts as a difference, so a dialog without
// a result fails the expectation instead of crashing the test.
bool SameIntercorrelationSamples(const CKXMatrix16* a, const CKXMatrix16* b) {
  // The sizes must agree before the loop, which indexes both sample arrays with the count of the
  // first.
  if (!a || !b || a->GetNx() != b->GetNx() || a->GetNy() != b->GetNy()) return false;
  for (size_t i = 0; i < a->GetSampleCount(); ++i)
    if (a->GetSamples()[i] != b->GetSamples()[i]) return false;
  return true;
}

class SurfaceIntercorrelationDialog : public BankDialogTest<CSurfaceIntercorrelationDlg, CIntercorrelationDialogRecord> {
 protected:
  SurfaceIntercorrelationDialog() : BankDialogTest(u"CSurfaceIntercorrelationDlg") {}
};

}  // namespace

TEST_F(SurfaceIntercorrelationDialog, ALoneSurfaceGivesItsAutocorrelation) {
  CKXMatrix16* s = Waves(7, u"Alone");
  // The profile comes first in the bank, so the row of the surface in the lists differs from its
  // index in the bank.
  Add(RampProfile(32, u"Profile"));
  const UINT id = Add(s);
  CIntercorrelationOperator op(id);
  Bind(op);
  std::string a, b;
  bool autocorrelation = false;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* d) {
    auto* dlg = static_cast<CSurfaceIntercorrelationDlg*>(d);
    a = SelectedText(dlg->m_ListA), b = SelectedText(dlg->m_ListB);
    // The reference is the correlation of the surface with itself, made in the same computation
    // context as the comparison needs. It is compacted as well, because the samples are compared
    // as stored.
    const auto expected = ComputeIntercorrelation(s, s, CurrentComputationContext(), nullptr);
    expected->CompactZRange(CurrentComputationContext());
    autocorrelation = SameIntercorrelationSamples(dlg->m_pResult.get(), expected.get());
    problems = DialogLooksProblems(d);
  });
  script.Grab(DialogPicture("surface-intercorrelation"));
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(a, "Alone");
  EXPECT_EQ(b, "Alone");
  EXPECT_TRUE(autocorrelation);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  // The autocorrelation still stores two inputs, both holding the id of the one surface.
  ASSERT_EQ(op.m_aInputIds.GetSize(), 2);
  EXPECT_EQ(op.m_aInputIds[0], id);
  EXPECT_EQ(op.m_aInputIds[1], id);
}

TEST_F(SurfaceIntercorrelationDialog, RowsOfAAndBAsTheModeSays) {
  CKXMatrix16* first = Waves(5, u"First");
  const UINT idFirst = Add(first);
  Add(RampProfile(32, u"Profile"));
  CKXMatrix16* second = Waves(6, u"Second");
  Add(second);
  CKXMatrix16* third = Waves(7, u"Third");
  Add(third);
  CKXMatrix16* ownResult = Waves(8, u"Own result");
  Add(ownResult);
  CIntercorrelationOperator op(idFirst);
  Bind(op);
  // Bank indexes count the profile too: First 0, Profile 1, Second 2, Third 3, Own result 4.
  CBankItem* own = m_doc->m_Bank.GetItemAt(4);
  // This makes "Own result" the item of the operator under test, the place where the lists of a
  // macro stop. The link points to a local object and is cut at the end of the test.
  own->m_pOperator = &op;
  // Not added to the bank, so it plays a stored input that has disappeared.
  CKXMatrix16 gone(4, 4);
  struct Case {
    const char* name;
    int nMode;
    const CKXObject *first, *second;
    std::string a, b;
    int rows;
    BOOL ok;
  };
  // Mode 0 lists the four surfaces, the operator's own result included; with A on the last row, B
  // steps back to Third. Mode 3 lists only First, Second and Third. There the stored second input
  // is honoured, and when it is gone B takes the same surface as A.
  const Case cases[] = {
      {"after A", 0, second, nullptr, "Second", "Third", 4, TRUE},
      {"A the last: before it", 0, ownResult, nullptr, "Own result", "Third", 4, TRUE},
      {"macro: the stored inputs", 3, third, first, "Third", "First", 3, TRUE},
      {"macro: B no longer in the bank", 3, second, &gone, "Second", "Second", 3, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIntercorrelationDialogRecord record;
    record.m_pOperator = &op;
    record.m_pFirst = c.first;
    record.m_pSecond = c.second;
    CSurfaceIntercorrelationDlg dlg(c.nMode, &op, nullptr);
    dlg.SetRecord(record);
    std::string a, b;
    int rows = -1;
    // Neither TRUE nor FALSE, so a script step that did not run cannot pass for a result.
    BOOL ok = -1;
    CDialogScript script;
    script.Do([&](CDialog* d) {
      auto* p = static_cast<CSurfaceIntercorrelationDlg*>(d);
      a = SelectedText(p->m_ListA), b = SelectedText(p->m_ListB);
      rows = p->m_ListA.GetCount();
      ok = Enabled(d, IDOK);
    });
    script.Click(IDCANCEL);
    RunScripted(dlg, script);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(ok, c.ok);
  }
  // The bank item outlives the local operator, so the pointer is cleared before op is destroyed.
  own->m_pOperator = nullptr;
}

// The only item of the bank is the operator's own, so nothing stands before it and both the list
// and the choice are empty.
TEST_F(SurfaceIntercorrelationDialog, AMacroListingNoSurfaceKeepsOkOff) {
  CKXMatrix16* s = Waves(5, u"Own result");
  const UINT id = Add(s);
  CIntercorrelationOperator op(id);
  Bind(op);
  CBankItem* own = m_doc->m_Bank.GetItemAt(0);
  own->m_pOperator = &op;
  CIntercorrelationDialogRecord record;
  record.m_pOperator = &op;
  // The stored input is the operator's own surface. Preselection must not bring it back into the
  // list.
  record.m_pFirst = s;
  CSurfaceIntercorrelationDlg dlg(3, &op, nullptr);
  dlg.SetRecord(record);
  BOOL ok = -1;
  int rows = -1;
  CDialogScript script;
  script.Do([&](CDialog* d) {
    ok = Enabled(d, IDOK);
    rows = static_cast<CSurfaceIntercorrelationDlg*>(d)->m_ListA.GetCount();
  });
  // OK is expected to be off here, so the dialog is closed with Cancel.
  script.Click(IDCANCEL);
  RunScripted(dlg, script);
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(ok);
  own->m_pOperator = nullptr;
}
