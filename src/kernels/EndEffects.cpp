/*
 * Widens profiles and surfaces with synthetic samples and cuts them back, by working out for each
 * output position which source sample supplies it. Surfaces go through CEndEffectRows: its
 * constructor tabulates the source columns, Row writes one output line, ExtendSamplesInto runs
 * over the lines, and ExtendMatrixForEndEffects supplies the sample and mask buffers. Profiles
 * have loops of their own that follow the same reflection but ignore the mask. The functions that
 * build a matrix copy the header first and recompute the Z range once the samples are in place.
 */
#include "EndEffects.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "KernelAssert.h"

namespace {

// Point symmetry can leave the 32-bit range: an edge of 2000000000 and a mirrored sample of
// -1000000000 give 5000000000, which is stored as 2147483647 instead of wrapping.
LONG Clamp32(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Mirror of a coordinate about the edge samples, kept inside 0 .. n-1 (margins wider than the
// data repeat the edge sample, as they always have).
int Mirror(int k, int n) {
  // With n = 5, k = -2 gives 2 and k = 6 gives 8 - 6 = 2. Past a whole reflection the clamp holds
  // the opposite edge: k = -7 gives 4, k = 9 gives 0.
  int m = k < 0 ? -k : (k < n ? k : 2 * (n - 1) - k);
  return std::clamp(m, 0, n - 1);
}

int ClampIndex(int k, int n) { return std::clamp(k, 0, n - 1); }

std::unique_ptr<CKXMatrix16> NewWithHeader(const CKXMatrix16* pSource, int nx, int ny) {
  auto p = std::make_unique<CKXMatrix16>(nx, ny);
  p->CopyHeader(pSource, FALSE);
  return p;
}

}  // namespace

// The guard also keeps n = 0 away from std::clamp, whose upper bound would then lie below its
// lower one.
int MirrorIndex(int k, int n) { return n <= 1 ? 0 : Mirror(k, n); }

int FoldedMirrorIndex(int k, int n) {
  if (n <= 1) return 0;
  const int nPeriod = 2 * (n - 1);
  // The remainder keeps the sign of k, so a negative one is raised by a period. With n = 5 the
  // period is 8: k = -3 becomes 5 and folds to 3, k = 9 becomes 1. A single sample would make the
  // period 0, hence the early return.
  int m = k % nPeriod;
  if (m < 0) m += nPeriod;
  return m < n ? m : nPeriod - m;
}

CKXMatrix16* ExtendProfileForEndEffects(const CKXMatrix16* pSource, int nStart, int nEnd, int nMethod) {
  if (pSource == nullptr) return nullptr;
  if (nMethod == END_EFFECT_NONE) return const_cast<CKXMatrix16*>(pSource);
  nStart = std::max(nStart, 0);
  nEnd = std::max(nEnd, 0);
  const int nx = pSource->m_nx;
  auto pOut = NewWithHeader(pSource, nStart + nx + nEnd, 1);
  const LONG* src = pSource->GetSamples();
  LONG* out = pOut->GetSamples();
  const bool bKnown = nMethod == END_EFFECT_MIRROR || nMethod == END_EFFECT_POINT_SYMMETRY || nMethod == END_EFFECT_CONSTANT;
  for (int i = 0; i < nStart; ++i) {
    // The distance to the first sample, so the margin is filled from its outer end inwards: with
    // nStart = 3 and nx = 5, out[0] takes src[3] and out[2] takes src[1]. The cap repeats the last
    // sample in wider margins.
    const int m = std::min(nStart - i, nx - 1);
    out[i] = !bKnown ? 0
             : nMethod == END_EFFECT_MIRROR ? src[m]
             : nMethod == END_EFFECT_POINT_SYMMETRY ? Clamp32(2 * static_cast<std::int64_t>(src[0]) - src[m])
                                                    : src[0];
  }
  std::copy(src, src + nx, out + nStart);
  for (int k = 0; k < nEnd; ++k) {
    // Starts at nx - 2 because the edge sample itself is not repeated.
    const int m = std::max(nx - 2 - k, 0);
    out[nStart + nx + k] = !bKnown ? 0
                           : nMethod == END_EFFECT_MIRROR ? src[m]
                           : nMethod == END_EFFECT_POINT_SYMMETRY
                               ? Clamp32(2 * static_cast<std::int64_t>(src[nx - 1]) - src[m])
                               : src[nx - 1];
  }
  // Point symmetry can create heights outside the source's range, and an unknown method adds
  // zeros.
  pOut->RecomputeZRange();
  return pOut.release();
}

CEndEffectRows::CEndEffectRows(const CKXMatrix16& source, int nLeft, int nRight, int nTop, int nBottom, int nMethod)
    : m_source(source), m_pMask(source.GetMask()), m_nTop(std::max(nTop, 0)), m_nLeft(std::max(nLeft, 0)),
      m_nMethod(nMethod) {
  const int nx = source.m_nx;
  m_nxOut = nx + m_nLeft + std::max(nRight, 0);
  m_nyOut = source.m_ny + m_nTop + std::max(nBottom, 0);
  // The column mapping is the same for every row, so it is worked out once here. It needs nx of at
  // least 1.
  m_mirrorCol.resize(static_cast<std::size_t>(m_nxOut));
  m_anchorCol.resize(static_cast<std::size_t>(m_nxOut));
  for (int c = 0; c < m_nxOut; ++c) {
    m_mirrorCol[c] = Mirror(c - m_nLeft, nx);
    m_anchorCol[c] = ClampIndex(c - m_nLeft, nx);
  }
}

void CEndEffectRows::Row(int r, LONG* out, BYTE* outCells) const {
  const int nx = m_source.m_nx, ny = m_source.m_ny;
  // Without outCells the source mask is ignored altogether, so point symmetry then also reflects
  // about non-measured samples. The heights written can therefore depend on whether cells are
  // requested.
  const CMask* pMask = outCells ? m_pMask : nullptr;
  const bool bKnown =
      m_nMethod == END_EFFECT_MIRROR || m_nMethod == END_EFFECT_POINT_SYMMETRY || m_nMethod == END_EFFECT_CONSTANT;
  const int sr = r - m_nTop;
  const bool bBodyRow = sr >= 0 && sr < ny;
  // In a body row both equal sr. In a corner margin row and column are both reflected: with two
  // margin points at the left and top, output (0, 0) is 2 x source (0, 0) - source (2, 2) under
  // point symmetry.
  const int mr = Mirror(sr, ny), ar = ClampIndex(sr, ny);
  const LONG* src = m_source.GetSamples();
  const LONG* srcMirrorRow = src + static_cast<std::size_t>(mr) * nx;
  const LONG* srcAnchorRow = src + static_cast<std::size_t>(ar) * nx;
  for (int c = 0; c < m_nxOut; ++c) {
    const int sc = c - m_nLeft;
    const bool bBody = bBodyRow && sc >= 0 && sc < nx;
    const int mc = m_mirrorCol[c], ac = m_anchorCol[c];
    LONG v;
    BYTE cell = MASK_MEASURED;
    if (bBody) {
      v = srcAnchorRow[ac];
      if (pMask) cell = pMask->Cell(ac, ar);
    } else if (!bKnown) {
      v = 0;
      cell = MASK_NOT_MEASURED;
    } else if (m_nMethod == END_EFFECT_MIRROR) {
      v = srcMirrorRow[mc];
      if (pMask) cell = pMask->Cell(mc, mr);
    } else if (m_nMethod == END_EFFECT_CONSTANT) {
      v = srcAnchorRow[ac];
      if (pMask) cell = pMask->Cell(ac, ar);
    } else {
      // Both samples enter the formula, so both must be measured. Other mask codes count as
      // measured here and become MASK_MEASURED, whereas the mirror and constant branches copy the
      // code unchanged.
      const bool bMeasured = !pMask || (pMask->Cell(ac, ar) != MASK_NOT_MEASURED && pMask->Cell(mc, mr) != MASK_NOT_MEASURED);
      v = bMeasured ? Clamp32(2 * static_cast<std::int64_t>(srcAnchorRow[ac]) - srcMirrorRow[mc]) : srcMirrorRow[mc];
      cell = bMeasured ? MASK_MEASURED : MASK_NOT_MEASURED;
    }
    out[c] = v;
    if (outCells) outCells[c] = cell;
  }
}

void ExtendSamplesInto(const CKXMatrix16& source, int nLeft, int nRight, int nTop, int nBottom, int nMethod,
                       LONG* pOut, BYTE* pOutCells, INT_PTR nCellStride) {
  // An empty source has no edge sample to extend from, and its index clamps would have reversed
  // bounds.
  KERNEL_EXPECT(pOut != nullptr && source.m_nx >= 1 && source.m_ny >= 1, );
  const CEndEffectRows rows(source, nLeft, nRight, nTop, nBottom, nMethod);
  // Sample rows are packed at the output width, while mask rows follow the caller's stride, which
  // may be wider.
  for (int r = 0; r < rows.GetNy(); ++r)
    rows.Row(r, pOut + static_cast<std::size_t>(r) * rows.GetNx(), pOutCells ? pOutCells + r * nCellStride : nullptr);
}

CKXMatrix16* ExtendMatrixForEndEffects(const CKXMatrix16* pSource, int nLeft, int nRight, int nTop, int nBottom,
                                       int nMethod) {
  if (pSource == nullptr) return nullptr;
  if (nMethod == END_EFFECT_NONE) return const_cast<CKXMatrix16*>(pSource);
  // These sizes must match those CEndEffectRows computes, since its rows are written straight into
  // this buffer.
  const int nxOut = pSource->m_nx + std::max(nLeft, 0) + std::max(nRight, 0);
  const int nyOut = pSource->m_ny + std::max(nTop, 0) + std::max(nBottom, 0);
  auto pOut = NewWithHeader(pSource, nxOut, nyOut);
  std::unique_ptr<CMask> pOutMask;
  if (pSource->GetMask()) {
    pOutMask = std::make_unique<CMask>(nxOut, nyOut);
    pOutMask->Fill(MASK_NOT_MEASURED);
  }
  ExtendSamplesInto(*pSource, nLeft, nRight, nTop, nBottom, nMethod, pOut->GetSamples(),
                    pOutMask ? &pOutMask->Cell(0, 0) : nullptr, pOutMask ? pOutMask->GetRowStride() : 0);
  if (pOutMask) pOut->SetMask(pOutMask.release());
  pOut->RecomputeZRange();
  return pOut.release();
}

std::unique_ptr<CKXMatrix16> CropProfile(const CKXMatrix16* pSource, int nStart, int nEnd) {
  if (pSource == nullptr) return nullptr;
  nStart = std::max(nStart, 0);
  nEnd = std::max(nEnd, 0);
  // With nx = 10, nStart = 2 and nEnd = 3, five points remain, source indices 2 to 6. The same
  // margins undo ExtendProfileForEndEffects.
  const int n = pSource->m_nx - nStart - nEnd;
  if (n < 1) return nullptr;
  auto pOut = NewWithHeader(pSource, n, 1);
  std::copy(pSource->GetSamples() + nStart, pSource->GetSamples() + nStart + n, pOut->GetSamples());
  pOut->RecomputeZRange();
  return pOut;
}

// The matrix must already have its shortened size. A source of 100 points cut by 10 and 5 leaves
// 85, and the window becomes -10 to 89, again 100 positions. Any other axis code changes nothing.
void SetIndexRangeAfterCut(int nStartCut, CKXBaseMatrix* pMatrix, int nAxis, int nEndCut) {
  if (pMatrix == nullptr) return;
  if (nAxis == AXIS_X) {
    pMatrix->m_nWindowFirstColumn = -nStartCut;
    pMatrix->m_nWindowLastColumn = pMatrix->m_nx + nEndCut - 1;
  } else if (nAxis == AXIS_Y) {
    pMatrix->m_nWindowFirstRow = -nStartCut;
    pMatrix->m_nWindowLastRow = pMatrix->m_ny + nEndCut - 1;
  }
}

CMask* NewShiftedMask(const CMask& src, int nx, int ny, int nColShift, int nRowShift) {
  auto mask = std::make_unique<CMask>(nx, ny);
  mask->Fill(MASK_MEASURED);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      // A positive shift moves the source right or down: with nColShift = 2, result column 5 reads
      // source column 3, and columns 0 and 1 stay measured. A negative shift skips leading source
      // cells, as a crop needs.
      const int sc = c - nColShift, sr = r - nRowShift;
      if (sc >= 0 && sc < src.GetNx() && sr >= 0 && sr < src.GetNy()) mask->Cell(c, r) = src.Cell(sc, sr);
    }
  return mask.release();
}
