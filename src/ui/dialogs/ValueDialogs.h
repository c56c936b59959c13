// Two small dialogs made straight on CDialog (no language font, no translation): the box asking for
// one number, and the borderless line of text shown beside the cursor during a drag.
#pragma once

#include "Controls.h"
#include "CustomEdit.h"
#include "Dialog.h"

class CGetValueDialog : public CDialog {
 public:
  explicit CGetValueDialog(CWnd* pParent = nullptr);
  ~CGetValueDialog() override;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  CString m_strPrompt;
  CString m_strUnit;
  CCustomEdit m_Edit;
  double m_dValue = 0;
  // Both 0: any finite number.
  double m_dMin = 0;
  double m_dMax = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  // The edit's value after a pause or on leaving it: kept when valid, else its prompt is shown.
  LRESULT OnValueEdited(WPARAM wParam, LPARAM lParam);
};

class CContextualInfoDlg : public CDialog {
 public:
  explicit CContextualInfoDlg(CWnd* pParent = nullptr);
  ~CContextualInfoDlg() override;

  void DoDataExchange(CDataExchange* pDX) override;
  // Sets the text and fits the window to it, at (0, -20) until the caller places it.
  void ShowText(const CString& strText);

  CStatic m_Text;
};
