// The measurement dialogs of the KV-6 roughness tester: norm and a traverse length from the norm's
// list, one profile measured under window timers. The full dialog validates through the
// measurement identity; the simplified one opens a report document as the KV-7's does.
#pragma once

#include "IIKorvaneKV6.h"
#include "IIMeasurementKorvaneDlg.h"

class CIIMeasurementKorvaneKV6Dlg : public CIIMeasurementKorvaneDlg {
 public:
  CIIMeasurementKorvaneKV6Dlg(UINT nIDTemplate, CWnd* pParent);
  ~CIIMeasurementKorvaneKV6Dlg() override;

  CIIKorvaneInstrument* Korvane() const override { return m_pDriver; }
  BOOL OnInitDialog() override;
  // The driver's length index and traverse length from the length list's selection.
  void OnLengthChanged() override;

  CIIKorvaneKV6* m_pDriver = nullptr;
};

class CIIMeasurementKorvaneKV6BasicDlg : public CIIMeasurementKorvaneKV6Dlg {
 public:
  CIIMeasurementKorvaneKV6BasicDlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void EnableControls(BOOL bEnable) override;
  void OnLengthChanged() override;
  void OnOK() override { ValidateSimplified(u"KV6_profile"); }
};
