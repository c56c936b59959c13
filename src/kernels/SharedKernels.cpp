/*
 * Four independent kernels that read a matrix and leave it as it was. The resampler and the
 * extremum test work directly on samples and mask cells and treat a point without a mask as
 * measured. The peak search and the mid-level first build a derived matrix, an amplitude spectrum
 * or a density curve, and then scan it for maxima. Memory failures end in a null or 0 result where
 * they are caught.
 */
#include "SharedKernels.h"

#include <algorithm>
#include <new>

#include "BearingCurve.h"
#include "ProxyBarGraph.h"
#include "Spectrum.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

std::unique_ptr<CKXMatrix16> ResampleNearestMatrix16(const CKXMatrix16* pSource, int nNewX, int nNewY,
                                                     BOOL bCompact, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pSource == nullptr || nNewX < 1 || nNewY < 1) return nullptr;
  try {
    const CKXMatrix16& s = *pSource;
    auto r = std::make_unique<CKXMatrix16>(nNewX, nNewY);
    r->CopyHeader(pSource, FALSE);
    std::unique_ptr<CMask> pMask;
    if (s.GetMask() || s.HasNoUsableHeights()) pMask = std::make_unique<CMask>(nNewX, nNewY);
    if (s.HasNoUsableHeights()) {
      r->SetNoUsableHeights(TRUE);
      std::fill_n(r->GetSamples(), r->GetSampleCount(), 0);
      // The mask was allocated above for this case even if the source has none, so it can be
      // filled here.
      pMask->Fill(MASK_NOT_MEASURED);
      r->SetMask(pMask.release());
      return r;
    }
    const CMask* pSourceMask = s.GetMask();
    if (pMask) pMask->Fill(MASK_NOT_MEASURED);
    for (int g = 0; g < nNewY; ++g) {
      // Scaling an index below nNewY by m_ny / nNewY stays below m_ny: from 3 rows to 5, rows 0..4
      // read 0, 0, 1, 1, 2. The product is 64-bit so that large grids do not overflow it.
      const int h = static_cast<int>(static_cast<long long>(g) * s.m_ny / nNewY);
      for (int m = 0; m < nNewX; ++m) {
        const int t = static_cast<int>(static_cast<long long>(m) * s.m_nx / nNewX);
        r->At(m, g) = s.At(t, h);
        // Past the early return above, pMask exists only if the source has a mask, so pSourceMask
        // is not null here.
        if (pMask) pMask->Cell(m, g) = pSourceMask->Cell(t, h);
      }
    }
    // 100 points at a step of 0.5 resampled to 50 get a step of 1.0.
    r->m_dXStep = s.m_nx * s.m_dXStep / nNewX;
    r->m_dYStep = s.m_ny * s.m_dYStep / nNewY;
    if (pMask) r->SetMask(pMask.release());
    if (bCompact)
      r->CompactZRange(context);
    else
      r->SetZRange(s.GetZMin(), s.GetZMax());
    return r;
  } catch (const std::bad_alloc&) {
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, TRUE);
    return nullptr;
  }
}

SHORT ClassifyLocalExtremum(const CKXMatrix16* pMatrix, int x, int y, LONG threshold) {
  if (pMatrix == nullptr) return 0;
  const CKXMatrix16& m = *pMatrix;
  const CMask* pMask = m.GetMask();
  // Widened to 64 bits so that adding or subtracting the threshold cannot wrap near the ends of
  // LONG.
  const long long c = m.At(x, y), a = threshold;
  bool bMax = true, bMin = true;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const int i = x + dx, j = y + dy;
      if (i < 0 || j < 0 || i >= m.m_nx || j >= m.m_ny) continue;
      if (pMask && pMask->Cell(i, j) != MASK_MEASURED) continue;
      const long long v = m.At(i, j);
      // With a point at 10 and a threshold of 3, a neighbour at 7 still allows a maximum and one
      // at 8 rules it out.
      if (c - a < v) bMax = false;
      if (v < c + a) bMin = false;
      if (!bMax && !bMin) return 0;
    }
  // Both flags can survive, on a flat patch with threshold 0 for instance; the maximum then wins.
  return bMax ? 1 : -1;
}

int FindDominantSpectralPeaks(const CKXMatrix16* pSurface, TSpectralPeak* pPeaks, const CComputationContext& context) {
  if (pSurface == nullptr || pPeaks == nullptr) return 0;
  // The caller's array must hold five entries. They are blanked first, so a failure before the
  // search leaves zeros.
  std::fill_n(pPeaks, 5, TSpectralPeak());
  CNewProxyBagraphLevel level;
  try {
    level.SetStage(20, 100);
    std::unique_ptr<CKXComplexMatrix> pComplex;
    if (!MatrixToPaddedComplex(-1, -1, pSurface, pComplex, level)) throw 0;
    level.SetStage(60, 100);
    if (!pComplex->Transform2D(1, level)) throw 0;
    level.SetStage(70, 100);
    std::unique_ptr<CKXMatrix16> pImage;
    if (!BuildAmplitudeSpectrumMatrix16(pComplex.get(), pImage, pSurface, FALSE, context) || !pImage) throw 0;
    level.SetStage(100, 100);
    CKXMatrix16& A = *pImage;
    const int nx = A.m_nx, ny = A.m_ny;
    const double lx = pSurface->GetXLengthMm(), ly = pSurface->GetYLengthMm();
    if (!(lx > 0.0) || !(ly > 0.0)) throw 0;
    const double fs = UnitToMillimetreFactor(pSurface->m_strZLengthUnit);
    // Factor from the spectrum's Z unit to the surface's, 1 when the surface's unit gives no
    // factor.
    const double u = fs != 0.0 ? UnitToMillimetreFactor(A.m_strZLengthUnit) / fs : 1.0;
    // Cleared bins take the weakest amplitude: the image's samples are centred by its compaction, so
    // a plain 0 could stay above real bins.
    const LONG zmin = A.GetZMin();
    for (int j = 0; j < ny; ++j) {
      // Zero frequency sits at column 0, row ny / 2. The spectrum of real heights is symmetric
      // about it, so half of column 0 is enough and a pure Y frequency is found once. Columns 1
      // and 2, the lowest X frequencies, are left out of the search.
      if (j >= ny / 2) A.At(0, j) = zmin;
      for (int i = 1; i <= 2 && i < nx; ++i) A.At(i, j) = zmin;
    }
    for (int p = 0; p < 5; ++p) {
      int bj = 0, bi = 0;
      for (int i = 0; i < ny; ++i)
        for (int j = 0; j < nx; ++j)
          if (A.At(j, i) > A.At(bj, bi)) bj = j, bi = i;
      const LONG m = A.At(bj, bi);
      pPeaks[p].dAmplitude = (static_cast<double>(m) - zmin) * A.GetStepInLengthUnits(AXIS_Z) * u;
      pPeaks[p].dFx = bj / lx;
      pPeaks[p].dFy = (bi - ny / 2) / ly;
      const int q = bi - ny / 2;
      // The cleared block reaches from the peak's frequency divided by 1.1 to the frequency times
      // 1.1: a peak in column 20 clears columns 18 to 22.
      const int c0 = std::max(0, static_cast<int>(RoundToLong(bj / 1.1)));
      const int c1 = std::min(static_cast<int>(RoundToLong(1.1 * bj)), nx - 1);
      int r0, r1;
      if (pPeaks[p].dFy > 0) {
        r0 = RoundToLong(q / 1.1) + ny / 2;
        r1 = std::min(static_cast<int>(RoundToLong(1.1 * q)) + ny / 2, ny - 1);
      } else {
        // For a negative q the product is the farther bound, so the two swap places: q = -20 with
        // ny / 2 = 64 clears rows 42 to 46.
        r0 = RoundToLong(1.1 * q) + ny / 2;
        r1 = std::min(static_cast<int>(RoundToLong(q / 1.1)) + ny / 2, ny - 1);
      }
      // The peak itself is always cleared, so that a flat image is not reported five times.
      A.At(bj, bi) = zmin;
      for (int i = std::max(0, r0); i <= r1; ++i)
        for (int j = c0; j <= c1; ++j) A.At(j, i) = zmin;
    }
    return 1;
  } catch (int) {
  } catch (const std::bad_alloc&) {
  }
  // Failures are thrown so that they meet here and the progress level is reset in one place.
  level.Reset();
  return 0;
}

double DistributionMidLevel(const CKXMatrix16* pStudiable) {
  if (pStudiable == nullptr) return 0.0;
  constexpr int n = 1001;
  CKXMatrix16 density(n, 1), curve(n, 1);
  ComputeAbbottCurve(&density, pStudiable, &curve);
  const LONG* d = density.GetSamples();
  int a = 0, c = 0;
  LONG best = 0;
  // The strict comparison, with each half scanned from its outer end, keeps the outermost index
  // when counts tie.
  for (int k = 0; k < n / 2; ++k)
    if (d[k] > best) best = d[k], a = k;
  best = 0;
  for (int k = n - 1; k >= n / 2; --k)
    if (d[k] > best) best = d[k], c = k;
  // Modes at 200 and 800 give 1000 / 1001 * 0.5, about 0.4995.
  return static_cast<double>(a + c) / n * 0.5;
}
