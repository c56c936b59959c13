// The profile subtraction dialog with the real operator: a piece of a profile found inside it by the
// automatic detection with an RMS of 0, the displacement kept to 32 steps of overlap, the spin's step
// on long profiles, the template checks cleared by a typed or spun value, and the choice stored.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DialogPictures.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "ProfilePairOperators.h"
#include "ProfileSubstractionDlg.h"
#include "bank_dialog_fixture.h"
#include "profile_pairs.h"
#include "MessageBoxes.h"
#include "afxres.h"
#include "resource.h"

using namespace operator_dialog_test;
using namespace profile_pairs;

namespace {

// The base template is given the dialog and its record type; the constructor adds the dialog's
// name.
class ProfileSubtractionDialog : public BankDialogTest<CProfileSubstractionDlg, CProfileSubtractionDialogRecord> {
 protected:
  ProfileSubtractionDialog() : BankDialogTest(u"CProfileSubstractionDlg") {}
};

}  // namespace

TEST_F(ProfileSubtractionDialog, FindsAPieceInsideItsProfileWithAnRmsOfZero) {
  // Whole has 400 points and Piece has 200 points starting at point 60 of the same curve. With a
  // step of 1 µm they are 0.399 mm and 0.199 mm long, and the right displacement is 0.060 mm.
  CKXMatrix16* whole = Piece(0, 400, u"Whole");
  const UINT idA = Add(whole);
  CKXMatrix16* piece = Piece(60, 200, u"Piece");
  const UINT idB = Add(piece);
  m_doc->m_pCurrentStudiable = whole;
  // Stores levelling as off, so the box opens unticked and the single ClickBox further down turns
  // it on. Without this the starting state would depend on what was stored before, and the click
  // could turn it off.
  ShellWriteProfileInt(u"Dialogs\\ProfileSubtration", u"m_bLevelProfiles", 0);
  CProfileSubstractionOperator op(idA);
  Bind(op);
  double centred = 0.0, found = 0.0;
  std::string rms, unit;
  BOOL ok = FALSE;
  std::vector<std::string> problems;
  CDialogScript script;
  // A profile chosen again, with no template method: B centred on A.
  script.Pick(IDC_PAIR_LIST_B, 1);
  // Read in a step of its own, before the automatic detection replaces the value.
  script.Do([&](CDialog* d) { centred = static_cast<CProfileSubstractionDlg*>(d)->m_dValue; });
  script.Click(IDC_PAIR_AUTOMATIC);
  script.Do([&](CDialog* d) {
    found = static_cast<CProfileSubstractionDlg*>(d)->m_dValue;
    rms = Text(d, IDC_PAIR_RMS).ToUtf8();
    unit = Text(d, IDC_PAIR_UNIT).ToUtf8();
    ok = Enabled(d, IDOK);
    problems = DialogLooksProblems(d);
  });
  script.Grab(DialogPicture("profile-subtraction"));
  script.ClickBox(IDC_PAIR_LEVEL);
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  // Centring leaves the same margin on both sides: (0.399 - 0.199) / 2 = 0.1 mm.
  EXPECT_NEAR(centred, (0.399 - 0.199) / 2, 1e-9);
  // Piece starts at point 60, so 0.060 mm is expected, give or take one X step.
  EXPECT_NEAR(found, 0.060, 0.001);
  EXPECT_EQ(rms, "RMS Error: 0 µm.");
  EXPECT_EQ(unit, "mm");
  EXPECT_TRUE(ok);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  ASSERT_EQ(op.m_aInputIds.GetSize(), 2);
  EXPECT_EQ(op.m_aInputIds[0], idA);
  EXPECT_EQ(op.m_aInputIds[1], idB);
  EXPECT_NEAR(op.m_dDisplacement, found, 1e-12);
  // The fallback of 9 shows up if nothing was stored, so the 0 must really have been written.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\ProfileSubtration", u"m_nDisplacementType", 9), 0);
  ASSERT_TRUE(op.RunOperator());
  // The stored defaults come back to a new operator.
  CProfileSubstractionOperator next(idA);
  Bind(next);
  // InitOperator reads the stored choices without showing the dialog, which makes levelling true
  // here although the test began by storing 0.
  ASSERT_TRUE(next.InitOperator(FALSE));
  EXPECT_TRUE(next.m_bLevelProfiles);
  EXPECT_EQ(next.m_nDisplacementType, DISPLACEMENT_TYPED);
}

TEST_F(ProfileSubtractionDialog, TypedAndSpunDisplacementsKeepTheOverlapAndClearTheTemplateChecks) {
  struct Case {
    const char* name;
    int nPoints;
    std::function<void(CDialogScript&)> act;
    double displacement;  // mm
  };
  // A ends at 0.399 mm and B is 0.199 mm long. Keeping 32 steps shared limits the displacement to
  // 0.399 - 0.032 = 0.367 above and 0.032 - 0.199 = -0.167 below, so 0.39 and -5 land on those
  // limits. A positive spin lowers the value: +1 gives -0.001 and -1 at high speed gives 0.010.
  // With 10000 points one click counts for two steps.
  const Case cases[] = {
      {"typed beyond A's end: 32 steps kept", 400,
       [](CDialogScript& s) { s.Type(IDC_PAIR_VALUE, u"0.39").Leave(IDC_PAIR_VALUE); }, 0.399 - 0.032},
      {"typed before B's start: 32 steps kept", 400,
       [](CDialogScript& s) { s.Type(IDC_PAIR_VALUE, u"-5").Leave(IDC_PAIR_VALUE); }, 0.032 - 0.199},
      {"one spin step", 400, [](CDialogScript& s) { s.Do([](CDialog* d) { Spin(d, IDC_PAIR_SPIN, 1); }); },
       -0.001},
      {"ten with high speed", 400,
       [](CDialogScript& s) { s.ClickBox(IDC_PAIR_HIGH_SPEED).Do([](CDialog* d) { Spin(d, IDC_PAIR_SPIN, -1); }); },
       0.010},
      {"10000 points: two steps", 10000, [](CDialogScript& s) { s.Do([](CDialog* d) { Spin(d, IDC_PAIR_SPIN, 1); }); },
       -0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the bank so that this case's A and B are the only profiles the dialog can list.
    m_doc->m_Bank.DeleteAll();
    CKXMatrix16* a = Piece(0, c.nPoints, u"A");
    const UINT id = Add(a);
    Add(Piece(30, 200, u"B"));
    m_doc->m_pCurrentStudiable = a;
    CProfileSubstractionOperator op(id);
    Bind(op);
    CProfileSubtractionDialogRecord record;
    record.m_pOperator = &op;
    CProfileSubstractionDlg dlg(0, &op, nullptr);
    dlg.SetRecord(record);
    double value = 0.0, shown = 0.0;
    // Starts at -1, as 0 is the result wanted.
    int checks = -1;
    CDialogScript script;
    // Both template checks set without running their methods.
    script.Do([](CDialog* d) {
      // Sets the members directly and lets UpdateData(FALSE) copy them to the boxes. If the boxes
      // were not ticked first, finding them clear at the end would prove nothing.
      auto* p = static_cast<CProfileSubstractionDlg*>(d);
      p->m_bTemplateDetection = p->m_bTemplateXOffset = TRUE;
      p->UpdateData(FALSE);
    });
    // The case adds its own steps here, after the boxes are set and before the values are read.
    c.act(script);
    script.Do([&](CDialog* d) {
      value = static_cast<CProfileSubstractionDlg*>(d)->m_dValue;
      shown = EditValue(d, IDC_PAIR_VALUE);
      // The sum is 0 only when both boxes are clear.
      checks = d->IsDlgButtonChecked(IDC_PAIR_TEMPLATE_DETECTION) + d->IsDlgButtonChecked(IDC_PAIR_TEMPLATE_X_OFFSET);
    });
    script.Click(IDCANCEL);
    RunScripted(dlg, script);
    EXPECT_NEAR(value, c.displacement, 1e-9);
    // The text in the field is rounded for display, hence a wider tolerance than for the member.
    EXPECT_NEAR(shown, c.displacement, 1e-6);
    EXPECT_EQ(checks, 0);
  }
}

TEST_F(ProfileSubtractionDialog, ATypedTextThatIsNoNumberIsRefusedAndChangesNothing) {
  CKXMatrix16* a = Piece(0, 400, u"A");
  const UINT id = Add(a);
  Add(Piece(30, 200, u"B"));
  m_doc->m_pCurrentStudiable = a;
  CProfileSubstractionOperator op(id);
  Bind(op);
  CProfileSubtractionDialogRecord record;
  record.m_pOperator = &op;
  // A starting value other than 0, so that a failed conversion yielding 0 can be told from a value
  // left alone.
  record.m_dDisplacement = 0.05;
  CProfileSubstractionDlg dlg(0, &op, nullptr);
  dlg.SetRecord(record);
  CMessageBoxRecorder boxes;
  double value = 0.0;
  CDialogScript script;
  script.Type(IDC_PAIR_VALUE, u"abc").Leave(IDC_PAIR_VALUE);
  script.Do([&](CDialog* d) { value = static_cast<CProfileSubstractionDlg*>(d)->m_dValue; });
  script.Click(IDCANCEL);
  RunScripted(dlg, script);
  EXPECT_NEAR(value, 0.05, 1e-12);
  // Exactly one box: leaving the field raises it, and Cancel must not raise another.
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, LoadStringById(AFX_IDP_PARSE_REAL));
}
