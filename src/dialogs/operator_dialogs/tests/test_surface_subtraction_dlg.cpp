// The surface subtraction dialog with the real operator: the shift of a copy found at the peak of the
// correlation and shown with its RMS, the displacement and RMS texts, the template checks the buttons
// clear, and the bank lists (surfaces only; in a macro those before the operator's own item, with its
// stored inputs preselected when they are still in the bank).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BankItem.h"
#include "DialogPictures.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "SurfaceSubstractionDlg.h"
#include "SurfaceSubtractionOperator.h"
#include "bank_dialog_fixture.h"
#include "resource.h"

using namespace operator_dialog_test;

namespace {

// A rough surface: z(x, y) sampled with B's point (i, j) on A's point (i + dx, j + dy).
CKXMatrix16* Rough(int dx, int dy, const char16_t* name) {
  // The sample depends only on i + dx and j + dy, so two surfaces made with different shifts agree
  // exactly wherever they overlap. With (3, -2), point (0, 2) of B equals point (3, 0) of A.
  auto* m = new CKXMatrix16(64, 48);
  for (int j = 0; j < 48; ++j)
    for (int i = 0; i < 64; ++i) {
      const int x = i + dx, y = j + dy;
      // The waves give the broad relief, and the remainder modulo 11 adds up to 30 of fine
      // roughness. Rounding does not disturb the match, since equal x and y give the same integer
      // in both surfaces.
      m->At(i, j) = static_cast<LONG>(std::lround(400.0 * std::sin(0.37 * x) * std::cos(0.23 * y) + 3.0 * ((x * 7 + y * 13) % 11)));
    }
  m->SetStep(AXIS_X, 1.0), m->SetStep(AXIS_Y, 1.0), m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// Returns the texts of the box in display order, so a comparison checks the content and the order
// together.
std::vector<std::string> Rows(CComboBox& box) {
  std::vector<std::string> rows;
  for (int i = 0; i < box.GetCount(); ++i) {
    CString s;
    box.GetLBText(i, s);
    rows.push_back(s.ToUtf8().c_str());
  }
  return rows;
}

class SurfaceSubtractionDialog : public BankDialogTest<CSurfaceSubstractionDlg, CSurfaceSubtractionDialogRecord> {
 protected:
  SurfaceSubtractionDialog() : BankDialogTest(u"CSurfaceSubstractionDlg") {}
};

}  // namespace

TEST_F(SurfaceSubtractionDialog, FindsTheShiftOfACopyAndStoresTheChoice) {
  CKXMatrix16* a = Rough(0, 0, u"A");
  const UINT idA = Add(a);
  // The profile sits between the two surfaces in the bank, so the expected rows "A", "B" show that
  // it is skipped.
  Add(RampProfile(64, u"Profile"));
  CKXMatrix16* b = Rough(3, -2, u"B");
  const UINT idB = Add(b);
  m_doc->m_pCurrentStudiable = a;
  CSurfaceSubstractionOperator op(idA);
  Bind(op);
  std::vector<std::string> rows;
  std::string chosenB, displacement, rms;
  int x = 0, y = 0;
  BOOL ok = FALSE;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* d) {
    auto* dlg = static_cast<CSurfaceSubstractionDlg*>(d);
    rows = Rows(dlg->m_ListA);
    chosenB = SelectedText(dlg->m_ListB);
  });
  // Starts the search for the shift at the peak of the correlation; the next step reads the
  // offsets it left in the dialog.
  script.Click(IDC_SUB_AUTOMATIC);
  script.Do([&](CDialog* d) {
    auto* dlg = static_cast<CSurfaceSubstractionDlg*>(d);
    x = dlg->m_nXOffset, y = dlg->m_nYOffset;
    displacement = Text(d, IDC_SUB_DISPLACEMENT).ToUtf8();
    rms = Text(d, IDC_SUB_RMS).ToUtf8();
    ok = Enabled(d, IDOK);
    problems = DialogLooksProblems(d);
  });
  script.Grab(DialogPicture("surface-subtraction"));
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(rows, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(chosenB, "B");
  EXPECT_EQ(x, 3);
  // The member keeps its sign, while the displacement text shows absolute values, 3 points and 2
  // lines.
  EXPECT_EQ(y, -2);
  EXPECT_EQ(displacement, "Displacement : 3 points 2 lines");
  // The RMS is exactly 0 because, at the right shift, the overlapping samples are identical
  // integers.
  EXPECT_EQ(rms, "RMS error: 0 µm");
  EXPECT_TRUE(ok);
  // The streamed part is evaluated only when the expectation fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(op.m_aInputIds.GetSize(), 2);
  EXPECT_EQ(op.m_aInputIds[0], idA);
  EXPECT_EQ(op.m_aInputIds[1], idB);
  ASSERT_TRUE(op.RunOperator());
  // The stored defaults come back to a new operator.
  CSurfaceSubstractionOperator next(idA);
  Bind(next);
  // Loads the defaults stored when the first dialog was accepted; the signed offsets must come
  // back, not their absolute values.
  ASSERT_TRUE(next.InitOperator(FALSE));
  EXPECT_EQ(next.m_nXOffset, 3);
  EXPECT_EQ(next.m_nYOffset, -2);
}

TEST_F(SurfaceSubtractionDialog, TextsAndOkFollowTheOverlap) {
  struct Case {
    const char* name;
    int x, y;
    std::string displacement, rms;
    BOOL ok;
  };
  // The surface is 64 points wide, so a shift of 100 leaves no overlap: the RMS shows asterisks
  // and OK goes off. A shift of (-3, 2) changes the plane by 5 * 3 - 3 * 2 = 9 in magnitude at all
  // points, so its RMS stays 0.
  const Case cases[] = {
      {"the surface itself", 0, 0, "Displacement : 0 points 0 lines", "RMS error: 0 µm", TRUE},
      {"absolute values", -3, 2, "Displacement : 3 points 2 lines", "RMS error: 0 µm", TRUE},
      {"no overlap", 100, 0, "Displacement : 100 points 0 lines", "RMS error: ***** µm", FALSE},
  };
  // A plane: any shift of it differs from it by a constant, whose RMS is 0.
  CKXMatrix16* plane = Rough(0, 0, u"Plane");
  for (int j = 0; j < plane->GetNy(); ++j)
    for (int i = 0; i < plane->GetNx(); ++i) plane->At(i, j) = 5 * i + 3 * j;
  // The range set by Rough belongs to the samples just overwritten.
  plane->RecomputeZRange();
  const UINT id = Add(plane);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The offsets are put into the stored defaults before the operator is made, and the dialog
    // then opens with them. The section and value names must match exactly those the operator
    // reads. With a single surface in the bank, the surface is compared with itself.
    ShellWriteProfileInt(u"Dialogs\\SurfaceSubtration", u"XOffset", c.x);
    ShellWriteProfileInt(u"Dialogs\\SurfaceSubtration", u"YOffset", c.y);
    CSurfaceSubstractionOperator op(id);
    Bind(op);
    std::string displacement, rms;
    BOOL ok = -1;
    CDialogScript script;
    script.Do([&](CDialog* d) {
      displacement = Text(d, IDC_SUB_DISPLACEMENT).ToUtf8();
      rms = Text(d, IDC_SUB_RMS).ToUtf8();
      ok = Enabled(d, IDOK);
    });
    script.Click(IDCANCEL);
    // Define returns false on Cancel, which also closes the case where OK is off.
    EXPECT_FALSE(Define(op, std::move(script)));
    EXPECT_EQ(displacement, c.displacement);
    EXPECT_EQ(rms, c.rms);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST_F(SurfaceSubtractionDialog, EachMethodButtonClearsTheOtherTemplateCheck) {
  struct Case {
    UINT nButton;
    int detection, offsets;
  };
  // Up and Reset clear both checks, using the offsets keeps only its own check, and the automatic
  // search keeps only the detection.
  const Case cases[] = {{IDC_SUB_UP, 0, 0}, {IDC_SUB_RESET, 0, 0}, {IDC_SUB_USE_OFFSETS, 0, 1}, {IDC_SUB_AUTOMATIC, 1, 0}};
  const UINT id = Add(Rough(0, 0, u"A"));
  Add(Rough(1, 1, u"B"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nButton);
    CSurfaceSubstractionOperator op(id);
    Bind(op);
    // The operator is initialised before its input is asked for, as the record needs the first
    // surface.
    ASSERT_TRUE(op.InitOperator(FALSE));
    auto record = std::make_unique<CSurfaceSubtractionDialogRecord>();
    record->m_pOperator = &op;
    record->m_pFirst = op.GetInputStudiable(0);
    // Both checks start on, so a check found off afterwards was cleared by the button.
    record->m_bAutomatic = record->m_bFromOrigins = TRUE;
    CSurfaceSubstractionDlg dlg(0, &op, nullptr);
    dlg.SetRecord(*record);
    int detection = -1, offsets = -1;
    CDialogScript script;
    script.Click(c.nButton);
    script.Do([&](CDialog* d) {
      detection = d->IsDlgButtonChecked(IDC_SUB_TEMPLATE_DETECTION);
      offsets = d->IsDlgButtonChecked(IDC_SUB_TEMPLATE_OFFSETS);
    });
    script.Click(IDCANCEL);
    RunScripted(dlg, script);
    EXPECT_EQ(detection, c.detection);
    EXPECT_EQ(offsets, c.offsets);
  }
}

TEST_F(SurfaceSubtractionDialog, InAMacroTheListsEndAtTheOperatorsItemAndTheStoredInputsArePreselected) {
  CKXMatrix16* a = Rough(0, 0, u"A");
  const UINT idA = Add(a);
  CKXMatrix16* b = Rough(1, 0, u"B");
  Add(b);
  CKXMatrix16* c = Rough(2, 0, u"C");
  Add(c);
  CKXMatrix16* own = Rough(0, 0, u"Own result");
  Add(own);
  Add(Rough(0, 0, u"After"));
  CSurfaceSubstractionOperator op(idA);
  Bind(op);
  // Items 0 to 2 are A, B and C, so the operator's own result is item 3 and "After" lies behind
  // it.
  CBankItem* ownItem = m_doc->m_Bank.GetItemAt(3);
  ownItem->m_pOperator = &op;
  CKXMatrix16 gone(4, 4);  // no longer in the bank
  struct Case {
    const char* name;
    int nMode;
    const CKXObject *first, *second;
    std::vector<std::string> rows;
    std::string a, b;
    BOOL usedChecks;
  };
  // In mode 0 the stored second input, A, is not used: B takes the row after the first one, which
  // is "C". In mode 3 the lists end before the own result. A missing B falls back to the surface
  // chosen as A, and a missing A to the first row.
  const Case cases[] = {
      {"interactive", 0, b, a, {"A", "B", "C", "Own result", "After"}, "B", "C", TRUE},
      {"macro", 3, c, b, {"A", "B", "C"}, "C", "B", FALSE},
      {"macro, B gone", 3, c, &gone, {"A", "B", "C"}, "C", "C", FALSE},
      {"macro, both gone", 3, &gone, &gone, {"A", "B", "C"}, "A", "A", FALSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CSurfaceSubtractionDialogRecord record;
    record.m_pOperator = &op;
    record.m_pFirst = k.first;
    record.m_pSecond = k.second;
    CSurfaceSubstractionDlg dlg(k.nMode, &op, nullptr);
    dlg.SetRecord(record);
    std::vector<std::string> rows;
    std::string shownA, shownB;
    BOOL used = -1;
    CDialogScript script;
    script.Do([&](CDialog* d) {
      auto* p = static_cast<CSurfaceSubstractionDlg*>(d);
      rows = Rows(p->m_ListB);
      shownA = SelectedText(p->m_ListA);
      shownB = SelectedText(p->m_ListB);
      // Both boxes must be enabled to give TRUE; the macro cases expect FALSE.
      used = Enabled(d, IDC_SUB_WANT_USED_A) && Enabled(d, IDC_SUB_WANT_USED_B);
    });
    // This test accepts the dialog, because the record is read back from it below.
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_EQ(rows, k.rows);
    EXPECT_EQ(shownA, k.a);
    EXPECT_EQ(shownB, k.b);
    EXPECT_EQ(used, k.usedChecks);
    // The record must now name the surface shown as A. When both stored inputs are gone, that
    // replaces the pointer to the absent surface with the first row.
    dlg.GetRecord(record);
    EXPECT_EQ(record.m_pFirst->GetName().ToUtf8(), k.a);
  }
  // The item would otherwise keep a pointer to an operator destroyed at the end of the test.
  ownItem->m_pOperator = nullptr;
}
