/*
 * Lets the user choose the interface language and, for two of the languages, big fonts.
 * LoadFromPrefs keeps a second copy of both values, against which HasChanged later compares the
 * edited ones. OnCommand routes clicks to handlers that update the members at once, and
 * StoreToPrefs copies them out. The check that shows the flags goes another way: it is read from
 * the registry when the dialog opens and written back by OnShowFlags.
 */
#include "LanguagePrefsTab.h"

#include "Controls.h"
#include "Locale.h"
#include "Preferences.h"
#include "RegistryHelpers.h"
#include "resource.h"

namespace {

constexpr WCHAR kSection[] = u"Settings\\Language";
constexpr WCHAR kShowFlag[] = u"ShowFlag";

// Every flag but the English one, which depends on the system's language.
constexpr UINT kFlags[7][2] = {
    {IDC_LGP_FLAG_FRENCH, IDB_FLAG_FRENCH},     {IDC_LGP_FLAG_GERMAN, IDB_FLAG_GERMAN},
    {IDC_LGP_FLAG_ITALIAN, IDB_FLAG_ITALIAN},   {IDC_LGP_FLAG_SPANISH, IDB_FLAG_SPANISH},
    {IDC_LGP_FLAG_JAPANESE, IDB_FLAG_JAPANESE}, {IDC_LGP_FLAG_CHINESE, IDB_FLAG_CHINESE},
    {IDC_LGP_FLAG_POLISH, IDB_FLAG_POLISH},
};

BOOL UsesBigFonts(int nLanguage) { return nLanguage == 5 || nLanguage == 6; }

}  // namespace

CLanguagePrefsTab::CLanguagePrefsTab() : CBasePropertyPage(IDD_LANGUAGE_PREFS, 0) {}

CLanguagePrefsTab::~CLanguagePrefsTab() {
  // The window goes first because its picture controls still refer to the bitmaps deleted below.
  if (m_hWnd) DestroyWindow();
  for (HBITMAP h : m_hFlags)
    if (h) ::DeleteObject(h);
}

void CLanguagePrefsTab::LoadFromPrefs(const CLanguagePrefs& prefs) {
  m_nLanguage = m_nLoadedLanguage = prefs.m_nLanguage;
  m_bUseBigFonts = m_bLoadedBigFonts = prefs.m_bUseBigFonts;
}

void CLanguagePrefsTab::StoreToPrefs(CLanguagePrefs& prefs) const {
  prefs.m_nLanguage = m_nLanguage;
  prefs.m_bUseBigFonts = m_bUseBigFonts;
}

BOOL CLanguagePrefsTab::HasChanged() const {
  return m_nLanguage != m_nLoadedLanguage || m_bUseBigFonts != m_bLoadedBigFonts;
}

UINT CLanguagePrefsTab::EnglishFlagBitmap(LANGID nSystemLanguage) {
  return nSystemLanguage == 0x0409 || nSystemLanguage == 0x1009 ? IDB_FLAG_ENGLISH_US : IDB_FLAG_ENGLISH;
}

BOOL CLanguagePrefsTab::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  if (CWnd* english = GetDlgItem(IDC_LGP_FLAG_ENGLISH)) english->ShowWindow(SW_HIDE);
  m_englishFlag.CreateOverControl(this, IDC_LGP_ENGLISH_PICTURE, IDC_LGP_FLAG_ENGLISH,
                                  EnglishFlagBitmap(GetSystemDefaultLangID()), FALSE);
  for (int i = 0; i < 7; ++i) {
    // A bitmap loaded by an earlier opening of the page is reused; loading it again would lose the
    // handle the destructor has to free.
    if (!m_hFlags[i])
      m_hFlags[i] = static_cast<HBITMAP>(::LoadImage(nullptr, MAKEINTRESOURCE(kFlags[i][1]), IMAGE_BITMAP, 0, 0, 0));
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(static_cast<int>(kFlags[i][0])))) picture->SetBitmap(m_hFlags[i]);
  }
  for (UINT id = IDC_LGP_FRENCH; id <= IDC_LGP_POLISH; ++id)
    if (CWnd* radio = GetDlgItem(static_cast<int>(id))) radio->EnableWindow(TRUE);
  // This must be read before the UpdateData(FALSE) below. OnShowFlags starts by reading the check
  // box back, so a box not yet set from the registry would hide the flags and overwrite the stored
  // choice with 0.
  m_bShowFlags = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, kSection, kShowFlag, 0) == 1;
  ShowBigFontsFor(m_nLoadedLanguage);
  for (UINT id : {IDC_LGP_EMPTY_ICON, IDC_LGP_EMPTY_NOTE})
    if (CWnd* p = GetDlgItem(static_cast<int>(id))) p->ShowWindow(SW_HIDE);
  UpdateData(FALSE);
  OnShowFlags();
  return TRUE;
}

void CLanguagePrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_LGP_FRENCH, m_nLanguage);
  DDX_Check(pDX, IDC_LGP_BIG_FONTS, m_bUseBigFonts);
  DDX_Check(pDX, IDC_LGP_SHOW_FLAGS, m_bShowFlags);
}

BOOL CLanguagePrefsTab::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED) {
    // The range test and the subtraction in OnLanguage rely on the radio ids being consecutive and
    // in the order of the language numbers.
    if (id >= IDC_LGP_FRENCH && id <= IDC_LGP_POLISH) {
      OnLanguage(id);
      return TRUE;
    }
    if (id == IDC_LGP_BIG_FONTS) {
      OnBigFonts();
      return TRUE;
    }
    if (id == IDC_LGP_SHOW_FLAGS) {
      OnShowFlags();
      return TRUE;
    }
  }
  return CBasePropertyPage::OnCommand(wParam, lParam);
}

void CLanguagePrefsTab::ShowBigFontsFor(int nLanguage) {
  if (CWnd* check = GetDlgItem(IDC_LGP_BIG_FONTS)) check->ShowWindow(UsesBigFonts(nLanguage) ? SW_SHOW : SW_HIDE);
}

void CLanguagePrefsTab::OnLanguage(UINT nID) {
  // The third button, two ids after IDC_LGP_FRENCH, gives 2, which is German.
  m_nLanguage = static_cast<int>(nID - IDC_LGP_FRENCH);
  // Every click on a language resets the big fonts to that language's default: on for 5 and 6, off
  // for the others. A choice made earlier in the check box is replaced.
  m_bUseBigFonts = UsesBigFonts(m_nLanguage);
  CheckDlgButton(IDC_LGP_BIG_FONTS, m_bUseBigFonts ? BST_CHECKED : BST_UNCHECKED);
  ShowBigFontsFor(m_nLanguage);
}

void CLanguagePrefsTab::OnBigFonts() { m_bUseBigFonts = IsDlgButtonChecked(IDC_LGP_BIG_FONTS) == BST_CHECKED; }

void CLanguagePrefsTab::OnShowFlags() {
  // Reads the radio group and both checks, not just the flags check, so the controls must already
  // show the members' values.
  UpdateData(TRUE);
  const int show = m_bShowFlags ? SW_SHOW : SW_HIDE;
  if (m_englishFlag.m_hWnd) m_englishFlag.ShowWindow(show);
  for (const auto& flag : kFlags)
    if (CWnd* picture = GetDlgItem(static_cast<int>(flag[0]))) picture->ShowWindow(show);
  // Kept at once, whatever the sheet's end.
  CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, kSection, kShowFlag, m_bShowFlags ? 1 : 0);
}
