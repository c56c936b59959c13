// A 64 MiB document stream written through the compound-file layer (new file, fsync, rename) and
// read back through its memory map, beside a plain file of the same bytes. Targets: writing under
// 0.25 s, reading under 0.07 s.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Archive.h"
#include "File.h"
#include "Storage.h"

namespace {

// Moves the same 67,108,864 pseudo-random bytes four ways: written and read through the storage
// classes with a CArchive, and written and read with a bare CFile. The files live in one scratch
// folder, and the payload and the files to be read are made before the timed loops. A failed
// storage call or a short read aborts the run. Real time is measured because waiting for the disk
// uses no CPU time.
constexpr UINT kBytes = 64u << 20;

const std::vector<BYTE>& Payload() {
  static const std::vector<BYTE> bytes = [] {
    std::vector<BYTE> v(kBytes);
    unsigned x = 1;
    // The unsigned product wraps by definition, so the bytes are the same on each run. The top
    // byte is used because the low bits of such a generator repeat quickly. From x = 1 the first
    // state is 1103527590, which gives the byte 65.
    for (auto& b : v) b = static_cast<BYTE>((x = x * 1103515245u + 12345u) >> 24);
    return v;
  }();
  return bytes;
}

// A scratch folder for the run, removed at exit.
struct ScratchFolder {
  ScratchFolder() {
    path = (std::filesystem::temp_directory_path() / "qbenchstg-XXXXXX").string();
    // mkdtemp replaces the six X in place, so path holds the real folder name afterwards.
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~ScratchFolder() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
} g_folder;

const std::string& Folder() { return g_folder.path; }

CString PathOf(const char* name) { return CString::FromUtf8(Folder() + "/" + name); }

void WriteDocument(const CString& path) {
  std::unique_ptr<CStorageWriter> pWriter;
  if (FAILED(CStorageWriter::Create(path, pWriter))) std::abort();
  std::unique_ptr<CStorageStream> pStream;
  if (FAILED(pWriter->CreateStream(u"Contents", pStream))) std::abort();
  CArchive ar(pStream.get(), CArchive::store);
  ar.Write(Payload().data(), kBytes);
  // Closing runs from the inside out: the archive hands its buffered bytes to the stream, the
  // stream is closed, and only then is the file committed.
  ar.Close();
  pStream->Close();
  if (FAILED(pWriter->Commit())) std::abort();
}

void BM_StorageWrite64MiB(benchmark::State& state) {
  const CString path = PathOf("w.qrl");
  // Builds the payload now, so that the first timed pass does not pay for it.
  Payload();
  for (auto _ : state) WriteDocument(path);
  // Widened before multiplying: 64 passes of 2^26 bytes already make 2^32, too many for 32 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_StorageWrite64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StorageRead64MiB(benchmark::State& state) {
  const CString path = PathOf("r.qrl");
  WriteDocument(path);
  std::vector<BYTE> dst(kBytes);
  for (auto _ : state) {
    // Declared in order of dependence. Destruction runs backwards, so the archive goes before its
    // stream, and the stream before its storage.
    std::unique_ptr<CStorageReader> pStorage;
    std::unique_ptr<CStorageStream> pStream;
    if (FAILED(CStorageReader::Open(path, pStorage)) || FAILED(pStorage->OpenStream(u"Contents", pStream)))
      std::abort();
    CArchive ar(pStream.get(), CArchive::load);
    if (ar.Read(dst.data(), kBytes) != kBytes) std::abort();
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_StorageRead64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes as a plain file (written with fsync), for comparison.
void BM_PlainFileWrite64MiB(benchmark::State& state) {
  const CString path = PathOf("plain.tmp");
  Payload();
  for (auto _ : state) {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    f.Write(Payload().data(), kBytes);
    ::fsync(f.GetHandle());
    f.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_PlainFileWrite64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFileRead64MiB(benchmark::State& state) {
  const CString path = PathOf("plainr.tmp");
  {
    CFile f(path, CFile::modeCreate | CFile::modeWrite);
    f.Write(Payload().data(), kBytes);
  }
  std::vector<BYTE> dst(kBytes);
  for (auto _ : state) {
    CFile f(path, CFile::modeRead);
    if (f.Read(dst.data(), kBytes) != kBytes) std::abort();
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_PlainFileRead64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
