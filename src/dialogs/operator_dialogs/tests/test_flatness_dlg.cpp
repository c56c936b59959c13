// The flatness dialog run as a user runs it: the level starts where the surface's two levels part,
// every change makes the flatness surface again with the dialog's choices and shows its height range,
// typed iterations stay within 1..7, and OK hands the settings and the surface shown over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../model/tests/FakeBarGraph.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "FilterPrefs.h"
#include "Flatness.h"
#include "FlatnessDlg.h"
#include "FlatnessOperator.h"
#include "NumbersPrefs.h"
#include "WinApp.h"
#include "afxres.h"
#include "resource.h"
#include "ComputationSettings.h"

namespace {

// 40 x 20 points of 1 µm, Z in nm: a lower level at nLower on the ten left columns (with one pit at
// 0 when nLower is not 0), the plate at 1 µm, and on its last column a ramp 960..998 nm that gives
// the flatness surface a height range without moving the fullest classes.
std::unique_ptr<CKXMatrix16> TwoLevels(LONG nLower) {
  auto s = std::make_unique<CKXMatrix16>(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) s->At(x, y) = x < 10 ? nLower : x == 39 ? 960 + 2 * y : 1000;
  s->At(0, 0) = 0;
  s->SetStep(AXIS_X, 1.0), s->SetStep(AXIS_Y, 1.0), s->SetStep(AXIS_Z, 0.001);
  s->RecomputeZRange();
  s->SetName(u"Two levels");
  return s;
}

CString FlatText(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

// The text the dialog shows for a flatness surface.
CString FlatnessOf(const CKXMatrix16* m) {
  if (!m) return CString();
  const double e = (static_cast<double>(m->GetZMax()) - m->GetZMin()) * m->GetStep(AXIS_Z) / m->GetUnitRatio(AXIS_Z);
  CString s;
  s.Format(u"Flatness value is %s %s.", FormatNumberWithPrefs(e).GetString(), m->GetLengthUnit(AXIS_Z).GetString());
  return s;
}

bool SameSurface(const CKXMatrix16* a, const CKXMatrix16* b) {
  if (!a || !b || a->GetNx() != b->GetNx() || a->GetNy() != b->GetNy()) return false;
  for (int y = 0; y < a->GetNy(); ++y)
    for (int x = 0; x < a->GetNx(); ++x)
      if (a->At(x, y) != b->At(x, y)) return false;
  return true;
}

class FlatnessDialog : public ::testing::Test {
 public:
  std::unique_ptr<CFlatnessDlg> Make(const CKXMatrix16* surface, int nIteration = 1) {
    record = std::make_unique<CFlatnessDialogRecord>();
    record->m_pInput = surface;
    record->m_nIteration = nIteration;
    record->m_bRemoveSpikes = TRUE;
    record->m_bApplyFilter = FALSE;
    record->m_nThresholdPercent = 3;  // the dialog starts from the surface, not from this
    auto dlg = std::make_unique<CFlatnessDlg>(0, nullptr, nullptr);
    dlg->SetRecord(*record);
    return dlg;
  }
  CWinApp app{u"flatness"};
  view_test::CDocumentPalettes palettes;
  CFakeBarGraph bar;  // the kernel reports to the main frame's progress window
  IBarGraph* saved = SetCurrentBarGraph(&bar);
  ~FlatnessDialog() override { SetCurrentBarGraph(saved); }
  std::unique_ptr<CFlatnessDialogRecord> record;
};

}  // namespace

TEST_F(FlatnessDialog, TheLevelStartsWhereTheTwoLevelsPartAndEveryChoiceMakesTheSurfaceAgain) {
  struct Case {
    const char* name;
    LONG nLower;
    int nStart;  // round(100 - 100 s), s halfway between the fullest classes
  };
  // Lower level at 0: s = 0.5; at 100 nm over a pit at 0: s = (0.1 + 1) / 2.
  const Case cases[] = {{"levels at 0 and 1 um", 0, 50}, {"lower level over a pit", 100, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto surface = TwoLevels(c.nLower);
    auto dlg = Make(surface.get());
    int start = -1;
    CString threshold, flatness, flatnessAfter;
    bool sameAtStart = false, sameAfter = false, sourceShown = false;
    std::vector<std::string> problems;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CFlatnessDlg*>(p);
      start = d->m_Slider.GetPos();
      threshold = FlatText(p, IDC_FLAT_THRESHOLD);
      flatness = FlatText(p, IDC_FLAT_VALUE);
      sourceShown = d->m_SourceView.m_pStudiable == surface.get() && d->m_ModifiedView.m_pStudiable == d->m_pModified.get();
      auto expected = MakeFlatnessSurface(surface.get(), TRUE, 1, FALSE, 0, 3, c.nStart * 0.01,
                                          FilteringContext(nullptr));
      sameAtStart = SameSurface(d->m_pModified.get(), expected.get()) && flatness == FlatnessOf(expected.get());
      problems = DialogLooksProblems(p);
    });
    script.Grab(DialogPicture(std::string("flatness-before-") + (c.nLower ? "pit" : "levels")));
    // Smoothing by an arithmetic mean over 7 x 7, no erosion.
    script.ClickBox(IDC_FLAT_SMOOTH).ClickRadio(IDC_FLAT_WINDOW_7).ClickRadio(IDC_FLAT_MEAN).ClickBox(IDC_FLAT_ERODE);
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CFlatnessDlg*>(p);
      auto expected = MakeFlatnessSurface(surface.get(), FALSE, 1, TRUE, FLATNESS_SMOOTH_MEAN, 7, c.nStart * 0.01,
                                          FilteringContext(nullptr));
      flatnessAfter = FlatText(p, IDC_FLAT_VALUE);
      sameAfter = SameSurface(d->m_pModified.get(), expected.get()) && flatnessAfter == FlatnessOf(expected.get());
    });
    script.Grab(DialogPicture(std::string("flatness-after-") + (c.nLower ? "pit" : "levels")));
    script.Click(IDCANCEL);
    EXPECT_EQ(RunScripted(*dlg, script), IDCANCEL);
    EXPECT_EQ(start, c.nStart);
    EXPECT_EQ(threshold, CString::FromUtf8(std::to_string(c.nStart) + " %"));
    EXPECT_TRUE(sourceShown);
    EXPECT_TRUE(sameAtStart) << flatness.ToUtf8();
    EXPECT_TRUE(sameAfter) << flatnessAfter.ToUtf8();
    EXPECT_EQ(flatness.Find(u"Flatness value is "), 0) << flatness.ToUtf8();
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

TEST_F(FlatnessDialog, TypedIterationsStayWithinOneToSevenAndTheSurfaceFollows) {
  struct Case {
    const char16_t* typed;
    int nIteration;
    CString shown;
  };
  const Case cases[] = {{u"9", 7, u"7"}, {u"0", 1, u"1"}, {u"4", 4, u"4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    auto surface = TwoLevels(0);
    // A stored count out of range opens limited.
    auto dlg = Make(surface.get(), 12);
    int opened = -1, iteration = -1;
    CString shown;
    bool same = false;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      opened = static_cast<CFlatnessDlg*>(p)->m_nIteration;
    });
    script.Type(IDC_FLAT_ITERATION, c.typed);
    script.Do([&](CDialog* p) {
      auto* d = static_cast<CFlatnessDlg*>(p);
      iteration = d->m_nIteration;
      shown = FlatText(p, IDC_FLAT_ITERATION);
      auto expected = MakeFlatnessSurface(surface.get(), TRUE, c.nIteration, FALSE, 0, 3, 0.5,
                                          FilteringContext(nullptr));
      same = SameSurface(d->m_pModified.get(), expected.get());
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(opened, 7);
    EXPECT_EQ(iteration, c.nIteration);
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(same);
  }
}

TEST_F(FlatnessDialog, OkHandsTheSettingsTheReleasedLevelAndTheSurfaceShownOver) {
  auto surface = TwoLevels(0);
  auto dlg = Make(surface.get(), 3);
  CString threshold;
  const CKXMatrix16* shown = nullptr;
  CDialogScript script;
  script.ClickRadio(IDC_FLAT_WINDOW_5).ClickRadio(IDC_FLAT_MEAN);
  script.Do([&](CDialog* p) {
    auto* d = static_cast<CFlatnessDlg*>(p);
    // The thumb let go at 70: the surface is made again there.
    d->m_Slider.SetPos(70);
    p->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(d->m_Slider.m_hWnd));
    threshold = FlatText(p, IDC_FLAT_THRESHOLD);
    shown = d->m_pModified.get();
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(*dlg, script), IDOK);
  EXPECT_EQ(threshold, u"70 %");
  dlg->GetRecord(*record);
  EXPECT_EQ(record->m_nIteration, 3);
  EXPECT_EQ(record->m_nFilterSizeIndex, 1);
  EXPECT_EQ(record->m_nFilterTypeIndex, FLATNESS_SMOOTH_MEAN);
  EXPECT_TRUE(record->m_bRemoveSpikes);
  EXPECT_FALSE(record->m_bApplyFilter);
  EXPECT_EQ(record->m_nThresholdPercent, 70);
  ASSERT_EQ(record->m_PreviewResults.GetSize(), 1);
  EXPECT_EQ(record->m_PreviewResults[0], shown);
  auto expected = MakeFlatnessSurface(surface.get(), TRUE, 3, FALSE, FLATNESS_SMOOTH_MEAN, 5, 0.7,
                                      FilteringContext(nullptr));
  EXPECT_TRUE(SameSurface(dynamic_cast<CKXMatrix16*>(record->m_PreviewResults[0]), expected.get()));
  EXPECT_EQ(dlg->m_pModified, nullptr);
}
