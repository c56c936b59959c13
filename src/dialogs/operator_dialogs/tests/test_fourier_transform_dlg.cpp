// The spectrum image dialog as a user runs it: it opens with the stored options and their image, every
// choice computes the image again, OK hands over the image shown, and a computation that fails leaves
// nothing to hand over.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FourierTransformModulousDlg.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "SpectrumOperator.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Two waves across a 64 x 48 surface, one along X and one along Y.
std::unique_ptr<CKXMatrix16> Waves() {
  // The periods of 8 and 6 points fit 64 and 48 exactly eight times each, so both waves complete
  // whole periods across the surface.
  auto s = std::make_unique<CKXMatrix16>(64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      s->At(x, y) = static_cast<LONG>(std::lround(1000.0 * std::sin(2 * M_PI * x / 8.0) + 400.0 * std::cos(2 * M_PI * y / 6.0)));
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) s->SetStep(axis, 0.001);
  s->RecomputeZRange();
  return s;
}

bool SameSamples(const CKXMatrix16* a, const CKXMatrix16* b) {
  // Two absent images do not count as the same. The sizes are compared first because std::equal
  // reads as many samples from b as a holds.
  if (!a || !b || a->GetNx() != b->GetNx() || a->GetNy() != b->GetNy()) return false;
  return std::equal(a->GetSamples(), a->GetSamples() + a->GetSampleCount(), b->GetSamples());
}

std::unique_ptr<CKXMatrix16> Expected(const CKXMatrix16* source, int nLog, int nWindow) {
  std::unique_ptr<CKXMatrix16> image;
  // The image starts out null and is filled by the operator itself, outside any dialog. Should it
  // stay null, SameSamples would reject it.
  CSpectrumOperator::ComputeSpectrum(source, image, nLog == 1, nWindow);
  return image;
}

// A progress window whose STOP has been pressed: every computation that reports progress stops.
class CSpectrumStoppedBarGraph : public IBarGraph {
 public:
  void PushLevel() override { ++m_nDepth; }
  void PopLevel() override { --m_nDepth; }
  void Reset() override {}
  void SetStage(double, double) override {}
  // Returning 0 is the request to stop. A computation under this bar graph is thus cut short at
  // its first progress report.
  int SetProgress(double, double) override { return 0; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  int m_nDepth = 0;
};

class FourierTransformDialog : public ::testing::Test {
 public:
  void SetUp() override { source = Waves(); }
  std::unique_ptr<CFourierTransformModulousDlg> Make(CSpectrumDialogRecord& record) {
    // The record points at the fixture's surface and operator, which outlive the dialog held by
    // the test body.
    record.m_pInput = source.get();
    record.m_pOperator = &op;
    auto dlg = std::make_unique<CFourierTransformModulousDlg>(0, &op, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  static CFourierTransformModulousDlg* Dlg(CDialog* p) { return static_cast<CFourierTransformModulousDlg*>(p); }
  view_test::CDocumentPalettes palettes;
  CSpectrumOperator op;
  std::unique_ptr<CKXMatrix16> source;
};

}  // namespace

TEST_F(FourierTransformDialog, OpensWithItsOptionsAndOkHandsOverTheImageShownAfterEachChange) {
  struct Case {
    // For nLog, 1 is logarithmic and 0 linear. For nWindow, 1 is the Hann window and 0 none.
    int nLog, nWindow;
    UINT click;          // the radio the user then picks
    int nLogAfter, nWindowAfter;
  };
  const Case cases[] = {
      {1, 1, IDC_FFT_LINEAR, 0, 1},       // a new operator: logarithmic, Hann
      {0, 0, IDC_FFT_HANN_WINDOW, 0, 1},  // options of a stored operator
      {1, 0, IDC_FFT_LOGARITHMIC, 1, 0},  // the button already chosen computes again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    CSpectrumDialogRecord record;
    record.m_nModeLog = c.nLog;
    record.m_nWindowFunctionType = c.nWindow;
    auto dlg = Make(record);
    // Both expected images are computed before the run, so the script only has to compare samples.
    const auto opened = Expected(source.get(), c.nLog, c.nWindow);
    const auto changed = Expected(source.get(), c.nLogAfter, c.nWindowAfter);
    bool openedShown = false, changedShown = false, radios = false;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      radios = p->IsDlgButtonChecked(c.nLog ? IDC_FFT_LOGARITHMIC : IDC_FFT_LINEAR) &&
               p->IsDlgButtonChecked(c.nWindow ? IDC_FFT_HANN_WINDOW : IDC_FFT_NO_WINDOW);
      openedShown = SameSamples(Dlg(p)->GetSpectrumImage(), opened.get());
    });
    if (c.nLog == 1 && c.nWindow == 1) script.Grab(DialogPicture("fourier-transform-modulus"));
    // The image is compared in the step right after the click, so the new computation must be
    // complete when the click returns.
    script.Click(c.click).Do([&](CDialog* p) { changedShown = SameSamples(Dlg(p)->GetSpectrumImage(), changed.get()); });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    for (const std::string& s : problems) ADD_FAILURE() << s;
    EXPECT_TRUE(radios);
    EXPECT_TRUE(openedShown);
    EXPECT_TRUE(changedShown);
    dlg->GetRecord(record);
    EXPECT_EQ(record.m_nModeLog, c.nLogAfter);
    EXPECT_EQ(record.m_nWindowFunctionType, c.nWindowAfter);
    ASSERT_EQ(record.m_PreviewResults.GetSize(), 1);
    EXPECT_TRUE(SameSamples(dynamic_cast<CKXMatrix16*>(record.m_PreviewResults[0]), changed.get()));
    // The image has gone over to the record, so the dialog has none left to give.
    EXPECT_EQ(dlg->GetSpectrumImage(), nullptr);
  }
}

TEST_F(FourierTransformDialog, AFailedComputationLeavesNoImageSoOkHandsNone) {
  CSpectrumDialogRecord record;
  auto dlg = Make(record);
  CSpectrumStoppedBarGraph stopped;
  IBarGraph* previous = nullptr;
  bool firstShown = false, noneAfterStop = false;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    firstShown = Dlg(p)->GetSpectrumImage() != nullptr;
    // The stopped bar graph is put in place only after the opening computation, so there is a
    // first image to lose. The previous one is kept so that it can be put back.
    previous = SetCurrentBarGraph(&stopped);
  });
  script.Click(IDC_FFT_LINEAR).Do([&](CDialog* p) {
    // The earlier logarithmic image must go as well. Left in place, it would be handed over under
    // the linear option now chosen.
    noneAfterStop = Dlg(p)->GetSpectrumImage() == nullptr;
    // Restored before the run ends, because the stopped bar graph is a local of this test.
    SetCurrentBarGraph(previous);
  });
  script.Grab(DialogPicture("fourier-transform-modulus-failed"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(firstShown);
  EXPECT_TRUE(noneAfterStop);
  dlg->GetRecord(record);
  // The option picked is still recorded although its image could not be computed.
  EXPECT_EQ(record.m_nModeLog, 0);
  EXPECT_EQ(record.m_PreviewResults.GetSize(), 0);
}
