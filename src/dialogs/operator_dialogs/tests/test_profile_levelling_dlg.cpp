// The profile levelling dialog run as a user runs it: a tilted profile levelled by its least-squares
// line over a zone whose contour stays after each step, through two bars, by the minimum zone (refused
// with non-measured points), and a series of profiles levelled member by member.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LevellingOperator.h"
#include "Mask.h"
#include "ProfileLevellingDlg.h"
#include "ProfileView.h"
#include "afxres.h"
#include "resource.h"

namespace {

// z = slope x plus a small periodic roughness.
std::unique_ptr<CKXMatrix16> TiltedProfile(int slope, int n = 400) {
  // The roughness is +30 for ten points and -30 for the next ten, so 400 points hold 20 whole
  // periods. With slope 7 the heights run from 30 at x = 0 to 7 x 399 - 30 = 2763 at the end.
  auto p = std::make_unique<CKXMatrix16>(n, 1);
  for (int x = 0; x < n; ++x) p->At(x, 0) = slope * x + ((x % 20) < 10 ? 30 : -30);
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) p->SetStep(axis, 0.001);
  p->RecomputeZRange();
  return p;
}

// The least-squares slope of a profile's samples, in Z steps per point.
double Slope(const CKXMatrix16& p) {
  // Solves the normal equations of a straight line from four running sums. At least two points are
  // needed, since with one the divisor is 0. The products are formed in double, which keeps them
  // clear of int overflow.
  const int n = p.GetNx();
  double sx = 0, sz = 0, sxx = 0, sxz = 0;
  for (int x = 0; x < n; ++x) {
    sx += x, sz += p.At(x, 0), sxx += double(x) * x, sxz += double(x) * p.At(x, 0);
  }
  return (n * sxz - sx * sz) / (n * sxx - sx * sx);
}

class ProfileLevellingDialog : public ::testing::Test {
 public:
  // An unchecked cast, valid because the scripts of this fixture run on a C2DLevellingDlg.
  static C2DLevellingDlg* Dlg(CDialog* p) { return static_cast<C2DLevellingDlg*>(p); }
  static BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
  view_test::CDocumentPalettes palettes;
};

}  // namespace

TEST_F(ProfileLevellingDialog, EachMethodRemovesTheSlope) {
  struct Case {
    const char* name;
    UINT radio;
    int method;
  };
  for (const Case& c : {Case{"least squares", IDC_PLV_LEAST_SQUARES, LEVELLING_LEAST_SQUARES},
                        Case{"minimum zone", IDC_PLV_MINIMUM_ZONE, LEVELLING_MINIMUM_ZONE},
                        Case{"two bars", IDC_PLV_TWO_BARS, LEVELLING_TWO_BARS}}) {
    SCOPED_TRACE(c.name);
    auto profile = TiltedProfile(7);
    CLevellingDialogRecord record(u"C2DLevellingDlg");
    record.m_pInput = profile.get();
    C2DLevellingDlg dlg(0, nullptr, nullptr);
    dlg.SetRecord(record);
    // An impossible slope to start from: if the result is null or is not a single profile, the
    // dynamic_cast gives null, the value stays and the test fails.
    double slope = 1e9;
    INT_PTR included = -1;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Click(c.radio).Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      const auto* r = dynamic_cast<const CKXMatrix16*>(Dlg(p)->GetResult());
      if (r) slope = Slope(*r);
      included = Dlg(p)->GetZoneMask()->CountValue(MASK_MEASURED);
    });
    // The picture's name is chosen from the method's number, 2 and 1, while the checks below
    // compare with the named constants, so a renumbering has to be carried over here.
    script.Grab(DialogPicture(std::string("profile-levelling-") + (c.method == 2 ? "two-bars" : c.method == 1 ? "minimum-zone" : "least-squares")));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    for (const std::string& s : problems) ADD_FAILURE() << s;
    // The limit is not 0, because the roughness itself has a small least-squares slope: taking off
    // exactly 7 per point would leave about -0.011. The minimum zone and the bars do not minimise
    // squares, so they need this margin.
    EXPECT_LT(std::abs(slope), 0.05);
    // The bars leave only the points under them in use.
    if (c.method == LEVELLING_TWO_BARS) {
      EXPECT_GT(included, 40);
      EXPECT_LT(included, 200);
    } else {
      EXPECT_EQ(included, 400);
    }
    dlg.GetRecord(record);
    EXPECT_EQ(record.m_nMethod, c.method);
    // Both bars must come back for the two-bar method; for the others at least one of the pointers
    // must be null.
    EXPECT_EQ(record.m_pBars[0] != nullptr && record.m_pBars[1] != nullptr, c.method == LEVELLING_TWO_BARS);
  }
}

TEST_F(ProfileLevellingDialog, TheContourStaysAfterAStepAndUndoTakesTheStepBack) {
  auto profile = TiltedProfile(3);
  CLevellingDialogRecord record(u"C2DLevellingDlg");
  record.m_pInput = profile.get();
  C2DLevellingDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  bool contourKept = false, undoOn = false, allBack = false;
  INT_PTR excluded = 0;
  CDialogScript script;
  script.Click(IDC_LVL_EXCLUDE).Do([&](CDialog* p) {
    contourKept = Dlg(p)->GetSourceView()->GetSnake(0) != nullptr;
    excluded = Dlg(p)->GetZoneMask()->CountValue(MASK_NOT_MEASURED);
    undoOn = Enabled(p, IDC_LVL_UNDO);
  });
  // After the undo the mask must be measured throughout again, so a partly restored zone fails
  // too.
  script.Click(IDC_LVL_UNDO).Do([&](CDialog* p) { allBack = Dlg(p)->GetZoneMask()->IsUniform(MASK_MEASURED); });
  // Excludes once more after the undo. The record must then hold one step; a step left behind by
  // the undo would make it two.
  script.Click(IDC_LVL_EXCLUDE).Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_TRUE(contourKept);
  // Half of 400 points is about 200, so 100 leaves room for where the contour's edges fall.
  EXPECT_GT(excluded, 100);  // the default contour spans the middle half
  EXPECT_TRUE(undoOn);
  EXPECT_TRUE(allBack);
  dlg.GetRecord(record);
  ASSERT_EQ(record.m_Steps.GetSize(), 1);
  EXPECT_EQ(record.m_Steps[0]->GetMode(), LEVELOP_EXCLUDE);
}

TEST_F(ProfileLevellingDialog, TheMinimumZoneIsRefusedWithNonMeasuredPoints) {
  auto profile = TiltedProfile(5);
  // The mask has to exist before GetMask is used. It is filled as measured first, so point 10 is
  // the single hole.
  ASSERT_TRUE(profile->NewMask());
  profile->GetMask()->Fill(MASK_MEASURED);
  profile->GetMask()->Cell(10, 0) = MASK_NOT_MEASURED;
  CLevellingDialogRecord record(u"C2DLevellingDlg");
  record.m_pInput = profile.get();
  // Stores the very method that the hole rules out: the dialog must then open with least squares
  // selected instead.
  record.m_nMethod = LEVELLING_MINIMUM_ZONE;
  C2DLevellingDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  // Both start at the opposite of what is expected, so they must really be read from the dialog.
  BOOL minimumZone = TRUE, leastSquares = FALSE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    minimumZone = Enabled(p, IDC_PLV_MINIMUM_ZONE);
    leastSquares = p->IsDlgButtonChecked(IDC_PLV_LEAST_SQUARES);
  });
  script.Click(IDCANCEL);
  ASSERT_EQ(RunScripted(dlg, script), IDCANCEL);
  EXPECT_FALSE(minimumZone);
  EXPECT_TRUE(leastSquares);
}

TEST_F(ProfileLevellingDialog, ASeriesIsLevelledMemberByMember) {
  auto series = std::make_unique<CKXMatrix16Series>(3);
  // The members have slopes 2, 6 and 10, so one line taken off the whole series could not level
  // them. release() gives up the unique_ptr's ownership as the raw pointer is passed on.
  for (int k = 0; k < 3; ++k) series->SetMember(k, TiltedProfile(2 + 4 * k).release());
  // The reference member and the range are worked out from the members, so all three must be in
  // place first.
  series->UpdateReferenceMember();
  series->RecomputeZRange();
  CLevellingDialogRecord record(u"C2DLevellingDlg");
  record.m_pInput = series.get();
  C2DLevellingDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  std::vector<double> slopes;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    const auto* r = dynamic_cast<const CKXMatrix16Series*>(Dlg(p)->GetResult());
    // With a null result the loop does not start, slopes stays empty and the size check below
    // reports it.
    for (int k = 0; r && k < 3; ++k) slopes.push_back(Slope(*r->GetMember(k)));
  });
  script.Grab(DialogPicture("profile-levelling-series")).Click(IDCANCEL);
  ASSERT_EQ(RunScripted(dlg, script), IDCANCEL);
  ASSERT_EQ(slopes.size(), 3u);
  for (double s : slopes) EXPECT_LT(std::abs(s), 0.05);
}
