// The spatial filtering dialog: one of ten window filters, the window's size along X and Y from a fixed
// list, and which results the operator makes (the filtered surface, the residue, or both). After each
// change of the filter or of a size the operator computes both results, shown beside the source; OK
// hands the wanted ones over.
#pragma once

#include <memory>

#include "KXDialog.h"
#include "KXHyperLink.h"
#include "KXMatrix16.h"
#include "SurfaceView.h"

class CSpatialFilteringDialogRecord;

class CSpatialFilteringDlg : public CKXDialog {
 public:
  CSpatialFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSpatialFilteringDlg() override;

  void SetRecord(CSpatialFilteringDialogRecord& record);
  // The choices, and the wanted results (filtered first) as the preview results.
  void GetRecord(CSpatialFilteringDialogRecord& record);

  // Filter code to radio and back: a code outside 1-9 checks the smoothing median; none checked is 0.
  void SetFilterType(int nCode);
  int GetFilterType() const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;
  void ComputePreview();
  void FillSizeLists();

  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pFiltered, m_pResidue;
  BOOL m_bWantFiltered = FALSE, m_bWantResidue = FALSE, m_bSameSize = TRUE;
  int m_nXSize = 3, m_nYSize = 3;
  int m_nSavedXSize = 3, m_nSavedYSize = 3;
  int m_nFilter = -1;  // radio position 0-9
  BOOL m_bMacro = FALSE;
  CSurfaceView m_SourceView, m_FilteredView, m_ResidueView;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnFilterType();
  void OnSizeChanged(UINT nList);
  void OnXSizeChanged() { OnSizeChanged(IDC_X_LIST); }
  void OnYSizeChanged() { OnSizeChanged(IDC_Y_LIST); }
  void OnSameSize();
  void OnWantFiltered();
  void OnWantResidue();
  void ApplyOkRule();
  // Gaussian and the Sobel filters work on 3 x 3 only.
  BOOL IsThreeOnlyFilter() const;
  void ShowResult(CSurfaceView& view, CKXMatrix16* pResult);

  static constexpr UINT IDC_X_LIST = 1106, IDC_Y_LIST = 1107;
};
