// Metafiles built field by field with the values a hostile file holds (counts that wrap in 32 bits,
// INT_MIN and INT_MAX in every coordinate, bitmap sizes whose byte count overflows): each replays
// within its record or is skipped, with no read past the data and no undefined arithmetic (the
// sanitised build runs the same cases and fails on any report).
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <random>

#include "GdiTestSupport.h"

namespace {

enum : DWORD {
  kPolygon = 3, kPolyline = 4, kPolyPolyline = 7, kPolyPolygon = 8, kSetBrushOrg = 13, kEof = 14, kSetPixel = 15,
  kMoveTo = 27, kCreatePen = 38, kCreateBrush = 39, kEllipse = 42, kRectangle = 43, kArc = 45, kChord = 46, kPie = 47,
  kLineTo = 54, kClip = 75, kBitBlt = 76, kStretchDib = 81, kFont = 82, kText = 84, kTransparentBlt = 116
};

// A metafile of the given records, with a header whose frame and device sizes are given too.
struct Emf {
  std::vector<BYTE> b;
  DWORD records = 0;
  void u32(DWORD v) { b.insert(b.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}); }
  void i32(LONG v) { u32(static_cast<DWORD>(v)); }
  explicit Emf(RECT frame = {0, 0, 1000, 1000}, SIZE px = {1000, 1000}, SIZE mm = {264, 264}) {
    u32(1);
    u32(88);
    for (LONG v : {0L, 0L, 100L, 100L}) i32(static_cast<LONG>(v));
    for (LONG v : {frame.left, frame.top, frame.right, frame.bottom}) i32(v);
    u32(0x464D4520u);
    u32(0x10000);
    u32(0);  // bytes, filled by Bytes()
    u32(0);  // records, filled by Bytes()
    u32(1);
    u32(0);
    u32(0);
    u32(0);
    i32(px.cx);
    i32(px.cy);
    i32(mm.cx);
    i32(mm.cy);
    records = 1;
  }
  // One record: its type, then its fields as 32-bit words.
  Emf& Add(DWORD type, std::initializer_list<DWORD> words) { return Add(type, std::vector<DWORD>(words)); }
  Emf& Add(DWORD type, const std::vector<DWORD>& words) {
    u32(type);
    u32(static_cast<DWORD>(8 + 4 * words.size()));
    for (DWORD w : words) u32(w);
    ++records;
    return *this;
  }
  std::vector<BYTE> Bytes() {
    Emf e = *this;
    e.Add(kEof, {0, 16, 20});
    auto put = [&](size_t at, DWORD v) {
      for (int k = 0; k < 4; ++k) e.b[at + k] = BYTE(v >> (8 * k));
    };
    put(48, static_cast<DWORD>(e.b.size()));
    put(52, e.records);
    return e.b;
  }
};

constexpr DWORD Min = 0x80000000u, Max = 0x7FFFFFFFu;

// Replays the bytes into a small canvas and answers whether they were taken as a metafile.
bool Replay(const std::vector<BYTE>& bytes, int size = 40) {
  HENHMETAFILE h = ::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  if (!h) return false;
  RgbCanvas c(size, size);
  CRect all(0, 0, size, size);
  c.dc.PlayMetaFile(h, &all);
  ::DeleteEnhMetaFile(h);
  return true;
}

// The poly-polygon records: {3, 0xFFFFFFFF} and {1000000, 0xFFF0BDC2} both sum to 2 in 32 bits, as
// many points as the record holds.
TEST(HostileMetafile, PolyPolygonCountsThatWrapIn32BitsAreSkipped) {
  for (DWORD type : {kPolyPolygon, kPolyPolyline}) {
    for (DWORD second : {0xFFFFFFFFu, 0xFFF0BDC2u}) {
      const DWORD first = second == 0xFFFFFFFFu ? 3 : 1000000;
      Emf e;
      e.Add(type, {0, 0, 10, 10, 2, 2, first, second, 1, 1, 9, 9});
      EXPECT_TRUE(Replay(e.Bytes()));
    }
    // a count above the points held, and more polygons than the record holds counts for
    Emf e;
    e.Add(type, {0, 0, 10, 10, 1, 2, 3, 1, 1, 9, 9});
    e.Add(type, {0, 0, 10, 10, 0x40000000u, 2, 2, 1, 1, 9, 9});
    e.Add(type, {0, 0, 10, 10, 2, 0x20000000u, 0x10000000u, 0x10000000u, 1, 1, 9, 9});
    EXPECT_TRUE(Replay(e.Bytes()));
  }
  // the well-formed record still draws
  Emf good;
  good.Add(kCreateBrush, {1, BS_SOLID, RGB(0, 0, 0), 0});
  good.Add(37 /*select*/, {1});
  good.Add(kPolyPolygon, {0, 0, 40, 40, 2, 8, 4, 4, 0, 0, 20, 0, 20, 20, 0, 20, 20, 20, 40, 20, 40, 40, 20, 40});
  const std::vector<BYTE> bytes = good.Bytes();
  HENHMETAFILE h = ::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  ASSERT_NE(h, nullptr);
  RgbCanvas c(40, 40);
  CRect all(0, 0, 40, 40);
  c.dc.PlayMetaFile(h, &all);
  ::DeleteEnhMetaFile(h);
  EXPECT_EQ(c.At(4, 4) & 0xFFFFFF, 0u);
  EXPECT_EQ(c.At(36, 4) & 0xFFFFFF, 0xFFFFFFu);
}

// Every coordinate and size of the records the replay draws at the ends of its 32-bit range.
TEST(HostileMetafile, ExtremeFieldsReplayWithoutOverflow) {
  const std::vector<DWORD> extremes = {Min, Max, Min + 1, Max - 1, 0xFFFFFFFFu, 0};
  for (DWORD v : extremes) {
    Emf e;
    e.Add(kCreatePen, {1, PS_SOLID, v, 0, 0});
    e.Add(37, {1});
    e.Add(kCreateBrush, {2, BS_SOLID, 0, 0});
    e.Add(37, {2});
    e.Add(kRectangle, {0, 0, v, v});
    e.Add(kRectangle, {v, v, v, v});
    e.Add(kEllipse, {v, 0, v, 5});
    for (DWORD t : {kArc, kChord, kPie}) e.Add(t, {0, 0, v, v, v, 0, 0, v});
    e.Add(kMoveTo, {v, v});
    e.Add(kLineTo, {0, v});
    e.Add(kSetPixel, {v, v, 0});
    e.Add(kSetBrushOrg, {v, v});
    e.Add(kPolygon, {0, 0, 0, 0, 3, 0, 0, v, v, v, 0});
    e.Add(kPolyline, {0, 0, 0, 0, 2, v, 0, 0, v});
    e.Add(kBitBlt, {0, 0, 0, 0, 0, 0, v, v, PATCOPY});
    e.Add(kBitBlt, {0, 0, 0, 0, v, v, 10, 10, DSTINVERT});
    e.Add(kBitBlt, {0, 0, 0, 0, 5, 5, v, 2, PATINVERT});
    // a clip region of one rectangle, then the whole surface back
    e.Add(kClip, {48, RGN_COPY, 32, 1, 1, 16, 0, 0, 0, 0, v, v, Max, Max});
    e.Add(kRectangle, {0, 0, 30, 30});
    e.Add(kClip, {48, RGN_AND, 32, 1, 1, 16, 0, 0, 0, 0, Min, Min, v, v});
    e.Add(kClip, {0, RGN_COPY});
    // text at the ends of the range, with an opaque box and advances there too
    e.Add(kText, {0, 0, 0, 0, 1, 0, 0, v, v, 2, 76, ETO_OPAQUE | ETO_CLIPPED, v, v, Max, Max, 80, 0x00610061, v, v});
    e.Add(kFont, std::vector<DWORD>(1 + 5 + 2 + 16, v));
    EXPECT_TRUE(Replay(e.Bytes())) << v;
  }
}

// A 2 x 2 32-bit bitmap record whose header and sizes carry the given values.
std::vector<DWORD> StretchRecord(LONG bw, LONG bh, WORD bpp, std::initializer_list<DWORD> dest) {
  std::vector<DWORD> w = {0, 0, 10, 10};
  std::vector<DWORD> d(dest);
  // xd, yd, xs, ys, ws, hs, offBmi, cbBmi, offBits, cbBits, usage, rop, wd, hd
  w.insert(w.end(), {d[0], d[1], d[2], d[3], d[4], d[5], 80, 40, 120, 16, DIB_RGB_COLORS, SRCCOPY, d[6], d[7]});
  w.insert(w.end(), {40, static_cast<DWORD>(bw), static_cast<DWORD>(bh), 1u | (DWORD(bpp) << 16), BI_RGB, 16, 0, 0, 0, 0});
  w.insert(w.end(), {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0});
  return w;
}

TEST(HostileMetafile, BitmapRecordsWithHostileSizesAreSkippedOrClipped) {
  const std::vector<std::pair<LONG, LONG>> sizes = {
      {2, 2}, {2, -2}, {2, INT_MIN}, {INT_MAX, 2}, {INT_MAX, INT_MAX}, {0x40000000, 0x40000000}, {2, INT_MIN + 1}};
  for (auto [bw, bh] : sizes) {
    for (WORD bpp : {WORD(32), WORD(1), WORD(0), WORD(7), WORD(0xFFFF)}) {
      Emf e;
      e.Add(kStretchDib, StretchRecord(bw, bh, bpp, {0, 0, 0, 0, 2, 2, 20, 20}));
      e.Add(kStretchDib, StretchRecord(bw, bh, bpp, {Min, Min, 0, 0, Max, Max, Max, Max}));
      e.Add(kStretchDib, StretchRecord(bw, bh, bpp, {Max, Max, Min, Min, Min, Min, Min, Min}));
      e.Add(kStretchDib, StretchRecord(bw, bh, bpp, {5, 5, Max, Max, 2, 2, Min + 1, 3}));
      // the same bitmap as a transparent copy: destination x, y, w, h, colour, xs, ys, then the
      // transform, the usage, the bitmap's offsets and sizes, ws, hs
      std::vector<DWORD> t = {0, 0, 10, 10, 0, 0, Max, Max, 0, Min, Min};
      for (int k = 0; k < 8; ++k) t.push_back(0);
      t.insert(t.end(), {108, 40, 148, 16, Max, Max});
      t.insert(t.end(), {40, static_cast<DWORD>(bw), static_cast<DWORD>(bh), 1u | (DWORD(bpp) << 16), BI_RGB, 16, 0, 0, 0, 0});
      t.insert(t.end(), {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0});
      e.Add(kTransparentBlt, t);
      EXPECT_TRUE(Replay(e.Bytes())) << bw << " x " << bh << " at " << bpp;
    }
  }
  // The record's 16 bytes of bits hold a bitmap only when its rows, each padded to 4 bytes, fit in
  // them; one that needs more is skipped, nothing drawn (its rows read unpadded would pass and read
  // past the record).
  struct Case {
    LONG bw, bh;
    WORD bpp;
  } cases[] = {{2, 2, 32}, {1, 16, 1}, {1, 4, 8}, {3, 1, 24}, {5, 1, 24}, {1, 5, 24}, {4, 2, 16}, {1, 5, 16}, {8, 4, 4}};
  for (const Case& c : cases) {
    const long long padded = (static_cast<long long>(c.bw) * c.bpp + 31) / 32 * 4 * c.bh;
    Emf e;
    e.Add(kStretchDib, StretchRecord(c.bw, c.bh, c.bpp, {0, 0, 0, 0, static_cast<DWORD>(c.bw), static_cast<DWORD>(c.bh),
                                                        20, 20}));
    const std::vector<BYTE> bytes = e.Bytes();
    HENHMETAFILE h = ::SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_TRUE(h);
    RgbCanvas canvas(40, 40);
    CRect all(0, 0, 40, 40);
    canvas.dc.PlayMetaFile(h, &all);
    ::DeleteEnhMetaFile(h);
    EXPECT_EQ(canvas.At(5, 5) != RGB(255, 255, 255), padded <= 16) << c.bw << " x " << c.bh << " at " << c.bpp;
  }
}

// The header's frame and device sizes decide the replay's scale: extreme ones neither divide by zero
// nor overflow the mapping.
TEST(HostileMetafile, ExtremeFramesAndDeviceSizesReplay) {
  const std::vector<LONG> v = {INT_MIN, INT_MAX, 0, 1, -1};
  for (LONG a : v)
    for (LONG b : v) {
      Emf e(RECT{a, a, b, b}, SIZE{b, a}, SIZE{a == 0 ? 1 : a, 1});
      e.Add(kRectangle, {0, 0, 10, 10});
      e.Add(kPolygon, {0, 0, 0, 0, 3, 0, 0, Max, 0, 0, Max});
      e.Add(kBitBlt, {0, 0, 0, 0, 1, 1, 5, 5, PATCOPY});
      e.Add(kStretchDib, StretchRecord(2, 2, 32, {0, 0, 0, 0, 2, 2, 20, 20}));
      EXPECT_TRUE(Replay(e.Bytes())) << a << " " << b;
    }
}

// Rectangle regions (the clip a record selects, a caller's) with edges at the ends of the range: their
// boxes and the clip box of a context they clip come back without overflow.
TEST(HostileMetafile, RegionsAtTheEndsOfTheRangeGiveTheirBoxes) {
  const LONG v[] = {INT_MIN, INT_MAX, 0, -1};
  for (LONG a : v)
    for (LONG b : v) {
      HRGN r = ::CreateRectRgn(a, a, b, b);
      ASSERT_NE(r, nullptr);
      RECT box{};
      ::GetRgnBox(r, &box);
      EXPECT_LE(box.left, box.right);
      RgbCanvas c(8, 8);
      c.dc.SelectClipRgn(CRgn::FromHandle(r));
      CRect clip;
      c.dc.GetClipBox(&clip);
      EXPECT_LE(clip.left, clip.right);
      ::DeleteObject(r);
    }
}

// Records of every kind the replay draws, with fields drawn from the ends of the range, small values
// and random words: a short sweep here, Q_TEST_BUDGET times longer by hand.
TEST(HostileMetafile, RandomRecordsSweep) {
  const char* budget = std::getenv("Q_TEST_BUDGET");
  const int runs = 300 * std::max(1, budget ? std::atoi(budget) : 1);
  std::mt19937 rng(164);
  const DWORD types[] = {kPolygon, kPolyline, kPolyPolyline, kPolyPolygon, kSetBrushOrg, kSetPixel, kMoveTo, kLineTo,
                         kCreatePen, kCreateBrush, 37, 40, kEllipse, kRectangle, kArc, kChord, kPie, kClip, kBitBlt,
                         kStretchDib, kFont, kText, kTransparentBlt, 18, 19, 20, 21, 22, 33, 34};
  auto word = [&]() -> DWORD {
    switch (rng() % 6) {
      case 0: return rng() % 2 ? Min : Max;
      case 1: return 0xFFFFFFFFu - rng() % 4;
      case 2: return rng() % 64;
      case 3: return static_cast<DWORD>(-static_cast<int>(rng() % 64));
      case 4: return 1u << (rng() % 32);
      default: return static_cast<DWORD>(rng());
    }
  };
  for (int run = 0; run < runs; ++run) {
    Emf e(RECT{0, 0, static_cast<LONG>(rng() % 3000), static_cast<LONG>(rng() % 3000)});
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) {
      const DWORD type = types[rng() % std::size(types)];
      std::vector<DWORD> w(rng() % 40);
      for (DWORD& x : w) x = word();
      if (type == kStretchDib && w.size() > 30) {
        // keep the bitmap's offsets inside the record now and then, so that its sizes are reached
        w[10] = 80, w[11] = 40, w[12] = 120, w[13] = static_cast<DWORD>(4 * w.size() + 8 - 120);
        w[18] = 40;
      }
      e.Add(type, w);
    }
    EXPECT_TRUE(Replay(e.Bytes(), 24));
  }
}

}  // namespace
