// The frequency edition, retouching, fill-in, motif segmentation and partition levelling commands in
// a started program of its own: each, sent to the main frame on a current studiable of its kinds with
// the stored defaults, leaves its named results in the bank; on a disc each is disabled and adds
// nothing. The bank window is saved as a picture after the runs.
#include <gtest/gtest.h>

#include "Application.h"
#include "DialogTestKit.h"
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
  // The frequency edition's dialog: the default ellipse excluded, then OK.
  CDialogScriptRunner dialogs;
  dialogs.Then(CDialogScript().Click(IDC_LVL_EXCLUDE).Click(IDOK));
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
      "33254: enabled=1 added=1 disc enabled=0 added=0: Surface > Segmented, Hills detection\n"
      "33256: enabled=1 added=2 disc enabled=0 added=0: Surface > Levelled using partitions \\| "
      "Surface > Partitioned\n");
}
