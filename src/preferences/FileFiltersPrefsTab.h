// The general preference page "File Formats": the families of formats the open dialogs list (chosen
// in their own dialog) and how files of several layers load.
#pragma once

#include "BasePropertyPage.h"
#include "KXHyperLink.h"
#include "SelectFileFiltersDlg.h"

class CFileFiltersPrefs;

class CFileFiltersPrefsTab : public CBasePropertyPage {
 public:
  CFileFiltersPrefsTab();
  void LoadFromPrefs(const CFileFiltersPrefs& prefs);
  void StoreToPrefs(CFileFiltersPrefs& prefs) const;
  BOOL OnInitDialog() override;

  int m_nFlags[FILE_FORMAT_FLAG_COUNT] = {};
  int m_nLoadingMethod = -1;  // 0 the topography layer, 1 every layer, 2 ask

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSelectFormats();
  CKXHyperLink m_formatsLink;
  CKXHyperLink m_layersLink;
};
