// "Text Viewer": one text in a read-only box, for the inspector's comment and private-zone dump.
#pragma once

#include "BaseDialog.h"

class CViewTextDlg : public CBaseDialog {
 public:
  explicit CViewTextDlg(CWnd* pParent = nullptr);

  CString m_strText;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
