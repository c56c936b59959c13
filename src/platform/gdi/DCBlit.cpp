// Blits: every ternary raster operation, the four stretch modes, transparent copies, and the DIB calls.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "DC.h"
#include "DCPaint.h"
#include "DCPrint.h"

using namespace gdi;

namespace {

// Copies pixel rectangles between device contexts, mixing source, brush pattern and destination by
// a raster operation, and moves pixels between bitmaps and DIBs in the caller's memory. The blit
// methods meet in DoBlit, which maps logical corners to device pixels and then records the call,
// passes it to the printer or runs RasterBlit. RasterBlit walks the visible spans of each
// destination row and translates source values through a Converter built for that one blit.
// Negative extents keep their sign until RasterBlit turns them into mirroring. GetDIBits and
// SetDIBits need no context and convert pixel by pixel.
bool UsesSource(DWORD rop) {
  BYTE c = BYTE(rop >> 16);
  return ((c >> 2) & 0x33) != (c & 0x33);
}
// The operation's byte is a truth table indexed by pattern (4), source (2) and destination (1).
// The pattern matters when the upper four results differ from the lower four: PATCOPY's 0xF0
// compares 0xF with 0 and uses it, SRCCOPY's 0xCC compares 0xC with 0xC and does not.
bool UsesPattern(DWORD rop) {
  BYTE c = BYTE(rop >> 16);
  return ((c >> 4) & 0x0F) != (c & 0x0F);
}

// converts source pixel values into destination pixel values
struct Converter {
  DCData& dd;
  // Both surfaces are held by reference, so they must outlive the converter.
  const Surface& s;
  const Surface& d;
  // Set when a source value can be stored unchanged. The tables then stay empty, but Colour and
  // ToDst still work, as transparent and averaged copies need them.
  bool raw = false;
  // One ready destination value for each index of an indexed source.
  std::vector<DWORD> lut;
  // Remembers conversions from a true-colour source to an indexed destination, where a table over
  // all source values would be far too large.
  std::unordered_map<DWORD, DWORD> cache;
  COLORREF text, bk;
  Converter(DCData& dst, const Surface& src, const Surface& dstS) : dd(dst), s(src), d(dstS) {
    text = dst.st.text;
    bk = dst.st.bk;
    if (!s.Indexed() && !d.Indexed()) {
      // Both hold 0xRRGGBB whatever their depth, and the colour of a value is that value on the other:
      // no lookup per pixel (a view's every paint ends in such a copy of its whole window).
      raw = true;
      return;
    }
    bool monoSrc = s.bpp == 1 && !s.bm->dib;
    bool monoDst = d.bpp == 1 && !d.bm->dib;
    // Indices can be copied as they are when depth and colour tables agree. 1-bit device-dependent
    // bitmaps are kept out because their colours come from the context, not from a table.
    if (s.Indexed() && d.Indexed() && s.bpp == d.bpp && !monoSrc && !monoDst &&
        s.bm->colours.size() == d.bm->colours.size() &&
        std::equal(s.bm->colours.begin(), s.bm->colours.end(), d.bm->colours.begin(), [](const RGBQUAD& a, const RGBQUAD& b) {
          return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
        })) {
      raw = true;  // equal tables: indices are copied
      return;
    }
    if (monoSrc && monoDst) {
      raw = true;
      return;
    }
    if (s.Indexed()) {
      lut.resize(size_t(1) << s.bpp);
      // For a 1-bit device-dependent source, entry 0 is the text colour and entry 1 the background
      // colour; other sources use their own table.
      for (size_t k = 0; k < lut.size(); ++k) lut[k] = ToDst(monoSrc ? (k ? bk : text) : s.ToColorRef(static_cast<DWORD>(k)));
    }
  }
  DWORD ToDst(COLORREF c) {
    if (d.bpp == 1 && !d.bm->dib) return (c & 0xFFFFFF) == (bk & 0xFFFFFF) ? 1 : 0;  // colour to mono: background is white
    return PixelOf(dd, d, c);
  }
  // Gives the colour of a source value before any conversion. Transparency tests and averaging
  // need this, since equal colours can have different pixel values.
  COLORREF Colour(DWORD v) const {
    if (s.bpp == 1 && !s.bm->dib) return v ? bk : text;
    return s.ToColorRef(v);
  }
  DWORD operator()(DWORD v) {
    if (raw) return v;
    // The table size is a power of two, so the mask keeps any value inside it.
    if (!lut.empty()) return lut[v & (lut.size() - 1)];
    auto it = cache.find(v);
    if (it != cache.end()) return it->second;
    DWORD r = ToDst(s.ToColorRef(v));
    // Bounds the memory used by images with very many colours; once full, further colours are
    // still converted, just not remembered.
    if (cache.size() < 65536) cache.emplace(v, r);
    return r;
  }
};

// visible x-intervals of device row y
void RowSpans(const Raster& r, int y, int x0, int x1, std::vector<std::pair<int, int>>& out) {
  CountRasterStep();
  // The vector is reused from row to row, so an early return must leave it empty rather than
  // holding the previous row's spans.
  out.clear();
  x0 = std::max(x0, 0);
  x1 = std::min(x1, r.s.w);
  if (y < 0 || y >= r.s.h || x0 >= x1) return;
  // Without an active clip the whole cut row is one span. An active clip with no rectangles gives
  // none, so nothing is drawn.
  if (!r.clip || !r.clip->active) {
    out.emplace_back(x0, x1);
    return;
  }
  for (const QRect& q : r.clip->rects) {
    if (y < q.top() || y > q.bottom()) continue;
    // QRect's right edge is inclusive while spans are half-open, hence the + 1: left 2 and right 5
    // become the span from 2 up to, not including, 6.
    int a = std::max(x0, q.left()), b = std::min(x1, q.right() + 1);
    if (a < b) out.emplace_back(a, b);
  }
}

struct BlitArgs {
  int dx, dy, dw, dh;  // device destination (w, h may be negative: mirrored)
  int sx, sy, sw, sh;  // source pixels
  DWORD rop = SRCCOPY;
  int mode = COLORONCOLOR;
  bool transparent = false;
  COLORREF transColour = 0;
};

}  // namespace

namespace gdi {

BOOL RasterBlit(DCData& dst, const Surface* src, const BlitArgs& a);

}  // namespace gdi

// Works in device pixels. It first settles mirroring and the visible part, then looks up a source
// column and row for each destination pixel. Destination pixels whose source falls outside the
// source bitmap keep their value.
BOOL gdi::RasterBlit(DCData& dst, const Surface* src, const BlitArgs& a) {
  Raster r = MakeRaster(dst);
  if (!r.s.bm) return FALSE;
  bool needSrc = UsesSource(a.rop) || a.transparent;
  if (needSrc && (!src || !src->bm)) return FALSE;
  int dw = std::abs(a.dw), dh = std::abs(a.dh);
  int sw = std::abs(a.sw), sh = std::abs(a.sh);
  // An empty rectangle is a success with nothing to do; it must leave here because the sizes are
  // divisors below.
  if (dw == 0 || dh == 0 || (needSrc && (sw == 0 || sh == 0))) return TRUE;
  // An axis is mirrored when just one of its two sizes is negative; two negative sizes cancel out.
  bool flipX = (a.dw < 0) != (a.sw < 0), flipY = (a.dh < 0) != (a.sh < 0);
  // Turns a negative size into the leftmost pixel of the same run: dx 10 with dw -4 gives 7,
  // covering 7 to 10. The start pixel itself belongs to the run, hence the + 1.
  int dl = a.dw < 0 ? a.dx + a.dw + 1 : a.dx, dt = a.dh < 0 ? a.dy + a.dh + 1 : a.dy;
  int sl = a.sw < 0 ? a.sx + a.sw + 1 : a.sx, st = a.sh < 0 ? a.sy + a.sh + 1 : a.sy;
  Fill pat = UsesPattern(a.rop) ? BrushFill(dst, r.s, static_cast<BrushData*>(dst.st.brush.o.get())) : Fill{};
  // With no brush fill the pattern operand is pixel value 0, so the operation still runs.
  if (UsesPattern(a.rop) && pat.type == Fill::None) pat.type = Fill::Solid, pat.fg = 0;
  std::unique_ptr<Converter> conv;
  if (needSrc) conv = std::make_unique<Converter>(dst, *src, r.s);
  DWORD mask = r.s.Mask();
  bool shrinkX = sw > dw, shrinkY = sh > dh;
  int mode = a.mode;
  // Source pixels are merged just when an axis shrinks; enlarging or copying at equal size picks
  // one source pixel whatever the mode.
  bool combine = (mode == BLACKONWHITE || mode == WHITEONBLACK || mode == HALFTONE) && (shrinkX || shrinkY) && needSrc;
  std::vector<std::pair<int, int>> spans;
  // only the part of the destination on the surface is walked
  const int iBeg = std::clamp(-dl, 0, dw), iEnd = static_cast<int>(std::clamp<long long>(static_cast<long long>(r.s.w) - dl, 0, dw));
  const int jBeg = std::clamp(-dt, 0, dh), jEnd = static_cast<int>(std::clamp<long long>(static_cast<long long>(r.s.h) - dt, 0, dh));
  if (iBeg >= iEnd || jBeg >= jEnd) return TRUE;
  // Source columns are the same for each row, so they are worked out once, and just for the
  // visible part, however large the destination is.
  std::vector<int> colFrom(static_cast<size_t>(iEnd - iBeg)), colTo(colFrom.size());
  for (int i = iBeg; i < iEnd; ++i) {
    // Mirroring is done in destination steps: the first column asks for what the last one would
    // get.
    int ii = flipX ? dw - 1 - i : i;
    size_t k = static_cast<size_t>(i - iBeg);
    // Shrinking 5 source columns to 2 gives the ranges 0 to 1 and 2 to 4. The product is taken in
    // 64 bits because two large sizes overflow an int.
    colFrom[k] = static_cast<int>(static_cast<long long>(ii) * sw / dw);
    // When enlarging, both ends can fall on the same column; the maximum keeps at least one in the
    // range.
    colTo[k] = std::max(colFrom[k] + 1, static_cast<int>(static_cast<long long>(ii + 1) * sw / dw));
  }
  // A plain copy between 32-bit rows made as the walk below makes it (left to right, the destination's
  // own alpha) without its reads and writes of each pixel: a view's every paint ends in one over its
  // whole window.
  const bool rowCopy = needSrc && !combine && !a.transparent && a.rop == SRCCOPY && conv->raw && sw == dw &&
                       !flipX && src->bpp == 32 && r.s.bpp == 32;
  for (int j = jBeg; j < jEnd; ++j) {
    int y = dt + j;
    RowSpans(r, y, dl, dl + dw, spans);
    if (spans.empty()) continue;
    int jj = flipY ? dh - 1 - j : j;
    int rowFrom = static_cast<int>(static_cast<long long>(jj) * sh / dh);
    int rowTo = std::max(rowFrom + 1, static_cast<int>(static_cast<long long>(jj + 1) * sh / dh));
    if (rowCopy) {
      const long long py = static_cast<long long>(st) + rowFrom;
      // A row outside the source leaves the destination row unchanged.
      if (py < 0 || py >= src->h) continue;
      const BYTE* from = src->bm->Row(static_cast<int>(py));
      BYTE* to = r.s.bm->Row(y);
      const DWORD alpha = r.s.bm->alphaOr;
      // destination x of source column 0: the source column of x is x - shift
      const long long shift = static_cast<long long>(dl) - sl;
      for (auto [x0, x1] : spans) {
        // Cuts the span to columns the source has. With dl 10 and sl 4 the shift is 6, so x 10
        // reads column 4 and columns below x 6 are left alone.
        const long long xa = std::max<long long>(x0, shift), xb = std::min<long long>(x1, shift + src->w);
        for (long long x = xa; x < xb; ++x) {
          DWORD v;
          std::memcpy(&v, from + 4 * (x - shift), 4);
          v = (v & 0xFFFFFFu) | alpha;
          std::memcpy(to + 4 * x, &v, 4);
        }
      }
      continue;
    }
    for (auto [x0, x1] : spans) {
      for (int x = x0; x < x1; ++x) {
        // Spans start no further left than dl + iBeg, so the index stays inside the column tables.
        size_t i = static_cast<size_t>(x - dl - iBeg);
        DWORD S = 0;
        if (needSrc) {
          int cx0 = colFrom[i], cy0 = rowFrom;
          if (!combine) {
            long long px = static_cast<long long>(sl) + cx0, py = static_cast<long long>(st) + cy0;
            if (px < 0 || py < 0 || px >= src->w || py >= src->h) continue;
            DWORD v = src->Get(static_cast<int>(px), static_cast<int>(py));
            // Compares colours rather than stored values, so it works for indexed sources too, and
            // skips the write altogether.
            if (a.transparent && (conv->Colour(v) & 0xFFFFFF) == (a.transColour & 0xFFFFFF)) continue;
            S = (*conv)(v);
          } else {
            int cx1 = colTo[i], cy1 = rowTo;
            // Merging applies to the shrunken axis alone; the other axis contributes a single row
            // or column.
            if (!shrinkX) cx1 = cx0 + 1;
            if (!shrinkY) cy1 = cy0 + 1;
            // AND has to start from all ones and OR from zero, so that the first pixel decides the
            // starting result.
            DWORD acc = mode == BLACKONWHITE ? 0xFFFFFF : 0;
            long sr = 0, sg = 0, sb = 0, cnt = 0;
            // the block, cut to the source
            long long pyEnd = std::min<long long>(static_cast<long long>(st) + cy1, src->h);
            long long pxEnd = std::min<long long>(static_cast<long long>(sl) + cx1, src->w);
            for (long long py = std::max<long long>(static_cast<long long>(st) + cy0, 0); py < pyEnd; ++py) {
              for (long long px = std::max<long long>(static_cast<long long>(sl) + cx0, 0); px < pxEnd; ++px) {
                DWORD c = ColorRefToRgb(conv->Colour(src->Get(static_cast<int>(px), static_cast<int>(py))));
                if (mode == BLACKONWHITE) acc &= c;
                else if (mode == WHITEONBLACK) acc |= c;
                else {
                  sr += (c >> 16) & 0xFF;
                  sg += (c >> 8) & 0xFF;
                  sb += c & 0xFF;
                }
                ++cnt;
              }
            }
            // The block lies wholly outside the source: nothing to average, and the division below
            // would be by zero.
            if (!cnt) continue;
            // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3 rather
            // than 2.
            if (mode == HALFTONE)
              acc = DWORD((sr + cnt / 2) / cnt) << 16 | DWORD((sg + cnt / 2) / cnt) << 8 | DWORD((sb + cnt / 2) / cnt);
            // Here the merged colour is tested, so a block that mixes the transparent colour with
            // others is drawn.
            if (a.transparent && (RgbToColorRef(acc) & 0xFFFFFF) == (a.transColour & 0xFFFFFF)) continue;
            // acc is already a colour, not a source pixel value, so it goes to ToDst and not
            // through the converter's call operator.
            S = conv->ToDst(RgbToColorRef(acc));
          }
        }
        DWORD out;
        if (a.rop == SRCCOPY) {
          out = S;
        } else {
          DWORD P = 0;
          if (pat.type != Fill::None && !pat.At(x, y, P)) P = 0;
          // Operations that invert can set bits above the pixel's depth; the mask cuts the result
          // down to what the pixel holds. A plain copy skips reading the destination.
          out = Rop3(a.rop, P, S, r.s.Get(x, y)) & mask;
        }
        r.s.Put(x, y, out);
      }
    }
  }
  return TRUE;
}

// Maps both corners instead of scaling the size, so rectangles that share a logical edge share the
// device edge too, without gaps from rounding.
static QRect DevBox(DCData& d, int x, int y, int w, int h) {
  QPoint a = d.Map(x, y), b = d.Map(x + w, y + h);
  return QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());  // signed extents
}

static BOOL DoBlit(CDC* dstDC, int x, int y, int w, int h, CDC* srcDC, int xs, int ys, int ws, int hs, DWORD rop,
                   bool stretch, bool transparent = false, COLORREF tc = 0) {
  auto d = GetDC_(dstDC->m_hDC);
  if (!d) return FALSE;
  std::shared_ptr<DCData> s = srcDC ? GetDC_(srcDC->m_hDC) : nullptr;
  if (srcDC && !s) return FALSE;
  // A recording context stores the call and draws nothing. The destination is kept in logical
  // units, the source in its device pixels.
  if (d->recorder) {
    QRect sb = s ? DevBox(*s, xs, ys, ws, hs) : QRect();
    // The top bit marks a transparent copy, with its colour in the low 24 bits in place of the
    // raster operation.
    if (s) RecordBlit(*d, RECT{x, y, x + w, y + h}, *s, RECT{sb.x(), sb.y(), sb.x() + sb.width(), sb.y() + sb.height()}, transparent ? (0x80000000u | (tc & 0xFFFFFF)) : rop);
    return TRUE;
  }
  QRect db = DevBox(*d, x, y, w, h);
  BlitArgs a;
  a.dx = db.x();
  a.dy = db.y();
  a.dw = db.width();
  a.dh = db.height();
  a.rop = rop;
  // A plain blit has equal sizes on both sides, so the context's stretch mode must not come into
  // play.
  a.mode = stretch ? d->st.stretch : COLORONCOLOR;
  a.transparent = transparent;
  a.transColour = tc;
  Surface src;
  if (s) {
    QRect sb = DevBox(*s, xs, ys, ws, hs);
    a.sx = sb.x();
    a.sy = sb.y();
    // Without stretching the destination's device size is used for the source as well, which keeps
    // the copy one to one even when the two contexts map differently.
    a.sw = stretch ? sb.width() : (a.dw);
    a.sh = stretch ? sb.height() : (a.dh);
    if (!stretch) {
      a.sw = a.dw;
      a.sh = a.dh;
    }
    src = Surface(s->Bitmap());
  } else {
    a.sx = a.sy = 0;
    a.sw = a.dw;
    a.sh = a.dh;
  }
  if (d->type == DCData::Printer) return PrinterBlit(*d, s ? &src : nullptr, a.dx, a.dy, a.dw, a.dh, a.sx, a.sy, a.sw, a.sh, rop, transparent, tc);
  return RasterBlit(*d, s ? &src : nullptr, a);
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) {
  // Refused before any lookup, because there is no source context to read from.
  if (UsesSource(rop)) return FALSE;
  return DoBlit(this, x, y, w, h, nullptr, 0, 0, 0, 0, rop, false);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* pSrcDC, int xSrc, int ySrc, DWORD rop) {
  return DoBlit(this, x, y, w, h, pSrcDC, xSrc, ySrc, w, h, rop, false);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* pSrcDC, int xSrc, int ySrc, int ws, int hs, DWORD rop) {
  return DoBlit(this, x, y, w, h, pSrcDC, xSrc, ySrc, ws, hs, rop, true);
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* pSrcDC, int xSrc, int ySrc, int ws, int hs, UINT clr) {
  // Mirroring is not offered here, unlike StretchBlt, so the sizes must not be negative. The
  // stretch mode still applies when the copy shrinks.
  if (!pSrcDC || w < 0 || h < 0 || ws < 0 || hs < 0) return FALSE;
  return DoBlit(this, x, y, w, h, pSrcDC, xSrc, ySrc, ws, hs, SRCCOPY, true, true, clr);
}

// Builds the result off screen in two copies of the target, one per raster operation, picks
// between them pixel by pixel by the mask, and puts the result back with one copy.
BOOL CDC::MaskBlt(int x, int y, int w, int h, CDC* pSrcDC, int xSrc, int ySrc, CBitmap& maskBitmap, int xMask,
                  int yMask, DWORD rop) {
  // foreground where the mask is 1, background where it is 0
  auto m = Get<BitmapData>(maskBitmap.m_hObject, Kind::Bitmap);
  if (!m || m->bpp != 1) return FALSE;
  // What the device shows of the target, with the source and the mask moved alike (one to one): the
  // copies below hold that part only, not the rectangle however far it reaches.
  CRect box;
  // Cuts the rectangle to the visible part before any bitmap is made. If the box cannot be had,
  // the full rectangle is used.
  if (w > 0 && h > 0 && GetClipBox(&box) != ERROR) {
    box.NormalizeRect();
    const long long l = std::max<long long>(x, box.left), t = std::max<long long>(y, box.top);
    const long long r = std::min<long long>((long long)x + w, box.right), b = std::min<long long>((long long)y + h, box.bottom);
    if (l >= r || t >= b) return TRUE;
    // Adds in 64 bits and clamps, since the offset between a far-off x and the box can exceed an
    // int.
    const auto moved = [](int v, long long by) {
      return static_cast<int>(std::clamp<long long>(v + by, INT_MIN, INT_MAX));
    };
    // Must run before the next line replaces x and y. With x -10 and a visible left edge of 0,
    // source and mask both move 10 to the right and stay aligned with the target.
    xSrc = moved(xSrc, l - x), ySrc = moved(ySrc, t - y), xMask = moved(xMask, l - x), yMask = moved(yMask, t - y);
    x = static_cast<int>(l), y = static_cast<int>(t), w = static_cast<int>(r - l), h = static_cast<int>(b - t);
  }
  CDC tmp;
  if (!tmp.CreateCompatibleDC(this)) return FALSE;
  CBitmap bm;
  bm.CreateCompatibleBitmap(this, w, h);
  CBitmap* old = tmp.SelectObject(&bm);
  // The target's pixels go in first, because the raster operation may read the destination.
  tmp.BitBlt(0, 0, w, h, this, x, y, SRCCOPY);
  tmp.BitBlt(0, 0, w, h, pSrcDC, xSrc, ySrc, rop & 0x00FFFFFF);
  Surface ms(m.get());
  auto t = GetDC_(tmp.m_hDC);
  Surface ts(t->Bitmap());
  // Starts as background, so target pixels past the mask's right or bottom edge use the background
  // operation.
  std::vector<char> fore(static_cast<size_t>(w) * std::max(h, 0), 0);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (xMask + i < ms.w && yMask + j < ms.h) fore[static_cast<size_t>(j) * w + i] = ms.Get(xMask + i, yMask + j) != 0;
  CDC back;
  back.CreateCompatibleDC(this);
  CBitmap bb;
  bb.CreateCompatibleBitmap(this, w, h);
  CBitmap* oldB = back.SelectObject(&bb);
  back.BitBlt(0, 0, w, h, this, x, y, SRCCOPY);
  // Moves the top byte into the operation's place. The added 0x20 makes a background of 0xCC
  // exactly SRCCOPY, which RasterBlit recognises by its full value.
  back.BitBlt(0, 0, w, h, pSrcDC, xSrc, ySrc, ((rop >> 8) & 0x00FF0000) | 0x20);
  auto bdat = GetDC_(back.m_hDC);
  Surface bs(bdat->Bitmap());
  // Both bitmaps were created alike, so pixel values can be carried over without converting
  // colours.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (!fore[static_cast<size_t>(j) * w + i]) ts.Put(i, j, bs.Get(i, j));
  BitBlt(x, y, w, h, &tmp, 0, 0, SRCCOPY);
  // Locals are destroyed in reverse order, so each bitmap would go before the context still
  // holding it; the old ones are put back first.
  back.SelectObject(oldB);
  tmp.SelectObject(old);
  return TRUE;
}


// Copies the bitmap first and, for a disabled look, recolours the pixels on the target afterwards,
// so what was already drawn there does not show through.
BOOL CDC::DrawState(CPoint pt, CSize size, CBitmap* pBitmap, UINT nFlags, CBrush*) {
  if (!pBitmap) return FALSE;
  CDC mem;
  if (!mem.CreateCompatibleDC(this)) return FALSE;
  CBitmap* old = mem.SelectObject(pBitmap);
  BITMAP bm{};
  pBitmap->GetBitmap(&bm);
  int w = size.cx ? size.cx : bm.bmWidth, h = size.cy ? size.cy : bm.bmHeight;
  BOOL ok = BitBlt(pt.x, pt.y, w, h, &mem, 0, 0, SRCCOPY);
  if (nFlags & DSS_DISABLED) {
    // embossed look: grey the copied area
    auto d = GetDC_(m_hDC);
    Raster r = MakeRaster(*d);
    QPoint a = d->Map(pt.x, pt.y);
    // Limits the loops to pixels on the surface, so a position partly off the target does not lead
    // outside it; the clip is tested per pixel.
    const QRect on = r.OnDevice(QRect(a.x(), a.y(), std::max(w, 0), std::max(h, 0)));
    for (int j = on.top() - a.y(); j <= on.bottom() - a.y(); ++j)
      for (int i = on.left() - a.x(); i <= on.right() - a.x(); ++i)
        if (r.Visible(a.x() + i, a.y() + j)) {
          COLORREF c = r.s.ToColorRef(r.s.Get(a.x() + i, a.y() + j));
          int g = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
          // Two tones by average brightness: pure red averages 85 and becomes the shadow colour, a
          // light grey of 200 becomes the face colour.
          r.s.Put(a.x() + i, a.y() + j, PixelOf(*d, r.s, g < 128 ? ::GetSysColor(COLOR_3DSHADOW) : ::GetSysColor(COLOR_3DFACE)));
        }
  }
  // The bitmap is the caller's and must be free of mem before mem is destroyed.
  mem.SelectObject(old);
  return ok;
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON hIcon, UINT, CBrush*) {
  return ::DrawIconEx(m_hDC, pt.x, pt.y, hIcon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
}

BOOL CDC::DrawState(CPoint pt, CSize, LPCTSTR lpszText, UINT nFlags, BOOL bPrefixText, int nTextLen, CBrush*) {
  if (!lpszText) return FALSE;
  int n = nTextLen;
  if (n <= 0)
    for (n = 0; lpszText[n]; ++n) {
    }
  // A rectangle far larger than usual text, so that DrawText has no reason to cut or move it.
  CRect r(pt.x, pt.y, pt.x + 0x4000, pt.y + 0x4000);
  UINT fmt = DT_LEFT | DT_TOP | DT_SINGLELINE | (bPrefixText ? 0 : DT_NOPREFIX);
  // An opaque background in the second pass would wipe out the highlight drawn in the first.
  int mode = SetBkMode(TRANSPARENT);
  COLORREF old = GetTextColor();
  if (nFlags & DSS_DISABLED) {
    SetTextColor(::GetSysColor(COLOR_3DHILIGHT));
    // A copy, because DrawText gets a writable rectangle and the second pass needs the unshifted
    // one. The highlight goes first, one unit right and down, so the shadow text lies over it and
    // looks engraved.
    CRect r1 = r;
    r1.OffsetRect(1, 1);
    DrawText(lpszText, n, &r1, fmt);
    SetTextColor(::GetSysColor(COLOR_3DSHADOW));
  }
  DrawText(lpszText, n, &r, fmt);
  SetTextColor(old);
  SetBkMode(mode);
  return TRUE;
}

// ---- handle-level blits and DIB calls ----

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
  CDC* d = CDC::FromHandle(hdc);
  return d ? d->BitBlt(x, y, cx, cy, hdcSrc ? CDC::FromHandle(hdcSrc) : nullptr, x1, y1, rop) : FALSE;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop) {
  CDC* d = CDC::FromHandle(hdcDest);
  return d ? d->StretchBlt(xDest, yDest, wDest, hDest, hdcSrc ? CDC::FromHandle(hdcSrc) : nullptr, xSrc, ySrc, wSrc,
                           hSrc, rop)
           : FALSE;
}

BOOL TransparentBlt(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, UINT clr) {
  CDC* d = CDC::FromHandle(hdcDest);
  return d ? d->TransparentBlt(xd, yd, wd, hd, CDC::FromHandle(hdcSrc), xs, ys, ws, hs, clr) : FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
  auto d = GetDC_(hdc);
  if (!d) return nullptr;
  // An empty size still yields a valid handle, to a 1 by 1 bitmap of 1 bit.
  if (cx == 0 || cy == 0) return ::CreateBitmap(1, 1, 1, 1, nullptr);
  if (cx < 0 || cy < 0) return nullptr;
  BitmapData* cur = d->Bitmap();
  // A memory context passes on the format of its selected bitmap, so one holding a 1-bit bitmap
  // yields another 1-bit bitmap. Contexts over a caller's image, and other kinds, get 32 bits.
  if (d->type == DCData::Memory && cur && !cur->image) {
    auto b = NewBitmap_(cx, cy, cur->bpp, cur->dib, cur->dib);
    if (!b) return nullptr;
    if (cur->bpp <= 8) b->colours = cur->colours;
    std::memcpy(b->masks, cur->masks, sizeof b->masks);
    return reinterpret_cast<HBITMAP>(Insert(b));
  }
  auto b = NewBitmap_(cx, cy, 32, false, false);
  return b ? reinterpret_cast<HBITMAP>(Insert(b)) : nullptr;
}

// the packed DIB described by a header, as a temporary bitmap record over the caller's bits
static std::shared_ptr<BitmapData> PackedView(const BITMAPINFO* bmi, const void* bits, UINT usage) {
  if (!bmi || !bits || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // The lowest 32-bit height is refused because its negation does not fit an int; zero sizes are
  // refused too.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return nullptr;
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  auto b = std::make_shared<BitmapData>();
  b->w = h.biWidth;
  b->h = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  b->bpp = bpp;
  b->dib = true;
  b->bottomUp = h.biHeight > 0;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 16 bytes. The
  // 64-bit product keeps wide images from overflowing.
  b->stride = static_cast<int>(((static_cast<std::int64_t>(b->w) * bpp + 31) / 32) * 4);
  // No pixels are copied, so the caller's memory must stay in place as long as the record is used.
  // The cast drops const for the field's type; callers here use the record as a source.
  b->bits = static_cast<BYTE*>(const_cast<void*>(bits));
  if (bpp <= 8) {
    size_t n = size_t(1) << bpp;
    size_t used = h.biClrUsed && h.biClrUsed < n ? h.biClrUsed : n;
    // The table gets its full length, with black for entries the header does not supply, so each
    // index a pixel can hold has a colour.
    b->colours.assign(n, RGBQUAD{0, 0, 0, 0});
    for (size_t k = 0; k < used; ++k) b->colours[k] = bmi->bmiColors[k];
  }
  return b;
}

// Wraps the caller's bits in a temporary bitmap inside a temporary memory context, so that
// StretchBlt does the work with its mapping, clip and stretch modes.
int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
  auto d = GetDC_(hdc);
  auto b = PackedView(lpbmi, lpBits, iUsage);
  if (!d || !b) return 0;
  // source coordinates of DIBs count from the bottom-left corner for bottom-up bitmaps
  int sy = b->bottomUp ? b->h - ySrc - SrcHeight : ySrc;
  HDC mem = ::CreateCompatibleDC(hdc);
  auto m = GetDC_(mem);
  HGDIOBJ hb = Insert(b);
  // Holds the record itself besides its handle, so the context has the bitmap at hand. The context
  // is deleted before the handle, once the copy is done.
  m->st.bitmap = Sel{hb, b};
  BOOL ok = CDC::FromHandle(hdc)->StretchBlt(xDest, yDest, DestWidth, DestHeight, CDC::FromHandle(mem), xSrc, sy,
                                             SrcWidth, SrcHeight, rop);
  ::DeleteDC(mem);
  ::DeleteObject(hb);
  return ok ? std::abs(SrcHeight) : 0;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                      UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
  if (StartScan != 0 || !lpbmi || cLines < static_cast<UINT>(std::abs(lpbmi->bmiHeader.biHeight))) {
    if (!lpbmi) return 0;
  }
  auto d = GetDC_(hdc);
  if (!d) return 0;
  // Should the mapping shrink the image, pixels are dropped rather than merged; the caller's mode
  // is put back below.
  int saveMode = CDC::FromHandle(hdc)->SetStretchBltMode(COLORONCOLOR);
  int n = StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc, static_cast<int>(w),
                        static_cast<int>(h), lpvBits, lpbmi, ColorUse, SRCCOPY);
  CDC::FromHandle(hdc)->SetStretchBltMode(saveMode);
  return n ? static_cast<int>(cLines) : 0;
}

// Works on the DIB selected into the context. The return value is the number of entries copied,
// cut at the table's end: start 250 with a count of 10 on 256 entries gives 6.
UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq) {
  auto d = GetDC_(hdc);
  BitmapData* b = d ? d->Bitmap() : nullptr;
  if (!b || !b->dib || b->bpp > 8 || !prgbq) return 0;
  UINT n = 0;
  for (; n < cEntries && iStart + n < b->colours.size(); ++n) prgbq[n] = b->colours[iStart + n];
  return n;
}

// Changes just the table: pixels keep their indices and so take on the new colours. Later blits
// see this, as each builds its own Converter.
UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq) {
  auto d = GetDC_(hdc);
  BitmapData* b = d ? d->Bitmap() : nullptr;
  if (!b || !b->dib || b->bpp > 8 || !prgbq) return 0;
  UINT n = 0;
  for (; n < cEntries && iStart + n < b->colours.size(); ++n) b->colours[iStart + n] = prgbq[n];
  return n;
}

// Has three uses: a bit count of 0 asks for the format, null bits ask for the completed header and
// colour table, and otherwise lines are converted into the caller's buffer.
int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage) {
  auto b = Get<BitmapData>(hbm, Kind::Bitmap);
  if (!b || !lpbmi || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& h = lpbmi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (h.biBitCount == 0) {  // asked for the format only
    h.biWidth = b->w;
    h.biHeight = b->h;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(((b->w * b->bpp + 31) / 32) * 4 * b->h);
    return 1;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  if (h.biWidth != b->w) h.biWidth = b->w;
  // The sign of the height chooses the row order of the output, and its size is replaced by the
  // bitmap's height.
  bool bottomUp = h.biHeight >= 0;
  h.biHeight = bottomUp ? b->h : -b->h;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  int stride = ((b->w * bpp + 31) / 32) * 4;
  h.biSizeImage = static_cast<DWORD>(stride * b->h);
  auto out = std::make_shared<BitmapData>();
  out->w = b->w;
  out->h = b->h;
  out->bpp = bpp;
  out->dib = true;
  out->bottomUp = bottomUp;
  out->stride = stride;
  if (bpp <= 8) {
    out->colours = (b->bpp == bpp) ? b->colours : DefaultTable(bpp);
    if (out->colours.size() < (size_t(1) << bpp)) out->colours.resize(size_t(1) << bpp);
    // The caller must have room for a full table after the header: 2, 16 or 256 entries for 1, 4
    // or 8 bits.
    for (size_t k = 0; k < out->colours.size(); ++k) lpbmi->bmiColors[k] = out->colours[k];
  }
  if (!lpvBits) return static_cast<int>(b->h);
  out->bits = static_cast<BYTE*>(lpvBits);
  Surface s(b.get()), o(out.get());
  // Equal indexed depths share the table handed out above, so indices can be copied; anything else
  // goes through the colour.
  bool same = s.bpp == o.bpp && s.Indexed();
  for (UINT k = 0; k < cLines && start + k < static_cast<UINT>(b->h); ++k) {
    int y = bottomUp ? b->h - 1 - static_cast<int>(start + k) : static_cast<int>(start + k);
    for (int x = 0; x < b->w; ++x) {
      DWORD v = s.Get(x, y);
      o.Put(x, y, same ? v : o.FromColorRef(s.ToColorRef(v)));
    }
  }
  // Counts the lines that exist: with 100 rows, start 90 and 20 lines give 10, and a start past
  // the end gives 0.
  return static_cast<int>(std::min<UINT>(cLines, static_cast<UINT>(b->h) - std::min<UINT>(start, static_cast<UINT>(b->h))));
}

int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi, UINT usage) {
  auto b = Get<BitmapData>(hbm, Kind::Bitmap);
  auto src = PackedView(lpbmi, lpBits, usage);
  if (!b || !src) return 0;
  Surface s(src.get()), d(b.get());
  bool same = s.bpp == d.bpp && s.Indexed();
  int n = 0;
  // Stops at the end of the shorter of the two bitmaps; n counts the lines written.
  for (UINT k = 0; k < cLines && start + k < static_cast<UINT>(src->h) && start + k < static_cast<UINT>(b->h); ++k, ++n) {
    int ys = src->bottomUp ? src->h - 1 - static_cast<int>(start + k) : static_cast<int>(start + k);
    // Both sides count from the same edge, so a bottom-up source of 50 rows fills the lowest 50 of
    // a taller bitmap.
    int yd = src->bottomUp ? b->h - 1 - static_cast<int>(start + k) : static_cast<int>(start + k);
    for (int x = 0; x < std::min(src->w, b->w); ++x) {
      DWORD v = s.Get(x, ys);
      d.Put(x, yd, same ? v : d.FromColorRef(s.ToColorRef(v)));
    }
  }
  return n;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT iUsage) {
  if (!pbmih) return nullptr;
  // The height's sign tells row order and not size, hence the absolute value. Without a context
  // the bitmap gets 32 bits.
  HBITMAP h = hdc ? ::CreateCompatibleBitmap(hdc, pbmih->biWidth, std::abs(pbmih->biHeight))
                  : ::CreateBitmap(pbmih->biWidth, std::abs(pbmih->biHeight), 1, 32, nullptr);
  if (!h) return nullptr;
  // Pixels are filled in just when asked for and supplied; the handle is returned whether or not
  // any line was copied.
  if ((flInit & CBM_INIT) && pjBits && pbmi) ::SetDIBits(hdc, h, 0, static_cast<UINT>(std::abs(pbmih->biHeight)), pjBits, pbmi, iUsage);
  return h;
}
