// Owner-drawn menus: every item is described by a TPopupDesc that the menu owns and that measures and
// draws itself (text with accelerator, colour swatch, palette ramp, separator, submenu title), with a
// flat look: light background, a 24-pixel icon strip, a tinted selection framed in the highlight.
#pragma once

#include <vector>

#include "CString.h"
#include "List.h"
#include "Map.h"
#include "Menu.h"

class CDC;
class CKXMenu;
class CKXToolBar;
class CKXPalette;
class CFrameWnd;

// Command ids given to items without a command of their own.
#define KX_FIRST_AUTO_COMMAND 54000
#define KX_FIRST_SUBMENU_ID 256
#define KX_LAST_SUBMENU_ID 1023

class TPopupDesc : public CObject {
  DECLARE_DYNAMIC(TPopupDesc)

 public:
  enum {
    kPlainCell = 0,
    kText = 1,
    kSwatch = 2,
    kPaletteCell = 3,
    kEmptyCell = 4,
    kNumeric = 5,
    kSubclass = 6,
    kSeparator = 7,
    kSubmenuTitle = 8,
    kTextNoHilite = 9,
    kTextNoHilite2 = 10,
  };

  TPopupDesc() = default;
  TPopupDesc(const TPopupDesc& other);
  TPopupDesc& operator=(const TPopupDesc&) = delete;
  ~TPopupDesc() override;

  virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
  virtual TPopupDesc* Clone() const;
  virtual CSize GetTextExtent(CDC* pDC);
  virtual void DrawSwatch(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC);
  virtual void DrawTextItem(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC);
  virtual void DrawPaletteCell(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC);
  virtual void DrawSeparator(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC);
  virtual void DrawBarTitle(LPDRAWITEMSTRUCT lpDIS, TPopupDesc* pDesc, CDC* pDC);

  // The background of an item and the icon square (shared by the kinds).
  void DrawBackground(LPDRAWITEMSTRUCT lpDIS, CDC* pDC, bool bNeverSelected);
  void DrawIconSquare(LPDRAWITEMSTRUCT lpDIS, CDC* pDC);
  void SetIcon(HICON hIcon);

  int m_nKind = 0;
  CString m_strText;
  int m_nValue = 0;
  double m_dNumber = 0;
  UINT m_nCommandId = 0;
  CKXMenu* m_pOwner = nullptr;
  HICON m_hIcon = nullptr;
  CKXPalette* m_pPalette = nullptr;
};

// Items drawn by a subclass (bitmaps, font samples): kind 6.
class CKXMenuItem : public TPopupDesc {
  DECLARE_DYNAMIC(CKXMenuItem)

 public:
  CKXMenuItem() { m_nKind = kSubclass; }
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override = 0;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override = 0;
  TPopupDesc* Clone() const override = 0;
};

// Pads a short column of a multi-column popup: its height, the background alone.
class CKXFillinMenuItem : public TPopupDesc {
  DECLARE_DYNAMIC(CKXFillinMenuItem)

 public:
  explicit CKXFillinMenuItem(int nHeight = 0) : m_nHeight(nHeight) { m_nKind = kPlainCell; }
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
  TPopupDesc* Clone() const override { return new CKXFillinMenuItem(*this); }
  int m_nHeight;
};

// Whether the item at the position is a separator. A submenu's state word carries its item count in
// the high byte, where eight items would read as MF_SEPARATOR.
BOOL IsMenuSeparatorAt(const CMenu& menu, int nPos);

class CKXMenu : public CMenu {
  DECLARE_DYNAMIC(CKXMenu)

 public:
  CKXMenu();
  ~CKXMenu() override;

  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;

  virtual BOOL BuildFromDescs(int nCount, const TPopupDesc* pDescs, int nChecked, int nColumnLength, BOOL bPopup,
                              UINT nMenuId);
  virtual BOOL LoadFromResource(UINT nIDResource);
  virtual BOOL LoadTranslatedMenu(UINT nIDResource);
  virtual BOOL CopyFromMenu(CMenu* pSource);
  virtual BOOL AppendPopup(CKXMenu* pSubmenu, LPCTSTR lpszText = nullptr);
  virtual BOOL InsertPopup(UINT nPosition, UINT nFlags, CKXMenu* pSubmenu, LPCTSTR lpszText = nullptr);
  virtual BOOL InsertPopupAfter(UINT nCommandId, int nOffset, CKXMenu* pSubmenu, LPCTSTR lpszText = nullptr);
  virtual BOOL ReplaceWithPopup(UINT nCommandId, CKXMenu* pSubmenu, LPCTSTR lpszText = nullptr);
  virtual BOOL AppendItem(UINT nCommandId, const TPopupDesc* pDesc, UINT nFlags);
  virtual BOOL AppendTextItem(UINT nFlags, UINT nCommandId = 0, LPCTSTR lpszText = nullptr);
  virtual BOOL AppendTextItemWithIcon(UINT nFlags, UINT nCommandId, LPCTSTR lpszText, UINT nIconId);
  virtual BOOL InsertItem(UINT nPosition, UINT nFlags, UINT nCommandId, const TPopupDesc* pDesc);
  virtual BOOL InsertTextItem(UINT nPosition, UINT nFlags, UINT nCommandId, LPCTSTR lpszText = nullptr);
  virtual BOOL InsertTextItemAfter(UINT nCommandId, int nOffset, UINT nFlags, UINT nNewCommandId, LPCTSTR lpszText = nullptr);
  virtual BOOL ModifyTextItem(UINT nItem, UINT nFlags, UINT nNewCommandId, LPCTSTR lpszText = nullptr);
  // The text of the item of a command, or of the submenu title of that id; FALSE when there is none.
  BOOL SetItemText(UINT nCommandId, LPCTSTR lpszText);
  virtual BOOL HasSubmenu(HMENU hMenu) const;
  virtual int FindSubmenuId(HMENU hMenu) const;
  virtual int FindPosition(UINT nCommandId) const;
  virtual int FindPopupByCommand(UINT nCommandId) const;
  virtual BOOL RemoveExtraSeparators();
  virtual BOOL DestroyAll();
  virtual BOOL RemoveItem(UINT nItem, UINT nFlags);
  virtual BOOL DeleteItem(UINT nItem, UINT nFlags);
  virtual int GetItemCount() const;
  virtual int GetItemText(UINT nItem, CString& rText, UINT nFlags) const;
  virtual CKXMenu* GetSubMenuById(UINT nCommandId) const;

  // Gives each item the image of the toolbar button of its command (a flyout button's image goes to
  // the title of the submenu named after the flyout's toolbar), in submenus too with bRecurse. FALSE
  // when a flyout's submenu or the descriptor of a matching item is missing.
  BOOL SetIconsFromToolbar(CKXToolBar* pToolBar, BOOL bRecurse);
  // Gives the item an icon the menu then owns; a previous icon the menu made is destroyed.
  void SetOwnedItemIcon(TPopupDesc* pDesc, HICON hIcon);
  // Measures every item, breaks columns past the limit and pads short columns with fillers.
  void BreakIntoColumns(int nLimit);
  void SetPopupFlagDeep(BOOL bPopup);

  UINT m_nMenuId = 0;
  BOOL m_bPopup = TRUE;
  CList<TPopupDesc*, TPopupDesc*> m_items{10};
  CKXMenu* m_pParent = nullptr;
  CMap<UINT, UINT, CKXMenu*, CKXMenu*> m_submenus{10};
  std::vector<HICON> m_ownedIcons;

 private:
  BOOL AddPopup(bool bInsert, UINT nPosition, UINT nFlags, CKXMenu* pSubmenu, LPCTSTR lpszText);
  void ForgetDesc(TPopupDesc* pDesc);
};

// The descriptor of an item by position (bByPosition) or by command id (a submenu title's id is
// turned into its position); null when absent.
TPopupDesc* GetMenuItemDesc(BOOL bByPosition, UINT nItem, CMenu* pMenu);
// The keyboard answer for an owner-drawn popup: MAKELRESULT(position, MNC_EXECUTE) for the first item
// whose mnemonic is the character (case folded), 0 when none.
LRESULT FindMnemonicItem(CWnd* pFrame, UINT nFlags, CMenu* pMenu, UINT nChar);
// Gives a descriptor an icon its menu then owns (a descriptor without a menu takes it as it is).
void SetDescIcon(TPopupDesc* pDesc, HICON hIcon);
// Loads icon resource nIconId (its own colours and size) into the item of nCommandId; an item with an
// icon keeps it unless bForce. FALSE when the item or the icon is missing.
BOOL SetMenuItemIcon(CMenu* pMenu, UINT nCommandId, UINT nIconId, BOOL bForce);
// The item text of a command from its string resource: the part after the first line feed.
CString KXMenuTextFromResource(UINT nID);
