// Operator commands that open their dialog in a started program of its own: a dialog registered for
// the levelling runs the operator with its values on OK and leaves the bank alone on Cancel; the disc
// conversion asks its angle in the value box.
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
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LevellingOperator.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "OperatorDialogRunners.h"
#include "ProfileAccess.h"
#include "TestInput.h"
#include "TestOperatorDialog.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "resource.h"

namespace operator_dialogs_test {

std::string Folder(const char* name) { return program_child::Folder("quorlands-opdialogs-", name); }

using program_child::RunProgram;

CKXMatrix16* MakeSurface() {
  auto* m = new CKXMatrix16(40, 30);
  // Heights are a plane tilted both ways: sample 41 is column 1 of row 1, so 1 * 20 + 1 * 7 = 27.
  // The slope gives the levelling something to remove.
  for (size_t i = 0; i < m->GetSampleCount(); ++i)
    m->GetSamples()[i] = static_cast<LONG>((i % 40) * 20 + (i / 40) * 7);
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  // The samples were written straight into the buffer, so the height range has to be worked out
  // afterwards.
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

// What one command did to the bank. last is the bank's last item even when added is 0, and is then
// an older entry, so check added before taking it for a result.
struct TRun {
  INT_PTR added;
  CBankItem* last;
  bool frameActive;
};

// Sends the command with the surface current and the script for its dialog.
TRun Send(CApplication& app, CKXMatrix16* surface, UINT nID, CDialogScript script) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  // Set again for each command, so that a second run starts from the surface and not from the
  // previous result.
  doc->m_pCurrentStudiable = surface;
  const INT_PTR before = doc->m_Bank.GetCount();
  // The script must be queued before the command is sent: SendMessage returns only once the
  // command is handled, and the dialog opens and closes inside that call.
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  frame->SendMessage(WM_COMMAND, nID);
  const INT_PTR count = doc->m_Bank.GetCount();
  // The activation reaches the toolkit as an event.
  const bool active = QTestPumpUntil([frame] { return CWnd::GetActiveWindow() == frame; }, 2000);
  return {count - before, doc->m_Bank.GetItemAt(count - 1), active};
}

void LevellingThroughItsDialog(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = MakeSurface();
  doc->AddToBank(nullptr, surface, TRUE);
  // Must come before the first command, which looks for the dialog registered for the levelling.
  RegisterOperatorDialog<CTestOperatorDlg, CLevellingDialogRecord>(u"CLevellingDlg");

  TRun ok = Send(app, surface, ID_OP_LEVELLING, CDialogScript().Click(IDC_TEST_OPTION).Click(IDOK));
  // A missing item or an operator of another class gives null, printed as -1. The default 7 plays
  // the same part for the stored setting: it tells "never written" from a stored 0 or 1.
  auto* op = ok.last ? dynamic_cast<CLevellingOperator*>(ok.last->m_pOperator) : nullptr;
  std::fprintf(stderr, "ok: added=%d z origin=%d stored=%d\n", static_cast<int>(ok.added),
               op ? op->m_bModifyZAxisOrigin : -1, ShellGetProfileInt(u"Dialogs\\Levelling", u"bModifyZAxisOrigin", 7));

  // Same click, but cancelled: the setting must still read the 1 that OK stored.
  TRun cancel = Send(app, surface, ID_OP_LEVELLING, CDialogScript().Click(IDC_TEST_OPTION).Click(IDCANCEL));
  std::fprintf(stderr, "cancel: added=%d frame active=%d stored=%d\n", static_cast<int>(cancel.added),
               cancel.frameActive, ShellGetProfileInt(u"Dialogs\\Levelling", u"bModifyZAxisOrigin", 7));
}

void DiscAngleInTheValueBox(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = MakeSurface();
  doc->AddToBank(nullptr, surface, TRUE);
  struct Case {
    const char* name;
    const char16_t* typed;
    UINT end;  // VK_RETURN, or IDCANCEL clicked
  };
  for (const Case& c : {Case{"30", u"30", VK_RETURN}, Case{"120", u"120", VK_RETURN}, Case{"cancel", u"10", IDCANCEL}}) {
    // New for each case, so the box raised for 120 is not reported again for the cancelled one.
    CMessageBoxRecorder boxes;
    CString prompt;
    CDialogScript script;
    // Reads the prompt while the dialog is open; prompt is captured by reference and so has to
    // outlive the run.
    script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_GET_VALUE_PROMPT, prompt); });
    if (std::string(c.name) == "30") script.Grab(DialogPicture("program-disc-angle"));
    script.Type(IDC_GET_VALUE_EDIT, c.typed).Leave(IDC_GET_VALUE_EDIT);
    if (c.end == VK_RETURN)
      script.Key(VK_RETURN);
    else
      script.Click(IDCANCEL);
    TRun run = Send(app, surface, ID_OP_SURFACE_TO_DISC, std::move(script));
    // A disc's rows are meridians across the diameter, sharing out 180 degrees: 30 gives 6 rows.
    // The 4 rows expected for 120 are 45 degrees apart, so the refused number is not the one used.
    const CKXObject* result = run.added ? run.last->m_pStudiable : nullptr;
    std::fprintf(stderr, "%s: prompt=%s added=%d rows=%d box=%s\n", c.name, prompt.ToUtf8().c_str(),
                 static_cast<int>(run.added), result ? static_cast<const CKXMatrix16*>(result)->GetNy() : 0,
                 boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str());
  }
}

}  // namespace operator_dialogs_test

TEST(OperatorDialogs, ARegisteredDialogRunsTheOperatorWithItsValuesOrCancelsIt) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // Named in the parent, because the program runs and exits in a child process: only its exit code
  // and stderr come back, and the parent removes the folder.
  const std::string registry = operator_dialogs_test::Folder("levelling");
  EXPECT_EXIT(operator_dialogs_test::RunProgram(registry, &operator_dialogs_test::LevellingThroughItsDialog),
              testing::ExitedWithCode(0),
              "ok: added=1 z origin=1 stored=1\n"
              "cancel: added=0 frame active=1 stored=1\n");
  std::filesystem::remove_all(registry);
}

TEST(OperatorDialogs, ConvertingASurfaceIntoADiscAsksTheAngle) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = operator_dialogs_test::Folder("disc");
  EXPECT_EXIT(operator_dialogs_test::RunProgram(registry, &operator_dialogs_test::DiscAngleInTheValueBox),
              testing::ExitedWithCode(0),
              "(.*\n)?"  // the toolkit may say it cannot raise the dialog
              "30: prompt=Angle of rotation added=1 rows=6 box=none\n"
              "(.*\n)?"
              "120: prompt=Angle of rotation added=1 rows=4 box=Please enter a number between 0.1 and 90.\n"
              "(.*\n)?"
              "cancel: prompt=Angle of rotation added=0 rows=0 box=none\n");
  std::filesystem::remove_all(registry);
}
