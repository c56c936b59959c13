// The general preference page "Language": the interface language, with its flags and, for Japanese
// and Chinese, the choice of big fonts.
#pragma once

#include "BasePropertyPage.h"
#include "ImageControl.h"

class CLanguagePrefs;

class CLanguagePrefsTab : public CBasePropertyPage {
 public:
  CLanguagePrefsTab();
  ~CLanguagePrefsTab() override;
  void LoadFromPrefs(const CLanguagePrefs& prefs);
  void StoreToPrefs(CLanguagePrefs& prefs) const;
  // The language or the big fonts differ from what was loaded.
  BOOL HasChanged() const;
  BOOL OnInitDialog() override;
  // The English flag for the system's language: the United States' one for English of the United
  // States and of Canada.
  static UINT EnglishFlagBitmap(LANGID nSystemLanguage);

  int m_nLanguage = -1;  // 0 French, 1 English, 2 German, 3 Italian, 4 Spanish, 5 Japanese, 6 Chinese, 7 Polish
  BOOL m_bUseBigFonts = 0;
  BOOL m_bShowFlags = 0;
  int m_nLoadedLanguage = -1;
  BOOL m_bLoadedBigFonts = 0;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnLanguage(UINT nID);
  void OnBigFonts();
  void OnShowFlags();
  void ShowBigFontsFor(int nLanguage);

  CImageControl m_englishFlag;
  HBITMAP m_hFlags[7] = {};
};
