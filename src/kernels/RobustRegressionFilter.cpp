#include "RobustRegressionFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "ComplexMatrix.h"
#include "EndEffects.h"
#include "Exceptions.h"
#include "Placeholders.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Residual threshold over the median absolute residual.
constexpr double kThresholdFactor = 4.447806655516803;
// Width constants of the weighting function: sqrt(ln 2 / pi) for the zero-order regression.
constexpr double kWidthZeroOrder = 0.46971863934982566689;
constexpr double kWidthSecondOrder = 0.7309134280946759654;
constexpr int kMomentKernels = 5;  // s u^0 .. s u^4

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

LONG TruncToLong(double v) {
  if (!(v == v)) return 0;
  return SaturatedLong(std::clamp(v, -2147483648.0, 2147483647.0));
}

LONG Difference32(LONG a, LONG b) {
  return static_cast<LONG>(std::clamp<std::int64_t>(static_cast<std::int64_t>(a) - b, INT32_MIN, INT32_MAX));
}

// Progress of a loop over rows: every tenth of them.
bool RowProgress(const CProxyBarGraph& progress, int y, int ny) {
  const int nEvery = std::max(1, ny / 10);
  return y % nEvery != 0 || progress.SetProgress(y, ny) != 0;
}

}  // namespace

// The transformed weighting function (and moment kernels), built at the first pass. Each kernel is
// separable, s(i, j) u^p = (sx(i) i^p)(sy(j) j^p) (a profile has no Y factor), so its 2-D spectrum
// is the product of two 1-D spectra: only those are kept.
struct CRobustRegressionFilter::Kernels {
  std::vector<std::vector<double>> spectraX;  // interleaved (re, im), nxPad pairs each
  std::vector<std::vector<double>> spectraY;  // nyPad pairs each
};

namespace {

// z(kx, ky) = z(kx, ky) x X(kx) x Y(ky).
void MultiplyBySeparable(CKXComplexMatrixDouble& z, const std::vector<double>& X, const std::vector<double>& Y) {
  const int nx = z.GetNx(), ny = z.GetNy();
  for (int ky = 0; ky < ny; ++ky) {
    const double yr = Y[2 * ky], yi = Y[2 * ky + 1];
    double* row = z.GetPair(0, ky);
    for (int kx = 0; kx < nx; ++kx) {
      const double kr = X[2 * kx] * yr - X[2 * kx + 1] * yi;
      const double ki = X[2 * kx] * yi + X[2 * kx + 1] * yr;
      const double a = row[2 * kx], b = row[2 * kx + 1];
      row[2 * kx] = a * kr - b * ki;
      row[2 * kx + 1] = a * ki + b * kr;
    }
  }
}

// Padded length of an axis: beyond the data, at least a whole cut-off of zero weights, so that the
// circular convolution never reaches round to the other end of the data.
int PaddedLength(int n, double dCutoffMm, double dStepMm) {
  if (n <= 1) return 1;
  double dCutPoints = dStepMm > 0 ? dCutoffMm / dStepMm + 1 : 0;
  if (!(dCutPoints >= 0) || dCutPoints > (1 << 28)) dCutPoints = 0;
  return PowerOfTwoAtLeast(n + SaturatedLong(std::ceil(dCutPoints)));
}

}  // namespace

CRobustRegressionFilter::CRobustRegressionFilter(const CKXMatrix16* pWorking, double dCutoffX, double dCutoffY,
                                                 int nReweightedPasses, int nDegree)
    : m_pWorking(pWorking),
      m_nx(pWorking->m_nx),
      m_ny(pWorking->m_ny),
      m_nxPad(PaddedLength(pWorking->m_nx, dCutoffX, pWorking->GetStepMm(AXIS_X))),
      m_nyPad(PaddedLength(pWorking->m_ny, dCutoffY, pWorking->GetStepMm(AXIS_Y))),
      m_dCutoffX(dCutoffX),
      m_dCutoffY(dCutoffY),
      m_nPasses(nReweightedPasses),
      m_nDegree(nDegree) {}

CRobustRegressionFilter::~CRobustRegressionFilter() = default;

BOOL CRobustRegressionFilter::Run(const CProxyBarGraph& progress) {
  m_meanLine.assign(static_cast<std::size_t>(m_nx) * m_ny, 0.0);
  m_weights.assign(static_cast<std::size_t>(m_nx) * m_ny, 0.0);
  m_thresholds.clear();
  for (m_nPass = 0; m_nPass <= m_nPasses;) {
    progress.SetStage((m_nPass + 1) * 100.0 / (m_nPasses + 1), 100);
    if (!RunPass(progress)) return FALSE;
  }
  return TRUE;
}

BOOL CRobustRegressionFilter::RunPass(const CProxyBarGraph& progress) {
  CNewProxyBagraphLevel level(progress);
  level.SetStage(10, 100);
  if (!ComputeWeights(level)) return FALSE;
  level.SetStage(90, 100);
  if (!m_pKernels && !BuildKernels(level)) return FALSE;
  if (!Regress(level)) return FALSE;
  level.SetStage(100, 100);
  ComputeThreshold();
  ++m_nPass;
  return TRUE;
}

BOOL CRobustRegressionFilter::ComputeWeights(const CProxyBarGraph& progress) {
  const LONG* z = m_pWorking->GetSamples();
  const double c = m_dThreshold;
  for (int y = 0; y < m_ny; ++y) {
    if (!RowProgress(progress, y, m_ny)) return FALSE;
    double* w = m_weights.data() + static_cast<std::size_t>(y) * m_nx;
    const LONG* zr = z + static_cast<std::size_t>(y) * m_nx;
    const double* m = m_meanLine.data() + static_cast<std::size_t>(y) * m_nx;
    for (int x = 0; x < m_nx; ++x) {
      if (m_nPass == 0) {
        w[x] = 1.0;
        continue;
      }
      const double r = std::abs(zr[x] - m[x]);
      if (r <= 0) {
        w[x] = 1.0;
      } else if (r <= c && c != 0) {
        const double q = r / c;
        const double t = 1.0 - 0.999999 * q * q;
        w[x] = t * t;
      } else {
        w[x] = 1e-6;
      }
    }
  }
  return TRUE;
}

BOOL CRobustRegressionFilter::BuildKernels(const CProxyBarGraph& progress) {
  const double k = m_nDegree == 2 ? kWidthSecondOrder : kWidthZeroOrder;
  const double dx = m_pWorking->GetStepMm(AXIS_X);
  const double dy = m_ny > 1 ? m_pWorking->GetStepMm(AXIS_Y) : 0.0;
  // The function is separable: exp(-pi a^2 - pi b^2) = exp(-pi a^2) exp(-pi b^2). Lags beyond the
  // half repeat the mirrored lag, so the function is circular and even.
  auto lag = [](int i, int n) { return i <= n / 2 ? i : i - n; };
  std::vector<double> sx(static_cast<std::size_t>(m_nxPad)), sy(static_cast<std::size_t>(m_nyPad), 1.0);
  for (int i = 0; i < m_nxPad; ++i) {
    const double a = std::abs(lag(i, m_nxPad)) * dx / (k * m_dCutoffX);
    sx[i] = std::exp(-kPi * a * a);
  }
  if (m_ny > 1)
    for (int j = 0; j < m_nyPad; ++j) {
      const double b = std::abs(lag(j, m_nyPad)) * dy / (k * m_dCutoffY);
      sy[j] = std::exp(-kPi * b * b);
    }

  m_pKernels = std::make_unique<Kernels>();
  const int nKernels = m_nDegree == 2 ? kMomentKernels : 1;
  for (int p = 0; p < nKernels; ++p) {
    CKXComplexMatrixDouble kx(m_nxPad, 1), ky(m_nyPad, 1);
    for (int i = 0; i < m_nxPad; ++i) kx.Re(i, 0) = sx[i] * std::pow(static_cast<double>(lag(i, m_nxPad)), p);
    // The moment variable: the signed X lag of a profile, the product of both lags on a surface.
    for (int j = 0; j < m_nyPad; ++j) ky.Re(j, 0) = sy[j] * (m_ny > 1 ? std::pow(static_cast<double>(lag(j, m_nyPad)), p) : 1.0);
    if (!kx.Transform(1, progress) || !ky.Transform(1, progress)) return FALSE;
    m_pKernels->spectraX.emplace_back(kx.GetData(), kx.GetData() + 2 * kx.GetCount());
    m_pKernels->spectraY.emplace_back(ky.GetData(), ky.GetData() + 2 * ky.GetCount());
  }
  return TRUE;
}

BOOL CRobustRegressionFilter::Regress(const CProxyBarGraph& progress) {
  // The weights and the weighted heights travel together as the real and imaginary parts of one
  // complex grid: a kernel that is real in space convolves both parts apart, so one forward
  // transform serves every kernel and each inverse gives two convolutions.
  // The grids are kept from pass to pass: fresh ones of this size cost more in page faults than the
  // transforms themselves.
  if (!m_pPacked) m_pPacked = std::make_unique<CKXComplexMatrixDouble>(m_nxPad, m_nyPad);
  CKXComplexMatrixDouble& packed = *m_pPacked;
  const LONG* z = m_pWorking->GetSamples();
  for (int y = 0; y < m_nyPad; ++y) {
    double* row = packed.GetPair(0, y);
    if (y >= m_ny) {
      std::fill(row, row + 2 * static_cast<std::size_t>(m_nxPad), 0.0);
      continue;
    }
    const double* w = m_weights.data() + static_cast<std::size_t>(y) * m_nx;
    const LONG* zr = z + static_cast<std::size_t>(y) * m_nx;
    for (int x = 0; x < m_nx; ++x) {
      row[2 * x] = w[x];
      row[2 * x + 1] = w[x] * zr[x];
    }
    std::fill(row + 2 * static_cast<std::size_t>(m_nx), row + 2 * static_cast<std::size_t>(m_nxPad), 0.0);
  }
  if (!packed.Transform(1, progress)) return FALSE;

  const std::size_t n = static_cast<std::size_t>(m_nx) * m_ny;
  const double dN = static_cast<double>(m_nxPad) * m_nyPad;
  BOOL bOk = TRUE;
  if (m_nDegree != 2) {
    CKXComplexMatrixDouble& conv = packed;
    MultiplyBySeparable(conv, m_pKernels->spectraX[0], m_pKernels->spectraY[0]);
    if (!conv.Transform(0, progress)) return FALSE;
    for (int y = 0; y < m_ny; ++y) {
      if (!RowProgress(progress, y, m_ny)) return FALSE;
      for (int x = 0; x < m_nx; ++x) {
        const double den = conv.Re(x, y) / dN;
        const double num = conv.Im(x, y) / dN;
        double& m = m_meanLine[static_cast<std::size_t>(y) * m_nx + x];
        if (den == 0.0) {
          m = z[static_cast<std::size_t>(y) * m_nx + x];
          bOk = FALSE;
        } else {
          m = num / den;
        }
      }
    }
    return bOk;
  }

  // Second order: the moments M0..M4 of the weights and Z0..Z2 of the weighted heights.
  std::vector<double>* M = m_moments;
  std::vector<double>* Z = m_moments + kMomentKernels;
  if (!m_pConvolved) m_pConvolved = std::make_unique<CKXComplexMatrixDouble>(m_nxPad, m_nyPad);
  CKXComplexMatrixDouble& conv = *m_pConvolved;
  for (int p = 0; p < kMomentKernels; ++p) {
    progress.SetStage(10 + 80.0 * (p + 1) / (kMomentKernels + 1), 100);
    std::copy(packed.GetData(), packed.GetData() + 2 * packed.GetCount(), conv.GetData());
    MultiplyBySeparable(conv, m_pKernels->spectraX[p], m_pKernels->spectraY[p]);
    if (!conv.Transform(0, progress)) return FALSE;
    M[p].resize(n);
    if (p < 3) Z[p].resize(n);
    for (int y = 0; y < m_ny; ++y)
      for (int x = 0; x < m_nx; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * m_nx + x;
        M[p][i] = conv.Re(x, y) / dN;
        if (p < 3) Z[p][i] = conv.Im(x, y) / dN;
      }
  }
  for (int y = 0; y < m_ny; ++y) {
    if (!RowProgress(progress, y, m_ny)) return FALSE;
    for (int x = 0; x < m_nx; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * m_nx + x;
      const double m0 = M[0][i], m1 = M[1][i], m2 = M[2][i], m3 = M[3][i], m4 = M[4][i];
      const double z0 = Z[0][i], z1 = Z[1][i], z2 = Z[2][i];
      // Cramer's rule on [m0 m1 m2; m1 m2 m3; m2 m3 m4] (a, b, c) = (z0, z1, z2).
      const double c0 = m2 * m4 - m3 * m3;
      const double det = m0 * c0 - m1 * (m1 * m4 - m3 * m2) + m2 * (m1 * m3 - m2 * m2);
      double& m = m_meanLine[i];
      if (std::abs(det) <= 1e-6) {
        m = z[i];
        bOk = FALSE;
        continue;
      }
      const double detA = z0 * c0 - m1 * (z1 * m4 - m3 * z2) + m2 * (z1 * m3 - m2 * z2);
      m = detA / det;
    }
  }
  return bOk;
}

void CRobustRegressionFilter::ComputeThreshold() {
  const std::size_t n = static_cast<std::size_t>(m_nx) * m_ny;
  std::vector<double>& r = m_residuals;
  r.resize(n);
  const LONG* z = m_pWorking->GetSamples();
  for (std::size_t i = 0; i < n; ++i) r[i] = std::abs(z[i] - m_meanLine[i]);
  auto mid = r.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(r.begin(), mid, r.end());
  m_dThreshold = kThresholdFactor * *mid;
  m_thresholds.push_back(m_dThreshold);
}

std::unique_ptr<CKXMatrix16> CRobustRegressionFilter::MakeWaviness() const {
  auto p = std::make_unique<CKXMatrix16>(m_nx, m_ny);
  p->CopyHeader(m_pWorking, FALSE);
  LONG* s = p->GetSamples();
  for (std::size_t i = 0; i < m_meanLine.size(); ++i) s[i] = TruncToLong(m_meanLine[i]);
  return p;
}

// ---- the studiable filter ------------------------------------------------------------------------

namespace {

std::unique_ptr<CKXMatrix16> Crop(const CKXMatrix16* p, int hX, int hY, bool bSurface) {
  return bSurface ? CropMatrix16(p, hX, hX, hY, hY) : CropProfile(p, hX, hX);
}

// A mask of the output's size taken from the source mask through the output's index window.
void GiveMask(CKXMatrix16& out, const CMask& source) {
  auto pMask = std::make_unique<CMask>(out.m_nx, out.m_ny);
  pMask->Fill(MASK_NOT_MEASURED);
  const int fc = out.m_nWindowFirstColumn, fr = out.m_nWindowFirstRow;
  for (int y = 0; y < out.m_ny; ++y)
    for (int x = 0; x < out.m_nx; ++x) {
      const int sx = x - fc, sy = y - fr;
      if (sx >= -1 && sx <= source.GetNx() && sy >= -1 && sy <= source.GetNy()) pMask->Cell(x, y) = source.Cell(sx, sy);
    }
  out.SetMask(pMask.release());
}

}  // namespace

BOOL RobustRegressionFilterStudiable(const CKXMatrix16* pSource, const CMask* pSourceMask,
                                     std::unique_ptr<CKXMatrix16>& pRoughness, BOOL bRoughness,
                                     std::unique_ptr<CKXMatrix16>& pWaviness, BOOL bWaviness, BOOL bCutEnds,
                                     BOOL bCompactZ, const CProxyBarGraph& progress, BOOL /*bReserved*/,
                                     double dCutoffX, double dCutoffY, const TFilterPrefs& prefs, const CComputationContext& context) {
  if (pSource == nullptr) return FALSE;
  CNewProxyBagraphLevel level(progress);
  try {
    level.SetTextFromResource(IDS_PROGRESS_FILTERING);
    pRoughness.reset();
    pWaviness.reset();
    const bool bSurface = pSource->GetStudiableType() == STUDIABLE_SURFACE;
    const double dStepX = pSource->GetStepMm(AXIS_X);
    const double dStepY = pSource->GetStepMm(AXIS_Y);
    if (!(pSource->GetXLengthMm() >= dCutoffX) || (bSurface && !(pSource->GetYLengthMm() >= dCutoffY)) ||
        !(dStepX > 0) || (bSurface && !(dStepY > 0))) {
      level.Reset();
      return FALSE;
    }

    level.SetStage(10, 100);
    const int nPtsX = std::max<LONG>(3, RoundToLong(dCutoffX / dStepX) + 1);
    const int nPtsY = bSurface ? std::max<LONG>(3, RoundToLong(dCutoffY / dStepY) + 1) : 0;
    const int hX = nPtsX / 2;
    const int hY = bSurface ? nPtsY / 2 : 0;

    // The working matrix: the source itself, or the source extended by half a cut-off.
    const CKXMatrix16* pWork = pSource;
    std::unique_ptr<CKXMatrix16> pExtended;
    bool bCropExtension = false;
    if (!bCutEnds) {
      CKXMatrix16* p = bSurface ? ExtendMatrixForEndEffects(pSource, hX, hX, hY, hY, prefs.nEndEffectMethod)
                                : ExtendProfileForEndEffects(pSource, hX, hX, prefs.nEndEffectMethod);
      if (p != pSource) {  // method 0 gives the source itself: nothing to take off afterwards
        pExtended.reset(p);
        pWork = p;
        bCropExtension = true;
      }
    }
    const bool bCrop = bCutEnds || bCropExtension;

    level.SetStage(50, 100);
    BOOL bResult;
    std::unique_ptr<CKXMatrix16> pWav;
    {
      CRobustRegressionFilter filter(pWork, dCutoffX, dCutoffY,
                                     bSurface ? prefs.nRobustPassesSurface : prefs.nRobustPassesProfile,
                                     prefs.nRobustDegree);
      bResult = filter.Run(level);
      if (bResult) {
        pWav = filter.MakeWaviness();
      } else {
        std::unique_ptr<CKXObject> pClone = CloneForNonMeasuredPoints(pWork, TRUE);
        pWav.reset(dynamic_cast<CKXMatrix16*>(pClone.get()));
        if (pWav) pClone.release();
      }
    }
    if (!pWav) {
      level.Reset();
      return FALSE;
    }

    level.SetStage(55, 100);
    std::unique_ptr<CKXMatrix16> pRough;
    if (bRoughness) {
      pRough = std::make_unique<CKXMatrix16>(*pWork);
      LONG* r = pRough->GetSamples();
      const LONG* w = pWav->GetSamples();
      for (std::size_t i = 0; i < pRough->GetSampleCount(); ++i) r[i] = Difference32(r[i], w[i]);
    }
    if (!bWaviness) pWav.reset();

    const bool bFlagged = pWav && pWav->HasNoUsableHeights();
    std::unique_ptr<CKXMatrix16>* outputs[2] = {&pWav, &pRough};
    for (int k = 0; k < 2; ++k) {
      std::unique_ptr<CKXMatrix16>& p = *outputs[k];
      if (!p) continue;
      level.SetStage(k == 0 ? 60 : 65, 100);
      if (bCompactZ)
        p->CompactZRange(context);
      else
        p->RecomputeZRange();
      if (bCutEnds) {
        p->SetAxisOffset(AXIS_X, p->GetAxisOffset(AXIS_X) + dCutoffX / 2 / UnitToMillimetreFactor(p->GetLengthUnit(AXIS_X)));
        if (bSurface)
          p->SetAxisOffset(AXIS_Y, p->GetAxisOffset(AXIS_Y) + dCutoffY / 2 / UnitToMillimetreFactor(p->GetLengthUnit(AXIS_Y)));
      }
    }
    for (int k = 0; k < 2; ++k) {
      std::unique_ptr<CKXMatrix16>& p = *outputs[k];
      if (!p) continue;
      level.SetStage(k == 0 ? 70 : 80, 100);
      if (bCrop) {
        const BOOL bNoHeights = p->HasNoUsableHeights();
        auto pCropped = Crop(p.get(), hX, hY, bSurface);
        if (!pCropped) {  // nothing left once the ends are cut
          pWaviness.reset();
          pRoughness.reset();
          level.Reset();
          return FALSE;
        }
        pCropped->SetNoUsableHeights(bNoHeights);
        p = std::move(pCropped);
      }
      if (bCutEnds) {
        SetIndexRangeAfterCut(hX, p.get(), AXIS_X, hX);
        if (bSurface) SetIndexRangeAfterCut(hY, p.get(), AXIS_Y, hY);
      }
    }

    level.SetStage(90, 100);
    if (pSourceMask && !bFlagged && bResult) {
      if (pWav) GiveMask(*pWav, *pSourceMask);
      level.SetStage(100, 100);
      if (pRough) GiveMask(*pRough, *pSourceMask);
    }
    pWaviness = std::move(pWav);
    pRoughness = std::move(pRough);
    return bResult;
  } catch (CUserException&) {
    level.Reset();
  } catch (const std::bad_alloc&) {
    level.Reset();
  }
  pWaviness.reset();
  pRoughness.reset();
  return FALSE;
}
