// Islands per altitude slice: closed forms on bumps, a flat surface and a ramp, and seeded wavy
// surfaces against a plain breadth-first count of the points at or above each slice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <functional>
#include <queue>
#include <random>

#include "KXMatrix16.h"
#include "ParallelFor.h"
#include "PeakCount.h"

namespace {

std::unique_ptr<CKXMatrix16> Surface(int nx, int ny, const std::function<double(int, int)>& z) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = std::lround(z(i, j));
  m->RecomputeZRange();
  return m;
}

struct TCounts {
  std::vector<int> counts;
  std::vector<LONG> areas;
  int nMax = -1;
};

TCounts Count(const CKXMatrix16& s, int n) {
  CMask map(s.GetNx(), s.GetNy());
  TCounts t;
  EXPECT_TRUE(MakeSliceLevelMap(s, n, map));
  EXPECT_TRUE(CountIslandsPerSlice(map, n, t.counts, t.areas, t.nMax));
  return t;
}

// Breadth-first count and area of the 4-connected regions of the points whose level is at least k.
std::pair<int, LONG> PlainCount(const std::vector<BYTE>& level, int nx, int ny, int k) {
  std::vector<char> seen(level.size(), 0);
  int islands = 0;
  LONG area = 0;
  for (size_t p = 0; p < level.size(); ++p) {
    if (seen[p] || level[p] < k) continue;
    ++islands;
    std::queue<size_t> q;
    q.push(p);
    seen[p] = 1;
    while (!q.empty()) {
      const size_t v = q.front();
      q.pop();
      ++area;
      const int x = static_cast<int>(v % nx), y = static_cast<int>(v / nx);
      const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
      for (int d = 0; d < 4; ++d) {
        const int X = x + dx[d], Y = y + dy[d];
        if (X < 0 || Y < 0 || X >= nx || Y >= ny) continue;
        const size_t w = static_cast<size_t>(Y) * nx + X;
        if (!seen[w] && level[w] >= k) seen[w] = 1, q.push(w);
      }
    }
  }
  return {islands, area};
}

}  // namespace

// Four bumps of 1000 to 1300 steps: one island at slice 0, four from slice 1 up to the slice below
// the lowest top, the whole surface at slice 0; the highest slice with most islands is the last
// one holding four.
TEST(PeakCount, BumpsGiveOneIslandEachBelowTheLowestTop) {
  auto s = Surface(80, 60, [](int i, int j) {
    double z = 0;
    for (int k = 0; k < 4; ++k) {
      const int cx = 20 + 40 * (k % 2), cy = 15 + 30 * (k / 2);
      z += (1000 + 100 * k) * std::exp(-((i - cx) * (i - cx) + (j - cy) * (j - cy)) / 32.0);
    }
    return z;
  });
  const int n = 26;  // slices of 50 steps
  const TCounts t = Count(*s, n);
  EXPECT_EQ(1, t.counts[0]);
  EXPECT_EQ(80 * 60, t.areas[0]);
  for (int j = 1; j <= 20; ++j) EXPECT_EQ(4, t.counts[j]) << j;  // the lowest top, 1000, stands in slice 20
  EXPECT_EQ(3, t.counts[21]);
  EXPECT_EQ(1, t.counts[n - 1]);
  EXPECT_EQ(20, t.nMax);
}

// A flat surface stands in the top slice: one island and every point at every slice. A ramp's area
// falls column by column: the points of x >= 9.9 j.
TEST(PeakCount, FlatSurfaceAndRamp) {
  auto flat = Surface(7, 5, [](int, int) { return 40.0; });
  const TCounts f = Count(*flat, 20);
  EXPECT_EQ(std::vector<int>(20, 1), f.counts);
  EXPECT_EQ(std::vector<LONG>(20, 35), f.areas);
  EXPECT_EQ(19, f.nMax);

  auto ramp = Surface(100, 3, [](int i, int) { return i; });
  const TCounts r = Count(*ramp, 10);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(3 * (100 - static_cast<int>(std::ceil(9.9 * j - 1e-9))), r.areas[j]) << j;
  EXPECT_EQ(std::vector<int>(10, 1), r.counts);
}

// Non-measured points join the islands at slice 0 only; a slice count outside 1..255 is refused.
TEST(PeakCount, NotMeasuredPointsAndSliceRange) {
  auto s = Surface(10, 1, [](int i, int) { return i % 2 ? 100.0 : 0.0; });
  s->NewMask();
  s->GetMask()->Fill(MASK_MEASURED);
  s->GetMask()->Cell(1, 0) = MASK_NOT_MEASURED;  // a top masked out
  const TCounts t = Count(*s, 4);
  EXPECT_EQ((std::vector<int>{1, 4, 4, 4}), t.counts);
  EXPECT_EQ((std::vector<LONG>{10, 4, 4, 4}), t.areas);
  CMask map(10, 1);
  EXPECT_FALSE(MakeSliceLevelMap(*s, 0, map));
  EXPECT_FALSE(MakeSliceLevelMap(*s, 256, map));
  std::vector<int> counts;
  std::vector<LONG> areas;
  int jmax = 0;
  EXPECT_FALSE(CountIslandsPerSlice(map, 300, counts, areas, jmax));
}

// Seeded wavy surfaces: the counts and areas of every slice equal a breadth-first count of the
// 4-connected regions of the points whose slice is at least j.
TEST(PeakCount, MatchesABreadthFirstCount) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0, 6.28);
  for (int trial = 0; trial < 5; ++trial) {
    const double a = u(rng), b = u(rng), c = u(rng);
    auto s = Surface(47, 31, [&](int i, int j) {
      return 500 * std::sin(i * 0.4 + a) + 400 * std::cos(j * 0.5 + b) + 200 * std::sin((i + 2 * j) * 0.3 + c);
    });
    const int n = 23;
    CMask map(47, 31);
    ASSERT_TRUE(MakeSliceLevelMap(*s, n, map));
    std::vector<BYTE> level(47 * 31);
    for (int j = 0; j < 31; ++j)
      for (int i = 0; i < 47; ++i) level[j * 47 + i] = map.Cell(i, j);
    const TCounts t = Count(*s, n);
    for (int k = 0; k < n; ++k) {
      const auto [islands, area] = PlainCount(level, 47, 31, k);
      EXPECT_EQ(islands, t.counts[k]) << "trial " << trial << " slice " << k;
      EXPECT_EQ(area, t.areas[k]) << "trial " << trial << " slice " << k;
    }
  }
}

// Seeded random level maps large enough for a slice to be shared among several work items (noise,
// and smoothed noise with long winding islands), some levels above the top slice (counted in it):
// every slice matches the breadth-first count, with one thread or several.
TEST(PeakCount, RandomLevelMapsMatchAPlainCountWhateverTheThreads) {
  const int saved = qpar::GetThreadCount();
  std::mt19937 rng(20261215);
  struct TCase {
    int nx, ny, n, blur;
  };
  for (const TCase c : {TCase{640, 480, 3, 0}, TCase{512, 384, 9, 4}, TCase{300, 200, 127, 2}}) {
    std::vector<int> noise(static_cast<size_t>(c.nx) * c.ny);
    for (int& v : noise) v = static_cast<int>(rng() % 1000);
    std::vector<BYTE> level(noise.size());
    for (int y = 0; y < c.ny; ++y)
      for (int x = 0; x < c.nx; ++x) {
        long sum = 0, cnt = 0;
        for (int dy = -c.blur; dy <= c.blur; ++dy)
          for (int dx = -c.blur; dx <= c.blur; ++dx) {
            const int X = x + dx, Y = y + dy;
            if (X < 0 || Y < 0 || X >= c.nx || Y >= c.ny) continue;
            sum += noise[static_cast<size_t>(Y) * c.nx + X];
            ++cnt;
          }
        // Blurring narrows the spread: stretch it back over a little more than the n slices.
        const double t = c.blur ? 0.5 + (static_cast<double>(sum) / cnt - 500) / 150 : sum / 1000.0;
        level[static_cast<size_t>(y) * c.nx + x] =
            static_cast<BYTE>(std::clamp(static_cast<int>(t * (c.n + 2)), 0, c.n + 1));
      }
    std::vector<BYTE> clamped(level);
    for (BYTE& b : clamped) b = std::min<BYTE>(b, static_cast<BYTE>(c.n - 1));
    std::vector<int> plain(static_cast<size_t>(c.n));
    std::vector<LONG> plainAreas(static_cast<size_t>(c.n));
    for (int k = 0; k < c.n; ++k) std::tie(plain[k], plainAreas[k]) = PlainCount(clamped, c.nx, c.ny, k);
    for (int threads : {1, 3, 8}) {
      qpar::SetThreadCount(threads);
      CMask map(c.nx, c.ny);
      for (int y = 0; y < c.ny; ++y)
        for (int x = 0; x < c.nx; ++x) map.Cell(x, y) = level[static_cast<size_t>(y) * c.nx + x];
      TCounts t;
      ASSERT_TRUE(CountIslandsPerSlice(map, c.n, t.counts, t.areas, t.nMax));
      EXPECT_EQ(plain, t.counts) << c.nx << " x " << c.ny << ", " << threads << " threads";
      EXPECT_EQ(plainAreas, t.areas) << c.nx << " x " << c.ny << ", " << threads << " threads";
      const int most = *std::max_element(plain.begin(), plain.end());
      int highest = c.n - 1;
      while (plain[static_cast<size_t>(highest)] != most) --highest;
      EXPECT_EQ(highest, t.nMax);
    }
  }
  qpar::SetThreadCount(saved);
}
