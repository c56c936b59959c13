/*
 * Keeps one table from dialog name to runner; registration fills it, and RunOperatorDialog looks a
 * record's name up and runs what it finds.
 */
#include "OperatorDialogRunners.h"

#include <map>
#include <string>

#include "KXDocument.h"
#include "Operator.h"
#include "WinApp.h"
#include "Wnd.h"

namespace {

std::map<std::u16string, OperatorDialogRunner>& Runners() {
  // Built on the first call, so a registration made during static initialisation already finds the
  // table.
  static std::map<std::u16string, OperatorDialogRunner> table;
  return table;
}

// The explicit length keeps the whole string, even past an embedded null.
std::u16string Key(const CString& s) { return std::u16string(s.GetString(), static_cast<size_t>(s.GetLength())); }

}  // namespace

void RegisterOperatorDialogRunner(const CString& strDialog, OperatorDialogRunner runner) {
  if (runner)
    Runners()[Key(strDialog)] = std::move(runner);
  else
    Runners().erase(Key(strDialog));
}

BOOL IsOperatorDialogRegistered(const CString& strDialog) { return Runners().count(Key(strDialog)) ? TRUE : FALSE; }

int OperatorDialogMacroMode(const COperatorDialogRecord& record) {
  const CKXDocument* doc = record.m_pOperator ? record.m_pOperator->m_pDocument : nullptr;
  return doc ? doc->m_nOpenMode : 0;
}

BOOL RunOperatorDialog(COperatorDialogRecord& record, INT_PTR* pnResult) {
  auto it = Runners().find(Key(record.m_strDialog));
  if (it == Runners().end()) return FALSE;
  // A copy: a runner may register or remove runners while its dialog is up.
  const OperatorDialogRunner runner = it->second;
  CWinApp* app = AfxGetApp();
  CWnd* pMain = app ? app->m_pMainWnd : nullptr;
  // Without a main window that still has a handle the dialog gets no parent.
  const INT_PTR nResult = runner(record, OperatorDialogMacroMode(record), pMain && pMain->m_hWnd ? pMain : nullptr);
  // The frame is the active window again, whatever ended the dialog.
  if (pMain && pMain->m_hWnd && pMain->IsWindowVisible()) pMain->SetActiveWindow();
  // The return value tells only that a runner existed; a cancel also returns TRUE.
  if (pnResult) *pnResult = nResult;
  return TRUE;
}
