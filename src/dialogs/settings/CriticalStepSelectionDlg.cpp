#include "CriticalStepSelectionDlg.h"

#include "resource.h"

IMPLEMENT_DYNAMIC(CCriticalStepSelectionDlg, CBaseDialog)

CCriticalStepSelectionDlg::CCriticalStepSelectionDlg(CWnd* pParent) : CBaseDialog(IDD_CRITICAL_STEP, pParent) {}

void CCriticalStepSelectionDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CST_STEP, m_dStep);
  // a step of 0 or below would never shorten the profile
  DDV_MinMaxDouble(pDX, m_dStep, kSmallestStep, kLargestStep);
}
