// Archiving and reading back 100,000 attribute values of the usual kinds, each with its range,
// through memory, as requests carry them between processes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Archive.h"
#include "AttribValue.h"
#include "File.h"

namespace {

// Both benchmarks follow one path: an archive stores into a memory file, the file is rewound, and
// a second archive loads from it. The first does this for a flat list of heap-allocated values,
// the second for a whole context, whose loaded copy is then merged into another. The source data
// is built before the timed loop, while the file, both archives and the freeing of what was loaded
// are timed.
constexpr int kValues = 100000;

std::vector<std::unique_ptr<CAttribValue>> MakeValues() {
  std::vector<std::unique_ptr<CAttribValue>> values;
  values.reserve(kValues);
  for (int i = 0; i < kValues; ++i) {
    switch (i % 4) {
      case 0: {
        auto d = std::make_unique<CAttribValueDouble>(i * 0.001);
        // The largest i here is 99,996, which gives 99.996, so every value lies inside its limits.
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
      // Closing writes out what the archive still buffers, so it has to come before the rewind and
      // the load.
      ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    // No count is stored in the stream: the loop must read exactly as many values as were written.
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

#include "RodizContext.h"
#include "StdNames.h"

namespace {

// A context of 10,000 attributes (longs, doubles and texts) archived, read back and merged into a
// second context that already holds half of them.
void BM_ContextArchiveAndMerge(benchmark::State& state) {
  constexpr int kAttributes = 10000;
  CRodizContext source(CRodizName(u"/bench", 1));
  CRodizContext target(CRodizName(u"/bench", 1));
  for (int i = 0; i < kAttributes; ++i) {
    CString text;
    text.Format(u"a%d", i);
    const CRodizTemplateName& type = i % 3 == 0 ? STDATTRIB_LONG : i % 3 == 1 ? STDATTRIB_DOUBLE : STDATTRIB_STRING;
    CAttribute& a = source[CRodizAttribName(text, 1, type)];
    a.SetProperty(CAttribute::PROPERTY_WRITABLE);
    a.Set(CString(u"1"), TRUE);
    // Indexing alone adds the attribute, so the target gets a0, a2, up to a9998, without the value
    // set above.
    if (i % 2 == 0) target[CRodizAttribName(text, 1, type)];
  }
  for (auto _ : state) {
    CMemFile file(1 << 20);
    {
      CArchive ar(&file, CArchive::store);
      source.Serialize(ar);
      ar.Close();
    }
    file.SeekToBegin();
    CRodizContext back;
    {
      CArchive ar(&file, CArchive::load);
      back.Serialize(ar);
    }
    // Each round merges into a new copy; merging into the target itself would leave nothing to add
    // from the second round on.
    CRodizContext merged(target);
    merged.MergeContexts(back, TRUE);
    benchmark::DoNotOptimize(merged.GetAttributeCount());
  }
}
BENCHMARK(BM_ContextArchiveAndMerge)->Unit(benchmark::kMillisecond);

}  // namespace
