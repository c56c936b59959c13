/*
 * Lets the user pick one grain parameter by radio button; DDX_Radio carries the choice through
 * m_nIndex as a zero-based position.
 */
#include "GrainStudyDialogs.h"

#include "resource.h"

CGrainParameterSelectionDlg::CGrainParameterSelectionDlg(CWnd* pParent)
    : CBaseDialog(IDD_GRAIN_PARAMETER_SELECTION, pParent) {}

void CGrainParameterSelectionDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_GRAIN_PARAMETER_AREA, m_nIndex);
}
