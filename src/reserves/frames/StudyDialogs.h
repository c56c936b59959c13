// The study commands' "Vertical scale settings" dialog.
#pragma once

#include "Dialog.h"
#include "ZAxisDisplayPrefs.h"

class CKXObject;

class CZAxisDisplayPrefsDlg : public CDialog {
 public:
  explicit CZAxisDisplayPrefsDlg(CWnd* pParent);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  CZAxisDisplayPrefs m_Prefs;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnRangeMode();
  int m_nType = 0;
  int m_nRange = 0;
  double m_dMin = 0, m_dMax = 0;
};
