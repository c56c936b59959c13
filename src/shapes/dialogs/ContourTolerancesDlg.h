// "Define tolerances": the tolerances of the contour analysis, in mm. Opened before an automatic
// search, its OK button reads "Proceed Search".
#pragma once

#include "BaseDialog.h"

class CContourTolerancesDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CContourTolerancesDlg)
 public:
  explicit CContourTolerancesDlg(CWnd* pParent = nullptr);

  double m_dShortestSegment = 0;
  double m_dLongestSegment = 0;
  double m_dShortestRadius = 0;
  double m_dLongestRadius = 0;
  double m_dTolerance = 0;  // profile to template
  int m_nSearch = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};
