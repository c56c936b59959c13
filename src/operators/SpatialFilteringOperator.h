// The spatial filtering operator: a surface filtered by a window filter (median, extremes, mean,
// Gaussian, Laplacian, Sobel, median denoising, gradient), giving the filtered surface, the residue
// (surface minus filtered), or both.
#pragma once

#include <memory>

#include "Operator.h"
#include "OperatorHost.h"

// Filter types.
constexpr SHORT SPATIAL_MEDIAN = 0;
constexpr SHORT SPATIAL_MAXIMUM = 1;
constexpr SHORT SPATIAL_MINIMUM = 2;
constexpr SHORT SPATIAL_MEAN = 3;
constexpr SHORT SPATIAL_GAUSSIAN = 4;
constexpr SHORT SPATIAL_LAPLACIAN = 5;
constexpr SHORT SPATIAL_SOBEL_X = 6;
constexpr SHORT SPATIAL_SOBEL_Y = 7;
constexpr SHORT SPATIAL_MEDIAN_DENOISING = 8;
constexpr SHORT SPATIAL_GRADIENT = 9;

// Windows from records: a side above this is refused (the filters' grids count in int).
constexpr UINT SPATIAL_MAX_WINDOW = 32767;

// What "CSpatialFilteringDlg" takes and gives back. Its preview results, when it computed them, are
// the filtered surface then the residue (each present when wanted).
class CSpatialFilteringDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  BOOL m_bReadOnly = FALSE;  // the document re-applies its operators
  SHORT m_nFilterType = SPATIAL_MEDIAN;
  UINT m_nWidth = 3, m_nHeight = 3;
  BOOL m_bWantFiltered = TRUE, m_bWantOpposite = FALSE, m_bUseSameSize = TRUE;
};

class CSpatialFilteringOperator : public COperator {
  DECLARE_SERIAL(CSpatialFilteringOperator)

 public:
  CSpatialFilteringOperator();
  explicit CSpatialFilteringOperator(UINT nInputId);
  ~CSpatialFilteringOperator() override;

  // Schema 3; reads schemas 1 to 3 (before 3 a size code for a square window).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  void RemoveResult(CKXObject* pResult) override;
  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  INT_PTR GetWorkingResultIndex() const override { return 0; }
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CDIB* MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette*, int) override { return nullptr; }

  // Filters the first input into m_pFiltered and, with bWantResidue, m_pResidue (the filtered surface
  // is made whatever the flags). FALSE for an input that is no surface, a window side of 0 or above
  // SPATIAL_MAX_WINDOW, an unknown type, a cancel or exhausted memory (both images then null).
  BOOL ComputeSpatialFilter(SHORT nFilterType, UINT nWidth, UINT nHeight, BOOL bWantFiltered, BOOL bWantResidue);

  BOOL m_bWantFiltered = TRUE;
  BOOL m_bWantOpposite = FALSE;
  SHORT m_nFilterType = SPATIAL_MEDIAN;
  UINT m_FilterXSize = 3;
  UINT m_FilterYSize = 3;
  BOOL m_bUseSameSize = TRUE;
  std::unique_ptr<CKXMatrix16> m_pFiltered;
  std::unique_ptr<CKXMatrix16> m_pResidue;

 private:
  bool IsFilteredResult(const CKXObject* pResult) const;
};
