// Dotted lines on the screen and on the page: the frames' dotted levels, cursor cross and axis grid,
// each drawn on a screen bitmap and printed at four times its resolution, compared pixel by pixel.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GdiQt.h"
#include "GdiTestSupport.h"
#include "StyledLines.h"

namespace {

constexpr int kW = 120, kH = 80, kScale = 4;
const COLORREF kPen = RGB(200, 0, 0), kBk = RGB(255, 255, 255), kGround = RGB(40, 40, 40);

struct Line {
  POINT a, b;  // in screen pixels, axis-aligned
};

struct Case {
  const char* name;
  std::function<int(int)> width;  // the pen's width at a scale, as the frame computes it
  bool bOpaque;
  std::vector<Line> lines;
};

QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

void Draw(CDC* pDC, const Case& c, int nUnit) {
  pDC->SetBkColor(kBk);
  pDC->SetBkMode(c.bOpaque ? OPAQUE : TRANSPARENT);
  for (const Line& l : c.lines) {
    const POINT line[2] = {{l.a.x * nUnit, l.a.y * nUnit}, {l.b.x * nUnit, l.b.y * nUnit}};
    StyledPolyline(pDC, line, 2, PS_DOT, c.width(nUnit), kPen, nUnit);
  }
}

// Near a pixel of another line of the case, where the one drawn last shows.
bool Crossed(const Case& c, const Line& line, POINT p) {
  for (const Line& l : c.lines) {
    if (&l == &line) continue;
    const int x0 = std::min(l.a.x, l.b.x) - 1, x1 = std::max(l.a.x, l.b.x) + 1;
    const int y0 = std::min(l.a.y, l.b.y) - 1, y1 = std::max(l.a.y, l.b.y) + 1;
    if (p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1) return true;
  }
  return false;
}

}  // namespace

// Every pixel of a dotted line on the screen against the middle of the page's block it became: a dot
// prints in the pen's colour, a gap never does (it prints in the background colour where that is
// opaque). A styled pen of the printer's width printed solid, or in dots of the printer's size.
TEST(StyledLines, DottedLinesPrintAsTheScreenDrawsThem) {
  const std::vector<Case> cases = {
      // Bearing levels, drawn from the right towards the curve, gaps in the plot's colour.
      {"bearing levels", [](int u) { return u; }, true, {{{100, 20}, {31, 20}}, {{100, 50}, {57, 50}}}},
      // Core-roughness levels: a pen half a screen pixel wide on the page, gaps left clear.
      {"core roughness levels",
       [](int u) { return std::max(1, u / 2); },
       false,
       {{{10, 30}, {110, 30}}, {{40, 10}, {40, 70}}}},
      {"cursor cross", [](int u) { return u; }, true, {{{5, 40}, {115, 40}}, {{60, 5}, {60, 75}}}},
      // Grid lines: a quarter of a screen pixel wide on the page.
      {"axis grid",
       [](int u) { return std::max(1, u / 4); },
       false,
       {{{20, 11}, {20, 69}}, {{70, 11}, {70, 69}}, {{11, 60}, {109, 60}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbCanvas screen(kW, kH);
    screen.dc.FillSolidRect(0, 0, kW, kH, kGround);
    Draw(&screen.dc, c, 1);
    QImage page(kW * kScale, kH * kScale, QImage::Format_RGB32);
    page.fill(Rgb(kGround));
    {
      CDC dc;
      ASSERT_TRUE(dc.Attach(QGdiCreatePreviewDC(&page, 96 * kScale, page.width(), page.height())));
      Draw(&dc, c, kScale);
      dc.DeleteDC();
    }
    int dots = 0, gaps = 0, differ = 0;
    for (const Line& l : c.lines) {
      const int dx = (l.b.x > l.a.x) - (l.b.x < l.a.x), dy = (l.b.y > l.a.y) - (l.b.y < l.a.y);
      // The last pixel is left out, as lines end; the page's stroke runs from the pixels' corner, so a
      // pixel's piece lies behind that corner when the line runs backwards.
      for (POINT p = l.a; p.x != l.b.x || p.y != l.b.y; p.x += dx, p.y += dy) {
        if (Crossed(c, l, p)) continue;
        const COLORREF shown = screen.At(p.x, p.y);
        bool bPen = false, bBk = false;
        const int along0 = (dx ? p.x : p.y) * kScale + (dx + dy < 0 ? -kScale : 0) + 1, along1 = along0 + kScale - 2;
        const int across = (dx ? p.y : p.x) * kScale;
        for (int t = along0; t < along1; ++t)
          for (int s = across - kScale / 2; s <= across + kScale / 2; ++s) {
            const QRgb v = page.pixel(dx ? t : s, dx ? s : t) & 0xFFFFFF;
            bPen = bPen || v == (Rgb(kPen) & 0xFFFFFF);
            bBk = bBk || v == (Rgb(kBk) & 0xFFFFFF);
          }
        bool bSame;
        if (shown == kPen) {
          ++dots;
          bSame = bPen;
        } else {
          ++gaps;
          bSame = !bPen && (!c.bOpaque || (shown == kBk && bBk));
        }
        if (!bSame && differ++ < 5)
          ADD_FAILURE() << "at " << p.x << "," << p.y << " the screen shows " << (shown == kPen ? "a dot" : "a gap");
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(dots, 20);
    EXPECT_GT(gaps, 20);
  }
}
