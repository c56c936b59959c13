// CDC shape primitives: lines, rectangles, ellipses, polygons, arcs, fills and pixels, drawn by our own
// rasteriser so that every depth (8-bit DIBs by colour-table index) follows GDI's pixel rules.
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "DC.h"
#include "DCPaint.h"
#include "DCPrint.h"
#include "Saturated.h"

using namespace gdi;

namespace gdi {

// Turns a COLORREF into the value stored in this surface's pixels. The high byte selects the form:
// 0x01 marks a palette index, 0x02 a palette-relative RGB. On a surface without a colour table,
// 0x01000003 reads entry 3 of the selected palette; with no palette, or an index past its end, the
// result is 0.
DWORD PixelOf(DCData& d, const Surface& s, COLORREF c) {
  if (!s.Indexed() && (c >> 24) == 0x01) {
    auto* p = static_cast<PaletteData*>(d.st.palette.o.get());
    DWORD i = c & 0xFFFF;
    if (p && i < p->entries.size()) {
      const auto& e = p->entries[i];
      return ColorRefToRgb(RGB(e.peRed, e.peGreen, e.peBlue));
    }
    return 0;
  }
  if (!s.Indexed()) return ColorRefToRgb(c & 0xFFFFFF);
  // On an indexed surface the 0x02 flag is stripped, but a 0x01 value is passed on whole, so
  // FromColorRef still sees that it is an index and not a colour.
  return s.FromColorRef((c >> 24) == 0x02 ? (c & 0xFFFFFF) : c);
}

// Resolves a brush once into pixel values for one surface, so the span loops do no colour
// conversion. A missing or BS_NULL brush returns the Fill as constructed. The result depends on
// the surface's depth and on the context's text and background colours, so it has to be built
// again when one of them changes.
Fill BrushFill(DCData& d, const Surface& s, const BrushData* b) {
  Fill f;
  if (!b || b->style == BS_NULL) return f;
  f.orgX = d.st.brushOrg.x();
  f.orgY = d.st.brushOrg.y();
  if (b->style == BS_SOLID) {
    f.type = Fill::Solid;
    f.fg = PixelOf(d, s, b->color);
  } else if (b->style == BS_HATCHED) {
    f.type = Fill::Hatch;
    f.hatch = b->hatch;
    f.fg = PixelOf(d, s, b->color);
    f.bg = PixelOf(d, s, d.st.bk);
    // The gaps between hatch lines are painted only in OPAQUE mode; otherwise what lies under them
    // stays.
    f.opaque = d.st.bkMode == OPAQUE;
  } else if (b->pattern) {
    // The pattern is sampled into a fixed 8 by 8 cell with wrapping coordinates: a 4 by 4 bitmap
    // appears twice each way, while a 16 by 16 one contributes only its top left quarter.
    f.type = Fill::Pattern;
    Surface p(b->pattern.get());
    // A one-bit bitmap that is not a DIB has no colours of its own: set bits take the context's
    // background colour and clear bits its text colour. A one-bit DIB goes through its own
    // colours.
    bool mono = p.bpp == 1 && !b->pattern->dib;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        DWORD v = p.Get(x % p.w, y % p.h);
        COLORREF c = mono ? (v ? d.st.bk : d.st.text) : p.ToColorRef(v);
        // Between two indexed surfaces of the same depth the raw index is copied, so a
        // colour-table entry is kept exactly instead of being matched again by colour. A
        // monochrome pattern must not take this route, as its bits stand for the context's
        // colours.
        f.pattern[y * 8 + x] = (s.Indexed() && p.Indexed() && !mono && s.bpp == p.bpp) ? v : PixelOf(d, s, c);
      }
  }
  return f;
}

// Gives the half-open range of device rows that can show anything, so region calls need not expand
// rows beyond the page or bitmap. With no bitmap to measure, it falls back to 1048576 rows either
// side of zero.
std::pair<int, int> ShownRows(DCData& d) {
  if (d.type == DCData::Printer) return {0, d.pageHeight};
  if (d.type == DCData::Memory || d.type == DCData::Screen)
    if (BitmapData* b = d.Bitmap()) return {0, b->h};
  return {-(1 << 20), 1 << 20};
}

// Builds the drawing target from the context's present state. Printer and metafile contexts get a
// null surface, so callers test r.s.bm before drawing. The clip is borrowed by pointer from the
// context, so a Raster is made afresh for each operation and must not outlive the context.
Raster MakeRaster(DCData& d) {
  Raster r;
  r.s = Surface(d.type == DCData::Memory || d.type == DCData::Screen ? d.Bitmap() : nullptr);
  r.clip = &d.ClipList();
  r.rop2 = d.st.rop2;
  return r;
}

static const PenData* CurPen(DCData& d) { return static_cast<const PenData*>(d.st.pen.o.get()); }
static const BrushData* CurBrush(DCData& d) { return static_cast<const BrushData*>(d.st.brush.o.get()); }

// Pen width in device pixels, at least 1. PS_COSMETIC is zero, so a plain pen matches that mask
// too; the ext test makes only extended cosmetic pens stay at one pixel. Other widths follow the
// horizontal scale: 3 at scale 2 gives 6, and 3 at scale 0.1 rounds to 0 and is raised to 1.
static int PenWidth(DCData& d, const PenData* p) {
  if (!p || p->width <= 1) return 1;
  if ((p->style & PS_TYPE_MASK) == PS_COSMETIC && p->ext) return 1;
  return std::max(1, SaturatedRound(p->width * std::fabs(d.ScaleX())));
}

// Run lengths in pixels, drawn and skipped by turns, starting with a drawn run. The lists need an
// even number of entries so that the pattern repeats cleanly. An empty list means a solid line,
// which also covers PS_INSIDEFRAME.
static std::vector<int> StylePattern(UINT style) {
  switch (style & PS_STYLE_MASK) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    default: return {};
  }
}

// Bresenham from a to b; the last pixel is left out (GDI's LineTo)
struct ThinPen {
  DWORD fg = 0, bg = 0;
  bool opaque = false;
  std::vector<int> pattern;
  long long pos = 0;  // running position in the style pattern, kept below its length
  int Total() const {
    int total = 0;
    for (int v : pattern) total += v;
    return total;
  }
  // Moves the phase on by n pixels that were cut away. Taking n modulo the length first keeps the
  // sum small: with a dash pattern of 24, position 20 and n = 100, it adds 4 and wraps to 0.
  void Skip(long long n) {
    if (!pattern.empty()) pos = (pos + n % Total()) % Total();
  }
  // Answers for the current pixel and then steps on by one, so it must be called exactly once for
  // each pixel walked, gaps included. With {18, 6} at position 20, the first run takes off 18, the
  // remaining 2 falls in the second run, and the pixel is a gap.
  bool On() {
    if (pattern.empty()) return true;
    const int total = Total();
    int p = static_cast<int>(pos);
    pos = (pos + 1) % total;
    for (size_t k = 0; k < pattern.size(); ++k) {
      if (p < pattern[k]) return (k % 2) == 0;
      p -= pattern[k];
    }
    return true;
  }
};

// a line reaching far outside the surface is cut to it first (hostile or huge coordinates), keeping
// the style pattern's phase; a line cut at its end draws its last pixel (it is not the line's own)
static bool CutLine(const Raster& r, QPoint& a, QPoint& b, ThinPen& pen, bool& last) {
  // CutToDevice changes a and b in place, so the true end is kept to tell afterwards whether that
  // end was cut.
  const QPoint end = b;
  long long skipped = 0;
  if (!r.CutToDevice(a, b, &skipped)) return false;
  pen.Skip(skipped);
  if (b != end) last = true;
  return true;
}

static void ThinLine(Raster& r, QPoint a, QPoint b, ThinPen& pen, bool last) {
  if (!CutLine(r, a, b, pen, last)) return;
  int x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
  // dy is held negative so that a single error term steers both axes and every slope. From (0,0)
  // to (3,1), dx = 3, dy = -1 and err starts at 2; the pixels drawn are (0,0), (1,0) and (2,1),
  // with (3,1) left to the next segment.
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    bool end = x0 == x1 && y0 == y1;
    // Tested before drawing, so a segment of zero length draws nothing unless its last pixel is
    // wanted. Leaving the end out lets joined segments touch their shared pixel once, which
    // matters for an XOR or inverting mode.
    if (end && !last) break;
    if (pen.On()) r.Pixel(x0, y0, pen.fg);
    else if (pen.opaque) r.Pixel(x0, y0, pen.bg);
    if (end) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

static QPoint Round(const QPointF& p) {
  return QPoint(SaturatedRound(p.x()), SaturatedRound(p.y()));
}

static void FillPathSpans(Raster& r, const QPainterPath& path, const Fill& f) {
  std::vector<std::vector<QPointF>> polys;
  for (const QPolygonF& poly : path.toFillPolygons()) polys.emplace_back(poly.begin(), poly.end());
  // Filled by the winding rule, and only rows 0 to the surface height are requested, so a stroke
  // reaching far above or below costs no extra rows.
  FillPolygons(polys, true, [&](int y, int x0, int x1) { r.Span(y, x0, x1, f); }, 0, r.s.h);
}

// Strokes by building the pen's outline as a path and filling it. The caller guarantees at least
// one point, as pts[0] is read unchecked.
static void WideStroke(DCData& d, Raster& r, const std::vector<QPointF>& pts, bool closed, const PenData* p, int w,
                       DWORD colour) {
  QPainterPath path;
  path.moveTo(pts[0]);
  for (size_t k = 1; k < pts.size(); ++k) path.lineTo(pts[k]);
  if (closed) path.closeSubpath();
  QPainterPathStroker st;
  st.setWidth(w);
  UINT cap = p->style & PS_ENDCAP_MASK, join = p->style & PS_JOIN_MASK;
  // Flat and square caps are picked out by name and anything else becomes round; the joins below
  // work the same way. Plain pens carry neither flag, so they get round ends and corners.
  st.setCapStyle(cap == PS_ENDCAP_FLAT ? Qt::FlatCap : cap == PS_ENDCAP_SQUARE ? Qt::SquareCap : Qt::RoundCap);
  st.setJoinStyle(join == PS_JOIN_MITER ? Qt::MiterJoin : join == PS_JOIN_BEVEL ? Qt::BevelJoin : Qt::RoundJoin);
  Fill f;
  f.type = Fill::Solid;
  f.fg = colour;
  (void)d;
  // simplified() merges the places where the outline crosses itself, so the fill works on one
  // shape without overlaps.
  FillPathSpans(r, st.createStroke(path).simplified(), f);
}

// Returns false when no path is being recorded, which tells the caller to draw instead. path and
// pathClosed are parallel lists, so every place that adds a figure must add to both.
static bool PathAdd(DCData& d, const std::vector<QPointF>& pts, bool closed) {
  if (!d.inPath) return false;
  d.path.push_back(pts);
  d.pathClosed.push_back(closed);
  return true;
}

// The common end of all outline drawing. The points are already in device units. It picks the
// target in order: metafile recorder, printer, then bitmap. Fewer than two points draw nothing, so
// callers need not check.
void StrokeDevice(DCData& d, const std::vector<QPointF>& pts, bool closed) {
  if (pts.size() < 2) return;
  if (d.recorder) {
    std::vector<QPointF> v = pts;
    // The record is made without a closed flag, so a closed figure repeats its first point at the
    // end.
    if (closed) v.push_back(pts.front());
    RecordDevicePolys(d, {v}, false);
    return;
  }
  if (d.type == DCData::Printer) {
    PrinterStroke(d, pts, closed);
    return;
  }
  const PenData* p = CurPen(d);
  if (!p || p->Style() == PS_NULL) return;
  Raster r = MakeRaster(d);
  if (!r.s.bm) return;
  DWORD colour = PixelOf(d, r.s, p->color);
  int w = PenWidth(d, p);
  if (w > 1) {  // a styled pen wider than one pixel draws solid
    WideStroke(d, r, pts, closed, p, w, colour);
    return;
  }
  ThinPen tp;
  tp.fg = colour;
  tp.bg = PixelOf(d, r.s, d.st.bk);
  tp.opaque = d.st.bkMode == OPAQUE;
  tp.pattern = StylePattern(p->style);
  // One ThinPen serves all segments, so a dash pattern runs on round the corners instead of
  // starting again at each. Every segment omits its last pixel: in a closed figure the next one
  // supplies it, while an open line ends just short of its final point.
  for (size_t k = 0; k + 1 < pts.size(); ++k) ThinLine(r, Round(pts[k]), Round(pts[k + 1]), tp, false);
  if (closed) ThinLine(r, Round(pts.back()), Round(pts.front()), tp, false);
}

// Paints a set of closed figures as one shape, so the fill rule acts across all of them together.
// The brush goes first and the pen second, so that the outline lies on top of the fill.
void PaintPolygons(DCData& d, const std::vector<std::vector<QPointF>>& polys, bool winding, bool stroke, bool fill) {
  if (d.recorder) {
    // Only one kind of record is written: when a fill is asked for, the figures go out as filled
    // polygons, and outlines are recorded only for a call without a fill.
    if (fill) RecordDevicePolys(d, polys, true);
    else if (stroke)
      for (const auto& p : polys) StrokeDevice(d, p, true);
    return;
  }
  if (d.type == DCData::Printer) {
    PrinterPolygons(d, polys, winding, stroke, fill);
    return;
  }
  Raster r = MakeRaster(d);
  if (!r.s.bm) return;
  if (fill) {
    Fill f = BrushFill(d, r.s, CurBrush(d));
    if (f.type != Fill::None)
      FillPolygons(polys, winding, [&](int y, int x0, int x1) { r.Span(y, x0, x1, f); }, 0, r.s.h);
  }
  if (stroke)
    for (const auto& p : polys) StrokeDevice(d, p, true);
}

// The drawing mode comes from the caller and replaces the context's own: FillRect copies,
// InvertRect uses R2_NOT, and PaintRgn passes on the selected mode.
void FillDeviceRegion(DCData& d, const QRegion& rgn, const Fill& f, int rop2) {
  Raster r = MakeRaster(d);
  if (!r.s.bm) return;
  r.rop2 = rop2;
  // The region is cut to the device before its rows are walked, so a huge region costs only its
  // visible part. QRect's right and bottom are inclusive while Span takes an exclusive end, hence
  // the + 1 below.
  for (const QRect& q : rgn.intersected(r.OnDevice(rgn.boundingRect())))
    for (int y = q.top(); y <= q.bottom(); ++y) r.Span(y, q.left(), q.right() + 1, f);
}

}  // namespace gdi

// ---- lines ----

static std::vector<QPointF> MapPts(DCData& d, const POINT* p, int n) {
  std::vector<QPointF> v;
  // A negative count is raised to zero before the cast, as it would otherwise become an enormous
  // size_t. The loop then adds nothing and the result is empty.
  v.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int k = 0; k < n; ++k) v.push_back(QPointF(d.Map(p[k].x, p[k].y)));
  return v;
}

CPoint CDC::GetCurrentPosition() const {
  auto d = GetDC_(m_hDC);
  return d ? CPoint(d->st.cur.x(), d->st.cur.y()) : CPoint();
}

CPoint CDC::MoveTo(int x, int y) {
  auto d = GetDC_(m_hDC);
  if (!d) return CPoint();
  CPoint old(d->st.cur.x(), d->st.cur.y());
  // The position is kept in logical units and mapped only when a line is drawn, so a change of
  // mapping in between also moves the point where the next line starts.
  d->st.cur = QPoint(x, y);
  if (d->recorder) RecordSimple(*d, 27 /*EMR_MOVETOEX*/, {x, y});
  // In a path, a move opens a new figure holding just this point, which the following LineTo calls
  // extend.
  if (d->inPath) d->path.push_back({QPointF(d->Map(x, y))}), d->pathClosed.push_back(false);
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  QPoint from = d->st.cur;
  d->st.cur = QPoint(x, y);
  if (d->recorder) {
    RecordSimple(*d, 54 /*EMR_LINETO*/, {x, y});
    return TRUE;
  }
  if (d->inPath) {
    // A path that begins with LineTo has no figure yet, so one is started at the old position.
    // That is why the old position is saved before being overwritten.
    if (d->path.empty()) d->path.push_back({QPointF(d->Map(from.x(), from.y()))}), d->pathClosed.push_back(false);
    d->path.back().push_back(QPointF(d->Map(x, y)));
    return TRUE;
  }
  StrokeDevice(*d, {QPointF(d->Map(from.x(), from.y())), QPointF(d->Map(x, y))}, false);
  return TRUE;
}

// The current position is neither used nor moved. The recorder is given the caller's logical
// points; the path and the bitmap are given mapped ones.
BOOL CDC::Polyline(const POINT* p, int n) {
  auto d = GetDC_(m_hDC);
  if (!d || !p || n < 2) return FALSE;
  if (d->recorder) return RecordPoly(*d, 4 /*EMR_POLYLINE*/, p, n);
  std::vector<QPointF> v = MapPts(*d, p, n);
  if (PathAdd(*d, v, false)) return TRUE;
  StrokeDevice(*d, v, false);
  return TRUE;
}

BOOL CDC::PolylineTo(const POINT* p, int n) {
  auto d = GetDC_(m_hDC);
  if (!d || !p || n < 1) return FALSE;
  // The current position becomes the first vertex, so a single given point is enough for a line.
  // The position then moves to the last given point even if Polyline reports failure.
  std::vector<POINT> all{POINT{d->st.cur.x(), d->st.cur.y()}};
  all.insert(all.end(), p, p + n);
  BOOL ok = Polyline(all.data(), static_cast<int>(all.size()));
  d->st.cur = QPoint(p[n - 1].x, p[n - 1].y);
  return ok;
}

BOOL CDC::PolyPolyline(const POINT* p, const DWORD* counts, int n) {
  if (!p || !counts) return FALSE;
  for (int k = 0; k < n; ++k) {
    // Runs too short to draw are skipped, but the pointer still passes over them. With counts {3,
    // 1, 2}, points 0 to 2 and 4 to 5 are drawn and point 3 is dropped.
    if (counts[k] >= 2) Polyline(p, static_cast<int>(counts[k]));
    p += counts[k];
  }
  return TRUE;
}

// Turns curves into a list of rounded points. Subpaths are run together without a break, so this
// suits a path made of a single curve chain.
static std::vector<POINT> Flatten(const QPainterPath& path) {
  std::vector<POINT> v;
  for (const QPolygonF& poly : path.toSubpathPolygons())
    for (const QPointF& q : poly)
      v.push_back(POINT{SaturatedRound(q.x()), SaturatedRound(q.y())});
  return v;
}

BOOL CDC::PolyBezier(const POINT* p, int n) {
  // A chain needs one start point plus three for each curve: 4, 7, 10 and so on. With 7 points,
  // the loop reads 1 to 3 and then 4 to 6.
  if (!p || n < 4 || (n - 1) % 3) return FALSE;
  QPainterPath path(QPointF(p[0].x, p[0].y));
  for (int k = 1; k + 2 < n; k += 3)
    path.cubicTo(QPointF(p[k].x, p[k].y), QPointF(p[k + 1].x, p[k + 1].y), QPointF(p[k + 2].x, p[k + 2].y));
  std::vector<POINT> v = Flatten(path);
  // The curve was flattened in logical units and Polyline does the mapping, recording or path
  // work, so a metafile receives a polyline.
  return Polyline(v.data(), static_cast<int>(v.size()));
}

BOOL CDC::PolyBezierTo(const POINT* p, int n) {
  auto d = GetDC_(m_hDC);
  if (!d || !p || n < 3 || n % 3) return FALSE;
  std::vector<POINT> all{POINT{d->st.cur.x(), d->st.cur.y()}};
  all.insert(all.end(), p, p + n);
  // The old position has already been copied into the list, so moving it before drawing does not
  // affect the curve.
  d->st.cur = QPoint(p[n - 1].x, p[n - 1].y);
  return PolyBezier(all.data(), static_cast<int>(all.size()));
}

// ---- rectangles and ellipses ----

static QRect NormRect(DCData& d, int x1, int y1, int x2, int y2) {
  // A negative scale or swapped arguments can put either corner first, so the mapped corners are
  // sorted. With corners (10,20) and (50,40) at scale 1, the width is 40 and right() is 49, the
  // last pixel inside.
  QPoint a = d.Map(x1, y1), b = d.Map(x2, y2);
  int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x()), t = std::min(a.y(), b.y()),
      bo = std::max(a.y(), b.y());
  return QRect(l, t, r - l, bo - t);  // right and bottom excluded
}

static std::vector<QPointF> RectPoly(int l, int t, int r, int b) {
  return {QPointF(l, t), QPointF(r, t), QPointF(r, b), QPointF(l, b)};
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  if (d->recorder) return RecordRect(*d, 43 /*EMR_RECTANGLE*/, RECT{x1, y1, x2, y2});
  QRect q = NormRect(*d, x1, y1, x2, y2);
  int l = q.left(), t = q.top(), r = l + q.width(), b = t + q.height();
  // The outline runs through the last pixels inside the box, hence the - 1. For a box from 10 to
  // 50 its vertical sides lie at 10 and 49.
  if (PathAdd(*d, RectPoly(l, t, r - 1, b - 1), true)) return TRUE;
  if (d->type == DCData::Printer) {
    PaintPolygons(*d, {RectPoly(l, t, r - 1, b - 1)}, false, true, true);
    return TRUE;
  }
  Raster ras = MakeRaster(*d);
  if (!ras.s.bm) return TRUE;
  const PenData* p = CurPen(*d);
  bool nullPen = !p || p->Style() == PS_NULL;
  Fill f = BrushFill(*d, ras.s, CurBrush(*d));
  if (nullPen) {  // without a pen the area is one pixel smaller each way
    for (int y = std::max(t, 0); y < std::min(b - 1, ras.s.h); ++y) ras.Span(y, l, r - 1, f);
    return TRUE;
  }
  int w = PenWidth(*d, p);
  // An inside-frame pen is centred on a line moved inwards by half its width, so a pen of 5 moves
  // it by 2 and the stroke stays within the box.
  int in = (p->Style() == PS_INSIDEFRAME && w > 1) ? w / 2 : 0;
  // The brush covers only what lies within a one-pixel outline; a wider pen is drawn later, over
  // the fill. Clamping the rows to the surface keeps a huge rectangle cheap.
  for (int y = std::max(t + 1, 0); y < std::min(b - 1, ras.s.h); ++y) ras.Span(y, l + 1, r - 1, f);
  if (r - l <= 0 || b - t <= 0) return TRUE;
  StrokeDevice(*d, RectPoly(l + in, t + in, r - 1 - in, b - 1 - in), true);
  return TRUE;
}

// There is no separate recorder branch, because PaintPolygons records the flattened outline
// itself. x3 and y3 are the full width and height of the corner ellipse, so they are halved into
// radii, and their sign is dropped in case an axis is mirrored.
BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  QRect q = NormRect(*d, x1, y1, x2, y2);
  QSizeF c(std::fabs(x3 * d->ScaleX()), std::fabs(y3 * d->ScaleY()));
  QPainterPath path;
  path.addRoundedRect(QRectF(q.left(), q.top(), q.width() - 1, q.height() - 1), c.width() / 2, c.height() / 2);
  std::vector<std::vector<QPointF>> polys;
  for (const QPolygonF& poly : path.toSubpathPolygons()) polys.emplace_back(poly.begin(), poly.end());
  if (d->inPath) {
    for (auto& p : polys) PathAdd(*d, p, true);
    return TRUE;
  }
  PaintPolygons(*d, polys, false, true, true);
  return TRUE;
}

// rows of an ellipse inside the box [l, r) x [t, b): inclusive spans per row
static void EllipseRows(int l, int t, int r, int b, std::vector<std::pair<int, int>>& rows) {
  rows.clear();
  double cx = (l + r - 1) / 2.0, cy = (t + b - 1) / 2.0;
  double a = (r - l) / 2.0, bb = (b - t) / 2.0;
  // Each row is measured at its pixel centres, and the 1e-9 pulls in a centre lying exactly on the
  // curve. A 4 by 4 box at the origin has cx = cy = 1.5 and radii of 2, giving the rows 1-2, 0-3,
  // 0-3 and 1-2.
  for (int y = t; y < b; ++y) {
    double dy = (y - cy) / bb;
    double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    int xl = SaturatedLong(std::ceil(cx - half + 1e-9)), xr = SaturatedLong(std::floor(cx + half - 1e-9));
    // A row too thin to contain a pixel centre falls back to the middle column, which is then
    // limited to the box.
    if (xl > xr) xl = xr = SaturatedRound(cx);
    rows.emplace_back(std::max(xl, l), std::min(xr, r - 1));
  }
}

static QPainterPath EllipsePath(const QRect& q) {
  QPainterPath path;
  path.addEllipse(QRectF(q.left(), q.top(), q.width() - 1, q.height() - 1));
  return path;
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  if (d->recorder) return RecordRect(*d, 42 /*EMR_ELLIPSE*/, RECT{x1, y1, x2, y2});
  QRect q = NormRect(*d, x1, y1, x2, y2);
  // An empty box ends here with success, before EllipseRows would divide by its half height.
  if (q.width() <= 0 || q.height() <= 0) return TRUE;
  if (d->inPath) {
    for (const QPolygonF& poly : EllipsePath(q).toSubpathPolygons())
      PathAdd(*d, std::vector<QPointF>(poly.begin(), poly.end()), true);
    return TRUE;
  }
  if (d->type == DCData::Printer) {
    std::vector<std::vector<QPointF>> polys;
    for (const QPolygonF& poly : EllipsePath(q).toSubpathPolygons()) polys.emplace_back(poly.begin(), poly.end());
    PaintPolygons(*d, polys, false, true, true);
    return TRUE;
  }
  Raster ras = MakeRaster(*d);
  if (!ras.s.bm) return TRUE;
  // EllipseRows stores an entry for every row of the box, on the surface or not, so a box far
  // larger than the surface goes through polygons instead. For a surface of 100 by 50 the limit is
  // 4 * 150 + 64 = 664 pixels either way.
  if (q.height() > 4 * (ras.s.h + ras.s.w) + 64 || q.width() > 4 * (ras.s.h + ras.s.w) + 64) {
    std::vector<std::vector<QPointF>> polys;
    for (const QPolygonF& poly : EllipsePath(q).toSubpathPolygons()) polys.emplace_back(poly.begin(), poly.end());
    PaintPolygons(*d, polys, false, true, true);
    return TRUE;
  }
  const PenData* p = CurPen(*d);
  bool nullPen = !p || p->Style() == PS_NULL;
  int w = nullPen ? 0 : PenWidth(*d, p);
  int l = q.left(), t = q.top(), r = l + q.width(), b = t + q.height();
  if (nullPen) {
    --r;
    --b;
  }
  std::vector<std::pair<int, int>> rows;
  EllipseRows(l, t, r, b, rows);
  Fill f = BrushFill(*d, ras.s, CurBrush(*d));
  int n = static_cast<int>(rows.size());
  // only the rows on the device are walked
  const int kBeg = std::clamp(-t, 0, n), kEnd = std::clamp(ras.s.h - t, kBeg, n);
  // Covers both no pen (w = 0) and a wide pen: the whole rows are filled first, and a wide pen is
  // then stroked over their edge.
  if (w != 1) {
    for (int k = kBeg; k < kEnd; ++k) ras.Span(t + k, rows[k].first, rows[k].second + 1, f);
    if (w > 1) {
      QPainterPath path = EllipsePath(q);
      std::vector<QPointF> pts;
      for (const QPolygonF& poly : path.toSubpathPolygons()) pts.assign(poly.begin(), poly.end());
      StrokeDevice(*d, pts, true);
    }
    return TRUE;
  }
  // one-pixel outline: each row's ends, stretched to meet the neighbouring rows; the brush inside
  Fill pen;
  pen.type = Fill::Solid;
  pen.fg = PixelOf(*d, ras.s, p->color);
  for (int k = kBeg; k < kEnd; ++k) {
    int xl = rows[k].first, xr = rows[k].second;
    int nl = xl, nr = xr;
    // The first and last rows are all outline. They are also handled apart because the code below
    // reads the rows on both sides.
    if (k == 0 || k == n - 1) {
      ras.Span(t + k, xl, xr + 1, pen);
      continue;
    }
    nl = std::min(rows[k - 1].first, rows[k + 1].first);
    nr = std::max(rows[k - 1].second, rows[k + 1].second);
    int le = std::max(xl, nl - 1), re = std::min(xr, nr + 1);
    ras.Span(t + k, xl, le + 1, pen);
    // Starting no earlier than le + 1 keeps the two ends from overlapping in a narrow row, so no
    // pixel is drawn twice by the pen. The brush then gets whatever is left between them.
    ras.Span(t + k, std::max(re, le + 1), xr + 1, pen);
    if (le + 1 < re) ras.Span(t + k, le + 1, re, f);
  }
  return TRUE;
}

// ---- arcs ----

static QPainterPath ArcPath(DCData& d, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int kind) {
  // Builds the outline for all three shapes: kind 0 is an open arc, 1 a chord and 2 a pie.
  QRect q = NormRect(d, x1, y1, x2, y2);
  QRectF box(q.left(), q.top(), q.width() - 1, q.height() - 1);
  QPointF c = box.center();
  QPointF s = QPointF(d.Map(x3, y3)), e = QPointF(d.Map(x4, y4));
  // device y grows downwards: angles measured counter-clockwise on screen
  double a0 = std::atan2(-(s.y() - c.y()) * box.width(), (s.x() - c.x()) * box.height()) * 180 / M_PI;
  // The points only give directions from the centre. Scaling by the box's sides turns a direction
  // into the ellipse's own angle: in a box 200 wide and 100 high, a ray going up and right at 45
  // degrees gives atan2(200, 100), about 63 degrees.
  double a1 = std::atan2(-(e.y() - c.y()) * box.width(), (e.x() - c.x()) * box.height()) * 180 / M_PI;
  bool ccw = d.st.arcDir == AD_COUNTERCLOCKWISE;
  if (d.ScaleY() * d.ScaleX() < 0) ccw = !ccw;  // a flipped axis turns the direction round
  // The sweep is made positive in the chosen direction and then signed for Qt, where positive is
  // counter-clockwise. From 90 to 0 degrees it is 270 counter-clockwise or -90 clockwise. Two
  // points on the same ray give 0, which becomes 360, the whole ellipse.
  double sweep = ccw ? a1 - a0 : a0 - a1;
  while (sweep <= 0) sweep += 360;
  if (!ccw) sweep = -sweep;
  QPainterPath path;
  if (kind == 2) {
    // Starting at the centre makes arcTo add the first straight side and closeSubpath the second.
    // The other kinds start with arcMoveTo, so no line leads into the arc.
    path.moveTo(c);
    path.arcTo(box, a0, sweep);
    path.closeSubpath();
  } else {
    path.arcMoveTo(box, a0);
    path.arcTo(box, a0, sweep);
    if (kind == 1) path.closeSubpath();
  }
  return path;
}

// Draws what ArcPath builds. An open arc is only stroked, while chords and pies are also filled.
// Arc, Chord and Pie write their own records before coming here; a null context falls through to
// the FALSE below.
static BOOL DrawArcKind(CDC* dc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int kind) {
  auto d = GetDC_(dc->m_hDC);
  if (!d) return FALSE;
  QPainterPath path = ArcPath(*d, x1, y1, x2, y2, x3, y3, x4, y4, kind);
  std::vector<std::vector<QPointF>> polys;
  for (const QPolygonF& poly : path.toSubpathPolygons()) polys.emplace_back(poly.begin(), poly.end());
  if (d->inPath) {
    for (auto& p : polys) PathAdd(*d, p, kind != 0);
    return TRUE;
  }
  if (kind == 0) {
    for (auto& p : polys) StrokeDevice(*d, p, false);
    return TRUE;
  }
  PaintPolygons(*d, polys, false, true, true);
  return TRUE;
}

BOOL CDC::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  auto d = GetDC_(m_hDC);
  if (d && d->recorder) return RecordArc(*d, 45 /*EMR_ARC*/, RECT{x1, y1, x2, y2}, POINT{x3, y3}, POINT{x4, y4});
  return DrawArcKind(this, x1, y1, x2, y2, x3, y3, x4, y4, 0);
}
BOOL CDC::Arc(LPCRECT r, POINT s, POINT e) { return Arc(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y); }
BOOL CDC::ArcTo(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  BOOL ok = Arc(x1, y1, x2, y2, x3, y3, x4, y4);
  MoveTo(x4, y4);
  return ok;
}
BOOL CDC::AngleArc(int x, int y, int nRadius, float fStart, float fSweep) {
  auto d = GetDC_(m_hDC);
  if (!d || nRadius < 0) return FALSE;
  // The path starts at the current position, so arcTo first adds a straight line from there to the
  // start of the arc.
  QPainterPath path(QPointF(d->Map(d->st.cur.x(), d->st.cur.y())));
  QPointF c = QPointF(d->Map(x, y));
  double rx = nRadius * std::fabs(d->ScaleX()), ry = nRadius * std::fabs(d->ScaleY());
  path.arcTo(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), fStart, fSweep);
  std::vector<POINT> v;
  for (const QPolygonF& poly : path.toSubpathPolygons())
    for (const QPointF& q : poly) v.push_back(POINT{SaturatedRound(q.x()), SaturatedRound(q.y())});
  // The arc was flattened in device units, but Polyline and the current position expect logical
  // ones. Without this conversion the mapping would be applied twice.
  DPtoLP(v.data(), static_cast<int>(v.size()));
  if (v.size() >= 2) Polyline(v.data(), static_cast<int>(v.size()));
  if (!v.empty()) d->st.cur = QPoint(v.back().x, v.back().y);
  return TRUE;
}
BOOL CDC::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  auto d = GetDC_(m_hDC);
  if (d && d->recorder) return RecordArc(*d, 46 /*EMR_CHORD*/, RECT{x1, y1, x2, y2}, POINT{x3, y3}, POINT{x4, y4});
  return DrawArcKind(this, x1, y1, x2, y2, x3, y3, x4, y4, 1);
}
BOOL CDC::Chord(LPCRECT r, POINT s, POINT e) { return Chord(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y); }
BOOL CDC::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  auto d = GetDC_(m_hDC);
  if (d && d->recorder) return RecordArc(*d, 47 /*EMR_PIE*/, RECT{x1, y1, x2, y2}, POINT{x3, y3}, POINT{x4, y4});
  return DrawArcKind(this, x1, y1, x2, y2, x3, y3, x4, y4, 2);
}
BOOL CDC::Pie(LPCRECT r, POINT s, POINT e) { return Pie(r->left, r->top, r->right, r->bottom, s.x, s.y, e.x, e.y); }

// ---- polygons ----

BOOL CDC::Polygon(const POINT* p, int n) {
  INT c = n;
  return PolyPolygon(p, &c, 1);
}

BOOL CDC::PolyPolygon(const POINT* p, const INT* counts, int n) {
  auto d = GetDC_(m_hDC);
  if (!d || !p || !counts || n <= 0) return FALSE;
  if (d->recorder) return RecordPolyPolygon(*d, p, counts, n);
  // every count checked before any point is read
  if (std::any_of(counts, counts + n, [](INT c) { return c < 2; })) return FALSE;
  std::vector<std::vector<QPointF>> polys;
  for (int k = 0; k < n; ++k) {
    polys.push_back(MapPts(*d, p, counts[k]));
    p += counts[k];
  }
  if (d->inPath) {
    for (auto& v : polys) PathAdd(*d, v, true);
    return TRUE;
  }
  // The fill mode matters where figures overlap or nest: two nested squares drawn in the same
  // direction give a ring under ALTERNATE and a solid square under WINDING.
  PaintPolygons(*d, polys, d->st.polyFill == WINDING, true, true);
  return TRUE;
}

// ---- fills ----

static QRegion DevRegion(DCData& d, LPCRECT r) {
  return QRegion(NormRect(d, r->left, r->top, r->right, r->bottom));
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
  auto d = GetDC_(m_hDC);
  if (!d || !lpRect || !pBrush) return;
  auto b = Get<BrushData>(pBrush->m_hObject, Kind::Brush);
  if (!b) return;
  if (d->recorder) {
    RecordFillRect(*d, *lpRect, b);
    return;
  }
  if (d->type == DCData::Printer) {
    PrinterRegion(*d, DevRegion(*d, lpRect), b.get(), false);
    return;
  }
  Raster r = MakeRaster(*d);
  if (!r.s.bm) return;
  // The given brush is used instead of the selected one, and it is copied whatever drawing mode
  // the context has.
  FillDeviceRegion(*d, DevRegion(*d, lpRect), BrushFill(*d, r.s, b.get()), R2_COPYPEN);
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  CDC* dc = CDC::FromHandle(hDC);
  if (!dc || !lprc) return 0;
  CBrush* b = CBrush::FromHandle(hbr);
  if (!b) return 0;
  dc->FillRect(lprc, b);
  return 1;
}

void CDC::FrameRect(LPCRECT r, CBrush* pBrush) {
  if (!r || !pBrush || r->right <= r->left || r->bottom <= r->top) return;
  CRect q(r);
  // Each side is one logical unit thick, so it grows with the mapping scale. The corners are
  // covered by two sides, which does not show because FillRect copies.
  CRect top(q.left, q.top, q.right, q.top + 1), bottom(q.left, q.bottom - 1, q.right, q.bottom),
      left(q.left, q.top, q.left + 1, q.bottom), right(q.right - 1, q.top, q.right, q.bottom);
  FillRect(top, pBrush);
  FillRect(bottom, pBrush);
  FillRect(left, pBrush);
  FillRect(right, pBrush);
}

int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  CDC* dc = CDC::FromHandle(hDC);
  if (!dc || !lprc) return 0;
  dc->FrameRect(lprc, CBrush::FromHandle(hbr));
  return 1;
}

void CDC::InvertRect(LPCRECT r) {
  auto d = GetDC_(m_hDC);
  if (!d || !r) return;
  if (d->recorder) {
    RecordRect(*d, 0x7FFF0001 /*invert*/, *r);
    return;
  }
  if (d->type == DCData::Printer) {
    PrinterRegion(*d, DevRegion(*d, r), nullptr, true);
    return;
  }
  Fill f;
  f.type = Fill::Solid;
  // R2_NOT flips the destination and ignores the source, so the Fill needs a solid type but no
  // colour. Inverting the same area again restores it.
  FillDeviceRegion(*d, DevRegion(*d, r), f, R2_NOT);
}

BOOL InvertRect(HDC hDC, const RECT* lprc) {
  CDC* dc = CDC::FromHandle(hDC);
  if (!dc || !lprc) return FALSE;
  dc->InvertRect(lprc);
  return TRUE;
}

void CDC::FillSolidRect(LPCRECT r, COLORREF clr) {
  if (!r) return;
  SetBkColor(clr);  // as the classic implementation, the background colour stays changed
  ExtTextOut(0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  CRect r(x, y, x + cx, y + cy);
  FillSolidRect(&r, clr);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, tl, br);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
  // The top and left sides stop one short, so the two corners they would share with the right and
  // bottom sides take the br colour.
  FillSolidRect(x, y, cx - 1, 1, tl);
  FillSolidRect(x, y, 1, cy - 1, tl);
  // The negative width names the column left of x + cx: with x = 10 and cx = 20 the rectangle runs
  // from 30 back to 29. This relies on the fill accepting reversed edges.
  FillSolidRect(x + cx, y, -1, cy, br);
  FillSolidRect(x, y + cy, cx, -1, br);
}

void CDC::DrawFocusRect(LPCRECT r) {
  auto d = GetDC_(m_hDC);
  if (!d || !r) return;
  if (d->recorder) {
    RecordRect(*d, 0x7FFF0002 /*focus*/, *r);
    return;
  }
  Raster ras = MakeRaster(*d);
  if (!ras.s.bm) return;
  QRect q = NormRect(*d, r->left, r->top, r->right, r->bottom);
  if (q.width() <= 0 || q.height() <= 0) return;
  // a one-pixel frame inverted on every other pixel: drawing it twice restores the image
  ras.rop2 = R2_XORPEN;
  // XOR with the full pixel mask flips every bit of the pixel, whatever the depth.
  DWORD m = ras.s.Mask();
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0) ras.Pixel(x, y, m);
  };
  int l = q.left(), t = q.top(), rr = l + q.width() - 1, b = t + q.height() - 1;
  // the sides walked only where they cross the device
  const QRect on = ras.OnDevice(q);
  if (on.isEmpty()) return;
  for (int x = on.left(); x <= on.right(); ++x) {
    // The intersection may have cut a side away, so a side is drawn only if the cut box still
    // reaches it. The b != t test keeps a frame one pixel high from flipping the same row twice
    // and so vanishing.
    if (on.top() == t) dot(x, t);
    if (b != t && on.bottom() == b) dot(x, b);
  }
  // The vertical sides leave out the top and bottom rows, because a corner flipped a second time
  // would disappear.
  for (int y = std::max(t + 1, on.top()); y < b && y <= on.bottom(); ++y) {
    if (on.left() == l) dot(l, y);
    if (rr != l && on.right() == rr) dot(rr, y);
  }
}

namespace {
// The four sides of a frame inverted with the selected brush.
void InvertFrame(CDC* pDC, const RECT& r, SIZE size, CBrush* pBrush) {
  // Declared outside the if so that it lives as long as the selection; the old brush is selected
  // back before this one is destroyed at return.
  CBrush white;
  if (!pBrush) {
    white.CreateSolidBrush(RGB(255, 255, 255));
    pBrush = &white;
  }
  CBrush* old = pDC->SelectObject(pBrush);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int sx = std::min<int>(size.cx, w), sy = std::min<int>(size.cy, h);
  if (w > 0 && h > 0) {
    pDC->PatBlt(r.left, r.top, w, sy, PATINVERT);
    if (h > sy) pDC->PatBlt(r.left, r.bottom - sy, w, sy, PATINVERT);
    // The side strips lie between the top and bottom ones, since PATINVERT would undo itself where
    // they crossed. A 100 by 40 frame with size 3 has two strips of 100 by 3 and two of 3 by 34.
    const int inner = h - 2 * sy;
    if (inner > 0) {
      pDC->PatBlt(r.left, r.top + sy, sx, inner, PATINVERT);
      if (w > sx) pDC->PatBlt(r.right - sx, r.top + sy, sx, inner, PATINVERT);
    }
  }
  pDC->SelectObject(old);
}
}  // namespace

// Moves a drag frame: the last one is inverted again with its own size and brush, which removes
// it, and then the new one is drawn. A null lpRectLast suits the first step and a null lpRect the
// final removal.
void CDC::DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast, CBrush* pBrush,
                       CBrush* pBrushLast) {
  if (lpRectLast) InvertFrame(this, *lpRectLast, sizeLast, pBrushLast ? pBrushLast : pBrush);
  if (lpRect) InvertFrame(this, *lpRect, size, pBrush);
}

BOOL DrawFocusRect(HDC hDC, const RECT* lprc) {
  CDC* dc = CDC::FromHandle(hDC);
  if (!dc || !lprc) return FALSE;
  dc->DrawFocusRect(lprc);
  return TRUE;
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) {
  if (!lpRect) return FALSE;
  CRect r(lpRect);
  COLORREF light = ::GetSysColor(COLOR_3DLIGHT), hi = ::GetSysColor(COLOR_3DHILIGHT),
           shadow = ::GetSysColor(COLOR_3DSHADOW), dark = ::GetSysColor(COLOR_3DDKSHADOW);
  if (nFlags & BF_MONO) light = hi = shadow = dark = ::GetSysColor(COLOR_WINDOWFRAME);
  // Draws one ring and shrinks r only on the sides that were drawn, so the second ring and the
  // middle fit inside the first. Bottom and right come last and therefore own the corners they
  // share.
  auto band = [&](COLORREF tl, COLORREF brc) {
    if (nFlags & BF_TOP) FillSolidRect(r.left, r.top, r.Width(), 1, tl);
    if (nFlags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.Height(), tl);
    if (nFlags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, brc);
    if (nFlags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.Height(), brc);
    if (nFlags & BF_LEFT) r.left++;
    if (nFlags & BF_TOP) r.top++;
    if (nFlags & BF_RIGHT) r.right--;
    if (nFlags & BF_BOTTOM) r.bottom--;
  };
  // FillSolidRect leaves its colour behind as the background colour, so the caller's is saved here
  // and put back after the last fill.
  COLORREF bk = GetBkColor();
  if (nEdge & BDR_RAISEDOUTER) band(light, dark);
  else if (nEdge & BDR_SUNKENOUTER) band(shadow, hi);
  if (nEdge & BDR_RAISEDINNER) band(hi, shadow);
  else if (nEdge & BDR_SUNKENINNER) band(dark, light);
  if ((nFlags & BF_MIDDLE) && r.Width() > 0 && r.Height() > 0) FillSolidRect(&r, ::GetSysColor(COLOR_3DFACE));
  SetBkColor(bk);
  // The caller gets back the rectangle left inside the drawn sides, ready for the contents.
  if (nFlags & BF_ADJUST) *lpRect = r;
  return TRUE;
}

BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags) {
  CDC* dc = CDC::FromHandle(hdc);
  return dc ? dc->DrawEdge(qrc, edge, grfFlags) : FALSE;
}

BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush) {
  auto d = GetDC_(m_hDC);
  if (!d || !pRgn || !pBrush) return FALSE;
  auto rg = Get<RegionData>(pRgn->m_hObject, Kind::Region);
  auto b = Get<BrushData>(pBrush->m_hObject, Kind::Brush);
  if (!rg || !b) return FALSE;
  // A region is already in device units and is not mapped. Asking only for the rows that can be
  // shown keeps a very tall region cheap.
  const auto [top, end] = ShownRows(*d);
  if (d->type == DCData::Printer) {
    PrinterRegion(*d, rg->Rows(top, end), b.get(), false);
    return TRUE;
  }
  Raster r = MakeRaster(*d);
  if (!r.s.bm) return TRUE;
  FillDeviceRegion(*d, rg->Rows(top, end), BrushFill(*d, r.s, b.get()), R2_COPYPEN);
  return TRUE;
}

BOOL CDC::PaintRgn(CRgn* pRgn) {
  auto d = GetDC_(m_hDC);
  if (!d || !pRgn) return FALSE;
  auto rg = Get<RegionData>(pRgn->m_hObject, Kind::Region);
  if (!rg) return FALSE;
  const auto [top, end] = ShownRows(*d);
  if (d->type == DCData::Printer) {
    PrinterRegion(*d, rg->Rows(top, end), CurBrush(*d), false);
    return TRUE;
  }
  Raster r = MakeRaster(*d);
  if (!r.s.bm) return TRUE;
  // Unlike FillRgn, this uses the selected brush and the context's own drawing mode.
  FillDeviceRegion(*d, rg->Rows(top, end), BrushFill(*d, r.s, CurBrush(*d)), d->st.rop2);
  return TRUE;
}

BOOL CDC::InvertRgn(CRgn* pRgn) {
  auto d = GetDC_(m_hDC);
  if (!d || !pRgn) return FALSE;
  auto rg = Get<RegionData>(pRgn->m_hObject, Kind::Region);
  if (!rg) return FALSE;
  Fill f;
  f.type = Fill::Solid;
  const auto [top, end] = ShownRows(*d);
  FillDeviceRegion(*d, rg->Rows(top, end), f, R2_NOT);
  return TRUE;
}

BOOL CDC::FrameRgn(CRgn* pRgn, CBrush* pBrush, int nWidth, int nHeight) {
  auto d = GetDC_(m_hDC);
  if (!d || !pRgn || !pBrush) return FALSE;
  auto rg = Get<RegionData>(pRgn->m_hObject, Kind::Region);
  auto b = Get<BrushData>(pBrush->m_hObject, Kind::Brush);
  if (!rg || !b) return FALSE;
  // the frame is what an erosion by the pen size removes from the region: the points within the size
  // of a point outside it, along a row or a column (a cost of the region's rectangles, not of the size)
  Raster r = MakeRaster(*d);
  if (!r.s.bm) return TRUE;
  constexpr int kMax = 1 << 29;
  // The limit keeps the row and box sums below within int range; a negative size counts as zero.
  const int w = std::clamp(nWidth, 0, kMax), h = std::clamp(nHeight, 0, kMax);
  // the rows within the frame's height of those shown decide the frame on the device
  const auto [top, end] = ShownRows(*d);
  const QRegion rgn = rg->Rows(top - h - 1, end + h + 1);
  const QRect box = rgn.boundingRect();
  // The box is grown beyond the frame size so that there is outside area along every edge to
  // measure from, even when the region is a plain rectangle.
  const QRegion outside = QRegion(box.adjusted(-w - 1, -h - 1, w + 1, h + 1)) - rgn;
  QRegion near;
  // Widening along rows and columns separately means that a point merely diagonal to the outside
  // does not count as near. A 10 by 10 square with sizes of 1 keeps an inner 8 by 8, so 36 pixels
  // are painted.
  for (const QRect& q : outside) near += QRegion(q.adjusted(-w, 0, w, 0)) + QRegion(q.adjusted(0, -h, 0, h));
  const QRegion inner = rgn - near;
  FillDeviceRegion(*d, rgn - inner, BrushFill(*d, r.s, b.get()), R2_COPYPEN);
  return TRUE;
}

BOOL CDC::FloodFill(int x, int y, COLORREF c) { return ExtFloodFill(x, y, c, FLOODFILLBORDER); }

BOOL CDC::ExtFloodFill(int x, int y, COLORREF c, UINT nFillType) {
  auto d = GetDC_(m_hDC);
  if (!d) return FALSE;
  Raster r = MakeRaster(*d);
  if (!r.s.bm) return FALSE;
  QPoint p = d->Map(x, y);
  if (!r.Visible(p.x(), p.y())) return FALSE;
  DWORD ref = PixelOf(*d, r.s, c);
  bool surface = nFillType == FLOODFILLSURFACE;
  // A surface fill spreads over pixels equal to the reference colour; a border fill spreads over
  // everything until it meets that colour. The start pixel must pass the same test or nothing is
  // filled.
  auto inside = [&](int px, int py) { return surface ? r.s.Get(px, py) == ref : r.s.Get(px, py) != ref; };
  if (!inside(p.x(), p.y())) return FALSE;
  Fill f = BrushFill(*d, r.s, CurBrush(*d));
  // All pixels are marked first and painted afterwards. The test reads the surface, so painting
  // during the search would change its answers.
  std::vector<BYTE> done(static_cast<size_t>(r.s.w) * r.s.h, 0);
  // An explicit stack avoids deep recursion on large areas. Only the four direct neighbours are
  // pushed, so the fill does not leak through a diagonal gap. A pixel may be pushed several times,
  // and the done mark drops the repeats.
  std::vector<QPoint> stack{p};
  while (!stack.empty()) {
    QPoint q = stack.back();
    stack.pop_back();
    int qx = q.x(), qy = q.y();
    // Neighbours are pushed without a check, so the bounds must be tested here before the index
    // into done is formed.
    if (qx < 0 || qy < 0 || qx >= r.s.w || qy >= r.s.h) continue;
    size_t i = static_cast<size_t>(qy) * r.s.w + qx;
    if (done[i] || !r.Visible(qx, qy) || !inside(qx, qy)) continue;
    done[i] = 1;
    stack.push_back(QPoint(qx + 1, qy));
    stack.push_back(QPoint(qx - 1, qy));
    stack.push_back(QPoint(qx, qy + 1));
    stack.push_back(QPoint(qx, qy - 1));
  }
  for (int yy = 0; yy < r.s.h; ++yy)
    for (int xx = 0; xx < r.s.w; ++xx)
      if (done[static_cast<size_t>(yy) * r.s.w + xx]) r.Span(yy, xx, xx + 1, f);
  return TRUE;
}

// ---- pixels ----

COLORREF CDC::GetPixel(int x, int y) const {
  auto d = GetDC_(m_hDC);
  if (!d) return CLR_INVALID;
  Raster r = MakeRaster(*d);
  if (!r.s.bm) return CLR_INVALID;
  QPoint p = d->Map(x, y);
  // A point that is not visible reads as CLR_INVALID, the same answer as for a context without a
  // bitmap.
  if (!r.Visible(p.x(), p.y())) return CLR_INVALID;
  return r.s.ToColorRef(r.s.Get(p.x(), p.y()));
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
  auto d = GetDC_(m_hDC);
  if (!d) return CLR_INVALID;
  if (d->recorder) {
    RecordSimple(*d, 15 /*EMR_SETPIXELV*/, {x, y, static_cast<LONG>(c)});
    return c;
  }
  if (d->type == DCData::Printer) {
    QPoint p = d->Map(x, y);
    PrinterSolid(*d, QRegion(p.x(), p.y(), 1, 1), c);
    return c & 0xFFFFFF;
  }
  Raster r = MakeRaster(*d);
  if (!r.s.bm) return CLR_INVALID;
  QPoint p = d->Map(x, y);
  if (!r.Visible(p.x(), p.y())) return CLR_INVALID;
  // A pixel is always copied, whatever drawing mode is selected.
  r.rop2 = R2_COPYPEN;
  DWORD v = PixelOf(*d, r.s, c);
  r.Pixel(p.x(), p.y(), v);
  // Returns the colour the surface can really hold, which may differ from the one asked for on a
  // shallow or indexed bitmap.
  return r.s.ToColorRef(v);
}

BOOL CDC::SetPixelV(int x, int y, COLORREF c) { return SetPixel(x, y, c) != CLR_INVALID; }
