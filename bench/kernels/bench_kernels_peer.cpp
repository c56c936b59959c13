// Side by side with an independent peer library, in one process, on the same 4096 x 4096 surface:
// plane levelling, degree-3 form removal, the Gaussian roughness/waviness separation and the 5 x 5
// median, each with one thread and with all. After the runs, the ratio of our time to the peer's is
// printed for every pair.
#include <benchmark/benchmark.h>

extern "C" {
#include <libgwyddion/gwythreads.h>
#include <libprocess/arithmetic.h>
#include <libprocess/datafield.h>
#include <libprocess/filters.h>
#include <libprocess/level.h>
}

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "FilterEngine.h"
#include "FormFit.h"
#include "LineCorrection.h"
#include "ParallelFor.h"
#include "SpatialFilter.h"

namespace {

constexpr int kSide = 4096;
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

void BM_Ours_GaussianSeparation(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  for (auto _ : state) {
    CKXMatrix16* pR = nullptr;
    CKXMatrix16* pW = nullptr;
    ApplyStudiableFilter(&Surface(), nullptr, &pR, TRUE, &pW, TRUE, FILTER_CODE_GAUSSIAN, FALSE, TRUE,
                         CProxyBarGraph(nullptr), kCutoffMm, kCutoffMm);
    benchmark::DoNotOptimize(pR);
    delete pR;
    delete pW;
  }
}
void BM_Peer_GaussianSeparation(benchmark::State& state) {
  SetThreads(int(state.range(0)));
  // The cut-off in steps, as ours counts it; the peer's Gaussian is given by its sigma.
  const double dCutoffSteps = kCutoffMm / Surface().GetStepMm(1);
  const double sigma = std::sqrt(std::log(2.0) / M_PI) * dCutoffSteps / std::sqrt(2.0 * M_PI);
  for (auto _ : state) {
    GwyDataField* wave = gwy_data_field_duplicate(PeerSurface());
    gwy_data_field_filter_gaussian(wave, sigma);
    GwyDataField* rough = gwy_data_field_duplicate(PeerSurface());
    gwy_data_field_subtract_fields(rough, rough, wave);
    g_object_unref(wave);
    g_object_unref(rough);
  }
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
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
