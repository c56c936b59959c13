#include "ArealKernels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ComputationContext.h"
#include "AmplitudeKernels.h"
#include "AngularSpectrum.h"
#include "BearingCurve.h"
#include "Correlation.h"
#include "KernelClones.h"
#include "FillNonMeasured.h"
#include "Lpe.h"
#include "NoValue.h"
#include "ProxyBarGraph.h"
#include "SharedKernels.h"
#include "SpyLog.h"
#include "Units.h"
#include "Utilities.h"

namespace {

constexpr double kArealDegreesPerRadian = 57.29577951308232;

// Whether point (x, y) is used: no mask, or its cell is 9.
inline bool ArealUsed(const CMask* pMask, int x, int y) { return pMask == nullptr || pMask->IsMeasured(x, y); }

// Calls f(z) for every used sample, row after row.
template <class F>
void ForEachUsedSample(const CKXMatrix16* p, F f) {
  const CMask* pMask = p->GetMask();
  for (int y = 0; y < p->m_ny; ++y) {
    const LONG* row = p->GetSamples() + static_cast<size_t>(y) * p->m_nx;
    for (int x = 0; x < p->m_nx; ++x)
      if (ArealUsed(pMask, x, y)) f(static_cast<double>(row[x]));
  }
}

// Mean of the used samples and their count; false when none is used.
bool ArealMean(const CKXMatrix16* p, double& dMean, long long& nCount) {
  double sum = 0;
  nCount = 0;
  const size_t nAll = static_cast<size_t>(p->m_nx) * static_cast<size_t>(std::max(0, p->m_ny));
  if (p->GetMask() == nullptr && nAll <= (size_t(1) << 22)) {
    // Up to 2^22 samples of at most 2^31 every partial sum is an integer below 2^53, which the
    // running double sum holds exactly: the integer sum, taken in vector lanes, is the same value.
    const LONG* z = p->GetSamples();
    long long total = 0;
    for (size_t k = 0; k < nAll; ++k) total += z[k];
    nCount = static_cast<long long>(nAll);
    dMean = nCount ? static_cast<double>(total) / static_cast<double>(nCount) : 0.0;
    return nCount > 0;
  }
  ForEachUsedSample(p, [&](double z) {
    sum += z;
    ++nCount;
  });
  dMean = nCount ? sum / static_cast<double>(nCount) : 0.0;
  return nCount > 0;
}

double ArealRangeSteps(const CKXMatrix16* p) { return static_cast<double>(p->GetZMax()) - p->GetZMin(); }

double DensityUnitFactor(const CComputationContext& context) { return context.units.bMetricSystem ? 1.0 : 645.16; }

double CellAreaMm2(const CKXMatrix16* p) {
  return (p->m_nx - 1) * p->GetStepMm(1) * (p->m_ny - 1) * p->GetStepMm(2);
}

// The level (Z steps) of a fraction h of the range above the lowest point, rounded to nearest.
double LevelAtHeightFraction(const CKXMatrix16* p, double h) {
  return static_cast<double>(p->GetZMin()) + RoundToLong(ArealRangeSteps(p) * h);
}


// Sums over the used points of the material below and the void below a level.
struct TLevelSums {
  double dMaterialBelow = 0;  // min(z, c) - Z min
  double dVoidBelow = 0;      // c - z where z < c
  long long nUsed = 0;
};

TLevelSums SumsAtLevel(const CKXMatrix16* p, double c) {
  TLevelSums s;
  const double zMin = p->GetZMin();
  ForEachUsedSample(p, [&](double z) {
    ++s.nUsed;
    s.dMaterialBelow += std::min(z, c) - zMin;
    if (z < c) s.dVoidBelow += c - z;
  });
  return s;
}

// The five highest (bHighest) or lowest distinct values, best first.
class CFiveExtremes {
 public:
  explicit CFiveExtremes(bool bHighest) : m_bHighest(bHighest) {}
  void Insert(LONG v) {
    // Full, a value no better than the fifth leaves the five as they are.
    if (m_values.size() == 5 && (m_bHighest ? v <= m_values.back() : v >= m_values.back())) return;
    if (std::find(m_values.begin(), m_values.end(), v) != m_values.end()) return;
    m_values.push_back(v);
    if (m_bHighest)
      std::sort(m_values.begin(), m_values.end(), std::greater<LONG>());
    else
      std::sort(m_values.begin(), m_values.end());
    if (m_values.size() > 5) m_values.pop_back();
  }
  const std::vector<LONG>& Values() const { return m_values; }

 private:
  bool m_bHighest;
  std::vector<LONG> m_values;
};

// Z step in the length unit times the mean of the existing summit - pit pair differences.
double MeanPairDifference(const CKXMatrix16* p, const CFiveExtremes& summits, const CFiveExtremes& pits) {
  const size_t n = std::min(summits.Values().size(), pits.Values().size());
  if (n == 0) return NO_VALUE;
  double sum = 0;
  for (size_t k = 0; k < n; ++k) sum += static_cast<double>(summits.Values()[k]) - pits.Values()[k];
  return ZStepOf(p) * sum / static_cast<double>(n);
}

// Summits (3 x 3, threshold 1) given as points: density and mean curvature.
void SummitDensityAndCurvature(const CKXMatrix16* p, const std::vector<CPoint>& points, double& dSds, double& dSsc,
                               bool bTrace, const CComputationContext& context) {
  const CMask* pMask = p->GetMask();
  long long count = 0, curved = 0;
  double sx = 0, sy = 0;
  for (const CPoint& pt : points) {
    const int j = pt.x, i = pt.y;
    if (!ArealUsed(pMask, j, i) || ClassifyLocalExtremum(p, j, i, 1) != 1) continue;
    ++count;
    // The curvature reads the four neighbours: a hole holds no height to read.
    if (!ArealUsed(pMask, j - 1, i) || !ArealUsed(pMask, j + 1, i) || !ArealUsed(pMask, j, i - 1) ||
        !ArealUsed(pMask, j, i + 1))
      continue;
    const double z = p->At(j, i);
    sx += static_cast<double>(p->At(j - 1, i)) + p->At(j + 1, i) - 2 * z;
    sy += static_cast<double>(p->At(j, i - 1)) + p->At(j, i + 1) - 2 * z;
    ++curved;
  }
  const double area = CellAreaMm2(p);
  dSds = area > 0 ? count / area * DensityUnitFactor(context) : NO_VALUE;
  if (curved == 0) {
    dSsc = NO_VALUE;
    if (bTrace) SpyLogPrintf(u"[ERROR] No summit detected for the calculation of Ssc.");
    return;
  }
  const double xmm = p->GetStepMm(1), ymm = p->GetStepMm(2);
  dSsc = -0.5 * p->GetStepMm(3) * (sy / (ymm * ymm) + sx / (xmm * xmm)) / static_cast<double>(curved) *
         (context.units.bMetricSystem ? 0.001 : 0.0000254);
}

// Root-mean-square difference between used neighbours (dx, dy) as an angle.
int SlopeAlong(const CKXMatrix16* p, int dx, int dy, double dStepMm, double& dAngle) {
  dAngle = NO_VALUE;
  if (p == nullptr) return 1;
  const CMask* pMask = p->GetMask();
  double sum = 0;
  long long n = 0;
  for (int y = dy; y < p->m_ny; ++y) {
    double rowSum = 0;
    for (int x = dx; x < p->m_nx; ++x) {
      if (!ArealUsed(pMask, x, y) || !ArealUsed(pMask, x - dx, y - dy)) continue;
      const double d = static_cast<double>(p->At(x, y)) - p->At(x - dx, y - dy);
      rowSum += d * d;
      ++n;
    }
    sum += rowSum;
  }
  if (n == 0 || dStepMm <= 0) return 1;
  dAngle = std::atan(std::sqrt(sum / static_cast<double>(n)) * p->GetStepMm(3) / dStepMm) * kArealDegreesPerRadian;
  return 1;
}

// A length read on an autocorrelation (its Y length unit) in the X length unit of the surface.
double AcfLengthInUnitOf(double dLength, const CKXMatrix16& acf, const CKXMatrix16& surface) {
  const double from = UnitToMillimetreFactor(acf.GetLengthUnit(2)), to = UnitToMillimetreFactor(surface.GetLengthUnit(1));
  if (IsNoValue(dLength) || !(from > 0) || !(to > 0)) return NO_VALUE;
  return dLength * from / to;
}

// Every point measured: no mask, or one whose cells all say so.
bool AllPointsMeasured(const CKXMatrix16* p) {
  const CMask* m = p->GetMask();
  if (m == nullptr) return true;
  for (int y = 0; y < p->m_ny; ++y)
    for (int x = 0; x < p->m_nx; ++x)
      if (!m->IsMeasured(x, y)) return false;
  return true;
}

// ClassifyLocalExtremum(p, j, i, 1) at the interior points 1 .. nx - 2 of a row of a surface
// measured everywhere, from the row and the two beside it: for whole numbers, at or above every
// neighbour plus 1 is above every one.
Q_CLONED_KERNEL void ClassifyInteriorRow(const LONG* row, size_t nx, SHORT* cls) {
  const LONG* up = row - nx;
  const LONG* down = row + nx;
  for (size_t j = 1; j + 1 < nx; ++j) {
    const LONG hi = std::max(std::max(std::max(up[j - 1], up[j]), std::max(up[j + 1], row[j - 1])),
                             std::max(std::max(row[j + 1], down[j - 1]), std::max(down[j], down[j + 1])));
    const LONG lo = std::min(std::min(std::min(up[j - 1], up[j]), std::min(up[j + 1], row[j - 1])),
                             std::min(std::min(row[j + 1], down[j - 1]), std::min(down[j], down[j + 1])));
    cls[j] = static_cast<SHORT>(row[j] > hi ? 1 : lo > row[j] ? -1 : 0);
  }
}

bool ArealRefusesMask(const CKXMatrix16* p) { return p == nullptr || p->HasNonMeasuredPoints() || p->m_ny < 2 || p->m_nx < 2; }

}  // namespace

void ComputeSaSpSvSt(const CKXMatrix16* p, double& dSa, double& dSt, double& dSp, double& dSv) {
  dSa = dSt = dSp = dSv = NO_VALUE;
  double mean;
  long long n;
  if (p == nullptr || !ArealMean(p, mean, n)) return;
  double sumAbs = 0;
  ForEachUsedSample(p, [&](double z) { sumAbs += std::fabs(z - mean); });
  const double s = ZStepOf(p);
  dSa = s * sumAbs / static_cast<double>(n);
  dSt = s * ArealRangeSteps(p);
  dSp = s * (p->GetZMax() - mean);
  dSv = s * (mean - p->GetZMin());
}

void ComputeSqSskSku(const CKXMatrix16* p, double& dSq, double& dSsk, double& dSku) {
  dSq = dSsk = dSku = NO_VALUE;
  double mean;
  long long n;
  if (p == nullptr || !ArealMean(p, mean, n)) return;
  double s2 = 0, s3 = 0, s4 = 0;
  ForEachUsedSample(p, [&](double z) {
    const double d = z - mean, d2 = d * d;
    s2 += d2;
    s3 += d2 * d;
    s4 += d2 * d2;
  });
  const double q = std::sqrt(s2 / static_cast<double>(n));
  dSq = ZStepOf(p) * q;
  if (q > 0) {
    dSsk = s3 / static_cast<double>(n) / (q * q * q);
    dSku = s4 / static_cast<double>(n) / (q * q * q * q);
  }
}

int ComputeSlopeX(const CKXMatrix16* p, double& dAngle) { return SlopeAlong(p, 1, 0, p ? p->GetStepMm(1) : 0, dAngle); }
int ComputeSlopeY(const CKXMatrix16* p, double& dAngle) { return SlopeAlong(p, 0, 1, p ? p->GetStepMm(2) : 0, dAngle); }

double ComputeSdq(const CKXMatrix16* p) {
  if (ArealRefusesMask(p)) return NO_VALUE;
  const double zmm = p->GetStepMm(3), kx = zmm / p->GetStepMm(1), ky = zmm / p->GetStepMm(2);
  double sum = 0;
  for (int i = 1; i < p->m_ny; ++i) {
    double row = 0;
    for (int j = 1; j < p->m_nx; ++j) {
      const double z = p->At(j, i);
      const double gx = (z - p->At(j - 1, i)) * kx, gy = (z - p->At(j, i - 1)) * ky;
      row += gx * gx + gy * gy;
    }
    sum += row;
  }
  return std::sqrt(sum / (static_cast<double>(p->m_ny - 1) * (p->m_nx - 1)));
}

// The developed area in the gradient form, sqrt(1 + gx^2 + gy^2) per cell, on the same backward
// differences as Sdq: a product of the X and Y edge lengths overstates it on steep surfaces.
double ComputeSdr(const CKXMatrix16* p) {
  if (ArealRefusesMask(p)) return NO_VALUE;
  const double zmm = p->GetStepMm(3), kx = zmm / p->GetStepMm(1), ky = zmm / p->GetStepMm(2);
  double sum = 0;
  for (int i = 1; i < p->m_ny; ++i) {
    double row = 0;
    for (int j = 1; j < p->m_nx; ++j) {
      const double z = p->At(j, i);
      const double gx = (z - p->At(j - 1, i)) * kx, gy = (z - p->At(j, i - 1)) * ky;
      row += std::sqrt(1.0 + gx * gx + gy * gy) - 1.0;
    }
    sum += row;
  }
  return sum / (static_cast<double>(p->m_ny - 1) * (p->m_nx - 1)) * 100.0;
}

double ComputeVmAtRatio(const CKXMatrix16* pCurve, const CKXMatrix16* p, double dRatio) {
  if (pCurve == nullptr || p == nullptr) return NO_VALUE;
  return ComputeVmAtRatio(CMaterialRatio(p), p, dRatio);
}

double ComputeVvAtRatio(const CKXMatrix16* pCurve, const CKXMatrix16* p, double dRatio) {
  if (pCurve == nullptr || p == nullptr) return NO_VALUE;
  return ComputeVvAtRatio(CMaterialRatio(p), p, dRatio);
}

// The material above the level of the ratio and the void below it, over the whole evaluation area
// (every used point), as fractions of R.
double ComputeVmAtRatio(const CMaterialRatio& mr, const CKXMatrix16* p, double dRatio) {
  if (p == nullptr || mr.IsEmpty() || std::isnan(dRatio)) return NO_VALUE;
  const double R = ArealRangeSteps(p);
  return R > 0 ? mr.MaterialAbove(mr.LevelAt(dRatio)) / R : 0.0;
}

double ComputeVvAtRatio(const CMaterialRatio& mr, const CKXMatrix16* p, double dRatio) {
  if (p == nullptr || mr.IsEmpty() || std::isnan(dRatio)) return NO_VALUE;
  const double R = ArealRangeSteps(p);
  return R > 0 ? mr.VoidBelow(mr.LevelAt(dRatio)) / R : 0.0;
}

int ComputeVolumeParameters(double& dVmp, double& dVmc, double& dVvc, double p1, double p2, double& dVvv,
                            const CKXMatrix16* p, const CKXMatrix16* pCurve) {
  dVmp = dVmc = dVvc = dVvv = NO_VALUE;
  if (p == nullptr || pCurve == nullptr) return 0;
  return ComputeVolumeParameters(dVmp, dVmc, dVvc, p1, p2, dVvv, p, CMaterialRatio(p));
}

int ComputeVolumeParameters(double& dVmp, double& dVmc, double& dVvc, double p1, double p2, double& dVvv,
                            const CKXMatrix16* p, const CMaterialRatio& mr) {
  dVmp = dVmc = dVvc = dVvv = NO_VALUE;
  if (p == nullptr) return 0;
  if (mr.IsEmpty() || std::isnan(p1) || std::isnan(p2)) return 1;
  const double R = ArealRangeSteps(p);
  const double k = R > 0 ? 1.0 / R : 0.0;
  const double c1 = mr.LevelAt(p1 / 100.0), c2 = mr.LevelAt(p2 / 100.0);
  dVmp = mr.MaterialAbove(c1) * k;
  dVmc = (mr.MaterialAbove(c2) - mr.MaterialAbove(c1)) * k;
  dVvc = (mr.VoidBelow(c1) - mr.VoidBelow(c2)) * k;
  dVvv = mr.VoidBelow(c2) * k;
  return 1;
}

double ComputeVoidDepthBelowHeight(const CKXMatrix16* p, double h) {
  if (p == nullptr) return NO_VALUE;
  const TLevelSums s = SumsAtLevel(p, LevelAtHeightFraction(p, h));
  if (s.nUsed == 0) return NO_VALUE;
  return s.dVoidBelow / static_cast<double>(s.nUsed) * ZStepOf(p);
}

void ComputeSbiSciSvi(const CKXMatrix16* p, double& dSbi, double& dSci, double& dSvi) {
  dSbi = dSci = dSvi = NO_VALUE;
  if (p == nullptr) return;
  const CMaterialRatio mr(p);
  if (mr.IsEmpty()) return;
  // The levels of the material ratios 5 % and 80 %, read on the heights themselves.
  const double c5 = mr.LevelAt(0.05), c80 = mr.LevelAt(0.80);
  const double V5 = mr.VoidBelow(c5) * ZStepOf(p), V80 = mr.VoidBelow(c80) * ZStepOf(p);
  double sq, ssk, sku;
  ComputeSqSskSku(p, sq, ssk, sku);
  if (IsNoValue(sq) || sq <= 0) return;
  const double top = (p->GetZMax() - c5) * ZStepOf(p);
  if (top > 0) dSbi = sq / top;
  dSci = (V5 - V80) / sq;
  dSvi = V80 / sq;
}

double ComputeSPc(const CKXMatrix16* p, double a, double b, const CComputationContext& context) {
  if (p == nullptr) return NO_VALUE;
  if (a < b) std::swap(a, b);
  const double zmm = p->GetStepMm(3);
  if (zmm == 0) return NO_VALUE;
  // The band lies about the mean plane of the used heights, not the stored zero.
  double mean = 0;
  long long nUsed = 0;
  if (!ArealMean(p, mean, nUsed)) return NO_VALUE;
  const double ta = mean + std::trunc(a / zmm), tb = mean + std::trunc(b / zmm);
  const int nx = p->m_nx, ny = p->m_ny;
  CMask grid(nx, ny);
  grid.Fill(2);
  const CMask* pMask = p->GetMask();
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const double z = p->At(x, y);
      grid.Cell(x, y) = !ArealUsed(pMask, x, y) ? 2 : z > ta ? 0 : z < tb ? 2 : 1;
    }
  long long count = 0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      if (grid.Cell(x, y) != 0) continue;
      INT_PTR n = 0;
      grid.FloodFillCount(x, y, 1, n);  // the peak region
      grid.FloodFillCount(x, y, 0, n);  // with the band around it
      grid.FloodFillCount(x, y, 1, n);  // so that peaks joined through the band count once
      ++count;
    }
  const double area = CellAreaMm2(p);
  return area > 0 ? count / area * DensityUnitFactor(context) : NO_VALUE;
}

double ComputeSzfid(const CKXMatrix16* p) {
  if (p == nullptr) return NO_VALUE;
  const CMask* pMask = p->GetMask();
  CFiveExtremes summits(true), pits(false);
  for (int i = 1; i + 1 < p->m_ny; ++i)
    for (int j = 1; j + 1 < p->m_nx; ++j) {
      if (!ArealUsed(pMask, j, i)) continue;
      const SHORT k = ClassifyLocalExtremum(p, j, i, 1);
      if (k == 1) summits.Insert(p->At(j, i));
      else if (k == -1) pits.Insert(p->At(j, i));
    }
  return MeanPairDifference(p, summits, pits);
}

double ComputeSz(const CKXMatrix16* pCompanion, const CKXMatrix16* p, const CComputationContext& context) {
  if (p == nullptr) return NO_VALUE;
  const CKXMatrix16* pSource = p->HasNonMeasuredPoints() ? pCompanion : p;
  if (pSource == nullptr) return NO_VALUE;
  std::unique_ptr<CKXMatrix16> pAcf;
  if (!ComputeCorrelation(pSource, pAcf, CProxyBarGraph(), context) || !pAcf) return NO_VALUE;
  double sal, a1, longest, a2;
  if (!FindAutocorrelationDecayLengths(pAcf.get(), sal, a1, longest, a2, 0.2) || IsNoValue(sal)) return NO_VALUE;
  sal = AcfLengthInUnitOf(sal, *pAcf, *p);
  if (IsNoValue(sal)) return NO_VALUE;
  const int nx = p->m_nx, ny = p->m_ny;
  if (nx < 3 || ny < 3) return NO_VALUE;
  const double fx = UnitToMillimetreFactor(p->GetLengthUnit(1)), fy = UnitToMillimetreFactor(p->GetLengthUnit(2));
  // The Y step in the X length unit, as Sal is: the factors are millimetres per unit.
  const double yStep = p->GetStepInLengthUnits(2) * (fx > 0 ? fy / fx : 1.0);
  const int wx = std::clamp<int>(RoundToLong(2 * sal / p->GetStepInLengthUnits(1)), 1, std::max(1, nx - 2));
  const int wy = std::clamp<int>(RoundToLong(yStep > 0 ? 2 * sal / yStep : 1), 1, std::max(1, ny - 2));
  const int nwx = std::max(1, (nx - 2) / wx), nwy = std::max(1, (ny - 2) / wy);
  const CMask* pMask = p->GetMask();
  CFiveExtremes summits(true), pits(false);
  if (AllPointsMeasured(p)) {
    // A band of windows at a time, each row classified once: the windows' extremes are the same
    // whatever order their points come in, and so are the five best of them.
    std::vector<SHORT> cls(static_cast<size_t>(nx));
    std::vector<LONG> hi(static_cast<size_t>(nwx)), lo(static_cast<size_t>(nwx));
    std::vector<BYTE> bSummit(static_cast<size_t>(nwx)), bPit(static_cast<size_t>(nwx));
    for (int wj = 0; wj < nwy; ++wj) {
      std::fill(bSummit.begin(), bSummit.end(), 0);
      std::fill(bPit.begin(), bPit.end(), 0);
      const int y1 = std::min(ny - 1, 1 + (wj + 1) * wy);
      for (int i = 1 + wj * wy; i < y1; ++i) {
        const LONG* row = p->GetSamples() + static_cast<size_t>(i) * nx;
        ClassifyInteriorRow(row, static_cast<size_t>(nx), cls.data());
        for (int wi = 0; wi < nwx; ++wi) {
          const int x1 = std::min(nx - 1, 1 + (wi + 1) * wx);
          for (int j = 1 + wi * wx; j < x1; ++j) {
            const LONG z = row[j];
            if (cls[j] == 1 && (!bSummit[wi] || z > hi[wi])) hi[wi] = z, bSummit[wi] = 1;
            if (cls[j] == -1 && (!bPit[wi] || z < lo[wi])) lo[wi] = z, bPit[wi] = 1;
          }
        }
      }
      for (int wi = 0; wi < nwx; ++wi) {
        if (bSummit[wi]) summits.Insert(hi[wi]);
        if (bPit[wi]) pits.Insert(lo[wi]);
      }
    }
    return MeanPairDifference(p, summits, pits);
  }
  for (int wj = 0; wj < nwy; ++wj)
    for (int wi = 0; wi < nwx; ++wi) {
      bool bSummit = false, bPit = false;
      LONG hi = 0, lo = 0;
      const int x1 = std::min(nx - 1, 1 + (wi + 1) * wx), y1 = std::min(ny - 1, 1 + (wj + 1) * wy);
      for (int i = 1 + wj * wy; i < y1; ++i)
        for (int j = 1 + wi * wx; j < x1; ++j) {
          if (!ArealUsed(pMask, j, i)) continue;
          const SHORT k = ClassifyLocalExtremum(p, j, i, 1);
          const LONG z = p->At(j, i);
          if (k == 1 && (!bSummit || z > hi)) hi = z, bSummit = true;
          if (k == -1 && (!bPit || z < lo)) lo = z, bPit = true;
        }
      if (bSummit) summits.Insert(hi);
      if (bPit) pits.Insert(lo);
    }
  return MeanPairDifference(p, summits, pits);
}

void ComputeSdsSscEur(const CKXMatrix16* p, double& dSds, double& dSsc, const CComputationContext& context) {
  dSds = dSsc = NO_VALUE;
  if (ArealRefusesMask(p)) return;
  std::vector<CPoint> points;
  for (int i = 2; i <= p->m_ny - 3; ++i)
    for (int j = 2; j <= p->m_nx - 3; ++j) points.emplace_back(j, i);
  SummitDensityAndCurvature(p, points, dSds, dSsc, true, context);
}

int ComputeSdsSscIso(const CKXMatrix16* p, double& dSds, double& dSsc, double f, const CComputationContext& context) {
  dSds = dSsc = NO_VALUE;
  if (p == nullptr || !(f >= 0 && f <= 1)) return 0;
  CNewProxyBagraphLevel level;
  level.SetStage(30, 100);
  CLpe lpe(p, 1, 16, 1.0);
  if (!lpe.BuildDaleTree(level, context)) return 0;
  level.SetStage(60, 100);
  lpe.EnableCriterion(LPE_CRITERION_HEIGHT, 1, f * MatrixGetZRangeMm(*p));
  if (!lpe.Run(1, 0, 0, 0, level)) return 0;
  level.SetStage(80, 100);
  int nMotifs = 0;
  lpe.GetMotifCount(nMotifs);
  std::vector<CPoint> points;
  for (int i = 0; i < nMotifs; ++i) {
    CPoint pt;
    if (!lpe.GetMotifPit(i, pt)) continue;
    if (pt.x > 0 && pt.x < p->m_nx - 1 && pt.y > 0 && pt.y < p->m_ny - 1) points.push_back(pt);
  }
  SummitDensityAndCurvature(p, points, dSds, dSsc, false, context);
  level.SetStage(100, 100);
  return 1;
}

int GetRemainingMotifHeight(const CLpe& lpe, int i, double& dHeight) {
  int n = 0;
  if (!lpe.GetMotifTree() || !lpe.GetMotifCount(n) || i < 0 || i >= n) return 0;
  const int nPit = lpe.GetMotifPitIndex(i);
  if (nPit < 0) return 0;
  return lpe.GetMotifHeight(nPit, dHeight);
}

// Along each whole angle from -90 to 90 degrees the autocorrelation is read between the grid
// points (bilinear) at a quarter of the smaller step, and the distance where it first falls under
// x times its zero-lag value is interpolated between the last reading above and the first below.
int FindAutocorrelationDecayLengths(const CKXMatrix16* pAcf, double& dShortest, double& dShortestAngle,
                                    double& dLongest, double& dLongestAngle, double x) {
  dShortest = dLongest = NO_VALUE;
  dShortestAngle = dLongestAngle = 0;
  if (pAcf == nullptr) return 0;
  // The walk reads lags in millimetres: axes in two length units need no refusal.
  if (pAcf->GetStep(2) == 0) return 0;
  const int nx = pAcf->m_nx, ny = pAcf->m_ny;
  const int cx = nx / 2, cy = ny / 2;
  const double xs = pAcf->GetStepMm(1), ys = pAcf->GetStepMm(2);
  const double unit = UnitToMillimetreFactor(pAcf->GetLengthUnit(2));
  if (!(xs > 0) || !(ys > 0) || !(unit > 0) || nx < 4 || ny < 4) return 0;
  const double zero = pAcf->At(cx, cy);
  const double threshold = zero * x;
  auto at = [&](double fx, double fy) {
    const int i = SaturatedLong(std::floor(fx)), j = SaturatedLong(std::floor(fy));
    const double u = fx - i, v = fy - j;
    const int i1 = std::min(i + 1, nx - 1), j1 = std::min(j + 1, ny - 1);
    return (1 - v) * ((1 - u) * pAcf->At(i, j) + u * pAcf->At(i1, j)) +
           v * ((1 - u) * pAcf->At(i, j1) + u * pAcf->At(i1, j1));
  };
  const double h = 0.25 * std::min(xs, ys);
  double shortest = 1e300, longest = -1, shortestAngle = 0, longestAngle = 0;
  bool bUnbounded = false;
  double unboundedAngle = 0;
  for (int u = -90; u <= 90; ++u) {
    const double dx = std::cos(u * M_PI / 180.0) / xs, dy = std::sin(u * M_PI / 180.0) / ys;
    double previous = zero, L = -1;
    for (int k = 1;; ++k) {
      const double fx = cx + k * h * dx, fy = cy + k * h * dy;
      // A walk that reaches the border of the lags found no decay in that direction.
      if (fx < 1 || fy < 1 || fx > nx - 2 || fy > ny - 2) break;
      const double value = at(fx, fy);
      if (value < threshold) {
        L = h * (k - 1 + (previous - threshold) / (previous - value));
        break;
      }
      previous = value;
    }
    if (L < 0) {
      if (!bUnbounded) unboundedAngle = u;
      bUnbounded = true;
      continue;
    }
    if (L < shortest) shortest = L, shortestAngle = u;
    if (L > longest) longest = L, longestAngle = u;
  }
  if (longest < 0) return 1;
  dShortest = shortest / unit;
  dShortestAngle = shortestAngle;
  // The longest stays without value when a direction never decays (it is unbounded); its angle is
  // then that direction's.
  if (bUnbounded) {
    dLongestAngle = unboundedAngle;
  } else {
    dLongest = longest / unit;
    dLongestAngle = longestAngle;
  }
  return 1;
}

void ComputeStrSal(double& dSal, const CKXMatrix16* p, double& dStr, const CComputationContext& context) {
  dSal = dStr = NO_VALUE;
  if (p == nullptr || p->HasNonMeasuredPoints()) return;
  std::unique_ptr<CKXMatrix16> pAcf;
  if (!ComputeCorrelation(p, pAcf, CProxyBarGraph(), context) || !pAcf) return;
  double shortest, a1, longest, a2;
  if (!FindAutocorrelationDecayLengths(pAcf.get(), shortest, a1, longest, a2, 0.2)) return;
  if (IsNoValue(shortest)) return;
  // Sal in the X length unit of the surface, which its label shows: the autocorrelation may have
  // taken a length unit of its own.
  dSal = AcfLengthInUnitOf(shortest, *pAcf, *p);
  // A direction along which the autocorrelation never falls to 0.2 within the lags has an
  // unbounded decay length: the texture is fully oriented.
  dStr = IsNoValue(longest) ? 0.0 : longest > 0 ? shortest / longest : NO_VALUE;
}

void FindMainDirections(const CKXMatrix16* pCurve, double& dFirst, double& dSecond, double& dThird) {
  dFirst = dSecond = dThird = 0;
  if (pCurve == nullptr || pCurve->m_nx < 3) return;
  const int nx = pCurve->m_nx;
  const LONG* z = pCurve->GetSamples();
  const double step = pCurve->GetStep(1);
  const int e = step > 0 ? RoundToLong(5.0 / step) : 0;
  int pos[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    LONG best = 0;
    for (int l = 0; l < nx; ++l) {
      if (z[l] <= best || z[l] <= z[(l + nx - 1) % nx] || z[l] <= z[(l + 1) % nx]) continue;
      bool bFar = true;
      for (int m = 0; m < k && bFar; ++m) {
        const int d = std::abs(l - pos[m]);
        bFar = std::min(d, nx - d) >= e;
      }
      if (!bFar) continue;
      best = z[l];
      pos[k] = l;
    }
  }
  double out[3];
  for (int k = 0; k < 3; ++k) {
    double sw = 0, sxw = 0;
    for (int x = std::max(0, pos[k] - 3); x <= std::min(nx - 1, pos[k] + 3); ++x) {
      sw += z[x];
      sxw += static_cast<double>(x) * z[x];
    }
    out[k] = (sw > 0 ? sxw / sw : pos[k]) * step;
  }
  dFirst = out[0], dSecond = out[1], dThird = out[2];
}

double ComputeStd(const CKXMatrix16* p, const CKXMatrix16* pCompanion) {
  if (p == nullptr) return NO_VALUE;
  const CKXMatrix16* pSource = p->HasNonMeasuredPoints() ? pCompanion : p;
  if (pSource == nullptr) return NO_VALUE;
  // The transform reads every point: a companion's non-measured points take heights filled in from
  // its measured ones.
  std::unique_ptr<CKXMatrix16> filled;
  if (pSource->HasNonMeasuredPoints()) {
    filled = FillNonMeasuredPointsMatrix(pSource, FALSE);
    if (!filled) return NO_VALUE;
    filled->RecomputeZRange();
    pSource = filled.get();
  }
  // The texture-direction study reads its first direction on the same measure (over its band).
  std::unique_ptr<CKXMatrix16> profile;
  if (!ComputeAngularPowerSpectrum(pSource, profile, FALSE, 0.0, 1.0)) return NO_VALUE;
  double first, second, third;
  FindMainDirections(profile.get(), first, second, third);
  double d = 90.0 - first;
  if (d <= -90.0) d += 180.0;
  return d;
}

int BuildSlopeHistograms(const CKXMatrix16* p, CKXMatrix16** ppDirections, CKXMatrix16** ppSlopes,
                         const CComputationContext& context) {
  if (p == nullptr || ppDirections == nullptr || ppSlopes == nullptr) return 0;
  delete *ppDirections;
  delete *ppSlopes;
  *ppDirections = *ppSlopes = nullptr;
  auto pDir = std::make_unique<CKXMatrix16>(360, 1);
  auto pSlope = std::make_unique<CKXMatrix16>(360, 1);
  std::fill_n(pDir->GetSamples(), 360, 0);
  std::fill_n(pSlope->GetSamples(), 360, 0);
  const double kx = p->GetStepMm(3) / p->GetStepMm(1), ky = p->GetStepMm(3) / p->GetStepMm(2);
  for (int i = 0; i + 1 < p->m_ny; ++i)
    for (int j = 0; j + 1 < p->m_nx; ++j) {
      const double z = p->At(j, i);
      const double dx = (p->At(j + 1, i) - z) * kx, dy = (p->At(j, i + 1) - z) * ky;
      double d;
      if (std::fabs(dx) < 1e-6)
        d = dy < 0 ? 0.0 : 180.0;
      else
        d = std::atan(dy / dx) * kArealDegreesPerRadian + 90.0;
      int bin = SaturatedLong(2 * d);
      if (bin >= 360) bin = 0;
      ++pDir->GetSamples()[std::clamp(bin, 0, 359)];
      const double s = std::atan(std::sqrt(dx * dx + dy * dy)) * kArealDegreesPerRadian;
      ++pSlope->GetSamples()[std::clamp(SaturatedLong(2 * (s + 90)), 0, 359)];
    }
  pDir->SetStep(1, 0.5);
  pDir->SetStepUnit(1, u"\u00B0");
  pDir->SetLengthUnit(1, u"\u00B0");
  pDir->SetUnitRatio(1, 1.0);
  pDir->SetAxisOffset(1, -90.0);
  for (CKXMatrix16* c : {pDir.get(), pSlope.get()}) {
    c->RecomputeZRange();
    c->CompactZRange(context);
  }
  *ppDirections = pDir.release();
  *ppSlopes = pSlope.release();
  return 1;
}
