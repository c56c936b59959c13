// Operators > Convert into a series of profiles... in a started program of its own: OK banks the series
// (and the mean profile when asked) and stores the choices, Cancel leaves the bank alone, and the replay
// with dialogs opens the dialog in macro mode 3 with the operator's choices and its generation boxes
// locked.
#include <gtest/gtest.h>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesToSurfaceDlg.h"
#include "ProfileAccess.h"
#include "SurfaceToSeriesDlg.h"
#include "dialog_command_rows.h"
#include "program_child.h"
#include "resource.h"

namespace surface_to_series_program_test {

using program_child::Filled;

// Direction, profile choice, increment, the two boxes (checked, enabled) and OK.
std::string Choices(CDialog* d) {
  auto on = [d](UINT id) { return d->IsDlgButtonChecked(static_cast<int>(id)) ? '1' : '0'; };
  // The control is used without a null check, so each id passed here must exist in the dialog.
  auto enabled = [d](UINT id) { return d->GetDlgItem(static_cast<int>(id))->IsWindowEnabled() ? 'e' : 'd'; };
  CString increment;
  d->GetDlgItemText(IDC_S2S_INCREMENT, increment);
  std::string s;
  // WE is inferred from the north-south button being off; the other button is not read.
  s += on(IDC_S2S_NORTH_SOUTH) == '1' ? "NS" : "WE";
  // The increment appears only when every n-th profile is chosen, so text left in an unused field
  // cannot affect the match.
  s += on(IDC_S2S_EVERY_N) == '1' ? "/every " + increment.ToUtf8() : "/all";
  // The explicit std::string matters: adding a char to a bare literal would move the pointer
  // instead of appending the character.
  s += std::string("/series ") + on(IDC_S2S_CREATE_SERIES) + enabled(IDC_S2S_CREATE_SERIES);
  s += std::string("/mean ") + on(IDC_S2S_CREATE_MEAN) + enabled(IDC_S2S_CREATE_MEAN);
  s += std::string("/ok ") + enabled(IDOK);
  return s;
}

void ConvertThroughTheDialog(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Filled(new CKXMatrix16(60, 40), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  // ClickBox toggles. In the OK round it turns the mean box on; the Cancel round opens with the
  // stored choice, so the same click turns it off, hence mean 1e and then mean 0e.
  const dialog_rows::TRow row = {"surface", surface, ID_OP_SURFACE_TO_PROFILE_SERIES, [](CDialogScript& s) {
                                   s.ClickRadio(IDC_S2S_NORTH_SOUTH).ClickBox(IDC_S2S_CREATE_MEAN);
                                 }};
  dialog_rows::SendAnsweredThenReplay(doc, row, &Choices, "program-surface-to-series-");
  const WCHAR* section = u"Dialogs\\SurfaceToSeries";
  // The default of -1 separates a value never written from a stored 0. These are read after the
  // cancelled round, so bCreateMeanProfile=1 also shows that Cancel did not store its cleared box.
  std::fprintf(stderr, "stored: bHorizontal=%d nProfilesIncrement=%d bCreateMeanProfile=%d bCreateSerie=%d\n",
               static_cast<int>(ShellGetProfileInt(section, u"bHorizontal", -1)),
               static_cast<int>(ShellGetProfileInt(section, u"nProfilesIncrement", -1)),
               static_cast<int>(ShellGetProfileInt(section, u"bCreateMeanProfile", -1)),
               static_cast<int>(ShellGetProfileInt(section, u"bCreateSerie", -1)));
}

std::string Axis(CDialog* d) { return d->IsDlgButtonChecked(IDC_S2F_ABSOLUTE) ? "absolute" : "relative"; }

// Builds a series of three 80-point profiles and runs it through the same answered and replayed
// rounds, with Axis as the text describing the dialog.
void StackThroughTheDialog(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  auto* series = new CKXMatrix16Series(3);
  for (int k = 0; k < 3; ++k) series->SetMember(k, Filled(new CKXMatrix16(80, 1), u"Member"));
  // Done after the members are set, so that the range covers all three.
  series->RecomputeZRange();
  series->SetName(u"Profiles");
  doc->AddToBank(nullptr, series, TRUE);
  // Clicking a radio button twice leaves it chosen, so unlike the mean box above, both rounds show
  // the same choice.
  const dialog_rows::TRow row = {"series", series, ID_OP_SERIES_TO_SURFACE,
                                 [](CDialogScript& s) { s.ClickRadio(IDC_S2F_ABSOLUTE); }};
  dialog_rows::SendAnsweredThenReplay(doc, row, &Axis, "program-series-to-surface-");
}

}  // namespace surface_to_series_program_test

TEST(SurfaceToSeriesProgram, OkBanksTheSeriesAndMeanCancelNothingAndTheReplayOpensLocked) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace surface_to_series_program_test;
  const std::string registry = program_child::Folder("quorlands-surface-to-series-", "program");
  // OK adds two items, the series and the mean profile. The name and size shown belong to the
  // mean: taken north-south, the 60 by 40 surface gives 40 points, hence 40x1. The optional group
  // before each line lets other output on stderr come in between.
  EXPECT_EXIT(program_child::RunProgram(registry, &ConvertThroughTheDialog), testing::ExitedWithCode(0),
              "(.*\n)?surface ok: shown=NS/all/series 1e/mean 1e/ok e added=2 name=Surface > Mean profile size=40x1 dialogs=1\n"
              "(.*\n)?surface cancel: shown=NS/all/series 1e/mean 0e/ok e added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 shown=NS/all/series 1d/mean 1d/ok e\n"
              "(.*\n)?stored: bHorizontal=0 nProfilesIncrement=1 bCreateMeanProfile=1 bCreateSerie=1\n");
  std::filesystem::remove_all(registry);
}

TEST(SeriesToSurfaceProgram, OkBanksTheSurfaceCancelNothingAndTheReplayOpensOnTheOperatorsAxis) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace surface_to_series_program_test;
  const std::string registry = program_child::Folder("quorlands-series-to-surface-", "program");
  // Each of the three profiles becomes one row, so three members of 80 points give 80x3. Cancel
  // adds nothing, which prints as an empty name and size 0x0.
  EXPECT_EXIT(program_child::RunProgram(registry, &StackThroughTheDialog), testing::ExitedWithCode(0),
              "(.*\n)?series ok: shown=absolute added=1 name=Profiles > Converted to a surface size=80x3 dialogs=1\n"
              "(.*\n)?series cancel: shown=absolute added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?series replay: defined=1 mode=3 shown=absolute\n");
  // Removed only after the child has ended, since it works in this folder.
  std::filesystem::remove_all(registry);
}
