// The surface the document benchmarks save and open: 4096 x 4096 samples, a slow slope with noise
// as a profiler gives, and a block of non-measured points; and the folder they write into.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "KXMatrix16.h"
#include "Mask.h"

namespace bench_document {

inline constexpr int kSide = 4096;

// Removed at exit: the files are hundreds of megabytes.
inline const std::filesystem::path& Folder() {
  struct TempFolder {
    std::filesystem::path path;
    ~TempFolder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const TempFolder dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("q-bench-document-file-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    setenv("QUORLANDS_REGISTRY", (d / "registry").c_str(), 1);
    return TempFolder{d};
  }();
  return dir.path;
}

inline CKXMatrix16* MakeSurface() {
  auto* m = new CKXMatrix16(kSide, kSide);
  std::mt19937 rng(11);
  // A measured-looking field: a slow slope with noise, as a profiler gives.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) m->GetSamples()[size_t(y) * kSide + x] = x * 3 + y * 2 + static_cast<LONG>(rng() % 64);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->NewMask();
  m->GetMask()->Fill(MASK_MEASURED);
  for (int y = 1000; y < 1100; ++y)
    for (int x = 2000; x < 2200; ++x) m->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
  m->RecomputeZRange();
  return m;
}

}  // namespace bench_document
