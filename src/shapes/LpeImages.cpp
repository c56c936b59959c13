// Pictures, studiables and masks made from a pruned watershed segmentation. None of them changes the
// segmentation; each builds its result aside and hands it over only when it is complete.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "BinaryMatrix.h"
#include "DIB.h"
#include "Lpe.h"
#include "Motifs.h"
#include "Saturated.h"
#include "resource.h"

namespace {

// Motif colours stay below this value: the random branch of MakeMotifImage reaches 250 at most
// (32767 * 0.0076296) and the spread branch 240 (10 * 24), so 253 cannot be mistaken for a motif.
constexpr BYTE kOutsideIndex = 253;
constexpr int kNoNeighbour = 1000000;
constexpr int kRandomColourMotifs = 64;
constexpr int kProgressSteps = 10;

// The pits the builders work on: the motifs (pits that still have points), all of them or the pit of
// one motif. Tables by label + 1 (labels run from -1 to the pit count), read once per point.
struct TSelection {
  // For each label, whether its pit still has points, whatever the caller selected.
  std::vector<char> live;
  // The live pits narrowed to the requested motif; equal to live when all motifs are selected.
  std::vector<char> held;

  bool IsLive(LONG label) const {
    // Widening to 64 bits before adding 1 avoids overflow. A label below -1 turns into a huge
    // unsigned index, so the single size test rejects labels that are too low as well as too high.
    const size_t i = static_cast<size_t>(static_cast<int64_t>(label) + 1);
    return i < live.size() && live[i];
  }
  bool Holds(LONG label) const {
    const size_t i = static_cast<size_t>(static_cast<int64_t>(label) + 1);
    return i < held.size() && held[i];
  }
};

// False without motif tree and labels, or for a motif number outside -1 .. count - 1.
bool MakeSelection(const CLpe& lpe, int nSelected, TSelection& sel) {
  // Checks everything the builders read afterwards, so once this returns true they can dereference
  // the labels, the boundary and the source without testing them again.
  const CDaleTree* tree = lpe.GetMotifTree();
  if (!tree || !tree->GetLabels() || !tree->GetBoundary() || !lpe.GetSource()) return false;
  if (nSelected < -1) return false;
  const int nPit = nSelected >= 0 ? lpe.GetMotifPitIndex(nSelected) : -1;
  if (nSelected >= 0 && nPit < 0) return false;
  // With 3 pits the tables have 5 entries: label -1 at index 0, label 0 at index 1 and labels 1 to
  // 3 at indices 2 to 4. The first two stay 0, so a label that names no pit is neither live nor
  // held, and any label that passes can be used as pit index label - 1.
  const int nPits = tree->GetPitCount();
  // Pit i has label i + 1, at index i + 2.
  sel.live.assign(static_cast<size_t>(nPits) + 2, 0);
  for (int i = 0; i < nPits; ++i) sel.live[static_cast<size_t>(i) + 2] = tree->GetPit(i).m_nCount > 0;
  sel.held = sel.live;
  // Masking with &= rather than assigning keeps a pit without points out of the selection even
  // when its index is the requested one.
  if (nPit >= 0)
    for (int i = 0; i < nPits; ++i) sel.held[static_cast<size_t>(i) + 2] &= i == nPit;
  return true;
}

// The C run time's linear congruential generator, kept here so the colours never depend on the
// library in use.
class CMotifColourRandom {
 public:
  explicit CMotifColourRandom(uint32_t nSeed) : m_nState(nSeed) {}
  int Next() {
    // The state must be unsigned: the generator relies on the product wrapping modulo 2^32, which
    // would be undefined for a signed type. Seed 100 gives the state 23932311, whose bits from 16
    // upwards yield 365 as the first number.
    m_nState = m_nState * 214013u + 2531011u;
    return static_cast<int>((m_nState >> 16) & 0x7FFF);
  }

 private:
  uint32_t m_nState;
};

// Values 0 .. 24 for fewer than 64 motifs: spread evenly, then swapped round by round so that
// neighbouring motifs differ as much as the swaps can make them.
std::vector<int> SpreadMotifValues(std::vector<int> value, const std::vector<std::vector<int>>& neighbours) {
  const int n = static_cast<int>(value.size());
  // Smallest difference between the value of motif k and those of its neighbours. It reads the
  // current contents of value through the reference, so the trial swaps below are measured without
  // any copying. A motif without neighbours gets kNoNeighbour and is never picked as the worst
  // while another one has a neighbour.
  auto distance = [&](int k) {
    int d = kNoNeighbour;
    for (int j : neighbours[static_cast<size_t>(k)])
      d = std::min(d, std::abs(value[static_cast<size_t>(k)] - value[static_cast<size_t>(j)]));
    return d;
  };
  // Every round raises the worst motif; the bound only guards against swaps that undo each other.
  const int nMaxRounds = 4 * n * n + 16;
  // Each round finds the motif p closest in value to a neighbour and swaps its value with the
  // motif that helps most. Swapping only permutes the starting values, so none is lost or repeated
  // more often than before. The condition on n also keeps distance(0) from being called on an
  // empty list.
  for (int nRound = 0; nRound < nMaxRounds && n > 1; ++nRound) {
    int p = 0, u = distance(0);
    for (int k = 1; k < n; ++k) {
      const int d = distance(k);
      if (d < u) p = k, u = d;
    }
    // A difference of 10 everywhere, 100 in colour indices, is good enough. When no motif has a
    // neighbour, u is still kNoNeighbour and the search below ends the loop, since no swap can
    // beat it.
    if (u >= 10 && u != kNoNeighbour) break;
    int best = -1, bestJ = -1;
    // The search stops at the first improving swap that reaches a difference of 5, trading the
    // best choice for speed. In a chain of four motifs with values 0, 6, 12, 18, motif 0 is the
    // worst with 6; swapping it with motif 1 or 2 still gives 6, and swapping with motif 3 gives
    // 18, 6, 12, 0 with a distance of 12 for both.
    for (int j = 0; j < n && best < 5; ++j) {
      if (j == p) continue;
      std::swap(value[static_cast<size_t>(p)], value[static_cast<size_t>(j)]);
      // Only the two swapped motifs are measured. Their neighbours may come out worse, which is
      // why a later round can undo an earlier one and the number of rounds needs a bound.
      const int d = std::min(distance(p), distance(j));
      std::swap(value[static_cast<size_t>(p)], value[static_cast<size_t>(j)]);
      // The result must be strictly better than the present worst distance; accepting an equal one
      // would let the loop shuffle values without progress.
      if (d > u && d > best) best = d, bestJ = j;
    }
    if (bestJ < 0) break;
    std::swap(value[static_cast<size_t>(p)], value[static_cast<size_t>(bestJ)]);
  }
  return value;
}

// The motif's box lies inside the matrix (a single-motif builder reads nothing outside it).
bool BoxInside(const CPit& pit, int nx, int ny) {
  // The limits are inclusive, so a motif of one point has equal minimum and maximum and passes. An
  // inverted box is refused, which keeps the cropped mask in MakeMotifMask at least one cell wide
  // and high.
  return pit.m_nXMin >= 0 && pit.m_nYMin >= 0 && pit.m_nXMax < nx && pit.m_nYMax < ny && pit.m_nXMin <= pit.m_nXMax &&
         pit.m_nYMin <= pit.m_nYMax;
}

// A copy of the source as a plain matrix.
std::unique_ptr<CKXMatrix16> CopyOfSource(const CKXMatrix16& source) { return std::make_unique<CKXMatrix16>(source); }

}  // namespace

// Numbers the motifs, gives each a colour index by one of two schemes chosen by their count, then
// paints the bitmap from the labels. The tables and the bitmap are local, so an early return or a
// failed allocation frees them.
CDIB* CLpe::MakeMotifImage(PFN_USER_MESSAGE pfnMessage) const {
  const CDaleTree* tree = m_pMotifTree.get();
  if (!tree || !tree->GetLabels()) return nullptr;
  try {
    const int nPits = tree->GetPitCount();
    // Numbering the pits that have points in pit order; the emptied ones keep -1 and are painted
    // as outside.
    std::vector<int> pitToMotif(static_cast<size_t>(nPits), -1);
    std::vector<int> motifPits;
    for (int i = 0; i < nPits; ++i)
      if (tree->GetPit(i).m_nCount > 0) {
        pitToMotif[static_cast<size_t>(i)] = static_cast<int>(motifPits.size());
        motifPits.push_back(i);
      }
    const int n = static_cast<int>(motifPits.size());
    const CKXMatrix16& labels = *tree->GetLabels();
    std::vector<int> index(static_cast<size_t>(n), 0);
    if (n >= kRandomColourMotifs) {
      // The fixed seed makes the sequence, and so the colours, the same on every call for the same
      // number of motifs.
      CMotifColourRandom random(100);
      for (int k = 0; k < n; ++k)
        index[static_cast<size_t>(k)] = SaturatedLong(random.Next() * 0.007629627368999298);
    } else if (n > 0) {
      std::vector<int> value(static_cast<size_t>(n));
      std::vector<std::vector<int>> neighbours(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        const CPit& pit = tree->GetPit(motifPits[static_cast<size_t>(k)]);
        // The motif number as the pit's own point reads it.
        const LONG l = labels.At(pit.x, pit.y);
        // When the pit's own point carries no live motif's label, the motif falls back to its
        // position k in the list. Either way the number stays below n.
        const int kk = l >= 1 && l <= nPits && pitToMotif[static_cast<size_t>(l - 1)] >= 0
                           ? pitToMotif[static_cast<size_t>(l - 1)]
                           : k;
        // Integer division keeps the value within 0 to 24: with 5 motifs they start at 0, 5, 10,
        // 15 and 20. With more than 25 motifs several share a value, for example motifs 0, 1 and 2
        // out of 63.
        value[static_cast<size_t>(k)] = kk * 25 / n;
        for (INT_PTR s = 0; s < pit.m_saddles.GetSize(); ++s) {
          const int q = pit.m_saddles[s].m_nPit;
          // The pit across the saddle may have lost its points; it then maps to -1 and is not a
          // neighbour.
          const int j = q >= 0 && q < nPits ? pitToMotif[static_cast<size_t>(q)] : -1;
          if (j < 0 || j == k) continue;
          // Adds a neighbour once, since two motifs can meet at several saddles.
          auto add = [&](int a, int b) {
            std::vector<int>& list = neighbours[static_cast<size_t>(a)];
            if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
          };
          // Both directions are recorded because distance reads only the list of the motif it is
          // asked about, and the other pit need not list a saddle back to this one.
          add(k, j);
          add(j, k);
        }
      }
      value = SpreadMotifValues(std::move(value), neighbours);
      for (int k = 0; k < n; ++k) index[static_cast<size_t>(k)] = 10 * value[static_cast<size_t>(k)];
    }

    std::unique_ptr<CDIB> dib(NewDIB(m_nx, m_ny, 8, pfnMessage));
    if (!dib || !dib->Bits()) return nullptr;
    for (int y = 0; y < m_ny; ++y) {
      // Row 0 of the matrix goes to the last row in memory: with 100 rows, y = 0 is written at row
      // 99. The stride is used instead of the width because bitmap rows are padded to a multiple
      // of four bytes.
      BYTE* row = dib->Bits() + static_cast<size_t>(dib->Stride()) * static_cast<size_t>(m_ny - 1 - y);
      const LONG* l = labels.GetSamples() + static_cast<size_t>(y) * m_nx;
      for (int x = 0; x < m_nx; ++x) {
        const int k = l[x] >= 1 && l[x] <= nPits ? pitToMotif[static_cast<size_t>(l[x] - 1)] : -1;
        row[x] = k >= 0 ? static_cast<BYTE>(index[static_cast<size_t>(k)]) : kOutsideIndex;
      }
    }
    return dib.release();
  } catch (const std::bad_alloc&) {
    // Covers the tables allocated here; NewDIB was handed the receiver itself, so a null bitmap
    // above returns without a second message.
    TellUser(pfnMessage, IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONEXCLAMATION, FALSE);
    return nullptr;
  }
}

// Works on a copy of the source in one pass over the labels: held points get their pit index, the
// rest are masked out. The stored value is the pit index, not the motif number, so the values can
// have gaps where pits were emptied.
int CLpe::MakeLabelMatrix(std::unique_ptr<CKXMatrix16>& pOut, int nSelected, const CProxyBarGraph& progress) const {
  TSelection sel;
  if (!MakeSelection(*this, nSelected, sel)) return 0;
  std::unique_ptr<CKXMatrix16> out = CopyOfSource(*m_pSource);
  // The mask is the only thing that tells a label from a leftover height, so one is created when
  // the source has none. It starts fully measured because the loop only ever clears cells; a point
  // already unmeasured in the source therefore stays so, even inside a motif.
  if (!out->GetMask()) {
    auto* pMask = new CMask(m_nx, m_ny);
    pMask->Fill(MASK_MEASURED);
    out->SetMask(pMask);
  }
  CMask& mask = *out->GetMask();
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  const LONG* labels = m_pMotifTree->GetLabels()->GetSamples();
  LONG* z = out->GetSamples();
  for (int y = 0; y < m_ny; ++y) {
    const size_t row = static_cast<size_t>(y) * m_nx;
    BYTE* cells = &mask.Cell(0, y);
    // Points of no motif (deleted dales included) keep their height but leave the mask, so that
    // every measured sample lies in the range the matrix claims.
    for (int x = 0; x < m_nx; ++x) {
      const LONG l = labels[row + x];
      if (sel.Holds(l))
        z[row + x] = l - 1;
      else
        cells[x] = MASK_NOT_MEASURED;
    }
    // A cancel leaves here before pOut is touched, and the partial copy is destroyed with the
    // local pointer.
    if (!level.SetProgressThrottled(y, m_ny, kProgressSteps)) return 0;
  }
  // The range covers all pit indices, not just those present. The lower bound of 0 keeps it valid
  // when the tree has no pits.
  out->SetZRange(0, std::max(0, m_pMotifTree->GetPitCount() - 1));
  pOut = std::move(out);
  return 1;
}

// Computes one water level per pit, then raises every held point at or below its level to that
// level. Points of the motif above the level, and points outside the selection, keep the source
// height.
int CLpe::MakeFilledMatrix(std::unique_ptr<CKXMatrix16>& pOut, int nSelected, const CProxyBarGraph& progress) const {
  TSelection sel;
  if (!MakeSelection(*this, nSelected, sel)) return 0;
  const int nPits = m_pMotifTree->GetPitCount();
  std::vector<LONG> levels(static_cast<size_t>(nPits));
  for (int i = 0; i < nPits; ++i) {
    const CPit& pit = m_pMotifTree->GetPit(i);
    // The level is in working heights, which are inverted in peak mode. A hill whose top is 100
    // has the pit height -100; with a motif height of 30 its level is -70.
    levels[static_cast<size_t>(i)] = pit.m_nPitHeight + pit.m_nHeight;
  }
  std::unique_ptr<CKXMatrix16> out = CopyOfSource(*m_pSource);
  const bool bPeaks = m_nMode == 1;
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  const LONG* labels = m_pMotifTree->GetLabels()->GetSamples();
  const LONG* h = m_pHeights->GetSamples();
  LONG* z = out->GetSamples();
  for (int y = 0; y < m_ny; ++y) {
    const size_t row = static_cast<size_t>(y) * m_nx;
    for (int x = 0; x < m_nx; ++x) {
      const LONG l = labels[row + x];
      // Holds accepts only labels of existing pits, so the lookup of l - 1 below stays inside the
      // table.
      if (!sel.Holds(l)) continue;
      const LONG lv = levels[static_cast<size_t>(l - 1)];
      // The comparison uses the working heights, while the result goes into a copy of the source,
      // so in peak mode the sign is turned back. With the level -70, a point of height 80 is -80
      // in working heights, lies under the level and is cut down to 70.
      if (h[row + x] <= lv) z[row + x] = bPeaks ? -lv : lv;
    }
    if (!level.SetProgressThrottled(y, m_ny, kProgressSteps)) return 0;
  }
  pOut = std::move(out);
  return 1;
}

// Draws in two passes over a copy of the source, pits first and boundaries second. Where a pit
// mark touches a boundary, the boundary height wins.
int CLpe::MakeContourOverlay(std::unique_ptr<CKXMatrix16>& pOut, int nSelected,
                             const CProxyBarGraph& progress) const {
  TSelection sel;
  if (!MakeSelection(*this, nSelected, sel)) return 0;
  std::unique_ptr<CKXMatrix16> out = CopyOfSource(*m_pSource);
  // The extremes of the source's own scale: pits show at the bottom of dales, at the top of hills.
  const LONG zmin = m_pSource->GetZMin(), zmax = m_pSource->GetZMax();
  const LONG s = m_nMode == 1 ? zmax : zmin;
  const LONG opposite = m_nMode == 1 ? zmin : zmax;
  for (int i = 0; i < m_pMotifTree->GetPitCount(); ++i) {
    if (!sel.Holds(i + 1)) continue;
    const CPit& pit = m_pMotifTree->GetPit(i);
    static constexpr int kDx[5] = {0, -1, 1, 0, 0};
    static constexpr int kDy[5] = {0, 0, 0, -1, 1};
    // Each pit is drawn as a cross of five points so that it can be seen. Clamping folds the arms
    // that would leave the matrix back onto its edge.
    for (int k = 0; k < 5; ++k)
      out->At(std::clamp(pit.x + kDx[k], 0, m_nx - 1), std::clamp(pit.y + kDy[k], 0, m_ny - 1)) = s;
  }
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  const CMask& boundary = *m_pMotifTree->GetBoundary();
  for (int y = 0; y < m_ny; ++y) {
    for (int x = 0; x < m_nx; ++x) {
      if (boundary.Cell(x, y) != MASK_MEASURED) continue;
      // A boundary point is drawn as soon as one of its eight neighbours belongs to a held motif,
      // so selecting a single motif draws just the boundary around it.
      bool bNext = false;
      for (int k = 0; k < 8 && !bNext; ++k) {
        const int qx = x + DALE_NEIGHBOUR_DX[k], qy = y + DALE_NEIGHBOUR_DY[k];
        bNext = qx >= 0 && qy >= 0 && qx < m_nx && qy < m_ny && sel.Holds(labels.At(qx, qy));
      }
      if (bNext) out->At(x, y) = opposite;
    }
    if (!level.SetProgressThrottled(y, m_ny, kProgressSteps)) return 0;
  }
  pOut = std::move(out);
  return 1;
}

// Writes the label of each live motif, or 0, into a fresh image and settles the boundary points by
// looking at their neighbours. The regions are labelled at the end, once every point has its
// value.
int CLpe::MakeMotifBinaryImage(std::unique_ptr<CBinaryMatrix>& pOut, const CProxyBarGraph& progress) const {
  TSelection sel;
  if (!MakeSelection(*this, -1, sel)) return 0;
  auto out = std::make_unique<CBinaryMatrix>(m_nx, m_ny);
  out->CopyHeader(m_pSource, TRUE);
  out->DeleteMask();
  CNewProxyBagraphLevel level(progress);
  level.SetStage(100, 100);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  const CMask& boundary = *m_pMotifTree->GetBoundary();
  LONG* z = out->GetSamples();
  for (int y = 0; y < m_ny; ++y) {
    const size_t row = static_cast<size_t>(y) * m_nx;
    for (int x = 0; x < m_nx; ++x) {
      const LONG l = labels.At(x, y);
      if (boundary.Cell(x, y) != MASK_MEASURED) {
        z[row + x] = sel.IsLive(l) ? l : 0;
        continue;
      }
      // A boundary point joins the motif all its neighbours are in; between two it stays clear.
      LONG a = 0;
      // The first neighbour inside the matrix sets the candidate and the others must carry the
      // same label; one that differs ends the search. Neighbours beyond the edge have no say, so a
      // point on the edge can still join a motif. If there is no neighbour at all, the candidate
      // stays 0, which is not a live label, and the point is clear.
      bool bFirst = true, bAgree = true;
      for (int k = 0; k < 8 && bAgree; ++k) {
        const int qx = x + DALE_NEIGHBOUR_DX[k], qy = y + DALE_NEIGHBOUR_DY[k];
        if (qx < 0 || qy < 0 || qx >= m_nx || qy >= m_ny) continue;
        const LONG q = labels.At(qx, qy);
        if (bFirst) a = q, bFirst = false;
        bAgree = q == a;
      }
      z[row + x] = bAgree && sel.IsLive(a) ? a : 0;
    }
    if (!level.SetProgressThrottled(y, m_ny, kProgressSteps)) return 0;
  }
  out->Binarize();
  out->LabelRegions();
  pOut = std::move(out);
  return 1;
}

// Scans only the motif's box, as no point of the motif is expected outside it. GetMotifPitIndex
// returning an index of 0 or more is taken as proof that a motif tree exists.
int CLpe::MakeMotifMask(int nMotif, std::unique_ptr<CMask>& pOut, BOOL bCrop) const {
  const int i = GetMotifPitIndex(nMotif);
  if (i < 0 || !m_pMotifTree->GetLabels()) return 0;
  const CPit& pit = m_pMotifTree->GetPit(i);
  if (!BoxInside(pit, m_nx, m_ny)) return 0;
  // Offset of the mask's first cell in the matrix. For a box spanning columns 10 to 14 the cropped
  // mask is 5 wide, and column 12 lands in cell 2.
  const int x0 = bCrop ? pit.m_nXMin : 0, y0 = bCrop ? pit.m_nYMin : 0;
  auto mask = std::make_unique<CMask>(bCrop ? pit.m_nXMax - pit.m_nXMin + 1 : m_nx,
                                      bCrop ? pit.m_nYMax - pit.m_nYMin + 1 : m_ny);
  mask->Fill(MASK_NOT_MEASURED);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  // The label is tested at every point because the box can also contain points of other motifs and
  // boundaries.
  for (int y = pit.m_nYMin; y <= pit.m_nYMax; ++y)
    for (int x = pit.m_nXMin; x <= pit.m_nXMax; ++x)
      if (labels.At(x, y) == i + 1) mask->Cell(x - x0, y - y0) = MASK_MEASURED;
  pOut = std::move(mask);
  return 1;
}

int CLpe::MakeMotifWaterMask(int nMotif, std::unique_ptr<CMask>& pOut) const {
  const int i = GetMotifPitIndex(nMotif);
  if (i < 0 || !m_pMotifTree->GetLabels()) return 0;
  const CPit& pit = m_pMotifTree->GetPit(i);
  if (!BoxInside(pit, m_nx, m_ny)) return 0;
  auto mask = std::make_unique<CMask>(m_nx, m_ny);
  mask->Fill(MASK_NOT_MEASURED);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  // The missing saddle needs its own flag: the 0 put in water is no usable level, since working
  // heights can lie on either side of it, above all when they are inverted.
  const bool bNoSaddle = pit.m_saddles.IsEmpty();
  const LONG water = bNoSaddle ? 0 : pit.m_saddles[0].m_nHeight;
  for (int y = pit.m_nYMin; y <= pit.m_nYMax; ++y)
    for (int x = pit.m_nXMin; x <= pit.m_nXMax; ++x)
      if (labels.At(x, y) == i + 1 && (bNoSaddle || m_pHeights->At(x, y) <= water)) mask->Cell(x, y) = MASK_MEASURED;
  pOut = std::move(mask);
  return 1;
}

// Builds the mask, then traces it. The mask is asked for uncropped so that mask cells and matrix
// points share coordinates and the pit's box can be passed as it stands. The caller's array and
// count are written only after the trace succeeds.
int CLpe::GetMotifOutline(int nMotif, std::unique_ptr<POINT[]>& pPoints, int& nCount, BOOL bFilled) const {
  std::unique_ptr<CMask> mask;
  if (!(bFilled ? MakeMotifWaterMask(nMotif, mask) : MakeMotifMask(nMotif, mask, FALSE))) return 0;
  // The mask builders have already refused a bad motif number, so the pit index is valid here.
  const CPit& pit = m_pMotifTree->GetPit(GetMotifPitIndex(nMotif));
  const RECT box{pit.m_nXMin, pit.m_nYMin, pit.m_nXMax, pit.m_nYMax};
  std::unique_ptr<POINT[]> points;
  int n = 0;
  if (!mask->TraceOutline(box, points, n, MASK_MEASURED)) return 0;
  pPoints = std::move(points);
  nCount = n;
  return 1;
}

// Applies the test of MakeMotifWaterMask to all live motifs in one pass. Flags and levels are read
// into tables per pit first, so the loop over the points does not go through the saddle lists.
int CLpe::MakeFloodedMask(std::unique_ptr<CMask>& pOut) const {
  TSelection sel;
  if (!MakeSelection(*this, -1, sel)) return 0;
  const int nPits = m_pMotifTree->GetPitCount();
  std::vector<char> noSaddle(static_cast<size_t>(nPits));
  std::vector<LONG> water(static_cast<size_t>(nPits), 0);
  for (int i = 0; i < nPits; ++i) {
    const CPit& pit = m_pMotifTree->GetPit(i);
    noSaddle[static_cast<size_t>(i)] = pit.m_saddles.IsEmpty();
    if (!pit.m_saddles.IsEmpty()) water[static_cast<size_t>(i)] = pit.m_saddles[0].m_nHeight;
  }
  auto mask = std::make_unique<CMask>(m_nx, m_ny);
  mask->Fill(0);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  for (int y = 0; y < m_ny; ++y)
    for (int x = 0; x < m_nx; ++x) {
      const LONG l = labels.At(x, y);
      if (!sel.IsLive(l)) continue;
      const size_t i = static_cast<size_t>(l - 1);
      if (noSaddle[i] || m_pHeights->At(x, y) <= water[i]) mask->Cell(x, y) = 1;
    }
  pOut = std::move(mask);
  return 1;
}

int CLpe::MakeMotifRegionMask(std::unique_ptr<CMask>& pOut, BOOL bMotifs, BOOL bBoundaries) const {
  TSelection sel;
  if (!MakeSelection(*this, -1, sel)) return 0;
  auto mask = std::make_unique<CMask>(m_nx, m_ny);
  mask->Fill(0);
  const CKXMatrix16& labels = *m_pMotifTree->GetLabels();
  const CMask& boundary = *m_pMotifTree->GetBoundary();
  for (int y = 0; y < m_ny; ++y)
    for (int x = 0; x < m_nx; ++x) {
      // The boundary test comes second, so a point that meets both conditions ends up as 2. With
      // both flags off the mask is all 0 and the call still succeeds.
      if (bMotifs && sel.IsLive(labels.At(x, y))) mask->Cell(x, y) = 1;
      if (bBoundaries && boundary.Cell(x, y) == MASK_MEASURED) mask->Cell(x, y) = 2;
    }
  pOut = std::move(mask);
  return 1;
}

namespace {

// base(l) + (base(r) - base(l)) * j / (r - l), rounded half away from zero.
LONG ChordValue(LONG zl, LONG zr, int j, int nWidth) {
  // The 64-bit products cannot overflow for 32-bit heights. Keeping the division to the end makes
  // the ends exact: j = 0 gives zl and j = nWidth gives zr. The width must be positive.
  const int64_t num = static_cast<int64_t>(zl) * nWidth + (static_cast<int64_t>(zr) - zl) * j;
  int64_t q = num / nWidth;
  const int64_t r = num % nWidth;
  // Division truncates towards zero, so the remainder has the sign of num and the correction must
  // move away from zero. For heights 10 and 15 at j = 1 of 2, num is 25, the quotient 12 and the
  // remainder 1, giving 13; with both heights negative the result is -13.
  if (2 * (r < 0 ? -r : r) >= nWidth) q += num < 0 ? -1 : 1;
  return static_cast<LONG>(q);
}

// The columns l < v < r of a profile motif's two saddles around its pit, when it has exactly two.
bool TwoSaddleColumns(const CPit& pit, int& l, int& v, int& r) {
  if (pit.m_nCount <= 0 || pit.m_saddles.GetSize() != 2) return false;
  // The saddles are not assumed to be in column order, so left and right are sorted out here.
  l = std::min(pit.m_saddles[0].x, pit.m_saddles[1].x);
  r = std::max(pit.m_saddles[0].x, pit.m_saddles[1].x);
  v = pit.x;
  // The strict order rejects a pit lying on or outside its saddles. It also guarantees a width of
  // at least 2, so ChordValue is never called with a zero width.
  return l < v && v < r;
}

}  // namespace

// Starts from a profile of zeros that is entirely unmeasured, then writes one chord per suitable
// motif and marks its columns as measured. The motif positions come from the segmentation, the
// chord heights from the base profile.
int CLpe::MakeBridgedProfile(std::unique_ptr<CKXMatrix16>& pOut, const CKXMatrix16* pBase) const {
  if (!m_pMotifTree || !m_pSource || m_ny != 1) return 0;
  const CKXMatrix16& base = pBase ? *pBase : *m_pSource;
  // The chords are read at the source's columns.
  if (base.GetNy() != 1 || base.GetNx() != m_nx) return 0;
  auto out = std::make_unique<CKXMatrix16>(m_nx, 1);
  out->CopyHeader(&base, TRUE);
  std::fill_n(out->GetSamples(), m_nx, 0);
  if (!out->GetMask()) out->SetMask(new CMask(m_nx, 1));
  CMask& mask = *out->GetMask();
  mask.Fill(MASK_NOT_MEASURED);
  const LONG* b = base.GetSamples();
  LONG* z = out->GetSamples();
  for (int i = 0; i < m_pMotifTree->GetPitCount(); ++i) {
    int l = 0, v = 0, r = 0;
    if (!TwoSaddleColumns(m_pMotifTree->GetPit(i), l, v, r) || l < 0 || r >= m_nx) continue;
    for (int j = 0; j <= r - l; ++j) {
      // Both end columns are included. Two motifs sharing a saddle column both write the base
      // height there, so the order of the pits does not matter.
      z[l + j] = ChordValue(b[l], b[r], j, r - l);
      mask.Cell(l + j, 0) = MASK_MEASURED;
    }
  }
  // Must follow the loop, since the range depends on the samples and the mask written there.
  out->RecomputeZRange();
  pOut = std::move(out);
  return 1;
}

// Clears the codes and counters, then codes each motif that has two saddles around its pit.
// Returning 1 does not mean that any motif was found; the counts stay 0 in that case.
int CLpe::FillProfileMotifs(CMotifs& motifs) const {
  if (!m_pMotifTree || !m_pSource || m_ny != 1) return 0;
  motifs.InitCodes(m_nx);
  motifs.m_nPeakCount = motifs.m_nValleyCount = 0;
  motifs.m_nFirstPeak = motifs.m_nLastPeak = motifs.m_nFirstValley = motifs.m_nLastValley = 0;
  bool bFirst = true;
  for (int i = 0; i < m_pMotifTree->GetPitCount(); ++i) {
    int l = 0, v = 0, r = 0;
    if (!TwoSaddleColumns(m_pMotifTree->GetPit(i), l, v, r) || l < 0 || r >= m_nx) continue;
    motifs.SetCode(l, MOTIF_PEAK);
    motifs.SetCode(r, MOTIF_PEAK);
    motifs.SetCode(v, MOTIF_VALLEY);
    // Pits come in discovery order, not from left to right, so the outermost motifs are tracked by
    // comparing columns. The first valley moves along with the first peak, and the last valley
    // with the last peak, so each pair belongs to one motif.
    if (bFirst) {
      motifs.m_nFirstPeak = l, motifs.m_nFirstValley = v;
      motifs.m_nLastPeak = r, motifs.m_nLastValley = v;
      bFirst = false;
    } else if (l < motifs.m_nFirstPeak) {
      motifs.m_nFirstPeak = l, motifs.m_nFirstValley = v;
    } else if (r > motifs.m_nLastPeak) {
      motifs.m_nLastPeak = r, motifs.m_nLastValley = v;
    }
    // Both counters hold the number of motifs coded; neighbouring motifs can share a peak column,
    // so this is not the number of peak codes set.
    ++motifs.m_nPeakCount;
    ++motifs.m_nValleyCount;
  }
  motifs.m_nLengthLimit = m_nx;
  return 1;
}
