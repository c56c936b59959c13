// The measurement dialogs of the KV-6 roughness tester: norm and a traverse length from the norm's
// list, one profile measured under window timers. The full dialog validates through the
// measurement identity; the simplified one opens a report document as the KV-7's does.
#pragma once

#include <vector>

#include "IICommonMeasurementDialog.h"
#include "IIKorvaneKV6.h"
#include "SmallControls.h"

class CComboBox;

class CIIMeasurementKorvaneKV6Dlg : public CIICommonMeasurementDialog {
 public:
  CIIMeasurementKorvaneKV6Dlg(UINT nIDTemplate, CWnd* pParent);
  ~CIIMeasurementKorvaneKV6Dlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void EnableControls(BOOL bEnable) override;
  // The driver's length index and traverse length from the length list's selection.
  virtual void OnLengthChanged();
  void OnTimer(UINT_PTR nIDEvent);
  // The end of an acquisition for the reason (a timer id: time-out, user abort or normal end).
  void EndAcquisition(UINT_PTR nReason);
  void OnStep();
  void ArmDataTimeout();
  void FillNorms();
  void SelectDriverNorm();
  int SelectedNorm() const;
  void SetStatus(const CString& strText);
  CComboBox* Combo(UINT nID) const;

  CIIKorvaneKV6* m_pDriver = nullptr;
  CPushTextButton m_StartButton{0, 0};
  CString m_strStartCaption;
  CString m_strStatus;
  BOOL m_bMeasuring = FALSE;
  // The pauses that let the user read "Formating data..." and the outcome.
  int m_nSettleMs = 1000;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnConfigurePort();
  void OnStartMeasurement();
  void OnNormChanged();
  void OnLengthSelChange();
};

class CIIMeasurementKorvaneKV6BasicDlg : public CIIMeasurementKorvaneKV6Dlg {
 public:
  CIIMeasurementKorvaneKV6BasicDlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void EnableControls(BOOL bEnable) override;
  void OnLengthChanged() override;
  void OnOK() override;

  std::vector<CString> m_arrLogos;
  std::vector<CString> m_arrUsers;
  int m_nLogo = 0;
  int m_nUser = 0;
  int m_nCutoff = 0;
  // The temporary profile of the last validation (kept for the queued script to load).
  CString m_strTempPath;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnBrowseLogo();
  void OnUserChanged();
  void OnDestroy();
};
