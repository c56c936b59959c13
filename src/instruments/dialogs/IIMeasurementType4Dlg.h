// The measurement dialog of the drivers with user port settings: one profile of the typed length on
// command ("Direct mode"), or every profile stored in the instrument ("Off-line mode"), polled from
// window timers; validation saves the result and queues the commands that load it.
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "IICommonMeasurementDialog.h"
#include "IIMeasurementType1Dlg.h"
#include "InstrumentInterfaceObjectType4.h"
#include "SeriesViews.h"
#include "SmallControls.h"

class CKXObject;

class CIIMeasurementType4Dlg : public CIICommonMeasurementDialog, public IInstrumentDialog {
 public:
  CIIMeasurementType4Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric);
  ~CIIMeasurementType4Dlg() override;

  INT_PTR RunModal() override { return DoModal(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void EnableControls(BOOL bEnable) override;
  void SetStatusText(UINT nID);
  void OnTimer(UINT_PTR nIDEvent);
  // The end of an acquisition for the reason (a timer id: time-out, user abort or normal end).
  void EndAcquisition(UINT_PTR nReason);
  CKXObject* GetResult() const { return m_pResult.get(); }

  enum { MODE_IDLE = 0, MODE_DIRECT = 1, MODE_DOWNLOAD = 2 };

  CInstrumentInterfaceObjectType4* m_pDriver = nullptr;
  BOOL m_bMetric;
  int m_nMode = MODE_IDLE;
  // The driver's byte count when the run started: a time-out after some bytes says how many.
  unsigned long long m_nBytesAtStart = 0;
  std::unique_ptr<CKXObject> m_pResult;
  CSerieProfileView m_SeriesView;
  CString m_strStartCaption, m_strDownloadCaption;
  CCustomEdit m_LengthEdit;
  CPushTextButton m_StartButton{0, 0};
  CPushTextButton m_DownloadButton{0, 0};
  CString m_strStatus;
  // The pauses that let the user read "Formating data..." and the outcome.
  int m_nSettleMs = 1000;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnStartMeasurement();
  void OnDownloadProfiles();
  void OnConfigurePort();
  LRESULT OnLengthChanged(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
  double UnitFactor() const;
  void ClearViews();
  void StartPolling();
  void ShowResult();
  // The data time-out counts silence: it is re-armed when a step read bytes.
  void ArmDataTimeout();
};
