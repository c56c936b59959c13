// "Interval checking on a numerical result": the interval rule, limits written into the result as
// they are typed (kept on Cancel), OK only for a usable interval, the decorated name, results
// tracked by another tolerance frame, and the styles of first use.
#include <gtest/gtest.h>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "ResultManagerDlg.h"
#include "ShellTestEnv.h"
#include "resource.h"

namespace {

// Gives each test a new document with two results under title 3. The result pointers are borrowed
// from the document's result manager, so they must not be used after m_doc is gone.
class IntervalDialog : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_doc = std::make_unique<CKXDocument>();
    CResultManager& r = *m_doc->m_pResultManager;
    r.RegisterTitle(3, u"[3] Parameters");
    r.AddResult(3, u"Sa", u"µm", 1.5, u"");
    r.AddResult(3, u"Sq", u"µm", 2.5, u"Sq_top");
    m_sa = r.FindResultByName(3, u"Sa");
    // This result is looked up by its decorated name, not by "Sq".
    m_sq = r.FindResultByName(3, u"Sq_top");
  }
  std::unique_ptr<CKXDocument> m_doc;
  CResultHolder* m_sa = nullptr;
  CResultHolder* m_sq = nullptr;
};

}  // namespace

TEST(IntervalRule, StrictLimitsAndNoValue) {
  CResultHolder h;
  // In mode 0, a and b are the limits and a value equal to either fails. In mode 1 they are
  // nominal and tolerance: 10 ± 0.5 takes 10.4 but not 10.5. The value -8888 fails even where it
  // equals the nominal, at a distance of 0.
  const struct {
    int mode;
    double a, b, value;
    bool correct;
  } cases[] = {{0, 1, 2, 1.5, true},        {0, 1, 2, 1, false},   {0, 1, 2, 2, false},
               {0, 1, 1e308, 1e300, true},  {0, 1, 2, -8888, false}, {1, 10, 0.5, 10.4, true},
               {1, 10, 0.5, 10.5, false},   {1, -8888, 1, -8888, false}};
  for (const auto& c : cases) {
    h.m_nLimitMode = c.mode;
    // Both pairs of fields get the same numbers, so the mode alone decides how they are read.
    h.m_dLowerLimit = h.m_dNominal = c.a;
    h.m_dUpperLimit = h.m_dTolerance = c.b;
    EXPECT_EQ(CResultManagerDlg::IsValueCorrect(h, c.value), c.correct) << c.mode << " " << c.value;
  }
}

TEST_F(IntervalDialog, LimitsTypedEnableOKAndStayOnCancel) {
  // Each mode has one usable interval and one that holds no value: a lower limit above the upper,
  // and a tolerance of zero. Only the usable ones may enable OK.
  const struct {
    const char* name;
    int mode;
    const char16_t *lower, *upper;
    bool ok;
  } cases[] = {{"two-limits", 0, u"1", u"2", true},
               {"crossed", 0, u"2", u"1", false},
               {"tolerance", 1, u"10", u"0.5", true},
               {"zero-tolerance", 1, u"10", u"0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rounds share this result and the dialog changes it even on Cancel, so every round has to
    // start from reset limits.
    m_sa->m_nLimitMode = 0;
    m_sa->m_dLowerLimit = RESULT_NO_LOWER_LIMIT;
    m_sa->m_dUpperLimit = RESULT_NO_UPPER_LIMIT;
    m_sa->m_dNominal = m_sa->m_dTolerance = 1e308;
    CResultManagerDlg dlg(m_doc.get());
    dlg.m_nFrameId = 12;
    dlg.m_pSelectedResult = m_sa;
    bool okEnabled = false;
    CString lowerText, decorated;
    std::vector<std::string> problems;
    CDialogScript script;
    // The mode comes first, because it decides what the two edits mean. In tolerance mode the
    // upper box needs no click of its own before typing.
    if (c.mode == 1) script.Click(IDC_INTERVAL_TOLERANCE);
    script.Click(IDC_INTERVAL_LOWER_SET);
    if (c.mode == 0) script.Click(IDC_INTERVAL_UPPER_SET);
    script.Type(IDC_INTERVAL_LOWER_EDIT, c.lower).Leave(IDC_INTERVAL_LOWER_EDIT);
    script.Type(IDC_INTERVAL_UPPER_EDIT, c.upper).Leave(IDC_INTERVAL_UPPER_EDIT);
    script.Do([&](CDialog* p) {
      okEnabled = p->GetDlgItem(IDOK)->IsWindowEnabled();
      p->GetDlgItemText(IDC_INTERVAL_LOWER_SET, lowerText);
      p->GetDlgItemText(IDC_INTERVAL_DECORATED_NAME, decorated);
      problems = DialogLooksProblems(p);
    });
    if (c.ok) script.Grab(DialogPicture(std::string("interval-") + c.name));
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_EQ(okEnabled, c.ok);
    EXPECT_TRUE(problems.empty()) << problems.front();
    // The same control serves both modes, so its caption has to follow the mode.
    EXPECT_EQ(lowerText, CString(c.mode == 0 ? u"Lower limit:" : u"Value:"));
    EXPECT_EQ(decorated, CString(u"Use decorated name."));
    // the limits stay in the result after Cancel, and the result gets the frame back
    EXPECT_EQ(m_sa->m_nLimitMode, c.mode);
    if (c.mode == 0) {
      // The crossed case expects 2.0: a limit is stored even when the interval is unusable and OK
      // is disabled.
      EXPECT_EQ(m_sa->m_dLowerLimit, CString(c.lower) == u"1" ? 1.0 : 2.0);
    } else {
      EXPECT_EQ(m_sa->m_dNominal, 10.0);
    }
    EXPECT_TRUE(m_sa->HasItem(12));
  }
}

TEST_F(IntervalDialog, DecoratedNameOtherTrackersAndFirstUseStyles) {
  m_sq->AddUnique(40);  // a tolerance frame other than the caller
  // Round 0 has no test for tolerance frames, so frame 40 does not count as one and OK works. In
  // round 1 the function recognises 40, and both the name choice and OK must be disabled. Round 0
  // has to come first, as it checks the styles of first use.
  for (int frames : {0, 1}) {
    SCOPED_TRACE(frames);
    CResultManagerDlg dlg(m_doc.get());
    dlg.m_nFrameId = 12;
    dlg.m_pSelectedResult = m_sq;
    if (frames) dlg.m_pfnIsToleranceFrame = [](int id) { return id == 40 || id == 12; };
    // The start values are the opposite of what matters: round 0 must turn the first to true,
    // round 1 the second to false.
    bool decoratedEnabled = false, okEnabled = true;
    CString decorated;
    CDialogScript script;
    if (!frames) script.Click(IDC_INTERVAL_LOWER_SET);
    script.Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_INTERVAL_DECORATED_NAME, decorated);
      decoratedEnabled = p->GetDlgItem(IDC_INTERVAL_DECORATED_NAME)->IsWindowEnabled();
      okEnabled = p->GetDlgItem(IDOK)->IsWindowEnabled();
    });
    // Round 1 expects OK to be disabled, so it is not clicked there, and the checks below are left
    // out.
    if (!frames) script.Click(IDOK);
    const INT_PTR result = RunScripted(dlg, script);
    if (frames) {
      EXPECT_FALSE(decoratedEnabled);
      EXPECT_FALSE(okEnabled);
      continue;
    }
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(decorated, CString(u"Use decorated name: Sq_top."));
    EXPECT_TRUE(decoratedEnabled);
    // first use: 18-point green and 18-point bold red, now stored
    CStyleDescriptor correct, incorrect;
    // The styles are read from the profile and not from the dialog, so the checks pass only if the
    // dialog stored them.
    correct.ReadFromProfile(u"Memo\\IntervalChecking", u"Correct");
    incorrect.ReadFromProfile(u"Memo\\IntervalChecking", u"Incorrect");
    EXPECT_EQ(correct.m_nFontSize, 18);
    EXPECT_EQ(correct.m_nFontColor, 17);
    EXPECT_FALSE(correct.m_bBold);
    EXPECT_EQ(incorrect.m_nFontSize, 18);
    EXPECT_EQ(incorrect.m_nFontColor, 32);
    EXPECT_TRUE(incorrect.m_bBold);
  }
}
