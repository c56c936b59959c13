// Archiving a 4096 x 4096 image of 32-bit samples: the bulk Write/Read of CArchive must run at the
// speed of a memory copy (compare BM_Memcpy), through CMemFile and through a file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Archive.h"
#include "File.h"
#include "FileSystem.h"

namespace {

// Moves one 64 MiB block of samples through CArchive, over memory and over a temporary file,
// beside memcpy, a per-sample store and a bare CFile write. The block is built once and shared.
// Archives that use the block write put a count in front of the samples, and the loading
// benchmarks read that count first to know how much to ask for. The reported rates count the
// sample bytes alone, without the few bytes of the count.
constexpr size_t kSide = 4096;
constexpr size_t kCount = kSide * kSide;
// 4096 * 4096 * 4 = 67,108,864, which fits the 32-bit length that Read and Write take.
constexpr UINT kBytes = static_cast<UINT>(kCount * sizeof(DWORD));

const std::vector<DWORD>& Samples() {
  static const std::vector<DWORD> samples = [] {
    std::vector<DWORD> v(kCount);
    // Multiplying by an odd number and keeping the low 32 bits gives 16,777,216 different values.
    for (size_t i = 0; i < kCount; ++i) v[i] = static_cast<DWORD>(i * 2654435761u);
    return v;
  }();
  return samples;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<DWORD>& src = Samples();
  std::vector<DWORD> dst(kCount);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Storing into a memory file whose buffer is already there.
void BM_ArchiveWriteMemFile(benchmark::State& state) {
  const std::vector<DWORD>& src = Samples();
  // The spare 64 bytes leave room for the count written ahead of the samples; without them the
  // last samples would not fit in the attached buffer.
  std::vector<BYTE> buffer(kBytes + 64);
  for (auto _ : state) {
    CMemFile file(buffer.data(), static_cast<UINT>(buffer.size()));
    // A memory file attached to a buffer starts out as long as that buffer, so it is emptied
    // before storing.
    file.SetLength(0);
    CArchive ar(&file, CArchive::store);
    ar.WriteCount(kCount);
    ar.Write(src.data(), kBytes);
    // Close flushes what the archive still buffers, so it must come before the result is used and
    // while the file is alive.
    ar.Close();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ArchiveWriteMemFile)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadMemFile(benchmark::State& state) {
  const std::vector<DWORD>& src = Samples();
  // The count is too large for the 16-bit form, so it takes a 16-bit marker and a 32-bit value: 2
  // + 4 = 6 bytes. The image is thus exactly as long as what is stored in it.
  std::vector<BYTE> image(kBytes + 6);
  {
    CMemFile file(image.data(), static_cast<UINT>(image.size()));
    file.SetLength(0);
    CArchive ar(&file, CArchive::store);
    ar.WriteCount(kCount);
    ar.Write(src.data(), kBytes);
    ar.Close();
  }
  std::vector<DWORD> dst(kCount);
  for (auto _ : state) {
    CMemFile file(image.data(), static_cast<UINT>(image.size()));
    CArchive ar(&file, CArchive::load);
    // The count must be read before the samples, in the order they were stored. It gives n =
    // 16,777,216, so the next read asks for n * 4 = kBytes.
    const DWORD_PTR n = ar.ReadCountChecked(sizeof(DWORD));
    // Read returns the number of bytes it got; fewer than expected marks the benchmark as failed
    // instead of reporting a rate for partial data.
    if (ar.Read(dst.data(), static_cast<UINT>(n * sizeof(DWORD))) != kBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ArchiveReadMemFile)->Unit(benchmark::kMillisecond);

// The same samples one operator<< at a time, for comparison with the block write.
void BM_ArchiveWritePerSample(benchmark::State& state) {
  const std::vector<DWORD>& src = Samples();
  std::vector<BYTE> buffer(kBytes + 64);
  for (auto _ : state) {
    CMemFile file(buffer.data(), static_cast<UINT>(buffer.size()));
    file.SetLength(0);
    CArchive ar(&file, CArchive::store);
    // No count is written here, so the archive holds just the samples.
    for (DWORD v : src) ar << v;
    ar.Close();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ArchiveWritePerSample)->Unit(benchmark::kMillisecond);

class TempFile {
 public:
  TempFile() {
    CString folder = QGetTempFolder();
    std::string tmpl = (folder.IsEmpty() ? std::string("/tmp/") : folder.ToUtf8()) + "benchXXXXXX";
    // mkstemp needs the six trailing X characters and overwrites them with a unique name. It also
    // creates the file, which reserves the name.
    const int fd = ::mkstemp(tmpl.data());
    // Only the name is needed, since the benchmarks open the file again by path; keeping the
    // descriptor would leak it.
    if (fd >= 0) ::close(fd);
    m_path = CString::FromUtf8(tmpl);
  }
  // The benchmarks declare their TempFile outside the blocks that open it, so the file is closed
  // by the time it is removed.
  ~TempFile() { std::remove(m_path.ToUtf8().c_str()); }
  const CString& Path() const { return m_path; }

 private:
  CString m_path;
};

void BM_ArchiveWriteFile(benchmark::State& state) {
  const std::vector<DWORD>& src = Samples();
  TempFile tmp;
  for (auto _ : state) {
    // modeCreate empties the file left by the previous iteration, so each one writes from the
    // start. Opening and closing are part of the time.
    CFile file(tmp.Path(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    ar.WriteCount(kCount);
    ar.Write(src.data(), kBytes);
    // The archive is closed first because it flushes its buffer into the file, which must still be
    // open.
    ar.Close();
    file.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ArchiveWriteFile)->Unit(benchmark::kMillisecond);

// The file system's own speed: the same bytes through CFile alone.
void BM_FileWriteDirect(benchmark::State& state) {
  const std::vector<DWORD>& src = Samples();
  TempFile tmp;
  for (auto _ : state) {
    // Opened and closed just as in BM_ArchiveWriteFile, so the difference between the two is the
    // cost of the archive.
    CFile file(tmp.Path(), CFile::modeCreate | CFile::modeWrite);
    file.Write(src.data(), kBytes);
    file.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_FileWriteDirect)->Unit(benchmark::kMillisecond);

void BM_ArchiveReadFile(benchmark::State& state) {
  const std::vector<DWORD>& src = Samples();
  TempFile tmp;
  {
    // Writes the input once, untimed. The enclosing block ends the life of this file object, so
    // the file is closed before the loop opens it for reading.
    CFile file(tmp.Path(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    ar.WriteCount(kCount);
    ar.Write(src.data(), kBytes);
    ar.Close();
  }
  std::vector<DWORD> dst(kCount);
  for (auto _ : state) {
    // The file is reopened in each iteration to read from its beginning. It was written just
    // before, so the system may serve it from its cache rather than from the disk.
    CFile file(tmp.Path(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    const DWORD_PTR n = ar.ReadCountChecked(sizeof(DWORD));
    if (ar.Read(dst.data(), static_cast<UINT>(n * sizeof(DWORD))) != kBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ArchiveReadFile)->Unit(benchmark::kMillisecond);

}  // namespace
