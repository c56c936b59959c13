// The micro-valley network of a 4096 x 4096 surface of crossing grooves: the frame's whole
// computation (network, statistics, results table, image) against the network kernel alone; the
// frame should stay within a small factor of the kernel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "../BenchContext.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MicroValleys.h"
#include "MicroValleysNetworkReserve.h"
#include "StandardColors.h"

namespace {

// Compares the time a frame takes to refresh its micro-valley results with that of the network
// computation alone. A synthetic surface goes into a document's bank, a frame is attached to it,
// and both benchmarks reach that one frame through a shared static fixture, the kernel reading the
// surface back from it. Each reports its vector count, which shows whether the two did comparable
// work.
CKXMatrix16* Grooves(int n) {
  auto* m = new CKXMatrix16(n, n);
  m->SetMatrixAxesAndLengths(u"µm", u"µm", u"µm", n - 1.0, n - 1.0, FALSE, 0.001);
  // Grooves repeat every 64 rows and every 96 columns, with caps that flatten the ground between
  // them. At j = 32, i = 48 both terms are 0 and only the remainder, 44, is left; at j = 0, i = 0
  // the height is 800 * 12 + 500 * 10 = 14600. The remainder adds a repeatable roughness of 0 to
  // 96, and its sum stays within an int at n = 4096.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      m->At(i, j) = static_cast<LONG>(800 * std::min(std::abs(j % 64 - 32), 12) + 500 * std::min(std::abs(i % 96 - 48), 10) +
                                      (i * 7919 + j * 104729) % 97);
  m->RecomputeZRange();
  return m;
}

struct Fixture {
  CKXDocument doc;
  std::unique_ptr<CMicroValleysNetworkReserve> frame;
  Fixture() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    doc.AddToBank(nullptr, Grooves(4096), FALSE);
    frame = std::make_unique<CMicroValleysNetworkReserve>();
    frame->m_pDocument = &doc;
    frame->m_nBankPosition = 0;
    frame->m_nReserveId = 1;
    frame->SetRect(CRect(0, 0, 500, 420));
    frame->InitReserve();
  }
};

Fixture& Network() {
  static Fixture f;
  return f;
}

void BM_NetworkFrameInvalidateResults4096(benchmark::State& state) {
  Fixture& f = Network();
  for (auto _ : state) benchmark::DoNotOptimize(f.frame->InvalidateResults());
  state.counters["vectors"] = f.frame->m_nVectorCount;
}
BENCHMARK(BM_NetworkFrameInvalidateResults4096)->Unit(benchmark::kMillisecond);

void BM_NetworkKernelAlone4096(benchmark::State& state) {
  // The cast is unchecked, so the frame's studiable must be a CKXMatrix16, as Grooves makes it.
  const auto* m = static_cast<const CKXMatrix16*>(Network().frame->GetNodeStudiable());
  CSKVectorArray vectors;
  int n = 0;
  for (auto _ : state) {
    // Declared inside the loop so that each pass starts with an empty pointer; releasing the
    // previous result is therefore timed too.
    std::unique_ptr<CKXMatrix16> network;
    benchmark::DoNotOptimize(ComputeMicroValleyNetwork(m, vectors, n, network, nullptr, BenchContext()));
  }
  state.counters["vectors"] = n;
}
BENCHMARK(BM_NetworkKernelAlone4096)->Unit(benchmark::kMillisecond);

}  // namespace
