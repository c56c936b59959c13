// A free polygon of 10,000 points under the mouse: the handle test (a miss tries every point) and an
// anchored drag (every point moved and converted back to real coordinates), each against a plain loop
// over the same points computing squared distances. The shape should stay within a small factor of it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Snake.h"

namespace {

constexpr int kPoints = 10000;
const RECT kLimits{0, 0, 4000, 3000};

CSnake Polygon() {
  CSnake s(&kLimits, 1, 0, 1, 1, CRealPoint(0, 0));
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * M_PI * i / kPoints;
    s.AddPoint(CRealPoint(0.5 + 0.4 * std::cos(a), 0.5 + 0.4 * std::sin(7 * a) * std::sin(a)));
  }
  return s;
}

// The reference: the squared distance of every point to the mouse.
void BM_PlainSquaredDistances(benchmark::State& state) {
  CSnake s = Polygon();
  std::vector<CPoint> pts(s.GetDevicePointBuffer(), s.GetDevicePointBuffer() + s.GetPointCount());
  const CPoint mouse(10, 10);
  for (auto _ : state) {
    long long nearest = -1;
    for (const CPoint& p : pts) {
      const long long dx = p.x - mouse.x, dy = p.y - mouse.y, d = dx * dx + dy * dy;
      if (nearest < 0 || d < nearest) nearest = d;
    }
    benchmark::DoNotOptimize(nearest);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainSquaredDistances);

void BM_HitTestHandleMiss(benchmark::State& state) {
  CSnake s = Polygon();
  for (auto _ : state) benchmark::DoNotOptimize(s.HitTestHandle(CPoint(10, 10)));
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_HitTestHandleMiss);

void BM_HitTestBodyAndInside(benchmark::State& state) {
  CSnake s = Polygon();
  for (auto _ : state) benchmark::DoNotOptimize(s.HitTestInside(SNAKE_MK_CONTROL, CPoint(2000, 1500)));
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_HitTestBodyAndInside);

void BM_AnchoredDragTo(benchmark::State& state) {
  CSnake s = Polygon();
  s.m_bAnchoredDrag = 1;
  s.m_ptDragAnchor = CPoint(2000, 1500);
  int step = 1;
  for (auto _ : state) {
    // Back and forth by a pixel, so the polygon stays away from the limits.
    step = -step;
    benchmark::DoNotOptimize(s.DragTo(CPoint(s.m_ptDragAnchor.x + step, s.m_ptDragAnchor.y)));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_AnchoredDragTo);

}  // namespace
