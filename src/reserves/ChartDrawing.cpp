/*
 * Turns profile matrices, motif codes and point lists into GDI drawing inside a caller's
 * rectangle. The larger functions reject missing input, derive a scale from the data or the
 * display preferences, then convert samples to pixels with y subtracted from the bottom or centre
 * where values grow upwards. Scatter plots draw through the single-symbol function, and two short
 * functions only forward to the imaging layer. Pens and brushes stay selected for one call only,
 * so the device context gets its earlier objects back. The two histogram functions also hand out
 * their largest class total, set to 0 before the input checks.
 */
#include "ChartDrawing.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Axis.h"
#include "CurveDescriptor.h"
#include "GdiObject.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "Motifs.h"
#include "StandardColors.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"

namespace {

// One pixel of pen grows with a printer's resolution on the given axis, at least 1.
int ScaledOne(CDC* pDC, int nCaps) {
  // A 600 dpi printer gives 600 / 96 = 6 pixels; a resolution low enough to round to 0 is raised
  // to 1.
  return pDC->IsPrinting() ? std::max(1, MulDiv(1, pDC->GetDeviceCaps(nCaps), 96)) : 1;
}

// Selects a GDI object for the life of the scope.
template <class T>
class CSelected {
 public:
  // Declare it after the GDI object it selects: destruction runs in reverse, so the object is
  // deselected before it is deleted.
  CSelected(CDC* pDC, T* p) : m_pDC(pDC), m_pOld(pDC->SelectObject(p)) {}
  ~CSelected() { m_pDC->SelectObject(m_pOld); }
  CSelected(const CSelected&) = delete;
  CSelected& operator=(const CSelected&) = delete;

 private:
  CDC* m_pDC;
  T* m_pOld;
};

}  // namespace

// The sample counts Z steps from the offset: with offset 5 and step 0.1, sample 20 gives 7.
double SampleInLengthUnits(const CKXMatrix16* m, LONG nSample) {
  return m->m_dZOffset + nSample * m->GetStepInLengthUnits(AXIS_Z);
}

// Note the argument order, y before x.
void DrawPointSymbol(int y, int x, CDC* pDC, const CCurveDescriptor& style) {
  if (!pDC) return;
  CPen pen(PS_SOLID, ScaledOne(pDC, LOGPIXELSY), GetStandardColor(style.m_nColor));
  CSelected<CPen> sel(pDC, &pen);
  DrawCurveSymbols(style, pDC, {POINT{x, y}});
}

void DrawScatterPoints(CDC* pDC, const CZAxisDisplayPrefs* px, const CZAxisDisplayPrefs* py,
                       const CCurveDescriptor& style, LPCRECT lpRect, const CKXMatrix16* pY, const CKXMatrix16* pX) {
  if (!pDC || !px || !py || !lpRect || !pX || !pY) return;
  const int n = pX->GetNx() * pX->GetNy();
  // Points pair up by flat index, so only the total number of samples has to match.
  if (n != pY->GetNx() * pY->GetNy()) return;
  const double xr = px->GetMax() - px->GetMin(), yr = py->GetMax() - py->GetMin();
  if (xr == 0 || yr == 0) return;
  const CRect rc(lpRect);
  const double hs = (rc.right - rc.left) / xr, vs = (rc.bottom - rc.top) / yr;
  const CMask* mx = pX->GetMask();
  const CMask* my = pY->GetMask();
  // Splits the flat index into column and row: with 10 columns, 23 is cell (3, 2). A missing mask,
  // or one of another width, counts the sample as measured.
  auto measured = [](const CMask* mask, const CKXMatrix16* m, int k) {
    return !mask || mask->GetNx() != m->GetNx() || mask->Cell(k % m->GetNx(), k / m->GetNx()) != MASK_NOT_MEASURED;
  };
  for (int k = 0; k < n; ++k) {
    if (!measured(mx, pX, k) || !measured(my, pY, k)) continue;
    const LONG x = rc.left + RoundToLong(hs * (SampleInLengthUnits(pX, pX->GetSamples()[k]) - px->GetMin()));
    const LONG y = rc.bottom - RoundToLong(vs * (SampleInLengthUnits(pY, pY->GetSamples()[k]) - py->GetMin()));
    // Points outside the preference ranges are dropped, not clamped to the border; a value exactly
    // at a limit is still drawn.
    if (x >= rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom) DrawPointSymbol(y, x, pDC, style);
  }
}

void DrawSpectrumBarsOneColour(CDC* pDC, int nColor, BOOL bFilled, int nZoom, LPCRECT lpRect, double dStart,
                               const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* pProfile) {
  // The same colour fills both colour arguments, which is what makes the bars uniform.
  DrawSpectrumBars(pProfile, pDC, lpRect, nullptr, nColor, nColor, pPrefs, bFilled, nZoom, dStart);
}

void DrawHistogramBars(double& dLargest, const CKXMatrix16* m, CDC* pDC, int a, int nColor,
                       const CZAxisDisplayPrefs* pPrefs, LPCRECT lpRect) {
  dLargest = 0;
  if (!m || !pDC || !pPrefs || !lpRect || a <= 0) return;
  const int nx = m->GetNx();
  // Rounded down: 256 samples in 16 bars give 16 each. With more bars than samples it is 0 and
  // every total stays 0.
  const int n = nx / a;
  std::vector<double> totals(static_cast<size_t>(a), 0.0);
  for (int k = 0; k < a; ++k) {
    for (int i = k * n; i < (k + 1) * n && i < nx; ++i) totals[k] += m->At(i, 0);
    dLargest = std::max(dLargest, totals[k]);
  }
  // A positive preference range fixes the full height, so charts can share a scale; otherwise the
  // largest bar fills the rectangle. When neither is positive nothing is drawn.
  const double full = pPrefs->GetRange() > 0 ? pPrefs->GetRange() : dLargest;
  if (full <= 0) return;
  const CRect rc(lpRect);
  const double W = rc.right - rc.left + 1, H = rc.bottom - rc.top + 1;
  CBrush brush;
  brush.CreateSolidBrush(GetStandardColor(nColor));
  CSelected<CBrush> b(pDC, &brush);
  CGdiObject* oldPen = pDC->SelectStockObject(BLACK_PEN);
  for (int k = 0; k < a; ++k) {
    // bars side by side across the rectangle, whatever the classes per bar
    const LONG x0 = rc.left + RoundToLong(k * (W / a));
    // Same formula as the next bar's left edge, so rounding leaves no gap between bars.
    const LONG x1 = rc.left + RoundToLong((k + 1) * (W / a));
    // Height counts both border rows, hence the + 1: in rows 0 to 99 a full bar gives 99 - 100 + 1
    // = 0, the top. Totals above full scale are cut off there.
    const LONG y = std::max<LONG>(rc.top, rc.bottom - RoundToLong(totals[k] * (H / full)) + 1);
    pDC->Rectangle(x0, y, x1, rc.bottom);
  }
  pDC->SelectObject(oldPen);
}

void DrawBearingHistogram(const CKXMatrix16* m, CDC* pDC, int nClasses, int nColor, const CZAxisDisplayPrefs* pPrefs,
                          double& dLargest, LPCRECT lpRect) {
  dLargest = 0;
  if (!m || !pDC || !pPrefs || !lpRect || nClasses <= 0) return;
  const int nx = m->GetNx();
  // Kept fractional, so a sample may be shared: 10 samples in 4 classes give 2.5 each, and sample
  // 2 counts half in class 0 and half in class 1.
  const double per = static_cast<double>(nx) / nClasses;
  const double zmin = m->GetZMin();
  std::vector<double> values(static_cast<size_t>(nClasses), 0.0);
  for (int c = 0; c < nClasses; ++c) {
    // the class covers [c per, (c + 1) per) of the samples; sample i covers [i, i + 1)
    const double a = c * per, b = (c + 1) * per;
    for (int i = SaturatedLong(std::floor(a)); i < nx && i < b; ++i) {
      const double w = std::min<double>(i + 1, b) - std::max<double>(i, a);
      // Values are taken above the profile's minimum, and each share is rounded before it is
      // added.
      if (w > 0) values[c] += RoundToLong(w * (m->At(i, 0) - zmin));
    }
    dLargest = std::max(dLargest, values[c]);
  }
  const double step = m->GetStepInLengthUnits(AXIS_X);
  if (step == 0 || dLargest <= 0) return;
  // The preference range expressed in profile steps; 1 or less would leave no interval for the v -
  // 1 divisor below.
  const int v = SaturatedLong(pPrefs->GetRange() / step);
  if (v <= 1) return;
  const CRect rc(lpRect);
  const double hs = (rc.right - rc.left + 1) / dLargest;
  const double vs = static_cast<double>(rc.bottom - rc.top + 1) / (v - 1);
  // Height left over when the range holds more steps than the profile: 100 rows, v = 200 and nx =
  // 100 give 50. Display type 0 puts it all above the bars, type 1 none, other types half. It
  // turns negative for a profile longer than the range, and the clamps below then cut the bars.
  const double B = static_cast<double>(v - nx) * (rc.bottom - rc.top + 1) / v;
  const int type = pPrefs->m_nDisplayType;
  const double start = rc.top + (type == 0 ? B : type == 1 ? 0.0 : B / 2);
  CBrush brush;
  brush.CreateSolidBrush(GetStandardColor(nColor));
  CSelected<CBrush> sel(pDC, &brush);
  CGdiObject* oldPen = pDC->SelectStockObject(BLACK_PEN);
  for (int c = 0; c < nClasses; ++c) {
    const long long top = SaturatedLong(start);
    const LONG y0 = static_cast<LONG>(std::clamp<long long>(top + RoundToLong(c * vs * per), rc.top, rc.bottom));
    // Rectangle leaves out its bottom row, so the + 1 makes neighbouring bars share one border
    // line.
    const LONG y1 = static_cast<LONG>(std::clamp<long long>(top + RoundToLong((c + 1) * vs * per) + 1, rc.top, rc.bottom));
    pDC->Rectangle(rc.left, y0, rc.left + RoundToLong(values[c] * hs) + 1, y1);
  }
  pDC->SelectObject(oldPen);
}

void DrawProfileCurve(const CKXMatrix16* pProfile, CDC* pDC, int nColor, const CZAxisDisplayPrefs* pPrefs,
                      const CAxis& axis, LPCRECT lpRect) {
  DrawProfileCurve(pProfile, pDC, nColor, pPrefs, axis.m_nOrientation, lpRect);
}

void DrawRosaceCurve(int nColor, const CZAxisDisplayPrefs* pPrefs, BOOL bHalfPlane, LPCRECT lpRect, CDC* pDC,
                     const CKXMatrix16* m) {
  if (!m || !pDC || !pPrefs || !lpRect) return;
  const CRect rc(lpRect);
  const double zmin = m->GetZMin();
  double r = static_cast<double>(m->GetZMax()) - zmin;
  // A flat profile has radius 0 everywhere; 1 avoids dividing by zero and the curve collapses onto
  // the centre.
  if (r == 0) r = 1;
  const double hs = (rc.right - rc.left + 1) / (2 * r);
  // A half plane gives the largest radius the full height, a full circle only half of it.
  const double vs = bHalfPlane ? (rc.bottom - rc.top + 1) / r : (rc.bottom - rc.top + 1) / (2 * r);
  const LONG cx = (rc.left + rc.right) / 2;
  const LONG cy = bHalfPlane ? rc.bottom : (rc.top + rc.bottom) / 2;
  int w0, w1;
  GetProfileDisplayWindow(m, w0, w1);
  const double degrees = m->GetStepInLengthUnits(AXIS_X);
  // Saved before clipping, so that RestoreDC removes the clip region again.
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&rc);
  CPen pen(PS_SOLID, ScaledOne(pDC, LOGPIXELSX), GetStandardColor(nColor));
  CSelected<CPen> sel(pDC, &pen);
  for (int i = std::max(0, w0); i <= w1 && i < m->GetNx(); ++i) {
    const double angle = degrees * i * M_PI / 180.0;
    const double radius = m->At(i, 0) - zmin;
    // Angles run counterclockwise from the right: at 1 degree per index, index 90 lies straight
    // above the centre.
    const POINT p{RoundToLong(cx + std::cos(angle) * radius * hs), RoundToLong(cy - std::sin(angle) * radius * vs)};
    if (i == std::max(0, w0)) pDC->MoveTo(p);
    else pDC->LineTo(p);
  }
  pDC->RestoreDC(saved);
}

void DrawMotifOutlines(CDC* pDC, const CKXMatrix16* m, int nColor, const CZAxisDisplayPrefs* pPrefs,
                       const CMotifs* pMotifs, const CKXMatrix16* pLevels, LPCRECT lpRect) {
  if (!pDC || !m || !pPrefs || !pMotifs || !pLevels || !lpRect || !pMotifs->GetCodes()) return;
  int w0, w1;
  GetProfileDisplayWindow(m, w0, w1);
  // Also protects the division by w1 - w0 below.
  if (w1 <= w0) return;
  const CRect rc(lpRect);
  const double h = (rc.right - rc.left + 1.0) / (w1 - w0);
  // Puts index w0 on the left edge: for a window of 100 to 200 over 200 pixels from 0, h is 2 and
  // index 150 lands at x = 100. Unlike Y, the result is not held inside the rectangle.
  auto X = [&](int i) {
    const long long x = static_cast<long long>(rc.left) - SaturatedLong(w0 * h) + SaturatedLong(i * h);
    return static_cast<LONG>(std::clamp<long long>(x, INT_MIN, INT_MAX));
  };
  double scale, offset;
  // The mapping is computed for m but applied to the samples of pLevels, so both must use the same
  // sample scaling.
  pPrefs->ComputeSampleMapping(m, rc.bottom, rc.top, scale, offset);
  auto Y = [&](int i) { return std::clamp<LONG>(RoundToLong(pLevels->At(i, 0) * scale + offset), rc.top, rc.bottom); };
  CPen pen(PS_SOLID, ScaledOne(pDC, LOGPIXELSX), GetStandardColor(nColor));
  CSelected<CPen> sel(pDC, &pen);
  // The shortest length bounds the loop, so no index runs past any of the three.
  const int n = std::min({pMotifs->m_n, pLevels->GetNx(), m->GetNx()});
  // a motif runs from a peak over the next valley to the next peak
  int peak = -1, valley = -1;
  for (int i = 0; i < n; ++i) {
    const BYTE code = pMotifs->GetCode(i);
    // A valley before the first peak is ignored, and of several between two peaks the last one
    // counts.
    if (code == MOTIF_VALLEY && peak >= 0) {
      valley = i;
    } else if (code == MOTIF_PEAK) {
      if (peak >= 0 && valley > peak) {
        const int width = i - peak;
        // The lower limit is exclusive, the upper inclusive: with limits 20 and 30, a width of 20
        // is skipped and 30 is drawn.
        if (width > pMotifs->m_nShortLimit && width <= pMotifs->m_nLengthLimit) {
          const POINT path[4] = {{X(peak), Y(peak)}, {X(peak), Y(valley)}, {X(i), Y(valley)}, {X(i), Y(i)}};
          pDC->Polyline(path, 4);
        }
      }
      // The closing peak opens the next motif, even when this one was not drawn.
      peak = i;
      valley = -1;
    }
  }
}

void DrawFractalPoints(CDC* pDC, const std::vector<std::pair<float, float>>& points, int nColor, LPCRECT lpRect) {
  if (!pDC || !lpRect || points.size() < 2) return;
  double xmin = 1e20, xmax = -1e20, ymin = 1e20, ymax = -1e20;
  for (const auto& [x, y] : points) {
    xmin = std::min<double>(xmin, x);
    xmax = std::max<double>(xmax, x);
    ymin = std::min<double>(ymin, y);
    ymax = std::max<double>(ymax, y);
  }
  // Equal extremes would divide by zero in the scaling below.
  if (xmax == xmin || ymax == ymin) return;
  const CRect rc(lpRect);
  const double w = rc.right - rc.left, hgt = rc.bottom - rc.top;
  // Half the square's side: 2 on screen gives 5 pixels, 6 at 300 dpi gives 13.
  const int s = pDC->IsPrinting() ? MulDiv(2, pDC->GetDeviceCaps(LOGPIXELSX), 96) : 2;
  const COLORREF colour = GetStandardColor(nColor);
  // Width stays 1 on printers too, because GDI draws wider pens of this style solid.
  CPen dotted(PS_DOT, 1, colour);
  CSelected<CPen> sel(pDC, &dotted);
  std::vector<POINT> at;
  at.reserve(points.size());
  for (const auto& [x, y] : points)
    at.push_back(POINT{rc.left + RoundToLong((x - xmin) * w / (xmax - xmin)),
                       rc.bottom - RoundToLong((y - ymin) * hgt / (ymax - ymin))});
  pDC->MoveTo(at.front());
  for (size_t k = 1; k < at.size(); ++k) pDC->LineTo(at[k]);
  // Squares come after the line, so they cover it where they meet.
  for (const POINT& p : at) pDC->FillSolidRect(p.x - s, p.y - s, 2 * s + 1, 2 * s + 1, colour);
}
