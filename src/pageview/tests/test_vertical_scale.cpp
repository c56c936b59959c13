// One vertical scale for several study frames: the merged type, range mode, unit and bounds, and
// the frames that cannot share one; one image normalisation for the selected study frames.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "KXView.h"
#include "StudyFrameAccess.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

// Allows all four orientations and puts the same bounds in the plain and the absolute pair, so a
// table row states just what differs. A test that needs a forbidden orientation clears the flag on
// the result.
CZAxisDisplayPrefs Scale(int nType, int nRange, const char16_t* unit = u"\u00B5m", double dMin = 0, double dMax = 1,
                         BOOL bAutomatic = TRUE) {
  CZAxisDisplayPrefs z;
  z.m_nDisplayType = nType;
  z.m_nRangeMode = nRange;
  z.m_strUnit = unit;
  z.m_dUserMin = dMin;
  z.m_dUserMax = dMax;
  z.m_dAbsUserMin = dMin;
  z.m_dAbsUserMax = dMax;
  z.m_bAllowHeights = z.m_bAllowDepths = z.m_bAllowCentered = z.m_bAllowAbsolute = TRUE;
  z.m_bAllowAutomatic = bAutomatic;
  z.m_bAbsoluteAvailable = TRUE;
  return z;
}

TEST(VerticalScale, TheMergedScaleTable) {
  // The type most frames have wins, and of two types with one frame each the higher, as 3 over 0.
  // Bounds are the union in the first frame's unit: -3000 to 500 nm is -3 to 0.5 µm, which with -1
  // to 2 µm gives -3 to 2. A range mode of 0 is automatic and 2 the data range, taken when one
  // frame refuses automatic.
  struct Row {
    const char* what;
    std::vector<CZAxisDisplayPrefs> frames;
    int type, range;
    double min, max;
    const char16_t* refusal;
  } rows[] = {
      {"2, 2, 0 give 2", {Scale(2, 1), Scale(2, 1), Scale(0, 1)}, 2, 1, 0, 1, u""},
      {"0 and 3 give 3", {Scale(0, 1), Scale(3, 1)}, 3, 1, 0, 1, u""},
      {"all automatic give automatic", {Scale(0, 0), Scale(0, 0)}, 0, 0, 0, 1, u""},
      {"automatic refused by one gives the data range", {Scale(0, 0), Scale(0, 0, u"\u00B5m", 0, 1, FALSE)}, 0, 2, 0, 1,
       u""},
      {"µm and nm in the first frame's unit", {Scale(0, 1, u"\u00B5m", -1, 2), Scale(0, 1, u"nm", -3000, 500)}, 0, 1, -3,
       2, u""},
      {"another family", {Scale(0, 1, u"\u00B5m"), Scale(0, 1, u"N")}, 0, 0, 0, 0, u"Incompatible units"},
  };
  for (Row& row : rows) {
    // The merge takes pointers, here to the row's own scales, which stay in place while it runs.
    std::vector<CZAxisDisplayPrefs*> frames;
    for (CZAxisDisplayPrefs& f : row.frames) frames.push_back(&f);
    CZAxisDisplayPrefs merged;
    CString refusal;
    const BOOL ok = CKXView::MergeVerticalScales(frames, merged, refusal);
    EXPECT_EQ(refusal, CString(row.refusal)) << row.what;
    // After a refusal there is no merged scale to check, so the numbers of such a row are not
    // compared.
    if (!ok) continue;
    EXPECT_EQ(merged.m_nDisplayType, row.type) << row.what;
    EXPECT_EQ(merged.m_nRangeMode, row.range) << row.what;
    EXPECT_EQ(merged.m_strUnit, row.frames[0].m_strUnit) << row.what;
    EXPECT_NEAR(merged.m_dUserMin, row.min, 1e-9) << row.what;
    EXPECT_NEAR(merged.m_dUserMax, row.max, 1e-9) << row.what;
  }
  // No orientation that every frame allows.
  CZAxisDisplayPrefs a = Scale(0, 1), b = Scale(1, 1);
  // The first scale is left with heights alone and the second with everything but heights, so no
  // orientation is common to both.
  a.m_bAllowDepths = a.m_bAllowCentered = a.m_bAllowAbsolute = FALSE;
  b.m_bAllowHeights = FALSE;
  CZAxisDisplayPrefs merged;
  CString refusal;
  EXPECT_FALSE(CKXView::MergeVerticalScales({&a, &b}, merged, refusal));
  EXPECT_EQ(refusal, CString(u"Incompatible axis orientation"));
}

TEST(VerticalScale, OrderByCountsPutsLargerCountsFirst) {
  // Each pair is a value and its count, and equal counts put the larger value first. Here 2 leads
  // with a count of 2, 0 follows with 1, then 3 comes before 1, both with 0.
  EXPECT_EQ(OrderByCounts({{0, 1}, {1, 0}, {2, 2}, {3, 0}}), (std::vector<int>{2, 0, 3, 1}));
  EXPECT_EQ(OrderByCounts({{0, 1}, {1, 0}, {2, 0}, {3, 1}}), (std::vector<int>{3, 0, 2, 1}));
  EXPECT_EQ(OrderByCounts({{0, 2}, {1, 0}, {2, 0}}), (std::vector<int>{0, 2, 1}));
}

// Study frames as the tests decide; the dialog answers what the test says and records what it got.
class CFakeStudyAccess : public IStudyFrameAccess {
 public:
  BOOL IsStudyFrame(CReserve* r) override { return m_studies.count(r) != 0; }
  CZAxisDisplayPrefs* GetVerticalScale(CReserve*) override { return nullptr; }
  void VerticalScaleChanged(CReserve*) override {}
  BOOL EditVerticalScale(CZAxisDisplayPrefs&, CWnd*) override { return FALSE; }
  // The selection is recorded before the answer is looked at, so a cancelled dialog leaves its
  // entry too. A negative m_nAnswer stands for Cancel and leaves nSelection as it came.
  BOOL ChooseNormalisation(int& nSelection, CWnd*) override {
    m_offered.push_back(nSelection);
    if (m_nAnswer < 0) return FALSE;
    nSelection = m_nAnswer;
    return TRUE;
  }
  void ApplyNormalisation(CReserve* r, int nMode) override { m_applied.emplace_back(r->m_nReserveId, nMode); }
  std::set<CReserve*> m_studies;
  int m_nAnswer = 0;
  std::vector<int> m_offered;
  std::vector<std::pair<int, int>> m_applied;
};

// Of the three selected frames just one meets both conditions: fixedRatio is a study frame that is
// not normalisable, and picture is normalisable but no study frame.
TEST_F(PageViewTest, NormalisationGoesToTheSelectedNormalisableStudyFrames) {
  CFakeStudyAccess access;
  // The fake lives on the stack, so it is unregistered at the end of the test, before it goes out
  // of scope.
  SetStudyFrameAccess(&access);
  CReserve* study = AddFrame(CRect(10, 10, 100, 100));
  CReserve* fixedRatio = AddFrame(CRect(110, 10, 200, 100));
  CReserve* picture = AddFrame(CRect(210, 10, 300, 100));
  study->m_bNormalisable = picture->m_bNormalisable = TRUE;
  access.m_studies = {study, fixedRatio};
  for (CReserve* r : {study, fixedRatio, picture}) m_view->SelectReserve(r, TRUE);
  access.m_nAnswer = 2;
  m_frame->SendMessage(WM_COMMAND, ID_NORMALIZE_IMAGE, 0);
  access.m_nAnswer = -1;  // cancelled: nothing applied
  m_frame->SendMessage(WM_COMMAND, ID_NORMALIZE_IMAGE, 0);
  EXPECT_EQ(access.m_offered, (std::vector<int>{0, 2}));  // the last choice is offered again
  // One entry for two commands, since the second was cancelled. The dialog's choice of 2 reaches
  // the frame as mode 1.
  EXPECT_EQ(access.m_applied, (std::vector<std::pair<int, int>>{{study->m_nReserveId, 1}}));
  SetStudyFrameAccess(nullptr);
}

}  // namespace
