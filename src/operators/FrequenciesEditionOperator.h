// Filtering by direct edition of the Fourier spectrum: zones of the amplitude spectrum are marked
// excluded or included, and the operator delivers the inverse transform with the excluded
// frequencies set to zero ("Filtered") and the source minus that ("Residue"). The zones are kept as
// a list of steps replayed into a mask over the centred spectrum, so they re-run on new data.
#pragma once

#include <memory>

#include "LevelOperation.h"
#include "Operator.h"
#include "OperatorHost.h"

class CKXComplexMatrix;
class CKXMatrix16;
class CMask;
class CSnake;

// What "C2DFrequenciesEditionDlg" (profiles) and "CFrequenciesEditionDlg" (surfaces) take and give
// back. The dialog edits the step list; its mask is the replay of that list. Its previews go
// straight into the operator through ComputeFilteredResult.
class CFrequenciesEditionDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  ~CFrequenciesEditionDialogRecord() override;

  const CKXMatrix16* m_pResampled = nullptr;
  const CKXMatrix16* m_pWindowed = nullptr;
  const CKXMatrix16* m_pMaskCarrier = nullptr;
  const CKXComplexMatrix* m_pWindowedSpectrum = nullptr;
  BOOL m_bLinearScale = TRUE;
  int m_nZoomIndex = 0;
  BOOL m_bWantFiltered = TRUE, m_bWantOpposite = FALSE;
  std::unique_ptr<CMask> m_pEditionMask;  // a copy
  std::unique_ptr<CSnake> m_pSnake;       // the current shape
  CLevelOpArray m_Zones;                  // owned copies
};

class CFrequenciesEditionOperator : public COperator {
  DECLARE_SERIAL(CFrequenciesEditionOperator)

 public:
  CFrequenciesEditionOperator();
  explicit CFrequenciesEditionOperator(UINT nInputId);
  ~CFrequenciesEditionOperator() override;

  // Schema 12; reads schemas 1 to 12 (before 12 a stored mask that is not all kept becomes one step
  // that brings it back).
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 12;

  void RemoveResult(CKXObject* pResult) override;
  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  INT_PTR GetWorkingResultIndex() const override { return 0; }
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CMask* GetPreviewMask() const override { return m_pEditionMask.get(); }
  // The spectrum's positive half as bars, the excluded frequencies in the non-measured colour.
  CDIB* MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;
  virtual CMask* GetInitialMask() const { return m_pInitialMask.get(); }
  const CSnake* GetEditionSnake() const { return m_pEditionSnake.get(); }

  // The filtered studiable (excluded bins of the mask cleared) and the residue, both kept by the
  // operator and handed out; FALSE before InitOperator. A failure inside throws a user exception.
  BOOL ComputeFilteredResult(const CMask* pMask, CKXMatrix16** ppFiltered, CKXMatrix16** ppResidue);
  // The effective mask: the steps replayed over the initial mask.
  void RebuildEditionMask();

  std::unique_ptr<CKXMatrix16> m_pResampled;
  std::unique_ptr<CKXMatrix16> m_pWindowed;
  std::unique_ptr<CKXMatrix16> m_pMaskCarrier;
  std::unique_ptr<CKXMatrix16> m_pSpectrumImage;
  std::unique_ptr<CSnake> m_pEditionSnake;
  BOOL m_bLinearScale = FALSE;
  int m_nZoomIndex = 0;
  std::unique_ptr<CKXMatrix16> m_pFiltered;
  std::unique_ptr<CKXMatrix16> m_pResidue;
  BOOL m_bWantFiltered = TRUE;
  BOOL m_bWantOpposite = FALSE;
  std::unique_ptr<CKXComplexMatrix> m_pSpectrum;
  std::unique_ptr<CKXComplexMatrix> m_pWindowedSpectrum;
  std::unique_ptr<CMask> m_pEditionMask;  // 9 kept, 22 excluded, over the centred spectrum
  std::unique_ptr<CMask> m_pInitialMask;
  CLevelOpArray m_Zones;

 private:
  // The resampled input, its windowed copy, both spectra, the mask carrier and the masks; throws a
  // memory exception when a spectrum cannot be made.
  BOOL PrepareSpectra();
  bool IsFilteredResult(const CKXObject* pResult) const;
  void ReplaceResultsByPlaceholders();
};
