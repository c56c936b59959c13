// The thresholding, binarization and zoom commands in a started program of their own, through their
// dialogs: OK leaves the result in the bank and the choices in the operator's section, Cancel leaves
// both alone, and a replay of the operator opens the dialog again with its values.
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
#include "BinaryMatrix.h"
#include "BinaryThresholdDlg.h"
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
#include "KXDialog.h"
#include "ThresholdingOperator.h"
#include "ZoomOperator.h"
#include "offscreen_screen.h"
#include "program_child.h"
#include "resource.h"

namespace threshold_zoom_program_test {

std::string Folder(const char* name) { return program_child::Folder("quorlands-threshold-zoom-", name); }

using program_child::RunProgram;

// Heights 0 to 100 along X, the same on each of 6 rows: Z extent 10 of the Z unit.
CKXMatrix16* MakeRamp() {
  // Raw heights are i * 100, so they run from 0 to 10000. With a Z step of 1.0 the binarization
  // case expects them to span 10 length units, which makes one column worth 0.1.
  auto* m = new CKXMatrix16(101, 6);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 101; ++i) m->At(i, j) = i * 100;
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 1.0);
  m->RecomputeZRange();
  m->SetName(u"Ramp");
  return m;
}

// Counts the set points of a binary matrix. -1 means that the object is null or of another type,
// which keeps it apart from 0, a binary matrix with nothing set.
int SetPoints(const CKXObject* o) {
  const auto* b = dynamic_cast<const CBinaryMatrix*>(o);
  if (!b) return -1;
  int n = 0;
  for (int j = 0; j < b->GetNy(); ++j)
    for (int i = 0; i < b->GetNx(); ++i) n += b->At(i, j) != 0;
  return n;
}

// Runs the command twice on the same ramp, first ended with OK and then with Cancel, and replays
// the operator that OK made. With a threshold of 7 out of 10 from the lowest point, columns 71 to
// 100 lie above it and column 70 lies on it, so 30 columns of 6 rows give the expected 180 set
// points.
void BinarizeThroughTheDialog(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* ramp = MakeRamp();
  doc->AddToBank(nullptr, ramp, TRUE);
  const double E = (ramp->GetZMax() - ramp->GetZMin()) * ramp->GetStepInLengthUnits(AXIS_Z);
  std::fprintf(stderr, "extent=%g unit ok=%d\n", E, ramp->GetLengthUnit(AXIS_Z).GetLength() > 0);
  // Formatted by the program's own preferences, so that the typed text can be compared with what
  // the replayed dialog shows.
  const CString seven = FormatNumberWithPrefs(0.7 * E);

  struct Case {
    const char* name;
    UINT end;
  };
  CBinaryThresholdingOperator* op = nullptr;
  // OK has to come first: the dialog of the Cancel round opens with the choices that OK stored,
  // which is what its opened text shows.
  for (const Case& c : {Case{"ok", IDOK}, Case{"cancel", IDCANCEL}}) {
    // Each round starts from the ramp, whatever the round before left as the current studiable.
    doc->m_pCurrentStudiable = ramp;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    CString opened;
    script.Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_BINARY_THRESHOLD_EDIT, opened);
      opened += static_cast<CBinaryThresholdDlg*>(p)->m_nReference == 0 ? u" from lowest" : u" other";
    });
    script.Click(IDC_BINARY_FROM_LOWEST);
    // Leaving the edit makes the dialog take the typed text. The 1 of the Cancel round differs
    // from the stored 7, so the replayed value tells which of the two was kept.
    script.Type(IDC_BINARY_THRESHOLD_EDIT, c.end == IDOK ? seven : CString(u"1")).Leave(IDC_BINARY_THRESHOLD_EDIT);
    if (c.end == IDOK) script.Grab(DialogPicture("program-binarization"));
    script.Click(c.end);
    // The script has to be queued before the command is sent, because the command does not return
    // until its dialog has closed.
    runner.Then(std::move(script));
    frame->SendMessage(WM_COMMAND, ID_OP_BINARIZATION);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    // After Cancel this is still the item that OK added, so the count of new items decides whether
    // its points are counted.
    CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
    if (c.end == IDOK) op = dynamic_cast<CBinaryThresholdingOperator*>(last->m_pOperator);
    std::fprintf(stderr, "%s: opened=%s\n", c.name, opened.ToUtf8().c_str());
    // The default 9 is printed when an entry is missing from the section, which tells that apart
    // from a stored 0 or 1.
    std::fprintf(stderr, "%s: added=%d set=%d shown=%d reference=%d above=%d\n", c.name, static_cast<int>(added),
                 added ? SetPoints(last->m_pStudiable) : 0, static_cast<int>(runner.m_shownTemplates.size()),
                 ShellGetProfileInt(u"Dialogs\\Binarization", u"Reference", 9),
                 ShellGetProfileInt(u"Dialogs\\Binarization", u"Above", 9));
  }
  if (!op) return;
  // The replay of a template with its dialogs: the operator's own values, not the last dialog's.
  ShellWriteProfileInt(u"Dialogs\\Binarization", u"Reference", 2);
  // The stored reference is now 2 while the operator holds 0, so a dialog that opens with 0 took
  // it from the operator. The open mode is set just for DefineOperator and put back after it.
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  CString shown;
  int reference = -1, mode = -1;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) {
                    auto* d = static_cast<CBinaryThresholdDlg*>(p);
                    p->GetDlgItemText(IDC_BINARY_THRESHOLD_EDIT, shown);
                    reference = d->m_nReference;
                    mode = d->m_nMacroMode;
                  })
                  .Click(IDOK));
  const BOOL defined = op->DefineOperator(nullptr);
  doc->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "replay: defined=%d mode=%d reference=%d value=%s\n", defined, mode, reference,
               shown == seven ? "same" : shown.ToUtf8().c_str());
}

CKXMatrix16* MakeProfile() {
  auto* m = new CKXMatrix16(1000, 1);
  // 37 and 200 have no common factor, so the heights run through 0 to 199 in a scattered order and
  // repeat after 200 points.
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

// Follows the same two rounds and replay for the zoom. Both ends belong to the cut: from 100 to
// 199 with a step of 1.0 there are 199 - 100 + 1 = 100 points, and the dialog shows the length as
// 100.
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
    doc->m_pCurrentStudiable = profile;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    CString opened;
    script.Do([&](CDialog* p) { opened = Edits(p); });
    script.Type(IDC_ZOOM2D_START, u"100").Leave(IDC_ZOOM2D_START);
    script.Type(IDC_ZOOM2D_END, c.end == IDOK ? CString(u"199") : CString(u"599")).Leave(IDC_ZOOM2D_END);
    if (c.end == IDOK) script.Grab(DialogPicture("program-profile-zoom"));
    script.Click(c.end);
    runner.Then(std::move(script));
    frame->SendMessage(WM_COMMAND, ID_OP_ZOOM);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
    // Null after Cancel, which prints as 0 points; the last item is then still the zoom that OK
    // made.
    const auto* result = added ? dynamic_cast<const CKXMatrix16*>(last->m_pStudiable) : nullptr;
    if (c.end == IDOK) op = dynamic_cast<CZoomOperator*>(last->m_pOperator);
    std::fprintf(stderr, "%s: opened=%s\n", c.name, opened.ToUtf8().c_str());
    std::fprintf(stderr, "%s: added=%d points=%d shown=%d snake=%d units=%d\n", c.name, static_cast<int>(added),
                 result ? result->GetNx() : 0, static_cast<int>(runner.m_shownTemplates.size()),
                 ShellGetProfileInt(u"Dialogs\\Zoom", u"SnakeType", 9), ShellGetProfileInt(u"Dialogs\\Zoom", u"UnitSelected", 9));
  }
  if (!op) return;
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  CString shown;
  int mode = -1;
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

// Operators > Thresholding... on a surface or a profile: the high threshold typed as a material ratio.
void ThresholdThroughTheDialog(CApplication& app, CKXMatrix16* ramp, const char16_t* pszSection) {
  // Shared by the surface and the profile, which keep their choices in different sections. The
  // typed 20 is a ratio, and with bTpThresholdSelected stored as 1 the operator's high threshold
  // is that same 20, not a height.
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  doc->AddToBank(nullptr, ramp, TRUE);
  CThresholdingOperator* op = nullptr;
  for (UINT end : {IDOK, IDCANCEL}) {
    doc->m_pCurrentStudiable = ramp;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    CString opened;
    script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_THRESHOLD_HIGH_RATIO, opened); });
    script.Type(IDC_THRESHOLD_HIGH_RATIO, end == IDOK ? CString(u"20") : CString(u"40"))
        .Leave(IDC_THRESHOLD_HIGH_RATIO);
    // One row marks a profile, so each kind gets a picture under its own name.
    if (end == IDOK) script.Grab(DialogPicture(ramp->GetNy() > 1 ? "program-thresholding" : "program-profile-thresholding"));
    script.Click(end);
    runner.Then(std::move(script));
    frame->SendMessage(WM_COMMAND, ID_OP_THRESHOLDING);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
    if (end == IDOK) op = dynamic_cast<CThresholdingOperator*>(last->m_pOperator);
    std::fprintf(stderr, "%s: opened=%s\n", end == IDOK ? "ok" : "cancel", opened.ToUtf8().c_str());
    // After Cancel op still points to the operator of the OK round, so high=20 there shows that
    // the typed 40 did not reach it.
    std::fprintf(stderr, "%s: added=%d shown=%d ratio=%d high=%g\n", end == IDOK ? "ok" : "cancel",
                 static_cast<int>(added), static_cast<int>(runner.m_shownTemplates.size()),
                 ShellGetProfileInt(pszSection, u"bTpThresholdSelected", 9),
                 op ? op->m_dHighThreshold : -1.0);
  }
  if (!op) return;
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  CString shown;
  int mode = -1;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) {
                    p->GetDlgItemText(IDC_THRESHOLD_HIGH_RATIO, shown);
                    mode = static_cast<CKXDialog*>(p)->m_nMacroMode;
                  })
                  .Click(IDOK));
  const BOOL defined = op->DefineOperator(nullptr);
  doc->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "replay: defined=%d mode=%d high=%s\n", defined, mode, shown.ToUtf8().c_str());
}

// The test table takes bodies with the application as their one argument, so these two bind the
// matrix and its section.
void ThresholdSurface(CApplication& app) { ThresholdThroughTheDialog(app, MakeRamp(), u"Dialogs\\3DThreshold"); }
void ThresholdProfile(CApplication& app) { ThresholdThroughTheDialog(app, MakeProfile(), u"Dialogs\\2DThreshold"); }

}  // namespace threshold_zoom_program_test

TEST(ThresholdAndZoomPrograms, OkBanksTheResultCancelLeavesAllAloneAndAReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace threshold_zoom_program_test;
  struct Case {
    const char* name;
    void (*body)(CApplication&);
    const char* expected;
  };
  // EXPECT_EXIT matches these as regular expressions against the child's stderr. The optional
  // groups let other output stand between the lines, and they also take in the opened line of the
  // OK round, whose values are not compared.
  const Case cases[] = {
      {"binarization", &BinarizeThroughTheDialog,
       "extent=10 unit ok=1\n(.*\n)?"
       "ok: added=1 set=180 shown=1 reference=0 above=1\n(.*\n)?"
       "cancel: opened=7 from lowest\n(.*\n)?"
       "cancel: added=0 set=0 shown=1 reference=0 above=1\n(.*\n)?"
       "replay: defined=1 mode=3 reference=0 value=same\n"},
      {"profile-zoom", &ZoomThroughTheDialog,
       "(.*\n)?ok: added=1 points=100 shown=1 snake=0 units=0\n(.*\n)?"
       "cancel: opened=100 199 100\n(.*\n)?"
       "cancel: added=0 points=0 shown=1 snake=0 units=0\n(.*\n)?"
       "replay: defined=1 mode=3 edits=100 199 100\n"},
      {"thresholding", &ThresholdSurface,
       "(.*\n)?ok: added=1 shown=1 ratio=1 high=20\n(.*\n)?"
       "cancel: opened=20\n(.*\n)?"
       "cancel: added=0 shown=1 ratio=1 high=20\n(.*\n)?"
       "replay: defined=1 mode=3 high=20\n"},
      {"profile-thresholding", &ThresholdProfile,
       "(.*\n)?ok: added=1 shown=1 ratio=1 high=20\n(.*\n)?"
       "cancel: opened=20\n(.*\n)?"
       "cancel: added=0 shown=1 ratio=1 high=20\n(.*\n)?"
       "replay: defined=1 mode=3 high=20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A registry folder for each case keeps the choices stored by one from prefilling the dialogs
    // of another.
    const std::string registry = Folder(c.name);
    EXPECT_EXIT(RunProgram(registry, c.body), testing::ExitedWithCode(0), c.expected);
    std::filesystem::remove_all(registry);
  }
}
