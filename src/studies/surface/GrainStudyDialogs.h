// The dialogs of the grain distribution study: the grain parameter it shows ("Parameter selection")
// and the bars of its histogram ("Bars settings": how many, how wide, over which range).
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"

class CGrainParameterSelectionDlg : public CBaseDialog {
 public:
  explicit CGrainParameterSelectionDlg(CWnd* pParent);

  // The checked button, 0 "Area" .. 10 "Compacity"; -1 none.
  int m_nIndex = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CBarSettingsDlg : public CBaseDialog {
 public:
  explicit CBarSettingsDlg(CWnd* pParent);
  BOOL OnInitDialog() override;

  double m_dEnd = 0;
  int m_nNumber = 10;
  double m_dStart = 0;
  double m_dWidth = 0;
  CString m_strUnit;
  int m_nMin = 4, m_nMax = 100;
  // The width was typed: a new range keeps it and changes the number of bars.
  BOOL m_bWidthTyped = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnNumberChange();
  LRESULT OnWidthChanged(WPARAM, LPARAM);
  void OnRangeKillFocus();
  // The controls' texts into the members, without the exchange's messages; FALSE when one is no number.
  BOOL ReadControls();
  void ShowValues();
  CCustomEdit m_WidthEdit;
  BOOL m_bShowing = FALSE;
};
