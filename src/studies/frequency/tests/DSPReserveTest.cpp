// The averaged power spectral density frame: a sine's peak and amplitude, zoom levels by length,
// smoothing by kind, the peak search on crafted spectra, values the profile or an archive cannot
// offer, a studiable without a density, its commands and archives of every schema.
#include <gtest/gtest.h>

#include <cmath>

#include "Axis.h"
#include "CmdUI.h"
#include "DSPReserve.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "frequency_fixture.h"
#include "resource.h"

using namespace frequency_test;

class DSPReserveTest : public FrequencyTest {
 protected:
  // A sine of the amplitude (nm) and wavelength (points) on n points 1 µm apart.
  std::unique_ptr<CDSPReserve> SineFrame(int n, double amplitude, double wavelength) {
    AddProfile(n, [=](int i) { return amplitude * std::sin(2 * kPi * i / wavelength); });
    return NewFrame<CDSPReserve>(LastPosition());
  }
  // A bare frame holding the spectrum s as its zoomed spectrum.
  static void SetZoomed(CDSPReserve& f, const std::vector<LONG>& s) {
    f.m_pZoomedSpectrum = std::make_unique<CKXMatrix16>(static_cast<int>(s.size()), 1);
    for (size_t i = 0; i < s.size(); ++i) f.m_pZoomedSpectrum->At(static_cast<int>(i), 0) = s[i];
    f.m_pZoomedSpectrum->RecomputeZRange();
  }
};

TEST_F(DSPReserveTest, SinePeakStandsAtItsWavelengthWithItsAmplitude) {
  // 2001 points of 1 µm: a length of 2 mm, 2000 bins of 1 µm.
  const double amplitude = 800, wavelength = 40;
  auto f = SineFrame(2001, amplitude, wavelength);
  ASSERT_TRUE(f->m_pSpectrum);
  ASSERT_TRUE(f->m_pZoomedSpectrum);
  EXPECT_EQ(4, f->m_Smoothing);  // width 11 on a profile
  EXPECT_EQ(2, f->m_Zoom);
  // The list: zoom, loops and smoothing on a profile.
  EXPECT_EQ("Zoom factor: x4", f->m_pListText->GetCellText(0, 0).ToUtf8());
  EXPECT_EQ("Nb iterations: 32", f->m_pListText->GetCellText(0, 3).ToUtf8());
  EXPECT_EQ("Smoothing: 11", f->m_pListText->GetCellText(0, 6).ToUtf8());
  // Smoothing spreads the line over its width: the amplitude reads true on one section unsmoothed.
  TMainWindowPresent main;
  f->m_nPendingFillInCommand = ID_STUDY_SMOOTHING;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 0));
  f->m_nPendingFillInCommand = ID_DSP_LOOPS;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 0));
  ASSERT_GT(f->m_nPeakCount, 0);
  // The strongest peak, at the wavelength within one bin.
  int best = f->m_Peaks[0];
  for (int k = 0; k < f->m_nPeakCount; ++k)
    if (f->m_pZoomedSpectrum->At(f->m_Peaks[k], 0) > f->m_pZoomedSpectrum->At(best, 0)) best = f->m_Peaks[k];
  const double step = f->m_pSpectrum->GetStep(AXIS_X) / f->m_pSpectrum->GetUnitRatio(AXIS_X);
  EXPECT_NEAR(wavelength * 0.001, best * step, 1.5 * step);
  const CKXMatrix16& z = *f->m_pZoomedSpectrum;
  const double labelled = std::sqrt(z.GetStep(AXIS_Z) * (z.At(best, 0) - z.GetZMin()));
  // The density is the power, the mean square A² / 2: the label reads the sine's Rq, A / √2 (µm).
  EXPECT_NEAR(amplitude * 0.001 / std::sqrt(2.0), labelled, 0.05 * amplitude * 0.001);
}

TEST_F(DSPReserveTest, ZoomLevelsAndSmoothingFollowTheStudiable) {
  struct Case {
    const char* name;
    int nx, ny;
    int maxZoom, smoothing;
  } cases[] = {{"1200 bins", 1201, 1, 4, 4}, {"1279 bins", 1280, 1, 4, 4}, {"10000 bins", 1001, 1, 7, 4},
               {"surface", 121, 64, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddSurface(c.nx, c.ny, [](int i, int j) { return 500 * std::sin(i / 7.0) + 300 * std::cos(j / 5.0); },
               c.ny == 1 ? 0.001 : 0.01);
    auto f = NewFrame<CDSPReserve>(LastPosition());
    EXPECT_EQ(c.maxZoom, f->m_nMaxZoom);
    EXPECT_EQ(c.smoothing, f->m_Smoothing);
    std::unique_ptr<CKXMenu> zoom(f->NewChoiceMenu(ID_SPECTRUM_ZOOM));
    ASSERT_TRUE(zoom);
    EXPECT_EQ(c.maxZoom, zoom->GetItemCount());
    CString last;
    zoom->GetItemText(static_cast<UINT>(c.maxZoom - 1), last, MF_BYPOSITION);
    EXPECT_EQ(std::to_string(1 << (c.maxZoom - 1)) + "x", last.ToUtf8());
    // Loops apply to profiles only; a surface lists no loops.
    CTestCmdUI ui;
    ui.m_nID = ID_DSP_LOOPS;
    f->OnUpdateCommandUI(&ui);
    EXPECT_EQ(c.ny == 1, ui.m_bEnabled == TRUE);
    EXPECT_EQ(c.ny == 1, f->m_pListText->GetCellText(0, 3).ToUtf8().rfind("Nb iterations: ", 0) == 0);
  }
}

TEST_F(DSPReserveTest, PeaksOfCraftedSpectra) {
  CDSPReserve f;
  auto flat = [](int m) { return std::vector<LONG>(static_cast<size_t>(m), 100); };
  // m = 200: b = 20, r = 10, joining gap 4.
  std::vector<LONG> one = flat(200);
  one[50] = 400;
  std::vector<LONG> joined = flat(200);
  joined[60] = 300, joined[63] = 500;  // the first unmarked sample after 60 is 61: 63 - 61 < 4
  std::vector<LONG> apart = flat(200);
  apart[60] = 500, apart[70] = 300;
  std::vector<LONG> eleven = flat(400);
  for (int k = 0; k < 11; ++k) eleven[static_cast<size_t>(30 + 30 * k)] = 900;
  std::vector<LONG> low = flat(200);
  low[80] = 120;  // 16 % above its mean: no peak
  struct Case {
    const char* name;
    std::vector<LONG> s;
    std::vector<int> peaks;
  } cases[] = {{"one", one, {50}},
               {"joined", joined, {63}},
               {"apart", apart, {60, 70}},
               {"eleven runs", eleven, {30, 60, 90, 120, 150, 180, 210, 240, 270, 300}},
               {"below a quarter", low, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetZoomed(f, c.s);
    f.FindSpectrumPeaks();
    ASSERT_EQ(c.peaks.size(), static_cast<size_t>(f.m_nPeakCount));
    for (size_t k = 0; k < c.peaks.size(); ++k) EXPECT_EQ(c.peaks[k], f.m_Peaks[k]);
  }
}

TEST_F(DSPReserveTest, ChoicesOutsideThePopupsAreNotKept) {
  auto f = SineFrame(1201, 500, 30);
  const CString key = f->GetSettingsKey(FALSE, u"Memo");
  f->SaveSettings(FALSE, u"Memo");
  ShellWriteProfileInt(key, u"m_Smoothing", 12);
  ShellWriteProfileInt(key, u"m_Iterations", -3);
  ShellWriteProfileInt(key, u"m_Zoom", 9);
  AddProfile(1201, [](int i) { return 500 * std::sin(i / 5.0); });
  auto g = BoundFrame<CDSPReserve>(LastPosition(), CRect(20, 20, 420, 380));
  ASSERT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(-1, g->m_Smoothing);
  EXPECT_EQ(5, g->m_Iterations);
  ASSERT_TRUE(g->InitReserve());
  // A zoom past the maximum is not chosen: the new frame's 2.
  EXPECT_EQ(2, g->m_Zoom);
  EXPECT_EQ(4, g->m_Smoothing);
}

TEST_F(DSPReserveTest, NoDensityToCompute) {
  // One point has no length: no density, the message, and the frame stays.
  AddProfile(1, [](int) { return 5.0; });
  auto f = NewFrame<CDSPReserve>(LastPosition());
  EXPECT_FALSE(f->m_pSpectrum);
  EXPECT_EQ(LoadStringById(IDS_NO_RESULT_AVAILABLE), f->GetTitle());
  // A flat profile's density is 0 everywhere: the recomputation fails and drops what it showed.
  auto g = SineFrame(1201, 500, 30);
  ASSERT_TRUE(g->m_pZoomedSpectrum);
  ASSERT_GT(g->m_nPeakCount, 0);
  AddProfile(1201, [](int) { return 7.0; });
  g->m_nBankPosition = LastPosition();
  EXPECT_FALSE(g->ComputePowerSpectrum());
  EXPECT_FALSE(g->m_pSpectrum);
  EXPECT_FALSE(g->m_pZoomedSpectrum);
  EXPECT_EQ(0, g->m_nPeakCount);
  Picture pic(500, 420);
  g->DoDrawings(&pic.dc, 20, 20, 420, 380);
}

TEST_F(DSPReserveTest, PicksRecomputeWhatTheyChange) {
  auto f = SineFrame(1201, 500, 30);
  TMainWindowPresent main;
  const CKXMatrix16* spectrum = f->m_pSpectrum.get();
  f->m_nPendingFillInCommand = ID_SPECTRUM_ZOOM;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 0));
  EXPECT_EQ(0, f->m_Zoom);
  EXPECT_EQ(spectrum, f->m_pSpectrum.get());  // a zoom only cuts again
  EXPECT_EQ(f->m_pSpectrum->GetNx() - 1, f->m_pZoomedSpectrum->GetNx());
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 0));
  f->m_nPendingFillInCommand = ID_STUDY_SMOOTHING;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 0));
  EXPECT_EQ(0, f->m_Smoothing);
  EXPECT_EQ("Smoothing: 0", f->m_pListText->GetCellText(0, 6).ToUtf8());
  f->m_nPendingFillInCommand = ID_DSP_LOOPS;
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 2));
  EXPECT_EQ("Nb iterations: 4", f->m_pListText->GetCellText(0, 3).ToUtf8());
  f->m_nPendingFillInCommand = ID_ABBOTT_FILL_COLOR;
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  EXPECT_EQ(27, f->m_FillingColor);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));
  EXPECT_EQ(3, f->m_FillingColor);
  CTestCmdUI ui;
  ui.m_nID = ID_SPECTRUM_WINDOW;
  EXPECT_TRUE(f->OnCommand(ID_SPECTRUM_WINDOW));
  f->OnUpdateCommandUI(&ui);
  EXPECT_EQ(1, ui.m_nCheck);
  std::unique_ptr<CKXMenu> smoothing(f->NewChoiceMenu(ID_STUDY_SMOOTHING));
  CString text;
  smoothing->GetItemText(0, text, MF_BYPOSITION);
  EXPECT_EQ("None", text.ToUtf8());
  smoothing->GetItemText(8, text, MF_BYPOSITION);
  EXPECT_EQ("55", text.ToUtf8());
}

TEST_F(DSPReserveTest, ArchiveOfEachSchema) {
  auto f = SineFrame(1201, 500, 30);
  f->m_FillingColor = 12;
  f->m_bUseWindowFunction = 1;
  Bytes stored;
  auto back = StoreLoadStore<CDSPReserve>(*f, &stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(12, back->m_FillingColor);
  // Split around the four axes: the base part, five integers, the axes, the tail.
  const std::string name = "CAxis";
  const auto it = std::search(stored.begin(), stored.end(), name.begin(), name.end());
  ASSERT_NE(stored.end(), it);
  const size_t axesStart = static_cast<size_t>(it - stored.begin()) - 6;
  const size_t tail = stored.size() - 4 - 64;
  const Bytes base = Slice(stored, 0, axesStart - 20), axes = Slice(stored, axesStart, tail);
  const Bytes ints = Ints({14, 1, 3, 2, 6});
  struct Case {
    UINT schema;
    Bytes body;
    int window, background;
  } cases[] = {
      {1, Join({Ints({9, 30}), ints, axes}), 0, 9},
      {2, Join({Ints({9, 30}), ints, axes, Zeros(64)}), 0, 9},
      {3, Join({Ints({9, 30}), ints, axes, Ints({1}), Zeros(64)}), 1, 9},
      {4, Join({ints, axes, Ints({1}), Zeros(64)}), 1, f->m_BkColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    auto loaded = Load<CDSPReserve>(WithSchema(Join({base, c.body}), c.schema));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.window, loaded->m_bUseWindowFunction);
    EXPECT_EQ(c.background, loaded->m_BkColor);
    EXPECT_EQ(14, loaded->m_FillingColor);
    EXPECT_EQ(3, loaded->m_Zoom);
    EXPECT_EQ(2, loaded->m_Iterations);
    EXPECT_EQ(6, loaded->m_Smoothing);
    if (c.schema < 4) {
      EXPECT_EQ(30, loaded->m_CurveColor);
      EXPECT_EQ(c.background, loaded->m_GraphBkColor);
    }
  }
  // Out-of-range choices from an archive: not chosen, or the default loops.
  auto odd = Load<CDSPReserve>(Join({base, Ints({14, 1, 40, 99, -7}), axes, Ints({0}), Zeros(64)}));
  ASSERT_TRUE(odd);
  EXPECT_EQ(-1, odd->m_Smoothing);
  EXPECT_EQ(5, odd->m_Iterations);
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({base, Ints({41, 1, 3, 2, 6}), axes, Ints({0}), Zeros(64)})));
  EXPECT_EQ(CArchiveException::badIndex, LoadCause(Join({base, ints, axes, Ints({2}), Zeros(64)})));
}
