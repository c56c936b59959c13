// The segmentation options of the motifs analysis: the side of the smoothing filter and the two
// merge criteria, each ticked or not with its threshold typed in percent and held as a fraction.
#pragma once

#include "BaseDialog.h"

class CLpeOptionsDlg : public CBaseDialog {
 public:
  explicit CLpeOptionsDlg(CWnd* pParent = nullptr);

  // Each setter stores the fraction and ticks its box exactly when the fraction is not 0; the
  // getters give the fraction when the box is ticked, 0 otherwise.
  void SetHeightThreshold(double d);
  double GetHeightThreshold() const { return m_bUseHeight ? m_dHeight : 0.0; }
  void SetAreaThreshold(double d);
  double GetAreaThreshold() const { return m_bUseArea ? m_dArea : 0.0; }

  int m_nFilterSize = 3;
  BOOL m_bUseHeight = TRUE;
  BOOL m_bUseArea = FALSE;
  double m_dHeight = 0.05;
  double m_dArea = 0.0001;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
};
