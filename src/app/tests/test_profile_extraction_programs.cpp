// Operators > Profile extraction... on a surface and Series of Profiles Extraction... on a series of
// surfaces, in a started program of its own: OK banks the profile (the series of profiles), Cancel
// leaves the bank alone, and the replay with dialogs opens the dialog in macro mode 3 on the operator's
// own line.
#include <gtest/gtest.h>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileExtractionDlg.h"
#include "dialog_command_rows.h"
#include "program_child.h"
#include "resource.h"

namespace extraction_program_test {

using program_child::Filled;

// The line kind and the Y of its current point.
std::string Line(CDialog* d) {
  CString y;
  d->GetDlgItemText(IDC_PX_Y, y);
  return std::to_string(static_cast<CProfExtractionDlg*>(d)->m_nExtractionType) + " y=" + y.ToUtf8();
}

void ExtractThroughTheDialogs(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Filled(new CKXMatrix16(60, 40), u"Surface");
  auto* series = new CKXMatrix16Series(2);
  for (int k = 0; k < 2; ++k) series->SetMember(k, Filled(new CKXMatrix16(30, 20), u"Member"));
  series->RecomputeZRange();
  series->SetName(u"Series");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->AddToBank(nullptr, series, TRUE);
  // The west-east line moved to the middle row (in points).
  auto row = [](const char16_t* y) { return [y](CDialogScript& s) { s.Type(IDC_PX_Y, y).Leave(IDC_PX_Y); }; };
  const dialog_rows::TRow rows[] = {{"surface", surface, ID_OP_PROFILE_EXTRACTION, row(u"20")},
                                    {"series", series, ID_OP_SERIES_OF_PROFILES_EXTRACTION, row(u"10")}};
  for (const auto& r : rows) dialog_rows::SendAnsweredThenReplay(doc, r, &Line, "program-extraction-");
}

}  // namespace extraction_program_test

TEST(ProfileExtractionProgram, OkBanksTheProfileCancelNothingAndTheReplayOpensOnTheLine) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace extraction_program_test;
  const std::string registry = program_child::Folder("quorlands-extraction-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &ExtractThroughTheDialogs), testing::ExitedWithCode(0),
              "(.*\n)?surface ok: shown=0 y=20 added=1 name=Surface > Extracted profile size=60x1 dialogs=1\n"
              "(.*\n)?surface cancel: shown=0 y=20 added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 shown=0 y=20\n"
              "(.*\n)?series ok: shown=0 y=10 added=1 name=Series > Extracted series of profiles size=0x0 dialogs=1\n"
              "(.*\n)?series cancel: shown=0 y=10 added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?series replay: defined=1 mode=3 shown=0 y=10\n");
  std::filesystem::remove_all(registry);
}
