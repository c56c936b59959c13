// How the 3-D frame shows a wafer: the whole disc, or aligned on a flat or a notch at an angle.
#pragma once

#include "CustomEdit.h"
#include "Dialog.h"

class CFlatOrNotchSelectionDlg : public CDialog {
 public:
  explicit CFlatOrNotchSelectionDlg(CWnd* pParent = nullptr);

  // Before the run: no alignment shows the whole disc, else the notch or the flat.
  void SetValues(double dAngle, BOOL bAligned, BOOL bNotch);
  // After the run: the whole disc gives no alignment (the notch flag left as it was).
  void GetValues(double& dAngle, BOOL& bAligned, BOOL& bNotch) const;

  BOOL OnInitDialog() override;

  int m_nDisplayMode = 0;  // 0 whole disc, 1 flat, 2 notch
  double m_dAngle = 0;     // degrees
  CCustomEdit m_AngleEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
};

// The dialog run over the parent with the values; TRUE, the values replaced, on OK.
BOOL RunFlatOrNotchSelection(CWnd* pParent, double& dAngle, BOOL& bAligned, BOOL& bNotch);
