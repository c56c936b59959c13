// "Change reserve button function": the function a page button runs, picked from its list; the pick
// takes at once and Cancel gives the list back its former function.
#pragma once

#include "BaseDialog.h"
#include "Controls.h"

class CButtonResFunctions;
struct CButtonResFunction;

class CChangeResButtonFunctionDlg : public CBaseDialog {
 public:
  explicit CChangeResButtonFunctionDlg(CWnd* pParent = nullptr);
  // Keeps the list (not owned) and remembers its selected function.
  void SetFunctions(CButtonResFunctions* pFunctions);
  BOOL OnInitDialog() override;
  void OnCancel() override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSelChange();

  CButtonResFunctions* m_pFunctions = nullptr;
  CButtonResFunction* m_pInitial = nullptr;
  CComboBox m_List;
};
