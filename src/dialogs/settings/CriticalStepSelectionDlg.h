// "Iteration step": the length in µm the critical size study cuts off the profile at each
// iteration. Only a step above 0 is taken.
#pragma once

#include "BaseDialog.h"

class CCriticalStepSelectionDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CCriticalStepSelectionDlg)
 public:
  // The bounds of the range prompt, in µm.
  static constexpr double kSmallestStep = 0.001;
  static constexpr double kLargestStep = 1000000.0;

  explicit CCriticalStepSelectionDlg(CWnd* pParent = nullptr);

  double m_dStep = 400.0;
  // The study's mode, kept and not shown.
  int m_nMode = 1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
