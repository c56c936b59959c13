// The motif parameters of a profile: roughness motifs with their depths and widths, clipping of
// exceptional extrema, the upper envelope through the roughness peaks and the waviness motifs on it,
// and the split of a profile into envelope and roughness. Values that cannot be computed are
// NO_VALUE; lengths are in the profile's length unit.
#pragma once

#include <memory>

#include "ComputationContext.h"
#include "KXMatrix16.h"
#include "Motifs.h"

// Over the motifs not wider than the length limit: mean of both depths of each and its deviation
// (NO_VALUE below 3 motifs); nCount the motifs counted.
void ComputeMotifDepthStatistics(const CMotifs& motifs, const CKXMatrix16* pProfile, double& dMean,
                                 double& dDeviation, int& nCount);
double ComputeMotifMaxDepth(const CMotifs& motifs, const CKXMatrix16* pProfile, int nLimit);
void ComputeMotifWidthStatistics(const CMotifs& motifs, const CKXMatrix16* pProfile, double& dMaxDepth,
                                 double& dMeanWidth, double& dWidthDeviation);
// Valleys and peaks beyond R + 1.65 S of their motif are brought back to that level (in place).
void ClipExceptionalMotifExtrema(CKXMatrix16* pProfile, const CMotifs& motifs, int nLimit, double dMean,
                                 double dDeviation);
// The line through the roughness peaks (motifs wider than nA keep the profile) from the first to the
// last peak; the waviness motifs are its extrema, marked with the roughness motifs' threshold. Null
// when the last peak is at index 8 or lower.
std::unique_ptr<CKXMatrix16> BuildUpperEnvelope(const CMotifs& roughness, const CKXMatrix16* pProfile,
                                                CMotifs& waviness, int nA);
std::unique_ptr<CKXMatrix16> ComputeWavinessMotifs(const CKXMatrix16* pSource, const TMotifLimits& limits,
                                                   std::unique_ptr<CMotifs>& pWaviness, const CKXMatrix16* pProcessed,
                                                   const CMotifs& roughness);
// A levelled, compacted copy, resampled first when the context's fine-profile setting asks. Null on
// failure.
std::unique_ptr<CKXMatrix16> CopyProfileForMotifs(const CKXMatrix16* pProfile, const CComputationContext& context);
// The processed profile with its roughness motifs (which keep the threshold they were marked with)
// and their largest depth; null when the profile is shorter than 0.1 mm or A is below 2 samples.
std::unique_ptr<CKXMatrix16> ComputeMotifsOfProfile(const CKXMatrix16* pProfile, const TMotifLimits& limits,
                                                    std::unique_ptr<CMotifs>& pRoughness, double& dMaxDepth);
// The roughness's heights are compacted under the caller's context.
int ComputeEnvelopeAndRoughness(const CKXMatrix16* pProfile, double dLimitAMm, double dLimitBMm,
                                std::unique_ptr<CKXMatrix16>& pEnvelope, std::unique_ptr<CKXMatrix16>& pRoughness,
                                const CComputationContext& context);
// Processed profile (from the envelope's first sample on, at its window offset) minus the envelope.
std::unique_ptr<CKXMatrix16> SubtractEnvelope(const CKXMatrix16* pEnvelope, const CKXMatrix16* pProcessed,
                                              const CComputationContext& context);
