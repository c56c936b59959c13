// The raw watershed of a height field: the points are flooded level by level from the lowest height
// up, every regional minimum seeds a dale (a pit), and where two dales meet the first (lowest) meeting
// point is recorded as their saddle, in the lists of both.
#pragma once

#include <memory>
#include <vector>

#include "Geometry.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "Object.h"
#include "ProxyBarGraph.h"

// A saddle towards the dale of pit m_nPit, at point (x, y) and height m_nHeight (Z steps).
struct CSaddle {
  int x = 0;
  int y = 0;
  int m_nHeight = 0;
  int m_nPit = 0;
};

// Saddles of one dale, ascending by height, one per neighbouring dale.
class CSaddleList {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_saddles.size()); }
  BOOL IsEmpty() const { return m_saddles.empty(); }
  CSaddle& operator[](INT_PTR i) { return m_saddles[static_cast<size_t>(i)]; }
  const CSaddle& operator[](INT_PTR i) const { return m_saddles[static_cast<size_t>(i)]; }
  void Add(const CSaddle& s) { m_saddles.push_back(s); }
  void InsertAt(INT_PTR i, const CSaddle& s) { m_saddles.insert(m_saddles.begin() + i, s); }
  void RemoveAt(INT_PTR i) { m_saddles.erase(m_saddles.begin() + i); }
  void RemoveAll() { m_saddles.clear(); }
  void Copy(const CSaddleList& other) { m_saddles = other.m_saddles; }
  // Index of the saddle towards nPit, or -1: a binary search by height that stops at an entry
  // leading to the pit and scans its current range when it meets an entry of the given height.
  INT_PTR FindSaddle(int nPit, int nHeight) const;
  // Index of the first saddle towards nPit, or -1.
  INT_PTR FindFirstTowards(int nPit) const;

 private:
  std::vector<CSaddle> m_saddles;
};

class CPit : public CPoint {
 public:
  CPit() = default;
  virtual ~CPit() = default;

  // Called for every flooded point: kept inline.
  void AddPoint(int z, int nIndex, int x, int y);

  CSaddleList m_saddles;
  int m_nXMin = 0, m_nYMin = 0, m_nXMax = 0, m_nYMax = 0;
  int m_nHeight = 0;      // depth to the lowest saddle (or to the water level while it has none)
  int m_nLevel = 0;       // current water level
  int m_nPitHeight = 0;
  int m_nCount = 0;       // points of the dale; 0 when it was deleted or absorbed
  LONGLONG m_nVolume = 0;  // Z steps x points up to the first saddle
  int m_nIndex = -1;
  BOOL m_bInterior = TRUE;
};

inline void CPit::AddPoint(int z, int nIndex, int px, int py) {
  const bool bNoSaddle = m_saddles.IsEmpty();
  if (z > m_nLevel) {
    if (bNoSaddle) m_nVolume += static_cast<LONGLONG>(z - m_nLevel) * m_nCount;
    m_nLevel = z;
  }
  if (m_nCount == 0) {
    m_nXMin = m_nXMax = px;
    m_nYMin = m_nYMax = py;
  } else {
    if (px < m_nXMin)
      m_nXMin = px;
    else if (px > m_nXMax)
      m_nXMax = px;
    if (py < m_nYMin)
      m_nYMin = py;
    else if (py > m_nYMax)
      m_nYMax = py;
  }
  ++m_nCount;
  if (bNoSaddle) {
    ++m_nVolume;
    m_nHeight = z - m_nPitHeight;
  }
  if (m_nIndex == -1) m_nIndex = nIndex;
}

class CDaleTree : public CObject {
 public:
  CDaleTree() = default;
  CDaleTree(const CDaleTree& other) : CDaleTree(other, TRUE) {}
  // Without bLabels the labels are allocated but left unset, for a caller that writes them all.
  CDaleTree(const CDaleTree& other, BOOL bLabels);
  CDaleTree& operator=(const CDaleTree&) = delete;
  ~CDaleTree() override = default;

  // Floods the heights (points measured in their mask, up to the fraction dRatio of the Z range).
  // 1, or 0 on cancel or when the heights cannot be flooded (no pits are left then).
  int Build(const CKXMatrix16& heights, const CProxyBarGraph& progress, double dRatio);
  // The same, for a caller that already knows the lowest and highest measured height.
  int Build(const CKXMatrix16& heights, const CProxyBarGraph& progress, double dRatio, LONG zmin, LONG zmax);

  // The receiver takes the points, box, volume and saddles of the absorbed pit (indices nReceiver
  // and nAbsorbed); each pair of dales keeps its lowest saddle.
  void MergePits(int nReceiver, int nAbsorbed);
  // Deletes a pit: its saddles leave both lists, the neighbours' heights follow their lowest saddle.
  void DeletePit(int nPit);

  int GetPitCount() const { return static_cast<int>(m_pits.size()); }
  CPit& GetPit(int i) { return m_pits[static_cast<size_t>(i)]; }
  const CPit& GetPit(int i) const { return m_pits[static_cast<size_t>(i)]; }
  // Per point: 0 unvisited, -1 reached but unassigned, n >= 1 dale of pit n-1.
  CKXMatrix16* GetLabels() const { return m_pLabels.get(); }
  // Per point: MASK_NOT_MEASURED inside a dale, MASK_MEASURED on a saddle or the flooded outline.
  CMask* GetBoundary() const { return m_pBoundary.get(); }
  int GetNx() const { return m_nx; }
  int GetNy() const { return m_ny; }

  int m_nMotifCount = 0;

 private:
  std::vector<CPit> m_pits;
  std::unique_ptr<CKXMatrix16> m_pLabels;
  std::unique_ptr<CMask> m_pBoundary;
  int m_nx = 0;
  int m_ny = 0;
};

// Neighbour offsets in the fixed scan order every neighbour walk of the watershed uses.
extern const int DALE_NEIGHBOUR_DX[8];
extern const int DALE_NEIGHBOUR_DY[8];
