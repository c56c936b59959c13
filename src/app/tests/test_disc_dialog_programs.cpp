// On a disc, Operators > Convert into a surface, Resampling ... and Profile extraction ... in a started program of their own:
// OK banks the result made with the dialog's choice, Cancel leaves the bank alone, and the replay with
// dialogs opens the dialog in macro mode 3 with the operator's choice. The second opening of the
// conversion starts from the typed side stored by the first, so its click turns the best side back on.
#include <gtest/gtest.h>

#include "DiscTestData.h"
#include "DiscResamplingDlg.h"
#include "DiscToSurfaceDlg.h"
#include "ProfileExtFromDiscDlg.h"
#include "dialog_command_rows.h"
#include "program_child.h"
#include "resource.h"

namespace disc_dialog_program_test {

std::string Side(CDialog* d) {
  CString s;
  d->GetDlgItemText(IDC_D2S_SIDE, s);
  return s.ToUtf8() + (d->IsDlgButtonChecked(IDC_D2S_BEST_SIZE) ? " best" : " typed");
}

std::string Counts(CDialog* d) {
  CString rho, theta;
  d->GetDlgItemText(IDC_DRS_NEW_RHO, rho);
  d->GetDlgItemText(IDC_DRS_NEW_THETA, theta);
  auto keep = [d](UINT id) { return d->IsDlgButtonChecked(static_cast<int>(id)) ? "kept" : "new"; };
  return rho.ToUtf8() + " " + keep(IDC_DRS_KEEP_RHO) + "/" + theta.ToUtf8() + " " + keep(IDC_DRS_KEEP_THETA);
}

std::string Angle(CDialog* d) {
  auto* dlg = static_cast<CProfileExtFromDiscDlg*>(d);
  CString s;
  d->GetDlgItemText(IDC_PFD_ANGLE, s);
  return s.ToUtf8() + " at " + std::to_string(static_cast<int>(dlg->m_dAngle));
}

void ThroughTheDiscDialogs(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  // 101 diameter points over 2 mm, 36 lines of 10 degrees.
  CDiscMatrix* disc = MakeTestDisc(101, 36, 1.0, 10.0);
  doc->AddToBank(nullptr, disc, TRUE);
  const dialog_rows::TRow toSurface = {"surface", disc, ID_OP_DISC_TO_SURFACE, [](CDialogScript& s) {
                                         s.ClickBox(IDC_D2S_BEST_SIZE).Type(IDC_D2S_SIDE, u"64").Leave(IDC_D2S_SIDE);
                                       }};
  dialog_rows::SendAnsweredThenReplay(doc, toSurface, &Side, "program-disc-to-");
  const dialog_rows::TRow resampling = {"resampling", disc, ID_OP_DISC_RESAMPLING, [](CDialogScript& s) {
                                          s.ClickBox(IDC_DRS_KEEP_RHO).Type(IDC_DRS_NEW_RHO, u"51").Leave(IDC_DRS_NEW_RHO);
                                          s.Type(IDC_DRS_NEW_THETA, u"18").Leave(IDC_DRS_NEW_THETA);
                                        }};
  dialog_rows::SendAnsweredThenReplay(doc, resampling, &Counts, "program-disc-");
  const dialog_rows::TRow profile = {"profile", disc, ID_OP_DISC_PROFILE_EXTRACTION, [](CDialogScript& s) {
                                       s.Type(IDC_PFD_ANGLE, u"33").Leave(IDC_PFD_ANGLE);
                                     }};
  dialog_rows::SendAnsweredThenReplay(doc, profile, &Angle, "program-disc-");
}

}  // namespace disc_dialog_program_test

TEST(DiscDialogPrograms, OkBanksTheResultCancelNothingAndTheReplayOpensOnTheOperatorsChoice) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace disc_dialog_program_test;
  const std::string registry = program_child::Folder("quorlands-disc-dialogs-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &ThroughTheDiscDialogs), testing::ExitedWithCode(0),
              "(.*\n)?surface ok: shown=64 typed added=1 name=Disc > Meridians of Disc converted to a Surface size=64x64 dialogs=1\n"
              "(.*\n)?surface cancel: shown=100 best added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 shown=64 typed\n"
              "(.*\n)?resampling ok: shown=51 new/18 new added=1 name=Disc > Resampled size=51x18 dialogs=1\n"
              "(.*\n)?resampling cancel: shown=51 new/18 new added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?resampling replay: defined=1 mode=3 shown=51 new/18 new\n"
              "(.*\n)?profile ok: shown=33 at 30 added=1 name=Disc > .* size=101x1 dialogs=1\n"
              "(.*\n)?profile cancel: shown=33 at 30 added=0 name= size=0x0 dialogs=1\n"
              "(.*\n)?profile replay: defined=1 mode=3 shown=30 at 30\n");
  std::filesystem::remove_all(registry);
}
