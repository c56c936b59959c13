// Mini-macros: one applied to the document from the Mini-macro menu, the document saved as one, and
// the management of the stored ones; and a command file the user picks, run on the document.
#include "CmdUI.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "ProfileAccess.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "MiniMacros.h"
#include "PageViewDialogs.h"
#include "PageViewHost.h"
#include "Reserve.h"
#include "Win32Errors.h"
#include "resource.h"

void CKXView::OnMiniMacro(UINT nID) {
  CKXDocument* doc = GetDocument();
  IPageViewHost* host = GetPageViewHost();
  if (!doc || !host || !doc->m_pCurrentStudiable) return;
  CStringArray paths;
  ListMiniMacros(GetStudyKind(doc->m_pCurrentStudiable), paths);
  const INT_PTR index = static_cast<INT_PTR>(nID) - ID_MINI_MACRO_FIRST;
  if (index < 0 || index >= paths.GetSize()) return;
  // Said before anything changes, so the document stays as it is.
  if (!IsReadableMiniMacro(paths[index])) {
    CString text;
    text.Format(LoadStringById(IDS_MINI_MACRO_UNREADABLE).GetString(), paths[index].GetString());
    ShowMaskableMessageBox(text, MB_OK | MB_ICONEXCLAMATION, TRUE);
    return;
  }
  doc->SetModifiedFlag(FALSE);
  // The document keeps its own path and title: the mini-macro's file is only read.
  const CString path = doc->GetPathName(), title = doc->GetTitle();
  const int mode = doc->m_nOpenMode;
  doc->m_nOpenMode = OPEN_MERGE;
  // Set by the merge; a file that could not be read leaves no position of an earlier mini-macro.
  doc->m_nMiniMacroScrollPosition = -1;
  host->OpenDocumentFile(paths[index]);
  doc->m_nOpenMode = mode;
  doc->ChangeFileNameForMacro(path);
  if (path.IsEmpty()) doc->SetTitle(title);
  if (doc->m_nMiniMacroScrollPosition != -1) SmoothScrollTo(0, doc->m_nMiniMacroScrollPosition);
  doc->SetModifiedFlag(TRUE);
}

BOOL CKXView::RunMiniMacroByShortcut(UINT nVirtKey, BOOL bCtrl, BOOL bShift) {
  CKXDocument* doc = GetDocument();
  if (!doc || !doc->m_pCurrentStudiable || (m_pActiveReserve && m_pActiveReserve->HasTextEditor())) return FALSE;
  const DWORD shortcut = MakeMiniMacroShortcut(static_cast<WCHAR>(nVirtKey), bCtrl, bShift);
  const int index = FindMiniMacroByShortcut(GetStudyKind(doc->m_pCurrentStudiable), shortcut);
  if (index < 0) return FALSE;
  OnMiniMacro(ID_MINI_MACRO_FIRST + static_cast<UINT>(index));
  return TRUE;
}

void CKXView::OnSaveAsMiniMacro() {
  CKXDocument* doc = GetDocument();
  if (!doc || !CheckMiniMacroDocument(doc)) return;
  IPageViewDialogs* dialogs = GetPageViewDialogs();
  const CBankItem* first = doc->m_Bank.GetItemAt(0);
  const int kind = first && first->m_pStudiable ? GetStudyKind(first->m_pStudiable) : 0;
  CString strName;
  DWORD shortcut = 0;
  if (!dialogs || !dialogs->AskMiniMacroName(this, kind, strName, shortcut)) return;
  const CString folder = GetMiniMacroTypeFolderName(kind);
  // The dialog takes one file-name component only; checked again where the path is made.
  if (folder.IsEmpty() || !IsValidMiniMacroName(strName)) return;
  const CString path = folder + strName + u".qrl";
  if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
    if (ShowMaskableMessageBoxById(IDS_MINI_MACRO_REPLACE, MB_ICONQUESTION | MB_YESNO, TRUE) != IDYES) return;
  } else {
    // The menu holds as many as it has commands: the limit is said here, when one more would be made.
    CStringArray listed;
    ListMiniMacros(kind, listed);
    const int limit = ID_MINI_MACRO_LAST - ID_MINI_MACRO_FIRST + 1;
    if (listed.GetSize() >= limit) {
      CString text;
      text.Format(u"You can only create %d mini-macro", limit);
      ShowMaskableMessageBox(text, MB_OK, TRUE);
      return;
    }
  }
  const BOOL modified = doc->IsModified();
  if (!doc->OnSaveDocument(path)) {
    ShowMaskableMessageBox(FormatSystemErrorMessage(GetLastError()), MB_OK, TRUE);
    return;
  }
  SetMiniMacroShortcut(path, shortcut);
  // Saving a copy leaves the document as modified as it was.
  doc->SetModifiedFlag(modified);
}

void CKXView::OnManageMiniMacros() {
  const CKXDocument* doc = GetDocument();
  if (IPageViewDialogs* dialogs = GetPageViewDialogs())
    dialogs->ManageMiniMacros(this, doc && doc->m_pCurrentStudiable ? GetStudyKind(doc->m_pCurrentStudiable) : 0);
}

void CKXView::OnExecuteCommandFile() {
  CKXDocument* doc = GetDocument();
  IPageViewHost* host = GetPageViewHost();
  if (!doc || !host) return;
  const CString start = ShellGetProfileString(u"Debug", u"LastOpenedLogFileByDialog", u"quorlands.log");
  CFileDialog dlg(TRUE, u"log", start, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  u"Log file (*.log)|*.log|All files (*.*)|*.*||", this);
  if (dlg.DoModal() != IDOK) return;
  const CString path = dlg.GetPathName();
  ShellWriteProfileString(u"Debug", u"LastOpenedLogFileByDialog", path);
  // Only the file picked here runs.
  host->RunCommandFile(doc, path);
}
