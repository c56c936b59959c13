// "Bars settings": the bars of a histogram, how many, how wide and over which range; the number and
// the width follow each other.
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"

class CBarSettingsDlg : public CBaseDialog {
 public:
  // The most bars the dialog offers; more is no histogram a frame can show.
  static constexpr int kMaxBars = 100;

  explicit CBarSettingsDlg(CWnd* pParent);
  BOOL OnInitDialog() override;

  double m_dEnd = 0;
  int m_nNumber = 10;
  double m_dStart = 0;
  double m_dWidth = 0;
  CString m_strUnit;
  int m_nMin = 4, m_nMax = kMaxBars;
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
