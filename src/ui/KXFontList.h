// The installed TrueType faces the font menus offer, enumerated once from a device context into
// families of fonts; and the font popup that lists them, each name drawn in its own face.
#pragma once

#include <vector>

#include "Array.h"
#include "DC.h"
#include "KXMenu.h"

class CKXFontList : public CObject {
  DECLARE_DYNAMIC(CKXFontList)

 public:
  struct CFontInfo {
    LOGFONT lf{};
    BYTE tm[60]{};  // the head of the enumeration's text metrics
    DWORD dwType = 0;
  };
  using ARFONTS = std::vector<CFontInfo>;

  // FALSE without a device context; otherwise the installed families replace the list.
  static BOOL Enumerate(CDC* pDC, CKXFontList* pList);
  // The character set is one of the accepted ones and the face is not a vertical ("@") one.
  static BOOL IsCharsetAccepted(const LOGFONT& lf);
  // Names are measured and drawn in their own face (symbol faces excepted); "FontMenu" in the
  // profile keeps the switch.
  static BOOL s_bDisplayInOwnFont;
  static void ReadSettings();
  static void WriteSettings();

  BOOL Fill(CDC* pDC) { return Enumerate(pDC, this); }
  void RemoveAll();
  // A family of one font (tests and callers that know their faces).
  void AddFamily(const ARFONTS& fonts) { m_families.push_back(fonts); }
  const std::vector<ARFONTS>& GetFamilies() const { return m_families; }
  // The first font of every family, names equal but for case once, sorted by name (case-sensitive).
  std::vector<LOGFONT> GetMenuFonts() const;
  // The face names of GetMenuFonts as the last enumeration left them.
  const CStringArray& GetNames() const { return m_arrNames; }
  INT_PTR GetCount() const { return m_arrNames.GetSize(); }

 private:
  void RebuildNames();
  std::vector<ARFONTS> m_families;
  CStringArray m_arrNames;
};

// The program's font list (filled at start-up); null before.
void SetAppFontList(CKXFontList* pList);
CKXFontList* GetAppFontList();

// A face name in the face itself (kind 6).
class CKXFontMenuItem : public CKXMenuItem {
  DECLARE_DYNAMIC(CKXFontMenuItem)

 public:
  CKXFontMenuItem() = default;
  CKXFontMenuItem(const CKXFontMenuItem& other) : CKXMenuItem(other), m_lf(other.m_lf) {}
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
  TPopupDesc* Clone() const override { return new CKXFontMenuItem(*this); }
  // The menu font with the item's face (and a height 2 units further from zero), or the menu font
  // alone for a symbol face or with the switch off. FALSE when the metrics cannot be read.
  BOOL MakeItemFont(LOGFONT& lf) const;
  LOGFONT m_lf{};
};

class CKXFontMenu : public CKXMenu {
  DECLARE_DYNAMIC(CKXFontMenu)

 public:
  // One column of every face.
  BOOL Fill(int nChecked, BOOL bPopup, UINT nMenuId);
  // Columns of nColumnLength (0: two equal columns for 31 to 59 faces, else 30); the last column of
  // several padded with empty disabled items. TRUE when every item was appended.
  BOOL FillFromList(int nChecked, int nColumnLength, BOOL bPopup, UINT nMenuId);
};
