/*
 * Draws the first row of a matrix as a curve inside a rectangle of a device context, in a style
 * that can be archived. DrawCurve turns sample indexes into columns and values into rows, then
 * takes one of three paths: masked samples, samples packed closer than two pixels, or samples
 * further apart. Symbol positions are gathered along the way and handed to DrawCurveSymbols once
 * the curve is down, while its pen and clipping are still in force. The default-style call and the
 * two-curve bitmap both end in DrawCurve.
 */
#include "CurveDraw.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Archive.h"
#include "CurveDescriptor.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ProfilePlots.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

IMPLEMENT_SERIAL(CCurveDescriptor, CObject, VERSIONABLE_SCHEMA | 1)

namespace {
// Inclusive limit for both the pen thickness and the symbol size read from an archive.
constexpr int kMaxCurvePixels = 100;
}  // namespace

// A record is one double and five LONGs, and both branches must keep the same order.
void CCurveDescriptor::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_dThickness << static_cast<LONG>(m_nColor) << static_cast<LONG>(m_bJoined) << static_cast<LONG>(m_bSymbols)
       << static_cast<LONG>(m_nSymbolKind) << static_cast<LONG>(m_nSymbolSize);
    return;
  }
  LONG c, j, s, k, z;
  double thickness = 0;
  ar >> thickness >> c >> j >> s >> k >> z;
  // Pens and symbols are a few pixels: a pen or a symbol of millions of pixels kept every redraw of a
  // mutated document busy for minutes.
  if (!(thickness >= 0 && thickness <= kMaxCurvePixels) || z < 0 || z > kMaxCurvePixels)
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // The range test above is a negated "and", so a NaN thickness, which fails both comparisons, is
  // refused too. Members are assigned only after it, so a refused record leaves the style
  // unchanged.
  m_dThickness = thickness;
  m_nColor = c;
  m_bJoined = j;
  m_bSymbols = s;
  m_nSymbolKind = k;
  m_nSymbolSize = z;
}

namespace {

// sizes given in screen pixels grow with a printer's resolution
int Scaled(CDC* pDC, double v) {
  // At 600 dpi the factor is 6.25, so a thickness of 1.0 becomes 6 pixels. The minimum of 1 keeps
  // a zero thickness visible.
  double f = pDC->IsPrinting() ? pDC->GetDeviceCaps(LOGPIXELSY) / 96.0 : 1.0;
  return std::max(1, static_cast<int>(RoundToLong(v * f)));
}

void Polyline(CDC* pDC, const std::vector<POINT>& pts) {
  // batches of 1024 points, each starting where the previous ended
  for (size_t k = 0; k + 1 < pts.size(); k += 1023) {
    // With 2000 points the first batch draws 0 to 1023 and the second the 977 points from 1023 to
    // 1999. The shared point keeps the line unbroken.
    size_t n = std::min<size_t>(1024, pts.size() - k);
    pDC->Polyline(pts.data() + k, static_cast<int>(n));
  }
  if (pts.size() >= 2) {
    // Polyline leaves out the last pixel, as LineTo does
    pDC->MoveTo(pts.back());
  }
}

}  // namespace

// Kinds outside 1 to 7 draw nothing. Outlines made of lines are collected and sent in one
// PolyPolyline call, in the pen the caller has selected, and the current position is put back at
// the end.
void DrawCurveSymbols(const CCurveDescriptor& st, CDC* pDC, const std::vector<POINT>& points) {
  if (!pDC || points.empty() || st.m_nSymbolKind < 1 || st.m_nSymbolKind > 7) return;
  int s = pDC->IsPrinting() ? MulDiv(st.m_nSymbolSize, pDC->GetDeviceCaps(LOGPIXELSY), 96) : st.m_nSymbolSize;
  int d = s / 2;
  CPoint cur = pDC->GetCurrentPosition();
  std::vector<POINT> all;
  std::vector<DWORD> counts;
  for (const POINT& p : points) {
    LONG x = p.x, y = p.y;
    auto path = [&](std::initializer_list<POINT> l) {
      all.insert(all.end(), l);
      counts.push_back(static_cast<DWORD>(l.size()));
    };
    switch (st.m_nSymbolKind) {
      case 1:
        // GDI leaves out the last pixel of a line, hence the extra 1 at the far end: size 5 gives
        // d = 2 and strokes covering y - 2 to y + 2, five pixels.
        path({{x, y - d}, {x, y + d + 1}});
        path({{x - d, y}, {x + d + 1, y}});
        break;
      case 2:
        path({{x - d, y - d}, {x + d + 1, y + d + 1}});
        path({{x - d, y + d}, {x + d + 1, y - d - 1}});
        break;
      // An ellipse cannot join the list of lines, so it is drawn at once, filled with the
      // context's current brush.
      case 3: pDC->Ellipse(x - d, y - d, x + d, y + d); break;
      // PolyPolyline does not close figures, so each closed shape repeats its first point.
      case 4: path({{x - d, y - d}, {x - d, y + d}, {x + d, y + d}, {x + d, y - d}, {x - d, y - d}}); break;
      case 5: path({{x - d, y + d}, {x + d, y + d}, {x, y - d - 1}, {x - d, y + d}}); break;
      case 6: path({{x - d, y}, {x, y + d}, {x + d, y}, {x, y - d}, {x - d, y}}); break;
      case 7: path({{x - d, y - d}, {x + d, y - d}, {x, y + d + 1}, {x - d, y - d}}); break;
    }
  }
  if (!counts.empty()) pDC->PolyPolyline(all.data(), counts.data(), static_cast<int>(counts.size()));
  pDC->MoveTo(cur);
}

// dZoom magnifies the display window and dStart is the fraction of it scrolled off to the left. A
// profile whose minimum equals its maximum draws nothing.
void DrawCurve(const CKXMatrix16* m, CDC* pDC, const CZAxisDisplayPrefs* prefs, int nLowest, LPCRECT lpRect,
               double dZoom, double dStart, const CCurveDescriptor& st) {
  if (!m || !pDC || !lpRect || !prefs || m->GetZMax() == m->GetZMin() || dZoom <= 0) return;
  const CRect rc(lpRect);
  const int nx = m->GetNx();
  int w0, w1;
  GetProfileDisplayWindow(m, w0, w1);
  if (w1 <= w0) return;
  // In doubles: a hostile frame's edges overflow an int difference.
  const double W = static_cast<double>(rc.right) - rc.left + 1;
  if (!(W > 0)) return;
  const double p = W * dZoom / (w1 - w0);
  // Column of sample 0. For W = 500, a window of 0 to 1000, zoom 2 and start 0.25, p is 1 and x0
  // is rc.left - 250, which puts sample 250 on the left edge.
  const double x0 = rc.left - W * dZoom * dStart - w0 * p;
  if (!std::isfinite(x0)) return;
  const double xStart = std::floor(x0 + 0.5);
  auto X = [&](long long i) { return SaturatedLong(std::clamp(xStart + RoundToLong(i * p), -2e9, 2e9)); };
  long long first = w0 + SaturatedLongLong(std::floor((w1 - w0) * dStart));
  // An exclusive end: the same example gives ceil(1001 * 0.75) = 751, so the last sample drawn is
  // 750, at the right edge.
  long long last = w0 + SaturatedLongLong(std::ceil((w1 - w0 + 1) * (1 / dZoom + dStart)));
  if (first >= nx || last < 0) return;
  first = std::max<long long>(first, nLowest);
  first = std::max<long long>(first, 0);
  last = std::min<long long>(last, nx);
  const CMask* mask = m->GetMask();
  // Without a mask every sample counts as measured.
  auto measured = [&](long long i) { return !mask || mask->Cell(static_cast<int>(i), 0) != MASK_NOT_MEASURED; };
  while (first < last && !measured(first)) ++first;
  if (first >= last) return;

  double scale, offset;
  prefs->ComputeSampleMapping(m, rc.bottom, rc.top, scale, offset);
  // Values beyond the Z range run flat along the top or bottom edge. std::clamp requires rc.top
  // not to exceed rc.bottom.
  auto Y = [&](long long i) {
    double y = m->At(static_cast<int>(i), 0) * scale + offset;
    LONG v = RoundToLong(y);
    return std::clamp<LONG>(v, rc.top, rc.bottom);
  };

  int saved = pDC->SaveDC();
  CRgn clip;
  CRect box;
  pDC->GetClipBox(&box);
  CRect c;
  c.IntersectRect(&rc, &box);
  pDC->IntersectClipRect(&c);
  COLORREF colour = GetStandardColor(st.m_nColor);
  CPen pen(PS_SOLID, Scaled(pDC, st.m_dThickness), colour);
  CPen* oldPen = pDC->SelectObject(&pen);

  std::vector<POINT> poly, symbols;
  // Two points a column at most, and never more columns than samples: a frame millions of pixels
  // wide reserves no more than its curve needs.
  poly.reserve(static_cast<size_t>(std::max(0LL, SaturatedLongLong(std::min<double>(W, static_cast<double>(last - first))))) * 2 + 32);
  POINT firstPt{X(first), Y(first)};
  if (st.m_bSymbols) symbols.push_back(firstPt);
  // Below two pixels a sample, several samples can share a column.
  bool dense = p < 2.0;
  // Only neighbouring measured samples are joined. With 3, 4 and 7 measured, a line goes from 3 to
  // 4 and the pen then moves to 7, leaving the gap open.
  if (mask) {
    pDC->MoveTo(firstPt);
    long long prev = first;
    for (long long i = first + 1; i < last; ++i) {
      if (!measured(i)) continue;
      POINT q{dense ? X(i + 1) : X(i), Y(i)};
      if (i == prev + 1) pDC->LineTo(q);
      else pDC->MoveTo(q);
      prev = i;
      if (st.m_bSymbols) symbols.push_back(q);
    }
  } else if (dense) {
    // Each column is reduced to its extreme rows: samples at rows 5, 9 and 7 in column 12 become
    // the points (12, 9) and (12, 5). Peaks survive however many samples fall together.
    LONG col = firstPt.x, lo = firstPt.y, hi = firstPt.y;
    for (long long i = first + 1; i < last; ++i) {
      POINT q{X(i + 1), Y(i)};
      if (q.x == col) {
        lo = std::min(lo, q.y);
        hi = std::max(hi, q.y);
        continue;
      }
      poly.push_back(POINT{col, hi});
      poly.push_back(POINT{col, lo});
      col = q.x;
      lo = hi = q.y;
      if (st.m_bSymbols) symbols.push_back(q);
    }
    // The loop stores a column only when the next one begins, so the last is stored here.
    poly.push_back(POINT{col, hi});
    poly.push_back(POINT{col, lo});
    if (st.m_bJoined) Polyline(pDC, poly);
  } else {
    for (long long i = first; i < last; ++i) {
      POINT q{X(i), Y(i)};
      if (st.m_bJoined) poly.push_back(q);
      else pDC->SetPixelV(q, colour);
      // The first sample's symbol was added before the branches.
      if (st.m_bSymbols && i != first) symbols.push_back(q);
    }
    if (st.m_bJoined) Polyline(pDC, poly);
  }
  if (st.m_bSymbols) DrawCurveSymbols(st, pDC, symbols);
  pDC->SelectObject(oldPen);
  pDC->RestoreDC(saved);
  pDC->SelectClipRgn(nullptr);  // the context is left without clipping
}

void DrawCurveWithDefaultStyle(const CKXMatrix16* m, int nColor, CDC* pDC, const CZAxisDisplayPrefs* prefs,
                               int nLowest, LPCRECT lpRect, double dZoom, double dStart) {
  CCurveDescriptor st;
  // Scaled makes this one pixel on screen and 3 pixels at 600 dpi (0.5 * 6.25 = 3.125).
  st.m_dThickness = 0.5;
  st.m_nColor = nColor;
  st.m_bJoined = 1;
  st.m_bSymbols = 0;
  st.m_nSymbolKind = 1;
  st.m_nSymbolSize = 5;
  DrawCurve(m, pDC, prefs, nLowest, lpRect, dZoom, dStart, st);
}

CDIB* NewCurveBitmap(int w, int h, int nCurve, int nBack) {
  if (w <= 0 || h <= 0) return nullptr;
  CDIB* d = NewDIB(w, h, 8);
  if (d == nullptr) return nullptr;
  d->SetColorTableEntry(0, nCurve);
  d->SetColorTableEntry(253, nBack);
  d->Fill(253);
  return d;
}

CRect CurveBitmapRect(const CDIB& dib) { return CRect(0, 0, dib.Width() - 1, dib.Height() - 1); }

CDIB* MakeOverlaidCurvesBitmap(const CKXMatrix16* pUnder, const CKXMatrix16* pOver, CDC* pDC,
                               const CZAxisDisplayPrefs& prefs, int nWidth, int nHeight, int nOverColor,
                               int nUnderColor, int nBackgroundColor) {
  std::unique_ptr<CDIB> dib(NewCurveBitmap(nWidth, nHeight, nOverColor, nBackgroundColor));
  if (!dib) return nullptr;
  // Must precede the drawing: on an 8-bit bitmap GDI maps the pen's RGB colour to the nearest
  // table entry.
  dib->SetColorTableEntry(1, nUnderColor);
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return nullptr;
  CBitmap* old = mem.SelectObject(dib.get());
  const CRect r = CurveBitmapRect(*dib);
  DrawCurveWithDefaultStyle(pUnder, nUnderColor, &mem, &prefs, 0, &r, 1.0, 0.0);
  DrawCurveWithDefaultStyle(pOver, nOverColor, &mem, &prefs, 0, &r, 1.0, 0.0);
  // The bitmap is taken out of the context before it goes to the caller, since mem is destroyed on
  // return.
  mem.SelectObject(old);
  return dib.release();
}
