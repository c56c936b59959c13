// Watershed segmentation of a profile or a surface into motifs: the heights are flooded into dales
// (CDaleTree), then the dales that fail the criteria are merged into a neighbour or deleted, and the
// survivors are numbered as motifs. In peak mode the heights are inverted first, so hills are
// segmented the same way.
//
// Pits are the dales in discovery order; motifs are the pits that still have points after Run,
// numbered in pit order. Functions taking a motif number map it through the motif-to-pit array; the
// measures take pit indices.
#pragma once

#include <memory>
#include <vector>

#include "ComputationContext.h"
#include "DaleTree.h"
#include "KXMatrix16.h"
#include "ProxyBarGraph.h"

class CBinaryMatrix;
class CDIB;
class CMotifs;

// An element of the watershed motif list: three ints and a double. As a profile motif: the left
// peak, the right peak and the lowest point (-1 while not set), a flag (set when the right peak is
// higher than the left one) and the depth.
class CLpeMotif {
 public:
  explicit CLpeMotif(int n) : m_nFirst(n) {}
  CLpeMotif(int nLeft, int nRight, int nLowest) : m_nFirst(nLeft), m_nSecond(nRight), m_nThird(nLowest) {}
  CLpeMotif(const CLpeMotif& other) : m_nFirst(other.m_nFirst), m_nSecond(other.m_nSecond), m_nThird(other.m_nThird) {}
  CLpeMotif& operator=(const CLpeMotif&) = default;
  virtual ~CLpeMotif() = default;

  int GetFirst() const { return m_nFirst; }
  void SetFirst(int n) { m_nFirst = n; }
  int GetSecond() const { return m_nSecond; }
  void SetSecond(int n) { m_nSecond = n; }
  int GetThird() const { return m_nThird; }
  void SetThird(int n) { m_nThird = n; }
  double GetValue() const { return m_dValue; }
  void SetValue(double d) { m_dValue = d; }
  BYTE GetFlag() const { return m_bFlag; }
  void SetFlag(BYTE b) { m_bFlag = b; }

 private:
  int m_nFirst;
  int m_nSecond = 0;
  int m_nThird = -1;
  double m_dValue = 10000.0;
  BYTE m_bFlag = 0;
};

enum {
  LPE_CRITERION_NONE = 0,
  LPE_CRITERION_HEIGHT = 1,
  LPE_CRITERION_PERIMETER = 2,
  LPE_CRITERION_AREA = 3,
  LPE_CRITERION_VOLUME = 4
};

// Sense 1 keeps the motifs whose measure is at least the value, sense 0 those below it.
struct TLpeCriterion {
  int m_bEnabled = 0;
  int m_nSense = 1;
  double m_dValue = 0;
};

class CLpe {
 public:
  // nMode 0 segments dales, 1 hills; heights with a range above 2^nBits levels are requantised;
  // dRatio (0..1) is the part of the height range that is flooded. The source must outlive this.
  CLpe(const CKXMatrix16* pSource, int nMode, int nBits, double dRatio);
  CLpe(const CLpe& other);
  CLpe& operator=(const CLpe&) = delete;
  virtual ~CLpe();

  // ---- criteria (type 1 height, 2 perimeter, 3 area, 4 volume; 0 accepted, changing nothing) ----
  int SetCriterion(int nType, int bEnabled, int nSense, double dValue);
  int EnableCriterion(int nType, int nSense, double dValue) { return SetCriterion(nType, 1, nSense, dValue); }
  int DisableCriterion(int nType) { return SetCriterion(nType, 0, 1, 0); }
  int ResetCriteria();
  int SetExtraCriterion(int nType, int bEnabled, int nSense, double dValue);
  int EnableExtraCriterion(int nType, int nSense, double dValue) {
    return SetExtraCriterion(nType, 1, nSense, dValue);
  }
  int DisableExtraCriterion(int nType) { return SetExtraCriterion(nType, 0, 1, 0); }
  int ResetExtraCriteria();

  // ---- segmentation ----
  // Working heights, histogram and dale tree. 0 when the source cannot be segmented, on cancel or
  // failure (no trees are left then); the source is never changed. Requantising keeps or normalises
  // units as the caller's context says, and a segmentation too large is told to its receiver.
  int BuildDaleTree(const CProxyBarGraph& progress, const CComputationContext& context);
  // The motif tree becomes a copy of the dale tree, the merge map the identity. Number of pits.
  int BuildMotifList() { return StartMotifTree(TRUE); }
  // Prunes (with bReuse the motif tree of the previous run is pruned further), numbers the motifs
  // and relabels the points. 1, or 0 on cancel, an inconsistent tree or without a dale tree.
  int Run(int bAbsorb, int bReuse, int bRemoveBorder, int bRemoveInterior,
          const CProxyBarGraph& progress = CProxyBarGraph());
  int PassesCriteria(int nPit);
  int IsLargeMotif(int nPit);
  int PruneMotifs(int bAbsorb, const CProxyBarGraph& progress);
  int RemoveBorderMotifs(const CProxyBarGraph& progress) { return RemoveMotifsByInterior(FALSE, progress); }
  int RemoveInteriorMotifs(const CProxyBarGraph& progress) { return RemoveMotifsByInterior(TRUE, progress); }

  // ---- motifs ----
  // The point is clamped into the matrix. 1 with the motif number, 0 outside every motif.
  int GetMotifAt(int x, int y, int& nMotif) const;
  int GetMotifCount(int& nCount) const;
  int GetMotifPit(int nMotif, CPoint& point) const;
  int GetMotifPits(std::vector<CPoint>& points) const;
  int GetMotifBoundingBox(int nMotif, CRect& rect) const;
  int IsMotifInterior(int nMotif, BOOL& bInterior) const;
  int GetMotifSaddleCount(int nMotif, int& nCount) const;
  int GetMotifPitIndex(int nMotif) const;

  // ---- measures of one pit (mm based; 0 with the output 0 without motif tree or a bad index) ----
  int GetMotifHeight(int nPit, double& d) const;
  int GetMotifArea(int nPit, double& d) const;
  int GetMotifVolume(int nPit, double& d) const;
  int GetMotifPerimeter(int nPit, double& d) const;  // in X steps
  int GetMotifDevelopedArea(int nPit, double& d) const;

  // ---- statistics over the motifs ----
  int GetMeanMotifHeight(double& d) const;
  int GetMaxMotifHeight(double& d) const;
  // Mean extent along X of the motifs, in mm (a profile's motif runs from peak to peak).
  int GetMeanMotifWidth(double& d) const;
  int GetMeanMotifArea(double& d) const;
  int GetMeanMotifVolume(double& d) const;
  void GetMeanMotifPerimeter(double& d) const;
  int GetSaddlePairCount(int& n) const;
  // Motifs per class of pit height (mm, ascending, the sign restored in peak mode); nClasses classes
  // of [dLow, dHigh], the last one also taking values up to 1 above its bound.
  int GetPitHeightHistogram(std::vector<int>& counts, int nClasses, double dLow, double dHigh) const;

  // ---- pictures and masks of the motifs (LpeImages.cpp) ----
  // nSelected is -1 for every motif or a motif number. A builder returns 1 and replaces the caller's
  // object only when it succeeds: a bad motif number, a missing motif tree or a cancel return 0 and
  // leave it as it was. The matrix builders report progress every tenth of the rows.
  //
  // 8-bit bitmap of nx x ny (bottom-up rows, matrix row 0 at the top): the colour index of each
  // point's motif, 253 outside every motif. Fewer than 64 motifs get multiples of 10 spread so that
  // neighbours differ; more get a fixed pseudo-random sequence. Null without motif tree or memory,
  // the lack of memory told to the receiver (null: to nobody).
  CDIB* MakeMotifImage(PFN_USER_MESSAGE pfnMessage) const;
  // A copy of the source whose selected points hold their pit index; every other point is masked.
  int MakeLabelMatrix(std::unique_ptr<CKXMatrix16>& pOut, int nSelected,
                      const CProxyBarGraph& progress = CProxyBarGraph()) const;
  // A copy of the source with the selected dales filled up to their lowest saddle.
  int MakeFilledMatrix(std::unique_ptr<CKXMatrix16>& pOut, int nSelected,
                       const CProxyBarGraph& progress = CProxyBarGraph()) const;
  // A copy of the source with the pits of the selected motifs at one extreme height and their
  // boundaries at the other.
  int MakeContourOverlay(std::unique_ptr<CKXMatrix16>& pOut, int nSelected,
                         const CProxyBarGraph& progress = CProxyBarGraph()) const;
  // A labelled binary image whose regions are the motifs: a boundary point joins the motif all its
  // neighbours belong to, and stays clear between two motifs.
  int MakeMotifBinaryImage(std::unique_ptr<CBinaryMatrix>& pOut,
                           const CProxyBarGraph& progress = CProxyBarGraph()) const;
  // MASK_MEASURED on the points of one motif, MASK_NOT_MEASURED elsewhere; with bCrop the mask
  // covers the motif's box only.
  int MakeMotifMask(int nMotif, std::unique_ptr<CMask>& pOut, BOOL bCrop) const;
  // Whole-matrix mask of the points of one motif under its water level (its lowest saddle). A dale
  // without saddle has no water level: all of it counts as under water.
  int MakeMotifWaterMask(int nMotif, std::unique_ptr<CMask>& pOut) const;
  // Outline (cell corners) of one motif, or of its part under water with bFilled.
  int GetMotifOutline(int nMotif, std::unique_ptr<POINT[]>& pPoints, int& nCount, BOOL bFilled) const;
  // Whole-matrix masks of 0 (border included): 1 on every motif point under its water level ...
  int MakeFloodedMask(std::unique_ptr<CMask>& pOut) const;
  // ... and 1 on motif points (bMotifs), 2 on boundary points (bBoundaries).
  int MakeMotifRegionMask(std::unique_ptr<CMask>& pOut, BOOL bMotifs, BOOL bBoundaries) const;
  // Profiles only: a profile of the base's size (the source when null) that holds, over each valley
  // motif with two saddles around its pit, the chord between them (mask MASK_MEASURED there,
  // MASK_NOT_MEASURED elsewhere, samples 0).
  int MakeBridgedProfile(std::unique_ptr<CKXMatrix16>& pOut, const CKXMatrix16* pBase = nullptr) const;
  // Profiles only: peak codes at the two saddles and a valley code at the pit of each such motif.
  int FillProfileMotifs(CMotifs& motifs) const;
  // Profiles only: the upper envelope of pProfile (of the source's size) as straight lines joining
  // the peaks of the motifs, level with the first and last peak beyond them. 0 without motifs.
  int BuildPeakEnvelope(std::unique_ptr<CKXMatrix16>& pOut, const CKXMatrix16* pProfile) const;

  // ---- the kept motifs as the study frames see them (LpeKeptMotifs.cpp) ----
  // A kept motif is a motif number of the last run. Measures are in mm, mm2 and mm3.
  int GetKeptMotifHeight(int nKept, double& d) const { return GetMotifHeight(GetMotifPitIndex(nKept), d); }
  int GetKeptMotifArea(int nKept, double& d) const { return GetMotifArea(GetMotifPitIndex(nKept), d); }
  int GetKeptMotifVolume(int nKept, double& d) const { return GetMotifVolume(GetMotifPitIndex(nKept), d); }
  int GetMeanHeight(double& d) const { return GetMeanMotifHeight(d); }
  int GetMeanArea(double& d) const { return GetMeanMotifArea(d); }
  int GetMeanVolume(double& d) const { return GetMeanMotifVolume(d); }
  // Closed: the motif does not reach the edge of the matrix.
  int IsMotifClosed(int nKept, BOOL& bClosed) const { return IsMotifInterior(nKept, bClosed); }
  // The motif's peak (hill mode) or pit.
  int GetMotifExtremum(int nKept, int& nColumn, int& nRow) const;
  // The extrema of all kept motifs in kept order; null with a count of 0 without motifs.
  std::unique_ptr<CPoint[]> GetExtremumList(int& nCount) const;
  // MASK_MEASURED on the motif, MASK_NOT_MEASURED elsewhere, over its box (nForm 0) or the whole
  // matrix (nForm 1); null for a bad motif or without motifs.
  CMask* GetMotifMask(int nKept, int nForm) const;
  // A copy of the source holding each point's motif label, masked outside the kept motifs; null on
  // failure or cancel.
  CKXMatrix16* MakeLabelMatrix(int nSelected, const CProxyBarGraph& progress) const;
  CDIB* MakeMotifColourImage(PFN_USER_MESSAGE pfnMessage) const { return MakeMotifImage(pfnMessage); }
  // Distributes the kept motifs over n equal altitude slices of [dLow, dHigh] (mm, the source's
  // heights) by the altitude of their extremum; the last slice also takes values up to 1 mm above
  // its top, anything else outside is not counted. 0 without motifs (the counts left as they were).
  int CountPeaksPerSlice(std::vector<int>& counts, int n, double dLow, double dHigh) const;

  int GetMode() const { return m_nMode; }
  const CKXMatrix16* GetSource() const { return m_pSource; }
  const CKXMatrix16* GetWorkingHeights() const { return m_pHeights; }
  const CDaleTree* GetDaleTree() const { return m_pDaleTree.get(); }
  const CDaleTree* GetMotifTree() const { return m_pMotifTree.get(); }
  const std::vector<int>& GetMergeMap() const { return m_mergeMap; }
  const std::vector<int>& GetHistogram() const { return m_histogram; }

  TLpeCriterion m_criteria[4];
  TLpeCriterion m_extraCriteria[4];

 private:
  int RemoveMotifsByInterior(BOOL bInterior, const CProxyBarGraph& progress);
  int AverageOverMotifs(int (CLpe::*measure)(int, double&) const, double& d) const;
  bool IsPit(int nPit) const;
  // BuildMotifList; without bLabels the motif labels are left unset for the caller to write.
  int StartMotifTree(BOOL bLabels);

  const CKXMatrix16* m_pSource;
  int m_nx;
  int m_ny;
  // The working heights: the source itself when it needs no change, otherwise m_pOwnedHeights.
  const CKXMatrix16* m_pHeights = nullptr;
  std::unique_ptr<CKXMatrix16> m_pOwnedHeights;
  std::unique_ptr<CDaleTree> m_pDaleTree;
  std::unique_ptr<CDaleTree> m_pMotifTree;
  std::vector<int> m_mergeMap;
  std::vector<int> m_motifToPit;
  std::vector<int> m_pitToMotif;
  std::vector<int> m_histogram;
  int m_nMode;
  int m_nReserved = 0;
  double m_dRatio;
  int m_nBits;
};
