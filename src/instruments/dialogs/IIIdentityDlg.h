// "Profile identity": the folder, base name and numbering of measured profiles, and the clean-up
// of the folder's profiles.
#pragma once

#include "BaseDialog.h"

class CIIIdentityDlg : public CBaseDialog {
 public:
  explicit CIIIdentityDlg(CWnd* pParent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_strDirectory;
  CString m_strBaseName;
  int m_nIncrement = 0;
  CString m_strExtension;
  int m_nIncrementMode = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnBrowse();
  void OnCleanUp();
};
