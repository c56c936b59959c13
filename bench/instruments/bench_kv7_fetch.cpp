// The portable profiler's largest data answer (65,535 points, 131,076 bytes) arriving in 8 KiB
// pieces, one per step of the driver, against a plain copy of one piece: a step must stay within a
// small multiple of the copy, whatever the part of the answer already in (no rescan of the buffer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "IIKorvaneKV7.h"

namespace {

constexpr int kPoints = 65535;
constexpr size_t kPiece = 8192;

std::vector<BYTE> Answer() {
  std::vector<BYTE> out = {0x06, 20, 0, kPoints & 0xFF, kPoints >> 8};
  for (int i = 0; i < kPoints; ++i) {
    out.push_back(static_cast<BYTE>(i * 7));
    out.push_back(static_cast<BYTE>(i >> 5));
  }
  out.push_back(0x04);
  return out;
}

// A driver whose line is the answer, handed out one piece per read.
class CFedDriver : public CIIKorvaneKV7 {
 public:
  explicit CFedDriver(const std::vector<BYTE>& answer) : m_answer(answer) {}
  DWORD Now() const override { return 0; }
  void Wait(DWORD) override {}
  int ReceiveBytes(BYTE* p, int nMax) override {
    const size_t n = std::min({static_cast<size_t>(nMax), kPiece, m_answer.size() - m_nAt});
    std::memcpy(p, m_answer.data() + m_nAt, n);
    m_nAt += n;
    return static_cast<int>(n);
  }
  int SendBytes(const BYTE*, int n) override { return n; }
  void Restart() {
    m_nAt = 0;
    m_arReceived.clear();
    m_nConsumed = 0;
    SetStylus(STYLUS_ROUGHNESS);
    BuildMeasurementSequence();
    m_nStep = 13;  // the points' answer
  }
  const std::vector<BYTE>& m_answer;
  size_t m_nAt = 0;
};

void BM_FetchDataPerPiece(benchmark::State& state) {
  const std::vector<BYTE> answer = Answer();
  CFedDriver driver(answer);
  int64_t ticks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    driver.Restart();
    state.ResumeTiming();
    while (driver.m_nStep == 13) {
      driver.FetchData();
      ++ticks;
    }
    benchmark::DoNotOptimize(driver.m_arSamples.data());
  }
  state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_FetchDataPerPiece)->Unit(benchmark::kMicrosecond);

void BM_CopyOfOnePiece(benchmark::State& state) {
  std::vector<BYTE> from(kPiece, 7), to(kPiece);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kPiece);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPiece));
}
BENCHMARK(BM_CopyOfOnePiece);

}  // namespace
