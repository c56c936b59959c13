// The ZolyStep scan dialog: short traverses kept within the instrument's range, the profile in the
// driver's own step, and on request the gauge sent back to its origin before the profile is shown.
#pragma once

#include "IIMeasurementType2Dlg.h"

class CIIZolyStep;

class CIIMeasurementZolyStepDlg : public CIIMeasurementType2Dlg {
 public:
  CIIMeasurementZolyStepDlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric);

  BOOL OnInitDialog() override;
  void OnScanValues(const int* pValues, int nCount) override;
  void OnStopScan();

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnReturnEnd(WPARAM, LPARAM);
};
