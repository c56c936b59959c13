// The bearing-ratio (material ratio) curve of a profile or surface and its reading, as the kernels
// need them: point i of an N-point curve lies i * range / (N - 1) below the highest point; its
// sample is the material ratio there in tenths of a percent (0..1000). The density curve beside it
// holds the share of each depth class in hundredths of a percent (0..10000).
#pragma once

#include <vector>

#include "KXMatrix16.h"

// Fills both N-point curves (N = the density curve's point count; the curve must have as many) from
// the used points of the source (cell 9 of its mask, every point without one). Nothing for a null
// argument, curves of different lengths or fewer than 2 points; FALSE then and for a source without
// used points (the samples are zero).
BOOL ComputeAbbottCurve(CKXMatrix16* pDensity, const CKXMatrix16* pSource, CKXMatrix16* pCurve);

// The depth fraction (0..1) at which the curve first reaches the ratio (percent), interpolated
// between classes; on a run of samples equal to the ratio, the middle of the run; -8888 for a null
// curve.
double AbbottCurvePositionOfRatio(const CKXMatrix16* pCurve, double dRatioPercent);

// The material ratio of the used heights themselves (cell 9 of the mask, every point without one),
// for the values read on the material-ratio curve: heights in samples, ratios as fractions 0..1.
// Between two neighbouring heights in order, the level and the ratio are interpolated linearly: the
// k-th highest of N points (k = 1..N) lies at the ratio k / N, the highest also at 0.
class CMaterialRatio {
 public:
  explicit CMaterialRatio(const CKXMatrix16* pSource);
  bool IsEmpty() const { return m_nCount == 0; }
  long long GetCount() const { return m_nCount; }
  // The mean of the used heights.
  double Mean() const { return m_nCount ? m_dSum / static_cast<double>(m_nCount) : 0.0; }
  // The level at the ratio p (clamped to 0..1).
  double LevelAt(double p) const;
  // The ratio of material at or above the level c.
  double RatioAt(double c) const;
  // Over all used points, the mean of max(z - c, 0) (material above c) and of max(c - z, 0) (void
  // below c), in samples.
  double MaterialAbove(double c) const;
  double VoidBelow(double c) const;

 private:
  // The k-th highest height, k = 1..N.
  double Ordered(long long k) const;
  // The number of heights at or above c (bStrict: above c).
  long long CountAbove(double c, bool bStrict, double* pSum) const;

  // Distinct heights from the highest, with the number and the sum of the heights at or above each.
  std::vector<LONG> m_values;
  std::vector<long long> m_atOrAbove;
  std::vector<double> m_sumAtOrAbove;
  long long m_nCount = 0;
  double m_dSum = 0;
};
