// Combination of the marked motifs of a profile: adjacent motifs are merged under the envelope,
// width, enlargement and relative-depth conditions within the limits A (roughness) and B (waviness).
//
// Two adjacent motifs are read as five alternating marks P1, V1, P2, V2, P3: positions p (samples)
// and heights h (Z steps). Combining clears P2 and the higher valley (V2 on equal heights).
#pragma once

#include "KXMatrix16.h"
#include "Motifs.h"

struct TMotifPair {
  int p[5];
  LONG h[5];
};

BOOL MotifEnvelopeCondition(const TMotifPair& m);
BOOL MotifWidthCondition(const TMotifPair& m, int nLengthLimit);
BOOL MotifShortCondition(const TMotifPair& m, int nShortLimit, int nLengthLimit);
BOOL MotifEnlargementCondition(const TMotifPair& m);
BOOL MotifRelativeDepthCondition(const TMotifPair& m, double dReferenceDepth);
// Depth of the combined motif: min(h(P1), h(P3)) - min(h(V1), h(V2)).
double MotifCombinedDepth(const TMotifPair& m);
// Envelope, width, enlargement and relative depth against the combined depth.
BOOL MotifCombinationConditions(const TMotifPair& m, int nLengthLimit);
BOOL MotifConditionsWithReferenceDepth(const TMotifPair& m, double dReferenceDepth);
BOOL MotifEnvelopeAndWidthConditions(const TMotifPair& m, int nLengthLimit);
// P2 at or below both P1 and P3, and the width condition.
BOOL MotifStrictEnvelopeAndWidthConditions(const TMotifPair& m, int nLengthLimit);
void CombineMotifPair(CMotifs& motifs, const TMotifPair& m);
// Reads the two motifs that start at the peak nStart; FALSE when fewer remain.
BOOL ReadMotifPair(const CMotifs& motifs, const CKXMatrix16* pProfile, int nStart, TMotifPair& m);

// A and B (mm) in samples of the profile, rounded half away from zero; the cut-off is always 0.
void GetMotifLimitsInSamples(const CKXMatrix16* pProfile, const TMotifLimits& limits, int& nA, int& nB, int& nCutoff);
// Mean (max - min + 1) over the complete windows of nWindow samples, times dPercent %, rounded. 0
// (threshold 0) when no window fits.
int ComputeMotifThreshold(int nWindow, LONG& nThreshold, double dPercent, const CKXMatrix16* pProfile);
// Combines the marked motifs in place. 1; 0 without profile or motifs.
int CombineMotifs(const CKXMatrix16* pProfile, CMotifs* pMotifs);
