// The profile retouch dialog run as a user runs it: all the non-measured points or the inside of the
// contour, the options the scope forces, the contour kept across a visit to the other scope, the steps
// replaying to the working profile, and the stored choices.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RetouchProfileDlg.h"
#include "TestInput.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"

namespace retouch_profile_test {

constexpr const WCHAR* kSection = u"Dialogs\\RetouchProfile";

// A slope with a spike in the middle and a run of non-measured points; X steps of dStep µm.
std::unique_ptr<CKXMatrix16> SpikeAndHole(double dStep = 1.0) {
  auto m = std::make_unique<CKXMatrix16>(200, 1);
  for (int x = 0; x < 200; ++x) m->At(x, 0) = 5 * x;
  // These ten points leave the slope, which runs from 475 to 520 here, and jump to 3000, a defect
  // that a fill has to change.
  for (int x = 95; x < 105; ++x) m->At(x, 0) = 3000;
  for (int axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, axis == AXIS_X ? dStep : 1.0);
  m->NewMask();
  m->GetMask()->Fill(MASK_MEASURED);
  // Only the mask marks these ten points. The samples under it keep their slope values, 750 to
  // 795.
  for (int x = 150; x < 160; ++x) m->GetMask()->Cell(x, 0) = MASK_NOT_MEASURED;
  m->RecomputeZRange();
  return m;
}

// A profile without a mask counts as having no holes, so it compares equal to one whose mask is
// fully measured.
int Holes(const CKXMatrix16& m) {
  return m.GetMask() ? static_cast<int>(m.GetMask()->CountValue(MASK_NOT_MEASURED)) : 0;
}

// The second profile must have at least as many samples as the first, because only the first one's
// count is used. The callers pass a clone and a working copy of the same source. Holes are
// compared by number, not by position.
bool Same(const CKXMatrix16& a, const CKXMatrix16& b) {
  return std::equal(a.GetSamples(), a.GetSamples() + a.GetSampleCount(), b.GetSamples()) && Holes(a) == Holes(b);
}

BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

class RetouchProfileDialog : public ::testing::Test {
 public:
  // OK writes the dialog's choices back to this section, so each test sets them again and does not
  // depend on what ran before. Scope 1 is the contour, scope 0 all the non-measured points.
  void SetUp() override {
    ShellWriteProfileInt(kSection, u"OperationScope", 1);
    ShellWriteProfileInt(kSection, u"OnlyRetouchNMP", 0);
    ShellWriteProfileInt(kSection, u"DilateNMZ", 0);
    ShellWriteProfileInt(kSection, u"ZoneTreatmentType", 0);
  }
  // The record belongs to the fixture, so a test can read the results from it after the run. The
  // source is only pointed to and must outlive the dialog.
  std::unique_ptr<C2DDefectErasingDlg> Make(CKXMatrix16* source) {
    record = std::make_unique<CRetouchDialogRecord>(u"C2DDefectErasingDlg");
    record->m_pInput = source;
    auto dlg = std::make_unique<C2DDefectErasingDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  // The cast is unchecked: it holds because the scripts here run only on dialogs that Make
  // created.
  static C2DDefectErasingDlg* Dlg(CDialog* p) { return static_cast<C2DDefectErasingDlg*>(p); }
  // Members are built in the order of declaration and destroyed in reverse, so the application
  // object exists before the palettes and outlives the record.
  CWinApp app{u"retouch profile"};
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CRetouchDialogRecord> record;
};

TEST_F(RetouchProfileDialog, TheScopeForcesItsOptionsAndTheContourSurvivesAVisit) {
  // A choice that scope 0 does not allow, so that the visit to that scope has something to
  // replace.
  ShellWriteProfileInt(kSection, u"ZoneTreatmentType", DEFECTS_NON_MEASURED);
  auto source = SpikeAndHole();
  auto dlg = Make(source.get());
  std::vector<std::string> problems;
  std::vector<CRealPoint> before, after;
  // These start at the opposite of what is expected, so a script step that does not run makes the
  // test fail.
  BOOL onlyChecked = FALSE, onlyEnabled = TRUE, nonMeasuredEnabled = TRUE, contourInScope0 = TRUE;
  BOOL onlyAfterReturn = TRUE;
  int methodInScope0 = -1, holesAfterFill = -1, stepsAfterUndo = -1, scopeAfterUndo = -1;
  bool replayed = false;
  // Snake points are numbered from 1 to the count inclusive. Without a main snake the list is
  // empty.
  const auto points = [](CDialog* p) {
    std::vector<CRealPoint> v;
    if (CSnake* s = Dlg(p)->GetPreview().GetMainSnake())
      for (int i = 1; i <= s->GetPointCount(); ++i) v.push_back(s->GetRealPoint(i));
    return v;
  };
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    before = points(p);
  });
  script.Grab(DialogPicture("retouch-profile-rest"));
  script.ClickRadio(IDC_RTP_ALL_NMP).Do([&](CDialog* p) {
    onlyChecked = p->IsDlgButtonChecked(IDC_RTS_ONLY_NMP);
    onlyEnabled = Enabled(p, IDC_RTS_ONLY_NMP);
    nonMeasuredEnabled = Enabled(p, IDC_RTS_NON_MEASURED);
    methodInScope0 = Dlg(p)->m_nFillMethod;
    contourInScope0 = Dlg(p)->GetPreview().GetMainSnake() != nullptr;
  });
  script.Click(IDC_RTS_APPLY).Do([&](CDialog* p) { holesAfterFill = Holes(*Dlg(p)->GetWorkingProfile()); });
  script.ClickRadio(IDC_RTP_CONTOUR).Do([&](CDialog* p) {
    after = points(p);
    onlyAfterReturn = p->IsDlgButtonChecked(IDC_RTS_ONLY_NMP);
  });
  // The second step, made with the contour scope. Undoing it must leave the first step, the fill
  // of the ten holes.
  script.Click(IDC_RTS_APPLY).Grab(DialogPicture("retouch-profile-two-steps"));
  script.Click(IDC_RTS_CANCEL_LAST).Do([&](CDialog* p) {
    auto* d = Dlg(p);
    stepsAfterUndo = static_cast<int>(d->GetOperations().GetSize());
    scopeAfterUndo = d->m_nScope;
    CDefectsAndNMPOpArray steps;
    // The replay works on copies of the steps and on a clone of the source, so the dialog's own
    // list and the source stay as they are. The copies are freed below.
    AppendRetouchStepCopies(d->GetOperations(), steps);
    std::unique_ptr<CKXMatrix16> replay(static_cast<CKXMatrix16*>(source->Clone()));
    replayed = ApplyDefectsNMPOperations(IDS_PROGRESS_RETOUCHING, CProxyBarGraph(nullptr), steps, replay.get()) == 1 &&
               Same(*replay, *d->GetWorkingProfile());
    DeleteAllObjects(steps);
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  for (const std::string& s : problems) ADD_FAILURE() << s;
  EXPECT_TRUE(onlyChecked);
  EXPECT_FALSE(onlyEnabled);
  EXPECT_FALSE(nonMeasuredEnabled);
  EXPECT_EQ(methodInScope0, DEFECTS_SMOOTH);
  EXPECT_FALSE(contourInScope0);
  EXPECT_EQ(holesAfterFill, 0);
  // Stops here if the sizes differ, since the loop indexes both lists with the size of the first.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_DOUBLE_EQ(after[i].x, before[i].x);
    EXPECT_DOUBLE_EQ(after[i].y, before[i].y);
  }
  EXPECT_FALSE(onlyAfterReturn);
  EXPECT_EQ(stepsAfterUndo, 1);
  EXPECT_EQ(scopeAfterUndo, 1);
  EXPECT_TRUE(replayed);
  // The default of 7 differs from both expected values, so a missing entry cannot pass.
  EXPECT_EQ(ShellGetProfileInt(kSection, u"OperationScope", 7), 1u);
  EXPECT_EQ(ShellGetProfileInt(kSection, u"ZoneTreatmentType", 7), 0u);
  dlg->GetRecord(*record);
  EXPECT_EQ(record->m_Operations.GetSize(), 1);
  ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
  EXPECT_EQ(Holes(*static_cast<CKXMatrix16*>(record->m_PreviewResults[0])), 0);
  // The array holds plain pointers, so the surfaces are deleted here once they have been checked.
  DeleteAllObjects(record->m_PreviewResults);
}

// Whatever distance was used before, each opening starts at one X step of the source.
TEST_F(RetouchProfileDialog, TheDistanceStartsAtOneXStep) {
  // The step of 2.5 tells a distance taken from the source from a fixed 1.
  for (const double step : {1.0, 2.5}) {
    SCOPED_TRACE(step);
    auto source = SpikeAndHole(step);
    auto dlg = Make(source.get());
    CString shown;
    CDialogScript script;
    script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_RTS_DILATION, shown); }).Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    // An exact comparison works because 1.0 and 2.5 both have exact binary values.
    EXPECT_EQ(std::stod(shown.ToUtf8()), step);
  }
}

}  // namespace retouch_profile_test
