// The zoom command on a profile in a started program of its own, through its dialog: OK leaves the
// stretch in the bank and the choices in "Dialogs\Zoom", Cancel leaves both alone, and a replay of
// the operator opens the dialog again on its stretch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "C2DZoomDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "TestInput.h"
#include "ZoomOperator.h"
#include "offscreen_screen.h"
#include "resource.h"

namespace profile_zoom_program_test {

std::string Folder(const char* name) {
  // The process id keeps runs side by side apart, and clearing the folder first keeps settings of
  // an earlier run with the same id from being read.
  auto dir = std::filesystem::temp_directory_path() /
             (std::string("quorlands-profile-zoom-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

int AnswerOk(const CString&, UINT, UINT) { return IDOK; }

// The whole program is made only in a death-test child: the toolkit's application stays there.
template <class Body>
void RunProgram(const std::string& registry, Body body) {
  // The environment is set before the application object exists, so whatever reads it during the
  // start already gets the test's folder.
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  UseOffscreenScreen(registry);
  CApplication app;
  std::vector<std::string> argv0 = {"quorlands"};
  // argv points into the strings of argv0, so argv0 must stay alive and unchanged while the
  // program runs.
  std::vector<char*> argv;
  for (std::string& a : argv0) argv.push_back(a.data());
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
  QEnsureApplication();
  SetMessageBoxHook(&AnswerOk);
  if (!app.InitInstance()) std::_Exit(2);
  // Set before InitInstance to answer boxes during the start, and again here so that this hook is
  // in force for the body whatever the start did with it.
  SetMessageBoxHook(&AnswerOk);
  body(app);
  // Leaves without running destructors or exit handlers, so the application is never torn down.
  // The reports are already out, since stderr is unbuffered.
  std::_Exit(0);
}

CKXMatrix16* MakeProfile() {
  auto* m = new CKXMatrix16(1000, 1);
  // 37 and 200 share no factor, so the heights run through all of 0 to 199 in a scattered order,
  // five times over the 1000 points; i = 6 gives 222 % 200 = 22.
  for (int i = 0; i < 1000; ++i) m->At(i, 0) = (i * 37) % 200;
  m->SetStep(AXIS_X, 1.0);
  m->RecomputeZRange();
  m->SetName(u"Profile");
  return m;
}

CString Edits(CDialog* d) {
  CString a, b, c;
  d->GetDlgItemText(IDC_ZOOM2D_START, a);
  d->GetDlgItemText(IDC_ZOOM2D_END, b);
  d->GetDlgItemText(IDC_ZOOM2D_LENGTH, c);
  return a + u" " + b + u" " + c;
}

void ZoomThroughTheDialog(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* profile = MakeProfile();
  doc->AddToBank(nullptr, profile, TRUE);
  struct Case {
    const char* name;
    UINT end;
  };
  CZoomOperator* op = nullptr;
  for (const Case& c : {Case{"ok", IDOK}, Case{"cancel", IDCANCEL}}) {
    // Made current again on each turn, so the cancelled run starts from the whole profile too and
    // not from the stretch just banked.
    doc->m_pCurrentStudiable = profile;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    script.Type(IDC_ZOOM2D_START, u"100").Leave(IDC_ZOOM2D_START);
    // Both ends belong to the stretch: 100 to 199 gives 100 points. The cancelled run types
    // another end, 599, which must leave no trace.
    script.Type(IDC_ZOOM2D_END, c.end == IDOK ? CString(u"199") : CString(u"599")).Leave(IDC_ZOOM2D_END);
    if (c.end == IDOK) script.Grab(DialogPicture("program-profile-zoom"));
    script.Click(c.end);
    runner.Then(std::move(script));
    frame->SendMessage(WM_COMMAND, ID_OP_ZOOM);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
    // When nothing was added, the last item is still an older one, so it is not taken for a result
    // and points stays 0.
    const auto* result = added ? dynamic_cast<const CKXMatrix16*>(last->m_pStudiable) : nullptr;
    if (c.end == IDOK) op = dynamic_cast<CZoomOperator*>(last->m_pOperator);
    // The default 9 would show a setting that was never written. The cancelled run reads the zeros
    // left by the OK run.
    std::fprintf(stderr, "%s: added=%d points=%d shown=%d snake=%d units=%d\n", c.name, static_cast<int>(added),
                 result ? result->GetNx() : 0, static_cast<int>(runner.m_shownTemplates.size()),
                 ShellGetProfileInt(u"Dialogs\\Zoom", u"SnakeType", 9), ShellGetProfileInt(u"Dialogs\\Zoom", u"UnitSelected", 9));
  }
  // Without an operator there is no replay line, and the expected text then fails to match.
  if (!op) return;
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  CString shown;
  int mode = -1;
  // The fields are read while the dialog is open, as they are gone once DefineOperator returns. If
  // no dialog came, mode would stay -1.
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) {
                    shown = Edits(p);
                    mode = static_cast<C2DZoomDlg*>(p)->m_nMacroMode;
                  })
                  .Click(IDOK));
  const BOOL defined = op->DefineOperator(nullptr);
  doc->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "replay: defined=%d mode=%d edits=%s\n", defined, mode, shown.ToUtf8().c_str());
}

}  // namespace profile_zoom_program_test

TEST(ProfileZoomProgram, OkBanksTheStretchCancelLeavesAllAloneAndAReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = profile_zoom_program_test::Folder("run");
  // The optional groups let other output stand between the expected lines.
  EXPECT_EXIT(profile_zoom_program_test::RunProgram(registry, &profile_zoom_program_test::ZoomThroughTheDialog),
              testing::ExitedWithCode(0),
              "(.*\n)?"
              "ok: added=1 points=100 shown=1 snake=0 units=0\n"
              "(.*\n)?"
              "cancel: added=0 points=0 shown=1 snake=0 units=0\n"
              "(.*\n)?"
              "replay: defined=1 mode=3 edits=100 199 100\n");
  std::filesystem::remove_all(registry);
}
