// "Setting the substrate data": a substrate picked from the predefined ones, the unit its elasticity
// constant is shown in, and (unless hidden) the substrate and film thicknesses.
#pragma once

#include <vector>

#include "BaseDialog.h"
#include "StressData.h"

class CElasticityConstantsDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CElasticityConstantsDlg)
 public:
  explicit CElasticityConstantsDlg(CWnd* pParent = nullptr);

  // The factor that turns dynes/cm2 into the unit of the index (0 dynes/cm2, 1 Pa, 2 GPa).
  static double UnitFactor(int nUnit);
  // The constant (dynes/cm2) in the unit of the index, as the dialog shows it.
  static CString FormatConstant(double dConstant, int nUnit);

  const std::vector<CStressData>* m_pSubstrates = nullptr;  // not owned
  CStressData m_Current;
  double m_dUnitFactor = 1.0;
  int m_nUnit = 0;
  int m_bHideThicknesses = 0;
  double m_dSubstrateThickness = 0;
  double m_dFilmThickness = 0;
  CString m_strSubstrateUnit, m_strFilmUnit;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSelectionChange();
  void OnUnit();
  void ShowConstant();
};
