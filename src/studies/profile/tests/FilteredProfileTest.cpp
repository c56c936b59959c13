// The roughness and waviness study: the filters against the Gaussian transmission in closed form, the
// cut-off choice, the display switches and their commands, the script, settings and archives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "FilteredProfileReserve.h"
#include "KXMatrix16.h"
#include "NumbersPrefs.h"
#include "ParameterTestProfiles.h"
#include "ProfileAccess.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"
#include "resource.h"

namespace filtered_profile_test {
namespace {

using frames_test::Bytes;
using Frame = CFilteredProfileReserve;

class FilteredProfileTest : public study_test::StudyFramesTest<> {
 protected:
  // 1 µm per point, Z samples in nm; the profile becomes the bank's last entry.
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& f) {
    CKXMatrix16* p = MakeTestProfile(nx, 1.0, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  std::unique_ptr<Frame> NewFrame(const std::function<void(Frame&)>& before = {}) {
    return NewFrameOnLast<Frame>(CRect(20, 20, 620, 420), [&](Frame& g) {
      g.SetDefaults();
      if (before) before(g);
    }, FALSE);
  }
};

// Amplitude (µm) of the sine of that wavelength (points) in a filter output, projected over 10 mm
// in the middle of the profile, away from the ends.
double Amplitude(const CKXMatrix16* out, int nSourceX, int period) {
  const int shift = out->m_nWindowFirstColumn;
  // 10 mm hold whole periods of both sines, so neither leaks into the other's projection
  const int n = 10000, first = (nSourceX - n) / 2;
  double s = 0, c = 0;
  for (int i = first; i < first + n; ++i) {
    const double z = out->GetSamples()[i + shift] * out->GetStepInLengthUnits(AXIS_Z);
    s += z * std::sin(2 * M_PI * i / period);
    c += z * std::cos(2 * M_PI * i / period);
  }
  return 2.0 * std::hypot(s, c) / n;
}

// The Gaussian mean line's transmission of a wavelength at a cut-off.
double GaussianTransmission(double lambda, double cutoff) {
  const double alpha = std::sqrt(std::log(2.0) / M_PI);
  return std::exp(-M_PI * std::pow(alpha * cutoff / lambda, 2));
}

constexpr int kShort = 80, kLong = 2500, kPoints = 12001;

double TwoSines(int i) {
  return 1000.0 * std::sin(2 * M_PI * i / kShort) + 5000.0 * std::sin(2 * M_PI * i / kLong);
}

TEST_F(FilteredProfileTest, GaussianSplitsShortAndLongWavelengths) {
  AddProfile(kPoints, TwoSines);
  auto f = NewFrame();
  ASSERT_TRUE(f->m_pRoughness && f->m_pWaviness);
  EXPECT_EQ(0.8, f->m_FilterSizeValue);
  const double longKept = GaussianTransmission(2.5, 0.8), shortKept = GaussianTransmission(0.08, 0.8);
  EXPECT_NEAR(1.0 * (1 - shortKept), Amplitude(f->m_pRoughness.get(), kPoints, kShort), 0.02);
  EXPECT_NEAR(5.0 * (1 - longKept), Amplitude(f->m_pRoughness.get(), kPoints, kLong), 0.05);
  EXPECT_NEAR(5.0 * longKept, Amplitude(f->m_pWaviness.get(), kPoints, kLong), 0.05);
  EXPECT_NEAR(1.0 * shortKept, Amplitude(f->m_pWaviness.get(), kPoints, kShort), 0.02);
}

TEST_F(FilteredProfileTest, EveryFilterTypeSplitsTheProfile) {
  AddProfile(kPoints, TwoSines);
  for (int type = 1; type <= 6; ++type) {
    auto f = NewFrame([&](Frame& s) { s.m_FilterType = type; });
    ASSERT_TRUE(f->m_pRoughness && f->m_pWaviness) << type;
    // each keeps most of the short wavelength in the roughness
    EXPECT_GT(Amplitude(f->m_pRoughness.get(), kPoints, kShort), 0.8) << type;
    EXPECT_GT(Amplitude(f->m_pWaviness.get(), kPoints, kLong), 3.5) << type;
  }
}

bool SameSamples(const CKXMatrix16* a, const CKXMatrix16* b) {
  return a && b && a->m_nx == b->m_nx &&
         std::memcmp(a->GetSamples(), b->GetSamples(), sizeof(*a->GetSamples()) * a->m_nx) == 0;
}

TEST_F(FilteredProfileTest, ImperialCutoffFiltersAtTheMetricStandard) {
  AddProfile(kPoints, TwoSines);
  auto metric = NewFrame();
  GetNumbersPrefs().m_bMetricSystem = 0;
  auto imperial = NewFrame([](Frame& s) { s.m_FilterSizeValue = 0.03 * 25.4; });
  GetNumbersPrefs().m_bMetricSystem = 1;
  EXPECT_TRUE(SameSamples(metric->m_pWaviness.get(), imperial->m_pWaviness.get()));
  EXPECT_TRUE(SameSamples(metric->m_pRoughness.get(), imperial->m_pRoughness.get()));
}

TEST_F(FilteredProfileTest, ScriptSetsTheFilter) {
  AddProfile(kPoints, TwoSines);
  auto gaussian = NewFrame([](Frame& s) { s.m_FilterSizeValue = 2.5; });
  const struct {
    const char16_t* command;
    int result, type;
    double cutoff;
    bool asGaussian;
  } cases[] = {
      {u"SET_FILTER 1 2.5", 1, 1, 2.5, true},
      {u"SET_FILTER 7 2.5", 1, 7, 2.5, true},
      {u"SET_FILTER  0   2.5 ", 1, 0, 2.5, true},
      {u"SET_FILTER 2 2.5", 1, 2, 2.5, false},
      // no usable cut-off: nothing changes, the type neither
      {u"SET_FILTER 3 -1", 0, 1, 0.8, false},
      {u"SET_FILTER 3 nan", 0, 1, 0.8, false},
      {u"SET_FILTER 3 inf", 0, 1, 0.8, false},
      {u"SET_FILTER 3", 0, 1, 0.8, false},
      {u"SET_FILTER", 0, 1, 0.8, false},
  };
  for (const auto& c : cases) {
    auto f = NewFrame();
    EXPECT_EQ(c.result, f->ExecuteTextCommand(CString(c.command))) << CString(c.command).ToUtf8();
    EXPECT_EQ(c.type, f->m_FilterType) << CString(c.command).ToUtf8();
    EXPECT_EQ(c.cutoff, f->m_FilterSizeValue) << CString(c.command).ToUtf8();
    if (c.result) {
      EXPECT_EQ(Frame::kFreeCutoff, f->m_FilterSize);
      EXPECT_EQ(CString(u"mm"), f->m_CutoffUnit);
      EXPECT_EQ(c.asGaussian, SameSamples(gaussian->m_pWaviness.get(), f->m_pWaviness.get()))
          << CString(c.command).ToUtf8();
    }
  }
}

TEST_F(FilteredProfileTest, CutoffChoiceOnTheProfile) {
  const struct {
    const char* name;
    int nx;
    double stored, value;
    int index;
  } cases[] = {
      // 10 mm: 0.8 mm is a usable suggestion
      {"matching", kPoints, 0.8, 0.8, 4},
      {"free value", kPoints, 0.7, 0.7, Frame::kFreeCutoff},
      // 1 mm: largest 0.5 mm, then the highest usable suggestion
      {"too long", 1001, 0.8, 0.25, 4},
      // shorter than two steps: the lowest usable suggestion
      {"too short", kPoints, 0.0001, 0.008, 0},
  };
  for (const auto& c : cases) {
    AddProfile(c.nx, TwoSines);
    auto f = NewFrame([&](Frame& s) { s.m_FilterSizeValue = c.stored; });
    EXPECT_NEAR(c.value, f->m_FilterSizeValue, 1e-12) << c.name;
    EXPECT_EQ(c.index, f->m_FilterSize) << c.name;
  }
}

TEST_F(FilteredProfileTest, DisplaySwitchesKeepOneCurve) {
  AddProfile(kPoints, TwoSines);
  auto f = NewFrame();
  EXPECT_FALSE(f->m_bRCurve);
  EXPECT_TRUE(f->m_bWCurve);
  EXPECT_TRUE(f->m_bWithPProfile);
  EXPECT_EQ(1, f->m_FilterType);
  EXPECT_EQ(10, f->m_CurveColor);
  EXPECT_EQ(CString(u"Waviness profile, Gaussian Filter, cut-off 0.8 mm"), f->GetCaption());
  const struct {
    UINT command;
    bool r, w;
  } steps[] = {
      {ID_FILTERED_WAVINESS_CURVE, true, false},  // hiding the only curve shows the other
      {ID_FILTERED_WAVINESS_CURVE, true, true},
      {ID_FILTERED_ROUGHNESS_CURVE, false, true},
      {ID_FILTERED_ROUGHNESS_CURVE, true, true},
      {ID_FILTERED_WAVINESS_CURVE, true, false},
      {ID_FILTERED_ROUGHNESS_CURVE, false, true},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(f->OnCommand(s.command));
    EXPECT_EQ(s.r, bool(f->m_bRCurve));
    EXPECT_EQ(s.w, bool(f->m_bWCurve));
  }
  f->OnCommand(ID_FILTERED_ROUGHNESS_CURVE);
  EXPECT_EQ(CString(u"Roughness profile & Waviness profile, Gaussian Filter, cut-off 0.8 mm"), f->GetCaption());
  // the roughness is the own studiable when shown, else the waviness, even hidden
  CPtrArray own;
  f->GetOwnStudiables(own);
  ASSERT_EQ(1, own.GetSize());
  EXPECT_EQ(f->m_pRoughness.get(), own[0]);
  f->m_bRCurve = FALSE;
  f->m_bWCurve = FALSE;
  f->GetOwnStudiables(own);
  EXPECT_EQ(f->m_pWaviness.get(), own[0]);
  // colour picks after the curve colour commands; 7 is never taken
  f->OnCommand(ID_FILTERED_WAVINESS_COLOR);
  EXPECT_FALSE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 7));
  EXPECT_EQ(32, f->m_WavinessColor);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 12));
  EXPECT_EQ(12, f->m_WavinessColor);
  f->OnCommand(ID_FILTERED_ROUGHNESS_COLOR);
  EXPECT_TRUE(f->OnCommand(KX_FIRST_AUTO_COMMAND + 3));
  EXPECT_EQ(3, f->m_RoughnessColor);
  EXPECT_EQ(12, f->m_WavinessColor);
  // a copy filters again with the same settings
  std::unique_ptr<Frame> copy(static_cast<Frame*>(f->Clone()));
  EXPECT_EQ(3, copy->m_RoughnessColor);
  EXPECT_TRUE(SameSamples(f->m_pRoughness.get(), copy->m_pRoughness.get()));
}

TEST_F(FilteredProfileTest, CaptionNamesEachFilterInTheProfileUnit) {
  AddProfile(kPoints, TwoSines);
  const char16_t* names[] = {u"Gaussian Filter",        u"2CR Filter",    u"2CR-PC Filter",
                             u"Double-Gaussian Filter", u"Spline Filter", u"Robust Gaussian Filter"};
  for (int type = 1; type <= 6; ++type) {
    auto f = NewFrame([&](Frame& s) { s.m_FilterType = type; });
    EXPECT_EQ(CString(u"Waviness profile, ") + CString(names[type - 1]) + CString(u", cut-off 0.8 mm"),
              f->GetCaption());
  }
  // a profile in µm: the cut-off is written in µm
  CKXMatrix16* p = AddProfile(kPoints, TwoSines);
  p->SetLengthUnit(AXIS_X, u"\u00B5m");
  p->SetUnitRatio(AXIS_X, 1.0);
  auto f = NewFrame();
  EXPECT_EQ(CString(u"Waviness profile, Gaussian Filter, cut-off 800 \u00B5m"), f->GetCaption());
}

TEST_F(FilteredProfileTest, SettingsKeptAndMissingValuesDefaulted) {
  AddProfile(kPoints, TwoSines);
  auto f = NewFrame([](Frame& s) {
    s.m_RoughnessColor = 5;
    s.m_bRCurve = TRUE;
    s.m_FilterType = 4;
    s.m_FilterSizeValue = 2.5;
    s.m_bManageEndEffects = TRUE;
  });
  f->SaveSettings(FALSE, u"Memo");
  auto g = NewFrame([](Frame& s) { s.LoadSettings(FALSE, u"Memo"); });
  EXPECT_EQ(5, g->m_RoughnessColor);
  EXPECT_TRUE(g->m_bRCurve);
  EXPECT_EQ(4, g->m_FilterType);
  EXPECT_EQ(2.5, g->m_FilterSizeValue);
  EXPECT_TRUE(g->m_bManageEndEffects);
  // the defaults of a key holding only the colour differ from the constructor's
  auto h = NewFrame();
  const CString key = h->GetSettingsKey(FALSE, u"Sparse");
  h->CProfileReserve::SaveSettings(FALSE, u"Sparse");
  ShellWriteProfileInt(key, u"m_RoughnessColor", 10);
  ASSERT_TRUE(h->LoadSettings(FALSE, u"Sparse"));
  EXPECT_EQ(10, h->m_RoughnessColor);
  EXPECT_EQ(32, h->m_WavinessColor);
  EXPECT_FALSE(h->m_bWithPProfile);
  EXPECT_TRUE(h->m_bRCurve);
  EXPECT_EQ(0.8, h->m_FilterSizeValue);
}

}  // namespace
}  // namespace filtered_profile_test
