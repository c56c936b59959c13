/*
 * Levels a profile by trying the lines through neighbouring hull vertices and removing the slope
 * of the one with the smallest largest distance. The hulls are obtained by thinning motif marks:
 * the upper one from the profile itself, the lower one from an inverted copy whose vertex
 * positions are then applied to the original heights. Both hulls must be built before the profile
 * is modified, which is why a failure up to that point leaves it untouched.
 */
#include "MinimumZone.h"

#include <cmath>
#include <vector>

#include "HeightTransforms.h"
#include "MotifCombination.h"
#include "Units.h"
#include "Utilities.h"

namespace {

std::vector<int> Peaks(const CMotifs& motifs) {
  std::vector<int> peaks;
  for (int i = 0; i < motifs.m_n; ++i)
    if (motifs.GetCode(i) == MOTIF_PEAK) peaks.push_back(i);
  return peaks;
}

}  // namespace

int BuildConvexHullMarks(const CKXMatrix16* pProfile, const TMotifLimits& limits, std::unique_ptr<CMotifs>& pMotifs) {
  pMotifs.reset();
  if (pProfile == nullptr) return 0;
  int nA = 0, nB = 0, nCutoff = 0;
  GetMotifLimitsInSamples(pProfile, limits, nA, nB, nCutoff);
  // Limit A must come to at least two samples. pMotifs has already been reset, so a refusal leaves
  // the caller with no object.
  if (nA / 2.0 < 1.0) return 0;
  auto motifs = std::make_unique<CMotifs>();
  motifs->MarkExtrema(pProfile, 0);
  // Thinning: a peak at or below the chord of the peaks on either side goes, with the higher of the
  // two valleys beside it.
  int pos[5];
  LONG h[5];
  bool bRemoved = true;
  while (bRemoved) {
    bRemoved = false;
    int start = motifs->m_nFirstPeak;
    while (motifs->m_nPeakCount > 0 && motifs->CollectAlternatingExtrema(start, 5, pProfile, pos, h)) {
      if (motifs->GetCode(pos[0]) != MOTIF_PEAK) {  // the groups run peak to peak
        start = pos[1];
        continue;
      }
      // Wide arithmetic: the product of a height and a distance does not fit 32 bits.
      const long long chord =
          h[0] + static_cast<long long>(h[4] - static_cast<long long>(h[0])) * (pos[2] - pos[0]) / (pos[4] - pos[0]);
      // With peaks of 100 at 0 and 120 at 10, the chord at 5 is 110: a middle peak of 108 or 110
      // goes, one of 112 stays. Clearing one valley along with the peak keeps peaks and valleys
      // alternating. start does not move after a removal, so the same left peak is tested with its
      // new neighbours.
      if (chord >= h[2]) {
        motifs->SetCode(pos[2], 0);
        motifs->SetCode(h[1] > h[3] ? pos[1] : pos[3], 0);
        bRemoved = true;
      } else {
        start = pos[2];
      }
    }
    // A removal can leave an earlier peak below its new chord, so passes repeat until one removes
    // nothing. The counters are refreshed before the next pass reads them.
    motifs->Recount();
  }
  pMotifs = std::move(motifs);
  return 1;
}

int LevelProfileMinimumZone(CKXMatrix16* pProfile, double& dZoneWidth, const CComputationContext& context) {
  if (pProfile == nullptr || pProfile->m_nx < 2) return 0;
  CKXMatrix16& p = *pProfile;
  // Offset and unit are saved because compacting the heights further down may alter them.
  const double dOffset = p.m_dZOffset;
  const CString strZUnit = p.GetLengthUnit(AXIS_Z);
  const double sx = p.GetStepMm(AXIS_X), sz = p.GetStepMm(AXIS_Z);
  const double L = (p.m_nx - 1) * sx;

  std::unique_ptr<CMotifs> upper, lower;
  {
    TMotifLimits limits;
    SetMotifLimits(limits, L / 3, L);
    if (!BuildConvexHullMarks(&p, limits, upper)) return 0;
    CKXMatrix16 inverted(p);
    if (!InvertStudiableZ(&inverted) || !BuildConvexHullMarks(&inverted, limits, lower)) return 0;
  }

  const LONG* z = p.GetSamples();
  const double zmin = p.GetZMin();
  // Starts at twice the full height range. If no line does better, the slope stays 0 and the
  // profile is not tilted.
  double best = 2.0 * (static_cast<double>(p.GetZMax()) - zmin) * sz;
  double bestSlope = 0.0;
  for (const CMotifs* pHull : {upper.get(), lower.get()}) {
    const std::vector<int> v = Peaks(*pHull);
    for (size_t k = 1; k < v.size(); ++k) {
      const int s = v[k - 1], r = v[k];
      const double slope = (static_cast<double>(z[r]) - z[s]) * sz / ((r - s) * sx);
      // Chosen so that the line passes through vertex s, where the distance below comes out as 0.
      const double c = (z[s] - zmin) * sz - s * sx * slope;
      const double norm = std::sqrt(slope * slope + 1);
      double largest = 0.0;
      for (int j = 0; j < p.m_nx; ++j) {
        // Dividing by norm turns the vertical distance into the perpendicular one: at a slope of
        // 0.75 norm is 1.25, so 5 becomes 4. The loop can stop once a distance exceeds best, as
        // largest already rules the line out.
        const double d = std::fabs(j * sx * slope - (z[j] - zmin) * sz + c) / norm;
        largest = std::max(largest, d);
        if (d > best) break;
      }
      if (largest < best) {
        best = largest;
        bestSlope = slope;
      }
    }
  }

  LONG* w = p.GetSamples();
  for (int i = 0; i < p.m_nx; ++i)
    w[i] = RoundToLong(std::clamp((w[i] * sz - i * sx * bestSlope) / sz, -2147483647.0, 2147483647.0));
  p.CompactZRange(context);
  p.m_dZOffset = dOffset;
  // If compaction changed the unit, the saved offset is converted to keep its physical value: 2 in
  // millimetres becomes 2000 in micrometres.
  if (p.GetLengthUnit(AXIS_Z) != strZUnit)
    p.m_dZOffset = dOffset * UnitToMillimetreFactor(strZUnit) / UnitToMillimetreFactor(p.GetLengthUnit(AXIS_Z));
  dZoneWidth = best;
  return 1;
}
