// The surface intercorrelation dialog: surfaces A and B picked among the bank's surfaces (the same
// one gives its autocorrelation), both shown with their intercorrelation, computed here for display
// only. The operator keeps the two choices and correlates them itself.
#pragma once

#include <memory>

#include "Controls.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "SurfaceView.h"

class CBankList;
class CIntercorrelationDialogRecord;
class CKXMatrix16;

class CSurfaceIntercorrelationDlg : public CKXDialog {
 public:
  CSurfaceIntercorrelationDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSurfaceIntercorrelationDlg() override;

  void SetRecord(CIntercorrelationDialogRecord& record);
  void GetRecord(CIntercorrelationDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  void FillSurfaceLists();
  void SelectInitialSurfaces();
  // FALSE without a pair, or (after 7566) when the steps cannot be brought together.
  BOOL CheckCompatibility();
  void ComputeResult();

  CBankList* m_pBank = nullptr;           // not owned
  const CKXObject* m_pStoredA = nullptr;  // the operator's inputs
  const CKXObject* m_pStoredB = nullptr;
  CKXMatrix16* m_pSurfaceA = nullptr;     // the choices when the dialog closed (the bank's)
  CKXMatrix16* m_pSurfaceB = nullptr;
  std::unique_ptr<CKXMatrix16> m_pResult;
  std::unique_ptr<CKXMatrix16> m_pResampledA, m_pResampledB;
  CSurfaceView m_ViewA, m_ViewB, m_ResultView;
  CComboBox m_ListA, m_ListB;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSelchangeSurfaceA();
  void OnSelchangeSurfaceB();
  void OnDestroy();
};
