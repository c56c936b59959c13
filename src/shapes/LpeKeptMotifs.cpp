// The kept motifs of a run as the study frames read them: extrema, masks, labels and the
// distribution of the extrema over altitude slices.
#include <algorithm>
#include <cmath>

#include "Lpe.h"
#include "Saturated.h"

int CLpe::GetMotifExtremum(int nKept, int& nColumn, int& nRow) const {
  CPoint p;
  if (!GetMotifPit(nKept, p)) return 0;
  nColumn = p.x;
  nRow = p.y;
  return 1;
}

std::unique_ptr<CPoint[]> CLpe::GetExtremumList(int& nCount) const {
  nCount = 0;
  std::vector<CPoint> points;
  if (!GetMotifPits(points) || points.empty()) return nullptr;
  auto list = std::make_unique<CPoint[]>(points.size());
  std::copy(points.begin(), points.end(), list.get());
  nCount = static_cast<int>(points.size());
  return list;
}

CMask* CLpe::GetMotifMask(int nKept, int nForm) const {
  std::unique_ptr<CMask> mask;
  if (!MakeMotifMask(nKept, mask, nForm == 0)) return nullptr;
  return mask.release();
}

CKXMatrix16* CLpe::MakeLabelMatrix(int nSelected, const CProxyBarGraph& progress) const {
  std::unique_ptr<CKXMatrix16> labels;
  if (!MakeLabelMatrix(labels, nSelected, progress)) return nullptr;
  return labels.release();
}

int CLpe::CountPeaksPerSlice(std::vector<int>& counts, int n, double dLow, double dHigh) const {
  if (!m_pMotifTree || !m_pSource) return 0;
  counts.assign(static_cast<size_t>(std::max(n, 0)), 0);
  if (n < 1) return 1;
  // The altitude of an extremum is read from the source, so neither the inversion of the hill mode
  // nor a requantisation changes it.
  const double dz = m_pSource->GetStepMm(3);
  const double s = (dHigh - dLow) / n;
  for (int nPit : m_motifToPit) {
    const CPit& pit = m_pMotifTree->GetPit(nPit);
    const double v = static_cast<double>(m_pSource->At(pit.x, pit.y)) * dz;
    if (!(v >= dLow)) continue;
    int k = s > 0 ? SaturatedLong(std::floor((v - dLow) / s)) : n - 1;
    if (k >= n) {
      if (v > dHigh + 1.0) continue;
      k = n - 1;
    }
    ++counts[static_cast<size_t>(k)];
  }
  return 1;
}
