// The template commands that take their substitutes from files: one set picked file by file, or one
// set per row of files chosen in folders. The template is this document's own file; each replay
// reloads it into this document with the substitutes in place of its sources.
#include "Array.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DocWindows.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "SplitPath.h"
#include "resource.h"

namespace {

// The substitutes become the document's source list (name, cloned studiable, id); their root names,
// each followed by "- ", are returned joined. The template dialogs give sources only: studiables read
// from files, or copies of the template's own sources.
CString TakeSubstitutes(CKXDocument& doc, const CBankItemList& substitutes) {
  CString joined;
  for (POSITION pos = substitutes.GetHeadPosition(); pos;) {
    const CBankItem* item = substitutes.GetNext(pos);
    if (!item->m_pStudiable) continue;
    auto* copy = new CBankItem;
    copy->m_strName = item->m_strName;
    copy->m_pStudiable = item->m_pStudiable->Clone();
    copy->m_nKind = copy->m_pStudiable->GetStudiableType();
    copy->m_nId = item->m_nId;
    doc.m_SourceStudiables.AddTail(copy);
    joined += item->m_pStudiable->GetRootName() + u"- ";
  }
  return joined;
}

void DeleteItems(CBankItemList& list) {
  while (!list.IsEmpty()) delete list.RemoveHead();
}

BOOL TemplateCommandEnabled(const CKXDocument& doc, UINT nID) {
  return DocWindows().IsCommandAllowed(nID) && !doc.m_bMasterPageMode && !doc.m_Bank.IsEmpty();
}

}  // namespace

void CKXDocument::OnUpdateSubstituteStudiables(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TemplateCommandEnabled(*this, ID_SUBSTITUTE_STUDIABLES));
}

void CKXDocument::OnUpdateApplyTemplateOnDirectory(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TemplateCommandEnabled(*this, ID_APPLY_TEMPLATE_ON_DIRECTORY));
}

void CKXDocument::OnSubstituteStudiables() {
  IDocumentWindows& w = DocWindows();
  const CString previousPath = GetPathName();
  const CString previousFolder = ShellGetProfileString(kOpenDialogSection, u"PreviousDocumentPath", u"");
  if (previousPath.IsEmpty()) {
    const CString folder = previousFolder.IsEmpty() ? CString() : GetExistingPathForDialog(previousFolder, 2);
    if (!folder.IsEmpty()) SetPathName(folder + GetTitle(), FALSE);
  }
  if (!SaveModified()) {
    if (GetPathName() != previousPath) m_strPathName = previousPath;
    return;
  }
  m_timeModified = CTime::GetCurrentTime();
  const CString templatePath = GetPathName();
  ShellWriteProfileString(kOpenDialogSection, u"PreviousDocumentPath", GetExistingPathForDialog(templatePath, 3));
  const CSplitPath split(templatePath);
  ClearSourceStudiableList();

  CBankItemList substitutes;
  BOOL bWithOperator = FALSE, bExport = FALSE;
  if (w.ChooseTemplateSubstitutes(this, substitutes, &bWithOperator, &bExport) != IDOK) {
    DeleteItems(substitutes);
    return;
  }
  m_nOpenMode = bWithOperator ? OPEN_TEMPLATE : OPEN_PLAIN;
  CString joined;
  if (!substitutes.IsEmpty()) {
    joined = TakeSubstitutes(*this, substitutes);
    m_nOpenMode = OPEN_TEMPLATE;
  }
  DeleteItems(substitutes);
  // The replay starts from an empty document, so nothing of this one is asked about.
  const int mode = m_nOpenMode;
  OnFileNewWithDefaultMasterPage();
  SetModifiedFlag(FALSE);
  m_nOpenMode = mode;
  if (w.OpenDocumentFile(templatePath)) {
    ShellWriteProfileString(kOpenDialogSection, u"PreviousDocumentPathOpen", GetExistingPathForDialog(templatePath, 3));
    ChangeFileNameForMacro(split.m_strDrive + split.m_strDir + split.m_strName + u" --" + joined);
    FitTextFramesToTheirTexts();
    SetModifiedFlag(TRUE);
    if (bExport) w.ExportDocumentResults(this, split.m_strDrive + split.m_strDir + split.m_strName + u".csv", TRUE);
  }
  ClearSourceStudiableList();
  m_nOpenMode = OPEN_PLAIN;
  w.ShowSequenceToolBar(FALSE);
}

void CKXDocument::OnApplyTemplateOnDirectory() {
  IDocumentWindows& w = DocWindows();
  CString templatePath = GetPathName();
  if (templatePath.IsEmpty() || IsModified()) {
    // A yes-or-no question: No keeps the file as last saved as the template; a document never saved
    // has no file to apply, and stops there.
    const int answer = ShowMaskableMessageBoxById(IDS_SAVE_CURRENT_DOCUMENT, MB_ICONQUESTION | MB_YESNOCANCEL, TRUE);
    const bool bAsSaved = answer == IDNO && !templatePath.IsEmpty();
    if (!bAsSaved) {
      if (answer != IDYES) return;
      if (!DoSave(templatePath.IsEmpty() ? nullptr : templatePath.GetString(), TRUE)) return;
      templatePath = GetPathName();
      if (templatePath.IsEmpty()) return;
    }
  }
  const CSplitPath split(templatePath);
  ClearSourceStudiableList();

  CPtrArray lists;
  BOOL bExport = FALSE;
  const INT_PTR answer = w.ChooseTemplateSubstituteLists(this, lists, &bExport);
  auto listAt = [&lists](INT_PTR j) { return static_cast<CBankItemList*>(lists[j]); };
  int runs = 0;
  if (answer == IDOK) {
    m_nOpenMode = OPEN_PLAIN;
    runs = lists.GetSize() > 0 ? static_cast<int>(listAt(0)->GetCount()) : 0;
    CBankItemList working;
    for (int i = 0; i < runs; ++i) {
      for (INT_PTR j = 0; j < lists.GetSize(); ++j) {
        CBankItemList* list = listAt(j);
        if (list->IsEmpty() || i >= list->GetCount()) continue;
        auto* copy = new CBankItem;
        copy->CopyConstruct(*list->GetAt(list->FindIndex(i)));
        working.AddTail(copy);
      }
      const CString joined = TakeSubstitutes(*this, working);
      OnFileNewWithDefaultMasterPage();
      SetModifiedFlag(FALSE);
      m_nOpenMode = OPEN_TEMPLATE;
      m_bRebuildFailed = FALSE;
      const BOOL loaded = w.OpenDocumentFile(templatePath) && !m_bRebuildFailed;
      if (loaded) {
        ShellWriteProfileString(kOpenDialogSection, u"PreviousTemplatePathOpen",
                                GetExistingPathForDialog(templatePath, 3));
        const CString result = split.m_strDrive + split.m_strDir + split.m_strName + u" --" + joined + split.m_strExt;
        if (DoSave(result, TRUE)) SetPathName(result, TRUE);
        if (bExport) w.ExportDocumentResults(this, split.m_strDrive + split.m_strDir + split.m_strName + u".csv", FALSE);
      }
      DeleteItems(working);
      ClearSourceStudiableList();
      m_nOpenMode = OPEN_PLAIN;
      if (!loaded) {
        runs = i;
        break;
      }
    }
  }
  for (INT_PTR j = 0; j < lists.GetSize(); ++j) delete listAt(j);
  if (answer != IDOK) return;
  CString text;
  text.Format(LoadStringById(IDS_TEMPLATE_FILES_GENERATED).GetString(), runs,
              (split.m_strDrive + split.m_strDir).GetString());
  w.ShowTimedInfo(LoadStringById(IDS_TEMPLATE_INFO_TITLE), text, 3000);
  w.ShowSequenceToolBar(FALSE);
}
