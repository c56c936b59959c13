// The small dialogs of the surface studies: the number of histogram bars ("Density settings") and
// the choice of the values a results list shows.
#pragma once

#include "BaseDialog.h"
#include "DisplayedValues.h"

class CDensitySettings : public CBaseDialog {
 public:
  explicit CDensitySettings(CWnd* pParent);
  BOOL OnInitDialog() override;
  void OnOK() override;

  double m_dTotal = 0;  // the width of the whole range
  double m_dNumber = 20;
  double m_dWidth = 0;
  CString m_strUnit;
  int m_nMin = 2, m_nMax = 100;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnNumberChange();
  void OnWidthChange();
  void OnDefault();
  void ShowValue(int nID, double d);
  BOOL m_bUpdating = FALSE;
};

// Runs the bars dialog; TRUE with the new number of bars on OK.
BOOL RunDensitySettings(CWnd* pParent, double dRange, int& nBars, const CString& strUnit);

