// A reader of the program's resource script as the resource editor lays it out (section banners, one
// statement a line, BEGIN and END alone) and of the "#define" lines of the id headers. It is no
// general resource compiler: it takes names and English texts for the translation tools.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

struct CStringRecord {
  CString m_strName;
  CString m_strText;
};

struct CControlRecord {
  CString m_strName;
  CString m_strText;
  CString m_strKeyword;
};

struct CDialogRecord {
  CString m_strName;
  CString m_strCaption;
  std::vector<CControlRecord> m_aControls;
};

// A menu, popup or menu item. Popups are named by their key ("popup#1#2"), items by their command id.
class CPopupMenu {
 public:
  CString m_strName;
  CString m_strText;
  int m_bSeparator = 0;
  int m_bPopup = 0;
  std::vector<CPopupMenu> m_aChildren;
};

class CResourceFileParsing {
 public:
  // Loads the script's lines (UTF-8), trimmed, without empty and preprocessor lines. A file error
  // shows the file-error box and gives FALSE.
  BOOL ReadFile(const CString& strPath);
  void ParseStringTable();
  void ParseDialogs();
  void ParseMenus();

  std::vector<CString> m_aLines;
  std::vector<CStringRecord> m_aStrings;
  std::vector<CDialogRecord> m_aDialogs;
  std::vector<CPopupMenu> m_aMenus;

 private:
  // The [first, end) line ranges of the sections under a banner.
  std::vector<std::pair<size_t, size_t>> Sections(const char16_t* pszBanner, BOOL bNoCase) const;
  // Reads the items of one menu level from line i (after its BEGIN) up to its END.
  void ParsePopupItems(CPopupMenu& parent, const CString& strKey, size_t& i, size_t end);
};

struct TIDValue {
  CString m_strName;
  int32_t m_nValue;
};

class CResourcesIDValues {
 public:
  // Adds the header's "#define NAME value" lines; lines it cannot read are listed in one box. FALSE
  // only for a file error.
  BOOL ReadHeader(const CString& strPath);
  // The value of a name, or of a number written canonically that some define has; -1 otherwise.
  int32_t GetIDValue(const CString& strName) const;

  std::vector<TIDValue> m_aValues;
};
