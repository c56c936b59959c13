// "Pick-up selection": up to three styli of the current instrument, described and marked as used with
// a skid, and the one in use; kept machine-wide under the instrument's section.
#pragma once

#include "BaseDialog.h"

class CInstrumentInterfaceObject;

class CIIStylusDlg : public CBaseDialog {
 public:
  CIIStylusDlg(CWnd* pParent, CInstrumentInterfaceObject* pDriver);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  // Reads and writes the settings (the dialog's values) without showing it.
  void LoadSettings();
  void SaveSettings() const;

  CInstrumentInterfaceObject* m_pDriver;
  int m_bWithSkid[3] = {0, 0, 0};
  CString m_strDescription[3];
  int m_nCurrentStylus = -1;  // 0-based

 protected:
  DECLARE_MESSAGE_MAP()
  void OnRadio();
};
