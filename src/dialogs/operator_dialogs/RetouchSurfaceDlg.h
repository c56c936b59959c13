// Retouching a surface by hand: a zone on the preview (an ellipse brush that follows the mouse, a
// rectangle or a free contour), what replaces its points, and Apply. Each application is one step run
// at once on a working copy and kept in a list that can be undone one step at a time or all at once.
// On OK the operator takes the steps and the working surface.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "RetouchOperators.h"
#include "RetouchSteps.h"
#include "SurfaceViewWithSnake.h"

class CKXMatrix16;

class CDefectsAndNMPTreatmentDlg : public CKXDialog {
 public:
  CDefectsAndNMPTreatmentDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CDefectsAndNMPTreatmentDlg() override;

  // The source, the operator's steps and, when it replayed them, its treated surface.
  void SetRecord(CRetouchDialogRecord& record);
  // The steps back into the record, and a copy of the working surface as the operator's result.
  void GetRecord(CRetouchDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  void AfterPreviewMessage(CWnd* pPreview, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // The dilation bounds, in the X step unit of the source.
  double GetMinDilation() const;
  double GetMaxDilation() const;
  // A new step of the current options and zone (the snake cloned).
  std::unique_ptr<CArchivedDefectsNMPOperation> MakeOperation() const;
  // Runs a new step on the working surface; it joins the list when the kernel succeeds.
  BOOL ApplyOperation();
  void UpdateControls(BOOL bOnlyChanges, BOOL bNewSnake);
  void LoadOperation(const CArchivedDefectsNMPOperation& operation);
  void EnableOperationButtons();

  const CDefectsAndNMPOpArray& GetOperations() const { return m_Steps.m_Operations; }
  const CKXMatrix16* GetWorkingSurface() const { return m_Steps.m_pWorking.get(); }
  CSurfaceViewWithSnake& GetPreview() { return m_Preview; }

  int m_nZoneShape = 0;  // 0 ellipse brush, 1 rectangle, 2 free contour
  int m_bOnlyNonMeasured = FALSE;
  int m_bDilate = FALSE;
  double m_dDilation = 1.0;  // in the X step unit
  CString m_strUnit;
  int m_nFillMethod = 0;  // EDefectsMethod
  int m_nTakenFrom = 0;   // EDefectsReference
  int m_nBrushWidth = 40, m_nBrushHeight = 40;  // points, lines
  int m_nMaxBrushWidth = 150, m_nMaxBrushHeight = 150;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnOption();
  void OnTakenFrom();
  void OnApply();
  void OnCancelLastOperation();
  void OnCancelAllOperations();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);

  void ReadDefaults();
  void WriteDefaults() const;
  double MmFactor() const;
  void ResizeBrush();
  void RepaintPreview();

  CRetouchSteps m_Steps;
  CSurfaceViewWithSnake m_Preview;
  CRect m_rcPreview;
  CCustomEdit m_BrushWidthEdit, m_BrushHeightEdit, m_DilationEdit;
  CKXHyperLink m_Link;
};
