// The calibration dialogs of the Korvane roughness testers: a standard traced at 4.8 mm under
// ISO & DIN, its progress and the outcome of each validation in a log, a data time-out that counts
// silence, and the port settings.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "CustomEdit.h"
#include "IIKorvaneInstrument.h"
#include "MultiLineEdit.h"
#include "SmallControls.h"

class CKXMatrix16;

class CIICalibrationKorvaneDlg : public CBaseDialog {
 public:
  CIICalibrationKorvaneDlg(UINT nIDTemplate, BOOL bMetric, CIIKorvaneInstrument* pDriver, CWnd* pParent);
  ~CIICalibrationKorvaneDlg() override;

  void OnStart();
  void OnConfigure();
  void OnTimer(UINT_PTR nIDEvent);
  virtual void EnableControls(BOOL bEnable) = 0;
  // The measured value from the profile that came.
  virtual void UpdateMeasuredValue() = 0;
  virtual void OnStepTimer();
  virtual void EndMeasurement(UINT_PTR nCode);
  // Starts the data time-out anew.
  void ArmDataTimeout();
  // A line of the log.
  virtual void LogLine(const CString& strText) { m_Log.AppendLine(strText); }
  CKXMatrix16* GetMeasured() const { return m_pMeasured.get(); }

  BOOL m_bMetric;
  std::unique_ptr<CKXMatrix16> m_pMeasured;
  BOOL m_bMeasuring = FALSE;
  // The driver's byte count when the run began: what came since is the run's.
  unsigned long long m_nBytesAtStart = 0;
  // The pause that lets the user read "Formating data..." (ms).
  int m_nSettleMs = 1000;
  CCustomEdit m_editExpected, m_editMeasured;
  CMultiLineEdit m_Log;
  CPushTextButton m_StartButton{0, 0};
  CComboBox m_comboType;

 protected:
  DECLARE_MESSAGE_MAP()
  // Before a run: what the last one showed is cleared (before its first log line).
  virtual void ClearForRun() {}
  // Just before the driver starts the run.
  virtual void BeforeRun() {}
  void OnDestroy();
  CString UnitText() const { return m_bMetric ? CString(u"\u00b5m") : CString(u"mil"); }
  // The Start button's two captions, from the template's and "STOP".
  void SetUpStartButton();

 private:
  CIIKorvaneInstrument* m_pKorvane;
};
