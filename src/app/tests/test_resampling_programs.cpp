// Operators > Resampling... in a started program of its own, on a profile and on a surface: OK banks
// the resampled studiable, Cancel leaves the bank alone, and a replay of the operator with its dialogs
// opens the dialog in macro mode 3 with the operator's own choices.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "ResamplingDlg.h"
#include "ResamplingOperator.h"
#include "program_child.h"
#include "resource.h"

namespace resampling_program_test {

using program_child::Filled;

struct TKind {
  const char* name;
  CKXMatrix16* (*make)();
  UINT nPick;  // the spacing box picked
  int nIndex;
};

CKXMatrix16* MakeProfile() { return Filled(new CKXMatrix16(1551, 1), u"Profile"); }
CKXMatrix16* MakeSurface() { return Filled(new CKXMatrix16(108, 51), u"Surface"); }

CString ResultPoints(CDialog* d) {
  CString s;
  d->GetDlgItemText(IDC_RS_RES_X_POINTS, s);
  return s;
}

void ResampleThroughTheDialogs(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const TKind kinds[] = {{"profile", &MakeProfile, IDC_RS_X_SPACING_LIST, 0},
                         {"surface", &MakeSurface, IDC_RS_XY_SPACING_LIST, 0}};
  for (const TKind& k : kinds) {
    CKXMatrix16* source = k.make();
    doc->AddToBank(nullptr, source, TRUE);
    CResamplingOperator* op = nullptr;
    for (UINT end : {IDOK, IDCANCEL}) {
      doc->m_pCurrentStudiable = source;
      const INT_PTR before = doc->m_Bank.GetCount();
      CDialogScriptRunner runner;
      CString shown;
      CDialogScript script;
      script.Pick(k.nPick, k.nIndex).Do([&](CDialog* d) { shown = ResultPoints(d); });
      if (end == IDOK) script.Grab(DialogPicture(std::string("program-resampling-") + k.name));
      script.Click(end);
      runner.Then(std::move(script));
      frame->SendMessage(WM_COMMAND, ID_OP_RESAMPLING);
      const INT_PTR added = doc->m_Bank.GetCount() - before;
      CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
      const auto* result = added ? dynamic_cast<const CKXMatrix16*>(last->m_pStudiable) : nullptr;
      if (added) op = dynamic_cast<CResamplingOperator*>(last->m_pOperator);
      std::fprintf(stderr, "%s %s: shown=%s added=%d size=%dx%d dialogs=%d\n", k.name, end == IDOK ? "ok" : "cancel",
                   shown.ToUtf8().c_str(), static_cast<int>(added), result ? result->GetNx() : 0,
                   result ? result->GetNy() : 0, static_cast<int>(runner.m_shownTemplates.size()));
    }
    if (!op) continue;
    // The replay with dialogs: the operator's spacing is selected again.
    doc->m_nOpenMode = OPEN_DIALOGS;
    CDialogScriptRunner runner;
    CString shown;
    int mode = -1;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* d) {
                      shown = ResultPoints(d);
                      mode = static_cast<CKXDialog*>(d)->m_nMacroMode;
                    })
                    .Click(IDOK));
    const BOOL defined = op->DefineOperator(nullptr);
    doc->m_nOpenMode = OPEN_PLAIN;
    std::fprintf(stderr, "%s replay: defined=%d mode=%d shown=%s\n", k.name, defined, mode, shown.ToUtf8().c_str());
  }
}

}  // namespace resampling_program_test

TEST(ResamplingProgram, OkBanksTheResultCancelNothingAndTheReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace resampling_program_test;
  const std::string registry = program_child::Folder("quorlands-resampling-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &ResampleThroughTheDialogs), testing::ExitedWithCode(0),
              "(.*\n)?profile ok: shown=16 points added=1 size=16x1 dialogs=1\n"
              "(.*\n)?profile cancel: shown=16 points added=0 size=0x0 dialogs=1\n"
              "(.*\n)?profile replay: defined=1 mode=3 shown=16 points\n"
              "(.*\n)?surface ok: shown=22 points added=1 size=22x11 dialogs=1\n"
              "(.*\n)?surface cancel: shown=22 points added=0 size=0x0 dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 shown=22 points\n");
  std::filesystem::remove_all(registry);
}
