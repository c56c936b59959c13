// The popups of the main menu that follow the document: the studies the current studiable's kind
// offers, the bank's items, the mini-macros, the debug-only illustrations; long popups in columns.
#include <map>
#include <vector>

#include "Application.h"
#include "BankItem.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXMenuIcons.h"
#include "KXObject.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "SpyLog.h"
#include "TranslationServices.h"
#include "resource.h"

void DeleteMenuItem(CMenu& popup, UINT nItem, UINT nFlags);

namespace {

// The popups of the menu bar when it holds no Mini-macro popup.
enum { kBankPopup = 2, kStudiesPopup = 4, kColumnPopups = 9 };
// The bar as resource 101 has it, with its Mini-macro popup at 5 (a program of major version 5 on).
constexpr int kPopupsWithMiniMacros = 11;

// Text that enters a menu as it stands: '&' makes no mnemonic.
CString PlainMenuText(const CString& str) {
  CString text = str;
  text.Replace(u"&", u"&&");
  return text;
}

// Loads and translates menu resource nID; its first popup, or null (then the menu is not loaded).
CMenu* LoadCatalogue(CMenu& owner, UINT nID) {
  HMENU loaded = ::LoadMenu(nullptr, MAKEINTRESOURCE(nID));
  if (!loaded) return nullptr;
  owner.Attach(loaded);
  TranslateLoadedMenu(&owner, nID);
  return owner.GetSubMenu(0);
}

void DeleteAllItems(CMenu& popup) {
  while (popup.GetMenuItemCount() > 0) DeleteMenuItem(popup, 0, MF_BYPOSITION);
}

}  // namespace

namespace {
// The run-time items' icons are loaded once and shared by every opening of the menu bar (the items
// do not own them).
HICON SharedMenuIcon(UINT nIcon) {
  static std::map<UINT, HICON> icons;
  auto it = icons.find(nIcon);
  if (it == icons.end())
    it = icons.emplace(nIcon, static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(nIcon), IMAGE_ICON,
                                                             0, 0, LR_LOADMAP3DCOLORS))).first;
  return it->second;
}
}  // namespace

// The owner-drawn popups of the menu bar keep their items' descriptors: items come and go through them.
void AppendMenuCommand(CMenu& popup, UINT nFlags, UINT nID, const CString& strText, UINT nIcon) {
  auto* kx = dynamic_cast<CKXMenu*>(&popup);
  if (!kx) {
    popup.AppendMenu(MF_STRING | nFlags, nID, strText);
    return;
  }
  if (!kx->AppendTextItem(nFlags, nID, strText) || !nIcon) return;
  if (HICON icon = SharedMenuIcon(nIcon)) kx->m_items.GetTail()->SetIcon(icon);
}

void AppendMenuSeparator(CMenu& popup) {
  if (auto* kx = dynamic_cast<CKXMenu*>(&popup))
    kx->AppendTextItem(MF_SEPARATOR);
  else
    popup.AppendMenu(MF_SEPARATOR);
}

void DeleteMenuItem(CMenu& popup, UINT nItem, UINT nFlags) {
  if (auto* kx = dynamic_cast<CKXMenu*>(&popup))
    kx->DeleteItem(nItem, nFlags);
  else
    popup.DeleteMenu(nItem, nFlags);
}

int CurrentStudiableKind(const CKXDocument* pDocument) {
  return pDocument && pDocument->m_pCurrentStudiable ? pDocument->m_pCurrentStudiable->GetStudiableType() : 0;
}

void RemoveExtraSeparators(CMenu& popup) {
  for (int k = popup.GetMenuItemCount() - 1; k >= 0; --k) {
    const BOOL sep = (popup.GetMenuState(static_cast<UINT>(k), MF_BYPOSITION) & MF_SEPARATOR) != 0;
    const BOOL prevSep = k == 0 || (popup.GetMenuState(static_cast<UINT>(k - 1), MF_BYPOSITION) & MF_SEPARATOR) != 0;
    if (sep && (prevSep || k == popup.GetMenuItemCount() - 1)) DeleteMenuItem(popup, static_cast<UINT>(k), MF_BYPOSITION);
  }
}

void FillStudiesMenu(CMenu& popup, const CKXDocument* pDocument, BOOL bDebug) {
  DeleteAllItems(popup);
  const int kind = pDocument ? CKXView::GetStudyKind(pDocument->m_pCurrentStudiable) : 0;
  if (kind) {
    CMenu all;
    if (CMenu* catalogue = LoadCatalogue(all, IDR_ALL_STUDIES)) {
      std::vector<UINT> offered;
      CKXView::GetOfferedStudies(kind, offered);
      for (int i = 0; i < catalogue->GetMenuItemCount(); ++i) {
        const UINT id = catalogue->GetMenuItemID(i);
        if (id == 0) {
          AppendMenuSeparator(popup);
        } else if (std::find(offered.begin(), offered.end(), id) != offered.end()) {
          CString text;
          catalogue->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
          if (!bDebug && text.Find(u"[debug]") == 0) continue;
          AppendMenuCommand(popup, 0, id, text, GetStudyCommandIcon(id, CurrentStudiableKind(pDocument)));
          // One entry per command: a text listed twice (two classes, one menu) is offered once.
          offered.erase(std::find(offered.begin(), offered.end(), id));
        }
      }
      all.DestroyMenu();
    } else {
      SpyLogPrintf(u"ERROR: unable to load menu resources IDR_ALL_STUDIES\n");
    }
  }
  RemoveExtraSeparators(popup);
  if (popup.GetMenuItemCount() == 0) {
    CMenu none;
    if (CMenu* catalogue = LoadCatalogue(none, IDR_NO_STUDIES)) {
      CString text;
      catalogue->GetMenuString(ID_NO_STUDIES, text, MF_BYCOMMAND);
      AppendMenuCommand(popup, 0, ID_NO_STUDIES, text, 0);
      none.DestroyMenu();
    }
  }
}

void FillIllustrationsMenu(CMenu& popup, BOOL bDebug) {
  if (!bDebug)
    for (const UINT id : {33016u, 33018u, 33017u, 33019u})
      if (popup.GetMenuState(id, MF_BYCOMMAND) != static_cast<UINT>(-1)) DeleteMenuItem(popup, id, MF_BYCOMMAND);
  RemoveExtraSeparators(popup);
}

CString BankMenuText(const CString& strName) {
  CString name = strName;
  name.Trim();
  if (name.GetLength() > 50) name = name.Left(50) + u"...";
  return PlainMenuText(name);
}

void FillBankMenu(CMenu& popup, const CKXDocument* pDocument) {
  for (int k = popup.GetMenuItemCount() - 1; k >= 0; --k) {
    const UINT id = popup.GetMenuItemID(k);
    if (id >= ID_BANK_EMPTY && id <= ID_BANK_ITEM_LAST) DeleteMenuItem(popup, static_cast<UINT>(k), MF_BYPOSITION);
  }
  if (!pDocument || pDocument->m_Bank.IsEmpty()) {
    AppendMenuCommand(popup, MF_DISABLED | MF_GRAYED, ID_BANK_EMPTY, LoadStringById(IDS_BANK_EMPTY), 0);
  } else {
    UINT id = ID_BANK_EMPTY;
    for (POSITION pos = pDocument->m_Bank.GetHeadPosition(); pos && id <= ID_BANK_ITEM_LAST; ++id) {
      const auto* item = static_cast<const CBankItem*>(pDocument->m_Bank.GetNext(pos));
      const BOOL current = item->m_pStudiable && item->m_pStudiable == pDocument->m_pCurrentStudiable;
      AppendMenuCommand(popup, current ? MF_CHECKED : 0, id, BankMenuText(item->m_strName),
                        item->m_pStudiable ? item->m_pStudiable->GetIconID() : 0);
    }
  }
  RemoveExtraSeparators(popup);
}

int FillMiniMacrosMenu(CMenu& popup, const CStringArray& names) {
  constexpr int kFixedItems = 5;
  constexpr UINT kMiniMacroIcon = 903;
  while (popup.GetMenuItemCount() > kFixedItems) DeleteMenuItem(popup, kFixedItems, MF_BYPOSITION);
  const int limit = ID_MINI_MACRO_LAST - ID_MINI_MACRO_FIRST + 1;
  int i = 0;
  for (; i < names.GetSize(); ++i) {
    if (i == limit) {
      CString text;
      text.Format(u"You can only create %d mini-macro", limit);
      ShowMaskableMessageBox(text, MB_OK, TRUE);
      break;
    }
    AppendMenuCommand(popup, 0, ID_MINI_MACRO_FIRST + static_cast<UINT>(i), PlainMenuText(names[i]), kMiniMacroIcon);
  }
  if (i == 0) AppendMenuCommand(popup, 0, ID_NO_MINI_MACRO, LoadStringById(ID_NO_MINI_MACRO), 0);
  return i;
}

void BreakMenuIntoColumns(CMenu& popup, int nLimit) {
  // Owner-drawn items measure themselves; plain ones are a text line, half a line for a separator.
  const int line = GetSystemMetrics(SM_CYMENU);
  int running = 0;
  for (int i = 0; i < popup.GetMenuItemCount(); ++i) {
    const UINT state = popup.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
    int height = (state & MF_SEPARATOR) ? line / 2 : line;
    if (TPopupDesc* d = GetMenuItemDesc(TRUE, static_cast<UINT>(i), &popup)) {
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, popup.GetMenuItemID(i), 0, 0, reinterpret_cast<ULONG_PTR>(d)};
      d->MeasureItem(&mis);
      height = static_cast<int>(mis.itemHeight);
    }
    running += height;
    if (running > nLimit && i > 0) {
      MENUITEMINFO mii{};
      mii.cbSize = sizeof(mii);
      mii.fMask = MIIM_FTYPE;
      popup.GetMenuItemInfo(static_cast<UINT>(i), &mii, TRUE);
      mii.fType |= MFT_MENUBARBREAK;
      popup.SetMenuItemInfo(static_cast<UINT>(i), &mii, TRUE);
      running = height;
    }
  }
}

int GetMenuColumnLimit() { return 9 * GetSystemMetrics(SM_CYSCREEN) / 10; }

void CMainFrame::RebuildRunTimeMenus(CMenu* pMenu) {
  CApplication* app = GetApplication();
  // The screen interface's menu has no run-time popups.
  if (!pMenu || pMenu->m_hMenu != m_hMenuDefault || (app && app->m_nUserMode == 5)) return;
  const CKXDocument* doc = app ? app->GetActiveDocument() : nullptr;
  const BOOL bDebug = app && app->m_bDebug;
  if (CMenu* bank = pMenu->GetSubMenu(kBankPopup)) FillBankMenu(*bank, doc);
  if (CMenu* operators = pMenu->GetSubMenu(kOperatorsPopup)) FillOperatorsMenu(*operators, doc, bDebug);
  if (CMenu* studies = pMenu->GetSubMenu(kStudiesPopup)) FillStudiesMenu(*studies, doc, bDebug);
  int i = 5;
  if (pMenu->GetMenuItemCount() >= kPopupsWithMiniMacros) {
    // The mini-macros of the studiable's kind come with the automation commands: none listed yet.
    if (CMenu* miniMacros = pMenu->GetSubMenu(i)) FillMiniMacrosMenu(*miniMacros, CStringArray());
    ++i;
  }
  ++i;  // Statistics: nothing to fill
  if (CMenu* illustrations = pMenu->GetSubMenu(i)) FillIllustrationsMenu(*illustrations, bDebug);
  const int limit = GetMenuColumnLimit();
  for (int i = 0; i < kColumnPopups; ++i)
    if (CMenu* popup = pMenu->GetSubMenu(i)) BreakMenuIntoColumns(*popup, limit);
}
