// "Magnification & Speed": one magnification or speed of a gauge-library profiler chosen, with whether
// and when it was last calibrated.
#pragma once

#include "BaseDialog.h"
#include "CalibrationLightControl.h"

class CIICommonType2Dlg;

class CIIAmplificationOrSpeedDlg : public CBaseDialog {
 public:
  enum { MODE_MAGNIFICATION = 1, MODE_SPEED = 2 };

  CIIAmplificationOrSpeedDlg(CIICommonType2Dlg* pCalibrationDialog, int nMode);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  const CString& GetSelection() const { return m_strSelection; }
  void RefreshStatus();

  int m_nMode;
  CIICommonType2Dlg* m_pCalibrationDialog;
  CString m_strSelection;
  CString m_strStatus;
  CString m_strDate;
  CCalibrationLightControl m_Lamp;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSelChange();
};
