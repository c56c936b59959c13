// The base level of the peak count frame's logarithmic curve: the lowest valley (0) or the
// altitude of the largest peak count (1).
#pragma once

#include "BaseDialog.h"

class CPcdBaseLevelDlg : public CBaseDialog {
 public:
  explicit CPcdBaseLevelDlg(CWnd* pParent = nullptr);

  int m_nBaseLevel = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  // F1 opens no help here.
  BOOL OnHelpInfo(HELPINFO* pHelpInfo);
  DECLARE_MESSAGE_MAP()
};
