// "RGB conversion": how a colour picture becomes a studiable, the luminance (with its standard) or
// one colour layer. Both choices are kept in the profile for the next import.
#pragma once

#include "BaseDialog.h"

class CRvbImportDlg : public CBaseDialog {
 public:
  explicit CRvbImportDlg(CWnd* pParent = nullptr);

  int m_nMethod = -1;    // 0 luminance, 1 red, 2 green, 3 blue
  int m_nStandard = -1;  // 0 NTSC, 1 PAL, 2 component

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnMethod();

 private:
  void EnableComponent();
};
