// Metafile contexts: drawing is recorded as enhanced-metafile records in the recording context's device
// units (its mapping is applied while recording), replayed into any context scaled to a rectangle, and
// kept as the metafile's own bytes. Reading checks every record size and skips records it does not know.
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "CString.h"
#include "FileSystem.h"
#include "OutputFiles.h"
#include "DC.h"
#include "DCPaint.h"
#include "Saturated.h"

using namespace gdi;

namespace {

// The numbers belong to the enhanced-metafile format. They go into the stream and are compared
// with those of metafiles from elsewhere, so none may be renumbered.
enum : DWORD {
  EMR_HEADER = 1, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14, EMR_SETPIXELV = 15, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27,
  EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47,
  EMR_LINETO = 54, EMR_SETARCDIRECTION = 57, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTW = 84, EMR_TRANSPARENTBLT = 116
};
// Set in an object index, this bit says that the rest is the number of a stock object and not an
// index into the handle table: 0x80000007 is stock object 7, BLACK_PEN.
constexpr DWORD kStockFlag = 0x80000000u;
// Coordinates and sizes a replayed record may carry (device pixels of the recording, a pen width, a
// bitmap's side): far beyond any drawing, yet sums and differences of a few of them stay within 32
// bits, so no arithmetic of the replay or of the drawing below it can overflow. A record with a field
// past it is skipped.
constexpr LONG kMaxReplayCoord = 1 << 27;

bool Fits(LONG v) { return v >= -kMaxReplayCoord && v <= kMaxReplayCoord; }
template <class... T>
bool Fits(LONG v, T... more) {
  return Fits(v) && Fits(more...);
}
constexpr DWORD kSignature = 0x464D4520u;  // " EMF"

// Byte buffer for one record body, the header or the end record. u32 writes little-endian whatever
// the host: 0x464D4520 becomes the bytes 20 45 4D 46.
struct Writer {
  std::vector<BYTE> b;
  void u32(DWORD v) { b.insert(b.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}); }
  void i32(LONG v) { u32(static_cast<DWORD>(v)); }
  void f32(float f) {
    DWORD v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void raw(const void* p, size_t n) { b.insert(b.end(), static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n); }
  void pad() {
    while (b.size() % 4) b.push_back(0);
  }
};

// Little-endian cursor over n bytes that it does not own. A read that does not fit returns 0,
// leaves at unchanged and clears ok for good, so a caller can read a group of fields and test ok
// once. Code that moves at directly is checked by the next read: with n = 10 and at = 8, u32 needs
// 12 bytes and fails.
struct Reader {
  const BYTE* p;
  size_t n;
  size_t at = 0;
  bool ok = true;
  DWORD u32() {
    if (at + 4 > n) {
      ok = false;
      return 0;
    }
    DWORD v = DWORD(p[at]) | DWORD(p[at + 1]) << 8 | DWORD(p[at + 2]) << 16 | DWORD(p[at + 3]) << 24;
    at += 4;
    return v;
  }
  LONG i32() { return static_cast<LONG>(u32()); }
  float f32() {
    DWORD v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
};

}  // namespace

namespace gdi {

// Collects one metafile while its context is drawn on. The Record functions below append records
// and widen the bounds; Finish puts the header in front afterwards, because sizes, counts and
// bounds are known only at the end.
class Recorder {
 public:
  std::vector<BYTE> records;  // after the header
  // Leaves out the header and the end record, which Finish accounts for.
  DWORD count = 0;
  DWORD handles = 1;          // index 0 is the metafile itself
  QRect bounds;               // device units of what was drawn
  RECT frame{0, 0, 0, 0};     // .01 mm, as asked (empty: from the bounds)
  CString file, description;
  int dpiX = 96, dpiY = 96;

  void Add(DWORD type, const Writer& body) {
    Writer w;
    w.u32(type);
    // The stored size includes the 8 bytes of type and size: a line's 8-byte point gives 16.
    // Bodies must come to a multiple of 4, since ValidEmf refuses other record sizes.
    w.u32(static_cast<DWORD>(8 + body.b.size()));
    w.raw(body.b.data(), body.b.size());
    records.insert(records.end(), w.b.begin(), w.b.end());
    ++count;
  }
  void Grow(const QRect& r) { bounds = bounds.isNull() ? r : bounds.united(r); }
};

// Recorder is an incomplete type to code that sees only its declaration, so the delete has to
// stand here, after the full class.
void RecorderDeleter::operator()(Recorder* r) const { delete r; }

}  // namespace gdi

namespace {

// Uses the mapping in force at this moment. A later change of mapping therefore does not move what
// is already recorded.
QPoint Dev(DCData& d, LONG x, LONG y) { return d.Map(x, y); }

// QRect's right and bottom are the last pixels inside: a box 10 wide starting at 5 is written as 5
// and 14.
void Bounds(Writer& w, const QRect& r) {
  w.i32(r.left());
  w.i32(r.top());
  w.i32(r.right());
  w.i32(r.bottom());
}

// The edges are inclusive, so a single point gives a box of 1 x 1. No points give a null
// rectangle, which leaves the bounds unchanged in Grow.
QRect BoxOf(const std::vector<QPoint>& pts) {
  if (pts.empty()) return QRect();
  int l = pts[0].x(), r = l, t = pts[0].y(), b = t;
  for (const QPoint& p : pts) {
    l = std::min(l, p.x());
    r = std::max(r, p.x());
    t = std::min(t, p.y());
    b = std::max(b, p.y());
  }
  return QRect(QPoint(l, t), QPoint(r, b));
}

// Compares the objects themselves, not handles, and passes over numbers that have no stock object.
// -1 means the object has to be recorded with its data.
int StockIndex(const ObjPtr& o) {
  for (int i = 0; i <= DC_PEN; ++i) {
    HGDIOBJ h = Stock(i);
    if (h && Lookup(h) == o) return i;
  }
  return -1;
}

}  // namespace

namespace gdi {

// Needs a recorder in d. A stock object is selected by number; any other pen, brush or font gets a
// fresh index and a create record at each selection, even if it was selected before.
void RecordSelect(DCData& d, const ObjPtr& o) {
  Recorder& r = *d.recorder;
  if (o->kind != Kind::Pen && o->kind != Kind::Brush && o->kind != Kind::Font) return;
  int stock = StockIndex(o);
  Writer sel;
  if (stock >= 0) {
    sel.u32(kStockFlag | static_cast<DWORD>(stock));
    r.Add(EMR_SELECTOBJECT, sel);
    return;
  }
  DWORD ih = r.handles++;
  Writer w;
  w.u32(ih);
  if (o->kind == Kind::Pen) {
    auto* p = static_cast<PenData*>(o.get());
    w.u32(p->style);
    // Replay works in the recording's device pixels, so the width is scaled: 3 at a scale of 2
    // becomes 6. Widths of 0 and 1 stay as they are, which keeps thin lines thin at any scale.
    w.i32(p->width <= 1 ? p->width : SaturatedRound(p->width * std::fabs(d.ScaleX())));
    w.i32(0);
    w.u32(p->color);
    r.Add(EMR_CREATEPEN, w);
  } else if (o->kind == Kind::Brush) {
    auto* b = static_cast<BrushData*>(o.get());
    // The bitmap of a pattern brush is not stored; the record holds a solid brush in the brush's
    // colour instead.
    w.u32(b->style == BS_PATTERN ? BS_SOLID : b->style);
    w.u32(b->color);
    w.u32(static_cast<DWORD>(b->hatch));
    r.Add(EMR_CREATEBRUSHINDIRECT, w);
  } else {
    LOGFONT lf = static_cast<FontData*>(o.get())->lf;
    // The sign of the height tells character height from cell height, so a flipped axis must not
    // change it, hence fabs: -12 at a scale of -2 becomes -24.
    lf.lfHeight = SaturatedRound(lf.lfHeight * std::fabs(d.ScaleY()));
    lf.lfWidth = SaturatedRound(lf.lfWidth * std::fabs(d.ScaleX()));
    w.i32(lf.lfHeight);
    w.i32(lf.lfWidth);
    w.i32(lf.lfEscapement);
    w.i32(lf.lfOrientation);
    w.i32(lf.lfWeight);
    // The eight one-byte fields from lfItalic to lfPitchAndFamily go out as one block, and
    // ReplayObject reads them back the same way.
    w.raw(&lf.lfItalic, 8);
    for (int k = 0; k < LF_FACESIZE; ++k) w.raw(&lf.lfFaceName[k], 2);
    r.Add(EMR_EXTCREATEFONTINDIRECTW, w);
  }
  sel.u32(ih);
  r.Add(EMR_SELECTOBJECT, sel);
}

void RecordSimple(DCData& d, DWORD type, std::initializer_list<LONG> args) {
  Recorder& r = *d.recorder;
  std::vector<LONG> a(args);
  Writer w;
  switch (type) {
    case EMR_MOVETOEX:
    case EMR_LINETO: {
      QPoint p = Dev(d, a[0], a[1]);
      if (type == EMR_LINETO) {
        // The current position must still be the start of the line, so the record has to be made
        // before the caller moves it; otherwise the bounds would miss that end.
        QPoint from = d.Map(d.st.cur.x(), d.st.cur.y());
        r.Grow(BoxOf({p, from}));
      }
      w.i32(p.x());
      w.i32(p.y());
      break;
    }
    case EMR_SETPIXELV: {
      QPoint p = Dev(d, a[0], a[1]);
      r.Grow(QRect(p, p));
      w.i32(p.x());
      w.i32(p.y());
      w.u32(static_cast<DWORD>(a[2]));
      break;
    }
    case EMR_SETBRUSHORGEX: w.i32(a[0]); w.i32(a[1]); break;
    case EMR_SAVEDC: break;
    case EMR_RESTOREDC:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETARCDIRECTION: w.i32(a[0]); break;
    default: return;  // mapping changes are applied while recording, not stored
  }
  r.Add(type, w);
}

void RecordClip(DCData& d) {
  Recorder& r = *d.recorder;
  Writer w;
  // A data size of 0 stands for no clipping. ReplayClip answers it by putting back the clipping
  // that the target had.
  if (!d.st.hasClip) {
    w.u32(0);
    w.u32(RGN_COPY);
    r.Add(EMR_EXTSELECTCLIPRGN, w);
    return;
  }
  std::vector<QRect> rects(d.st.clip.begin(), d.st.clip.end());
  QRect b = d.st.clip.boundingRect();
  // The region data is a 32-byte header and 16 bytes per rectangle: two rectangles give 64. An
  // empty clip still writes its header with a count of 0, which differs from no clip at all.
  w.u32(static_cast<DWORD>(32 + 16 * rects.size()));
  w.u32(RGN_COPY);
  w.u32(32);
  w.u32(1);
  w.u32(static_cast<DWORD>(rects.size()));
  w.u32(static_cast<DWORD>(16 * rects.size()));
  w.i32(b.left());
  w.i32(b.top());
  // Region rectangles exclude their right and bottom edges while QRect includes them: columns 0 to
  // 9 are stored as 0 and 10.
  w.i32(b.right() + 1);
  w.i32(b.bottom() + 1);
  for (const QRect& q : rects) {
    w.i32(q.left());
    w.i32(q.top());
    w.i32(q.right() + 1);
    w.i32(q.bottom() + 1);
  }
  r.Add(EMR_EXTSELECTCLIPRGN, w);
}

BOOL RecordPoly(DCData& d, DWORD type, const POINT* p, int n) {
  std::vector<QPoint> pts;
  for (int k = 0; k < n; ++k) pts.push_back(Dev(d, p[k].x, p[k].y));
  Writer w;
  QRect b = BoxOf(pts);
  // The box goes in front of the count and the points; the replay steps over it, and the header's
  // bounds grow by it.
  Bounds(w, b);
  w.u32(static_cast<DWORD>(n));
  for (const QPoint& q : pts) {
    w.i32(q.x());
    w.i32(q.y());
  }
  d.recorder->Grow(b);
  d.recorder->Add(type, w);
  return TRUE;
}

void RecordDevicePolys(DCData& d, const std::vector<std::vector<QPointF>>& polys, bool closed) {
  // already in device units: these are the replay's logical units
  std::vector<QPoint> pts;
  std::vector<DWORD> counts;
  for (const auto& poly : polys) {
    for (const QPointF& q : poly) pts.push_back(q.toPoint());
    if (!closed && !poly.empty()) {
      counts.push_back(static_cast<DWORD>(poly.size()));
    } else {
      counts.push_back(static_cast<DWORD>(poly.size()));
    }
  }
  // Without a point there is nothing to bound or draw, so no record is made.
  if (pts.empty()) return;
  Writer w;
  QRect b = BoxOf(pts);
  Bounds(w, b);
  w.u32(static_cast<DWORD>(counts.size()));
  w.u32(static_cast<DWORD>(pts.size()));
  for (DWORD c : counts) w.u32(c);
  for (const QPoint& q : pts) {
    w.i32(q.x());
    w.i32(q.y());
  }
  d.recorder->Grow(b);
  d.recorder->Add(closed ? EMR_POLYPOLYGON : EMR_POLYPOLYLINE, w);
}

BOOL RecordPolyPolygon(DCData& d, const POINT* p, const INT* counts, int n) {
  std::vector<QPoint> pts;
  DWORD total = 0;
  // A negative part count is taken as 0 here and again when the counts are written, so the counts
  // add up to the stored total. ReplayPolyPolyline drops a record in which they do not.
  for (int k = 0; k < n; ++k) total += static_cast<DWORD>(std::max(counts[k], 0));
  for (DWORD k = 0; k < total; ++k) pts.push_back(Dev(d, p[k].x, p[k].y));
  Writer w;
  QRect b = BoxOf(pts);
  Bounds(w, b);
  w.u32(static_cast<DWORD>(n));
  w.u32(total);
  for (int k = 0; k < n; ++k) w.u32(static_cast<DWORD>(std::max(counts[k], 0)));
  for (const QPoint& q : pts) {
    w.i32(q.x());
    w.i32(q.y());
  }
  d.recorder->Grow(b);
  d.recorder->Add(EMR_POLYPOLYGON, w);
  return TRUE;
}

static QRect DevBoxRect(DCData& d, const RECT& r) {
  // Sorts the corners, since a mapping with a flipped axis swaps them, and takes 1 off right and
  // bottom because the rectangle's far edges are excluded. Device corners (10, 10) and (20, 15)
  // give columns 10 to 19 and rows 10 to 14.
  QPoint a = Dev(d, r.left, r.top), b = Dev(d, r.right, r.bottom);
  return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1));
}

BOOL RecordRect(DCData& d, DWORD type, const RECT& r) {
  QRect q = DevBoxRect(d, r);
  Writer w;
  if (type == EMR_RECTANGLE || type == EMR_ELLIPSE) {
    Bounds(w, q);  // the box with its right and bottom edges included
    d.recorder->Grow(q);
    d.recorder->Add(type, w);
    return TRUE;
  }
  // inversions: a destination-only blit (focus rectangles as their frame)
  auto inv = [&](const QRect& z) {
    Writer b;
    // The bounds are followed by the target as position and size; the zeros after the raster
    // operation name no source bitmap, and ReplayBitmap plays the record with PatBlt.
    Bounds(b, z);
    b.i32(z.left());
    b.i32(z.top());
    b.i32(z.width());
    b.i32(z.height());
    b.u32(type == 0x7FFF0002 ? PATINVERT : DSTINVERT);
    for (int k = 0; k < 21; ++k) b.u32(0);
    d.recorder->Add(EMR_BITBLT, b);
  };
  d.recorder->Grow(q);
  if (type == 0x7FFF0002) {
    // The side strips leave out the first and last row. An inversion applied twice cancels itself,
    // so a corner covered by two strips would vanish. For a box 5 x 4 the rows are 5 wide and the
    // sides 2 high.
    inv(QRect(q.left(), q.top(), q.width(), 1));
    inv(QRect(q.left(), q.bottom(), q.width(), 1));
    inv(QRect(q.left(), q.top() + 1, 1, q.height() - 2));
    inv(QRect(q.right(), q.top() + 1, 1, q.height() - 2));
  } else {
    inv(q);
  }
  return TRUE;
}

BOOL RecordArc(DCData& d, DWORD type, const RECT& r, POINT s, POINT e) {
  QRect q = DevBoxRect(d, r);
  // The two points are only mapped, not reduced by 1 like the box: they give the directions in
  // which the arc starts and ends.
  QPoint a = Dev(d, s.x, s.y), b = Dev(d, e.x, e.y);
  Writer w;
  Bounds(w, q);
  w.i32(a.x());
  w.i32(a.y());
  w.i32(b.x());
  w.i32(b.y());
  d.recorder->Grow(q);
  d.recorder->Add(type, w);
  return TRUE;
}

void RecordFillRect(DCData& d, const RECT& r, const std::shared_ptr<BrushData>& b) {
  Recorder& rec = *d.recorder;
  QRect q = DevBoxRect(d, r);
  // A rectangle that maps to no pixels leaves no records and uses up no handle index.
  if (q.width() <= 0 || q.height() <= 0) return;
  // The fill becomes a sequence: create a brush, select it, blit with PATCOPY, select the
  // context's own brush again, delete the temporary one. The order matters, because PATCOPY paints
  // with whichever brush is selected.
  DWORD ih = rec.handles++;
  Writer c;
  c.u32(ih);
  c.u32(b->style == BS_PATTERN ? BS_SOLID : b->style);
  c.u32(b->color);
  c.u32(static_cast<DWORD>(b->hatch));
  rec.Add(EMR_CREATEBRUSHINDIRECT, c);
  Writer s;
  s.u32(ih);
  rec.Add(EMR_SELECTOBJECT, s);
  Writer bl;
  Bounds(bl, q);
  bl.i32(q.left());
  bl.i32(q.top());
  bl.i32(q.width());
  bl.i32(q.height());
  bl.u32(PATCOPY);
  for (int k = 0; k < 21; ++k) bl.u32(0);
  rec.Add(EMR_BITBLT, bl);
  rec.Grow(q);
  // the brush the context holds comes back
  if (d.st.brush.o) RecordSelect(d, d.st.brush.o);
  Writer del;
  del.u32(ih);
  rec.Add(EMR_DELETEOBJECT, del);
}

void RecordText(DCData& d, int x, int y, UINT options, const RECT* rc, const WCHAR* s, int n, const INT* dx) {
  Recorder& rec = *d.recorder;
  // With TA_UPDATECP text starts at the current position, and x and y are ignored.
  QPoint ref = (d.st.align & TA_UPDATECP) ? Dev(d, d.st.cur.x(), d.st.cur.y()) : Dev(d, x, y);
  QRect clip = rc ? DevBoxRect(d, *rc) : QRect();
  Writer w;
  // The bounds take in the rectangle, or just the reference point when there is none; the extent
  // of the text is not measured here.
  QRect b = rc ? clip : QRect(ref, ref);
  Bounds(w, b);
  w.u32(1);  // compatible graphics mode
  w.f32(0);
  w.f32(0);
  w.i32(ref.x());
  w.i32(ref.y());
  w.u32(static_cast<DWORD>(n));
  // Offsets count from the start of the record: 8 bytes of type and size and 68 of fixed fields
  // make 76. The text is padded to a multiple of 4: 3 characters take 6 bytes, stored as 8, so the
  // advances begin at 84.
  DWORD offString = 76, strBytes = static_cast<DWORD>((2 * n + 3) & ~3);
  w.u32(n ? offString : 0);
  w.u32(options);
  if (rc) {
    w.i32(clip.left());
    w.i32(clip.top());
    w.i32(clip.right() + 1);
    w.i32(clip.bottom() + 1);
  } else {
    for (int k = 0; k < 4; ++k) w.i32(0);
  }
  w.u32(n ? offString + strBytes : 0);
  for (int k = 0; k < n; ++k) w.raw(&s[k], 2);
  w.pad();
  for (int k = 0; k < n; ++k) {
    // advances in device units, as measured now
    LONG a = dx ? SaturatedRound(dx[k] * std::fabs(d.ScaleX())) : 0;
    // Without given advances zeros are written; ReplayText takes a row of zeros as none and lets
    // the font's own widths apply.
    w.i32(a);
  }
  rec.Grow(b);
  rec.Add(EMR_EXTTEXTOUTW, w);
}

void RecordBlit(DCData& d, const RECT& dst, DCData& src, const RECT& srcDev, DWORD rop) {
  Recorder& rec = *d.recorder;
  BitmapData* bm = src.Bitmap();
  if (!bm) return;
  QRect q = DevBoxRect(d, dst);
  int sx = std::min(srcDev.left, srcDev.right), sy = std::min(srcDev.top, srcDev.bottom);
  int sw = std::abs(srcDev.right - srcDev.left), sh = std::abs(srcDev.bottom - srcDev.top);
  // Limits the source to the bitmap. For a bitmap 100 wide, a part starting at 90 and 20 wide is
  // cut to 10; one that starts past the edge ends up with no width and records nothing.
  sx = std::clamp(sx, 0, bm->w);
  sy = std::clamp(sy, 0, bm->h);
  sw = std::min(sw, bm->w - sx);
  sh = std::min(sh, bm->h - sy);
  if (sw <= 0 || sh <= 0 || q.width() <= 0 || q.height() <= 0) return;
  // the source part as a bottom-up 32-bit DIB
  Surface s(bm);
  std::vector<BYTE> bits(static_cast<size_t>(sw) * sh * 4);
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) {
      COLORREF c = s.ToColorRef(s.Get(sx + x, sy + y));
      // A monochrome device bitmap has no colours of its own: its 1 bits take the target's
      // background colour and its 0 bits the text colour, as they are now, because only coloured
      // pixels are stored.
      if (bm->bpp == 1 && !bm->dib) c = s.Get(sx + x, sy + y) ? d.st.bk : d.st.text;
      // A bottom-up DIB begins with its lowest row: with sh = 3, source row 0 goes to row 2. Four
      // bytes per pixel need no padding at the row's end.
      BYTE* p = &bits[(static_cast<size_t>(sh - 1 - y) * sw + x) * 4];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
      p[3] = 0;
    }
  // The high bit of rop marks a transparent copy; the low 24 bits then hold the colour to leave
  // out and not a raster operation.
  bool transparent = (rop & 0x80000000u) != 0;
  Writer w;
  Bounds(w, q);
  if (!transparent) {
    w.i32(q.left());
    w.i32(q.top());
    w.i32(0);
    w.i32(0);
    w.i32(sw);
    w.i32(sh);
    // Offsets from the start of the record: 80 bytes of fixed fields, a 40-byte bitmap header,
    // then the pixels at 120. A field added to the body would shift all of them.
    w.u32(80);
    w.u32(40);
    w.u32(120);
    w.u32(static_cast<DWORD>(bits.size()));
    w.u32(DIB_RGB_COLORS);
    w.u32(rop);
    w.i32(q.width());
    w.i32(q.height());
  } else {
    w.i32(q.left());
    w.i32(q.top());
    w.i32(q.width());
    w.i32(q.height());
    w.u32(rop & 0xFFFFFF);  // the transparent colour
    w.i32(0);
    w.i32(0);
    // An identity transform of six floats; the replay steps over it.
    w.f32(1);
    w.f32(0);
    w.f32(0);
    w.f32(1);
    w.f32(0);
    w.f32(0);
    w.u32(0);
    w.u32(DIB_RGB_COLORS);
    // The fixed part is longer for this record: 108 bytes, so the pixels start at 108 + 40 = 148.
    w.u32(108);
    w.u32(40);
    w.u32(148);
    w.u32(static_cast<DWORD>(bits.size()));
    w.i32(sw);
    w.i32(sh);
  }
  w.u32(40);
  w.i32(sw);
  w.i32(sh);
  // Two 16-bit fields in one value: 1 plane in the low word and 32 bits per pixel in the high
  // word.
  w.u32(1 | (32u << 16));
  w.u32(BI_RGB);
  w.u32(static_cast<DWORD>(bits.size()));
  for (int k = 0; k < 4; ++k) w.u32(0);
  w.raw(bits.data(), bits.size());
  rec.Grow(q);
  rec.Add(transparent ? EMR_TRANSPARENTBLT : EMR_STRETCHDIBITS, w);
}

}  // namespace gdi

// ---- creating and closing ----

HDC CreateEnhMetaFile(HDC hdcRef, LPCWSTR lpFilename, const RECT* lprc, LPCWSTR lpDesc) {
  EnsureGuiApplication();
  auto d = std::make_shared<DCData>();
  d->type = DCData::Metafile;
  // An unknown or null reference leaves the context's default resolution in place.
  auto ref = hdcRef ? GetDC_(hdcRef) : nullptr;
  if (ref) {
    d->dpiX = ref->dpiX;
    d->dpiY = ref->dpiY;
    // The page size is taken over only from a printer or from another metafile context.
    if (ref->type == DCData::Printer || ref->type == DCData::Metafile) {
      d->pageWidth = ref->pageWidth;
      d->pageHeight = ref->pageHeight;
    }
  }
  d->recorder.reset(new Recorder);
  d->recorder->dpiX = d->dpiX;
  d->recorder->dpiY = d->dpiY;
  if (lprc) d->recorder->frame = *lprc;
  if (lpFilename) d->recorder->file = CString(lpFilename);
  if (lpDesc) d->recorder->description = CString(lpDesc);
  // The starting objects are put straight into the state and not through a selection, so they
  // leave no records.
  d->st.pen = Sel{Stock(BLACK_PEN), Lookup(Stock(BLACK_PEN))};
  d->st.brush = Sel{Stock(WHITE_BRUSH), Lookup(Stock(WHITE_BRUSH))};
  d->st.font = Sel{Stock(SYSTEM_FONT), Lookup(Stock(SYSTEM_FONT))};
  d->st.palette = Sel{Stock(DEFAULT_PALETTE), Lookup(Stock(DEFAULT_PALETTE))};
  return reinterpret_cast<HDC>(Insert(d));
}

static std::vector<BYTE> Finish(const Recorder& r) {
  Writer h;
  // With nothing drawn, a box of one pixel stands in, so that the header has usable bounds.
  QRect b = r.bounds.isNull() ? QRect(0, 0, 1, 1) : r.bounds;
  RECT frame = r.frame;
  // An empty frame is worked out from the bounds in .01 mm, 2540 to the inch: at 96 dpi, columns 0
  // to 95 give 0 to 2540. The + 1 turns the last pixel into the edge behind it.
  if (frame.right <= frame.left || frame.bottom <= frame.top)
    frame = RECT{MulDiv(b.left(), 2540, r.dpiX), MulDiv(b.top(), 2540, r.dpiY), MulDiv(b.right() + 1, 2540, r.dpiX),
                 MulDiv(b.bottom() + 1, 2540, r.dpiY)};
  std::vector<BYTE> desc;
  if (!r.description.IsEmpty()) {
    for (int k = 0; k < r.description.GetLength(); ++k) {
      WCHAR c = r.description[k];
      desc.insert(desc.end(), {BYTE(c), BYTE(c >> 8)});
    }
    // Two null characters close the description, and padding keeps the header record a multiple of
    // 4: 3 characters take 6 + 4 = 10 bytes, padded to 12.
    desc.insert(desc.end(), {0, 0, 0, 0});
    while (desc.size() % 4) desc.push_back(0);
  }
  const DWORD headerSize = 108;
  // The end record: no palette entries, and its own size of 20 repeated as the last field.
  // ValidEmf accepts no metafile without a record of this type.
  Writer eof;
  eof.u32(EMR_EOF);
  eof.u32(20);
  eof.u32(0);
  eof.u32(16);
  eof.u32(20);
  DWORD total = headerSize + static_cast<DWORD>(desc.size() + r.records.size() + eof.b.size());
  h.u32(EMR_HEADER);
  h.u32(headerSize + static_cast<DWORD>(desc.size()));
  Bounds(h, b);
  h.i32(frame.left);
  h.i32(frame.top);
  h.i32(frame.right);
  h.i32(frame.bottom);
  h.u32(kSignature);
  h.u32(0x10000);
  h.u32(total);
  // The two extra records are the header and the end record.
  h.u32(r.count + 2);
  h.u32(r.handles & 0xFFFF);  // nHandles and the reserved word
  // Counted in characters, with the two closing nulls but without the padding.
  h.u32(desc.empty() ? 0 : static_cast<DWORD>(r.description.GetLength() + 2));
  h.u32(desc.empty() ? 0 : headerSize);
  h.u32(0);
  // the reference device: a 96 dpi screen of 1920 x 1080
  h.i32(1920);
  h.i32(1080);
  // Whole millimetres at 96 dpi: 1920 * 254 / 960 = 508, and 1080 gives 285.75, rounded to 286.
  // The last two fields give the same sides in micrometres.
  h.i32(MulDiv(1920, 254, 960));
  h.i32(MulDiv(1080, 254, 960));
  h.u32(0);
  h.u32(0);
  h.u32(0);
  h.i32(MulDiv(1920, 254000, 960));
  h.i32(MulDiv(1080, 254000, 960));
  std::vector<BYTE> out = h.b;
  out.insert(out.end(), desc.begin(), desc.end());
  out.insert(out.end(), r.records.begin(), r.records.end());
  out.insert(out.end(), eof.b.begin(), eof.b.end());
  return out;
}

static bool WriteFileBytes(const CString& path, const std::vector<BYTE>& bytes) {
  return QWriteOutputFile(QPathToNative(path), bytes.data(), bytes.size()) == 0;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
  // Ends the recording: the context is deleted in any case once it proves to be a metafile
  // context. If a file was named and cannot be written, null is returned and the recording is
  // gone.
  auto d = GetDC_(hdc);
  if (!d || !d->recorder) return nullptr;
  auto e = std::make_shared<EmfData>();
  e->bytes = Finish(*d->recorder);
  CString file = d->recorder->file;
  ::DeleteDC(hdc);
  if (!file.IsEmpty() && !WriteFileBytes(file, e->bytes)) return nullptr;
  return reinterpret_cast<HENHMETAFILE>(Insert(e));
}

BOOL DeleteEnhMetaFile(HENHMETAFILE hmf) {
  // The kind is checked first, so a handle to some other object is not removed through this call.
  if (!Get<EmfData>(hmf, Kind::EnhMetafile)) return FALSE;
  return Remove(hmf) ? TRUE : FALSE;
}

UINT GetEnhMetaFileBits(HENHMETAFILE h, UINT nSize, LPBYTE lpData) {
  auto e = Get<EmfData>(h, Kind::EnhMetafile);
  if (!e) return 0;
  // Without a buffer the answer is the size needed. A buffer that is too small gets nothing and
  // the result is 0.
  if (!lpData) return static_cast<UINT>(e->bytes.size());
  if (nSize < e->bytes.size()) return 0;
  std::memcpy(lpData, e->bytes.data(), e->bytes.size());
  return static_cast<UINT>(e->bytes.size());
}

// the header and every record size checked against the data; unknown records are fine
static bool ValidEmf(const BYTE* p, size_t n) {
  Reader r{p, n};
  // The fixed header fields that are read later reach up to byte 88, so a shorter metafile is
  // refused here and their readers need no checks of their own.
  if (n < 88) return false;
  DWORD type = r.u32(), size = r.u32();
  if (type != EMR_HEADER || size < 88 || size > n || size % 4) return false;
  // The signature lies at byte 40, after type and size (8 bytes), bounds (16) and frame (16).
  r.at = 40;
  if (r.u32() != kSignature) return false;
  size_t at = size;
  while (at < n) {
    if (at + 8 > n) return false;
    Reader q{p + at, n - at};
    DWORD t = q.u32(), s = q.u32();
    // A size below 8 could not hold its own type and size, and 0 would keep the loop on the spot.
    // Comparing with n - at avoids a sum that might wrap.
    if (s < 8 || s % 4 || s > n - at) return false;
    at += s;
    // Success needs an end record; bytes behind it are not looked at.
    if (t == EMR_EOF) return true;
  }
  return false;
}

HENHMETAFILE SetEnhMetaFileBits(UINT nSize, const BYTE* pb) {
  if (!pb || !ValidEmf(pb, nSize)) return nullptr;
  auto e = std::make_shared<EmfData>();
  // The handle gets a copy, so the caller's buffer may go right after the call.
  e->bytes.assign(pb, pb + nSize);
  return reinterpret_cast<HENHMETAFILE>(Insert(e));
}

UINT GetEnhMetaFileHeader(HENHMETAFILE h, UINT nSize, ENHMETAHEADER* hdr) {
  auto e = Get<EmfData>(h, Kind::EnhMetafile);
  if (!e) return 0;
  if (!hdr) return sizeof(ENHMETAHEADER);
  if (nSize < sizeof(ENHMETAHEADER)) return 0;
  Reader r{e->bytes.data(), e->bytes.size()};
  ENHMETAHEADER x{};
  x.iType = r.u32();
  x.nSize = r.u32();
  // Values in braces are evaluated from left to right, which the reads in this code depend on: the
  // same calls as ordinary function arguments could come in another order and mix up the fields.
  x.rclBounds = RECT{r.i32(), r.i32(), r.i32(), r.i32()};
  x.rclFrame = RECT{r.i32(), r.i32(), r.i32(), r.i32()};
  x.dSignature = r.u32();
  x.nVersion = r.u32();
  x.nBytes = r.u32();
  x.nRecords = r.u32();
  DWORD hw = r.u32();
  // The field shares its 32 bits with a reserved word; the cast keeps the low 16.
  x.nHandles = WORD(hw);
  x.nDescription = r.u32();
  x.offDescription = r.u32();
  x.nPalEntries = r.u32();
  x.szlDevice = SIZE{r.i32(), r.i32()};
  x.szlMillimeters = SIZE{r.i32(), r.i32()};
  *hdr = x;
  return sizeof(ENHMETAHEADER);
}

HENHMETAFILE GetEnhMetaFile(LPCWSTR lpName) {
  if (!lpName) return nullptr;
  QFile f(QString::fromUtf16(lpName).replace('\\', '/'));
  // The limit of 1 GiB also keeps the length well within the UINT passed on below.
  if (!f.open(QIODevice::ReadOnly) || f.size() > (1LL << 30)) return nullptr;
  QByteArray a = f.readAll();
  return SetEnhMetaFileBits(static_cast<UINT>(a.size()), reinterpret_cast<const BYTE*>(a.constData()));
}

HENHMETAFILE CopyEnhMetaFile(HENHMETAFILE h, LPCWSTR lpFileName) {
  auto e = Get<EmfData>(h, Kind::EnhMetafile);
  if (!e) return nullptr;
  // The file is written first, so a failure there creates no new handle. Without a name the result
  // is just a copy in memory.
  if (lpFileName && !WriteFileBytes(CString(lpFileName), e->bytes)) return nullptr;
  return SetEnhMetaFileBits(static_cast<UINT>(e->bytes.size()), e->bytes.data());
}

// ---- replay ----

namespace {

// What the records of one replay share: the target, the objects the records created (by their
// handle index) and the clipping the target had before the replay.
struct TReplay {
  TReplay(HDC h, CDC* pDC) : hdc(h), dc(pDC) {}
  HDC hdc;
  CDC* dc;
  // Index 0 stands for the metafile itself and starts as null, so the entry exists from the
  // beginning.
  std::vector<HGDIOBJ> table{nullptr};
  bool hadClip = false;
  CRgn baseClip;

  HGDIOBJ Object(DWORD ih) const {
    if (ih & kStockFlag) return ::GetStockObject(static_cast<int>(ih & 0x7FFFFFFF));
    // An index that nothing was created under gives null, and the selection is then skipped.
    return ih < table.size() ? table[ih] : nullptr;
  }
  void Put(DWORD ih, HGDIOBJ h) {
    // The table takes ownership of h. An index past 16 bits is refused and its object deleted,
    // which bounds the table: one record naming a huge index cannot make it grow to that size.
    if (ih >= 0x10000) {
      ::DeleteObject(h);
      return;
    }
    if (ih >= table.size()) table.resize(ih + 1, nullptr);
    if (table[ih]) ::DeleteObject(table[ih]);
    table[ih] = h;
  }
};

// One record: its type and size (checked against the data), its first byte, and a reader past the
// type and size that never reads beyond the record.
struct TRecord {
  DWORD type;
  DWORD size;
  const BYTE* base;
  Reader r;
};

bool AllFit(const std::vector<POINT>& pts) {
  return std::all_of(pts.begin(), pts.end(), [](const POINT& q) { return Fits(q.x, q.y); });
}

// EMR_POLYLINE, EMR_POLYGON: bounds, a count, the points (as many as the record holds).
void ReplayPolyline(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  r.at += 16;
  DWORD c = r.u32();
  // Dividing the space left avoids a product that could wrap: 40 bytes hold 5 points, so a count
  // of 6 drops the record before any memory is taken for it.
  if (c > (rec.size - r.at) / 8) return;
  std::vector<POINT> pts(c);
  for (auto& q : pts) q = POINT{r.i32(), r.i32()};
  if (!AllFit(pts)) return;
  if (rec.type == EMR_POLYLINE) x.dc->Polyline(pts.data(), static_cast<int>(c));
  else x.dc->Polygon(pts.data(), static_cast<int>(c));
}

// EMR_POLYPOLYGON, EMR_POLYPOLYLINE: bounds, the counts of the parts, then their points.
void ReplayPolyPolyline(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  r.at += 16;
  DWORD np = r.u32(), c = r.u32();
  // The first test has to come first: only when np counts are known to fit can 4 * np be taken off
  // the space left for the points without wrapping.
  if (np > (rec.size - r.at) / 4 || c > (rec.size - r.at - 4 * np) / 8) return;
  // the counts add up, in 64 bits, to exactly the points the record holds: a count that wraps
  // the sum in 32 bits would draw points past them
  std::vector<INT> counts(np);
  unsigned long long sum = 0;
  for (auto& k : counts) {
    const DWORD v = r.u32();
    sum += v;
    // The drawing calls take signed counts. One above the number of points is marked -1, so the
    // test below drops the record.
    k = v <= c ? static_cast<INT>(v) : -1;
  }
  if (sum != c || std::any_of(counts.begin(), counts.end(), [](INT k) { return k < 0; })) return;
  std::vector<POINT> pts(c);
  for (auto& q : pts) q = POINT{r.i32(), r.i32()};
  if (!AllFit(pts)) return;
  if (rec.type == EMR_POLYPOLYGON) {
    x.dc->PolyPolygon(pts.data(), counts.data(), static_cast<int>(np));
  } else {
    std::vector<DWORD> dc32(counts.begin(), counts.end());
    x.dc->PolyPolyline(pts.data(), dc32.data(), static_cast<int>(np));
  }
}

// EMR_RECTANGLE, EMR_ELLIPSE (an inclusive box); EMR_ARC, EMR_CHORD, EMR_PIE (a box and two points).
void ReplayShape(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  if (rec.type == EMR_RECTANGLE || rec.type == EMR_ELLIPSE) {
    LONG l = r.i32(), t = r.i32(), rr = r.i32(), b = r.i32();
    if (!r.ok || !Fits(l, t, rr, b)) return;
    // The stored box includes its last row and column while the drawing call excludes them, so 1
    // is added, undoing what DevBoxRect took off. After Fits the sum cannot overflow.
    if (rec.type == EMR_RECTANGLE) x.dc->Rectangle(l, t, rr + 1, b + 1);
    else x.dc->Ellipse(l, t, rr + 1, b + 1);
    return;
  }
  LONG v[8];
  // Four values for the inclusive box, then the start point and the end point.
  for (LONG& k : v) k = r.i32();
  if (!r.ok || !std::all_of(std::begin(v), std::end(v), [](LONG k) { return Fits(k); })) return;
  if (rec.type == EMR_ARC) x.dc->Arc(v[0], v[1], v[2] + 1, v[3] + 1, v[4], v[5], v[6], v[7]);
  else if (rec.type == EMR_CHORD) x.dc->Chord(v[0], v[1], v[2] + 1, v[3] + 1, v[4], v[5], v[6], v[7]);
  else x.dc->Pie(v[0], v[1], v[2] + 1, v[3] + 1, v[4], v[5], v[6], v[7]);
}

// EMR_MOVETOEX, EMR_LINETO, EMR_SETPIXELV: one point (and a colour).
void ReplayPoint(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  LONG px = r.i32(), py = r.i32();
  if (rec.type == EMR_SETPIXELV) {
    DWORD c = r.u32();
    if (r.ok && Fits(px, py)) x.dc->SetPixelV(px, py, c);
    return;
  }
  if (!r.ok || !Fits(px, py)) return;
  if (rec.type == EMR_MOVETOEX) x.dc->MoveTo(px, py);
  else x.dc->LineTo(px, py);
}

// The drawing state: modes, colours, the brush origin, saved states.
void ReplayState(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  CDC* dc = x.dc;
  switch (rec.type) {
    case EMR_SETBKMODE: dc->SetBkMode(r.i32()); break;
    case EMR_SETPOLYFILLMODE: dc->SetPolyFillMode(r.i32()); break;
    case EMR_SETROP2: dc->SetROP2(r.i32()); break;
    case EMR_SETSTRETCHBLTMODE: dc->SetStretchBltMode(r.i32()); break;
    case EMR_SETTEXTALIGN: dc->SetTextAlign(r.u32()); break;
    case EMR_SETTEXTCOLOR: dc->SetTextColor(r.u32()); break;
    case EMR_SETBKCOLOR: dc->SetBkColor(r.u32()); break;
    case EMR_SETARCDIRECTION: dc->SetArcDirection(r.i32()); break;
    case EMR_SETBRUSHORGEX: {
      LONG px = r.i32(), py = r.i32();
      // The origin is taken only when both values were really read and are in range; a cut record
      // would otherwise set zeros.
      if (r.ok && Fits(px, py)) dc->SetBrushOrg(px, py);
      break;
    }
    case EMR_SAVEDC: dc->SaveDC(); break;
    case EMR_RESTOREDC: {
      LONG k = r.i32();
      if (k < 0) dc->RestoreDC(k);
      break;
    }
    default: break;
  }
}

// Pens, brushes and fonts made into the handle table, selected and deleted.
void ReplayObject(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  switch (rec.type) {
    case EMR_CREATEPEN: {
      DWORD ih = r.u32(), style = r.u32();
      LONG w = r.i32();
      r.i32();
      DWORD c = r.u32();
      // A cut record creates nothing, so later records that name its index find null, or the
      // object put there before.
      if (r.ok && Fits(w)) x.Put(ih, ::CreatePen(static_cast<int>(style), w, c));
      break;
    }
    case EMR_CREATEBRUSHINDIRECT: {
      DWORD ih = r.u32();
      LOGBRUSH lb{r.u32(), r.u32(), r.u32()};
      if (r.ok) x.Put(ih, ::CreateBrushIndirect(&lb));
      break;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
      DWORD ih = r.u32();
      LOGFONT lf{};
      lf.lfHeight = r.i32();
      lf.lfWidth = r.i32();
      lf.lfEscapement = r.i32();
      lf.lfOrientation = r.i32();
      lf.lfWeight = r.i32();
      // The remaining 72 bytes, eight one-byte fields and 32 characters, are read directly through
      // base, so they are checked here first.
      if (r.at + 8 + 64 > r.n || !Fits(lf.lfHeight, lf.lfWidth)) break;
      std::memcpy(&lf.lfItalic, rec.base + r.at, 8);
      r.at += 8;
      for (int k = 0; k < LF_FACESIZE; ++k, r.at += 2)
        lf.lfFaceName[k] = WCHAR(rec.base[r.at] | rec.base[r.at + 1] << 8);
      // The name in a record need not end in a null; the last character is overwritten so that it
      // does.
      lf.lfFaceName[LF_FACESIZE - 1] = 0;
      x.Put(ih, ::CreateFontIndirect(&lf));
      break;
    }
    case EMR_SELECTOBJECT: {
      HGDIOBJ h = x.Object(r.u32());
      if (h) ::SelectObject(x.hdc, h);
      break;
    }
    case EMR_DELETEOBJECT: {
      DWORD ih = r.u32();
      // Stock indices carry the high bit and so lie beyond the table: a delete record naming one
      // does nothing.
      if (ih < x.table.size() && x.table[ih]) {
        // keep it alive while selected: replace it by the stock object of its kind first
        ::DeleteObject(x.table[ih]);
        x.table[ih] = nullptr;
      }
      break;
    }
    default: break;
  }
}

// EMR_EXTSELECTCLIPRGN: the rectangles of a region (logical units), within the clipping the target
// had; an empty region puts that clipping back.
void ReplayClip(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  CDC* dc = x.dc;
  DWORD cb = r.u32(), mode = r.u32();
  if (cb == 0) {
    if (x.hadClip) dc->SelectClipRgn(&x.baseClip);
    else dc->SelectClipRgn(nullptr);
    return;
  }
  // At least the 32-byte region header must be there, and the data must lie within the record.
  if (cb < 32 || cb > rec.size - r.at) return;
  r.u32();
  r.u32();
  DWORD count = r.u32();
  r.u32();
  r.at += 16;
  // The count has to agree with the data size: cb = 64 leaves room for 2 rectangles.
  if (count > (cb - 32) / 16) return;
  CRgn rgn;
  rgn.CreateRectRgn(0, 0, 0, 0);
  for (DWORD k = 0; k < count; ++k) {
    CRect q{r.i32(), r.i32(), r.i32(), r.i32()};
    // Returning here leaves the present clipping as it was, since the region is selected only at
    // the end.
    if (!Fits(q.left, q.top, q.right, q.bottom)) return;
    // Clip regions are in device units. The replay's mapping is applied to each rectangle, and a
    // mirrored target can swap its edges, hence the normalising.
    dc->LPtoDP(&q);
    q.NormalizeRect();
    CRgn one;
    one.CreateRectRgnIndirect(&q);
    rgn.CombineRgn(&rgn, &one, RGN_OR);
  }
  // The recording may only narrow what the target allowed: both regions are in device units, so
  // they can be intersected directly.
  if (x.hadClip) rgn.CombineRgn(&rgn, &x.baseClip, RGN_AND);
  dc->SelectClipRgn(&rgn, static_cast<int>(mode == RGN_COPY ? RGN_COPY : mode));
}

// EMR_EXTTEXTOUTW: the text and its advances at their offsets, both inside the record.
void ReplayText(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  const DWORD size = rec.size;
  r.at += 16;
  r.u32();
  r.f32();
  r.f32();
  LONG px = r.i32(), py = r.i32();
  DWORD count = r.u32(), off = r.u32(), opts = r.u32();
  CRect rc{r.i32(), r.i32(), r.i32(), r.i32()};
  DWORD offDx = r.u32();
  // Room is checked by division, so that a large count cannot wrap: in a record of 100 bytes with
  // the text at 76, 12 characters fit.
  if (!r.ok || (count && (off > size || count > (size - off) / 2))) return;
  if (!Fits(px, py) || (!rc.IsRectNull() && !Fits(rc.left, rc.top, rc.right, rc.bottom))) return;
  std::vector<WCHAR> s(count);
  for (DWORD k = 0; k < count; ++k) s[k] = WCHAR(rec.base[off + 2 * k] | rec.base[off + 2 * k + 1] << 8);
  std::vector<INT> dx;
  // Advances are optional: if they are absent or do not fit in the record, the text is still
  // drawn, with the font's own widths.
  if (offDx && count && offDx <= size && count <= (size - offDx) / 4) {
    Reader q{rec.base + offDx, size - offDx};
    for (DWORD k = 0; k < count; ++k) dx.push_back(q.i32());
    if (!std::all_of(dx.begin(), dx.end(), [](INT v) { return Fits(v); })) return;
    // RecordText writes zeros when it was given no advances. Passed on as they are, they would put
    // all characters on one spot.
    if (std::all_of(dx.begin(), dx.end(), [](INT v) { return v == 0; })) dx.clear();
  }
  x.dc->ExtTextOut(px, py, opts, rc.IsRectEmpty() ? nullptr : &rc, s.data(), count, dx.empty() ? nullptr : dx.data());
}

// EMR_BITBLT (a pattern fill), EMR_STRETCHDIBITS, EMR_TRANSPARENTBLT: the bitmap's header and bits at
// their offsets inside the record, its sides bounded and its bits all there.
void ReplayBitmap(TReplay& x, TRecord& rec) {
  Reader& r = rec.r;
  const DWORD size = rec.size;
  r.at += 16;
  if (rec.type == EMR_BITBLT) {
    LONG px = r.i32(), py = r.i32(), w = r.i32(), h = r.i32();
    DWORD rop = r.u32();
    // Only the target and the raster operation are used, which covers the fills and inversions
    // that RecordFillRect and RecordRect write.
    if (r.ok && Fits(px, py, w, h)) x.dc->PatBlt(px, py, w, h, rop);
    return;
  }
  LONG xd, yd, wd, hd, xs, ys, ws, hs;
  DWORD offBmi, cbBmi, offBits, cbBits, rop, trans = 0;
  if (rec.type == EMR_STRETCHDIBITS) {
    xd = r.i32();
    yd = r.i32();
    xs = r.i32();
    ys = r.i32();
    ws = r.i32();
    hs = r.i32();
    offBmi = r.u32();
    cbBmi = r.u32();
    offBits = r.u32();
    cbBits = r.u32();
    r.u32();
    rop = r.u32();
    wd = r.i32();
    hd = r.i32();
  } else {
    xd = r.i32();
    yd = r.i32();
    wd = r.i32();
    hd = r.i32();
    trans = r.u32();
    xs = r.i32();
    ys = r.i32();
    // Skips the transform of six floats (24 bytes), the background colour and the colour usage
    // (8).
    r.at += 24 + 8;
    offBmi = r.u32();
    cbBmi = r.u32();
    offBits = r.u32();
    cbBits = r.u32();
    ws = r.i32();
    hs = r.i32();
    rop = SRCCOPY;
  }
  if (!r.ok || cbBmi < 40 || offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits)
    return;
  if (!Fits(xd, yd, wd, hd) || !Fits(xs, ys, ws, hs)) return;
  std::vector<BYTE> bmi(rec.base + offBmi, rec.base + offBmi + cbBmi);
  // Room for a header and 256 colours, filled with zeros: a record with a shorter colour table
  // then gives black entries and no reads past the buffer.
  bmi.resize(std::max<size_t>(bmi.size(), sizeof(BITMAPINFOHEADER) + 256 * 4), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(bmi.data());
  // the bitmap's sides bounded before its byte count is worked out, which then fits in 64 bits
  const LONG bw = info->bmiHeader.biWidth, bhSigned = info->bmiHeader.biHeight;
  const WORD bpp = info->bmiHeader.biBitCount;
  if (bw <= 0 || bw > kMaxReplayCoord || bhSigned == 0 || !Fits(bhSigned)) return;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return;
  const long long bh = bhSigned < 0 ? -static_cast<long long>(bhSigned) : bhSigned;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, which take 8 units of 32 bits,
  // so 32 bytes. The sides are at most 2^27, so the product stays below 2^63.
  const long long need = ((static_cast<long long>(bw) * bpp + 31) / 32) * 4 * bh;
  if (need > cbBits) return;
  if (rec.type == EMR_STRETCHDIBITS) {
    ::StretchDIBits(x.hdc, xd, yd, wd, hd, xs, ys, ws, hs, rec.base + offBits, info, DIB_RGB_COLORS, rop);
    return;
  }
  // a temporary bitmap holds the source of the transparent copy
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP hb = ::CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!hb) return;
  // The section was made from the same header, so it holds the need bytes that were just found to
  // be in the record.
  std::memcpy(bits, rec.base + offBits, static_cast<size_t>(need));
  HGDIOBJ old = ::SelectObject(mem.m_hDC, hb);
  x.dc->TransparentBlt(xd, yd, wd, hd, &mem, xs, ys, ws, hs, trans);
  ::SelectObject(mem.m_hDC, old);
  ::DeleteObject(hb);
}

// One record to the function of its family; records this layer does not draw are skipped.
void ReplayRecord(TReplay& x, TRecord& rec) {
  switch (rec.type) {
    case EMR_POLYLINE:
    case EMR_POLYGON: ReplayPolyline(x, rec); break;
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE: ReplayPolyPolyline(x, rec); break;
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE: ReplayShape(x, rec); break;
    case EMR_MOVETOEX:
    case EMR_LINETO:
    case EMR_SETPIXELV: ReplayPoint(x, rec); break;
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_SETARCDIRECTION:
    case EMR_SETBRUSHORGEX:
    case EMR_SAVEDC:
    case EMR_RESTOREDC: ReplayState(x, rec); break;
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT: ReplayObject(x, rec); break;
    case EMR_EXTSELECTCLIPRGN: ReplayClip(x, rec); break;
    case EMR_EXTTEXTOUTW: ReplayText(x, rec); break;
    case EMR_BITBLT:
    case EMR_STRETCHDIBITS:
    case EMR_TRANSPARENTBLT: ReplayBitmap(x, rec); break;
    default: break;
  }
}

// The part of the recording the target rectangle shows, in the recording device's pixels: the frame
// (.01 mm) when a record can reach it, else the drawn bounds; empty when neither can be shown.
QRectF ReplaySource(const BYTE* p, size_t n) {
  // Reads at fixed offsets: bounds from byte 8, the frame behind them, the device's size in pixels
  // and millimetres from byte 72. ValidEmf must have accepted the data.
  Reader hr{p, n};
  hr.at = 8;
  RECT bounds{hr.i32(), hr.i32(), hr.i32(), hr.i32()};
  RECT frame{hr.i32(), hr.i32(), hr.i32(), hr.i32()};
  hr.at = 72;
  SIZE devPx{hr.i32(), hr.i32()}, devMm{hr.i32(), hr.i32()};
  // Pixels per .01 mm: 1920 pixels on 508 mm give 1920 / 50800 = 0.0378, so a frame 2540 wide
  // covers 96 pixels. A device size of 0 mm falls back to 96 dpi and avoids dividing by zero.
  double pxPerHmX = devMm.cx ? double(devPx.cx) / (devMm.cx * 100.0) : 96 / 2540.0;
  double pxPerHmY = devMm.cy ? double(devPx.cy) / (devMm.cy * 100.0) : 96 / 2540.0;
  // The differences are taken in double, because two far-apart 32-bit edges could overflow as
  // integers.
  QRectF src(frame.left * pxPerHmX, frame.top * pxPerHmY, (double(frame.right) - frame.left) * pxPerHmX,
             (double(frame.bottom) - frame.top) * pxPerHmY);
  auto reachable = [](const QRectF& r) {
    const double m = kMaxReplayCoord;
    // Edges beyond the coordinate limit cannot be met by a replayed record, as those past it are
    // skipped; the width may be twice the limit, from one end to the other.
    return r.width() > 0 && r.height() > 0 && std::fabs(r.left()) <= m && std::fabs(r.top()) <= m &&
           r.width() <= 2 * m && r.height() <= 2 * m;
  };
  if (!reachable(src))
    src = QRectF(bounds.left, bounds.top, double(bounds.right) - bounds.left + 1, double(bounds.bottom) - bounds.top + 1);
  return reachable(src) ? src : QRectF();
}

}  // namespace

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE hmf, const RECT* lprect) {
  auto e = Get<EmfData>(hmf, Kind::EnhMetafile);
  CDC* dc = CDC::FromHandle(hdc);
  if (!e || !dc || !lprect || !ValidEmf(e->bytes.data(), e->bytes.size())) return FALSE;
  const BYTE* p = e->bytes.data();
  const size_t n = e->bytes.size();
  const QRectF src = ReplaySource(p, n);
  // Nothing that can be shown counts as a successful replay: the target is left alone.
  if (src.isNull()) return TRUE;
  CRect target(lprect);
  // The target rectangle is converted before SaveDC and the changes below, while the caller's own
  // mapping is still in force.
  dc->LPtoDP(&target);
  int saved = dc->SaveDC();
  TReplay x(hdc, dc);
  {
    CRgn tmp;
    tmp.CreateRectRgn(0, 0, 0, 0);
    // A result of 1 means that the target has a clip region. baseClip then takes over the copy,
    // for ReplayClip to intersect with or put back.
    x.hadClip = dc->GetClipRgn(&tmp) == 1;
    if (x.hadClip) x.baseClip.Attach(tmp.Detach());
  }
  // This mode has to be set before the extents, which the fixed modes ignore. Afterwards the
  // source rectangle fills the target: a source 200 wide on a target 100 wide halves all x values.
  dc->SetMapMode(MM_ANISOTROPIC);
  int sw = std::max(1, SaturatedRound(src.width())), sh = std::max(1, SaturatedRound(src.height()));
  dc->SetWindowOrg(SaturatedRound(src.left()), SaturatedRound(src.top()));
  dc->SetWindowExt(sw, sh);
  dc->SetViewportOrg(target.left, target.top);
  // An extent of 0 would leave the mapping without a scale, so at least 1 is used; a negative
  // width is kept and mirrors the picture.
  dc->SetViewportExt(target.Width() ? target.Width() : 1, target.Height() ? target.Height() : 1);
  Reader hr{p, n};
  // The header's own size is where the first drawing record starts.
  size_t at = hr.u32() == EMR_HEADER ? (hr.u32()) : n;
  while (at + 8 <= n) {
    TRecord rec{0, 0, p + at, Reader{p + at, n - at}};
    rec.type = rec.r.u32();
    rec.size = rec.r.u32();
    if (rec.size < 8 || rec.size > n - at) break;
    if (rec.type == EMR_EOF) break;
    // The reader was opened on all the remaining data because the size was not yet known; now it
    // ends with the record.
    rec.r.n = rec.size;  // never read past the record
    ReplayRecord(x, rec);
    at += rec.size;
  }
  dc->RestoreDC(saved);
  // Comes after RestoreDC, which selects the target's own pen, brush and font again, so that the
  // recording's objects are out of use when they are deleted.
  for (HGDIOBJ h : x.table)
    if (h) ::DeleteObject(h);
  return TRUE;
}

BOOL CDC::PlayMetaFile(HENHMETAFILE hEnhMF, LPCRECT lpBounds) { return ::PlayEnhMetaFile(m_hDC, hEnhMF, lpBounds); }

BOOL CMetaFileDC::CreateEnhanced(CDC* pDCRef, LPCTSTR lpszFileName, LPCRECT lpBounds, LPCTSTR lpszDescription) {
  // A recording still held must be closed first; a second one would overwrite its handle.
  if (m_hDC) return FALSE;
  HDC h = ::CreateEnhMetaFile(pDCRef ? pDCRef->m_hDC : nullptr, lpszFileName, lpBounds, lpszDescription);
  return h ? Attach(h) : FALSE;
}

HENHMETAFILE CMetaFileDC::CloseEnhanced() {
  if (!m_hDC) return nullptr;
  // Detached first, because CloseEnhMetaFile deletes the context: the wrapper must not keep a
  // handle that is gone, and it can then start a new recording.
  return ::CloseEnhMetaFile(Detach());
}
