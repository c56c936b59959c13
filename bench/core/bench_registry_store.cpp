// Reading the settings store grows with its size, not faster: keys in one section out of name order,
// values piled in one key, and one large binary value. The time per byte (see the counters) should
// stay flat from 50,000 to 300,000 keys.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "RegistryInternal.h"

namespace {

// nKeys subkeys of one section in a scrambled order, each with a value; nKeys values in one key.
std::string ManyKeys(int nKeys) {
  std::string text = "Quorlands registry 1\n";
  char line[96];
  for (int i = 0; i < nKeys; ++i) {
    const unsigned n = static_cast<unsigned>(i) * 2654435761u % 1000000007u;
    std::snprintf(line, sizeof line, "\n[Software\\Extra\\K%010u]\n\"Value\"=dword:%08x\n", n, i);
    text += line;
  }
  text += "\n[Software\\Flat]\n";
  for (int i = 0; i < nKeys; ++i) {
    std::snprintf(line, sizeof line, "\"V%d\"=sz:\"text %d\"\n", nKeys - i, i);
    text += line;
  }
  return text;
}

std::string OneBinaryValue(size_t nBytes) {
  std::string text = "Quorlands registry 1\n\n[Software\\Blob]\n\"Data\"=hex:";
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < nBytes; ++i) {
    if (i) text += ',';
    text += digits[(i * 7) & 15];
    text += digits[(i * 13) & 15];
  }
  return text + "\n";
}

void Parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    qreg::RegKey root;
    std::string error;
    if (!qreg::ParseStore(text, root, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(root.subkeys.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_StoreOfManyKeys(benchmark::State& state) { Parse(state, ManyKeys(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_StoreOfManyKeys)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_StoreOfOneBinaryValue(benchmark::State& state) { Parse(state, OneBinaryValue(static_cast<size_t>(state.range(0)))); }
BENCHMARK(BM_StoreOfOneBinaryValue)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
