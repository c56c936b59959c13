// Calibration of the KV-6's vertical amplification: a roughness standard is traced without
// correction, its Ra measured, and the certified Ra typed gives the factor every later measurement
// applies.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "CustomEdit.h"
#include "IIKorvaneKV6.h"
#include "MultiLineEdit.h"
#include "ProfileView.h"
#include "SmallControls.h"

class CKXMatrix16;

class CIICalibrationKorvaneKV6Dlg : public CBaseDialog {
 public:
  enum { TYPE_RA = 1 };

  CIICalibrationKorvaneKV6Dlg(BOOL bMetric, CIIKorvaneKV6* pDriver, CWnd* pParent);
  ~CIICalibrationKorvaneKV6Dlg() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnStart();
  void OnValidate();
  // Stores the factor of the two edits; TRUE on success. The outcome goes to the info box.
  BOOL ValidateRa();
  void OnConfigure();
  void OnTypeChange();
  void OnTimer(UINT_PTR nIDEvent);
  void EnableControls(BOOL bEnable);
  void UpdateMeasuredValue();
  void OnStepTimer();
  void EndMeasurement(UINT_PTR nCode);
  void ArmDataTimeout();
  int CurrentType() const;
  // The Ra of the measured profile in mm; 0 when there is none to compute.
  double MeasuredRaMm() const;
  CKXMatrix16* GetMeasured() const { return m_pMeasured.get(); }
  // Shows the text in the info box unless it is the last one shown.
  void ShowInfo(const CString& strText);

  BOOL m_bMetric;
  CIIKorvaneKV6* m_pDriver;
  std::unique_ptr<CKXMatrix16> m_pMeasured;
  BOOL m_bMeasuring = FALSE;
  // The pause that lets the user read "Formating data..." (ms).
  int m_nSettleMs = 1000;
  CString m_strLastInfo;
  CCustomEdit m_editExpected, m_editMeasured;
  CMultiLineEdit m_Log;
  CPushTextButton m_StartButton{0, 0};
  CComboBox m_comboType;
  CProfileView m_View;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnDestroy();
  CString UnitText() const { return m_bMetric ? CString(u"\u00b5m") : CString(u"mil"); }
  // The unit of the edits, as the unit conversions name it.
  double UnitMm() const;
};
