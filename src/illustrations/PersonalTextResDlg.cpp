/*
 * Edits a name and a company: the caller fills both strings before DoModal, DoDataExchange carries
 * them to and from the controls, and the caller reads them after IDOK.
 */
#include "PersonalTextResDlg.h"

#include "resource.h"

IMPLEMENT_DYNAMIC(CPersonalTextResDlg, CBaseDialog)

CPersonalTextResDlg::CPersonalTextResDlg(CWnd* pParent) : CBaseDialog(IDD_PERSONAL_TEXT, pParent) {}

void CPersonalTextResDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PERSONAL_NAME, m_strName);
  DDX_Text(pDX, IDC_PERSONAL_COMPANY, m_strCompany);
}

BOOL CPersonalTextResDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_Picture.CreateOverControl(this, IDC_PERSONAL_PICTURE, IDC_PERSONAL_PICTURE_PLACE, IDB_PERSONAL_TEXT, TRUE);
  return TRUE;
}
