// The export dialog of the translation tables: the file, the columns and what to export.
#pragma once

#include <vector>

#include "Dialog.h"

class CTranslationExportationDlg : public CDialog {
 public:
  // nCurrentLanguage: the interface language, which "Langue courante" checks beside English.
  CTranslationExportationDlg(const CString& strPath, int nCurrentLanguage, CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnChangePath();
  void OnAllLanguages();
  void OnCurrentLanguage();

  // After OK: the path, the options and the languages in the order -1, 0, 2, 3, 4, 5, 6, 7.
  CString m_strPath;
  BOOL m_bTranslateColumn = TRUE;
  BOOL m_bOnlyToTranslate = FALSE;
  std::vector<int> m_aLanguages;

 protected:
  DECLARE_MESSAGE_MAP()
  std::vector<int> CheckedLanguages() const;
  int m_nCurrentLanguage;
};
