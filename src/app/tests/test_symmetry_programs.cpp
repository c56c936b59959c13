// Operators > Symmetries... in a started program of its own, on a surface, a profile and a series of
// surfaces: OK banks the mirrored studiable and stores the choices, Cancel leaves the bank alone, and
// the replay with dialogs opens the dialog in macro mode 3 with the operator's own choices.
#include <gtest/gtest.h>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SymmetryDlg.h"
#include "dialog_command_rows.h"
#include "program_child.h"
#include "resource.h"

namespace symmetry_program_test {

using program_child::Filled;

// The check boxes the dialog has, checked or not.
std::string Checks(CDialog* d) {
  std::string s;
  for (UINT id : {IDC_SYM_MIRROR_Y, IDC_SYM_MIRROR_X, IDC_SYM_MIRROR_Z})
    if (d->GetDlgItem(static_cast<int>(id))) s += d->IsDlgButtonChecked(static_cast<int>(id)) ? "1" : "0";
  return s;
}

void MirrorThroughTheDialogs(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Filled(new CKXMatrix16(60, 40), u"Surface");
  CKXMatrix16* profile = Filled(new CKXMatrix16(300, 1), u"Profile");
  auto* series = new CKXMatrix16Series(2);
  for (int k = 0; k < 2; ++k) series->SetMember(k, Filled(new CKXMatrix16(30, 20), u"Member"));
  series->RecomputeZRange();
  series->SetName(u"Series");
  for (CKXObject* p : {static_cast<CKXObject*>(surface), static_cast<CKXObject*>(profile), static_cast<CKXObject*>(series)})
    doc->AddToBank(nullptr, p, TRUE);
  // One box toggled each time: the OK run stores the toggled choice, the Cancel run toggles it back.
  auto toggle = [](UINT nID) { return [nID](CDialogScript& s) { s.ClickBox(nID); }; };
  const dialog_rows::TRow rows[] = {{"surface", surface, ID_OP_SYMMETRIES, toggle(IDC_SYM_MIRROR_Z)},
                                    {"profile", profile, ID_OP_SYMMETRIES, toggle(IDC_SYM_MIRROR_Z)},
                                    {"series", series, ID_OP_SYMMETRIES, toggle(IDC_SYM_MIRROR_X)}};
  for (const auto& row : rows) dialog_rows::SendAnsweredThenReplay(doc, row, &Checks, "program-symmetry-");
}

}  // namespace symmetry_program_test

TEST(SymmetryProgram, OkBanksTheMirrorCancelNothingAndTheReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace symmetry_program_test;
  const std::string registry = program_child::Folder("quorlands-symmetry-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &MirrorThroughTheDialogs), testing::ExitedWithCode(0),
              "(.*\n)?surface ok: shown=101 added=1 name=Surface > Mirrored in Y and Z size=60x40 dialogs=1\n"
              "(.*\n)?surface cancel: shown=100 added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 shown=101\n"
              "(.*\n)?profile ok: shown=11 added=1 name=Profile > H,V mirrored size=300x1 dialogs=1\n"
              "(.*\n)?profile cancel: shown=10 added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?profile replay: defined=1 mode=3 shown=11\n"
              "(.*\n)?series ok: shown=111 added=1 name=Series > Mirrored in X, Y and Z size=0x0 dialogs=1\n"
              "(.*\n)?series cancel: shown=101 added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?series replay: defined=1 mode=3 shown=111\n");
  std::filesystem::remove_all(registry);
}
