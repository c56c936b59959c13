// Calibration of the KV-6's vertical amplification: a roughness standard is traced without
// correction, its Ra measured, and the certified Ra typed gives the factor every later measurement
// applies.
#pragma once

#include "IICalibrationKorvaneDlg.h"
#include "IIKorvaneKV6.h"
#include "ProfileView.h"

class CIICalibrationKorvaneKV6Dlg : public CIICalibrationKorvaneDlg {
 public:
  enum { TYPE_RA = 1 };

  CIICalibrationKorvaneKV6Dlg(BOOL bMetric, CIIKorvaneKV6* pDriver, CWnd* pParent);
  ~CIICalibrationKorvaneKV6Dlg() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnValidate();
  // Stores the factor of the two edits; TRUE on success. The outcome goes to the info box.
  BOOL ValidateRa();
  void OnTypeChange();
  void EnableControls(BOOL bEnable) override;
  void UpdateMeasuredValue() override;
  int CurrentType() const;
  // The Ra of the measured profile in mm; 0 when there is none to compute.
  double MeasuredRaMm() const;
  // Shows the text in the info box unless it is the last one shown.
  void ShowInfo(const CString& strText);
  void LogLine(const CString& strText) override { ShowInfo(strText); }

  CIIKorvaneKV6* m_pDriver;
  CString m_strLastInfo;
  CProfileView m_View;

 protected:
  DECLARE_MESSAGE_MAP()
  void ClearForRun() override;
  // The standard is traced without the factor it is to give.
  void BeforeRun() override { m_pDriver->m_bApplyCalibration = FALSE; }
  // The unit of the edits, as the unit conversions name it.
  double UnitMm() const;
};
