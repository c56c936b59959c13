// The levelling dialog's preview after a zone step on a 2048 x 2048 surface: the zone mask marked from
// a rectangle, the plane fitted and removed over it, and the preview image rendered; against the
// levelling alone. Run briefly with --benchmark_min_time=0.01 as a sanity check.
#include <benchmark/benchmark.h>

#include <memory>

#include "ComputationContext.h"
#include "FormFit.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "NumbersPrefs.h"
#include "RectangularSnake.h"
#include "StudiableImages.h"
#include "ZAxisDisplayPrefs.h"
#include "ZoneEditor.h"

namespace {

// Times a zone edit followed by levelling and rendering, and separately the levelling call by
// itself. Both benchmarks share one fixture, built on first use and outside the timed loops. Its
// mask is mutable state: the preview benchmark marks the rectangle in it, then refills it, so the
// levelling-only benchmark works on a mask with no zone marked.
constexpr int kN = 2048;

struct TFixture {
  std::unique_ptr<CKXMatrix16> surface;
  std::unique_ptr<CMask> zone;
  std::unique_ptr<CSnake> rectangle;
  TFixture() {
    surface = std::make_unique<CKXMatrix16>(kN, kN);
    // A tilted plane with a checkerboard of 64-point squares raised by 500: (63, 0) gives 189,
    // (64, 0) gives 192 + 500 = 692.
    for (int y = 0; y < kN; ++y)
      for (int x = 0; x < kN; ++x) surface->At(x, y) = 3 * x + 2 * y + ((x / 64 + y / 64) % 2) * 500;
    surface->RecomputeZRange();
    zone = std::make_unique<CMask>(kN, kN);
    zone->Fill(MASK_MEASURED);
    const RECT limits{0, 0, 400, 400};
    rectangle = std::make_unique<CRectangularSnake>(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
    const CRealPoint corners[2] = {CRealPoint(0.3, 0.3), CRealPoint(0.6, 0.7)};
    rectangle->SetRealPoints(corners);
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_PreviewAfterAZoneStep(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    CZoneEditor editor;
    editor.RegionStep(*f.zone, *f.rectangle, 2);
    std::unique_ptr<CKXMatrix16> levelled(LevelMatrix16(f.surface.get(), f.zone.get(), FALSE, TRUE, FALSE,
                                                        CurrentComputationContext()));
    // Compaction changes the levelled surface in place, so it comes before the display preferences
    // and the image are derived from that surface.
    levelled->CompactZRange(CurrentComputationContext());
    CZAxisDisplayPrefs prefs;
    InitZAxisDisplayPrefs(levelled.get(), prefs);
    double zoom[4] = {0, 1, 0, 1};
    std::unique_ptr<CDIB> image(MakeSurfaceImageWithMask(&prefs, 1, 1, zoom, 0.0, 0.0, levelled.get(), f.zone.get(),
                                                         MASK_NOT_MEASURED));
    benchmark::DoNotOptimize(image.get());
    // Undoes the zone step so that the next iteration starts from the same mask; this refill is
    // part of the measured time.
    f.zone->Fill(MASK_MEASURED);
  }
}
BENCHMARK(BM_PreviewAfterAZoneStep)->Unit(benchmark::kMillisecond);

void BM_LevellingAlone(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    std::unique_ptr<CKXMatrix16> levelled(LevelMatrix16(f.surface.get(), f.zone.get(), FALSE, TRUE, FALSE,
                                                        CurrentComputationContext()));
    benchmark::DoNotOptimize(levelled.get());
  }
}
BENCHMARK(BM_LevellingAlone)->Unit(benchmark::kMillisecond);

}  // namespace
