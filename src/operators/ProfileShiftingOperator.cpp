/*
 * Lines up the profiles of a series and keeps the settings that steer it: an area along X and a
 * largest shift. The dialog or the preview rectangle sets the area, and the dialog alone sets the
 * shift. RunOperator passes these to AlignSeriesProfiles and puts the new series in the result
 * list. The archive holds the same three numbers.
 */
#include "ProfileShiftingOperator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorRunSupport.h"
#include "RectangularSnake.h"
#include "SeriesKernels.h"
#include "Snake.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CProfileShiftingOperator, COperator, CProfileShiftingOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

void CProfileShiftingOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << m_dAreaStart << m_dAreaEnd << m_dMaxShift;
    // The loading branch skips this same count, so both must use RESERVED_BYTES or whatever
    // follows in the archive is read out of place.
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  ar >> m_dAreaStart >> m_dAreaEnd >> m_dMaxShift;
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CProfileShiftingOperator::DefineOperator(CView* pView) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  CProfileShiftingDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = pInput;
  record.m_dAreaStart = m_dAreaStart;
  record.m_dAreaEnd = m_dAreaEnd;
  // The dialog works in percent and the member is a fraction: 0.05 goes in as 5.0 and is scaled
  // back after the answer. A cancelled dialog leaves the members as they were.
  record.m_dMaxShiftPercent = m_dMaxShift * 100.0;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_dAreaStart = record.m_dAreaStart;
  m_dAreaEnd = record.m_dAreaEnd;
  m_dMaxShift = record.m_dMaxShiftPercent * 0.01;
  return TRUE;
}

BOOL CProfileShiftingOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const auto* pSeries = dynamic_cast<const CKXMatrix16Series*>(GetInputStudiable(0));
  if (!pSeries) return FALSE;
  // A stored limit that is no number, or beyond the whole profile, is held to 0 .. 1.
  const double dMaxShift = std::isfinite(m_dMaxShift) ? std::clamp(m_dMaxShift, 0.0, 1.0) : 0.0;
  std::unique_ptr<CKXMatrix16Series> shifted;
  // A CException or a failed allocation leaves the pointer null and ends as a plain FALSE; other
  // exception types pass through to the caller.
  try {
    shifted = AlignSeriesProfiles(pSeries, m_dAreaStart, m_dAreaEnd, dMaxShift, CurrentComputationContext());
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  if (!shifted) return FALSE;
  m_lstResults.InsertAt(0, shifted.release());
  return TRUE;
}

CString CProfileShiftingOperator::GetDescription(int nKind, const CKXObject*) const {
  return operator_support::DescribeByKind(nKind, IDS_PROGRESS_SHIFTING_PROFILES, IDS_SHIFTED_SERIES);
}

CSnake* CProfileShiftingOperator::CreatePreviewSnake() {
  const RECT limits{0, 0, 10000, 10000};
  auto* shape = new CRectangularSnakeWithFixedHeight(&limits, 0, 0, 1, 1, CRealPoint(0.0, 0.0));
  shape->SetDefaultPoints();
  // X runs over the area's fractions and Y over 0 to 1, so the default area gives corners (0.25,
  // 0) and (0.5, 1).
  const CRealPoint corners[2] = {{m_dAreaStart, 0.0}, {m_dAreaEnd, 1.0}};
  shape->SetRealPoints(corners);
  return shape;
}

void CProfileShiftingOperator::SetPreviewSnake(CSnake* pSnake) {
  if (!pSnake) return;
  CRealPointArray points;
  pSnake->GetDefiningPoints(points);
  if (points.GetSize() == 0) return;
  // The left and right edges of the rectangle; its height is fixed.
  double lo = points[0].x, hi = points[0].x;
  // Taking the extremes makes the order of the points irrelevant: x values 0.6 and 0.3 give a
  // start of 0.3 and an end of 0.6.
  for (INT_PTR i = 1; i < points.GetSize(); ++i) lo = std::min(lo, points[i].x), hi = std::max(hi, points[i].x);
  m_dAreaStart = lo;
  m_dAreaEnd = hi;
  OperatorHost().PostToActivePageView(WM_OPERATOR_PREVIEW, 0, 0);
}
