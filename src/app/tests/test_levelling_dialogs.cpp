// The levelling and line correction dialogs opened from their commands in a started program: OK adds
// the levelled or corrected surface with the dialog's choices and stores them, the next dialog opens
// with them, Cancel adds nothing, and a Cancel while a template replays asks first.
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
#include "LineCorrectionOperator.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "dialog_command.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "resource.h"

namespace levelling_dialogs_test {

// Each test passes its own name, so their stored dialog settings do not mix.
std::string Folder(const char* name) { return program_child::Folder("quorlands-lvldlg-", name); }

using program_child::RunProgram;

CKXMatrix16* TiltedRows() {
  auto* m = new CKXMatrix16(64, 48);
  // A plane with a step per row: rows add 0, 50 or 100 in turn. The lowest sample is 0 and the
  // highest, at x=63 and y=47, is 1260+329+100=1689. Levelling one plane cannot remove the row
  // steps, but correcting each line can.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) m->At(x, y) = 20 * x + 7 * y + (y % 3) * 50;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  // The samples were written one by one, so the stored height range has to be brought up to date
  // before the surface is used.
  m->RecomputeZRange();
  m->SetName(u"Surface");
  return m;
}

// Sends the command with the surface current and the script for its dialog; the bank items added.
LONG Spread(const CKXObject* p) {
  // A null pointer or an object of another class fails the cast and gives -1, which no difference
  // between highest and lowest can be.
  const auto* s = dynamic_cast<const CKXMatrix16*>(p);
  if (!s) return -1;
  // Both limits start from the first sample, so the matrix must hold at least one.
  LONG lo = s->GetSamples()[0], hi = lo;
  for (size_t i = 0; i < s->GetSampleCount(); ++i) {
    lo = std::min(lo, s->GetSamples()[i]);
    hi = std::max(hi, s->GetSamples()[i]);
  }
  return hi - lo;
}

// The order of the stages matters: OK stores the choice that the cancelled dialog must then show,
// and the replay comes last because it changes the document's open mode.
void Levelling(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = TiltedRows();
  doc->AddToBank(nullptr, surface, TRUE);

  CBankItem* last = nullptr;
  CDialogScript ok;
  ok.Grab(DialogPicture("program-levelling")).Click(IDC_LVL_Z_ORIGIN).Click(IDOK);
  // The call returns the number of items added to the bank and hands back the newest one. That
  // pointer is used only when the number is not zero.
  const INT_PTR added = SendWithDialog(app, surface, ID_OP_LEVELLING, std::move(ok), &last);
  auto* op = added ? dynamic_cast<CLevellingOperator*>(last->m_pOperator) : nullptr;
  // The default of 7 is neither on nor off, so a setting that was never written cannot pass for a
  // stored one. The levelled surface counts as such when its spread is below the input's 1689.
  std::fprintf(stderr, "ok: added=%d z origin=%d stored=%d levelled=%d\n", static_cast<int>(added),
               op ? op->m_bModifyZAxisOrigin : -1, ShellGetProfileInt(u"Dialogs\\Levelling", u"bModifyZAxisOrigin", 7),
               added ? Spread(last->m_pStudiable) < Spread(surface) : -1);

  // Stays -1 if the script never runs, which tells a dialog that did not open from an unchecked
  // box.
  int prefilled = -1;
  CDialogScript cancel;
  cancel.Do([&](CDialog* p) { prefilled = p->IsDlgButtonChecked(IDC_LVL_Z_ORIGIN); }).Click(IDCANCEL);
  const INT_PTR none = SendWithDialog(app, surface, ID_OP_LEVELLING, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled=%d added=%d\n", prefilled, static_cast<int>(none));

  // The stored method code: 2 is the three-point method with no contour chosen; a code outside the
  // list is the user-defined contour.
  for (int code : {2, 9}) {
    // Plants the method code directly in the settings, so the dialog opens with a value that need
    // not come from its own OK.
    ShellWriteProfileInt(u"Dialogs\\Levelling", u"Snake", code);
    int three = -1, user = -1, rect = -1;
    CDialogScript look;
    look.Do([&](CDialog* p) {
      three = p->IsDlgButtonChecked(IDC_LVL_THREE_POINTS);
      user = p->IsDlgButtonChecked(IDC_LVL_USER_CONTOUR);
      rect = p->IsDlgButtonChecked(IDC_LVL_RECT_CONTOUR);
    });
    // Script steps run in the order they are added, so the picture is taken after the buttons are
    // read and before the dialog closes. Only the three-point case is pictured.
    if (code == 2) look.Grab(DialogPicture("program-levelling-three-points"));
    look.Click(IDCANCEL);
    SendWithDialog(app, surface, ID_OP_LEVELLING, std::move(look));
    std::fprintf(stderr, "stored %d: three points=%d user contour=%d rectangle=%d\n", code, three, user, rect);
  }

  // A replay asks before Cancel stops it.
  const int mode = doc->m_nOpenMode;
  doc->m_nOpenMode = 3;
  // Made only now, so the first box it records belongs to this replay. It answers Yes, which lets
  // Cancel go through.
  CMessageBoxRecorder boxes(IDYES);
  const INT_PTR replayed = SendWithDialog(app, surface, ID_OP_LEVELLING, CDialogScript().Click(IDCANCEL));
  // Put back at once, so the document leaves the replay state whatever the question gave.
  doc->m_nOpenMode = mode;
  std::fprintf(stderr, "replay cancel: added=%d asked=%s\n", static_cast<int>(replayed),
               boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str());
}

void ProfileLevelling(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  // A matrix of a single row stands for a profile. With it current, the same levelling command
  // opens the profile dialog.
  auto* profile = new CKXMatrix16(200, 1);
  // A slope of 9 per sample with a small ripple from 0 to 24 that repeats every seven samples.
  for (int x = 0; x < 200; ++x) profile->At(x, 0) = 9 * x + (x % 7) * 4;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) profile->SetStep(axis, 0.001);
  profile->RecomputeZRange();
  profile->SetName(u"Profile");
  doc->AddToBank(nullptr, profile, TRUE);
  CBankItem* last = nullptr;
  CDialogScript ok;
  // Choosing the two-bar method is expected to store code 2, and the next dialog must open with
  // that button checked.
  ok.Grab(DialogPicture("program-profile-levelling")).Click(IDC_PLV_TWO_BARS).Click(IDOK);
  const INT_PTR added = SendWithDialog(app, profile, ID_OP_LEVELLING, std::move(ok), &last);
  std::fprintf(stderr, "ok: added=%d stored=%d\n", static_cast<int>(added),
               ShellGetProfileInt(u"Dialogs\\Levelling", u"2DMethodLevelling", 7));
  int bars = -1;
  CDialogScript cancel;
  cancel.Do([&](CDialog* p) { bars = p->IsDlgButtonChecked(IDC_PLV_TWO_BARS); }).Click(IDCANCEL);
  const INT_PTR none = SendWithDialog(app, profile, ID_OP_LEVELLING, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled=%d added=%d\n", bars, static_cast<int>(none));
}

void LineCorrection(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = TiltedRows();
  doc->AddToBank(nullptr, surface, TRUE);
  CBankItem* last = nullptr;
  CDialogScript ok;
  // The check box has the same id as in the levelling dialog, but the choice is stored under the
  // line correction section, so the two dialogs remember it separately.
  ok.Grab(DialogPicture("program-line-correction")).Click(IDC_LVL_Z_ORIGIN).Click(IDOK);
  const INT_PTR added = SendWithDialog(app, surface, ID_OP_LINE_CORRECTION, std::move(ok), &last);
  // Within a row the heights are 20 times x plus a constant, a straight line. Correcting each row
  // on its own therefore leaves only rounding, at most 2 out of the original 1689.
  std::fprintf(stderr, "ok: added=%d stored=%d flat=%d\n", static_cast<int>(added),
               ShellGetProfileInt(u"Dialogs\\LineCorrection", u"bModifyZAxisOrigin", 7),
               added ? Spread(last->m_pStudiable) <= 2 : -1);
  int prefilled = -1;
  CDialogScript cancel;
  cancel.Do([&](CDialog* p) { prefilled = p->IsDlgButtonChecked(IDC_LVL_Z_ORIGIN); }).Click(IDCANCEL);
  const INT_PTR none = SendWithDialog(app, surface, ID_OP_LINE_CORRECTION, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled=%d added=%d\n", prefilled, static_cast<int>(none));
}

}  // namespace levelling_dialogs_test

TEST(LevellingDialogs, LevellingOpensFromItsCommandAddsOnOkAndKeepsTheChoices) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = levelling_dialogs_test::Folder("levelling");
  // The folder is created before the child starts, so both processes use the same path and the
  // parent can delete it afterwards. The optional group before each expected line allows other
  // output in between.
  EXPECT_EXIT(levelling_dialogs_test::RunProgram(registry, &levelling_dialogs_test::Levelling),
              testing::ExitedWithCode(0),
              "(.*\n)?ok: added=1 z origin=1 stored=1 levelled=1\n"
              "(.*\n)?cancel: prefilled=1 added=0\n"
              "(.*\n)?stored 2: three points=1 user contour=0 rectangle=0\n"
              "(.*\n)?stored 9: three points=0 user contour=1 rectangle=0\n"
              "(.*\n)?replay cancel: added=0 asked=Do you really want stop macro process \\?\n");
  std::filesystem::remove_all(registry);
}

TEST(LevellingDialogs, LineCorrectionOpensFromItsCommandAndTheOperatorTakesThePreview) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = levelling_dialogs_test::Folder("linecorrection");
  EXPECT_EXIT(levelling_dialogs_test::RunProgram(registry, &levelling_dialogs_test::LineCorrection),
              testing::ExitedWithCode(0),
              "(.*\n)?ok: added=1 stored=1 flat=1\n"
              "(.*\n)?cancel: prefilled=1 added=0\n");
  std::filesystem::remove_all(registry);
}

// The test differs from the surface one only in the data made current, which shows that the data
// and not the command decides which dialog opens.
TEST(LevellingDialogs, ProfileLevellingOpensFromTheSameCommand) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = levelling_dialogs_test::Folder("profile");
  EXPECT_EXIT(levelling_dialogs_test::RunProgram(registry, &levelling_dialogs_test::ProfileLevelling),
              testing::ExitedWithCode(0),
              "(.*\n)?ok: added=1 stored=2\n"
              "(.*\n)?cancel: prefilled=1 added=0\n");
  std::filesystem::remove_all(registry);
}
