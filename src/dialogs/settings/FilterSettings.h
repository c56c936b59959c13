// The filter of a filtered-profile study: its type and its cut-off, one of five standard values or
// another one typed within the study's bounds (unchecked when end effects are managed).
#pragma once

#include "BaseDialog.h"
#include "CustomEdit.h"
#include "KXHyperLink.h"

class CFilterSettings : public CBaseDialog {
  DECLARE_DYNAMIC(CFilterSettings)
 public:
  static constexpr int kFilterTypes = 7;
  static constexpr int kStandardCutoffs = 5;
  // The cut-off choice of a typed value.
  static constexpr int kOtherCutoff = 5;

  explicit CFilterSettings(CWnd* pParent = nullptr);

  BOOL m_bTypeEnabled[kFilterTypes] = {TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE};
  BOOL m_bEndEffectsEnabled = TRUE;
  CString m_strUnit;
  double m_dCutoffs[kStandardCutoffs] = {};
  int m_bCutoffEnabled[kStandardCutoffs] = {};
  // Millimetres.
  double m_dMinCutoff = 0, m_dMaxCutoff = 0;
  int m_nCutoffChoice = -1;
  // 0 not filtered, 1 Gaussian, 2 2RC, 3 2RC-PC, 4 double Gaussian, 5 spline, 6 robust Gaussian.
  int m_nFilterType = -1;
  CString m_strUnitLabel;
  double m_dOtherCutoff = 0;
  int m_bEndEffects = FALSE;
  int m_bRangeRespected = TRUE;

  CCustomEdit m_OtherEdit;
  CKXHyperLink m_MoreLink;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnFilterType();
  void OnFilterTypeClicked(UINT) { OnFilterType(); }
  void OnStandardCutoff(UINT nID);
  void OnOtherCutoffRadio();
  LRESULT OnCutoffChange(WPARAM wParam, LPARAM lParam);
  void ReadControls();
  void ShowValues();
  // The typed cut-off checked against the bounds in the unit, with the range prompt.
  BOOL CheckOtherCutoff();
  double UnitFactor() const;
};
