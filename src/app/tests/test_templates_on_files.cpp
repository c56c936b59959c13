// The template commands on files in a started program: their enabling, a folder of profiles applied
// through the template dialogs (one saved document per file beside the template), and a file picked
// for the template's source giving one new document.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BankItem.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "FolderPicker.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "VelkBridge.h"
#include "program_child.h"
#include "resource.h"

namespace templates_on_files_test {

// The answer functions are plain function pointers and can't capture anything, so the path reaches
// them through this global. It must be set before the command is sent.
CString g_folder;
BOOL AnswerFolder(HWND, CString& strFolder) {
  strFolder = g_folder;
  return TRUE;
}
CString g_file;
// Replaces the whole list with the one file and leaves the flags argument untouched.
BOOL AnswerFile(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_file};
  return TRUE;
}

CKXMatrix16* Profile(int nx, const char16_t* name) { return program_child::Filled(new CKXMatrix16(nx, 1), name); }

// Checks the enabling first, then saves the document as the template, applies it to a folder and
// finally to one picked file. Each stage needs the document left by the one before.
void Drive(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  // Gives two digits, the substitute command first and the directory command second, so "11" means
  // both are enabled.
  auto enabled = [&] {
    return std::to_string(program_child::Enabled(frame, ID_SUBSTITUTE_STUDIABLES)) +
           std::to_string(program_child::Enabled(frame, ID_APPLY_TEMPLATE_ON_DIRECTORY));
  };
  const std::string empty = enabled();
  doc->AddToBank(nullptr, Profile(40, u"Template source"), TRUE);
  const std::string filled = enabled();
  // The bank is still filled here, so the mode alone accounts for "00". It is cleared again before
  // the document is saved and the commands are sent.
  doc->m_bMasterPageMode = TRUE;
  const std::string master = enabled();
  doc->m_bMasterPageMode = FALSE;
  std::fprintf(stderr, "enabled: empty=%s filled=%s master=%s\n", empty.c_str(), filled.c_str(), master.c_str());

  const std::filesystem::path data = std::filesystem::path(folder) / "data";
  std::filesystem::create_directories(data);
  // The lengths 41, 42 and 43 differ from each other and from the template's 40, so nx tells which
  // file a result came from.
  for (int k = 1; k <= 3; ++k) {
    const std::u16string name = u"part" + std::u16string(1, char16_t(u'0' + k));
    CKXMatrix16* p = Profile(40 + k, name.c_str());
    SaveVelkObject(CString::FromUtf8((data / ("part" + std::to_string(k) + ".pro")).string()), p);
    // The profile was never banked, so it is freed here once written.
    delete p;
  }
  const CString templatePath = CString::FromUtf8((folder + "/Rough.qrl").c_str());
  // Exit code 4 fails the test, which expects 0.
  if (!doc->DoSave(templatePath, TRUE)) std::_Exit(4);

  g_folder = CString::FromUtf8(data.string());
  QSetFolderPickerAnswer(&AnswerFolder);
  CDialogScriptRunner runner;
  CDialogScript outer;
  outer.Click(IDC_MT_SUBSTITUTE_FILE).Click(IDOK);
  CDialogScript files;
  // Browse is answered by AnswerFolder. The mask fits all three files, and counting from 1 in
  // steps of 1 skips none.
  files.Click(IDC_CPF_BROWSE).ClickRadio(IDC_CPF_MASKED_FILES).Type(IDC_CPF_MASK, u"part*.pro").Type(IDC_CPF_FROM, u"1")
      .Type(IDC_CPF_FREQUENCY, u"1").Click(IDOK);
  // The scripts answer the dialogs in this order, the template dialog before the file choice.
  runner.Then(outer).Then(files);
  frame->SendMessage(WM_COMMAND, ID_APPLY_TEMPLATE_ON_DIRECTORY);
  QSetFolderPickerAnswer(nullptr);
  int written = 0;
  for (int k = 1; k <= 3; ++k)
    written += std::filesystem::exists(std::filesystem::path(folder) / ("Rough --part" + std::to_string(k) + "- .qrl"));
  // Fetched again because the command changes the active document; nx=43 shows that part3 was
  // applied last.
  CKXDocument* after = app.GetActiveDocument();
  std::fprintf(stderr, "folder: written=%d unscripted=%d nx=%d\n", written, runner.m_nUnscripted,
               after->m_Bank.IsEmpty() ? -1 : static_cast<int>(after->m_Bank.GetHead()->m_pStudiable->GetNx()));

  // The last result is the document now: it serves as the template of the picked file.
  g_file = CString::FromUtf8((data / "part2.pro").string());
  CFileDialog::s_pfnAnswer = &AnswerFile;
  CDialogScript pick;
  pick.Click(IDC_MT_SUBSTITUTE_FILE).Click(IDOK);
  runner.Then(pick);
  frame->SendMessage(WM_COMMAND, ID_SUBSTITUTE_STUDIABLES);
  CFileDialog::s_pfnAnswer = nullptr;
  after = app.GetActiveDocument();
  // Only the file name is compared, since the folder differs between runs. The name grows with
  // each use: "Rough --part3- " as template and part2 as source give "Rough --part3-  --part2- ".
  const std::string path = std::filesystem::path(after->GetPathName().ToUtf8()).filename().string();
  std::fprintf(stderr, "picked: nx=%d path=%s modified=%d\n",
               after->m_Bank.IsEmpty() ? -1 : static_cast<int>(after->m_Bank.GetHead()->m_pStudiable->GetNx()),
               path.c_str(), after->IsModified() ? 1 : 0);
}

}  // namespace templates_on_files_test

TEST(TemplatesOnFiles, AFolderAndAPickedFileThroughTheDialogs) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-templates-on-files-", "run");
  // The lambda hands Drive the same folder that serves the program, so one removal at the end
  // clears the template, the data and the results.
  EXPECT_EXIT(
      program_child::RunProgram(registry, [&](CApplication& app) { templates_on_files_test::Drive(app, registry); }),
      testing::ExitedWithCode(0),
      "enabled: empty=00 filled=11 master=00\n(.*\n)*"
      "folder: written=3 unscripted=0 nx=43\n(.*\n)*"
      "picked: nx=42 path=Rough --part3-  --part2-  modified=1\n");
  std::filesystem::remove_all(registry);
}
