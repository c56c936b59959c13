// "Post-treatments": what happens to a measured profile: loaded into the bank or given to a template
// document, levelled, displayed.
#pragma once

#include "BaseDialog.h"

class CIIPostTreatmentsDlg : public CBaseDialog {
 public:
  explicit CIIPostTreatmentsDlg(CWnd* pParent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  BOOL m_bDisplay = FALSE;
  BOOL m_bLevel = FALSE;
  CString m_strTemplate;
  int m_nAction = -1;
  BOOL m_bLevelAllowed = TRUE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnBrowseTemplate();
};
