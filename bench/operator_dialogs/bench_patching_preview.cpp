// The patching dialog's preview of 16 surfaces of 1024 x 1024 laid 4 by 4: the 200 x 200 patch the
// dialog shows and its image, against the operator's patch at the natural size. Run briefly with
// --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../BenchContext.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Patching.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// Times patching sixteen tiles into a reduced preview with its image, and patching them with the
// size arguments off and no rendering. The tiles are built once, outside the timed loops, and both
// benchmarks read the same pointer list.
constexpr int kN = 1024;
constexpr int kTiles = 4;

struct TFixture {
  // Owns the tiles; the raw pointers in surfaces stay valid as long as these entries live.
  std::vector<std::unique_ptr<CKXMatrix16>> owned;
  std::vector<const CKXMatrix16*> surfaces;
  TFixture() {
    for (int ty = 0; ty < kTiles; ++ty)
      for (int tx = 0; tx < kTiles; ++tx) {
        auto s = std::make_unique<CKXMatrix16>(kN, kN);
        for (int y = 0; y < kN; ++y)
          for (int x = 0; x < kN; ++x) {
            // Coordinates in the whole 4 by 4 layout keep the pattern continuous across seams:
            // tile 1 starts at gx = 1024, right after gx = 1023 of tile 0.
            const int gx = tx * kN + x, gy = ty * kN + y;
            s->At(x, y) = 3 * gx + 2 * gy + ((gx * 7 + gy * 13) % 31) * 40;
          }
        s->RecomputeZRange();
        // Placed by their offsets, side by side.
        for (SHORT axis : {AXIS_X, AXIS_Y}) s->SetAxisOffset(axis, 1.0);
        // With the offset first set to 1.0, GetAxisOffsetMm returns the millimetres in one offset
        // unit. Dividing the wanted distance by it converts to that unit; for tx = 2 the distance
        // is 2048 steps.
        s->SetAxisOffset(AXIS_X, tx * kN * s->GetStepMm(AXIS_X) / s->GetAxisOffsetMm(AXIS_X));
        s->SetAxisOffset(AXIS_Y, ty * kN * s->GetStepMm(AXIS_Y) / s->GetAxisOffsetMm(AXIS_Y));
        // The pointer must be taken before the move on the next line, which leaves s null.
        surfaces.push_back(s.get());
        owned.push_back(std::move(s));
      }
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_PatchingPreview(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    int nx = 0, ny = 0;
    std::unique_ptr<CKXMatrix16> preview = PatchSurfaces(f.surfaces, nx, ny, TRUE, 200, 200, FALSE, nullptr, BenchContext());
    CZAxisDisplayPrefs prefs;
    InitZAxisDisplayPrefs(preview.get(), prefs);
    double zoom[4] = {0, 1, 0, 1};
    std::unique_ptr<CDIB> image(MakeSurfaceImage(&prefs, 1, 1, zoom, 0.0, 0.0, preview.get()));
    benchmark::DoNotOptimize(image.get());
  }
}
BENCHMARK(BM_PatchingPreview)->Unit(benchmark::kMillisecond);

void BM_PatchSurfacesAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    int nx = 0, ny = 0;
    std::unique_ptr<CKXMatrix16> patched = PatchSurfaces(f.surfaces, nx, ny, FALSE, 0, 0, FALSE, nullptr, BenchContext());
    benchmark::DoNotOptimize(patched.get());
  }
}
BENCHMARK(BM_PatchSurfacesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
