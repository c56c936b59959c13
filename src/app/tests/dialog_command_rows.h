// A command whose operator opens a dialog, sent to the main frame of a started program: the dialog
// answered with OK, then with Cancel, then the operator replayed with its dialogs (macro mode 3). Each
// step prints one line the test matches:
//   "<name> ok|cancel: shown=<look> added=<entries> name=<last entry> size=<nx>x<ny> dialogs=<shown>"
//   "<name> replay: defined=<0|1> mode=<macro mode> shown=<look>"
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "KXDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "MainFrame.h"
#include "Operator.h"

namespace dialog_rows {

// What the open dialog shows, read after the row's actions.
using Look = std::function<std::string(CDialog*)>;

struct TRow {
  const char* name;
  CKXObject* source;  // in the bank, made current before each command
  UINT nCommand;
  std::function<void(CDialogScript&)> act;  // what the user does before OK or Cancel
};

inline void SendAnsweredThenReplay(CKXDocument* doc, const TRow& row, const Look& look, const std::string& picture) {
  COperator* op = nullptr;
  for (UINT end : {IDOK, IDCANCEL}) {
    doc->m_pCurrentStudiable = row.source;
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    std::string shown;
    CDialogScript script;
    row.act(script);
    script.Do([&](CDialog* d) { shown = look(d); });
    if (end == IDOK) script.Grab(DialogPicture(picture + row.name));
    script.Click(end);
    runner.Then(std::move(script));
    GetMainFrame()->SendMessage(WM_COMMAND, row.nCommand);
    const INT_PTR added = doc->m_Bank.GetCount() - before;
    CBankItem* last = doc->m_Bank.GetItemAt(doc->m_Bank.GetCount() - 1);
    if (added) op = last->m_pOperator;
    const auto* m = added ? dynamic_cast<const CKXMatrix16*>(last->m_pStudiable) : nullptr;
    std::fprintf(stderr, "%s %s: shown=%s added=%d name=%s size=%dx%d dialogs=%d\n", row.name,
                 end == IDOK ? "ok" : "cancel", shown.c_str(), static_cast<int>(added),
                 added ? last->m_pStudiable->GetName().ToUtf8().c_str() : "", m ? m->GetNx() : 0, m ? m->GetNy() : 0,
                 static_cast<int>(runner.m_shownTemplates.size()));
  }
  if (!op) return;
  doc->m_nOpenMode = OPEN_DIALOGS;
  CDialogScriptRunner runner;
  std::string shown;
  int mode = -1;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* d) {
                    shown = look(d);
                    mode = static_cast<CKXDialog*>(d)->m_nMacroMode;
                  })
                  .Click(IDOK));
  const BOOL defined = op->DefineOperator(nullptr);
  doc->m_nOpenMode = OPEN_PLAIN;
  std::fprintf(stderr, "%s replay: defined=%d mode=%d shown=%s\n", row.name, defined, mode, shown.c_str());
}

}  // namespace dialog_rows
