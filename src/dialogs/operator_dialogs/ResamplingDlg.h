// The resampling dialogs: the spacings of a profile (C2DResamplingDlg) or the sizes or spacings of a
// surface (CResamplingDlg), each axis kept or changed, with the source's data beside what the result
// will be and a warning when it will be very small, very large or of low dynamic range. They show no
// preview; the operator resamples with what they hand back.
#pragma once

#include <vector>

#include "Controls.h"
#include "CustomEdit.h"
#include "ImageControl.h"
#include "KXDialog.h"

class CKXMatrix16;
class CResamplingDialogRecord;
class CResamplingOperator;

// Fills a spacing box from a list of spacings (mm, largest first) in the step unit's family, inches for
// imperial units; selects the last entry whose value x 1.000001 is at least dCurrent, else
// nDefaultIndex (the last entry when the list is shorter). The selected index, -1 for an empty list.
int FillSpacingBox(CComboBox& box, const std::vector<double>& spacings, const CString& strStepUnit, double dCurrent,
                   int nDefaultIndex);
// The spacing of the box's selected entry; FALSE, the value untouched, when nothing is selected.
BOOL SelectedSpacing(const CComboBox& box, const std::vector<double>& spacings, double* pSpacing);
// "n digits (16 bits)" or "(32 bits)" above 65536 levels.
CString DigitsText(double dLevels);

// The part both dialogs share: the source, the lists, the texts of an axis and the warning.
class CResamplingDlgBase : public CKXDialog {
 public:
  CResamplingDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent);

  CKXMatrix16* m_pSource = nullptr;  // not owned
  std::vector<double> m_aXSpacings, m_aYSpacings, m_aZSpacings;
  CPoint m_ptWarningIcon{7, 210};  // dialog units

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();
  // The proposed spacings of an axis (1, 2, 3) from the operator; none without it.
  std::vector<double> ProposedSpacings(int nAxis) const;
  // A value and its unit (micro sign substituted on demand).
  static CString ValueText(double dValue, const CString& strUnit, BOOL bMicro);
  // The current data of an axis: extent in its length unit, step in its step unit, points.
  void ShowCurrentAxis(SHORT nAxis, UINT nLength, UINT nSpacing, UINT nPoints);
  void ShowCurrentZ(UINT nLength, UINT nSpacing, UINT nDynamic);
  // The Z result for a spacing in mm (kept: the source's levels); the number of levels.
  double ShowZResult(BOOL bChanged, double dSpacing, UINT nLength, UINT nSpacing, UINT nDynamic);
  // The warning text and icon: string nString, or hidden for 0.
  void ShowWarning(UINT nString);
  double ZRangeMm() const;
};

class C2DResamplingDlg : public CResamplingDlgBase {
 public:
  C2DResamplingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CResamplingDialogRecord& record);
  void GetRecord(CResamplingDialogRecord& record) const;
  void SetOperatorParameters(CResamplingOperator* pOperator, int bKeepSize, int bKeepResolution, double dXSpacing,
                             double dZSpacing, CKXMatrix16* pSource);

  BOOL OnInitDialog() override;
  void UpdateXResult();
  void UpdateZResult();

  int m_nXAction = 0;
  int m_nZAction = 0;
  double m_dXSpacing = -1.0;
  double m_dZSpacing = -1.0;
  int m_nResultPoints = 0;
  double m_dResultLevels = 0.0;
  CComboBox m_XSpacingBox, m_ZSpacingBox;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnXAction();
  void OnSelchangeXSpacing();
  void OnZAction();
  void OnSelchangeZSpacing();
  // An action radio of X (or Z) clicked; a spacing of X (or Z) picked, which changes that spacing.
  void OnAxisAction(BOOL bZ);
  void OnSpacingPicked(BOOL bZ);
};

class CResamplingDlg : public CResamplingDlgBase {
 public:
  CResamplingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);

  void SetRecord(CResamplingDialogRecord& record);
  void GetRecord(CResamplingDialogRecord& record) const;
  void SetOperatorParameters(CResamplingOperator* pOperator, int bKeepSize, int bMaintainRatio, int nXSize, int nYSize,
                             int bChangeSpacing, int bSameSpacing, int bKeepResolution, double dXSpacing,
                             double dYSpacing, double dZSpacing);

  BOOL OnInitDialog() override;
  void UpdateXYResult();
  void UpdateZResult();
  // Rounded (half away from zero), between 2 and 100000.
  static BOOL IsValidPointCount(double dCount);

  int m_nXYAction = 0;
  int m_nSizeKind = -1;
  int m_nLastSizeKind = 0;
  int m_nSizeChoice = 0;
  double m_dXSize = 256.0, m_dYSize = 256.0;
  double m_dXEdit = 256.0, m_dYEdit = 256.0;
  BOOL m_bXSizeValid = TRUE, m_bYSizeValid = TRUE, m_bRatioValid = TRUE;
  BOOL m_bXDrives = TRUE;
  int m_bMaintainRatio = 1;
  double m_dRatio = 1.0, m_dLastGoodRatio = 1.0;
  int m_bUseSameSpacing = 0;
  double m_dXSpacing = -1.0, m_dYSpacing = -1.0, m_dZSpacing = -1.0;
  int m_nZAction = 0;
  std::vector<double> m_aCommonSpacings;
  int m_nResultX = 0, m_nResultY = 0;
  double m_dResultLevels = 0.0;
  CImageControl m_Chain;
  CComboBox m_ZBox, m_XYBox, m_YBox, m_SizeBox;
  CCustomEdit m_XEdit, m_YEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnXYAction();
  void OnSizeKind();
  void OnSelchangeStandardSize();
  void OnSelchangeXYSpacing();
  void OnSelchangeYSpacing();
  void OnUseSameSpacing();
  void OnMaintainRatio();
  void OnZAction();
  void OnSelchangeZSpacing();
  LRESULT OnEditChanged(WPARAM wParam, LPARAM lParam);
  void OnXSizeEdited();
  void OnYSizeEdited();
  // The handler of the driving edit (X, or Y): its count checked, the other derived with the ratio.
  void OnSizeEdited(BOOL bX);
  void RestoreLastGoodSizes();
  // The size edits: read without bounds (FALSE when not a number), read in 0..100000 (a box when
  // refused), written as whole numbers.
  BOOL ReadEdit(CCustomEdit& edit, double* pValue);
  BOOL ReadEditInRange(CCustomEdit& edit, double* pValue);
  void WriteEdit(CCustomEdit& edit, double dValue);
  // The X (or common) and Y spacing boxes filled from the lists the same-spacing choice names.
  void FillXYSpacingBoxes();
  BOOL UsesCommonList() const { return m_bUseSameSpacing && !m_aCommonSpacings.empty(); }
  BOOL SpacingsOffered() const { return !m_aXSpacings.empty() && !m_aYSpacings.empty(); }
};
