// The checked byte reader against a plain copy: field-by-field reads of 32-bit samples should stay
// within a small factor of memcpy, bulk array reads at memcpy speed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ByteStream.h"

namespace {

// Times four ways of getting the same 16 MiB of 32-bit samples (4096 * 1024 * 4 = 16,777,216
// bytes) out of one shared buffer into a vector. The buffer is written once through CByteWriter
// and then kept for the process, so the benchmarks read identical bytes. The reader benchmarks
// make a new CByteReader in each iteration, and all four report bytes processed so that their
// rates compare directly.
constexpr size_t kSamples = 4096 * 1024;

const std::vector<BYTE>& Data() {
  static const std::vector<BYTE> data = [] {
    CByteWriter w;
    w.Reserve(kSamples * 4);
    // The product is cut to its low 32 bits: i = 1 gives 2654435761, stored as -1640531535. The
    // multiplier is odd, so no two samples are equal.
    for (size_t i = 0; i < kSamples; ++i) w.WriteI32LE(static_cast<std::int32_t>(i * 2654435761u));
    return w.Detach();
  }();
  return data;
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::int32_t> out(kSamples);
  for (auto _ : state) {
    std::memcpy(out.data(), Data().data(), kSamples * 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 4));
}

void BM_ReadI32LE(benchmark::State& state) {
  std::vector<std::int32_t> out(kSamples);
  for (auto _ : state) {
    CByteReader r(Data());
    for (size_t i = 0; i < kSamples; ++i) out[i] = r.ReadI32LE();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 4));
}

void BM_ReadI32BE(benchmark::State& state) {
  std::vector<std::int32_t> out(kSamples);
  for (auto _ : state) {
    CByteReader r(Data());
    // The bytes were written low byte first, so the values come out byte-swapped; only the cost of
    // the read matters here.
    for (size_t i = 0; i < kSamples; ++i) out[i] = r.ReadI32BE();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 4));
}

void BM_ReadArrayLE(benchmark::State& state) {
  std::vector<std::int32_t> out(kSamples);
  for (auto _ : state) {
    CByteReader r(Data());
    r.ReadArrayLE(out.data(), kSamples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * 4));
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_ReadI32LE);
BENCHMARK(BM_ReadI32BE);
BENCHMARK(BM_ReadArrayLE);
