// The critical size study's dialogs run as a user runs them: the parameter radio given and taken
// back, and the iteration step taken only above 0, with the range prompt otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CriticalStepSelectionDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "SelectCriticalSizeParameters.h"
#include "resource.h"
#include "settings_looks.h"

TEST(SelectCriticalSizeParameters, ShowsTheIndexAndGivesBackTheChoice) {
  const UINT radios[] = {IDC_SCP_PA, IDC_SCP_PQ, IDC_SCP_PSK, IDC_SCP_PKU};
  const struct {
    int given;
    UINT click;  // 0: none
    UINT end;
    int result;
    const char* picture;
  } rows[] = {
      {0, 0, IDOK, 0, "select-critical-size-parameter"}, {1, IDC_SCP_PKU, IDOK, 3, nullptr},
      {3, IDC_SCP_PSK, IDOK, 2, nullptr},                   {2, IDC_SCP_PA, IDCANCEL, 2, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.given);
    CSelectCriticalSizeParameters dlg;
    dlg.m_nParameter = r.given;
    int shown = -1;
    std::string looks;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      for (int i = 0; i < 4; ++i)
        if (p->IsDlgButtonChecked(radios[i]) == BST_CHECKED) shown = i;
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.click) script.ClickRadio(r.click);
    script.Click(r.end);
    EXPECT_EQ(RunScripted(dlg, script), static_cast<int>(r.end));
    EXPECT_EQ(shown, r.given);
    EXPECT_EQ(dlg.m_nParameter, r.result);
    EXPECT_EQ(looks, "");
  }
}

namespace {
std::vector<CString> g_prompts;
void RecordPrompt(const CString& text) { g_prompts.push_back(text); }
}  // namespace

TEST(CriticalStepSelectionDlg, TakesOnlyAStepAboveZero) {
  auto* previous = g_pfnQDataExchangeMessage;
  g_pfnQDataExchangeMessage = &RecordPrompt;
  const struct {
    const char16_t* typed;  // nullptr: left as shown
    bool prompt;
    double result;
    const char* picture;
  } rows[] = {
      {nullptr, false, 400, "critical-step"}, {u"125.5", false, 125.5, nullptr}, {u"0", true, 400, nullptr},
      {u"-20", true, 400, nullptr},          {u"abc", true, 400, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed ? CString(r.typed).ToUtf8() : std::string("as shown"));
    CCriticalStepSelectionDlg dlg;
    dlg.m_nMode = 7;
    g_prompts.clear();
    std::string looks;
    CString shown;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_CST_STEP, shown);
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    if (r.typed) script.Type(IDC_CST_STEP, r.typed);
    script.Click(IDOK);
    // a refused step keeps the dialog open
    if (r.prompt) script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), r.prompt ? IDCANCEL : IDOK);
    EXPECT_EQ(shown, CString(u"400"));
    EXPECT_EQ(g_prompts.empty(), !r.prompt);
    if (r.prompt && !g_prompts.empty()) {
      // the range prompt, or the number prompt for text that is no number
      const bool range = g_prompts[0].Find(u"0.001") >= 0 && g_prompts[0].Find(u"1000000") >= 0;
      EXPECT_TRUE(range || CString(r.typed) == u"abc") << g_prompts[0].ToUtf8();
    }
    // a refused step may stay in the dialog's field, but the study only reads it after OK
    if (!r.prompt) EXPECT_EQ(dlg.m_dStep, r.result);
    EXPECT_EQ(dlg.m_nMode, 7);
    EXPECT_EQ(looks, "");
  }
  g_pfnQDataExchangeMessage = previous;
}
