// The fixture of the dialog tests that drive real operators: a settings folder of the test's own, a
// document whose bank holds the sources, and an operator host that runs the registered dialogs, each
// answered by the next script of the test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "OperatorDialogRunners.h"
#include "Registry.h"
#include "WinApp.h"

namespace operator_dialog_test {

class CDialogRunningHost : public IOperatorHost {
 public:
  CKXDocument* GetActiveDocument() override { return m_pDocument; }
  CView* GetActivePageView(CKXDocument*) override { return nullptr; }
  BOOL RunDialog(COperatorDialogRecord& record) override {
    INT_PTR n = IDCANCEL;
    return RunOperatorDialog(record, &n) && n == IDOK;
  }
  CKXDocument* m_pDocument = nullptr;
};

inline CString Text(CDialog* d, UINT id) {
  CString s;
  d->GetDlgItemText(static_cast<int>(id), s);
  return s;
}

// The control's text, "-" when it is hidden.
inline std::string Shown(CDialog* d, UINT id) {
  CWnd* w = d->GetDlgItem(static_cast<int>(id));
  return w && w->IsWindowVisible() ? Text(d, id).ToUtf8() : std::string("-");
}

inline BOOL Enabled(CDialog* d, UINT id) { return d->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

class OperatorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = std::filesystem::temp_directory_path() / ("q-operator-dlg-" + std::to_string(getpid()));
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
    setenv("QUORLANDS_REGISTRY", m_root.c_str(), 1);
    QRegistryDropCache();
    m_doc = std::make_unique<CKXDocument>();
    m_host.m_pDocument = m_doc.get();
    m_pPrevious = SetOperatorHost(&m_host);
  }
  void TearDown() override {
    // The table is the program's: the other tests find it as they left it.
    for (const CString& name : m_registered) RegisterOperatorDialogRunner(name, OperatorDialogRunner());
    SetOperatorHost(m_pPrevious);
    m_doc.reset();
    std::filesystem::remove_all(m_root);
    QRegistryDropCache();
  }
  // The dialog the operators of the test open, registered as the program registers it.
  template <class TDialog, class TRecord>
  void Register(const CString& strDialog) {
    RegisterOperatorDialog<TDialog, TRecord>(strDialog);
    m_registered.push_back(strDialog);
  }
  // Puts a studiable into the bank and makes it current; its id.
  UINT Add(CKXObject* m) {
    m_doc->AddToBank(nullptr, m, FALSE);
    m_doc->m_pCurrentStudiable = m;
    return static_cast<UINT>(m_doc->m_Bank.GetIdOfStudiable(m));
  }
  // Defines a new operator through its dialog, answered by the script.
  template <class TOperator>
  BOOL Define(TOperator& op, CDialogScript script) {
    if (!op.InitOperator(FALSE)) return FALSE;
    CDialogScriptRunner runner;
    runner.Then(std::move(script));
    return op.DefineOperator(nullptr);
  }

  CWinApp m_app{u"operator dialogs"};
  std::filesystem::path m_root;
  std::unique_ptr<CKXDocument> m_doc;
  CDialogRunningHost m_host;
  IOperatorHost* m_pPrevious = nullptr;
  std::vector<CString> m_registered;
};

}  // namespace operator_dialog_test
