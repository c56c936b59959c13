// The series-to-surface dialog: the surface it shows is the series stacked with relative or absolute
// heights, a switch of the vertical axis recomputes it, and OK hands it to the operator.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesConversionOperators.h"
#include "SeriesKernels.h"
#include "SeriesToSurfaceDlg.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// Three profiles of one shape, each with its own Z offset.
std::unique_ptr<CKXMatrix16Series> OffsetProfileSeries() {
  auto series = std::make_unique<CKXMatrix16Series>(3);
  // Each profile is a sawtooth from 0 to 900 with a period of 10 points, raised by 0, 7 or 14. The
  // Z offsets 0, 2 and 4 are what set absolute heights apart from relative ones.
  for (int k = 0; k < 3; ++k) {
    auto* m = new CKXMatrix16(50, 1);
    for (int x = 0; x < 50; ++x) m->At(x, 0) = (x % 10) * 100 + k * 7;
    for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
    m->m_dZOffset = k * 2.0;
    m->RecomputeZRange();
    series->SetMember(k, m);
  }
  // Comes after the loop, when all three members are set and have their own ranges.
  series->RecomputeZRange();
  return series;
}

// Compares size and samples only, not steps or offsets. The sizes must be checked first, because
// std::equal reads as many samples from b as a has. A null on either side counts as different.
bool StackedAlike(const CKXMatrix16* a, const CKXMatrix16* b) {
  if (!a || !b || a->GetNx() != b->GetNx() || a->GetNy() != b->GetNy()) return false;
  return std::equal(a->GetSamples(), a->GetSamples() + a->GetSampleCount(), b->GetSamples());
}

}  // namespace

TEST(SeriesToSurfaceDialog, TheSurfaceFollowsTheVerticalAxisAndOkHandsIt) {
  view_test::CDocumentPalettes palettes;
  auto series = OffsetProfileSeries();
  // The expected surfaces come from the conversion itself; the two calls differ only in the third
  // argument, which selects absolute heights.
  const auto relative = SeriesToSurface(series.get(), TRUE, FALSE, CurrentComputationContext());
  const auto absolute = SeriesToSurface(series.get(), TRUE, TRUE, CurrentComputationContext());
  // If the two were alike, the later checks could not tell which one the dialog shows, so the test
  // stops here.
  ASSERT_FALSE(StackedAlike(relative.get(), absolute.get()));
  CSeriesToSurfaceDialogRecord record;
  // The record holds a plain pointer to the series, which the test keeps alive until the dialog is
  // done.
  record.m_pInput = series.get();
  CSeriesToSurfaceDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  bool atStart = false, afterSwitch = false;
  const CKXMatrix16* beforeReclick = nullptr;
  const CKXMatrix16* afterReclick = nullptr;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    atStart = StackedAlike(static_cast<CSeriesToSurfaceDlg*>(p)->GetResult(), relative.get());
  });
  script.ClickRadio(IDC_S2F_ABSOLUTE).Do([&](CDialog* p) {
    // The pointer is kept as well as the comparison: a second click on the same radio must leave
    // the very same object, not an equal one computed again. After the dialog closes, the pointers
    // are compared but not followed.
    beforeReclick = static_cast<CSeriesToSurfaceDlg*>(p)->GetResult();
    afterSwitch = StackedAlike(beforeReclick, absolute.get());
  });
  // The radio already chosen changes nothing.
  script.ClickRadio(IDC_S2F_ABSOLUTE).Do([&](CDialog* p) {
    afterReclick = static_cast<CSeriesToSurfaceDlg*>(p)->GetResult();
  });
  script.Grab(DialogPicture("series-to-surface-absolute"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(atStart);
  EXPECT_TRUE(afterSwitch);
  EXPECT_EQ(beforeReclick, afterReclick);
  // The same record is filled again after OK, now with the chosen axis and the surface.
  dlg.GetRecord(record);
  EXPECT_TRUE(record.m_bAbsolute);
  EXPECT_TRUE(StackedAlike(record.m_pSurface.get(), absolute.get()));
}
