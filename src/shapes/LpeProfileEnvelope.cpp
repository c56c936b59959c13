// The widths of the watershed motifs and the envelope through the peaks of a profile's motifs.
#include <cmath>
#include <vector>

#include "Lpe.h"
#include "Motifs.h"
#include "Saturated.h"

// Averages the widths of the bounding rectangles, both end columns included: columns 3 to 7 count
// as 5 points. The step is applied once to the mean.
int CLpe::GetMeanMotifWidth(double& d) const {
  d = 0;
  if (!m_pMotifTree) return 0;
  if (m_motifToPit.empty()) return 1;
  double dSum = 0;
  for (int pit : m_motifToPit) {
    const CPit& p = m_pMotifTree->GetPit(pit);
    dSum += p.m_nXMax - p.m_nXMin + 1;
  }
  d = dSum / static_cast<double>(m_motifToPit.size()) * m_pHeights->GetStepMm(AXIS_X);
  return 1;
}

int CLpe::BuildPeakEnvelope(std::unique_ptr<CKXMatrix16>& pOut, const CKXMatrix16* pProfile) const {
  // The peak positions come from this object's own motifs but are used to index pProfile, so the
  // profile must have one row and the same length.
  if (!pProfile || pProfile->GetNy() != 1 || pProfile->GetNx() != m_nx) return 0;
  CMotifs motifs;
  if (!FillProfileMotifs(motifs)) return 0;
  std::vector<int> peaks;
  for (int i = 0; i < m_nx; ++i)
    if (motifs.GetCode(i) == MOTIF_PEAK) peaks.push_back(i);
  if (peaks.empty()) return 0;
  auto out = std::make_unique<CKXMatrix16>(*pProfile);
  out->DeleteMask();
  const LONG* z = pProfile->GetSamples();
  LONG* e = out->GetSamples();
  // There is no second peak to interpolate with before the first one, so the envelope stays flat
  // there, as it does after the last.
  for (int i = 0; i < peaks.front(); ++i) e[i] = z[peaks.front()];
  for (size_t k = 0; k + 1 < peaks.size(); ++k) {
    // Peaks are collected in ascending order, so b - a is at least 1. Heights of 100 at 10 and 120
    // at 14 give 105 at 11.
    const int a = peaks[k], b = peaks[k + 1];
    for (int i = a; i <= b; ++i)
      e[i] = SaturatedRound(z[a] + static_cast<double>(z[b] - z[a]) * (i - a) / (b - a));
  }
  for (int i = peaks.back(); i < m_nx; ++i) e[i] = z[peaks.back()];
  out->RecomputeZRange();
  pOut = std::move(out);
  return 1;
}
