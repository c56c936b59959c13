// The axes edition dialog: the original values of a profile's or surface's axes, the values the
// operator will apply, and the edition of one axis at a time (name, unit, length or spacing, offset).
// Length and spacing are tied by the axis's intervals: the one fixed gives the other.
#pragma once

#include <vector>

#include "AxisEditionOperator.h"
#include "CustomEdit.h"
#include "KXDialog.h"
#include "KXHyperLink.h"

// A family of units offered together.
struct CUnitFamily {
  CString m_strName;
  std::vector<CString> m_units;
};

class CAxisEditionDlg : public CKXDialog {
 public:
  CAxisEditionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~CAxisEditionDlg() override;

  void SetRecord(CAxisEditionDialogRecord& record);
  void GetRecord(CAxisEditionDialogRecord& record) const;

  BOOL OnInitDialog() override;

  // The families of the program's unit system, then none for "Custom".
  static std::vector<CUnitFamily> BuildUnitFamilyTable(BOOL bMetric);

  const CKXObject* m_pStudiable = nullptr;  // not owned
  TAxisEdition m_Axes[3];                   // X, Y, Z
  int m_nAxis = 0;                          // 0 X, 1 Y, 2 Z
  std::vector<CUnitFamily> m_Families;
  CCustomEdit m_LengthEdit, m_SpacingEdit, m_OffsetEdit, m_NameEdit;
  CKXHyperLink m_Link;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnAxisSelected();
  void OnUnitFamilySelected();
  void OnUnitSelected();
  void OnCustomUnitChange();
  LRESULT OnEditValidated(WPARAM wParam, LPARAM lParam);
  void OnFixedCheck(UINT nID);
  void OnReset();
  void OnPaint();
  void FillUnitList();
  void UpdateModifiedValues();

  BOOL IsSurface() const;
  SHORT AxisOf(int nIndex) const;
  // The axis's intervals: nx - 1, ny - 1, or the Z range in samples.
  double Intervals(int nIndex) const;
  double OriginalLength(int nIndex) const;
  double OriginalSpacing(int nIndex) const;
  void ShowUnitLabels(const CString& strUnit);
  void ShowNumber(CCustomEdit& edit, double dValue);
  // Reads a length or spacing above 0; FALSE (with the prompt) otherwise.
  BOOL ReadPositive(CCustomEdit& edit, double& dValue);
  BOOL m_bUpdating = FALSE;
};
