// The retouch and fill-in dialogs opened from their commands in a started program: OK adds the
// retouched or filled surface and stores the choices, the next dialog opens with them, Cancel adds
// nothing, a Cancel while a template replays asks first; and opening a surface file with holes offers
// the fill-in dialog, whose OK fills the loaded surface before it enters the bank. The defect eraser's
// dialog opens through its operator.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BankItem.h"
#include "DefectErasingOperator.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProfileAccess.h"
#include "RetouchOperators.h"
#include "TestInput.h"
#include "VelkBridge.h"
#include "dialog_command.h"
#include "program_child.h"
#include "resource.h"

namespace retouch_program_test {

using program_child::Folder;
using program_child::RunProgram;

// A slope with a pit and a hole of non-measured points.
CKXMatrix16* PitAndHole(const char16_t* name) {
  // The caller gets a bare pointer and has to hand it to a bank or an owner of its own.
  auto* m = new CKXMatrix16(60, 50);
  // Heights run from 0 at the origin to 40 * 59 + 20 * 49 = 3340 at the far corner, so the pit at
  // -3000 lies below every point of the slope.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 60; ++x) m->At(x, y) = 40 * x + 20 * y;
  for (int y = 10; y < 16; ++y)
    for (int x = 10; x < 16; ++x) m->At(x, y) = -3000;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  // The mask has to exist before it is filled. All points start as measured, then a block of 6 by
  // 6 is marked, which makes 36 holes.
  m->NewMask();
  m->GetMask()->Fill(MASK_MEASURED);
  for (int y = 30; y < 36; ++y)
    for (int x = 40; x < 46; ++x) m->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
  // The range is computed last, once heights and mask have their final values.
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

// Gives -1 for null or for an object that is no matrix, and 0 for a matrix without a mask. A
// surface fresh from PitAndHole gives 36.
int Holes(const CKXObject* p) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(p);
  if (!m) return -1;
  return m->GetMask() ? static_cast<int>(m->GetMask()->CountValue(MASK_NOT_MEASURED)) : 0;
}

// A brush click in the middle of the retouch preview.
void BrushClick(CDialog* p) {
  // The rectangle arrives in screen coordinates and is turned into the dialog's own, because the
  // mouse messages below go to the dialog and not to the preview control.
  CRect rc;
  p->GetDlgItem(IDC_RTS_PREVIEW)->GetWindowRect(&rc);
  p->ScreenToClient(&rc);
  const CPoint pt = rc.CenterPoint();
  p->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
  p->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  // The key state is 0 on release, since the left button is no longer down.
  p->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

void Retouch(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = PitAndHole(u"Holed");
  doc->AddToBank(nullptr, surface, TRUE);
  const WCHAR* section = u"Dialogs\\RetouchSurface";
  // Both commands open the surface retouch dialog; a rectangle applied, then OK.
  for (const UINT nID : {ID_OP_RETOUCH_SURFACE_POINTS, ID_OP_ERASE_DEFECTS}) {
    // Filled in by SendWithDialog and read only when an item was added.
    CBankItem* last = nullptr;
    CDialogScript ok;
    // Pictures are taken for the first command only, so the second pass does not write over them.
    if (nID == ID_OP_RETOUCH_SURFACE_POINTS) ok.Grab(DialogPicture("program-retouch-surface"));
    ok.ClickRadio(IDC_RTS_RECTANGLE).Click(IDC_RTS_APPLY);
    if (nID == ID_OP_RETOUCH_SURFACE_POINTS) ok.Grab(DialogPicture("program-retouch-surface-applied"));
    ok.Click(IDOK);
    // The script is moved away here and can't be used again; each opening builds its own.
    const INT_PTR added = SendWithDialog(app, surface, nID, std::move(ok), &last);
    // Another kind of operator gives null here and is reported as steps=-1.
    auto* op = added ? dynamic_cast<COpDefectsAndNMPTreatment*>(last->m_pOperator) : nullptr;
    // The fallback 7 tells a choice that was never stored from the expected 1. changed=1 means the
    // result has fewer holes than the source, which also needs the source to keep its own 36.
    std::fprintf(stderr, "%u ok: added=%d steps=%d stored=%d changed=%d\n", nID, static_cast<int>(added),
                 op ? static_cast<int>(op->m_Operations.GetSize()) : -1,
                 ShellGetProfileInt(section, u"zoneSelForm", 7), added ? Holes(last->m_pStudiable) < Holes(surface) : -1);
  }
  // The next dialog opens with the stored choice; Cancel adds nothing.
  int prefilled = -1;
  // The starting -1 would remain if the script never reached the dialog.
  CDialogScript cancel;
  cancel.Do([&](CDialog* p) { prefilled = p->IsDlgButtonChecked(IDC_RTS_RECTANGLE); }).Click(IDCANCEL);
  const INT_PTR none = SendWithDialog(app, surface, ID_OP_RETOUCH_SURFACE_POINTS, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled=%d added=%d\n", prefilled, static_cast<int>(none));
  // A brush click is a step of its own.
  CDialogScript brush;
  // Apply is not clicked here, so the brush click alone has to give OK something to add.
  brush.ClickRadio(IDC_RTS_ELLIPSE).Do(&BrushClick).Click(IDOK);
  const INT_PTR brushed = SendWithDialog(app, surface, ID_OP_RETOUCH_SURFACE_POINTS, std::move(brush));
  std::fprintf(stderr, "brush: added=%d\n", static_cast<int>(brushed));
  // A replay asks before Cancel stops it.
  const int mode = doc->m_nOpenMode;
  doc->m_nOpenMode = 3;
  // The recorder answers Yes, which lets the Cancel go through; added=0 shows that the replay then
  // leaves nothing in the bank.
  CMessageBoxRecorder boxes(IDYES);
  const INT_PTR replayed = SendWithDialog(app, surface, ID_OP_RETOUCH_SURFACE_POINTS, CDialogScript().Click(IDCANCEL));
  // The document gets its former mode back, so only this one command runs as a replay.
  doc->m_nOpenMode = mode;
  std::fprintf(stderr, "replay cancel: added=%d asked=%s\n", static_cast<int>(replayed),
               boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str());
}

void Fill(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = PitAndHole(u"Holed");
  doc->AddToBank(nullptr, surface, TRUE);
  CBankItem* last = nullptr;
  // Both starting values are the opposite of what is expected, shown=1 and leave=0, so a script
  // that never ran shows up in the report.
  int shown = -1;
  BOOL leave = TRUE;
  CDialogScript ok;
  // The state is read before the radio button is clicked, so it is what the dialog opened with.
  ok.Do([&](CDialog* p) {
    shown = p->IsDlgButtonChecked(IDC_NMP_VALUE);
    leave = p->GetDlgItem(IDC_NMP_LEAVE)->IsWindowEnabled();
  });
  ok.Grab(DialogPicture("program-fill-non-measured")).ClickRadio(IDC_NMP_SMOOTH).Click(IDOK);
  const INT_PTR added = SendWithDialog(app, surface, ID_OP_FILL_NON_MEASURED_POINTS, std::move(ok), &last);
  // holes=0 means all 36 holes of the source were filled in the added surface. The stored method
  // is read back with 7 as the fallback, as in Retouch.
  std::fprintf(stderr, "ok: value shown=%d leave=%d added=%d holes=%d stored=%d\n", shown, leave,
               static_cast<int>(added), added ? Holes(last->m_pStudiable) : -1,
               ShellGetProfileInt(u"Dialogs\\NonMeasuredPoints", u"FillInMethod", 7));
  int prefilled = -1;
  CDialogScript cancel;
  cancel.Do([&](CDialog* p) { prefilled = p->IsDlgButtonChecked(IDC_NMP_SMOOTH); }).Click(IDCANCEL);
  const INT_PTR none = SendWithDialog(app, surface, ID_OP_FILL_NON_MEASURED_POINTS, std::move(cancel));
  std::fprintf(stderr, "cancel: prefilled=%d added=%d\n", prefilled, static_cast<int>(none));
}

// The hook's signature has no room for a caller's value, so the path reaches AnswerFile through
// this global. It must be set before the open command is sent.
std::string g_file;
BOOL AnswerFile(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  // The index passed in is written to the dialog's structure, so both agree on the file type.
  pDlg->m_ofn.nFilterIndex = nFilterIndex;
  files = {CString::FromUtf8(g_file)};
  return TRUE;
}

void OpenWithHoles(CApplication& app, const std::string& folder) {
  CKXDocument* doc = app.GetActiveDocument();
  // This surface is only written to disk and never enters the bank, so it stays owned here. The
  // open command works on what it loads from the file.
  std::unique_ptr<CKXMatrix16> holed(PitAndHole(u"Holed"));
  g_file = folder + "/holed.vlk";
  if (!SaveVelkObject(CString::FromUtf8(g_file), holed.get())) std::_Exit(3);
  ShellWriteProfileInt(u"Prefs", u"NonMeasuredPoints", 1);
  CFileDialog::s_pfnAnswer = &AnswerFile;
  // OK has to come first: it stores method 1, and the Cancel pass then shows stored=1 because
  // Cancel leaves that value alone.
  for (const bool bOk : {true, false}) {
    // The bank may already hold items, so additions are counted from here.
    const INT_PTR before = doc->m_Bank.GetCount();
    // A new runner for each pass makes shown count the dialogs of that pass only.
    CDialogScriptRunner runner;
    if (bOk)
      runner.Then(CDialogScript().Grab(DialogPicture("program-fill-on-open")).ClickRadio(IDC_NMP_SMOOTH).Click(IDOK));
    else
      runner.Then(CDialogScript().Click(IDCANCEL));
    // One command can bring up two dialogs: the hook answers the file dialog and the runner
    // answers the fill-in dialog.
    GetMainFrame()->SendMessage(WM_COMMAND, ID_OPEN_STUDIABLE);
    const INT_PTR count = doc->m_Bank.GetCount();
    // The last item of the bank is taken as the loaded surface, but only if the count grew;
    // otherwise holes=-1 is printed, as after Cancel.
    std::fprintf(stderr, "open %s: shown=%d added=%d holes=%d stored=%d\n", bOk ? "ok" : "cancel",
                 static_cast<int>(runner.m_shownTemplates.size()), static_cast<int>(count - before),
                 count > before ? Holes(doc->m_Bank.GetItemAt(count - 1)->m_pStudiable) : -1,
                 ShellGetProfileInt(u"NMPManagementForSurfacesLoading", u"Method", 7));
  }
}

// The defect eraser's dialog, opened by its operator (no command creates one): a rectangle of mean
// height applied, OK keeps the defect and stores the choices; the next opening shows them.
void DefectEraser(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  doc->AddToBank(nullptr, PitAndHole(u"Holed"), TRUE);
  const WCHAR* section = u"Dialogs\\DefectErasing";
  // The shape starts at 0 and is expected at 2 after the mean button is clicked, so the report
  // shows that OK stored a change. The area starts at 1 and stays there.
  ShellWriteProfileInt(section, u"AreaType", 1);
  ShellWriteProfileInt(section, u"ShapeType", 0);
  CDefectErasingOperator eraser(1);
  if (!eraser.InitOperator(FALSE)) std::_Exit(3);
  BOOL defined = FALSE;
  {
    // The inner block ends this runner before the one for the second dialog is made.
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Grab(DialogPicture("program-defect-erasing")).ClickRadio(IDC_DER_MEAN).Click(IDC_DER_APPLY).Click(IDOK));
    defined = eraser.DefineOperator(nullptr);
  }
  std::fprintf(stderr, "define: ok=%d defects=%d stored area=%d shape=%d\n", defined,
               static_cast<int>(eraser.m_Defects.GetSize()), ShellGetProfileInt(section, u"AreaType", 7),
               ShellGetProfileInt(section, u"ShapeType", 7));
  // A second operator shares none of the first one's members, so the choices its dialog shows must
  // have been kept elsewhere.
  CDefectErasingOperator next(1);
  if (!next.InitOperator(FALSE)) std::_Exit(3);
  int rectangle = -1, mean = -1;
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) {
                    rectangle = p->IsDlgButtonChecked(IDC_DER_RECTANGLE);
                    mean = p->IsDlgButtonChecked(IDC_DER_MEAN);
                  })
                  .Click(IDCANCEL));
  // Cancel makes the call return FALSE, the expected ok=0.
  const BOOL again = next.DefineOperator(nullptr);
  std::fprintf(stderr, "next: rectangle=%d mean=%d ok=%d\n", rectangle, mean, again);
}

}  // namespace retouch_program_test

TEST(RetouchDialogs, RetouchOpensFromItsCommandsAddsOnOkAndKeepsTheChoices) {
  // The fast style forks without starting the test program again, so the child works with the
  // registry folder already made by the parent.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = retouch_program_test::Folder("quorlands-retouch-", "surface");
  // 33243 and 33210 are the values of the two command identifiers, in the order of the loop;
  // renumbering either one breaks this match. The question mark is escaped because the text is a
  // regular expression.
  EXPECT_EXIT(retouch_program_test::RunProgram(registry, &retouch_program_test::Retouch), testing::ExitedWithCode(0),
              "(.*\n)?33243 ok: added=1 steps=1 stored=1 changed=1\n"
              "(.*\n)?33210 ok: added=1 steps=1 stored=1 changed=1\n"
              "(.*\n)?cancel: prefilled=1 added=0\n"
              "(.*\n)?brush: added=1\n"
              "(.*\n)?replay cancel: added=0 asked=Do you really want stop macro process \\?\n");
  // The child exits inside EXPECT_EXIT and never gets here, so the parent alone removes the
  // folder.
  std::filesystem::remove_all(registry);
}

TEST(RetouchDialogs, FillOpensFromItsCommandWithoutLeavingTheHoles) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = retouch_program_test::Folder("quorlands-retouch-", "fill");
  // The first line opens on the value method and ends with smooth stored; the second finds smooth
  // already checked, which links the two dialogs.
  EXPECT_EXIT(retouch_program_test::RunProgram(registry, &retouch_program_test::Fill), testing::ExitedWithCode(0),
              "(.*\n)?ok: value shown=1 leave=0 added=1 holes=0 stored=1\n"
              "(.*\n)?cancel: prefilled=1 added=0\n");
  std::filesystem::remove_all(registry);
}

TEST(RetouchDialogs, OpeningASurfaceWithHolesOffersTheFillIn) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = retouch_program_test::Folder("quorlands-retouch-", "open");
  EXPECT_EXIT(retouch_program_test::RunProgram(
                  registry, [&](CApplication& app) { retouch_program_test::OpenWithHoles(app, registry); }),
              testing::ExitedWithCode(0),
              "(.*\n)?open ok: shown=1 added=1 holes=0 stored=1\n"
              "(.*\n)?open cancel: shown=1 added=0 holes=-1 stored=1\n");
  // The surface file was saved in this folder and goes with it.
  std::filesystem::remove_all(registry);
}

TEST(RetouchDialogs, TheDefectEraserOpensThroughItsOperatorAndKeepsTheChoices) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = retouch_program_test::Folder("quorlands-retouch-", "eraser");
  // The final ok=0 is the expected outcome of the second dialog's Cancel; a failed InitOperator
  // would end the child with code 3 instead.
  EXPECT_EXIT(retouch_program_test::RunProgram(registry, &retouch_program_test::DefectEraser),
              testing::ExitedWithCode(0),
              "(.*\n)?define: ok=1 defects=1 stored area=1 shape=2\n"
              "(.*\n)?next: rectangle=1 mean=1 ok=0\n");
  std::filesystem::remove_all(registry);
}
