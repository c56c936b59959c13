// Measures of one watershed motif and their statistics over all motifs.
#include <algorithm>
#include <cmath>

#include "Lpe.h"
#include "Saturated.h"

// nPit is an index into the motif tree, not the rank of a kept motif. d is cleared before the
// index test, so a rejected index returns 0 with d at 0. The height is in z steps until the
// scaling by axis 3.
int CLpe::GetMotifHeight(int nPit, double& d) const {
  d = 0;
  if (!IsPit(nPit)) return 0;
  d = m_pMotifTree->GetPit(nPit).m_nHeight * m_pHeights->GetStepMm(3);
  return 1;
}

// The motif's point count times the x step, and times the y step only when there are several rows,
// so for a profile the result is a length.
int CLpe::GetMotifArea(int nPit, double& d) const {
  d = 0;
  if (!IsPit(nPit)) return 0;
  d = m_pMotifTree->GetPit(nPit).m_nCount * m_pHeights->GetStepMm(1);
  if (m_ny > 1) d *= m_pHeights->GetStepMm(2);
  return 1;
}

// Sums, over the motif's own points, how far each lies below the overflow level, which is the pit
// height plus the motif height. With the pit at 10 and a height of 5 the level is 15, and points
// at 10, 12 and 16 add 5, 3 and 0.
int CLpe::GetMotifVolume(int nPit, double& d) const {
  d = 0;
  if (!IsPit(nPit)) return 0;
  const CPit& pit = m_pMotifTree->GetPit(nPit);
  const double dLevel = static_cast<double>(pit.m_nPitHeight) + pit.m_nHeight;
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  double dSum = 0;
  for (int y = pit.m_nYMin; y <= pit.m_nYMax; ++y)
    for (int x = pit.m_nXMin; x <= pit.m_nXMax; ++x) {
      // Labels hold the pit index plus one. The bounding rectangle can also cover points of
      // neighbouring motifs, so the label decides.
      if (labels.At(x, y) != nPit + 1) continue;
      const double z = m_pHeights->At(x, y);
      if (z < dLevel) dSum += dLevel - z;
    }
  d = dSum * m_pHeights->GetStepMm(1) * (m_ny > 1 ? m_pHeights->GetStepMm(2) : 1.0) * m_pHeights->GetStepMm(3);
  return 1;
}

// Classifies each point by its number of open sides, then weights the classes: a side along y
// counts r, one along x counts 1, two open sides count as a diagonal and three as r + 1. With r =
// 1, a 3 x 3 block has v = 2, h = 2 and t = 4, giving 2 + 2 + 3 * 1.414 = 8.24.
int CLpe::GetMotifPerimeter(int nPit, double& d) const {
  d = 0;
  if (!IsPit(nPit)) return 0;
  const CPit& pit = m_pMotifTree->GetPit(nPit);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  const double r = m_pHeights->GetStepMm(2) / m_pHeights->GetStepMm(1);
  const LONG l = nPit + 1;
  // A position outside the matrix counts as another motif. The bounds are tested first, so the
  // label is not read there.
  auto other = [&](int x, int y) { return x < 0 || y < 0 || x >= m_nx || y >= m_ny || labels.At(x, y) != l; };
  long v = 0, h = 0, t = 0, u = 0;
  for (int y = pit.m_nYMin; y <= pit.m_nYMax; ++y)
    for (int x = pit.m_nXMin; x <= pit.m_nXMax; ++x) {
      if (labels.At(x, y) != l) continue;
      const bool bLeft = other(x - 1, y), bRight = other(x + 1, y);
      const bool bTop = other(x, y - 1), bBottom = other(x, y + 1);
      const int s = bLeft + bRight + bTop + bBottom;
      if (s == 1)
        (bLeft || bRight ? v : h) += 1;
      else if (s == 2)
        ++t;
      else if (s == 3)
        ++u;
    }
  auto corners = [](long n) { return static_cast<double>(n < 2 ? n : n - 1); };
  d = r * v + h + std::sqrt(r * r + 1) * corners(t) + (r + 1) * corners(u);
  return 1;
}

// Adds up the point areas, each enlarged by the local slopes along x and y. A 45 degree slope
// along x alone turns dx * dy into 1.414 * dx * dy.
int CLpe::GetMotifDevelopedArea(int nPit, double& d) const {
  d = 0;
  if (!IsPit(nPit)) return 0;
  const CPit& pit = m_pMotifTree->GetPit(nPit);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  const CKXMatrix16& z = *m_pHeights;
  const double dx = z.GetStepMm(1), dy = z.GetStepMm(2), dz = z.GetStepMm(3);
  double dSum = 0;
  long nFound = 0;
  for (int y = pit.m_nYMin; y <= pit.m_nYMax; ++y)
    for (int x = pit.m_nXMin; x <= pit.m_nXMax; ++x) {
      if (labels.At(x, y) != nPit + 1) continue;
      // Counts the points that really carry this label. The final scaling needs it: with 100
      // points found and an m_nCount of 150, the sum is multiplied by 1.5.
      ++nFound;
      const int xl = std::max(x - 1, 0), xr = std::min(x + 1, m_nx - 1);
      // The slope spans two steps inside the matrix and one at an edge, so the divisor follows xr
      // - xl. Converting to double before subtracting keeps a large height difference from
      // overflowing.
      const double ax = xr > xl ? std::atan((z.At(xr, y) - static_cast<double>(z.At(xl, y))) * dz / ((xr - xl) * dx)) : 0;
      double ay = 0;
      if (m_ny > 1) {
        const int yl = std::max(y - 1, 0), yr = std::min(y + 1, m_ny - 1);
        if (yr > yl) ay = std::atan((z.At(x, yr) - static_cast<double>(z.At(x, yl))) * dz / ((yr - yl) * dy));
      }
      dSum += dx * dy / (std::cos(ax) * std::cos(ay));
    }
  // Points of merged dales keep their own label: scale by the dale's share, in floating point so
  // that a partial share is not truncated away.
  if (nFound > 0) d = dSum * static_cast<double>(pit.m_nCount) / static_cast<double>(nFound);
  return 1;
}

// Runs one of the measures above over the kept motifs. An empty list is a success with d at 0,
// while a single failing measure drops the partial sum and returns 0.
int CLpe::AverageOverMotifs(int (CLpe::*measure)(int, double&) const, double& d) const {
  d = 0;
  if (!m_pMotifTree) return 0;
  const int n = static_cast<int>(m_motifToPit.size());
  if (n == 0) return 1;
  double dSum = 0;
  for (int pit : m_motifToPit) {
    double v = 0;
    if (!(this->*measure)(pit, v)) {
      d = 0;
      return 0;
    }
    dSum += v;
  }
  d = dSum / n;
  return 1;
}

int CLpe::GetMeanMotifHeight(double& d) const { return AverageOverMotifs(&CLpe::GetMotifHeight, d); }
int CLpe::GetMeanMotifArea(double& d) const { return AverageOverMotifs(&CLpe::GetMotifArea, d); }
int CLpe::GetMeanMotifVolume(double& d) const { return AverageOverMotifs(&CLpe::GetMotifVolume, d); }
// Returns no status, so a failure shows up merely as d = 0, the same as for an empty list.
void CLpe::GetMeanMotifPerimeter(double& d) const { AverageOverMotifs(&CLpe::GetMotifPerimeter, d); }

int CLpe::GetMaxMotifHeight(double& d) const {
  d = 0;
  if (!m_pMotifTree) return 0;
  for (size_t k = 0; k < m_motifToPit.size(); ++k) {
    double v = 0;
    if (!GetMotifHeight(m_motifToPit[k], v)) return 0;
    // The first height is taken as it is, so the starting 0 does not take part in the maximum.
    d = k == 0 ? v : std::max(d, v);
  }
  return 1;
}

int CLpe::GetSaddlePairCount(int& n) const {
  n = 0;
  if (!m_pMotifTree) return 0;
  long nSum = 0;
  for (int pit : m_motifToPit) nSum += static_cast<long>(m_pMotifTree->GetPit(pit).m_saddles.GetSize());
  // A saddle between two motifs is listed under both, hence the halving: lists of 1, 2 and 1
  // saddles give 4 / 2 = 2.
  n = static_cast<int>(nSum / 2);
  return 1;
}

int CLpe::GetPitHeightHistogram(std::vector<int>& counts, int nClasses, double dLow, double dHigh) const {
  counts.assign(static_cast<size_t>(std::max(nClasses, 0)), 0);
  if (!m_pMotifTree) return 0;
  if (nClasses < 1) return 1;
  const double dz = m_pHeights->GetStepMm(3);
  const double w = (dHigh - dLow) / nClasses;
  for (int pit : m_motifToPit) {
    // In mode 1 the sign of the tree's pit height is turned round before it is compared with the
    // caller's limits.
    const double v = (m_nMode == 1 ? -1.0 : 1.0) * m_pMotifTree->GetPit(pit).m_nPitHeight * dz;
    if (v < dLow || w <= 0) continue;
    int k = SaturatedLong(std::floor((v - dLow) / w));
    if (k >= nClasses) {
      if (v > dHigh + 1) continue;
      k = nClasses - 1;
    }
    ++counts[static_cast<size_t>(k)];
  }
  return 1;
}
