// The dialog of the binary morphology: opening, closing, erosion or dilation of the grains of a binary
// image with a deepness and a number of passes, optionally without the grains touching the border.
// The labelled result is computed here after every change and handed to the operator on OK.
#pragma once

#include <memory>

#include "Controls.h"
#include "KXDialog.h"

class CBinaryMatrix;
class CMorphoDialogRecord;

class CMorphoOperatorDlg : public CKXDialog {
 public:
  CMorphoOperatorDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CMorphoOperatorDlg() override;

  void SetRecord(CMorphoDialogRecord& record);
  // The four choices; the result passes to the record.
  void GetRecord(CMorphoDialogRecord& record);

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // The source binarised, the operation applied deepness and iteration times, the border grains
  // removed when asked, labelled again.
  void ComputeResult();
  void ShowResult();

  int m_nOperation = -1;  // -1 none, else BINARY_MORPHO_*
  int m_nDeepness = 4;    // 1..4
  int m_nIterations = 1;  // 1..5
  int m_bRemoveEdges = FALSE;
  CBinaryMatrix* m_pSource = nullptr;  // not owned
  std::unique_ptr<CBinaryMatrix> m_pResult;
  std::unique_ptr<CSurfaceView> m_pSourceView, m_pResultView;
  CSpinButtonCtrl m_DeepnessSpin, m_IterationSpin;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOptionChanged();
  void OnDeepnessChanged();
  void OnIterationChanged();
  // The edits read (the previous values kept after a refused text), limited, the result computed
  // and shown, and the limited values written back.
  void OnCountChanged();
  // The edit's integer; FALSE after the prompt for a text that is none.
  BOOL ReadCount(UINT nEdit, int nMin, int nMax, int& nValue);

  BOOL m_bWriting = FALSE;  // our own writes into the edits are no entries
};
