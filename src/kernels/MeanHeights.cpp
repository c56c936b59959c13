/*
 * Splits the measured samples at zero, sums and counts both sides in one pass, and turns the sums
 * into mean heights in length units.
 */
#include "MeanHeights.h"

#include "NoValue.h"

void ComputeMeanPeakAndValleyHeights(const CKXMatrix16* pProfile, double* pTotal, double* pValleyPart,
                                     double* pPeakPart, double* pMeanPeakHeight, double* pMeanValleyDepth) {
  *pTotal = NO_VALUE;
  *pValleyPart = NO_VALUE;
  *pPeakPart = NO_VALUE;
  // The two means are not written here and keep the caller's values.
  if (pProfile == nullptr) return;
  const CMask* pMask = pProfile->GetMask();
  const LONG* z = pProfile->GetSamples();
  const int nx = pProfile->m_nx;
  const int ny = pProfile->m_ny;
  // Sums of 32-bit samples over at most 2^31 points fit 64 bits.
  long long P = 0, V = 0, nP = 0, nV = 0;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      if (pMask != nullptr && !pMask->IsMeasured(i, j)) continue;
      const LONG s = z[static_cast<size_t>(j) * nx + i];
      if (s > 0) {
        P += s;
        ++nP;
      } else {
        V -= s;
        ++nV;
      }
    }
  const double scale = pProfile->GetStepInLengthUnits(AXIS_Z);
  // Samples 3, 4, -5, 0 give a peak sum of 7 and a valley sum of 5. Over 4 points the parts are
  // 1.75 and 1.25 steps, while the means are 7 / 2 = 3 and 5 / 2 = 2 steps.
  const double n = static_cast<double>(pProfile->GetSampleCount());
  *pValleyPart = static_cast<double>(V) / n * scale;
  *pPeakPart = static_cast<double>(P) / n * scale;
  *pTotal = *pPeakPart + *pValleyPart;
  // Whole Z steps, as integer divisions; no side, no mean.
  *pMeanPeakHeight = nP > 0 ? static_cast<double>(P / nP) * scale : NO_VALUE;
  *pMeanValleyDepth = nV > 0 ? static_cast<double>(V / nV) * scale : NO_VALUE;
}
