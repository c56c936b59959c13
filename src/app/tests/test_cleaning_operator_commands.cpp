// The frequency edition, retouching, fill-in, motif segmentation and partition levelling commands in
// a started program of its own: each, sent to the main frame on a current studiable of its kinds with
// the stored defaults (its dialog, if any, answered with OK after one brush step), leaves its named
// results in the bank; on a disc each is disabled and adds nothing. The bank window is saved as a
// picture after the runs.
#include <gtest/gtest.h>

#include "Application.h"
#include "DialogTestKit.h"
#include "PartitionLevellingDlg.h"
#include "operator_rows_fixture.h"

namespace cleaning_commands_test {

using namespace program_test;

// Each dialog the commands open is answered as a user would: the default ellipse excluded in the
// frequency edition; a zone in the middle of the segmented surface chosen for the partition levelling; a brush click where there is a preview to retouch, the
// contour applied where there is one (OK needs one step); then OK. Others are confirmed as they open.
CDialogScript AnswerDialog() {
  return CDialogScript()
      .Do([](CDialog* p) {
        if (auto* d = dynamic_cast<CPartitionLevellingDlg*>(p)) {
          CRect rc;
          d->m_SegmentedView.GetWindowRect(&rc);
          d->ScreenToClient(&rc);
          const CPoint c = rc.CenterPoint();
          d->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
          d->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
          return;
        }
        // The frequency edition: the default ellipse about the zero frequency excluded.
        if (CWnd* exclude = p->GetDlgItem(IDC_LVL_EXCLUDE); exclude && exclude->IsWindowEnabled()) {
          p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LVL_EXCLUDE, BN_CLICKED),
                         reinterpret_cast<LPARAM>(exclude->m_hWnd));
          return;
        }
        CWnd* preview = p->GetDlgItem(IDC_RTS_PREVIEW);
        if (!preview) return;
        CRect rc;
        preview->GetWindowRect(&rc);
        p->ScreenToClient(&rc);
        const CPoint pt = rc.CenterPoint();
        p->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
        p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        p->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        // A contour is applied with its button.
        if (CWnd* apply = p->GetDlgItem(IDC_RTS_APPLY); apply && apply->IsWindowEnabled())
          p->SendMessage(WM_COMMAND, IDC_RTS_APPLY);
      })
      .Click(IDOK);
}

void RunEachCommand(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  const TKinds k = AddKinds(doc);
  CDialogScriptRunner runner;
  for (int i = 0; i < 12; ++i) runner.Then(AnswerDialog());
  const TCommandRow rows[] = {{ID_OP_FFT_EDITION_FILTERING, k.surface},   {ID_OP_ERASE_DEFECTS, k.surface},
                              {ID_OP_RETOUCH_SURFACE_POINTS, k.surface},   {ID_OP_RETOUCH_PROFILE_POINTS, k.profile},
                              {ID_OP_FILL_NON_MEASURED_POINTS, k.profile}, {ID_OP_BINARY_SEGMENTATION, k.surface},
                              {ID_OP_PARTITION_LEVELLING, k.surface}};
  RunCommandRows(doc, k.disc, rows, "bank-window-cleaning-operators.png", true);
}

}  // namespace cleaning_commands_test

TEST(CleaningOperatorCommands, EachRunsFromTheMainFrameOnItsKindsAndIsDisabledOnADisc) {
  program_test::ExpectProgramPrints(
      "quorlands-cleaning", [](CApplication& app) { cleaning_commands_test::RunEachCommand(app); },
      "33211: enabled=1 added=1 disc enabled=0 added=0: Surface > Filtered\n"
      "33210: enabled=1 added=1 disc enabled=0 added=0: Surface > Surface retouched\n"
      "33243: enabled=1 added=1 disc enabled=0 added=0: Surface > Surface retouched\n"
      "33252: enabled=1 added=1 disc enabled=0 added=0: Profile > Profile retouched\n"
      "33230: enabled=1 added=1 disc enabled=0 added=0: Profile > Non-measured points erased\nreplaced by the "
      "minimum\n"
      // The motif dialogs show the progress window, which the offscreen toolkit cannot raise.
      "(This plugin does not support raise\\(\\)\n)?"
      "33254: enabled=1 added=1 disc enabled=0 added=0: Surface > Segmented, Hills detection\n"
      "(This plugin does not support raise\\(\\)\n)?"
      "33256: enabled=1 added=2 disc enabled=0 added=0: Surface > Levelled using partitions \\| "
      "Surface > Partitioned\n");
}
