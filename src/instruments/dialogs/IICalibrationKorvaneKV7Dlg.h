// Calibration of the portable profiler's two tracers: a standard is measured, its profile shown
// with bars or cursors, Ra, Sm, a step height or a distance evaluated, and the expected value typed
// gives the tracer's Z or length correction factor.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "CustomEdit.h"
#include "DistanceMeasurementProfileView.h"
#include "IIKorvaneKV7.h"
#include "IIVueMetre.h"
#include "MeasurementViews.h"
#include "MultiLineEdit.h"
#include "SmallControls.h"
#include "StaticLight.h"

class CKXMatrix16;

class CIICalibrationKorvaneKV7Dlg : public CBaseDialog {
 public:
  enum { TYPE_RA = 1, TYPE_SM = 3, TYPE_STEP = 4, TYPE_DISTANCE = 5 };

  CIICalibrationKorvaneKV7Dlg(BOOL bMetric, CIIKorvaneKV7* pDriver, CWnd* pParent);
  ~CIICalibrationKorvaneKV7Dlg() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnStart();
  void OnValidate();
  void OnConfigure();
  void OnStylusChange();
  void OnTypeChange();
  void OnReferenceLevelling();
  void OnTimer(UINT_PTR nIDEvent);

  virtual void EnableControls(BOOL bEnable);
  virtual void UpdateMeasuredValue();
  virtual BOOL ValidateRa() { return ValidateType(TYPE_RA); }
  virtual BOOL ValidateSm() { return ValidateType(TYPE_SM); }
  virtual BOOL ValidateStepHeight() { return ValidateType(TYPE_STEP); }
  virtual BOOL ValidateDistance() { return ValidateType(TYPE_DISTANCE); }
  virtual void OnStepTimer();
  virtual void EndMeasurement(UINT_PTR nCode);
  virtual void OnGaugeTimer();

  int CurrentType() const;
  CMeasurementProfileView* VisibleView();
  // The measured value of the type in mm, from the evaluated profile or the views; -1 when none.
  double MeasuredMm(int nType);
  void UpdateLamp();

  BOOL m_bMetric;
  CIIKorvaneKV7* m_pDriver;
  std::unique_ptr<CKXMatrix16> m_pMeasured;
  std::unique_ptr<CKXMatrix16> m_pEvaluated;
  BOOL m_bReferenceLevelling = FALSE;
  BOOL m_bMeasuring = FALSE;
  CMeasurementProfileView m_viewPlain;
  CStepHeightMeasurementProfileView m_viewStep;
  CDistanceMeasurementProfileView m_viewDistance;
  int m_nGaugePeriod = 500;
  // The pause that lets the user read "Formating data..." (ms).
  int m_nSettleMs = 1000;
  CCustomEdit m_editExpected, m_editMeasured;
  CMultiLineEdit m_Log;
  CPushTextButton m_StartButton{0, 0};
  CStaticLight m_Lamp;
  CIIVueMetre m_Meter;
  CComboBox m_comboStylus, m_comboType;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL ValidateType(int nType);
  void OnDestroy();
  // Mouse input over the visible view goes to it, in its coordinates; a drag's end evaluates again.
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL ViewPoint(CPoint& point);
  BOOL m_bDragged = FALSE;
  CString UnitText() const { return m_bMetric ? CString(u"\u00b5m") : CString(u"mil"); }
};
