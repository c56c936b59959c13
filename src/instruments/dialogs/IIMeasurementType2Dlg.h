// The scan dialog of the gauge-library profilers: start and stop a scan, move the traverse unit while
// an arrow button is held, set the traverse length, watch the gauge signal, and choose stylus,
// magnification, speed and connection. It polls nothing itself: the library's messages drive it.
#pragma once

#include "CustomEdit.h"
#include "IICommonType2Dlg.h"
#include "IIRemoteButton.h"
#include "IIVueMetre.h"

class CIIMeasurementType2Dlg : public CIICommonType2Dlg {
 public:
  CIIMeasurementType2Dlg(UINT nIDTemplate, CWnd* pParent, BOOL bMetric, BOOL bAutomaticReturn);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void EnableControls(BOOL bEnable) override;
  BOOL HasMoveButtons() const override { return TRUE; }
  void RefreshGaugeControls() override;

  void RefreshCalibrationDisplay() override { UpdateCalibrationDisplay(); }
  void UpdateCalibrationDisplay();
  void ShowMeasuredProfile() override;
  void UpdateStylusText() override { UpdatePickupText(); }
  void UpdatePickupText();
  void ShowAltitude(int nAltitude) override;
  void UpdateMoveButtons();
  // Puts the length into the edit in the shown unit.
  void ShowLength();
  BOOL IsAutomaticReverse() const;

  BOOL m_bAutomaticReturnAvailable;
  BOOL m_bMetric;
  CString m_strMagnificationText;
  CString m_strPickupText;
  CString m_strInstrumentName;
  CIIRemoteButton m_Buttons[4];  // East, West, North, South
  CCustomEdit m_LengthEdit;
  CIIVueMetre m_Signal;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnStart();
  LRESULT OnMoveEast(WPARAM, LPARAM);
  LRESULT OnMoveWest(WPARAM, LPARAM);
  LRESULT OnMoveNorth(WPARAM, LPARAM);
  LRESULT OnMoveSouth(WPARAM, LPARAM);
  LRESULT OnMoveRelease(WPARAM, LPARAM);
  LRESULT OnLengthChanged(WPARAM, LPARAM lParam);
  void OnDestroy();
};
