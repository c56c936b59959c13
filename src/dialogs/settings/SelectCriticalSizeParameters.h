// "Select a parameter to study": the amplitude parameter the critical size study follows, as a radio
// index (0 Pa, 1 Pq, 2 Psk, 3 Pku).
#pragma once

#include "BaseDialog.h"

class CSelectCriticalSizeParameters : public CBaseDialog {
  DECLARE_DYNAMIC(CSelectCriticalSizeParameters)
 public:
  explicit CSelectCriticalSizeParameters(CWnd* pParent = nullptr);

  int m_nParameter = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
