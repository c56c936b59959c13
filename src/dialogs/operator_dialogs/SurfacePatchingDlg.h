// The surface patching dialog: surfaces of the bank moved from "Available surfaces" to "Used
// surfaces" (or every surface loaded from disc), the size of the result natural or fixed, and a
// small preview of the patch after each change of the used list. The operator keeps the used
// surfaces in order and the size options, and patches them itself.
#pragma once

#include <memory>

#include "BankItem.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"
#include "KXListCtrl.h"
#include "SurfaceView.h"

class CKXDocument;
class CKXMatrix16;
class CSurfacePatchingDialogRecord;

class CSurfacePatchingDlg : public CKXDialog {
 public:
  CSurfacePatchingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CSurfacePatchingDlg() override;

  void SetRecord(CSurfacePatchingDialogRecord& record);
  void GetRecord(CSurfacePatchingDialogRecord& record) const;

  BOOL OnInitDialog() override;
  CSurfaceView* HitTestPreview(POINT* pPoint, UINT nMessage) override;
  using CKXDialog::HitTestPreview;

  // The used surfaces patched into a 200 x 200 preview; without size edition their natural size
  // becomes the width and height shown (0 x 0 when they cannot be patched).
  void ComputePreview();

  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_bSizeEdition = FALSE;
  int m_bAlwaysPatchAll = FALSE;
  CKXDocument* m_pDocument = nullptr;  // not owned
  std::vector<const CKXObject*> m_stored;  // the operator's inputs
  // The bank's own items, in the order shown; the lists never own them.
  CBankItemList m_Available, m_Used;
  CKXListCtrl m_AvailableList, m_UsedList;
  CSurfaceView m_Preview;
  std::unique_ptr<CKXMatrix16> m_pPreviewResult;
  CCustomEdit m_WidthEdit, m_HeightEdit;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnCopy();
  void OnCopyAll();
  void OnRemove();
  void OnRemoveAll();
  void OnAlwaysPatchAllChanged();
  void OnSizeEditionChanged();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnDestroy();

 private:
  void ShowSize();
  void AppendUsed(CBankItem* pItem);
  void RefillUsed();
  void SelectRow(CKXListCtrl& list, int nRow);
};
