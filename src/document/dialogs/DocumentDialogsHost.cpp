/*
 * Answers the document's requests for user input by running modal dialogs behind the
 * IDocumentDialogs interface. Each call fills a dialog from its arguments, runs it, and writes the
 * answers back once the user has accepted; a cancelled dialog leaves the caller's variables as
 * they were.
 */
#include "DocumentDialogsHost.h"

#include "DocumentDialogs.h"
#include "PrintPageAsDlg.h"
#include "RenamingDlg.h"

namespace {

class CDocumentDialogsHost : public IDocumentDialogs {
 public:
  BOOL AskStudiableName(int nOpenMode, const CString& strDefault, const CString& strOwn, CWnd* pParent,
                        BOOL& bOwnName, CString& strName) override {
    CRenamingDlg dlg(nOpenMode, pParent);
    dlg.SetDefaultName(strDefault);
    dlg.SetName(strOwn);
    if (dlg.DoModal() == IDCANCEL) return FALSE;
    bOwnName = dlg.IsOwnNameChosen();
    strName = dlg.GetName();
    return TRUE;
  }

  BOOL AskPageImages(CKXDocument* pDocument, CView* pView, CWnd* pParent, std::vector<int>& pages,
                     CString& strFileName, int& nFormat) override {
    CPrintPageAsDlg dlg(pDocument, pView, pParent);
    dlg.m_Pages = pages;
    dlg.m_strFileName = strFileName;
    dlg.m_nFormat = nFormat;
    if (dlg.DoModal() != IDOK) return FALSE;
    pages = dlg.m_Pages;
    strFileName = dlg.m_strFileName;
    nFormat = dlg.m_nFormat;
    return TRUE;
  }
};

CDocumentDialogsHost g_host;

}  // namespace

// g_host is a static object, so the pointer handed over stays valid while the program runs.
void InstallDocumentDialogs(BOOL bInstall) { SetDocumentDialogs(bInstall ? &g_host : nullptr); }
