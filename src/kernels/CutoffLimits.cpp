/*
 * Derives the cut-off range of a filter from a studiable's step and size, and picks transform
 * lengths from a point count.
 */
#include "CutoffLimits.h"

#include <algorithm>

void GetCutoffLimits(const CKXBaseMatrix* pStudiable, const TFilterPrefs& prefs, double& dMinimum, double& dMaximum) {
  if (pStudiable == nullptr) return;
  const bool bProfile = pStudiable->GetStudiableType() == STUDIABLE_PROFILE;
  const int nMinPoints = bProfile ? prefs.nMinCutoffPointsProfile : prefs.nMinCutoffPointsSurface;
  double dStep = pStudiable->GetStepMm(AXIS_X);
  if (pStudiable->GetStudiableType() == STUDIABLE_SURFACE) dStep = std::max(dStep, pStudiable->GetStepMm(AXIS_Y));
  dMinimum = dStep * nMinPoints;
  const double dLengthX = pStudiable->GetXLengthMm();
  dMaximum = bProfile ? dLengthX / 2 : std::min(dLengthX, pStudiable->GetYLengthMm()) / 2;
}

int ChooseFftSize(int n) {
  // For n = 25, 40 is the first bound above it, so k = 2 and the length is 32. The step at 40960
  // goes from 32768 to 65536.
  if (n < 40960) {
    int k = 0;
    while (!(n < 10 * (1 << k))) ++k;
    return 1 << (k + 3);
  }
  int m = 0;
  for (int q = n / 10; q > 1; q >>= 1) ++m;
  return static_cast<int>(1u << ((m + 4) % 32));
}
