/*
 * Sums absolute height differences over the overlap of two matrices, then scales the total to
 * millimetres with the first one's steps.
 */
#include "DifferenceVolume.h"

#include <algorithm>
#include <cstdlib>

#include "NoValue.h"

// Raw samples are subtracted, so both matrices must share steps and height scale.
double ComputeAbsoluteDifferenceVolume(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond) {
  if (pFirst == nullptr || pSecond == nullptr) return NO_VALUE;
  const int nx = std::min(pFirst->m_nx, pSecond->m_nx);
  const int ny = std::min(pFirst->m_ny, pSecond->m_ny);
  const CMask* pMaskA = pFirst->GetMask();
  const CMask* pMaskB = pSecond->GetMask();
  const LONG* a = pFirst->GetSamples();
  const LONG* b = pSecond->GetSamples();
  double sum = 0;
  for (int y = 0; y < ny; ++y) {
    double row = 0;
    for (int x = 0; x < nx; ++x) {
      // With two masks the second one rules, less what the first marks not measured.
      if (pMaskB ? !pMaskB->IsMeasured(x, y) || (pMaskA && pMaskA->Cell(x, y) == MASK_NOT_MEASURED)
                 : pMaskA && !pMaskA->IsMeasured(x, y))
        continue;
      // Widening to 64 bits keeps the difference of two extreme LONGs from overflowing; each index
      // uses its own row width.
      row += std::llabs(static_cast<long long>(a[static_cast<size_t>(y) * pFirst->m_nx + x]) -
                        b[static_cast<size_t>(y) * pSecond->m_nx + x]);
    }
    sum += row;
  }
  double v = sum * pFirst->GetStepMm(3) * pFirst->GetStepMm(1);
  if (pFirst->m_ny >= 2) v *= pFirst->GetStepMm(2);
  return v;
}
