/*
 * Marks the peaks and valleys of a profile as one code byte per sample, thins them out by height
 * and stores them in an archive. The counts and the first and last indices are derived from the
 * codes, so after a code changes either Recount has to run or the counters must be adjusted by
 * hand, as MarkExtrema does in its main loop. CollectAlternatingExtrema depends on them, because
 * the last peak index ends its scan.
 */
#include "Motifs.h"

#include <cstring>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "ModelArchive.h"

IMPLEMENT_SERIAL(CMotifs, CObject, VERSIONABLE_SCHEMA | 2)

CMotifs::CMotifs(const CMotifs& o, BOOL bTrim)
    : CObject(),
      m_nShortLimit(o.m_nShortLimit),
      m_nLengthLimit(o.m_nLengthLimit),
      m_n(o.m_n),
      m_nPeakCount(o.m_nPeakCount),
      m_nFirstPeak(o.m_nFirstPeak),
      m_nLastPeak(o.m_nLastPeak),
      m_nValleyCount(o.m_nValleyCount),
      m_nFirstValley(o.m_nFirstValley),
      m_nLastValley(o.m_nLastValley),
      m_nExtremaThreshold(o.m_nExtremaThreshold),
      m_bEndTrimming(o.m_bEndTrimming) {
  if (!o.m_pCodes || o.m_n <= 0) {
    m_n = o.m_pCodes ? o.m_n : 0;
    return;
  }
  // Trimming moves the codes but not the indices: with peaks from 20 to 520, code 0 is the old
  // code 20 while m_nFirstPeak stays 20. Recount or MarkExtrema has to run before the copy is
  // scanned.
  int first = 0, n = o.m_n;
  if (bTrim && o.m_nPeakCount > 0) {
    first = o.m_nFirstPeak;
    n = o.m_nLastPeak - o.m_nFirstPeak + 1;
  }
  m_n = n;
  m_pCodes = std::make_unique<BYTE[]>(n);
  std::memcpy(m_pCodes.get(), o.m_pCodes.get() + first, n);
}

// A length of zero or less leaves no codes. The counts and indices keep their old values until
// Recount.
void CMotifs::InitCodes(int n) {
  m_n = n > 0 ? n : 0;
  m_pCodes = m_n ? std::make_unique<BYTE[]>(m_n) : nullptr;
  if (m_pCodes) std::memset(m_pCodes.get(), 0, m_n);
}

// With trimming, marks P 0, V 5, P 10, V 20, P 30 lose the peaks at 0 and 30. previousPeak lets
// the last index fall back to 10 without a second scan.
void CMotifs::Recount() {
  m_nPeakCount = m_nFirstPeak = m_nLastPeak = 0;
  m_nValleyCount = m_nFirstValley = m_nLastValley = 0;
  const BOOL bTrim = m_bEndTrimming;
  int previousPeak = 0;
  for (int i = 0; i < m_n; ++i) {
    const BYTE c = m_pCodes[i];
    if (c == MOTIF_PEAK) {
      if (bTrim && m_nValleyCount == 0 && m_nPeakCount == 0) {
        m_pCodes[i] = 0;  // a peak before the first valley
        continue;
      }
      if (m_nPeakCount++ == 0) m_nFirstPeak = i;
      previousPeak = m_nLastPeak;
      m_nLastPeak = i;
    } else if (c == MOTIF_VALLEY) {
      if (m_nValleyCount++ == 0) m_nFirstValley = i;
      m_nLastValley = i;
    }
  }
  if (bTrim && m_nPeakCount > 0 && m_nValleyCount > 0 && m_nLastValley < m_nLastPeak) {
    m_pCodes[m_nLastPeak] = 0;
    --m_nPeakCount;
    m_nLastPeak = previousPeak;
  }
}

// The scan ends at the last peak, so a valley after it is not returned. On FALSE the arrays may be
// partly written. Peaks at 2 and 5, a valley at 8 and a peak at 12 give 5, 8, 12 for a count of 3.
BOOL CMotifs::CollectAlternatingExtrema(int s, int c, const CKXMatrix16* pProfile, int* pPositions,
                                        LONG* pHeights) const {
  if (!m_pCodes || pProfile == nullptr || c <= 0 || s < 0 || s > m_nLastPeak || m_nLastPeak >= m_n) return FALSE;
  const LONG* z = pProfile->GetSamples();
  BYTE expected = m_pCodes[s];
  int count = 0;
  for (int i = s; i <= m_nLastPeak && count < c; ++i) {
    const BYTE code = m_pCodes[i];
    if (code == 0) continue;
    if (code != expected) count = 0;  // two marks of a kind in a row: start again here
    pPositions[count] = i;
    pHeights[count] = z[i];
    ++count;
    expected = code == MOTIF_PEAK ? MOTIF_VALLEY : MOTIF_PEAK;
  }
  return count == c;
}

void CMotifs::MarkExtrema(const CKXMatrix16* pProfile, LONG a) {
  if (pProfile == nullptr) return;
  const int n = pProfile->m_nx;
  InitCodes(n);
  if (n < 2) return;
  const LONG* z = pProfile->GetSamples();
  BYTE* codes = m_pCodes.get();
  codes[0] = z[0] > z[1] ? MOTIF_PEAK : MOTIF_VALLEY;
  BYTE last = codes[0];
  for (int i = 1; i < n - 1; ++i) {
    codes[i] = 0;
    // A plateau is marked at its last sample: heights 1 3 3 2 give a peak at index 2. The test on
    // last keeps a step in a slope, as in 5 4 4 3, from adding a second peak.
    if (z[i - 1] <= z[i] && z[i] > z[i + 1] && last != MOTIF_PEAK)
      codes[i] = last = MOTIF_PEAK;
    else if (z[i - 1] >= z[i] && z[i] < z[i + 1] && last != MOTIF_VALLEY)
      codes[i] = last = MOTIF_VALLEY;
  }
  codes[n - 1] = z[n - 1] > z[n - 2] ? MOTIF_PEAK : MOTIF_VALLEY;
  Recount();
  if (a < 2 || m_nPeakCount < 3) return;

  auto clearPair = [&](int p, int v) {
    codes[p] = 0;
    codes[v] = 0;
    Recount();
  };
  while (m_nPeakCount > 0 && m_nValleyCount > 0 && m_nFirstPeak != m_nFirstValley &&
         z[m_nFirstPeak] - z[m_nFirstValley] < a)
    clearPair(m_nFirstPeak, m_nFirstValley);

  int pos[5];
  LONG h[5];
  int start = m_nFirstPeak;
  // With a threshold of 10, heights 50, 20, 25, 15, 60 fail because 25 - 20 is 5: the 25 and the
  // higher valley 20 go, leaving 50, 15, 60. The search then restarts at P1, which now begins a
  // different group of five.
  while (m_nPeakCount > 0 && CollectAlternatingExtrema(start, 5, pProfile, pos, h)) {
    // pos: P1, V1, P2, V2, P3 (restarts put a peak first again)
    if (h[2] - h[1] < a || h[2] - h[3] < a) {
      // P2 lies strictly inside the marks and the end rules cannot act on V1 or V2 here, so the
      // counters follow without a full recount (which would make long profiles quadratic).
      codes[pos[2]] = 0;
      --m_nPeakCount;
      const int v = h[1] > h[3] ? pos[1] : pos[3];
      codes[v] = 0;
      --m_nValleyCount;
      if (v == m_nFirstValley)
        while (m_nFirstValley < m_n - 1 && codes[m_nFirstValley] != MOTIF_VALLEY) ++m_nFirstValley;
      if (v == m_nLastValley)
        while (m_nLastValley > 0 && codes[m_nLastValley] != MOTIF_VALLEY) --m_nLastValley;
      start = pos[0];
    } else {
      start = pos[2];
    }
  }

  Recount();
  while (m_nPeakCount > 0 && m_nValleyCount > 0 && m_nLastPeak != m_nLastValley &&
         z[m_nLastPeak] - z[m_nLastValley] < a)
    clearPair(m_nLastPeak, m_nLastValley);
}

void CMotifs::Serialize(CArchive& ar) {
  CObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nShortLimit) << static_cast<LONG>(m_nLengthLimit) << static_cast<LONG>(m_n)
       << static_cast<LONG>(m_nPeakCount) << static_cast<LONG>(m_nFirstPeak) << static_cast<LONG>(m_nLastPeak)
       << static_cast<LONG>(m_nValleyCount) << static_cast<LONG>(m_nFirstValley) << static_cast<LONG>(m_nLastValley);
    if (m_n > 0 && m_pCodes) model_archive::WriteBlock(ar, m_pCodes.get(), m_n);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  UINT nSchema = 1;
  // Older documents are read as schema 1, without reserved bytes; an unknown schema counts as 2.
  if (GetArchiveDocumentVersion(ar) >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = 2;
  }
  LONG v[9];
  for (LONG& x : v) ar >> x;
  if (v[2] < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // Checked before the allocation, so a damaged count cannot request a huge block.
  ar.CheckRemaining(static_cast<ULONGLONG>(v[2]));
  std::unique_ptr<BYTE[]> codes(v[2] > 0 ? new BYTE[v[2]] : nullptr);
  if (v[2] > 0) model_archive::ReadBlock(ar, codes.get(), v[2], CArchiveException::endOfFile);
  if (nSchema >= 2) model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  // Indices that point outside the codes would be read by the scans: refuse them.
  for (int k : {4, 5, 7, 8})
    if (v[k] < 0 || (v[2] > 0 && v[k] >= v[2]) || (v[2] == 0 && v[k] != 0))
      AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // Members are set only after the reads and checks, so an exception there leaves them as they
  // were.
  m_nShortLimit = v[0];
  m_nLengthLimit = v[1];
  m_n = v[2];
  m_nPeakCount = v[3];
  m_nFirstPeak = v[4];
  m_nLastPeak = v[5];
  m_nValleyCount = v[6];
  m_nFirstValley = v[7];
  m_nLastValley = v[8];
  m_pCodes = std::move(codes);
}
