/*
 * Reduces the motifs of a marked profile by clearing the codes of extrema that do not separate
 * significant motifs. The conditions look at two neighbouring motifs as five alternating extrema,
 * with peaks at indices 0, 2 and 4, valleys at 1 and 3, positions in p and heights in h. Combining
 * a pair only clears codes, so the next read from the same peak sees the joined motif. The main
 * routine first merges coarsely on a working copy, then uses that copy's motifs as the frame for
 * combining the caller's marks, and ends with passes over the whole profile. Counters go stale
 * while codes change and are recounted between steps.
 */
#include "MotifCombination.h"
#include "Saturated.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>

// Fails only when the middle peak is higher than both outer peaks.
BOOL MotifEnvelopeCondition(const TMotifPair& m) { return m.h[2] <= m.h[0] || m.h[2] <= m.h[4]; }

BOOL MotifWidthCondition(const TMotifPair& m, int nLengthLimit) { return m.p[4] - m.p[0] <= nLengthLimit; }

BOOL MotifShortCondition(const TMotifPair& m, int nShortLimit, int nLengthLimit) {
  return (m.p[2] - m.p[0] <= nShortLimit || m.p[4] - m.p[2] <= nShortLimit) && MotifWidthCondition(m, nLengthLimit);
}

// Depth of the motif the pair would form: the lower outer peak minus the lower valley. Heights of
// 100, 60, 80, 50, 90 give 90 - 50 = 40.
double MotifCombinedDepth(const TMotifPair& m) {
  return static_cast<double>(std::min(m.h[0], m.h[4])) - std::min(m.h[1], m.h[3]);
}

// The joined motif must be at least as deep as either of its parts. In the example above the parts
// are 20 and 30 deep, against 40.
BOOL MotifEnlargementCondition(const TMotifPair& m) {
  const double T = MotifCombinedDepth(m);
  const double T1 = static_cast<double>(std::min(m.h[0], m.h[2])) - m.h[1];
  const double T2 = static_cast<double>(std::min(m.h[2], m.h[4])) - m.h[3];
  return T >= T1 && T >= T2;
}

// The middle peak may stand at most 0.6 of the reference depth above the higher valley. In the
// same example that is 80 - 60 = 20 against 0.6 * 40 = 24, so the pair passes.
BOOL MotifRelativeDepthCondition(const TMotifPair& m, double dReferenceDepth) {
  const double d = std::min(static_cast<double>(m.h[2]) - m.h[1], static_cast<double>(m.h[2]) - m.h[3]);
  return d <= 0.6 * dReferenceDepth;
}

BOOL MotifConditionsWithReferenceDepth(const TMotifPair& m, double dReferenceDepth) {
  return MotifEnvelopeCondition(m) && MotifEnlargementCondition(m) && MotifRelativeDepthCondition(m, dReferenceDepth);
}

BOOL MotifCombinationConditions(const TMotifPair& m, int nLengthLimit) {
  return MotifWidthCondition(m, nLengthLimit) && MotifConditionsWithReferenceDepth(m, MotifCombinedDepth(m));
}

BOOL MotifEnvelopeAndWidthConditions(const TMotifPair& m, int nLengthLimit) {
  return MotifEnvelopeCondition(m) && MotifWidthCondition(m, nLengthLimit);
}

// Here the middle peak must not exceed either outer peak, whereas MotifEnvelopeCondition is
// content with one.
BOOL MotifStrictEnvelopeAndWidthConditions(const TMotifPair& m, int nLengthLimit) {
  return m.h[2] <= m.h[0] && m.h[2] <= m.h[4] && MotifWidthCondition(m, nLengthLimit);
}

// Clears the middle peak and the higher valley, which keeps the marks alternating. With equal
// valleys the right one goes.
void CombineMotifPair(CMotifs& motifs, const TMotifPair& m) {
  motifs.SetCode(m.p[2], 0);
  motifs.SetCode(m.h[1] > m.h[3] ? m.p[1] : m.p[3], 0);
}

BOOL ReadMotifPair(const CMotifs& motifs, const CKXMatrix16* pProfile, int nStart, TMotifPair& m) {
  return motifs.CollectAlternatingExtrema(nStart, 5, pProfile, m.p, m.h);
}

void GetMotifLimitsInSamples(const CKXMatrix16* pProfile, const TMotifLimits& limits, int& nA, int& nB,
                             int& nCutoff) {
  nCutoff = 0;
  nA = nB = 0;
  if (!pProfile) return;
  const double dStep = pProfile->GetStepMm(1);
  // Written this way so that a NaN step is refused too; the limits then remain 0.
  if (!(dStep > 0)) return;
  nA = SaturatedRound(limits.dLimitAMm / dStep);
  nB = SaturatedRound(limits.dLimitBMm / dStep);
}

// Takes dPercent of the mean height range over consecutive full windows. With 25 samples and a
// window of 10, samples 20 to 24 are ignored. Ranges of 41 and 59 average 50, and 10 percent of
// that gives 5.
int ComputeMotifThreshold(int nWindow, LONG& nThreshold, double dPercent, const CKXMatrix16* pProfile) {
  nThreshold = 0;
  if (!pProfile || nWindow < 1) return 0;
  const int nx = pProfile->m_nx;
  const CMask* pMask = pProfile->GetMask();
  const LONG* z = pProfile->GetSamples();
  double dSum = 0;
  int nWindows = 0;
  for (int start = 0; start + nWindow <= nx; start += nWindow) {
    ++nWindows;
    LONG lo = std::numeric_limits<LONG>::max(), hi = std::numeric_limits<LONG>::min();
    for (int i = start; i < start + nWindow; ++i)
      if (!pMask || pMask->Cell(i, 0) == MASK_MEASURED) {
        lo = std::min(lo, z[i]);
        hi = std::max(hi, z[i]);
      }
    // A window without a measured point leaves lo above hi. It adds nothing to the sum but still
    // counts in the mean.
    if (lo <= hi) dSum += static_cast<double>(hi) - lo + 1;
  }
  if (nWindows == 0) return 0;
  nThreshold = SaturatedRound(dSum * dPercent / nWindows * 0.01);
  return 1;
}

namespace {

// Merges runs of motifs whose end peaks stay below the starting peak into one motif from the
// starting peak to the highest end peak within the limit. TRUE when a code changed.
bool MergeRuns(const CKXMatrix16* pProfile, CMotifs& W) {
  const LONG* z = pProfile->GetSamples();
  const int nLimit = W.m_nLengthLimit;
  bool bChanged = false;
  int i = W.m_nFirstPeak;
  while (W.m_nPeakCount > 0 && i <= W.m_nLastPeak) {
    const LONG z0 = z[i];
    const int start = i;
    int nBestPeak = start, nBestValley = start, nLowestValley = start, nLastP2 = start;
    LONG lowest = std::numeric_limits<LONG>::max(), highest = std::numeric_limits<LONG>::min();
    int j = start;
    int p[3];
    LONG h[3];
    while (W.CollectAlternatingExtrema(j, 3, pProfile, p, h) && W.GetCode(p[0]) == MOTIF_PEAK) {
      if (h[1] < lowest) {
        lowest = h[1];
        nLowestValley = p[1];
      }
      // The best valley is frozen together with the best peak, so a lower valley found beyond that
      // peak is not used for the merged motif.
      if (h[2] > highest && p[2] - start < nLimit) {
        highest = h[2];
        nBestPeak = p[2];
        nBestValley = nLowestValley;
      }
      nLastP2 = p[2];
      // The run ends at the first peak above the starting one or at the length limit. Take peaks
      // of 100, 70, 90 and 110 at 0, 10, 20 and 30, valleys of 40, 30 and 50 at 5, 15 and 25, and
      // a limit of 50: one motif from 0 to 30 remains, with its valley at 15.
      if (h[2] > z0 || p[2] - start >= nLimit) break;
      j = p[2];
    }
    if (nBestPeak != start && nBestPeak - start < nLimit) {
      for (int k = start + 1; k < nBestPeak; ++k) {
        const BYTE code = k == nBestValley ? MOTIF_VALLEY : 0;
        if (W.GetCode(k) != code) {
          W.SetCode(k, code);
          bChanged = true;
        }
      }
      i = nBestPeak;
    } else if (nLastP2 > i) {
      // No end peak was near enough to merge with, so the scan moves on to the last peak read.
      // This and the break below guarantee that the loop ends.
      i = nLastP2;
    } else {
      break;
    }
  }
  return bChanged;
}

}  // namespace

int CombineMotifs(const CKXMatrix16* pProfile, CMotifs* pMotifs) {
  if (!pProfile || !pMotifs) return 0;
  CMotifs& M = *pMotifs;
  if (M.m_nPeakCount == 0) {
    M.Recount();
    return 1;
  }
  // The coarse merging works on a copy; M keeps its finer marks for step 3.
  const auto pW = std::make_unique<CMotifs>(M);
  CMotifs& W = *pW;

  // 1. runs
  while (MergeRuns(pProfile, W)) W.Recount();
  W.Recount();

  // 2. short motifs
  TMotifPair m;
  // s stays put after a combination, so the joined motif is tested against its next neighbour
  // before the scan moves on.
  for (int s = W.m_nFirstPeak; ReadMotifPair(W, pProfile, s, m);) {
    if (MotifShortCondition(m, W.m_nShortLimit, W.m_nLengthLimit))
      CombineMotifPair(W, m);
    else
      s = m.p[2];
  }
  W.Recount();

  // 3. inside each motif of W, against its own depth
  const int nLastPeak = M.m_nLastPeak;
  int p3[3];
  LONG h3[3];
  for (int s = W.m_nFirstPeak; W.CollectAlternatingExtrema(s, 3, pProfile, p3, h3); s = p3[2]) {
    // While the pairs inside this motif of W are read, M's last peak is set to the motif's end
    // peak. The real value is put back after the loop.
    M.m_nLastPeak = p3[2];
    // Depth of the enclosing motif, from its lower peak. Peaks of 100 and 110 around a valley of
    // 30 give 70, so inner peaks are judged against 42 instead of 0.6 of their own pair's depth.
    const double Tw = std::min(static_cast<double>(h3[0]) - h3[1], static_cast<double>(h3[2]) - h3[1]);
    bool bCombined = true;
    while (bCombined) {
      bCombined = false;
      for (int t = p3[0]; ReadMotifPair(M, pProfile, t, m);) {
        if (MotifShortCondition(m, M.m_nShortLimit, M.m_nLengthLimit)) {
          CombineMotifPair(M, m);
        } else if (MotifConditionsWithReferenceDepth(m, Tw)) {
          CombineMotifPair(M, m);
          bCombined = true;
          // Continues after the joined motif, which gets its next test in the following pass;
          // bCombined requests that pass.
          t = m.p[4];
        } else {
          t = m.p[2];
        }
      }
    }
  }
  M.m_nLastPeak = nLastPeak;

  // 4. over the whole profile
  M.Recount();
  // A pair needs three peaks. Unlike step 3, the reference is now the pair's own depth and the
  // length limit applies as well.
  for (bool bCombined = true; M.m_nPeakCount >= 3 && bCombined;) {
    bCombined = false;
    for (int t = M.m_nFirstPeak; ReadMotifPair(M, pProfile, t, m);) {
      if (MotifCombinationConditions(m, M.m_nLengthLimit)) {
        CombineMotifPair(M, m);
        bCombined = true;
        t = m.p[4];
      } else {
        t = m.p[2];
      }
    }
    M.Recount();
  }
  return 1;
}
