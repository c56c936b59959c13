// Side by side with an independent peer library (and a tuned FFT library where it is installed), in
// one process, on the same data. Every pair first checks that both sides give the same output (or
// says what differs and why the pair is still the closest), then runs the two sides alternately,
// pair of runs after pair of runs, several times; it prints the minimum and the median of each side
// and their ratios, ours / peer (below 1 is faster), with the machine's load beside each row.
//
// Memory: both sides take fresh blocks from the C library's allocator with large pages advised
// (the process runs itself again with GLIBC_TUNABLES=glibc.malloc.hugetlb=1 when it was started
// without it), as our sample storage advises them itself; the pairs that work in place restore their
// input outside the timing, into a block allocated once.
//
// Vector state: each timed side starts with the upper halves of the vector registers clear, so
// that neither pays for what the code before it left (one pair times the peer right after ours on
// purpose, to show what ours leaves).
//
// Threads: "1" runs the two sides on one thread pinned to one core (--cpu=N, default the last one
// allowed); "all" lets both use every core. Options: --reps=N (at least 5, default 7),
// --filter=TEXT (pairs whose name contains it), --one-thread (no "all" rows).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

// The message catalogue's declarations before the peer's macros that stand in for them.
#include <libintl.h>
extern "C" {
#include <libgwyddion/gwythreads.h>
#include <libprocess/arithmetic.h>
#include <libprocess/datafield.h>
#include <libprocess/filters.h>
#include <libprocess/fractals.h>
#include <libprocess/grains.h>
#include <libprocess/inttrans.h>
#include <libprocess/level.h>
#include <libprocess/stats.h>
}
#ifdef Q_BENCH_FFTW
#include <fftw3.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "../BenchContext.h"
#include "ComputationContext.h"
#include "../shapes/BenchSurfaces.h"
#include "Array.h"
#include "FilterPrefs.h"
#include "NumbersPrefs.h"
#include "SampleFiles.h"
#include "AveragedPsd.h"
#include "BearingCurve.h"
#include "ComplexMatrix.h"
#include "FFT.h"
#include "FilterEngine.h"
#include "FormFit.h"
#include "FractalDimension.h"
#include "Correlation.h"
#include "LineCorrection.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "Lpe.h"
#include "Morphology.h"
#include "ArealKernels.h"
#include "NoValue.h"
#include "ParamList.h"
#include "ParallelFor.h"
#include "Rotation.h"
#include "SdfFile.h"
#include "SpatialFilter.h"
#include "Spectrum.h"
#include "Utilities.h"
#include "VectorState.h"

namespace {

constexpr int kSide = 4096;
constexpr double kCutoffMm = 0.08;
// The scale ratio (percent) of the fractal dimension among the parameters.
constexpr double FRACTAL_RATIO = 95;

// ---------------------------------------------------------------- the run's surroundings

// The run's own folder, removed at exit. Its settings are the run's too: the filters take their end
// effects and margins from the settings, and a user's choice there would change the work measured.
const std::filesystem::path& RunFolder() {
  static char folder[] = "/tmp/qbench-peer-XXXXXX";
  static const std::filesystem::path* path = [] {
    if (mkdtemp(folder) == nullptr) std::abort();
    setenv("QUORLANDS_REGISTRY", (std::filesystem::path(folder) / "registry").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return new std::filesystem::path(folder);
  }();
  return *path;
}

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

cpu_set_t g_allCpus;
int g_nPinnedCpu = -1;
bool g_bOneThread = true;

// One thread pinned to the chosen core, or every core for both sides.
void SetThreads(bool bOne) {
  g_bOneThread = bOne;
  qpar::SetThreadCount(bOne ? 1 : 0);
  fft::SetThreadCount(bOne ? 1 : 0);
  gwy_threads_set_enabled(bOne ? FALSE : TRUE);
  if (bOne) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(g_nPinnedCpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  } else {
    sched_setaffinity(0, sizeof g_allCpus, &g_allCpus);
  }
}

// ---------------------------------------------------------------- data

const CKXMatrix16& Surface() {
  static std::unique_ptr<CKXMatrix16> s = [] {
    auto m = std::make_unique<CKXMatrix16>(kSide, kSide);
    unsigned seed = 12345;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        seed = seed * 1664525u + 1013904223u;
        m->At(i, j) = static_cast<LONG>(30 * i - 20 * j + 5000.0 * std::sin(i * 0.01) * std::cos(j * 0.013) +
                                        static_cast<int>(seed >> 22) - 512);
      }
    m->RecomputeZRange();
    return m;
  }();
  return *s;
}

GwyDataField* PeerFieldOf(const CKXMatrix16& s) {
  GwyDataField* f = gwy_data_field_new(s.m_nx, s.GetNy(), s.m_nx, s.GetNy(), FALSE);
  double* d = gwy_data_field_get_data(f);
  for (size_t k = 0; k < s.GetSampleCount(); ++k) d[k] = s.GetSamples()[k];
  return f;
}

// The same samples as a peer data field (one unit per step).
GwyDataField* PeerSurface() {
  static GwyDataField* field = PeerFieldOf(Surface());
  return field;
}

const CKXMatrix16& Surface2048() {
  static const std::unique_ptr<CKXMatrix16> s = MakeBenchSurface(2048);
  return *s;
}
GwyDataField* PeerSurface2048() {
  static GwyDataField* field = PeerFieldOf(Surface2048());
  return field;
}
const CKXMatrix16& Surface1024() {
  static const std::unique_ptr<CKXMatrix16> s = MakeBenchSurface(1024);
  return *s;
}

// Largest |a - b| over the points, b a peer field of the same size (interior: a margin left out).
double MaxDifference(const CKXMatrix16& a, GwyDataField* b, int nMargin = 0, bool bUpToOffset = false) {
  const double* d = gwy_data_field_get_data(b);
  const int nx = a.m_nx, ny = a.GetNy();
  if (gwy_data_field_get_xres(b) != nx || gwy_data_field_get_yres(b) != ny) return HUGE_VAL;
  const double offset =
      bUpToOffset ? a.GetSamples()[size_t(nMargin) * nx + nMargin] - d[size_t(nMargin) * nx + nMargin] : 0.0;
  double m = 0;
  for (int j = nMargin; j < ny - nMargin; ++j)
    for (int i = nMargin; i < nx - nMargin; ++i)
      m = std::max(m, std::fabs(a.GetSamples()[size_t(j) * nx + i] - offset - d[size_t(j) * nx + i]));
  return m;
}

// Largest |b - (s a + c)| inside the margin, s and c fitted by least squares: for a result stored
// with its own Z step and offset.
double MaxAffineResidual(const CKXMatrix16& a, GwyDataField* b, int nMargin) {
  const double* d = gwy_data_field_get_data(b);
  const int nx = a.m_nx, ny = a.GetNy();
  if (gwy_data_field_get_xres(b) != nx || gwy_data_field_get_yres(b) != ny) return HUGE_VAL;
  double n = 0, sa = 0, sb = 0, saa = 0, sab = 0;
  for (int j = nMargin; j < ny - nMargin; ++j)
    for (int i = nMargin; i < nx - nMargin; ++i) {
      const double x = a.GetSamples()[size_t(j) * nx + i], y = d[size_t(j) * nx + i];
      n += 1, sa += x, sb += y, saa += x * x, sab += x * y;
    }
  const double slope = (n * sab - sa * sb) / (n * saa - sa * sa), c = (sb - slope * sa) / n;
  double m = 0;
  for (int j = nMargin; j < ny - nMargin; ++j)
    for (int i = nMargin; i < nx - nMargin; ++i)
      m = std::max(m, std::fabs(d[size_t(j) * nx + i] - (slope * a.GetSamples()[size_t(j) * nx + i] + c)));
  return m;
}

std::string Format(const char* fmt, double v) {
  char s[160];
  std::snprintf(s, sizeof s, fmt, v);
  return s;
}

// ---------------------------------------------------------------- pairs

// A pair: each side's timed call, the untimed preparation before each call (inputs restored), and a
// check run once before any timing. A check that fails ("DIFF" first) keeps the pair from being timed.
struct TPair {
  std::string name;
  std::function<std::string()> check;
  std::function<void()> prepareOurs, ours, preparePeer, peer;
  bool bAllThreads = true;
  bool bOursInLeftState = false;  // ours timed in the vector state its preparation left
  bool bMemory = false;           // the peak resident growth of each side printed too
};

// The peer's fit of the ten terms x^i y^j, i + j <= 3, that ours fits, subtracted in place.
void PeerFormDegree3(GwyDataField* f) {
  static const gint powers[] = {0, 0, 1, 0, 2, 0, 3, 0, 0, 1, 1, 1, 2, 1, 0, 2, 1, 2, 0, 3};
  double* c = gwy_data_field_fit_poly(f, nullptr, 10, powers, FALSE, nullptr);
  gwy_data_field_subtract_poly(f, 10, powers, c);
  g_free(c);
}

// Our 5 x 5 rank rule, the mean of the 13th and 14th highest values truncated towards zero, from
// the peer's rank filters: two ranks, then the mean.
void PeerRankRule5x5(GwyDataField* f) {
  static GwyDataField* kernel = [] {
    GwyDataField* k = gwy_data_field_new(5, 5, 5, 5, FALSE);
    gwy_data_field_fill(k, 1.0);
    return k;
  }();
  const int nx = gwy_data_field_get_xres(f), ny = gwy_data_field_get_yres(f);
  GwyDataField* second = gwy_data_field_duplicate(f);
  gwy_data_field_area_filter_kth_rank(f, kernel, 0, 0, nx, ny, 12, nullptr);
  gwy_data_field_area_filter_kth_rank(second, kernel, 0, 0, nx, ny, 11, nullptr);
  double* a = gwy_data_field_get_data(f);
  const double* b = gwy_data_field_get_data(second);
  for (size_t k = 0; k < size_t(nx) * ny; ++k) a[k] = std::trunc((a[k] + b[k]) / 2);
  g_object_unref(second);
}

// ---------------------------------------------------------------- the size grid

// Surfaces of the grid's sizes, as the benchmark surface is made; holed: a rectangle of a sixteenth
// of the area, a quarter of the way in, not measured on either side (the peer's mask field holds 1
// there and is excluded).
struct TGridSurface {
  std::unique_ptr<CKXMatrix16> ours;
  GwyDataField* peer = nullptr;
  GwyDataField* mask = nullptr;
  GwyDataField* included = nullptr;  // the mask's complement, for the peer's calls that include
};

const TGridSurface& GridSurface(int nx, int ny, bool bHoled) {
  static std::map<std::tuple<int, int, bool>, TGridSurface> made;
  TGridSurface& g = made[{nx, ny, bHoled}];
  if (g.ours) return g;
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> noise(-200, 200);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      m->At(x, y) = static_cast<LONG>(10000 * (std::sin(x * 0.05) + std::cos(y * 0.043)) +
                                      3000 * std::sin((x + y) * 0.21) + noise(rng));
  m->RecomputeZRange();
  g.peer = PeerFieldOf(*m);
  if (bHoled) {
    auto* mask = new CMask(nx, ny);
    mask->Fill(MASK_MEASURED);
    g.mask = gwy_data_field_new(nx, ny, nx, ny, TRUE);
    for (int j = ny / 4; j < ny / 2; ++j)
      for (int i = nx / 4; i < nx / 2; ++i) {
        mask->Cell(i, j) = MASK_NOT_MEASURED;
        gwy_data_field_set_val(g.mask, i, j, 1.0);
      }
    m->SetMask(mask);
    g.included = gwy_data_field_duplicate(g.mask);
    gwy_data_field_multiply(g.included, -1.0);
    gwy_data_field_add(g.included, 1.0);
  }
  g.ours = std::move(m);
  return g;
}

// The sizes users meet: powers of two, a camera's, and squares just above or between them.
constexpr std::pair<int, int> kGrid[] = {{512, 512}, {1000, 1000}, {1024, 768}, {2048, 2048},
                                         {2049, 2049}, {3000, 3000}, {4096, 4096}};

std::string SizeName(int nx, int ny) { return nx == ny ? Format("%.0f²", nx) : Format("%.0f", nx) + Format("×%.0f", ny); }

// The autocorrelation on ours lags (half the powers of two at or above the size each way), each
// side over the measured points only; ours checked against the definition at a few lags.
void AddGridCorrelationPairs(std::vector<TPair>& pairs) {
  for (const auto& [nx, ny] : kGrid)
    for (const bool bHoled : {false, true}) {
      auto peerAcf = [nx = nx, ny = ny, bHoled] {
        const TGridSurface& g = GridSurface(nx, ny, bHoled);
        const int xr = PowerOfTwoAtLeast(nx) / 2, yr = PowerOfTwoAtLeast(ny) / 2;
        GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
        if (bHoled)
          gwy_data_field_area_2dacf_mask(g.peer, acf, g.mask, GWY_MASK_EXCLUDE, 0, 0, nx, ny, xr, yr, nullptr);
        else
          gwy_data_field_area_2dacf(g.peer, acf, 0, 0, nx, ny, xr, yr);
        return acf;
      };
      auto ours = [nx = nx, ny = ny, bHoled] {
        std::unique_ptr<CKXMatrix16> r;
        ComputeCorrelation(GridSurface(nx, ny, bHoled).ours.get(), r, CProxyBarGraph(), CurrentComputationContext());
        return r;
      };
      auto check = [nx = nx, ny = ny, bHoled, ours, peerAcf] {
        const std::unique_ptr<CKXMatrix16> r = ours();
        if (!r) return std::string("DIFF (ours failed)");
        const CKXMatrix16& S = *GridSurface(nx, ny, bHoled).ours;
        const CMask* m = S.HasNonMeasuredPoints() ? S.GetMask() : nullptr;
        auto used = [&](int i, int j) { return m == nullptr || m->IsMeasured(i, j); };
        double mean = 0, count = 0;
        for (int j = 0; j < ny; ++j)
          for (int i = 0; i < nx; ++i)
            if (used(i, j)) mean += S.At(i, j), ++count;
        mean /= count;
        auto direct = [&](int dx, int dy) {
          double sum = 0, n = 0;
          for (int j = std::max(0, -dy); j < std::min(ny, ny - dy); ++j)
            for (int i = std::max(0, -dx); i < std::min(nx, nx - dx); ++i)
              if (used(i, j) && used(i + dx, j + dy)) sum += (S.At(i, j) - mean) * (S.At(i + dx, j + dy) - mean), ++n;
          return n > 0 ? sum / n : 0.0;
        };
        const double zero = direct(0, 0);
        const int cx = r->m_nx / 2, cy = r->GetNy() / 2;
        GwyDataField* acf = peerAcf();
        const int pcx = gwy_data_field_get_xres(acf) / 2, pcy = gwy_data_field_get_yres(acf) / 2;
        const double peerZero = gwy_data_field_get_val(acf, pcx, pcy);
        double d = 0, dPeer = 0;
        for (auto [dx, dy] : {std::pair{1, 0}, {-7, 4}, {0, -9}, {nx / 3, ny / 5}, {-(cx - 1), cy - 1}}) {
          const double v = r->At(cx + dx, cy + dy) * r->m_dZStep;
          d = std::max(d, std::fabs(v - direct(dx, dy) / zero));
          if (std::abs(dx) <= 9 && std::abs(dy) <= 9)
            dPeer = std::max(dPeer, std::fabs(v - gwy_data_field_get_val(acf, pcx + dx, pcy + dy) / peerZero));
        }
        const std::string size = Format("peer %.0f", gwy_data_field_get_xres(acf)) +
                                 Format("x%.0f lags", gwy_data_field_get_yres(acf));
        g_object_unref(acf);
        return (d <= 1e-6 ? "ours as defined (|d| " : "DIFF (ours against the definition, |d| ") + Format("%.2g); ", d) +
               size + Format(", short lags |d| %.2g", dPeer);
      };
      pairs.push_back({"ACF " + SizeName(nx, ny) + (bHoled ? " holed" : ""), check, nullptr,
                       [ours] { benchmark::DoNotOptimize(ours().get()); }, nullptr,
                       [peerAcf] { g_object_unref(peerAcf()); }});
    }
}

// The 2-D amplitude spectrum as the pair at 2048² makes it, over the grid: ours pads to powers of
// two (the spectrum's own grid), the peer transforms the size as it is; compared where the grids
// are the same.
void AddGridSpectrumPairs(std::vector<TPair>& pairs) {
  for (const auto& [nx, ny] : kGrid) {
    auto ours = [nx = nx, ny = ny] {
      const CKXMatrix16* s = GridSurface(nx, ny, false).ours.get();
      std::unique_ptr<CKXComplexMatrix> c;
      std::unique_ptr<CKXMatrix16> a;
      if (!MatrixToPaddedComplex(-1, -1, s, c) || !c->TransformRealFast(1) ||
          !BuildAmplitudeSpectrumMatrix16(c.get(), a, s, FALSE, CurrentComputationContext()))
        a.reset();
      return a;
    };
    auto peer = [nx = nx, ny = ny] {
      GwyDataField* f = GridSurface(nx, ny, false).peer;
      GwyDataField* re = gwy_data_field_new_alike(f, FALSE);
      GwyDataField* im = gwy_data_field_new_alike(f, FALSE);
      gwy_data_field_2dfft_raw(f, nullptr, re, im, GWY_TRANSFORM_DIRECTION_FORWARD);
      double* r = gwy_data_field_get_data(re);
      const double* i = gwy_data_field_get_data(im);
      const size_t n = size_t(gwy_data_field_get_xres(re)) * gwy_data_field_get_yres(re);
      for (size_t k = 0; k < n; ++k) r[k] = std::sqrt(r[k] * r[k] + i[k] * i[k]) / double(n);
      gwy_data_field_2dfft_humanize(re);
      g_object_unref(im);
      return re;
    };
    auto check = [ours, peer] {
      std::unique_ptr<CKXMatrix16> a = ours();
      GwyDataField* b = peer();
      if (!a) return std::string("DIFF (ours failed)");
      std::string what;
      if (a->m_nx != gwy_data_field_get_xres(b) || a->GetNy() != gwy_data_field_get_yres(b)) {
        what = "not the same grid: ours " + SizeName(a->m_nx, a->GetNy()) + " (padded to powers of two), the peer's " +
               SizeName(gwy_data_field_get_xres(b), gwy_data_field_get_yres(b));
      } else {
        double lo, hi;
        gwy_data_field_get_min_max(b, &lo, &hi);
        const double* d = gwy_data_field_get_data(b);
        double m = 0;
        for (size_t k = 0; k < a->GetSampleCount(); ++k)
          m = std::max(m, std::fabs((a->GetSamples()[k] - a->GetZMin()) - std::trunc((d[k] - lo) * 10000.0 / (hi - lo))));
        what = (m <= 1 ? "same (counts of the range, |d| " : "DIFF (counts, |d| ") + Format("%.0f)", m);
      }
      g_object_unref(b);
      return what;
    };
    pairs.push_back({"amplitude spectrum " + SizeName(nx, ny), check, nullptr,
                     [ours] { benchmark::DoNotOptimize(ours().get()); }, nullptr, [peer] { g_object_unref(peer()); }});
  }
}

// The areal values both compute (the 17 of the pair at 4096²) over the grid, without holes: the
// peer's statistics, slope, area, height distribution and autocorrelation on our lags.
void AddGridArealPairs(std::vector<TPair>& pairs) {
  for (const auto& [nx, ny] : kGrid) {
    auto list = std::make_shared<CParamList>();
    list->Set2D(FALSE);
    const int ids[] = {0, 1, 5, 6, 2, 3, 4, 14, 16, 25, 26, 8, 9, 38, 39, 40, 41};
    list->SetSize(static_cast<int>(std::size(ids)));
    for (size_t i = 0; i < std::size(ids); ++i) list->SetEntry(static_cast<int>(i), *GetCatalogueRow(FALSE, ids[i]));
    auto ours = [nx = nx, ny = ny, list] {
      CKXMatrix16* s = GridSurface(nx, ny, false).ours.get();
      list->Compute(s, s, BenchContext());
    };
    auto peer = [nx = nx, ny = ny] {
      GwyDataField* f = GridSurface(nx, ny, false).peer;
      double avg, ra, rms, skew, kurt, mn, mx;
      gwy_data_field_get_stats(f, &avg, &ra, &rms, &skew, &kurt);
      gwy_data_field_get_min_max(f, &mn, &mx);
      benchmark::DoNotOptimize(gwy_data_field_get_surface_slope(f));
      benchmark::DoNotOptimize(gwy_data_field_get_surface_area(f));
      GwyDataLine* cdh = gwy_data_line_new(1000, 1.0, FALSE);
      gwy_data_field_cdh(f, cdh, 1000);
      g_object_unref(cdh);
      GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
      gwy_data_field_area_2dacf(f, acf, 0, 0, nx, ny, PowerOfTwoAtLeast(nx) / 2, PowerOfTwoAtLeast(ny) / 2);
      g_object_unref(acf);
      return std::array<double, 3>{skew, kurt, rms / ra};
    };
    auto check = [ours, peer, list] {
      ours();
      const auto p = peer();
      const double d = std::max({std::fabs(list->GetEntry(2)->value - p[0]), std::fabs(list->GetEntry(3)->value - (p[1] + 3)),
                                 std::fabs(list->GetEntry(1)->value / list->GetEntry(0)->value - p[2])});
      return (d <= 1e-3 ? "same (Ssk, Sku, Sq/Sa: |d| " : "DIFF (Ssk, Sku, Sq/Sa: |d| ") + Format("%.2g)", d);
    };
    pairs.push_back({"areal values both compute (17) " + SizeName(nx, ny), check, nullptr, ours, nullptr,
                     [peer] { benchmark::DoNotOptimize(peer()); }});
  }
}

// The areal table's values the peer has a call for, 30 of them: Sa, Sq, Sp, Sv, St, Ssk, Sku, Sz,
// Smr, Sdc, Sdq, Sdr, Sk, Spk, Svk, Sr1, Sr2, Sbi, Sci, Svi, Str, Sal, Std, Sfd, Vv, Vm, Vmp, Vmc, Vvc,
// Vvv, over the grid without holes. The peer's side: its statistics and extremes, the local maxima and
// minima (Sz's classification), slope and area, the cumulative height distribution (material ratio,
// volumes, functional indices), the roughness through its Gaussian filter given our cut-off's sigma and
// its height distribution (the Sk family), the autocorrelation on our lags (Str, Sal, Sz's window), the
// angular spectrum of its power spectrum on our 360 classes (Std) and its cube counting (Sfd). The Sk
// family's cut-off is the Gaussian pair's, which the smallest size holds. The peer's Gaussian filter
// takes most of its side's time: a second row leaves the Sk family out on both sides (25 values, no
// filter), so that the rest is seen apart. One sample of ours changed before each run, untimed, so
// that no run reuses the last one's autocorrelation. The 30 again on the holed surfaces, the peer's
// side through its masked calls where it has them (statistics, extremes, height distributions,
// autocorrelation, power spectrum), the others over the whole field. Ours gives no Sdq, Sdr, Str and
// Sal where points are not measured: the peer's side leaves out its slope and area there (its
// autocorrelation stays, ours computes one for Sz).
void AddGridIsoTablePairs(std::vector<TPair>& pairs) {
  static const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17, 18, 19, 20, 21,
                                       22, 23, 24, 25, 26, 27, 28, 36, 37, 38, 39, 40, 41};
  static const std::vector<int> unfiltered = [] {
    std::vector<int> v;
    for (int id : all)
      if (GetCatalogueRow(FALSE, id)->filterType == 0) v.push_back(id);
    return v;
  }();
  for (const auto& [nx, ny] : kGrid)
    for (const auto& variant : {std::pair{true, false}, {false, false}, {true, true}}) {
    const bool bFiltered = variant.first, bHoled = variant.second;
    const std::vector<int> ids = bFiltered ? all : unfiltered;
    const int nIds = static_cast<int>(ids.size());
    struct TState {
      std::unique_ptr<CKXMatrix16> work;
      CParamList list;
    };
    auto st = std::make_shared<TState>();
    auto prepare = [nx = nx, ny = ny, bHoled, st, ids] {
      if (!st->work) {
        st->work.reset(static_cast<CKXMatrix16*>(GridSurface(nx, ny, bHoled).ours->Clone()));
        st->list.Set2D(FALSE);
        st->list.SetSize(static_cast<int>(ids.size()));
        for (size_t i = 0; i < ids.size(); ++i) {
          TParamEntry e = *GetCatalogueRow(FALSE, ids[i]);
          if (e.filterType != 0) e.cutoff = kCutoffMm;
          st->list.SetEntry(static_cast<int>(i), e);
        }
      }
      st->work->At(0, 0) ^= 1;
    };
    auto ours = [st] { st->list.Compute(st->work.get(), st->work.get(), BenchContext()); };
    struct TPeerValues {
      double avg, ra, rms, skew, kurt, dim;
    };
    auto peer = [nx = nx, ny = ny, bFiltered, bHoled] {
      TPeerValues v{};
      const TGridSurface& g = GridSurface(nx, ny, bHoled);
      GwyDataField* f = g.peer;
      double mn, mx;
      const int xr = PowerOfTwoAtLeast(nx) / 2, yr = PowerOfTwoAtLeast(ny) / 2;
      if (bHoled) {
        gwy_data_field_area_get_stats_mask(f, g.mask, GWY_MASK_EXCLUDE, 0, 0, nx, ny, &v.avg, &v.ra, &v.rms, &v.skew,
                                           &v.kurt);
        gwy_data_field_area_get_min_max_mask(f, g.mask, GWY_MASK_EXCLUDE, 0, 0, nx, ny, &mn, &mx);
      } else {
        gwy_data_field_get_stats(f, &v.avg, &v.ra, &v.rms, &v.skew, &v.kurt);
        gwy_data_field_get_min_max(f, &mn, &mx);
        benchmark::DoNotOptimize(gwy_data_field_get_surface_slope(f));
        benchmark::DoNotOptimize(gwy_data_field_get_surface_area(f));
      }
      benchmark::DoNotOptimize(gwy_data_field_count_maxima(f) + gwy_data_field_count_minima(f));
      GwyDataLine* cdh = gwy_data_line_new(1000, 1.0, FALSE);
      auto heights = [&](GwyDataField* of) {
        if (bHoled) gwy_data_field_area_cdh(of, g.included, cdh, 0, 0, nx, ny, 1000);
        else gwy_data_field_cdh(of, cdh, 1000);
      };
      heights(f);
      if (bFiltered) {
        // The roughness: the surface less its Gaussian waviness.
        const double sigma = std::sqrt(std::log(2.0) / M_PI) * kCutoffMm / 0.001 / std::sqrt(2.0 * M_PI);
        GwyDataField* wave = gwy_data_field_duplicate(f);
        gwy_data_field_filter_gaussian(wave, sigma);
        gwy_data_field_subtract_fields(wave, f, wave);
        heights(wave);
        g_object_unref(wave);
      }
      g_object_unref(cdh);
      GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
      if (bHoled) gwy_data_field_area_2dacf_mask(f, acf, g.mask, GWY_MASK_EXCLUDE, 0, 0, nx, ny, xr, yr, nullptr);
      else gwy_data_field_area_2dacf(f, acf, 0, 0, nx, ny, xr, yr);
      g_object_unref(acf);
      GwyDataField* psdf = gwy_data_field_new(1, 1, 1, 1, FALSE);
      if (bHoled)
        gwy_data_field_area_2dpsdf_mask(f, psdf, g.mask, GWY_MASK_EXCLUDE, 0, 0, nx, ny, GWY_WINDOWING_NONE, 0);
      else
        gwy_data_field_2dpsdf(f, psdf, GWY_WINDOWING_NONE, 0);
      g_object_unref(gwy_data_field_psdf_to_angular_spectrum(psdf, 360));
      g_object_unref(psdf);
      GwyDataLine* xs = gwy_data_line_new(1, 1.0, FALSE);
      GwyDataLine* ys = gwy_data_line_new(1, 1.0, FALSE);
      gwy_data_field_fractal_cubecounting(f, xs, ys, GWY_INTERPOLATION_LINEAR);
      double a, b;
      v.dim = gwy_data_field_fractal_cubecounting_dim(xs, ys, &a, &b);
      g_object_unref(xs);
      g_object_unref(ys);
      return v;
    };
    auto check = [prepare, ours, peer, st, nIds, bHoled] {
      prepare();
      ours();
      const TPeerValues v = peer();
      const CParamList& l = st->list;
      int nValues = 0;
      std::string missing;
      for (int i = 0; i < l.GetCount(); ++i) {
        nValues += !IsNoValue(l.GetEntry(i)->value);
        if (IsNoValue(l.GetEntry(i)->value))
          for (const WCHAR* c = l.GetEntry(i)->name; *c; ++c) missing += static_cast<char>(*c);
        if (IsNoValue(l.GetEntry(i)->value)) missing += ' ';
      }
      // The list's order is the catalogue's: Sa, Sq, ..., Ssk (5), Sku (6); Sfd is id 28.
      double sfd = NO_VALUE;
      for (int i = 0; i < l.GetCount(); ++i)
        if (l.GetEntry(i)->id == 28) sfd = l.GetEntry(i)->value;
      const double d = std::max({std::fabs(l.GetEntry(5)->value - v.skew), std::fabs(l.GetEntry(6)->value - (v.kurt + 3)),
                                 std::fabs(l.GetEntry(1)->value / l.GetEntry(0)->value - v.rms / v.ra)});
      const bool bAll = nValues == nIds || (bHoled && nValues == nIds - 4 && missing == "Sdq Sdr Str Sal ");
      return (d <= 1e-3 && bAll ? "same (Ssk, Sku, Sq/Sa: |d| " : "DIFF (Ssk, Sku, Sq/Sa: |d| ") +
             Format("%.2g), ", d) + Format("%.0f", nValues) + Format(" of %.0f values; ", nIds) +
             Format("Sfd ours %.3f", sfd) + Format(", peer's cube counting %.3f", v.dim) +
             (missing.empty() ? "" : "; no value: " + missing);
    };
    pairs.push_back({"ISO table (" + std::to_string(nIds) + (bFiltered ? ") " : ", no Sk family) ") + SizeName(nx, ny) +
                         (bHoled ? " holed" : ""),
                     check, prepare, ours, nullptr, [peer] { benchmark::DoNotOptimize(peer()); }});
    }
}

std::vector<TPair> Pairs() {
  std::vector<TPair> pairs;

  // Plane levelling into a new surface: each side allocates its result.
  pairs.push_back({"plane levelling, new result 4096²",
                   [] {
                     std::unique_ptr<CKXMatrix16> r(LevelMatrix16(&Surface(), nullptr, FALSE, FALSE, FALSE,
                                                                  CurrentComputationContext()));
                     GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
                     double a, bx, by;
                     gwy_data_field_fit_plane(f, &a, &bx, &by);
                     gwy_data_field_plane_level(f, a, bx, by);
                     const double d = MaxDifference(*r, f);
                     g_object_unref(f);
                     // Ours keeps integer samples: the plane is rounded before it is subtracted.
                     return (d <= 0.5 + 1e-6 ? "same (int32 vs double, |d| " : "DIFF (|d| ") + Format("%.3f)", d);
                   },
                   nullptr,
                   [] {
                     std::unique_ptr<CKXMatrix16> r(LevelMatrix16(&Surface(), nullptr, FALSE, FALSE, FALSE,
                                                                  CurrentComputationContext()));
                     benchmark::DoNotOptimize(r.get());
                   },
                   nullptr,
                   [] {
                     GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
                     double a, bx, by;
                     gwy_data_field_fit_plane(f, &a, &bx, &by);
                     gwy_data_field_plane_level(f, a, bx, by);
                     g_object_unref(f);
                   }});

  // In place: the input copied back into the side's own block before each run, untimed.
  {
    static std::unique_ptr<CKXMatrix16> work;
    static GwyDataField* peerWork = nullptr;
    auto restoreOurs = [] {
      if (!work) work.reset(static_cast<CKXMatrix16*>(Surface().Clone()));
      std::memcpy(work->GetSamples(), Surface().GetSamples(), Surface().GetSampleCount() * sizeof(LONG));
    };
    auto restorePeer = [] {
      if (!peerWork) peerWork = gwy_data_field_duplicate(PeerSurface());
      gwy_data_field_copy(PeerSurface(), peerWork, FALSE);
    };
    auto ours = [] { LevelMatrix16InPlace(work.get(), nullptr); };
    auto peer = [] {
      double a, bx, by;
      gwy_data_field_fit_plane(peerWork, &a, &bx, &by);
      gwy_data_field_plane_level(peerWork, a, bx, by);
    };
    pairs.push_back({"plane levelling in place 4096²",
                     [=] {
                       restoreOurs();
                       restorePeer();
                       ours();
                       peer();
                       const double d = MaxDifference(*work, peerWork);
                       return (d <= 0.5 + 1e-6 ? "same (int32 vs double, |d| " : "DIFF (|d| ") + Format("%.3f)", d);
                     },
                     restoreOurs, ours, restorePeer, peer});
  }

  // What our levelling leaves behind: the peer's levelling timed right after ours (ours untimed, in
  // the "ours" side's preparation), against the same on a clear vector state. 1 is the goal.
  {
    static std::unique_ptr<CKXMatrix16> work;
    static GwyDataField* peerWork = nullptr;
    auto restore = [] {
      if (!work) work.reset(static_cast<CKXMatrix16*>(Surface().Clone()));
      std::memcpy(work->GetSamples(), Surface().GetSamples(), Surface().GetSampleCount() * sizeof(LONG));
      if (!peerWork) peerWork = gwy_data_field_duplicate(PeerSurface());
      gwy_data_field_copy(PeerSurface(), peerWork, FALSE);
    };
    auto peer = [] {
      double a, bx, by;
      gwy_data_field_fit_plane(peerWork, &a, &bx, &by);
      gwy_data_field_plane_level(peerWork, a, bx, by);
    };
    TPair after{"peer levelling after ours 4096²",
                [] { return std::string("the same call on both sides; reference on a clear state"); },
                [restore] {
                  restore();
                  LevelMatrix16InPlace(work.get(), nullptr);
                },
                peer, restore, peer};
    after.bOursInLeftState = true;
    pairs.push_back(after);
  }

  // The autocorrelation on the same lags (-2048 .. 2047 each way). Ours: each lag's mean product of
  // the mean-free heights over its pairs, over the zero lag's, checked against that definition at a
  // few lags; the peer's differs at the long lags (its own normalisation), the work is the same.
  // Ours keeps a surface's lags for the next value that reads them: one sample is changed before each
  // run, untimed, so that every run computes.
  {
    static std::unique_ptr<CKXMatrix16> work;
    auto prepare = [] {
      if (!work) work.reset(static_cast<CKXMatrix16*>(Surface().Clone()));
      work->At(0, 0) ^= 1;
    };
    auto peerAcf = [] {
      GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
      gwy_data_field_area_2dacf(PeerSurface(), acf, 0, 0, kSide, kSide, kSide / 2, kSide / 2);
      return acf;
    };
    pairs.push_back({"ACF 4096², lags ±2048",
                     [=] {
                       std::unique_ptr<CKXMatrix16> ours;
                       if (!ComputeCorrelation(&Surface(), ours, CProxyBarGraph(), CurrentComputationContext()) || !ours)
                         return std::string("DIFF (ours failed)");
                       const CKXMatrix16& S = Surface();
                       double mean = 0;
                       for (size_t k = 0; k < S.GetSampleCount(); ++k) mean += S.GetSamples()[k];
                       mean /= static_cast<double>(S.GetSampleCount());
                       auto direct = [&](int dx, int dy) {
                         double sum = 0;
                         for (int j = std::max(0, -dy); j < std::min(kSide, kSide - dy); ++j)
                           for (int i = std::max(0, -dx); i < std::min(kSide, kSide - dx); ++i)
                             sum += (S.At(i, j) - mean) * (S.At(i + dx, j + dy) - mean);
                         return sum / (double(kSide - std::abs(dx)) * (kSide - std::abs(dy)));
                       };
                       GwyDataField* acf = peerAcf();
                       const int pcx = gwy_data_field_get_xres(acf) / 2, pcy = gwy_data_field_get_yres(acf) / 2;
                       const double peerZero = gwy_data_field_get_val(acf, pcx, pcy), zero = direct(0, 0);
                       double d = 0, dPeer = 0;
                       for (auto [dx, dy] : {std::pair{1, 0}, {-7, 4}, {300, 0}, {0, -2048}, {-2048, 1500}, {2047, 2047}}) {
                         const double v = ours->At(kSide / 2 + dx, kSide / 2 + dy) * ours->m_dZStep;
                         d = std::max(d, std::fabs(v - direct(dx, dy) / zero));
                         if (std::abs(dx) < kSide / 2 && std::abs(dy) < kSide / 2)
                           dPeer = std::max(dPeer, std::fabs(v - gwy_data_field_get_val(acf, pcx + dx, pcy + dy) / peerZero));
                       }
                       const std::string size = Format("peer %.0f", gwy_data_field_get_xres(acf)) +
                                                Format("x%.0f lags", gwy_data_field_get_yres(acf));
                       g_object_unref(acf);
                       return (d <= 1e-6 ? "ours as defined (|d| " : "DIFF (ours against the definition, |d| ") +
                              Format("%.2g); ", d) + size + Format(", its normalisation differs: |d| %.2g", dPeer);
                     },
                     prepare,
                     [] {
                       std::unique_ptr<CKXMatrix16> r;
                       ComputeCorrelation(work.get(), r, CProxyBarGraph(), CurrentComputationContext());
                       benchmark::DoNotOptimize(r.get());
                     },
                     nullptr,
                     [=] { g_object_unref(peerAcf()); }});
  }

  // Sal and Str: ours from its autocorrelation (computed, then read along every direction); the peer
  // has no such values, its side is its autocorrelation on the same lags, the work ours reads them from.
  {
    static std::unique_ptr<CKXMatrix16> work;
    auto prepare = [] {
      if (!work) work.reset(static_cast<CKXMatrix16*>(Surface().Clone()));
      work->At(0, 0) ^= 1;
    };
    pairs.push_back({"Sal + Str 4096² (peer: its ACF, same lags)",
                     [=] {
                       prepare();
                       double sal, str;
                       ComputeStrSal(sal, work.get(), str, BenchContext());
                       return IsNoValue(sal) || IsNoValue(str) ? std::string("DIFF (ours gave no value)")
                                                               : std::string("not compared: the peer has no Sal, Str");
                     },
                     prepare,
                     [] {
                       double sal, str;
                       ComputeStrSal(sal, work.get(), str, BenchContext());
                       benchmark::DoNotOptimize(sal + str);
                     },
                     nullptr,
                     [] {
                       GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
                       gwy_data_field_area_2dacf(PeerSurface(), acf, 0, 0, kSide, kSide, kSide / 2, kSide / 2);
                       g_object_unref(acf);
                     }});
  }

  // The areal values both compute: Sa, Sq, Ssk, Sku, Sp, Sv, St, Sdq, Sdr, Str, Sal, Smr, Sdc, Vmp,
  // Vmc, Vvc, Vvv. The peer's side: its statistics, surface slope and area, cumulative height
  // distribution (the volumes integrated from it) and autocorrelation on our lags. One sample of ours
  // changed before each run, untimed, so that no run reuses the last one's autocorrelation.
  {
    static std::unique_ptr<CKXMatrix16> work;
    static CParamList list;
    auto prepare = [] {
      if (!work) {
        work.reset(static_cast<CKXMatrix16*>(Surface().Clone()));
        list.Set2D(FALSE);
        const int ids[] = {0, 1, 5, 6, 2, 3, 4, 14, 16, 25, 26, 8, 9, 38, 39, 40, 41};
        list.SetSize(static_cast<int>(std::size(ids)));
        for (size_t i = 0; i < std::size(ids); ++i) list.SetEntry(static_cast<int>(i), *GetCatalogueRow(FALSE, ids[i]));
      }
      work->At(0, 0) ^= 1;
    };
    struct TPeerStats {
      double avg, ra, rms, skew, kurt;
    };
    auto peer = [] {
      TPeerStats s{};
      GwyDataField* f = PeerSurface();
      double mn, mx;
      gwy_data_field_get_stats(f, &s.avg, &s.ra, &s.rms, &s.skew, &s.kurt);
      gwy_data_field_get_min_max(f, &mn, &mx);
      benchmark::DoNotOptimize(gwy_data_field_get_surface_slope(f));
      benchmark::DoNotOptimize(gwy_data_field_get_surface_area(f));
      GwyDataLine* cdh = gwy_data_line_new(1000, 1.0, FALSE);
      gwy_data_field_cdh(f, cdh, 1000);
      g_object_unref(cdh);
      GwyDataField* acf = gwy_data_field_new(1, 1, 1, 1, FALSE);
      gwy_data_field_area_2dacf(f, acf, 0, 0, kSide, kSide, kSide / 2, kSide / 2);
      g_object_unref(acf);
      return s;
    };
    pairs.push_back({"areal values both compute (17) 4096²",
                     [=] {
                       prepare();
                       list.Compute(work.get(), work.get(), BenchContext());
                       const TPeerStats s = peer();
                       // Unitless ones: skewness, kurtosis (the peer's excess one) and Sq / Sa.
                       const double d = std::max({std::fabs(list.GetEntry(2)->value - s.skew),
                                                  std::fabs(list.GetEntry(3)->value - (s.kurt + 3)),
                                                  std::fabs(list.GetEntry(1)->value / list.GetEntry(0)->value -
                                                            s.rms / s.ra)});
                       return (d <= 1e-3 ? "same (Ssk, Sku, Sq/Sa: |d| " : "DIFF (Ssk, Sku, Sq/Sa: |d| ") +
                              Format("%.2g)", d);
                     },
                     prepare,
                     [] {
                       list.Compute(work.get(), work.get(), BenchContext());
                       benchmark::DoNotOptimize(list.GetEntry(0)->value);
                     },
                     nullptr,
                     [=] { benchmark::DoNotOptimize(peer()); }});
  }

  pairs.push_back({"form removal, degree 3, 4096²",
                   [] {
                     CKXMatrix16* pForm = nullptr;
                     FitAndRemoveForm(3, &Surface(), &pForm, nullptr, nullptr, nullptr);
                     std::unique_ptr<CKXMatrix16> r(static_cast<CKXMatrix16*>(Surface().Clone()));
                     r->Subtract(*pForm);
                     delete pForm;
                     GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
                     PeerFormDegree3(f);
                     const double d = MaxDifference(*r, f);
                     g_object_unref(f);
                     return (d <= 0.5 + 1e-3 ? "same (int32 vs double, |d| " : "DIFF (|d| ") + Format("%.3f)", d);
                   },
                   nullptr,
                   [] {
                     CKXMatrix16* pForm = nullptr;
                     FitAndRemoveForm(3, &Surface(), &pForm, nullptr, nullptr, nullptr);
                     std::unique_ptr<CKXMatrix16> r(static_cast<CKXMatrix16*>(Surface().Clone()));
                     r->Subtract(*pForm);
                     delete pForm;
                     benchmark::DoNotOptimize(r.get());
                   },
                   nullptr,
                   [] {
                     GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
                     PeerFormDegree3(f);
                     g_object_unref(f);
                   }});

  // The separation into roughness and waviness; the peer's Gaussian given the sigma of our cut-off.
  {
    // Found when first used: the surface is made only for the pairs that run.
    static auto sigmaOf = [] {
      const double dCutoffSteps = kCutoffMm / Surface().GetStepMm(1);
      return std::sqrt(std::log(2.0) / M_PI) * dCutoffSteps / std::sqrt(2.0 * M_PI);
    };
    auto ours = [] {
      CKXMatrix16* pR = nullptr;
      CKXMatrix16* pW = nullptr;
      ApplyStudiableFilter(&Surface(), nullptr, &pR, TRUE, &pW, TRUE, FILTER_CODE_GAUSSIAN, FALSE, TRUE,
                           CProxyBarGraph(nullptr), kCutoffMm, kCutoffMm, ReadFilterPrefs(), CurrentComputationContext());
      benchmark::DoNotOptimize(pR);
      delete pR;
      delete pW;
    };
    auto peer = [] {
      const double sigma = sigmaOf();
      GwyDataField* wave = gwy_data_field_duplicate(PeerSurface());
      gwy_data_field_filter_gaussian(wave, sigma);
      GwyDataField* rough = gwy_data_field_duplicate(PeerSurface());
      gwy_data_field_subtract_fields(rough, rough, wave);
      g_object_unref(wave);
      g_object_unref(rough);
    };
    pairs.push_back({"Gaussian roughness/waviness 4096²",
                     [] {
                       const double sigma = sigmaOf();
                       CKXMatrix16* pR = nullptr;
                       CKXMatrix16* pW = nullptr;
                       ApplyStudiableFilter(&Surface(), nullptr, &pR, TRUE, &pW, TRUE, FILTER_CODE_GAUSSIAN, FALSE,
                                            TRUE, CProxyBarGraph(nullptr), kCutoffMm, kCutoffMm, ReadFilterPrefs(), CurrentComputationContext());
                       GwyDataField* wave = gwy_data_field_duplicate(PeerSurface());
                       gwy_data_field_filter_gaussian(wave, sigma);
                       // Away from the ends, where the two treat the missing neighbours each their way.
                       const int nMargin = static_cast<int>(4 * sigma) + 2;
                       const double d = pW ? MaxAffineResidual(*pW, wave, nMargin) : HUGE_VAL;
                       delete pR;
                       delete pW;
                       g_object_unref(wave);
                       return "waviness inside the ends, |d| " + Format("%.2f", d) + " (scaled to the peer's)";
                     },
                     nullptr, ours, nullptr, peer});
    pairs.back().bMemory = true;
  }

  // Our 5 x 5 rank filter (the mean of the two middle values above the median, not the median)
  // against the same rule from the peer's rank filters.
  pairs.push_back({"5×5 rank rule (ours \"median\") 4096²",
                   [] {
                     std::unique_ptr<CKXMatrix16> r(SpatialMedianFilter(&Surface(), 5, 5, FALSE,
                                                                        CurrentComputationContext()));
                     GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
                     PeerRankRule5x5(f);
                     // The ends are each side's own; ours stores its result with a compacted offset.
                     // Ours is stored less its mean: the offset is the difference at one point.
                     const double* p = gwy_data_field_get_data(f);
                     const double offset = r ? p[size_t(2) * kSide + 2] - r->At(2, 2) : 0;
                     size_t nSame = 0, nInner = 0;
                     for (int j = 2; r && j < kSide - 2; ++j)
                       for (int i = 2; i < kSide - 2; ++i, ++nInner) nSame += p[size_t(j) * kSide + i] == r->At(i, j) + offset;
                     g_object_unref(f);
                     // The peer's rank filters give another value than the square window's rank at
                     // some points (its rank is not exact there): the closest the peer comes, timed.
                     const double dSame = nInner ? 100.0 * nSame / nInner : 0;
                     return "our rule from the peer's ranks; equal at " + Format("%.1f %% of the inner points", dSame);
                   },
                   nullptr,
                   [] {
                     std::unique_ptr<CKXMatrix16> r(SpatialMedianFilter(&Surface(), 5, 5, FALSE,
                                                                        CurrentComputationContext()));
                     benchmark::DoNotOptimize(r.get());
                   },
                   nullptr,
                   [] {
                     GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
                     PeerRankRule5x5(f);
                     g_object_unref(f);
                   }});

  // The bearing-ratio curve in 1001 classes; the peer's cumulative height distribution in as many.
  {
    static CKXMatrix16 curve(1001, 1), density(1001, 1);
    static GwyDataLine* cdh = gwy_data_line_new(1001, 1.0, FALSE);
    pairs.push_back({"bearing-ratio curve 4096²", [] { return std::string("not compared: a curve each in its own form"); },
                     nullptr,
                     [] {
                       ComputeAbbottCurve(&density, &Surface(), &curve);
                       benchmark::DoNotOptimize(curve.GetSamples());
                     },
                     nullptr,
                     [] {
                       gwy_data_field_cdh(PeerSurface(), cdh, 1001);
                       benchmark::DoNotOptimize(gwy_data_line_get_data(cdh));
                     }});
  }

  // A 30 degree turn of a 2048 x 2048 surface, cut to the inner rectangle, linear interpolation.
  // The 2-D amplitude spectrum: ours from the samples as the spectrum operator makes it (transform
  // of the real values in place in float arithmetic, |z| / N into counts of
  // the range, centred), the peer's raw transform of the real field, |z| / N and centred. Checked:
  // the peer's amplitudes put into our counts by our rule.
  {
    auto ours = [] {
      std::unique_ptr<CKXComplexMatrix> c;
      std::unique_ptr<CKXMatrix16> a;
      if (!MatrixToPaddedComplex(-1, -1, &Surface2048(), c) || !c->TransformRealFast(1) ||
          !BuildAmplitudeSpectrumMatrix16(c.get(), a, &Surface2048(), FALSE, CurrentComputationContext()))
        a.reset();
      return a;
    };
    auto peer = [] {
      GwyDataField* re = gwy_data_field_new_alike(PeerSurface2048(), FALSE);
      GwyDataField* im = gwy_data_field_new_alike(PeerSurface2048(), FALSE);
      gwy_data_field_2dfft_raw(PeerSurface2048(), nullptr, re, im, GWY_TRANSFORM_DIRECTION_FORWARD);
      double* r = gwy_data_field_get_data(re);
      const double* i = gwy_data_field_get_data(im);
      const size_t n = size_t(gwy_data_field_get_xres(re)) * gwy_data_field_get_yres(re);
      for (size_t k = 0; k < n; ++k) r[k] = std::sqrt(r[k] * r[k] + i[k] * i[k]) / double(n);
      gwy_data_field_2dfft_humanize(re);
      g_object_unref(im);
      return re;
    };
    pairs.push_back({"2-D amplitude spectrum 2048²",
                     [=] {
                       std::unique_ptr<CKXMatrix16> a = ours();
                       GwyDataField* b = peer();
                       if (!a) return std::string("DIFF (ours failed)");
                       double lo, hi;
                       gwy_data_field_get_min_max(b, &lo, &hi);
                       const double* d = gwy_data_field_get_data(b);
                       double m = 0;
                       for (size_t k = 0; k < a->GetSampleCount(); ++k)
                         m = std::max(m, std::fabs((a->GetSamples()[k] - a->GetZMin()) - std::trunc((d[k] - lo) * 10000.0 / (hi - lo))));
                       g_object_unref(b);
                       return (m <= 1 ? "same (counts of the range, |d| " : "DIFF (counts, |d| ") + Format("%.0f)", m);
                     },
                     nullptr, [=] { benchmark::DoNotOptimize(ours().get()); }, nullptr,
                     [=] { g_object_unref(peer()); }});
  }

  pairs.push_back({"rotation 30° 2048²",
                   [] {
                     std::unique_ptr<CKXMatrix16> r;
                     RotateMatrix16(&Surface2048(), r, FALSE, 30.0, nullptr, CurrentComputationContext());
                     GwyDataField* f = gwy_data_field_new_rotated(PeerSurface2048(), nullptr, 30.0 * M_PI / 180.0,
                                                                  GWY_INTERPOLATION_LINEAR, GWY_ROTATE_RESIZE_CUT);
                     const std::string s = r ? Format("ours %.0f", r->m_nx) + Format("x%.0f", r->GetNy()) +
                                                   Format(", peer %.0f", gwy_data_field_get_xres(f)) +
                                                   Format("x%.0f points", gwy_data_field_get_yres(f))
                                             : std::string("DIFF (no result)");
                     g_object_unref(f);
                     return s;
                   },
                   nullptr,
                   [] {
                     std::unique_ptr<CKXMatrix16> r;
                     RotateMatrix16(&Surface2048(), r, FALSE, 30.0, nullptr, CurrentComputationContext());
                     benchmark::DoNotOptimize(r.get());
                   },
                   nullptr,
                   [] {
                     GwyDataField* r = gwy_data_field_new_rotated(PeerSurface2048(), nullptr, 30.0 * M_PI / 180.0,
                                                                  GWY_INTERPOLATION_LINEAR, GWY_ROTATE_RESIZE_CUT);
                     benchmark::DoNotOptimize(r);
                     g_object_unref(r);
                   }});

  // Flooding alone: every point in the basin of its minimum (our dale tree, pruning with no
  // criteria and the numbering), against the peer's raw watershed, each labelling the points into a
  // new array. The surface is smooth and a sum of a function of x and one of y, so that a point
  // lower than its four nearest neighbours is lower than all eight: both find the same minima
  // whichever neighbours they flood through (noise, or valleys across the axes, make minima over
  // four neighbours that are none over eight). Checked: the pit of each of our basins lies in a
  // grain of the peer's, one to one, and the points of those grains lie in the matching basins of
  // ours. The peer also leaves lines between its grains and small grains with none of our pits
  // (counted and shown, not compared).
  {
    static const std::unique_ptr<CKXMatrix16> smooth = [] {
      const int n = 2048;
      auto m = std::make_unique<CKXMatrix16>(n, n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
          m->At(x, y) = static_cast<LONG>(std::lround(
              10000 * (std::sin(x * 0.05) + std::cos(y * 0.043)) + 3000 * (std::sin(x * 0.21) + std::cos(y * 0.19)) +
              0.37 * x + 0.23 * y));
      m->RecomputeZRange();
      return m;
    }();
    static GwyDataField* peerSmooth = PeerFieldOf(*smooth);
    auto run = [](CLpe& lpe) {
      lpe.BuildDaleTree(CProxyBarGraph(nullptr), CComputationContext());
      lpe.Run(1, 0, 0, 0, CProxyBarGraph(nullptr));
      int nMotifs = 0;
      lpe.GetMotifCount(nMotifs);
      return nMotifs;
    };
    // The program's 16 bits of levels, which keep every height of this surface (a range of about
    // 53000): the peer floods the heights as they are.
    auto ours = [run] {
      CLpe lpe(smooth.get(), 0, 16, 1.0);
      benchmark::DoNotOptimize(run(lpe));
    };
    auto peer = [] {
      std::vector<gint> grains(smooth->GetSampleCount());
      GwyDataField* lines = gwy_data_field_new_alike(peerSmooth, FALSE);
      benchmark::DoNotOptimize(gwy_data_field_waterpour(peerSmooth, lines, grains.data()));
      g_object_unref(lines);
    };
    pairs.push_back({"watershed 2048²",
                     [run] {
                       CLpe lpe(smooth.get(), 0, 16, 1.0);
                       const int nMotifs = run(lpe);
                       std::vector<gint> grains(smooth->GetSampleCount());
                       GwyDataField* lines = gwy_data_field_new_alike(peerSmooth, FALSE);
                       const int nBasins = gwy_data_field_waterpour(peerSmooth, lines, grains.data());
                       g_object_unref(lines);
                       // The pit of each of our motifs (its lowest point, a regional minimum of the
                       // surface) lies in one grain of the peer's: one to one. Then every point the
                       // peer puts in such a grain must be in the matching motif of ours.
                       const CKXMatrix16& h = *smooth;
                       const int nx = h.m_nx, ny = h.GetNy();
                       std::vector<CPoint> pits;
                       lpe.GetMotifPits(pits);
                       std::map<int, int> peerToOurs;
                       bool bOneToOne = int(pits.size()) == nMotifs;
                       for (size_t m = 0; m < pits.size(); ++m) {
                         const int g = grains[size_t(pits[m].y) * nx + pits[m].x];
                         bOneToOne &= g > 0 && peerToOurs.emplace(g, int(m)).second;
                       }
                       long nInBasins = 0, nAgree = 0, nLines = 0;
                       for (int j = 0; j < ny; ++j)
                         for (int i = 0; i < nx; ++i) {
                           const int g = grains[size_t(j) * nx + i];
                           nLines += g == 0;
                           const auto it = peerToOurs.find(g);
                           if (it == peerToOurs.end()) continue;
                           ++nInBasins;
                           int m = -1;
                           lpe.GetMotifAt(i, j, m);
                           nAgree += m == it->second;
                         }
                       const double dAll = double(nx) * ny, dAgree = nInBasins ? double(nAgree) / nInBasins : 0.0;
                       const std::string what =
                           Format("basins ours %.0f", nMotifs) +
                           Format(", peer %.0f holding one of our pits each", double(peerToOurs.size())) +
                           Format(" (%.1f%% of the points", 100.0 * nInBasins / dAll) +
                           Format("; besides, %.0f small grains", nBasins - double(peerToOurs.size())) +
                           Format(" and %.1f%% of the points on its lines)", 100.0 * nLines / dAll) +
                           Format("; of those points in our matching basin: %.3f%%", 100.0 * dAgree);
                       const bool bSame = bOneToOne && int(peerToOurs.size()) == nMotifs && dAgree >= 0.99;
                       return (bSame ? "same partition: " : "DIFF: ") + what;
                     },
                     nullptr, ours, nullptr, peer});
  }

  // The morphological fractal plot of a 1024 x 1024 surface; the peer computes the same envelopes
  // with its minimum and maximum filters at every scale of ours, and the same volume between them.
  {
    static std::vector<int> scales = [] {
      std::vector<int> v;
      int d = 1024 / 4;
      if (d % 2 == 0) ++d;
      while (d > 4) {
        v.push_back(d);
        int n = static_cast<int>(FRACTAL_RATIO * d / 100.0);
        if (n % 2 == 0) ++n;
        if (n == d) n -= 2;
        d = std::max(n, 3);
        if (v.size() > 500) break;
      }
      return v;
    }();
    static GwyDataField* source = PeerFieldOf(Surface1024());
    auto peerVolumes = [] {
      std::vector<double> v;
      GwyDataField* hi = gwy_data_field_new_alike(source, FALSE);
      GwyDataField* lo = gwy_data_field_new_alike(source, FALSE);
      for (int d : scales) {
        gwy_data_field_copy(source, hi, FALSE);
        gwy_data_field_filter_maximum(hi, d);
        gwy_data_field_copy(source, lo, FALSE);
        gwy_data_field_filter_minimum(lo, d);
        gwy_data_field_subtract_fields(hi, hi, lo);
        v.push_back(gwy_data_field_get_sum(hi));
      }
      g_object_unref(hi);
      g_object_unref(lo);
      return v;
    };
    pairs.push_back({"fractal dimension, morphological 1024²",
                     [peerVolumes] {
                       std::unique_ptr<CKXComplexMatrix> plot;
                       FractalMorphological(&Surface1024(), plot, FRACTAL_RATIO);
                       const std::vector<double> v = peerVolumes();
                       if (!plot || plot->GetNx() != static_cast<int>(v.size())) return std::string("DIFF (scales)");
                       // Each scale's envelopes inside the ends (there each side treats the missing
                       // neighbours its own way), here at the first and the last scale.
                       double dInside = 0;
                       for (int d : {scales.front(), scales.back()}) {
                         std::unique_ptr<CKXMatrix16> up = FlatDilation(&Surface1024(), d, d, FALSE);
                         std::unique_ptr<CKXMatrix16> down = FlatErosion(&Surface1024(), d, d, FALSE);
                         GwyDataField* hi = gwy_data_field_duplicate(source);
                         gwy_data_field_filter_maximum(hi, d);
                         GwyDataField* lo = gwy_data_field_duplicate(source);
                         gwy_data_field_filter_minimum(lo, d);
                         dInside = std::max({dInside, MaxDifference(*up, hi, d / 2 + 1), MaxDifference(*down, lo, d / 2 + 1)});
                         g_object_unref(hi);
                         g_object_unref(lo);
                       }
                       if (dInside != 0) return "DIFF (envelopes inside the ends, |d| " + Format("%.1f)", dInside);
                       // The plot's ordinates less the first, against the peer's volumes' logarithms.
                       double m = 0;
                       for (int k = 1; k < plot->GetNx(); ++k)
                         m = std::max(m, std::fabs((plot->Im(k, 0) - plot->Im(0, 0)) - std::log(v[k] / v[0])));
                       return "same envelopes inside the ends" + Format(" (%.0f scales", v.size()) +
                              Format("; with the ends, |d ln V| %.1e)", m);
                     },
                     nullptr,
                     [] {
                       std::unique_ptr<CKXComplexMatrix> plot;
                       FractalMorphological(&Surface1024(), plot, FRACTAL_RATIO);
                       benchmark::DoNotOptimize(plot.get());
                     },
                     nullptr, [peerVolumes] { benchmark::DoNotOptimize(peerVolumes()); }});
  }

  // The averaged density of a 1024 x 1024 surface's rows, with a Hann window, against the peer's
  // density of the rows. Not the same work: ours averages 2 x 3/4 ny parts of rows, shortened
  // step by step and resampled to a transform size each; the peer transforms each whole row once.
  {
    static GwyDataField* source = PeerFieldOf(Surface1024());
    static GwyDataLine* line = gwy_data_line_new(1, 1.0, FALSE);
    pairs.push_back({"averaged PSD of the rows 1024²",
                     [] {
                       std::unique_ptr<CKXMatrix16> psd = ComputeAveragedPsd(&Surface1024(), 0, 0, TRUE);
                       return std::string(psd ? "not the same work: ours the density of 1536 shortened parts, "
                                                "the peer's of the 1024 whole rows"
                                              : "DIFF (no density)");
                     },
                     nullptr,
                     [] {
                       std::unique_ptr<CKXMatrix16> psd = ComputeAveragedPsd(&Surface1024(), 0, 0, TRUE);
                       benchmark::DoNotOptimize(psd.get());
                     },
                     nullptr,
                     [] {
                       gwy_data_field_psdf(source, line, GWY_ORIENTATION_HORIZONTAL, GWY_INTERPOLATION_LINEAR,
                                           GWY_WINDOWING_HANN, -1);
                       benchmark::DoNotOptimize(gwy_data_line_get_data(line));
                     }});
  }

#ifdef Q_BENCH_FFTW
  // The same averaged density, the very same work (extraction, windowing, compaction, resampling,
  // binning) with the tuned library doing the parts' transforms: real-to-complex in place, one plan
  // per length made with FFTW_MEASURE during the untimed check, the first time a length comes.
  {
    static auto fftwReal = [](double* pData, int n) {
      static std::map<int, fftw_plan> plans;
      fftw_plan& plan = plans[n];
      if (!plan) {
        double* scratch = fftw_alloc_real(static_cast<size_t>(n) + 2);
        // Planning writes the block: a block of its own, of the same alignment as the data's.
        if (fftw_alignment_of(scratch) != fftw_alignment_of(pData)) std::abort();
        plan = fftw_plan_dft_r2c_1d(n, scratch, reinterpret_cast<fftw_complex*>(scratch), FFTW_MEASURE);
        fftw_free(scratch);
      }
      fftw_execute_dft_r2c(plan, pData, reinterpret_cast<fftw_complex*>(pData));
    };
    pairs.push_back({"averaged PSD 1024², transforms by FFTW",
                     [] {
                       fftw_plan_with_nthreads(1);
                       std::unique_ptr<CKXMatrix16> a = ComputeAveragedPsd(&Surface1024(), 0, 0, TRUE);
                       std::unique_ptr<CKXMatrix16> b = ComputeAveragedPsdWith(fftwReal, &Surface1024(), 0, 0, TRUE);
                       if (!a || !b || a->GetNx() != b->GetNx()) return std::string("DIFF (no density or not as long)");
                       double d = 0;
                       int nDiffering = 0;
                       for (int j = 0; j < a->GetNx(); ++j) {
                         d = std::max(d, std::fabs(static_cast<double>(a->At(j, 0)) - b->At(j, 0)));
                         nDiffering += a->At(j, 0) != b->At(j, 0);
                       }
                       const double dStep = std::fabs(a->m_dZStep / b->m_dZStep - 1);
                       // The transforms round differently: a value of the density (0 .. 10000) may
                       // round the other way, the scale move in its last digits.
                       const bool bSame = d <= 1 && dStep <= 1e-12;
                       return (bSame ? "same (" : "DIFF (") + Format("%.0f", nDiffering) + Format(" values by |d| <= %.0f", d) +
                              Format(" of 10000, Z step rel. %.1e)", dStep);
                     },
                     nullptr,
                     [] {
                       std::unique_ptr<CKXMatrix16> psd = ComputeAveragedPsd(&Surface1024(), 0, 0, TRUE);
                       benchmark::DoNotOptimize(psd.get());
                     },
                     nullptr,
                     [] {
                       std::unique_ptr<CKXMatrix16> psd = ComputeAveragedPsdWith(fftwReal, &Surface1024(), 0, 0, TRUE);
                       benchmark::DoNotOptimize(psd.get());
                     },
                     false});
  }

  // 4096 x 4096 complex transforms, forward and inverse in turn; the peer's plans made beforehand.
  {
    struct TFft {
      std::unique_ptr<CKXComplexMatrixDouble> ours;
      fftw_complex* p = nullptr;
      fftw_plan plans[2][2] = {};  // [one thread][direction]
      bool bForward = true, bOursForward = true;
    };
    static TFft t;
    auto setup = [] {
      if (t.p) return;
      fftw_init_threads();
      t.ours = std::make_unique<CKXComplexMatrixDouble>(kSide, kSide);
      t.p = fftw_alloc_complex(size_t(kSide) * kSide);
      for (int one = 0; one < 2; ++one) {
        fftw_plan_with_nthreads(one ? 1 : static_cast<int>(std::thread::hardware_concurrency()));
        t.plans[one][0] = fftw_plan_dft_2d(kSide, kSide, t.p, t.p, FFTW_BACKWARD, FFTW_MEASURE);
        t.plans[one][1] = fftw_plan_dft_2d(kSide, kSide, t.p, t.p, FFTW_FORWARD, FFTW_MEASURE);
      }
      std::mt19937 rng(1);
      std::uniform_real_distribution<double> d(-1.0, 1.0);
      for (size_t i = 0; i < size_t(kSide) * kSide; ++i) {
        t.p[i][0] = t.ours->GetData()[2 * i] = d(rng);
        t.p[i][1] = t.ours->GetData()[2 * i + 1] = d(rng);
      }
    };
    pairs.push_back({"FFT 2-D double 4096²",
                     [setup] {
                       setup();
                       return std::string("not compared: each side's own scaling; the same sizes and data");
                     },
                     nullptr,
                     [] {
                       t.ours->Transform(t.bOursForward ? 1 : 0);
                       t.bOursForward = !t.bOursForward;
                     },
                     nullptr,
                     [] {
                       fftw_execute(t.plans[g_bOneThread ? 1 : 0][t.bForward ? 0 : 1]);
                       t.bForward = !t.bForward;
                     }});
  }
  // The same in single precision, forward each time from the same data (restored untimed): ours in
  // float arithmetic (the transform of the amplitude images), as the peer's plans (FFTW_MEASURE, made
  // once beforehand). Checked: the two spectra of the data.
  {
    struct TFftFloat {
      std::unique_ptr<CKXComplexMatrix> ours;
      std::vector<float> source;
      fftwf_complex* p = nullptr;
      fftwf_plan plans[2] = {};  // [one thread], sign +1 as our forward
    };
    static TFftFloat t;
    auto setup = [] {
      if (t.p) return;
      fftwf_init_threads();
      const size_t n = size_t(kSide) * kSide;
      t.ours = std::make_unique<CKXComplexMatrix>(kSide, kSide);
      t.p = fftwf_alloc_complex(n);
      for (int one = 0; one < 2; ++one) {
        fftwf_plan_with_nthreads(one ? 1 : static_cast<int>(std::thread::hardware_concurrency()));
        t.plans[one] = fftwf_plan_dft_2d(kSide, kSide, t.p, t.p, FFTW_BACKWARD, FFTW_MEASURE);
      }
      std::mt19937 rng(1);
      std::uniform_real_distribution<double> d(-1.0, 1.0);
      t.source.resize(2 * n);
      for (float& v : t.source) v = static_cast<float>(d(rng));
    };
    auto prepareOurs = [] { std::memcpy(t.ours->GetData(), t.source.data(), t.source.size() * sizeof(float)); };
    auto preparePeer = [] { std::memcpy(t.p, t.source.data(), t.source.size() * sizeof(float)); };
    auto ours = [] { t.ours->TransformFast(1); };
    auto peer = [] { fftwf_execute(t.plans[g_bOneThread ? 1 : 0]); };
    pairs.push_back({"FFT 2-D float 4096²",
                     [=] {
                       setup();
                       prepareOurs();
                       preparePeer();
                       ours();
                       fftwf_execute(t.plans[1]);
                       const float* a = t.ours->GetData();
                       const float* b = &t.p[0][0];
                       double m = 0, top = 0;
                       for (size_t k = 0; k < t.source.size(); ++k) {
                         m = std::max(m, std::fabs(double(a[k]) - double(b[k])));
                         top = std::max(top, std::fabs(double(b[k])));
                       }
                       const double r = m / top;
                       return (r < 1e-5 ? "same spectrum (max |d| / max |z| " : "DIFF (max |d| / max |z| ") +
                              Format("%.1e)", r);
                     },
                     prepareOurs, ours, preparePeer, peer});
  }
#endif

  // The waviness alone, the roughness not asked for: each side's peak memory beside its time.
  {
    auto ours = [] {
      CKXMatrix16* pW = nullptr;
      ApplyStudiableFilter(&Surface(), nullptr, nullptr, FALSE, &pW, TRUE, FILTER_CODE_GAUSSIAN, FALSE, TRUE,
                           CProxyBarGraph(nullptr), kCutoffMm, kCutoffMm, ReadFilterPrefs(), CurrentComputationContext());
      benchmark::DoNotOptimize(pW);
      delete pW;
    };
    auto peer = [] {
      const double sigma = std::sqrt(std::log(2.0) / M_PI) * (kCutoffMm / Surface().GetStepMm(1)) / std::sqrt(2.0 * M_PI);
      GwyDataField* wave = gwy_data_field_duplicate(PeerSurface());
      gwy_data_field_filter_gaussian(wave, sigma);
      g_object_unref(wave);
    };
    pairs.push_back({"Gaussian waviness alone 4096²",
                     [] { return std::string("the waviness of the pair above, the roughness not made"); }, nullptr,
                     ours, nullptr, peer});
    pairs.back().bMemory = true;
  }

  AddGridCorrelationPairs(pairs);
  AddGridArealPairs(pairs);
  AddGridIsoTablePairs(pairs);
  AddGridSpectrumPairs(pairs);

  return pairs;
}

// ---------------------------------------------------------------- file loads

// Every integer after the header's end mark converted into a new array (room for as many values as
// the bytes could hold: the pages past the values are never touched).
size_t ParseIntegers(const std::vector<char>& bytes, std::vector<LONG>& values) {
  std::vector<LONG>().swap(values);
  values.reserve(bytes.size() / 2 + 1);
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  const char* mark = std::strstr(p, "\n*");
  p = mark ? mark + 2 : p;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\r' || *p == '\n' || *p == '\t')) ++p;
    LONG v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ptr == p) break;
    values.push_back(v);
    p = r.ptr;
  }
  return values.size();
}

// Whether every loaded sample is its parsed number times the file's Z scale (the samples count steps
// of 0.1 nm, Zscale is in metres), rounded; both sides taken from their first value, as the load
// recentres the samples.
bool SameAsParsed(const CKXMatrix16& m, const std::vector<char>& bytes, const std::vector<LONG>& values) {
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("Zscale = ");
  if (at == std::string::npos || m.GetMask() != nullptr || values.size() != m.GetSampleCount()) return false;
  const double dFactor = std::strtod(text.c_str() + at + 9, nullptr) * 1e10;
  auto sample = [dFactor](LONG v) { return RoundToLong(static_cast<double>(v) * dFactor); };
  const LONG* p = m.GetSamples();
  for (size_t k = 0; k < values.size(); ++k)
    if (static_cast<int64_t>(p[k]) - p[0] != static_cast<int64_t>(sample(values[k])) - sample(values[0])) return false;
  return true;
}

// The float grid behind a 500-byte header and its two sides (rows, then columns), each height in µm
// converted into a new array of whole nm as a plain loop does it; points at the not-measured mark, or
// no number, hold NOT_MEASURED_MARK.
constexpr LONG NOT_MEASURED_MARK = INT32_MIN;
size_t ConvertFloats(const std::vector<char>& bytes, std::vector<LONG>& values) {
  std::int32_t ny = 0, nx = 0;
  std::memcpy(&ny, bytes.data() + 500, 4);
  std::memcpy(&nx, bytes.data() + 504, 4);
  const size_t n = static_cast<size_t>(nx) * static_cast<size_t>(ny);
  std::vector<LONG>(n).swap(values);
  const char* b = bytes.data() + 508;
  for (size_t k = 0; k < n; ++k) {
    float f;
    std::memcpy(&f, b + 4 * k, 4);
    const double v = f;
    // The mark's relative tolerance of 1e-6 is within one of its units there.
    values[k] = !std::isfinite(v) || std::fabs(v - 1000001.0) < 1.0 ? NOT_MEASURED_MARK : RoundToLong(v * 1000.0);
  }
  return n;
}

// Whether the loaded grid holds those heights: not measured where they are marked, and the same
// differences from the first measured point (the load recentres the samples).
bool SameAsConverted(const CKXMatrix16& m, const std::vector<char>&, const std::vector<LONG>& values) {
  if (values.size() != m.GetSampleCount()) return false;
  const LONG* p = m.GetSamples();
  const CMask* mask = m.GetMask();
  size_t first = values.size();
  for (size_t k = 0; k < values.size(); ++k) {
    const bool measured = values[k] != NOT_MEASURED_MARK;
    const int i = static_cast<int>(k % static_cast<size_t>(m.m_nx)), j = static_cast<int>(k / static_cast<size_t>(m.m_nx));
    if (measured != (mask == nullptr || mask->IsMeasured(i, j))) return false;
    if (!measured) continue;
    if (first == values.size()) first = k;
    if (static_cast<int64_t>(p[k]) - p[first] != static_cast<int64_t>(values[k]) - values[first]) return false;
  }
  return true;
}

// A file through detection and its reader, against the plain read of its bytes (the bound of any
// reader); the text surface also against that read plus the conversion of every number, the float
// grid against that read plus the conversion of every height.
using TConversion = size_t (*)(const std::vector<char>& bytes, std::vector<LONG>& values);
using TSameCheck = bool (*)(const CKXMatrix16& m, const std::vector<char>& bytes, const std::vector<LONG>& values);
struct TLoadReference {
  TConversion convert;  // the read bytes to values, as a plain loop does it
  TSameCheck same;      // whether the load holds those values
  const char* name;     // the reference's name, what it does, and what the check found
  const char* work;
  const char* same_text;
};
struct TLoadRow {
  std::string name;
  std::filesystem::path path;
  const TLoadReference* reference = nullptr;  // besides the plain read
};
const TLoadReference kParse{ParseIntegers, SameAsParsed, "read + parse", "every number converted, on one thread",
                            ", every value the number parsed times the Z scale"};
const TLoadReference kConvert{ConvertFloats, SameAsConverted, "read + convert", "every height converted, on one thread",
                              ", every height the float in whole nm"};

std::vector<TLoadRow> LoadRows() {
  std::vector<TLoadRow> rows;
  {
    const std::filesystem::path p = RunFolder() / "small.sdf";
    auto m = MakeBenchSurface(886);
    SaveSdfFile(SDF_EXPORT_INT32, CString::FromUtf8(p.string()), m.get(), nullptr);
    rows.push_back({"binary SDF 886² (3 MB)", p});
  }
  {
    const std::filesystem::path p = RunFolder() / "text.sdf";
    auto m = MakeBenchSurface(2048);
    SaveSdfFile(SDF_EXPORT_TEXT, CString::FromUtf8(p.string()), m.get(), nullptr);
    rows.push_back({"text SDF 2048²", p, &kParse});
  }
  {
    // A heights grid of floats (µm) behind the 500-byte header, a few points at the not-measured mark.
    const std::filesystem::path p = RunFolder() / "made.plu";
    auto m = MakeBenchSurface(2048);
    std::vector<char> b(500, 0);
    auto put = [&b](size_t at, const void* v, size_t n) { std::memcpy(b.data() + at, v, n); };
    const float steps[3] = {0.0f, 0.5f, 0.5f};
    const std::int32_t type = 1, side = 2048;
    put(400, steps, sizeof steps);
    put(428, &type, 4);
    b.insert(b.end(), reinterpret_cast<const char*>(&side), reinterpret_cast<const char*>(&side) + 4);
    b.insert(b.end(), reinterpret_cast<const char*>(&side), reinterpret_cast<const char*>(&side) + 4);
    for (size_t k = 0; k < m->GetSampleCount(); ++k) {
      const float v = k % 9973 == 0 ? 1000001.0f : static_cast<float>(m->GetSamples()[k] * 0.001);
      b.insert(b.end(), reinterpret_cast<const char*>(&v), reinterpret_cast<const char*>(&v) + 4);
    }
    std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    rows.push_back({"PLU 2048² (made here)", p, &kConvert});
  }
  const std::filesystem::path folder = QSamplesFolder();
  // The makers' files, found by name whatever their extension.
  std::error_code ec;
  for (const char* stem : {"di-3", "metropro-1", "sdf-1", "plu-1", "di-1"})
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
      if (e.is_regular_file() && e.path().stem() == stem) {
        rows.push_back({stem, e.path()});
        break;
      }
  return rows;
}

int LoadOurs(const std::filesystem::path& path, CObArray& results) {
  CLoadingStudiableParams params;
  return LoadStudiablesFromFile(CString::FromUtf8(path.string()), results, TRUE, 0, 0, params);
}

// The plain read: open, read every byte into a new buffer sized from the file, close. The buffer is
// new at every read, as the loaders' are.
size_t PlainRead(const std::filesystem::path& path, std::vector<char>& bytes) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char>(std::filesystem::file_size(path)).swap(bytes);
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes.size();
}

// ---------------------------------------------------------------- timing

double Milliseconds(const std::function<void()>& f, bool bClearState = true) {
  if (bClearState) vecstate::ClearUpper();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct TResult {
  TResult(std::string n, std::string t, std::string c, std::string l, std::string ref = "peer")
      : name(std::move(n)), threads(std::move(t)), check(std::move(c)), load(std::move(l)), reference(std::move(ref)) {}
  std::string name, threads, check, load, reference;
  std::vector<double> ours, peer;
};

double Min(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One warm-up run of each side, then nReps pairs, the side that goes first alternating.
void Alternate(int nReps, const std::function<void()>& prepareOurs, const std::function<void()>& ours,
               const std::function<void()>& preparePeer, const std::function<void()>& peer, TResult& r,
               bool bOursInLeftState = false) {
  auto runOurs = [&] {
    if (prepareOurs) prepareOurs();
    r.ours.push_back(Milliseconds(ours, !bOursInLeftState));
  };
  auto runPeer = [&] {
    if (preparePeer) preparePeer();
    r.peer.push_back(Milliseconds(peer));
  };
  runOurs();
  runPeer();
  r.ours.clear();
  r.peer.clear();
  for (int k = 0; k < nReps; ++k) {
    if (k % 2 == 0) {
      runOurs();
      runPeer();
    } else {
      runPeer();
      runOurs();
    }
  }
}

void PrintRow(const TResult& r) {
  if (r.ours.empty()) {
    std::printf("| %-40s | %-3s | %9s | %9s | %9s | %9s | %5s | %5s | %-14s | %s (not timed) |\n", r.name.c_str(),
                r.threads.c_str(), "", "", "", "", "", "", r.load.c_str(), r.check.c_str());
    return;
  }
  std::printf("| %-40s | %-3s | %9.3f | %9.3f | %9.3f | %9.3f | %5.2f | %5.2f | %-14s | %s: %s |\n", r.name.c_str(),
              r.threads.c_str(), Min(r.ours), Median(r.ours), Min(r.peer), Median(r.peer), Min(r.ours) / Min(r.peer),
              Median(r.ours) / Median(r.peer), r.load.c_str(), r.reference.c_str(), r.check.c_str());
  std::fflush(stdout);
}

// ---------------------------------------------------------------- memory

// The process's resident size and its peak since the last reset, in KiB.
long StatusKiB(const char* field) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(f, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

// The peak resident growth of one run of f, in MiB: the peak is reset to the resident size first
// (writing 5 to clear_refs), and blocks freed before go back to the system (the large ones are
// mapped apart), so what the run keeps and what it frees both count.
double PeakGrowthMiB(const std::function<void()>& f) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKiB("VmRSS:");
  f();
  const long peak = StatusKiB("VmHWM:");
  return before < 0 || peak < 0 ? NAN : static_cast<double>(peak - before) / 1024.0;
}

void PrintHeader() {
  std::printf("| %-40s | %-3s | %9s | %9s | %9s | %9s | %5s | %5s | %-14s | %s |\n", "work", "thr", "ours min",
              "ours med", "ref min", "ref med", "r min", "r med", "load 1/5/15 min", "reference: same output?");
  std::printf("|%s|-----|-----------|-----------|-----------|-----------|-------|-------|----------------|---|\n",
              std::string(42, '-').c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The same allocator policy on both sides: large pages advised for the C library's blocks too.
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr || std::strstr(tunables, "glibc.malloc.hugetlb=1") == nullptr) {
    std::string value = tunables ? std::string(tunables) + ":glibc.malloc.hugetlb=1" : "glibc.malloc.hugetlb=1";
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("re-running with GLIBC_TUNABLES");
    return 1;
  }
  int nReps = 7;
  std::string filter;
  bool bAllThreads = true;
  sched_getaffinity(0, sizeof g_allCpus, &g_allCpus);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &g_allCpus)) g_nPinnedCpu = c;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a.rfind("--reps=", 0) == 0) nReps = std::max(5, std::atoi(a.c_str() + 7));
    else if (a.rfind("--filter=", 0) == 0) filter = a.substr(9);
    else if (a.rfind("--cpu=", 0) == 0) g_nPinnedCpu = std::atoi(a.c_str() + 6);
    else if (a == "--one-thread") bAllThreads = false;
    else {
      std::fprintf(stderr, "usage: %s [--reps=N] [--filter=TEXT] [--cpu=N] [--one-thread]\n", argv[0]);
      return 2;
    }
  }
  RunFolder();
  std::printf("memory: GLIBC_TUNABLES=%s for both sides; in-place pairs restore their input untimed\n",
              std::getenv("GLIBC_TUNABLES"));
  std::printf("runs: %d pairs per row after one warm-up each, alternating which side goes first; "
              "\"1\" pinned to CPU %d, \"all\" on %d cores\n",
              nReps, g_nPinnedCpu, CPU_COUNT(&g_allCpus));
  std::printf("load at start: %s; ratios ours / reference (min over min, median over median)\n\n",
              LoadAverage().c_str());
  // The thread pools of both sides start while every core is allowed.
  SetThreads(false);
  {
    GwyDataField* f = PeerFieldOf(Surface1024());
    gwy_data_field_filter_median(f, 3);
    g_object_unref(f);
    std::unique_ptr<CKXMatrix16> r(SpatialMedianFilter(&Surface1024(), 3, 3, FALSE,
                                                       CurrentComputationContext()));
  }

  PrintHeader();
  std::vector<TResult> all;
  // The pairs' data is made when they are built: not for a run of the loads alone.
  for (const TPair& pair : filter.rfind("load", 0) == 0 ? std::vector<TPair>() : Pairs()) {
    if (!filter.empty() && pair.name.find(filter) == std::string::npos) continue;
    SetThreads(true);
    const std::string check = pair.check ? pair.check() : std::string();
    for (int one = 1; one >= (bAllThreads && pair.bAllThreads ? 0 : 1); --one) {
      SetThreads(one != 0);
      TResult r{pair.name, one ? "1" : "all", check, LoadAverage()};
      if (check.rfind("DIFF", 0) != 0) Alternate(nReps, pair.prepareOurs, pair.ours, pair.preparePeer, pair.peer, r, pair.bOursInLeftState);
      PrintRow(r);
      all.push_back(r);
      if (pair.bMemory && check.rfind("DIFF", 0) != 0) {
        // The same runs as timed, each side's peak resident growth in MiB in place of milliseconds.
        TResult m{pair.name + " (peak MiB)", one ? "1" : "all", check, LoadAverage()};
        for (int k = 0; k < 3; ++k) {
          if (pair.prepareOurs) pair.prepareOurs();
          m.ours.push_back(PeakGrowthMiB(pair.ours));
          if (pair.preparePeer) pair.preparePeer();
          m.peer.push_back(PeakGrowthMiB(pair.peer));
        }
        PrintRow(m);
      }
    }
  }

  // The loads, against the plain read of the file's bytes.
  for (const TLoadRow& row : LoadRows()) {
    if (!filter.empty() && ("load " + row.name).find(filter) == std::string::npos) continue;
    SetThreads(true);
    CObArray results;
    const int ok = LoadOurs(row.path, results);
    const CKXMatrix16* m = results.GetSize() ? dynamic_cast<const CKXMatrix16*>(results[0]) : nullptr;
    std::string what = ok == 1 && m ? Format("loads %.0f", m->m_nx) + Format("x%.0f", m->GetNy()) : "DIFF (not loaded)";
    std::vector<char> bytes;
    std::vector<LONG> values;
    if (row.reference && m) {
      PlainRead(row.path, bytes);
      row.reference->convert(bytes, values);
      what += row.reference->same(*m, bytes, values) ? row.reference->same_text : ", DIFF in the values";
    }
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    auto ours = [&] {
      CObArray r;
      LoadOurs(row.path, r);
      for (INT_PTR k = 0; k < r.GetSize(); ++k) delete r[k];
    };
    for (int one = 1; one >= (bAllThreads ? 0 : 1); --one) {
      SetThreads(one != 0);
      TResult plain{"load " + row.name, one ? "1" : "all", what, LoadAverage(), "plain read"};
      Alternate(nReps, nullptr, ours, nullptr, [&] { benchmark::DoNotOptimize(PlainRead(row.path, bytes)); }, plain);
      PrintRow(plain);
      all.push_back(plain);
      if (row.reference) {
        TResult ref{"load " + row.name, one ? "1" : "all", row.reference->work, LoadAverage(), row.reference->name};
        Alternate(nReps, nullptr, ours, nullptr, [&] {
          PlainRead(row.path, bytes);
          benchmark::DoNotOptimize(row.reference->convert(bytes, values));
        }, ref);
        PrintRow(ref);
        all.push_back(ref);
      }
    }
  }
  std::printf("\nload at end: %s\n", LoadAverage().c_str());
  return 0;
}
