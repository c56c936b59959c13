#include "Correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "CrossCorrelation.h"
#include "Exceptions.h"
#include "Resample.h"
#include "Spectrum.h"
#include "Utilities.h"
#include "ComplexMatrix.h"
#include "resource.h"

namespace {

// The correlation's own Z axis and a position centred on the middle of the image.
void SetCentredAxes(CKXMatrix16& r) {
  r.SetLengthUnit(AXIS_Z, u" ");
  r.SetStepUnit(AXIS_Z, u" ");
  r.SetUnitRatio(AXIS_Z, 1.0);
  r.m_dXOffset = -r.GetXExtent() / 2.0;
  r.m_dYOffset = -(r.m_ny - 1) / r.m_dYRatio * r.m_dYStep / 2.0;
  r.m_dZOffset = 0.0;
  r.m_bXAbsolute = r.m_bYAbsolute = r.m_bZAbsolute = TRUE;
}


// The circular autocorrelation of the source resampled to powers of two: the scale the
// intercorrelation is read against.
BOOL CircularCorrelationOfResampled(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                                    const CProxyBarGraph& progress) {
  if (pSource == nullptr) return FALSE;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_AUTOCORRELATION);
  pResult.reset();
  try {
    const int nxP = PowerOfTwoAtLeast(pSource->m_nx), nyP = PowerOfTwoAtLeast(pSource->m_ny);
    level.SetStage(20, 100);
    std::unique_ptr<CKXMatrix16> pResampled;
    const double dLevels = static_cast<double>(pSource->GetZMax()) - pSource->GetZMin();
    if (!ResampleMatrix16(pSource, pResampled, nxP, nyP, static_cast<int>(std::min(dLevels, 2147483647.0)), FALSE,
                          TRUE, TRUE, CProxyBarGraph()) ||
        !pResampled)
      return FALSE;
    level.SetStage(30, 100);
    std::unique_ptr<CKXComplexMatrix> pSpectrum;
    if (!MatrixToPaddedComplex(-1, -1, pResampled.get(), pSpectrum, level) || !pSpectrum) return FALSE;
    level.SetStage(60, 100);
    if (!pSpectrum->Transform(1, level)) return FALSE;
    level.SetStage(70, 100);
    if (!ComplexPowerSpectrum(pSpectrum.get(), level)) return FALSE;
    level.SetStage(95, 100);
    if (!pSpectrum->Transform(0, level)) return FALSE;
    level.SetStage(100, 100);
    auto pOut = std::make_unique<CKXMatrix16>(nxP, nyP);
    if (!CopyComplexRealPartToMatrix16(pOut.get(), pSpectrum.get(), TRUE, level)) return FALSE;
    pOut->CopyHeader(pResampled.get(), FALSE);
    pOut->RecomputeZRange();
    pOut->ApplyUnitPreferences();
    SetCentredAxes(*pOut);
    pOut->SetStep(AXIS_Z, pOut->GetZMax() != 0 ? 1.0 / pOut->GetZMax() : 1.0);
    pResult = std::move(pOut);
    return TRUE;
  } catch (const std::bad_alloc&) {
    pResult.reset();
    return FALSE;
  }
}

}  // namespace

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

void PadCentreMatrix(int nRows, std::unique_ptr<CKXMatrix16>& pMatrix, int nColumns) {
  if (!pMatrix || (pMatrix->m_nx == nColumns && pMatrix->m_ny == nRows)) return;
  const CKXMatrix16& old = *pMatrix;
  auto p = std::make_unique<CKXMatrix16>(nColumns, nRows);
  std::fill_n(p->GetSamples(), p->GetSampleCount(), 0);
  p->CopyHeader(&old, FALSE);
  const int x0 = (nColumns - old.m_nx) / 2, y0 = (nRows - old.m_ny) / 2;
  for (int j = 0; j < old.m_ny; ++j)
    if (j + y0 >= 0 && j + y0 < nRows)
      for (int i = 0; i < old.m_nx; ++i)
        if (i + x0 >= 0 && i + x0 < nColumns) p->At(i + x0, j + y0) = old.At(i, j);
  p->CompactZRange();
  pMatrix = std::move(p);
}

// The autocorrelation over the overlap of the surface and its shifted copy: the mean-free heights
// are zero-padded to twice a power of two so that no lag wraps around, and each lag's sum of
// products is divided by the number of point pairs it holds, then by the value at zero lag.
BOOL ComputeCorrelation(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                        const CProxyBarGraph& progress) {
  if (pSource == nullptr) return FALSE;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_AUTOCORRELATION);
  pResult.reset();
  try {
    const int nx = pSource->m_nx, ny = pSource->m_ny;
    if (nx < 1 || ny < 1) return FALSE;
    const bool bProfile = ny == 1;
    const int nxP = PowerOfTwoAtLeast(nx), nyP = bProfile ? 1 : PowerOfTwoAtLeast(ny);
    const int px = 2 * nxP, py = bProfile ? 1 : 2 * nyP;
    const CMask* pMask = pSource->HasNonMeasuredPoints() ? pSource->GetMask() : nullptr;
    auto used = [&](int i, int j) { return pMask == nullptr || pMask->IsMeasured(i, j); };
    double sum = 0;
    size_t count = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (used(i, j)) sum += pSource->At(i, j), ++count;
    if (count == 0) return FALSE;
    const double mean = sum / static_cast<double>(count);
    level.SetStage(20, 100);
    CKXComplexMatrix heights(px, py);  // made zero: the padding
    // The pair counts in double precision: a lag without pairs must read 0, not a rounding error.
    std::unique_ptr<CKXComplexMatrixDouble> pPairs;
    if (pMask) pPairs = std::make_unique<CKXComplexMatrixDouble>(px, py);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (used(i, j)) {
          heights.Re(i, j) = pSource->At(i, j) - mean;
          if (pPairs) pPairs->Re(i, j) = 1.0;
        }
    // |F|^2 transformed back: the sums of products at each lag (times px * py, which cancels).
    auto correlate = [&](auto& m, int nFrom, int nTo) {
      level.SetStage(nFrom, 100);
      if (!(bProfile ? m.Transform1D(1) : m.Transform2D(1))) return false;
      auto* d = m.GetData();
      for (size_t k = 0; k < m.GetCount(); ++k) {
        d[2 * k] = d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1];
        d[2 * k + 1] = 0.0;
      }
      level.SetStage(nTo, 100);
      return bool(bProfile ? m.Transform1D(0) : m.Transform2D(0));
    };
    if (!correlate(heights, 40, 60)) return FALSE;
    if (pPairs && !correlate(*pPairs, 70, 90)) return FALSE;
    const double scale = static_cast<double>(px) * py;
    auto lagValue = [&](int dx, int dy) {
      if (std::abs(dx) >= nx || std::abs(dy) >= ny) return 0.0;
      const int i = (dx + px) % px, j = (dy + py) % py;
      const double pairs = pPairs ? std::round(pPairs->Re(i, j) / scale)
                                  : static_cast<double>(nx - std::abs(dx)) * (ny - std::abs(dy));
      return pairs >= 1.0 ? heights.Re(i, j) / scale / pairs : 0.0;
    };
    const double c0 = lagValue(0, 0);
    if (!(c0 > 0)) return FALSE;
    // Zero lag at (nxP/2, nyP/2), reading 1.
    constexpr double kUnit = 1000000.0;
    auto pOut = std::make_unique<CKXMatrix16>(nxP, nyP);
    const int cx = nxP / 2, cy = nyP / 2;
    for (int j = 0; j < nyP; ++j)
      for (int i = 0; i < nxP; ++i) pOut->At(i, j) = RoundToLong(lagValue(i - cx, j - cy) / c0 * kUnit);
    level.SetStage(100, 100);
    pOut->CopyHeader(pSource, FALSE);
    pOut->RecomputeZRange();
    pOut->ApplyUnitPreferences();
    SetCentredAxes(*pOut);
    pOut->SetStep(AXIS_Z, 1.0 / kUnit);
    pResult = std::move(pOut);
    return TRUE;
  } catch (const std::bad_alloc&) {
    pResult.reset();
    return FALSE;
  }
}

std::unique_ptr<CKXMatrix16> ComputeIntercorrelation(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond) {
  if (pFirst == nullptr || pSecond == nullptr) return nullptr;
  if ((pFirst->m_ny == 1) != (pSecond->m_ny == 1)) return nullptr;
  CNewProxyBagraphLevel level;
  level.SetTextFromResource(pFirst == pSecond ? IDS_PROGRESS_AUTOCORRELATION : IDS_PROGRESS_INTERCORRELATION);
  try {
    level.SetStage(10, 100);
    std::unique_ptr<CKXMatrix16> a, b;
    if (!ResampleSurfaceToMatch(pFirst, pSecond, a, b, FALSE, TRUE, level) || !a || !b) AfxThrowUserException();
    const int w = std::max(a->m_nx, b->m_nx), h = std::max(a->m_ny, b->m_ny);
    PadCentreMatrix(h, a, w);
    PadCentreMatrix(h, b, w);
    const int nxP = PowerOfTwoAtLeast(w), nyP = PowerOfTwoAtLeast(h);
    if (nxP != w || nyP != h) {
      level.SetStage(12, 100);
      if (!ResampleMatrix16(a.get(), a, nxP, nyP, 0, FALSE, FALSE, TRUE, level)) AfxThrowUserException();
      level.SetStage(14, 100);
      if (!ResampleMatrix16(b.get(), b, nxP, nyP, 0, FALSE, FALSE, TRUE, level)) AfxThrowUserException();
    }
    std::unique_ptr<CKXComplexMatrix> sa, sb;
    level.SetStage(15, 100);
    if (!MatrixToPaddedComplex(nyP, nxP, a.get(), sa, level)) AfxThrowUserException();
    level.SetStage(20, 100);
    if (!MatrixToPaddedComplex(nyP, nxP, b.get(), sb, level)) AfxThrowUserException();
    // conj(B) x A: the correlation lands in B's spectrum.
    if (!CrossCorrelateComplex(sb.get(), sa.get(), level, 1.0, 1.0)) AfxThrowUserException();
    level.SetStage(97, 100);
    auto pOut = std::make_unique<CKXMatrix16>(nxP, nyP);
    if (!CopyComplexRealPartToMatrix16(pOut.get(), sb.get(), TRUE, level)) AfxThrowUserException();
    pOut->CopyHeader(a.get(), FALSE);
    pOut->ApplyUnitPreferences();
    SetCentredAxes(*pOut);
    level.SetStage(100, 100);
    std::unique_ptr<CKXMatrix16> pAuto;
    if (CircularCorrelationOfResampled(pFirst, pAuto, level)) pOut->SetStep(AXIS_Z, pAuto->m_dZStep);
    SetCentredAxes(*pOut);
    return pOut;
  } catch (const CUserException&) {
  } catch (const std::bad_alloc&) {
  }
  level.Reset();
  return nullptr;
}
