// Watershed segmentation of a surface into motifs, and the levelling of a surface on chosen motifs.
//
// The binary motif segmentation smooths the surface (and, for shapes, takes its gradient), floods it
// into basins, merges the small ones by height and area and delivers a binary image with one grain
// per motif. The partition levelling cuts the surface the same way into the basins of its gradient;
// the user picks the partitions of the reference and the plane of their points is removed from the
// whole surface, by subtraction or by rotation.
#pragma once

#include <memory>
#include <vector>

#include "Array.h"
#include "Snake.h"
#include "Operator.h"
#include "OperatorHost.h"

class CBinaryMatrix;
class CKXMatrix16;
class CLpe;
class CMask;
struct TPruning;

// Motif kinds (m_nGrainType).
constexpr UINT MOTIF_DALES = 0;
constexpr UINT MOTIF_HILLS = 1;
constexpr UINT MOTIF_SHAPES = 2;

// The motifs of a pruned segmentation as a labelled binary image of the source's size: motif
// points set, a watershed point set only when its neighbours all lie in one motif. Null without a
// motif tree or when the current progress window is stopped.
std::unique_ptr<CBinaryMatrix> MakeMotifBinaryImage(const CLpe& lpe);

// Erodes every region of the image in place with an elliptic element of half-axes dRadiusX and
// dRadiusY points (tested on a copy, so one pixel's erosion does not feed another's).
void ErodeBinaryImageByEllipse(CBinaryMatrix* pImage, double dRadiusX, double dRadiusY);

// What both dialogs take and give back of the segmentation: the filter window and the pruning (a
// flag is on when its fraction is not 0).
class CMotifPruningRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  UINT m_nFilterSize = 3;
  BOOL m_bUseHeight = TRUE, m_bUseArea = FALSE;
  double m_dHeight = 0.05, m_dArea = 0.0;
};

// What "CBinaryPatternDlg" takes and gives back; its preview segments through the operator.
class CBinaryPatternDialogRecord : public CMotifPruningRecord {
 public:
  using CMotifPruningRecord::CMotifPruningRecord;
  UINT m_nGrainType = MOTIF_HILLS;
};

class CBinaryPatternOperator : public COperator {
  DECLARE_SERIAL(CBinaryPatternOperator)

 public:
  CBinaryPatternOperator();
  explicit CBinaryPatternOperator(UINT nInputId);
  ~CBinaryPatternOperator() override;

  // Schema 1: the six settings, 64 reserved bytes.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;

  // The smoothed (for shapes, gradient) surface the watershed runs on.
  BOOL PrepareMotifSurface(UINT nGrainType, UINT nFilterSize);
  // The motifs of the working surface into the image the operator keeps (handed out).
  BOOL SegmentMotifs(CBinaryMatrix** ppImage, UINT nGrainType, BOOL bUseHeight, BOOL bUseArea, double dHeight,
                     double dArea);
  BOOL BuildWatershed(UINT nGrainType);
  void DeleteWatershed();

  std::unique_ptr<CKXMatrix16> m_pWorkSurface;
  std::unique_ptr<CBinaryMatrix> m_pPreviewBinary;
  std::unique_ptr<CLpe> m_pLpe;
  UINT m_nGrainType = MOTIF_HILLS;
  UINT m_nFilterSize = 3;
  BOOL m_bUseHeightAsThreshold = TRUE;
  double m_dThresholdHeight = 0.05;
  BOOL m_bUseAreaAsThreshold = FALSE;
  double m_dThresholdArea = 0.0;

 private:
  TPruning Pruning();
};

// Levelling operations (m_nLevellingOperation).
constexpr int PARTITION_LEVEL_SUBTRACTION = 0;
constexpr int PARTITION_LEVEL_ROTATION = 1;

// What "CPartitionLevellingDlg" takes and gives back; it segments and selects through the
// operator (PrepareGradient, ComputePartitions, TogglePartitionAt).
class CPartitionLevellingDialogRecord : public CMotifPruningRecord {
 public:
  using CMotifPruningRecord::CMotifPruningRecord;
  BOOL m_bErodeZones = FALSE;
  double m_dErodeDistance = 0.0;  // the margin in mm
  int m_nLevellingOperation = PARTITION_LEVEL_SUBTRACTION;
  BOOL m_bWantLevelled = TRUE, m_bWantPartitioned = TRUE;
};

class CPartitionLevellingOperator : public COperator {
  DECLARE_SERIAL(CPartitionLevellingOperator)

 public:
  CPartitionLevellingOperator();
  explicit CPartitionLevellingOperator(UINT nInputId);
  ~CPartitionLevellingOperator() override;

  // Schema 1: the mask of the chosen partitions, the settings, the clicked points, 64 reserved bytes
  // whose first 4 hold the levelling operation (0, subtraction, in older files).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 1;

  void RemoveResult(CKXObject* pResult) override;
  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  INT_PTR GetWorkingResultIndex() const override { return 0; }
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;

  BOOL PrepareGradient(UINT nFilterSize);
  BOOL ComputePartitions(CBinaryMatrix** ppLabels, CKXMatrix16** ppPartitioned, CKXMatrix16** ppLevelled,
                         BOOL bErode, int nLevellingOperation, BOOL bResegment, BOOL bUseHeight, BOOL bUseArea,
                         double dMarginMm, double dHeight, double dArea);
  // A click on the partition under (column, row): alone it selects that partition only (or clears
  // the selection when it was selected); with MK_CONTROL it toggles that partition.
  void TogglePartitionAt(UINT nFlags, int nColumn, int nRow);
  BOOL BuildWatershed();
  void DeleteWatershed();
  void RebuildSelection();
  void BuildPartitionResults(int nLevellingOperation);
  // The margin brought within 0 .. 5 % of the input's X length.
  double ClampedMargin(double dMarginMm) const;

  std::unique_ptr<CKXMatrix16> m_pWorkSurface;
  std::unique_ptr<CBinaryMatrix> m_pPartitionLabels;
  std::unique_ptr<CKXMatrix16> m_pPartitioned;
  std::unique_ptr<CKXMatrix16> m_pLevelled;
  std::unique_ptr<CLpe> m_pLpe;
  std::unique_ptr<CMask> m_pPartitionMask;
  std::vector<CRealPoint> m_aSelectedPoints;
  std::vector<int> m_aSelectedMotifs;
  std::vector<LONG> m_aSelectedLabels;
  UINT m_nFilterSize = 3;
  BOOL m_bUseHeightAsThreshold = TRUE;
  double m_dThresholdHeight = 0.05;
  BOOL m_bUseAreaAsThreshold = FALSE;
  double m_dThresholdArea = 0.0;
  BOOL m_bErodeZones = FALSE;
  double m_dErodeDistance = 0.0;  // mm
  int m_nLevellingOperation = PARTITION_LEVEL_SUBTRACTION;
  BOOL m_bWantLevelledSurface = TRUE;
  BOOL m_bWantPartitionedSurface = TRUE;

 private:
  bool IsLevelledResult(const CKXObject* pResult) const;
  TPruning Pruning();
};
