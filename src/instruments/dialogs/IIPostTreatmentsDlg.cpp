/*
 * Moves the user's choices between the controls and the public members by data exchange, so a
 * caller sets the members before opening the dialog and reads them afterwards. Browsing for a
 * template fills in its path and selects the radio button that goes with it.
 */
#include "IIPostTreatmentsDlg.h"

#include "DocManager.h"
#include "DocView.h"
#include "WinApp.h"
#include "FileDialog.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CIIPostTreatmentsDlg, CBaseDialog)
ON_BN_CLICKED(IDC_POST_BROWSE, &CIIPostTreatmentsDlg::OnBrowseTemplate)
END_MESSAGE_MAP()

CIIPostTreatmentsDlg::CIIPostTreatmentsDlg(CWnd* pParent) : CBaseDialog(IDD_POST_TREATMENTS, pParent) {}

BOOL CIIPostTreatmentsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (CWnd* level = GetDlgItem(IDC_POST_LEVEL)) level->EnableWindow(m_bLevelAllowed);
  return TRUE;
}

void CIIPostTreatmentsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_POST_DISPLAY, m_bDisplay);
  DDX_Check(pDX, IDC_POST_LEVEL, m_bLevel);
  DDX_Text(pDX, IDC_POST_TEMPLATE, m_strTemplate);
  DDX_Radio(pDX, IDC_POST_LOAD, m_nAction);
}

void CIIPostTreatmentsDlg::OnBrowseTemplate() {
  CString filter;
  CWinApp* app = AfxGetApp();
  // The first registered template gives the first filter: a name "Study" with the extension ".abc"
  // becomes "Study|*.abc|".
  if (app && app->m_pDocManager && !app->m_pDocManager->Templates().empty()) {
    CString name, ext;
    app->m_pDocManager->Templates().front()->GetDocString(name, CDocTemplate::filterName);
    app->m_pDocManager->Templates().front()->GetDocString(ext, CDocTemplate::filterExt);
    filter = name + u"|*" + ext + u"|";
  }
  filter += LoadStringById(IDS_ALL_FORMATS_FILTER);
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
  if (dlg.DoModal() != IDOK) return;
  // Reads the controls first, as UpdateData(FALSE) below rewrites them all from the members and
  // would undo unsaved ticks.
  UpdateData(TRUE);
  m_strTemplate = dlg.GetPathName();
  m_nAction = 1;
  UpdateData(FALSE);
}
