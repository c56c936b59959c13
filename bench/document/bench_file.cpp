// Saving and opening a document whose bank holds a 4096 x 4096 surface with non-measured points, at
// compression levels 0 and 6. The references are the same bytes written to and read from a plain
// file, and zlib alone at level 6 on them: level 0 should stay within 2x of the plain file, level 6
// within 1.1x of zlib (save against compression, open against decompression, or both together).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KXDocument.h"
#include "bench_surface.h"

namespace {

using namespace bench_document;

std::vector<BYTE> SurfaceBytes() {
  std::unique_ptr<CKXMatrix16> m(MakeSurface());
  const size_t samples = m->GetSampleCount() * sizeof(LONG), cells = m->GetMask()->GetCellCount();
  std::vector<BYTE> v(samples + cells);
  std::memcpy(v.data(), m->GetSamples(), samples);
  std::memcpy(v.data() + samples, m->GetMask()->GetCells(), cells);
  return v;
}

CString PathOf(const char* name) { return CString::FromUtf8((Folder() / name).string().c_str()); }

void BM_SaveDocument(benchmark::State& state) {
  CKXDocument doc;
  doc.AddToBank(nullptr, MakeSurface(), TRUE);
  doc.m_nCompressionLevel = static_cast<int>(state.range(0));
  const CString path = PathOf("save.qrl");
  for (auto _ : state)
    if (!doc.OnSaveDocument(path)) state.SkipWithError("not saved");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SurfaceBytes().size()));
}
BENCHMARK(BM_SaveDocument)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenDocument(benchmark::State& state) {
  const CString path = PathOf(state.range(0) == 0 ? "open0.qrl" : "open6.qrl");
  {
    CKXDocument doc;
    doc.AddToBank(nullptr, MakeSurface(), TRUE);
    doc.m_nCompressionLevel = static_cast<int>(state.range(0));
    if (!doc.OnSaveDocument(path)) state.SkipWithError("not saved");
  }
  for (auto _ : state) {
    CKXDocument doc;
    if (!doc.OnOpenDocument(path) || doc.m_Bank.GetCount() != 1) state.SkipWithError("not opened");
  }
}
BENCHMARK(BM_OpenDocument)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The surface's bytes to a new plain file, synced as the document's save syncs, then read back.
void BM_PlainFileWriteRead(benchmark::State& state) {
  const std::vector<BYTE> bytes = SurfaceBytes();
  const std::string path = (Folder() / "plain.bin").string();
  std::vector<BYTE> back(bytes.size());
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
    ::fsync(fd);
    ::close(fd);
    const int in = ::open(path.c_str(), O_RDONLY);
    if (in < 0 || ::read(in, back.data(), back.size()) != static_cast<ssize_t>(back.size())) state.SkipWithError("read");
    ::close(in);
    benchmark::DoNotOptimize(back.data());
  }
}
BENCHMARK(BM_PlainFileWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibLevel6(benchmark::State& state) {
  const std::vector<BYTE> bytes = SurfaceBytes();
  std::vector<BYTE> packed(compressBound(bytes.size())), back(bytes.size());
  for (auto _ : state) {
    uLongf n = packed.size(), m = back.size();
    if (compress2(packed.data(), &n, bytes.data(), bytes.size(), 6) != Z_OK ||
        uncompress(back.data(), &m, packed.data(), n) != Z_OK)
      state.SkipWithError("zlib");
    benchmark::DoNotOptimize(back.data());
  }
}
BENCHMARK(BM_ZlibLevel6)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each direction apart: the save compares with the compression, the open with the decompression.
void BM_ZlibCompress6(benchmark::State& state) {
  const std::vector<BYTE> bytes = SurfaceBytes();
  std::vector<BYTE> packed(compressBound(bytes.size()));
  for (auto _ : state) {
    uLongf n = packed.size();
    if (compress2(packed.data(), &n, bytes.data(), bytes.size(), 6) != Z_OK) state.SkipWithError("zlib");
    benchmark::DoNotOptimize(packed.data());
  }
}
BENCHMARK(BM_ZlibCompress6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibUncompress6(benchmark::State& state) {
  const std::vector<BYTE> bytes = SurfaceBytes();
  std::vector<BYTE> packed(compressBound(bytes.size())), back(bytes.size());
  uLongf n = packed.size();
  if (compress2(packed.data(), &n, bytes.data(), bytes.size(), 6) != Z_OK) state.SkipWithError("zlib");
  for (auto _ : state) {
    uLongf m = back.size();
    if (uncompress(back.data(), &m, packed.data(), n) != Z_OK) state.SkipWithError("zlib");
    benchmark::DoNotOptimize(back.data());
  }
}
BENCHMARK(BM_ZlibUncompress6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
