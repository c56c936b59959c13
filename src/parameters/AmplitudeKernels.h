// Amplitude parameters of profiles over sampling lengths, the bearing-ratio (material-ratio) curve
// of a profile or surface and the readers of material ratios and heights on it.
//
// Sampling lengths: length k of n points covers points k*n .. k*n + n - 1; only the lengths the data
// hold are used (SamplingLengthsHeld), at most nCount of them when nCount is not 0; n = 0 is one
// length of all points.
// Heights are taken about the mean line, which is the samples' zero: a roughness or waviness
// profile's own, or that of a profile levelled by its least-squares line (ProfileAboutMeanLine), so
// that Ra, Rq, Rsk and Rku of one profile read one line. -8888 is the no-value result.
#pragma once

#include <memory>

#include "BearingCurve.h"
#include "KXMatrix16.h"

// The sampling lengths of n points that nPoints points hold, at most nCount when nCount is not 0. A
// length is n steps long and the points span nPoints - 1 steps: k lengths need k n + 1 points, the
// last point closing the last length (consecutive lengths share no point). n = 0, or n = nPoints,
// is one length of all points; n above nPoints holds none.
int SamplingLengthsHeld(int nPoints, int n, int nCount);

// Number of points of the bearing-ratio curves the parameters use.
constexpr int BEARING_CURVE_POINTS = 1001;

// Ra, Rp, Rv, Rz (means over the lengths), Rmax (largest peak-to-valley of a length) and Rt (stored
// range of the whole profile), in Z units. A masked profile goes to the masked variant.
void ComputeRaRtRpRvRz(const CKXMatrix16* pProfile, int n, int nCount, double& dRa, double& dRt, double& dRp,
                       double& dRv, double& dRz, double& dRmax);
void ComputeRaRtRpRvRzMasked(const CKXMatrix16* pProfile, int n, int nCount, double& dRa, double& dRt, double& dRp,
                             double& dRv, double& dRz, double& dRmax);

// Rq (Z units), Rsk and Rku over the lengths of all samples in storage order (surfaces too): the
// lengths' moments are pooled (mean of the third and fourth moments over the mean Rq power). Rq = 0
// leaves Rsk and Rku at -8888.
void ComputeRqRskRku(const CKXMatrix16* pStudiable, int n, int nCount, double& dRq, double& dRsk, double& dRku);
void ComputeRqRskRkuMasked(const CKXMatrix16* pStudiable, int n, int nCount, double& dRq, double& dRsk,
                           double& dRku);

// ComputeAbbottCurve and AbbottCurvePositionOfRatio: BearingCurve.h.

// Material ratio in percent at a fraction 0..1 of the depth axis (linear interpolation).
double AbbottCurveRatioAt(double x, const CKXMatrix16* pCurve);
// Height between the levels of two ratios (percent), Z units. The readers below take the material
// ratio of the source's heights themselves (the curve is only required to be there); the overloads
// with a CMaterialRatio reuse one made once.
double AbbottHeightDifference(double a, double b, const CKXMatrix16* pSource, const CKXMatrix16* pCurve);
double AbbottHeightDifference(double a, double b, const CKXMatrix16* pSource, const CMaterialRatio& mr);
// Material ratio in percent at a level given in mm: mode 0 above the mean line (a profile's zero, the
// mean of a surface's used heights), 1 below it, 2 below the highest point, 3 above the level of the
// reference ratio, 4 below it. Only used points count.
double MaterialRatioAtHeight(int nMode, double dHeightMm, double dRatio, const CKXMatrix16* pCurve,
                             const CKXMatrix16* pSource);
double MaterialRatioAtHeight(int nMode, double dHeightMm, double dRatio, const CMaterialRatio& mr,
                             const CKXMatrix16* pSource);
// Void volume below the level of the ratio (percent, clamped to 0..100) per unit length, in the X
// length unit as the value's label says.
double VoidVolumeAtRatio(const CKXMatrix16* pCurve, double dRatio, const CKXMatrix16* pProfile);
double VoidVolumeAtRatio(const CMaterialRatio& mr, double dRatio, const CKXMatrix16* pProfile);

double HeightOfHighestPeak(const CKXMatrix16* pStudiable);
// A copy of a primary (or waviness) profile less its least-squares line over its used points, Z
// range recomputed: the mean line of such a profile, which its stored zero is not. Null for null.
std::unique_ptr<CKXMatrix16> ProfileAboutMeanLine(const CKXMatrix16* pProfile);
// Range (Z units) x mean absolute deviation (samples) x Z step over the points marked 9; 1 when an
// argument is missing.
double MaskedMeanAbsoluteDeviation(const CKXMatrix16* pStudiable, const CMask* pMask);
double RmsAboutIntegerMean(const CKXMatrix16* pProfile);
double MeanPeakAboveSegmentMean(const CKXMatrix16* pProfile, int nSegments);
void SetNoValuePair(double& a, double& b);

// Z range of a studiable in its Z length unit.
double StudiableZRange(const CKXMatrix16* pStudiable);
// Z step in the Z length unit.
inline double ZStepOf(const CKXMatrix16* p) { return p->GetStepInLengthUnits(3); }
// Whether sample i (storage order) is used: no mask, or its cell is 9.
inline bool IsSampleUsed(const CKXMatrix16* p, size_t i) {
  const CMask* m = p->GetMask();
  if (m == nullptr) return true;
  return m->IsMeasured(static_cast<int>(i % p->m_nx), static_cast<int>(i / p->m_nx));
}
