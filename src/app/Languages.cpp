/*
 * Answers questions about the interface languages from one fixed table, and reads locale, resource
 * and system facts for start-up and help. A row's position equals its nIndex, so a code found by
 * search can index the table directly; reordering rows would break that. Index lookups fall back
 * to row 1, English, while a failed code search gives -1.
 */
#include "Languages.h"

#include <sys/utsname.h>

#include "Locale.h"
#include "Resources.h"

const LanguageInfo g_LanguageTable[8] = {
    {0, u"FRA", 0x0C, 1, FALSE, FALSE}, {1, u"ENG", 0x09, 2, FALSE, FALSE}, {2, u"DEU", 0x07, 1, FALSE, FALSE},
    {3, u"ITA", 0x10, 1, FALSE, FALSE}, {4, u"ESP", 0x0A, 1, FALSE, FALSE}, {5, u"JPN", 0x11, 1, TRUE, TRUE},
    {6, u"CHM", 0x04, 2, TRUE, TRUE},   {7, u"POL", 0x15, 1, FALSE, FALSE},
};

int GetLanguageCount() { return 8; }
int GetInterfaceLanguage() { return g_nInterfaceLanguage; }
BOOL IsValidLanguage(int nIndex) { return nIndex >= 0 && nIndex < 8; }

int FindLanguageByAbbreviation(LPCTSTR lpszCode) {
  if (!lpszCode) return -1;
  const CString code(lpszCode);
  for (const LanguageInfo& l : g_LanguageTable)
    if (code.GetLength() == 3 && code.CompareNoCase(l.szAbbreviation) == 0) return l.nIndex;
  return -1;
}

BOOL LanguageNeedsUnicodeExport(CString strCode) {
  strCode.MakeUpper();
  const int n = FindLanguageByAbbreviation(strCode);
  return n >= 0 ? g_LanguageTable[n].bUnicodeExport : FALSE;
}

BOOL UsesDialogFontReplacement(int nIndex) { return g_LanguageTable[IsValidLanguage(nIndex) ? nIndex : 1].bReplaceDialogFont; }

CString GetLanguageAbbreviation(int nIndex) {
  return IsValidLanguage(nIndex) ? CString(g_LanguageTable[nIndex].szAbbreviation) : CString(u"ENG");
}

CString GetCurrentLanguageAbbreviation() { return GetLanguageAbbreviation(g_nInterfaceLanguage); }

WORD GetLanguageId(int nIndex) {
  const LanguageInfo& l = g_LanguageTable[IsValidLanguage(nIndex) ? nIndex : 1];
  // English gives 2 * 1024 + 9 = 2057, German 1 * 1024 + 7 = 1031.
  return static_cast<WORD>(l.nSubLanguage * 1024 + l.nPrimaryLanguage);
}

int LanguageFromSystemLocale() {
  WCHAR name[16] = {};
  GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_SABBREVLANGNAME, name, 16);
  // The third letter marks the regional variant, so ENU and ENG both become "EN".
  CString two = CString(name).Left(2);
  two.MakeUpper();
  // Positions are language indexes. Polish, index 7, has no entry, so a Polish system starts in
  // English.
  const char16_t* codes[] = {u"FR", u"EN", u"DE", u"IT", u"ES", u"JP", u"CH"};
  for (int i = 0; i < 7; ++i)
    if (two == CString(codes[i])) return i;
  return 1;
}

WORD LoadRcdataWord(UINT nResourceID, int nIndex) {
  const QRcRawResource* r = QFindRawResource(QRC_TYPE_RCDATA, nResourceID);
  // The negative test must precede the unsigned cast. Index 2 needs 6 bytes.
  if (!r || !r->pData || nIndex < 0 || static_cast<UINT>(nIndex + 1) * 2 > r->nSize) return 0;
  const auto* b = static_cast<const BYTE*>(r->pData) + static_cast<size_t>(nIndex) * 2;
  // Joining bytes low first avoids an unaligned read and any dependence on host byte order.
  return static_cast<WORD>(b[0] | b[1] << 8);
}

CString GetHelpFolderName(int nIndex) {
  const char16_t* names[] = {u"French", u"English", u"German", u"Italian", u"Spanish", u"Japanese"};
  return nIndex >= 0 && nIndex < 6 ? CString(names[nIndex]) : CString(u"English");
}

int GetOSVersionInfo(BOOL* pbNT, CString* pVersion, CString* pServicePack) {
  struct utsname u {};
  // On failure the caller's outputs stay untouched, and the result is 0 either way.
  if (uname(&u) != 0) return 0;
  if (pbNT) *pbNT = FALSE;
  if (pVersion) *pVersion = CString::FromUtf8(u.release);
  if (pServicePack) pServicePack->Empty();
  return 0;
}
