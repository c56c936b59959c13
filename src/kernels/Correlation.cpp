#include "Correlation.h"

#include <algorithm>
#include <new>

#include "CrossCorrelation.h"
#include "Exceptions.h"
#include "Resample.h"
#include "Spectrum.h"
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

BOOL ComputeCorrelation(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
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
    if (ComputeCorrelation(pFirst, pAuto, level)) pOut->SetStep(AXIS_Z, pAuto->m_dZStep);
    SetCentredAxes(*pOut);
    return pOut;
  } catch (const CUserException&) {
  } catch (const std::bad_alloc&) {
  }
  level.Reset();
  return nullptr;
}
