/*
 * Carries the choice between two base levels in and out of the dialog: DoDataExchange copies
 * m_nBaseLevel to the radio group and back.
 */
#include "PcdBaseLevelDlg.h"

#include "MsgMap.h"
#include "resource.h"

CPcdBaseLevelDlg::CPcdBaseLevelDlg(CWnd* pParent) : CBaseDialog(IDD_PCD_BASE_LEVEL, pParent) {}

void CPcdBaseLevelDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_PCD_LOWEST_VALLEY, m_nBaseLevel);
}

BOOL CPcdBaseLevelDlg::OnHelpInfo(HELPINFO*) { return TRUE; }

BEGIN_MESSAGE_MAP(CPcdBaseLevelDlg, CBaseDialog)
ON_WM_HELPINFO()
END_MESSAGE_MAP()
