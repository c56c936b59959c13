// The grain distribution study's choice of the grain parameter it shows ("Parameter selection"); the
// bars of its histogram are set in BarSettingsDlg.h.
#pragma once

#include "BarSettingsDlg.h"
#include "BaseDialog.h"

class CGrainParameterSelectionDlg : public CBaseDialog {
 public:
  explicit CGrainParameterSelectionDlg(CWnd* pParent);

  // The checked button, 0 "Area" .. 10 "Compacity"; -1 none.
  int m_nIndex = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
