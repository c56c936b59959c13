/*
 * Turns the local extrema of a sampled profile into a binary tree whose minimum nodes are the
 * motifs. Build creates the points with their bounds, and Prune merges small leaves by overwriting
 * the parent node in place. ComputeStatistics belongs after Prune, because it carries the widened
 * outer bounds down to the leaves and locates their valleys again. MarkMotifs and FlattenMotifs
 * then read the leaves from left to right. Positions and bounds are sample indexes, so each step
 * needs the profile that Build was given.
 */
#include "ChangeTree.h"

#include <algorithm>
#include <utility>

// Walks are iterative: a profile of many nested extrema would otherwise exhaust the stack.

namespace {

// Minima from left to right (a maximum's left subtree before its right one).
template <class F>
void ForEachMinimumInOrder(CCriticalPoint* pRoot, F f) {
  std::vector<CCriticalPoint*> stack;
  if (pRoot) stack.push_back(pRoot);
  while (!stack.empty()) {
    CCriticalPoint* p = stack.back();
    stack.pop_back();
    if (p->m_nType == CRITICAL_MINIMUM) {
      f(*p);
      continue;
    }
    // The stack is last in, first out: pushing the right child first lets the whole left subtree
    // come out before it.
    if (p->m_pRight) stack.push_back(p->m_pRight);
    if (p->m_pLeft) stack.push_back(p->m_pLeft);
  }
}

LONG ProfileMin(const CKXMatrix16* p) {
  LONG lo = 0, hi = 0;
  p->GetMinMax(lo, hi);
  return lo;
}

}  // namespace

// Sorts the extrema by height and gives each maximum the highest extremum on either side within
// its bounds. For the samples 3 9 2 6 1 7 0 the root is 9 at index 1; its right child is 7 at
// index 5, whose left child is 6 at index 3, which gets the minima 2 and 1 as leaves with bounds
// 1..3 and 3..5. Points of an earlier build are destroyed first, so pointers to them must not be
// kept.
void CChangeTree::Build(const CKXMatrix16* pProfile) {
  m_points.clear();
  m_pRoot = nullptr;
  m_nMotifCount = 0;
  if (!pProfile || pProfile->m_nx < 3) return;
  const int n = pProfile->m_nx;
  const LONG* z = pProfile->GetSamples();
  LONG zmin = z[0];
  for (int i = 1; i < n; ++i) zmin = std::min(zmin, z[i]);
  // Levels by height, each in creation order.
  std::vector<std::pair<int, CCriticalPoint*>> byHeight;
  auto create = [&](int first, int last, int type) {
    // Centre of a plateau, rounded down: 4..7 gives 5, and a single sample gives itself.
    const int x = last - (last - first + 1) / 2;
    m_points.push_back(std::make_unique<CCriticalPoint>(x, static_cast<int>(z[x] - zmin), n - 1, type));
    byHeight.emplace_back(m_points.back()->m_nHeight, m_points.back().get());
  };
  for (int i = 1; i <= n - 2; ++i) {
    if (z[i - 1] < z[i]) {
      const int first = i;
      while (i + 1 < n && z[i] == z[i + 1]) ++i;
      // The plateau must fall again on its far side; one that runs into the last sample creates no
      // point.
      if (i + 1 < n && z[i + 1] < z[i]) create(first, i, CRITICAL_MAXIMUM);
    }
    if (i <= n - 2 && z[i] < z[i - 1]) {
      const int first = i;
      while (i + 1 < n && z[i] == z[i + 1]) ++i;
      if (i + 1 < n && z[i + 1] > z[i]) create(first, i, CRITICAL_MINIMUM);
    }
  }
  if (byHeight.empty()) return;
  // Highest level first, creation order within a level.
  std::stable_sort(byHeight.begin(), byHeight.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Creation runs from left to right, so the leftmost of equally high extrema becomes the root.
  // With one valley and no maximum, that minimum is the root and forms a single motif from 0 to n
  // - 1.
  m_pRoot = byHeight.front().second;

  std::vector<CCriticalPoint*> work{m_pRoot};
  while (!work.empty()) {
    CCriticalPoint* p = work.back();
    work.pop_back();
    if (p->m_nType == CRITICAL_MINIMUM) {
      ++m_nMotifCount;
      p->m_nArea = 0;
      for (int k = p->m_nLeftBound; k < p->m_nRightBound; ++k) p->m_nArea += z[k] - zmin;
      continue;
    }
    // Levels from the point's own height downwards.
    auto it = std::lower_bound(byHeight.begin(), byHeight.end(), p->m_nHeight,
                               [](const auto& e, int h) { return e.first > h; });
    // The list descends, so the first hit inside a span is its highest extremum, and the scan can
    // stop once both slots are filled.
    for (; it != byHeight.end() && !(p->m_pLeft && p->m_pRight); ++it) {
      CCriticalPoint* q = it->second;
      if (q == p) continue;
      CCriticalPoint** pSlot = nullptr;
      // The comparisons are strict because the bounds are the positions of ancestors, which must
      // not be picked again as children.
      if (!p->m_pLeft && q->m_nX > p->m_nLeftBound && q->m_nX < p->m_nX)
        pSlot = &p->m_pLeft;
      else if (!p->m_pRight && q->m_nX > p->m_nX && q->m_nX < p->m_nRightBound)
        pSlot = &p->m_pRight;
      if (!pSlot) continue;
      *pSlot = q;
      if (pSlot == &p->m_pLeft) {
        q->m_nLeftBound = p->m_nLeftBound;
        q->m_nRightBound = p->m_nX;
      } else {
        q->m_nLeftBound = p->m_nX;
        q->m_nRightBound = p->m_nRightBound;
      }
      q->m_nDepth = p->m_nHeight - q->m_nHeight;
      p->m_nType = CRITICAL_PARENT;
      work.push_back(q);
    }
  }
}

// Visits children before their parent, so a parent that has just become a minimum can be merged
// again one level up. Nodes are overwritten, not deleted: pNode stays valid, and absorbed points
// stay in m_points without a link from the tree.
void CChangeTree::Prune(CCriticalPoint* pNode, double a, int b, int c, const CKXMatrix16* pProfile, BOOL bUseArea) {
  if (!pNode || !pProfile) return;
  const LONG* z = pProfile->GetSamples();
  // Post-order: children before their parent.
  std::vector<std::pair<CCriticalPoint*, bool>> stack{{pNode, false}};
  while (!stack.empty()) {
    // Not a structured binding: the lambdas below capture p, which the conversion check's parser refuses.
    CCriticalPoint* p = stack.back().first;
    const bool bChildrenDone = stack.back().second;
    stack.pop_back();
    if (!bChildrenDone) {
      stack.emplace_back(p, true);
      if (p->m_pRight) stack.emplace_back(p->m_pRight, false);
      if (p->m_pLeft) stack.emplace_back(p->m_pLeft, false);
      continue;
    }
    CCriticalPoint* L = p->m_pLeft;
    CCriticalPoint* R = p->m_pRight;
    // A leaf is small by depth or area, by width, or, where a reference is given, when its depth
    // is under 60 % of it: with a reference of 100, a depth of 50 is small and 70 is not.
    auto small = [&](const CCriticalPoint* m, bool bWithReference, double ref) {
      const double measure = bUseArea ? static_cast<double>(m->m_nArea) : m->m_nDepth;
      return measure < a || (bWithReference && 0.6 * ref > m->m_nDepth) || m->m_nRightBound - m->m_nLeftBound < c;
    };
    // Puts a child in the place of p. The bounds of p stay, so the result covers the whole former
    // span. Depths add up because the child's was measured from p: 10 above plus 25 below gives 35
    // from the grandparent.
    auto takeOver = [&](CCriticalPoint* from) {
      const int nDepth = from->m_nDepth;
      p->m_nType = from->m_nType;
      p->m_pLeft = from->m_pLeft;
      p->m_pRight = from->m_pRight;
      p->m_nX = from->m_nX;
      p->m_nHeight = from->m_nHeight;
      p->m_nDepth += nDepth;
    };
    const bool bLMin = L && L->m_nType == CRITICAL_MINIMUM;
    const bool bRMin = R && R->m_nType == CRITICAL_MINIMUM;
    if (L && R) {
      const CCriticalPoint* M = nullptr;
      int span = 0;
      double ref = 0;
      if (bLMin) {
        // The neighbouring motif is the leaf nearest to p, reached by going left all the way in
        // the right subtree; the other branch mirrors this.
        M = R;
        while (M && M->m_nType != CRITICAL_MINIMUM) M = M->m_pLeft;
        if (M) {
          span = M->m_nRightBound - p->m_nLeftBound;
          ref = static_cast<double>(std::max(z[p->m_nLeftBound], z[M->m_nRightBound])) - std::min(z[p->m_nX], z[M->m_nX]);
        }
      } else if (bRMin) {
        M = L;
        while (M && M->m_nType != CRITICAL_MINIMUM) M = M->m_pRight;
        if (M) {
          span = p->m_nRightBound - M->m_nLeftBound;
          ref = static_cast<double>(std::max(z[M->m_nLeftBound], z[p->m_nRightBound])) - std::min(z[p->m_nX], z[M->m_nX]);
        }
      }
      // Without a leaf beside p, or when both motifs together span more than b samples, the node
      // is left alone.
      if (!M || span > b) continue;
      if ((bLMin && small(L, true, ref)) || (bRMin && small(R, true, ref))) {
        // The small leaf vanishes and its sibling moves up; of two leaves, the one with the lower
        // valley survives.
        CCriticalPoint* from = !bLMin ? L : !bRMin ? R : (L->m_nHeight < R->m_nHeight ? L : R);
        takeOver(from);
      }
    } else if (bLMin && small(L, false, 0)) {
      takeOver(L);
    } else if (bRMin && small(R, false, 0)) {
      takeOver(R);
    }
  }
}

void CChangeTree::ComputeStatistics(CCriticalPoint* pNode, const CKXMatrix16* pProfile) {
  m_nMotifCount = 0;
  m_dMeanWidth = m_dMeanDepth = m_dMaxDepth = 0;
  if (!pNode || !pProfile) return;
  const LONG* z = pProfile->GetSamples();
  const LONG zmin = ProfileMin(pProfile);
  double dWidth = 0, dDepth = 0;
  std::vector<CCriticalPoint*> stack{pNode};
  while (!stack.empty()) {
    CCriticalPoint* p = stack.back();
    stack.pop_back();
    if (p->m_nType == CRITICAL_MINIMUM) {
      const int l = p->m_nLeftBound, r = p->m_nRightBound;
      int x = p->m_nX;
      LONGLONG area = 0;
      for (int k = l + 1; k < r; ++k) {
        // The search covers the interior only, starting from its first sample; among equal lowest
        // samples the last one wins.
        if (k == l + 1 || z[k] <= z[x]) x = k;
        area += z[k] - zmin;
      }
      p->m_nX = x;
      p->m_nArea = area;
      dWidth += r - l;
      const double d1 = static_cast<double>(z[l]) - z[x], d2 = static_cast<double>(z[r]) - z[x];
      // Each motif contributes two depths, one per flank, hence the division by twice the count
      // below. Bounds at 10 and 14 with a valley at 4 give 6 and 10, a mean of 8 and a maximum of
      // 10.
      dDepth += d1 + d2;
      m_dMaxDepth = std::max({m_dMaxDepth, d1, d2});
      ++m_nMotifCount;
      continue;
    }
    // After a merge only the outer bounds of the children can be out of date, so each child takes
    // over the one it shares with its parent.
    if (p->m_pLeft) {
      p->m_pLeft->m_nLeftBound = p->m_nLeftBound;
      stack.push_back(p->m_pLeft);
    }
    if (p->m_pRight) {
      p->m_pRight->m_nRightBound = p->m_nRightBound;
      stack.push_back(p->m_pRight);
    }
  }
  if (m_nMotifCount > 0) {
    m_dMeanWidth = dWidth / m_nMotifCount;
    m_dMeanDepth = dDepth / (2.0 * m_nMotifCount);
  }
}

// Codes of matching length are kept and the counters go on from their present values, so a fresh
// result needs a fresh CMotifs. The first and last positions rely on the visit from left to right.
void CChangeTree::MarkMotifs(CCriticalPoint* pNode, const CKXMatrix16* pProfile, CMotifs& motifs) const {
  if (!pProfile) return;
  if (motifs.m_n != pProfile->m_nx || !motifs.GetCodes()) motifs.InitCodes(pProfile->m_nx);
  bool bFirst = true;
  ForEachMinimumInOrder(pNode, [&](const CCriticalPoint& m) {
    if (m.m_nLeftBound < 0 || m.m_nRightBound >= motifs.m_n || m.m_nX < 0 || m.m_nX >= motifs.m_n) return;
    motifs.SetCode(m.m_nLeftBound, MOTIF_PEAK);
    motifs.SetCode(m.m_nRightBound, MOTIF_PEAK);
    motifs.SetCode(m.m_nX, MOTIF_VALLEY);
    if (bFirst) {
      motifs.m_nFirstPeak = m.m_nLeftBound;
      motifs.m_nFirstValley = m.m_nX;
      bFirst = false;
    }
    motifs.m_nLastPeak = m.m_nRightBound;
    motifs.m_nLastValley = m.m_nX;
    ++motifs.m_nPeakCount;
    ++motifs.m_nValleyCount;
  });
}

void CChangeTree::FlattenMotifs(CCriticalPoint* pNode, CKXMatrix16* pProfile) const {
  if (!pProfile) return;
  LONG* z = pProfile->GetSamples();
  ForEachMinimumInOrder(pNode, [&](const CCriticalPoint& m) {
    const LONG valley = z[m.m_nX], peak = z[m.m_nRightBound];
    // The last interior sample rises to the right peak and the others drop to the valley: with
    // bounds 10..15, samples 11 to 13 get the valley and 14 gets z[15]. The bounds themselves stay
    // unchanged, so neighbouring motifs still read original peaks.
    for (int k = m.m_nLeftBound + 1; k < m.m_nRightBound; ++k) z[k] = k == m.m_nRightBound - 1 ? peak : valley;
  });
  pProfile->RecomputeZRange();
}
