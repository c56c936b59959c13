// The results dialogs opened in a started program as their owners open them (members in, DoModal,
// members out), over the document's own result manager: the interval dialog keeps a limit typed
// before Cancel, the populations dialog writes the document's population file on OK.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "Application.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "MainFrame.h"
#include "ResultManager.h"
#include "ResultManagerDlg.h"
#include "StatsFileGroupListDialog.h"
#include "program_child.h"
#include "resource.h"

namespace results_dialogs_program_test {

void Body(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CResultManager& results = *doc->m_pResultManager;
  // The title, the result and the lookup share the owner number 7; the lookup below finds the
  // result by that number and its name.
  results.RegisterTitle(7, u"[7] Parameters");
  results.AddResult(7, u"Sa", u"µm", 0.75, u"");
  CResultHolder* sa = results.FindResultByName(7, u"Sa");

  CResultManagerDlg interval(doc, GetMainFrame());
  // The same 30 is asked for in HasItem below, where tracked=1 shows that the frame is attached to
  // the result even though the dialog ends with Cancel.
  interval.m_nFrameId = 30;
  interval.m_pSelectedResult = sa;
  CDialogScript script;
  // The edit box is left before Cancel is clicked, so the typed limit goes through the same focus
  // change as a user's.
  script.Click(IDC_INTERVAL_LOWER_SET).Type(IDC_INTERVAL_LOWER_EDIT, u"0.5").Leave(IDC_INTERVAL_LOWER_EDIT);
  script.Grab(DialogPicture("program-interval-checking")).Click(IDCANCEL);
  const INT_PTR first = RunScripted(interval, script);
  std::fprintf(stderr, "interval: result=%d lower=%g tracked=%d modified=%d\n", static_cast<int>(first), sa->m_dLowerLimit,
              sa->HasItem(30), doc->IsModified() ? 1 : 0);

  const std::filesystem::path sts = std::filesystem::temp_directory_path() / "program-populations.sts";
  // The document must know the file name before the dialog's OK, which writes to it.
  doc->SetStatPopulationFile(CString::FromUtf8(sts.string()));
  // The list belongs to this function and must outlive the dialog that gets its address. One click
  // on the add button ends with groups=2, so the count is not the number of clicks.
  TStatFileGroupList groups;
  CStatsFileGroupListDialog populations(doc, &groups, GetMainFrame());
  CDialogScript add;
  add.Click(IDC_POP_ADD_GROUP).Grab(DialogPicture("program-populations")).Click(IDOK);
  const INT_PTR second = RunScripted(populations, add);
  std::fprintf(stderr, "populations: result=%d groups=%d written=%d\n", static_cast<int>(second), static_cast<int>(groups.size()),
              std::filesystem::exists(sts) ? 1 : 0);
  // The file lies outside the registry folder, so the parent's cleanup would not remove it.
  std::filesystem::remove(sts);
  std::fflush(stderr);
}

}  // namespace results_dialogs_program_test

TEST(ResultsDialogsProgram, IntervalAndPopulationsOverTheDocumentsResults) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-results-", "dialogs");
  // The two lines are matched as neighbours: any stderr output between them fails the test.
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { results_dialogs_program_test::Body(app); }),
              testing::ExitedWithCode(0),
              "interval: result=2 lower=0.5 tracked=1 modified=1\n"
              "populations: result=1 groups=2 written=1\n");
  std::filesystem::remove_all(registry);
}
