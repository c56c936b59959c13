// The two material-ratio limits of the volume parameters study, typed in percent: each edit is
// checked when typing pauses, a number outside its range is put back to the nearest bound.
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"

class CVolumeParametersLimitsDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CVolumeParametersLimitsDlg)
 public:
  static constexpr double kDefaultFirst = 10.0;
  static constexpr double kDefaultSecond = 80.0;

  explicit CVolumeParametersLimitsDlg(CWnd* pParent = nullptr);

  double m_dFirstLimit = kDefaultFirst;
  double m_dSecondLimit = kDefaultSecond;

  CCustomEdit m_FirstEdit;
  CCustomEdit m_SecondEdit;

  // The edit's text checked against its range: taken, or replaced by the bound or the value.
  void ValidateEdit(UINT nID);

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnDefaults();
  void ShowValues();
};
