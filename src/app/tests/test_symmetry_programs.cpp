// Operators > Symmetries... in a started program of its own, on a surface, a profile and a series of
// surfaces: OK banks the mirrored studiable and stores the choices, Cancel leaves the bank alone, and
// the replay with dialogs opens the dialog in macro mode 3 with the operator's own choices.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ProfileAccess.h"
#include "SymmetryDlg.h"
#include "SymmetryOperator.h"
#include "program_child.h"
#include "resource.h"

namespace symmetry_program_test {

using program_child::Filled;

CKXObject* MakeSurface() { return Filled(new CKXMatrix16(60, 40), u"Surface"); }
CKXObject* MakeProfile() { return Filled(new CKXMatrix16(300, 1), u"Profile"); }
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
  UINT nToggle;  // the check box clicked before OK
};

std::string Checks(CDialog* d) {
  std::string s;
  for (UINT id : {IDC_SYM_MIRROR_Y, IDC_SYM_MIRROR_X, IDC_SYM_MIRROR_Z})
    if (d->GetDlgItem(static_cast<int>(id))) s += d->IsDlgButtonChecked(static_cast<int>(id)) ? "1" : "0";
  return s;
}

void MirrorThroughTheDialogs(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  const TKind kinds[] = {{"surface", &MakeSurface, IDC_SYM_MIRROR_Z},
                         {"profile", &MakeProfile, IDC_SYM_MIRROR_Z},
                         {"series", &MakeSeries, IDC_SYM_MIRROR_X}};
  for (const TKind& k : kinds) {
    CKXObject* source = k.make();
    doc->AddToBank(nullptr, source, TRUE);
    CSymmetryOperator* op = nullptr;
    for (UINT end : {IDOK, IDCANCEL}) {
      doc->m_pCurrentStudiable = source;
      const INT_PTR before = doc->m_Bank.GetCount();
      CDialogScriptRunner runner;
      std::string opened;
      CDialogScript script;
      script.Do([&](CDialog* d) { opened = Checks(d); });
      if (end == IDOK) script.ClickBox(k.nToggle).Grab(DialogPicture(std::string("program-symmetry-") + k.name));
      script.Click(end);
      runner.Then(std::move(script));
      frame->SendMessage(WM_COMMAND, ID_OP_SYMMETRIES);
      const INT_PTR added = doc->m_Bank.GetCount() - before;
      CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
      if (added) op = dynamic_cast<CSymmetryOperator*>(last->m_pOperator);
      std::fprintf(stderr, "%s %s: opened=%s added=%d name=%s dialogs=%d\n", k.name, end == IDOK ? "ok" : "cancel",
                   opened.c_str(), static_cast<int>(added), added ? last->m_pStudiable->GetName().ToUtf8().c_str() : "",
                   static_cast<int>(runner.m_shownTemplates.size()));
    }
    if (!op) continue;
    doc->m_nOpenMode = OPEN_DIALOGS;
    CDialogScriptRunner runner;
    std::string shown;
    int mode = -1;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* d) {
                      shown = Checks(d);
                      mode = static_cast<CKXDialog*>(d)->m_nMacroMode;
                    })
                    .Click(IDOK));
    const BOOL defined = op->DefineOperator(nullptr);
    doc->m_nOpenMode = OPEN_PLAIN;
    std::fprintf(stderr, "%s replay: defined=%d mode=%d checks=%s\n", k.name, defined, mode, shown.c_str());
  }
}

}  // namespace symmetry_program_test

TEST(SymmetryProgram, OkBanksTheMirrorCancelNothingAndTheReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  using namespace symmetry_program_test;
  const std::string registry = program_child::Folder("quorlands-symmetry-", "program");
  EXPECT_EXIT(program_child::RunProgram(registry, &MirrorThroughTheDialogs), testing::ExitedWithCode(0),
              "(.*\n)?surface ok: opened=100 added=1 name=Surface > Mirrored in Y and Z dialogs=1\n"
              "(.*\n)?surface cancel: opened=101 added=0 name= dialogs=1\n"
              "(.*\n)?surface replay: defined=1 mode=3 checks=101\n"
              "(.*\n)?profile ok: opened=10 added=1 name=Profile > H,V mirrored dialogs=1\n"
              "(.*\n)?profile cancel: opened=11 added=0 name= dialogs=1\n"
              "(.*\n)?profile replay: defined=1 mode=3 checks=11\n"
              "(.*\n)?series ok: opened=101 added=1 name=Series > Mirrored in X, Y and Z dialogs=1\n"
              "(.*\n)?series cancel: opened=111 added=0 name= dialogs=1\n"
              "(.*\n)?series replay: defined=1 mode=3 checks=111\n");
  std::filesystem::remove_all(registry);
}
