// Side by side with an independent peer library, in one process, on the same 4096 x 4096 surface:
// plane levelling, degree-3 form removal, the Gaussian roughness/waviness separation, the 5 x 5
// median, the bearing-ratio curve, 2-D transforms (against a tuned FFT library where it is
// installed), watershed flooding and a 30 degree rotation of a 2048 x 2048 surface, and the load of
// a 3 MB file against a plain read of its bytes; each with one thread and with all. After the runs,
// the ratio of our time to the peer's is printed for every pair. Run it several times and keep the
// minimum of each: the pairs alternate within a run.
#include <benchmark/benchmark.h>

// The message catalogue's declarations before the peer's macros that stand in for them.
#include <libintl.h>
extern "C" {
#include <libgwyddion/gwythreads.h>
#include <libprocess/arithmetic.h>
#include <libprocess/datafield.h>
#include <libprocess/filters.h>
#include <libprocess/level.h>
#include <libprocess/grains.h>
#include <libprocess/stats.h>
}
#ifdef Q_BENCH_FFTW
#include <fftw3.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../shapes/BenchSurfaces.h"
#include "Array.h"
#include "BearingCurve.h"
#include "ComplexMatrix.h"
#include "FFT.h"
#include "FilterEngine.h"
#include "FormFit.h"
#include "LineCorrection.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "Lpe.h"
#include "ParallelFor.h"
#include "Rotation.h"
#include "SdfFile.h"
#include "SpatialFilter.h"

namespace {

constexpr int kSide = 4096;

// The run's own folder, removed at exit (after the statics are gone). Its settings are the run's
// too, from the first benchmark on: the filters take their end effects and margins from the
// settings, and a user's choice there (no end effects) would change the work measured.
const std::filesystem::path& RunFolder() {
  static char folder[] = "/tmp/qbench-peer-XXXXXX";
  static const std::filesystem::path* path = [] {
    mkdtemp(folder);
    setenv("QUORLANDS_REGISTRY", (std::filesystem::path(folder) / "registry").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    return new std::filesystem::path(folder);
  }();
  return *path;
}
constexpr double kCutoffMm = 0.08;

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

// The same samples as a peer data field (one unit per step).
GwyDataField* PeerSurface() {
  static GwyDataField* field = [] {
    const CKXMatrix16& s = Surface();
    GwyDataField* f = gwy_data_field_new(kSide, kSide, kSide, kSide, FALSE);
    double* d = gwy_data_field_get_data(f);
    for (size_t k = 0; k < size_t(kSide) * kSide; ++k) d[k] = s.GetSamples()[k];
    return f;
  }();
  return field;
}

void SetThreads(int nThreads) {
  // Both surfaces exist before any timing starts.
  Surface();
  PeerSurface();
  qpar::SetThreadCount(nThreads == 1 ? 1 : 0);
  gwy_threads_set_enabled(nThreads == 1 ? FALSE : TRUE);
}

void BM_Ours_PlaneLevelling(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r(LevelMatrix16(&Surface(), nullptr, FALSE, FALSE, FALSE));
    benchmark::DoNotOptimize(r.get());
  }
}
// In place: a fresh copy of the surface levelled where it lies, as the peer levels its duplicate.
void BM_Ours_PlaneLevellingInPlace(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  const CKXMatrix16& s = Surface();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r(static_cast<CKXMatrix16*>(s.Clone()));
    LevelMatrix16InPlace(r.get(), nullptr);
    benchmark::DoNotOptimize(r.get());
  }
}
void BM_Peer_PlaneLevellingInPlace(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  GwyDataField* p = PeerSurface();
  for (auto _ : state) {
    GwyDataField* f = gwy_data_field_duplicate(p);
    double a, bx, by;
    gwy_data_field_fit_plane(f, &a, &bx, &by);
    gwy_data_field_plane_level(f, a, bx, by);
    g_object_unref(f);
  }
}
void BM_Peer_PlaneLevelling(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
    double a, bx, by;
    gwy_data_field_fit_plane(f, &a, &bx, &by);
    gwy_data_field_plane_level(f, a, bx, by);
    g_object_unref(f);
  }
}

void BM_Ours_FormRemovalDegree3(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    CKXMatrix16* pForm = nullptr;
    FitAndRemoveForm(3, &Surface(), &pForm, nullptr, nullptr, nullptr, 3, nullptr);
    std::unique_ptr<CKXMatrix16> r(static_cast<CKXMatrix16*>(Surface().Clone()));
    r->Subtract(*pForm);
    delete pForm;
    benchmark::DoNotOptimize(r.get());
  }
}
void BM_Peer_FormRemovalDegree3(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
    double* c = gwy_data_field_fit_polynom(f, 3, 3, nullptr);
    gwy_data_field_subtract_polynom(f, 3, 3, c);
    g_free(c);
    g_object_unref(f);
  }
}

// One run of over a second is all the timing gets: a run before it, on either side, so that the
// first use of the process's memory (slow on a virtual machine) is in neither.
void BM_Ours_GaussianSeparation(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  auto run = [] {
    CKXMatrix16* pR = nullptr;
    CKXMatrix16* pW = nullptr;
    ApplyStudiableFilter(&Surface(), nullptr, &pR, TRUE, &pW, TRUE, FILTER_CODE_GAUSSIAN, FALSE, TRUE,
                         CProxyBarGraph(nullptr), kCutoffMm, kCutoffMm);
    benchmark::DoNotOptimize(pR);
    delete pR;
    delete pW;
  };
  run();
  for (auto _ : state) run();
}
void BM_Peer_GaussianSeparation(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  // The cut-off in steps, as ours counts it; the peer's Gaussian is given by its sigma.
  const double dCutoffSteps = kCutoffMm / Surface().GetStepMm(1);
  const double sigma = std::sqrt(std::log(2.0) / M_PI) * dCutoffSteps / std::sqrt(2.0 * M_PI);
  auto run = [sigma] {
    GwyDataField* wave = gwy_data_field_duplicate(PeerSurface());
    gwy_data_field_filter_gaussian(wave, sigma);
    GwyDataField* rough = gwy_data_field_duplicate(PeerSurface());
    gwy_data_field_subtract_fields(rough, rough, wave);
    g_object_unref(wave);
    g_object_unref(rough);
  };
  run();
  for (auto _ : state) run();
}

void BM_Ours_Median5x5(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r(SpatialMedianFilter(&Surface(), 5, 5, FALSE));
    benchmark::DoNotOptimize(r.get());
  }
}
void BM_Peer_Median5x5(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    GwyDataField* f = gwy_data_field_duplicate(PeerSurface());
    gwy_data_field_filter_median(f, 5);
    g_object_unref(f);
  }
}

// The bearing-ratio curve in 1001 classes; the peer's cumulative height distribution in as many.
void BM_Ours_BearingRatioCurve(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  CKXMatrix16 curve(1001, 1), density(1001, 1);
  for (auto _ : state) {
    ComputeAbbottCurve(&density, &Surface(), &curve);
    benchmark::DoNotOptimize(curve.GetSamples());
  }
}
void BM_Peer_BearingRatioCurve(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  GwyDataLine* cdh = gwy_data_line_new(1001, 1.0, FALSE);
  for (auto _ : state) {
    gwy_data_field_cdh(PeerSurface(), cdh, 1001);
    benchmark::DoNotOptimize(gwy_data_line_get_data(cdh));
  }
  g_object_unref(cdh);
}

// A 30 degree turn of a 2048 x 2048 surface, cut to the inner rectangle, linear interpolation.
const CKXMatrix16& Surface2048() {
  static const std::unique_ptr<CKXMatrix16> s = MakeBenchSurface(2048);
  return *s;
}
GwyDataField* PeerSurface2048() {
  static GwyDataField* field = [] {
    const CKXMatrix16& s = Surface2048();
    GwyDataField* f = gwy_data_field_new(s.m_nx, s.GetNy(), s.m_nx, s.GetNy(), FALSE);
    gdouble* d = gwy_data_field_get_data(f);
    for (size_t i = 0; i < s.GetSampleCount(); ++i) d[i] = s.GetSamples()[i];
    return f;
  }();
  return field;
}
void BM_Ours_Rotation30(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> r;
    RotateMatrix16(&Surface2048(), r, FALSE, 30.0);
    benchmark::DoNotOptimize(r.get());
  }
}
void BM_Peer_Rotation30(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    GwyDataField* r = gwy_data_field_new_rotated(PeerSurface2048(), nullptr, 30.0 * M_PI / 180.0,
                                                 GWY_INTERPOLATION_LINEAR, GWY_ROTATE_RESIZE_CUT);
    benchmark::DoNotOptimize(r);
    g_object_unref(r);
  }
}

// Flooding alone: every point in the basin of its minimum, against the peer's raw watershed.
void BM_Ours_WatershedFlooding(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    CLpe lpe(&Surface2048(), 0, 16, 1.0);
    lpe.BuildDaleTree(CProxyBarGraph(nullptr));
    lpe.Run(1, 0, 0, 0, CProxyBarGraph(nullptr));
    int nMotifs = 0;
    lpe.GetMotifCount(nMotifs);
    benchmark::DoNotOptimize(nMotifs);
  }
}
void BM_Peer_WatershedFlooding(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  GwyDataField* result = gwy_data_field_new_alike(PeerSurface2048(), TRUE);
  for (auto _ : state) {
    const gint nBasins = gwy_data_field_waterpour(PeerSurface2048(), result, nullptr);
    benchmark::DoNotOptimize(nBasins);
  }
  g_object_unref(result);
}

// 4096 x 4096 complex transforms, forward and inverse in turn; the peer plans once (measured).
template <class M>
void OursTransform(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  fft::SetThreadCount(state.range(0) == 1 ? 1 : 0);
  M m(kSide, kSide);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (size_t i = 0; i < 2 * m.GetCount(); ++i) m.GetData()[i] = static_cast<decltype(m.GetData()[0] + 0)>(d(rng));
  int nDirection = 1;
  for (auto _ : state) {
    m.Transform(nDirection);
    nDirection = 1 - nDirection;
    benchmark::DoNotOptimize(m.GetData());
  }
  fft::SetThreadCount(0);
}
void BM_Ours_FftFloat(benchmark::State& state) { OursTransform<CKXComplexMatrix>(state); }
void BM_Ours_FftDouble(benchmark::State& state) { OursTransform<CKXComplexMatrixDouble>(state); }
#ifdef Q_BENCH_FFTW
template <class Real, class Complex, class Plan>
void PeerTransform(benchmark::State& state, Complex* (*alloc)(size_t), void (*release)(void*),
                   Plan (*plan)(int, int, Complex*, Complex*, int, unsigned), void (*execute)(Plan),
                   void (*destroy)(Plan), void (*threads)(int)) {
  static const bool bThreads = fftw_init_threads() != 0 && fftwf_init_threads() != 0;
  (void)bThreads;
  SetThreads(int(state.range(0)));
  threads(state.range(0) == 1 ? 1 : static_cast<int>(std::thread::hardware_concurrency()));
  const size_t n = size_t(kSide) * kSide;
  Complex* p = alloc(n);
  Plan fwd = plan(kSide, kSide, p, p, FFTW_BACKWARD, FFTW_MEASURE);
  Plan inv = plan(kSide, kSide, p, p, FFTW_FORWARD, FFTW_MEASURE);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (size_t i = 0; i < n; ++i) p[i][0] = static_cast<Real>(d(rng)), p[i][1] = static_cast<Real>(d(rng));
  bool bForward = true;
  for (auto _ : state) {
    execute(bForward ? fwd : inv);
    bForward = !bForward;
    benchmark::DoNotOptimize(p);
  }
  destroy(fwd);
  destroy(inv);
  release(p);
}
void BM_Peer_FftFloat(benchmark::State& state) {
  PeerTransform<float>(state, fftwf_alloc_complex, fftwf_free, fftwf_plan_dft_2d, fftwf_execute, fftwf_destroy_plan,
                       fftwf_plan_with_nthreads);
}
void BM_Peer_FftDouble(benchmark::State& state) {
  PeerTransform<double>(state, fftw_alloc_complex, fftw_free, fftw_plan_dft_2d, fftw_execute, fftw_destroy_plan,
                        fftw_plan_with_nthreads);
}
#endif

// A 3 MB instrument file (a binary SDF of 886 x 886 points) through detection and its reader,
// against the plain read of its bytes.
const std::filesystem::path& SmallFile() {
  static const std::filesystem::path* path = [] {
    auto* p = new std::filesystem::path(RunFolder() / "small.sdf");
    auto m = MakeBenchSurface(886);
    SaveSdfFile(SDF_EXPORT_INT32, CString::FromUtf8(p->string()), m.get(), nullptr);
    return p;
  }();
  return *path;
}
void BM_Ours_SmallFileLoad(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  const CString path = CString::FromUtf8(SmallFile().string());
  auto load = [&] {
    CObArray results;
    CLoadingStudiableParams params;
    LoadStudiablesFromFile(path, results, TRUE, 0, 0, params);
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
  };
  load();
  for (auto _ : state) load();
}
void BM_Peer_SmallFileLoad(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  std::vector<char> bytes(std::filesystem::file_size(SmallFile()));
  auto read = [&] {
    std::ifstream f(SmallFile(), std::ios::binary);
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  read();
  for (auto _ : state) {
    read();
    benchmark::DoNotOptimize(bytes.data());
  }
}

// Pairs run alternately, one thread then all.
#define PAIR(name)                                                                                   \
  BENCHMARK(BM_Ours_##name)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);    \
  BENCHMARK(BM_Peer_##name)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);    \
  BENCHMARK(BM_Ours_##name)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);    \
  BENCHMARK(BM_Peer_##name)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
PAIR(PlaneLevelling)
PAIR(PlaneLevellingInPlace)
PAIR(FormRemovalDegree3)
PAIR(GaussianSeparation)
PAIR(Median5x5)
PAIR(BearingRatioCurve)
PAIR(Rotation30)
PAIR(WatershedFlooding)
#ifdef Q_BENCH_FFTW
PAIR(FftFloat)
PAIR(FftDouble)
#endif
PAIR(SmallFileLoad)

// Keeps the real time of every run, then prints ours / peer per pair.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : m_times) {
      const auto at = name.find("BM_Ours_");
      if (at != 0) continue;
      const std::string peer = "BM_Peer_" + name.substr(8);
      const auto it = m_times.find(peer);
      if (it == m_times.end() || it->second <= 0) continue;
      std::printf("ratio ours/peer %-40s %.2f\n", name.substr(8).c_str(), ours / it->second);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  RunFolder();
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
