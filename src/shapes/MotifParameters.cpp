/*
 * Measures the motifs marked on a profile and splits the profile into a line over its roughness
 * peaks and the heights left once that line is subtracted. ComputeEnvelopeAndRoughness drives the
 * split: motifs are marked, combined and clipped on a copy, the line is built from that copy, then
 * subtracted from it. Two values travel inside the objects: the marking threshold in the roughness
 * motifs and the envelope's offset in its window columns.
 */
#include "MotifParameters.h"

#include <algorithm>
#include <cmath>

#include "ComputationContext.h"
#include "FormFit.h"
#include "MotifCombination.h"
#include "NoValue.h"
#include "Resample.h"
#include "Saturated.h"

namespace {

// Calls f(p, h) for each motif (P1, V, P2) from nStart on (alternating from the code at nStart).
template <class F>
void ForEachMotif(const CMotifs& motifs, const CKXMatrix16* pProfile, int nStart, F f) {
  // Successive motifs share a peak, so the next search starts at p[2]. Starting at a valley gives
  // V, P, V groups instead.
  int p[3];
  LONG h[3];
  for (int s = nStart; motifs.CollectAlternatingExtrema(s, 3, pProfile, p, h); s = p[2]) f(p, h);
}

}  // namespace

void ComputeMotifDepthStatistics(const CMotifs& motifs, const CKXMatrix16* pProfile, double& dMean,
                                 double& dDeviation, int& nCount) {
  dMean = dDeviation = NO_VALUE;
  nCount = 0;
  if (!pProfile || motifs.m_nPeakCount == 0) return;
  double dSum = 0, dSquares = 0;
  ForEachMotif(motifs, pProfile, motifs.m_nFirstPeak, [&](const int* p, const LONG* h) {
    if (p[2] - p[0] > motifs.m_nLengthLimit) return;
    ++nCount;
    // Each motif gives two depths, hence N = 2 * nCount. Depths 4, 6, 5, 5, 6, 4 give a mean of 5
    // and a deviation of sqrt(154 / 6 - 25), about 0.82 steps.
    for (const double d : {static_cast<double>(h[0]) - h[1], static_cast<double>(h[2]) - h[1]}) {
      dSum += std::fabs(d);
      dSquares += d * d;
    }
  });
  if (nCount < 3) return;
  const double N = 2.0 * nCount;
  const double m = dSum / N;
  dMean = pProfile->ZStepsToLengthUnit(m);
  dDeviation = pProfile->ZStepsToLengthUnit(std::sqrt(std::max(0.0, dSquares / N - m * m)));
}

namespace {

// Starts from 0, so a result of 0 means that no motif up to nLimit samples wide had a positive
// depth; the callers turn it into NO_VALUE.
LONG MaxMotifDepthSteps(const CMotifs& motifs, const CKXMatrix16* pProfile, int nLimit, int& nCount) {
  LONG nMax = 0;
  nCount = 0;
  ForEachMotif(motifs, pProfile, motifs.m_nFirstPeak, [&](const int* p, const LONG* h) {
    if (p[2] - p[0] > nLimit) return;
    ++nCount;
    nMax = std::max({nMax, h[0] - h[1], h[2] - h[1]});
  });
  return nMax;
}

}  // namespace

double ComputeMotifMaxDepth(const CMotifs& motifs, const CKXMatrix16* pProfile, int nLimit) {
  if (!pProfile || motifs.m_nPeakCount == 0) return NO_VALUE;
  int nCount = 0;
  const LONG nMax = MaxMotifDepthSteps(motifs, pProfile, nLimit, nCount);
  return nMax == 0 ? NO_VALUE : pProfile->ZStepsToLengthUnit(nMax);
}

void ComputeMotifWidthStatistics(const CMotifs& motifs, const CKXMatrix16* pProfile, double& dMaxDepth,
                                 double& dMeanWidth, double& dWidthDeviation) {
  if (!pProfile || motifs.m_nPeakCount == 0) {
    dMaxDepth = dMeanWidth = NO_VALUE;
    return;
  }
  int nCount = 0;
  const LONG nMax = MaxMotifDepthSteps(motifs, pProfile, motifs.m_nLengthLimit, nCount);
  dMaxDepth = nMax == 0 ? NO_VALUE : pProfile->ZStepsToLengthUnit(nMax);
  double dSum = 0, dSquares = 0;
  // nCount comes from MaxMotifDepthSteps, called with the same m_nLengthLimit: both filters must
  // stay alike, or sum and count describe different motifs.
  ForEachMotif(motifs, pProfile, motifs.m_nFirstPeak, [&](const int* p, const LONG*) {
    const double w = p[2] - p[0];
    if (w > motifs.m_nLengthLimit) return;
    dSum += w;
    dSquares += w * w;
  });
  if (nCount < 3) {
    dMeanWidth = dWidthDeviation = NO_VALUE;
    return;
  }
  // Means in floating point: a whole-sample mean would bias the width by up to one step.
  const double m = dSum / nCount;
  const double dx = pProfile->GetStepInLengthUnits(1);
  dMeanWidth = m * dx;
  dWidthDeviation = dx * std::sqrt(std::max(0.0, dSquares / nCount - m * m));
}

void ClipExceptionalMotifExtrema(CKXMatrix16* pProfile, const CMotifs& motifs, int nLimit, double dMean,
                                 double dDeviation) {
  if (!pProfile || motifs.m_nPeakCount < 3) return;
  // Mean and deviation arrive in length units but samples are Z steps, so the level is divided by
  // the size of one step.
  const double dStep = pProfile->ZStepsToLengthUnit(1);
  if (!(dStep > 0)) return;
  const double level = (dMean + 1.65 * dDeviation) / dStep;
  LONG* z = pProfile->GetSamples();
  ForEachMotif(motifs, pProfile, motifs.m_nFirstPeak, [&](const int* p, const LONG* h) {
    if (p[2] - p[0] > nLimit || !(h[0] - h[1] > level && h[2] - h[1] > level)) return;
    // The new height is the level below the straight line between the peaks. Peaks 100 and 120 at
    // samples 0 and 10 with a level of 30 lift a valley of 50 at sample 5 to 110 - 30 = 80.
    const double c = h[0] + static_cast<double>(p[1] - p[0]) * (h[2] - h[0]) / (p[2] - p[0]) - level;
    const LONG r = SaturatedRound(c);
    // Written only if it stays below both peaks: peaks 100 and 200 would give 150 - 30 = 120,
    // above the first, and the valley is left alone.
    if (r < h[0] && r < h[2]) z[p[1]] = r;
  });
  // The heights are read again from the samples, so this pass measures peaks against valleys the
  // first one has already lifted.
  ForEachMotif(motifs, pProfile, motifs.m_nFirstValley, [&](const int* p, const LONG* h) {
    if (p[2] - p[0] > nLimit || !(h[1] - h[0] > level && h[1] - h[2] > level)) return;
    const double c = h[0] + static_cast<double>(p[1] - p[0]) * (h[2] - h[0]) / (p[2] - p[0]) + level;
    const LONG r = SaturatedRound(c);
    if (r > h[0] && r > h[2] && h[0] < h[2]) z[p[1]] = r;
  });
  pProfile->RecomputeZRange();
}

std::unique_ptr<CKXMatrix16> BuildUpperEnvelope(const CMotifs& roughness, const CKXMatrix16* pProfile,
                                                CMotifs& waviness, int nA) {
  if (!pProfile || roughness.m_nPeakCount == 0 || roughness.m_nLastPeak <= 8) return nullptr;
  const int first = roughness.m_nFirstPeak;
  const int n = roughness.m_nLastPeak - first + 1;
  auto env = std::make_unique<CKXMatrix16>(n, 1);
  env->CopyHeader(pProfile, FALSE);
  env->DeleteMask();
  const LONG* z = pProfile->GetSamples();
  LONG* e = env->GetSamples();
  std::fill_n(e, n, z[first]);
  ForEachMotif(roughness, pProfile, first, [&](const int* p, const LONG* h) {
    e[p[0] - first] = z[p[0]];
    const int w = p[2] - p[0];
    // A motif wider than nA keeps the profile; a narrower one is bridged by a straight line. Peaks
    // 100 at sample 20 and 120 at 30 give 110 at 25.
    if (w > nA) {
      for (int k = p[0] + 1; k <= p[2]; ++k) e[k - first] = z[k];
    } else {
      for (int j = 1; j < w; ++j)
        e[p[0] + j - first] = SaturatedRound(h[0] + static_cast<double>(h[2] - h[0]) * j / w);
    }
  });
  e[n - 1] = z[roughness.m_nLastPeak];
  // Columns are kept relative to the first peak: 1000 samples with that peak at 20 give a window
  // of -20 to 979. SubtractEnvelope reads its offset back from here.
  env->m_nWindowFirstColumn = -first;
  env->m_nWindowLastColumn = pProfile->m_nx - 1 - first;
  env->RecomputeZRange();
  waviness.MarkExtrema(env.get(), roughness.m_nExtremaThreshold);
  waviness.Recount();
  return env;
}

std::unique_ptr<CKXMatrix16> ComputeWavinessMotifs(const CKXMatrix16* pSource, const TMotifLimits& limits,
                                                   std::unique_ptr<CMotifs>& pWaviness, const CKXMatrix16* pProcessed,
                                                   const CMotifs& roughness) {
  int nA = 0, nB = 0, nCutoff = 0;
  GetMotifLimitsInSamples(pSource, limits, nA, nB, nCutoff);
  // The copy carries the roughness threshold. If no envelope can be built, pWaviness still holds
  // these copied codes, so the returned pointer tells whether it is usable.
  pWaviness = std::make_unique<CMotifs>(roughness, TRUE);
  // The waviness motifs keep both ends of the envelope: their own trimming is off.
  SetMotifEndTrimming(*pWaviness, FALSE);
  pWaviness->m_nShortLimit = nA;
  pWaviness->m_nLengthLimit = nB;
  auto env = BuildUpperEnvelope(roughness, pProcessed, *pWaviness, nA);
  if (env) {
    pWaviness->m_nShortLimit = nA;
    pWaviness->m_nLengthLimit = nB;
    CombineMotifs(env.get(), pWaviness.get());
  }
  return env;
}

std::unique_ptr<CKXMatrix16> CopyProfileForMotifs(const CKXMatrix16* pProfile, const CComputationContext& context) {
  if (!pProfile) return nullptr;
  std::unique_ptr<CKXMatrix16> copy;
  if (context.parameters.bResampleFineMotifProfiles && pProfile->GetStepMm(1) < 0.004 && pProfile->GetXLengthMm() > 0.1)
    copy = ResampleProfileForMotifs(pProfile, context.GetMessageReceiver(), context);
  else
    copy = std::make_unique<CKXMatrix16>(*pProfile);
  if (!copy) return nullptr;
  // A null result is no failure: the copy goes on unlevelled.
  std::unique_ptr<CKXMatrix16> levelled(LevelMatrix16(copy.get(), nullptr, FALSE, FALSE, FALSE, context));
  if (levelled) copy = std::move(levelled);
  copy->CompactZRange(context);
  return copy;
}

std::unique_ptr<CKXMatrix16> ComputeMotifsOfProfile(const CKXMatrix16* pProfile, const TMotifLimits& limits,
                                                    std::unique_ptr<CMotifs>& pRoughness, double& dMaxDepth) {
  dMaxDepth = NO_VALUE;
  if (!pProfile || pProfile->m_nx < 2 || (pProfile->m_nx - 1) * pProfile->GetStepMm(1) < 0.1 - 1e-12) return nullptr;
  int nA = 0, nB = 0, nCutoff = 0;
  GetMotifLimitsInSamples(pProfile, limits, nA, nB, nCutoff);
  if (nA / 2 < 1) return nullptr;
  LONG nThreshold = 0;
  // 5 % of the mean height range in windows of half of A: a mean of 400 steps gives a threshold of
  // 20.
  ComputeMotifThreshold(nA / 2, nThreshold, 5.0, pProfile);
  CMotifs local;
  SetMotifEndTrimming(local, TRUE);
  local.MarkExtrema(pProfile, nThreshold);
  auto processed = std::make_unique<CKXMatrix16>(*pProfile);
  pRoughness = std::make_unique<CMotifs>(local);
  pRoughness->m_nShortLimit = 0;
  pRoughness->m_nLengthLimit = nA;
  // MarkExtrema does not store its threshold, and BuildUpperEnvelope reads it from here.
  pRoughness->m_nExtremaThreshold = nThreshold;
  CombineMotifs(processed.get(), pRoughness.get());
  // Taken before the clipping, so exceptional depths still count.
  dMaxDepth = ComputeMotifMaxDepth(*pRoughness, processed.get(), nA);
  double R = 0, S = 0;
  int nCount = 0;
  ComputeMotifDepthStatistics(*pRoughness, processed.get(), R, S, nCount);
  // One or two motifs leave S at NO_VALUE, which must not reach the clipping level as a real
  // deviation.
  if (nCount > 0 && std::fabs(S - NO_VALUE) > 0.001)
    ClipExceptionalMotifExtrema(processed.get(), *pRoughness, nA, R, S);
  return processed;
}

std::unique_ptr<CKXMatrix16> SubtractEnvelope(const CKXMatrix16* pEnvelope, const CKXMatrix16* pProcessed,
                                              const CComputationContext& context) {
  if (!pEnvelope || !pProcessed) return nullptr;
  // Undoes the offset set by BuildUpperEnvelope: a first column of -20 pairs processed sample 20
  // with envelope sample 0.
  const int first = -pEnvelope->m_nWindowFirstColumn;
  const int n = pEnvelope->m_nx;
  if (first < 0 || first + n > pProcessed->m_nx) return nullptr;
  auto out = std::make_unique<CKXMatrix16>(*pEnvelope);
  for (int i = 0; i < n; ++i) out->GetSamples()[i] = pProcessed->GetSamples()[first + i] - pEnvelope->GetSamples()[i];
  out->RecomputeZRange();
  out->CompactZRange(context);
  return out;
}

// Both outputs are emptied first and filled only after the last step succeeds, so they are both
// set (1) or both null (0).
int ComputeEnvelopeAndRoughness(const CKXMatrix16* pProfile, double dLimitAMm, double dLimitBMm,
                                std::unique_ptr<CKXMatrix16>& pEnvelope, std::unique_ptr<CKXMatrix16>& pRoughness,
                                const CComputationContext& context) {
  pEnvelope.reset();
  pRoughness.reset();
  TMotifLimits limits;
  SetMotifLimits(limits, dLimitAMm, dLimitBMm);
  std::unique_ptr<CMotifs> pR, pW;
  double dMax = 0;
  auto processed = ComputeMotifsOfProfile(pProfile, limits, pR, dMax);
  if (!processed || !pR || pR->m_nPeakCount == 0) return 0;
  auto env = ComputeWavinessMotifs(pProfile, limits, pW, processed.get(), *pR);
  if (!env) return 0;
  auto rough = SubtractEnvelope(env.get(), processed.get(), context);
  if (!rough) return 0;
  pEnvelope = std::move(env);
  pRoughness = std::move(rough);
  return 1;
}
