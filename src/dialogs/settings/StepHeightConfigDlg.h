// The step-height frame's settings: the bar pairs and how the reference line is found, or, with the
// automatic reference line, the step width handling, the step limit and the horizontal
// discrimination. The bar family and the automatic family of reference modes are not switched here.
#pragma once

#include "BaseDialog.h"
#include "Controls.h"
#include "CustomEdit.h"

class CStepHeightConfigDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CStepHeightConfigDlg)
 public:
  // Margin codes 0-8 are the fractions, 10-18 the percentages; 9 and 19 detect the width.
  static constexpr int kAutomaticMarginCode = 9;

  explicit CStepHeightConfigDlg(CWnd* pParent = nullptr);

  int m_nPairs = 1;
  int m_nMaxPairs = 5;
  int m_nReferenceMode = 0;
  int m_bLevel = 1;
  int m_nWidthMode = 0;
  int m_nMarginCode = 0;
  int m_nStepLimit = 0;
  // The step limit's bounds (the caller's); a typed number outside them is refused at OK.
  int m_nMinStepLimit = 1;
  int m_nMaxStepLimit = 0x7fffffff;
  double m_dDiscrimination = 1.0;
  int m_bFixedMargin = 0;

  CComboBox m_Pairs, m_Fractions, m_Percents;
  CCustomEdit m_StepLimit, m_Discrimination;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnReferenceMode();
  void OnWidthMode();
  void OnFractionPicked();
  void OnPercentPicked();
  int ReadReferenceMode() const;
  void EnableMarginCombos();
};
