// Which of a frame's results are shown and in which text style: a check list of the displayed values
// with the text-style bar under it. The dialog works on copies; the caller takes them back after OK.
// The distance and step-height frames add a number of measurements (and levelling) above the list,
// the summits-height frame a nominal step width and spacing.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "Controls.h"
#include "CustomEdit.h"
#include "DisplayedValues.h"

class CKXMatrix16;
class CStyleBarView;

class CSelectParamStyleDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CSelectParamStyleDlg)
 public:
  // The bar's notify id.
  static constexpr int kStyleBarNotify = 1;

  CSelectParamStyleDlg(const TDisplayedValueDescriptorArray& values, CWnd* pParent = nullptr);
  CSelectParamStyleDlg(UINT nIDTemplate, const TDisplayedValueDescriptorArray& values, CWnd* pParent = nullptr);
  ~CSelectParamStyleDlg() override;

  // Replaces the caller's descriptors by copies of the edited ones, in order.
  void GetDescriptors(TDisplayedValueDescriptorArray& values) const;

  TDisplayedValueDescriptorArray m_Values;
  int m_nCurrent = 0;
  CCheckListBox m_List;
  std::unique_ptr<CStyleBarView> m_pStyleBar;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnSelectionChange();
  void OnCheckChange();
  LRESULT OnStyleChanged(WPARAM wParam, LPARAM lParam);
  void OnHelpButton();
};

// IDD_DISTANCE_PARAMETERS: the number of couples of bars (distance frame, at most five) or of steps averaged
// (step-height frame, with the levelling check box).
class C2DDistanceParametersDlg : public CSelectParamStyleDlg {
  DECLARE_DYNAMIC(C2DDistanceParametersDlg)
 public:
  C2DDistanceParametersDlg(CWnd* pParent, const TDisplayedValueDescriptorArray& values, int nDistanceMode);

  int m_nChoice = 0;
  int m_bLevel = 0;
  int m_nDistanceMode;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
};

// IDD_SPIRAL_PARAM_STYLE: the summits-height frame's nominal step width and spacing, each at most a
// quarter of the profile's length, and the upper-envelope levelling.
class CSpiralStepHeightParamStyleDlg : public CSelectParamStyleDlg {
  DECLARE_DYNAMIC(CSpiralStepHeightParamStyleDlg)
 public:
  CSpiralStepHeightParamStyleDlg(const TDisplayedValueDescriptorArray& values, CWnd* pParent = nullptr);

  const CKXMatrix16* m_pProfile = nullptr;
  double m_dStepWidth = 0;
  double m_dStepSpacing = 0;
  CString m_strUnit;
  int m_bLevel = 0;
  CCustomEdit m_WidthEdit, m_SpacingEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  // The edit's value checked against 0 .. a quarter of the profile's length; a refused text gives
  // the previous value back.
  BOOL CheckValue(UINT nID);
};
