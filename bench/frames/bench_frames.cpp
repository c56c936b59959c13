// Storing and loading 1000 study frames (seven displayed values and a results list of three lines
// each) through a document's archive. The reference is the archive layer alone writing and reading
// the same bytes: the frames' own work is what lies above it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Archive.h"
#include "File.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MetrologyReserve.h"
#include "StandardColors.h"

namespace {

constexpr int kFrames = 1000;
// Memory files grow in steps this large, so that growing them costs the same on every side.
constexpr UINT kGrowBytes = 1 << 22;

struct Fixture {
  CKXDocument doc;
  std::vector<std::unique_ptr<CMetrologyReserve>> frames;
  Fixture() {
    CreateDefaultPalettes(doc.m_Palettes);
    doc.m_nPaletteCount = 4;
    doc.AddToBank(nullptr, new CKXMatrix16(64, 64), FALSE);
    for (int i = 0; i < kFrames; ++i) {
      auto f = std::make_unique<CMetrologyReserve>();
      f->m_pDocument = &doc;
      f->m_nBankPosition = 0;
      f->m_nReserveId = i + 1;
      f->SetRect(CRect(0, 0, 300, 240));
      f->SetPalette(doc.m_Palettes[i % 4]);
      f->m_pListText->SetLineCount(1, 3, FALSE);
      for (int k = 0; k < 7; ++k) {
        f->m_Descriptors.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), k, k < 3, FALSE, 0, u"Sa", u"µm"));
        if (k < 3) f->m_pListText->SetCell(0, k, -1, u"Sa  1.25  µm", 1, 4);
      }
      frames.push_back(std::move(f));
    }
  }
  std::vector<BYTE> Store() {
    CMemFile file(kGrowBytes);
    {
      CArchive ar(&file, CArchive::store);
      ar.m_pDocument = &doc;
      for (auto& f : frames) ar.WriteObject(f.get());
      ar.Close();
    }
    return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
  }
};

Fixture& Frames() {
  static Fixture f;
  return f;
}

void BM_StoreFrames(benchmark::State& state) {
  Fixture& f = Frames();
  size_t n = 0;
  for (auto _ : state) n = f.Store().size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_StoreFrames)->Unit(benchmark::kMillisecond);

void BM_LoadFrames(benchmark::State& state) {
  Fixture& f = Frames();
  std::vector<BYTE> bytes = f.Store();
  for (auto _ : state) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = &f.doc;
    for (int i = 0; i < kFrames; ++i) delete ar.ReadObject(RUNTIME_CLASS(CMetrologyReserve));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadFrames)->Unit(benchmark::kMillisecond);

// The reference: the same bytes through the archive layer, as one block and as 4-byte fields.
void BM_ArchiveAloneWrite(benchmark::State& state) {
  const std::vector<BYTE> bytes = Frames().Store();
  for (auto _ : state) {
    CMemFile file(kGrowBytes);
    CArchive ar(&file, CArchive::store);
    if (state.range(0)) {
      for (size_t i = 0; i + 4 <= bytes.size(); i += 4) ar << static_cast<DWORD>(bytes[i]);
    } else {
      ar.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    }
    ar.Close();
    benchmark::DoNotOptimize(file.GetLength());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ArchiveAloneWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ArchiveAloneRead(benchmark::State& state) {
  std::vector<BYTE> bytes = Frames().Store();
  std::vector<BYTE> out(bytes.size());
  for (auto _ : state) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    if (state.range(0)) {
      DWORD v = 0;
      for (size_t i = 0; i + 4 <= bytes.size(); i += 4) ar >> v;
      benchmark::DoNotOptimize(v);
    } else {
      ar.Read(out.data(), static_cast<UINT>(out.size()));
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ArchiveAloneRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
