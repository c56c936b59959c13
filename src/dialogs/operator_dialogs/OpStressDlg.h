// The stress operator's dialog: the pre-scan and the post-scan among the bank's discs, and the order
// of the polynomial fitted to each meridian. It never lets the same disc through twice.
#pragma once

#include <vector>

#include "Controls.h"
#include "CustomEdit.h"
#include "KXDialog.h"

class CBankItem;
class CKXObject;
class CStressDialogRecord;

constexpr int STRESS_ORDER_MIN = 1;
constexpr int STRESS_ORDER_MAX = 12;

class COpStressDlg : public CKXDialog {
 public:
  // The candidates are the bank items offered, in bank order; bMacro: a mini-macro replays the operator.
  COpStressDlg(int nMacroMode, const std::vector<CBankItem*>& candidates, BOOL bMacro, CWnd* pParent);

  BOOL OnInitDialog() override;

  std::vector<CBankItem*> m_Candidates;
  BOOL m_bMacro = FALSE;
  // The operator's inputs, which choose the first selection (null: none).
  const CKXObject* m_pFirstInput = nullptr;
  const CKXObject* m_pSecondInput = nullptr;
  int m_nPostScanId = 0;
  int m_nPreScanId = 0;
  int m_nPolynomeDegree = 5;
  CComboBox m_PreList, m_PostList;
  CCustomEdit m_OrderEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSelectScan();
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);

 private:
  // Both ids read from the lists; OK only when they differ.
  void StoreSelection();
};

// The runner of "COpStressDlg": the discs above the operator's own bank item offered, the chosen
// studiables and order written back on OK.
INT_PTR RunStressOperatorDialog(CStressDialogRecord& record, int nMacroMode, CWnd* pParent);
