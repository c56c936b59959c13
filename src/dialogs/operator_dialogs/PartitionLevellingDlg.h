// The partition levelling dialog: the operator cuts the smoothed gradient of the surface into zones,
// the user clicks the zones that carry the plane (Ctrl adds or removes one) and sees the surface
// levelled on them, the levelled surface restricted to them and their flatness at once. The
// segmentation, the selection and the results stay the operator's.
#pragma once

#include "Controls.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "SurfaceView.h"

class CBinaryMatrix;
class CKXMatrix16;
class CPartitionLevellingDialogRecord;
class CPartitionLevellingOperator;

class CPartitionLevellingDlg : public CKXDialog {
 public:
  CPartitionLevellingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CPartitionLevellingDlg() override;

  void SetRecord(CPartitionLevellingDialogRecord& record);
  void GetRecord(CPartitionLevellingDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // Segments again (bRecompute, which forgets the selection) or only levels again over the selection.
  void ComputePartition(BOOL bRecompute);
  // A click with the key flags at a point of the segmented view's client area.
  void SelectZone(UINT nFlags, CPoint ptView);
  // The millimetres of one X step unit of the source.
  double ErosionFactor() const;

  UINT m_nFilterSize = 3;
  int m_bUseHeight = TRUE, m_bUseArea = FALSE, m_bErode = FALSE;
  double m_dHeight = 0.05, m_dArea = 0.0001;  // fractions
  double m_dErosion = 0.0;                    // mm
  int m_bWantLevelled = TRUE, m_bWantPartitioned = TRUE;
  int m_nOperation = 0;  // 0 subtraction, 1 rotation
  CKXMatrix16* m_pSource = nullptr;  // not owned
  CBinaryMatrix* m_pSegmented = nullptr;  // the operator's
  CKXMatrix16* m_pPartitioned = nullptr;  // the operator's
  CKXMatrix16* m_pLevelled = nullptr;     // the operator's
  CPartitionLevellingOperator* m_pPartition = nullptr;
  CSurfaceView m_SourceView, m_SegmentedView, m_LevelledView, m_PartitionedView;
  CComboBox m_FilterBox;
  CCustomEdit m_HeightEdit, m_AreaEdit, m_ErosionEdit;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnFilterSize();
  void OnThresholdCheck();
  void OnLevellingOperation();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void ShowEmptyResults();
  void WriteEdit(CCustomEdit& edit, double v);
};
