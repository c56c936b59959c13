// A document of 100 frames publishing 50 values each (5,000 holders): one frame's publish cycle per
// iteration, round-robin, 10,000 cycles. The same cycles on a std::vector of records show what the
// list's pointer walks cost against contiguous ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ResultManager.h"
#include "ResultOwner.h"

namespace {

// Fills a store with the values of frames 1 to 100, then repeatedly retires one frame's values,
// publishes them again with new numbers and drops what was not renewed. The manager does it
// through its mark, add and purge calls, in that order; the vector version plays the same three
// steps by hand. Both report the final count, so a cycle that lost or doubled values would show as
// something other than 5,000.
constexpr int kFrames = 100;
constexpr int kValues = 50;
constexpr int kCycles = 10000;

std::vector<CString> Identifiers() {
  std::vector<CString> ids;
  for (int v = 0; v < kValues; ++v) {
    CString s;
    s.Format(u"Parameter %d", v);
    ids.push_back(s);
  }
  return ids;
}

void BM_ManagerPublishCycles(benchmark::State& state) {
  IResultOwner owner;
  CResultManager results(&owner);
  const std::vector<CString> ids = Identifiers();
  for (int f = 1; f <= kFrames; ++f)
    for (int v = 0; v < kValues; ++v) results.AddResult(f, ids[v], u"µm", v, CString());
  int cycle = 0;
  for (auto _ : state) {
    const int frame = cycle++ % kFrames + 1;
    results.MarkResultsStale(frame);
    // cycle is already incremented here, so every turn changes the numbers: frame 1 goes from
    // 0..49 to 1..50, then to 101..150.
    for (int v = 0; v < kValues; ++v) results.AddResult(frame, ids[v], u"µm", v + cycle, CString());
    results.PurgeStaleResults(frame);
  }
  state.counters["holders"] = static_cast<double>(results.GetHolders().GetCount());
}
BENCHMARK(BM_ManagerPublishCycles)->Iterations(kCycles)->Unit(benchmark::kMicrosecond);

struct Record {
  int owner;
  std::u16string identifier;
  std::u16string label;
  std::u16string unit;
  double value;
  int kind;
};

void BM_VectorPublishCycles(benchmark::State& state) {
  std::vector<Record> records;
  const std::vector<CString> ids = Identifiers();
  for (int f = 1; f <= kFrames; ++f)
    for (int v = 0; v < kValues; ++v) records.push_back({f, ids[v].str(), ids[v].str(), u"µm", double(v), 1});
  int cycle = 0;
  for (auto _ : state) {
    const int frame = cycle++ % kFrames + 1;
    // A negated owner marks a record stale, which is why frames count from 1: 0 has no distinct
    // negative.
    for (Record& r : records)
      if (r.kind == 1 && r.owner == frame) r.owner = -frame;
    for (int v = 0; v < kValues; ++v) {
      // Round-robin order keeps the wanted record at the front, so the search ends at once and the
      // cost lies in the erase, which shifts the other 4,999.
      auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) {
        return (r.owner == frame || r.owner == -frame) && r.identifier == ids[v].str();
      });
      // The record is moved out before the erase destroys its slot.
      Record rec = it != records.end() ? std::move(*it) : Record{};
      if (it != records.end()) records.erase(it);
      rec.owner = frame;
      rec.identifier = rec.label = ids[v].str();
      rec.unit = u"µm";
      rec.value = v + cycle;
      rec.kind = 1;
      records.push_back(std::move(rec));
    }
    std::erase_if(records, [&](const Record& r) { return r.owner == -frame; });
  }
  state.counters["holders"] = static_cast<double>(records.size());
}
BENCHMARK(BM_VectorPublishCycles)->Iterations(kCycles)->Unit(benchmark::kMicrosecond);

}  // namespace
