// The symmetry, subtraction, spectrum, correlation, axis edition, generator and flatness commands
// in a started program of its own: each, sent to the main frame on a current studiable of its kinds
// with the stored defaults, leaves its named results in the bank (the two that take a second surface
// take the only surface of the bank twice in their dialogs); on a disc each is disabled and adds nothing. The bank
// window is saved as a picture after the runs. The generator and the flatness are enabled only in a
// "/DEBUG" run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "DialogTestKit.h"
#include "operator_rows_fixture.h"

namespace more_commands_test {

using namespace program_test;

void RunEachCommand(CApplication& app) {
  // The generator and the flatness are developers' operators: enabled only in a "/DEBUG" run.
  app.m_bDebug = TRUE;
  CKXDocument* doc = app.GetActiveDocument();
  const TKinds k = AddKinds(doc);
  const TCommandRow rows[] = {{ID_OP_SYMMETRIES, k.surface},         {ID_OP_SYMMETRIES, k.profile},
                              {ID_OP_SURFACE_SUBTRACTION, k.surface}, {ID_OP_FOURIER_MODULUS, k.surface},
                              {ID_OP_AUTOCORRELATION, k.profile},     {ID_OP_INTERCORRELATION, k.surface},
                              {ID_OP_AXES_EDITION, k.surface},        {ID_OP_AXES_EDITION_SECOND, k.profile},
                              {ID_OP_SURFACE_GENERATOR, k.surface},   {ID_OP_FLATNESS_SURFACE, k.surface}};
  // The dialogs that open are confirmed as they stand.
  CDialogScriptRunner dialogs;
  for (int i = 0; i < 12; ++i) dialogs.Then(CDialogScript().Click(IDOK));
  RunCommandRows(doc, k.disc, rows, "bank-window-more-operators.png", false);
}

// The enabling of the developers' operators on a surface beside an ordinary one's.
void PrintDebugEnabling(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  doc->m_pCurrentStudiable = AddKinds(doc).surface;
  for (UINT nID : {ID_OP_SYMMETRIES, ID_OP_SURFACE_GENERATOR, ID_OP_FLATNESS_SURFACE})
    std::fprintf(stderr, "%u=%d ", nID, Enabled(GetMainFrame(), nID));
  std::fprintf(stderr, "\n");
}

}  // namespace more_commands_test

TEST(MoreOperatorCommands, EachRunsFromTheMainFrameOnItsKindsAndIsDisabledOnADisc) {
  program_test::ExpectProgramPrints(
      "quorlands-more-operators", [](CApplication& app) { more_commands_test::RunEachCommand(app); },
      "33202: enabled=1 added=1 disc enabled=0 added=0: Surface > Mirrored in Y\n"
      "33202: enabled=1 added=1 disc enabled=0 added=0: Profile > H mirrored\n"
      "(.*\n)*33222: enabled=1 added=1 disc enabled=0 added=0: Surface > Subtracted from two surfaces\n"
      "33233: enabled=1 added=1 disc enabled=0 added=0: Surface > FFT Spectrum\n"
      "33212: enabled=1 added=1 disc enabled=0 added=0: Profile > Autocorrelated\n"
      "(.*\n)*33232: enabled=1 added=1 disc enabled=0 added=0: Surface > Intercorrelation\n"
      "33253: enabled=1 added=1 disc enabled=0 added=0: Surface > Axis edition\n"
      "33255: enabled=1 added=1 disc enabled=0 added=0: Profile > Axis edition\n"
      "33228: enabled=1 added=1 disc enabled=0 added=0: Generated surface\n"
      "33236: enabled=1 added=1 disc enabled=0 added=0: Surface > Result of operator Flatness Surface\n");
}

TEST(MoreOperatorCommands, TheDevelopersOperatorsAreEnabledOnlyWithDebug) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  const Case cases[] = {{{"quorlands"}, "33202=1 33228=0 33236=0 \n"},
                        {{"quorlands", "/DEBUG"}, "33202=1 33228=1 33236=1 \n"}};
  for (const Case& c : cases) {
    const std::string registry = program_test::Folder("quorlands-debug-operators", "run");
    EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { more_commands_test::PrintDebugEnabling(app); }, c.args),
                testing::ExitedWithCode(0), c.expected)
        << c.args.size();
    std::filesystem::remove_all(registry);
  }
}
