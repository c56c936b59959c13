// "Binary segmentation of motifs..." in a started program: the image its dialog previews and the one
// it banks are the segmentation's motifs, each a grain of its own, as the segmentation itself gives
// them for the surface the operator smoothed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "BankItem.h"
#include "BinaryMatrix.h"
#include "BinaryPatternDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "Lpe.h"
#include "MotifOperators.h"
#include "TestInput.h"
#include "program_child.h"
#include "resource.h"

namespace motif_image_program_test {

// Drives the operator through its dialog, then repeats the segmentation directly with CLpe and
// compares three images sample by sample: the preview, the banked one and the direct one.
void Run(CApplication& app) {
  CKXDocument* doc = app.GetActiveDocument();
  auto* eggs = new CKXMatrix16(64, 48);
  // Periods of 16 samples give 4 by 3 periods with two dales in each, so 24 pits before smoothing.
  // The half-sample shift keeps samples off the sine's zeros, since x + 0.5 is never a multiple of
  // 8.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      eggs->At(x, y) = std::lround(1000.0 * std::sin(2 * M_PI * (x + 0.5) / 16.0) * std::sin(2 * M_PI * (y + 0.5) / 16.0));
  eggs->SetStep(AXIS_X, 1.0), eggs->SetStep(AXIS_Y, 1.0), eggs->SetStep(AXIS_Z, 0.001);
  eggs->RecomputeZRange();
  eggs->SetName(u"Eggs");
  doc->AddToBank(nullptr, eggs, TRUE);
  doc->m_pCurrentStudiable = eggs;

  std::vector<LONG> preview;
  CDialogScriptRunner runner;
  // The dales are chosen before the preview is read, and the samples are copied while the dialog
  // is still open, because its image is reached through the dialog pointer.
  runner.Then(CDialogScript()
                  .Do([](CDialog* p) { QTestClick(p->GetDlgItem(IDC_PAT_DALES)); })
                  .Do([&](CDialog* p) {
                    const CBinaryMatrix* image = static_cast<CBinaryPatternDlg*>(p)->m_pImage;
                    // Without an image the vector stays empty. An empty range compares equal to
                    // anything, so it is the size test further down that turns this into
                    // preview=0.
                    if (image) preview.assign(image->GetSamples(), image->GetSamples() + image->GetSampleCount());
                  })
                  .Grab(DialogPicture("program-motif-segmentation"))
                  .Click(IDOK));
  GetMainFrame()->SendMessage(WM_COMMAND, ID_OP_BINARY_SEGMENTATION);

  // The result is taken to be the last item of the bank, after the surface added above.
  const CBankItem* item = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
  const auto* banked = dynamic_cast<const CBinaryMatrix*>(item->m_pStudiable);
  const auto* op = dynamic_cast<const CBinaryPatternOperator*>(item->m_pOperator);
  // A wrong kind of result ends the child with code 3, which fails the expected exit code 0
  // instead of dereferencing null.
  if (!banked || !op || !op->m_pWorkSurface) std::_Exit(3);

  // The same segmentation of the operator's smoothed surface: dales pruned at 5 % of its height.
  const CKXMatrix16& work = *op->m_pWorkSurface;
  CLpe lpe(&work, 0, 16, 1.0);
  lpe.BuildDaleTree(CProxyBarGraph(), CComputationContext());
  // The difference is taken in double, so a wide height range cannot overflow an integer
  // subtraction.
  lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, 0.05 * work.ZStepsToMm(double(work.GetZMax()) - work.GetZMin()));
  lpe.Run(TRUE, FALSE, FALSE, FALSE);
  std::unique_ptr<CBinaryMatrix> direct;
  lpe.MakeMotifBinaryImage(direct);
  int nMotifs = 0;
  lpe.GetMotifCount(nMotifs);
  std::set<LONG> grains;
  // The lambda returns its vector by value, and the loop keeps that temporary alive until it ends.
  for (const CPoint& p : [&] {
         std::vector<CPoint> pits;
         lpe.GetMotifPits(pits);
         return pits;
       }())
    grains.insert(banked->At(p.x, p.y));
  const bool bSame = direct && std::equal(banked->GetSamples(), banked->GetSamples() + banked->GetSampleCount(),
                                          direct->GetSamples());
  const bool bPreview = std::equal(preview.begin(), preview.end(), banked->GetSamples()) &&
                        preview.size() == banked->GetSampleCount();
  // With three motifs, pits on 1, 2 and 3 pass. Pits on 1, 2 and 2 leave two values in the set and
  // fail, as does a pit on 0, the value outside the grains.
  const bool bApart = nMotifs > 1 && banked->GetZMax() == nMotifs && grains.size() == static_cast<size_t>(nMotifs) &&
                     !grains.count(0);
  std::fprintf(stderr, "motifs=%d apart=%d same=%d preview=%d\n", nMotifs, bApart, bSame, bPreview);
}

}  // namespace motif_image_program_test

TEST(MotifImagePrograms, BinarySegmentationBanksOneGrainPerMotif) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-motif-images-", "binary");
  // The number of motifs is left open in the pattern; the three flags carry the verdict.
  EXPECT_EXIT(program_child::RunProgram(registry, &motif_image_program_test::Run), testing::ExitedWithCode(0),
              "(.*\n)*motifs=[0-9]+ apart=1 same=1 preview=1\n");
  std::filesystem::remove_all(registry);
}
