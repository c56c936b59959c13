// "Motifs limits": the ISO limits A and B of the motifs study, in mm, shown and typed in the display
// unit of the profile's length; the recommended pair 0.5 and 2.5 mm is one click.
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"

class CKXBaseMatrix;

class CMotifsLimits : public CBaseDialog {
  DECLARE_DYNAMIC(CMotifsLimits)
 public:
  // No parent window: the main window owns it.
  CMotifsLimits(const CKXBaseMatrix* pStudiable, double dLimitA, double dLimitB);

  const CKXBaseMatrix* m_pStudiable;
  double m_dLimitA;  // mm
  double m_dLimitB;  // mm
  int m_nMode = 0;   // 0 recommended limits, 1 other

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnRecommended();
  void OnLimitFocus();
  LRESULT OnLimitChanged(WPARAM, LPARAM);

 private:
  // The typed text when it is a limit within its bounds, else the current value shown again.
  void CheckLimit(CCustomEdit& edit, double& dLimitMm, double dMinMm, double dMaxMm);
  CCustomEdit m_LimitA;
  CCustomEdit m_LimitB;
  BOOL m_bChecking = FALSE;
};
