// Calibration of the portable profiler's two tracers: a standard is measured, its profile shown
// with bars or cursors, Ra, Sm, a step height or a distance evaluated, and the expected value typed
// gives the tracer's Z or length correction factor.
#pragma once

#include <memory>

#include "DistanceMeasurementProfileView.h"
#include "IICalibrationKorvaneDlg.h"
#include "IIKorvaneKV7.h"
#include "IIVueMetre.h"
#include "MeasurementViews.h"
#include "StaticLight.h"

class CKXMatrix16;

class CIICalibrationKorvaneKV7Dlg : public CIICalibrationKorvaneDlg {
 public:
  enum { TYPE_RA = 1, TYPE_SM = 3, TYPE_STEP = 4, TYPE_DISTANCE = 5 };

  CIICalibrationKorvaneKV7Dlg(BOOL bMetric, CIIKorvaneKV7* pDriver, CWnd* pParent);
  ~CIICalibrationKorvaneKV7Dlg() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnValidate();
  void OnStylusChange();
  void OnTypeChange();
  void OnReferenceLevelling();
  void OnTimer(UINT_PTR nIDEvent);

  void EnableControls(BOOL bEnable) override;
  void UpdateMeasuredValue() override;
  virtual BOOL ValidateRa() { return ValidateType(TYPE_RA); }
  virtual BOOL ValidateSm() { return ValidateType(TYPE_SM); }
  virtual BOOL ValidateStepHeight() { return ValidateType(TYPE_STEP); }
  virtual BOOL ValidateDistance() { return ValidateType(TYPE_DISTANCE); }
  virtual void OnGaugeTimer();

  int CurrentType() const;
  CMeasurementProfileView* VisibleView();
  // The measured value of the type in mm, from the evaluated profile or the views; -1 when none.
  double MeasuredMm(int nType);
  void UpdateLamp();

  CIIKorvaneKV7* m_pDriver;
  std::unique_ptr<CKXMatrix16> m_pEvaluated;
  BOOL m_bReferenceLevelling = FALSE;
  CMeasurementProfileView m_viewPlain;
  CStepHeightMeasurementProfileView m_viewStep;
  CDistanceMeasurementProfileView m_viewDistance;
  int m_nGaugePeriod = 500;
  CStaticLight m_Lamp;
  CIIVueMetre m_Meter;
  CComboBox m_comboStylus;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL ValidateType(int nType);
  void ClearForRun() override;
  // The live signal holds the port: it is given up for the run.
  void BeforeRun() override { m_pDriver->Disconnect(); }
  void OnDestroy();
  // Mouse input over the visible view goes to it, in its coordinates; a drag's end evaluates again.
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  BOOL ViewPoint(CPoint& point);
  BOOL m_bDragged = FALSE;
};
