// The wait for an add-on's answer: progress dots, and a Cancel button that gives up the call.
#pragma once

#include "BaseDialog.h"

class CKXDocument;

// Waits, with a Cancel button, for the answer of the document's add-on call.
class CWaitAddonFnAnswerDlg : public CBaseDialog {
 public:
  CWaitAddonFnAnswerDlg(CWnd* pParent, CKXDocument* pDocument);
  BOOL OnInitDialog() override;
  // The progress dots, shared by every wait.
  static CString& Dots();

 protected:
  DECLARE_MESSAGE_MAP()
  void OnTimer(UINT_PTR nIDEvent);
  CKXDocument* m_pDocument;
};
