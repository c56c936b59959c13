// Options > "Metrological Preferences..." in a started program with the program's own sheet, answered
// as a user would: refused ISO 12085 limits show the sheet again as it was left, a unit change rebuilds
// the document under its own name, the self-writing pages keep their value after Cancel, and only a
// changed 3-D parameter reference rebuilds.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CustomEdit.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "PreferenceCommands.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "PropertySheet.h"
#include "SpyLog.h"
#include "program_child.h"
#include "resource.h"

namespace metrological_test {

// Texts of the message boxes raised during the current case; Drive empties it before each one.
std::vector<CString> g_boxes;
// Passed to RunProgram to stand in for message boxes: it keeps the text and answers IDOK at once,
// so no box waits for a user.
int Record(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

// What the user does in each sheet shown, in turn.
std::vector<std::function<void(CPropertySheet*)>> g_answers;
// Counts the sheets shown in a case, including those that had no answer left.
int g_nShown = 0;

// Called through the sheet's modal hook each time one is shown. When the answers have run out it
// cancels, so an unexpected extra sheet appears as a higher shown count instead of blocking the
// run.
void Answer(CPropertySheet* pSheet) {
  ++g_nShown;
  if (g_answers.empty()) {
    pSheet->PressButton(PSBTN_CANCEL);
    return;
  }
  // Copied and removed from the list before it is called: erasing destroys the stored function,
  // and a sheet shown again must find the next answer at the front.
  auto answer = g_answers.front();
  g_answers.erase(g_answers.begin());
  answer(pSheet);
}

// The metrological pages in the sheet's order.
enum { ISO12085 = 0, NORMALIZATION = 5, PARAMETERS3D = 6, UNITS = 8 };

// Returns whichever page is active after the switch, so the caller works on the page the sheet
// really shows.
CDialog* Go(CPropertySheet* s, int nPage) {
  s->SetActivePage(nPage);
  return s->GetActivePage();
}

// Counts matching lines from the start of the log, so the total grows over the whole run and
// callers must compare two readings. A log that cannot be opened counts as 0.
int Rebuilds() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  int n = 0;
  for (std::string line; std::getline(log, line);) n += line.find("INFOS: Numeric or language preferences changed") != std::string::npos;
  return n;
}

std::string Text(CDialog* p, UINT nID) {
  CString t;
  p->GetDlgItemText(static_cast<int>(nID), t);
  return t.ToUtf8();
}

// All cases share one running program, so each starts from the preferences the previous one left.
// The switch to English units, for example, keeps metric=0 in every later line, and reordering the
// table would change the expected output.
void Drive(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CPreferences& prefs = GetPreferences();
  void (*previous)(CPropertySheet*) = CPropertySheet::s_pfnModalShown;
  CPropertySheet::s_pfnModalShown = &Answer;
  const CString title = app.GetActiveDocument()->GetTitle();
  std::string seen;

  struct Case {
    const char* what;
    std::vector<std::function<void(CPropertySheet*)>> answers;
  };
  // The answers in a case are used one per sheet shown. Only "refused" has two, because its OK is
  // turned down and the sheet comes back.
  const Case cases[] = {
      {"refused",
       {[](CPropertySheet* s) {
          CDialog* iso = Go(s, ISO12085);
          auto* w = dynamic_cast<CCustomEdit*>(iso->GetDlgItem(IDC_I12_W));
          w->SetWindowText(u"0.5");
          // Setting the text from code is followed by an explicit notification, so that the page
          // learns of the change as it would after typing.
          w->NotifyParentIfChanged();
          QTestClickRadio(Go(s, UNITS), IDC_NUP_ENGLISH);
          s->PressButton(PSBTN_OK);
        },
        [&seen](CPropertySheet* s) {
          // The active page is read before any switch, which is how the test learns where the
          // sheet reopened. Only then does it move to the units page to see whether the unaccepted
          // choice survived.
          CDialog* iso = s->GetActivePage();
          seen = " template=" + std::to_string(static_cast<CPropertyPage*>(iso)->GetTemplateId()) + " w=" + Text(iso, IDC_I12_W);
          seen += std::string(" english=") + (Go(s, UNITS)->IsDlgButtonChecked(IDC_NUP_ENGLISH) ? "1" : "0");
          s->PressButton(PSBTN_CANCEL);
        }}},
      {"english",
       {[](CPropertySheet* s) {
         QTestClickRadio(Go(s, UNITS), IDC_NUP_ENGLISH);
         s->PressButton(PSBTN_OK);
       }}},
      {"normalisation, cancel",
       {[](CPropertySheet* s) {
         QTestClickRadio(Go(s, NORMALIZATION), IDC_NRM_REAL);
         // Leaving the page is the step under test: the choice is stored at that point, so the
         // Cancel that follows still leaves normalisation=2.
         Go(s, ISO12085);
         s->PressButton(PSBTN_CANCEL);
       }}},
      {"same reference",
       {[](CPropertySheet* s) {
         // Selects the reference already in force, so OK must give reloaded=0; the next case picks
         // the other one and expects 1.
         QTestClickRadio(Go(s, PARAMETERS3D), IDC_TDP_PREVIOUS);
         s->PressButton(PSBTN_OK);
       }}},
      {"changed reference",
       {[](CPropertySheet* s) {
         QTestClickRadio(Go(s, PARAMETERS3D), IDC_TDP_ISO);
         s->PressButton(PSBTN_OK);
       }}},
  };
  for (const Case& c : cases) {
    const int before = Rebuilds();
    g_answers = c.answers;
    g_nShown = 0;
    g_boxes.clear();
    seen.clear();
    frame->SendMessage(WM_COMMAND, ID_METROLOGICAL_PREFERENCES);
    std::string boxes;
    // 24 characters are enough to recognise a message: the W limit box is cut to "The W limit must
    // be supe".
    for (const CString& b : g_boxes) boxes += "[" + b.Left(24).ToUtf8() + "]";
    // The -1 default marks a normalisation that has never been written, as in the first two cases.
    // The w in this format is the stored limit, while the one inside seen is the text of the edit
    // field.
    std::fprintf(stderr, "%s: shown=%d boxes=%s%s reloaded=%d metric=%d w=%g iso=%d normalisation=%d title_kept=%d\n", c.what,
                 g_nShown, boxes.c_str(), seen.c_str(), Rebuilds() - before, prefs.m_NumbersPrefs.m_bMetricSystem ? 1 : 0,
                 prefs.m_Iso12085Prefs.m_dWLimit, prefs.m_3DParametersPrefs.m_bISOBased ? 1 : 0,
                 static_cast<int>(ShellGetProfileInt(u"Prefs", u"nNormalisation", -1)),
                 app.GetActiveDocument()->GetTitle() == title ? 1 : 0);
  }
  // Puts the earlier hook back, so later sheets no longer reach Answer.
  CPropertySheet::s_pfnModalShown = previous;
}

}  // namespace metrological_test

TEST(MetrologicalPreferences, TheProgramsSheetAnsweredAsAUserWould) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-metrological-", "run");
  // The square brackets are escaped because the pattern is a regular expression. In the refused
  // line, w=0.5 and english=1 are what the reopened sheet showed, while metric=1 and w=2.5 are the
  // preferences left untouched after Cancel.
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { metrological_test::Drive(app); }, {"quorlands"},
                                        &metrological_test::Record),
              testing::ExitedWithCode(0),
              "(.*\n)*"
              "refused: shown=2 boxes=\\[The W limit must be supe\\] template=407 w=0.5 english=1 reloaded=0 metric=1 "
              "w=2.5 iso=0 normalisation=-1 title_kept=1\n(.*\n)*"
              "english: shown=1 boxes= reloaded=1 metric=0 w=2.5 iso=0 normalisation=-1 title_kept=1\n(.*\n)*"
              "normalisation, cancel: shown=1 boxes= reloaded=0 metric=0 w=2.5 iso=0 normalisation=2 title_kept=1\n(.*\n)*"
              "same reference: shown=1 boxes= reloaded=0 metric=0 w=2.5 iso=0 normalisation=2 title_kept=1\n(.*\n)*"
              "changed reference: shown=1 boxes= reloaded=1 metric=0 w=2.5 iso=1 normalisation=2 title_kept=1\n");
  std::filesystem::remove_all(registry);
}
