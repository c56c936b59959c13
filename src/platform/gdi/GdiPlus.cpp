/*
 * Blends solid colours into the pixels of a device context's bitmap, for filled rectangles and
 * one-pixel lines. Both drawing calls look up the context, build a raster on its bitmap, map
 * logical coordinates to device pixels and cut the shape to the surface before walking it. Each
 * remaining pixel then goes through Blend, which reads, mixes and writes it back. A context
 * without a bitmap yields NotImplemented.
 */
#include "GdiPlus.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "DCPaint.h"

namespace Gdiplus {

namespace {

// One pixel blended with the colour, source over destination.
void Blend(gdi::Raster& r, int x, int y, const Color& c) {
  if (!r.Visible(x, y)) return;
  const DWORD a = c.GetA();
  const COLORREF dst = r.s.ToColorRef(r.s.Get(x, y));
  // Adding 127 rounds to the nearest value: alpha 128 with source 255 over 0 gives (32640 + 127) /
  // 255 = 128. Alpha 255 gives the source exactly and alpha 0 the destination.
  auto mix = [a](DWORD s, DWORD d) { return static_cast<BYTE>((s * a + d * (255 - a) + 127) / 255); };
  const COLORREF out = RGB(mix(c.GetR(), GetRValue(dst)), mix(c.GetG(), GetGValue(dst)), mix(c.GetB(), GetBValue(dst)));
  r.s.Put(x, y, r.s.FromColorRef(out));
}

}  // namespace

Status Graphics::FillRectangle(const Brush* pBrush, INT x, INT y, INT width, INT height) {
  auto d = gdi::GetDC_(m_hdc);
  if (!d || !pBrush) return InvalidParameter;
  gdi::Raster r = gdi::MakeRaster(*d);
  if (!r.s.bm) return NotImplemented;
  if (width <= 0 || height <= 0) return Ok;
  // The sum is taken in 64 bits and capped, since x plus width may pass INT_MAX.
  auto end = [](INT v, INT n) { return static_cast<int>(std::min<long long>(static_cast<long long>(v) + n, INT_MAX)); };
  const QPoint a = d->Map(x, y), b = d->Map(end(x, width), end(y, height));
  const Color c = pBrush->GetColorValue();
  // A mapping may flip an axis, so the corners are ordered first. The far corner is exclusive and
  // QRect's is inclusive, hence the minus one.
  const QRect on = r.OnDevice(QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                    QPoint(std::max(a.x(), b.x()) - 1, std::max(a.y(), b.y()) - 1)));
  for (int py = on.top(); py <= on.bottom(); ++py)
    for (int px = on.left(); px <= on.right(); ++px) Blend(r, px, py, c);
  return Ok;
}

Status Graphics::DrawLine(const Pen* pPen, INT x1, INT y1, INT x2, INT y2) {
  auto d = gdi::GetDC_(m_hdc);
  if (!d || !pPen) return InvalidParameter;
  gdi::Raster r = gdi::MakeRaster(*d);
  if (!r.s.bm) return NotImplemented;
  QPoint a = d->Map(x1, y1), b = d->Map(x2, y2);
  // Cutting first bounds the walk by the surface, however far away the end points lie.
  if (!r.CutToDevice(a, b)) return Ok;
  int x = a.x(), y = a.y();
  const int dx = std::abs(b.x() - x), dy = -std::abs(b.y() - y);
  const int sx = x < b.x() ? 1 : -1, sy = y < b.y() ? 1 : -1;
  // Bresenham's error term, with dy kept negative. From (0,0) to (3,1) it starts at 3 - 1 = 2 and
  // visits (0,0), (1,0), (2,1) and (3,1).
  int err = dx + dy;
  const Color c = pPen->GetColorValue();
  for (;;) {
    Blend(r, x, y, c);
    if (x == b.x() && y == b.y()) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return Ok;
}

}  // namespace Gdiplus
