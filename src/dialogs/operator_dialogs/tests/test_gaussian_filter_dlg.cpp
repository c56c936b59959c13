// The surface filtering dialog run as a user runs it: the five suggested cut-offs and their fallback,
// a micrometre source shown in micrometres, typed cut-offs refused or taken, the three filters, and the
// choices and previews handed back to the operator.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CutoffLimits.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FilterEngine.h"
#include "FilteringOperator.h"
#include "FilterPrefs.h"
#include "GaussianFilterDlg.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// 201 x 201 points of 1 µm (X and Y lengths in mm), heights in nm: a long wave and a short one.
std::unique_ptr<CKXMatrix16> WavySurface(const char16_t* xUnit = u"mm") {
  // The wave along X repeats about every 188 points (2π x 30) and the one along Y about every 12.6
  // (2π x 2). A slope of 20 nm per point is added along X.
  auto m = std::make_unique<CKXMatrix16>(201, 201);
  for (int y = 0; y < 201; ++y)
    for (int x = 0; x < 201; ++x)
      m->At(x, y) = static_cast<LONG>(std::lround(3000.0 * std::sin(x / 30.0) + 800.0 * std::sin(y / 2.0) + 20.0 * x));
  // Only the unit of the lengths changes with the argument. The samples are the same for a
  // millimetre and a micrometre source.
  m->SetLengthUnit(AXIS_X, xUnit);
  m->SetLengthUnit(AXIS_Y, xUnit);
  m->RecomputeZRange();
  return m;
}

// The position in this array is the index of the suggestion, so it also indexes the values, labels
// and usable flags of TCutoffChoices.
constexpr UINT kRadios[5] = {IDC_FLT_CUTOFF_1, IDC_FLT_CUTOFF_2, IDC_FLT_CUTOFF_3, IDC_FLT_CUTOFF_4, IDC_FLT_CUTOFF_5};

CGaussianFilterDlg* FilterDlg(CDialog* p) { return static_cast<CGaussianFilterDlg*>(p); }

class GaussianFilterDialog : public ::testing::Test {
 public:
  std::unique_ptr<CGaussianFilterDlg> Make(CFilteringDialogRecord& record, const CKXMatrix16* source,
                                           int nMacroMode = 0) {
    record.m_pInput = source;
    auto dlg = std::make_unique<CGaussianFilterDlg>(nMacroMode, nullptr, nullptr);
    dlg->SetRecord(record);
    return dlg;
  }
  view_test::CDocumentPalettes palettes;
};

}  // namespace

TEST_F(GaussianFilterDialog, FiveSuggestionsAreOfferedAndAnUnusableOneFallsToTheNearestLowerUsable) {
  auto source = WavySurface();
  double dMinimum = 0, dMaximum = 0;
  // The limits are taken straight from the surface and the filter preferences, as a separate
  // measure of which suggestions may be offered.
  GetCutoffLimits(source.get(), ReadFilterPrefs(), dMinimum, dMaximum);
  // The largest usable suggestion, then the first unusable one above it.
  struct Case {
    const char* name;
    int cutoffFrom;  // the suggestion whose value the stored cut-off takes; -1: a value of no suggestion
    int expected;
  };
  TCutoffChoices shown;
  int firstUnusable = -1, lastUsable = -1;
  {
    TCutoffChoices c;
    FillCutoffSuggestions(*source, 0.8, c);
    for (int i = 0; i < 5; ++i) {
      if (c.bUsable[i]) lastUsable = i;
      // Suggestions too small for the surface are passed over until a usable one has been seen. If
      // only 1 and 2 were usable, lastUsable would end at 2 and firstUnusable at 3.
      if (!c.bUsable[i] && lastUsable >= 0 && firstUnusable < 0) firstUnusable = i;
    }
  }
  ASSERT_GE(lastUsable, 0);
  // Makes sure the usable suggestions are not followed by a gap and another usable one, so the
  // nearest lower usable one is lastUsable.
  ASSERT_GT(firstUnusable, lastUsable);
  for (const Case& c : {Case{"usable", lastUsable, lastUsable}, Case{"unusable", firstUnusable, lastUsable},
                        Case{"none", -1, CUTOFF_CHOICE_TYPED}}) {
    SCOPED_TRACE(c.name);
    CFilteringDialogRecord record(u"CGaussianFilterDlg");
    TCutoffChoices c0;
    FillCutoffSuggestions(*source, 0.8, c0);
    // 0.0123 equals none of the suggestions, so the dialog must open on the typed entry.
    record.m_dCutoff = c.cutoffFrom >= 0 ? c0.dValue[c.cutoffFrom] : 0.0123;
    auto dlg = Make(record, source.get());
    int checked = -1;
    std::vector<std::string> labels;
    std::vector<BOOL> enabled;
    CString typed;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      for (int i = 0; i < 5; ++i) {
        CString t;
        p->GetDlgItemText(kRadios[i], t);
        labels.push_back(t.ToUtf8());
        enabled.push_back(p->GetDlgItem(kRadios[i])->IsWindowEnabled());
        if (p->IsDlgButtonChecked(kRadios[i])) checked = i;
      }
      if (p->IsDlgButtonChecked(IDC_FLT_CUTOFF_OTHER)) checked = CUTOFF_CHOICE_TYPED;
      p->GetDlgItemText(IDC_FLT_CUTOFF_EDIT, typed);
      // The choices are copied out while the dialog is open and compared with its labels and
      // radios after the run.
      shown = FilterDlg(p)->GetCutoffChoices();
    });
    if (c.cutoffFrom == lastUsable) script.Grab(DialogPicture("gaussian-filter-at-rest"));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    for (const std::string& s : problems) ADD_FAILURE() << s;
    EXPECT_EQ(checked, c.expected);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // Each suggestion is shown in the X unit and offered exactly when the surface allows it.
      EXPECT_EQ(labels[i], (shown.strLabel[i]).ToUtf8());
      EXPECT_EQ(labels[i].substr(labels[i].size() - 3), " mm");
      // The relative slack of 1e-9 keeps a suggestion lying exactly on a limit from being judged
      // differently through rounding.
      EXPECT_EQ(enabled[i], shown.dValue[i] >= dMinimum * (1 - 1e-9) && shown.dValue[i] <= dMaximum * (1 + 1e-9));
      if (i > 0) {
        // Neighbouring values grow by about 3.162. Rounded values still pass: 0.25 to 0.8 is a
        // ratio of 3.2, and 0.8 to 2.5 is 3.125.
        EXPECT_NEAR(shown.dValue[i] / shown.dValue[i - 1], std::sqrt(10.0), 0.1);
      }
    }
    dlg->GetRecord(record);
    if (c.expected == CUTOFF_CHOICE_TYPED) {
      EXPECT_EQ(typed.ToUtf8(), "0.0123");
      EXPECT_DOUBLE_EQ(record.m_dCutoff, 0.0123);
    } else {
      // For the unusable case this is the value of the lower suggestion, not the stored one: OK
      // hands back what was selected.
      EXPECT_DOUBLE_EQ(record.m_dCutoff, shown.dValue[c.expected]);
    }
  }
}

TEST_F(GaussianFilterDialog, AMicrometreSourceShowsMicrometresAndKeepsTheCutoffInMillimetres) {
  auto source = WavySurface(u"\u00B5m");
  CFilteringDialogRecord record(u"CGaussianFilterDlg");
  // The record holds millimetres whatever the surface's unit. 0.0123 mm is shown as 12.3 µm, and
  // the 25 typed below comes back as 0.025.
  record.m_dCutoff = 0.0123;
  auto dlg = Make(record, source.get());
  CString typed, unit, first, filterSize;
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    problems = DialogLooksProblems(p);
    p->GetDlgItemText(IDC_FLT_CUTOFF_EDIT, typed);
    p->GetDlgItemText(IDC_FLT_CUTOFF_UNIT, unit);
    p->GetDlgItemText(IDC_FLT_CUTOFF_1, first);
    p->GetDlgItemText(IDC_FLT_FILTER_SIZE, filterSize);
  });
  script.Grab(DialogPicture("gaussian-filter-micrometres"));
  script.Type(IDC_FLT_CUTOFF_EDIT, u"25").Leave(IDC_FLT_CUTOFF_EDIT).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  for (const std::string& s : problems) ADD_FAILURE() << s;
  EXPECT_EQ(typed.ToUtf8(), "12.3");
  EXPECT_EQ(unit.ToUtf8(), "\u00B5m");
  // The last three characters are cut before the conversion to UTF-8, where the micro sign takes
  // two bytes.
  EXPECT_EQ(first.Right(3).ToUtf8(), " \u00B5m");
  EXPECT_EQ(filterSize.ToUtf8(), "12.3 \u00B5m x 12.3 \u00B5m");
  dlg->GetRecord(record);
  EXPECT_DOUBLE_EQ(record.m_dCutoff, 0.025);
}

// With the edges cut a typed cut-off must lie within the surface's limits; with end effects managed
// any positive number is taken, and zero or below is refused as no number.
TEST_F(GaussianFilterDialog, ATypedCutoffIsCheckedAndARefusedOneKeepsTheLastGood) {
  auto source = WavySurface();
  struct Case {
    BOOL manage;
    const char16_t* typed;
    double expected;  // mm
    const char* box;  // "" when taken
  };
  // The refused cases expect 0.0123, the cut-off stored before typing. The same 0.5 is refused
  // with the edges cut and taken with end effects managed.
  const Case cases[] = {
      {FALSE, u"0.02", 0.02, ""},
      {FALSE, u"0.5", 0.0123, "Please enter a number between 0.003 and 0.1."},
      {FALSE, u"abc", 0.0123, "Please enter a number."},
      {TRUE, u"0.5", 0.5, ""},
      {TRUE, u"0", 0.0123, "Please enter a number."},
      {TRUE, u"-1", 0.0123, "Please enter a number."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8() + (c.manage ? " managed" : " cut"));
    CFilteringDialogRecord record(u"CGaussianFilterDlg");
    record.m_dCutoff = 0.0123;
    record.m_bManageEndEffects = c.manage;
    auto dlg = Make(record, source.get());
    CMessageBoxRecorder boxes;
    CString shown;
    bool previewed = false;
    CDialogScript script;
    // Leaving the field has the entry checked, so the text and the preview read next are those
    // after a refusal or an acceptance.
    script.Type(IDC_FLT_CUTOFF_EDIT, c.typed).Leave(IDC_FLT_CUTOFF_EDIT).Do([&](CDialog* p) {
      p->GetDlgItemText(IDC_FLT_CUTOFF_EDIT, shown);
      previewed = FilterDlg(p)->GetRoughness() != nullptr;
    });
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(*dlg, script), IDOK);
    dlg->GetRecord(record);
    EXPECT_DOUBLE_EQ(record.m_dCutoff, c.expected);
    // A refused entry must not cost the preview, which is still there for the last good cut-off.
    EXPECT_TRUE(previewed);
    // OK is clicked after the refusal and must raise no second box, since the field holds a valid
    // number again.
    ASSERT_EQ(boxes.m_boxes.size(), *c.box ? 1u : 0u);
    if (*c.box) {
      EXPECT_EQ(boxes.m_boxes[0].strText.ToUtf8(), c.box);
      EXPECT_EQ(shown.ToUtf8(), "0.0123");
    }
  }
}

TEST_F(GaussianFilterDialog, TheGaussianPreviewIsTheFilterEnginesAndEachFilterGivesItsCode) {
  auto source = WavySurface();
  CFilteringDialogRecord record(u"CGaussianFilterDlg");
  record.m_dCutoff = 0.03;
  // With the waviness wanted as well as the roughness, both previews exist and OK hands over two
  // results.
  record.m_bWantWaviness = TRUE;
  auto dlg = Make(record, source.get());
  bool sameRoughness = false, sameWaviness = false;
  std::vector<bool> filtered;
  std::vector<int> codes;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    CKXMatrix16 *pRoughness = nullptr, *pWaviness = nullptr;
    // The reference uses the cut-off of the record and the current filter preferences, so that it
    // can match the dialog's preview exactly.
    ASSERT_TRUE(ApplyStudiableFilter(source.get(), nullptr, &pRoughness, TRUE, &pWaviness, TRUE, FILTER_CODE_GAUSSIAN,
                                     TRUE, TRUE, CProxyBarGraph(), 0.03, 0.03, ReadFilterPrefs(), CurrentComputationContext()));
    // The engine returns both surfaces as plain pointers. They are given owners here, so they are
    // freed when the step ends.
    std::unique_ptr<CKXMatrix16> r(pRoughness), w(pWaviness);
    const CKXMatrix16 *gr = FilterDlg(p)->GetRoughness(), *gw = FilterDlg(p)->GetWaviness();
    ASSERT_TRUE(gr && gw);
    // The sizes are compared first, because cutting the edges makes the results smaller than the
    // source and std::equal checks no length.
    sameRoughness = gr->GetNx() == r->GetNx() && gr->GetNy() == r->GetNy() &&
                    std::equal(gr->GetSamples(), gr->GetSamples() + gr->GetSampleCount(), r->GetSamples());
    sameWaviness = gw->GetNx() == w->GetNx() &&
                   std::equal(gw->GetSamples(), gw->GetSamples() + gw->GetSampleCount(), w->GetSamples());
  });
  script.Grab(DialogPicture("gaussian-filter-waviness"));
  // The clicks build on each other: spline, then robust, then end effects managed. The last one
  // leaves the filter alone, so the robust code is expected twice.
  for (UINT id : {IDC_FLT_SPLINE, IDC_FLT_ROBUST, IDC_FLT_MANAGE_ENDS}) {
    script.Click(id).Do([&](CDialog* p) {
      filtered.push_back(FilterDlg(p)->GetRoughness() && FilterDlg(p)->GetWaviness());
      codes.push_back(FilterDlg(p)->m_nFilterCode);
    });
  }
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_TRUE(sameRoughness);
  EXPECT_TRUE(sameWaviness);
  EXPECT_EQ(filtered, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(codes, (std::vector<int>{FILTER_CODE_SPLINE, FILTER_CODE_ROBUST_REGRESSION, FILTER_CODE_ROBUST_REGRESSION}));
  dlg->GetRecord(record);
  EXPECT_EQ(record.m_nFilterType, FILTER_CODE_ROBUST_REGRESSION);
  EXPECT_TRUE(record.m_bManageEndEffects);
  // End effects managed: the results keep the source's size; the waviness, then the roughness.
  ASSERT_EQ(record.m_PreviewResults.GetSize(), 2);
  const auto* waviness = dynamic_cast<const CKXMatrix16*>(record.m_PreviewResults[0]);
  ASSERT_TRUE(waviness);
  // Of the clicks above, managing the end effects came last, so the full 201 columns are back.
  EXPECT_EQ(waviness->GetNx(), 201);
  EXPECT_TRUE(std::equal(waviness->GetSamples(), waviness->GetSamples() + waviness->GetSampleCount(),
                         dlg->GetWaviness()->GetSamples()));
}

// The hint text between the two end-effect radios starts a group of its own: each click still leaves
// one radio checked, and cutting the edges again shrinks the preview again.
TEST_F(GaussianFilterDialog, EndEffectRadiosStayExclusiveAndEachChangesThePreview) {
  auto source = WavySurface();
  CFilteringDialogRecord record(u"CGaussianFilterDlg");
  record.m_dCutoff = 0.03;
  auto dlg = Make(record, source.get());
  std::vector<std::string> seen;
  CDialogScript script;
  // Going to managed, to cut and back again shows that either radio clears the other in both
  // directions.
  for (UINT id : {IDC_FLT_MANAGE_ENDS, IDC_FLT_CUT_ENDS, IDC_FLT_MANAGE_ENDS}) {
    script.Click(id).Do([&](CDialog* p) {
      const CKXMatrix16* r = FilterDlg(p)->GetRoughness();
      // Written as the cut radio, a slash, the managed radio, a space and the preview's width:
      // "0/1 201" is managed at full size.
      seen.push_back(std::to_string(p->IsDlgButtonChecked(IDC_FLT_CUT_ENDS)) + "/" +
                     std::to_string(p->IsDlgButtonChecked(IDC_FLT_MANAGE_ENDS)) + " " +
                     std::to_string(r ? r->GetNx() : 0));
    });
  }
  // A last click on cut ends the run on the other choice, so the record must say that end effects
  // are not managed.
  script.Click(IDC_FLT_CUT_ENDS).Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "0/1 201");
  EXPECT_EQ(seen[2], "0/1 201");
  EXPECT_EQ(seen[1].substr(0, 4), "1/0 ");
  // The width starts at position 4, after "1/0 ". It is only required to be smaller than the
  // source, not to have a given value.
  EXPECT_LT(std::stoi(seen[1].substr(4)), 201);
  dlg->GetRecord(record);
  EXPECT_FALSE(record.m_bManageEndEffects);
}

TEST_F(GaussianFilterDialog, TheStoredCodeChoosesTheFilterAMacroLocksTheChecksAndNoSourceAborts) {
  auto source = WavySurface();
  struct Case {
    int code;
    UINT checked;
  };
  // The RC2 code has no radio among the three filters, and the dialog opens on the Gaussian for
  // it.
  for (const Case& c : {Case{FILTER_CODE_ROBUST_REGRESSION, IDC_FLT_ROBUST}, Case{FILTER_CODE_SPLINE, IDC_FLT_SPLINE},
                        Case{FILTER_CODE_RC2, IDC_FLT_GAUSSIAN}}) {
    CFilteringDialogRecord record(u"CGaussianFilterDlg");
    record.m_nFilterType = static_cast<SHORT>(c.code);
    auto dlg = Make(record, source.get(), 3);
    BOOL checked = FALSE, roughness = TRUE, waviness = TRUE;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      checked = p->IsDlgButtonChecked(c.checked);
      roughness = p->GetDlgItem(IDC_FLT_WANT_ROUGHNESS)->IsWindowEnabled();
      waviness = p->GetDlgItem(IDC_FLT_WANT_WAVINESS)->IsWindowEnabled();
    });
    script.Click(IDCANCEL);
    // The recorder is built with IDYES, so a question put while cancelling is answered with Yes
    // and the run still ends in IDCANCEL.
    CMessageBoxRecorder boxes(IDYES);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_TRUE(checked) << c.code;
    EXPECT_FALSE(roughness);
    EXPECT_FALSE(waviness);
  }
  CFilteringDialogRecord none(u"CGaussianFilterDlg");
  // Made without the fixture's Make, which would set an input. The dialog closes on opening with
  // IDABORT, so the script has no steps.
  CGaussianFilterDlg empty(0, nullptr, nullptr);
  empty.SetRecord(none);
  EXPECT_EQ(RunScripted(empty, CDialogScript()), IDABORT);
}
