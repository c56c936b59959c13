/*
 * Extracts a profile, or a series of them, along a shape whose points are held as fractions of the
 * surface's extent. InitOperator either loads the stored defaults or, when the document re-applies
 * its operators, moves the points onto the new input. DefineOperator passes the shape through the
 * dialog record, and RunOperator then extracts along it. A preview works on the same points:
 * CreatePreviewSnake builds a shape from them and SetPreviewSnake copies an edited shape back.
 * Points, shape type and reference size are also what Serialize keeps for the next re-application.
 */
#include "ProfileExtractionOperator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "EllipticSnake.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorRunSupport.h"
#include "PointSnakes.h"
#include "PolylineProfiles.h"
#include "ProfileAccess.h"
#include "StudiableAccess.h"
#include "resource.h"
#include "ComputationContext.h"

// VERSIONABLE_SCHEMA lets the archive pass records of older schemas on to Serialize; without it
// MFC refuses a record whose schema differs from the current one.
IMPLEMENT_SERIAL(CProfileExtractionOperator, COperator, CProfileExtractionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kExtractionSection = u"Dialogs\\ProfileExtraction";

bool IsExtractableKind(const CKXObject* p) {
  return p && (p->GetStudiableType() == STUDIABLE_SURFACE || p->GetStudiableType() == STUDIABLE_SURFACE_SERIES);
}

// A circle takes its centre and two points on it; every other shape a path of two points or more.
size_t MinimumPointCount(int nSnakeType) { return nSnakeType == SNAKE_CIRCLE ? 3 : 2; }

}  // namespace

// Reading must follow the order of writing field by field. Schema 1 ends after the points, schema
// 2 adds the reserve, and schema 3 puts the direction and the reference size before it.
void CProfileExtractionOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nSnakeType) << static_cast<LONG>(m_nUnitSelected) << static_cast<LONG>(m_pPoints.size())
       << static_cast<LONG>(m_nSelectedPoint) << static_cast<LONG>(m_nResolution);
    for (const CRealPoint& p : m_pPoints) ar << p.x << p.y;
    ar << static_cast<LONG>(m_bClockwise) << static_cast<LONG>(m_nRefNx) << static_cast<LONG>(m_nRefNy) << m_dRefXLength
       << m_dRefYLength;
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG nType = 0, nUnit = 0, nCount = 0, nSelected = 0, nResolution = 0;
  ar >> nType >> nUnit;
  // The count is outside input: every point takes two doubles of what remains.
  nCount = ar.ReadInRange<LONG>(0, INT32_MAX);
  ar >> nSelected >> nResolution;
  // The check comes before the vector is allocated, so a false count cannot ask for a huge block.
  // The count is widened before the product, which could overflow a LONG.
  ar.CheckRemaining(static_cast<ULONGLONG>(nCount) * 16);
  std::vector<CRealPoint> points(static_cast<size_t>(nCount));
  for (CRealPoint& p : points) ar >> p.x >> p.y;
  // The shape is taken over only after its last point was read; an archive error up to here leaves
  // the shape's members as they were.
  m_nSnakeType = nType;
  m_nUnitSelected = nUnit;
  m_nSelectedPoint = nSelected;
  m_nResolution = nResolution;
  m_pPoints = std::move(points);
  if (nSchema >= 3) {
    LONG bClockwise = 0, nx = 0, ny = 0;
    ar >> bClockwise >> nx >> ny >> m_dRefXLength >> m_dRefYLength;
    m_bClockwise = bClockwise != 0;
    m_nRefNx = nx;
    m_nRefNy = ny;
  }
  if (nSchema > 1) model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

// Scales the fractions by old size over new size, so that a point keeps its index or its distance
// from the origin. A reference count of 0 means that no reference was recorded, and the points
// stay where they are.
void CProfileExtractionOperator::RescalePoints(const CKXObject* pStudiable) {
  if (m_nRefNx == 0 || m_nUnitSelected == EXTRACTION_FOLLOW_NOTHING || !pStudiable) return;
  double fx = 1.0, fy = 1.0;
  if (m_nUnitSelected == EXTRACTION_FOLLOW_POINTS) {
    const int nx = StudiableGetNx(pStudiable), ny = StudiableGetNy(pStudiable);
    // A point at 0.5 of 1000 columns is at index 500. On 2000 columns the factor is 0.5 and the
    // point moves to 0.25, which is index 500 again.
    if (nx > 0) fx = static_cast<double>(m_nRefNx) / nx;
    if (ny > 0) fy = static_cast<double>(m_nRefNy) / ny;
  } else if (m_nUnitSelected == EXTRACTION_FOLLOW_LENGTHS) {
    const double lx = StudiableGetXLengthMm(pStudiable), ly = StudiableGetYLengthMm(pStudiable);
    if (lx > 0.0) fx = m_dRefXLength / lx;
    if (ly > 0.0) fy = m_dRefYLength / ly;
  }
  for (CRealPoint& p : m_pPoints) {
    p.x *= fx;
    p.y *= fy;
    // On a smaller studiable a point can leave the extent: 0.5 with a factor of 2.5 gives 1.25,
    // which is cut to 1. A circle's points are left alone, because moving one of them by itself
    // would change the centre or the radius.
    if (m_nSnakeType != SNAKE_CIRCLE) {
      p.x = std::clamp(p.x, 0.0, 1.0);
      p.y = std::clamp(p.y, 0.0, 1.0);
    }
  }
}

BOOL CProfileExtractionOperator::InitOperator(BOOL) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  DetermineInputType();
  if (operator_support::IsReapplying(m_pDocument)) {
    // Rescaling must come before the reference size is replaced below. In the other order old and
    // new size would be equal and the points would not move.
    RescalePoints(pInput);
    m_nRefNx = StudiableGetNx(pInput);
    m_nRefNy = StudiableGetNy(pInput);
    m_dRefXLength = StudiableGetXLengthMm(pInput);
    m_dRefYLength = StudiableGetYLengthMm(pInput);
    return TRUE;
  }
  m_nSnakeType = SNAKE_HORIZONTAL_SEGMENT;
  m_pPoints.resize(2);
  m_nSelectedPoint = 1;
  m_nUnitSelected = static_cast<int>(ShellGetProfileInt(kExtractionSection, u"UnitSelected", 0));
  m_nResolution = static_cast<int>(ShellGetProfileInt(kExtractionSection, u"Resolution", 0));
  m_nSnakeType = static_cast<int>(ShellGetProfileInt(kExtractionSection, u"Snake Type", SNAKE_HORIZONTAL_SEGMENT));
  m_bClockwise = ShellGetProfileInt(kExtractionSection, u"ClockWiseCircularExtraction", 1) != 0;
  return TRUE;
}

// Returns FALSE when the dialog is cancelled, and also when it was confirmed without a shape. In
// the second case the unit, resolution and direction are already taken over and stored as
// defaults, while the operator's own shape stays as it was.
BOOL CProfileExtractionOperator::DefineOperator(CView* pView) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!IsExtractableKind(pInput)) return FALSE;
  CProfileExtractionDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = pInput;
  record.m_nUnitSelected = m_nUnitSelected;
  record.m_nResolution = m_nResolution;
  record.m_bClockwise = m_bClockwise;
  record.m_nSnakeType = m_nSnakeType;
  record.m_nSelectedPoint = m_nSelectedPoint;
  record.m_points = m_pPoints;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_nUnitSelected = record.m_nUnitSelected;
  m_nResolution = record.m_nResolution;
  m_bClockwise = record.m_bClockwise;
  ShellWriteProfileInt(kExtractionSection, u"UnitSelected", m_nUnitSelected);
  ShellWriteProfileInt(kExtractionSection, u"Resolution", m_nResolution);
  ShellWriteProfileInt(kExtractionSection, u"Snake Type", record.m_nSnakeType);
  ShellWriteProfileInt(kExtractionSection, u"ClockWiseCircularExtraction", m_bClockwise ? 1 : 0);
  if (!record.m_bHasShape) return FALSE;
  m_nSnakeType = record.m_nSnakeType;
  m_nSelectedPoint = record.m_nSelectedPoint;
  m_pPoints = record.m_points;
  return TRUE;
}

// Gives one result, a profile or a series, and hands it to m_lstResults. The list is emptied
// first, so a failed run leaves no result of an earlier one behind.
BOOL CProfileExtractionOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const CKXObject* pInput = GetInputStudiable(0);
  if (!IsExtractableKind(pInput) || StudiableGetNy(pInput) <= 1) return FALSE;
  // The circle branch relies on this: with fewer than three points the shape would have a centre
  // but no full set of points on it.
  if (m_pPoints.size() < MinimumPointCount(m_nSnakeType)) return FALSE;
  // Declared outside the guarded step so that it outlives it. If an exception ends the step, the
  // result is still freed on return.
  std::unique_ptr<CKXObject> result;
  if (!operator_support::RunGuarded([&]() -> BOOL {
        if (m_nSnakeType == SNAKE_CIRCLE) {
          // The circle is only needed during the extraction, and the unique_ptr frees it when the
          // extraction throws as well.
          std::unique_ptr<CSnake> circle(CreatePreviewSnake());
          result = ExtractProfilesFromStudiable(pInput, circle.get(), m_bClockwise, FALSE, CurrentComputationContext());
        } else {
          result = ExtractProfileSeries(pInput, static_cast<int>(m_pPoints.size()), m_pPoints.data(), FALSE,
                                        ShowUserMessage, CurrentComputationContext());
        }
        return TRUE;
      }))
    return FALSE;
  if (!result) return FALSE;
  m_lstResults.Add(result.release());
  return TRUE;
}

// The text depends on what the result is, a single profile or a series. A null result or one of
// another type gives an empty string.
CString CProfileExtractionOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (!pResult) return CString();
  const int nType = pResult->GetStudiableType();
  if (nType != STUDIABLE_PROFILE && nType != STUDIABLE_PROFILE_SERIES) return CString();
  return operator_support::DescribeByKind(nKind, nType == STUDIABLE_PROFILE ? IDS_PROGRESS_PROFILE_EXTRACTION : IDS_SERIES_EXTRACTION, nType == STUDIABLE_PROFILE ? IDS_EXTRACTED_PROFILE : IDS_EXTRACTED_SERIES);
}

// The caller owns the shape and must delete it. An unknown shape type gives null, so callers have
// to test for that.
CSnake* CProfileExtractionOperator::CreatePreviewSnake() {
  const RECT limits{0, 0, 10000, 10000};
  const CRealPoint start(0.0, 0.0);
  CSnake* shape = nullptr;
  switch (m_nSnakeType) {
    case SNAKE_FREE_POLYGON: shape = new CSnake(&limits, 1, 0, 1, 1, start); break;
    case SNAKE_OBLIQUE_SEGMENT: shape = new CObliqueSnake(&limits, 1, 0, 1, 1, start); break;
    case SNAKE_HORIZONTAL_SEGMENT: shape = new CHorizontalSnake(&limits, 1, 0, 1, 1, start); break;
    case SNAKE_VERTICAL_SEGMENT: shape = new CVerticalSnake(&limits, 1, 0, 1, 1, start); break;
    case SNAKE_CIRCLE: shape = new CCircularSnake(&limits, 1, 0, 1, 1, start); break;
    default: return nullptr;
  }
  // A circle is defined by its first three points; further ones, left from a polyline for example,
  // are not passed on.
  const size_t n = m_nSnakeType == SNAKE_CIRCLE ? std::min<size_t>(3, m_pPoints.size()) : m_pPoints.size();
  shape->SetMessageReceiver(ShowUserMessage);
  if (n > 0) shape->AddPoints(m_pPoints.data(), static_cast<int>(n));
  return shape;
}

// Copies the points and leaves pSnake with its owner. The message is posted after the copy, so
// that the preview is recomputed from the new points. The shape type is not changed here.
void CProfileExtractionOperator::SetPreviewSnake(CSnake* pSnake) {
  if (!pSnake) return;
  CRealPointArray points;
  pSnake->GetDefiningPoints(points);
  m_pPoints.assign(points.GetData(), points.GetData() + points.GetSize());
  OperatorHost().PostToActivePageView(WM_OPERATOR_PREVIEW, 0, 0);
}
