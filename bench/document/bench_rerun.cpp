// New data for a source of the bank: a 4096 x 4096 surface with non-measured points replaces the
// source, and three derived entries, whose operators copy their input, run again. The reference
// copies the same bytes with memcpy: what the document adds beyond the operators' copies is the
// difference between the two.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "Operator.h"

namespace {

constexpr int kSide = 4096;
constexpr int kDerived = 3;

// The profile of a run of its own (the document reads and writes its parameter lists there).
const bool g_registry = [] {
  const std::string dir = (std::filesystem::temp_directory_path() / ("q-bench-document-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
  return true;
}();

std::unique_ptr<CKXMatrix16> MakeSource(LONG offset) {
  auto m = std::make_unique<CKXMatrix16>(kSide, kSide);
  std::mt19937 rng(7);
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = offset + static_cast<LONG>(rng() % 40000);
  m->NewMask();
  CMask& mask = *m->GetMask();
  mask.Fill(MASK_MEASURED);
  for (int y = 1000; y < 1100; ++y)
    for (int x = 2000; x < 2200; ++x) mask.Cell(x, y) = MASK_NOT_MEASURED;
  m->RecomputeZRange();
  return m;
}

// Copies its input (a clone of the source).
class CCopyInput : public COperator {
 public:
  explicit CCopyInput(CKXDocument* pDoc) : m_pDoc(pDoc) { m_aInputIds.Add(1); }
  BOOL RunOperator() override {
    CKXObject* in = m_pDoc->m_Bank.FindStudiableById(static_cast<int>(m_aInputIds[0]));
    if (!in) return FALSE;
    m_lstResults.Add(in->Clone());
    return TRUE;
  }
  CKXDocument* m_pDoc;
};

size_t BytesOf(const CKXMatrix16& m) { return m.GetSampleCount() * sizeof(LONG) + m.GetMask()->GetCellCount(); }

void BM_ReplaceBankStudiable(benchmark::State& state) {
  CKXDocument doc;
  doc.AddToBank(nullptr, MakeSource(0).release(), FALSE);
  for (int i = 0; i < kDerived; ++i) {
    auto* op = new CCopyInput(&doc);
    op->RunOperator();
    doc.AddToBank(op, op->m_lstResults[0], FALSE);
  }
  const std::unique_ptr<CKXMatrix16> fresh = MakeSource(1);
  for (auto _ : state) {
    state.PauseTiming();
    auto* next = static_cast<CKXMatrix16*>(fresh->Clone());
    state.ResumeTiming();
    if (!doc.ReplaceBankStudiable(0, next, FALSE)) state.SkipWithError("not replaced");
    benchmark::DoNotOptimize(doc.m_Bank.GetTail()->m_pStudiable);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDerived * static_cast<int64_t>(BytesOf(*fresh)));
}
BENCHMARK(BM_ReplaceBankStudiable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied three times into fresh buffers, as the operators' clones do.
void BM_ReferenceMemcpy(benchmark::State& state) {
  const std::unique_ptr<CKXMatrix16> source = MakeSource(0);
  const size_t samples = source->GetSampleCount() * sizeof(LONG), cells = source->GetMask()->GetCellCount();
  for (auto _ : state) {
    for (int i = 0; i < kDerived; ++i) {
      std::unique_ptr<BYTE[]> a(new BYTE[samples]), b(new BYTE[cells]);
      std::memcpy(a.get(), source->GetSamples(), samples);
      std::memcpy(b.get(), source->GetMask()->GetCells(), cells);
      benchmark::DoNotOptimize(a.get());
      benchmark::DoNotOptimize(b.get());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDerived * static_cast<int64_t>(samples + cells));
}
BENCHMARK(BM_ReferenceMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
