// The line correction dialog run as a user runs it: scan-line offsets and slopes corrected to flat, a
// band included and undone, Exclude all handing back the source, and a damaged step list that opens
// with every point included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "ImageControl.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "LineCorrectionDlg.h"
#include "LineCorrectionOperator.h"
#include "Mask.h"
#include "ObliqueSnakes.h"
#include "SurfaceViewWithSnake.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// Every row its own offset and its own slope, on top of a gentle bump in x.
std::unique_ptr<CKXMatrix16> ScannedRows(int nx = 120, int ny = 90) {
  auto s = std::make_unique<CKXMatrix16>(nx, ny);
  // Each row is an exact straight line in x, with offset (y * 37) % 400 and slope 3 * ((y % 5) -
  // 2). Row 1 is 37 - 3x and row 2 is flat at 74, so a line fitted to each row can remove it
  // entirely.
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) s->At(x, y) = (y * 37) % 400 + x * ((y % 5) - 2) * 3;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) s->SetStep(axis, 0.001);
  s->RecomputeZRange();
  return s;
}

LONG Spread(const CKXMatrix16& s) {
  // The surface must hold at least one sample, since both iterators are dereferenced on the next
  // line.
  const auto [lo, hi] = std::minmax_element(s.GetSamples(), s.GetSamples() + s.GetSampleCount());
  return *hi - *lo;
}

class LineCorrectionDialog : public ::testing::Test {
 public:
  void SetUp() override { source = ScannedRows(); }
  // As in the levelling tests, the record borrows the fixture's surface, which must outlive the
  // dialog.
  std::unique_ptr<CLineCorrectionDlg> Make(CLineCorrectionDialogRecord& record) {
    record.m_pInput = source.get();
    auto dlg = std::make_unique<CLineCorrectionDlg>(0, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  static CLineCorrectionDlg* Dlg(CDialog* p) { return static_cast<CLineCorrectionDlg*>(p); }
  static BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> source;
};

}  // namespace

TEST_F(LineCorrectionDialog, RowOffsetsAndSlopesAreCorrectedToFlatAndTheOperatorTakesThePreview) {
  CLineCorrectionDialogRecord record(u"CLineCorrectionDlg");
  auto dlg = Make(record);
  std::vector<std::string> problems;
  LONG spreadLsLine = -1, spreadMean = -1;
  BOOL zoneButtons = TRUE;
  int pictures = 0;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    for (UINT id : {IDC_LC_PICTURE_LINES, IDC_LC_PICTURE_COLUMNS, IDC_LC_PICTURE_LS_LINE, IDC_LC_PICTURE_MEAN,
                    IDC_LC_PICTURE_ZONE}) {
      auto* picture = dynamic_cast<CImageControl*>(p->GetDlgItem(static_cast<int>(id)));
      // A control that is absent, of another class or without a bitmap adds nothing, so only a
      // full set of pictures reaches 5.
      pictures += picture && picture->GetBitmap() ? 1 : 0;
    }
    // Read before any click, so this measures the method the dialog opens with.
    spreadLsLine = Spread(*Dlg(p)->GetResult());
    // Joined with "or" because the expected answer is no: one enabled button is enough to fail the
    // test.
    zoneButtons = Enabled(p, IDC_LVL_INCLUDE) || Enabled(p, IDC_LVL_EXCLUDE_ALL) || Enabled(p, IDC_LVL_UNDO);
  });
  script.Grab(DialogPicture("line-correction-at-rest"));
  script.Click(IDC_LC_MEAN).Do([&](CDialog* p) { spreadMean = Spread(*Dlg(p)->GetResult()); });
  // Goes back to the least-squares line, so the record and preview checked after the run belong to
  // that method and not to the mean.
  script.Click(IDC_LC_LS_LINE).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  for (const std::string& s : problems) ADD_FAILURE() << s;
  EXPECT_FALSE(zoneButtons);
  EXPECT_EQ(pictures, 5) << "bitmaps beside the directions, the methods and the zone choice";
  EXPECT_LE(spreadLsLine, 1);
  // Centring leaves each row's slope.
  EXPECT_GT(spreadMean, 100);

  dlg->GetRecord(record);
  EXPECT_EQ(record.m_nMethod, LINE_CORRECTION_LEVELLING);
  EXPECT_FALSE(record.m_bUseExclusion);
  ASSERT_EQ(record.m_PreviewResults.GetSize(), 1);
  std::unique_ptr<CKXMatrix16> expected;
  // The reference is computed from the source with the mask the dialog handed over, so it must
  // match the preview sample for sample.
  ASSERT_TRUE(CorrectLineDefects(source.get(), expected, 0, 0, record.m_pMask.get(), FALSE, nullptr, CurrentComputationContext()));
  const auto* taken = dynamic_cast<CKXMatrix16*>(record.m_PreviewResults[0]);
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(std::equal(taken->GetSamples(), taken->GetSamples() + taken->GetSampleCount(), expected->GetSamples()));
  // GetRecord moved the preview into the record, so the dialog no longer holds a result. The
  // levelling dialog, by contrast, still has one at this point.
  EXPECT_EQ(dlg->GetResult(), nullptr);
}

TEST_F(LineCorrectionDialog, ABandIsIncludedIntoAnEmptyZoneAndUndoGivesItBack) {
  CLineCorrectionDialogRecord record(u"CLineCorrectionDlg");
  auto dlg = Make(record);
  BOOL allExcluded = FALSE, regionButtons = FALSE;
  INT_PTR includedAfterStep = 0;
  int kindAfterUndo = -1;
  bool excludedAfterUndo = false;
  CDialogScript script;
  // Choosing the band must first empty the zone, so that including a shape adds to nothing rather
  // than to a full surface.
  script.Click(IDC_LC_BAND).Do([&](CDialog* p) {
    allExcluded = Dlg(p)->GetZoneMask()->IsUniform(MASK_NOT_MEASURED);
    regionButtons = Enabled(p, IDC_LVL_INCLUDE) && Enabled(p, IDC_LVL_EXCLUDE);
  });
  // The band is used where the dialog placed it. The test needs only that it covers some points.
  script.Click(IDC_LVL_INCLUDE).Do([&](CDialog* p) {
    includedAfterStep = Dlg(p)->GetZoneMask()->CountValue(MASK_MEASURED);
  });
  script.Grab(DialogPicture("line-correction-band"));
  // Undo must put the removed step's shape back into the view as well as restore the mask. A kind
  // of -1 would mean that no shape is there.
  script.Click(IDC_LVL_UNDO).Do([&](CDialog* p) {
    CSnake* shape = Dlg(p)->GetSourceView()->GetSnake();
    kindAfterUndo = shape ? shape->GetKind() : -1;
    excludedAfterUndo = Dlg(p)->GetZoneMask()->IsUniform(MASK_NOT_MEASURED);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(allExcluded);
  EXPECT_TRUE(regionButtons);
  EXPECT_GT(includedAfterStep, 0);
  EXPECT_EQ(kindAfterUndo, SNAKE_OBLIQUE_BAND);
  EXPECT_TRUE(excludedAfterUndo);
  dlg->GetRecord(record);
  EXPECT_TRUE(record.m_bUseExclusion);
  // The region step is gone, but the step that emptied the zone remains, which is why the mask is
  // all excluded after the undo.
  ASSERT_EQ(record.m_Steps.GetSize(), 1);
  EXPECT_EQ(record.m_Steps[0]->GetMode(), LEVELOP_EXCLUDE_ALL);
}

TEST_F(LineCorrectionDialog, AUserContourStartsFromAnEmptyZoneAndHandsBackTheSourceUncorrected) {
  CLineCorrectionDialogRecord record(u"CLineCorrectionDlg");
  auto dlg = Make(record);
  BOOL regionButtons = TRUE, wholeButtons = FALSE;
  CDialogScript script;
  script.Click(IDC_LVL_USER_CONTOUR).Do([&](CDialog* p) {
    // "Or" here and "and" below make both checks strict: no region button may be enabled, and
    // every whole-zone button must be.
    regionButtons = Enabled(p, IDC_LVL_INCLUDE) || Enabled(p, IDC_LVL_EXCLUDE);
    wholeButtons = Enabled(p, IDC_LVL_INCLUDE_ALL) && Enabled(p, IDC_LVL_EXCLUDE_ALL) && Enabled(p, IDC_LVL_INVERT);
  });
  // OK works here although no point is included, unlike in the levelling dialog. The result is
  // then the unchanged source.
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_FALSE(regionButtons);  // until the free contour has three points
  EXPECT_TRUE(wholeButtons);
  dlg->GetRecord(record);
  ASSERT_EQ(record.m_PreviewResults.GetSize(), 1);
  const auto* taken = dynamic_cast<CKXMatrix16*>(record.m_PreviewResults[0]);
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(std::equal(taken->GetSamples(), taken->GetSamples() + taken->GetSampleCount(), source->GetSamples()));
}

TEST_F(LineCorrectionDialog, AStoredStepWithoutItsShapeOpensWithEveryPointIncluded) {
  CLineCorrectionDialogRecord record(u"CLineCorrectionDlg");
  record.m_bUseExclusion = TRUE;
  const RECT limits{0, 0, 100, 100};
  auto* band = new CObliqueBandSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  band->SetDefaultPoints();
  // The damaged step comes first and an intact one follows, so the test also shows that the list
  // is not replayed in part: the band step alone would not decide the mask.
  record.m_Steps.Add(new CLevelOperation(nullptr, LEVELOP_EXCLUDE));  // its shape lost
  record.m_Steps.Add(new CLevelOperation(band, LEVELOP_INCLUDE));
  auto dlg = Make(record);
  bool allIncluded = false;
  int kind = -1;
  CDialogScript script;
  // Nothing is clicked before this look, so it sees what the dialog made of the stored steps on
  // opening.
  script.Do([&](CDialog* p) {
    allIncluded = Dlg(p)->GetZoneMask() && Dlg(p)->GetZoneMask()->IsUniform(MASK_MEASURED);
    kind = Dlg(p)->GetSourceView()->GetSnake() ? Dlg(p)->GetSourceView()->GetSnake()->GetKind() : -1;
  });
  script.Click(IDCANCEL);
  ASSERT_EQ(RunScripted(*dlg, script), IDCANCEL);
  EXPECT_TRUE(allIncluded);
  // The shape in the view is still the band of the intact step, even though the mask ignores it.
  EXPECT_EQ(kind, SNAKE_OBLIQUE_BAND);
  // Both steps stay in the zone, the damaged one included, so opening the dialog does not alter
  // the stored list.
  EXPECT_EQ(dlg->GetZone().GetStepCount(), 2);
}
