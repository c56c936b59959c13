// The segmentation options of the motifs analysis: the side of the smoothing filter and the two
// merge criteria, each ticked or not with its threshold typed in percent and held as a fraction.
// A finished entry is kept at once (clamped to 0..100) and ticks its criterion, so OK only closes.
#pragma once

#include "BaseDialog.h"
#include "Controls.h"
#include "CustomEdit.h"

class CLpeOptionsDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CLpeOptionsDlg)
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
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnFilterSize();
  void OnCriterionBox();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);

  CComboBox m_FilterBox;
  CCustomEdit m_HeightEdit, m_AreaEdit;
};
