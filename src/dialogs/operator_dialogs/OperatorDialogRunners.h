// The operator dialogs the program can show, by dialog class name. An operator fills the record of its
// dialog and asks the operator host to run it; the host looks the name up here. A runner builds the
// dialog with (macro mode, operator, main frame), hands it the record, runs it and copies the record
// back on IDOK; any other code is a cancel. Names not registered keep the host's stored-defaults answer.
#pragma once

#include <functional>

#include "Dialog.h"
#include "OperatorHost.h"

using OperatorDialogRunner = std::function<INT_PTR(COperatorDialogRecord& record, int nMacroMode, CWnd* pParent)>;

// Registers (or, with an empty runner, removes) the runner of a dialog class name.
void RegisterOperatorDialogRunner(const CString& strDialog, OperatorDialogRunner runner);
BOOL IsOperatorDialogRegistered(const CString& strDialog);
// Runs the record's dialog over the main window: FALSE when its name has no runner; else TRUE with
// the dialog's code in *pnResult.
BOOL RunOperatorDialog(COperatorDialogRecord& record, INT_PTR* pnResult);
// The processing mode of the operator's document when its dialog is built (0 without one).
int OperatorDialogMacroMode(const COperatorDialogRecord& record);

// A runner on the record type the dialog takes; a record of another type is a fault of the caller.
template <class TRecord>
void RegisterOperatorDialog(const CString& strDialog, INT_PTR (*pfnRun)(TRecord&, int, CWnd*)) {
  RegisterOperatorDialogRunner(strDialog, [pfnRun](COperatorDialogRecord& r, int nMode, CWnd* pParent) -> INT_PTR {
    auto* record = dynamic_cast<TRecord*>(&r);
    ASSERT(record);
    return record ? pfnRun(*record, nMode, pParent) : -1;
  });
}

// The usual runner of a dialog made with (macro mode, operator, parent) that takes its record with
// SetRecord and gives it back with GetRecord.
template <class TDialog, class TRecord>
INT_PTR RunRecordDialog(TRecord& record, int nMacroMode, CWnd* pParent) {
  TDialog dlg(nMacroMode, record.m_pOperator, pParent);
  dlg.SetRecord(record);
  const INT_PTR nResult = dlg.DoModal();
  if (nResult == IDOK) dlg.GetRecord(record);
  return nResult;
}

// One call per dialog: RegisterOperatorDialog<CMyDlg, CMyDialogRecord>(u"CMyDlg").
template <class TDialog, class TRecord>
void RegisterOperatorDialog(const CString& strDialog) {
  RegisterOperatorDialog<TRecord>(strDialog, &RunRecordDialog<TDialog, TRecord>);
}

// The dialogs built so far, registered by the program at start-up.
void RegisterOperatorDialogs();
