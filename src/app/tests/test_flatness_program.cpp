// The flatness command in a started "/DEBUG" program: it opens the flatness dialog over the main
// window on the current surface, and OK adds the surface the dialog showed last (after a change of
// the smoothing) to the bank.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "Application.h"
#include "DialogTestKit.h"
#include "FlatnessDlg.h"
#include "operator_rows_fixture.h"

namespace flatness_program_test {

using namespace program_test;

std::vector<LONG> Samples(const CKXMatrix16* m) {
  return m ? std::vector<LONG>(m->GetSamples(), m->GetSamples() + m->GetSampleCount()) : std::vector<LONG>();
}

void RunFlatness(CApplication& app) {
  app.m_bDebug = TRUE;  // a developers' operator
  CKXDocument* doc = app.GetActiveDocument();
  // Two levels: a low band on the left, a rough plate 1 µm higher.
  auto* s = new CKXMatrix16(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) s->At(x, y) = x < 12 ? 0 : 1000 + (x * 7 + y * 3) % 11 * 10;
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  s->RecomputeZRange();
  s->SetName(u"Two levels");
  doc->AddToBank(nullptr, s, TRUE);
  doc->m_pCurrentStudiable = s;
  bool isFlatness = false;
  CString flatness;
  std::vector<LONG> shown;
  CDialogScriptRunner dialogs;
  dialogs.Then(CDialogScript()
                   .ClickBox(IDC_FLAT_SMOOTH)
                   .Do([&](CDialog* p) {
                     auto* d = dynamic_cast<CFlatnessDlg*>(p);
                     isFlatness = d && d->m_pSource == s;
                     if (!d) return;
                     p->GetDlgItemText(IDC_FLAT_VALUE, flatness);
                     shown = Samples(d->m_pModified.get());
                   })
                   .Click(IDOK));
  const int before = static_cast<int>(doc->m_Bank.GetCount());
  GetMainFrame()->SendMessage(WM_COMMAND, ID_OP_FLATNESS_SURFACE);
  const int added = static_cast<int>(doc->m_Bank.GetCount()) - before;
  const auto* result = added == 1 ? dynamic_cast<const CKXMatrix16*>(doc->m_Bank.GetItemAt(before)->m_pStudiable) : nullptr;
  std::fprintf(stderr, "flatness dialog=%d added=%d same=%d shown=%d text=%s\n", isFlatness, added,
               !shown.empty() && Samples(result) == shown, !shown.empty(), flatness.ToUtf8().c_str());
}

}  // namespace flatness_program_test

TEST(FlatnessProgram, TheCommandOpensTheDialogAndOkAddsTheSurfaceItShowed) {
  program_test::ExpectProgramPrints(
      "quorlands-flatness", [](CApplication& app) { flatness_program_test::RunFlatness(app); },
      "flatness dialog=1 added=1 same=1 shown=1 text=Flatness value is [0-9.]+ [^ ]+\\.\n");
}
