// Operators > Zoom... on a surface in a started program of its own: OK banks the zoomed surface and
// writes the choices into "Dialogs\Zoom", Cancel leaves the bank alone.
#include <gtest/gtest.h>

#include <cstdio>

#include "BankItem.h"
#include "CZoomDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ZoomOperator.h"
#include "ProfileAccess.h"
#include "program_child.h"
#include "resource.h"

namespace surface_zoom_program_test {

using program_child::Filled;

// Runs in the child process and reports on stderr, where the test matches the text. The stages
// build on each other: the OK pass comes before the Cancel pass, and the replay then takes the
// bank's last item, which is still the zoomed surface because Cancel added nothing.
void ZoomSurfaceThroughTheDialog(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Filled(new CKXMatrix16(256, 256), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  for (UINT end : {IDOK, IDCANCEL}) {
    // Set on each pass, so the Cancel run also starts from the full surface, whatever the OK run
    // left current.
    doc->m_pCurrentStudiable = surface;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    CString opened;
    // Reads the start field before anything is typed. It is expected to be 64 in both passes.
    script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_ZOOM_X_START, opened); });
    // With the start left at 64, an end of 109 gives 109 - 64 + 1 = 46 points in X, while Y keeps
    // its 256. Cancel types a different end, so the 109 read in the replay can only come from the
    // OK run.
    script.Type(IDC_ZOOM_X_END, end == IDOK ? CString(u"109") : CString(u"200")).Leave(IDC_ZOOM_X_END);
    if (end == IDOK) script.Grab(DialogPicture("program-surface-zoom"));
    script.Click(end);
    runner.Then(std::move(script));
    // The script has to be queued before this call, which returns only once the command has been
    // handled; the bank can be counted right after it.
    frame->SendMessage(WM_COMMAND, ID_OP_ZOOM);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
    // When nothing was added, the last item is an older one, so the result stays null and prints
    // as 0x0.
    const auto* result = added ? dynamic_cast<const CKXMatrix16*>(last->m_pStudiable) : nullptr;
    std::fprintf(stderr, "%s: start=%s\n", end == IDOK ? "ok" : "cancel", opened.ToUtf8().c_str());
    // The default of 9 tells a missing profile entry from a stored 0.
    std::fprintf(stderr, "%s: added=%d size=%dx%d shown=%d snake=%d units=%d\n", end == IDOK ? "ok" : "cancel",
                 static_cast<int>(added), result ? result->GetNx() : 0, result ? result->GetNy() : 0,
                 static_cast<int>(runner.m_shownTemplates.size()), ShellGetProfileInt(u"Dialogs\\Zoom", u"SnakeType", 9),
                 ShellGetProfileInt(u"Dialogs\\Zoom", u"UnitSelected", 9));
  }

  // The replay of a document with its dialogs opens on the operator's region and asks before Cancel
  // stops it.
  CBankItem* zoomed = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
  auto* op = zoomed ? dynamic_cast<CZoomOperator*>(zoomed->m_pOperator) : nullptr;
  if (op) {
    // The mode is put back after the replay, because the series below goes through the same
    // document.
    const int mode = doc->m_nOpenMode;
    doc->m_nOpenMode = 3;
    CMessageBoxRecorder boxes(IDYES);
    CString end;
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Do([&](CDialog* p) { p->GetDlgItemText(IDC_ZOOM_X_END, end); }).Click(IDCANCEL));
    const BOOL defined = op->DefineOperator(nullptr);
    doc->m_nOpenMode = mode;
    std::fprintf(stderr, "replay: defined=%d end=%s asked=%s\n", defined, end.ToUtf8().c_str(),
                 boxes.m_boxes.empty() ? "none" : boxes.m_boxes[0].strText.ToUtf8().c_str());
  }

  // A series of surfaces: the dialog zooms the member shown, and OK zooms every member.
  auto* series = new CKXMatrix16Series(3);
  for (int k = 0; k < 3; ++k) series->SetMember(k, Filled(new CKXMatrix16(64, 48), u"Member"));
  series->SetName(u"Series");
  doc->AddToBank(nullptr, series, TRUE);
  doc->m_pCurrentStudiable = series;
  // Counted after the series itself is banked, so only the zoomed result can raise the count.
  const INT_PTR before = doc->m_Bank.GetCount();
  CDialogScriptRunner runner;
  int shown = 0;
  // Both ends are typed here: 0 to 31 inclusive makes 32 of the 64 points, hence nx=32.
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) { shown = static_cast<CZoomDlg*>(p)->GetZoomed() ? 1 : 0; })
                  .Type(IDC_ZOOM_X_START, u"0")
                  .Leave(IDC_ZOOM_X_START)
                  .Type(IDC_ZOOM_X_END, u"31")
                  .Leave(IDC_ZOOM_X_END)
                  .Click(IDOK));
  frame->SendMessage(WM_COMMAND, ID_OP_ZOOM);
  CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
  const auto* zoomedSeries = doc->m_Bank.GetCount() > before ? dynamic_cast<const CKXMatrix16Series*>(last->m_pStudiable) : nullptr;
  // Looks at the last member, so a zoom that reached only the first one would not pass.
  const CKXMatrix16* member = zoomedSeries && zoomedSeries->GetMemberArraySize() > 2 ? zoomedSeries->GetMember(2) : nullptr;
  std::fprintf(stderr, "series: shown=%d members=%d nx=%d\n", shown,
               zoomedSeries ? static_cast<int>(zoomedSeries->GetMemberArraySize()) : 0, member ? member->GetNx() : 0);
}

}  // namespace surface_zoom_program_test

TEST(SurfaceZoomProgram, OkBanksTheZoomedSurfaceCancelLeavesTheBankAlone) {
  // The fast style forks the child right at EXPECT_EXIT instead of running the test again from its
  // start, so both processes use the folder made below.
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace surface_zoom_program_test;
  const std::string registry = program_child::Folder("quorlands-surface-zoom-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &ZoomSurfaceThroughTheDialog), testing::ExitedWithCode(0),
              "(.*\n)?ok: start=64\n(.*\n)?ok: added=1 size=46x256 shown=1 snake=0 units=0\n(.*\n)?"
              "cancel: start=64\n(.*\n)?cancel: added=0 size=0x0 shown=1 snake=0 units=0\n(.*\n)?"
              "replay: defined=0 end=109 asked=Do you really want stop macro process \\?\n(.*\n)?"
              "series: shown=1 members=3 nx=32\n");
  std::filesystem::remove_all(registry);
}
