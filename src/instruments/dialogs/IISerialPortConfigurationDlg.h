// "Serial port configuration": port, speed, parity, data bits and stop bits chosen among what the
// caller allows. The caller fills the lists and the current values, runs it, and reads the values
// back after OK.
#pragma once

#include <vector>

#include "BaseDialog.h"

class CIISerialPortConfigurationDlg : public CBaseDialog {
 public:
  CIISerialPortConfigurationDlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnOK() override;

  int m_nSpeed = 9600;
  int m_nPort = 1;  // 1-based
  char m_cParity = 'N';
  int m_nStopBits = 1;
  int m_nDataBits = 8;
  std::vector<int> m_arrPorts;
  std::vector<int> m_arrSpeeds;
  std::vector<char> m_arrParities;
  std::vector<int> m_arrStopBits;
  std::vector<int> m_arrDataBits;
};
