// The software-update dialogs: the question before a check asked by hand, and the news of a newer
// version with the address of its page.
#pragma once

#include "BaseDialog.h"

class CVerifyNewVersionDlg : public CBaseDialog {
 public:
  CVerifyNewVersionDlg();
};

class CSoftwareUpdateDlg : public CBaseDialog {
 public:
  explicit CSoftwareUpdateDlg(CWnd* pParent);
  BOOL OnInitDialog() override;
  void OnBtnMoreInfo();

  CString m_strCurrentVersion;
  CString m_strCurrentDate;
  CString m_strNewVersion;
  CString m_strNewDate;
  CString m_strInfoUrl;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  // The icon of the template's top-left corner, drawn by the dialog itself.
  void OnPaint();
};
