// The motifs of a profile in the sense of ISO 12085: one code per sample marks the peaks (10) and
// valleys (20) that remain, so that every motif is a peak, the next valley and the next peak.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "Object.h"

constexpr BYTE MOTIF_PEAK = 10;
constexpr BYTE MOTIF_VALLEY = 20;

// The limits A and B of a motif computation, in mm: what the caller (a parameter list's entry, a
// motifs frame, a filtering) asks for, passed down with the computation.
struct TMotifLimits {
  double dLimitAMm = 0.0;
  double dLimitBMm = 0.0;
};

// The limits A and B of one computation (0 until set).
inline void SetMotifLimits(TMotifLimits& limits, double dLimitAMm, double dLimitBMm) {
  limits.dLimitAMm = dLimitAMm;
  limits.dLimitBMm = dLimitBMm;
}

class CMotifs : public CObject {
  DECLARE_SERIAL(CMotifs)
 public:
  CMotifs() = default;
  // With bTrim the codes are copied from the first peak to the last one (the indices unchanged).
  CMotifs(const CMotifs& other, BOOL bTrim = FALSE);
  CMotifs& operator=(const CMotifs&) = delete;
  ~CMotifs() override = default;

  // Schema 2: nine int32 (limits, n, counts and first/last indices), n code bytes, 64 zero bytes
  // (read from schema 2 on). A count the archive cannot hold throws CArchiveException.
  void Serialize(CArchive& ar) override;

  // n zero codes.
  void InitCodes(int n);
  // Counts and first/last indices from the codes; with end trimming, peaks before the first valley
  // and a last peak after the last valley are cleared.
  void Recount();
  // Raw peaks and valleys of the profile, then the extrema whose height to a neighbour stays below
  // the threshold (Z steps) removed.
  void MarkExtrema(const CKXMatrix16* pProfile, LONG nThreshold);
  // count alternating marks from nStart: positions and heights out (arrays of count). 1 when read.
  BOOL CollectAlternatingExtrema(int nStart, int nCount, const CKXMatrix16* pProfile, int* pPositions,
                                 LONG* pHeights) const;

  BYTE GetCode(int i) const { return m_pCodes[i]; }
  void SetCode(int i, BYTE code) { m_pCodes[i] = code; }
  const BYTE* GetCodes() const { return m_pCodes.get(); }

  int m_nShortLimit = 0;
  int m_nLengthLimit = 0;
  int m_n = 0;
  int m_nPeakCount = 0;
  int m_nFirstPeak = 0;
  int m_nLastPeak = 0;
  int m_nValleyCount = 0;
  int m_nFirstValley = 0;
  int m_nLastValley = 0;
  // The threshold (Z steps) the roughness motifs were marked with, which their waviness envelope is
  // marked with too; not archived.
  LONG m_nExtremaThreshold = 0;
  // End trimming of the computation the motifs belong to (off until set), read by Recount; copies
  // keep it, the archive does not.
  BOOL m_bEndTrimming = FALSE;

  static constexpr int RESERVED_BYTES = 64;

 private:
  std::unique_ptr<BYTE[]> m_pCodes;
};

// End trimming of one computation's motifs: each motif list keeps its own, so that what another
// computation (another profile, another thread) sets never changes how these are recounted.
inline void SetMotifEndTrimming(CMotifs& motifs, BOOL bTrim) { motifs.m_bEndTrimming = bTrim; }
