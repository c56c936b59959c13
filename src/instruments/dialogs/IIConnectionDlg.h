// "Connection settings" of the gauge-library profilers: the serial port, and where the instrument has
// them, the protocol type and the mains frequency. The caller sets the five members, runs it and
// reads port, protocol and frequency back after OK.
#pragma once

#include "BaseDialog.h"

class CIIConnectionDlg : public CBaseDialog {
 public:
  explicit CIIConnectionDlg(CWnd* pParent);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  int m_nPort = -1;  // 0 for COM1 ... 3 for COM4
  int m_nProtocol = -1;
  int m_nFrequency = -1;
  int m_bProtocolChoice = -1;
  int m_bFrequencyChoice = -1;
};
