/*
 * Lets the user edit the five tolerances: the caller fills the members before DoModal,
 * DoDataExchange shows them and, on OK, writes them back together, while a non-zero m_nSearch
 * changes the caption of the OK button.
 */
#include "ContourTolerancesDlg.h"

#include <utility>

#include "EditNumber.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CContourTolerancesDlg, CBaseDialog)

CContourTolerancesDlg::CContourTolerancesDlg(CWnd* pParent) : CBaseDialog(IDD_CONTOUR_TOLERANCES, pParent) {}

BOOL CContourTolerancesDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  CString proceed;
  // Without the string resource the button keeps the caption of the dialog template.
  if (m_nSearch && proceed.LoadString(IDS_PROCEED_SEARCH)) SetDlgItemText(IDOK, proceed);
  return TRUE;
}

void CContourTolerancesDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  const std::pair<int, double*> fields[] = {{IDC_CTOL_SHORTEST_SEGMENT, &m_dShortestSegment},
                                            {IDC_CTOL_LONGEST_SEGMENT, &m_dLongestSegment},
                                            {IDC_CTOL_SHORTEST_RADIUS, &m_dShortestRadius},
                                            {IDC_CTOL_LONGEST_RADIUS, &m_dLongestRadius},
                                            {IDC_CTOL_TOLERANCE, &m_dTolerance}};
  // All five are read before any is kept, so a refused one leaves the others as they were.
  double read[5];
  for (int i = 0; i < 5; ++i) {
    TEditNumber number{*fields[i].second, 1, CString()};
    DDX_EditNumber(pDX, fields[i].first, number);
    read[i] = number.value;
  }
  // When the controls are being filled the members stay untouched; they change only when the
  // dialog is read back.
  if (pDX->m_bSaveAndValidate)
    for (int i = 0; i < 5; ++i) *fields[i].second = read[i];
}
