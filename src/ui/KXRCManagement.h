// The translation manager: for every dialog, menu and string-table entry met so far, the English
// source text and one translation per interface language, handed out at run time. Texts asked for
// and not yet known are learnt (English text, empty translations) so that the translation tools can
// export them. Tables reach the disk only through Save (the binary table file) and the text export.
//
// Text slots: slot 0 is the English source text, slot L + 1 the translation for language L
// (slot 2, English, is the English column of the text files). An empty slot is no translation.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CMenu;

// Interface languages 0..7: "FRA", "ENG", "DEU", "ITA", "ESP", "JPN", "CHM", "POL". English (1) is the
// language of the resources and is never translated at run time.
constexpr int kTranslationLanguages = 8;
constexpr int kEnglishLanguage = 1;
// The code of a language; "ENG" for -1 (the English source texts) and anything outside 0..7.
CString GetTranslationLanguageCode(int nLanguage);
// The index of a code (letter case ignored); -1 when no language has it.
int GetTranslationLanguageIndex(const CString& strCode);
// Japanese and Chinese text files are UTF-16.
BOOL TranslationLanguageNeedsUnicode(int nLanguage);

// The slots of one translated text and its lookup.
struct CKXTranslatedTexts {
  std::vector<CString> m_astrTexts;
  // No slots: the default; -1: slot 0; 0 <= L < slots - 1: slot L + 1 when not empty, else the
  // default; anything else the default.
  CString GetText(int nLanguage, const CString& strDefault) const;
  // A translation for language L (0..7) is there.
  BOOL HasText(int nLanguage) const;
  int GetSlotCount() const { return static_cast<int>(m_astrTexts.size()); }
};

// One string-table entry.
class CKXTranslatedCString : public CKXTranslatedTexts {
 public:
  int m_nID = -1;
  CString m_strName;  // the symbolic id; empty for entries learnt at run time
  int m_bTranslate = 1;
};

// One text of a dialog; the caption is the control whose id is the dialog's.
class CKXTranslatedControl : public CKXTranslatedCString {};

class CKXTranslatedDialog {
 public:
  int m_nID = -1;
  CString m_strName;
  int m_nLanguages = 0;
  int m_bTranslate = 1;
  std::vector<CKXTranslatedControl> m_aControls;

  CKXTranslatedControl* FindControl(int nControlID);
  // The translation of a control's text; learns a control it does not know (non-empty text).
  CString TranslateControl(int nLanguage, int nControlID, const CString& strText);
  // Adds or updates a control; nFlag -1 leaves the translate flag as it is.
  void AddControl(int nControlID, const CString& strName, const CString& strEnglish, BOOL bSearch, int nFlag);
  // The import's setter: name and one slot of a control, added when missing.
  void SetControlText(int nControlID, const CString& strName, const CString& strText, int nSlot);
};

class CKXTranslatedMenuItem : public CKXTranslatedTexts {
 public:
  enum { kCommand = 0, kPopup = 1 };
  int m_nKind = kCommand;
  CString m_strPopupKey;
  int m_nCommandID = -1;
  CString m_strName;
  int m_bTranslate = 1;
};

class CKXTranslatedMenu {
 public:
  static constexpr int kMenuSlots = 9;  // menu items always get 8 + 1 slots

  int m_nID = -1;
  CString m_strName;
  int m_bTranslate = 1;
  std::vector<CKXTranslatedMenuItem> m_aItems;

  CKXTranslatedMenuItem* FindCommand(int nCommandID);
  BOOL HasCommand(int nCommandID) const;
  CString TranslateCommand(int nCommandID, int nLanguage, const CString& strText);
  CString TranslatePopup(const CString& strKey, int nLanguage, const CString& strText);
  // Adds or updates an item; nSlot -1 sets no text, nFlag -1 keeps the flag.
  void SetCommandItem(int nCommandID, const CString& strName, const CString& strEnglish, const CString& strText,
                      int nSlot, int nFlag);
  void SetPopupItem(const CString& strKey, const CString& strEnglish, const CString& strText, int nSlot, int nFlag);
  // Translates the loaded menu level in place; popups are keyed by strKey + "#" + ordinal.
  void TranslateMenuItems(CMenu* pMenu, const CString& strKey, int nLanguage);

 private:
  void SetSlotsAndFlag(CKXTranslatedMenuItem& item, const CString& strEnglish, const CString& strText, int nSlot,
                       int nFlag, const CString& strQuestion);
};

class CPopupMenu;
class CResourcesIDValues;

// 1 when the item's source text is the text of the node, when a leaf, or of a leaf anywhere below
// it (exact, case-sensitive; a popup's own title never counts); 0 otherwise or when either is null.
int MenuTreeContainsText(const CKXTranslatedMenuItem* pItem, const CPopupMenu* pNode);

class CKXRCManagement {
 public:
  CKXRCManagement(const CString& strLngPath, int nLanguages);

  CString m_strLngPath;
  int m_nLanguages;
  std::vector<CKXTranslatedCString> m_aStrings;
  std::vector<CKXTranslatedMenu> m_aMenus;
  std::vector<CKXTranslatedDialog> m_aDialogs;
  std::vector<CKXTranslatedCString> m_aStatusTexts;  // built on demand, never stored

  // ---- run-time lookups (the caller's text comes back when there is no translation)
  CString TranslateString(int nID, int nLanguage, const CString& strText);
  CString TranslateDialogText(int nDialogID, int nLanguage, int nControlID, const CString& strText);
  int GetDialogTranslateFlag(int nDialogID) const;
  // In the current interface language; nothing happens in English.
  void TranslateMenu(CMenu* pMenu, int nMenuID);
  void TranslateStatusTexts();
  CString TranslateStatusText(const CString& strText);
  CString GetMenuCommandText(int nCommandID) const;
  // Any string, menu item or dialog text is translated into the language: else choosing it shows English.
  BOOL HasTranslation(int nLanguage) const;

  // ---- building blocks of the lookups and the tools
  CKXTranslatedCString* FindString(int nID);
  CKXTranslatedDialog* FindDialog(int nDialogID);
  CKXTranslatedMenu* FindMenu(int nMenuID);
  void AddString(int nID, const CString& strEnglish, const CString& strName, BOOL bSearch);
  void AddDialog(int nDialogID, int nControlID, const CString& strName, const CString& strText, BOOL bSearch);
  void AddMenu(int nMenuID, const CString& strName, BOOL bSearch, int nFlag);

  // ---- the table file (KXRCManagementFile.cpp)
  // Empties the tables and reads the file; FALSE keeps the tables read completely before the fault.
  BOOL Load();
  // Writes version 3 with the source text's CRC (0 when not built from it) beside the file, then
  // renames it over, so a failed save leaves the previous file as it was.
  BOOL Save(DWORD nSourceCRC);

  // ---- the text files (KXRCManagementText.cpp)
  // Languages -1 (the English source texts) .. m_nLanguages - 1.
  BOOL ExportText(const CString& strPath, BOOL bTranslateColumn, const std::vector<int>& aLanguages,
                  BOOL bOnlyToTranslate, BOOL bShowMessage);
  // All or nothing: a file that fails part way leaves the tables as they were.
  BOOL ImportText(const CString& strPath);
  BOOL ImportAndSave(const CString& strPath);
  void RebuildFromTextFiles();

  // ---- the resource script (KXRCManagementUpdate.cpp)
  void UpdateRcManagementWithRc(const CString& strFolder, const CString& strScriptName);
  void CheckTranslationFile(const CString& strFolder, const CString& strScriptName);

  // The folder of the table file (the program folder), with its trailing separator.
  CString GetProgramFolder() const;
  // "src/" two folders above the program folder: the resource script and its headers.
  CString GetSourcesFolder() const;
  // "src/Translations/": the translation source text and the text files of the languages.
  CString GetTranslationsSourceFolder() const;

 private:
  std::unordered_map<int, size_t> m_stringIndex;  // id -> first entry; grows with m_aStrings
  size_t m_nIndexed = 0;
  void ApplyParsedMenus(const CResourcesIDValues& ids, const std::vector<CPopupMenu>& menus);
};

// The CRC-32 of the source text into nCRC, and whether the table file must be rebuilt from it (any
// failure to read either file says yes).
BOOL CheckLngAgainstText(const CString& strTextPath, const CString& strTablePath, DWORD& nCRC);

// The bytes of a file, opened for reading with writers kept out; throws CFileException (a file larger
// than nMaxSize is an invalid file).
std::string ReadTranslationFileBytes(const CString& strPath, ULONGLONG nMaxSize);

// Escaping of the text files: TAB -> "\t", LF -> "\n", quotes -> "[||]" (a doubled quote first), and back.
CString EscapeTranslationText(const CString& strText);
CString UnescapeTranslationText(const CString& strText);
