// The calibration dialog of the gauge-library profilers: the starting distance of the current speed
// (found on the scanned specimen), then the magnification by a roughness standard's Ra or the speed
// by its Sm. A validated value is stored with its date for that stylus, magnification or speed, and
// the neighbouring ones that have no calibration of their own take it as "calibrated by default".
#pragma once

#include "CustomEdit.h"
#include "IICommonType2Dlg.h"

class CKXMatrix16;

// Calibration kinds, the item data of the kind combo.
enum { CALIBRATION_MAGNIFICATION = 1, CALIBRATION_SPEED = 2, CALIBRATION_DISTANCE = 3, CALIBRATION_FOURTH = 4 };

// It queues no move of its own: the library's ends of moves are left to the subclasses that do.
class CIIProfilersCalibrationDlg : public CIICommonType2Dlg {
 public:
  CIIProfilersCalibrationDlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void EnableControls(BOOL bEnable) override { SetMeasuringState(!bEnable); }
  void RefreshCalibrationDisplay() override;
  void ShowMeasuredProfile() override { ComputeMeasuredValue(); }
  void UpdateStylusText() override;

  virtual void ComputeMeasuredValue();
  virtual void ValidateMagnificationCalibration();
  virtual void ValidateSpeedCalibration();
  virtual void ValidateStartingDistance();
  virtual void ValidateFourthCalibration() {}
  virtual void SetMeasuringState(BOOL bMeasuring);

  // Where the specimen's first edge lies after a flat run, in µm from the start of the trace; 0 when
  // no flat run or no edge is found.
  static double DetectStartingDistance(const CKXMatrix16* pProfile);
  // Ra (µm, three decimals) of the roughness at the cut-off; FALSE when the profile cannot be filtered.
  static BOOL MeasureRa(const CKXMatrix16* pProfile, double dCutoffMm, double& dRaUm);
  // Sm (µm) of the roughness at the cut-off; FALSE when the profile cannot be filtered.
  static BOOL MeasureSm(const CKXMatrix16* pProfile, double dCutoffMm, double& dSmUm);
  // Today as the records keep it ("%B %d, %Y", English month names).
  static CString CalibrationDate();
  // Writes a record's three values as one change; FALSE when nothing could be written.
  static BOOL WriteCalibrationRecord(const CString& strKey, int nStatus, const CString& strDate, double dValue);

  int SelectedKind() const;

  CCustomEdit m_ExpectedEdit;
  double m_dMeasured = 0.0;  // µm
  double m_dExpected = 0.0;  // µm
  CString m_strStylusText;
  CString m_strMagnificationText;
  double m_dRaCutoff = 0.8;
  double m_dSmCutoff = 0.8;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnStartMeasurement();
  void OnCalibrationKindChanged();
  LRESULT OnExpectedValueChanged(WPARAM, LPARAM lParam);
  void OnValidate();
  // The edit's value within the kind's range becomes the expected value; FALSE puts the previous back.
  BOOL TakeExpectedValue();
  // Writes the value under every key whose record is not a calibration of its own, as calibrated by default.
  void WriteByDefault(const CStringArray& arrKeys, const CString& strDate, double dValue);
};
