// "Surface Texture Parameters": the filter cut-off of a filtered profile and the roughness parameters
// it computes, with the settings of those that take any. The caller's list is replaced on OK only.
#pragma once

#include "BaseDialog.h"
#include "CommonControls.h"
#include "Controls.h"
#include "ParameterCatalogue.h"

class CKXMatrix16;
class CParamList;

class CSimpleParametersDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CSimpleParametersDlg)
 public:
  explicit CSimpleParametersDlg(CWnd* pParent = nullptr);
  ~CSimpleParametersDlg() override;

  void SetProfile(CKXMatrix16* pProfile) { m_pProfile = pProfile; }
  void SetParameterList(CParamList* pList) { m_pList = pList; }

  // In the profile's X length unit (the caller converts from and back to millimetres).
  double m_dCutoff = 0.0;
  double m_dValue1 = 0.0, m_dValue2 = 0.0;

  // Cut-offs offered for the profile, increasing, in millimetres (what the combo's items hold).
  static std::vector<double> CutoffSeries(const CKXMatrix16* pProfile);

  CTreeCtrl m_Tree;
  CListBox m_Selected;
  CComboBox m_Cutoffs;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnDestroy();
  void OnSelect();
  void OnRemove();
  void OnTreeDoubleClick(NMHDR* pNMHDR, LRESULT* pResult);
  void OnSelectionChange();
  void OnValueChange(UINT nID);
  void OnCutoffChange();

  void AddEntry(const TParamEntry& entry);
  void UpdateConfiguration();
  void ReadValues();
  void ShowValues();
  void FreeSelected();
  CString XUnit() const;

  CKXMatrix16* m_pProfile = nullptr;  // not owned
  CParamList* m_pList = nullptr;      // not owned
};
