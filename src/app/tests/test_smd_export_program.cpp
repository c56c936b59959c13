// "Save the Studiable..." of a profile as an ISO 5436-2 file in a started program of its own: the
// command asks the export's settings in their sheet over the main window; Cancel writes nothing and
// remembers nothing, OK writes the file with what the sheet says and the reader takes it back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExportSMDFormatDlg.h"
#include "FileDialog.h"
#include "Iso5436File.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace smd_export_program_test {

using namespace program_child;

// Runs the save command twice on a 40-point profile, first cancelling the settings sheet and then
// accepting it, and prints what was shown, written and stored. The file dialog and the sheet are
// answered by plain functions hooked into their classes, so these globals carry the path and the
// answer in and the caption and window state out. The cancelled case must come first, because
// accepting the sheet stores a setting that it expects to be absent.
CString g_path;
std::function<void(CExportSMDFormatDlg*)> g_answer;
CString g_caption;
bool g_bOverMain = false;

BOOL AnswerSaveDialog(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  const std::vector<QFileFilter> filters = QParseFileFilter(pDlg->m_ofn.lpstrFilter);
  // Filter indexes count from 1, hence i + 1; if no filter has this pattern, the index passed in
  // is kept.
  for (size_t i = 0; i < filters.size(); ++i)
    if (filters[i].strPatterns == u"*.smd") nFilterIndex = static_cast<DWORD>(i + 1);
  pDlg->m_ofn.nFilterIndex = nFilterIndex;
  files = {g_path};
  return TRUE;
}

void AnswerSheet(CPropertySheet* pSheet) {
  pSheet->GetWindowText(g_caption);
  // A disabled main window is taken as the sign that the sheet is modal over it.
  g_bOverMain = !GetMainFrame()->IsWindowEnabled();
  if (g_answer) g_answer(static_cast<CExportSMDFormatDlg*>(pSheet));
}

// A file that cannot be opened gives an empty string, which the caller reads as "not written".
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void SaveAsIso5436(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const std::string folder = Folder("quorlands-smd-files-", "p");
  auto* profile = Filled(new CKXMatrix16(40, 1), u"Track");
  profile->SetStepUnit(AXIS_X, u"mm");
  profile->SetLengthUnit(AXIS_X, u"mm");
  profile->SetStep(AXIS_X, 0.5);
  profile->SetStepUnit(AXIS_Z, u"nm");
  profile->SetLengthUnit(AXIS_Z, u"µm");
  // The Z step is in nm and lengths are in µm, and 1000 nm make 1 µm.
  profile->SetUnitRatio(AXIS_Z, 1000);
  profile->SetStep(AXIS_Z, 1.0);
  doc->AddToBank(nullptr, profile, TRUE);
  doc->m_pCurrentStudiable = profile;
  CFileDialog::s_pfnAnswer = &AnswerSaveDialog;
  CPropertySheet::s_pfnModalShown = &AnswerSheet;
  struct Case {
    const char* name;
    std::function<void(CExportSMDFormatDlg*)> answer;
  } const cases[] = {
      {"cancel", [](CExportSMDFormatDlg* s) {
         // The page must be made active first, because the box is looked up on the active page. It
         // is ticked before Cancel so that a remembered tick would show in stored-id.
         s->SetActivePage(1);
         QTestClick(s->GetActivePage()->GetDlgItem(IDC_SMD_ID_CHECK), CPoint(6, 6));
         QTestClick(s->GetDlgItem(IDCANCEL));
       }},
      {"ok", [](CExportSMDFormatDlg* s) {
         s->SetActivePage(1);
         CDialog* page = s->GetActivePage();
         QTestClick(page->GetDlgItem(IDC_SMD_ID_CHECK), CPoint(6, 6));
         page->GetDlgItem(IDC_SMD_ID)->SetFocus();
         QTestType(page->GetDlgItem(IDC_SMD_ID), u"QX-1");
         QTestClick(s->GetDlgItem(IDOK));
       }},
  };
  for (const Case& c : cases) {
    g_path = CString::FromUtf8(folder + "/track-" + c.name + ".smd");
    g_answer = c.answer;
    // Cleared so that a sheet that fails to open cannot pass with the caption of the case before.
    g_caption.Empty();
    // SendMessage returns after the command has run, both dialogs included, so the file can be
    // read straight away.
    frame->SendMessage(WM_COMMAND, ID_SAVE_STUDIABLE);
    const std::string text = Read(g_path.ToUtf8());
    std::unique_ptr<CKXMatrix16> back(text.empty() ? nullptr : LoadIso5436File(g_path, nullptr));
    // The id is searched for with its line end, so a longer id would not match. The default of 7
    // is neither 0 nor 1, so it shows that nothing was stored.
    std::fprintf(stderr, "%s: caption=%s over-main=%d written=%d id=%d points=%d stored-id=%d\n", c.name,
                 g_caption.ToUtf8().c_str(), g_bOverMain, !text.empty(), text.find("INSTRUMENT_ID QX-1\r\n") != std::string::npos,
                 back ? back->GetNx() : 0,
                 static_cast<int>(ShellGetProfileInt(u"Export ISO 5436\\Instrument", u"m_bCheckID", 7)));
  }
  // The hooks are static and would otherwise still answer dialogs opened after this function.
  CPropertySheet::s_pfnModalShown = nullptr;
  CFileDialog::s_pfnAnswer = nullptr;
}

}  // namespace smd_export_program_test

TEST(SmdExportProgram, TheSaveCommandAsksTheSheetAndWritesWhatItSays) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace smd_export_program_test;
  const std::string registry = Folder("quorlands-smd-export-", "r");
  EXPECT_EXIT(RunProgram(registry, &SaveAsIso5436), testing::ExitedWithCode(0),
              "(.*\n)?cancel: caption=Export ISO 5436-2 over-main=1 written=0 id=0 points=0 stored-id=7\n"
              "(.*\n)?ok: caption=Export ISO 5436-2 over-main=1 written=1 id=1 points=40 stored-id=1\n");
  std::filesystem::remove_all(registry);
}
