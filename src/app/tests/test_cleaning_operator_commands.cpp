// The frequency edition, retouching, fill-in, motif segmentation and partition levelling commands in
// a started program of its own: each, sent to the main frame on a current studiable of its kinds with
// the stored defaults, leaves its named results in the bank; on a disc each is disabled and adds
// nothing. The bank window is saved as a picture after the runs.
#include <gtest/gtest.h>

#include "Application.h"
#include "DialogTestKit.h"
#include "PartitionLevellingDlg.h"
#include "operator_rows_fixture.h"

namespace cleaning_commands_test {

using namespace program_test;

void RunEachCommand(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  const TKinds k = AddKinds(doc);
  const TCommandRow rows[] = {{ID_OP_FFT_EDITION_FILTERING, k.surface},   {ID_OP_ERASE_DEFECTS, k.surface},
                              {ID_OP_RETOUCH_SURFACE_POINTS, k.surface},   {ID_OP_RETOUCH_PROFILE_POINTS, k.profile},
                              {ID_OP_FILL_NON_MEASURED_POINTS, k.profile}, {ID_OP_BINARY_SEGMENTATION, k.surface},
                              {ID_OP_PARTITION_LEVELLING, k.surface}};
  // The motif segmentation opens its dialog, confirmed as it opens; the partition levelling's is
  // confirmed once a zone in the middle of the segmented surface is chosen.
  CDialogScriptRunner dialogs;
  dialogs.Then(CDialogScript().Click(IDOK));
  dialogs.Then(CDialogScript()
                   .Do([](CDialog* p) {
                     auto* d = dynamic_cast<CPartitionLevellingDlg*>(p);
                     if (!d) return;
                     CRect rc;
                     d->m_SegmentedView.GetWindowRect(&rc);
                     d->ScreenToClient(&rc);
                     const CPoint c = rc.CenterPoint();
                     d->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
                     d->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
                   })
                   .Click(IDOK));
  RunCommandRows(doc, k.disc, rows, "bank-window-cleaning-operators.png", true);
}

}  // namespace cleaning_commands_test

TEST(CleaningOperatorCommands, EachRunsFromTheMainFrameOnItsKindsAndIsDisabledOnADisc) {
  program_test::ExpectProgramPrints(
      "quorlands-cleaning", [](CApplication& app) { cleaning_commands_test::RunEachCommand(app); },
      "33211: enabled=1 added=1 disc enabled=0 added=0: Surface > Filtered\n"
      "33210: enabled=1 added=1 disc enabled=0 added=0: Surface > Surface retouched \\(filling in "
      "Non-Measured Points\\)\n"
      "33243: enabled=1 added=1 disc enabled=0 added=0: Surface > Surface retouched \\(filling in "
      "Non-Measured Points\\)\n"
      "33252: enabled=1 added=1 disc enabled=0 added=0: Profile > Profile retouched \\(filling in "
      "Non-Measured Points\\)\n"
      "33230: enabled=1 added=1 disc enabled=0 added=0: Profile > Non-measured points erased\n"
      // The motif dialogs show the progress window, which the offscreen toolkit cannot raise.
      "(This plugin does not support raise\\(\\)\n)?"
      "33254: enabled=1 added=1 disc enabled=0 added=0: Surface > Segmented, Hills detection\n"
      "(This plugin does not support raise\\(\\)\n)?"
      "33256: enabled=1 added=2 disc enabled=0 added=0: Surface > Levelled using partitions \\| "
      "Surface > Partitioned\n");
}
