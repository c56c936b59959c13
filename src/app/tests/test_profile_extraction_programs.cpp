// Operators > Profile extraction... on a surface and Series of Profiles Extraction... on a series of
// surfaces, in a started program of its own: OK banks the profile (the series of profiles), Cancel
// leaves the bank alone, and the replay with dialogs opens the dialog in macro mode 3 on the operator's
// own line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileExtractionDlg.h"
#include "ProfileExtractionOperator.h"
#include "program_child.h"
#include "resource.h"

namespace extraction_program_test {

using program_child::Filled;

CKXObject* MakeSurface() { return Filled(new CKXMatrix16(60, 40), u"Surface"); }
CKXObject* MakeSeries() {
  auto* series = new CKXMatrix16Series(2);
  for (int k = 0; k < 2; ++k) series->SetMember(k, Filled(new CKXMatrix16(30, 20), u"Member"));
  series->RecomputeZRange();
  series->SetName(u"Series");
  return series;
}

struct TKind {
  const char* name;
  CKXObject* (*make)();
  UINT nCommand;
};

std::string Shown(CDialog* d) {
  auto* dlg = static_cast<CProfExtractionDlg*>(d);
  CString y;
  d->GetDlgItemText(IDC_PX_Y, y);
  return std::to_string(dlg->m_nExtractionType) + " y=" + y.ToUtf8();
}

void ExtractThroughTheDialogs(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const TKind kinds[] = {{"surface", &MakeSurface, ID_OP_PROFILE_EXTRACTION},
                         {"series", &MakeSeries, ID_OP_SERIES_OF_PROFILES_EXTRACTION}};
  for (const TKind& k : kinds) {
    CKXObject* source = k.make();
    doc->AddToBank(nullptr, source, TRUE);
    CProfileExtractionOperator* op = nullptr;
    for (UINT end : {IDOK, IDCANCEL}) {
      doc->m_pCurrentStudiable = source;
      const INT_PTR before = doc->m_Bank.GetCount();
      CDialogScriptRunner runner;
      std::string shown;
      CDialogScript script;
      // The line moved to the middle row (points), then the dialog answered.
      script.Type(IDC_PX_Y, k.nCommand == ID_OP_PROFILE_EXTRACTION ? u"20" : u"10").Leave(IDC_PX_Y);
      script.Do([&](CDialog* d) { shown = Shown(d); });
      if (end == IDOK) script.Grab(DialogPicture(std::string("program-extraction-") + k.name));
      script.Click(end);
      runner.Then(std::move(script));
      frame->SendMessage(WM_COMMAND, k.nCommand);
      const INT_PTR added = doc->m_Bank.GetCount() - before;
      CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
      if (added) op = dynamic_cast<CProfileExtractionOperator*>(last->m_pOperator);
      std::fprintf(stderr, "%s %s: shown=%s added=%d name=%s dialogs=%d\n", k.name, end == IDOK ? "ok" : "cancel",
                   shown.c_str(), static_cast<int>(added), added ? last->m_pStudiable->GetName().ToUtf8().c_str() : "",
                   static_cast<int>(runner.m_shownTemplates.size()));
    }
    if (!op) continue;
    doc->m_nOpenMode = OPEN_DIALOGS;
    CDialogScriptRunner runner;
    std::string shown;
    int mode = -1;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* d) {
                      shown = Shown(d);
                      mode = static_cast<CKXDialog*>(d)->m_nMacroMode;
                    })
                    .Click(IDOK));
    const BOOL defined = op->DefineOperator(nullptr);
    doc->m_nOpenMode = OPEN_PLAIN;
    std::fprintf(stderr, "%s replay: defined=%d mode=%d shown=%s\n", k.name, defined, mode, shown.c_str());
  }
}

}  // namespace extraction_program_test

TEST(ProfileExtractionProgram, OkBanksTheProfileCancelNothingAndTheReplayOpensOnTheLine) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace extraction_program_test;
  const std::string registry = program_child::Folder("quorlands-extraction-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &ExtractThroughTheDialogs), testing::ExitedWithCode(0),
              "(.*\n)?surface ok: shown=0 y=20 added=1 name=Surface > Extracted profile dialogs=1\n"
              "(.*\n)?surface cancel: shown=0 y=20 added=0 name= dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 shown=0 y=20\n"
              "(.*\n)?series ok: shown=0 y=10 added=1 name=Series > Extracted series of profiles dialogs=1\n"
              "(.*\n)?series cancel: shown=0 y=10 added=0 name= dialogs=1\n"
              "(.*\n)?series replay: defined=1 mode=3 shown=0 y=10\n");
  std::filesystem::remove_all(registry);
}
