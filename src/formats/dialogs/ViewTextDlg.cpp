/*
 * Binds the text box of the viewer to m_strText through the dialog data exchange.
 */
#include "ViewTextDlg.h"

#include "resource.h"

CViewTextDlg::CViewTextDlg(CWnd* pParent) : CBaseDialog(IDD_VIEW_TEXT, pParent) {}

void CViewTextDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_VT_TEXT, m_strText);
}
