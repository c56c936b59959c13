// The profile thresholding dialog run as a user runs it: the thresholded profile over the source is
// cut flat at the thresholds or leaves gaps, and follows every slider move and accepted edit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "C2DThresholdDlg.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "TestInput.h"
#include "ThresholdingOperator.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Heights 0 to 1000 on 101 points: the Z extent is 10 and the bearing curve a straight line.
std::unique_ptr<CKXMatrix16> MakeProfileRamp() {
  auto p = std::make_unique<CKXMatrix16>(101, 1);
  for (int i = 0; i < 101; ++i) p->At(i, 0) = i * 10;
  p->SetStep(AXIS_Z, 10.0);
  p->RecomputeZRange();
  return p;
}

// Lowest and highest measured sample, and the count of non-measured points.
std::string Summary(const CKXMatrix16* m) {
  if (!m) return "none";
  LONG lo = 1 << 30, hi = -(1 << 30);
  int gaps = 0;
  for (int i = 0; i < m->GetNx(); ++i) {
    if (m->GetMask() && m->GetMask()->Cell(i, 0) == MASK_NOT_MEASURED) {
      ++gaps;
      continue;
    }
    lo = std::min(lo, m->At(i, 0));
    hi = std::max(hi, m->At(i, 0));
  }
  return std::to_string(lo) + ".." + std::to_string(hi) + " gaps " + std::to_string(gaps);
}

}  // namespace

TEST(ProfileThresholdDialog, TheThresholdedProfileIsCutOrGappedAndFollowsEachChange) {
  struct Case {
    const char* name;
    BOOL bNonMeasured;
    const char* atStart;   // depths 2 and 8 of 10
    const char* afterEdit; // high depth typed 5
  };
  // The lower level is trunc(range x (1 - 0.8)), 199 in floating point.
  const Case cases[] = {{"reduce", FALSE, "199..800 gaps 0", "199..500 gaps 0"},
                        {"non-measured", TRUE, "200..800 gaps 40", "200..500 gaps 70"}};
  CWinApp app{u"profile thresholding"};
  view_test::CDocumentPalettes palettes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ramp = MakeProfileRamp();
    CThresholdDialogRecord record(u"C2DThresholdDlg");
    record.m_pInput = ramp.get();
    record.m_bRatio = FALSE;
    record.m_dHigh = 2.0, record.m_dLow = 8.0;
    record.m_bNonMeasured = c.bNonMeasured;
    C2DThresholdDlg dlg(0, nullptr, nullptr);
    dlg.SetRecord(record);
    std::string atStart, afterEdit, afterDrag;
    double ratio = 0;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      atStart = Summary(static_cast<C2DThresholdDlg*>(p)->m_pPreview.get());
      problems = DialogLooksProblems(p);
    });
    if (!c.bNonMeasured) script.Grab(DialogPicture("profile-thresholding"));
    script.Type(IDC_THRESHOLD_HIGH_DEPTH, u"5").Leave(IDC_THRESHOLD_HIGH_DEPTH);
    script.Do([&](CDialog* p) {
      auto* d = static_cast<C2DThresholdDlg*>(p);
      afterEdit = Summary(d->m_pPreview.get());
      // The ratio slider's thumb 2 dragged: the profile follows at once, the ratio is not rounded.
      CDblSlider* slider = &d->m_RatioSlider;
      const CPoint thumb = slider->GetThumbPosition(2);
      const CPoint from(thumb.x + 2, thumb.y);
      const CPoint to(slider->GetTrackRect().left + slider->GetTrackRect().Width() * 613 / 1000, thumb.y);
      QTestMouseMove(slider, from);
      QTestMouseButton(slider, from, 1, true);
      QTestMouseMove(slider, to);
      afterDrag = Summary(d->m_pPreview.get());
      ratio = d->m_dRatio[1];
      QTestMouseButton(slider, to, 1, false);
    });
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(atStart, c.atStart);
    EXPECT_EQ(afterEdit, c.afterEdit);
    EXPECT_NE(afterDrag, afterEdit);
    EXPECT_NE(ratio * 1000.0, std::round(ratio * 1000.0)) << ratio;
    dlg.GetRecord(record);
    EXPECT_TRUE(record.m_bRatio);
    EXPECT_NEAR(record.m_dLow, ratio, 1e-3);  // OK reads the ratio as the edit shows it
  }
}
