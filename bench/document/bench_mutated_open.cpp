// Opening a document of about 10 MB (a 1600 x 1600 surface and a page of frames, stored without
// compression) against opening mutated copies of it: each copy is refused or opened, and the
// mutated ones should take at most twice the time of the good one. The copies change bytes of the
// document stream only (counts, sizes and values at their edges, cuts), where the reader's checks are.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../src/document/fuzz/DocumentMutation.h"
#include "KXDocument.h"
#include "Reserve.h"
#include "bench_surface.h"

namespace {

using namespace bench_document;

constexpr int kMutatedSide = 1600;  // 1600^2 samples of 4 bytes: about 10 MB
constexpr int kCopies = 16;

CString PathOf(const std::string& name) { return CString::FromUtf8((Folder() / name).string().c_str()); }

const CString& GoodDocument() {
  static const CString path = [] {
    const CString p = PathOf("good.qrl");
    CKXDocument doc;
    auto* m = new CKXMatrix16(kMutatedSide, kMutatedSide);
    std::mt19937 rng(7);
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i % 4096 + rng() % 64);
    m->SetStep(AXIS_X, 0.001);
    m->SetStep(AXIS_Y, 0.001);
    m->SetStep(AXIS_Z, 0.001);
    m->RecomputeZRange();
    doc.AddToBank(nullptr, m, TRUE);
    for (int k = 0; k < 20; ++k) {
      auto* frame = new CReserve;
      frame->SetRect(CRect(10 + k, 10 + 2 * k, 200 + k, 150 + k));
      frame->m_nReserveId = k + 1;
      frame->m_nBankPosition = 0;
      doc.m_Reserves.AddTail(frame);
    }
    doc.m_nCompressionLevel = 0;
    if (!doc.OnSaveDocument(p)) std::abort();
    return p;
  }();
  return path;
}

// The copies: the file's bytes mutated past its first sectors (the container's header kept, so
// that the reader, not the container, meets the damage).
const std::vector<CString>& MutatedDocuments() {
  static const std::vector<CString> paths = [] {
    std::ifstream in(GoodDocument().ToUtf8(), std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), {});
    std::vector<CString> out;
    std::mt19937 rng(104);
    for (int k = 0; k < kCopies; ++k) {
      std::vector<uint8_t> head(good.begin(), good.begin() + 4096);
      std::vector<uint8_t> rest(good.begin() + 4096, good.end());
      MutateDocumentBytes(rest, rng);
      head.insert(head.end(), rest.begin(), rest.end());
      const CString p = PathOf("mutated" + std::to_string(k) + ".qrl");
      std::ofstream(p.ToUtf8(), std::ios::binary).write(reinterpret_cast<const char*>(head.data()),
                                                       static_cast<std::streamsize>(head.size()));
      out.push_back(p);
    }
    return out;
  }();
  return paths;
}

void BM_OpenGoodDocument(benchmark::State& state) {
  const CString& path = GoodDocument();
  for (auto _ : state) {
    CKXDocument doc;
    if (!doc.OnOpenDocument(path)) state.SkipWithError("not opened");
  }
}
BENCHMARK(BM_OpenGoodDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// One iteration opens one copy, in turn; opened or refused, either is fine.
void BM_OpenMutatedDocument(benchmark::State& state) {
  const std::vector<CString>& paths = MutatedDocuments();
  size_t k = 0;
  for (auto _ : state) {
    CKXDocument doc;
    benchmark::DoNotOptimize(doc.OnOpenDocument(paths[k++ % paths.size()]));
  }
}
BENCHMARK(BM_OpenMutatedDocument)->Iterations(3 * kCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
