// The style of one contour dimension: label position and font, line thickness, length, gap and
// colour, arrow kind, angle and length, the side of the dimension (or the type of an angle), units,
// identifier and significant digits. The dialog edits its own copy of the dimension.
#pragma once

#include <memory>

#include "BaseDialog.h"
#include "ColourControls.h"
#include "ContourQuotation.h"
#include "CustomEdit.h"
#include "ImageControl.h"

class CStyleBarView;

class CQuotationSetupDlg : public CBaseDialog {
  DECLARE_DYNAMIC(CQuotationSetupDlg)

 public:
  explicit CQuotationSetupDlg(CWnd* pParent = nullptr);
  ~CQuotationSetupDlg() override;

  void SetQuotation(const CContourQuotation& quotation) { m_Quotation = quotation; }
  void GetQuotation(CContourQuotation& quotation) const { quotation = m_Quotation; }

  BOOL OnInitDialog() override;
  void OnOK() override;

  // exchange fields
  double m_dLineLength = 20.0;
  double m_dLineGap = 2.0;
  double m_dArrowLength = 0;
  int m_nLabelPosition = 0;
  int m_nArrowKind = 0;
  int m_nSide = -1;  // angles: 0 sharp, 1 opposite, 2 wide; else 0 upper, 1 lower
  int m_bApplyToAll = FALSE;
  int m_bWithUnits = FALSE;
  int m_bDisplayID = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;

 private:
  BOOL HasRequiredControls();
  void FillLists();
  void ExchangeLength(CDataExchange* pDX, CCustomEdit& edit, double& dValue);

  CContourQuotation m_Quotation;
  CColourComboBox m_ColourList;
  CComboBox m_ThicknessList, m_AngleList, m_DigitsList;
  CCustomEdit m_LineLengthEdit, m_LineGapEdit, m_ArrowLengthEdit;
  std::unique_ptr<CStyleBarView> m_pStyleBar;
  CImageControl m_Pictures[6];
};
