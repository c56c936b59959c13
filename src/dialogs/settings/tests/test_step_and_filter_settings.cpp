// The step-height settings and the filter settings run as a user runs them: what each reference mode
// offers, the margin combos, the step limit refused outside its range, the cut-offs that cannot be
// used, typed cut-offs checked against the bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FilterSettings.h"
#include "StepHeightConfigDlg.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// '1' or '0' per control: enabled.
std::string Enabled(CDialog* p, std::initializer_list<UINT> ids) {
  // One character per id, in the order given, so a failed comparison shows by its position which
  // control is wrong.
  std::string out;
  for (UINT id : ids) out += p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled() ? '1' : '0';
  return out;
}

// Gives -1 when the combo has no selection.
int Selection(CDialog* p, UINT nID) { return static_cast<CComboBox*>(p->GetDlgItem(static_cast<int>(nID)))->GetCurSel(); }

}  // namespace

TEST(StepHeightConfigDlg, EachReferenceFamilyOffersItsOwnControls) {
  // enabling of 7940 7941 7943 7944 1107 7942 8044 1318 1319 8042 8043
  const std::initializer_list<UINT> ids = {IDC_SHC_Z_ORIGIN,  IDC_SHC_ONE_PAIR,     IDC_SHC_TWO_PAIRS,    IDC_SHC_AUTOMATIC,
                    IDC_SHC_PAIRS,     IDC_SHC_LEVEL,        IDC_SHC_STEP_LIMIT,   IDC_SHC_DETECT_WIDTH,
                    IDC_SHC_FIXED_MARGIN, IDC_SHC_FRACTIONS, IDC_SHC_PERCENTS};
  const struct {
    const char* name;
    // The margin code decides which combo has a selection: 2 selects fraction 2, 12 selects
    // percentage 2, and 9 is the detected width, which leaves both combos disabled.
    int mode, code;
    const char* opened;  // enabling when opened
    UINT click;          // then clicked, 0 for none
    const char* after;
    // At most one of the two holds a selection, the other gives -1.
    int fraction, percent;  // selections after
    const char* picture;
  } rows[] = {
      {"automatic, width detected", 3, 9, "00010111100", IDC_SHC_FIXED_MARGIN, "00010111111", 2, -1, "step-height-settings-automatic"},
      {"automatic, a percentage", 3, 12, "00010111111", 0, "00010111111", -1, 2, nullptr},
      {"one pair", 1, 2, "11101100000", 0, "11101100000", 2, -1, nullptr},
      {"Z origin", 0, 2, "11101000000", IDC_SHC_TWO_PAIRS, "11101100000", 2, -1, "step-height-settings-bars"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CStepHeightConfigDlg dlg;
    dlg.m_nMaxPairs = 6;
    dlg.m_nPairs = 2;
    dlg.m_nReferenceMode = r.mode;
    dlg.m_nMarginCode = r.code;
    dlg.m_nStepLimit = 10;
    std::string opened, after, looks;
    // GetCurSel cannot return -9, so a step that did not run shows up as a mismatch.
    int fraction = -9, percent = -9;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      opened = Enabled(p, ids);
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    // The clicks show controls being switched on while the dialog is open: a fixed margin enables
    // the two combos, and going from the Z origin to two pairs enables levelling.
    if (r.click) script.ClickRadio(r.click);
    script.Do([&](CDialog* p) {
      after = Enabled(p, ids);
      fraction = Selection(p, IDC_SHC_FRACTIONS);
      percent = Selection(p, IDC_SHC_PERCENTS);
    });
    // Only the controls are of interest here, so the dialog is left without storing anything.
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_EQ(opened, r.opened);
    EXPECT_EQ(after, r.after);
    EXPECT_EQ(fraction, r.fraction);
    EXPECT_EQ(percent, r.percent);
    EXPECT_EQ(looks, "");
  }
}

// The same entries are made in each row and only the step limit differs. A refused limit has to
// keep the dialog open with the member at its former 10.
TEST(StepHeightConfigDlg, OkTakesEveryFieldAndRefusesAStepLimitOutOfRange) {
  const struct {
    const char* name;
    const char16_t* limit;
    INT_PTR result;
    int limitAfter;
    const char16_t* box;
  } rows[] = {
      {"taken", u"25", IDOK, 25, nullptr},
      {"zero", u"0", IDCANCEL, 10, u"Please enter an integer between 1 and 99."},
      {"at the automatic maximum", u"100", IDCANCEL, 10, u"Please enter an integer between 1 and 99."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CMessageBoxRecorder boxes;
    CStepHeightConfigDlg dlg;
    dlg.m_nMaxPairs = 6;
    dlg.m_nReferenceMode = 3;
    dlg.m_nMarginCode = 9;
    dlg.m_nStepLimit = 10;
    // The upper bound named in the message: 99 is the largest value it allows, so 100 is the first
    // one too large.
    dlg.m_nMaxStepLimit = 99;
    int focus = 0;
    CDialogScript script;
    script.Type(IDC_SHC_STEP_LIMIT, r.limit);
    script.Type(IDC_SHC_DISCRIMINATION, u"2.5");
    // Has to come before the percentage is picked: the dialog opens with code 9, for which the
    // combos are disabled.
    script.ClickRadio(IDC_SHC_FIXED_MARGIN);
    script.Pick(IDC_SHC_PERCENTS, 3);
    script.ClickBox(IDC_SHC_LEVEL);
    script.Click(IDOK);
    // Matters when OK was refused: the dialog is still up, so the step notes where the focus went
    // and then closes it, as no further step would. In the accepted row the result is still that
    // of OK.
    script.Do([&](CDialog* p) {
      CWnd* f = CWnd::GetFocus();
      focus = f ? f->GetDlgCtrlID() : 0;
      p->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(RunScripted(dlg, script), r.result);
    EXPECT_EQ(dlg.m_nStepLimit, r.limitAfter);
    if (r.box) {
      ASSERT_EQ(boxes.m_boxes.size(), 1u);
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(r.box));
      // The focus is put back on the refused edit, so that the user can correct it.
      EXPECT_EQ(focus, IDC_SHC_STEP_LIMIT);
      // The remaining checks concern members that only an accepted OK fills.
      continue;
    }
    EXPECT_TRUE(boxes.m_boxes.empty());
    // Percentage index 3 gives 13, in line with code 12 showing index 2 in the test above.
    EXPECT_EQ(dlg.m_nMarginCode, 13);
    EXPECT_EQ(dlg.m_nWidthMode, 1);
    // One click gave 0, so the box was checked when the dialog opened.
    EXPECT_EQ(dlg.m_bLevel, 0);
    EXPECT_EQ(dlg.m_nReferenceMode, 3);
    EXPECT_DOUBLE_EQ(dlg.m_dDiscrimination, 2.5);
  }
}

// Choices 0 to 4 are the cut-offs of the series and 5 is the free value. The rows differ in what
// is chosen on entry, what is typed, and whether the bounds apply.
TEST(FilterSettings, UnusableCutoffsAndTypedOnesAgainstTheBounds) {
  const struct {
    const char* name;
    int choice;
    double other;
    // Three cases: null clicks cut-off 1, an empty text touches nothing before OK, and any other
    // text is typed and the edit is then left.
    const char16_t* typed;  // then OK; null for a click on cut-off 1 then OK
    int endEffects;
    INT_PTR result;
    int choiceAfter;
    double otherAfter;
    const char16_t* box;
  } rows[] = {
      {"chosen cut-off unusable", 0, 0, nullptr, 0, IDOK, 1, 0.25, nullptr},
      {"typed within", 2, 0.8, u"1.5", 0, IDOK, 5, 1.5, nullptr},
      // refused when the edit is left: the former value comes back, OK takes the chosen cut-off
      {"typed past the maximum", 2, 0.8, u"9", 0, IDOK, 2, 0.8, u"Please enter a number between 0.002 and 3."},
      // a stored value out of bounds keeps the dialog open at OK
      {"kept out of bounds", 5, 9, u"", 0, IDCANCEL, 5, 9, u"Please enter a number between 0.002 and 3."},
      {"end effects managed", 2, 0.8, u"9", 1, IDOK, 5, 9, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CMessageBoxRecorder boxes;
    CFilterSettings dlg;
    dlg.m_bTypeEnabled[0] = FALSE;
    dlg.m_strUnit = dlg.m_strUnitLabel = u"mm";
    const double series[5] = {0.08, 0.25, 0.8, 2.5, 8};
    for (int i = 0; i < 5; ++i) {
      dlg.m_dCutoffs[i] = series[i];
      // The first and last cut-offs, 0.08 and 8, are switched off, which makes choice 0 unusable
      // on entry.
      dlg.m_bCutoffEnabled[i] = i != 0 && i != 4;
    }
    dlg.m_dMinCutoff = 0.002;
    dlg.m_dMaxCutoff = 3;
    dlg.m_nCutoffChoice = r.choice;
    dlg.m_dOtherCutoff = r.other;
    dlg.m_nFilterType = 1;
    dlg.m_bEndEffects = r.endEffects;
    CString firstText, otherShown;
    int openedChoice = -1;
    std::string enabled, looks;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_FS_CUTOFF_2, firstText);
      p->GetDlgItemText(IDC_FS_OTHER_VALUE, otherShown);
      // The radio buttons are reached by adding to the first id, so their six ids have to be
      // consecutive, with the free value last. No button checked leaves -1.
      for (int i = 0; i <= 5; ++i)
        if (p->IsDlgButtonChecked(IDC_FS_CUTOFF_0 + i)) openedChoice = i;
      enabled = Enabled(p, {IDC_FS_NOT_FILTERED, IDC_FS_CUTOFF_0, IDC_FS_CUTOFF_1, IDC_FS_CUTOFF_4, IDC_FS_OTHER_VALUE});
      looks = Problems(p);
    });
    if (r.choice == 0) script.Grab(DialogPicture("filter-settings"));
    if (r.typed && *r.typed) {
      script.Type(IDC_FS_OTHER_VALUE, r.typed);
      // The bounds are checked on leaving the edit, so a 9 is turned down before OK is clicked.
      script.Leave(IDC_FS_OTHER_VALUE);
    } else if (!r.typed) {
      script.ClickRadio(IDC_FS_CUTOFF_1);
    }
    script.Click(IDOK);
    int focus = 0;
    script.Do([&](CDialog*) {
      CWnd* f = CWnd::GetFocus();
      focus = f ? f->GetDlgCtrlID() : 0;
    });
    // Closes the dialog if OK was refused, as with the stored 9 that is out of bounds. In the
    // other rows OK has already ended the run, and its result stands.
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), r.result);
    if (r.result == IDCANCEL) EXPECT_EQ(focus, IDC_FS_OTHER_VALUE);
    EXPECT_EQ(firstText, CString(u"0.8 mm"));
    // Unfiltered, cut-off 0 and cut-off 4 are disabled; cut-off 1 and the free value can be used.
    EXPECT_EQ(enabled, "00101");
    EXPECT_EQ(looks, "");
    // The unusable choice 0 is opened as choice 5, with its 0.08 carried over into the edit so
    // that the value is not lost.
    if (r.choice == 0) {
      EXPECT_EQ(openedChoice, 5);
      EXPECT_EQ(otherShown, CString(u"0.08"));
    }
    if (r.result == IDOK) {
      EXPECT_EQ(dlg.m_nCutoffChoice, r.choiceAfter);
      // With a cut-off of the series chosen, the free value comes back equal to it: 0.25 for
      // choice 1, 0.8 for choice 2.
      EXPECT_DOUBLE_EQ(dlg.m_dOtherCutoff, r.otherAfter);
      // With end effects managed the bounds are not applied: 9 passes without a box although the
      // maximum is 3, and the flag comes back false.
      EXPECT_EQ(dlg.m_bRangeRespected, !r.endEffects);
    }
    if (r.box) {
      ASSERT_FALSE(boxes.m_boxes.empty());
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(r.box));
    } else {
      // The streamed text is evaluated only when the check fails, so the first box is not read
      // from an empty list.
      EXPECT_TRUE(boxes.m_boxes.empty()) << boxes.m_boxes[0].strText.ToUtf8();
    }
  }
}
