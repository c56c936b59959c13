// The displayed results of the 3-D step-height study and its levelling on area 1.
#pragma once

#include "SelectParamStyleDlg.h"

class C3DStepHeightParametersDlg : public CSelectParamStyleDlg {
  DECLARE_DYNAMIC(C3DStepHeightParametersDlg)
 public:
  C3DStepHeightParametersDlg(const TDisplayedValueDescriptorArray& values, CWnd* pParent = nullptr);

  int m_bLevel = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};
