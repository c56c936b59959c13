// The developer tools and the population switch in the started program: the "[debug]" items of the
// Options popup only in a "/DEBUG" run, the segmentation workbench on a surface only, the translators'
// report written beside the program from the program's own sources, and the analysis applied to
// another populations source picked in the open dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Menu.h"
#include "ProgramFolderSpan.h"
#include "program_child.h"
#include "resource.h"

namespace debug_tool_programs_test {

namespace fs = std::filesystem;

// SendMessage returns after the handler is done, including any dialog it ran, so callers can check
// the effects on the next line.
void Send(UINT nID) { GetMainFrame()->SendMessage(WM_COMMAND, nID, 0); }

// Whether the popup at a position of the menu bar holds the command once the menu is shown.
int InPopup(int nPosition, UINT nID) {
  // The opening messages are sent before the lookup, because the popup's content is settled while
  // it opens. A greyed item still counts as present; only a state of -1 means that the command is
  // absent.
  CMainFrame* frame = GetMainFrame();
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* popup = bar->GetSubMenu(nPosition);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), nPosition);
  return popup->GetMenuState(nID, MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Prints the presence of the two debug items, then sends the workbench command for a matrix of one
// line and for one of 30, counting the dialogs shown.
void DebugItemsAndSegmentation(CApplication& app) {
  std::fprintf(stderr, "items: segmentation=%d report=%d\n", InPopup(9, ID_TEST_SEGMENTATION),
               InPopup(9, ID_WRITE_RESOURCE_REPORT));
  CKXDocument* doc = app.GetActiveDocument();
  std::string shown;
  for (int lines : {1, 30}) {
    CKXMatrix16* studiable = program_child::Filled(new CKXMatrix16(30, lines), u"Studiable");
    doc->AddToBank(nullptr, studiable, TRUE);
    doc->m_pCurrentStudiable = studiable;
    CDialogScriptRunner runner;
    // The script presses OK on the dialog so that the modal call ends. For the single line no
    // dialog comes and the count stays 0, giving " lines=1:0 lines=30:1" in all.
    runner.Then(CDialogScript().Click(IDOK));
    Send(ID_TEST_SEGMENTATION);
    shown += " lines=" + std::to_string(lines) + ":" + std::to_string(runner.m_shownTemplates.size());
  }
  std::fprintf(stderr, "dialogs:%s\n", shown.c_str());
}

void Report(CApplication& app) {
  // The report goes beside the program, where every test binary of the build looks.
  QProgramFolderSpan span;
  const fs::path report = fs::path(app.GetProgramFolder().ToUtf8()) / "RcRepFile.txt";
  span.Remove(report);
  CMessageBoxRecorder boxes;
  Send(ID_WRITE_RESOURCE_REPORT);
  // Binary mode keeps the line ends as written, so the block is compared byte for byte. A report
  // that was not written reads as empty text and prints 0.
  std::ifstream in(report, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // One unbroken run of text, so the indentation, the order of the lines and the first string
  // listed under the dialog must all agree.
  const std::string block = "#ELT_BEGIN\n  Dialog IDD_QUOTATION_SETUP\n  Access:\n    IDS_QS_ANGLE_TYPE\n";
  std::fprintf(stderr, "report: boxes=%d quotation dialog=%d\n", static_cast<int>(boxes.m_boxes.size()),
               text.str().find(block) != std::string::npos);
}

CString g_population;
BOOL AnswerPopulation(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_population};
  return TRUE;
}

// Picks an empty population file through the open dialog and prints whether the document took over
// its path and became modified.
void OtherPopulation(CApplication& app, const std::string& folder) {
  CKXDocument* doc = app.GetActiveDocument();
  const std::string path = folder + "/other.sts";
  std::ofstream(path) << "";
  g_population = CString::FromUtf8(path);
  // Cleared first, so that a set flag at the end comes from the command and not from earlier work
  // on the document.
  doc->SetModifiedFlag(FALSE);
  CFileDialog::s_pfnAnswer = &AnswerPopulation;
  const BOOL enabled = program_child::Enabled(GetMainFrame(), ID_APPLY_ANALYSIS_TO_POPULATION);
  Send(ID_APPLY_ANALYSIS_TO_POPULATION);
  CFileDialog::s_pfnAnswer = nullptr;
  std::fprintf(stderr, "enabled=%d population=%d modified=%d\n", enabled, doc->GetStatPopulationFile() == g_population,
               doc->IsModified());
}

}  // namespace debug_tool_programs_test

// Two programs run one after the other on the same folder. The first, without "/DEBUG", lacks the
// menu items yet still opens the workbench when the command is sent directly: the switch governs
// the menu, not the command. The optional group in the pattern lets other output come between the
// two lines.
TEST(DebugToolPrograms, DebugItemsAndTheSegmentationWorkbench) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-debug-tools-", "segmentation");
  EXPECT_EXIT(program_child::RunProgram(registry, debug_tool_programs_test::DebugItemsAndSegmentation),
              testing::ExitedWithCode(0), "items: segmentation=0 report=0\n(.*\n)?dialogs: lines=1:0 lines=30:1\n");
  EXPECT_EXIT(program_child::RunProgram(registry, debug_tool_programs_test::DebugItemsAndSegmentation,
                                        {"quorlands", "/DEBUG"}),
              testing::ExitedWithCode(0), "items: segmentation=1 report=1\n");
  std::filesystem::remove_all(registry);
}

// Passing means that the report was written without a message box and holds the expected dialog
// block.
TEST(DebugToolPrograms, TheTranslatorsReportOfTheProgramsSources) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-debug-tools-", "report");
  EXPECT_EXIT(program_child::RunProgram(registry, debug_tool_programs_test::Report, {"quorlands", "/DEBUG"}),
              testing::ExitedWithCode(0), "report: boxes=0 quotation dialog=1\n");
  std::filesystem::remove_all(registry);
}

// Started without "/DEBUG", since this command must be enabled in an ordinary run. The folder
// serves both as the program's registry and as the place of the picked file, and is removed once
// the child has ended.
TEST(DebugToolPrograms, AnalysisAppliedToAnotherPopulationsSource) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-debug-tools-", "population");
  EXPECT_EXIT(program_child::RunProgram(
                  registry, [&](CApplication& app) { debug_tool_programs_test::OtherPopulation(app, registry); }),
              testing::ExitedWithCode(0), "enabled=1 population=1 modified=1\n");
  std::filesystem::remove_all(registry);
}
