/*
 * Lets the user pick a function from a combo box and writes each pick straight into the shared
 * list's m_pSelected. SetFunctions must run before the dialog opens, because OnInitDialog fills
 * the box from that list and OnCancel relies on the selection saved there.
 */
#include "ChangeResButtonFunctionDlg.h"

#include "ButtonResFunctions.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CChangeResButtonFunctionDlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_BUTTON_FUNCTION_LIST, &CChangeResButtonFunctionDlg::OnSelChange)
END_MESSAGE_MAP()

CChangeResButtonFunctionDlg::CChangeResButtonFunctionDlg(CWnd* pParent)
    : CBaseDialog(IDD_CHANGE_RES_BUTTON_FUNCTION, pParent) {}

void CChangeResButtonFunctionDlg::SetFunctions(CButtonResFunctions* pFunctions) {
  m_pFunctions = pFunctions;
  // May be null; Cancel then restores null even though opening the dialog selected the first
  // entry.
  m_pInitial = pFunctions ? pFunctions->m_pSelected : nullptr;
}

BOOL CChangeResButtonFunctionDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_List.SubclassDlgItem(IDC_BUTTON_FUNCTION_LIST, this);
  if (!m_pFunctions) return TRUE;
  for (int i = 0; i < m_pFunctions->GetCount(); ++i) {
    CButtonResFunction* entry = m_pFunctions->GetAt(i);
    const int at = m_List.InsertString(i, entry->m_strDescription);
    // The entry's pointer travels with the item, so OnSelChange need not rely on item positions.
    if (at >= 0) m_List.SetItemData(at, reinterpret_cast<DWORD_PTR>(entry));
  }
  // FindSelected also selects the first entry when none was, so OK without a pick leaves that one
  // chosen. An empty list gives -1, which clears the box's selection.
  m_List.SetCurSel(m_pFunctions->FindSelected());
  return TRUE;
}

void CChangeResButtonFunctionDlg::OnSelChange() {
  const int n = m_List.GetCurSel();
  if (!m_pFunctions || n < 0) return;
  auto* entry = reinterpret_cast<CButtonResFunction*>(m_List.GetItemData(n));
  // Only an entry of the list may become its function.
  for (int i = 0; i < m_pFunctions->GetCount(); ++i)
    if (m_pFunctions->GetAt(i) == entry) m_pFunctions->m_pSelected = entry;
}

void CChangeResButtonFunctionDlg::OnCancel() {
  if (m_pFunctions) m_pFunctions->m_pSelected = m_pInitial;
  CBaseDialog::OnCancel();
}
