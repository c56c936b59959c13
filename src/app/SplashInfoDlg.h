// The timed information window: a message with a system icon, an optional OK button, its height
// following the text.
#pragma once

#include "BaseDialog.h"

#ifndef IDI_INFORMATION
#define IDI_INFORMATION MAKEINTRESOURCE(32516)
#endif

class CSplashInfoDlg : public CBaseDialog {
 public:
  CSplashInfoDlg();
  ~CSplashInfoDlg() override;
  // Creates the modeless window; 0 when that fails.
  int Show(const CString& strText, const CString& strCaption, LPCTSTR lpszIcon, int nShowOk, CWnd* pParent);
  const CString& GetText() const { return m_strText; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  void OnDestroy();
  CRect TextRect() const;
  CString m_strText;
  HICON m_hInfoIcon = nullptr;
  CFont m_textFont;
};
