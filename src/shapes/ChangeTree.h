// The motifs of a profile found through the tree of its extrema: every maximum splits its span at
// its position into a left and a right part, every minimum is a leaf motif bounded by the maxima
// around it; small motifs are pruned by depth and width.
#pragma once

#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "Motifs.h"
#include "Object.h"

enum { CRITICAL_MAXIMUM = 1, CRITICAL_MINIMUM = 2, CRITICAL_PARENT = 3 };

class CCriticalPoint : public CObject {
 public:
  CCriticalPoint(int x, int nHeight, int nRightBound, int nType)
      : m_nX(x), m_nHeight(nHeight), m_nRightBound(nRightBound), m_nType(nType) {}
  ~CCriticalPoint() override = default;
  void Serialize(CArchive&) override {}

  int m_nX;
  int m_nHeight;  // sample minus the profile's lowest sample
  int m_nDepth = 0;
  LONGLONG m_nArea = 0;
  int m_nLeftBound = 0;
  int m_nRightBound;
  int m_nType;
  // Not owned: every point belongs to the tree that created it.
  CCriticalPoint* m_pLeft = nullptr;
  CCriticalPoint* m_pRight = nullptr;
};

class CChangeTree : public CObject {
 public:
  CChangeTree() = default;
  CChangeTree(const CChangeTree&) = delete;
  CChangeTree& operator=(const CChangeTree&) = delete;
  ~CChangeTree() override = default;
  void Serialize(CArchive&) override {}

  // Finds the extrema and builds the tree (replacing a previous one). No root without an interior
  // extremum.
  void Build(const CKXMatrix16* pProfile);
  // Prunes the subtree: motifs shallower than dDepth (or of smaller area with bUseArea) or
  // narrower than nMinWidth, within combined spans up to nMaxWidth samples.
  void Prune(CCriticalPoint* pNode, double dDepth, int nMaxWidth, int nMinWidth, const CKXMatrix16* pProfile,
             BOOL bUseArea);
  void ComputeStatistics(CCriticalPoint* pNode, const CKXMatrix16* pProfile);
  void MarkMotifs(CCriticalPoint* pNode, const CKXMatrix16* pProfile, CMotifs& motifs) const;
  void FlattenMotifs(CCriticalPoint* pNode, CKXMatrix16* pProfile) const;

  CCriticalPoint* GetRoot() const { return m_pRoot; }

  int m_nMotifCount = 0;
  double m_dMeanWidth = 0;
  double m_dMeanDepth = 0;
  double m_dMaxDepth = 0;

 private:
  std::vector<std::unique_ptr<CCriticalPoint>> m_points;  // the owner of every point
  CCriticalPoint* m_pRoot = nullptr;
};
