#include "ZOffsetEditDlg.h"

#include "resource.h"

IMPLEMENT_DYNCREATE(CZOffsetEditDlg, CBaseDialog)

CZOffsetEditDlg::CZOffsetEditDlg() : CBaseDialog(IDD_Z_OFFSET_EDIT, nullptr) {}

void CZOffsetEditDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_ZO_CURRENT, m_strCurrentOffset);
  // The exchange refuses a text that is no finite number with its own message.
  DDX_Text(pDX, IDC_ZO_NEW, m_dNewOffset);
}
