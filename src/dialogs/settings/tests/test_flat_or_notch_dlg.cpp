// "Display a Flat or a Notch" as the 3-D frame runs it: the display mode set from the two flags and
// read back, the angle typed between 0 and 360, and its layout.
#include <gtest/gtest.h>

#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FlatOrNotchSelectionDlg.h"
#include "NumbersPrefs.h"
#include "resource.h"
#include "settings_looks.h"

namespace flat_or_notch_test {

std::string Text(CDialog* p, UINT id) {
  CString s;
  p->GetDlgItemText(id, s);
  return s.ToUtf8();
}

// The checked radio of the group as its mode.
int CheckedMode(CDialog* p) {
  // The position in this array is the mode number compared with m_nDisplayMode: 0 whole, 1 flat, 2
  // notch. The order must stay in step with it.
  const UINT radios[] = {IDC_FON_WHOLE, IDC_FON_FLAT, IDC_FON_NOTCH};
  for (int i = 0; i < 3; ++i)
    if (p->IsDlgButtonChecked(radios[i]) == BST_CHECKED) return i;
  // No radio checked matches no expected mode, so a group opened without a choice fails the test.
  return -1;
}

TEST(FlatOrNotchDlg, ModesSetAndReadBack) {
  const struct {
    BOOL bAligned, bNotch;
    int nMode;
    UINT nPicked;
    BOOL bAlignedAfter, bNotchAfter;
  } cases[] = {
      {FALSE, TRUE, 0, IDC_FON_WHOLE, FALSE, TRUE},   // no alignment keeps the notch flag
      {FALSE, FALSE, 0, IDC_FON_NOTCH, TRUE, TRUE},
      {TRUE, FALSE, 1, IDC_FON_FLAT, TRUE, FALSE},
      {TRUE, TRUE, 2, IDC_FON_FLAT, TRUE, FALSE},
      {TRUE, FALSE, 1, IDC_FON_WHOLE, FALSE, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nMode);
    CFlatOrNotchSelectionDlg dlg;
    // The mode is worked out here from the two flags, before any window exists; the next line
    // checks it without running the dialog.
    dlg.SetValues(45, c.bAligned, c.bNotch);
    EXPECT_EQ(dlg.m_nDisplayMode, c.nMode);
    int shown = -1;
    std::string angle;
    ASSERT_EQ(RunScripted(dlg, CDialogScript()
                                   .Do([&](CDialog* p) {
                                     shown = CheckedMode(p);
                                     angle = Text(p, IDC_FON_ANGLE);
                                   })
                                   .ClickRadio(c.nPicked)
                                   .Click(IDOK)),
              IDOK);
    EXPECT_EQ(shown, c.nMode);
    // The expected text goes through the same formatter as the number preferences, so the test
    // holds whatever number format is set.
    EXPECT_EQ(angle, FormatNumberWithPrefs(45).ToUtf8());
    double dAngle = 0;
    // The alignment flag starts as the opposite of the expected value, so the check passes only if
    // GetValues writes it. The notch flag starts as the caller's own: choosing the whole surface
    // must leave it as it was, as in the first row, where TRUE stays TRUE with no alignment.
    BOOL bAligned = !c.bAlignedAfter, bNotch = c.bNotch;
    dlg.GetValues(dAngle, bAligned, bNotch);
    EXPECT_EQ(dAngle, 45);
    EXPECT_EQ(bAligned, c.bAlignedAfter);
    EXPECT_EQ(bNotch, c.bNotchAfter);
  }
}

TEST(FlatOrNotchDlg, ANotchAt90AndRefusedAngles) {
  CMessageBoxRecorder boxes;
  double dAngle = 10;
  BOOL bAligned = FALSE, bNotch = FALSE;
  std::string after361, afterAbc, problems;
  // RunFlatOrNotchSelection makes and runs its own dialog, so the steps are handed to the runner
  // before the call instead of going through RunScripted.
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) { problems = Problems(p); })
                  .ClickRadio(IDC_FON_NOTCH)
                  .Type(IDC_FON_ANGLE, u"361")
                  .Leave(IDC_FON_ANGLE)
                  .Do([&](CDialog* p) { after361 = Text(p, IDC_FON_ANGLE); })
                  .Type(IDC_FON_ANGLE, u"abc")
                  .Leave(IDC_FON_ANGLE)
                  .Do([&](CDialog* p) { afterAbc = Text(p, IDC_FON_ANGLE); })
                  .Type(IDC_FON_ANGLE, u"90")
                  .Leave(IDC_FON_ANGLE)
                  .Grab(DialogPicture("flat-or-notch-notch-90"))
                  .Click(IDOK));
  // The three variables are both input and output: 10 with both flags FALSE opens the dialog, and
  // OK writes the angle and flags back into them.
  ASSERT_TRUE(RunFlatOrNotchSelection(nullptr, dAngle, bAligned, bNotch));
  EXPECT_EQ(problems, "");
  // Only 361 and "abc" raise a box, in that order; 90 is accepted silently. The count is asserted
  // first because the next lines index the boxes.
  ASSERT_EQ(boxes.m_boxes.size(), 2u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please enter a number between 0 and 360."));
  EXPECT_EQ(boxes.m_boxes[1].strText, CString(u"Please enter a number."));
  // A refused entry is replaced by the last accepted angle. 361 was never kept, so "abc" also
  // falls back to 10.
  EXPECT_EQ(after361, FormatNumberWithPrefs(10).ToUtf8());
  EXPECT_EQ(afterAbc, FormatNumberWithPrefs(10).ToUtf8());
  EXPECT_EQ(dAngle, 90);
  EXPECT_TRUE(bAligned);
  EXPECT_TRUE(bNotch);

  // A cancelled run changes nothing.
  CDialogScriptRunner cancel;
  // The whole surface is picked before Cancel because with OK it would clear the alignment flag;
  // the TRUE checked below therefore shows that the choice was dropped.
  cancel.Then(CDialogScript().ClickRadio(IDC_FON_WHOLE).Click(IDCANCEL));
  EXPECT_FALSE(RunFlatOrNotchSelection(nullptr, dAngle, bAligned, bNotch));
  EXPECT_EQ(dAngle, 90);
  EXPECT_TRUE(bAligned);
}

}  // namespace flat_or_notch_test
