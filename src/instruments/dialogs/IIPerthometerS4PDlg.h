// The Perthometer S4P's measurement dialog: the Type3 dialog with the line fixed to what the
// instrument speaks (8 data bits, 1 stop bit, no parity); only the speed is chosen, and the program
// always starts the acquisition.
#pragma once

#include "IIMeasurementType3Dlg.h"

class CIIPerthometerS4PDlg : public CIIMeasurementType3Dlg {
 public:
  CIIPerthometerS4PDlg(UINT nIDTemplate, CWnd* pParent) : CIIMeasurementType3Dlg(nIDTemplate, pParent) {}

  BOOL OnInitDialog() override;
  void EnableControls(BOOL bEnable) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnStart();
  void OnSpeedSelected();
};
