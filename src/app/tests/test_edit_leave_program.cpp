// Edits of a dialog opened through its command in the started program: the value typed reaches the
// dialog as the edit is left, without waiting for the typing pause, also when a combo-box pick or a
// click on a radio button came just before.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MorphologicalFilteringDlg.h"
#include "SurfaceGeneratorDlg.h"
#include "program_child.h"
#include "resource.h"

namespace edit_leave_program_test {

// Prints "<name>: size=<the dialog's size right after the edit is left>" for each way in.
void TypeAndLeave(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXObject* profile = program_child::Filled(new CKXMatrix16(400, 1), u"Profile");
  doc->AddToBank(nullptr, profile, TRUE);
  doc->m_pCurrentStudiable = profile;
  struct Way {
    const char* pszName;
    std::function<void(CDialogScript&)> before;
    const char16_t* pszTyped;
  };
  const Way ways[] = {
      {"typed", [](CDialogScript&) {}, u"0.05"},
      {"after a pick", [](CDialogScript& s) { s.Pick(IDC_MF_SHAPE, 1); }, u"0.03"},
      {"after a click", [](CDialogScript& s) { s.ClickRadio(IDC_MF_OPENING); }, u"0.07"},
  };
  for (const Way& way : ways) {
    double size = -1.0;
    CDialogScript script;
    way.before(script);
    script.Type(IDC_MF_SIZE, way.pszTyped).Leave(IDC_MF_SIZE);
    script.Do([&](CDialog* p) { size = static_cast<CMorphoFilteringDlgBase*>(p)->m_dElementSize; });
    script.Click(IDCANCEL);
    CDialogScriptRunner runner;
    runner.Then(std::move(script));
    GetMainFrame()->SendMessage(WM_COMMAND, ID_OP_MORPHOLOGICAL_FILTERING);
    std::fprintf(stderr, "%s: size=%g\n", way.pszName, size);
  }
}

// A value the generator's dialog cannot take: OK tells why, and the dialog stays open.
void RefusedValueIsTold(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXObject* surface = program_child::Filled(new CKXMatrix16(40, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  CMessageBoxRecorder boxes(IDOK);
  BOOL opened = FALSE, stillOpen = FALSE;
  CDialogScript script;
  script.Do([&](CDialog*) { opened = TRUE; });
  script.Type(IDC_GEN_LINES, u"many").Leave(IDC_GEN_LINES).Click(IDOK);
  script.Do([&](CDialog* p) { stillOpen = p->IsWindowVisible(); });
  script.Click(IDCANCEL);
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  GetMainFrame()->SendMessage(WM_COMMAND, ID_OP_SURFACE_GENERATOR);
  std::fprintf(stderr, "refused: opened=%d open=%d told=%s\n", opened, stillOpen,
               boxes.m_boxes.empty() ? "nothing" : boxes.m_boxes[0].strText.ToUtf8().c_str());
}

}  // namespace edit_leave_program_test

TEST(EditLeaveProgram, AValueTheDialogCannotTakeIsToldAndTheDialogStays) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-edit-leave-", "refused");
  // The generator is offered in a "/DEBUG" run.
  EXPECT_EXIT(program_child::RunProgram(registry, edit_leave_program_test::RefusedValueIsTold, {"quorlands", "/DEBUG"}),
              testing::ExitedWithCode(0), "refused: opened=1 open=1 told=Please enter an integer.\n");
  std::filesystem::remove_all(registry);
}

TEST(EditLeaveProgram, TheValueReachesTheDialogAsTheEditIsLeft) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-edit-leave-", "morpho");
  EXPECT_EXIT(program_child::RunProgram(registry, edit_leave_program_test::TypeAndLeave), testing::ExitedWithCode(0),
              "typed: size=0.05\n(.*\n)*"
              "after a pick: size=0.03\n(.*\n)*"
              "after a click: size=0.07\n");
  std::filesystem::remove_all(registry);
}
