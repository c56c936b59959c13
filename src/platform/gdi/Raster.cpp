// Pixel access and span filling over bitmap memory: the index rasteriser of 8-bit DIBs and the same code
// for every other depth.
#include <algorithm>
#include <cmath>

#include "GdiInternal.h"
#include "Saturated.h"

namespace gdi {

// Gives a table index at 1, 4 and 8 bits and 0xRRGGBB at the other depths. Coordinates are not
// checked here, so the caller must have clipped them to the surface.
DWORD Surface::Get(int x, int y) const {
  const BYTE* row = bm->Row(y);
  switch (bpp) {
    // The leftmost pixel is the high bit of its byte: x = 10 reads byte 1 shifted right by 5.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    case 16: {
      WORD v = static_cast<WORD>(row[2 * x] | (row[2 * x + 1] << 8));
      DWORD r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      // Five bits widen to eight by repeating their top bits, so that 31 becomes 255 and 16
      // becomes 132.
      return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
    }
    case 24: return DWORD(row[3 * x]) | DWORD(row[3 * x + 1]) << 8 | DWORD(row[3 * x + 2]) << 16;
    default: {
      DWORD v;
      std::memcpy(&v, row + 4 * x, 4);
      return v & 0xFFFFFF;
    }
  }
}

// Takes the same kind of value as Get returns and likewise expects clipped coordinates. Below 8
// bits the neighbours in the byte are kept.
void Surface::Put(int x, int y, DWORD v) {
  BYTE* row = bm->Row(y);
  switch (bpp) {
    case 1: {
      BYTE m = BYTE(0x80 >> (x & 7));
      row[x >> 3] = BYTE((row[x >> 3] & ~m) | ((v & 1) ? m : 0));
      break;
    }
    case 4: {
      int sh = (x & 1) ? 0 : 4;
      row[x >> 1] = BYTE((row[x >> 1] & ~(0xF << sh)) | ((v & 0xF) << sh));
      break;
    }
    case 8: row[x] = BYTE(v); break;
    case 16: {
      // Keeps the top five bits of each channel, so a value widened by Get goes back unchanged:
      // 132 >> 3 is 16 again.
      WORD w = static_cast<WORD>(((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31));
      row[2 * x] = BYTE(w);
      row[2 * x + 1] = BYTE(w >> 8);
      break;
    }
    case 24:
      row[3 * x] = BYTE(v);
      row[3 * x + 1] = BYTE(v >> 8);
      row[3 * x + 2] = BYTE(v >> 16);
      break;
    default: {
      // The high byte comes from the bitmap, not the caller; Get strips it, so raster operations
      // work on colour bits alone.
      DWORD w = (v & 0xFFFFFF) | bm->alphaOr;
      std::memcpy(row + 4 * x, &w, 4);
    }
  }
}

COLORREF Surface::ToColorRef(DWORD v) const {
  if (Indexed()) {
    if (v < bm->colours.size()) return QuadToColorRef(bm->colours[v]);
    return 0;
  }
  return RgbToColorRef(v);
}

DWORD Surface::FromColorRef(COLORREF c) const {
  if (!Indexed()) {
    if ((c >> 24) == 0x10) return 0;  // an index on a true-colour surface
    return ColorRefToRgb(c & 0xFFFFFF);
  }
  // An explicit index skips the colour search and is only masked, not checked against the table's
  // size; ToColorRef answers 0 for one past the end.
  if ((c >> 24) == 0x10 || (c >> 24) == 0x01) return (c & 0xFFFF) & Mask();
  const auto& t = bm->colours;
  BYTE r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  // Nearest entry by squared distance. An exact match ends the search, the lowest index wins a
  // tie, and an empty table gives index 0.
  DWORD best = 0;
  long bestD = -1;
  for (size_t k = 0; k < t.size(); ++k) {
    long dr = long(t[k].rgbRed) - r, dg = long(t[k].rgbGreen) - g, db = long(t[k].rgbBlue) - b;
    long d = dr * dr + dg * dg + db * db;
    if (d == 0) return static_cast<DWORD>(k);
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = static_cast<DWORD>(k);
    }
  }
  return best;
}

// Combines pen P with destination D. The mask m drops the high bits that a complement sets, so the
// result still fits the surface's depth.
DWORD Rop2(int rop, DWORD P, DWORD D, DWORD m) {
  switch (rop) {
    case R2_BLACK: return 0;
    case R2_NOTMERGEPEN: return ~(P | D) & m;
    case R2_MASKNOTPEN: return (~P & D) & m;
    case R2_NOTCOPYPEN: return ~P & m;
    case R2_MASKPENNOT: return (P & ~D) & m;
    case R2_NOT: return ~D & m;
    case R2_XORPEN: return (P ^ D) & m;
    case R2_NOTMASKPEN: return ~(P & D) & m;
    case R2_MASKPEN: return P & D;
    case R2_NOTXORPEN: return ~(P ^ D) & m;
    case R2_NOP: return D;
    case R2_MERGENOTPEN: return (~P | D) & m;
    case R2_MERGEPENNOT: return (P | ~D) & m;
    case R2_MERGEPEN: return (P | D) & m;
    case R2_WHITE: return m;
    default: return P & m;
  }
}

// The third byte of rop is a truth table over P, S and D. Frequent codes are answered directly;
// the loop handles the rest. Complements are not masked here, so the result can have bits set
// above the surface's depth.
DWORD Rop3(DWORD rop, DWORD P, DWORD S, DWORD D) {
  BYTE code = BYTE(rop >> 16);
  switch (code) {
    case 0xCC: return S;
    case 0x88: return S & D;
    case 0xEE: return S | D;
    case 0x66: return S ^ D;
    case 0xF0: return P;
    case 0x5A: return P ^ D;
    case 0x55: return ~D;
    case 0x33: return ~S;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
    case 0xAA: return D;
    default: break;
  }
  DWORD r = 0;
  // Bit i of the code is the result where the bits of P, S and D spell i. Code 0xB8 has bits 3, 4,
  // 5 and 7 set: 4 and 5 give P where S is 0, 3 and 7 give D where S is 1.
  for (int i = 0; i < 8; ++i) {
    if (!(code & (1 << i))) continue;
    DWORD t = ((i & 4) ? P : ~P) & ((i & 2) ? S : ~S) & ((i & 1) ? D : ~D);
    r |= t;
  }
  return r;
}

// False means the pixel is to be left as it is, and v is then not set.
bool Fill::At(int x, int y, DWORD& v) const {
  switch (type) {
    case None: return false;
    case Solid: v = fg; return true;
    // The mask also wraps positions left of or above the origin: an offset of -1 selects column 7.
    case Pattern: v = pattern[(((y - orgY) & 7) << 3) | ((x - orgX) & 7)]; return true;
    case Hatch: {
      int px = (x - orgX) & 7, py = (y - orgY) & 7;
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = py == 7; break;
        case HS_VERTICAL: on = px == 7; break;
        case HS_FDIAGONAL: on = px == py; break;
        case HS_BDIAGONAL: on = px == 7 - py; break;
        case HS_CROSS: on = px == 7 || py == 7; break;
        default: on = px == py || px == 7 - py; break;
      }
      if (on) {
        v = fg;
        return true;
      }
      if (!opaque) return false;
      v = bg;
      return true;
    }
  }
  return false;
}

// A null region turns clipping off, while an empty one leaves it active with no rectangles, which
// hides everything.
void Clip::Set(const QRegion* r) {
  rects.clear();
  active = r != nullptr;
  if (r)
    for (const QRect& q : *r) rects.push_back(q);
}

namespace {
// Work counters for the calling thread; they only grow, so a caller measures by the difference
// between two readings.
thread_local long long t_steps = 0;
thread_local long long t_polygonRows = 0;
}  // namespace

void CountRasterStep() { ++t_steps; }

// Cuts to the bounding box of the clip, not its exact shape, so pixels inside the result may still
// be clipped.
QRect Raster::OnDevice(const QRect& box) const {
  QRect r = box.intersected(QRect(0, 0, s.w, s.h));
  if (clip && clip->active) {
    QRect bounds;
    for (const QRect& q : clip->rects) bounds |= q;
    r = r.intersected(bounds);
  }
  return r;
}

// Shortens a very long line to the part near the surface, so that walking it costs about the
// surface's size. False means that no part comes near; pSkipped receives the steps dropped before
// the new start.
bool Raster::CutToDevice(QPoint& a, QPoint& b, long long* pSkipped) const {
  if (pSkipped) *pSkipped = 0;
  // Widened before subtracting, since the difference of two int coordinates can overflow an int.
  const long long len = std::max(std::llabs(static_cast<long long>(b.x()) - a.x()), std::llabs(static_cast<long long>(b.y()) - a.y()));
  // a line of about the device's size is walked as it is, so that its pixels stay those of the whole line
  if (len <= 4LL * (s.w + s.h) + 64) return true;
  const double x0 = a.x(), y0 = a.y(), dx = double(b.x()) - a.x(), dy = double(b.y()) - a.y();
  double t0 = 0, t1 = 1;
  // Narrows the kept part t0..t1 of the line against one side. A negative p means the line enters
  // across that side and raises t0, a positive p means it leaves and lowers t1; at p = 0 it runs
  // parallel and only its position counts.
  auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    return t0 <= t1;
  };
  // The limits lie two pixels beyond the first and last pixel, so rounding a cut end does not take
  // visible pixels off the line.
  const double lo = -2, hx = s.w + 1, hy = s.h + 1;
  if (!edge(-dx, x0 - lo) || !edge(dx, hx - x0) || !edge(-dy, y0 - lo) || !edge(dy, hy - y0)) return false;
  // Steps are counted along the longer axis: a cut at t0 = 0.25 of a 40000-step line skips 10000.
  if (pSkipped) *pSkipped = SaturatedLongLong(t0 * static_cast<double>(len));
  a = QPoint(SaturatedRound(x0 + t0 * dx), SaturatedRound(y0 + t0 * dy));
  b = QPoint(SaturatedRound(x0 + t1 * dx), SaturatedRound(y0 + t1 * dy));
  return true;
}

// Each test counts as a step, including those that fail, so walking pixels off the surface shows
// in the counter.
bool Raster::Visible(int x, int y) const {
  CountRasterStep();
  if (x < 0 || y < 0 || x >= s.w || y >= s.h) return false;
  if (!clip || !clip->active) return true;
  for (const QRect& r : clip->rects)
    if (r.contains(x, y)) return true;
  return false;
}

void Raster::Pixel(int x, int y, DWORD v) {
  if (!Visible(x, y)) return;
  s.Put(x, y, rop2 == R2_COPYPEN ? v : Rop2(rop2, v, s.Get(x, y), s.Mask()));
}

// Fills x0 up to but not including x1. It counts one step however long the span is.
void Raster::Span(int y, int x0, int x1, const Fill& f) {
  CountRasterStep();
  if (y < 0 || y >= s.h || f.type == Fill::None) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, s.w);
  if (x0 >= x1) return;
  // The fast paths below bypass At and Put, so they must store the very bytes that Put would; a
  // change to Put's layout or alpha handling has to be repeated here.
  auto run = [&](int a, int b) {
    if (f.type == Fill::Solid && rop2 == R2_COPYPEN && s.bpp == 8) {
      std::memset(s.bm->Row(y) + a, static_cast<int>(f.fg & 0xFF), static_cast<size_t>(b - a));
      return;
    }
    // Page backgrounds and opaque text boxes: whole rows of one 32-bit value, as Put writes it.
    if (f.type == Fill::Solid && rop2 == R2_COPYPEN && s.bpp == 32) {
      const DWORD w = (f.fg & s.Mask() & 0xFFFFFF) | s.bm->alphaOr;
      BYTE* row = s.bm->Row(y);
      for (int x = a; x < b; ++x) std::memcpy(row + 4 * x, &w, 4);
      return;
    }
    if (f.type == Fill::Solid && rop2 == R2_COPYPEN && s.bpp == 24) {
      const DWORD v = f.fg & s.Mask();
      const BYTE c[3] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16)};
      BYTE* p = s.bm->Row(y) + 3 * a;
      for (int x = a; x < b; ++x, p += 3) p[0] = c[0], p[1] = c[1], p[2] = c[2];
      return;
    }
    // Patterns, hatches, other depths and operations that read the destination go pixel by pixel.
    DWORD m = s.Mask();
    for (int x = a; x < b; ++x) {
      DWORD v;
      if (!f.At(x, y, v)) continue;
      s.Put(x, y, rop2 == R2_COPYPEN ? (v & m) : Rop2(rop2, v, s.Get(x, y), m));
    }
  };
  if (!clip || !clip->active) {
    run(x0, x1);
    return;
  }
  // Region rectangles do not overlap, so an operation such as XOR touches a pixel once per span.
  // QRect's right() is inclusive, hence the + 1 for the exclusive end.
  for (const QRect& r : clip->rects) {
    if (y < r.top() || y > r.bottom()) continue;
    int a = std::max(x0, r.left()), b = std::min(x1, r.right() + 1);
    if (a < b) run(a, b);
  }
}

// Sweeps down the rows keeping a list of the edges that cross the current one, and reports each
// span with the rows y to yEnd (exclusive) over which it stays the same. Bands come in increasing
// y, the spans of one band one after another.
void FillPolygonBands(const std::vector<std::vector<QPointF>>& polys, bool winding,
                      const std::function<void(int y, int yEnd, int x0, int x1)>& band, int yLo, int yHi) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double ymin = 1e300, ymax = -1e300;
  for (const auto& p : polys) {
    size_t n = p.size();
    if (n < 3) continue;
    for (size_t k = 0; k < n; ++k) {
      QPointF a = p[k], b = p[(k + 1) % n];
      // Horizontal edges cross no row, and an infinite or NaN coordinate would spoil the limits
      // and the sort.
      if (!(a.y() != b.y()) || !std::isfinite(a.x() + a.y() + b.x() + b.y())) continue;
      // The direction is noted before the ends are swapped to run downwards, because the winding
      // rule needs it.
      int dir = a.y() < b.y() ? 1 : -1;
      if (dir < 0) std::swap(a, b);
      edges.push_back(Edge{a.x(), a.y(), b.x(), b.y(), dir});
      ymin = std::min(ymin, a.y());
      ymax = std::max(ymax, b.y());
    }
  }
  if (edges.empty()) return;
  // a pixel is inside when its top-left sample point lies inside (GDI fills exclude right and bottom)
  const int y0 = SaturatedLong(std::clamp(std::ceil(ymin), double(yLo), double(yHi)));
  // Rounding both limits up makes the rows half-open: a shape from y = 1.2 to 4.0 covers rows 2
  // and 3.
  const int y1 = SaturatedLong(std::clamp(std::ceil(ymax), double(yLo), double(yHi)));
  // The first row at or after a real coordinate, within the rows walked.
  const auto rowAt = [&](double v) { return SaturatedLong(std::clamp(std::ceil(v), double(y0), double(y1))); };
  // The pixel where an edge crosses a row.
  const auto pixel = [](const Edge& e, int y) {
    const double x = e.x0 + (double(y) - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
    return SaturatedLong(std::clamp(std::ceil(x), -1e9, 1e9));
  };
  // The first row after y where the edge crosses another pixel than at y (yEnd when none before it):
  // found from the row where it reaches the pixel's side, then made exact with the per-row formula.
  const auto nextPixel = [&](const Edge& e, int y, int yEnd) {
    const double dx = e.x1 - e.x0;
    const int c = pixel(e, y);
    // A vertical edge never changes pixel, and one already at the clamp in its direction of travel
    // stays there.
    if (dx == 0 || (dx > 0 && c >= 1000000000) || (dx < 0 && c <= -1000000000)) return yEnd;
    // Pixel c holds crossings above c - 1 and up to c, so a rightward edge leaves it past c and a
    // leftward one on reaching c - 1. From (0,0) to (10,40) at row 1, c is 1 and t is 4, so row 5
    // is the first in pixel 2.
    const double t = e.y0 + ((dx > 0 ? c : c - 1.0) - e.x0) * (e.y1 - e.y0) / dx;
    const double est = dx > 0 ? std::floor(t) + 1 : std::ceil(t);
    int r = SaturatedLong(std::clamp(est, double(y) + 1, double(yEnd)));
    while (r > y + 1 && pixel(e, r - 1) != c) --r;
    while (r < yEnd && pixel(e, r) == c) ++r;
    return r;
  };
  // edges by their first row, and the ones crossing the current row: a row costs the edges it crosses,
  // not all of them; rows where no edge starts, ends or crosses into another pixel repeat the spans
  // above them, so a band of them is walked once
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  size_t next = 0;
  std::vector<const Edge*> active;
  std::vector<std::pair<double, int>> xs;
  for (int y = y0; y < y1;) {
    ++t_polygonRows;
    const double sy = y;
    for (; next < edges.size() && edges[next].y0 <= sy; ++next) active.push_back(&edges[next]);
    // An edge is dropped on the row where it ends, while one starting there is already in: a
    // vertex shared by two downward edges counts once.
    active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge* e) { return sy >= e->y1; }), active.end());
    // The band ends at the nearest event: an edge starting, an edge ending or a crossing moving to
    // another pixel.
    int yEnd = next < edges.size() ? rowAt(edges[next].y0) : y1;
    for (const Edge* e : active) yEnd = std::min(yEnd, rowAt(e->y1));
    // At least one row is taken each time, or the loop could stand still.
    yEnd = std::max(yEnd, y + 1);
    for (const Edge* e : active) yEnd = nextPixel(*e, y, yEnd);
    xs.clear();
    for (const Edge* e : active) {
      double x = e->x0 + (sy - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0);
      xs.emplace_back(x, e->dir);
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    // Each gap between neighbouring crossings is judged by the count so far. Two nested outlines
    // in the same direction give 1, 2, 1: winding fills all three gaps, even-odd only the outer
    // two.
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
      wind += winding ? xs[k].second : 1;
      bool inside = winding ? wind != 0 : (wind & 1);
      if (!inside) continue;
      // Both ends round up, so crossings at 2.3 and 5.0 fill pixels 3 and 4, and shapes sharing an
      // edge neither overlap nor leave a gap.
      double fa = std::clamp(std::ceil(xs[k].first), -1e9, 1e9), fb = std::clamp(std::ceil(xs[k + 1].first), -1e9, 1e9);
      int a = SaturatedLong(fa), b = SaturatedLong(fb);
      if (a < b) band(y, yEnd, a, b);
    }
    y = yEnd;
  }
}

// Gives the spans row by row for callers that cannot use bands. A band's spans are collected
// first, because each row needs all of them before the next row begins.
void FillPolygons(const std::vector<std::vector<QPointF>>& polys, bool winding,
                  const std::function<void(int y, int x0, int x1)>& span, int yLo, int yHi) {
  // each band's spans again for each of its rows, in the order of the rows
  std::vector<std::pair<int, int>> spans;
  int top = 0, end = 0;
  auto flush = [&] {
    for (int y = top; y < end; ++y)
      for (const auto& [a, b] : spans) span(y, a, b);
    spans.clear();
  };
  FillPolygonBands(
      polys, winding,
      [&](int y, int yEnd, int a, int b) {
        // A new y means the previous band is complete. The empty test lets the first band set its
        // rows even when it starts at 0, the initial top.
        if (y != top || spans.empty()) {
          flush();
          top = y;
          end = yEnd;
        }
        spans.emplace_back(a, b);
      },
      yLo, yHi);
  // No later band arrives to push out the last one.
  flush();
}

}  // namespace gdi

long long QGdiRasterSteps() { return gdi::t_steps; }
long long QGdiPolygonRows() { return gdi::t_polygonRows; }
