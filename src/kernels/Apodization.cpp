/*
 * Damps a surface towards its borders by weighting each sample with the product of a column weight
 * and a row weight. The weights depend on position alone, so they are computed once per axis
 * before the rows are processed.
 */
#include "Apodization.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

double ApodizationWeight(int nType, int i, int n) {
  if (n <= 1) return 1.0;
  const double pi = std::numbers::pi;
  // For n = 4, k runs -1, 0, 1, 2, so the Hann weights are 0.5, 1, 0.5 and 0.
  const int k = i - (n - 1) / 2;  // counted from the centre, left of the middle for even n
  switch (nType) {
    case APODIZATION_HANN:
      return (1.0 + std::cos(2.0 * pi * k / n)) / 2.0;
    case APODIZATION_HAMMING:
      return 0.54 + 0.46 * std::cos(2.0 * pi * k / n);
    case APODIZATION_BARTLETT:
      return 1.0 - 2.0 * std::abs(k) / (n - 1);
    case APODIZATION_BLACKMAN:
      return 0.42 - 0.5 * std::cos(2.0 * pi * i / (n - 1)) + 0.08 * std::cos(4.0 * pi * i / (n - 1));
    default:
      return 1.0;
  }
}

BOOL ApplyApodizationWindow(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult,
                            const CProxyBarGraph& progress, int nType, const CComputationContext& context) {
  if (pSource == nullptr) return FALSE;
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  pResult.reset(static_cast<CKXMatrix16*>(pSource->Clone()));
  CKXMatrix16& r = *pResult;
  const int nx = r.m_nx, ny = r.m_ny;
  std::vector<long double> wx(nx), wy(ny);
  for (int i = 0; i < nx; ++i) wx[i] = ApodizationWeight(nType, i, nx);
  for (int j = 0; j < ny; ++j) wy[j] = ApodizationWeight(nType, j, ny);
  // Progress is reported about ten times; the minimum of 1 keeps the modulo below from dividing by
  // zero when there are under ten rows.
  const int d = std::max(1, ny / 10);
  for (int j = 0; j < ny; ++j) {
    LONG* row = &r.At(0, j);
    for (int i = 0; i < nx; ++i) row[i] = static_cast<LONG>(wx[i] * wy[j] * row[i]);
    if ((j + 1) % d == 0 && !level.SetProgress(j, ny)) {
      level.Reset();
      return FALSE;
    }
  }
  // The weights have changed the heights, so the range is compacted afterwards; other types had
  // weight 1 and skip it.
  if (nType >= APODIZATION_HANN && nType <= APODIZATION_BLACKMAN) r.CompactZRange(context);
  return TRUE;
}
