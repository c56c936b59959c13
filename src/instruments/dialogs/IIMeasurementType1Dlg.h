// The measurement dialog of the drivers that open their serial port themselves: the profile is
// measured on command ("Start the measurement...") or sent by the instrument on its own ("Wait for a
// profile..."); the driver is polled from window timers.
#pragma once

#include "IICommonMeasurementDialog.h"
#include "InstrumentInterfaceObjectType1.h"

// The timers of the serial measurement dialogs.
enum : UINT_PTR {
  IDT_GET_DATA = 1281,
  IDT_DATA_TIMEOUT = 1282,
  IDT_USER_ABORT = 1283,
  IDT_NORMAL_END = 1284,
  IDT_CLEAR_STATUS = 1285,
};

class CIIMeasurementType1Dlg : public CIICommonMeasurementDialog, public IInstrumentDialog {
 public:
  CIIMeasurementType1Dlg(UINT nIDTemplate, CWnd* pParent);

  INT_PTR RunModal() override { return DoModal(); }
  CMeasurementIdentity* GetIdentity() override { return &m_Identity; }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void EnableControls(BOOL bEnable) override;
  void OnTimer(UINT_PTR nIDEvent);
  // The end of an acquisition for the reason (a timer id: time-out, user abort or normal end).
  void EndAcquisition(UINT_PTR nReason);

  int m_nPortIndex = 0;
  CString m_strStatus;
  CInstrumentInterfaceObject* m_pDriver = nullptr;
  int m_nStepPeriod = 500;
  int m_nDataTimeout = 60000;
  BOOL m_bMeasuring = FALSE;
  // The pause that lets the user read "Formating data..." and the outcome.
  int m_nSettleMs = 1000;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnBtnStartMeasurement();
  void OnWaitForProfile();
  void OnPortChanged();
  void OnDestroy();
  void ShowStatus(UINT nID);
};
