// The measurement dialogs of the portable profiler: stylus with its calibration lamp, norm and
// traverse length, the live gauge signal, one profile measured under window timers. The full dialog
// validates through the measurement identity; the simplified one saves the profile to a private
// temporary file and queues a report document from a template chosen by norm and cut-off.
#pragma once

#include "IIKorvaneKV7.h"
#include "IIMeasurementKorvaneDlg.h"
#include "IIMeasurementType1Dlg.h"
#include "IIVueMetre.h"
#include "StaticLight.h"

class CIIMeasurementKorvaneKV7Dlg : public CIIMeasurementKorvaneDlg, public IInstrumentDialog {
 public:
  CIIMeasurementKorvaneKV7Dlg(UINT nIDTemplate, CWnd* pParent);
  ~CIIMeasurementKorvaneKV7Dlg() override;

  CIIKorvaneInstrument* Korvane() const override { return m_pDriver; }
  INT_PTR RunModal() override { return DoModal(); }
  BOOL OnInitDialog() override;
  void OnTimer(UINT_PTR nIDEvent);
  void UpdateSignal();
  // The length typed or chosen in the length combo, in mm.
  double TypedLength() const;

  CIIKorvaneKV7* m_pDriver = nullptr;
  CStaticLight m_Lamp;
  CIIVueMetre m_Meter;
  int m_nSignalPeriod = 500;

 protected:
  DECLARE_MESSAGE_MAP()
  // The typed length within the norm's bounds, given to the driver.
  BOOL PrepareRun() override;
  // The lift status while the port is closed.
  void OnIdleStep() override;
  void OnStylusChanged();
  void OnDestroy();
};

class CIIMeasurementKorvaneKV7BasicDlg : public CIIMeasurementKorvaneKV7Dlg {
 public:
  CIIMeasurementKorvaneKV7BasicDlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void EnableControls(BOOL bEnable) override;
  void OnLengthChanged() override { UpdateCutoffs(); }
  void OnOK() override { ValidateSimplified(u"KV7_profile"); }
};
