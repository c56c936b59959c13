// The calibration dialogs of the Zolyvelk 6 and the ZolyStep: after each calibration scan the stylus
// travels back to where the scan began, and the profile takes the instrument's own scaling; the
// ZolyStep calibrates its vertical scale on a step height as well.
#pragma once

#include "IIProfilersCalibrationDlg.h"

class CIICalibrationZolyVelk6Dlg : public CIIProfilersCalibrationDlg {
 public:
  CIICalibrationZolyVelk6Dlg(UINT nIDTemplate, CWnd* pParent) : CIIProfilersCalibrationDlg(nIDTemplate, pParent) {}

  void OnScanValues(const int* pValues, int nCount) override;
  void SetMeasuringState(BOOL bMeasuring) override;

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnOriginReached(WPARAM, LPARAM);
  LRESULT OnEndBackScan(WPARAM, LPARAM);
};

class CIICalibrationZolyStepDlg : public CIIProfilersCalibrationDlg {
 public:
  CIICalibrationZolyStepDlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnScanValues(const int* pValues, int nCount) override;
  void ComputeMeasuredValue() override;
  // The step height calibrates the vertical scale: it is stored as the current magnification's factor,
  // which the measurement scans apply.
  void ValidateFourthCalibration() override { ValidateMagnificationCalibration(); }
  void SetMeasuringState(BOOL bMeasuring) override;
  // The traverse length of a calibration scan at that speed index (mm).
  static double LengthForSpeedIndex(int nIndex);

 protected:
  DECLARE_MESSAGE_MAP()
  void OnStart();
  LRESULT OnOriginReached(WPARAM, LPARAM);
};
