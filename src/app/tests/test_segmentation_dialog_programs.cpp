// The partition levelling, motif segmentation, binary masking, binary morphology and grain sorting
// commands in a started program of their own, through their dialogs: OK leaves the results in the
// bank and the choices in the operator's section, Cancel leaves both alone, and a replay of the
// operator opens the dialog again in mode 3 with the operator's values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "BankItem.h"
#include "BinaryMaskingDlg.h"
#include "BinaryMatrix.h"
#include "BinaryPatternDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "GrainSortingDlg.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MorphoOperatorDlg.h"
#include "MotifOperators.h"
#include "Operator.h"
#include "OperatorHelpers.h"
#include "PartitionLevellingDlg.h"
#include "ProfileAccess.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace segmentation_program_test {

using Steps = std::function<void(CDialog*)>;

// Heights are stored as whole thousandths and the Z step of 0.001 scales them back: Terraces at
// (32, 0) gives 5.64, stored as 5640. The Z range is recomputed after the samples are written
// because it depends on them.
CKXMatrix16* Surface(const char16_t* name, double (*f)(int, int)) {
  auto* s = new CKXMatrix16(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) s->At(x, y) = static_cast<LONG>(std::lround(1000.0 * f(x, y)));
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  s->RecomputeZRange();
  s->SetName(name);
  return s;
}
// The slopes reach at most 0.62 + 1.41 = 2.03 left of x = 32, and the right side starts at 5.64,
// so the two terraces never overlap in height.
double Terraces(int x, int y) { return 0.02 * x + 0.03 * y + (x >= 32 ? 5.0 : 0.0); }
// A period of 16 points gives 4 by 3 periods on the 64 by 48 surface. The half point offset puts
// each crest between two samples, so the highest stored value is 962 and not 1000.
double EggBox(int x, int y) { return std::sin(2 * M_PI * (x + 0.5) / 16.0) * std::sin(2 * M_PI * (y + 0.5) / 16.0); }

// Squares of 2 to 5 points a side.
CBinaryMatrix* Squares() {
  auto* b = new CBinaryMatrix(64, 48);
  // The loops below write only the points of the squares, so the background has to be cleared
  // first.
  for (size_t i = 0; i < b->GetSampleCount(); ++i) b->GetSamples()[i] = 0;
  int x0 = 2;
  // The side grows before x0 moves, so the step uses the next side: the squares start at x = 2, 9,
  // 17 and 26, with 5 empty columns between neighbours.
  for (int side = 2; side <= 5; ++side, x0 += side + 4)
    for (int y = 10; y < 10 + side; ++y)
      for (int x = x0; x < x0 + side; ++x) b->At(x, y) = BINARY_SET;
  b->SetStep(AXIS_X, 1.0), b->SetStep(AXIS_Y, 1.0);
  b->SetZRange(BINARY_SET, 0);
  b->SetName(u"Squares");
  return b;
}

// A click in the lower right quarter of the segmented surface.
void ClickZone(CDialog* p) {
  auto* d = static_cast<CPartitionLevellingDlg*>(p);
  CRect rc;
  d->m_SegmentedView.GetWindowRect(&rc);
  // The mouse messages go to the dialog and not to the view inside it, so the view's screen
  // rectangle is converted to the dialog's client coordinates.
  d->ScreenToClient(&rc);
  const CPoint c(rc.left + rc.Width() * 3 / 4, rc.top + rc.Height() * 3 / 4);
  d->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
  d->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
}

struct TCommand {
  const char* name;
  UINT nCommand;
  // Not owned here: RunAll puts the sources in the bank first, and two commands may share one.
  CKXObject* pSource;
  Steps ok;                                  // what the user does before OK
  std::function<std::string()> stored;      // the operator's section after the run
  std::function<std::string(CDialog*)> shown;  // what the replayed dialog shows
};

// OK, then Cancel, then a replay of the operator OK made.
void RunThrough(CKXDocument* doc, const TCommand& c) {
  CMainFrame* frame = GetMainFrame();
  COperator* op = nullptr;
  // OK has to run before Cancel: it supplies the operator for the replay, and the Cancel pass
  // shows and checks the settings that OK stored.
  for (UINT nEnd : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
    // Set again in each pass, so that Cancel starts from the same source even if a result of the
    // OK pass has become current.
    doc->m_pCurrentStudiable = c.pSource;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    // Declared outside the script because its step fills this by reference while the dialog is
    // open.
    std::string opened;
    if (nEnd == IDOK) {
      script.Do(c.ok);
      script.Grab(DialogPicture(std::string("program-") + c.name));
    } else {
      // A new operator: its dialog opens with what the last OK stored.
      script.Do([&](CDialog* p) { opened = " opened " + c.shown(p); });
    }
    script.Click(nEnd);
    runner.Then(std::move(script));
    // The script is queued before this call, since the modal dialog runs inside SendMessage and
    // the next line is reached only after it has closed.
    frame->SendMessage(WM_COMMAND, c.nCommand);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    // When a command banks two results, as partition and sorting do, the operator of the last one
    // is replayed.
    if (nEnd == IDOK && added > 0) op = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1)->m_pOperator;
    std::fprintf(stderr, "%s %s: added=%d shown=%d %s%s\n", c.name, nEnd == IDOK ? "ok" : "cancel",
                 static_cast<int>(added), static_cast<int>(runner.m_shownTemplates.size()), c.stored().c_str(),
                 opened.c_str());
  }
  // If OK banked nothing there is no operator to replay; the missing replay line then makes the
  // expected output fail.
  if (!op) return;
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  // Stays -1 if the replay opens no dialog, which tells that case from a wrong mode.
  int mode = -1;
  std::string shown;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* p) {
                    mode = static_cast<CKXDialog*>(p)->m_nMacroMode;
                    shown = c.shown(p);
                  })
                  .Click(IDOK));
  const BOOL defined = op->DefineOperator(nullptr);
  // Put back at once, so that the next command in the table does not run in the replay's open
  // mode.
  doc->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "%s replay: defined=%d mode=%d %s\n", c.name, defined, mode, shown.c_str());
}

std::string Int(const char16_t* section, const char16_t* value) {
  // 99 stands for a value that was never stored; none of the expected results is 99.
  return std::to_string(ShellGetProfileInt(section, value, 99));
}

void RunAll(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* terraces = Surface(u"Terraces", &Terraces);
  CKXMatrix16* eggs = Surface(u"Eggs", &EggBox);
  CBinaryMatrix* squares = Squares();
  // The casts give the list one element type, which the loop over pointers to different classes
  // needs.
  for (CKXObject* p : {static_cast<CKXObject*>(terraces), static_cast<CKXObject*>(eggs), static_cast<CKXObject*>(squares)})
    doc->AddToBank(nullptr, p, TRUE);
  const char16_t* kPartition = u"Dialogs\\PartitionLevelling";
  const char16_t* kPattern = u"Dialogs\\PatternBinarization";
  const TCommand commands[] = {
      {"partition", ID_OP_PARTITION_LEVELLING, terraces,
       [](CDialog* p) {
         // The height threshold off (a new segmentation), then a zone chosen.
         QTestClick(p->GetDlgItem(IDC_PART_USE_HEIGHT));
         ClickZone(p);
       },
       [=] {
         // The default of 9.0 differs from the expected 0, so a threshold that was not stored
         // shows up in the output.
         return "height=" + std::to_string(ReadOperatorDouble(kPartition, u"m_dThresholdHeight", 9.0)) +
                " use=" + Int(kPartition, u"m_bUseHeightAsThreshold");
       },
       [](CDialog* p) {
         // "results" tells whether the levelled result can be chosen: 1 is expected for a new
         // operator and 0 in a replay, where the outputs are fixed.
         return "height=" + std::to_string(p->IsDlgButtonChecked(IDC_PART_USE_HEIGHT)) +
                " results=" + std::to_string(p->GetDlgItem(IDC_PART_WANT_LEVELLED)->IsWindowEnabled());
       }},
      {"motifs", ID_OP_BINARY_SEGMENTATION, eggs, [](CDialog* p) { QTestClick(p->GetDlgItem(IDC_PAT_DALES)); },
       [=] { return "kind=" + Int(kPattern, u"m_nGrainType"); },
       [](CDialog* p) { return "kind=" + std::to_string(static_cast<CBinaryPatternDlg*>(p)->m_nKind); }},
      {"masking", ID_OP_BINARY_MASKING, eggs, [](CDialog* p) { QTestClick(p->GetDlgItem(IDC_MASK_USE_OFFSETS)); },
       [] { return "offsets=" + Int(u"Dialogs\\BinaryMasking", u"m_bUseOffsets"); },
       [](CDialog* p) { return "offsets=" + std::to_string(p->IsDlgButtonChecked(IDC_MASK_USE_OFFSETS)); }},
      {"morphology", ID_OP_MORPHOLOGICAL_OPERATIONS, squares,
       [](CDialog* p) { QTestClick(p->GetDlgItem(IDC_MORPHO_DILATION)); },
       [] { return "operation=" + Int(u"Dialogs\\Morpho", u"nOperation"); },
       [](CDialog* p) { return "operation=" + std::to_string(static_cast<CMorphoOperatorDlg*>(p)->m_nOperation); }},
      {"sorting", ID_OP_GRAIN_SORTING, squares, [](CDialog* p) { QTestClick(p->GetDlgItem(IDC_SORT_BELOW)); },
       [] { return "below=" + Int(u"Dialogs\\GrainSorting", u"BelowImage"); },
       [](CDialog* p) {
         // "locked" is the reverse of the enabled state: the choice is free for a new operator,
         // locked=0, and greyed in a replay, locked=1.
         return "below=" + std::to_string(p->IsDlgButtonChecked(IDC_SORT_BELOW)) +
                " locked=" + std::to_string(!p->GetDlgItem(IDC_SORT_BELOW)->IsWindowEnabled());
       }},
  };
  // All commands share one document, so the bank grows from row to row; RunThrough therefore
  // reports the difference in count and not the total.
  for (const TCommand& c : commands) RunThrough(doc, c);
}

}  // namespace segmentation_program_test

TEST(SegmentationDialogPrograms, OkBanksTheResultsCancelLeavesAllAloneAndAReplayOpensPrefilled) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-segmentation-", "dialogs");
  // The child's output must hold these lines in this order. The groups between them let other
  // output stand in between, so messages of the program do not break the match.
  EXPECT_EXIT(program_child::RunProgram(registry, &segmentation_program_test::RunAll), testing::ExitedWithCode(0),
              "(.*\n)*partition ok: added=2 shown=1 height=0.000000 use=0\n(.*\n)*"
              "partition cancel: added=0 shown=1 height=0.000000 use=0 opened height=0 results=1\n(.*\n)*"
              "partition replay: defined=1 mode=3 height=0 results=0\n(.*\n)*"
              "motifs ok: added=1 shown=1 kind=0\n(.*\n)*"
              "motifs cancel: added=0 shown=1 kind=0 opened kind=0\n(.*\n)*"
              "motifs replay: defined=1 mode=3 kind=0\n(.*\n)*"
              "masking ok: added=1 shown=1 offsets=1\n(.*\n)*"
              "masking cancel: added=0 shown=1 offsets=1 opened offsets=1\n(.*\n)*"
              "masking replay: defined=1 mode=3 offsets=1\n(.*\n)*"
              "morphology ok: added=1 shown=1 operation=3\n(.*\n)*"
              "morphology cancel: added=0 shown=1 operation=3 opened operation=3\n(.*\n)*"
              "morphology replay: defined=1 mode=3 operation=3\n(.*\n)*"
              "sorting ok: added=2 shown=1 below=1\n(.*\n)*"
              "sorting cancel: added=0 shown=1 below=1 opened below=1 locked=0\n(.*\n)*"
              "sorting replay: defined=1 mode=3 below=1 locked=1\n");
  // Removed by the parent, as the child exits inside EXPECT_EXIT and never gets here.
  std::filesystem::remove_all(registry);
}
