/*
 * Lets the user choose the file, the languages and the options of a translation export. The table
 * kBoxes ties each check box to a language number, and both the preset buttons and the reading of
 * the boxes walk it. OnOK checks the choice and only then copies it into the public members, which
 * the caller reads after the dialog closes with OK.
 */
#include "TranslationExportationDlg.h"

#include "FileDialog.h"
#include "KXRCManagement.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "TranslationServices.h"
#include "resource.h"

namespace {

// Each box and its language, in the order of the exported columns.
struct LanguageBox {
  int nLanguage;
  UINT nBox;
};
// The number -1 marks the English column. CheckedLanguages follows this order, so moving a row
// changes the order of m_aLanguages.
constexpr LanguageBox kBoxes[] = {{-1, IDC_TRANSLATION_ENGLISH}, {0, IDC_TRANSLATION_FRENCH},  {2, IDC_TRANSLATION_GERMAN},
                                  {3, IDC_TRANSLATION_ITALIAN},  {4, IDC_TRANSLATION_SPANISH}, {5, IDC_TRANSLATION_JAPANESE},
                                  {6, IDC_TRANSLATION_CHINESE},  {7, IDC_TRANSLATION_POLISH}};

}  // namespace

BEGIN_MESSAGE_MAP(CTranslationExportationDlg, CDialog)
ON_BN_CLICKED(IDC_TRANSLATION_CHANGE_PATH, &CTranslationExportationDlg::OnChangePath)
ON_BN_CLICKED(IDC_TRANSLATION_ALL_LANGUAGES, &CTranslationExportationDlg::OnAllLanguages)
ON_BN_CLICKED(IDC_TRANSLATION_CURRENT_LANGUAGE, &CTranslationExportationDlg::OnCurrentLanguage)
END_MESSAGE_MAP()

CTranslationExportationDlg::CTranslationExportationDlg(const CString& strPath, int nCurrentLanguage, CWnd* pParent)
    : CDialog(IDD_TRANSLATION_EXPORT, pParent), m_strPath(strPath), m_nCurrentLanguage(nCurrentLanguage) {}

BOOL CTranslationExportationDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_TRANSLATION_PATH, m_strPath);
  CheckDlgButton(IDC_TRANSLATION_COLUMN, m_bTranslateColumn ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_TRANSLATION_ONLY_TO_TRANSLATE, m_bOnlyToTranslate ? BST_CHECKED : BST_UNCHECKED);
  // With an English interface the current-language choice would add no second column beside
  // English, so all languages are preset instead.
  if (m_nCurrentLanguage == kEnglishLanguage) OnAllLanguages();
  else OnCurrentLanguage();
  return TRUE;
}

void CTranslationExportationDlg::OnChangePath() {
  // Picks up a path typed by hand, so that the picker starts from it; it stays in m_strPath even
  // when the picker is cancelled.
  GetDlgItemText(IDC_TRANSLATION_PATH, m_strPath);
  CFileDialog dlg(TRUE, u"txt", m_strPath, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  u"Quorlands ASCII translation file (*.txt)|*.txt|All files (*.*)|*.*||", this);
  if (dlg.DoModal() != IDOK) return;
  m_strPath = dlg.GetPathName();
  SetDlgItemText(IDC_TRANSLATION_PATH, m_strPath);
}

void CTranslationExportationDlg::OnAllLanguages() {
  for (const LanguageBox& b : kBoxes) CheckDlgButton(b.nBox, BST_CHECKED);
}

void CTranslationExportationDlg::OnCurrentLanguage() {
  // English stays checked whatever the current language is: for language 2 the result is English
  // and German.
  for (const LanguageBox& b : kBoxes)
    CheckDlgButton(b.nBox, b.nLanguage == -1 || b.nLanguage == m_nCurrentLanguage ? BST_CHECKED : BST_UNCHECKED);
}

std::vector<int> CTranslationExportationDlg::CheckedLanguages() const {
  std::vector<int> languages;
  for (const LanguageBox& b : kBoxes)
    if (IsDlgButtonChecked(b.nBox) == BST_CHECKED) languages.push_back(b.nLanguage);
  return languages;
}

// A refused choice returns before the options and languages are stored and leaves the dialog open.
void CTranslationExportationDlg::OnOK() {
  const BOOL bColumn = IsDlgButtonChecked(IDC_TRANSLATION_COLUMN) == BST_CHECKED;
  const std::vector<int> languages = CheckedLanguages();
  if (bColumn && languages.empty()) {
    TranslationMessageBox(u"Il faut sélectionner au moins une langue", MB_OK);
    return;
  }
  // Without the translate column two languages are needed, with it one is enough. English and
  // German checked give {-1, 2}, which passes either way.
  if (!bColumn && languages.size() < 2) {
    TranslationMessageBox(u"Il faut sélectionner au moins deux langues", MB_OK);
    return;
  }
  // The controls are read before CDialog::OnOK, which ends the dialog.
  GetDlgItemText(IDC_TRANSLATION_PATH, m_strPath);
  m_bTranslateColumn = bColumn;
  m_bOnlyToTranslate = IsDlgButtonChecked(IDC_TRANSLATION_ONLY_TO_TRANSLATE) == BST_CHECKED;
  m_aLanguages = languages;
  CDialog::OnOK();
}
