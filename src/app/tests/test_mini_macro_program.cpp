// Mini-macros in the started program: the document saved as mini-macros (names that are not one file
// name refused), the third one applied from its menu command, one past the end doing nothing, and a
// document with two studiables refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MiniMacros.h"
#include "Reserve.h"
#include "program_child.h"
#include "resource.h"

namespace mini_macro_program_test {

void Send(UINT nID) { GetMainFrame()->SendMessage(WM_COMMAND, nID, 0); }

void SaveAndApply(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXObject* surface = program_child::Filled(new CKXMatrix16(40, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  auto* view = dynamic_cast<CKXView*>(GetMainFrame()->GetActiveView());
  view->CreateReserve(32900, surface, 0);
  const CString folder = GetMiniMacroTypeFolderName(2);
  std::filesystem::remove_all(folder.ToUtf8());
  GetMiniMacroTypeFolderName(2);

  // Three names typed; the refused ones leave the dialog open until a good one comes.
  CMessageBoxRecorder boxes;
  for (const char16_t* name : {u"Alpha", u"Beta", u"Gamma"}) {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Type(IDC_MINI_MACRO_NAME, u"../Up")
                    .Click(IDOK)
                    .Type(IDC_MINI_MACRO_NAME, u"a:b")
                    .Click(IDOK)
                    .Type(IDC_MINI_MACRO_NAME, name)
                    .Click(IDOK));
    Send(ID_SAVE_AS_MINI_MACRO);
  }
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  std::fprintf(stderr, "saved=%d refused=%d names=%s,%s,%s\n", static_cast<int>(paths.GetSize()),
               static_cast<int>(boxes.m_boxes.size()), titles.GetSize() > 2 ? titles[0].ToUtf8().c_str() : "",
               titles.GetSize() > 2 ? titles[1].ToUtf8().c_str() : "", titles.GetSize() > 2 ? titles[2].ToUtf8().c_str() : "");

  // The third one brings its frame; the fourth does nothing.
  const INT_PTR frames = doc->m_Reserves.GetCount();
  const CString pathBefore = doc->GetPathName(), titleBefore = doc->GetTitle();
  doc->SetModifiedFlag(FALSE);
  Send(ID_MINI_MACRO_FIRST + 3);
  const BOOL untouched = !doc->IsModified() && doc->m_Reserves.GetCount() == frames;
  Send(ID_MINI_MACRO_FIRST + 2);
  std::fprintf(stderr, "fourth=%s third=+%d modified=%d same name=%d\n", untouched ? "nothing" : "something",
               static_cast<int>(doc->m_Reserves.GetCount() - frames), doc->IsModified(),
               doc->GetPathName() == pathBefore && doc->GetTitle() == titleBefore);

  // Two studiables of their own: not a mini-macro.
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(20, 20), u"Other"), TRUE);
  CDialogScriptRunner runner;
  Send(ID_SAVE_AS_MINI_MACRO);
  std::fprintf(stderr, "two studiables: dialogs=%d told=%s\n", static_cast<int>(runner.m_shownTemplates.size()),
               boxes.m_boxes.back().strText.Left(48).ToUtf8().c_str());
  std::filesystem::remove_all(folder.ToUtf8());
}

}  // namespace mini_macro_program_test

TEST(MiniMacroProgram, SavedNamedAndApplied) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-mini-macro-", "apply");
  EXPECT_EXIT(program_child::RunProgram(registry, mini_macro_program_test::SaveAndApply), testing::ExitedWithCode(0),
              "saved=3 refused=6 names=Alpha,Beta,Gamma\n"
              "fourth=nothing third=\\+1 modified=1 same name=1\n"
              "two studiables: dialogs=0 told=If you want to use your document as a mini-macro\n");
  std::filesystem::remove_all(registry);
}
