// The settings dialogs as the running program opens them: the frames' and views' way to ask for an
// image normalisation is the full dialog once the program has started.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "NormalisationModes.h"
#include "program_child.h"
#include "resource.h"

namespace {

// Asks for an image normalisation twice inside the running program, once cancelled for a thin
// surface and once confirmed with no studiable, and prints the dialog shown, its enabled choices
// and the outcome. The answers are queued before the call, because the call does not return until
// the modal dialog has closed.
void AskForNormalisations(CApplication&) {
  std::unique_ptr<CKXMatrix16> thin(program_child::Filled(new CKXMatrix16(1000, 40), u"thin"));
  const struct {
    const char* name;
    const CKXObject* studiable;
    UINT click;  // then OK; 0: Cancel
  } rows[] = {{"thin surface", thin.get(), 0}, {"no studiable", nullptr, IDC_NORMALIZE_POINTS}};
  for (const auto& r : rows) {
    // A new runner per row keeps the list of shown templates from carrying over.
    CDialogScriptRunner runner;
    CDialogScript script;
    BOOL points = FALSE, real = FALSE;
    // The two flags are read before any radio is clicked, so they give the state in which the
    // dialog opened.
    script.Do([&](CDialog* p) {
      points = p->GetDlgItem(IDC_NORMALIZE_POINTS)->IsWindowEnabled();
      real = p->GetDlgItem(IDC_NORMALIZE_REAL)->IsWindowEnabled();
    });
    if (r.click) script.ClickRadio(r.click);
    script.Click(r.click ? IDOK : IDCANCEL);
    runner.Then(script);
    // Starts at 2 so that both outcomes show: Cancel must leave 2, and OK after the points radio
    // must give 1.
    int selection = 2;
    const BOOL ok = ChooseImageNormalisation(selection, r.studiable, nullptr);
    std::fprintf(stderr, "%s: shown=%u points=%d real=%d ok=%d selection=%d\n", r.name,
                 runner.m_shownTemplates.empty() ? 0u : runner.m_shownTemplates[0], points, real, ok, selection);
  }
  std::fflush(stderr);
}

}  // namespace

TEST(SettingsDialogPrograms, FramesAndViewsAskForTheNormalisationThroughTheDialog) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = program_child::Folder("quorlands-settings-dialogs-", "normalisation");
  EXPECT_EXIT(program_child::RunProgram(dir, &AskForNormalisations), testing::ExitedWithCode(0),
              "thin surface: shown=625 points=0 real=0 ok=0 selection=2\n"
              "(.*\n)*no studiable: shown=625 points=1 real=1 ok=1 selection=1\n");
}
