// The popups of the main menu that follow the document: the studies the current studiable's kind
// offers, the bank's items, the mini-macros, the debug-only illustrations; long popups in columns.
#include <initializer_list>
#include <map>
#include <vector>

#include "Addons.h"
#include "Application.h"
#include "BankItem.h"
#include "FloatingBankWnd.h"
#include "KXDocument.h"
#include "CustomMenus.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "KXMenuIcons.h"
#include "KXObject.h"
#include "KXView.h"
#include "Languages.h"
#include "MainFrame.h"
#include "Menu.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "MiniMacros.h"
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
  for (int k = static_cast<int>(popup.GetMenuItemCount()) - 1; k >= 0; --k) {
    const BOOL sep = IsMenuSeparatorAt(popup, k);
    const BOOL prevSep = k == 0 || IsMenuSeparatorAt(popup, k - 1);
    if (sep && (prevSep || k == static_cast<int>(popup.GetMenuItemCount()) - 1))
      DeleteMenuItem(popup, static_cast<UINT>(k), MF_BYPOSITION);
  }
}

BOOL AddAddonItems(const CKXDocument* pDocument, int nAddonKind, CMenu& popup) {
  CAddonDefinitions* defs = pDocument ? pDocument->m_pAddonDefinitions.get() : nullptr;
  if (!defs || nAddonKind < 1 || nAddonKind > 3) return FALSE;
  // As their definition file declares them now.
  ReloadAddonFunctions(*defs, nAddonKind, CKXView::GetStudyKind(pDocument->m_pCurrentStudiable));
  const std::vector<CAddonFunction>& functions = defs->m_aFunctions[nAddonKind - 1];
  if (functions.empty()) return TRUE;
  const int n = popup.GetMenuItemCount();
  if (n == 0 || !IsMenuSeparatorAt(popup, n - 1)) AppendMenuSeparator(popup);
  for (const CAddonFunction& f : functions) AppendMenuCommand(popup, 0, f.m_nCommandId, PlainMenuText(f.m_strLabel), 0);
  return TRUE;
}

void FillStudiesMenu(CMenu& popup, const CKXDocument* pDocument, BOOL bDebug) {
  DeleteAllItems(popup);
  const int kind = pDocument ? CKXView::GetStudyKind(pDocument->m_pCurrentStudiable) : 0;
  if (kind) {
    CMenu all;
    if (CMenu* catalogue = LoadCatalogue(all, IDR_ALL_STUDIES)) {
      std::vector<UINT> offered;
      CKXView::GetOfferedStudies(kind, offered);
      for (int i = 0; i < static_cast<int>(catalogue->GetMenuItemCount()); ++i) {
        const UINT id = catalogue->GetMenuItemID(i);
        if (id == 0) {
          AppendMenuSeparator(popup);
        } else if (std::find(offered.begin(), offered.end(), id) != offered.end() && GetCustomMenu().IsCommandEnabled(id)) {
          CString text;
          catalogue->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
          if (!bDebug && (text.Find(u"[debug]") == 0 || CKXView::IsSupersededStudy(kind, id))) continue;
          AppendMenuCommand(popup, 0, id, text, GetStudyCommandIcon(id, CurrentStudiableKind(pDocument)));
          // One entry per command: a text listed twice (two classes, one menu) is offered once.
          offered.erase(std::find(offered.begin(), offered.end(), id));
        }
      }
      all.DestroyMenu();
    } else {
      SpyLogPrintf(u"ERROR: unable to load menu resources IDR_ALL_STUDIES\n");
    }
    AddAddonItems(pDocument, 2, popup);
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

namespace {

struct TItemIcon {
  UINT nCommand, nIcon;
};

// Items of the fixed popups get their icons (those whose pictures the program has).
void SetItemIcons(CMenu& popup, std::initializer_list<TItemIcon> icons, BOOL bForce) {
  for (const TItemIcon& i : icons)
    if (popup.GetMenuState(i.nCommand, MF_BYCOMMAND) != static_cast<UINT>(-1))
      SetMenuItemIcon(&popup, i.nCommand, i.nIcon, bForce);
}

}  // namespace

void FillFileMenu(CMenu& popup) {
  SetItemIcons(popup, {{50145, 759}, {50152, 864}, {43104, 822}, {50140, 823}, {33309, 925}, {57606, 926}, {57665, 931}},
               TRUE);
  RemoveExtraSeparators(popup);
}

void FillEditMenu(CMenu& popup) {
  // No embedded objects here: their items go.
  for (const UINT id : {57856u, 57857u, 57872u})
    if (popup.GetMenuState(id, MF_BYCOMMAND) != static_cast<UINT>(-1)) DeleteMenuItem(popup, id, MF_BYCOMMAND);
  SetItemIcons(popup, {{43310, 762}, {43126, 833}, {42000, 832}, {43125, 831}, {43124, 830}, {43114, 846}, {43113, 847},
                       {33313, 924}},
               TRUE);
  RemoveExtraSeparators(popup);
}

void FillReservesMenu(CMenu& popup) {
  SetItemIcons(popup, {{43003, 845}, {43386, 775}, {43387, 776}, {43004, 927}, {43380, 826}, {43379, 827}}, TRUE);
}

void FillIllustrationsMenu(CMenu& popup, BOOL bDebug) {
  SetItemIcons(popup, {{33003, 761}, {33004, 762}, {33005, 763}, {33000, 756}, {33015, 747}, {33001, 745}, {33002, 757},
                       {33006, 748}, {33007, 750}, {33010, 930}, {33008, 821}, {33012, 465}, {33011, 760}, {33013, 921}},
               FALSE);
  // The results table is everyone's; the buttons are the developers'.
  if (!bDebug)
    for (const UINT id : {33018u, 33017u, 33019u})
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
  // The floating operator is not offered from here.
  if (popup.GetMenuState(ID_VIEW_FLOATING_OPERATOR, MF_BYCOMMAND) != static_cast<UINT>(-1))
    DeleteMenuItem(popup, ID_VIEW_FLOATING_OPERATOR, MF_BYCOMMAND);
  SetItemIcons(popup, {{ID_RENAME_STUDIABLE, IDI_RENAME_STUDIABLE}, {ID_DELETE_STUDIABLE, IDI_DELETE_STUDIABLE}}, TRUE);
  // Without external commands their submenu goes, with the separator before it.
  if (CAddonDefinitions* defs = pDocument ? pDocument->m_pAddonDefinitions.get() : nullptr) {
    ReloadAddonFunctions(*defs, 3, 0);
    if (defs->m_aFunctions[2].empty())
      for (int k = popup.GetMenuItemCount() - 1; k >= 0; --k) {
        CMenu* sub = popup.GetSubMenu(k);
        const UINT first = sub && sub->GetMenuItemCount() > 0 ? sub->GetMenuItemID(0) : 0;
        if (first < ID_NO_EXTERNAL_COMMAND || first > ID_EXTERNAL_CALL_LAST) continue;
        DeleteMenuItem(popup, static_cast<UINT>(k), MF_BYPOSITION);
        if (k > 0) DeleteMenuItem(popup, static_cast<UINT>(k - 1), MF_BYPOSITION);
        break;
      }
  }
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
  // Past the limit (files put in the folder by hand) the menu lists what it can, quietly: saving a new
  // mini-macro is what says the limit.
  int i = 0;
  for (; i < names.GetSize() && i < limit; ++i) {
    AppendMenuCommand(popup, 0, ID_MINI_MACRO_FIRST + static_cast<UINT>(i), PlainMenuText(names[i]), kMiniMacroIcon);
  }
  if (i == 0) AppendMenuCommand(popup, 0, ID_NO_MINI_MACRO, LoadStringById(ID_NO_MINI_MACRO), 0);
  return i;
}

void BreakMenuIntoColumns(CMenu& popup, int nLimit) {
  // Owner-drawn items measure themselves; plain ones are a text line, half a line for a separator.
  const int line = GetSystemMetrics(SM_CYMENU);
  int running = 0;
  for (int i = 0; i < static_cast<int>(popup.GetMenuItemCount()); ++i) {
    int height = IsMenuSeparatorAt(popup, i) ? line / 2 : line;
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

namespace {

// The first ".qrl" document of a folder (name without extension), empty when none.
CString FirstDocumentTitle(const CString& strFolder) {
  std::vector<TPopupDesc> files;
  if (ListDocumentFiles(files, strFolder) == 0) return CString();
  CString title = files.front().m_strText;
  const int dot = title.ReverseFind(u'.');
  return dot >= 0 ? title.Left(dot) : title;
}

}  // namespace

void FillHelpMenu(CMenu& popup, const CApplication* pApp, BOOL bWelcomeItemElsewhere) {
  auto* kx = dynamic_cast<CKXMenu*>(&popup);
  if (!kx || !pApp) return;
  // The documents come after the help topics, or after the help system's item that stands for them.
  const UINT anchor = kx->FindPosition(ID_HELP) >= 0 ? ID_HELP : ID_HELP_OPEN_SYSTEM;
  int offset = 0;
  if (kx->FindPosition(ID_QUICK_REFERENCE) < 0) {
    const CString title = FirstDocumentTitle(pApp->GetQuickReferenceFolder());
    if (!title.IsEmpty() && kx->InsertTextItemAfter(anchor, offset, 0, ID_QUICK_REFERENCE, PlainMenuText(title))) {
      SetMenuItemIcon(kx, ID_QUICK_REFERENCE, IDI_QUICK_REFERENCE, TRUE);
      ++offset;
    }
  } else {
    ++offset;
  }
  const struct {
    UINT nBase;
    int nMax;
    CString strFolder;
  } lists[] = {{ID_TUTORIAL_FIRST, 10, pApp->GetTutorialsFolder()},
               {ID_EXAMPLE_DOCUMENT_FIRST, 30, pApp->GetExampleDocumentsFolder()}};
  for (const auto& list : lists) {
    if (kx->FindPosition(list.nBase) >= 0) {
      ++offset;
      continue;
    }
    auto* documents = new CKXDocumentMenu;
    if (documents->Fill(list.strFolder, list.nMax, -1, TRUE, list.nBase) &&
        kx->InsertPopupAfter(anchor, offset, documents, KXMenuTextFromResource(list.nBase))) {
      ++offset;
    } else {
      delete documents;
    }
  }
  // The start-up choice of the welcome dialog, unless the menu bar has it elsewhere.
  if (!bWelcomeItemElsewhere && kx->FindPosition(ID_SHOW_WELCOME_DIALOG) < 0) {
    kx->InsertTextItemAfter(anchor, offset, MF_SEPARATOR, 0);
    kx->InsertTextItemAfter(anchor, offset + 1, 0, ID_SHOW_WELCOME_DIALOG, KXMenuTextFromResource(ID_SHOW_WELCOME_DIALOG));
  }
}

CString HelpDocumentPath(CMenu* pMenuBar, const CApplication* pApp, UINT nID) {
  auto* bar = dynamic_cast<CKXMenu*>(pMenuBar);
  if (!bar || !pApp) return CString();
  // The item's own text names the document: found in the submenus too.
  TPopupDesc* desc = nullptr;
  for (int i = 0; i < static_cast<int>(bar->GetMenuItemCount()) && !desc; ++i)
    if (CMenu* popup = bar->GetSubMenu(i)) {
      desc = GetMenuItemDesc(FALSE, nID, popup);
      for (int j = 0; j < static_cast<int>(popup->GetMenuItemCount()) && !desc; ++j)
        if (CMenu* sub = popup->GetSubMenu(j)) desc = GetMenuItemDesc(FALSE, nID, sub);
    }
  if (!desc || desc->m_strText.IsEmpty()) return CString();
  CString folder;
  if (nID >= ID_EXAMPLE_DOCUMENT_FIRST && nID <= ID_EXAMPLE_DOCUMENT_LAST)
    folder = pApp->GetExampleDocumentsFolder();
  else if (nID == ID_QUICK_REFERENCE)
    folder = pApp->GetQuickReferenceFolder();
  else if (nID >= ID_TUTORIAL_FIRST && nID <= ID_TUTORIAL_LAST)
    folder = pApp->GetTutorialsFolder();
  else
    return CString();
  CString title = desc->m_strText;
  title.Replace(u"&&", u"&");
  // A title is a file name of the folder: nothing that leads elsewhere.
  if (title.Find(u'/') >= 0 || title.Find(u'\\') >= 0 || title == u"." || title == u"..") return CString();
  return JoinFolderAndName(folder, title + u".qrl");
}

void CMainFrame::OnHelpDocument(UINT nID) {
  CApplication* app = GetApplication();
  const CString path = HelpDocumentPath(GetMenu(), app, nID);
  if (!path.IsEmpty()) app->OpenDocumentFile(path);
}

void CMainFrame::OnUpdateHelpDocument(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CMainFrame::RebuildRunTimeMenus(CMenu* pMenu) {
  CApplication* app = GetApplication();
  // The screen interface's menu has no run-time popups.
  if (!pMenu || pMenu->m_hMenu != m_hMenuDefault || (app && app->m_nUserMode == 5)) return;
  const CKXDocument* doc = app ? app->GetActiveDocument() : nullptr;
  const BOOL bDebug = app && app->m_bDebug;
  if (CMenu* file = pMenu->GetSubMenu(0)) FillFileMenu(*file);
  if (!bDebug)
    for (UINT debugOnly : {static_cast<UINT>(ID_EXPORT_MENU_IDS), static_cast<UINT>(ID_TEST_SEGMENTATION), static_cast<UINT>(ID_WRITE_RESOURCE_REPORT), static_cast<UINT>(ID_TEST_3D_PARAMETERS),
                            static_cast<UINT>(ID_EXECUTE_COMMAND_FILE), static_cast<UINT>(ID_IMPORT_SITE),
                            static_cast<UINT>(ID_IMPORT_SEQUENCE), static_cast<UINT>(ID_VELK_INSPECTOR),
                            static_cast<UINT>(ID_IMPORT_STRESS)})
      for (int k = 0; k < static_cast<int>(pMenu->GetMenuItemCount()); ++k)
        if (CMenu* popup = pMenu->GetSubMenu(k); popup && popup->GetMenuState(debugOnly, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
          DeleteMenuItem(*popup, debugOnly, MF_BYCOMMAND);
          RemoveExtraSeparators(*popup);
        }
  if (CMenu* edit = pMenu->GetSubMenu(1)) FillEditMenu(*edit);
  if (CMenu* bank = pMenu->GetSubMenu(kBankPopup)) {
    FillBankMenu(*bank, doc);
    const CFloatingBankWnd* wnd = GetBankWnd();
    SetMenuItemIcon(bank, ID_VIEW_BANK, wnd && wnd->IsVisible() ? IDI_BANK_SHOWN : IDI_BANK_HIDDEN, TRUE);
  }
  if (CMenu* operators = pMenu->GetSubMenu(kOperatorsPopup)) FillOperatorsMenu(*operators, doc, bDebug);
  if (CMenu* studies = pMenu->GetSubMenu(kStudiesPopup)) FillStudiesMenu(*studies, doc, bDebug);
  int i = 5;
  if (pMenu->GetMenuItemCount() >= kPopupsWithMiniMacros) {
    // The mini-macros of the current studiable's kind.
    if (CMenu* miniMacros = pMenu->GetSubMenu(i)) {
      CStringArray paths, titles;
      if (doc && doc->m_pCurrentStudiable) ListMiniMacros(CKXView::GetStudyKind(doc->m_pCurrentStudiable), paths, &titles);
      FillMiniMacrosMenu(*miniMacros, titles);
    }
    ++i;
  }
  ++i;  // Statistics: nothing to fill
  if (CMenu* illustrations = pMenu->GetSubMenu(i)) FillIllustrationsMenu(*illustrations, bDebug);
  if (CMenu* reserves = pMenu->GetSubMenu(i + 1)) FillReservesMenu(*reserves);
  const int last = pMenu->GetMenuItemCount() - 1;
  if (CMenu* help = last > i ? pMenu->GetSubMenu(last) : nullptr) {
    // The welcome dialog's switch stands in Options.
    BOOL bWelcomeElsewhere = FALSE;
    for (int k = 0; k < last && !bWelcomeElsewhere; ++k)
      if (CMenu* popup = pMenu->GetSubMenu(k))
        bWelcomeElsewhere = popup->GetMenuState(ID_SHOW_WELCOME_DIALOG, MF_BYCOMMAND) != static_cast<UINT>(-1);
    FillHelpMenu(*help, app, bWelcomeElsewhere);
  }
  const int limit = GetMenuColumnLimit();
  for (int i = 0; i < kColumnPopups; ++i)
    if (CMenu* popup = pMenu->GetSubMenu(i)) BreakMenuIntoColumns(*popup, limit);
}
