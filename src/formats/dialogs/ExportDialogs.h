// The choices of the exports that ask: the data type of an SDF file.
#pragma once

#include "BaseDialog.h"

class CExportSdfFormatDlg : public CBaseDialog {
 public:
  explicit CExportSdfFormatDlg(CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // 0 text, 1 16 bits, 2 signed 16 bits, 3 32 bits, 4 signed 32 bits.
  int m_nChoice = 0;
};

// The layout, number format, units and offsets of an ASCII export, remembered under "SaveAscii".
class CAsciiExportationDlg : public CBaseDialog {
 public:
  explicit CAsciiExportationDlg(CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

  int m_nExportationType = 1;
  int m_nOptions = 1;
  int m_nDecimalPoint = 0;
  int m_nSeparatorIndex = 2;
  int m_nSeparatorCode = 1;
  int m_nXUnit = 0, m_nYUnit = 0, m_nZUnit = 1;  // list positions
  CString m_strXUnit, m_strYUnit, m_strZUnit;
  int m_bZOffset = 0, m_bXYOffset = 0;
  // A profile: no Y unit.
  BOOL m_bProfile = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnOptionsChanged();
};
