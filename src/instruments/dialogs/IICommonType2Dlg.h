// The common ground of the gauge-library profilers' dialogs: the current magnification, speed and
// stylus with their calibration records, the gauge polled every 250 ms while nothing runs, the
// stylus, connection, magnification and speed buttons, and the profile made of the scanned values.
#pragma once

#include "CalibrationLightControl.h"
#include "IICommonMeasurementDialog.h"
#include "InstrumentInterfaceObjectType2.h"

struct TCalibrationRecord {
  int nStatus = 1;  // 2 calibrated, 3 calibrated by default, 1 not calibrated
  double dValue = 1.0;
  CString strDate;
};

class CIICommonType2Dlg : public CIICommonMeasurementDialog, public IType2Dialog {
 public:
  CIICommonType2Dlg(UINT nIDTemplate, CWnd* pParent);
  ~CIICommonType2Dlg() override;

  BOOL OnInitDialog() override;

  // ---- IType2Dialog ----
  HWND GaugeWindow() const override { return m_hWnd; }
  void RestartPolling() override;

  // Reads the records of the current stylus, magnification and speed.
  void LoadCalibrationInfo();
  // Status 1, value 1.0 and no date for anything that is absent or not a calibration.
  static TCalibrationRecord ReadCalibrationRecord(const CString& strKey);
  CString GetAmplificationKey(const CString& strMagnification) const;
  CString GetAmplificationKey() const { return GetAmplificationKey(m_strAmplification); }
  CString GetSpeedKey(const CString& strSpeed) const;
  CString GetSpeedKey() const { return GetSpeedKey(m_strSpeed); }
  CString GetDistanceKey(const CString& strSpeed) const;
  CString GetDistanceKey() const { return GetDistanceKey(m_strSpeed); }

  // ---- hooks ----
  virtual void RefreshCalibrationDisplay() {}
  virtual void ShowMeasuredProfile() {}
  virtual void UpdateStylusText() {}
  virtual void ShowAltitude(int /*nAltitude*/) {}
  // The values of the scan that just ended (message 1035), every point of it: a scan that gave fewer
  // values than its points ended the run before this is called.
  virtual void OnScanValues(const int* pValues, int nCount);
  // The library fell silent or lost the line: whatever ran is stopped, the dialog idles again.
  virtual void OnLinkFailed();
  // The run ends for the reason given: whatever ran is stopped, the dialog idles again, the status
  // line and the trace say why.
  void EndRun(const CString& strWhy);
  // The words of the library's reason for giving up (wParam of 1224 and 1225).
  static CString GaugeFailureText(WPARAM nReason, LPARAM nBytes);

  // The profile of the values copied (fewer than 8: null), with the Z step in nm per count.
  CKXMatrix16* BuildProfile(const int* pValues, int nCount, double dXStep, double dZStep) const;

  CInstrumentInterfaceObjectType2* m_pDriver = nullptr;
  BOOL m_bSpeedButtonEnabled = TRUE;
  BOOL m_bMagnificationButtonEnabled = TRUE;
  BOOL m_bPollPosition = TRUE;
  int m_nCurrentStylus = 0;
  TCalibrationRecord m_Amplification;
  TCalibrationRecord m_SpeedRecord;
  TCalibrationRecord m_Distance;
  CCalibrationLightControl m_AmplificationLamp;
  CCalibrationLightControl m_SpeedLamp;
  CString m_strStatus;
  // The initialisation ended the dialog (no driver, no view, no link).
  BOOL m_bEnded = FALSE;
  // The reason of the link's last failure (wParam of 1225).
  WPARAM m_nLinkFailure = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnTimer(UINT_PTR nIDEvent);
  void OnDestroy();
  LRESULT OnScanEnd(WPARAM, LPARAM);
  LRESULT OnPosition(WPARAM, LPARAM);
  LRESULT OnAltitude(WPARAM, LPARAM);
  LRESULT OnLinkFailedMessage(WPARAM, LPARAM);
  LRESULT OnNotConfirmedMessage(WPARAM, LPARAM);
  void OnStylus();
  void OnConnection();
  void OnMagnification();
  void OnSpeed();
};
