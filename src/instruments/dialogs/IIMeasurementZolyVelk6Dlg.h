// The Zolyvelk 6 scan dialog: the profile in the instrument's units and scaling, and on request the
// gauge sent back to where the scan began ("Automatic reverse"), the dialog idling again when that
// move has ended.
#pragma once

#include "IIMeasurementType2Dlg.h"

class CIIMeasurementZolyVelk6Dlg : public CIIMeasurementType2Dlg {
 public:
  CIIMeasurementZolyVelk6Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric);

  BOOL OnInitDialog() override;
  void EnableControls(BOOL bEnable) override;
  void OnScanValues(const int* pValues, int nCount) override;
  void OnStopScan();

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnReturnEnd(WPARAM, LPARAM);
};
