// The texture parameters that carry ISO names, on surfaces and profiles whose answers are known in
// closed form and on one real file read through the program's reader, in one table of (value,
// surface, expected, tolerance). Where the independent peer library is linked, the parameters it
// computes the same way are checked against it too; the peer is a check, not the truth: where its
// definition departs from ISO, the row says how and the tolerance allows for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ArealKernels.h"
#include "ArealTestSurfaces.h"
#include "Correlation.h"
#include "FilterEngine.h"
#include "AmplitudeKernels.h"
#include "KernelWarnings.h"
#include "NanoScopeFile.h"
#include "NoValue.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "ParameterSettings.h"
#include "ParameterTestProfiles.h"
#include "Units.h"
#include "SampleFiles.h"
#include "registry_fixture.h"

#ifdef Q_VALUES_PEER
#include <libintl.h>
extern "C" {
#include <libprocess/datafield.h>
#include <libprocess/dataline.h>
#include <libprocess/linestats.h>
#include <libprocess/stats.h>
}
#endif

namespace {

struct TRow {
  std::string value, surface;
  double expected, tolerance, got;
  std::string why;
};

class ParameterValues : public RegistryTest {
 protected:
  // The table of the case, then each row against its tolerance.
  void TearDown() override {
    std::printf("%-6s %-52s %11s %9s %11s\n", "value", "surface", "expected", "tolerance", "computed");
    for (const TRow& r : m_rows)
      std::printf("%-6s %-52s %11.5g %9.3g %11.5g%s%s\n", r.value.c_str(), r.surface.c_str(), r.expected, r.tolerance,
                  r.got, r.why.empty() ? "" : "  ", r.why.c_str());
    for (const TRow& r : m_rows)
      EXPECT_NEAR(r.got, r.expected, r.tolerance) << r.value << " of " << r.surface;
    SetSamplingLengthMode(SAMPLING_LENGTHS_ALL);
    RegistryTest::TearDown();
  }
  void Check(const std::string& value, const std::string& surface, double expected, double tolerance, double got,
             const std::string& why = std::string()) {
    m_rows.push_back({value, surface, expected, tolerance, got, why});
  }
  std::vector<TRow> m_rows;
};

// One profile parameter of the catalogue (2-D row id) with its cut-off in mm.
double ProfileValue(const CKXMatrix16* p, int id, double cutoffMm) {
  CParamList list;
  list.Set2D(TRUE);
  list.SetSize(1);
  TParamEntry e = *GetCatalogueRow(TRUE, id);
  e.cutoff = cutoffMm;
  list.SetEntry(0, e);
  list.Compute(const_cast<CKXMatrix16*>(p), const_cast<CKXMatrix16*>(p));
  return list.GetEntry(0)->value;
}

// z = a (cos t + b cos 2t), t = 2 pi x / period: Rsk = (3 b / 4) / ((1 + b^2) / 2)^1.5 and
// Rku = (3 (1 + b^4) / 8 + 3 b^2 / 2) / ((1 + b^2) / 2)^2.
double TwoHarmonicSkewness(double b) { return 0.75 * b / std::pow((1 + b * b) / 2, 1.5); }
double TwoHarmonicKurtosis(double b) { return (0.375 * (1 + b * b * b * b) + 1.5 * b * b) / std::pow((1 + b * b) / 2, 2); }

// The plane wave of 12 x 7 cycles on 512 x 512 points, 1 um steps, amplitude a um.
constexpr int kWaveN = 512;
constexpr double kWaveKx = 12.0 / kWaveN, kWaveKy = 7.0 / kWaveN;  // cycles per um
std::unique_ptr<CKXMatrix16> PlaneWave(double aUm) {
  return MakeTestSurface(kWaveN, kWaveN, 1.0, 1.0, [=](int x, int y) {
    return aUm * 1000.0 * std::sin(2 * M_PI * (kWaveKx * x + kWaveKy * y));
  });
}

// Sdr of a sin(k . r) in percent: the mean of sqrt(1 + (a |2 pi k|)^2 cos^2) over a period, less 1.
double PlaneWaveSdr(double aUm) {
  const double g = aUm * 2 * M_PI * std::hypot(kWaveKx, kWaveKy);
  double s = 0;
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    const double c = std::cos(2 * M_PI * (i + 0.5) / n);
    s += std::sqrt(1 + g * g * c * c);
  }
  return (s / n - 1) * 100;
}

// The shortest and longest distance (whole degrees from -90 to 90, as the kernel walks) at which an
// autocorrelation given in closed form first falls to 0.2.
void DecayOfClosedForm(const std::function<double(double, double)>& acf, double& shortest, double& longest) {
  shortest = 1e300, longest = 0;
  for (int u = -90; u <= 90; ++u) {
    const double c = std::cos(u * M_PI / 180), s = std::sin(u * M_PI / 180);
    double lo = 0, hi = 0;
    for (double t = 0.01; t < 250; t += 0.01)
      if (acf(t * c, t * s) < 0.2) {
        lo = t - 0.01, hi = t;
        break;
      }
    if (hi == 0) continue;
    for (int k = 0; k < 60; ++k) {
      const double m = 0.5 * (lo + hi);
      (acf(m * c, m * s) < 0.2 ? hi : lo) = m;
    }
    shortest = std::min(shortest, hi), longest = std::max(longest, hi);
  }
}

double MicrometresOf(double value, const CString& unit) { return value * UnitToMillimetreFactor(unit) * 1000.0; }

// The real sample: di-3 from the shared samples, read by the program's own reader (first channel).
std::string SamplePath() { return QSampleFile("di-3").string(); }

std::unique_ptr<CKXMatrix16> LoadSample() {
  const std::string path = SamplePath();
  if (path.empty()) return nullptr;
  CObArray results;
  if (LoadNanoScopeFile(CString::FromUtf8(path), results, TRUE) != 1 || results.GetSize() == 0) return nullptr;
  std::unique_ptr<CKXMatrix16> first(dynamic_cast<CKXMatrix16*>(results[0]));
  if (!first) delete results[0];
  for (INT_PTR k = 1; k < results.GetSize(); ++k) delete results[k];
  return first;
}

// Row j of a surface as a profile with the surface's X and Z axes.
std::unique_ptr<CKXMatrix16> RowOf(const CKXMatrix16& s, int j) {
  auto p = std::make_unique<CKXMatrix16>(s.m_nx, 1);
  p->CopyHeader(&s, FALSE);
  for (int i = 0; i < s.m_nx; ++i) p->GetSamples()[i] = s.At(i, j);
  p->RecomputeZRange();
  return p;
}

}  // namespace

TEST_F(ParameterValues, ProfilesAgainstClosedForms) {
  // RSm: 40 um of a 5 um sine, X length unit mm, cut-off 0.008 mm. The filtered profile is short
  // enough to take um of its own; the value stays in the mm of its label.
  {
    auto p = MakeSine(801, 100, 1000, 0.05);
    ASSERT_EQ(p->GetLengthUnit(1), CString(u"mm"));
    Check("RSm", "40 um sine, lambda 5 um (mm)", 0.005, 0.0001, ProfileValue(p.get(), 62, 0.008));
    Check("Rsk", "40 um sine, lambda 5 um", 0.0, 0.1, ProfileValue(p.get(), 15, 0.008));
    Check("Rku", "40 um sine, lambda 5 um", 1.5, 0.1, ProfileValue(p.get(), 16, 0.008));
  }
  // 0.45 mm of the same sine at a cut-off of 0.08 mm, as the desktop's parameter table shows it.
  {
    auto p = MakeSine(901, 10, 1000, 0.5);
    Check("RSm", "0.45 mm sine, lambda 5 um (mm)", 0.005, 0.0001, ProfileValue(p.get(), 62, 0.08));
  }
  // 8 mm of a 100 um sine and of a two-harmonic wave (100 and 50 um), cut-off 0.8 mm.
  {
    auto p = MakeSine(8001, 100, 1000);
    Check("RSm", "8 mm sine, lambda 100 um (mm)", 0.1, 0.001, ProfileValue(p.get(), 62, 0.8));
    Check("Rsk", "8 mm sine, lambda 100 um", 0.0, 0.01, ProfileValue(p.get(), 15, 0.8));
    Check("Rku", "8 mm sine, lambda 100 um", 1.5, 0.01, ProfileValue(p.get(), 16, 0.8));
    const double b = 0.5;
    auto h = MakeTestProfile(8001, 1.0, 1.0, [&](int i) {
      const double t = 2 * M_PI * i / 100;
      return 1000 * (std::cos(t) + b * std::cos(2 * t));
    });
    Check("Rsk", "8 mm, cos t + 0.5 cos 2t, lambda 100 um", TwoHarmonicSkewness(b), 0.01, ProfileValue(h.get(), 15, 0.8));
    Check("Rku", "8 mm, cos t + 0.5 cos 2t, lambda 100 um", TwoHarmonicKurtosis(b), 0.02, ProfileValue(h.get(), 16, 0.8));
    // Upside down, the skewness changes sign.
    auto f = MakeTestProfile(8001, 1.0, 1.0, [&](int i) {
      const double t = 2 * M_PI * i / 100;
      return -1000 * (std::cos(t) + b * std::cos(2 * t));
    });
    Check("Rsk", "8 mm, -(cos t + 0.5 cos 2t)", -TwoHarmonicSkewness(b), 0.01, ProfileValue(f.get(), 15, 0.8));
  }
}

TEST_F(ParameterValues, SurfacesAgainstClosedForms) {
  // The plane wave: its autocorrelation is cos(2 pi k . tau), which first reaches 0.2 at
  // acos(0.2) / (2 pi |k|) along k; the texture lies across k, at atan(7 / 12) from X.
  const double k = std::hypot(kWaveKx, kWaveKy);
  const double salWave = std::acos(0.2) / (2 * M_PI * k);
  {
    auto w = PlaneWave(1.0);
    double sal, str;
    ComputeStrSal(sal, w.get(), str);
    Check("Sal", "plane wave 12 x 7 on 512^2, 1 um", salWave, 0.01, sal);
    Check("Sdr", "plane wave 12 x 7 on 512^2, 1 um", PlaneWaveSdr(1.0), 0.01 * PlaneWaveSdr(1.0), ComputeSdr(w.get()));
    Check("Std", "plane wave 12 x 7 on 512^2, 1 um", std::atan(7.0 / 12.0) * 180 / M_PI, 0.25, ComputeStd(w.get(), nullptr));
  }
  // Steep: slopes up to 11, where the area of a cell differs most between the gradient form and a
  // product of edge lengths.
  {
    const double a = 11.0 / (2 * M_PI * k);
    auto w = PlaneWave(a);
    Check("Sdr", "plane wave 12 x 7, slopes up to 11", PlaneWaveSdr(a), 0.01 * PlaneWaveSdr(a), ComputeSdr(w.get()));
  }
  // An egg box of 16 x 8 cycles: the autocorrelation cos(2 pi tx / 32) cos(2 pi ty / 64) decays
  // fastest along X and slowest along Y.
  {
    auto e = MakeTestSurface(512, 512, 1.0, 1.0, [](int x, int y) {
      return 1000.0 * std::sin(2 * M_PI * x / 32) * std::sin(2 * M_PI * y / 64);
    });
    double shortest, longest;
    DecayOfClosedForm([](double tx, double ty) { return std::cos(2 * M_PI * tx / 32) * std::cos(2 * M_PI * ty / 64); },
                      shortest, longest);
    double sal, str;
    ComputeStrSal(sal, e.get(), str);
    // Over the overlap, a sine's products average over a part of a period too: 1 % here.
    Check("Sal", "egg box 32 x 64 um periods on 512^2", shortest, 0.01 * shortest, sal);
    Check("Str", "egg box 32 x 64 um periods on 512^2", shortest / longest, 0.01, str);
  }
}

TEST_F(ParameterValues, RealSample) {
  auto s = LoadSample();
  Q_NEED_SAMPLE(s, "di-3");
  ASSERT_EQ(s->m_nx, 256);
  ASSERT_EQ(s->m_ny, 256);
  auto row = RowOf(*s, 128);
  // Two sampling lengths only: the reference values, taken from outside on a roughness profile of
  // their own, move by a few hundredths with the filter's ends and the length's last point.
  Check("Rsk", "di-3 middle row, lc 2.5 um", -0.944, 0.03, ProfileValue(row.get(), 15, 0.0025));
  Check("Rku", "di-3 middle row, lc 2.5 um", 3.570, 0.08, ProfileValue(row.get(), 16, 0.0025));
  // Sdr and Sal were taken with lateral steps of scan size / (n - 1); the scan size covers n pixels.
  // Lags scale with the step, and so does Sal; the small slopes of Sdr with its inverse squared.
  const double stretch = (s->m_nx - 1.0) / s->m_nx;
  Check("Sdr", "di-3", 2.021 / (stretch * stretch), 0.01, ComputeSdr(s.get()));
  double sal, str;
  ComputeStrSal(sal, s.get(), str);
  Check("Sal", "di-3 (um)", 3.57 * stretch, 0.02, MicrometresOf(sal, s->GetLengthUnit(2)));
  // The reference reads 1-degree classes by their middle: 0.5 is the class from 0 to 1 degree.
  Check("Std", "di-3", 0.5, 0.5, ComputeStd(s.get(), nullptr));
}

#ifdef Q_VALUES_PEER
namespace {

GwyDataField* PeerField(const CKXMatrix16& s) {
  GwyDataField* f = gwy_data_field_new(s.m_nx, s.m_ny, s.m_nx * s.GetStepMm(1), s.m_ny * s.GetStepMm(2), FALSE);
  double* d = gwy_data_field_get_data(f);
  for (int j = 0; j < s.m_ny; ++j)
    for (int i = 0; i < s.m_nx; ++i) d[j * s.m_nx + i] = s.At(i, j) * s.GetStepMm(3);
  return f;
}

}  // namespace

TEST_F(ParameterValues, AgainstThePeer) {
  auto s = LoadSample();
  auto wave = PlaneWave(1.0);
  std::vector<std::pair<std::string, const CKXMatrix16*>> surfaces = {{"plane wave 12 x 7, 1 um", wave.get()}};
  if (s) surfaces.push_back({"di-3", s.get()});
  for (const auto& [name, p] : surfaces) {
    GwyDataField* f = PeerField(*p);
    // The peer triangulates each cell about its interpolated centre, which smooths the slopes a
    // little: its developed area is a few per cent of the excess area under the gradient form's.
    const double peerSdr = (gwy_data_field_get_surface_area(f) /
                                (gwy_data_field_get_xreal(f) * gwy_data_field_get_yreal(f)) - 1) * 100;
    Check("Sdr", name + " (peer)", peerSdr, 0.06 * peerSdr, ComputeSdr(p), "peer triangulates, ISO gradient form");
    // The peer's autocorrelation is also taken over the overlap and divided by the number of pairs.
    GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
    const int range = 40;
    gwy_data_field_area_2dacf(f, acf, 0, 0, p->m_nx, p->m_ny, range, range);
    std::unique_ptr<CKXMatrix16> ours;
    ASSERT_TRUE(ComputeCorrelation(p, ours, CProxyBarGraph()));
    const int pcx = gwy_data_field_get_xres(acf) / 2, pcy = gwy_data_field_get_yres(acf) / 2;
    const double peer0 = gwy_data_field_get_val(acf, pcx, pcy);
    const int cx = ours->m_nx / 2, cy = ours->m_ny / 2;
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {5, 3}, {-7, 4}, {20, -10}, {-30, -25}})
      Check("ACF", name + " lag (" + std::to_string(dx) + ", " + std::to_string(dy) + ") (peer)",
            gwy_data_field_get_val(acf, pcx + dx, pcy + dy) / peer0, 0.002, ours->At(cx + dx, cy + dy) * ours->GetStep(3));
    g_object_unref(acf);
    // The peer's angular spectrum, in half-degree classes counted from X with Y upwards: its class of
    // largest power, read at its middle and turned to Y along the rows.
    GwyDataField* psdf = gwy_data_field_new(1, 1, 1, 1, FALSE);
    gwy_data_field_2dpsdf(f, psdf, GWY_WINDOWING_HANN, 0);
    GwyDataLine* angular = gwy_data_field_psdf_to_angular_spectrum(psdf, 720);
    const double* a = gwy_data_line_get_data(angular);
    int best = 0;
    for (int i = 1; i < gwy_data_line_get_res(angular); ++i)
      if (a[i] > a[best]) best = i;
    const double degrees = (gwy_data_line_get_offset(angular) + (best + 0.5) * gwy_data_line_get_real(angular) /
                                                                  gwy_data_line_get_res(angular)) * 180 / M_PI;
    double peerStd = std::fmod(-degrees, 180.0);
    if (peerStd <= -90) peerStd += 180;
    if (peerStd > 90) peerStd -= 180;
    Check("Std", name + " (peer)", peerStd, 1.0, ComputeStd(p, nullptr), "peer in half-degree classes");
    g_object_unref(angular);
    g_object_unref(psdf);
    g_object_unref(f);
  }
  // Rsk and Rku of the middle row's roughness over one length: the peer takes the moments about the
  // profile's own mean, ISO about the mean line (the roughness profile's zero). The same moments of
  // the profile less its mean are the peer's; on the profile itself ISO holds.
  if (s) {
    auto row = RowOf(*s, 128);
    int n = 0;
    std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(row.get(), nullptr, FILTER_CODE_GAUSSIAN, FALSE, TRUE, TRUE, 0.0025, &n));
    ASSERT_TRUE(r);
    GwyDataLine* line = gwy_data_line_new(r->m_nx, 1.0, FALSE);
    double* d = gwy_data_line_get_data(line);
    for (int i = 0; i < r->m_nx; ++i) d[i] = r->GetSamples()[i];
    double mean = 0;
    for (int i = 0; i < r->m_nx; ++i) mean += r->GetSamples()[i];
    mean /= r->m_nx;
    CKXMatrix16 centred(*r);
    for (int i = 0; i < r->m_nx; ++i) centred.GetSamples()[i] = std::lround(r->GetSamples()[i] - mean);
    double q, sk, ku;
    ComputeRqRskRku(&centred, 0, 0, q, sk, ku);
    Check("Rsk", "di-3 middle row R less its mean (peer)", gwy_data_line_get_skew(line), 0.005, sk);
    Check("Rku", "di-3 middle row R less its mean (peer)", gwy_data_line_get_kurtosis(line) + 3.0, 0.02, ku,
          "the peer gives the excess over 3, its moments' divisors differ slightly");
    g_object_unref(line);
  }
}
#endif
