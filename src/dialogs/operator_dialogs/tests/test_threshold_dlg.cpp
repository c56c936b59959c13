// The surface thresholding dialog run as a user runs it: the depths, percentages and ratios stay
// coupled on a surface whose bearing curve is a straight line, the ratio slider moves in whole tenths
// of a percent and the depth slider does not, an edit past the other threshold is refused and restored,
// and the band between the thresholds takes the view's first palette.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "DIB.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXPalette.h"
#include "MessageBoxes.h"
#include "TestInput.h"
#include "ThresholdDlg.h"
#include "ThresholdingOperator.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace {

// Heights 0 to 1000 along X on 8 rows: the Z extent is 10 of the Z unit and the bearing curve a
// straight line.
std::unique_ptr<CKXMatrix16> MakeThresholdRamp() {
  // The tests fill a record with two thresholds, open the dialog on it and let a script type, drag
  // and look before OK closes it. The dialog's arrays hold the high threshold at index 0 and the
  // low one at index 1, each as a depth in the Z unit, a percentage of the extent and a ratio in
  // tenths of a percent. On the ramp built here the three are multiples of each other: 37 % is a
  // depth of 3.7 and a ratio near 370. Values of the open dialog are copied out by the script and
  // checked after it has closed.
  auto s = std::make_unique<CKXMatrix16>(101, 8);
  // The rows are alike, so each of the 101 heights occurs eight times and the bearing curve falls
  // evenly.
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 101; ++i) s->At(i, j) = i * 10;
  s->SetStep(AXIS_Z, 10.0);
  s->RecomputeZRange();
  return s;
}

CString ItemText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

// The table comes as an array the caller has to free, which the unique_ptr does. Without a table
// the result is 0xFFFFFFFF, which no RGB value equals because its top byte is 0. The index k must
// lie inside the table.
COLORREF TableEntry(const CDIB* dib, int k) {
  std::unique_ptr<RGBQUAD[]> t(dib->GetColorTable());
  return t ? RGB(t[k].rgbRed, t[k].rgbGreen, t[k].rgbBlue) : 0xFFFFFFFF;
}

// Asks for a single colour, the one at index 0 of a band of n entries. The length matters, since
// the palette is spread over it.
COLORREF BandStart(const CKXPalette* palette, int n) {
  COLORREF c = 0;
  palette->GetColours(n, &c, 1, 0);
  return c;
}

class ThresholdDialog : public ::testing::Test {
 public:
  // With bRatio the thresholds are tenths of a percent, otherwise depths. The record belongs to
  // the fixture so that a test can have the dialog write into it after closing; a second call
  // replaces it. The source is only pointed to and must outlive the dialog.
  std::unique_ptr<CThresholdDlg> Make(CKXMatrix16* source, BOOL bRatio, double dHigh, double dLow) {
    record = std::make_unique<CThresholdDialogRecord>(u"CThresholdDlg");
    record->m_pInput = source;
    record->m_bRatio = bRatio;
    record->m_dHigh = dHigh;
    record->m_dLow = dLow;
    auto dlg = std::make_unique<CThresholdDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  // Members are built in this order and destroyed in reverse, so the application object is there
  // before the palettes and after them.
  CWinApp app{u"thresholding"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CThresholdDialogRecord> record;
};

}  // namespace

TEST_F(ThresholdDialog, StoredRatiosOpenCoupledWithTheBandColoured) {
  auto ramp = MakeThresholdRamp();
  auto dlg = Make(ramp.get(), TRUE, 5.0, 995.0);  // 0.5 % and 99.5 %
  CString edits[4];
  // Each flag starts as the opposite of what is expected, so a look that never ran shows up.
  bool byRatioShown = false, byDepthShown = true, focusInRatio = false;
  std::vector<std::string> problems;
  COLORREF below = 0, band = 0, above = 0;
  int c = 0, h = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CThresholdDlg*>(p);
    const UINT ids[4] = {IDC_THRESHOLD_HIGH_DEPTH, IDC_THRESHOLD_LOW_DEPTH, IDC_THRESHOLD_HIGH_RATIO,
                         IDC_THRESHOLD_LOW_RATIO};
    for (int k = 0; k < 4; ++k) edits[k] = ItemText(d, ids[k]);
    byRatioShown = d->GetDlgItem(IDC_THRESHOLD_BY_RATIO_LABEL)->IsWindowVisible();
    byDepthShown = d->GetDlgItem(IDC_THRESHOLD_BY_DEPTH_LABEL)->IsWindowVisible();
    // The focus moves once the dialog shows.
    focusInRatio = QTestPumpUntil([d] { return CWnd::GetFocus() == d->GetDlgItem(IDC_THRESHOLD_HIGH_RATIO); }, 2000);
    problems = DialogLooksProblems(d);
    // The table runs from deep to high, so the low threshold gives the start of the band and the
    // high one its end. At 99.5 % and 0.5 % these are 0.5 * 2.49 = 1.245, cut to 1, and 99.5 *
    // 2.49 = 247.755, cut to 247.
    c = static_cast<int>((100.0 - d->m_dPercent[1]) * 2.49);
    h = static_cast<int>((100.0 - d->m_dPercent[0]) * 2.49);
    // The image is read while the dialog is open, after the thresholds have coloured it.
    CDIB* image = d->m_SurfaceView.GetImage();
    below = TableEntry(image, 0);
    band = TableEntry(image, c);
    above = TableEntry(image, h);
  });
  script.Grab(DialogPicture("thresholding-at-rest"));
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ(edits[2], CString(u"0.5"));
  EXPECT_EQ(edits[3], CString(u"99.5"));
  // The straight curve: the depths are the ratios' fractions of the extent, within one class.
  EXPECT_NEAR(dlg->m_dDepth[0], 0.05, 0.1);
  // The tolerance is one step of the ramp: 10 heights out of 1000 on an extent of 10 make 0.1.
  EXPECT_NEAR(dlg->m_dDepth[1], 9.95, 0.1);
  EXPECT_TRUE(byRatioShown);
  EXPECT_FALSE(byDepthShown);
  EXPECT_TRUE(focusInRatio);
  const CKXPalette* pseudo = palettes.m_list[0];
  const CKXPalette* photo = palettes.m_list[1];
  // Each of the three bands starts its palette afresh over its own length. With c = 1 and h = 247
  // the lengths are 1, 246 and 3, together 250.
  EXPECT_EQ(below, BandStart(photo, c));
  EXPECT_EQ(band, BandStart(pseudo, h - c));
  EXPECT_EQ(above, BandStart(photo, 250 - h));
  dlg->GetRecord(*record);
  EXPECT_TRUE(record->m_bRatio);
  // The ratios come back exactly as stored, although the depths were derived from them: an
  // untouched dialog does not move its thresholds.
  EXPECT_DOUBLE_EQ(record->m_dHigh, 5.0);
  EXPECT_DOUBLE_EQ(record->m_dLow, 995.0);
  EXPECT_FALSE(record->m_bNonMeasured);
}

TEST_F(ThresholdDialog, TheRatioSliderGivesWholeTenthsAndTheDepthSliderDoesNot) {
  struct Case {
    const char* name;
    bool ratioSlider;
    bool byRatio;
  };
  for (const Case& c : {Case{"ratio slider", true, true}, Case{"depth slider", false, false}}) {
    SCOPED_TRACE(c.name);
    auto ramp = MakeThresholdRamp();
    // Opened by depth, at 20 % and 80 % of the extent, so the ratio slider also has to switch the
    // mode.
    auto dlg = Make(ramp.get(), FALSE, 2.0, 8.0);
    double ratio = -1, percent = -1, depth = -1;
    int selected = -1;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CThresholdDlg*>(p);
      CDblSlider* slider = c.ratioSlider ? static_cast<CDblSlider*>(&d->m_RatioSlider)
                                         : static_cast<CDblSlider*>(&d->m_DepthSlider);
      const CRect track = slider->GetTrackRect();
      // Thumb 1 carries the high threshold, which is why index 0 is read after the drag.
      const CPoint thumb = slider->GetThumbPosition(1);
      // Thumb 1 hangs above (vertical) or left of (horizontal) its point.
      const CPoint from = c.ratioSlider ? CPoint(thumb.x - 2, thumb.y) : CPoint(thumb.x, thumb.y - 2);
      // The target lies at 37 % of the track, short of the low threshold at 80 %, so the other
      // thumb does not limit the drag.
      const CPoint to = c.ratioSlider ? CPoint(track.left + track.Width() * 37 / 100 + 1, thumb.y)
                                      : CPoint(thumb.x, track.top + track.Height() * 37 / 100 + 1);
      QTestMouseMove(slider, from);
      QTestMouseButton(slider, from, 1, true);
      QTestMouseMove(slider, to);
      QTestMouseButton(slider, to, 1, false);
      ratio = d->m_dRatio[0];
      percent = d->m_dPercent[0];
      depth = d->m_dDepth[0];
      selected = d->m_bSelectedByRatio;
    });
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    // Pixels set how closely the drag can hit 37 %. The checks that follow start from the
    // percentage actually reached, so the coupling of the depth can be held to 1e-9.
    EXPECT_NEAR(percent, 37.0, 1.5);
    EXPECT_NEAR(depth, percent / 10.0, 1e-9);
    EXPECT_NEAR(ratio, 10.0 * percent, 10.0);
    // A whole number here is a whole tenth of a percent. The comparison works both ways: the depth
    // slider must yield a ratio with a fraction.
    EXPECT_EQ(ratio == std::round(ratio), c.ratioSlider) << ratio;
    EXPECT_EQ(selected, c.byRatio ? 1 : 0);
  }
}

TEST_F(ThresholdDialog, AnEditPastTheOtherThresholdIsRefusedAndRestored) {
  struct Case {
    const char* name;
    UINT edit;
    const char16_t* typed;
    const char* box;  // empty: accepted
    const char* shown;
    int selected;
  };
  // The bounds follow the other threshold: the high depth may go from 0 to the low one at 8, the
  // low depth from the high one at 2 to the extent of 10. A refused entry must show the old value
  // again, an accepted one stays as typed.
  const Case cases[] = {
      {"high depth past the low", IDC_THRESHOLD_HIGH_DEPTH, u"9", "Please enter a number between 0 and 8.", "2", 0},
      {"low depth past the extent", IDC_THRESHOLD_LOW_DEPTH, u"11", "Please enter a number between 2 and 10.", "8",
       0},
      {"high ratio", IDC_THRESHOLD_HIGH_RATIO, u"30", "", "30", 1},
      {"low depth", IDC_THRESHOLD_LOW_DEPTH, u"7", "", "7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ramp = MakeThresholdRamp();
    auto dlg = Make(ramp.get(), FALSE, 2.0, 8.0);
    CMessageBoxRecorder boxes;
    CString shown;
    int selected = -1;
    double depth = -1;
    CDialogScript script;
    // The value is checked when the edit is left, so typing alone would not bring up the box.
    script.Type(c.edit, c.typed).Leave(c.edit);
    script.Do([&](CDialog* p) {
      shown = ItemText(p, c.edit);
      selected = static_cast<CThresholdDlg*>(p)->m_bSelectedByRatio;
      depth = static_cast<CThresholdDlg*>(p)->m_dDepth[0];
    });
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK);
    // No box at all reads as an empty string, which is what the accepted cases expect.
    EXPECT_EQ(boxes.m_boxes.empty() ? std::string() : boxes.m_boxes[0].strText.ToUtf8(), c.box);
    EXPECT_EQ(shown, CString(c.shown));
    // Editing a ratio switches the dialog to thresholds by ratio; editing a depth, refused or not,
    // leaves it by depth.
    EXPECT_EQ(selected, c.selected);
    if (c.edit == IDC_THRESHOLD_HIGH_RATIO) {
      EXPECT_NEAR(depth, 3.0, 0.1);  // 30 % of the straight curve
    }
  }
}

// All heights are 300, so the extent is 0 and a division by it would give infinity or NaN. Depths
// and percentages must be exactly 0, while the ratios only have to be finite.
TEST_F(ThresholdDialog, AFlatSurfaceOpensWithEveryDepthAtZero) {
  auto flat = std::make_unique<CKXMatrix16>(20, 20);
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) flat->At(i, j) = 300;
  flat->RecomputeZRange();
  auto dlg = Make(flat.get(), TRUE, 5.0, 995.0);
  CDialogScript script;
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(dlg->m_dDepth[i], 0.0);
    EXPECT_EQ(dlg->m_dPercent[i], 0.0);
    EXPECT_TRUE(std::isfinite(dlg->m_dRatio[i]));
  }
}
