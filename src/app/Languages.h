// The eight interface languages, the current one, and the program's own resource words.
#pragma once

#include "CString.h"
#include "ShellState.h"
#include "WinTypes.h"

struct LanguageInfo {
  int nIndex;
  WCHAR szAbbreviation[4];
  WORD nPrimaryLanguage;
  WORD nSubLanguage;
  BOOL bUnicodeExport;
  BOOL bReplaceDialogFont;
};

extern const LanguageInfo g_LanguageTable[8];
// g_nInterfaceLanguage, the current interface language (changed only by CApplication::SetLanguage).

int GetLanguageCount();
int GetInterfaceLanguage();
BOOL IsValidLanguage(int nIndex);
// The index of the code (same length, letter case ignored); -1 when no language has it.
int FindLanguageByAbbreviation(LPCTSTR lpszCode);
BOOL LanguageNeedsUnicodeExport(CString strCode);
// An index outside 0..7 reads as English.
BOOL UsesDialogFontReplacement(int nIndex);
CString GetLanguageAbbreviation(int nIndex);
CString GetCurrentLanguageAbbreviation();
// The language id of a record: sub-language x 1024 + primary.
WORD GetLanguageId(int nIndex);
// The language chosen from the system locale's abbreviated name: "FR" 0, "EN" 1, "DE" 2, "IT" 3,
// "ES" 4, "JP" 5, "CH" 6, anything else 1.
int LanguageFromSystemLocale();
// The index-th 16-bit word of an RCDATA resource; 0 when missing or past its end.
WORD LoadRcdataWord(UINT nResourceID, int nIndex);
// The help folder name of a language ("English" for 6, 7 and anything else unknown).
CString GetHelpFolderName(int nIndex);

// The operating-system code of the version table (0 here: no Windows version), the NT flag and
// the version text (the kernel's release) and service-pack text (empty).
int GetOSVersionInfo(BOOL* pbNT, CString* pVersion, CString* pServicePack);
