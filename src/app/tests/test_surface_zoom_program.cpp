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
#include "ProfileAccess.h"
#include "program_child.h"
#include "resource.h"

namespace surface_zoom_program_test {

using program_child::Filled;

void ZoomSurfaceThroughTheDialog(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = Filled(new CKXMatrix16(256, 256), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  for (UINT end : {IDOK, IDCANCEL}) {
    doc->m_pCurrentStudiable = surface;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    CString opened;
    script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_ZOOM_X_START, opened); });
    script.Type(IDC_ZOOM_X_END, end == IDOK ? CString(u"109") : CString(u"200")).Leave(IDC_ZOOM_X_END);
    if (end == IDOK) script.Grab(DialogPicture("program-surface-zoom"));
    script.Click(end);
    runner.Then(std::move(script));
    frame->SendMessage(WM_COMMAND, ID_OP_ZOOM);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
    const auto* result = added ? dynamic_cast<const CKXMatrix16*>(last->m_pStudiable) : nullptr;
    std::fprintf(stderr, "%s: start=%s\n", end == IDOK ? "ok" : "cancel", opened.ToUtf8().c_str());
    std::fprintf(stderr, "%s: added=%d size=%dx%d shown=%d snake=%d units=%d\n", end == IDOK ? "ok" : "cancel",
                 static_cast<int>(added), result ? result->GetNx() : 0, result ? result->GetNy() : 0,
                 static_cast<int>(runner.m_shownTemplates.size()), ShellGetProfileInt(u"Dialogs\\Zoom", u"SnakeType", 9),
                 ShellGetProfileInt(u"Dialogs\\Zoom", u"UnitSelected", 9));
  }
}

}  // namespace surface_zoom_program_test

TEST(SurfaceZoomProgram, OkBanksTheZoomedSurfaceCancelLeavesTheBankAlone) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace surface_zoom_program_test;
  const std::string registry = program_child::Folder("quorlands-surface-zoom-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &ZoomSurfaceThroughTheDialog), testing::ExitedWithCode(0),
              "(.*\n)?ok: start=64\n(.*\n)?ok: added=1 size=46x256 shown=1 snake=0 units=0\n(.*\n)?"
              "cancel: start=64\n(.*\n)?cancel: added=0 size=0x0 shown=1 snake=0 units=0\n");
  std::filesystem::remove_all(registry);
}
