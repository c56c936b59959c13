#include "StyledLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "GdiObject.h"
#include "Utilities.h"

namespace {

// On and off lengths, in screen pixels, of a styled pen one pixel wide as the screen draws it.
std::vector<int> ScreenStylePattern(int nStyle) {
  switch (nStyle & PS_STYLE_MASK) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    default: return {};
  }
}

// A styled pen as wide as one screen pixel prints solid, in the pen's colour alone (a dotted black
// outline over a dark image vanished from the page while the screen showed its white gaps): the
// pattern is drawn piece by piece instead, scaled to the device, its gaps in the background colour
// where that is opaque, as the screen draws them.
void PrintStyledPolyline(CDC* pDC, const std::vector<POINT>& line, const std::vector<int>& pattern, int nWidth,
                         int nScale, COLORREF colour) {
  const LOGBRUSH on{BS_SOLID, colour, 0}, off{BS_SOLID, pDC->GetBkColor(), 0};
  const int style = PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT;
  CPen penOn, penOff;
  if (!penOn.CreatePen(style, nWidth, &on) || !penOff.CreatePen(style, nWidth, &off)) return;
  const bool bOpaque = pDC->GetBkMode() == OPAQUE;
  long long total = 0;
  for (int v : pattern) total += static_cast<long long>(v) * nScale;
  CGdiObject* old = pDC->SelectObject(&penOn);
  long long pos = 0;  // along the whole line, so the pattern runs on through its corners
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    const POINT a = line[k], b = line[k + 1];
    // Lengths counted in steps along the major axis, as the screen's lines count their pixels.
    const long long dx = static_cast<long long>(b.x) - a.x, dy = static_cast<long long>(b.y) - a.y;
    const long long length = std::max(std::llabs(dx), std::llabs(dy));
    auto at = [&](long long t) {
      return POINT{a.x + SaturatedRound(static_cast<double>(dx) * t / length),
                   a.y + SaturatedRound(static_cast<double>(dy) * t / length)};
    };
    // A segment reaching far off the page (hostile coordinates) is not cut into millions of pieces.
    if (length / nScale > 1000000) {
      pDC->SelectObject(&penOn);
      pDC->MoveTo(a.x, a.y);
      pDC->LineTo(b.x, b.y);
      continue;
    }
    for (long long t = 0; t < length;) {
      long long phase = pos % total, left = 0;
      size_t piece = 0;
      for (; piece < pattern.size(); ++piece) {
        const long long size = static_cast<long long>(pattern[piece]) * nScale;
        if (phase < size) {
          left = size - phase;
          break;
        }
        phase -= size;
      }
      const long long step = std::min(left, length - t);
      const bool bOn = piece % 2 == 0;
      if (bOn || bOpaque) {
        pDC->SelectObject(bOn ? &penOn : &penOff);
        const POINT from = at(t), to = at(t + step);
        pDC->MoveTo(from.x, from.y);
        pDC->LineTo(to.x, to.y);
      }
      t += step;
      pos += step;
    }
  }
  pDC->SelectObject(old);
}

}  // namespace

void StyledPolyline(CDC* pDC, const POINT* pPoints, int nCount, int nStyle, int nWidth, COLORREF colour, int nUnit) {
  const std::vector<int> pattern = ScreenStylePattern(nStyle);
  const int unit = nUnit > 0 ? nUnit : nWidth;
  if (pDC->IsPrinting() && std::max(nWidth, unit) > 1 && !pattern.empty() && nCount > 1) {
    PrintStyledPolyline(pDC, std::vector<POINT>(pPoints, pPoints + nCount), pattern, nWidth, unit, colour);
    return;
  }
  CPen pen;
  if (!pen.CreatePen(nStyle, nWidth, colour)) return;
  CGdiObject* old = pDC->SelectObject(&pen);
  pDC->Polyline(pPoints, nCount);
  pDC->SelectObject(old);
}

void StyledArc(CDC* pDC, const RECT& box, POINT ptStart, POINT ptEnd, int nUnit, int nStyle, int nWidth,
               COLORREF colour) {
  nUnit = std::max(1, nUnit);
  const double unit = nUnit;
  // In screen pixels: the screen and the page walk the same points, so their patterns agree. The box's
  // right and bottom edges are outside it, as for the other shapes.
  const double cx = (box.left + box.right - unit) / 2.0 / unit, cy = (box.top + box.bottom - unit) / 2.0 / unit;
  const double rx = std::max(0.0, std::abs(box.right - box.left) - unit) / 2.0 / unit;
  const double ry = std::max(0.0, std::abs(box.bottom - box.top) - unit) / 2.0 / unit;
  if (rx < 0.5 && ry < 0.5) return;
  // Angles on the circle the ellipse is stretched from, y up as the arc turns.
  auto angle = [&](POINT p) {
    return std::atan2(-(p.y / unit - cy) * std::max(rx, 1e-9), (p.x / unit - cx) * std::max(ry, 1e-9));
  };
  const double a0 = angle(ptStart);
  double sweep = angle(ptEnd) - a0;
  while (sweep <= 0) sweep += 2 * M_PI;
  // Steps of about two pixels along the outline; a huge box (hostile size) is capped.
  const double around = 2 * M_PI * std::max(rx, ry);
  const int n = SaturatedLong(std::clamp(std::ceil(around * sweep / (2 * M_PI) / 2.0), 4.0, 100000.0));
  std::vector<POINT> line;
  line.reserve(static_cast<size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    const double a = a0 + sweep * k / n;
    const POINT p{static_cast<LONG>(SaturatedRoundLongLong(cx + rx * std::cos(a)) * nUnit),
                  static_cast<LONG>(SaturatedRoundLongLong(cy - ry * std::sin(a)) * nUnit)};
    if (line.empty() || line.back().x != p.x || line.back().y != p.y) line.push_back(p);
  }
  if (line.size() < 2) return;
  StyledPolyline(pDC, line.data(), static_cast<int>(line.size()), nStyle, nWidth, colour, nUnit);
}

