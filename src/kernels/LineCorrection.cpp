/*
 * Corrects the lines of a surface one by one and assembles them again. CorrectLineDefects cuts the
 * surface into a series of rows or columns, lets CorrectLine change each member in place, joins
 * the series into a new surface and finally sets its Z origin. The source is not written to. The
 * least-squares method runs through LevelMatrix16InPlace, which also serves callers that level a
 * whole studiable. pOut is emptied at the start and filled after the last line has succeeded.
 */
#include "LineCorrection.h"

#include <algorithm>
#include <cstdint>

#include "FormFit.h"
#include "ProxyBarGraph.h"
#include "SeriesKernels.h"
#include "ComputationContext.h"

int LevelMatrix16InPlace(CKXMatrix16* pMatrix, const CMask* pSelection) {
  if (pMatrix == nullptr) return 0;
  // Only the samples change: the stored Z range stays for the caller to recompute.
  const LONG zMin = pMatrix->GetZMin(), zMax = pMatrix->GetZMax();
  const int r = LevelMatrix16Samples(pMatrix, pSelection ? pSelection : pMatrix->GetMask());
  // The range is put back after a failed fit too.
  pMatrix->SetZRange(zMin, zMax);
  return r;
}

namespace {

// Cell k of the line (row or column `line`) of the include mask.
BYTE IncludeCell(const CMask& include, int nDirection, int line, int k) {
  return nDirection == LINE_CORRECTION_ROWS ? include.Cell(k, line) : include.Cell(line, k);
}

bool CorrectLine(CKXMatrix16& line, int nLine, int nMethod, int nDirection, const CMask* pInclude, CMask* pLineMask, const CComputationContext& context) {
  const int n = line.m_nx;
  const CMask* pOwn = line.GetMask();
  if (nMethod == LINE_CORRECTION_LS_LINE) {
    // The line mask is shared by all lines, so its cells are rewritten before each fit.
    if (pLineMask)
      for (int k = 0; k < n; ++k) pLineMask->Cell(k, 0) = IncludeCell(*pInclude, nDirection, nLine, k);
    int nUsable = 0;
    for (int k = 0; k < n && nUsable < 2; ++k)
      if ((!pOwn || pOwn->Cell(k, 0) == MASK_MEASURED) && (!pLineMask || pLineMask->Cell(k, 0) == MASK_MEASURED))
        ++nUsable;
    // Two points are the least that define a line. A line with fewer stays as it is and counts as
    // success, so one empty row does not fail the whole surface.
    if (nUsable < 2) return true;
    return LevelMatrix16InPlace(&line, pLineMask) != 0;
  }
  if (pInclude == nullptr) {
    line.CompactZRange(context);
    return true;
  }
  std::int64_t sum = 0, count = 0;
  for (int k = 0; k < n; ++k)
    if (IncludeCell(*pInclude, nDirection, nLine, k) == MASK_MEASURED && (!pOwn || pOwn->Cell(k, 0) == MASK_MEASURED)) {
      sum += line.GetSamples()[k];
      ++count;
    }
  // The mean is cut to a whole sample: 3, 4, 4 sum to 11, 11 / 3 gives 3, and the line becomes 0,
  // 1, 1. A line without included points keeps its heights.
  if (count != 0) line.AddToAll(static_cast<LONG>(-(sum / count)));
  return true;
}

}  // namespace

int CorrectLineDefects(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pOut, int nMethod, int nDirection,
                       const CMask* pInclude, BOOL bOriginAtMean, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  pOut.reset();
  if (pSurface == nullptr) return 0;
  const bool bRows = nDirection == LINE_CORRECTION_ROWS;
  // An include mask of another size would be read outside its cells.
  if (pInclude && (pInclude->GetNx() != pSurface->m_nx || pInclude->GetNy() != pSurface->m_ny)) return 0;
  CNewProxyBagraphLevel level;
  level.SetStage(70, 100);
  const int nLines = bRows ? pSurface->m_ny : pSurface->m_nx;
  std::unique_ptr<CKXMatrix16Series> pSeries =
      SurfaceToSeries(pSurface, bRows, nLines, CRealPoint{0.0, 0.0}, CRealPoint{1.0, 1.0}, FALSE, pfnMessage, context);
  // Member k is matched with line k of the include mask, so the series must hold exactly one
  // member per line.
  if (!pSeries || pSeries->GetMemberArraySize() != nLines) return 0;
  level.SetStage(80, 100);
  {
    // The block ends the inner progress level before the outer one moves on to 90.
    CNewProxyBagraphLevel inner(level);
    std::unique_ptr<CMask> pLineMask;
    if (pInclude && nMethod == LINE_CORRECTION_LS_LINE)
      pLineMask = std::make_unique<CMask>(bRows ? pSurface->m_nx : pSurface->m_ny, 1);
    for (int k = 0; k < nLines; ++k) {
      inner.SetStage(k + 1, nLines);
      CKXMatrix16* pLine = pSeries->GetMember(k);
      if (pLine == nullptr || !CorrectLine(*pLine, k, nMethod, nDirection, pInclude, pLineMask.get(), context)) return 0;
    }
  }
  level.SetStage(90, 100);
  pOut = SeriesToSurface(pSeries.get(), bRows, FALSE, context);
  if (!pOut) return 0;
  level.SetStage(100, 100);
  if (!bOriginAtMean) {
    pOut->m_dZOffset = pSurface->m_dZOffset;
  } else if (context.bAbsoluteHeight) {
    const CMask* pMask = pOut->GetMask();
    std::int64_t sum = 0, count = 0;
    for (int j = 0; j < pOut->m_ny; ++j)
      for (int i = 0; i < pOut->m_nx; ++i)
        if ((!pInclude || pInclude->Cell(i, j) == MASK_MEASURED) && (!pMask || pMask->Cell(i, j) == MASK_MEASURED)) {
          sum += pOut->At(i, j);
          ++count;
        }
    // The offset is minus the mean height, with the mean first cut to a whole sample: a sum of 81
    // over 2 points gives 40, and at step 0.5 the offset is -20. When no point counts, the
    // source's offset is kept.
    pOut->m_dZOffset = count ? -(static_cast<double>(sum / count) * pOut->GetStepInLengthUnits(AXIS_Z))
                             : pSurface->m_dZOffset;
    pOut->m_bZAbsolute = TRUE;
  }
  return 1;
}
