/*
 * Holds a drawn shape as two parallel arrays, fractions of the image and device pixels, and
 * converts between them with the limits rectangle, the zoom divisions and the window start. Most
 * edits change one array and derive the other from it, then refresh the bounds that hit tests and
 * moves work from. New limits keep the fractions and recompute the pixels, while a new zoom or
 * start keeps the pixels and recomputes the fractions. Point numbers in the interface and in the
 * selection start at 1. Painting goes through an installed table of functions, and archives hold
 * only the fractions.
 */
#include "Snake.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "Archive.h"
#include "DocumentServices.h"
#include "Mask.h"
#include "Exceptions.h"
#include "ModelArchive.h"
#include "Utilities.h"
#include "resource.h"

using namespace model_archive;

// The load branch of Serialize tells the schemas apart: 2 added the closed flag, 3 the reserved
// bytes. VERSIONABLE_SCHEMA hands older records to Serialize instead of having the archive refuse
// them.
IMPLEMENT_SERIAL(CSnake, CObject, VERSIONABLE_SCHEMA | 3)

namespace {

// With a step of S, 0 stays 0, 1 and S give S, and S + 1 gives 2S. The sum overflows for n close
// to the largest int, so Serialize bounds the count it reads.
int RoundUpToStep(int n) {
  return (n + CSnake::CAPACITY_STEP - 1) / CSnake::CAPACITY_STEP * CSnake::CAPACITY_STEP;
}

// Device coordinates stay within this bound, so that bounds inflated around them and differences
// of two of them never overflow an int.
constexpr LONG kDeviceLimit = 1L << 28;
// Zooms beyond this are no view's: an archive that holds one is damaged.
constexpr LONG kMaxZoom = 1L << 20;

// NaN is caught first because std::clamp would hand it through. Other values saturate: 1e12
// becomes 268435456, which is 1 << 28.
LONG DeviceCoordinate(double d) {
  if (std::isnan(d)) return 0;
  return SaturatedLong(std::clamp(d, -double(kDeviceLimit), double(kDeviceLimit)));
}

// Shared by all shapes and not owned: the table must outlive its use here. While it is null, the
// drawing methods do nothing.
const TSnakeDrawing* g_pDrawing = nullptr;

bool IsDeviceCoordinate(LONG v) { return v >= -kDeviceLimit && v <= kDeviceLimit; }

// What an archive may hold of a shape: finite points, a window start and limits within device range,
// zooms of a view.
bool IsShapeGeometry(const CRealPoint* pPoints, LONG nCount, const RECT& rcLimits, LONG nZoomX, LONG nZoomY,
                     const CRealPoint& ptStart) {
  // With a count of 0 the array is not touched, so it may be null.
  for (LONG i = 0; i < nCount; ++i) {
    if (!std::isfinite(pPoints[i].x) || !std::isfinite(pPoints[i].y)) return false;
  }
  // Zooms below 1 pass here, since Serialize raises them to 1 afterwards.
  return std::isfinite(ptStart.x) && std::isfinite(ptStart.y) && IsDeviceCoordinate(rcLimits.left) &&
         IsDeviceCoordinate(rcLimits.top) && IsDeviceCoordinate(rcLimits.right) &&
         IsDeviceCoordinate(rcLimits.bottom) && nZoomX <= kMaxZoom && nZoomY <= kMaxZoom;
}

}  // namespace

void SetSnakeDrawing(const TSnakeDrawing* pDrawing) { g_pDrawing = pDrawing; }
const TSnakeDrawing* GetSnakeDrawing() { return g_pDrawing; }

// The limits start empty, which puts any fraction on device point (0, 0). Set limits before adding
// points, or AddPoint drops the second one as a repeat of the first. Selection -1 means none; zoom
// 1 from start 0 shows the whole extent.
CSnake::CSnake()
    : m_nKind(SNAKE_FREE_POLYGON),
      m_nCount(0),
      m_bAnchoredDrag(0),
      m_nCapacity(0),
      m_rcBounds{0, 0, 0, 0},
      m_rcLimits{0, 0, 0, 0},
      m_nGrabbedPoint(0),
      m_nSelectedPoint(-1),
      m_nZoomX(1),
      m_nZoomY(1),
      m_ptStart(0.0, 0.0),
      m_bInnerMargin(0),
      m_bMarkHandles(1),
      m_bShowHandles(1),
      m_nMarkedHandle(0),
      m_nPenStyle(2),
      m_nPenColor(0),
      m_nPenWidth(1),
      m_bClosed(0) {}

// Null limits leave the rectangle empty. The zooms are taken unchecked and later divided by, so
// they must be at least 1.
CSnake::CSnake(const RECT* pLimits, int bMarkHandles, int bInnerMargin, int nZoomX, int nZoomY,
               CRealPoint ptStart)
    : CSnake() {
  if (pLimits) m_rcLimits = *pLimits;
  m_bMarkHandles = bMarkHandles;
  m_bInnerMargin = bInnerMargin;
  m_nZoomX = nZoomX;
  m_nZoomY = nZoomY;
  m_ptStart = ptStart;
}

CSnake::CSnake(const CSnake& other) : CSnake() { CopyFrom(other); }

CSnake::~CSnake() = default;

// Both arrays are built before any member changes, so a failed allocation leaves this shape as it
// was. The spare capacity is copied along with the points.
void CSnake::CopyFrom(const CSnake& other) {
  if (&other == this) return;
  std::unique_ptr<CPoint[]> pDevice;
  std::unique_ptr<CRealPoint[]> pReal;
  if (other.m_nCapacity > 0) {
    pDevice.reset(new CPoint[static_cast<size_t>(other.m_nCapacity)]);
    pReal.reset(new CRealPoint[static_cast<size_t>(other.m_nCapacity)]);
    std::copy_n(other.m_pDevicePoints.get(), other.m_nCount, pDevice.get());
    std::copy_n(other.m_pRealPoints.get(), other.m_nCount, pReal.get());
  }
  m_pDevicePoints = std::move(pDevice);
  m_pRealPoints = std::move(pReal);
  m_nKind = other.m_nKind;
  m_nCount = other.m_nCount;
  m_ptDragAnchor = other.m_ptDragAnchor;
  m_bAnchoredDrag = other.m_bAnchoredDrag;
  m_nCapacity = other.m_nCapacity;
  m_rcBounds = other.m_rcBounds;
  m_rcLimits = other.m_rcLimits;
  // A grab belongs to the drag going on with the source shape, so the copy starts without one.
  m_nGrabbedPoint = 0;
  m_nSelectedPoint = other.m_nSelectedPoint;
  m_nZoomX = other.m_nZoomX;
  m_nZoomY = other.m_nZoomY;
  m_ptStart = other.m_ptStart;
  m_bInnerMargin = other.m_bInnerMargin;
  m_bMarkHandles = other.m_bMarkHandles;
  m_bShowHandles = other.m_bShowHandles;
  m_nMarkedHandle = other.m_nMarkedHandle;
  m_nPenStyle = other.m_nPenStyle;
  m_nPenColor = other.m_nPenColor;
  m_nPenWidth = other.m_nPenWidth;
  m_bClosed = other.m_bClosed;
  m_pfnMessage = other.m_pfnMessage;
}

// The caller owns the result. It is a plain CSnake whatever the type of this object, so a derived
// class needs its own version to keep its type.
CSnake* CSnake::Clone() const { return new CSnake(*this); }

// ---- points ---------------------------------------------------------------------------------------

void CSnake::Reallocate(int nCapacity, int nCopy) {
  // The new arrays stay local until both exist: if the second allocation throws, the old points
  // are still in place and AddPoint can report the failure and go on.
  std::unique_ptr<CPoint[]> pDevice;
  std::unique_ptr<CRealPoint[]> pReal;
  if (nCapacity > 0) {
    pDevice.reset(new CPoint[static_cast<size_t>(nCapacity)]);
    pReal.reset(new CRealPoint[static_cast<size_t>(nCapacity)]);
    // Shrinking cuts the copy to the new size. m_nCount is not changed here, so the caller has to
    // keep it within the capacity.
    nCopy = std::min(nCopy, nCapacity);
    if (nCopy > 0) {
      std::copy_n(m_pDevicePoints.get(), nCopy, pDevice.get());
      std::copy_n(m_pRealPoints.get(), nCopy, pReal.get());
    }
  }
  m_pDevicePoints = std::move(pDevice);
  m_pRealPoints = std::move(pReal);
  m_nCapacity = nCapacity;
}

// The selection number and the bounds keep their old values. SelectedIndex still answers -1,
// because no number lies within a count of 0.
void CSnake::FreePoints() {
  m_pDevicePoints.reset();
  m_pRealPoints.reset();
  m_nCount = 0;
  m_nCapacity = 0;
  m_nGrabbedPoint = 0;
}

// Points go through AddPoint one by one, so the shape can gain fewer than n when neighbours share
// a pixel.
void CSnake::AddPoints(const CRealPoint* pPoints, int n) {
  for (int i = 0; i < n; ++i) AddPoint(pPoints[i]);
}

// A point on the same pixel as the last one is dropped: in limits 100 pixels wide at zoom 1 and
// start 0, x 0.501 and 0.502 both fall on 50. Only the last point is compared, so an outline may
// return to an earlier position.
void CSnake::AddPoint(const CRealPoint& pt) {
  if (m_nCount == m_nCapacity) {
    try {
      Reallocate(m_nCapacity + CAPACITY_STEP, m_nCount);
    } catch (const std::bad_alloc&) {
      // The point is lost, but the shape keeps those it had.
      TellUser(m_pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
      return;
    }
  }
  const CPoint ptDevice = RealToDevice(pt);
  if (m_nCount > 0) {
    const CPoint& last = m_pDevicePoints[static_cast<size_t>(m_nCount - 1)];
    if (last.x == ptDevice.x && last.y == ptDevice.y) return;
  }
  m_pDevicePoints[static_cast<size_t>(m_nCount)] = ptDevice;
  m_pRealPoints[static_cast<size_t>(m_nCount)] = pt;
  ++m_nCount;
  // The new point becomes the selected one; its number equals the count because numbers start at
  // 1.
  m_nSelectedPoint = m_nCount;
  UpdateBounds();
}

// The counterpart of AddPoint for a pixel: the pixel is stored exactly as given and the fraction
// is derived from it.
void CSnake::AddDevicePoint(CPoint pt) {
  if (m_nCount == m_nCapacity) {
    try {
      Reallocate(m_nCapacity + CAPACITY_STEP, m_nCount);
    } catch (const std::bad_alloc&) {
      TellUser(m_pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
      return;
    }
  }
  if (m_nCount > 0) {
    const CPoint& last = m_pDevicePoints[static_cast<size_t>(m_nCount - 1)];
    if (last.x == pt.x && last.y == pt.y) return;
  }
  m_pDevicePoints[static_cast<size_t>(m_nCount)] = pt;
  m_pRealPoints[static_cast<size_t>(m_nCount)] = DeviceToReal(pt);
  ++m_nCount;
  m_nSelectedPoint = m_nCount;
  UpdateBounds();
}

// Other kinds keep their points, because they address them by fixed index.
void CSnake::ClearPoints() {
  if (m_nKind != SNAKE_FREE_POLYGON) return;
  FreePoints();
}

// Numbers run from 1 to the count; anything else gives a default point instead of reading outside
// the array.
CRealPoint CSnake::GetRealPoint(int i) const {
  if (i < 1 || i > m_nCount) return CRealPoint();
  return m_pRealPoints[static_cast<size_t>(i - 1)];
}

// The array is sized by GetDefiningPointCount but filled by CopyDefiningPoints, so the two must
// agree. A shape that counts its defining points differently has to copy that same number.
void CSnake::GetDefiningPoints(CRealPointArray& points) const {
  const int n = GetDefiningPointCount();
  points.SetSize(n);
  if (n > 0) CopyDefiningPoints(points.GetData());
}

// The buffer needs room for m_nCount points; a null buffer is ignored.
void CSnake::CopyDefiningPoints(CRealPoint* pBuffer) const {
  if (pBuffer && m_nCount > 0) std::copy_n(m_pRealPoints.get(), m_nCount, pBuffer);
}

// Returns the number of points the shape expects whether or not it took them. An array of another
// size changes nothing, so the caller has to compare sizes to know.
int CSnake::SetDefiningPointsFromArray(const CRealPointArray& points) {
  const int n = GetDefiningPointCount();
  if (points.GetSize() == n && n > 0) SetDefiningPoints(points.GetData());
  return n;
}

void CSnake::SetDefiningPoints(const CRealPoint* pPoints) {
  // Shapes whose defining points are not their points set them their own way.
  if (pPoints && m_nCount > 0 && GetDefiningPointCount() == m_nCount) std::copy_n(pPoints, m_nCount, m_pRealPoints.get());
}

// All points are tested before the first is copied, so a single one outside the window leaves the
// shape unchanged. The count stays as it is, and unlike in AddPoint, neighbours may share a pixel.
BOOL CSnake::SetRealPoints(const CRealPoint* pPoints) {
  if (pPoints == nullptr) return FALSE;
  for (int i = 0; i < m_nCount; ++i)
    if (!IsInWindow(pPoints[i])) return FALSE;
  if (m_nCount > 0) std::copy_n(pPoints, m_nCount, m_pRealPoints.get());
  UpdateDevicePoints();
  UpdateBounds();
  return TRUE;
}

// ---- coordinates ----------------------------------------------------------------------------------

CPoint CSnake::RealToDevice(const CRealPoint& pt) const {
  // In doubles and saturated: far points and large limits must not overflow.
  const RECT& r = m_rcLimits;
  // Example: limits 10 to 210, start 0.25, zoom 2 and x 0.5 give 0.25 * 2 * 200 = 100, hence pixel
  // 110.
  const double dx = double(r.left) + RoundToLong((pt.x - m_ptStart.x) * m_nZoomX * (double(r.right) - r.left));
  const double dy = double(r.top) + RoundToLong((pt.y - m_ptStart.y) * m_nZoomY * (double(r.bottom) - r.top));
  return CPoint(DeviceCoordinate(dx), DeviceCoordinate(dy));
}

CRealPoint CSnake::DeviceToReal(CPoint pt) const {
  RECT r = m_rcLimits;
  // The inner margin narrows the limits by 3 pixels per side: limits 0 to 106 count as 3 to 103,
  // so pixel 53 gives 0.5 at zoom 1 and start 0.
  if (m_bInnerMargin) InflateRect(&r, -3, -3);
  // Limits without width or height give the window start on that axis.
  const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
  // The result is not clamped: a pixel beyond the limits gives a fraction outside the window.
  return CRealPoint(w != 0 ? (double(pt.x) - r.left) / w / m_nZoomX + m_ptStart.x : m_ptStart.x,
                    h != 0 ? (double(pt.y) - r.top) / h / m_nZoomY + m_ptStart.y : m_ptStart.y);
}

// The window covers 1 / zoom of the image on each axis, both ends included: start 0.25 with zoom 4
// accepts 0.25 to 0.5.
BOOL CSnake::IsInWindow(const CRealPoint& pt) const {
  if (pt.x < m_ptStart.x || pt.x > m_ptStart.x + 1.0 / m_nZoomX) return FALSE;
  // The marks by which fixed-height shapes span the whole height pass whatever the window.
  if (pt.y == -0.000001 || pt.y == 1.000001) return TRUE;
  return pt.y >= m_ptStart.y && pt.y <= m_ptStart.y + 1.0 / m_nZoomY;
}

// The bounds are left stale, so callers follow this with UpdateBounds.
void CSnake::UpdateDevicePoints() {
  for (int i = 0; i < m_nCount; ++i) m_pDevicePoints[static_cast<size_t>(i)] = RealToDevice(m_pRealPoints[static_cast<size_t>(i)]);
}

// Takes the pixels as the truth. The zoom and window setters use it, so the shape stays where it
// is on the screen and covers another part of the image.
void CSnake::UpdateRealPoints() {
  for (int i = 0; i < m_nCount; ++i) m_pRealPoints[static_cast<size_t>(i)] = DeviceToReal(m_pDevicePoints[static_cast<size_t>(i)]);
}

// The fractions stay, so the shape grows or shrinks with the view.
void CSnake::SetLimits(const RECT& rcLimits) {
  m_rcLimits = rcLimits;
  UpdateDevicePoints();
  UpdateBounds();
}

// Clamping to 0..1 makes this irreversible: 0.6 scaled by 2 becomes 1, and scaled back by 0.5 it
// is 0.5.
void CSnake::ScalePoints(double sx, double sy) {
  for (int i = 0; i < m_nCount; ++i) {
    CRealPoint& p = m_pRealPoints[static_cast<size_t>(i)];
    p.x = std::clamp(p.x * sx, 0.0, 1.0);
    p.y = std::clamp(p.y * sy, 0.0, 1.0);
  }
  UpdateDevicePoints();
  UpdateBounds();
}

// Returns TRUE only when the rectangle changed. Without points it returns FALSE and the previous
// bounds stand.
BOOL CSnake::UpdateBounds() {
  if (m_nCount <= 0) return FALSE;
  RECT r{m_pDevicePoints[0].x, m_pDevicePoints[0].y, m_pDevicePoints[0].x, m_pDevicePoints[0].y};
  for (int i = 1; i < m_nCount; ++i) {
    const CPoint& p = m_pDevicePoints[static_cast<size_t>(i)];
    r.left = std::min(r.left, p.x);
    r.top = std::min(r.top, p.y);
    r.right = std::max(r.right, p.x);
    r.bottom = std::max(r.bottom, p.y);
  }
  // MoveBy and GetBoundingRect count on this margin of 4 pixels, so change it in all three places
  // together. It also gives a single point bounds with an area.
  InflateRect(&r, 4, 4);
  if (EqualRect(&r, &m_rcBounds)) return FALSE;
  m_rcBounds = r;
  return TRUE;
}

// ---- archive --------------------------------------------------------------------------------------

void CSnake::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The load branch below reads the fields in this same order. Device points are not written,
    // because they follow from the fractions and the limits.
    ar << static_cast<LONG>(m_nCount);
    for (int i = 0; i < m_nCount; ++i) ar << m_pRealPoints[static_cast<size_t>(i)].x << m_pRealPoints[static_cast<size_t>(i)].y;
    ar << m_rcLimits;
    ar << static_cast<LONG>(m_nSelectedPoint) << static_cast<LONG>(m_nZoomX) << static_cast<LONG>(m_nZoomY);
    ar << m_ptStart.x << m_ptStart.y;
    ar << static_cast<LONG>(m_bInnerMargin) << static_cast<LONG>(m_bMarkHandles);
    ar << static_cast<LONG>(m_bClosed);
    WriteZeros(ar, RESERVED_BYTES);
    return;
  }

  UINT nSchema = ar.GetObjectSchema();
  // The archive answers -1 when it has no schema to hand out. The record is then read as the
  // oldest form, without closed flag or reserved bytes.
  if (nSchema == static_cast<UINT>(-1)) nSchema = 1;

  // The upper bound leaves room for RoundUpToStep to add its step without overflow.
  const LONG nCount = ar.ReadInRange<LONG>(0, std::numeric_limits<int>::max() - CAPACITY_STEP);
  // The fixed shapes index their own points: another count is damage (none gets the defaults later).
  const int nFixed = GetStoredPointCount();
  // A negative fixed count means that the shape takes any number of points.
  if (nFixed >= 0 && nCount != 0 && nCount != nFixed)
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  // Each point takes 16 bytes, its x and y, so 1000 points need 16000 more bytes. Checking before
  // the allocation keeps a damaged count from claiming huge memory.
  RequireRemaining(ar, static_cast<ULONGLONG>(nCount) * 16, CArchiveException::endOfFile);

  const int nCapacity = RoundUpToStep(nCount);
  // The record is read into locals and checked before any member changes, so an exception on the
  // way leaves the shape as it was.
  std::unique_ptr<CRealPoint[]> pReal;
  std::unique_ptr<CPoint[]> pDevice;
  if (nCapacity > 0) {
    pReal.reset(new CRealPoint[static_cast<size_t>(nCapacity)]);
    pDevice.reset(new CPoint[static_cast<size_t>(nCapacity)]);
  }
  for (LONG i = 0; i < nCount; ++i) ar >> pReal[static_cast<size_t>(i)].x >> pReal[static_cast<size_t>(i)].y;

  RECT rcLimits;
  // These values stand in for what an older record lacks: at schema 1 the shape is left open.
  LONG nSelected = 0, nZoomX = 1, nZoomY = 1, bInnerMargin = 0, bMarkHandles = 1, bClosed = 0;
  CRealPoint ptStart;
  ar >> rcLimits;
  ar >> nSelected >> nZoomX >> nZoomY;
  ar >> ptStart.x >> ptStart.y;
  ar >> bInnerMargin >> bMarkHandles;
  if (nSchema >= 2) ar >> bClosed;
  if (nSchema >= 3) SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
  if (!IsShapeGeometry(pReal.get(), nCount, rcLimits, nZoomX, nZoomY, ptStart))
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);

  m_pRealPoints = std::move(pReal);
  m_pDevicePoints = std::move(pDevice);
  m_nCount = nCount;
  m_nCapacity = nCapacity;
  m_rcLimits = rcLimits;
  // Taken as stored, whatever its value; SelectedIndex treats a number outside the count as no
  // selection.
  m_nSelectedPoint = nSelected;
  // Divisions below 1 come from damaged records: the whole extent.
  m_nZoomX = std::max<LONG>(nZoomX, 1);
  m_nZoomY = std::max<LONG>(nZoomY, 1);
  m_ptStart = ptStart;
  m_bInnerMargin = bInnerMargin;
  m_bMarkHandles = bMarkHandles;
  m_bClosed = bClosed;
  // Needs the limits, zoom and start set above, since the pixels are computed from them.
  UpdateDevicePoints();
  UpdateBounds();
  // A fixed shape stored without points gets its defaults.
  if (m_nCount == 0 && GetStoredPointCount() > 0) SetDefaultPoints();
}

// ---- subclass archives ------------------------------------------------------------------------------

UINT CSnake::SerializeArchiveBase(CArchive& ar, const CRuntimeClass* pBase) {
  // Storing writes a reference to the base class. Loading checks it and returns the schema that
  // the caller passes on to SerializeReserved.
  if (ar.IsStoring()) {
    ar.WriteClass(pBase);
    return 0;
  }
  // Documents older than version 2 hold no base reference, so nothing is read; the 1 tells
  // SerializeReserved that there are no reserved bytes unless bAlways is set.
  if (GetArchiveDocumentVersion(ar) < 2) return 1;
  // Taken before ReadClass, which with a null schema pointer replaces the schema the archive
  // holds.
  UINT nSchema = ar.GetObjectSchema();
  // No schema left to take: the part is read as the current classes write it.
  if (nSchema == static_cast<UINT>(-1)) nSchema = 2;
  // The base reference names the class's own archive base, nothing derived from it.
  const CRuntimeClass* pStored = ar.ReadClass(pBase, nullptr, nullptr);
  if (pStored != pBase) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  return nSchema;
}

// Storing writes the bytes whatever the arguments. On loading, schema 1 without bAlways must
// consume nothing, or the fields that follow would be read from the wrong place.
void CSnake::SerializeReserved(CArchive& ar, UINT nSchema, BOOL bAlways) {
  if (ar.IsStoring())
    WriteZeros(ar, RESERVED_BYTES);
  else if (bAlways || nSchema >= 2)
    SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

// Throws at the first NaN or infinity, so that such a value does not get into the coordinate
// arithmetic.
void CSnake::RequireFinite(CArchive& ar, const double* pValues, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(pValues[i])) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
}

// Sets exactly n points, even when some share a pixel, because fixed shapes rely on their count.
// Nothing old is copied as every point is overwritten. Unlike AddPoint, this lets a failed
// allocation reach the caller.
void CSnake::SetFixedPoints(const CRealPoint* pPoints, int n) {
  if (n > m_nCapacity || !m_pRealPoints) Reallocate(RoundUpToStep(n), 0);
  std::copy_n(pPoints, n, m_pRealPoints.get());
  m_nCount = n;
  UpdateDevicePoints();
  UpdateBounds();
}

// Turns the selection number into an array index: of 5 points, number 3 gives 2, while 6, 0 or -1
// gives -1.
int CSnake::SelectedIndex() const {
  return m_nSelectedPoint >= 1 && m_nSelectedPoint <= m_nCount ? m_nSelectedPoint - 1 : -1;
}

// ---- drawing ----------------------------------------------------------------------------------------

void CSnake::Draw(CDC* pDC, const RECT& rcTarget) {
  // Without a device context, a table or its entry, nothing is drawn and no error is raised.
  if (pDC && g_pDrawing && g_pDrawing->pfnDraw) g_pDrawing->pfnDraw(*this, pDC, rcTarget);
}

void CSnake::DrawHandles(CDC* pDC, const RECT& rcTarget) {
  if (pDC && g_pDrawing && g_pDrawing->pfnDrawHandles) g_pDrawing->pfnDrawHandles(*this, pDC, rcTarget);
}

BOOL CSnake::DrawDragOutline(CDC* pDC, CPoint ptOffset) {
  if (!pDC || !g_pDrawing || !g_pDrawing->pfnDrawDragOutline) return FALSE;
  return g_pDrawing->pfnDrawDragOutline(*this, pDC, ptOffset);
}

// ---- moves ------------------------------------------------------------------------------------------

int CSnake::MoveBy(CPoint delta) {
  // An empty shape also reports TRUE, so the result does not tell whether anything moved.
  if (m_nCount <= 0) return TRUE;
  const RECT& L = m_rcLimits;
  RECT moved = m_rcBounds;
  OffsetRect(&moved, delta.x, delta.y);
  if (!PtInRect(&L, CPoint(moved.left, moved.top)) || !PtInRect(&L, CPoint(moved.right, moved.bottom))) {
    // Held per side so that the outermost points stop 1 px inside the limits.
    if (moved.left < L.left - 4) delta.x = L.left - m_rcBounds.left - 3;
    // Example: limits end at 100, the bounds at 90 and the outermost point at 86. A move by 20
    // would take the bounds to 110, beyond 104, so it is cut to 100 - 90 + 3 = 13 and the point
    // stops at 99. For a shape wider than the limits this replaces the hold on the left.
    if (moved.right > L.right + 4) delta.x = L.right - m_rcBounds.right + 3;
    if (moved.top < L.top - 4) delta.y = L.top - m_rcBounds.top - 3;
    if (moved.bottom > L.bottom + 4) delta.y = L.bottom - m_rcBounds.bottom + 3;
  }
  for (int i = 0; i < m_nCount; ++i) {
    CPoint& p = m_pDevicePoints[static_cast<size_t>(i)];
    p.x += delta.x;
    p.y += delta.y;
    // The fraction is taken from the moved pixel, so a move snaps it to whole pixels.
    m_pRealPoints[static_cast<size_t>(i)] = DeviceToReal(p);
  }
  UpdateBounds();
  return TRUE;
}

// The anchor advances with each call, so each call moves the shape by the step since the last one.
// Whoever starts the drag has to set the anchor and the flag first.
int CSnake::DragTo(CPoint pt) {
  if (!m_bAnchoredDrag) return 0;
  const CPoint delta(pt.x - m_ptDragAnchor.x, pt.y - m_ptDragAnchor.y);
  m_ptDragAnchor = pt;
  return MoveBy(delta);
}

// Neither the limits nor the neighbours are checked: the point lands on the given pixel, even one
// that another point occupies.
void CSnake::MovePoint(int nPoint, CPoint pt) {
  if (nPoint < 1 || nPoint > m_nCount) return;
  CPoint& p = m_pDevicePoints[static_cast<size_t>(nPoint - 1)];
  if (p.x == pt.x && p.y == pt.y) return;
  p = pt;
  m_pRealPoints[static_cast<size_t>(nPoint - 1)] = DeviceToReal(pt);
  UpdateBounds();
}

// ---- hit tests --------------------------------------------------------------------------------------

BOOL CSnake::HitTestHandle(CPoint pt) {
  const CPoint* p = m_pDevicePoints.get();
  for (int i = 0; i < m_nCount; ++i) {
    // The box includes its low edge and excludes its high one: a handle at 100 is hit from 95 to
    // 104. Where boxes overlap, the lowest point number wins.
    if (pt.x >= p[i].x - 5 && pt.x < p[i].x + 5 && pt.y >= p[i].y - 5 && pt.y < p[i].y + 5) {
      // Set before AdjustGrabbedHandle runs, so that it can tell which handle was hit.
      m_nGrabbedPoint = i + 1;
      AdjustGrabbedHandle(pt);
      return TRUE;
    }
  }
  m_nGrabbedPoint = 0;
  return FALSE;
}

// Needs the Control key. The bounds include their 4 pixel margin, so a click just beside the shape
// hits as well.
BOOL CSnake::HitTestBody(UINT nFlags, CPoint pt) {
  return (nFlags & SNAKE_MK_CONTROL) && PtInRect(&m_rcBounds, pt);
}

// Looks for an outline edge above, below, left and right of the point, and needs all four.
// Crossings are not counted. Kinds other than the free polygon settle for the bounds.
BOOL CSnake::HitTestInside(UINT nFlags, CPoint pt) {
  if (m_nKind != SNAKE_FREE_POLYGON) return HitTestBody(nFlags, pt);
  if (!(nFlags & SNAKE_MK_CONTROL) || !PtInRect(&m_rcBounds, pt) || m_nCount <= 0) return FALSE;
  bool bAbove = false, bBelow = false, bLeft = false, bRight = false;
  const CPoint* p = m_pDevicePoints.get();
  for (int i = 0; i < m_nCount; ++i) {
    const CPoint& a = p[i];
    // The last point connects back to the first whether or not the shape is marked closed.
    const CPoint& b = p[i + 1 < m_nCount ? i + 1 : 0];
    // Edges parallel to a test direction cross it nowhere (or everywhere): skipped for it.
    if (a.x != b.x && pt.x >= std::min(a.x, b.x) && pt.x <= std::max(a.x, b.x)) {
      // Height of the edge at the point's x: from (0, 0) to (10, 20), x 5 gives 10, so a point at
      // y 15 has this edge above it. The cast to double keeps the product from overflowing and the
      // quotient from being truncated.
      const LONG y = RoundToLong(double(pt.x - a.x) * (b.y - a.y) / (b.x - a.x)) + a.y;
      // An edge running through the point counts for both sides, so the outline itself can be hit.
      if (y == pt.y) bAbove = bBelow = true;
      else if (y < pt.y) bAbove = true;
      else bBelow = true;
    }
    if (a.y != b.y && pt.y >= std::min(a.y, b.y) && pt.y <= std::max(a.y, b.y)) {
      const LONG x = RoundToLong(double(pt.y - a.y) * (b.x - a.x) / (b.y - a.y)) + a.x;
      if (x == pt.x) bLeft = bRight = true;
      else if (x < pt.x) bLeft = true;
      else bRight = true;
    }
  }
  return bAbove && bBelow && bLeft && bRight;
}

BOOL CSnake::AdjustGrabbedHandle(CPoint&) { return TRUE; }

UINT CSnake::GetCursor(int) const { return SNAKE_CURSOR_POINT; }

// ---- editing the selected point ---------------------------------------------------------------------

BOOL CSnake::SetSelectedPoint(const CRealPoint& pt) {
  if (!IsInWindow(pt)) return FALSE;
  // An empty shape takes the point as its first one, and AddPoint selects it.
  if (m_nCount == 0) {
    AddPoint(pt);
    return TRUE;
  }
  const int i = SelectedIndex();
  if (i < 0) return FALSE;
  m_pRealPoints[static_cast<size_t>(i)] = pt;
  m_pDevicePoints[static_cast<size_t>(i)] = RealToDevice(pt);
  UpdateBounds();
  return TRUE;
}

// Changes one coordinate of the selected point and leaves the other exactly as it was, in both
// arrays.
BOOL CSnake::SetSelectedCoordinate(double v, bool bX) {
  // The other coordinate at the window start: only this one is tested.
  const CRealPoint test = bX ? CRealPoint(v, m_ptStart.y) : CRealPoint(m_ptStart.x, v);
  if (!IsInWindow(test)) return FALSE;
  if (m_nCount == 0) {
    // In an empty shape the new point takes its other coordinate from the window start: x 0.4 with
    // a start y of 0 gives (0.4, 0).
    AddPoint(test);
    return TRUE;
  }
  const int i = SelectedIndex();
  if (i < 0) return FALSE;
  const CPoint d = RealToDevice(test);
  CRealPoint& r = m_pRealPoints[static_cast<size_t>(i)];
  CPoint& p = m_pDevicePoints[static_cast<size_t>(i)];
  (bX ? r.x : r.y) = v;
  (bX ? p.x : p.y) = bX ? d.x : d.y;
  UpdateBounds();
  return TRUE;
}

BOOL CSnake::SetSelectedPointX(double x) { return SetSelectedCoordinate(x, true); }
BOOL CSnake::SetSelectedPointY(double y) { return SetSelectedCoordinate(y, false); }

BOOL CSnake::SetEdgeValue(UINT, double) { return FALSE; }

BOOL CSnake::RemoveSelectedPoint() {
  if (m_nKind != SNAKE_FREE_POLYGON || m_nCount <= 0) return FALSE;
  const int iSel = SelectedIndex();
  if (iSel < 0) return FALSE;
  if (m_nCount == 1) {
    FreePoints();
    return TRUE;
  }
  const int nCapacity = m_nCount == m_nCapacity - 9 ? m_nCapacity - CAPACITY_STEP : m_nCapacity;
  std::unique_ptr<CPoint[]> pDevice;
  std::unique_ptr<CRealPoint[]> pReal;
  // The remaining points go into new arrays first, so a failed allocation leaves the shape
  // complete.
  try {
    pDevice.reset(new CPoint[static_cast<size_t>(nCapacity)]);
    pReal.reset(new CRealPoint[static_cast<size_t>(nCapacity)]);
  } catch (const std::bad_alloc&) {
    TellUser(m_pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return FALSE;
  }
  std::copy_n(m_pDevicePoints.get(), iSel, pDevice.get());
  std::copy_n(m_pRealPoints.get(), iSel, pReal.get());
  int nSkip = 1;
  // No two consecutive points may coincide: a follower on its predecessor's position goes too.
  if (iSel + 1 < m_nCount && iSel > 0) {
    const CPoint& before = m_pDevicePoints[static_cast<size_t>(iSel - 1)];
    const CPoint& after = m_pDevicePoints[static_cast<size_t>(iSel + 1)];
    // Removing B from A (1, 1), B (5, 5), C (1, 1) would leave A and C on one pixel, so C goes as
    // well. The count then drops by 2, which callers must allow for.
    if (before.x == after.x && before.y == after.y) nSkip = 2;
  }
  const int nRest = m_nCount - iSel - nSkip;
  std::copy_n(m_pDevicePoints.get() + iSel + nSkip, nRest, pDevice.get() + iSel);
  std::copy_n(m_pRealPoints.get() + iSel + nSkip, nRest, pReal.get() + iSel);
  m_pDevicePoints = std::move(pDevice);
  m_pRealPoints = std::move(pReal);
  m_nCapacity = nCapacity;
  m_nCount -= nSkip;
  // The number stays, so the selection passes to the following point: after removing 3 of 5,
  // number 3 is the former 4. After removing 5 of 5 it falls back to 4.
  if (m_nCount < m_nSelectedPoint) m_nSelectedPoint = m_nCount;
  UpdateBounds();
  return TRUE;
}

void CSnake::ReversePoints() {
  if (m_nCount <= 0) return;
  std::unique_ptr<CPoint[]> pDevice;
  std::unique_ptr<CRealPoint[]> pReal;
  try {
    pDevice.reset(new CPoint[static_cast<size_t>(m_nCapacity)]);
    pReal.reset(new CRealPoint[static_cast<size_t>(m_nCapacity)]);
  } catch (const std::bad_alloc&) {
    TellUser(m_pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    return;
  }
  std::reverse_copy(m_pDevicePoints.get(), m_pDevicePoints.get() + m_nCount, pDevice.get());
  std::reverse_copy(m_pRealPoints.get(), m_pRealPoints.get() + m_nCount, pReal.get());
  m_pDevicePoints = std::move(pDevice);
  m_pRealPoints = std::move(pReal);
  // The selection stays on the same point: number 2 of 5 becomes 4. A selection of -1 becomes 7,
  // which still selects nothing. The bounds need no update, since the points cover the same area.
  m_nSelectedPoint = m_nCount - m_nSelectedPoint + 1;
}

// ---- window -----------------------------------------------------------------------------------------

namespace {
// The whole window has to lie within the image: zoom 4 allows starts up to 0.75, zoom 1 only 0. A
// NaN start fails the comparisons. The zooms are tested first, so that 0 is not divided by.
bool IsWindowStart(const CRealPoint& s, int nZoomX, int nZoomY) {
  return nZoomX > 0 && nZoomY > 0 && s.x >= 0 && s.x <= 1.0 - 1.0 / nZoomX && s.y >= 0 && s.y <= 1.0 - 1.0 / nZoomY;
}
}  // namespace

// Sets start and zoom together, since each is checked against the other. A window that does not
// fit is refused without notice.
void CSnake::SetZoomWindow(CRealPoint ptStart, int nZoomX, int nZoomY) {
  if (!IsWindowStart(ptStart, nZoomX, nZoomY)) return;
  m_ptStart = ptStart;
  m_nZoomX = nZoomX;
  m_nZoomY = nZoomY;
  // Example: in limits 0 to 100, pixel 50 means 0.5 at zoom 1 and 0.25 at zoom 2 from start 0.
  UpdateRealPoints();
}

void CSnake::SetWindowStart(const CRealPoint& ptStart) {
  if (!IsWindowStart(ptStart, m_nZoomX, m_nZoomY)) return;
  m_ptStart = ptStart;
  UpdateRealPoints();
}

void CSnake::SetZoomDivisions(int nZoomX, int nZoomY) {
  // The present start must suit the new zoom: going from zoom 4 at start 0.75 to zoom 1 needs the
  // start moved to 0 first, or a single call to SetZoomWindow.
  if (!IsWindowStart(m_ptStart, nZoomX, nZoomY)) return;
  m_nZoomX = nZoomX;
  m_nZoomY = nZoomY;
  UpdateRealPoints();
}

RECT CSnake::GetBoundingRect(BOOL bDeflated) const {
  RECT r = m_rcBounds;
  // Takes off the margin that UpdateBounds added, leaving the rectangle through the outermost
  // points.
  if (bDeflated) InflateRect(&r, -4, -4);
  return r;
}

// ---- masks ------------------------------------------------------------------------------------------

BOOL CSnake::ScanMasks(const CMask* pMask, const CMask* pShapeMask, BYTE shapeValue, BYTE mark, int x0, int x1,
                       int y0, int y1) {
  // One cell index serves both masks below, so their sizes must match.
  if (!pMask || !pShapeMask || pMask->GetNx() != pShapeMask->GetNx() || pMask->GetNy() != pShapeMask->GetNy())
    return FALSE;
  // The ranges include both ends. Once clipped to the mask, a range wholly outside it is empty and
  // the result is FALSE.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, pMask->GetNx() - 1);
  y1 = std::min(y1, pMask->GetNy() - 1);
  const BYTE* m = pMask->GetCells();
  const BYTE* s = pShapeMask->GetCells();
  for (int i = y0; i <= y1; ++i)
    for (int j = x0; j <= x1; ++j) {
      const INT_PTR k = pMask->CellIndex(j, i);
      if (s[k] == shapeValue && m[k] == mark) return TRUE;
    }
  return FALSE;
}

BOOL CSnake::HasMarkAnywhere(const CMask* pMask, const CMask* pShapeMask, BYTE shapeValue, BYTE mark) {
  return pMask && ScanMasks(pMask, pShapeMask, shapeValue, mark, 0, pMask->GetNx() - 1, 0, pMask->GetNy() - 1);
}

BOOL CSnake::HasMarkOutsideInLimits(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  UpdateBounds();
  // The owners that ask give limits of the mask's size: the limits' pixels are cells.
  const RECT& L = m_rcLimits;
  // The right and bottom limits are exclusive while ScanMasks includes its ends: limits 0 to 100
  // cover cells 0 to 99.
  return ScanMasks(pMask, pShapeMask, MASK_NOT_MEASURED, mark, L.left, L.right - 1, L.top, L.bottom - 1);
}

// Two points or fewer enclose no area, so the masks are not even looked at.
BOOL CSnake::HasMarkInside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  return GetDefiningPointCount() > 2 && HasMarkAnywhere(pMask, pShapeMask, MASK_MEASURED, mark);
}

BOOL CSnake::HasMarkOutside(const CMask* pMask, const CMask* pShapeMask, BYTE mark) {
  if (GetDefiningPointCount() <= 2 || !pMask) return FALSE;
  UpdateBounds();
  const int nx = pMask->GetNx(), ny = pMask->GetNy();
  // The bounds go through DeviceToReal so that zoom and start are accounted for; only then are
  // they scaled to cells. A fraction of 0.25 on a mask 200 wide gives cell 50.
  const CRealPoint a = DeviceToReal(CPoint(m_rcBounds.left, m_rcBounds.top));
  const CRealPoint b = DeviceToReal(CPoint(m_rcBounds.right, m_rcBounds.bottom));
  const int x0 = std::clamp<LONG>(RoundToLong(a.x * nx), 0, nx), x1 = std::clamp<LONG>(RoundToLong(b.x * nx), 0, nx);
  const int y0 = std::clamp<LONG>(RoundToLong(a.y * ny), 0, ny), y1 = std::clamp<LONG>(RoundToLong(b.y * ny), 0, ny);
  return ScanMasks(pMask, pShapeMask, MASK_NOT_MEASURED, mark, x0, x1, y0, y1);
}

// ---- line crossings ---------------------------------------------------------------------------------

TSegmentIntersectionWithSnake CSnake::IntersectLine(CRealPoint a, CRealPoint b) {
  // Collects where the endless line through a and b meets the edges, the closing one included. A
  // corner hit can be recorded by two edges, which does not matter because only the smallest and
  // largest positions are used.
  std::vector<CRealPoint> hits;
  for (int i = 0; i < m_nCount; ++i) {
    const CRealPoint& p = m_pRealPoints[static_cast<size_t>(i)];
    const CRealPoint& q = m_pRealPoints[static_cast<size_t>(i + 1 < m_nCount ? i + 1 : 0)];
    CRealPoint x;
    if (snake_geometry::IntersectLines(a, b, p, q, x) && snake_geometry::IsPointOnSegment(x, p, q)) hits.push_back(x);
  }
  return snake_geometry::CrossingFromPoints(a, b, hits.data(), static_cast<int>(hits.size()));
}

namespace snake_geometry {

// Treats both pairs as endless lines, so callers test the segment themselves. For (0, 0)-(2, 0)
// and (1, -1)-(1, 1), den is 4 and t is 0.5, giving (1, 0).
int IntersectLines(const CRealPoint& a, const CRealPoint& b, const CRealPoint& c, const CRealPoint& d,
                   CRealPoint& out) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - c.x, vy = d.y - c.y;
  const double den = ux * vy - uy * vx;
  // Parallel lines, coinciding ones included, give no point, and out keeps its old value.
  if (den == 0 || !std::isfinite(den)) return 0;
  const double t = ((c.x - a.x) * vy - (c.y - a.y) * vx) / den;
  out = CRealPoint(a.x + t * ux, a.y + t * uy);
  return 1;
}

// Tests the box around the segment only, so the point must already be known to lie on its line.
// The tolerance matters for level and upright edges, whose box has no thickness and would miss a
// point that is off by rounding.
BOOL IsPointOnSegment(const CRealPoint& p, const CRealPoint& a, const CRealPoint& b) {
  constexpr double kTolerance = 1e-9;
  return p.x >= std::min(a.x, b.x) - kTolerance && p.x <= std::max(a.x, b.x) + kTolerance &&
         p.y >= std::min(a.y, b.y) - kTolerance && p.y <= std::max(a.y, b.y) + kTolerance;
}

void GetSegmentParameterRange(const CRealPoint& a, const CRealPoint& b, const CRealPoint* pPoints, int n, double& t0,
                              double& t1) {
  t0 = t1 = 0;
  const double ux = b.x - a.x, uy = b.y - a.y;
  const double len = std::hypot(ux, uy);
  if (n <= 0 || len == 0) return;
  for (int i = 0; i < n; ++i) {
    const double dx = pPoints[i].x - a.x, dy = pPoints[i].y - a.y;
    // Position along a to b, 0 at a and 1 at b. It is measured as a distance, which fits points on
    // the line; points behind a count as 0. For a (0, 0) and b (4, 0), the points (1, 0) and (6,
    // 0) give 0.25 and, after the clamp, 1.
    double t = dx * ux + dy * uy < 0 ? 0.0 : std::hypot(dx, dy) / len;
    t = std::clamp(t, 0.0, 1.0);
    // The first point sets both ends, as the initial 0 would otherwise hold t0 down.
    if (i == 0) t0 = t1 = t;
    t0 = std::min(t0, t);
    t1 = std::max(t1, t);
  }
}

// Returns the number of points where the endless line meets the ellipse, p1 being the one nearer
// the start of the direction a to b. With 0 both outputs stay untouched; with 1 they are equal.
int IntersectLineWithEllipse(const CRealPoint& c, double rx, double ry, const CRealPoint& a, const CRealPoint& b,
                             CRealPoint& p1, CRealPoint& p2) {
  if (!(rx > 0) || !(ry > 0)) return 0;
  // In coordinates where the ellipse is the circle of radius rx.
  const double k = rx / ry;
  const double ax = a.x - c.x, ay = (a.y - c.y) * k;
  const double dx = b.x - a.x, dy = (b.y - a.y) * k;
  const double qa = dx * dx + dy * dy;
  if (qa == 0) return 0;
  const double qb = 2 * (ax * dx + ay * dy), qc = ax * ax + ay * ay - rx * rx;
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return 0;
  const double r = std::sqrt(disc);
  // Scaling y does not change the position along the line, so these values apply to the original
  // points. For radii 2 and 1 around (0, 0) and a line from (-4, 0) to (4, 0), they are 0.25 and
  // 0.75, hence x -2 and 2.
  const double ta = (-qb - r) / (2 * qa), tb = (-qb + r) / (2 * qa);
  p1 = CRealPoint(a.x + ta * (b.x - a.x), a.y + ta * (b.y - a.y));
  p2 = CRealPoint(a.x + tb * (b.x - a.x), a.y + tb * (b.y - a.y));
  return disc == 0 ? 1 : 2;
}

TSegmentIntersectionWithSnake CrossingFromPoints(const CRealPoint& a, const CRealPoint& b, const CRealPoint* pPoints,
                                                 int n) {
  TSegmentIntersectionWithSnake r;
  double t0 = 0, t1 = 0;
  GetSegmentParameterRange(a, b, pPoints, n, t0, t1);
  // A crossing needs some length: a line that touches a single corner, or whose hits all lie
  // beyond the same end, gives equal positions and FALSE. Hits at 0.2 and 0.7 give TRUE with that
  // range.
  r.bIntersects = n > 0 && !IsNearlyEqual(t0, t1);
  r.dStart = std::min(t0, t1);
  r.dEnd = std::max(t0, t1);
  return r;
}

}  // namespace snake_geometry
