// The menu model: items and handles.
#include "Menu.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "MenuModel.h"
#include "Resources.h"

// Keeps menus as records in a table from handle to QMenuRec, and offers them both as Win32-style
// functions and through the CMenu wrapper. Most functions resolve a handle with QMenuFromHandle,
// locate an item with QMenuFindItem, and then read or change the item in its record. A popup item
// refers to its submenu by handle, so a tree is a set of separate records that DestroyRec takes
// down together. A record also knows its wrapper: either an attached CMenu, which owns the menu,
// or a temporary one that the record owns. That two-way link dictates the order of steps in
// Attach, Detach and destruction.
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

// Guards the table and the handle counter. Lookups return the record after the lock is released,
// so the lock does not cover work on a record's items.
std::recursive_mutex g_menuMutex;
std::unordered_map<HMENU, QMenuRec*>& Menus() {
  // A function-local static is built on first use, so menus can be created during the static
  // initialisation of other objects.
  static std::unordered_map<HMENU, QMenuRec*> menus;
  return menus;
}
std::uintptr_t g_nextMenu = 0x20000;

HMENU NewMenu(bool popup) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
  // Handles only count up and are not reused after a menu is destroyed, so a stale handle finds
  // nothing instead of a different menu.
  g_nextMenu += 4;
  auto* rec = new QMenuRec;
  rec->popup = popup;
  Menus()[h] = rec;
  return h;
}

}  // namespace

QMenuRec* QMenuFromHandle(HMENU hMenu) {
  std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
  auto it = Menus().find(hMenu);
  return it == Menus().end() ? nullptr : it->second;
}

// The index of an item by position or by command (searching submenus, as Win32 does); with
// ppOwner the menu that holds it.
int QMenuFindItem(HMENU hMenu, UINT uItem, UINT uFlags, HMENU* pOwner) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return -1;
  if (uFlags & MF_BYPOSITION) {
    if (uItem >= m->items.size()) return -1;
    if (pOwner) *pOwner = hMenu;
    return static_cast<int>(uItem);
  }
  // Plain commands of this menu are tried before any submenu, so an id used at both levels
  // resolves to the outer item.
  for (size_t i = 0; i < m->items.size(); ++i) {
    const QMenuItem& it = m->items[i];
    if (!(it.flags & MF_POPUP) && it.id == uItem) {
      if (pOwner) *pOwner = hMenu;
      return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    const QMenuItem& it = m->items[i];
    if (it.flags & MF_POPUP) {
      // A popup title is found by its handle used as the id too.
      if (reinterpret_cast<UINT_PTR>(it.hSub) == uItem || it.id == uItem) {
        if (pOwner) *pOwner = hMenu;
        return static_cast<int>(i);
      }
      // A popup whose handle is no longer in the table gives -1, and the search goes on with the
      // next item.
      int r = QMenuFindItem(it.hSub, uItem, uFlags, pOwner);
      if (r >= 0) return r;
    }
  }
  return -1;
}

namespace {

// Returns a pointer into the owner's vector. It is valid only until items are added to or removed
// from that menu, or the menu is destroyed.
QMenuItem* FindItem(HMENU hMenu, UINT uItem, UINT uFlags, HMENU* pOwner = nullptr) {
  HMENU owner = nullptr;
  int i = QMenuFindItem(hMenu, uItem, uFlags, &owner);
  if (i < 0) return nullptr;
  if (pOwner) *pOwner = owner;
  return &QMenuFromHandle(owner)->items[static_cast<size_t>(i)];
}

// An item keeps state and type bits together in one flags field; these masks let one group be
// replaced without disturbing the other. The radio mark is apart, in the item's type field.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr UINT kTypeBits = MF_POPUP | MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP;

void FillItem(QMenuItem& it, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem) {
  // Masking drops the lookup bits such as MF_BYPOSITION, which callers pass in the same argument.
  it.flags = uFlags & (kStateBits | kTypeBits);
  if (uFlags & MF_POPUP) {
    it.hSub = reinterpret_cast<HMENU>(uIDNewItem);
    // The submenu's handle doubles as the popup's id, so the title can be found by that value.
    it.id = static_cast<UINT>(uIDNewItem);
  } else {
    it.hSub = nullptr;
    it.id = static_cast<UINT>(uIDNewItem);
  }
  if (uFlags & MF_OWNERDRAW) {
    // For an owner-drawn item the text argument is application data, so it is stored as a number
    // and never read as a string.
    it.data = reinterpret_cast<ULONG_PTR>(lpNewItem);
    it.text.clear();
  } else if (uFlags & MF_SEPARATOR) {
    it.text.clear();
  } else if (!(uFlags & MF_BITMAP) && lpNewItem) {
    it.text = lpNewItem;
  }
}

// Destroys a menu with all its submenus. An unknown handle is ignored, which also ends the
// recursion if a submenu was destroyed earlier.
void DestroyRec(HMENU hMenu) {
  QMenuRec* m = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_menuMutex);
    auto itr = Menus().find(hMenu);
    if (itr == Menus().end()) return;
    m = itr->second;
    // Must come before the rest. Deleting the record also deletes a temporary wrapper, whose
    // destructor calls DestroyMenu on the same handle; with the entry gone, that call finds
    // nothing and returns.
    Menus().erase(itr);
  }
  for (auto& it : m->items)
    if (it.flags & MF_POPUP) DestroyRec(it.hSub);
  // The attached CMenu outlives the menu, so it is emptied here and its destructor has nothing
  // left to destroy.
  if (m->pPermanent) m->pPermanent->m_hMenu = nullptr;
  delete m;
}

}  // namespace

// Defined where CMenu is a complete type, which the record's owning pointer to its temporary
// wrapper needs for deletion.
QMenuRec::~QMenuRec() = default;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }
BOOL IsMenu(HMENU hMenu) { return QMenuFromHandle(hMenu) ? TRUE : FALSE; }

BOOL DestroyMenu(HMENU hMenu) {
  if (!QMenuFromHandle(hMenu)) return FALSE;
  DestroyRec(hMenu);
  return TRUE;
}

BOOL AppendMenu(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return FALSE;
  // A popup must refer to an existing menu. From then on the parent's destruction takes the
  // submenu with it.
  if ((uFlags & MF_POPUP) && !QMenuFromHandle(reinterpret_cast<HMENU>(uIDNewItem))) return FALSE;
  QMenuItem it;
  FillItem(it, uFlags, uIDNewItem, lpNewItem);
  m->items.push_back(std::move(it));
  return TRUE;
}

// Inserts before the item found. By command, that item may sit in a submenu, and the new one then
// goes into that submenu rather than into hMenu.
BOOL InsertMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return FALSE;
  if ((uFlags & MF_POPUP) && !QMenuFromHandle(reinterpret_cast<HMENU>(uIDNewItem))) return FALSE;
  HMENU owner = hMenu;
  size_t pos;
  if (uFlags & MF_BYPOSITION) {
    // A position of -1 or one past the end appends. In a menu of three items, 3 and 10 both give
    // 3.
    pos = uPosition == static_cast<UINT>(-1) || uPosition > m->items.size() ? m->items.size() : uPosition;
  } else {
    int i = QMenuFindItem(hMenu, uPosition, MF_BYCOMMAND, &owner);
    if (i < 0) {
      // Win32 appends when the command is not found.
      owner = hMenu;
      pos = m->items.size();
    } else {
      pos = static_cast<size_t>(i);
    }
  }
  QMenuRec* om = QMenuFromHandle(owner);
  QMenuItem it;
  FillItem(it, uFlags, uIDNewItem, lpNewItem);
  om->items.insert(om->items.begin() + static_cast<std::ptrdiff_t>(pos), std::move(it));
  return TRUE;
}

BOOL ModifyMenu(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCTSTR lpNewItem) {
  QMenuItem* it = FindItem(hMenu, uPosition, uFlags);
  if (!it) return FALSE;
  HMENU oldSub = (it->flags & MF_POPUP) ? it->hSub : nullptr;
  // The replaced submenu is destroyed unless the same handle is being set again, as when only the
  // title changes. The item pointer stays usable because it lies in the parent's vector.
  if (oldSub && !((uFlags & MF_POPUP) && reinterpret_cast<HMENU>(uIDNewItem) == oldSub)) DestroyMenu(oldSub);
  FillItem(*it, uFlags, uIDNewItem, lpNewItem);
  return TRUE;
}

// Takes the item out but leaves its submenu alive, so the caller can still use that handle.
// DeleteMenu destroys it instead.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  HMENU owner = nullptr;
  int i = QMenuFindItem(hMenu, uPosition, uFlags, &owner);
  if (i < 0) return FALSE;
  QMenuRec* m = QMenuFromHandle(owner);
  m->items.erase(m->items.begin() + i);
  return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
  HMENU owner = nullptr;
  int i = QMenuFindItem(hMenu, uPosition, uFlags, &owner);
  if (i < 0) return FALSE;
  QMenuRec* m = QMenuFromHandle(owner);
  // The submenu handle has to be read before erase, which destroys the item.
  HMENU sub = (m->items[static_cast<size_t>(i)].flags & MF_POPUP) ? m->items[static_cast<size_t>(i)].hSub : nullptr;
  m->items.erase(m->items.begin() + i);
  if (sub) DestroyMenu(sub);
  return TRUE;
}

int GetMenuItemCount(HMENU hMenu) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return static_cast<UINT>(-1);
  const QMenuItem& it = m->items[static_cast<size_t>(nPos)];
  // A popup has no command, so -1 is returned although its id field is filled. An invalid position
  // gives the same value.
  return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
  const QMenuItem& it = m->items[static_cast<size_t>(nPos)];
  return (it.flags & MF_POPUP) ? it.hSub : nullptr;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  QMenuItem* it = FindItem(hMenu, uId, uFlags);
  if (!it) return static_cast<UINT>(-1);
  // For a plain item the type bits are returned along with the state bits. A missing item gives
  // all ones, so callers must test for that before testing bits.
  UINT state = it->flags & ~MF_POPUP;
  if (it->flags & MF_POPUP) {
    // A popup reports its item count in the high byte.
    int n = GetMenuItemCount(it->hSub);
    // A popup with three items and no other flags gives 0x310: 3 in the high byte and MF_POPUP
    // (0x10) in the low one.
    state = (state & 0xFF) | MF_POPUP | (static_cast<UINT>(n) << 8);
  }
  return state;
}

int GetMenuString(HMENU hMenu, UINT uIDItem, LPTSTR lpString, int cchMax, UINT flags) {
  QMenuItem* it = FindItem(hMenu, uIDItem, flags);
  if (!it) return 0;
  int n = static_cast<int>(it->text.size());
  // Without a buffer the full length is returned, so a caller can size one; the terminator is not
  // counted.
  if (!lpString || cchMax <= 0) return n;
  // One place is kept for the terminator. "Options" with cchMax 5 copies "Opti" and returns 4.
  int copy = std::min(n, cchMax - 1);
  std::copy(it->text.begin(), it->text.begin() + copy, lpString);
  lpString[copy] = 0;
  return copy;
}

// uEnable carries both the lookup mode and the new state. Neither state bit set means enabled, and
// the previous two bits are returned, or -1 if nothing was found.
UINT EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  QMenuItem* it = FindItem(hMenu, uIDEnableItem, uEnable);
  if (!it) return static_cast<UINT>(-1);
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  QMenuItem* it = FindItem(hMenu, uIDCheckItem, uCheck);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (uCheck & MF_CHECKED);
  return old;
}

// Checks one item of a range and unchecks the others, marking the whole range as radio items. Only
// this menu is searched, not its submenus. The result is TRUE only if the item to check lies in
// the range.
BOOL CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return FALSE;
  BOOL found = FALSE;
  if (flags & MF_BYPOSITION) {
    // The size test also ends the loop when last is beyond the menu, even for the largest UINT.
    for (UINT i = first; i <= last && i < m->items.size(); ++i) {
      QMenuItem& it = m->items[i];
      it.type |= MFT_RADIOCHECK;
      it.flags = (it.flags & ~MF_CHECKED) | (i == check ? MF_CHECKED : 0);
      found |= i == check;
    }
  } else {
    for (auto& it : m->items) {
      // Popups are skipped because their ids can be handle values that happen to fall in the
      // range.
      if ((it.flags & MF_POPUP) || it.id < first || it.id > last) continue;
      it.type |= MFT_RADIOCHECK;
      it.flags = (it.flags & ~MF_CHECKED) | (it.id == check ? MF_CHECKED : 0);
      found |= it.id == check;
    }
  }
  return found;
}

BOOL GetMenuItemInfo(HMENU hMenu, UINT item, BOOL fByPosition, LPMENUITEMINFO lpmii) {
  QMenuItem* it = FindItem(hMenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it || !lpmii) return FALSE;
  UINT mask = lpmii->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) {
    // Puts the type together from its two places: the layout and drawing bits in flags and the
    // radio mark in type.
    lpmii->fType = (it->flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP)) |
                   it->type;
  }
  if (mask & MIIM_STATE) lpmii->fState = it->flags & kStateBits;
  if (mask & MIIM_ID) lpmii->wID = it->id;
  if (mask & MIIM_SUBMENU) lpmii->hSubMenu = (it->flags & MF_POPUP) ? it->hSub : nullptr;
  if (mask & MIIM_DATA) lpmii->dwItemData = it->data;
  if (mask & (MIIM_STRING | MIIM_TYPE)) {
    // With the older MIIM_TYPE an owner-drawn item yields no text; MIIM_STRING asks for it
    // explicitly.
    if (!(it->flags & MF_OWNERDRAW) || (mask & MIIM_STRING)) {
      UINT n = static_cast<UINT>(it->text.size());
      if (lpmii->dwTypeData && lpmii->cch > 0) {
        UINT copy = std::min(n, lpmii->cch - 1);
        std::copy(it->text.begin(), it->text.begin() + copy, lpmii->dwTypeData);
        lpmii->dwTypeData[copy] = 0;
      }
      // Reports the full length even when the copy was cut or no buffer was given. A caller can
      // ask once with a null dwTypeData, then allocate cch + 1 characters.
      lpmii->cch = n;
    }
  }
  return TRUE;
}

// Only the parts named in fMask change. Each group clears its own bits first, so a bit missing
// from the new value is turned off.
BOOL SetMenuItemInfo(HMENU hMenu, UINT item, BOOL fByPosition, const MENUITEMINFO* lpmii) {
  QMenuItem* it = FindItem(hMenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it || !lpmii) return FALSE;
  UINT mask = lpmii->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) {
    UINT typeBits = MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP;
    it->flags = (it->flags & ~typeBits) | (lpmii->fType & typeBits);
    // Only the radio mark is kept here, since the other type bits went into flags above.
    it->type = lpmii->fType & MFT_RADIOCHECK;
    if ((mask & MIIM_TYPE) && !(lpmii->fType & (MF_OWNERDRAW | MF_SEPARATOR | MF_BITMAP)) && lpmii->dwTypeData)
      it->text = lpmii->dwTypeData;
  }
  if (mask & MIIM_STATE) it->flags = (it->flags & ~kStateBits) | (lpmii->fState & kStateBits);
  if (mask & MIIM_ID) it->id = lpmii->wID;
  if (mask & MIIM_SUBMENU) {
    if (lpmii->hSubMenu) {
      it->flags |= MF_POPUP;
      it->hSub = lpmii->hSubMenu;
    } else {
      it->flags &= ~MF_POPUP;
      it->hSub = nullptr;
    }
  }
  if (mask & MIIM_DATA) it->data = lpmii->dwItemData;
  if ((mask & MIIM_STRING) && lpmii->dwTypeData) it->text = lpmii->dwTypeData;
  return TRUE;
}

BOOL InsertMenuItem(HMENU hMenu, UINT item, BOOL fByPosition, const MENUITEMINFO* lpmi) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m || !lpmi) return FALSE;
  // A blank item is inserted first and then filled through SetMenuItemInfo, so both functions read
  // the structure in the same way.
  if (!InsertMenu(hMenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, 0, u"")) return FALSE;
  HMENU owner = hMenu;
  size_t pos;
  if (fByPosition) {
    // The blank item is already counted here. Position 10 in a menu of three was appended at 3,
    // and 10 >= 4 gives 4 - 1 = 3 again.
    pos = item >= m->items.size() ? m->items.size() - 1 : item;
  } else {
    int i = -1;
    for (size_t k = 0; k < m->items.size(); ++k)
      if (m->items[k].id == 0 && m->items[k].text.empty() && !(m->items[k].flags & MF_POPUP)) i = static_cast<int>(k);
    pos = static_cast<size_t>(std::max(i, 0));
  }
  MENUITEMINFO full = *lpmi;
  return SetMenuItemInfo(owner, static_cast<UINT>(pos), TRUE, &full);
}

BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return FALSE;
  // The old default goes first, so this menu holds one at most. It is gone even if the new item is
  // not found; -1 asks for just this clearing.
  for (auto& it : m->items) it.flags &= ~MF_DEFAULT;
  if (uItem == static_cast<UINT>(-1)) return TRUE;
  QMenuItem* it = FindItem(hMenu, uItem, fByPos ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it) return FALSE;
  it->flags |= MF_DEFAULT;
  return TRUE;
}

// Builds a menu tree from a flat resource list in which each entry gives its depth. Returns null
// if the resource is not found; the caller owns the root.
HMENU LoadMenu(HINSTANCE, LPCTSTR lpMenuName) {
  const QRcMenu* r = IS_INTRESOURCE(lpMenuName)
                         ? QFindMenuResource(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpMenuName)))
                         : QFindMenuResource(std::u16string_view(lpMenuName));
  if (!r) return nullptr;
  HMENU root = CreateMenu();
  // The items of a popup follow it one level deeper; a stack of open popups builds the tree.
  std::vector<HMENU> stack{root};
  for (UINT i = 0; i < r->nItems; ++i) {
    // An entry of depth d belongs to the menu at stack[d]. After a popup "File" at depth 0 and
    // "Open" at depth 1, a popup "Help" at depth 0 first pops File and so lands in the root.
    const QRcMenuItem& it = r->pItems[i];
    while (stack.size() > static_cast<size_t>(it.nDepth) + 1) stack.pop_back();
    if (stack.size() < static_cast<size_t>(it.nDepth) + 1) continue;  // malformed depth: skipped
    HMENU parent = stack.back();
    UINT flags = it.nFlags & ~MF_HELP;
    // The extended format keeps type and state in fields of their own, so the flags are put
    // together from those, limited to the bits listed.
    if (r->bEx) flags = (it.nFlags & MF_POPUP) | (it.dwType & (MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK)) |
                        (it.dwState & (MF_GRAYED | MF_DISABLED | MF_CHECKED));
    LPCTSTR text = it.pszText ? it.pszText : u"";
    if (flags & MF_POPUP) {
      HMENU sub = CreatePopupMenu();
      AppendMenu(parent, flags, reinterpret_cast<UINT_PTR>(sub), text);
      if (r->bEx) {
        QMenuItem* title = FindItem(parent, static_cast<UINT>(GetMenuItemCount(parent) - 1), MF_BYPOSITION);
        // AppendMenu stored the submenu's handle as the id; the extended format gives titles an id
        // of their own, which replaces it.
        if (title) title->id = it.nID;
      }
      stack.push_back(sub);
    } else if ((flags & MF_SEPARATOR) || (it.nID == 0 && (!it.pszText || !*it.pszText))) {
      AppendMenu(parent, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenu(parent, flags, it.nID, text);
    }
  }
  return root;
}

// ---------------------------------------------------------------------------------------------
// CMenu

CMenu::CMenu() = default;

// The wrapper owns its menu, so a menu that must outlive it has to be detached first.
CMenu::~CMenu() {
  if (m_hMenu) DestroyMenu();
}

HMENU CMenu::GetSafeHmenu() const {
  const CMenu* p = this;
  // Hides the pointer's origin from the optimiser, which may otherwise assume that this is never
  // null and drop the test below.
  asm("" : "+r"(p));
  return p ? p->m_hMenu : nullptr;
}

// Prefers the attached wrapper, else makes one temporary wrapper per menu and reuses it. The
// record owns the temporary, so callers must not delete it or keep it beyond the menu's life or a
// later Attach.
CMenu* CMenu::FromHandle(HMENU hMenu) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m) return nullptr;
  if (m->pPermanent) return m->pPermanent;
  if (!m->temp) {
    m->temp = std::make_unique<CMenu>();
    m->temp->m_hMenu = hMenu;
  }
  return m->temp.get();
}

BOOL CMenu::Attach(HMENU hMenu) {
  QMenuRec* m = QMenuFromHandle(hMenu);
  if (!m || m_hMenu) return FALSE;
  m_hMenu = hMenu;
  m->pPermanent = this;
  // The temporary is emptied before it is deleted; otherwise its destructor would destroy the menu
  // being attached.
  if (m->temp) m->temp->m_hMenu = nullptr;
  m->temp.reset();
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  // The link is cleared only if it points here, because a temporary wrapper is not the record's
  // permanent one.
  if (QMenuRec* m = QMenuFromHandle(h); m && m->pPermanent == this) m->pPermanent = nullptr;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT nIDResource) { return LoadMenu(MAKEINTRESOURCE(nIDResource)); }
BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
  HMENU h = ::LoadMenu(nullptr, lpszResourceName);
  return h ? Attach(h) : FALSE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaching first leaves the object empty and ready for another Attach. The handle is held in a
  // local because a temporary wrapper is deleted along with its record, so no member may be
  // touched after the call.
  HMENU h = Detach();
  return ::DestroyMenu(h);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::AppendMenu(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::InsertMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  return ::ModifyMenu(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }
BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) { return ::DeleteMenu(m_hMenu, nPosition, nFlags); }
UINT CMenu::GetMenuItemCount() const {
  int n = ::GetMenuItemCount(m_hMenu);
  return n < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(n);
}
UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }
UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }
int CMenu::GetMenuString(UINT nIDItem, LPTSTR lpString, int nMaxCount, UINT nFlags) const {
  return ::GetMenuString(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}
int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  QMenuItem* it = FindItem(m_hMenu, nIDItem, nFlags);
  // Takes the label whole, with no length limit; an item that is not found empties rString and
  // gives 0.
  rString = it ? CString(it->text) : CString();
  return rString.GetLength();
}
// A position without a popup gives a null handle, for which FromHandle returns null.
CMenu* CMenu::GetSubMenu(int nPos) const { return FromHandle(::GetSubMenu(m_hMenu, nPos)); }
UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) { return ::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable); }
UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) { return ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck); }
BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags) {
  return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}
// Changes only the shape of the mark, not whether the item is checked. The item is found by
// position only.
void CMenu::SetRadioItem(UINT nPos, BOOL bRadio) {
  if (QMenuItem* it = FindItem(m_hMenu, nPos, MF_BYPOSITION)) {
    if (bRadio)
      it->type |= MFT_RADIOCHECK;
    else
      it->type &= ~MFT_RADIOCHECK;
  }
}
BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos) {
  return ::GetMenuItemInfo(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}
BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos) {
  return ::SetMenuItemInfo(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}
BOOL CMenu::InsertMenuItem(UINT uItem, LPMENUITEMINFO lpMenuItemInfo, BOOL fByPos) {
  return ::InsertMenuItem(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}
BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos) { return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos); }
BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  // The 0 fills the function's reserved argument; without a window a null owner is passed.
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? reinterpret_cast<HWND>(QHwndOfWnd(pWnd)) : nullptr, lpRect);
}
void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}
