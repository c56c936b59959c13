// Operators > Resampling... in a started program of its own, on a profile and on a surface: OK banks
// the resampled studiable, Cancel leaves the bank alone, and a replay of the operator with its dialogs
// opens the dialog in macro mode 3 with the operator's own choices.
#include <gtest/gtest.h>

#include "KXMatrix16.h"
#include "ResamplingDlg.h"
#include "dialog_command_rows.h"
#include "program_child.h"
#include "resource.h"

namespace resampling_program_test {

using program_child::Filled;

std::string ResultPoints(CDialog* d) {
  CString s;
  d->GetDlgItemText(IDC_RS_RES_X_POINTS, s);
  return s.ToUtf8();
}

void ResampleThroughTheDialogs(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* profile = Filled(new CKXMatrix16(1551, 1), u"Profile");
  CKXMatrix16* surface = Filled(new CKXMatrix16(108, 51), u"Surface");
  doc->AddToBank(nullptr, profile, TRUE);
  doc->AddToBank(nullptr, surface, TRUE);
  // The largest proposed spacing of each.
  const dialog_rows::TRow rows[] = {
      {"profile", profile, ID_OP_RESAMPLING, [](CDialogScript& s) { s.Pick(IDC_RS_X_SPACING_LIST, 0); }},
      {"surface", surface, ID_OP_RESAMPLING, [](CDialogScript& s) { s.Pick(IDC_RS_XY_SPACING_LIST, 0); }}};
  for (const auto& row : rows) dialog_rows::SendAnsweredThenReplay(doc, row, &ResultPoints, "program-resampling-");
}

}  // namespace resampling_program_test

TEST(ResamplingProgram, OkBanksTheResultCancelNothingAndTheReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace resampling_program_test;
  const std::string registry = program_child::Folder("quorlands-resampling-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &ResampleThroughTheDialogs), testing::ExitedWithCode(0),
              "(.*\n)?profile ok: shown=16 points added=1 name=Profile > Resampled, 16 x [0-9]+ size=16x1 dialogs=1\n"
              "(.*\n)?profile cancel: shown=16 points added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?profile replay: defined=1 mode=3 shown=16 points\n"
              "(.*\n)?surface ok: shown=22 points added=1 name=Surface > Resampled[^\n]* size=22x11 dialogs=1\n"
              "(.*\n)?surface cancel: shown=22 points added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 shown=22 points\n");
  std::filesystem::remove_all(registry);
}
