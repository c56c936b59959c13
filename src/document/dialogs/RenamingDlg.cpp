/*
 * Asks whether an item keeps its default name or gets one typed by the user. Radio buttons and the
 * edit field all lead to Validate, which sets m_nChoice, m_bValid and m_strName together and
 * enables OK to match. The setters for both names must be called before the dialog opens, as
 * OnInitDialog copies them into the controls.
 */
#include "RenamingDlg.h"

#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CRenamingDlg, CBaseDialog)
ON_BN_CLICKED(IDC_RENAME_DEFAULT, &CRenamingDlg::OnChoice)
ON_BN_CLICKED(IDC_RENAME_OWN, &CRenamingDlg::OnChoice)
ON_EN_SETFOCUS(IDC_RENAME_NEW_NAME, &CRenamingDlg::OnNameFocus)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CRenamingDlg::OnNameChanged)
END_MESSAGE_MAP()

CRenamingDlg::CRenamingDlg(int nMacroMode, CWnd* pParent) : CBaseDialog(IDD_RENAMING, pParent), m_nMacroMode(nMacroMode) {}

BOOL CRenamingDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_NameEdit.SubclassDlgItem(IDC_RENAME_NEW_NAME, this);
  SetControlBold(IDC_APPLY_OPERATOR);
  AddControlColor(IDC_APPLY_OPERATOR, PALETTERGB(0, 150, 180));
  SetDlgItemText(IDC_RENAME_DEFAULT_NAME, m_strDefaultName);
  SetDlgItemText(IDC_RENAME_NEW_NAME, m_strName);
  // OK stays enabled until the user acts: an empty own name is refused when OK is pressed.
  CheckRadioButton(IDC_RENAME_DEFAULT, IDC_RENAME_OWN, m_nChoice == 0 ? IDC_RENAME_DEFAULT : IDC_RENAME_OWN);
  return TRUE;
}

BOOL CRenamingDlg::Validate() {
  m_nChoice = IsDlgButtonChecked(IDC_RENAME_OWN) ? 1 : 0;
  if (m_nChoice == 1) {
    CString text;
    GetDlgItemText(IDC_RENAME_NEW_NAME, text);
    m_bValid = !text.IsEmpty();
    // GetName therefore returns the default name while the field is empty, even though the choice
    // is marked invalid.
    m_strName = m_bValid ? text : m_strDefaultName;
  } else {
    m_bValid = TRUE;
    m_strName = m_strDefaultName;
  }
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_bValid);
  return m_bValid;
}

void CRenamingDlg::OnChoice() { Validate(); }

// Only the choice: OK is judged once the user has typed (or pressed OK).
void CRenamingDlg::OnNameFocus() {
  CheckRadioButton(IDC_RENAME_DEFAULT, IDC_RENAME_OWN, IDC_RENAME_OWN);
  m_nChoice = 1;
}

LRESULT CRenamingDlg::OnNameChanged(WPARAM, LPARAM) {
  Validate();
  return 0;
}

void CRenamingDlg::OnOK() {
  if (Validate()) {
    EndDialog(IDOK);
    return;
  }
  ShowMaskableMessageBoxById(IDS_EDITED_NAME_INVALID, MB_OK, TRUE);
  // After the warning the dialog stays open on the default name. Validate then accepts that choice
  // and enables OK again, so a second press closes the dialog.
  CheckRadioButton(IDC_RENAME_DEFAULT, IDC_RENAME_OWN, IDC_RENAME_DEFAULT);
  SetDlgItemText(IDC_RENAME_NEW_NAME, m_strDefaultName);
  Validate();
}
