// The "Preferences" sheet in a started program: Options > "General Preferences..." and the
// metrological commands are enabled and open it; OK keeps what the pages say, Cancel leaves the
// settings as they were, F1 asks the help of the page shown, a profiler no longer displayed leaves the
// document's selection and a new language rebuilds the document.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "DialogServices.h"
#include "KXDocument.h"
#include "PreferencesSheet.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace preferences_program_test {

using namespace program_child;

// AnswerSheet is hooked in as a plain function, so what a case does and what it saw pass through
// these globals. Drive empties the caption, page count and topics before each command, so a sheet
// that never opened prints as an empty caption with 0 pages.
std::function<void(CPreferencesSheet*)> g_answer;
CString g_caption;
int g_nPages = 0;
bool g_bOverMain = false;
std::vector<UINT> g_topics;

// Runs while the sheet is open. The caption, page count and owner state are read before the answer
// runs, because the answer ends by closing the sheet.
void AnswerSheet(CPropertySheet* pSheet) {
  pSheet->GetWindowText(g_caption);
  g_nPages = pSheet->GetPageCount();
  // A modal sheet disables its owner, so a disabled main frame shows that the sheet stands over
  // it.
  g_bOverMain = !GetMainFrame()->IsWindowEnabled();
  if (g_answer) g_answer(dynamic_cast<CPreferencesSheet*>(pSheet));
}

void ClickBox(CWnd* pPage, UINT nID) { QTestClick(pPage->GetDlgItem(static_cast<int>(nID)), CPoint(6, 6)); }

// Counts the matching lines of the whole log, which grows from case to case, so callers compare a
// count taken before with one taken after. A log that cannot be opened counts as 0.
int Rebuilds() {
  std::ifstream log(GetSpyLogPath().ToUtf8());
  int n = 0;
  for (std::string line; std::getline(log, line);) n += line.find("INFOS: Numeric or language preferences changed") != std::string::npos;
  return n;
}

// The cases run in table order and build on each other: "ok" switches the grid off, "again" must
// find it off, and the list emptied by "profilers" is still empty in the cases after it.
void Drive(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  std::fprintf(stderr, "enabled=%d%d%d%d\n", Enabled(frame, ID_GENERAL_PREFERENCES), Enabled(frame, ID_METROLOGICAL_PREFERENCES),
               Enabled(frame, ID_METROLOGIC_OPTIONS), Enabled(frame, ID_METROLOGICAL_PREFERENCES_ALT));
  // The hook must be set before the first command, or the modal sheet would wait for a user.
  CPropertySheet::s_pfnModalShown = &AnswerSheet;
  SetHelpTopicHandler([](UINT nId) { g_topics.push_back(nId); });
  CPreferences& prefs = GetPreferences();
  struct Case {
    const char* name;
    UINT command;
    // An answer has to end with OK or Cancel, since the command does not return while the sheet is
    // open.
    std::function<void(CPreferencesSheet*)> answer;
  } const cases[] = {
      {"cancel", ID_GENERAL_PREFERENCES, [](CPreferencesSheet* s) {
         ClickBox(s->GetActivePage(), IDC_MGP_ACTIVATE);
         QTestClick(s->GetDlgItem(IDCANCEL));
       }},
      {"ok", ID_GENERAL_PREFERENCES, [](CPreferencesSheet* s) {
         ClickBox(s->GetActivePage(), IDC_MGP_ACTIVATE);
         // F1 goes out before OK, while the page is still shown; its topic arrives in g_topics as
         // 240.
         QTestKey(s->GetTabControl(), VK_F1);
         QTestClick(s->GetDlgItem(IDOK));
       }},
      {"again", ID_GENERAL_PREFERENCES, [](CPreferencesSheet* s) {
         // Printed from inside the open sheet, so this line comes before the "again:" line in the
         // output.
         std::fprintf(stderr, "shown activate=%d\n", s->GetActivePage()->IsDlgButtonChecked(IDC_MGP_ACTIVATE));
         QTestClick(s->GetDlgItem(IDCANCEL));
       }},
      {"profilers", ID_GENERAL_PREFERENCES, [](CPreferencesSheet* s) {
         // Page indexes start at 0, so 5 is the last of the six pages.
         s->SetActivePage(5);
         auto* list = static_cast<CCheckListBox*>(s->GetActivePage()->GetDlgItem(IDC_PRP_LIST));
         for (int i = 0; i < list->GetCount(); ++i) list->SetCheck(i, 0);
         QTestClick(s->GetDlgItem(IDOK));
       }},
      {"metrological", ID_METROLOGICAL_PREFERENCES, [](CPreferencesSheet* s) { QTestClick(s->GetDlgItem(IDCANCEL)); }},
      {"language", ID_GENERAL_PREFERENCES, [](CPreferencesSheet* s) {
         s->SetActivePage(3);
         QTestClick(s->GetActivePage()->GetDlgItem(IDC_LGP_GERMAN), CPoint(6, 6));
         QTestClick(s->GetDlgItem(IDOK));
       }},
  };
  for (const Case& c : cases) {
    g_answer = c.answer;
    g_caption.Empty();
    g_nPages = 0;
    g_topics.clear();
    const int rebuilds = Rebuilds();
    CKXDocument* doc = app.GetActiveDocument();
    // Set again for each case, so "selected" shows the effect of this command alone: Cancel keeps
    // 23, while OK with no profiler displayed gives -1, in "language" as well as in "profilers".
    doc->m_nProfilerId = 23;
    frame->SendMessage(WM_COMMAND, c.command);
    std::string topics;
    for (UINT t : g_topics) topics += std::to_string(t) + ";";
    // The language is printed from memory and from the stored profile; the default 9 would show a
    // missing entry.
    std::fprintf(stderr, "%s: caption=%s pages=%d over-main=%d activate=%d profilers=%d selected=%d language=%d/%d rebuilt=%d help=%s\n",
                 c.name, g_caption.ToUtf8().c_str(), g_nPages, g_bOverMain, prefs.m_MagneticGridPrefs.m_bActivateGrid,
                 static_cast<int>(prefs.m_ProfilersPrefs.m_arrDisplayed.GetSize()),
                 static_cast<int>(app.GetActiveDocument()->m_nProfilerId), prefs.m_LanguagePrefs.m_nLanguage,
                 static_cast<int>(ShellGetProfileInt(u"Settings\\Language", u"Language", 9)), Rebuilds() - rebuilds, topics.c_str());
  }
  CPropertySheet::s_pfnModalShown = nullptr;
}

}  // namespace preferences_program_test

TEST(PreferencesProgram, TheSheetOpensFromOptionsAndKeepsWhatOkSays) {
  // The fast style runs the statement straight in the forked child, so the globals change there
  // and only stderr and the exit code come back to be checked.
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace preferences_program_test;
  const std::string registry = Folder("quorlands-preferences-sheet-", "r");
  EXPECT_EXIT(RunProgram(registry, &Drive), testing::ExitedWithCode(0),
              "(.*\n)?enabled=1111\n"
              "(.*\n)?cancel: caption=Preferences pages=6 over-main=1 activate=1 profilers=13 selected=23 language=1/1 rebuilt=0 help=\n"
              "(.*\n)?ok: caption=Preferences pages=6 over-main=1 activate=0 profilers=13 selected=23 language=1/1 rebuilt=0 help=240;\n"
              "(.*\n)?shown activate=0\n"
              "(.*\n)?again: caption=Preferences pages=6 over-main=1 activate=0 profilers=13 selected=23 language=1/1 rebuilt=0 help=\n"
              "(.*\n)?profilers: caption=Preferences pages=6 over-main=1 activate=0 profilers=0 selected=-1 language=1/1 rebuilt=0 help=\n"
              "(.*\n)?metrological: caption=Preferences pages=12 over-main=1 activate=0 profilers=0 selected=23 language=1/1 rebuilt=0 help=\n"
              // No translation into German is installed: English stays checked and stored.
              "(.*\n)?language: caption=Preferences pages=6 over-main=1 activate=0 profilers=0 selected=-1 language=1/1 rebuilt=1 help=\n");
  std::filesystem::remove_all(registry);
}
