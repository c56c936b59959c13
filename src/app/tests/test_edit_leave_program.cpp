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

}  // namespace edit_leave_program_test

TEST(EditLeaveProgram, TheValueReachesTheDialogAsTheEditIsLeft) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-edit-leave-", "morpho");
  EXPECT_EXIT(program_child::RunProgram(registry, edit_leave_program_test::TypeAndLeave), testing::ExitedWithCode(0),
              "typed: size=0.05\n(.*\n)*"
              "after a pick: size=0.03\n(.*\n)*"
              "after a click: size=0.07\n");
  std::filesystem::remove_all(registry);
}
