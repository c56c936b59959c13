// Retouching a profile: all its non-measured points, or the inside of a fixed-height contour dragged
// along the plot; what replaces them, and Apply. As for surfaces, each application is one step run at
// once on a working copy and kept in a list that can be undone; on OK the operator takes both.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "ProfileView.h"
#include "RetouchOperators.h"
#include "RetouchSteps.h"

class CKXMatrix16;

class C2DDefectErasingDlg : public CKXDialog {
 public:
  C2DDefectErasingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DDefectErasingDlg() override;

  // The source, the operator's steps and its replayed profile; the distance starts at one X step.
  void SetRecord(CRetouchDialogRecord& record);
  void GetRecord(CRetouchDialogRecord& record) { m_Steps.Give(record); }
  // The working profile becomes a copy of the profile, which becomes the source.
  void SetSource(CKXMatrix16* pProfile);

  BOOL OnInitDialog() override;
  virtual void RedrawPreview();

  std::unique_ptr<CArchivedDefectsNMPOperation> MakeOperation() const;
  BOOL ApplyOperation();
  void UpdateControls();
  void LoadOperation(const CArchivedDefectsNMPOperation& operation);
  void EnableOperationButtons();

  const CDefectsAndNMPOpArray& GetOperations() const { return m_Steps.m_Operations; }
  const CKXMatrix16* GetWorkingProfile() const { return m_Steps.m_pWorking.get(); }
  CProfileViewWithSnake& GetPreview() { return m_Preview; }
  const CRect& GetPreviewRect() const { return m_rcPreview; }

  int m_nScope = 1;  // 0 all non-measured points, 1 inside the contour
  int m_bOnlyNonMeasured = FALSE;
  int m_bDilate = FALSE;
  double m_dDilation = 1.0;  // in the X step unit
  CString m_strUnit;
  int m_nFillMethod = 0;  // 0 smooth, 1 straight line, 2 non-measured, 3 max, 4 min, 5 mean

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnOption();
  void OnApply();
  void OnCancelLastOperation();
  void OnCancelAllOperations();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);

  CRetouchSteps m_Steps;
  CProfileViewWithSnake m_Preview;
  CRect m_rcPreview;
  std::unique_ptr<CSnake> m_pKeptContour;  // the contour while the scope is 0
  CCustomEdit m_DilationEdit;
  CKXHyperLink m_Link;
};
