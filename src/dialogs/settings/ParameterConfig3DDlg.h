// "Configuration of 3D parameters": the surface-texture parameters as a tree by standard and family,
// with the description and the configuration values of the selected one. Nothing is read back.
#pragma once

#include "ArealParameterTree.h"
#include "BaseDialog.h"
#include "CommonControls.h"
#include "KXHyperLink.h"

class C3DParameterConfigDlg : public CBaseDialog {
  DECLARE_DYNAMIC(C3DParameterConfigDlg)
 public:
  // Item data of the tree's standard and family items; a parameter's item holds its record.
  static constexpr DWORD_PTR kStandardItem = 1;
  static constexpr DWORD_PTR kFamilyItem = 2;

  explicit C3DParameterConfigDlg(CWnd* pParent = nullptr);
  ~C3DParameterConfigDlg() override;

  // The texts and the configuration panel for a tree item (null: nothing selected).
  void ShowItem(HTREEITEM hItem);

  TArealParameterTree m_Parameters;
  CTreeCtrl m_Tree;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnSelectionChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void FillTree();
};
