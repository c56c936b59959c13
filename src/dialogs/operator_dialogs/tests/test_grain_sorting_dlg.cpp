// The grain sorting dialog run as a user runs it: grains reaching the threshold go above (equal
// included), a new criterion puts the threshold in the middle of its range, the slider follows
// typed thresholds, OK needs a wanted image, STOP while measuring closes the dialog with 3, and the
// dialog that was the active operator dialog before is active again once it closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BinaryImageOperators.h"
#include "BinaryMatrix.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "GrainSortingDlg.h"
#include "NumbersPrefs.h"
#include "ProxyBarGraph.h"
#include "TestInput.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Squares of 2, 3, 4 and 5 points a side (areas 4, 9, 16 and 25 square steps) on one row, steps of
// 1 µm.
std::unique_ptr<CBinaryMatrix> FourSquares() {
  // The last square covers columns 13 to 17 and rows 2 to 6, so in a 26 by 9 image no square
  // touches the border.
  auto image = std::make_unique<CBinaryMatrix>(26, 9);
  for (size_t i = 0; i < image->GetSampleCount(); ++i) image->GetSamples()[i] = 0;
  int x0 = 1;
  for (int side = 2; side <= 5; ++side) {
    for (int y = 2; y < 2 + side; ++y)
      for (int x = x0; x < x0 + side; ++x) image->At(x, y) = BINARY_SET;
    // The extra 1 leaves an empty column between neighbours, so the squares start at x = 1, 4, 8
    // and 13 and stay four separate grains.
    x0 += side + 1;
  }
  // With steps of 1, a grain's area equals its number of points, so the tests can compare point
  // counts with area thresholds directly. The four squares add up to 54 points.
  image->SetStep(AXIS_X, 1.0);
  image->SetStep(AXIS_Y, 1.0);
  image->SetZRange(BINARY_SET, 0);
  return image;
}

// Counts the points that are not 0. A missing image gives -1, which keeps it apart from an image
// that exists but holds no grain, whose count is 0.
int SortSetPoints(const CBinaryMatrix* image) {
  if (!image) return -1;
  int n = 0;
  for (size_t i = 0; i < image->GetSampleCount(); ++i) n += image->GetSamples()[i] != 0;
  return n;
}

CString SortText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

// A progress window whose STOP was pressed.
class CGrainStoppedBarGraph : public IBarGraph {
 public:
  // Levels are counted so that a test can check that none is left pushed once the dialog has
  // closed.
  void PushLevel() override { ++m_nDepth; }
  void PopLevel() override { --m_nDepth; }
  void Reset() override { m_nDepth = 0, ++m_nResets; }
  void SetStage(double, double) override {}
  // Returning 0 is the answer that asks the caller to stop. It does not depend on the arguments,
  // so the very first progress report already stops the work.
  int SetProgress(double, double) override { return 0; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return FALSE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  UINT GetResetCount() const override { return m_nResets; }
  int m_nDepth = 0;
  UINT m_nResets = 0;
};

// Make fills a new record and gives it to a dialog that has not been run yet. The record stays in
// the fixture so that a test can read the results back into it after OK. The source image belongs
// to the test, which declares it before the dialog so that it is destroyed after it.
class GrainSortingDialog : public ::testing::Test {
 public:
  std::unique_ptr<CGrainSortingDlg> Make(CBinaryMatrix* source, int nCriterion, double dThreshold,
                                         BOOL bAbove = TRUE, BOOL bBelow = TRUE, BOOL bLocked = FALSE) {
    record = std::make_unique<CGrainSortingDialogRecord>(u"CGrainSortingDlg");
    record->m_pInput = source;
    record->m_nCriterionIndex = nCriterion;
    record->m_dThreshold = dThreshold;
    record->m_bAboveImage = bAbove, record->m_bBelowImage = bBelow;
    record->m_bReadOnly = bLocked;
    auto dlg = std::make_unique<CGrainSortingDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  // The application and the palettes come first among the members, so they are built before any
  // record or dialog and destroyed last.
  CWinApp app{u"grain-sorting"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CGrainSortingDialogRecord> record;
};

// What one moment of the dialog looks like. The counts start at -1, a value no real split gives,
// so a script step that did not run fails the comparisons.
struct TSplit {
  int nAbove = -1, nBelow = -1;  // set points
  LONG nAboveGrains = -1, nBelowGrains = -1;
  int nSlider = -1;
  CString strThreshold;
};

// Must be called from a script step, while the controls exist. The highest Z of each split image
// is read as its number of grains: with a threshold of 9 the image above gives 3 and the image
// below gives 1.
TSplit SortSeen(CDialog* p) {
  auto* d = static_cast<CGrainSortingDlg*>(p);
  TSplit s;
  s.nAbove = SortSetPoints(d->m_pAbove.get()), s.nBelow = SortSetPoints(d->m_pBelow.get());
  s.nAboveGrains = d->m_pAbove ? d->m_pAbove->GetZMax() : -1;
  s.nBelowGrains = d->m_pBelow ? d->m_pBelow->GetZMax() : -1;
  s.nSlider = d->m_Slider.GetPos();
  s.strThreshold = SortText(p, IDC_SORT_THRESHOLD);
  return s;
}

}  // namespace

TEST_F(GrainSortingDialog, GrainsReachingTheThresholdGoAboveAndTheSliderFollowsTheThreshold) {
  struct Case {
    const char* name;
    double dStored;       // the operator's threshold
    const char16_t* pszTyped;  // then typed, or null
    int nAbove, nBelow, nAboveGrains, nBelowGrains, nSlider;
  };
  const Case cases[] = {
      // Area 9 reaches 9: it goes above with 16 and 25.
      {"equal goes above", 9.0, nullptr, 9 + 16 + 25, 4, 3, 1, 238},
      {"range minimum", 4.0, nullptr, 54, 0, 4, 0, 0},
      // A stored threshold outside the range starts at the minimum.
      {"stored above the range", 1000.0, nullptr, 54, 0, 4, 0, 0},
      // A typed one outside the range is kept: the slider stops at its end.
      {"typed above the range", 9.0, u"26", 0, 54, 0, 4, 1000},
      {"typed", 4.0, u"17", 25, 29, 1, 3, 619},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = FourSquares();
    auto dlg = Make(image.get(), 0, c.dStored);
    TSplit seen;
    CString unit, minimum, maximum;
    CDialogScript script;
    // The edit is left after typing, so the split is looked at once the typed text has been taken.
    if (c.pszTyped) script.Type(IDC_SORT_THRESHOLD, c.pszTyped).Leave(IDC_SORT_THRESHOLD);
    script.Do([&](CDialog* p) {
      seen = SortSeen(p);
      unit = SortText(p, IDC_SORT_UNIT), minimum = SortText(p, IDC_SORT_MINIMUM), maximum = SortText(p, IDC_SORT_MAXIMUM);
    });
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    EXPECT_EQ(seen.nAbove, c.nAbove);
    EXPECT_EQ(seen.nBelow, c.nBelow);
    EXPECT_EQ(seen.nAboveGrains, c.nAboveGrains);
    EXPECT_EQ(seen.nBelowGrains, c.nBelowGrains);
    EXPECT_EQ(seen.nSlider, c.nSlider);
    EXPECT_EQ(unit, CString(u"µm2"));
    EXPECT_EQ(minimum, CString(u"4 µm2"));
    EXPECT_EQ(maximum, CString(u"25 µm2"));
    dlg->GetRecord(*record);
    // The size is asserted first because the next line indexes the array. The image above comes
    // first; if the entry were not a binary image, the cast would give null and the count -1.
    ASSERT_EQ(record->m_PreviewResults.GetSize(), 2);
    EXPECT_EQ(SortSetPoints(dynamic_cast<CBinaryMatrix*>(record->m_PreviewResults[0])), c.nAbove);
  }
}

TEST_F(GrainSortingDialog, ANewCriterionPutsTheThresholdInTheMiddleOfItsRange) {
  auto image = FourSquares();
  auto dlg = Make(image.get(), 0, 9.0);
  TSplit perimeter, compacity;
  CString unit;
  std::vector<std::string> problems;
  CDialogScript script;
  // The dialog opens on the area, criterion 0, so each of the two clicks is a real change of
  // criterion.
  script.Click(IDC_SORT_PERIMETER);
  script.Do([&](CDialog* p) {
    perimeter = SortSeen(p);
    problems = DialogLooksProblems(p);
  });
  script.Grab(DialogPicture("grain-sorting-perimeter"));
  script.Click(IDC_SORT_COMPACITY);
  script.Do([&](CDialog* p) {
    compacity = SortSeen(p);
    unit = SortText(p, IDC_SORT_UNIT);
  });
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
  // The dialog object outlives its window, so its members can still be read after the run.
  EXPECT_EQ(dlg->m_nCriterion, 10);
  // The middle as the edit shows it: the slider stands at or next to its middle.
  EXPECT_NEAR(perimeter.nSlider, 500, 5);
  EXPECT_NEAR(compacity.nSlider, 500, 5);
  // Index 1 holds the range of the perimeter. The expected text goes through the same number
  // formatting as the edit, so the comparison does not depend on the number of decimals shown.
  const double middle = (dlg->m_adMinimum[1] + dlg->m_adMaximum[1]) / 2.0;
  EXPECT_EQ(perimeter.strThreshold, FormatNumberWithPrefs(middle));
  EXPECT_GT(perimeter.nAbove, 0);
  EXPECT_GT(perimeter.nBelow, 0);
  EXPECT_EQ(unit, CString());
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(GrainSortingDialog, OkNeedsAWantedImageAndLockedChoicesCannotChange) {
  struct Case {
    const char* name;
    BOOL bAbove, bBelow, bLocked;
    BOOL bOk, bChoices;
  };
  const Case cases[] = {{"above", TRUE, FALSE, FALSE, TRUE, TRUE},
                        {"neither", FALSE, FALSE, FALSE, FALSE, TRUE},
                        {"locked", FALSE, TRUE, TRUE, TRUE, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = FourSquares();
    auto dlg = Make(image.get(), 0, 9.0, c.bAbove, c.bBelow, c.bLocked);
    // Starting at -1, neither TRUE nor FALSE, makes a step that did not run show up as a failure.
    BOOL ok = -1, choices = -1, okAfterClick = -1;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      ok = p->GetDlgItem(IDOK)->IsWindowEnabled();
      choices = p->GetDlgItem(IDC_SORT_ABOVE)->IsWindowEnabled();
    });
    // With locked choices the box is disabled, so there is nothing to click and no second state to
    // check.
    if (!c.bLocked) {
      script.Click(IDC_SORT_BELOW);
      script.Do([&](CDialog* p) { okAfterClick = p->GetDlgItem(IDOK)->IsWindowEnabled(); });
    }
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(ok, c.bOk);
    EXPECT_EQ(choices, c.bChoices);
    // The click toggles the image below, so OK must be enabled when the image above is wanted or
    // the one below was not wanted before. For "neither" that is FALSE || TRUE, so OK becomes
    // available.
    if (!c.bLocked) EXPECT_EQ(okAfterClick, c.bAbove || !c.bBelow);
  }
}

TEST_F(GrainSortingDialog, StopWhileMeasuringEndsWithThreeAndThePreviousActiveDialogIsBack) {
  auto image = FourSquares();
  auto dlg = Make(image.get(), 0, 9.0);
  CGrainStoppedBarGraph stopped;
  IBarGraph* previous = SetCurrentBarGraph(&stopped);
  // The handle is only a marker for a dialog that was active before; no window stands behind it.
  const HWND before = SetActiveOperatorDialog(reinterpret_cast<HWND>(0x5150));
  CDialogScript script;
  // If the dialog stayed open, this click would end it with IDOK, so a result of 3 shows that it
  // closed by itself.
  script.Click(IDOK);
  const INT_PTR nResult = RunScripted(*dlg, script);
  // Setting the old value back also returns the handle that was active after the run. Both globals
  // are restored before the checks, and the bar graph must be, since it is a local object.
  const HWND after = SetActiveOperatorDialog(before);
  SetCurrentBarGraph(previous);
  EXPECT_EQ(nResult, 3);
  EXPECT_EQ(after, reinterpret_cast<HWND>(0x5150));
  EXPECT_EQ(stopped.m_nDepth, 0);
}

TEST(GrainSlider, PositionsAndThresholdsOfARange) {
  struct Case {
    double t, m, M;
    int p;
  };
  // A range of no width, 5 to 5, gives 0 instead of dividing by zero. The function itself does not
  // clamp: -1 in 0 to 10 gives -100.
  const Case cases[] = {{9, 4, 25, 238}, {4, 4, 25, 0}, {25, 4, 25, 1000}, {5, 5, 5, 0}, {-1, 0, 10, -100}};
  for (const Case& c : cases) EXPECT_EQ(GrainSliderPosition(c.t, c.m, c.M), c.p) << c.t;
  // Half of the slider gives 4 + 0.5 * 21 = 14.5.
  EXPECT_DOUBLE_EQ(GrainSliderThreshold(500, 4, 25), 14.5);
}

TEST_F(GrainSortingDialog, ASplitStoppedLeavesBothViewsEmptyAndOkOffUntilASplitSucceeds) {
  auto image = FourSquares();
  auto dlg = Make(image.get(), 0, 9.0);
  CGrainStoppedBarGraph stopped;
  BOOL okStopped = -1, okAgain = -1;
  bool emptyStopped = false;
  TSplit again;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CGrainSortingDlg*>(p);
    // The stopped bar graph is in place only around this click, so the measuring at opening runs
    // to its end and the split that follows the click is the one stopped.
    IBarGraph* previous = SetCurrentBarGraph(&stopped);
    QTestClick(p->GetDlgItem(IDC_SORT_PERIMETER));
    SetCurrentBarGraph(previous);
    emptyStopped = !d->m_pAbove && !d->m_pBelow && !d->m_AboveView.m_pStudiable && !d->m_BelowView.m_pStudiable;
    okStopped = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  script.Click(IDC_SORT_AREA);
  script.Do([&](CDialog* p) {
    again = SortSeen(p);
    okAgain = p->GetDlgItem(IDOK)->IsWindowEnabled();
  });
  script.Click(IDCANCEL);
  RunScripted(*dlg, script);
  EXPECT_TRUE(emptyStopped);
  EXPECT_FALSE(okStopped);
  EXPECT_TRUE(okAgain);
  // The sum holds wherever the threshold stands, and missing images would give -2.
  EXPECT_EQ(again.nAbove + again.nBelow, 54);
}
