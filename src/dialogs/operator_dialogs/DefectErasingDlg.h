// Erasing defects of a surface: a free contour, a rectangle or a brush that follows the mouse on the
// preview, what replaces the points inside (a plane, a smooth shape, the mean, minimum or maximum
// height, or non-measured points), and Apply. Each application runs at once on a working copy and is
// kept as one defect; the last one or all can be undone.
#pragma once

#include <memory>

#include "Array.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "SurfaceViewWithSnake.h"

class CDefectErasingDialogRecord;
class CKXMatrix16;
class COperationItem;

class CDefectErasingDlg : public CKXDialog {
 public:
  CDefectErasingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CDefectErasingDlg() override;

  // The source, a copy as working surface, the settings and, in a macro, the defects to replay.
  void SetRecord(CDefectErasingDialogRecord& record);
  // The settings, copies of the defects and a copy of the working surface.
  void GetRecord(CDefectErasingDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // The points inside the contour replaced on the surface: 1 done, 0 nothing done, 2 cancelled.
  int EraseInContour(const CSnake& contour, int nReplacement, BOOL bInside, CKXMatrix16* pSurface);
  // The defects applied in order on the working surface; 1 when all were.
  int ReplayOperations(INT_PTR nCount);
  void OnInterfaceChanged(UINT nID);

  const CKXMatrix16* GetWorkingSurface() const { return m_pWorking.get(); }
  INT_PTR GetOperationCount() const { return m_Operations.GetSize(); }
  CSurfaceViewWithSnake& GetPreview() { return m_Preview; }

  int m_nInterface = 0;    // 0 free contour, 1 rectangle, 2 brush
  int m_nReplacement = 1;  // EDefectRegionMethod
  int m_nTakenFrom = 0;    // 1 the inside area
  double m_dBrushWidth = 20.0, m_dBrushHeight = 20.0;  // screen pixels

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnMethodChanged();
  void OnMethodCommand(UINT nID);
  void OnInterfaceCommand(UINT nID);
  void OnApply();
  void OnRemoveContour();
  void OnCancelLastOperation();
  void OnCancelAllOperations();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void ClearContour();
  void EnableOperationButtons(BOOL bEnable);
  void UpdateContourButtons();
  void SizeBrush(double dRatio);
  void Rebind(std::unique_ptr<CKXMatrix16> pSurface);
  void Repaint();

  BOOL m_bMacro = FALSE;
  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::unique_ptr<CKXMatrix16> m_pWorking;
  CTypedPtrArray<CObArray, COperationItem*> m_Operations;  // owned
  CSurfaceViewWithSnake m_Preview;
  CRect m_rcPreview;
  CCustomEdit m_BrushWidthEdit, m_BrushHeightEdit;
};
