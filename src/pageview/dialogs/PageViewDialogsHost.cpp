/*
 * Connects the page view to its modal dialogs through the IPageViewDialogs interface, so the view
 * can ask for them without knowing their classes. Each method builds a dialog on the stack, sets
 * its inputs, runs it and, where there is a result, copies it out after IDOK.
 * InstallPageViewDialogs registers the one shared object or takes it away with a null pointer.
 */
#include "PageViewDialogsHost.h"

#include "MiniMacroDialogs.h"
#include "PageViewDialogs.h"
#include "PasswordDlg.h"
#include "SegmentationDlg.h"
#include "WaitAddonFnAnswerDlg.h"

namespace {

class CPageViewDialogsHost : public IPageViewDialogs {
 public:
  BOOL AskPassword(CWnd* pParent, TPasswordQuestion& question) override {
    CPasswordDlg dlg(pParent, question.nPurpose);
    dlg.m_strPrompt = question.strPrompt;
    dlg.m_bShowChangeButton = question.bShowChangeButton;
    dlg.m_bNewPasswordOnly = question.bNewPasswordOnly;
    // On any other answer the question keeps its former texts. After IDOK they are copied here
    // because the dialog's destructor empties its members.
    if (dlg.DoModal() != IDOK) return FALSE;
    question.strPassword = dlg.m_strPassword;
    question.strNewPassword = dlg.m_strNewPassword;
    question.bNewPasswordEntered = dlg.m_bNewPasswordEntered;
    return TRUE;
  }

  BOOL AskMiniMacroName(CWnd* pParent, int nKind, CString& strName, DWORD& dwShortcut) override {
    CSaveAsMiniMacroDlg dlg(pParent, nKind);
    if (dlg.DoModal() != IDOK) return FALSE;
    strName = dlg.m_strName;
    dwShortcut = dlg.m_dwShortcut;
    return TRUE;
  }

  void ManageMiniMacros(CWnd* pParent, int nKind) override {
    CMiniMacroManagementDlg dlg(pParent, nKind);
    dlg.DoModal();
  }

  void RunSegmentation(CWnd* pParent, const CKXMatrix16* pSurface, CKXPaletteArray* pPalettes) override {
    CSegmentationDlg dlg(pParent);
    // The surface must be set before DoModal, since the dialog computes its first result while it
    // initialises and closes itself without one.
    dlg.SetSurface(pSurface);
    dlg.SetPalettes(pPalettes);
    dlg.DoModal();
  }

  BOOL WaitAddonAnswer(CWnd* pParent, CKXDocument* pDocument) override {
    CWaitAddonFnAnswerDlg wait(pParent, pDocument);
    return wait.DoModal() == IDOK;
  }
};

CPageViewDialogsHost g_host;

}  // namespace

void InstallPageViewDialogs(BOOL bInstall) { SetPageViewDialogs(bInstall ? &g_host : nullptr); }
