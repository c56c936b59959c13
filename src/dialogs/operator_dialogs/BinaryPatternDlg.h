// The dialog of the binary motif segmentation: dales, hills or shapes of a surface found by the
// operator's watershed after a smoothing filter, small motifs merged by height and area; the binary
// image of the motifs is segmented again by the operator after every change and stays the operator's.
#pragma once

#include <memory>

#include "Controls.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "SurfaceView.h"

class CBinaryMatrix;
class CBinaryPatternDialogRecord;
class CBinaryPatternOperator;
class CKXMatrix16;

class CBinaryPatternDlg : public CKXDialog {
 public:
  CBinaryPatternDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CBinaryPatternDlg() override;

  void SetRecord(CBinaryPatternDialogRecord& record);
  void GetRecord(CBinaryPatternDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // The operator's motifs with the criteria of the checks; the result view empty until they come.
  void Segment();

  int m_nKind = 1;  // MOTIF_DALES, MOTIF_HILLS, MOTIF_SHAPES
  UINT m_nFilterSize = 3;
  int m_bUseHeight = TRUE, m_bUseArea = FALSE;
  double m_dHeight = 0.05, m_dArea = 0.0001;  // fractions
  CKXMatrix16* m_pSource = nullptr;        // not owned
  CBinaryMatrix* m_pImage = nullptr;       // the operator's
  CBinaryPatternOperator* m_pPattern = nullptr;
  CSurfaceView m_SourceView, m_ResultView;
  CComboBox m_FilterBox;
  CCustomEdit m_HeightEdit, m_AreaEdit;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnMotifKind();
  void OnFilterSize();
  void OnCriterionCheck();
  LRESULT OnCriterionEdited(WPARAM wParam, LPARAM lParam);
};
