// The Quantrel 3000 measurement dialog: the live gauge and stylus state, traverse moves while an
// arrow is held or to a typed position, stylus, speed, range and length, the trace run on the
// driver's thread with its progress, the profile shown and validated into a file and the queued
// post-measurement script. The stylus-force dialog reads the force while the user turns the knob.
#pragma once

#include <memory>
#include <thread>

#include "BaseDialog.h"
#include "CalibrationLightControl.h"
#include "CustomEdit.h"
#include "IIQuantrel3000.h"
#include "IIRemoteButton.h"
#include "IIVueMetre.h"
#include "MeasurementIdentity.h"
#include "ProfileView.h"
#include "SmallControls.h"
#include "VideoCaptureWnd.h"

class CKXMatrix16;

// The messages of the dialog: a numeric edit committed its text (WM_USER+1), the arrows pressed
// (WM_USER+3 left, WM_USER+4 right) and released or STOP (WM_USER+15).
constexpr UINT WM_QUANTREL_LEFT = WM_USER + 3;
constexpr UINT WM_QUANTREL_RIGHT = WM_USER + 4;
constexpr UINT WM_QUANTREL_STOP_MOVE = WM_USER + 15;

class CIIMeasurementQuantrel3000Dlg : public CBaseDialog {
 public:
  CIIMeasurementQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent);
  ~CIIMeasurementQuantrel3000Dlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnTimer(UINT_PTR nIDEvent);
  void EndMeasurement(UINT nReason);
  void EnableControls(BOOL bEnable);
  void FillSpeedList();
  void UpdateLamp();
  void ReadGauge();
  void MeasurementStep();
  void GotoPosition();
  void SetStatus(const CString& strText);
  CString GetStatus() const;
  // The factor to millimetres of the unit a label shows.
  double LabelFactor(UINT nLabel) const;
  CKXMatrix16* GetProfile() const { return m_pProfile.get(); }
  BOOL IsMoving() const { return m_MoveThread.joinable(); }

  CIIQuantrel3000* m_pDriver;
  BOOL m_bMetric;
  BOOL m_bMeasuring = FALSE;
  std::unique_ptr<CKXMatrix16> m_pProfile;
  CMeasurementIdentity m_Identity;
  UINT m_nStepPeriod = 500;
  CCalibrationLightControl m_Lamp;
  CProfileView m_ProfileView;
  CIIVueMetre m_Meter;
  CIIRemoteButton m_LeftButton;
  CIIRemoteButton m_RightButton;
  CCustomEdit m_LengthEdit;
  CCustomEdit m_GotoEdit;
  CPushTextButton m_StartButton;
  CVideoCaptureWnd m_Video;
  // The pauses that let the user read "Formating data..." and the end of a measurement.
  int m_nFormatPauseMs = 1500;
  int m_nEndPauseMs = 500;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnStart();
  void OnStop();
  LRESULT OnStopMove(WPARAM, LPARAM);
  LRESULT OnLeftPressed(WPARAM, LPARAM);
  LRESULT OnRightPressed(WPARAM, LPARAM);
  LRESULT OnEditCommitted(WPARAM, LPARAM);
  void StartContinuousMove(SHORT nDirection);
  void OnGoto();
  void OnLift();
  void OnLower();
  void OnReturnOrigin();
  void OnStaticMeasurement();
  void OnStylusChanged();
  void OnSpeedChanged();
  void OnRangeChanged();
  void OnStylusForce();
  void OnChangeIdentity();
  void OnChangePostTreatment();
  void OnHelp();
  void OnDestroy();
  void ShowLength();
  CComboBox* Combo(UINT nID) const;

  std::thread m_MoveThread;
};

class CIIStylusForceQuantrel3000Dlg : public CBaseDialog {
 public:
  CIIStylusForceQuantrel3000Dlg(CIIQuantrel3000* pDriver, CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent);
  void EnableStep2(BOOL bEnable);

  CIIQuantrel3000* m_pDriver;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnLowerStylus();
};
