// The Quantrel 3000 calibration: a step-height trace on a standard per gauge range (the measured step
// against the typed certified value), the definition of the current axis position, and the gauge
// phase and balance procedure in a two-step dialog of its own.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "CalibrationLightControl.h"
#include "CustomEdit.h"
#include "IIQuantrel3000.h"
#include "ProfileView.h"
#include "SmallControls.h"

class CKXMatrix16;

class CIICalibrationQuantrel3000Dlg : public CBaseDialog {
 public:
  enum { TYPE_STEP_HEIGHT = 1, TYPE_PHASE_BALANCE = 4, TYPE_POSITION = 5 };

  CIICalibrationQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent);
  ~CIICalibrationQuantrel3000Dlg() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR nIDEvent);

  void AddSpeedItem(const TQuantrelSpeed& row, int nItemData);
  void SelectSpeedItem(double dSpeed);
  int GetType() const;
  void EnableControls(BOOL bBusy, int nType);
  void ShowValues();
  void UpdateLamp();
  void EndRun();
  BOOL IsBusy() const { return m_bBusy; }
  CKXMatrix16* GetRangeProfile(int nRange) const { return m_apProfiles[nRange ? 1 : 0].get(); }

  CIIQuantrel3000* m_pDriver;
  BOOL m_bMetric;
  TQuantrelRangeCalibration m_aSaved[2];
  std::unique_ptr<CKXMatrix16> m_apProfiles[2];
  CProfileView m_ProfileView;
  CCalibrationLightControl m_Lamp;
  CCustomEdit m_ExpectedEdit;
  CPushTextButton m_StartButton;
  CString m_strExpectedLabel, m_strMeasuredLabel;
  // The pause that lets the user read the end of a trace before the run ends.
  int m_nEndPauseMs = 1500;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnStylusChanged();
  void OnTypeChanged();
  void OnRangeAccepted();
  void OnRangeChanged();
  void OnStart();
  void OnValidate();
  void OnHelp();
  void OnDestroy();
  LRESULT OnExpectedChanged(WPARAM, LPARAM);
  void StartStepHeightRun();
  void DefinePosition();
  BOOL ReadPosition(CString& strText);
  double UnitFactor(UINT nUnitText) const;
  int CurrentRange() const { return m_pDriver->m_nRangeIndex == 0 ? 0 : 1; }
  CComboBox* Combo(UINT nID) const;

  BOOL m_bBusy = FALSE;
  BOOL m_bDefining = FALSE;
  BOOL m_bRunStarted = FALSE;
};

class CIIGaugePhaseAndBalanceQuantrel3000Dlg : public CBaseDialog {
 public:
  CIIGaugePhaseAndBalanceQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent);

  CIIQuantrel3000* m_pDriver;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnLowerStylus();
  void OnSetBalance();
  void EnableStep(int nStep);
};
