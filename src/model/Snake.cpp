#include "Snake.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>

#include "Archive.h"
#include "Exceptions.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "Utilities.h"
#include "resource.h"

using namespace model_archive;

IMPLEMENT_SERIAL(CSnake, CObject, VERSIONABLE_SCHEMA | 3)

namespace {

int RoundUpToStep(int n) {
  return (n + CSnake::CAPACITY_STEP - 1) / CSnake::CAPACITY_STEP * CSnake::CAPACITY_STEP;
}

// Device coordinates stay within this bound, so that bounds inflated around them and differences
// of two of them never overflow an int.
constexpr LONG kDeviceLimit = 1L << 28;
// Zooms beyond this are no view's: an archive that holds one is damaged.
constexpr LONG kMaxZoom = 1L << 20;

LONG DeviceCoordinate(double d) {
  if (std::isnan(d)) return 0;
  return static_cast<LONG>(std::clamp(d, -double(kDeviceLimit), double(kDeviceLimit)));
}

bool IsDeviceCoordinate(LONG v) { return v >= -kDeviceLimit && v <= kDeviceLimit; }

// What an archive may hold of a shape: finite points, a window start and limits within device range,
// zooms of a view.
bool IsShapeGeometry(const CRealPoint* pPoints, LONG nCount, const RECT& rcLimits, LONG nZoomX, LONG nZoomY,
                     const CRealPoint& ptStart) {
  for (LONG i = 0; i < nCount; ++i) {
    if (!std::isfinite(pPoints[i].x) || !std::isfinite(pPoints[i].y)) return false;
  }
  return std::isfinite(ptStart.x) && std::isfinite(ptStart.y) && IsDeviceCoordinate(rcLimits.left) &&
         IsDeviceCoordinate(rcLimits.top) && IsDeviceCoordinate(rcLimits.right) &&
         IsDeviceCoordinate(rcLimits.bottom) && nZoomX >= 1 && nZoomX <= kMaxZoom && nZoomY >= 1 &&
         nZoomY <= kMaxZoom;
}

}  // namespace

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
}

CSnake* CSnake::Clone() const { return new CSnake(*this); }

// ---- points ---------------------------------------------------------------------------------------

void CSnake::Reallocate(int nCapacity, int nCopy) {
  std::unique_ptr<CPoint[]> pDevice;
  std::unique_ptr<CRealPoint[]> pReal;
  if (nCapacity > 0) {
    pDevice.reset(new CPoint[static_cast<size_t>(nCapacity)]);
    pReal.reset(new CRealPoint[static_cast<size_t>(nCapacity)]);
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

void CSnake::FreePoints() {
  m_pDevicePoints.reset();
  m_pRealPoints.reset();
  m_nCount = 0;
  m_nCapacity = 0;
  m_nGrabbedPoint = 0;
}

void CSnake::AddPoints(const CRealPoint* pPoints, int n) {
  for (int i = 0; i < n; ++i) AddPoint(pPoints[i]);
}

void CSnake::AddPoint(const CRealPoint& pt) {
  if (m_nCount == m_nCapacity) {
    try {
      Reallocate(m_nCapacity + CAPACITY_STEP, m_nCount);
    } catch (const std::bad_alloc&) {
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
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
  m_nSelectedPoint = m_nCount;
  UpdateBounds();
}

void CSnake::AddDevicePoint(CPoint pt) {
  if (m_nCount == m_nCapacity) {
    try {
      Reallocate(m_nCapacity + CAPACITY_STEP, m_nCount);
    } catch (const std::bad_alloc&) {
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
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

void CSnake::ClearPoints() {
  if (m_nKind != SNAKE_FREE_POLYGON) return;
  FreePoints();
}

CRealPoint CSnake::GetRealPoint(int i) const {
  if (i < 1 || i > m_nCount) return CRealPoint();
  return m_pRealPoints[static_cast<size_t>(i - 1)];
}

void CSnake::GetDefiningPoints(CRealPointArray& points) const {
  const int n = GetDefiningPointCount();
  points.SetSize(n);
  if (n > 0) CopyDefiningPoints(points.GetData());
}

void CSnake::CopyDefiningPoints(CRealPoint* pBuffer) const {
  if (pBuffer && m_nCount > 0) std::copy_n(m_pRealPoints.get(), m_nCount, pBuffer);
}

int CSnake::SetDefiningPointsFromArray(const CRealPointArray& points) {
  const int n = GetDefiningPointCount();
  if (points.GetSize() == n && n > 0) SetDefiningPoints(points.GetData());
  return n;
}

void CSnake::SetDefiningPoints(const CRealPoint* pPoints) {
  if (pPoints && m_nCount > 0) std::copy_n(pPoints, m_nCount, m_pRealPoints.get());
}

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
  const double dx = double(r.left) + RoundToLong((pt.x - m_ptStart.x) * m_nZoomX * (double(r.right) - r.left));
  const double dy = double(r.top) + RoundToLong((pt.y - m_ptStart.y) * m_nZoomY * (double(r.bottom) - r.top));
  return CPoint(DeviceCoordinate(dx), DeviceCoordinate(dy));
}

CRealPoint CSnake::DeviceToReal(CPoint pt) const {
  RECT r = m_rcLimits;
  if (m_bInnerMargin) InflateRect(&r, -3, -3);
  return CRealPoint(static_cast<double>(pt.x - r.left) / (r.right - r.left) / m_nZoomX + m_ptStart.x,
                    static_cast<double>(pt.y - r.top) / (r.bottom - r.top) / m_nZoomY + m_ptStart.y);
}

BOOL CSnake::IsInWindow(const CRealPoint& pt) const {
  if (pt.x < m_ptStart.x || pt.x > m_ptStart.x + 1.0 / m_nZoomX) return FALSE;
  // The marks by which fixed-height shapes span the whole height pass whatever the window.
  if (pt.y == -0.000001 || pt.y == 1.000001) return TRUE;
  return pt.y >= m_ptStart.y && pt.y <= m_ptStart.y + 1.0 / m_nZoomY;
}

void CSnake::UpdateDevicePoints() {
  for (int i = 0; i < m_nCount; ++i) m_pDevicePoints[static_cast<size_t>(i)] = RealToDevice(m_pRealPoints[static_cast<size_t>(i)]);
}

void CSnake::UpdateRealPoints() {
  for (int i = 0; i < m_nCount; ++i) m_pRealPoints[static_cast<size_t>(i)] = DeviceToReal(m_pDevicePoints[static_cast<size_t>(i)]);
}

void CSnake::SetLimits(const RECT& rcLimits) {
  m_rcLimits = rcLimits;
  UpdateDevicePoints();
  UpdateBounds();
}

void CSnake::ScalePoints(double sx, double sy) {
  for (int i = 0; i < m_nCount; ++i) {
    CRealPoint& p = m_pRealPoints[static_cast<size_t>(i)];
    p.x = std::clamp(p.x * sx, 0.0, 1.0);
    p.y = std::clamp(p.y * sy, 0.0, 1.0);
  }
  UpdateDevicePoints();
  UpdateBounds();
}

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
  InflateRect(&r, 4, 4);
  if (EqualRect(&r, &m_rcBounds)) return FALSE;
  m_rcBounds = r;
  return TRUE;
}

// ---- archive --------------------------------------------------------------------------------------

void CSnake::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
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
  if (nSchema == static_cast<UINT>(-1)) nSchema = 1;

  LONG nCount = 0;
  ar >> nCount;
  if (nCount < 0 || nCount > std::numeric_limits<int>::max() - CAPACITY_STEP)
    AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  RequireRemaining(ar, static_cast<ULONGLONG>(nCount) * 16, CArchiveException::endOfFile);

  const int nCapacity = RoundUpToStep(nCount);
  std::unique_ptr<CRealPoint[]> pReal;
  std::unique_ptr<CPoint[]> pDevice;
  if (nCapacity > 0) {
    pReal.reset(new CRealPoint[static_cast<size_t>(nCapacity)]);
    pDevice.reset(new CPoint[static_cast<size_t>(nCapacity)]);
  }
  for (LONG i = 0; i < nCount; ++i) ar >> pReal[static_cast<size_t>(i)].x >> pReal[static_cast<size_t>(i)].y;

  RECT rcLimits;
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
  m_nSelectedPoint = nSelected;
  m_nZoomX = nZoomX;
  m_nZoomY = nZoomY;
  m_ptStart = ptStart;
  m_bInnerMargin = bInnerMargin;
  m_bMarkHandles = bMarkHandles;
  m_bClosed = bClosed;
  UpdateDevicePoints();
  UpdateBounds();
}
