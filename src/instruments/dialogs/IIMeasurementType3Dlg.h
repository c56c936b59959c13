// The Type1 measurement dialog with the four serial settings of a driver that keeps its own (speed,
// parity, data bits, stop bits); a choice reaches the driver at once.
#pragma once

#include <vector>

#include "IIMeasurementType1Dlg.h"

class CIIMeasurementType3Dlg : public CIIMeasurementType1Dlg {
 public:
  CIIMeasurementType3Dlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void EnableControls(BOOL bEnable) override;

  CInstrumentInterfaceObjectType3* m_pType3Driver = nullptr;

  // One entry of a settings combo: its text and the value it stands for.
  struct TChoice {
    CString strText;
    int nValue;
  };
  // Empties the combo, fills it and selects the first entry of the value (none: no selection).
  void FillChoices(UINT nID, const std::vector<TChoice>& choices, int nCurrent);
  // The selected entry's value, or nCurrent without a selection.
  int ChosenValue(UINT nID, int nCurrent);

 protected:
  DECLARE_MESSAGE_MAP()
  void OnSpeedChanged();
  void OnParityChanged();
  void OnDataBitsChanged();
  void OnStopBitsChanged();
};
