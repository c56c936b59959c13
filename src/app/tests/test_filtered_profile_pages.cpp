// The filtered profiles of the roughness and waviness study taken as a page's studiable through the
// pages information dialog of the started program: the dialog lists the study's own curves after
// the bank's entries, and the page keeps the one picked, the roughness when it is shown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Controls.h"
#include "DialogTestKit.h"
#include "DocPagesInfo.h"
#include "FilteredProfileReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "program_child.h"
#include "resource.h"
#include "profile_study_steps.h"

namespace filtered_profile_pages_test {

// Set by the test before EXPECT_EXIT; the "fast" death test forks, so Drive sees the value in the
// child process. The pictures are written into this folder.
std::string g_dir;
std::string g_log;

// Exit codes 4 (no document or view) and 5 (no study frame) differ from the 0 the test expects, so
// a failed set-up can't pass.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  bool offered = false;
  auto* f = profile_study_steps::MakeStudy<CFilteredProfileReserve>(main, doc, profile_study_steps::NewTwoSinesProfile(),
                                                                    ID_STUDIES_FILTERED_PROFILE, offered);
  if (!f) std::_Exit(5);
  // The waviness goes first with the roughness curve switched off, then the same frame is asked
  // again with it on; the second round has to replace the studiable the first one left on the
  // page.
  for (const bool roughness : {false, true}) {
    f->m_bRCurve = roughness;
    CString listed;
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* dlg) {
                      // Entry 1 is the first one after the top entry. With a shorter list the text
                      // stays empty and the expected pattern fails.
                      auto* list = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_PAGE_STUDIABLE));
                      if (list && list->GetCount() > 1) list->GetLBText(1, listed);
                    })
                    .Pick(IDC_PAGE_STUDIABLE, 1)
                    .Grab(g_dir + (roughness ? "/pages_info_roughness.png" : "/pages_info_waviness.png"))
                    .Click(IDOK));
    view->SendMessage(WM_COMMAND, ID_PAGES_INFO);
    QProcessPendingMessages();
    // Compared by address: the page must hold the study's own curve, and an equal copy would print
    // page=0.
    const CKXObject* page = doc->GetPagesInfo(TRUE)->GetPageStudiable(1, doc);
    const CKXObject* want = roughness ? f->m_pRoughness.get() : f->m_pWaviness.get();
    char line[200];
    std::snprintf(line, sizeof line, "%s listed=%s page=%d\n", roughness ? "roughness" : "waviness",
                  listed.ToUtf8().c_str(), page != nullptr && page == want);
    g_log += line;
  }
  std::fprintf(stderr, "%s", g_log.c_str());
}

}  // namespace filtered_profile_pages_test

// Both rounds list the same title, so only page=1 tells which curve was taken. The number before
// ".1" is left open.
TEST(FilteredProfilePages, OwnCurvesTakenAsThePageStudiable) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = filtered_profile_pages_test;
  t::g_dir = program_child::Folder("quorlands-filtered-pages-", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive, {"quorlands"}), testing::ExitedWithCode(0),
              "waviness listed=\\[[0-9]+\\.1\\] Roughness and Waviness Profile Curves page=1\n"
              "roughness listed=\\[[0-9]+\\.1\\] Roughness and Waviness Profile Curves page=1\n");
}
