// "Personal information": the user's name and company that the user information frame shows.
#pragma once

#include "BaseDialog.h"
#include "ImageControl.h"

class CPersonalTextResDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CPersonalTextResDlg)
 public:
  explicit CPersonalTextResDlg(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  CString m_strName;
  CString m_strCompany;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  CImageControl m_Picture;
};
