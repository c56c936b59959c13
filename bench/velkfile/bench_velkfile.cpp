// Reading and writing a 4096 x 4096 surface of 32-bit points in both generations of the own surface
// file, against plain read()/write() of the same bytes. Saving ends with an fsync before the rename
// (the new file must be on disk before it replaces the old one), so the plain write is measured both
// without and with that fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "VelkAPI.h"

namespace {

// One fixed set of pseudo-random points is written and read back through the two file interfaces
// and through plain system calls, inside a temporary folder removed at exit. The read benchmarks
// write their own file before timing, so each can run alone or in a different order. A failing
// call aborts the program, which keeps a broken run from yielding a time. A second group leaves
// bulk data aside and stresses the number of records.
constexpr int32_t kSide = 4096;
// The conversion comes first so that sizes derived from this, such as kCount * 4 = 67,108,864
// bytes, are computed in size_t.
constexpr size_t kCount = size_t(kSide) * kSide;

const std::vector<int32_t>& Points() {
  static const std::vector<int32_t> points = [] {
    std::vector<int32_t> p(kCount);
    uint32_t x = 12345;
    for (auto& v : p) {
      // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; the fixed seed gives
      // the same points in every run.
      x = x * 1664525u + 1013904223u;
      // The shift leaves 0 to 16,777,215, and subtracting 8,388,608 centres it: the values run
      // from -8,388,608 to 8,388,607.
      v = int32_t(x >> 8) - (1 << 23);  // beyond 16 bits: stored in 32
    }
    return p;
  }();
  return points;
}

// Removes the folder of the files once the runs are over.
struct TCleanup {
  std::string folder;
  ~TCleanup() {
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, which would end the program
    // from within a destructor.
    std::filesystem::remove_all(folder, ec);
  }
};

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkfile-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    return std::string(::mkdtemp(pattern.data()));
  }();
  static const TCleanup cleanup{folder};
  return folder;
}

std::string PathOf(const char* name) { return Folder() + "/" + name; }

TVelkObjectInfos Infos() {
  TVelkObjectInfos s;
  // Fields not set below stay zero instead of holding stack contents.
  std::memset(&s, 0, sizeof s);
  s.nStructSize = 430;
  s.nObjectType = 2;
  s.nXCount = kSide;
  s.nYCount = kSide;
  // These bounds enclose everything Points generates; the largest value is one below nZMax.
  s.nZMin = -(1 << 23);
  s.nZMax = 1 << 23;
  s.fXStep = s.fYStep = 0.001f;
  s.fZStep = 1e-6f;
  s.nXUnitCode = s.nYUnitCode = s.nZUnitCode = 2;
  return s;
}

void WriteGen1(const std::string& path) {
  int32_t type = 2;
  uint16_t count = 1;
  HVELKFILE h;
  const TVelkObjectInfos s = Infos();
  // The order matters: open, describe the object, write its points, close. The chain stops at the
  // first call that does not return 1.
  if (kxOpenStudiable(path.c_str(), 2, &type, &count, &h) != 1 || kxWriteObjectInfos(h, 1, &s) != 1 ||
      kxWriteObjectPoints(h, 1, Points().data()) != 1 || kxCloseStudiable(h) != 1) {
    std::abort();
  }
}

void WriteGen2(const std::string& path) {
  if (kxSaveStudiable(path.c_str(), 2, 2, kSide, 2, 0.001f, 0, kSide, 2, 0.001f, 0, 2, 1e-6f, 0, Points().data(),
                      0) != 1) {
    std::abort();
  }
}

void BM_Gen1Write(benchmark::State& state) {
  const std::string path = PathOf("gen1.vlk");
  for (auto _ : state) WriteGen1(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 4));
}

void BM_Gen1Read(benchmark::State& state) {
  const std::string path = PathOf("gen1.vlk");
  WriteGen1(path);
  // Allocated once outside the loop, so the timings cover reading and not the buffer.
  std::vector<int32_t> points(kCount);
  for (auto _ : state) {
    int32_t type;
    uint16_t count;
    HVELKFILE h;
    TVelkObjectInfos s;
    // The structure is otherwise uninitialised; its size is filled in before the call, with the
    // same value that Infos uses for writing.
    s.nStructSize = 430;
    if (kxOpenStudiable(path.c_str(), 1, &type, &count, &h) != 1 || kxReadObjectInfos(h, 1, &s) != 1 ||
        kxReadObjectPoints(h, 1, points.data()) != 1 || kxCloseStudiable(h) != 1) {
      std::abort();
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 4));
}

void BM_Gen2Write(benchmark::State& state) {
  const std::string path = PathOf("gen2.vlk");
  for (auto _ : state) WriteGen2(path);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 4));
}

void BM_Gen2Read(benchmark::State& state) {
  const std::string path = PathOf("gen2.vlk");
  WriteGen2(path);
  std::vector<int32_t> points(kCount);
  for (auto _ : state) {
    HVELKFILE h;
    // The size in a record header includes the 12 bytes of the header itself: 67,108,864 bytes of
    // points plus 12, which still fits in an int32_t.
    TVelk2RecordHeader head{8, int32_t(kCount * 4 + 12), 0};
    if (kxOpenStudiable2(path.c_str(), 1, &h) != 1 || kxReadRecordData2(h, &head, points.data()) != 1 ||
        kxCloseStudiable2(h) != 1) {
      std::abort();
    }
    benchmark::DoNotOptimize(points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 4));
}

// A generation-2 series of 10^6 empty measurement-field records (12 bytes each): opening and
// writing must stay linear in the number of records.
constexpr int32_t kManyRecords = 1000000;

void WriteManyRecords(const std::string& path) {
  HVELKFILE h;
  if (kxOpenStudiable2(path.c_str(), 2, &h) != 1) std::abort();
  uint8_t file[10] = {};
  file[2] = 4;  // a series of profiles
  // 22 is the 12-byte header plus the 10 bytes of the array above.
  const TVelk2RecordHeader head{1, 22, 0};
  if (kxWriteRecordData2(h, &head, file) != 1) std::abort();
  const uint8_t none = 0;
  for (int32_t i = 0; i < kManyRecords; ++i) {
    // The remainder and quotient of i by 256 make each pair unique. Record 0 is (256, 1), record
    // 255 is (511, 1) and record 256 is (256, 2).
    const TVelk2RecordHeader r{256 + i % 256, 12, 1 + i / 256};
    if (kxWriteRecordData2(h, &r, &none) != 1) std::abort();
  }
  if (kxCloseStudiable2(h) != 1) std::abort();
}

void BM_Gen2WriteManyRecords(benchmark::State& state) {
  const std::string path = PathOf("records.vlk");
  for (auto _ : state) WriteManyRecords(path);
  state.SetItemsProcessed(int64_t(state.iterations()) * kManyRecords);
}

void BM_Gen2OpenManyRecords(benchmark::State& state) {
  const std::string path = PathOf("records.vlk");
  WriteManyRecords(path);
  for (auto _ : state) {
    HVELKFILE h;
    int32_t size = 0;
    // The record asked for is the last one written: i = 999,999 gives 256 + 63 = 319 and 1 + 3906
    // = 3907. Finding it with size 12 shows that the series was indexed to its end.
    if (kxOpenStudiable2(path.c_str(), 1, &h) != 1 || kxGetRecordSize2(h, 319, 3907, &size) != 1 || size != 12 ||
        kxCloseStudiable2(h) != 1) {
      std::abort();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kManyRecords);
}

void PlainWrite(const std::string& path, bool bSync) {
  const std::string temp = path + ".tmp";
  // With bSync the data goes to a temporary name, so the final name only ever refers to a complete
  // file; without it the target is overwritten directly.
  const int fd = ::open(bSync ? temp.c_str() : path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  const char* p = reinterpret_cast<const char*>(Points().data());
  size_t left = kCount * 4;
  // write may accept fewer bytes than asked, so the loop goes on from where it stopped until
  // nothing is left.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) std::abort();
    p += n;
    left -= size_t(n);
  }
  // The sync comes before the rename; in the other order a crash could leave the final name on
  // data that never reached the disk.
  if (bSync && ::fsync(fd) != 0) std::abort();
  ::close(fd);
  if (bSync && ::rename(temp.c_str(), path.c_str()) != 0) std::abort();
}

void BM_PlainWrite(benchmark::State& state) {
  const std::string path = PathOf("plain.bin");
  for (auto _ : state) PlainWrite(path, false);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 4));
}

void BM_PlainWriteSync(benchmark::State& state) {
  const std::string path = PathOf("plain-sync.bin");
  for (auto _ : state) PlainWrite(path, true);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 4));
}

void BM_PlainRead(benchmark::State& state) {
  const std::string path = PathOf("plain.bin");
  PlainWrite(path, false);
  std::vector<int32_t> points(kCount);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    char* p = reinterpret_cast<char*>(points.data());
    size_t left = kCount * 4;
    while (left > 0) {
      const ssize_t n = ::read(fd, p, left);
      // Zero means the file ended early, which is as fatal here as an error, since the buffer
      // would be only partly filled.
      if (n <= 0) std::abort();
      p += n;
      left -= size_t(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 4));
}

// Wall-clock time is used because waiting for the disk, above all in fsync, costs almost no
// processor time and would otherwise be missing from the rates.
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen1Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen2Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteSync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen1Write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen2Write)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK(BM_Gen2WriteManyRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gen2OpenManyRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
