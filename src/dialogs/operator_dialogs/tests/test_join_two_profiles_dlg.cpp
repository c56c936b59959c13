// The join dialog with the real operator: two overlapping pieces of one profile joined back into it
// with an RMS of 0, the overlap clamped to the profiles and their steps, the group box telling the
// method, and the sampling of the overlap parts between neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "DialogPictures.h"
#include "JoinTwoProfilesDlg.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProfilePairOperators.h"
#include "bank_dialog_fixture.h"
#include "profile_pairs.h"
#include "resource.h"

using namespace operator_dialog_test;
using namespace profile_pairs;

namespace {

class JoinTwoProfilesDialog : public BankDialogTest<CJoinTwoProfilesDlg, CJoinProfilesDialogRecord> {
 protected:
  JoinTwoProfilesDialog() : BankDialogTest(u"CJoinTwoProfilesDlg") {}
};

}  // namespace

TEST_F(JoinTwoProfilesDialog, TwoOverlappingPiecesJoinBackIntoTheirProfile) {
  // The pieces cover points 0 to 219 and 180 to 399, so they share 40 points. Joined, they make
  // 220 + 220 - 40 = 400 points.
  CKXMatrix16* first = Piece(0, 220, u"First half");
  const UINT id1 = Add(first);
  const UINT id2 = Add(Piece(180, 220, u"Second half"));
  m_doc->m_pCurrentStudiable = first;
  CJoinProfilesOperator op(id1);
  Bind(op);
  double overlap = 0.0;
  std::string rms, group;
  bool same = false;
  std::vector<std::string> problems;
  CDialogScript script;
  script.ClickBox(IDC_PAIR_TEMPLATE_DETECTION);
  script.Do([&](CDialog* d) {
    auto* dlg = static_cast<CJoinTwoProfilesDlg*>(d);
    // The values are copied out while the dialog is open and checked after it has closed.
    overlap = dlg->m_dValue;
    rms = Text(d, IDC_PAIR_RMS).ToUtf8();
    group = Text(d, IDC_PAIR_OVERLAP_GROUP).ToUtf8();
    const CKXMatrix16* r = dlg->m_pResult.get();
    same = r && r->GetNx() == 400;
    // The profile again, up to a constant (the joined heights are stored from their own origin).
    for (int i = 0; same && i < 400; ++i)
      same = std::abs((r->At(i, 0) - r->At(0, 0)) - (std::lround(Line(i)) - std::lround(Line(0)))) <= 1;
    problems = DialogLooksProblems(d);
  });
  script.Grab(DialogPicture("join-two-profiles"));
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  // Forty shared points span 39 steps of 1 µm, which is 0.039 mm.
  EXPECT_NEAR(overlap, 0.039, 1e-9);
  EXPECT_EQ(rms, "RMS Error: 0 µm.");
  EXPECT_EQ(group, "Overlap: Automatically.");
  EXPECT_TRUE(same);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  // The profile that was not current when the dialog opened must have become the second input,
  // after the first. The size is asserted before the indexing.
  ASSERT_EQ(op.m_aInputIds.GetSize(), 2);
  EXPECT_EQ(op.m_aInputIds[0], id1);
  EXPECT_EQ(op.m_aInputIds[1], id2);
  EXPECT_EQ(op.m_nOverlapMode, OVERLAP_DETECTED);
  // The operator must also run outside the dialog, with the inputs and the overlap mode that OK
  // stored in it.
  ASSERT_TRUE(op.RunOperator());
}

TEST_F(JoinTwoProfilesDialog, TheOverlapIsClampedAndTheGroupTellsItsMethod) {
  struct Case {
    const char* name;
    std::function<void(CDialogScript&)> act;
    double overlap;  // mm
    std::string group;
  };
  const Case cases[] = {
      {"typed longer than the shorter profile", [](CDialogScript& s) { s.Type(IDC_PAIR_VALUE, u"5").Leave(IDC_PAIR_VALUE); },
       0.098, "Overlap: Manually."},
      {"typed below a step: one step", [](CDialogScript& s) { s.Type(IDC_PAIR_VALUE, u"0.0001").Leave(IDC_PAIR_VALUE); },
       0.001, "Overlap: Manually."},
      {"X offsets leaving a gap: one step", [](CDialogScript& s) { s.ClickBox(IDC_PAIR_TEMPLATE_X_OFFSET); }, 0.001,
       "Overlap: Using the profiles x offset."},
      {"a spin step after a method: manual again",
       [](CDialogScript& s) {
         // The X offsets first bring the overlap to one step, 0.001. A spin delta of -1 then
         // raises it by one step to 0.002 and turns the method back to manual.
         s.ClickBox(IDC_PAIR_TEMPLATE_X_OFFSET).Do([](CDialog* d) { Spin(d, IDC_PAIR_SPIN, -1); });
       },
       0.002, "Overlap: Manually."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Profiles of the previous case would otherwise still be in the bank and could be offered as
    // the second profile.
    m_doc->m_Bank.DeleteAll();
    CKXMatrix16* a = Piece(0, 200, u"1");
    const UINT id = Add(a);
    // Half the points at twice the step (brought to the first's step: 99 points), starting past the end of the first.
    CKXMatrix16* b = Piece(0, 50, u"2");
    b->SetStep(AXIS_X, 2.0);
    b->SetAxisOffset(AXIS_X, 1.0);
    // The offset was set to 1.0 just before, so GetAxisOffsetMm gives the millimetres in one unit
    // of it. Dividing by that puts the start at 0.3 mm whatever the unit, while the first profile
    // ends at 0.199 mm.
    b->SetAxisOffset(AXIS_X, 0.3 / b->GetAxisOffsetMm(AXIS_X));
    Add(b);
    m_doc->m_pCurrentStudiable = a;
    CJoinProfilesOperator op(id);
    Bind(op);
    CJoinProfilesDialogRecord record;
    record.m_pOperator = &op;
    CJoinTwoProfilesDlg dlg(0, &op, nullptr);
    dlg.SetRecord(record);
    double value = 0.0;
    std::string group;
    CDialogScript script;
    c.act(script);
    script.Do([&](CDialog* d) {
      value = static_cast<CJoinTwoProfilesDlg*>(d)->m_dValue;
      group = Text(d, IDC_PAIR_OVERLAP_GROUP).ToUtf8();
    });
    script.Click(IDCANCEL);
    RunScripted(dlg, script);
    EXPECT_NEAR(value, c.overlap, 1e-9);
    EXPECT_EQ(group, c.group);
  }
}

TEST(JoinOverlapSampling, APartIsSampledLinearlyBetweenItsNeighbours) {
  CKXMatrix16 p(5, 1);
  const LONG z[5] = {0, 10, 20, 100, 40};
  for (int i = 0; i < 5; ++i) p.At(i, 0) = z[i];
  // The mask is changed again through this pointer after SetMask, so the last check relies on the
  // profile using this same object.
  auto* mask = new CMask(5, 1);
  mask->Fill(MASK_MEASURED);
  mask->Cell(3, 0) = MASK_NOT_MEASURED;
  p.SetMask(mask);
  struct Case {
    double f;
    BOOL ok;
    double z;
  } cases[] = {{0.0, TRUE, 0.0},   {0.125, TRUE, 5.0},   {0.5, TRUE, 20.0}, {0.625, TRUE, 20.0},
               {0.875, TRUE, 40.0}, {1.0, TRUE, 40.0},   {1.01, FALSE, 0.0}, {-0.1, FALSE, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    double v = -1.0;
    EXPECT_EQ(SampleProfileAt(&p, c.f, v), c.ok);
    if (c.ok) EXPECT_NEAR(v, c.z, 1e-9);
  }
  // Two gaps side by side: no sample between them.
  mask->Cell(2, 0) = MASK_NOT_MEASURED;
  double v = 0.0;
  // 0.6 is index 2.4, between points 2 and 3, which are now both unmeasured.
  EXPECT_FALSE(SampleProfileAt(&p, 0.6, v));
}
