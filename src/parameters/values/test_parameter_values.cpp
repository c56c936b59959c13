// The texture parameters that carry ISO names, on surfaces and profiles whose answers are known in
// closed form and on one real file read through the program's reader, in one table of (value,
// surface, expected, tolerance). Where the independent peer library is linked, the parameters it
// computes the same way are checked against it too; the peer is a check, not the truth: where its
// definition departs from ISO, the row says how and the tolerance allows for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ArealKernels.h"
#include "ComputationContext.h"
#include "ArealTestSurfaces.h"
#include "Correlation.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "AmplitudeKernels.h"
#include "AngularSpectrum.h"
#include "NanoScopeFile.h"
#include "NoValue.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "ComputationSettings.h"
#include "Preferences.h"
#include "ParameterTestProfiles.h"
#include "RkKernels.h"
#include "UnitNormalisation.h"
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
    RegistryTest::TearDown();
  }
  void Check(const std::string& value, const std::string& surface, double expected, double tolerance, double got,
             const std::string& why = std::string()) {
    m_rows.push_back({value, surface, expected, tolerance, got, why});
  }
  std::vector<TRow> m_rows;
};

using TSettings = std::function<void(TParamEntry&)>;

// One parameter of the catalogue (profile or areal row id) with its settings.
double ListValue(BOOL b2D, const CKXMatrix16* p, int id, const TSettings& settings,
                 const CKXMatrix16* pSource = nullptr) {
  CParamList list;
  list.Set2D(b2D);
  list.SetSize(1);
  TParamEntry e = *GetCatalogueRow(b2D, id);
  if (settings) settings(e);
  list.SetEntry(0, e);
  list.Compute(const_cast<CKXMatrix16*>(p), const_cast<CKXMatrix16*>(pSource ? pSource : p), ParameterComputationContext());
  return list.GetEntry(0)->value;
}

// One profile parameter of the catalogue (2-D row id) with its cut-off in mm.
double ProfileValue(const CKXMatrix16* p, int id, double cutoffMm) {
  return ListValue(TRUE, p, id, [&](TParamEntry& e) { e.cutoff = cutoffMm; });
}

double ArealValue(const CKXMatrix16* s, int id, const TSettings& settings = nullptr) {
  return ListValue(FALSE, s, id, settings);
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

// ---- references from the definitions, computed here on heights in a length unit ----

struct THeights {
  std::vector<double> z;   // heights, in the unit asked for
  std::vector<char> used;  // measured points
};

// The heights of a profile or surface in micrometres.
THeights HeightsUm(const CKXMatrix16& p) {
  THeights h;
  const double k = p.GetStepMm(3) * 1000.0;
  const CMask* m = p.GetMask();
  for (int j = 0; j < p.m_ny; ++j)
    for (int i = 0; i < p.m_nx; ++i) {
      h.z.push_back(p.At(i, j) * k);
      h.used.push_back(m == nullptr || m->IsMeasured(i, j));
    }
  return h;
}

// A profile's heights less their least-squares line over the used points.
THeights LessLine(THeights h) {
  double n = 0, sx = 0, sz = 0, sxx = 0, sxz = 0;
  for (size_t i = 0; i < h.z.size(); ++i)
    if (h.used[i]) n += 1, sx += i, sz += h.z[i], sxx += double(i) * i, sxz += i * h.z[i];
  const double b = (sxz - sx * sz / n) / (sxx - sx * sx / n), a = (sz - b * sx) / n;
  for (size_t i = 0; i < h.z.size(); ++i) h.z[i] -= a + b * i;
  return h;
}

THeights LessMean(THeights h) {
  double n = 0, sz = 0;
  for (size_t i = 0; i < h.z.size(); ++i)
    if (h.used[i]) n += 1, sz += h.z[i];
  for (double& z : h.z) z -= sz / n;
  return h;
}

// Amplitudes about the zero over sampling lengths of n points (0: one length of all points): Xa over
// every used point of the lengths, the extremes and Xq, Xsk, Xku of each length averaged. The
// lengths are those the profile holds: each n steps long, so that N points, N - 1 steps, hold
// (N - 1) / n of them (nLengths, when given, says how many instead).
struct TAmplitudes {
  double a, q, p, v, t, sk, ku, zz;
};
TAmplitudes AmplitudesOf(const THeights& h, size_t n, size_t nLengths = 0) {
  const size_t L = nLengths ? nLengths : n == 0 || n == h.z.size() ? 1 : (h.z.size() - 1) / n;
  if (n == 0) n = h.z.size();
  TAmplitudes r{};
  double sAbs = 0, m = 0, lo = 1e300, hi = -1e300;
  for (size_t k = 0; k < L; ++k) {
    double s2 = 0, s3 = 0, s4 = 0, j = 0, top = -1e300, bottom = 1e300;
    for (size_t i = k * n; i < (k + 1) * n; ++i) {
      if (!h.used[i]) continue;
      const double z = h.z[i];
      sAbs += std::fabs(z), m += 1, j += 1, s2 += z * z, s3 += z * z * z, s4 += z * z * z * z;
      top = std::max(top, z), bottom = std::min(bottom, z);
    }
    const double q = std::sqrt(s2 / j);
    r.q += q / L, r.sk += s3 / j / (q * q * q) / L, r.ku += s4 / j / (q * q * q * q) / L;
    r.p += top / L, r.v += -bottom / L, r.zz += (top - bottom) / L;
    hi = std::max(hi, top), lo = std::min(lo, bottom);
  }
  r.a = sAbs / m;
  r.t = hi - lo;
  return r;
}

// The material ratio of the used heights: sorted from the highest.
struct TMaterial {
  std::vector<double> z;
  explicit TMaterial(const THeights& h) {
    for (size_t i = 0; i < h.z.size(); ++i)
      if (h.used[i]) z.push_back(h.z[i]);
    std::sort(z.begin(), z.end(), std::greater<double>());
  }
  double N() const { return static_cast<double>(z.size()); }
  // The height at the ratio p: the order statistic there.
  double Smc(double p) const { return z[std::min(z.size() - 1, static_cast<size_t>(p * N()))]; }
  // The ratio of the heights at or above c.
  double Smr(double c) const { return std::count_if(z.begin(), z.end(), [&](double v) { return v >= c; }) / N(); }
  double Above(double c) const {
    double s = 0;
    for (double v : z) s += std::max(v - c, 0.0);
    return s / N();
  }
  double Below(double c) const {
    double s = 0;
    for (double v : z) s += std::max(c - v, 0.0);
    return s / N();
  }
  // The equivalent straight line of the 40 % secant with the least fall (every start tried), its
  // heights C1 and C2 at 0 and 100 %, the ratios where they meet the curve, and the triangles of the
  // peak and valley areas.
  void Rk(double& rk, double& rpk, double& rvk, double& mr1, double& mr2) const {
    const size_t w = static_cast<size_t>(std::lround(0.4 * N()));
    size_t best = 0;
    for (size_t s = 1; s + w < z.size(); ++s)
      if (z[s] - z[s + w] < z[best] - z[best + w]) best = s;
    const double slope = (z[best + w] - z[best]) / (w / N());
    const double c1 = z[best] - slope * ((best + 0.5) / N()), c2 = c1 + slope;
    rk = c1 - c2;
    mr1 = Smr(c1), mr2 = Smr(c2);
    rpk = mr1 > 0 ? 2 * Above(c1) / mr1 : 0;
    rvk = mr2 < 1 ? 2 * Below(c2) / (1 - mr2) : 0;
  }
};

// Relative and absolute tolerances.
double Rel(double v, double f) { return std::fabs(v) * f; }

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
  // A 400 um sine with a bump just after each down-crossing that rises 5 % of Rz above the mean line
  // from a dip of 2 % below it: under the height discrimination of 10 % of Rz it makes no element.
  {
    auto p = MakeTestProfile(12501, 1.0, 1.0, [](int i) {
      const double t = std::fmod(2 * M_PI * i / 400, 2 * M_PI), u = (t - M_PI - 0.15) / 0.05;
      return 1000 * (std::sin(t) + 0.25 * std::exp(-u * u));
    });
    Check("RSm", "400 um sine with a bump of 5 % of Rz (mm)", 0.4, 0.004, ProfileValue(p.get(), 62, 2.5));
  }
  // 702 um of a 25 um sine on a bow at a cut-off of 350.89 um: the roughness left after the ends are
  // cut keeps a mean of its own, and Ra and Rq still read the one mean line, its zero.
  {
    auto p = MakeTestProfile(702, 1.0, 1.0, [](int i) {
      const double u = (i - 351.0) / 351.0;
      return 20 * std::sin(2 * M_PI * i / 25) + 3000 * u * u * u;
    });
    int n = 0;
    std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(p.get(), nullptr, FILTER_CODE_GAUSSIAN, FALSE, FALSE, TRUE, 0.35089,
                                                  &n, ReadFilterPrefs(), CurrentComputationContext()));
    ASSERT_TRUE(r);
    const TAmplitudes a = AmplitudesOf(HeightsUm(*r), n);
    auto endsManaged = [](TParamEntry& e) { e.cutoff = 0.35089, e.manageEndEffects = 1; };
    Check("Ra", "702 um bowed sine, lc 350.89 um", a.a, Rel(a.a, 0.005), ListValue(TRUE, p.get(), 10, endsManaged));
    Check("Rq", "702 um bowed sine, lc 350.89 um", a.q, Rel(a.q, 0.005), ListValue(TRUE, p.get(), 11, endsManaged));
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

namespace {

// What each profile transformation is, made from the plain profile of 8001 points (8 mm at 1 um,
// 1 nm Z steps): the values of every one are the plain profile's (in its own units).
struct TProfileCase {
  std::string name;
  std::unique_ptr<CKXMatrix16> p;
  double zUnit = 1;  // a micrometre in the case's Z length unit
  double xUnit = 1;  // a millimetre in its X length unit
  bool bMasked = false;
};

std::vector<TProfileCase> ProfileCases(const std::function<double(int)>& f) {
  std::vector<TProfileCase> cases;
  const int n = 8001;
  auto make = [&](const std::function<double(int)>& g) { return MakeTestProfile(n, 1.0, 1.0, g); };
  cases.push_back({"plain", make(f)});
  cases.push_back({"lifted 70 um", make([&](int i) { return f(i) + 70000; })});
  cases.push_back({"tilted 0.5 um/mm", make([&](int i) { return f(i) + 0.5 * i; })});
  {
    TProfileCase c{"lengths in um, heights in nm", make(f), 1000, 1000};
    c.p->SetLengthUnit(1, u"\u00B5m");
    c.p->SetUnitRatio(1, 1.0);
    c.p->SetLengthUnit(3, u"nm");
    c.p->SetUnitRatio(3, 1.0);
    cases.push_back(std::move(c));
  }
  {
    // 5 % of the points masked, the holes holding 7 um.
    TProfileCase c{"5 % masked, holes at 7 um", make(f)};
    CMask* m = AddMeasuredMask(*c.p);
    std::mt19937 rng(7);
    for (int i = 0; i < n; ++i)
      if (rng() % 20 == 0) m->Cell(i, 0) = MASK_NOT_MEASURED, c.p->GetSamples()[i] = 7000;
    c.p->RecomputeZRange();
    c.bMasked = true;
    cases.push_back(std::move(c));
  }
  return cases;
}

enum EKind { HEIGHT, SHAPE, RATIO, FRATIO, SPACING, DENSITY, FUNCTIONAL };

}  // namespace

TEST_F(ParameterValues, ProfileFamiliesOnTransformedInputs) {
  // Two plain profiles: a 2 mm wave of 1 um under a 0.1 mm one of 0.3 um (P, R and W each hold
  // something), and a skewed 0.1 mm wave cos t + 0.5 cos 2t of 1 um.
  const std::vector<std::pair<std::string, std::function<double(int)>>> bases = {
      {"two-scale", [](int i) { return 1000 * std::sin(2 * M_PI * i / 2000) + 300 * std::sin(2 * M_PI * i / 100); }},
      {"skewed", [](int i) {
         const double t = 2 * M_PI * i / 100;
         return 1000 * (std::cos(t) + 0.5 * std::cos(2 * t));
       }}};
  for (const auto& [baseName, f] : bases) {
    auto plain = MakeTestProfile(8001, 1.0, 1.0, f);
    // P about its least-squares line over the evaluation length; R and W from the program's own
    // filter (cut-off 0.8 mm, ends cut), R about its zero, W about its least-squares line; each over
    // sampling lengths of the cut-off.
    int nR = 0, nW = 0;
    std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(plain.get(), nullptr, FILTER_CODE_GAUSSIAN, FALSE, TRUE, TRUE, 0.8,
                                                  &nR, ReadFilterPrefs(), CurrentComputationContext()));
    std::unique_ptr<CKXMatrix16> w(FilterAtCutoff(plain.get(), nullptr, FILTER_CODE_GAUSSIAN, TRUE, TRUE, TRUE, 0.8,
                                                  &nW, ReadFilterPrefs(), CurrentComputationContext()));
    ASSERT_TRUE(r && w);
    for (const TProfileCase& c : ProfileCases(f)) {
      const std::string where = baseName + ", " + c.name;
      // P about its least-squares line over the evaluation length, from the case's own measured
      // heights. R and W are the plain profile's through the program's own filter (cut-off 0.8 mm,
      // ends cut; a lift, a tilt or a hole must change nothing), over the points the case measured:
      // R about its zero, W about its least-squares line, each over sampling lengths of the cut-off.
      const THeights hP = LessLine(HeightsUm(*c.p));
      THeights hR = HeightsUm(*r), hW = HeightsUm(*w);
      if (c.p->GetMask()) {
        for (auto [plainOut, h] : {std::pair{r.get(), &hR}, std::pair{w.get(), &hW}}) {
          std::unique_ptr<CKXMatrix16> own(FilterAtCutoff(c.p.get(), c.p->GetMask(), FILTER_CODE_GAUSSIAN,
                                                          plainOut == w.get(), TRUE, TRUE, 0.8, nullptr,
                                                          ReadFilterPrefs(), CurrentComputationContext()));
          ASSERT_TRUE(own && own->GetMask() && own->m_nx == plainOut->m_nx);
          for (int i = 0; i < own->m_nx; ++i) h->used[i] = own->GetMask()->IsMeasured(i, 0);
        }
      }
      hW = LessLine(hW);
      const TAmplitudes aP = AmplitudesOf(hP, 0), aR = AmplitudesOf(hR, nR), aW = AmplitudesOf(hW, nW);
      const TMaterial mP(hP), mR(hR), mW(hW);
      double rk, rpk, rvk, mr1, mr2;
      mP.Rk(rk, rpk, rvk, mr1, mr2);
      auto row = [&](const char* name, int id, double ref, EKind kind, const TSettings& settings = nullptr) {
        double expected = ref, tol = 0;
        switch (kind) {
          case HEIGHT: expected = ref * c.zUnit, tol = Rel(expected, 0.005) + 0.002 * c.zUnit; break;
          case SHAPE: tol = 0.01; break;
          case RATIO: tol = 0.1; break;
          case FRATIO: tol = Rel(ref, 0.01); break;
          case DENSITY: tol = Rel(ref, 0.01); break;
          case SPACING: expected = ref * c.xUnit, tol = Rel(expected, 0.01); break;
          case FUNCTIONAL: expected = ref * c.zUnit, tol = Rel(expected, 0.01) + 0.002 * c.zUnit; break;
        }
        Check(name, where, expected, tol, ListValue(TRUE, c.p.get(), id, settings));
      };
      auto at = [](double option1, double option2 = 0) {
        return [=](TParamEntry& e) { e.option1 = option1, e.option2 = option2; };
      };
      row("Pa", 0, aP.a, HEIGHT);
      row("Pq", 1, aP.q, HEIGHT);
      row("Pp", 2, aP.p, HEIGHT);
      row("Pv", 3, aP.v, HEIGHT);
      row("Pt", 4, aP.t, HEIGHT);
      row("Psk", 5, aP.sk, SHAPE);
      row("Pku", 6, aP.ku, SHAPE);
      row("Pz", 7, aP.zz, HEIGHT);
      row("Pmr", 8, 100 * mP.Smr(0.25), RATIO, at(0.00025, 0));  // 0.25 um above the mean line
      row("Pdc", 9, mP.Smc(0.2) - mP.Smc(0.8), HEIGHT, at(20, 80));
      row("Ra", 10, aR.a, HEIGHT);
      row("Rq", 11, aR.q, HEIGHT);
      row("Rp", 12, aR.p, HEIGHT);
      row("Rv", 13, aR.v, HEIGHT);
      row("Rsk", 15, aR.sk, SHAPE);
      row("Rku", 16, aR.ku, SHAPE);
      row("Rz", 17, aR.zz, HEIGHT);
      row("Rmr", 18, 100 * mR.Smr(0.1), RATIO, at(0.0001, 0));
      row("Rdc", 19, mR.Smc(0.2) - mR.Smc(0.8), HEIGHT, at(20, 80));
      row("RSm", 62, 0.1, SPACING);
      row("RPc", 79, 10, DENSITY, at(0.0002));  // peaks per mm across a band of +-0.1 um
      // The void below the level of 80 %: its mean depth, a volume per area in the X length unit.
      row("PVo", 116, mP.Below(mP.Smc(0.8)) * 0.001, SPACING);
      if (baseName == "skewed") {
        row("PSm", 60, 0.1, SPACING);
        row("PPc", 74, 10, DENSITY);
        // The Rk family of the profile itself (no filter). Not on the two-scale wave: the core of its
        // curve is straight over a wide range, where secants of nearly equal fall lie far apart.
        auto unfiltered = [](TParamEntry& e) { e.filterType = 0; };
        row("Rk", 51, rk, FUNCTIONAL, unfiltered);
        row("Rpk", 52, rpk, FUNCTIONAL, unfiltered);
        row("Rvk", 53, rvk, FUNCTIONAL, unfiltered);
        row("MR1", 54, 100 * mr1, FRATIO, unfiltered);
        row("MR2", 55, 100 * mr2, FRATIO, unfiltered);
        if (c.name == "plain") {
          // Through the valley-suppression filter (the group's own), read on the program's own
          // roughness profile.
          CKXMatrix16 *pRough = nullptr, *pCurve = nullptr, *pDepth = nullptr;
          FilterDinRoughness(c.p.get(), nullptr, &pCurve, &pDepth, &pRough, TRUE, 0.8, ParameterComputationContext());
          std::unique_ptr<CKXMatrix16> rough(pRough), curve(pCurve), depth(pDepth);
          ASSERT_TRUE(rough);
          double dk, dpk, dvk, d1, d2;
          TMaterial(HeightsUm(*rough)).Rk(dk, dpk, dvk, d1, d2);
          row("Rk", 51, dk, FUNCTIONAL);
          row("Rpk", 52, dpk, FUNCTIONAL);
          row("Rvk", 53, dvk, FUNCTIONAL);
          row("MR1", 54, 100 * d1, FRATIO);
          row("MR2", 55, 100 * d2, FRATIO);
        }
      } else {
        row("Wa", 20, aW.a, HEIGHT);
        row("Wq", 21, aW.q, HEIGHT);
        row("Wp", 22, aW.p, HEIGHT);
        row("Wv", 23, aW.v, HEIGHT);
        row("Wsk", 25, aW.sk, SHAPE);
        row("Wku", 26, aW.ku, SHAPE);
        row("Wz", 27, aW.zz, HEIGHT);
        row("Wmr", 28, 100 * mW.Smr(0.25), RATIO, at(0.00025, 0));
        row("Wdc", 29, mW.Smc(0.2) - mW.Smc(0.8), HEIGHT, at(20, 80));
        row("WSm", 64, 2.0, SPACING);
      }
    }
    // The roughness and the waviness of a profile shorter than the cut-off have no value; its
    // primary profile has.
    auto shortProfile = MakeTestProfile(501, 1.0, 1.0, f);
    const TAmplitudes aS = AmplitudesOf(LessLine(HeightsUm(*shortProfile)), 0);
    Check("Pq", baseName + ", 0.5 mm", aS.q, Rel(aS.q, 0.005), ProfileValue(shortProfile.get(), 1, 0.8));
    for (int id : {10, 11, 15, 16, 17, 62, 20, 21, 64})
      Check(GetCatalogueRow(TRUE, id)->name[0] == u'R' ? "R.." : "W..", baseName + ", 0.5 mm at 0.8 mm", NO_VALUE, 0,
            ProfileValue(shortProfile.get(), id, 0.8));
  }
}

namespace {

// The heights of a surface about the mean of its used points.
struct TArealCase {
  std::string name;
  std::unique_ptr<CKXMatrix16> s;
  double xUnit = 1;  // a micrometre in the case's X and Y length unit
};

std::vector<TArealCase> ArealCases(int n, const std::function<double(int, int)>& f) {
  std::vector<TArealCase> cases;
  auto make = [&](const std::function<double(int, int)>& g) { return MakeTestSurface(n, n, 1.0, 1.0, g); };
  cases.push_back({"plain", make(f)});
  cases.push_back({"lifted 70 um", make([&](int x, int y) { return f(x, y) + 70000; })});
  {
    TArealCase c{"lengths in mm", make(f), 0.001};
    for (SHORT axis : {1, 2}) c.s->SetLengthUnit(axis, u"mm"), c.s->SetUnitRatio(axis, 1000.0);
    cases.push_back(std::move(c));
  }
  {
    TArealCase c{"5 % masked, holes at 7 um", make(f)};
    CMask* m = AddMeasuredMask(*c.s);
    std::mt19937 rng(11);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (rng() % 20 == 0) m->Cell(x, y) = MASK_NOT_MEASURED, c.s->At(x, y) = 7000;
    c.s->RecomputeZRange();
    cases.push_back(std::move(c));
  }
  return cases;
}

// Gaussian heights of sigma 20 um on 512^2 and lognormal ones on 256^2 (1 um steps, 1 nm Z steps):
// the long tails are where a material-ratio curve of classes of the whole range loses the core.
std::vector<std::tuple<std::string, int, std::function<double(int, int)>>> SkewedAndGaussianHeights() {
  static const std::vector<double> g = [] {
    std::mt19937 rng(2024);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> v(512 * 512);
    for (double& d : v) d = normal(rng);
    return v;
  }();
  return {{"Gaussian 20 um, 512^2", 512, [](int x, int y) { return 20000.0 * g[y * 512 + x]; }},
          {"lognormal, 256^2", 256, [](int x, int y) { return 10000.0 * std::exp(0.5 * g[y * 256 + x]); }}};
}

}  // namespace

TEST_F(ParameterValues, ArealHeightAndMaterialRatioFamilies) {
  for (const auto& [baseName, n, f] : SkewedAndGaussianHeights())
    for (const TArealCase& c : ArealCases(n, f)) {
      const std::string where = baseName + ", " + c.name;
      const THeights h = LessMean(HeightsUm(*c.s));
      double sum2 = 0, sum3 = 0, sum4 = 0, sumAbs = 0, m = 0;
      for (size_t i = 0; i < h.z.size(); ++i)
        if (h.used[i]) {
          const double z = h.z[i];
          sumAbs += std::fabs(z), sum2 += z * z, sum3 += z * z * z, sum4 += z * z * z * z, m += 1;
        }
      const double sq = std::sqrt(sum2 / m);
      const TMaterial mat(h);
      // Volumes per area in the X length unit: um of height as that unit.
      const double v = 0.001 / UnitToMillimetreFactor(c.s->GetLengthUnit(1));
      auto row = [&](const char* name, int id, double expected, double tol, const TSettings& settings = nullptr) {
        Check(name, where, expected, tol, ArealValue(c.s.get(), id, settings));
      };
      row("Sa", 0, sumAbs / m, Rel(sumAbs / m, 0.005));
      row("Sq", 1, sq, Rel(sq, 0.005));
      row("Sp", 2, mat.z.front(), Rel(mat.z.front(), 0.005));
      row("Sv", 3, -mat.z.back(), Rel(mat.z.back(), 0.005));
      row("St", 4, mat.z.front() - mat.z.back(), Rel(mat.z.front() - mat.z.back(), 0.005));
      row("Ssk", 5, sum3 / m / (sq * sq * sq), 0.01);
      row("Sku", 6, sum4 / m / (sq * sq * sq * sq), 0.01);
      // Smr(c) at 3 sigma above the mean plane (60 um; 20 um on the lognormal heights); Sdc between
      // 20 and 80 %.
      const double cUm = n == 512 ? 60.0 : 20.0;
      const double smr = 100 * mat.Smr(cUm);
      row("Smr", 8, smr, Rel(smr, 0.01), [&](TParamEntry& e) { e.option1 = cUm * 0.001, e.option2 = 0; });
      const double sdc = mat.Smc(0.2) - mat.Smc(0.8);
      row("Sdc", 9, sdc, Rel(sdc, 0.01), [](TParamEntry& e) { e.option1 = 20, e.option2 = 80; });
      // The functional family on the heights themselves (no filter).
      double sk, spk, svk, sr1, sr2;
      mat.Rk(sk, spk, svk, sr1, sr2);
      auto unfiltered = [](TParamEntry& e) { e.filterType = 0; };
      row("Sk", 17, sk, Rel(sk, 0.01), unfiltered);
      row("Spk", 18, spk, Rel(spk, 0.01), unfiltered);
      row("Svk", 19, svk, Rel(svk, 0.01), unfiltered);
      row("Sr1", 20, 100 * sr1, Rel(100 * sr1, 0.005), unfiltered);
      row("Sr2", 21, 100 * sr2, Rel(100 * sr2, 0.005), unfiltered);
      if (const CMask* mask = c.s->GetMask()) {
        // The functional family filters the source, here one without a mask whose holes hold 200 um:
        // the surface's mask still keeps them out.
        CKXMatrix16 source(*c.s);
        source.SetMask(nullptr);
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x)
            if (!mask->IsMeasured(x, y)) source.At(x, y) = 200000;
        source.RecomputeZRange();
        Check("Spk", where + ", source without mask", spk, Rel(spk, 0.01),
              ListValue(FALSE, c.s.get(), 18, unfiltered, &source));
      }
      // Vm(p): the material above the level of p; Vv(p): the void below it; p 10 %.
      const double c10 = mat.Smc(0.1), c80 = mat.Smc(0.8);
      const double vm = mat.Above(c10) * v, vv = mat.Below(c10) * v;
      row("Vm", 37, vm, Rel(vm, 0.02), [](TParamEntry& e) { e.option1 = 10; });
      row("Vv", 36, vv, Rel(vv, 0.02), [](TParamEntry& e) { e.option1 = 10; });
      const double vmp = mat.Above(c10) * v, vmc = (mat.Above(c80) - mat.Above(c10)) * v;
      const double vvc = (mat.Below(c10) - mat.Below(c80)) * v, vvv = mat.Below(c80) * v;
      row("Vmp", 38, vmp, Rel(vmp, 0.01));
      row("Vmc", 39, vmc, Rel(vmc, 0.01));
      row("Vvc", 40, vvc, Rel(vvc, 0.01));
      row("Vvv", 41, vvv, Rel(vvv, 0.01));
    }
}

TEST_F(ParameterValues, FeatureFamily) {
  // An egg box of 5 um and 32 um periods on 256^2 (1 um steps): two summits in every period cell, 128
  // in all, each of curvature a (2 pi / L)^2; the densities per mm2 of the (n - 1)^2 cells' area.
  const int n = 256;
  const double L = 32, a = 5.0;
  const double density = 128 / std::pow((n - 1) * 0.001, 2), curvature = a * std::pow(2 * M_PI / L, 2);
  const int isoBased = GetPreferences().m_3DParametersPrefs.m_bISOBased;
  for (const TArealCase& c : ArealCases(n, [&](int x, int y) {
         return a * 1000 * std::sin(2 * M_PI * x / L) * std::sin(2 * M_PI * y / L);
       })) {
    const std::string where = "egg box 32 um, " + c.name;
    const bool masked = c.s->GetMask() != nullptr;
    GetPreferences().m_3DParametersPrefs.m_bISOBased = 0;
    // The summits of 3 x 3 neighbourhoods refuse non-measured points.
    Check("Sds", where + " (EUR)", masked ? NO_VALUE : density, masked ? 0 : Rel(density, 1e-9), ArealValue(c.s.get(), 13));
    Check("Ssc", where + " (EUR)", masked ? NO_VALUE : curvature, masked ? 0 : Rel(curvature, 0.01), ArealValue(c.s.get(), 15));
    if (!masked) {
      GetPreferences().m_3DParametersPrefs.m_bISOBased = 1;
      Check("Sds", where, density, Rel(density, 1e-9), ArealValue(c.s.get(), 13));
    }
  }
  GetPreferences().m_3DParametersPrefs.m_bISOBased = isoBased;
}

TEST_F(ParameterValues, SpatialAndHybridFamilies) {
  // Str of the plane wave: the autocorrelation never decays along the crests.
  {
    auto w = PlaneWave(1.0);
    Check("Str", "plane wave 12 x 7 on 512^2", 0.0, 0.001, ArealValue(w.get(), 25));
  }
  // Unequal steps: a plane of slopes 0.2 along X (1 um steps) and 0.05 along Y (3 um steps), so
  // that an X step in place of a Y step anywhere shows.
  {
    const double a = 0.2, b = 0.05;
    auto plane = MakeTestSurface(64, 48, 1.0, 1.0, [&](int x, int y) { return 1000.0 * (a * x + b * 3 * y); });
    for (SHORT axis : {2}) plane->SetStep(axis, 3.0);
    Check("Sdq", "plane 0.2 x 0.05, steps 1 x 3 um", std::hypot(a, b), 1e-6, ArealValue(plane.get(), 14));
    Check("Sdr", "plane 0.2 x 0.05, steps 1 x 3 um", (std::sqrt(1 + a * a + b * b) - 1) * 100, 1e-6,
          ArealValue(plane.get(), 16));
    // Levelling with its steps corrected: each step grows by its own axis's slope.
    std::unique_ptr<CKXMatrix16> levelled(LevelMatrix16(plane.get(), nullptr, FALSE, TRUE, FALSE, CurrentComputationContext()));
    ASSERT_TRUE(levelled);
    Check("Xstep", "plane 0.2 x 0.05 levelled, steps corrected", 1.0 * std::hypot(1.0, a), 1e-9, levelled->GetStep(1));
    Check("Ystep", "plane 0.2 x 0.05 levelled, steps corrected", 3.0 * std::hypot(1.0, b), 1e-9, levelled->GetStep(2));
  }
  // The real sample with its lengths in mm (the same steps): Sal in mm, and the windowed Sz, which
  // reads Sal, unchanged.
  if (auto s = LoadSample()) {
    auto mm = std::make_unique<CKXMatrix16>(*s);
    for (SHORT axis : {1, 2}) {
      const double f = UnitToMillimetreFactor(s->GetLengthUnit(axis));
      mm->SetLengthUnit(axis, u"mm");
      mm->SetUnitRatio(axis, s->GetUnitRatio(axis) / f);
    }
    ASSERT_NEAR(mm->GetStepMm(1), s->GetStepMm(1), 1e-15);
    const double salUm = MicrometresOf(ArealValue(s.get(), 26), s->GetLengthUnit(1));
    Check("Sal", "di-3, lengths in mm", salUm / 1000, 1e-6 * salUm, ArealValue(mm.get(), 26));
    Check("Sal", "di-3 (um)", 3.57 * (s->m_nx - 1.0) / s->m_nx, 0.02, salUm);  // reference at steps of size / (n - 1)
    // The middle row's roughness family on the program's own roughness profile (2.5 um cut-off, ends
    // cut), from the definitions over its sampling lengths.
    {
      auto row = RowOf(*s, 128);
      int n = 0;
      // The reference reads the roughness at full precision (spread over its own Z step); the list
      // computes with the unit normalisation paused, as the table does, and must meet it all the same.
      std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(row.get(), nullptr, FILTER_CODE_GAUSSIAN, FALSE, TRUE, TRUE,
                                                    0.0025, &n, ReadFilterPrefs(), CurrentComputationContext()));
      ASSERT_TRUE(r);
      const TAmplitudes a = AmplitudesOf(HeightsUm(*r), n);
      const double k = 0.001 / UnitToMillimetreFactor(s->GetLengthUnit(3));  // um in the Z unit
      for (const auto& [name, id, v] : std::vector<std::tuple<const char*, int, double>>{
               {"Ra", 10, a.a * k}, {"Rq", 11, a.q * k}, {"Rz", 17, a.zz * k}, {"Rsk", 15, a.sk}, {"Rku", 16, a.ku}})
        Check(name, "di-3 middle row, lc 2.5 um (definition)", v, id == 15 || id == 16 ? 0.002 : Rel(v, 0.001),
              ProfileValue(row.get(), id, 0.0025));
    }
    // The texture-direction study reads its first direction on Std's measure: over its default band
    // (the whole band) it is 90 less Std.
    std::unique_ptr<CKXMatrix16> angular;
    ASSERT_TRUE(ComputeAngularPowerSpectrum(s.get(), angular, FALSE, 0.0, 1.0));
    double first, second, third;
    FindMainDirections(angular.get(), first, second, third);
    const double std = ArealValue(s.get(), 27);
    Check("Dir1", "di-3 texture direction, whole band", std::fmod(90.0 - std + 180.0, 180.0), 0.5, first);
    const int isoBased = GetPreferences().m_3DParametersPrefs.m_bISOBased;
    GetPreferences().m_3DParametersPrefs.m_bISOBased = 0;
    const double sz = ArealValue(s.get(), 7);
    Check("Sz", "di-3 windowed, lengths in mm", sz, 1e-9 * std::fabs(sz), ArealValue(mm.get(), 7));
    GetPreferences().m_3DParametersPrefs.m_bISOBased = isoBased;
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
    ComputeStrSal(sal, w.get(), str, ParameterComputationContext());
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
    ComputeStrSal(sal, e.get(), str, ParameterComputationContext());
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
  // The reference values, taken from outside on a roughness profile of their own over two sampling
  // lengths, move by a few hundredths with the filter's ends and the length's last point. The program's
  // roughness profile (ends cut) has three cut-offs of points, one point short of spanning three
  // cut-offs: it holds two lengths, over which the list and the definitions read it.
  {
    int n = 0;
    std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(row.get(), nullptr, FILTER_CODE_GAUSSIAN, FALSE, TRUE, TRUE,
                                                  0.0025, &n, ReadFilterPrefs(), CurrentComputationContext()));
    ASSERT_TRUE(r);
    const THeights h = HeightsUm(*r);
    ASSERT_EQ(h.z.size(), 3u * n);
    const TAmplitudes two = AmplitudesOf(h, n, 2);
    Check("Rsk", "di-3 middle row, lc 2.5 um, two lengths", -0.944, 0.03, two.sk);
    Check("Rku", "di-3 middle row, lc 2.5 um, two lengths", 3.570, 0.08, two.ku);
    Check("Rsk", "di-3 middle row, lc 2.5 um (list)", -0.944, 0.03, ProfileValue(row.get(), 15, 0.0025));
    Check("Rku", "di-3 middle row, lc 2.5 um (list)", 3.570, 0.08, ProfileValue(row.get(), 16, 0.0025));
  }
  // Sdr and Sal were taken with lateral steps of scan size / (n - 1); the scan size covers n pixels.
  // Lags scale with the step, and so does Sal; the small slopes of Sdr with its inverse squared.
  const double stretch = (s->m_nx - 1.0) / s->m_nx;
  Check("Sdr", "di-3", 2.021 / (stretch * stretch), 0.01, ComputeSdr(s.get()));
  double sal, str;
  ComputeStrSal(sal, s.get(), str, ParameterComputationContext());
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
    ASSERT_TRUE(ComputeCorrelation(p, ours, CProxyBarGraph(), CurrentComputationContext()));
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
  // The primary profile's moments about its least-squares line, lifted and tilted: the peer levels
  // the line by its own fit and takes its moments about the mean, which the line leaves at zero.
  {
    auto skewed = MakeTestProfile(8001, 1.0, 1.0, [](int i) {
      const double t = 2 * M_PI * i / 100;
      return 1000 * (std::cos(t) + 0.5 * std::cos(2 * t)) + 70000 + 0.5 * i;
    });
    GwyDataLine* line = gwy_data_line_new(skewed->m_nx, 8.0, FALSE);
    double* d = gwy_data_line_get_data(line);
    for (int i = 0; i < skewed->m_nx; ++i) d[i] = skewed->GetSamples()[i] * 0.001;
    double av = 0, bv = 0;
    gwy_data_line_get_line_coeffs(line, &av, &bv);
    gwy_data_line_line_level(line, av, bv);
    const std::string name = "8 mm skewed wave, lifted 70 um and tilted (peer)";
    Check("Pa", name, gwy_data_line_get_ra(line), 1e-4, ProfileValue(skewed.get(), 0, 0.8));
    Check("Pq", name, gwy_data_line_get_rms(line), 1e-4, ProfileValue(skewed.get(), 1, 0.8));
    Check("Psk", name, gwy_data_line_get_skew(line), 1e-3, ProfileValue(skewed.get(), 5, 0.8));
    Check("Pku", name, gwy_data_line_get_kurtosis(line) + 3, 1e-3, ProfileValue(skewed.get(), 6, 0.8),
          "the peer gives the excess over 3");
    g_object_unref(line);
  }
  // The height family and Smr(c) of the Gaussian and lognormal heights: the peer's moments are about
  // the mean plane, as ISO's; its count of the values above a level is the material ratio there.
  for (const auto& [name, n, f] : SkewedAndGaussianHeights()) {
    auto h = MakeTestSurface(n, n, 1.0, 1.0, f);
    GwyDataField* field = PeerField(*h);
    double avg, ra, rms, skew, kurtosis;
    gwy_data_field_get_stats(field, &avg, &ra, &rms, &skew, &kurtosis);
    Check("Sa", name + " (peer)", ra * 1000, Rel(ra * 1000, 1e-6), ArealValue(h.get(), 0));
    Check("Sq", name + " (peer)", rms * 1000, Rel(rms * 1000, 1e-6), ArealValue(h.get(), 1));
    Check("Ssk", name + " (peer)", skew, 1e-6, ArealValue(h.get(), 5));
    Check("Sku", name + " (peer)", kurtosis + 3, 1e-6, ArealValue(h.get(), 6), "the peer gives the excess over 3");
    const double cUm = 2 * rms * 1000;
    int below = 0, above = 0;
    gwy_data_field_area_count_in_range(field, nullptr, 0, 0, n, n, avg + cUm * 0.001, avg + cUm * 0.001, &below, &above);
    const double smr = 100.0 * above / (static_cast<double>(n) * n);
    Check("Smr", name + ", 2 Sq above the mean (peer)", smr, Rel(smr, 0.01),
          ArealValue(h.get(), 8, [&](TParamEntry& e) { e.option1 = cUm * 0.001, e.option2 = 0; }));
    g_object_unref(field);
  }
  // Rsk and Rku of the middle row's roughness over one length: the peer takes the moments about the
  // profile's own mean, ISO about the mean line (the roughness profile's zero). The same moments of
  // the profile less its mean are the peer's; on the profile itself ISO holds.
  if (s) {
    auto row = RowOf(*s, 128);
    int n = 0;
    std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(row.get(), nullptr, FILTER_CODE_GAUSSIAN, FALSE, TRUE, TRUE, 0.0025,
                                                  &n, ReadFilterPrefs(), CurrentComputationContext()));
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

TEST_F(ParameterValues, EvaluationLengthsHoldTheirSamplingLengths) {
  // Random heights k cut-offs long (k lc / dx + 1 points): with the filter's ends cut the roughness
  // spans k - 1 cut-offs and holds k - 1 sampling lengths; with the ends managed it keeps all k. One
  // point fewer spans one step less than k cut-offs: a length fewer.
  // The reference reads the program's own roughness profile over that many lengths of lc / dx points.
  struct TCase {
    double lcMm, dxUm;
  };
  for (const TCase& c : {TCase{0.8, 1.0}, TCase{0.25, 0.5}, TCase{2.5, 1.0}}) {
    const int m = static_cast<int>(std::lround(c.lcMm * 1000 / c.dxUm));
    for (int k : {1, 2, 3, 4, 5, 6, 7}) {
      if (c.lcMm == 2.5 && k != 6) continue;  // the long cut-off on the prescribed traverse only
      std::mt19937 rng(400 + k);
      std::normal_distribution<double> normal(0.0, 300.0);
      std::vector<double> z(static_cast<size_t>(k) * m + 1);
      for (double& v : z) v = normal(rng);
      for (int managed : {0, 1})
        for (int shortBy : {0, 1}) {
        const int lengths = (managed ? k : k - 1) - shortBy;
        // Shorter than one length, a roughness keeps the one length the filter lowers to its points.
        if (shortBy && (c.lcMm != 0.8 || lengths <= 0)) continue;
        auto p = MakeTestProfile(static_cast<int>(z.size()) - shortBy, c.dxUm, 1.0, [&](int i) { return z[i]; });
        char where[112];
        std::snprintf(where, sizeof where, "random, %d x lc %.2f mm%s, dx %.1f um, ends %s", k, c.lcMm,
                      shortBy ? " less a point" : "", c.dxUm, managed ? "managed" : "cut");
        auto set = [&](TParamEntry& e) { e.cutoff = c.lcMm, e.manageEndEffects = managed; };
        if (lengths == 0) {
          Check("Ra", where, NO_VALUE, 0, ListValue(TRUE, p.get(), 10, set));
          continue;
        }
        // The roughness as the parameters make it: in the profile's own units.
        CUnitNormalisationPause pause;
        std::unique_ptr<CKXMatrix16> r(FilterAtCutoff(p.get(), nullptr, FILTER_CODE_GAUSSIAN, FALSE,
                                                      managed ? FALSE : TRUE, TRUE, c.lcMm, nullptr,
                                                      ReadFilterPrefs(), CurrentComputationContext()));
        ASSERT_TRUE(r) << where;
        ASSERT_GE(r->m_nx, lengths * m) << where;
        const TAmplitudes a = AmplitudesOf(HeightsUm(*r), m, lengths);
        for (auto [name, id, ref, shape] :
             {std::tuple{"Ra", 10, a.a, false}, std::tuple{"Rq", 11, a.q, false}, std::tuple{"Rp", 12, a.p, false},
              std::tuple{"Rv", 13, a.v, false}, std::tuple{"Rz", 17, a.zz, false}, std::tuple{"Rsk", 15, a.sk, true},
              std::tuple{"Rku", 16, a.ku, true}}) {
          const double got = ListValue(TRUE, p.get(), id, set);
          Check(name, where, ref, shape ? 0.002 : Rel(ref, 0.001), got);
        }
      }
    }
  }
}

namespace {

// A texture of three crossed waves and a little noise, 2 um high, on nx x ny points of 1 um.
std::unique_ptr<CKXMatrix16> CrossedWaves(int nx, int ny, unsigned seed = 5) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 60.0);
  return MakeTestSurface(nx, ny, 1.0, 1.0, [&](int x, int y) {
    return 1200 * std::sin(2 * M_PI * x / 23.0) * std::cos(2 * M_PI * y / 17.0) + 600 * std::sin(2 * M_PI * (x + 2 * y) / 41.0) +
           noise(rng);
  });
}

void SetLengthUnitMm(CKXMatrix16& s, SHORT axis) {
  const double f = UnitToMillimetreFactor(s.GetLengthUnit(axis));
  s.SetLengthUnit(axis, u"mm");
  s.SetUnitRatio(axis, s.GetUnitRatio(axis) / f);
}

}  // namespace

TEST_F(ParameterValues, ArealValuesKeepTheirUnitsMaskAndLevel) {
  auto s = CrossedWaves(160, 120);
  // The mean volumes per area in the X length unit: Y in mm changes nothing, X in mm divides by 1000.
  for (int id : {10, 11}) {
    const double um = ArealValue(s.get(), id);
    for (SHORT axis : {1, 2}) {
      CKXMatrix16 mm(*s);
      SetLengthUnitMm(mm, axis);
      const double expected = axis == 1 ? um / 1000 : um;
      Check(id == 10 ? "Smmr" : "Smvr", axis == 1 ? "crossed waves, X in mm" : "crossed waves, Y in mm", expected,
            Rel(expected, 1e-9), ArealValue(&mm, id));
    }
  }
  // 2 % of the points not measured: holding a wild height or their own must not matter to the
  // values that read neighbours or fit (the summits' curvature, the fractal dimension).
  {
    CKXMatrix16 sane(*s);
    CMask* m = AddMeasuredMask(sane);
    std::mt19937 rng(9);
    for (int y = 0; y < sane.m_ny; ++y)
      for (int x = 0; x < sane.m_nx; ++x)
        if (rng() % 50 == 0) m->Cell(x, y) = MASK_NOT_MEASURED;
    CKXMatrix16 wild(sane);
    for (int y = 0; y < wild.m_ny; ++y)
      for (int x = 0; x < wild.m_nx; ++x)
        if (!m->IsMeasured(x, y)) wild.At(x, y) = 900000;
    wild.RecomputeZRange();
    const int isoBased = GetPreferences().m_3DParametersPrefs.m_bISOBased;
    GetPreferences().m_3DParametersPrefs.m_bISOBased = 1;
    for (auto [name, id] : {std::pair{"Sds", 13}, std::pair{"Ssc", 15}, std::pair{"Sfd", 28}}) {
      const double expected = ArealValue(&sane, id);
      Check(name, "crossed waves, 2 % holes holding 900 um", expected, Rel(expected, 0.01), ArealValue(&wild, id));
    }
    GetPreferences().m_3DParametersPrefs.m_bISOBased = isoBased;
  }
  // The peak density's band lies about the mean plane: a lift changes nothing.
  {
    auto band = [](TParamEntry& e) { e.option1 = 0.0015, e.option2 = 0.0005; };
    const double spc = ArealValue(s.get(), 12, band);
    CKXMatrix16 lifted(*s);
    for (int y = 0; y < lifted.m_ny; ++y)
      for (int x = 0; x < lifted.m_nx; ++x) lifted.At(x, y) += 1000000;
    lifted.RecomputeZRange();
    EXPECT_GT(spc, 0);
    Check("SPc", "crossed waves lifted 1 mm", spc, 0, ArealValue(&lifted, 12, band));
  }
  // No material above the highest point, all of it below the lowest.
  {
    double sp = ArealValue(s.get(), 2);  // um above the mean plane
    auto at = [](double mm, int mode) { return [=](TParamEntry& e) { e.option1 = mm, e.option2 = mode; }; };
    Check("Smr", "crossed waves, 1 um above the highest point", 0, 0, ArealValue(s.get(), 8, at((sp + 1) * 0.001, 0)));
    Check("Smr", "crossed waves, at the highest point less 1 um", 0, 0, ArealValue(s.get(), 8, at(-0.001, 2)));
    const double sv = ArealValue(s.get(), 3);
    Check("Smr", "crossed waves, 1 um below the lowest point", 100, 0, ArealValue(s.get(), 8, at(-(sv + 1) * 0.001, 0)));
    auto p = MakeSine(4001, 100, 1000);
    Check("Pmr", "sine 1 um, 2 um above its mean line", 0, 0, ListValue(TRUE, p.get(), 8, at(0.002, 0)));
  }
}

TEST_F(ParameterValues, ProfileSlopesAndRatiosKeepTheirConvention) {
  // The rms slope as an angle, as the arithmetic one and the areal slopes read it: the arctangent of
  // the rms of the first differences over the step.
  for (double rmsSlope : {0.44, 0.89}) {
    const double L = 100, a = rmsSlope * std::sqrt(2.0) * L / (2 * M_PI);  // um
    auto p = MakeSine(8001, L, a * 1000);
    double s2 = 0;
    int n = 0;
    for (int i = 0; i + 1 < p->m_nx; ++i, ++n) {
      const double d = (p->GetSamples()[i + 1] - p->GetSamples()[i]) * 0.001;
      s2 += d * d;
    }
    const double dq = std::atan(std::sqrt(s2 / n)) * 180 / M_PI;
    char where[64];
    std::snprintf(where, sizeof where, "sine of rms slope %.2f", rmsSlope);
    Check("Pdq", where, dq, Rel(dq, 0.005), ProfileValue(p.get(), 61, 0));
    Check("Rdq", where, dq, Rel(dq, 0.005), ProfileValue(p.get(), 63, 0.8));
  }
  // Ratios of a height to a length, and levels in dB, do not depend on the units the profile is in;
  // a count per length is per the X length unit its label names.
  auto base = MakeTestProfile(8001, 1.0, 1.0, [](int i) {
    return 1000 * std::sin(2 * M_PI * i / 2000) + 300 * std::sin(2 * M_PI * i / 100) + 80 * std::sin(2 * M_PI * i / 13);
  });
  struct TUnits {
    const char* name;
    SHORT axis;
    const char16_t* unit;
  };
  for (const TUnits& u : {TUnits{"Z in nm", 3, u"nm"}, TUnits{"Z in mm", 3, u"mm"}, TUnits{"X in um", 1, u"\u00B5m"},
                          TUnits{"X in inch", 1, u"in"}}) {
    CKXMatrix16 p(*base);
    const double from = UnitToMillimetreFactor(p.GetLengthUnit(u.axis)), to = UnitToMillimetreFactor(CString(u.unit));
    p.SetLengthUnit(u.axis, u.unit);
    p.SetUnitRatio(u.axis, p.GetUnitRatio(u.axis) * to / from);
    ASSERT_NEAR(p.GetStepMm(u.axis), base->GetStepMm(u.axis), 1e-15);
    const std::string where = std::string("two-scale profile, ") + u.name;
    for (auto [name, id] : {std::pair{"Kr", 34}, std::pair{"Kw", 42}, std::pair{"CH", 127}}) {
      const double expected = ProfileValue(base.get(), id, GetCatalogueRow(TRUE, id)->cutoff);
      Check(name, where, expected, Rel(expected, 1e-9), ProfileValue(&p, id, GetCatalogueRow(TRUE, id)->cutoff));
    }
    const double perX = u.axis == 1 ? to / from : 1.0;  // a count per mm, per the new X unit
    const double pc = ProfileValue(base.get(), 156, GetCatalogueRow(TRUE, 156)->cutoff);
    EXPECT_GT(pc, 0);
    Check("PC", where, pc * perX, Rel(pc * perX, 1e-9), ProfileValue(&p, 156, GetCatalogueRow(TRUE, 156)->cutoff));
  }
}

TEST_F(ParameterValues, SpatialValuesOnAxesInTwoUnits) {
  // A plane wave on a 2048 x 300 strip of 1 um: its X axis in mm, its Y axis in um, as a unit for
  // each axis's extent would leave them. Sal (in the X unit), Str and the windowed Sz read both.
  const double kx = 12.0 / 512, ky = 7.0 / 512;
  auto strip = MakeTestSurface(2048, 300, 1.0, 1.0, [&](int x, int y) { return 1000.0 * std::sin(2 * M_PI * (kx * x + ky * y)); });
  SetLengthUnitMm(*strip, 1);
  const double sal = std::acos(0.2) / (2 * M_PI * std::hypot(kx, ky)) * 0.001;  // mm
  Check("Sal", "plane wave on 2048 x 300, X in mm, Y in um", sal, Rel(sal, 0.01), ArealValue(strip.get(), 26));
  Check("Str", "plane wave on 2048 x 300, X in mm, Y in um", 0, 0.001, ArealValue(strip.get(), 25));
  const int isoBased = GetPreferences().m_3DParametersPrefs.m_bISOBased;
  GetPreferences().m_3DParametersPrefs.m_bISOBased = 0;
  CKXMatrix16 um(*strip);
  um.SetLengthUnit(1, u"\u00B5m");
  um.SetUnitRatio(1, 1.0);
  const double sz = ArealValue(&um, 7);
  EXPECT_FALSE(IsNoValue(sz));
  Check("Sz", "plane wave on 2048 x 300, X in mm, Y in um", sz, Rel(sz, 1e-9), ArealValue(strip.get(), 7));
  GetPreferences().m_3DParametersPrefs.m_bISOBased = isoBased;
}
