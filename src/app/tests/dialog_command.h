// A command sent to a started program's main frame with a studiable current, its dialog answered by
// a script; the bank items it added (the last one through ppLast when there is one).
#pragma once

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "MainFrame.h"

inline INT_PTR SendWithDialog(CApplication& app, CKXObject* current, UINT nID, CDialogScript script,
                              CBankItem** ppLast = nullptr) {
  CKXDocument* doc = app.GetActiveDocument();
  doc->m_pCurrentStudiable = current;
  const INT_PTR before = doc->m_Bank.GetCount();
  CDialogScriptRunner runner;
  runner.Then(std::move(script));
  GetMainFrame()->SendMessage(WM_COMMAND, nID);
  const INT_PTR count = doc->m_Bank.GetCount();
  if (ppLast && count > before) *ppLast = doc->m_Bank.GetItemAt(count - 1);
  return count - before;
}
