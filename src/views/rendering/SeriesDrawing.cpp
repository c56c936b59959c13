/*
 * Draws the members of a profile series over one another's rectangle, each with the default curve
 * style. Both bitmap makers go through DrawSeriesBitmap, which checks the series, prepares the
 * bitmap and a memory context, and lets DrawSeriesProfiles do the curves; the thumbnail differs
 * only in its highlighted member.
 */
#include "SeriesDrawing.h"

#include "CurveDraw.h"
#include "DIB.h"
#include "KXMatrix16Series.h"
#include "ZAxisDisplayPrefs.h"

namespace {

std::unique_ptr<CDIB> DrawSeriesBitmap(CKXMatrix16Series* pSeries, CDC* pRefDC, const CZAxisDisplayPrefs* pPrefs,
                                       bool bThumbnail, int nHighlighted, int nCurve, int nHighlight, int nBack, const CRect& rect) {
  if (pSeries == nullptr) return nullptr;
  // The summary is built on first need, which is why the series cannot be const here.
  if (pSeries->GetSummaryMatrix() == nullptr) pSeries->UpdateSummaryMatrix();
  const CKXMatrix16* pSummary = pSeries->GetSummaryMatrix();
  // A summary of two or more rows means that the members are surfaces, which cannot be drawn as
  // curves.
  if (pSummary == nullptr || pSummary->GetNy() >= 2) return nullptr;
  std::unique_ptr<CDIB> pDIB(NewCurveBitmap(rect.Width(), rect.Height(), nCurve, nBack));
  if (!pDIB) return nullptr;
  if (bThumbnail) pDIB->SetColorTableEntry(1, nHighlight);
  CDC mem;
  if (!mem.CreateCompatibleDC(pRefDC)) return nullptr;
  CZAxisDisplayPrefs own;
  if (pPrefs == nullptr) {
    InitZAxisDisplayPrefs(pSeries, own);
    pPrefs = &own;
  }
  CBitmap* pOld = mem.SelectObject(pDIB.get());
  const CRect whole = CurveBitmapRect(*pDIB);
  DrawSeriesProfiles(pSeries, &mem, pPrefs, nCurve, &whole);
  // Drawn after all the members so that no other curve covers it; an index of -1 or past the end
  // highlights nothing.
  if (bThumbnail && nHighlighted >= 0 && nHighlighted < pSeries->GetMemberArraySize())
    DrawCurveWithDefaultStyle(pSeries->GetMember(nHighlighted), nHighlight, &mem, pPrefs, 0, &whole, 1.0, 0.0);
  // The bitmap is taken out of the context before it goes to the caller, as the context is
  // destroyed on return.
  mem.SelectObject(pOld);
  return pDIB;
}

}  // namespace

void DrawSeriesProfiles(const CKXMatrix16Series* pSeries, CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nColor,
                        LPCRECT lpRect) {
  if (pSeries == nullptr || pDC == nullptr) return;
  for (INT_PTR i = 0; i < pSeries->GetMemberArraySize(); ++i)
    DrawCurveWithDefaultStyle(pSeries->GetMember(i), nColor, pDC, pPrefs, 0, lpRect, 1.0, 0.0);
}

std::unique_ptr<CDIB> DrawSeriesPreview(CKXMatrix16Series* pSeries, CDC* pRefDC, const CZAxisDisplayPrefs* pPrefs,
                                        int nCurve, int nBack, int nLeft, int nTop, int nRight, int nBottom) {
  return DrawSeriesBitmap(pSeries, pRefDC, pPrefs, false, -1, nCurve, 0, nBack,
                          CRect(nLeft, nTop, nRight, nBottom));
}

std::unique_ptr<CDIB> MakeSeriesThumbnail(CKXMatrix16Series* pSeries, CDC* pRefDC, const CZAxisDisplayPrefs* pPrefs,
                                          int nHighlighted, int nCurve, int nHighlight, int nBack, int nLeft,
                                          int nTop, int nRight, int nBottom) {
  return DrawSeriesBitmap(pSeries, pRefDC, pPrefs, true, nHighlighted, nCurve, nHighlight, nBack,
                          CRect(nLeft, nTop, nRight, nBottom));
}
