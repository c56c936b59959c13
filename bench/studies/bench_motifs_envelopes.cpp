// The motifs study on a profile of 1,000,000 points (both kinds of motifs, the values and the
// results) against the roughness motifs alone; the envelope study's disk envelopes by an element of
// 501 points against one disk closing alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MorphologicalEnvelopeReserve.h"
#include "Morphology.h"
#include "MotifParameters.h"
#include "Motifs.h"
#include "MotifsReserve.h"
#include "ParameterTestProfiles.h"

namespace motifs_bench {

// Times two study frames beside the single computations they rest on: motifs on a long profile,
// and disk envelopes on a short one. Each Fixture owns a document with one generated profile, and
// its Frame template makes a study bound to that profile. The benchmarks call the frames' compute
// methods directly, and check after the loop that a result was produced. Message boxes sent to the
// hook are answered with OK, so that they do not stop the run.
int NoBox(const CString&, UINT, UINT) { return IDOK; }

// Triangles of 100 points over a sine of 1,000 points, 1 µm a point, Z in nm.
CKXMatrix16* NewProfile(int nx) {
  return MakeTestProfile(nx, 1.0, 1.0, [](int i) {
           // The triangle goes from -1000 at t = 0 to 1000 at t = 0.5 and back. At i = 250 its top
           // meets the top of the sine, which gives 11000.
           const double t = (i % 100) / 100.0;
           return 1000.0 * (t < 0.5 ? 4 * t - 1 : 3 - 4 * t) + 10000.0 * std::sin(2 * M_PI * i / 1000);
         }).release();
}

struct Fixture {
  CKXDocument doc;
  CKXMatrix16* profile = nullptr;
  explicit Fixture(int nx) {
    const auto settings = std::filesystem::temp_directory_path() / ("q-bench-motifs-" + std::to_string(getpid()));
    std::filesystem::create_directories(settings);
    setenv("QUORLANDS_REGISTRY", settings.c_str(), 1);
    SetMessageBoxHook(&NoBox);
    profile = NewProfile(nx);
    doc.AddToBank(nullptr, profile, FALSE);
  }
  // The frame refers to this fixture's document, so it must not outlive the fixture. Bank position
  // 0 is the profile added by the constructor.
  template <class T>
  std::unique_ptr<T> Frame() {
    auto f = std::make_unique<T>();
    f->m_pDocument = &doc;
    f->m_nReserveId = 1;
    f->m_nBankPosition = 0;
    f->SetRect(CRect(0, 0, 600, 400));
    return f;
  }
};

Fixture& Long() {
  static Fixture f(1000000);
  return f;
}

void BM_MotifsStudy(benchmark::State& state) {
  Fixture& f = Long();
  auto frame = f.Frame<CMotifsReserve>();
  for (auto _ : state) benchmark::DoNotOptimize(frame->ComputeMotifs());
  // Compared exactly, which is sound for a whole number stored in a double; this value is taken to
  // mean that no roughness motifs came out.
  if (frame->m_dR == -8888.0) state.SkipWithError("no roughness motifs");
}
BENCHMARK(BM_MotifsStudy)->Unit(benchmark::kMillisecond);

void BM_RoughnessMotifsAlone(benchmark::State& state) {
  Fixture& f = Long();
  // Copied once before the loop, so the preparation is not part of the time.
  auto prepared = CopyProfileForMotifs(f.profile, CurrentComputationContext());
  const TMotifLimits limits{0.5, 2.5};
  for (auto _ : state) {
    std::unique_ptr<CMotifs> motifs;
    double rx = 0;
    benchmark::DoNotOptimize(ComputeMotifsOfProfile(prepared.get(), limits, motifs, rx));
  }
}
BENCHMARK(BM_RoughnessMotifsAlone)->Unit(benchmark::kMillisecond);

// A separate, shorter profile for the two disk benchmarks. Their times compare with each other,
// not with those of the motifs.
Fixture& Short() {
  static Fixture f(20000);
  return f;
}

void BM_DiskEnvelopes(benchmark::State& state) {
  Fixture& f = Short();
  auto frame = f.Frame<CMorphologicalEnvelopeReserve>();
  frame->nTypeElement = 1;
  // Keep equal to the size given to BuildDiskStructuringElement in BM_DiskClosingAlone, or the two
  // would work with different elements.
  frame->m_ElementSizes = {0.5};  // 501 points at 1 µm
  frame->m_nSizeIndex = 0;
  for (auto _ : state) benchmark::DoNotOptimize(frame->ComputeEnvelopes(f.profile));
  if (!frame->m_pUpperEnvelope) state.SkipWithError("no envelopes");
}
BENCHMARK(BM_DiskEnvelopes)->Unit(benchmark::kMillisecond);

void BM_DiskClosingAlone(benchmark::State& state) {
  Fixture& f = Short();
  std::unique_ptr<LONG[]> element;
  int n = 0;
  // The element is built once, so only the closing is timed.
  BuildDiskStructuringElement(f.profile, 0.5, element, n);
  for (auto _ : state) benchmark::DoNotOptimize(BallClosing(f.profile, element.get(), n, 1, FALSE));
}
BENCHMARK(BM_DiskClosingAlone)->Unit(benchmark::kMillisecond);

}  // namespace motifs_bench
