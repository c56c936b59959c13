// The fixture of the tests of the dialogs that combine studiables of the bank: the operator dialog
// fixture with the document's palettes, its dialog registered, and operators bound to its document.
#pragma once

#include <string>

#include "Controls.h"
#include "DocumentPalettes.h"
#include "KXMatrix16.h"
#include "Operator.h"
#include "operator_dialog_fixture.h"

namespace operator_dialog_test {

// The text of the list's selected row ("" for none).
inline std::string SelectedText(CComboBox& box) {
  CString s;
  if (box.GetCurSel() >= 0) box.GetLBText(box.GetCurSel(), s);
  return s.ToUtf8().c_str();
}

// A one-line ramp of n points of 1 µm: a profile among the surfaces of a bank.
inline CKXMatrix16* RampProfile(int n, const char16_t* name) {
  auto* m = new CKXMatrix16(n, 1);
  for (int i = 0; i < n; ++i) m->At(i, 0) = i;
  m->SetStep(AXIS_X, 1.0), m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

template <class TDialog, class TRecord>
class BankDialogTest : public OperatorDialogTest {
 protected:
  explicit BankDialogTest(const char16_t* pszDialog) : m_strDialog(pszDialog) {}
  void SetUp() override {
    OperatorDialogTest::SetUp();
    Register<TDialog, TRecord>(m_strDialog);
  }
  void Bind(COperator& op) {
    op.m_pBank = &m_doc->m_Bank;
    op.m_pDocument = m_doc.get();
  }
  CString m_strDialog;
  view_test::CDocumentPalettes m_palettes;
};

}  // namespace operator_dialog_test
