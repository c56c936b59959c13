// The peak count frame: counts of islands and of watershed peaks on bumps, the area curve of a ramp,
// a flat surface, the log curve's base level, what each change keeps or recomputes, the axes in
// both unit systems, the settings, the archive in every schema and its bad fields, a replaced
// studiable, the commands' states and the three views drawn.
#include <algorithm>
#include <cmath>
#include <functional>

#include "Axis.h"
#include "CmdUI.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "Lpe.h"
#include "PcdBaseLevelDlg.h"
#include "PcdReserve.h"
#include "ProfileAccess.h"
#include "level_archive_bytes.h"
#include "StandardColors.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace {

using level_bytes::Bytes;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

// Bumps of 1000, 1100, 1200 and 1300 nm on a flat floor, far enough apart not to touch.
double Bumps(int i, int j) {
  double z = 0;
  for (int k = 0; k < 4; ++k) {
    const int cx = 20 + 40 * (k % 2), cy = 15 + 30 * (k / 2);
    z += (1000 + 100 * k) * std::exp(-((i - cx) * (i - cx) + (j - cy) * (j - cy)) / 32.0);
  }
  return z;
}

std::vector<LONG> Samples(const CKXMatrix16* p) {
  std::vector<LONG> v;
  if (p)
    for (int i = 0; i < p->GetNx(); ++i) v.push_back(p->At(i, 0));
  return v;
}

class PcdTest : public SurfaceStudyTest {
 protected:
  // 26 slices of 50 nm over the bumps: their tops stand in slices 20, 22, 24 and 25.
  std::unique_ptr<CPcdReserve> BumpsFrame(BOOL bUseLpe = FALSE) {
    AddSurface(80, 60, Bumps);
    auto f = std::make_unique<CPcdReserve>();
    f->m_nSlices = 26;
    f->m_bUseLpe = bUseLpe;
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = LastPosition();
    f->SetRect(CRect(20, 20, 420, 380));
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
};

TEST_F(PcdTest, IslandsPerSliceOnBumps) {
  auto f = BumpsFrame();
  const std::vector<LONG> counts = Samples(f->m_pCountProfile.get());
  ASSERT_EQ(26u, counts.size());
  EXPECT_EQ(1, counts[0]);
  for (int j = 1; j <= 20; ++j) EXPECT_EQ(4, counts[j]) << j;
  EXPECT_EQ((std::vector<LONG>{3, 3, 2, 2, 1}), std::vector<LONG>(counts.begin() + 21, counts.end()));
  // area(0) is the whole surface, 100 %.
  EXPECT_EQ(80 * 60, f->m_pAreaProfile->At(0, 0));
  EXPECT_NEAR(100.0, f->m_pAreaProfile->At(0, 0) * f->m_pAreaProfile->m_dZStep, 1e-9);
  // The altitude axis: one slice is 50 nm = 0.05 µm.
  EXPECT_NEAR(0.05, f->m_pCountProfile->GetStep(AXIS_X), 1e-12);
  EXPECT_EQ(CString(u"µm"), f->m_pAltitudeAxis->m_strUnit);
  // The log curve cut at the fraction 20 / 26 of the slices, the index round(20 x 25 / 26) = 19, to
  // the top: 7 points, log10 4 first.
  const std::vector<LONG> logs = Samples(f->m_pLogProfile.get());
  EXPECT_EQ((std::vector<LONG>{602, 602, 477, 477, 301, 301, 0}), logs);
}

// Each peak in the slice of its top; a bump lower than the pruning height merges into its neighbour.
TEST_F(PcdTest, WatershedPeaksPerSlice) {
  auto f = BumpsFrame(TRUE);
  std::vector<LONG> expected(26, 0);
  expected[20] = expected[22] = expected[24] = expected[25] = 1;
  EXPECT_EQ(expected, Samples(f->m_pCountProfile.get()));
  EXPECT_EQ(std::vector<LONG>(26, 0), Samples(f->m_pAreaProfile.get()));
  EXPECT_TRUE(f->m_bLpeBuilt);
  EXPECT_DOUBLE_EQ(100, f->m_pAreaAxis->m_dMax);
  // A pruning height of 100 % of the range keeps the highest peak alone.
  f->m_nPruningHeight = 1000;
  ASSERT_TRUE(f->InitReserve());
  std::vector<LONG> one(26, 0);
  one[25] = 1;
  EXPECT_EQ(one, Samples(f->m_pCountProfile.get()));
}

// A ramp's area falls by the same number of points from slice to slice; a flat surface stands in the
// top slice.
TEST_F(PcdTest, RampAreaIsLinearAndFlatSurfaceIsOneIsland) {
  AddSurface(100, 3, [](int i, int) { return 3.0 * i; });  // 0 .. 297: 33 slices of 9
  auto ramp = NewFrame<CPcdReserve>(LastPosition());
  ASSERT_TRUE(ramp->SetSliceCount(33));
  for (int j = 0; j < 33; ++j) EXPECT_EQ(3 * (100 - 3 * j), ramp->m_pAreaProfile->At(j, 0)) << j;
  EXPECT_EQ(std::vector<LONG>(33, 1), Samples(ramp->m_pCountProfile.get()));

  AddSurface(9, 7, [](int, int) { return 40.0; });
  auto flat = NewFrame<CPcdReserve>(LastPosition());
  EXPECT_EQ(std::vector<LONG>(25, 1), Samples(flat->m_pCountProfile.get()));
  EXPECT_EQ(std::vector<LONG>(25, 63), Samples(flat->m_pAreaProfile.get()));
}

// Base level 0 keeps every slice; a maximum in the top slice leaves the placeholder; equal maxima
// start at the highest.
TEST_F(PcdTest, LogCurveBaseLevel) {
  auto f = BumpsFrame();
  ASSERT_TRUE(f->SetBaseLevel(0));
  EXPECT_EQ(26, f->m_pLogProfile->GetNx());
  EXPECT_EQ(0, f->m_pLogProfile->At(0, 0));
  EXPECT_EQ(602, f->m_pLogProfile->At(1, 0));
  EXPECT_NEAR(0.001 * f->m_pCountProfile->GetStep(AXIS_Z), f->m_pLogProfile->GetStep(AXIS_Z), 1e-15);
  EXPECT_FALSE(f->SetBaseLevel(2));

  // Two tops of one height and one lower: the most islands (2) stand in the top slice.
  AddSurface(60, 20, [](int i, int j) {
    return 1000 * std::exp(-((i - 15) * (i - 15) + (j - 10) * (j - 10)) / 20.0) +
           1000 * std::exp(-((i - 45) * (i - 45) + (j - 10) * (j - 10)) / 20.0);
  });
  auto top = NewFrame<CPcdReserve>(LastPosition());
  EXPECT_EQ(2, top->m_pCountProfile->At(24, 0));
  EXPECT_EQ(8, top->m_pLogProfile->GetNx());  // the empty placeholder
  EXPECT_TRUE(top->m_pLogProfile->HasNonMeasuredPoints());
}

// What each change keeps and what it computes again.
TEST_F(PcdTest, CachesFollowTheChanges) {
  auto f = BumpsFrame();
  ASSERT_TRUE(f->SetCountingMode(TRUE));  // fills the watershed cache
  ASSERT_TRUE(f->SetCountingMode(FALSE));
  ASSERT_TRUE(f->m_bGrainCacheValid && f->m_bPeakCacheValid && f->m_bLpeBuilt);
  const CLpe* segmentation = f->m_pLpe.get();
  struct TCase {
    const char* what;
    std::function<BOOL(CPcdReserve&)> change;
    BOOL bGrain, bPeak, bRecomputed;
  };
  const TCase cases[] = {
      {"slices", [](CPcdReserve& r) { return r.SetSliceCount(30); }, TRUE, FALSE, TRUE},
      {"base level", [](CPcdReserve& r) { return r.SetBaseLevel(0); }, TRUE, FALSE, TRUE},
      {"to peaks", [](CPcdReserve& r) { return r.SetCountingMode(TRUE); }, TRUE, TRUE, TRUE},
      {"to grains", [](CPcdReserve& r) { return r.SetCountingMode(FALSE); }, TRUE, TRUE, TRUE},
      {"density", [](CPcdReserve& r) { return r.SetDensity(FALSE); }, TRUE, TRUE, FALSE},
      {"view", [](CPcdReserve& r) {
         r.SetDisplay(CPcdReserve::DISPLAY_AREA);
         return TRUE;
       }, TRUE, TRUE, FALSE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CKXMatrix16* before = f->m_pCountProfile.get();
    EXPECT_TRUE(c.change(*f));
    EXPECT_EQ(c.bGrain, f->m_bGrainCacheValid);
    EXPECT_EQ(c.bPeak, f->m_bPeakCacheValid);
    EXPECT_EQ(c.bRecomputed, f->m_pCountProfile.get() != before);
    // The segmentation outlives every change but a new studiable.
    EXPECT_EQ(segmentation, f->m_pLpe.get());
  }
  EXPECT_EQ(30, f->m_pCountProfile->GetNx());
  EXPECT_FALSE(f->SetDensity(FALSE));
  EXPECT_FALSE(f->SetCountingMode(FALSE));
  EXPECT_FALSE(f->SetSliceCount(30));
  EXPECT_FALSE(f->SetSliceCount(128));
  // Switching to the peaks shows the histogram.
  ASSERT_TRUE(f->SetCountingMode(TRUE));
  EXPECT_EQ(CPcdReserve::DISPLAY_HISTOGRAM, f->m_nDisplay);
  f->InitReserve();
  EXPECT_FALSE(f->m_bGrainCacheValid);
  EXPECT_TRUE(f->m_bPeakCacheValid);  // computed again by InitReserve itself
}

// Densities per area unit, rescaled, in both unit systems; plain counts in whole numbers.
TEST_F(PcdTest, CountAxisInBothUnitSystems) {
  auto f = BumpsFrame();  // 79 x 59 µm: 4 peaks per 0.004661 mm2
  const double perMm2 = 4 / (0.079 * 0.059);
  struct TCase {
    BOOL bMetric, bDensity;
    const WCHAR* title;
    double dMax;
    const WCHAR* logTitle;
  } cases[] = {
      {TRUE, TRUE, u"peaks/mm2", perMm2, u"pks/mm2"},
      // 553 667 per in2 is beyond the readable range: 0.55 per mil2.
      {FALSE, TRUE, u"peaks/mil2", perMm2 * 645.16 * 1e-6, u"pks/in2"},
      {TRUE, FALSE, u"peaks", 4, u"pks/mm2"},
  };
  for (const TCase& c : cases) {
    f->m_bMetric = c.bMetric;
    f->m_bUseDensity = c.bDensity;
    f->UpdateAxes();
    EXPECT_EQ(CString(c.title), f->m_pCountAxis->m_strUnit);
    EXPECT_NEAR(c.dMax, f->m_pCountAxis->m_dMax, c.dMax * 1e-9);
    EXPECT_EQ(!c.bDensity, f->m_pCountAxis->m_bIntegerLabels);
    EXPECT_EQ(CString(c.logTitle), f->m_pLogAxis->m_strUnit);
  }
  // A density beyond the readable range takes a smaller unit: 5000 single-point peaks on 0.2 x 0.1 mm
  // are 250 000 per mm2, 0.25 per µm2.
  AddSurface(201, 101, [](int i, int j) { return (i % 2) * (j % 2) * 100.0; });
  auto dense = NewFrame<CPcdReserve>(LastPosition());
  EXPECT_EQ(CString(u"peaks/µm2"), dense->m_pCountAxis->m_strUnit);
  EXPECT_NEAR(0.25, dense->m_pCountAxis->m_dMax, 1e-3);
}

TEST_F(PcdTest, Settings) {
  AddSurface(30, 20, [](int i, int j) { return 100.0 * i + j; });
  auto f = NewFrame<CPcdReserve>(LastPosition());
  // The base part writes "m_BarsColor": the frame's own values take their profile defaults.
  f->CMetrologyReserve::SaveSettings(FALSE, u"Memo");
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  ShellWriteProfileInt(key, u"m_BarsColor", 21);
  f->m_nPruningHeight = 50;
  f->m_nSlices = 40;
  EXPECT_TRUE(f->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(21, f->m_BarsColor);
  EXPECT_EQ(1, f->m_nPruningHeight);
  EXPECT_EQ(25, f->m_nSlices);
  // Every value back; a number of slices the level map cannot hold gives the default.
  f->m_nSlices = 99;
  f->m_nDisplay = 3;
  f->m_nBaseLevel = 0;
  f->m_bUseDensity = FALSE;
  f->m_nPruningHeight = 70;
  f->SaveSettings(FALSE, u"Memo");
  auto g = NewFrame<CPcdReserve>(LastPosition());
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(99, g->m_nSlices);
  EXPECT_EQ(3, g->m_nDisplay);
  EXPECT_EQ(0, g->m_nBaseLevel);
  EXPECT_FALSE(g->m_bUseDensity);
  EXPECT_EQ(70, g->m_nPruningHeight);
  for (int bad : {0, 19, 128, 300}) {
    ShellWriteProfileInt(key, u"m_nSlices", bad);
    EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
    EXPECT_EQ(25, g->m_nSlices) << bad;
  }
}

// Schema 6 stored, loaded and stored again byte for byte; schemas 1 to 5 laid out field by field.
TEST_F(PcdTest, ArchiveSchemas) {
  AddSurface(60, 40, [](int i, int j) { return 300.0 * i - 200.0 * j; });
  auto f = NewFrame<CPcdReserve>(LastPosition());
  f->m_nSlices = 99;
  f->m_BarsColor = 21;
  f->m_CurveColor = 9;
  f->m_nDisplay = 2;
  f->m_nBaseLevel = 0;
  f->m_nPruningHeight = 70;
  f->m_bUseDensity = FALSE;
  const Bytes stored = Store(f.get());
  auto loaded = Load<CPcdReserve>(stored);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(stored, Store(loaded.get()));
  EXPECT_EQ(99, loaded->m_nSlices);
  EXPECT_EQ(2, loaded->m_nDisplay);
  EXPECT_EQ(70, loaded->m_nPruningHeight);
  EXPECT_FALSE(loaded->m_bUseDensity);

  // The head ends with the slices and the two colours; then the four axes, then 88 bytes.
  const Bytes own = Ints({99, 21, 9});
  const auto at = std::search(stored.begin(), stored.end(), own.begin(), own.end());
  ASSERT_NE(at, stored.end());
  const Bytes head(stored.begin(), at);
  const size_t axesStart = static_cast<size_t>(at - stored.begin()) + 12, axesEnd = stored.size() - 88;
  const char* logName = "CLogAxis";
  const auto logAt = std::search(stored.begin(), stored.end(), logName, logName + 8);
  ASSERT_NE(logAt, stored.end());
  const size_t logStart = static_cast<size_t>(logAt - stored.begin()) - 6;
  const Bytes three(stored.begin() + axesStart, stored.begin() + logStart);
  const Bytes log(stored.begin() + logStart, stored.begin() + axesEnd);
  const Bytes zeros(64, 0);
  struct TCase {
    UINT schema;
    Bytes body;
    int base;
    BOOL bLpe;
  } cases[] = {
      {1, Join({Ints({99, 3, 21, 9}), three, Ints({2, 1})}), 1, FALSE},
      {2, Join({Ints({99, 3, 21, 9}), three, Ints({2, 1, 0})}), 0, FALSE},
      {3, Join({Ints({99, 3, 21, 9}), three, Ints({2, 1, 0}), zeros}), 0, FALSE},
      {4, Join({Ints({99, 3, 21, 9}), three, log, Ints({1, 1, 0}), zeros}), 0, FALSE},
      {5, Join({Ints({99, -1, 21, 9}), three, log, Ints({1, 0, 0, 1, 70, 0}), zeros}), 0, TRUE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CPcdReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    EXPECT_EQ(99, old->m_nSlices);
    EXPECT_EQ(21, old->m_BarsColor);
    EXPECT_EQ(9, old->m_CurveColor);
    EXPECT_EQ(c.schema == 5 ? 7 : 3, old->m_BkColor);
    EXPECT_EQ(old->m_BkColor, old->m_GraphBkColor);
    EXPECT_EQ(c.base, old->m_nBaseLevel);
    EXPECT_EQ(c.bLpe, old->m_bUseLpe);
    if (c.bLpe) EXPECT_EQ(CPcdReserve::DISPLAY_HISTOGRAM, old->m_nDisplay);
    ASSERT_TRUE(old->m_pLogAxis);
    ExpectStoresStably(*old);
  }

  // Bad fields are the bad-index error: no frame comes back.
  const Bytes tail(stored.begin() + axesEnd, stored.end());
  struct TBad {
    const char* what;
    Bytes bytes;
  } bad[] = {
      {"no slice", Join({head, Ints({0, 21, 9}), three, log, tail})},
      {"slices above a byte", Join({head, Ints({300, 21, 9}), three, log, tail})},
      {"display", Join({head, own, three, log, Ints({5, 1, 0, 0, 70, 0}), zeros})},
      {"base level", Join({head, own, three, log, Ints({1, 1, 2, 0, 70, 0}), zeros})},
  };
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(CArchiveException::badIndex, LoadCause(b.bytes));
  }
  // A plain axis where the logarithmic one belongs: the third axis's record (its class by index)
  // once more.
  const size_t body = (three.size() - 15) / 3;
  const Bytes plain(three.end() - static_cast<std::ptrdiff_t>(body + 2), three.end());
  EXPECT_NE(-1, LoadCause(Join({head, own, three, plain, tail})));
}

// A new studiable in the bank: the distribution and the segmentation are made again.
TEST_F(PcdTest, ReplacedStudiableIsCountedAgain) {
  auto f = BumpsFrame(TRUE);
  const int position = f->m_nBankPosition;
  m_doc->AddReserve(f.get(), ID_STUDIES_PEAK_COUNT);
  const CLpe* before = f->m_pLpe.get();
  auto* two = new CKXMatrix16(*dynamic_cast<CKXMatrix16*>(f->GetNodeStudiable()));
  for (int j = 0; j < 60; ++j)
    for (int i = 0; i < 80; ++i) two->At(i, j) = std::lround(j < 30 ? Bumps(i, j) : 0.0);
  two->RecomputeZRange();
  ASSERT_TRUE(m_doc->ReplaceBankStudiable(position, two, FALSE));
  EXPECT_NE(before, f->m_pLpe.get());
  int peaks = 0;
  for (LONG c : Samples(f->m_pCountProfile.get())) peaks += c;
  EXPECT_EQ(2, peaks);  // the two bumps of the upper half
  static_cast<void>(f.release());
}

// Enabled, checked and radio states of the commands per view and counting mode.
TEST_F(PcdTest, CommandStates) {
  auto f = BumpsFrame();
  struct TState {
    UINT nID;
    int display;
    BOOL bLpe;
    BOOL bEnabled;
    int nCheck;
  } states[] = {
      {ID_PCD_AREA_VIEW, 1, FALSE, TRUE, 0},       {ID_PCD_AREA_VIEW, 1, TRUE, FALSE, 0},
      {ID_PCD_LOG_VIEW, 3, FALSE, TRUE, 1},        {ID_PCD_BASE_LEVEL, 3, FALSE, TRUE, -1},
      {ID_PCD_BASE_LEVEL, 1, FALSE, FALSE, -1},    {ID_PCD_PEAK_DENSITY, 1, FALSE, TRUE, 1},
      {ID_PCD_PEAK_NUMBER, 2, FALSE, FALSE, 0},    {ID_PCD_COUNT_PEAKS, 1, TRUE, TRUE, 1},
      {ID_PCD_COUNT_GRAINS, 1, TRUE, TRUE, 0},     {ID_STUDY_LINES, 1, FALSE, TRUE, 1},
      {ID_PCD_HISTOGRAM_VIEW, 1, FALSE, TRUE, 1},
  };
  for (const TState& s : states) {
    SCOPED_TRACE(s.nID);
    f->m_nDisplay = s.display;
    f->m_bUseLpe = s.bLpe;
    CTestCmdUI ui;
    ui.m_nID = s.nID;
    f->OnUpdateCommandUI(&ui);
    EXPECT_EQ(s.bEnabled, ui.m_bEnabled);
    // "Lines" is checked, the others are radio items.
    if (s.nCheck >= 0) EXPECT_EQ(s.nCheck, s.nID == ID_STUDY_LINES ? ui.m_nCheck : static_cast<int>(ui.m_bRadio));
  }
}

// The base-level dialog shows the frame's choice, fits its texts, answers F1 without help and gives
// the other choice back on OK; Cancel gives nothing back.
TEST_F(PcdTest, BaseLevelDialog) {
  CPcdBaseLevelDlg dlg;
  dlg.m_nBaseLevel = 1;
  LRESULT help = 0;
  std::vector<std::string> looks;
  BOOL shown = FALSE;
  const INT_PTR answer = RunScripted(dlg, CDialogScript()
                                              .Do([&](CDialog* d) {
                                                shown = d->IsDlgButtonChecked(IDC_PCD_MAXIMUM_HEIGHT) == BST_CHECKED;
                                                looks = DialogLooksProblems(d);
                                                HELPINFO info{};
                                                info.cbSize = sizeof(info);
                                                help = d->SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                                              })
                                              .ClickRadio(IDC_PCD_LOWEST_VALLEY)
                                              .Click(IDOK));
  EXPECT_EQ(IDOK, answer);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(looks.empty()) << looks.front();
  EXPECT_TRUE(help);
  EXPECT_EQ(0, dlg.m_nBaseLevel);
  CPcdBaseLevelDlg cancelled;
  cancelled.m_nBaseLevel = 1;
  EXPECT_EQ(IDCANCEL, RunScripted(cancelled, CDialogScript().ClickRadio(IDC_PCD_LOWEST_VALLEY).Click(IDCANCEL)));
  EXPECT_EQ(1, cancelled.m_nBaseLevel);
}

// The three views, counts and densities, metric and imperial: saved beside the test program.
TEST_F(PcdTest, ViewsDraw) {
  auto f = BumpsFrame();
  struct TView {
    int display;
    BOOL bDensity, bMetric;
    const char* file;
  } views[] = {
      {1, TRUE, TRUE, "pcd_histogram_density.png"},   {1, FALSE, TRUE, "pcd_histogram_counts.png"},
      {1, TRUE, FALSE, "pcd_histogram_imperial.png"}, {2, TRUE, TRUE, "pcd_area_curve.png"},
      {3, TRUE, TRUE, "pcd_log_curve.png"},           {3, TRUE, FALSE, "pcd_log_curve_imperial.png"},
  };
  for (const TView& v : views) {
    SCOPED_TRACE(v.file);
    f->m_nDisplay = v.display;
    f->m_bUseDensity = v.bDensity;
    f->m_bMetric = v.bMetric;
    ASSERT_TRUE(f->ComputeDistribution());  // from the cache, with the axes of the unit system
    Picture pic;
    f->DoDrawings(&pic.dc, 20, 20, 420, 380);
    pic.Save(v.file);
    // Bars in the bars' colour, curves in the curve's.
    int coloured = 0;
    const COLORREF want = GetStandardColor(v.display == 1 ? f->m_BarsColor : f->m_CurveColor) & 0xFFFFFF;
    for (int y = 0; y < 420; ++y)
      for (int x = 0; x < 460; ++x) coloured += pic.At(x, y) == want;
    EXPECT_GT(coloured, v.display == 1 ? 2000 : 100);
  }
}

}  // namespace
}  // namespace surface_test
