/*
 * Estimates paper smoothness from the heights of a surface by power laws and straight lines. The
 * mean and RMS deviations are found in Z steps and brought to micrometres, and each then picks its
 * own pair of formulas by its size; the last value comes from the Abbott curve instead. The
 * results are set to NO_VALUE before any check, so an early return leaves them so.
 */
#include "PaperSmoothness.h"

#include <cmath>

#include "BearingCurve.h"
#include "NoValue.h"
#include "Units.h"

namespace {

// Arithmetic mean and root-mean-square heights about the mean of the used points, in Z steps; FALSE
// without used points.
BOOL MeanAndRmsHeights(const CKXMatrix16& s, double& dSa, double& dSq) {
  const CMask* pMask = s.GetMask();
  long double sum = 0;
  long long n = 0;
  for (int y = 0; y < s.m_ny; ++y)
    for (int x = 0; x < s.m_nx; ++x)
      if (pMask == nullptr || pMask->IsMeasured(x, y)) {
        sum += s.At(x, y);
        ++n;
      }
  if (n == 0) return FALSE;
  // Deviations need the mean, hence the second pass: heights 0, 0, 0, 4 have mean 1, dSa 1.5 and
  // dSq about 1.73.
  const double mean = static_cast<double>(sum / n);
  long double a = 0, q = 0;
  for (int y = 0; y < s.m_ny; ++y)
    for (int x = 0; x < s.m_nx; ++x)
      if (pMask == nullptr || pMask->IsMeasured(x, y)) {
        const double d = s.At(x, y) - mean;
        a += std::fabs(d);
        q += d * d;
      }
  dSa = static_cast<double>(a / n);
  dSq = std::sqrt(static_cast<double>(q / n));
  return TRUE;
}

}  // namespace

void ComputePaperParameters(const CKXMatrix16* pSurface, TPaperParameters& p) {
  p.dBekk1 = p.dBekk2 = p.dPps1 = p.dPps2 = p.dB1 = p.dB2 = NO_VALUE;
  if (pSurface == nullptr) return;
  double sa = 0, sq = 0;
  if (!MeanAndRmsHeights(*pSurface, sa, sq)) return;
  const double zStep = pSurface->GetStepInLengthUnits(AXIS_Z);
  const double toUm = UnitToMillimetreFactor(pSurface->GetLengthUnit(AXIS_Z)) * 1000.0;
  sa *= zStep * toUm;
  sq *= zStep * toUm;
  // 450 Z steps of 0.01 µm make sa 4.5, which takes this branch and gives a dPps1 of about 5.99.
  if (sa > 4) {
    p.dBekk1 = std::pow(sa * 0.07418947993174568, -2.57201646090535);
    p.dPps1 = (sa - 0.2968) * 1.42571998859424;
  } else {
    p.dBekk1 = std::pow(sa * 0.0809192425958893, -2.6157467957101757);
    p.dPps1 = (sa - 0.3119) * 1.4865467518953472;
  }
  if (sq > 5) {
    p.dBekk2 = std::pow(sq * 0.0576036866359447, -2.5693730729701953);
    p.dPps2 = (sq - 0.3443) * 1.095290251916758;
  } else {
    p.dBekk2 = std::pow(sq * 0.06290495061961376, -2.6157467957101757);
    p.dPps2 = (sq - 0.4126) * 1.157675387821255;
  }
  CKXMatrix16 curve(1001, 1), density(1001, 1);
  ComputeAbbottCurve(&density, pSurface, &curve);
  const double range = (static_cast<double>(pSurface->GetZMax()) - pSurface->GetZMin()) * zStep;
  // Multiplying by the range makes the difference of positions a height in the Z length unit.
  const double delta =
      (AbbottCurvePositionOfRatio(&curve, 95.0) - AbbottCurvePositionOfRatio(&curve, 5.0)) * range;
  p.dB1 = std::pow(sa * 1.2294074256208507, 3.6509675063891933);
  p.dB2 = std::pow(delta * 0.523477987750615, 3.6284470246734397);
}
