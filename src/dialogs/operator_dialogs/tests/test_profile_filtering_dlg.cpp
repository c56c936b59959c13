// The profile filtering dialog run as a user runs it: the six filters and their codes, the stored code
// choosing the filter, the Gaussian preview as the filter engine gives it with the waviness over the
// source, the source panel, the result checks governing OK, and typed cut-offs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FilterEngine.h"
#include "FilteringOperator.h"
#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "ProfileFilteringDlg.h"
#include "ProxyBarGraph.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// 4000 points of 1 µm (4 mm), heights in nm: a long wave, a short one and a slope.
std::unique_ptr<CKXMatrix16> WavyProfile() {
  auto p = std::make_unique<CKXMatrix16>(4000, 1);
  // The waves are 2π x 300, about 1885 points, and 2π x 3, about 19 points. They lie so far apart
  // that a cut-off between them separates them. The slope adds about 2000 nm by the far end.
  for (int x = 0; x < 4000; ++x)
    p->At(x, 0) = static_cast<LONG>(std::lround(4000.0 * std::sin(x / 300.0) + 300.0 * std::sin(x / 3.0) + 0.5 * x));
  p->RecomputeZRange();
  // The dialog is expected to show only the part after the last ">", "Profile 1".
  p->SetName(u"Measure > Profile 1");
  return p;
}

// The order matters: the codes expected in the first test are listed in the same sequence.
constexpr UINT kFilters[6] = {IDC_PFLT_GAUSSIAN, IDC_PFLT_2CR,           IDC_PFLT_2CR_PC,
                              IDC_PFLT_SPLINE,   IDC_PFLT_DOUBLE_GAUSSIAN, IDC_PFLT_ROBUST};

CNewProfileFilteringDlg* PfDlg(CDialog* p) { return static_cast<CNewProfileFilteringDlg*>(p); }
BOOL IsEnabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

class ProfileFilteringDialog : public ::testing::Test {
 public:
  void SetUp() override { source = WavyProfile(); }
  // The record and the operator-less dialog borrow the fixture's profile through a raw pointer, so
  // source must live until the dialog has run. The record is set here, before running, because the
  // dialog opens from it.
  std::unique_ptr<CNewProfileFilteringDlg> Make(CFilteringDialogRecord& record, int nMacroMode = 0) {
    record.m_pInput = source.get();
    auto dlg = std::make_unique<CNewProfileFilteringDlg>(nMacroMode, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  view_test::CDocumentPalettes palettes;
  std::unique_ptr<CKXMatrix16> source;
};

}  // namespace

TEST_F(ProfileFilteringDialog, EachFilterGivesItsCodeAndBothResults) {
  CFilteringDialogRecord record(u"CNewProfileFilteringDlg");
  record.m_dCutoff = 0.25;
  record.m_bWantWaviness = TRUE;
  auto dlg = Make(record);
  std::vector<int> codes;
  std::vector<bool> filtered;
  bool sameAsEngine = false, wavinessOverSource = false;
  std::vector<std::string> problems;
  CString name, points, length;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    p->GetDlgItemText(IDC_PFLT_NAME, name);
    p->GetDlgItemText(IDC_PFLT_POINTS, points);
    p->GetDlgItemText(IDC_PFLT_LENGTH, length);
    CKXMatrix16 *pRoughness = nullptr, *pWaviness = nullptr;
    // The reference result comes from the engine itself, called with the record's cut-off, so the
    // test holds whatever the filter preferences are.
    ASSERT_TRUE(ApplyStudiableFilter(source.get(), nullptr, &pRoughness, TRUE, &pWaviness, TRUE, FILTER_CODE_GAUSSIAN,
                                     TRUE, TRUE, CProxyBarGraph(), 0.25, 0.25, ReadFilterPrefs(), CurrentComputationContext()));
    // The engine hands back raw pointers; these take them over so that they are freed when the
    // step ends.
    std::unique_ptr<CKXMatrix16> r(pRoughness), w(pWaviness);
    const CKXMatrix16* got = PfDlg(p)->GetRoughness();
    ASSERT_TRUE(got);
    // The point counts are compared first because std::equal reads as many samples from the second
    // profile as the first one has.
    sameAsEngine = got->GetNx() == r->GetNx() &&
                   std::equal(got->GetSamples(), got->GetSamples() + got->GetSampleCount(), r->GetSamples());
    // The view must show the very object the dialog holds as its waviness. The null check is
    // needed since two null pointers would also be equal.
    wavinessOverSource = PfDlg(p)->GetSourceView().m_pSecondProfile == PfDlg(p)->GetWaviness() &&
                         PfDlg(p)->GetWaviness() != nullptr;
  });
  script.Grab(DialogPicture("profile-filtering-at-rest"));
  // Each filter is clicked in turn, and the step after the click notes the code and whether both
  // results exist.
  for (UINT id : kFilters) {
    script.Click(id).Do([&](CDialog* p) {
      codes.push_back(PfDlg(p)->m_nFilterCode);
      filtered.push_back(PfDlg(p)->GetRoughness() && PfDlg(p)->GetWaviness());
    });
  }
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  for (const std::string& s : problems) ADD_FAILURE() << s;
  EXPECT_TRUE(sameAsEngine);
  EXPECT_TRUE(wavinessOverSource);
  // In the order of kFilters: Gaussian 2, 2CR 4, 2CR_PC 3, spline 7, double Gaussian 5, robust 9.
  EXPECT_EQ(codes, (std::vector<int>{2, 4, 3, 7, 5, 9}));
  EXPECT_EQ(filtered, std::vector<bool>(6, true));
  EXPECT_EQ(name.ToUtf8(), "Profile 1");
  EXPECT_EQ(points.ToUtf8(), "4000 points");
  EXPECT_EQ(length.ToUtf8(), "4 mm");  // 3.999 in the numbers' precision
  // The record is filled only when asked for. It carries the filter clicked last, the robust one,
  // and two preview results, as both were wanted.
  dlg->GetRecord(record);
  EXPECT_EQ(record.m_nFilterType, FILTER_CODE_ROBUST_REGRESSION);
  EXPECT_DOUBLE_EQ(record.m_dCutoff, 0.25);
  EXPECT_EQ(record.m_PreviewResults.GetSize(), 2);
}

TEST_F(ProfileFilteringDialog, TheStoredCodeChoosesTheFilterAndTheChecksGovernOk) {
  struct Case {
    int code;
    UINT radio;
  };
  // Code 6 matches none of the codes the six buttons give, and the dialog falls back on the
  // Gaussian.
  for (const Case& c : {Case{5, IDC_PFLT_DOUBLE_GAUSSIAN}, Case{4, IDC_PFLT_2CR}, Case{3, IDC_PFLT_2CR_PC},
                        Case{6, IDC_PFLT_GAUSSIAN}}) {
    SCOPED_TRACE(c.code);
    CFilteringDialogRecord record(u"CNewProfileFilteringDlg");
    record.m_nFilterType = static_cast<SHORT>(c.code);
    record.m_dCutoff = 0.25;
    record.m_bWantWaviness = FALSE;
    auto dlg = Make(record);
    BOOL checked = FALSE, okNone = TRUE, okWaviness = FALSE;
    CDialogScript script;
    script.Do([&](CDialog* p) { checked = p->IsDlgButtonChecked(c.radio); });
    // Roughness wanted alone by default: unchecked, nothing is wanted; the waviness alone will do.
    script.Click(IDC_PFLT_WANT_ROUGHNESS).Do([&](CDialog* p) { okNone = IsEnabled(p, IDOK); });
    script.Click(IDC_PFLT_WANT_WAVINESS).Do([&](CDialog* p) { okWaviness = IsEnabled(p, IDOK); });
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(okNone);
    EXPECT_TRUE(okWaviness);
  }
  CFilteringDialogRecord record(u"CNewProfileFilteringDlg");
  // In macro mode 3 the two result checks are greyed, so the user cannot change them, yet OK still
  // closes the dialog.
  auto dlg = Make(record, 3);
  BOOL roughness = TRUE, waviness = TRUE;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    roughness = IsEnabled(p, IDC_PFLT_WANT_ROUGHNESS);
    waviness = IsEnabled(p, IDC_PFLT_WANT_WAVINESS);
  });
  script.Click(IDOK);
  EXPECT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_FALSE(roughness);
  EXPECT_FALSE(waviness);
}

// A refused cut-off brings one box and the former 0.25 returns to the edit, so the OK that follows
// closes with the old value. The accepted 3 also ticks the button for another cut-off.
TEST_F(ProfileFilteringDialog, ACutoffOfZeroOrBelowIsRefusedWithEndEffectsManaged) {
  struct Case {
    const char16_t* typed;
    double expected;
    const char* box;
  };
  for (const Case& c : {Case{u"0", 0.25, "Please enter a number."}, Case{u"-1", 0.25, "Please enter a number."},
                        Case{u"3", 3.0, ""}}) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    CFilteringDialogRecord record(u"CNewProfileFilteringDlg");
    record.m_dCutoff = 0.25;
    record.m_bManageEndEffects = TRUE;
    auto dlg = Make(record);
    CMessageBoxRecorder boxes;
    CString shown;
    BOOL typedChecked = FALSE;
    CDialogScript script;
    script.Type(IDC_FLT_CUTOFF_EDIT, c.typed).Leave(IDC_FLT_CUTOFF_EDIT).Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_FLT_CUTOFF_EDIT, shown);
      typedChecked = p->IsDlgButtonChecked(IDC_FLT_CUTOFF_OTHER);
    });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    dlg->GetRecord(record);
    EXPECT_DOUBLE_EQ(record.m_dCutoff, c.expected);
    // *c.box is the first character of the expected text, so an empty string stands for no box.
    ASSERT_EQ(boxes.m_boxes.size(), *c.box ? 1u : 0u);
    if (*c.box) {
      EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), c.box);
      EXPECT_EQ(shown.ToUtf8(), "0.25");
    } else {
      EXPECT_TRUE(typedChecked);
    }
  }
}

// Make would supply a profile, so the dialog is built by hand with a record that has none. The
// script is empty: IDABORT comes from the dialog itself, with no click.
TEST_F(ProfileFilteringDialog, NoSourceAborts) {
  CFilteringDialogRecord none(u"CNewProfileFilteringDlg");
  CNewProfileFilteringDlg empty(0, nullptr, nullptr);
  empty.SetRecord(none);
  EXPECT_EQ(RunScripted(empty, CDialogScript()), IDABORT);
}
