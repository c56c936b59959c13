// The document saved, then opened again with "display the operator dialogs" checked in the open
// dialog: the operators are rebuilt one after another, each opening its dialog on the bank as it was
// before the operator's entry (the entries after it have no studiable yet). The scripts answer the
// dialogs in order.
#pragma once

#include <string>
#include <vector>

#include "Application.h"
#include "BankItem.h"
#include "DialogTestKit.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "resource.h"

namespace reopen_with_dialogs {

inline CString g_path;

inline BOOL AnswerWithDialogs(CFileDialog* pDlg, std::vector<CString>& files, DWORD&) {
  // The box as the user checks it: the dialog reads it when the name is accepted.
  if (auto* box = static_cast<CButton*>(pDlg->GetDlgItem(IDC_CUSTOM_OPTION_1))) box->SetCheck(BST_CHECKED);
  files = {g_path};
  return TRUE;
}

// The bank entries of the document, "name" for a studiable and "-" for an entry without one.
inline std::string Entries(CKXDocument* doc) {
  std::string s;
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* item = doc->m_Bank.GetNext(pos);
    s += (s.empty() ? "" : "|") + (item->m_pStudiable ? std::string(item->m_pStudiable->GetName().ToUtf8()) : "-");
  }
  return s;
}

// Saves the active document under the path and opens it again with the operator dialogs, each answered
// by the next script. Returns the document opened (null when none was).
inline CKXDocument* Reopen(CApplication& app, const std::string& path, std::vector<CDialogScript> scripts) {
  CKXDocument* doc = app.GetActiveDocument();
  g_path = CString::FromUtf8(path);
  if (!doc || !doc->OnSaveDocument(g_path)) return nullptr;
  auto* previous = CFileDialog::s_pfnAnswer;
  CFileDialog::s_pfnAnswer = &AnswerWithDialogs;
  CDialogScriptRunner runner;
  for (CDialogScript& s : scripts) runner.Then(std::move(s));
  app.OnFileNew();
  app.OnFileOpen();
  CFileDialog::s_pfnAnswer = previous;
  CKXDocument* opened = app.GetActiveDocument();
  return opened && opened->GetPathName() == g_path ? opened : nullptr;
}

}  // namespace reopen_with_dialogs
