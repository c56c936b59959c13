// Scattered (x, y, z) points in physical units, as text tables and instruments with irregular
// positions deliver them, and their conversion into a regular studiable: a profile by sorting the
// points along X and interpolating linearly, or a surface by inverse-distance weighting onto a grid.
#pragma once

#include <memory>

#include "CString.h"
#include "KXMatrix16.h"
#include "Object.h"
#include "ProxyBarGraph.h"
#include "WinTypes.h"

class CComputationContext;

struct TPointXYZ {
  double x;
  double y;
  double z;
};

// A growable array of points; the readers fill it directly through its three members.
class TPointXYZList {
 public:
  TPointXYZList() = default;
  // n points (zeros), capacity n and count n: callers usually SetCount(0) before adding.
  explicit TPointXYZList(int nCapacity);
  TPointXYZList(const TPointXYZList&) = delete;
  TPointXYZList& operator=(const TPointXYZList&) = delete;
  virtual ~TPointXYZList() = default;

  // A full array grows to 64 points the first time, then doubles. Throws std::bad_alloc.
  void Add(double x, double y, double z);
  // Beyond the capacity the array grows to the count plus the count modulo 64 (points kept, new
  // ones zero). A negative count counts as 0. Throws std::bad_alloc.
  void SetCount(int nCount);
  int GetCount() const { return m_nCount; }
  TPointXYZ& operator[](int i) { return m_pPoints[i]; }
  const TPointXYZ& operator[](int i) const { return m_pPoints[i]; }

  std::unique_ptr<TPointXYZ[]> m_pPoints;
  int m_nCapacity = 0;
  int m_nCount = 0;

 private:
  void Reallocate(int nCapacity);
};

// Orders for the C run time's quick sort over point records: the sign of first minus second on X
// (on Y); 1 also when either coordinate is not a number.
int ComparePointsByX(const void* pFirst, const void* pSecond);
int ComparePointsByY(const void* pFirst, const void* pSecond);

class CCloud : public CObject, public TPointXYZList {
 public:
  CCloud() = default;
  explicit CCloud(int nCapacity) : TPointXYZList(nCapacity) {}

  // The six bounds from the points; all 0 without points. A coordinate that is not a number moves
  // no bound (unless it is the first point's).
  void ComputeBounds();
  // Grid coordinates in place: X over 0..nx-1, Y over 0..ny-1, Z over 0..nz. An axis with an empty
  // range keeps the factor 1. The bounds stay those before the mapping.
  void Normalize(int nx, int ny, int nz);
  void Normalise(int nx, int ny, int nz) { Normalize(nx, ny, nz); }
  // Stable sorts in place, by ascending X or Y.
  void SortByX();
  void SortByY();
  // Grid size whose nx * ny is close to the point count, from the mean spacing of distinct X and Y
  // positions (values closer than the tolerance count as one). (0, 0) for an empty cloud. Sorts.
  void EstimateGridSize(double dTolerance, int& nx, int& ny);
  // On a cloud sorted by X: the height at x, linearly interpolated, the first or last point's beyond
  // the ends. The cursor only moves forwards; start it at 0.
  double InterpolateZAtX(double x, int& nCursor) const;

  // A new profile of nx points from the points sorted by X (sorts the cloud), Z step the Z range
  // over nz; null unless nx > 3, nz > 3 and more than 3 points, for an empty X range, on a cancel
  // or when memory runs out. Samples hold the absolute heights; when those would not fit in 32 bits
  // they are counted from the lowest height, which goes into the Z offset.
  CKXMatrix16* MakeProfile(int nx, int nz, const CProxyBarGraph& progress, BOOL bCompact, const CString& strXUnit,
                           const CString& strZUnit, const CComputationContext& context);
  // A new surface of nx by ny points (both 0: 2 * sqrt(count) each) by inverse-distance weighting
  // of every point onto the nodes within window / 2 of its nearest node; nodes that receive nothing
  // are non-measured (mask 22, sample 0). Samples count nz levels over the Z range. Normalises the
  // cloud. Null for nx < 2, ny < 1, nz < 1, an empty X range (or Y range with ny > 1), a cancel or
  // exhausted memory.
  CKXMatrix16* MakeSurface(int nx, int ny, int nz, int nWindow, const CProxyBarGraph& progress, BOOL bCompact,
                           const CString& strXUnit, const CString& strYUnit, const CString& strZUnit,
                           const CComputationContext& context);

  double m_dXMin = 0, m_dXMax = 0;
  double m_dYMin = 0, m_dYMax = 0;
  double m_dZMin = 0, m_dZMax = 0;
};
