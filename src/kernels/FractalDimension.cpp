/*
 * Measures relief at a shrinking series of scales and turns the slope of a log-log plot into a
 * fractal dimension. FractalDimension fills non-measured points, runs one of three plot builders,
 * passes the plot to FitFractalPlot and converts the slope of the last fit. The builders step
 * through their scales with FractalNextScale, from a quarter of the side downwards;
 * FractalScaleCount bounds the loops or scales the progress. A null plot leaves the fit at 0, so
 * it ends as NO_VALUE. No state is kept between calls.
 */
#include "FractalDimension.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "DifferenceVolume.h"
#include "FillNonMeasured.h"
#include "KernelClones.h"
#include "Morphology.h"
#include "NoValue.h"
#include "ProxyBarGraph.h"
#include "Units.h"
#include "Saturated.h"

namespace {

// Ends the series for a ratio that does not shrink it: at 200 percent, 25 is followed by 51.
constexpr int kFractalMaxScales = 500;

bool FractalIsProfile(const CKXMatrix16* p) { return p->m_ny <= 1; }

int FractalSide(const CKXMatrix16* p) { return FractalIsProfile(p) ? p->m_nx : std::min(p->m_nx, p->m_ny); }

// Steps in the X length unit: sx along X, sz the Z step taken into that unit.
void FractalSteps(const CKXMatrix16* p, double& sx, double& sz) {
  // Both steps must share one unit, since the compass adds their squares. With X in micrometres
  // (factor 0.001) a Z step of 0.000002 mm becomes 0.002.
  sx = p->GetStepInLengthUnits(1);
  const double f = UnitToMillimetreFactor(p->GetLengthUnit(1));
  sz = f > 0 ? p->GetStepMm(3) / f : p->GetStepInLengthUnits(3);
}

// The next scale: a percent of the current one (integer), nudged to the parity asked for and kept
// below the current one, at least nMin.
int FractalNextScale(int r, double dRatio, bool bOdd, int nMin) {
  // With r = 10, 95 percent and even parity asked for, 9.5 ends as 10, which equals r, so 8 is
  // returned. Once r is at nMin the same value comes back, so a caller must stop by a count or by
  // its own limit.
  int n = SaturatedLong(dRatio * r / 100.0);
  if ((n % 2 == 0) == bOdd) ++n;
  if (n == r) n -= 2;
  return std::max(n, nMin);
}

std::unique_ptr<CKXComplexMatrix> FractalPlotOf(const std::vector<std::pair<double, double>>& points) {
  auto plot = std::make_unique<CKXComplexMatrix>(static_cast<int>(points.size()), 1);
  for (size_t i = 0; i < points.size(); ++i) {
    plot->Re(static_cast<int>(i), 0) = static_cast<float>(points[i].first);
    plot->Im(static_cast<int>(i), 0) = static_cast<float>(points[i].second);
  }
  return plot;
}

// Range of the samples of columns [x0, x1) of rows [y0, y1).
LONG FractalWindowRange(const CKXMatrix16* p, int x0, int x1, int y0, int y1) {
  const LONG* z = p->GetSamples();
  // The first sample is read before the loops, so the window must hold at least one point.
  LONG lo = z[static_cast<size_t>(y0) * p->m_nx + x0], hi = lo;
  for (int y = y0; y < y1; ++y) {
    const LONG* row = z + static_cast<size_t>(y) * p->m_nx;
    for (int x = x0; x < x1; ++x) {
      lo = std::min(lo, row[x]);
      hi = std::max(hi, row[x]);
    }
  }
  return hi - lo;
}

// The lowest and highest sample of each of the columns [0, x1) over rows [y0, y0 + h): down the
// rows first, which reads them in order and widens for any h.
Q_CLONED_KERNEL void ColumnExtremes(const LONG* z, size_t nx, int x1, int y0, int h, LONG* lo, LONG* hi) {
  const LONG* row = z + static_cast<size_t>(y0) * nx;
  for (int x = 0; x < x1; ++x) lo[x] = hi[x] = row[x];
  for (int k = 1; k < h; ++k) {
    row += nx;
    for (int x = 0; x < x1; ++x) {
      lo[x] = std::min(lo[x], row[x]);
      hi[x] = std::max(hi[x], row[x]);
    }
  }
}

}  // namespace

int FractalScaleCount(const CKXMatrix16* p, double dRatio) {
  if (p == nullptr) return 0;
  int r = FractalSide(p) / 4;
  if (r % 2 == 0) ++r;
  if (r < 5) return 0;
  int i = 1;
  for (;;) {
    if (i > kFractalMaxScales) return i;
    // The same rule as FractalNextScale with odd parity, stopping below 5. A side of 100 at 60
    // percent gives 25, 15, 9, 5; the next value, 3, ends the loop with i = 5 and 4 is returned.
    int n = SaturatedLong(dRatio * r / 100.0);
    if (n % 2 == 0) ++n;
    if (n == r) n -= 2;
    ++i;
    if (n >= 5) {
      r = n;
      continue;
    }
    return i < kFractalMaxScales ? i - 1 : i;
  }
}

void FractalBoxCounting(const CKXMatrix16* p, std::unique_ptr<CKXComplexMatrix>& pPlot, double dRatio) {
  pPlot.reset();
  if (p == nullptr) return;
  const int S = FractalScaleCount(p, dRatio);
  double sx = 0, sz = 0;
  FractalSteps(p, sx, sz);
  std::vector<std::pair<double, double>> points;
  const int nx = p->m_nx, ny = p->m_ny;
  int h = FractalSide(p) / 4;
  const int h0 = h;
  // h stays at 2 or more, so the count S is what ends this loop. S > 0 also means that h starts at
  // 4 or more, which keeps h - 1 below from reaching 0.
  for (int s = 0; s < S && h > 0; ++s) {
    if (FractalIsProfile(p)) {
      double T = 0;
      for (int x = 0; x + h < nx; x += h)
        T += std::max(static_cast<double>(FractalWindowRange(p, x, x + h, 0, 1)), static_cast<double>(h) / h0);
      points.emplace_back(std::log(h * sx), std::log(T * sz / (h * sx)));
    } else {
      // The boxes of a band of rows from its columns' extremes: the same ranges, summed in the
      // same order, as box by box.
      double U = 0;
      // End of the last box that passes the same strict test as the profile loop: nx = 100 and h =
      // 25 give 75. The extremes are needed for these columns alone.
      int x1 = 0;
      while (x1 + h < nx) x1 += h;
      std::vector<LONG> lo(static_cast<size_t>(x1)), hi(static_cast<size_t>(x1));
      for (int y = 0; y + h < ny; y += h) {
        ColumnExtremes(p->GetSamples(), static_cast<size_t>(nx), x1, y, h, lo.data(), hi.data());
        for (int x = 0; x < x1; x += h) {
          const LONG bLo = *std::min_element(lo.begin() + x, lo.begin() + x + h);
          const LONG bHi = *std::max_element(hi.begin() + x, hi.begin() + x + h);
          // The floor of h per box keeps U above 0 on a flat surface, where the logarithm would
          // otherwise be infinite.
          U += std::max(static_cast<double>(bHi - bLo), static_cast<double>(h));
        }
      }
      // For relief whose range grows as h^H, the box sum varies as h^(H-2) and the division by the
      // scale makes it h^(H-3). The slope is therefore minus the dimension 3 - H, hence D = -s at
      // the end.
      points.emplace_back(std::log(sx * h), std::log(U * sz / (sx * (h - 1))));
    }
    h = FractalNextScale(h, dRatio, false, 2);
  }
  pPlot = FractalPlotOf(points);
}

void FractalMorphological(const CKXMatrix16* p, std::unique_ptr<CKXComplexMatrix>& pPlot, double dRatio) {
  pPlot.reset();
  if (p == nullptr) return;
  const int S = std::max(1, FractalScaleCount(p, dRatio));
  double sx = 0, sz = 0;
  FractalSteps(p, sx, sz);
  CNewProxyBagraphLevel level;
  std::vector<std::pair<double, double>> points;
  int d = FractalSide(p) / 4;
  if (d % 2 == 0) ++d;
  // Odd windows have a centre point. The limit of 4 stops the loop after the same odd scales that
  // FractalScaleCount counts, so the progress reaches 100 at the last one.
  for (int s = 0; d > 4 && s <= kFractalMaxScales; ++s) {
    level.SetStage((s + 1) * 100.0 / S, 100);
    std::unique_ptr<CKXMatrix16> upper, lower;
    {
      CNewProxyBagraphLevel inner(level);
      inner.SetStage(50, 100);
      upper = FlatDilation(p, d, FractalIsProfile(p) ? 1 : d, FALSE);
      inner.SetStage(100, 100);
      lower = FlatErosion(p, d, FractalIsProfile(p) ? 1 : d, FALSE);
    }
    if (!upper || !lower || level.SetProgress(1, 1) == 0) return;  // cancel: no plot
    // The volume between the envelopes grows as the scale to the power H, so here the slope is
    // subtracted from 2 or 3.
    points.emplace_back(std::log((d - 1) * sx), std::log(ComputeAbsoluteDifferenceVolume(lower.get(), upper.get())));
    d = FractalNextScale(d, dRatio, true, 3);
  }
  pPlot = FractalPlotOf(points);
}

void FractalCompass(const CKXMatrix16* p, std::unique_ptr<CKXComplexMatrix>& pPlot, double dRatio) {
  pPlot.reset();
  if (p == nullptr || !FractalIsProfile(p)) return;
  const int S = FractalScaleCount(p, dRatio);
  double sx = 0, sz = 0;
  FractalSteps(p, sx, sz);
  const int nx = p->m_nx;
  const LONG* z = p->GetSamples();
  std::vector<std::pair<double, double>> points;
  int r = nx / 4;
  for (int s = 0; s < S && r > 0; ++s) {
    // V is the column of the current vertex, k the candidate for the next one. On a flat profile
    // of 100 points with r = 25 the vertices are 25, 50 and 75, so count = 3 and the measure is 75
    // / 74. V > 1 below keeps that divisor positive.
    int V = 0, count = 0;
    for (int k = V + r / 2; k < nx;) {
      const double dx = (k - V) * sx, dz = (static_cast<double>(z[k]) - z[V]) * sz;
      // The straight distance is compared in X steps, so steep relief reaches r in fewer columns;
      // the search starts r / 2 columns on.
      if (std::sqrt(dx * dx + dz * dz) / sx >= r) {
        if (k != nx - 1) ++count;
        V = k;
        k = V + r / 2;
      } else {
        ++k;
      }
    }
    // A ruler that never left the first vertex measures nothing: no point at this scale.
    if (count > 0 && V > 1) points.emplace_back(std::log((r - 1) * sx), std::log(static_cast<double>(count) * r / (V - 1)));
    r = FractalNextScale(r, dRatio, true, 3);
  }
  pPlot = FractalPlotOf(points);
}

void LinearFitOfPlot(const CKXComplexMatrix& plot, int p, int q, double& dSlope, double& dIntercept, double& dR2) {
  dSlope = dIntercept = dR2 = 0;
  const int n = q - p;
  if (n <= 0) return;
  double mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
  for (int i = p; i < q; ++i) {
    const double x = plot.Re(i, 0), y = plot.Im(i, 0);
    mx += x;
    my += y;
    mxx += x * x;
    myy += y * y;
    mxy += x * y;
  }
  mx /= n;
  my /= n;
  mxx /= n;
  myy /= n;
  mxy /= n;
  const double vx = mxx - mx * mx, vy = myy - my * my, cxy = mxy - mx * my;
  // All abscissas equal: no slope exists, and the results stay 0.
  if (vx <= 0) return;
  dSlope = cxy / vx;
  dIntercept = (my * mxx - mx * mxy) / vx;
  // On a horizontal line the quotient would be rounding noise over rounding noise, so a negligible
  // vy counts as a perfect fit.
  dR2 = vy > 1e-12 * std::max(1.0, myy) ? cxy * cxy / (vx * vy) : 1.0;
}

void FitFractalPlot(const CKXComplexMatrix* pPlot, TFractalFit& fit) {
  fit = TFractalFit();
  if (pPlot == nullptr) return;
  const int N = pPlot->GetNx();
  if (N < 8) return;
  double s, b, r2;
  // Windows grow by two points from either end. For N = 10 the first fits cover [0,3) to [0,9),
  // the last ones [6,9) to [0,9). Above 0.995 a longer window replaces a shorter one even if its
  // r2 is lower.
  for (int i = 3; i < N; i += 2) {
    LinearFitOfPlot(*pPlot, 0, i, s, b, r2);
    if (r2 > fit.dFirstR2 || r2 > 0.995) {
      fit.dFirstSlope = s, fit.dFirstIntercept = b, fit.dFirstR2 = r2;
      fit.nFirstFrom = 0, fit.nFirstTo = i;
    }
    LinearFitOfPlot(*pPlot, N - 1 - i, N - 1, s, b, r2);
    if (r2 > fit.dLastR2 || r2 > 0.995) {
      fit.dLastSlope = s, fit.dLastIntercept = b, fit.dLastR2 = r2;
      fit.nLastFrom = N - 1 - i, fit.nLastTo = N - 1;
    }
  }
}

double FractalDimension(const CKXMatrix16* p, double dRatio, double* pLastSlope, std::unique_ptr<CKXComplexMatrix>* pPlot,
                        int nMethod, TFractalFit* pFit) {
  // Boxes, envelopes and rulers read every point they span: non-measured points take heights
  // interpolated from the measured ones, whatever they held.
  std::unique_ptr<CKXMatrix16> filled;
  // From here p may point into filled, which must therefore live until the function returns. If
  // filling fails, the output arguments are left untouched.
  if (p != nullptr && p->HasNonMeasuredPoints()) {
    filled = FillNonMeasuredPointsMatrix(p, FALSE);
    if (!filled) return NO_VALUE;
    filled->RecomputeZRange();
    p = filled.get();
  }
  std::unique_ptr<CKXComplexMatrix> plot;
  switch (nMethod) {
    case FRACTAL_MORPHOLOGICAL: FractalMorphological(p, plot, dRatio); break;
    case FRACTAL_COMPASS: FractalCompass(p, plot, dRatio); break;
    default: FractalBoxCounting(p, plot, dRatio); break;
  }
  TFractalFit fit;
  FitFractalPlot(plot.get(), fit);
  if (pLastSlope) *pLastSlope = fit.dLastSlope;
  if (pFit) *pFit = fit;
  if (pPlot) *pPlot = std::move(plot);
  // The outputs are already handed back, so a caller can show the plot even when no dimension is
  // given.
  if (p == nullptr || fit.dFirstR2 < 0.6) return NO_VALUE;
  const double s = fit.dLastSlope;
  const bool bProfile = FractalIsProfile(p);
  double D;
  switch (nMethod) {
    case FRACTAL_MORPHOLOGICAL: D = bProfile ? 2 - s : 3 - s; break;
    case FRACTAL_COMPASS: D = bProfile ? 1 - s : 2 - 2 * s; break;
    default: D = -s; break;
  }
  const double lo = bProfile ? 1.0 : 2.0;
  // Written as a negation so that a NaN dimension, for which both comparisons are false, is
  // refused too.
  if (!(D >= lo && D < lo + 1)) return NO_VALUE;
  return D;
}

double FractalDimensionValue(int nMethod, const CKXMatrix16* p, double dRatio) {
  return FractalDimension(p, dRatio, nullptr, nullptr, nMethod);
}
