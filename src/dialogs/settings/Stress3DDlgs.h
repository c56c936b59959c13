// The dialogs of the wafer-stress features: the stress study's settings (with the predefined
// substrates), what the deflection map shows, and the two scans and thicknesses with which the main
// frame's 3-D stress button starts, remembered in "Settings\Z42\StressButton".
#pragma once

#include "BaseDialog.h"

class C3DStressStudyDlg : public CBaseDialog {
  DECLARE_DYNAMIC(C3DStressStudyDlg)
 public:
  explicit C3DStressStudyDlg(CWnd* pParent = nullptr);

  int m_nStressUnit = 0;  // 0 MPa, 1 dynes/cm²
  double m_dWaferThickness = 0;
  double m_dFilmThickness = 0;
  CString m_strThicknessUnit;
  double m_dElasticConstant = 0;  // dynes/cm2

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnPredefinedConstants();
};

class C3DStressMapDlg : public CDialog {
  DECLARE_DYNAMIC(C3DStressMapDlg)
 public:
  // The caller's display choice (0 deflection, 1 radius), written on OK.
  C3DStressMapDlg(int* pnDisplay, CWnd* pParent = nullptr);

  int* m_pnDisplay;
  int m_nDisplay = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
};

constexpr const WCHAR* STRESS_BUTTON_SECTION = u"Settings\\Z42\\StressButton";

class C3DStressBtnDlg : public CDialog {
  DECLARE_DYNAMIC(C3DStressBtnDlg)
 public:
  explicit C3DStressBtnDlg(CWnd* pParent = nullptr);

  CString m_strPreFile, m_strPostFile;
  double m_dWaferThickness = 1000;  // µm
  double m_dFilmThickness = 200;    // µm

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnChangePre();
  void OnChangePost();
  // The file dialog over the name; a cancelled one leaves it.
  void ChooseFile(CString& strName, const WCHAR* pszDefExt);
};
