/*
 * Draws single-row profiles with GDI, as bars standing on the bottom edge of a rectangle or as a
 * transposed curve. Both plots work out scale factors in doubles and turn each sample into pixels
 * at the end, clamping heights or indexes to the rectangle. A mask changes the colour of bars but
 * breaks the line of the curve. The bitmap maker runs the bar drawing on a memory context. Pens
 * and brushes are locals, so the old ones go back into the context before these are destroyed.
 */
#include "ProfilePlots.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "CurveDraw.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// One pixel at 96 dpi scaled to the printer: 600 dpi gives MulDiv(1, 600, 96) = 6 device pixels.
// The lower bound of 1 keeps coarse devices from getting width 0.
int ScaledWidth(CDC* pDC, int nCaps) {
  return pDC->IsPrinting() ? std::max(1, MulDiv(1, pDC->GetDeviceCaps(nCaps), 96)) : 1;
}

}  // namespace

void GetProfileDisplayWindow(const CKXMatrix16* m, int& w0, int& w1) {
  w0 = m->m_nWindowFirstColumn;
  w1 = m->m_nWindowLastColumn;
  // A profile of one sample still leaves w0 == w1 == 0 here, so a caller that divides by the span
  // must handle that itself.
  if (w1 <= w0) {
    w0 = 0;
    w1 = m->GetNx() - 1;
  }
}

void DrawSpectrumBars(const CKXMatrix16* m, CDC* pDC, LPCRECT lpRect, const CMask* pMask, int nColor,
                      int nNonMeasuredColor, const CZAxisDisplayPrefs* pPrefs, BOOL bFilled, int nZoom,
                      double dStart) {
  if (!m || !pDC || !lpRect || !pPrefs || nZoom <= 0) return;
  const CRect rc(lpRect);
  const int nx = m->GetNx();
  int w0, w1;
  GetProfileDisplayWindow(m, w0, w1);
  if (w1 <= w0) {
    w0 = 0;
    w1 = std::max(1, nx);  // one sample still makes a bar
  }
  // In doubles: a hostile frame's edges overflow an int difference.
  const double W = static_cast<double>(rc.right) - rc.left + 1;
  // g is the width of one sample in pixels and x0 the left edge of sample 0, moved back by g / 2
  // so that each bar is centred on its sample. With rc.left 0, W 100, window 0 to 50, nZoom 2 and
  // dStart 0.5, g is 4 and x0 is -102; sample 25 then spans -2 to 2, centred on the left edge.
  const double g = W * nZoom / (w1 - w0);
  const double x0 = rc.left - W * nZoom * dStart - w0 * g - g / 2;
  // Only the visible part of the window is walked: it starts at the fraction dStart and covers 1 /
  // nZoom of the span. The numbers above give samples 25 to 50.
  long long first = w0 + SaturatedLongLong(std::floor((w1 - w0) * dStart));
  long long last = w0 + SaturatedLongLong(std::ceil((1.0 / nZoom + dStart) * (w1 - w0)));
  // This test must come before the clamps, which would otherwise pull a range wholly outside the
  // profile onto its first or last sample.
  if (first >= nx || last < 0) return;
  first = std::clamp<long long>(first, 0, nx - 1);
  last = std::clamp<long long>(last, 0, nx - 1);
  // A mask of another width than the profile is ignored, and its bars all get the normal colour.
  auto nonMeasured = [&](long long i) {
    return pMask && pMask->GetNx() == nx && pMask->Cell(static_cast<int>(i), 0) == MASK_NOT_MEASURED;
  };
  double scale, offset;
  pPrefs->ComputeSampleMapping(m, rc.bottom, rc.top, scale, offset);
  auto Y = [&](long long i) {
    return std::clamp<LONG>(RoundToLong(m->At(static_cast<int>(i), 0) * scale + offset), rc.top, rc.bottom);
  };
  const int width = ScaledWidth(pDC, LOGPIXELSX);
  CPen pen(PS_SOLID, width, GetStandardColor(nColor)), nmPen(PS_SOLID, width, GetStandardColor(nNonMeasuredColor));
  CBrush brush, nmBrush;
  brush.CreateSolidBrush(GetStandardColor(nColor));
  nmBrush.CreateSolidBrush(GetStandardColor(nNonMeasuredColor));
  // Saves the clip region, which is narrowed below to the rectangle; bars at both ends reach half
  // a sample beyond it.
  const int saved = pDC->SaveDC();
  CRect box;
  pDC->GetClipBox(&box);
  CRect clip;
  clip.IntersectRect(&rc, &box);
  pDC->IntersectClipRect(&clip);
  CPen* oldPen = pDC->SelectObject(&pen);
  CBrush* oldBrush = pDC->SelectObject(&brush);
  if (g < 1) {
    // One line per pixel column, up to the highest sample of the column.
    LONG column = SaturatedLong(x0);
    LONG top = Y(first);
    bool nm = nonMeasured(first);
    // LineTo leaves out its end point, so the line runs to top - 1 for the pixel at top to be
    // drawn.
    auto flush = [&] {
      pDC->SelectObject(nm ? &nmPen : &pen);
      pDC->MoveTo(column, rc.bottom);
      pDC->LineTo(column, top - 1);
    };
    flush();
    for (long long i = first; i <= last; ++i) {
      const LONG c = RoundToLong((i + 1) * g + x0);
      // Samples rounding to the same column are merged. With g 0.4 and x0 0, samples 1 and 2 end
      // at 0.8 and 1.2 and share column 1.
      if (c != column) {
        flush();
        column = c;
        top = Y(i);
        nm = nonMeasured(i);
      } else {
        // The smaller y is the higher sample. A single non-measured sample colours the whole
        // column.
        top = std::min(top, Y(i));
        nm = nm || nonMeasured(i);
      }
    }
    // The loop flushes a column only when the next one begins, so the last one is drawn here.
    flush();
  } else {
    LONG left = RoundToLong(first * g + x0);
    for (long long i = first; i <= last; ++i) {
      // The right edge of a bar is reused as the left edge of the next, so rounding opens no gaps
      // between them.
      const LONG right = RoundToLong((i + 1) * g + x0);
      CRect bar(left, Y(i), right, rc.bottom);
      const bool nm = nonMeasured(i);
      if (bFilled) {
        pDC->SelectObject(nm ? &nmPen : &pen);
        pDC->SelectObject(nm ? &nmBrush : &brush);
        pDC->Rectangle(&bar);
      } else {
        pDC->FrameRect(&bar, nm ? &nmBrush : &brush);
      }
      left = right;
    }
  }
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldBrush);
  pDC->RestoreDC(saved);
}

void DrawProfileCurve(const CKXMatrix16* m, CDC* pDC, int nColor, const CZAxisDisplayPrefs* pPrefs,
                      int nAxisOrientation, LPCRECT lpRect) {
  if (!m || !pDC || !pPrefs || !lpRect) return;
  const CRect rc(lpRect);
  const double step = m->GetStepInLengthUnits(1);
  if (step == 0) return;
  // v is the number of samples that the range of the axis covers; it may be more or less than nx.
  const int v = SaturatedLong(pPrefs->GetRange() / step);
  if (v == 0) return;
  const int nx = m->GetNx();
  const double zr = static_cast<double>(m->GetZMax()) - m->GetZMin();
  const double hs = zr != 0 ? (rc.right - rc.left) / zr : 0.0;
  const double vs = static_cast<double>(rc.bottom - rc.top) / v;
  // b is the height left over when the profile is shorter than the range. For a rectangle from 0
  // to 99, v 100 and nx 60 it is 40, so start is 40 for type 0, 0 for type 1 and 20 otherwise.
  const double b = static_cast<double>(v - nx) * (rc.bottom - rc.top + 1) / v;
  const int type = pPrefs->m_nDisplayType;
  const double start = rc.top + (type == 0 ? b : type == 1 ? 0.0 : b / 2);
  const CMask* mask = m->GetMask();
  auto mark = [&](int i) { return mask ? mask->Cell(i, 0) : MASK_MEASURED; };
  int first = 0;
  while (first < nx && mark(first) == MASK_NOT_MEASURED) ++first;
  // Also ends the call for an empty profile and for one with no measured sample.
  if (first >= nx) return;
  auto X = [&](int i) { return rc.left + SaturatedLong((m->At(i, 0) - static_cast<double>(m->GetZMin())) * hs); };
  auto Y = [&](int i) {
    // start already includes rc.top, so the upward direction, counted from rc.bottom, takes it off
    // again.
    const int y = nAxisOrientation == 1 ? SaturatedLong(start + SaturatedLong(i * vs))
                                        : SaturatedLong(rc.bottom + start - SaturatedLong(i * vs) - rc.top + 1);
    return std::clamp<int>(y, rc.top, rc.bottom);
  };
  CPen pen(PS_SOLID, ScaledWidth(pDC, LOGPIXELSX), GetStandardColor(nColor));
  CPen* old = pDC->SelectObject(&pen);
  pDC->MoveTo(X(first), Y(first));
  for (int i = first + 1; i < nx; ++i) {
    // A segment needs both its ends measured; otherwise the pen only moves and the gap stays open.
    if (!mask || (mark(i) == MASK_MEASURED && mark(i - 1) == MASK_MEASURED))
      pDC->LineTo(X(i), Y(i));
    else
      pDC->MoveTo(X(i), Y(i));
  }
  pDC->SelectObject(old);
}

CDIB* MakeSpectrumBarsBitmap(const CKXMatrix16* pSpectrum, CDC* pDC, int nWidth, int nHeight, const CMask* pMask,
                             int nCurveColor, int nBackgroundColor, int nNonMeasuredColor) {
  std::unique_ptr<CDIB> dib(NewCurveBitmap(nWidth, nHeight, nCurveColor, nBackgroundColor));
  if (!dib) return nullptr;
  dib->SetColorTableEntry(1, nNonMeasuredColor);
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(pSpectrum, prefs);
  CDC mem;
  if (!mem.CreateCompatibleDC(pDC)) return nullptr;
  // The bitmap has to leave the memory context before it is handed out, since GDI lets a bitmap be
  // selected into only one context at a time.
  CBitmap* old = mem.SelectObject(dib.get());
  const CRect r = CurveBitmapRect(*dib);
  // Zoom 2 from the fraction 0.5 draws the upper half of the display window.
  DrawSpectrumBars(pSpectrum, &mem, &r, pMask, nCurveColor, nNonMeasuredColor, &prefs, TRUE, 2, 0.5);
  mem.SelectObject(old);
  return dib.release();
}
