// Archiving and reading back 100,000 attribute values of the usual kinds, each with its range,
// through memory, as requests carry them between processes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Archive.h"
#include "AttribValue.h"
#include "File.h"

namespace {

constexpr int kValues = 100000;

std::vector<std::unique_ptr<CAttribValue>> MakeValues() {
  std::vector<std::unique_ptr<CAttribValue>> values;
  values.reserve(kValues);
  for (int i = 0; i < kValues; ++i) {
    switch (i % 4) {
      case 0: {
        auto d = std::make_unique<CAttribValueDouble>(i * 0.001);
        d->Range().SetLimits(0.0, 1000.0);
        values.push_back(std::move(d));
        break;
      }
      case 1:
        values.push_back(std::make_unique<CAttribValueLong>(i));
        break;
      case 2:
        values.push_back(std::make_unique<CAttribValueString>(CString(u"value text")));
        break;
      default:
        values.push_back(std::make_unique<CAttribValueBool>(i & 1));
        break;
    }
  }
  return values;
}

void BM_ArchiveValues(benchmark::State& state) {
  const auto values = MakeValues();
  for (auto _ : state) {
    CMemFile file(1 << 20);
    {
      CArchive ar(&file, CArchive::store);
      for (const auto& v : values) ar << static_cast<const CAttribValue*>(v.get());
      ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    for (int i = 0; i < kValues; ++i) {
      CAttribValue* p = nullptr;
      ar >> p;
      delete p;
    }
    benchmark::DoNotOptimize(file.GetLength());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ArchiveValues)->Unit(benchmark::kMillisecond);

}  // namespace
