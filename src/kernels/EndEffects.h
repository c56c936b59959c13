// Margins of synthetic samples around a profile or surface, so that a windowed filter sees data up
// to the ends, and the crops that take them off again.
//
// Methods: 1 mirror (reflection about the edge sample, which is not repeated), 2 point symmetry
// (2 x edge - mirrored), 3 constant (the edge sample), 0 none (the source itself is returned); the
// callers take the method from the filter settings (TFilterPrefs). Any other code leaves the margins
// at 0.
#pragma once

#include <memory>
#include <vector>

#include "KXMatrix16.h"

constexpr int END_EFFECT_NONE = 0;
constexpr int END_EFFECT_MIRROR = 1;
constexpr int END_EFFECT_POINT_SYMMETRY = 2;
constexpr int END_EFFECT_CONSTANT = 3;

// The index of the sample that the mirror extension puts at index k of a line of n samples:
// reflection about the edge samples (not repeated); beyond a whole reflection the edge sample repeats.
int MirrorIndex(int k, int n);
// The same reflection folded again as often as k needs (a periodic continuation of any length).
int FoldedMirrorIndex(int k, int n);

// A margin in points as a product of an end-cut fraction (TEndCutFractions) and a cut-off in points,
// bounded so that sums and differences of a few margins stay within 32 bits.
constexpr double kMaxEndCutMargin = 1 << 28;

// A new profile of nStart + nx + nEnd points, its header copied without the index window, or for
// method 0 the source itself (which the caller must not delete as a new object); null for a null
// source. Negative margins count as 0. The extension builds no mask.
CKXMatrix16* ExtendProfileForEndEffects(const CKXMatrix16* pSource, int nStart, int nEnd, int nMethod);

// A new surface of (nx + L + R) x (ny + T + B), or the source itself for method 0; null for null.
// A source mask is extended too: mirror and constant take the cell of the point they copy; point
// symmetry marks a cell non-measured when its anchor or its mirror is, and such a cell keeps the
// mirrored sample.
CKXMatrix16* ExtendMatrixForEndEffects(const CKXMatrix16* pSource, int nLeft, int nRight, int nTop, int nBottom,
                                       int nMethod);

// The extension itself, into caller-owned buffers of (nx + L + R) x (ny + T + B) samples and, when
// pOutCells is given, mask cells (row r at pOutCells + r * nCellStride; mask rules as above, measured
// everywhere without a source mask). nMethod is 1, 2 or 3; any other code leaves zeros there, marked
// non-measured.
void ExtendSamplesInto(const CKXMatrix16& source, int nLeft, int nRight, int nTop, int nBottom, int nMethod,
                       LONG* pOut, BYTE* pOutCells = nullptr, INT_PTR nCellStride = 0);

// The same extension a row at a time, for a computation that reads each row as it needs it rather
// than a stored extension: Row(r) writes what row r of ExtendSamplesInto's buffers holds. The source
// must outlive it.
class CEndEffectRows {
 public:
  CEndEffectRows(const CKXMatrix16& source, int nLeft, int nRight, int nTop, int nBottom, int nMethod);
  int GetNx() const { return m_nxOut; }
  int GetNy() const { return m_nyOut; }
  // GetNx() samples into pOut, and as many cells into pOutCells when given.
  void Row(int r, LONG* pOut, BYTE* pOutCells = nullptr) const;

 private:
  const CKXMatrix16& m_source;
  const CMask* m_pMask;
  int m_nTop, m_nLeft, m_nMethod, m_nxOut, m_nyOut;
  std::vector<int> m_mirrorCol, m_anchorCol;  // the source column of each output column
};

// A new profile holding points nStart .. nx - nEnd - 1, header copied without the index window, no
// mask; null for a null source or when nothing would remain.
std::unique_ptr<CKXMatrix16> CropProfile(const CKXMatrix16* pSource, int nStart, int nEnd);

// Records where an uncut source lies in a shortened result: on axis 1 (X) or 2 (Y) the index window
// becomes -nStartCut .. n + nEndCut - 1.
void SetIndexRangeAfterCut(int nStartCut, CKXBaseMatrix* pMatrix, int nAxis, int nEndCut);

// A new mask of nx x ny for a result whose row r is row r - nRowShift of the source, read from
// column -nColShift on; cells outside the source mask are measured. The caller owns it.
CMask* NewShiftedMask(const CMask& src, int nx, int ny, int nColShift, int nRowShift);
