/*
 * Turns a height field into numbered motifs in two stages. BuildDaleTree prepares working heights,
 * resampled or negated when needed, and floods them into a raw tree of dales. Run, which needs
 * that tree, prunes a copy of it by the enabled criteria, then renumbers the survivors and
 * rewrites the labels. The raw tree stays untouched, so Run can be repeated with other criteria
 * without flooding again. The merge map ties the two trees together: it is indexed by raw pit and
 * leads to the pit that took it over. The queries at the end read the pruned tree through the
 * motif numbering that Run leaves.
 */
#include "Lpe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "Resample.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

CLpe::CLpe(const CKXMatrix16* pSource, int nMode, int nBits, double dRatio)
    : m_pSource(pSource),
      m_nx(pSource ? pSource->GetNx() : 0),
      m_ny(pSource ? pSource->GetNy() : 0),
      m_nMode(nMode),
      m_dRatio(std::clamp(dRatio, 0.0, 1.0)),
      m_nBits(nBits) {
  ResetCriteria();
  ResetExtraCriteria();
}

// Copies the settings, the histogram and the pruned tree, but not the raw dale tree: Run returns 0
// on the copy until BuildDaleTree has been called on it. The source matrix is shared, so it must
// outlive both objects.
CLpe::CLpe(const CLpe& other)
    : m_criteria{other.m_criteria[0], other.m_criteria[1], other.m_criteria[2], other.m_criteria[3]},
      m_extraCriteria{other.m_extraCriteria[0], other.m_extraCriteria[1], other.m_extraCriteria[2],
                      other.m_extraCriteria[3]},
      m_pSource(other.m_pSource),
      m_nx(other.m_nx),
      m_ny(other.m_ny),
      m_histogram(other.m_histogram),
      m_nMode(other.m_nMode),
      m_nReserved(other.m_nReserved),
      m_dRatio(other.m_dRatio),
      m_nBits(other.m_nBits) {
  if (other.m_pMotifTree) m_pMotifTree = std::make_unique<CDaleTree>(*other.m_pMotifTree);
  // Owned heights are duplicated and m_pHeights is aimed at the duplicate; copying the pointer
  // alone would leave it dangling once the other object is destroyed. Otherwise the heights are
  // borrowed and sharing the pointer is enough.
  if (other.m_pOwnedHeights) {
    m_pOwnedHeights = std::make_unique<CKXMatrix16>(*other.m_pOwnedHeights);
    m_pHeights = m_pOwnedHeights.get();
  } else {
    m_pHeights = other.m_pHeights;
  }
}

CLpe::~CLpe() = default;

namespace {

// Types count from 1 and slots from 0, hence nType - 1. LPE_CRITERION_NONE succeeds without
// storing anything, while a type outside the range returns 0 and leaves the set as it was.
int SetCriterionIn(TLpeCriterion* pSet, int nType, int bEnabled, int nSense, double dValue) {
  if (nType == LPE_CRITERION_NONE) return 1;
  if (nType < LPE_CRITERION_HEIGHT || nType > LPE_CRITERION_VOLUME) return 0;
  pSet[nType - 1] = TLpeCriterion{bEnabled, nSense, dValue};
  return 1;
}

// Sense 1 keeps measures at or above the value, any other sense keeps those strictly below. With a
// value of 5, a measure of 5 passes for sense 1 and fails for sense 0.
bool Passes(const TLpeCriterion& c, double dMeasure) { return (dMeasure >= c.m_dValue) == (c.m_nSense == 1); }

}  // namespace

int CLpe::SetCriterion(int nType, int bEnabled, int nSense, double dValue) {
  return SetCriterionIn(m_criteria, nType, bEnabled, nSense, dValue);
}

int CLpe::SetExtraCriterion(int nType, int bEnabled, int nSense, double dValue) {
  return SetCriterionIn(m_extraCriteria, nType, bEnabled, nSense, dValue);
}

int CLpe::ResetCriteria() {
  for (TLpeCriterion& c : m_criteria) c = TLpeCriterion();
  return 1;
}

int CLpe::ResetExtraCriteria() {
  for (TLpeCriterion& c : m_extraCriteria) c = TLpeCriterion();
  return 1;
}

namespace {

// The histogram counts points per working level from the lowest, up to this many levels; a wider range
// (a wild sample in a document) is counted in this many equal bins.
constexpr int64_t kMaxHistogramBins = int64_t(1) << 20;

// What the segmentation may take beside the document's own samples: working heights, the flood's
// heights and labels side by side, the order of the flood, its queue, the level table (at most one
// slot per point) and the boundary cells (the labels are made once the order and queue are gone).
constexpr uint64_t kSegmentationBytesPerPoint = 4 * 6 + 2;
// At 26 bytes per point this admits 165,191,049 points, so a square grid of 12852 by 12852 still
// fits and one of 12853 by 12853 is refused.
constexpr uint64_t kSegmentationBudget = uint64_t(4) << 30;

}  // namespace

// Returns 1 with a new raw tree, or 0 when there are no usable heights, the grid is too large, or
// a step fails or is cancelled. Once past the first check, the previous motif tree is dropped in
// every case, because its pits would not match the new flood.
int CLpe::BuildDaleTree(const CProxyBarGraph& progress, const CComputationContext& context) {
  if (!m_pSource || m_pSource->HasNoUsableHeights()) return 0;
  const uint64_t nPoints = static_cast<uint64_t>(std::max(m_nx, 0)) * static_cast<uint64_t>(std::max(m_ny, 0));
  if (nPoints > kSegmentationBudget / kSegmentationBytesPerPoint) {
    // Said, not attempted: the allocations would fail late or drive the machine into swap.
    TellUser(context.GetMessageReceiver(), IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, FALSE);
    m_pDaleTree.reset();
    m_pMotifTree.reset();
    return 0;
  }
  CNewProxyBagraphLevel level(progress);
  level.SetStage(10, 100);
  m_pDaleTree = std::make_unique<CDaleTree>();
  m_pMotifTree.reset();
  auto fail = [&]() {
    m_pDaleTree.reset();
    m_pMotifTree.reset();
    return 0;
  };

  const CMask* pMask = m_pSource->GetMask();
  LONG zmin = 0, zmax = 0;
  m_pSource->GetMinMax(zmin, zmax);
  // More levels than the flooding's per-level tables can afford are never kept.
  const int nBits = std::clamp(m_nBits, 1, 24);
  // For example, 8 bits give 256 levels: heights from 0 to 1000 are then resampled, while heights
  // from 0 to 200 keep their own steps. The difference below is taken in 64 bits because two LONG
  // extremes can lie further apart than a LONG holds.
  const int64_t nLevels = SaturatedRoundLongLong(std::pow(2.0, nBits));
  const bool bResample = nLevels < static_cast<int64_t>(zmax) - zmin;
  LONG wmin = zmin, wmax = zmax;
  // A plain matrix that needs neither requantising nor inverting, and whose stored Z range is
  // already right, is flooded as it is: a copy would be identical (derived kinds are copied, as the
  // copy would behave as a plain matrix).
  const bool bSameRange = zmin == zmax ? m_pSource->GetZMin() == 0 && m_pSource->GetZMax() == 0
                                       : m_pSource->GetZMin() == zmin && m_pSource->GetZMax() == zmax;
  if (!bResample && m_nMode != 1 && bSameRange && typeid(*m_pSource) == typeid(CKXMatrix16)) {
    // The heights are borrowed here, so the source matrix must stay alive and unchanged for as
    // long as m_pHeights is used.
    m_pOwnedHeights.reset();
    m_pHeights = m_pSource;
  } else {
    std::unique_ptr<CKXMatrix16> pHeights;
    if (bResample) {
      level.SetStage(30, 100);
      if (!ResampleMatrix16(m_pSource, pHeights, m_nx, m_ny, static_cast<int>(nLevels), FALSE, TRUE, FALSE,
                            context.GetMessageReceiver(), context, level))
        return fail();
    } else {
      pHeights = std::make_unique<CKXMatrix16>(*m_pSource);
    }
    // CDaleTree::Build takes the mask from the heights it is given. Without this, a working matrix
    // that lacks one would have its unmeasured points flooded as well.
    if (pMask && !pHeights->GetMask()) pHeights->SetMask(new CMask(*pMask));
    if (m_nMode == 1) {
      level.SetStage(50, 100);
      LONG* z = pHeights->GetSamples();
      // Negating swaps summits and pits, so the same flood finds hills: heights 3 and 7 become -3
      // and -7, and the former summit is now the lowest point.
      for (size_t i = 0, n = pHeights->GetSampleCount(); i < n; ++i) z[i] = -z[i];
    }
    // Must follow the resampling and the negation, since wmin and wmax are read from this range
    // below and set where the flood begins and ends.
    pHeights->RecomputeZRange();
    m_pOwnedHeights = std::move(pHeights);
    m_pHeights = m_pOwnedHeights.get();
    // The stored range is the measured one unless that is a single value.
    if (m_pHeights->GetZMin() < m_pHeights->GetZMax()) {
      wmin = m_pHeights->GetZMin();
      wmax = m_pHeights->GetZMax();
    } else {
      m_pHeights->GetMinMax(wmin, wmax);
    }
  }

  // Both ends count, so heights from 0 to 9 give 10 bins. The sum is done in 64 bits, as the full
  // LONG range would overflow a LONG.
  const int64_t nRange = static_cast<int64_t>(wmax) - wmin + 1;
  const int64_t nBins = std::clamp<int64_t>(nRange, 1, kMaxHistogramBins);
  m_histogram.assign(static_cast<size_t>(nBins), 0);
  level.SetStage(60, 100);
  {
    CNewProxyBagraphLevel inner(level);
    inner.SetStage(100, 100);
    const LONG* z = m_pHeights->GetSamples();
    for (int y = 0; y < m_ny; ++y) {
      for (int x = 0; x < m_nx; ++x)
        if (!pMask || pMask->Cell(x, y) == MASK_MEASURED) {
          const LONG v = z[static_cast<size_t>(y) * m_nx + x];
          if (v >= wmin && v <= wmax) {
            const int64_t d = static_cast<int64_t>(v) - wmin;
            // Below the cap each level has its own bin. Above it the levels are scaled: a range of
            // 4,194,304 levels shares 1,048,576 bins, four levels to a bin, and the highest
            // offset, 4,194,303, lands in the last bin, 1,048,575.
            ++m_histogram[static_cast<size_t>(nBins == nRange ? d : d * nBins / nRange)];
          }
        }
      if (!inner.SetProgressThrottled(y, m_ny, 10)) return fail();
    }
  }
  level.SetStage(100, 100);
  if (!m_pDaleTree->Build(*m_pHeights, level, m_dRatio, wmin, wmax)) return fail();
  return 1;
}

// Starts over from the raw tree with each pit mapped to itself, meaning not absorbed. With bLabels
// FALSE the label matrix is allocated but unset, and the caller has to fill it. A return of 0
// means either no raw tree or a tree without pits.
int CLpe::StartMotifTree(BOOL bLabels) {
  if (!m_pDaleTree) return 0;
  m_pMotifTree = std::make_unique<CDaleTree>(*m_pDaleTree, bLabels);
  const int n = m_pMotifTree->GetPitCount();
  m_mergeMap.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) m_mergeMap[static_cast<size_t>(i)] = i;
  return n;
}

bool CLpe::IsPit(int nPit) const { return m_pMotifTree && nPit >= 0 && nPit < m_pMotifTree->GetPitCount(); }

int CLpe::IsLargeMotif(int nPit) {
  const TLpeCriterion& c = m_extraCriteria[LPE_CRITERION_AREA - 1];
  if (!c.m_bEnabled || c.m_nSense != 0) return 0;
  double dArea = 0;
  GetMotifArea(nPit, dArea);
  return dArea > c.m_dValue ? 1 : 0;
}

// Every enabled criterion must hold. When one fails, an enabled extra area criterion can still
// save the motif if its area plus that of the neighbour across its lowest saddle exceeds the extra
// value. With an extra value of 100, a motif of area 30 beside one of 80 is kept (110), but beside
// one of 60 it is not (90). nPit must be a valid index into the motif tree.
int CLpe::PassesCriteria(int nPit) {
  // The order here has to match the slots SetCriterionIn fills, because k indexes both arrays.
  int (CLpe::*measures[4])(int, double&) const = {&CLpe::GetMotifHeight, &CLpe::GetMotifPerimeter,
                                                  &CLpe::GetMotifArea, &CLpe::GetMotifVolume};
  bool bPasses = true;
  for (int k = 0; k < 4 && bPasses; ++k) {
    if (!m_criteria[k].m_bEnabled) continue;
    double d = 0;
    (this->*measures[k])(nPit, d);
    bPasses = Passes(m_criteria[k], d);
  }
  if (bPasses) return 1;
  const TLpeCriterion& extra = m_extraCriteria[LPE_CRITERION_AREA - 1];
  if (!extra.m_bEnabled) return 0;
  double dArea = 0, dNeighbour = 0;
  GetMotifArea(nPit, dArea);
  const CPit& pit = m_pMotifTree->GetPit(nPit);
  // Saddles are sorted by height, so entry 0 is the lowest. A motif without saddles adds no
  // neighbour area.
  if (!pit.m_saddles.IsEmpty()) GetMotifArea(pit.m_saddles[0].m_nPit, dNeighbour);
  return dArea + dNeighbour > extra.m_dValue ? 1 : 0;
}

// Visits the pits in index order and works on each failing one until it passes or is gone. Without
// bAbsorb a failing pit is deleted; with it, the pit is merged across its lowest saddle. A pit
// whose m_nCount is 0 was already deleted or absorbed and is skipped. Cancelling drops the motif
// tree, since it would be only partly pruned.
int CLpe::PruneMotifs(int bAbsorb, const CProxyBarGraph& progress) {
  if (!m_pMotifTree) return 0;
  CDaleTree& tree = *m_pMotifTree;
  const int nPits = tree.GetPitCount();
  tree.m_nMotifCount = nPits;
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  for (int i = 0; i < nPits; ++i) {
    if (tree.GetPit(i).m_nCount > 0 && !PassesCriteria(i)) {
      const int bLarge = IsLargeMotif(i);
      while (tree.GetPit(i).m_nCount > 0) {
        CPit& pit = tree.GetPit(i);
        // A pit without saddles has no neighbour to merge with, so absorbing leaves it in place;
        // otherwise a zero m_nCount is all it takes to mark it deleted, there being no neighbour
        // lists to update.
        if (pit.m_saddles.IsEmpty()) {
          if (bAbsorb && !bLarge) break;
          pit.m_nCount = 0;
        } else if (!bAbsorb || bLarge) {
          tree.DeletePit(i);
        } else {
          // The index is copied out because the saddle entry holding it is erased below.
          const int c = pit.m_saddles[0].m_nPit;
          CPit& other = tree.GetPit(c);
          const INT_PTR j = other.m_saddles.FindFirstTowards(i);
          if (j < 0) {
            level.Reset();
            return 0;
          }
          // Both halves of the shared saddle go before MergePits runs; otherwise the receiver
          // would inherit a saddle leading to itself.
          other.m_saddles.RemoveAt(j);
          pit.m_saddles.RemoveAt(0);
          // The deeper pit survives, and on equal depth the neighbour does. If pit i lies at 10
          // and its neighbour at 14, the neighbour is absorbed and the enlarged i is tested again;
          // the other way round, i ends with m_nCount 0 and the loop stops.
          const bool bKeepI = pit.m_nPitHeight < other.m_nPitHeight;
          const int r = bKeepI ? i : c;
          const int a = bKeepI ? c : i;
          // Only the direct receiver is noted. It may be absorbed later itself, and Run resolves
          // the resulting chains.
          m_mergeMap[static_cast<size_t>(a)] = r;
          tree.MergePits(r, a);
        }
        if (tree.GetPit(i).m_nCount > 0 && PassesCriteria(i)) break;
      }
    }
    if (!level.SetProgressThrottled(i, nPits, 20)) {
      level.Reset();
      m_pMotifTree.reset();
      return 0;
    }
  }
  return 1;
}

// The pit's flag is normalised but bInterior is not, so the caller must pass exactly TRUE or
// FALSE. Cancelling returns 0 with the pits removed so far still removed.
int CLpe::RemoveMotifsByInterior(BOOL bInterior, const CProxyBarGraph& progress) {
  if (!m_pMotifTree) return 0;
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  const int nPits = m_pMotifTree->GetPitCount();
  for (int i = 0; i < nPits; ++i) {
    const CPit& pit = m_pMotifTree->GetPit(i);
    if (pit.m_nCount > 0 && (pit.m_bInterior ? TRUE : FALSE) == bInterior) m_pMotifTree->DeletePit(i);
    if (!level.SetProgressThrottled(i, nPits, 10)) return 0;
  }
  return 1;
}

// With bReuse and an existing motif tree, pruning continues from that tree and its merge map;
// otherwise it starts from a new copy of the raw tree. Border removal takes precedence when both
// removals are asked for. Numbering and labels are redone only after all pruning, since they
// depend on which pits are left.
int CLpe::Run(int bAbsorb, int bReuse, int bRemoveBorder, int bRemoveInterior, const CProxyBarGraph& progress) {
  if (!m_pDaleTree) return 0;
  CNewProxyBagraphLevel level(progress);
  level.SetTextFromResource(IDS_PROGRESS_PRUNING);
  // A fresh motif tree's labels are all written below, so they are not copied first; a run that
  // stops early leaves the raw ones, as a full copy would have.
  const bool bFresh = !bReuse || !m_pMotifTree;
  if (bFresh) StartMotifTree(FALSE);
  auto stop = [&]() {
    // The tree is tested because PruneMotifs drops it when cancelled.
    if (bFresh && m_pMotifTree) {
      const CKXMatrix16& raw = *m_pDaleTree->GetLabels();
      std::copy_n(raw.GetSamples(), raw.GetSampleCount(), m_pMotifTree->GetLabels()->GetSamples());
    }
    return 0;
  };
  level.SetStage(bRemoveBorder || bRemoveInterior ? 30 : 60, 100);
  bool bAnyCriterion = false;
  // With nothing enabled PassesCriteria accepts every pit, so the pruning pass can be skipped.
  for (int k = 0; k < 4; ++k) bAnyCriterion |= m_criteria[k].m_bEnabled || m_extraCriteria[k].m_bEnabled;
  if (bAnyCriterion && !PruneMotifs(bAbsorb, level)) return stop();
  level.SetStage(60, 100);
  if (bRemoveBorder) {
    if (!RemoveBorderMotifs(level)) return stop();
  } else if (bRemoveInterior) {
    if (!RemoveInteriorMotifs(level)) return stop();
  }

  CDaleTree& tree = *m_pMotifTree;
  const int nPits = tree.GetPitCount();
  // Every absorbed pit maps straight to the root of its chain (a pit that maps to itself).
  for (int j = 0; j < nPits; ++j) {
    int r = j;
    // The step count is capped at the number of pits, so the walk ends whatever the map holds.
    for (int n = 0; n < nPits && m_mergeMap[static_cast<size_t>(r)] != r && m_mergeMap[static_cast<size_t>(r)] >= 0;
         ++n)
      r = m_mergeMap[static_cast<size_t>(r)];
    // Second walk: each pit on the way is pointed at the root, its old link being read before it
    // is overwritten. With 2 leading to 5, 5 to 1 and 1 to itself, starting at 2 leaves both 2 and
    // 5 leading to 1.
    for (int k = j, n = 0; k != r && n < nPits; ++n) {
      const int next = m_mergeMap[static_cast<size_t>(k)];
      m_mergeMap[static_cast<size_t>(k)] = r;
      k = next;
    }
  }
  // Survivors get consecutive motif numbers in pit order. If pit 1 of four was absorbed,
  // m_motifToPit is 0, 2, 3 and m_pitToMotif is 0, -1, 1, 2.
  m_motifToPit.clear();
  m_pitToMotif.assign(static_cast<size_t>(nPits), -1);
  for (int i = 0; i < nPits; ++i)
    if (tree.GetPit(i).m_nCount > 0) {
      m_pitToMotif[static_cast<size_t>(i)] = static_cast<int>(m_motifToPit.size());
      m_motifToPit.push_back(i);
    }
  tree.m_nMotifCount = static_cast<int>(m_motifToPit.size());

  level.SetStage(100, 100);
  CNewProxyBagraphLevel inner(level);
  inner.SetStage(100, 100);
  // Labels are derived from the raw tree even on a reused motif tree, because the merge map is
  // indexed by raw pits. Label 3 means pit 2; if that maps to pit 0, the point gets label 1. A
  // deleted pit still maps to itself, so its points keep a positive label whose motif number is
  // -1.
  const LONG* raw = m_pDaleTree->GetLabels()->GetSamples();
  LONG* labels = tree.GetLabels()->GetSamples();
  const CMask* pMask = m_pSource->GetMask();
  for (int y = 0; y < m_ny; ++y)
    for (int x = 0; x < m_nx; ++x) {
      const size_t p = static_cast<size_t>(y) * m_nx + x;
      const LONG l = raw[p];
      if (l >= 1 && (!pMask || pMask->Cell(x, y) == MASK_MEASURED))
        labels[p] = m_mergeMap[static_cast<size_t>(l - 1)] + 1;
      else
        labels[p] = l;
    }
  // Saddle points inside one merged motif are no longer boundaries.
  CMask& boundary = *tree.GetBoundary();
  for (int y = 0; y < m_ny; ++y) {
    for (int x = 0; x < m_nx; ++x) {
      const LONG d = labels[static_cast<size_t>(y) * m_nx + x];
      // Flooded outline points carry a label below 1 and stay boundaries.
      if (boundary.Cell(x, y) != MASK_MEASURED || d < 1) continue;
      bool bInside = true;
      for (int k = 0; k < 8 && bInside; ++k) {
        const int qx = x + DALE_NEIGHBOUR_DX[k], qy = y + DALE_NEIGHBOUR_DY[k];
        // Neighbours that are still boundary cells have no say; only ordinary ones decide. The
        // mask is updated during the scan, so a cell cleared earlier counts as ordinary for the
        // cells after it.
        if (qx < 0 || qy < 0 || qx >= m_nx || qy >= m_ny || boundary.Cell(qx, qy) != MASK_NOT_MEASURED) continue;
        bInside = labels[static_cast<size_t>(qy) * m_nx + qx] == d;
      }
      if (bInside) boundary.Cell(x, y) = MASK_NOT_MEASURED;
    }
    // Labels and numbering are complete by now, so cancelling here restores nothing; the rows
    // below simply keep their saddle points marked.
    if (!inner.SetProgressThrottled(y, m_ny, 10)) return 0;
  }
  return 1;
}

// Coordinates outside the grid are clamped to its edge. Returns 0 with nMotif at -1 when the point
// belongs to no dale or its pit was deleted.
int CLpe::GetMotifAt(int x, int y, int& nMotif) const {
  nMotif = -1;
  if (!m_pMotifTree || !m_pMotifTree->GetLabels()) return 0;
  x = std::clamp(x, 0, m_nx - 1);
  y = std::clamp(y, 0, m_ny - 1);
  const LONG l = m_pMotifTree->GetLabels()->At(x, y);
  if (l <= 0) return 0;
  // While no numbering exists, the pit index itself serves as the motif number.
  nMotif = m_pitToMotif.empty() ? l - 1 : m_pitToMotif[static_cast<size_t>(l - 1)];
  return nMotif >= 0 ? 1 : 0;
}

int CLpe::GetMotifCount(int& nCount) const {
  nCount = m_pMotifTree ? m_pMotifTree->m_nMotifCount : 0;
  return m_pMotifTree ? 1 : 0;
}

// Turns a motif number into a pit index, or -1; the accessors below rely on it for their range
// check. The count lives in the tree and the numbering in this object, so both bound the index.
int CLpe::GetMotifPitIndex(int nMotif) const {
  if (!m_pMotifTree || nMotif < 0 || nMotif >= m_pMotifTree->m_nMotifCount ||
      nMotif >= static_cast<int>(m_motifToPit.size()))
    return -1;
  return m_motifToPit[static_cast<size_t>(nMotif)];
}

int CLpe::GetMotifPit(int nMotif, CPoint& point) const {
  const int i = GetMotifPitIndex(nMotif);
  if (i < 0) return 0;
  const CPit& pit = m_pMotifTree->GetPit(i);
  point = CPoint(pit.x, pit.y);
  return 1;
}

// The points come in motif order, so a position in the list corresponds to a motif number.
int CLpe::GetMotifPits(std::vector<CPoint>& points) const {
  points.clear();
  if (!m_pMotifTree) return 0;
  for (int m = 0; m < m_pMotifTree->m_nMotifCount; ++m) {
    CPoint p;
    if (GetMotifPit(m, p)) points.push_back(p);
  }
  return 1;
}

int CLpe::GetMotifBoundingBox(int nMotif, CRect& rect) const {
  const int i = GetMotifPitIndex(nMotif);
  if (i < 0) return 0;
  const CPit& pit = m_pMotifTree->GetPit(i);
  // The right and bottom edges are the last column and row of the motif, not one past them: a
  // motif spanning columns 2 to 5 gives a right edge of 5, and a single point gives a width of 0.
  rect = CRect(pit.m_nXMin, pit.m_nYMin, pit.m_nXMax, pit.m_nYMax);
  return 1;
}

int CLpe::IsMotifInterior(int nMotif, BOOL& bInterior) const {
  const int i = GetMotifPitIndex(nMotif);
  if (i < 0) return 0;
  // After merging, one absorbed pit that was not interior is enough to make the whole motif not
  // interior.
  bInterior = m_pMotifTree->GetPit(i).m_bInterior;
  return 1;
}

int CLpe::GetMotifSaddleCount(int nMotif, int& nCount) const {
  const int i = GetMotifPitIndex(nMotif);
  if (i < 0) return 0;
  // Each pair of neighbours shares one saddle, also after merging, so this is the number of
  // neighbouring motifs.
  nCount = static_cast<int>(m_pMotifTree->GetPit(i).m_saddles.GetSize());
  return 1;
}
