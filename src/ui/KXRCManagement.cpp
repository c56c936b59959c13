/*
 * Translates strings, dialog controls and menus from in-memory records, each with the source text
 * in slot 0 and language n in slot n + 1. Looking up a text that has no record generally adds one
 * and returns the text unchanged, so translating also fills the tables. Those additions can move
 * the entries, so a pointer to a record holds only until its table grows. Status bar texts come
 * from a separate table, derived from the strings, the menus and the main toolbar on first use.
 */
#include "KXRCManagement.h"

#include "KXToolBar.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "ShellState.h"
#include "TranslationServices.h"
#include "WinApp.h"
#include "Wnd.h"

namespace {

// The position in this table is the language index. FRA is 0, so its texts are in slot 1; ENG is
// 1, so its texts are in slot 2.
const char16_t* const kCodes[kTranslationLanguages] = {u"FRA", u"ENG", u"DEU", u"ITA", u"ESP", u"JPN", u"CHM", u"POL"};

// Both bounds are compared strictly, so ids 41001 to 42998 qualify.
constexpr int kStatusFirst = 41000;
constexpr int kStatusLast = 42999;
constexpr int kIdlePrompt = 57345;
constexpr UINT kMainToolBar = 101;

// The one flag change that needs the user's consent; the others are applied without a question.
BOOL IsNotTranslateToTranslate(int nOld, int nNew) { return nOld == 0 && nNew != 0; }

// A new menu item: 9 slots, the English text in slot 0.
CKXTranslatedMenuItem& AppendItem(std::vector<CKXTranslatedMenuItem>& items, int nKind, const CString& strEnglish) {
  CKXTranslatedMenuItem n;
  n.m_nKind = nKind;
  n.m_astrTexts.resize(CKXTranslatedMenu::kMenuSlots);
  n.m_astrTexts[0] = strEnglish;
  items.push_back(std::move(n));
  // The reference points into the vector and holds only until the next append.
  return items.back();
}

}  // namespace

CString GetTranslationLanguageCode(int nLanguage) {
  // An index outside the table falls back to ENG, while the reverse lookup answers -1 for an
  // unknown code.
  return nLanguage >= 0 && nLanguage < kTranslationLanguages ? CString(kCodes[nLanguage]) : CString(u"ENG");
}

int GetTranslationLanguageIndex(const CString& strCode) {
  for (int i = 0; i < kTranslationLanguages; ++i)
    if (strCode.CompareNoCase(kCodes[i]) == 0) return i;
  return -1;
}

// Indexes 5 and 6 are JPN and CHM in kCodes.
BOOL TranslationLanguageNeedsUnicode(int nLanguage) { return nLanguage == 5 || nLanguage == 6; }

// ---- records ---------------------------------------------------------------------------------------

CString CKXTranslatedTexts::GetText(int nLanguage, const CString& strDefault) const {
  const int n = GetSlotCount();
  if (n == 0) return strDefault;
  // Language -1 asks for the source text itself, even when that is empty.
  if (nLanguage == -1) return m_astrTexts[0];
  // With 9 slots, language 7 is the last valid one and reads slot 8. An empty slot counts as not
  // translated and gives the default.
  if (nLanguage >= 0 && nLanguage < n - 1 && !m_astrTexts[static_cast<size_t>(nLanguage + 1)].IsEmpty())
    return m_astrTexts[static_cast<size_t>(nLanguage + 1)];
  return strDefault;
}

BOOL CKXTranslatedTexts::HasText(int nLanguage) const {
  return nLanguage >= 0 && nLanguage + 1 < GetSlotCount() && !m_astrTexts[static_cast<size_t>(nLanguage + 1)].IsEmpty();
}

// The translate flags play no part here: a filled slot counts even in a record marked as not to be
// translated. Slot 0 does not count, since HasText starts at slot 1.
BOOL CKXRCManagement::HasTranslation(int nLanguage) const {
  for (const CKXTranslatedCString& s : m_aStrings)
    if (s.HasText(nLanguage)) return TRUE;
  for (const CKXTranslatedMenu& m : m_aMenus)
    for (const CKXTranslatedMenuItem& i : m.m_aItems)
      if (i.HasText(nLanguage)) return TRUE;
  for (const CKXTranslatedDialog& d : m_aDialogs)
    for (const CKXTranslatedControl& c : d.m_aControls)
      if (c.HasText(nLanguage)) return TRUE;
  return FALSE;
}

CKXTranslatedControl* CKXTranslatedDialog::FindControl(int nControlID) {
  for (CKXTranslatedControl& c : m_aControls)
    if (c.m_nID == nControlID) return &c;
  return nullptr;
}

// A control without a record is added with its text in slot 0 and the flag set to translate, and
// the text comes back as it is. Empty text is not recorded. Both calls to AddControl can skip the
// search because the control is known to be absent.
CString CKXTranslatedDialog::TranslateControl(int nLanguage, int nControlID, const CString& strText) {
  if (!strText.IsEmpty() && m_aControls.empty()) {
    AddControl(nControlID, CString(), strText, FALSE, 1);
    return strText;
  }
  if (CKXTranslatedControl* c = FindControl(nControlID))
    return c->m_bTranslate == 0 ? strText : c->GetText(nLanguage, strText);
  if (!strText.IsEmpty()) AddControl(nControlID, CString(), strText, FALSE, 1);
  return strText;
}

// With bSearch an existing control is updated in place, and -1 as nFlag leaves its flag alone.
// Without it a record is appended unchecked, so the caller must have looked first: FindControl
// stops at the first match and would not reach a duplicate.
void CKXTranslatedDialog::AddControl(int nControlID, const CString& strName, const CString& strEnglish, BOOL bSearch,
                                     int nFlag) {
  if (bSearch) {
    if (CKXTranslatedControl* c = FindControl(nControlID)) {
      if (!strEnglish.IsEmpty() && c->GetSlotCount() > 0 && c->m_astrTexts[0] != strEnglish) c->m_astrTexts[0] = strEnglish;
      if (nFlag == -1) return;
      if (IsNotTranslateToTranslate(c->m_bTranslate, nFlag)) {
        const CString q = u"Voulez vous passer l'état du controle d'ID " + strName + u" de 'ne pas traduire' à 'traduire'";
        if (TranslationMessageBox(q, MB_YESNO | MB_ICONQUESTION) == IDYES) c->m_bTranslate = nFlag;
      } else {
        c->m_bTranslate = nFlag;
      }
      return;
    }
  }
  CKXTranslatedControl c;
  c.m_nID = nControlID;
  c.m_strName = strName;
  c.m_astrTexts.resize(static_cast<size_t>(m_nLanguages + 1));
  c.m_astrTexts[0] = strEnglish;
  // For a new control -1 means translate.
  c.m_bTranslate = nFlag == -1 ? 1 : nFlag;
  m_aControls.push_back(std::move(c));
}

void CKXTranslatedDialog::SetControlText(int nControlID, const CString& strName, const CString& strText, int nSlot) {
  // A name given under the dialog's own id also renames the dialog record.
  if (nControlID == m_nID) m_strName = strName;
  CKXTranslatedControl* c = FindControl(nControlID);
  if (!c) {
    AddControl(nControlID, strName, strText, FALSE, 1);
    // Without the search AddControl always appends, so the last entry is the new one.
    c = &m_aControls.back();
  }
  c->m_strName = strName;
  if (nSlot >= 0 && nSlot < c->GetSlotCount()) c->m_astrTexts[static_cast<size_t>(nSlot)] = strText;
}

CKXTranslatedMenuItem* CKXTranslatedMenu::FindCommand(int nCommandID) {
  for (CKXTranslatedMenuItem& i : m_aItems)
    if (i.m_nKind == CKXTranslatedMenuItem::kCommand && i.m_nCommandID == nCommandID) return &i;
  return nullptr;
}

BOOL CKXTranslatedMenu::HasCommand(int nCommandID) const {
  for (const CKXTranslatedMenuItem& i : m_aItems)
    if (i.m_nKind == CKXTranslatedMenuItem::kCommand && i.m_nCommandID == nCommandID) return TRUE;
  return FALSE;
}

CString CKXTranslatedMenu::TranslateCommand(int nCommandID, int nLanguage, const CString& strText) {
  if (CKXTranslatedMenuItem* i = FindCommand(nCommandID)) return i->m_bTranslate == 0 ? strText : i->GetText(nLanguage, strText);
  // Slot -1 leaves the language slots empty; the text is stored in slot 0 when the item is
  // created.
  SetCommandItem(nCommandID, CString(), strText, strText, -1, 1);
  return strText;
}

CString CKXTranslatedMenu::TranslatePopup(const CString& strKey, int nLanguage, const CString& strText) {
  for (const CKXTranslatedMenuItem& i : m_aItems)
    if (i.m_nKind == CKXTranslatedMenuItem::kPopup && i.m_strPopupKey == strKey) return i.GetText(nLanguage, strText);
  SetPopupItem(strKey, strText, strText, -1, 1);
  return strText;
}

// For nSlot and nFlag alike, -1 means leave as it is. Going from not translated to translated asks
// strQuestion first, and any answer but Yes keeps the flag at 0.
void CKXTranslatedMenu::SetSlotsAndFlag(CKXTranslatedMenuItem& item, const CString& strEnglish, const CString& strText,
                                        int nSlot, int nFlag, const CString& strQuestion) {
  if (nSlot != -1) {
    if (nSlot >= 0 && nSlot < item.GetSlotCount()) item.m_astrTexts[static_cast<size_t>(nSlot)] = strText;
    // Slot 2 belongs to ENG. It is written after strText, so strEnglish wins when nSlot is 2 as
    // well.
    if (!strEnglish.IsEmpty() && item.GetSlotCount() > 2) item.m_astrTexts[2] = strEnglish;
  }
  if (nFlag != -1) {
    if (IsNotTranslateToTranslate(item.m_bTranslate, nFlag)) {
      if (TranslationMessageBox(strQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES) item.m_bTranslate = nFlag;
    } else {
      item.m_bTranslate = nFlag;
    }
  }
}

void CKXTranslatedMenu::SetCommandItem(int nCommandID, const CString& strName, const CString& strEnglish,
                                       const CString& strText, int nSlot, int nFlag) {
  CKXTranslatedMenuItem* item = FindCommand(nCommandID);
  if (!item) {
    // strEnglish reaches slot 0 only here, at creation; for an existing item it goes to slot 2.
    item = &AppendItem(m_aItems, CKXTranslatedMenuItem::kCommand, strEnglish);
    item->m_nCommandID = nCommandID;
  }
  SetSlotsAndFlag(*item, strEnglish, strText, nSlot, nFlag,
                  u"Voulez vous passer l'état du menuitem '" + m_strName + u"' de 'ne pas traduire' à 'traduire'");
  item->m_strName = strName;
}

void CKXTranslatedMenu::SetPopupItem(const CString& strKey, const CString& strEnglish, const CString& strText, int nSlot,
                                     int nFlag) {
  // An entry qualifies by its key or by its slot 0 text, and the first one accepted is taken. If
  // the key matches but the text differs from a non-empty strEnglish, the user must confirm that
  // it is the same entry. A refusal moves on to the next candidate, and a new entry is added when
  // none is left.
  CKXTranslatedMenuItem* taken = nullptr;
  for (CKXTranslatedMenuItem& i : m_aItems) {
    if (i.m_nKind != CKXTranslatedMenuItem::kPopup) continue;
    const CString slot0 = i.GetSlotCount() > 0 ? i.m_astrTexts[0] : CString();
    if (i.m_strPopupKey != strKey && slot0 != strEnglish) continue;
    if (!strEnglish.IsEmpty() && slot0 != strEnglish) {
      const CString q = u"Menu " + m_strName + u", niveau " + i.m_strPopupKey + u" :" +
                        u" le libellé de l'entré a-t-il été modifié de <" + strEnglish + u"> à <" + slot0 + u">";
      if (TranslationMessageBox(q, MB_YESNO | MB_ICONQUESTION) != IDYES) continue;
    }
    taken = &i;
    break;
  }
  if (!taken) {
    taken = &AppendItem(m_aItems, CKXTranslatedMenuItem::kPopup, strEnglish);
    taken->m_strPopupKey = strKey;
  }
  SetSlotsAndFlag(*taken, strEnglish, strText, nSlot, nFlag,
                  u"Voulez vous passer l'état du menu popup '" + strKey + u"' de 'ne pas traduire' à 'traduire'");
}

// Submenus are identified by their place, not by an id. Under the root key "popup", the second
// submenu is "popup#2" and the first one inside it "popup#2#1". Reordering submenus therefore
// changes the keys their translations are found by.
void CKXTranslatedMenu::TranslateMenuItems(CMenu* pMenu, const CString& strKey, int nLanguage) {
  int nPopup = 1;
  const int n = static_cast<int>(pMenu->GetMenuItemCount());
  for (int pos = 0; pos < n; ++pos) {
    const UINT id = pMenu->GetMenuItemID(pos);
    CString text;
    pMenu->GetMenuString(static_cast<UINT>(pos), text, MF_BYPOSITION);
    // Separators have no text; skipping them here keeps them from using up a number in the keys.
    if (text.IsEmpty()) continue;
    CString translated;
    // GetMenuItemID returns -1 for an item that opens a submenu, so such items go by key instead.
    if (id != 0 && id != static_cast<UINT>(-1)) {
      translated = TranslateCommand(static_cast<int>(id), nLanguage, text);
    } else {
      CString key;
      key.Format(u"%s#%d", strKey.GetString(), nPopup++);
      translated = TranslatePopup(key, nLanguage, text);
      if (CMenu* sub = pMenu->GetSubMenu(pos)) TranslateMenuItems(sub, key, nLanguage);
    }
    // An item without a translation comes back with its own text and needs no change.
    if (!translated.IsEmpty() && m_bTranslate != 0 && translated != text) {
      MENUITEMINFO mii{};
      mii.cbSize = sizeof(mii);
      // With MIIM_STRING alone, the item keeps its id, state and submenu.
      mii.fMask = MIIM_STRING;
      mii.dwTypeData = const_cast<LPTSTR>(translated.GetString());
      mii.cch = static_cast<UINT>(translated.GetLength());
      pMenu->SetMenuItemInfo(static_cast<UINT>(pos), &mii, TRUE);
    }
  }
}

// ---- manager ---------------------------------------------------------------------------------------

CKXRCManagement::CKXRCManagement(const CString& strLngPath, int nLanguages)
    : m_strLngPath(strLngPath), m_nLanguages(nLanguages) {}

CKXTranslatedCString* CKXRCManagement::FindString(int nID) {
  // The first entry with the id wins. Entries are only appended (or all dropped by Load), so the
  // index only has to catch up with new ones; an entry that no longer matches means the table was
  // replaced behind it, and the index starts again.
  if (m_nIndexed > m_aStrings.size()) {
    m_stringIndex.clear();
    m_nIndexed = 0;
  }
  // try_emplace leaves an id that is already present alone, which is how the first entry wins.
  // m_nIndexed remembers how far the table has been read, so repeated lookups do not scan it
  // again.
  for (; m_nIndexed < m_aStrings.size(); ++m_nIndexed) m_stringIndex.try_emplace(m_aStrings[m_nIndexed].m_nID, m_nIndexed);
  auto it = m_stringIndex.find(nID);
  if (it == m_stringIndex.end()) return nullptr;
  if (m_aStrings[it->second].m_nID == nID) return &m_aStrings[it->second];
  m_stringIndex.clear();
  m_nIndexed = 0;
  // The rebuilt index matches the current table, so this repeats only once.
  return FindString(nID);
}

CKXTranslatedDialog* CKXRCManagement::FindDialog(int nDialogID) {
  for (CKXTranslatedDialog& d : m_aDialogs)
    if (d.m_nID == nDialogID) return &d;
  return nullptr;
}

CKXTranslatedMenu* CKXRCManagement::FindMenu(int nMenuID) {
  for (CKXTranslatedMenu& m : m_aMenus)
    if (m.m_nID == nMenuID) return &m;
  return nullptr;
}

CString CKXRCManagement::TranslateString(int nID, int nLanguage, const CString& strText) {
  if (strText.IsEmpty()) return strText;
  // With -1 GetText returns slot 0, so an unknown language gives the recorded source text rather
  // than strText.
  if (nLanguage < 0 || nLanguage >= kTranslationLanguages) nLanguage = -1;
  if (CKXTranslatedCString* s = FindString(nID)) return s->m_bTranslate == 0 ? strText : s->GetText(nLanguage, strText);
  AddString(nID, strText, CString(), FALSE);
  return strText;
}

void CKXRCManagement::AddString(int nID, const CString& strEnglish, const CString& strName, BOOL bSearch) {
  if (bSearch) {
    if (CKXTranslatedCString* s = FindString(nID)) {
      // An updated string takes strEnglish even when it is empty, whereas an empty name leaves the
      // old one.
      if (s->GetSlotCount() > 0 && s->m_astrTexts[0] != strEnglish) s->m_astrTexts[0] = strEnglish;
      if (!strName.IsEmpty()) s->m_strName = strName;
      return;
    }
  }
  CKXTranslatedCString s;
  s.m_nID = nID;
  s.m_strName = strName;
  s.m_astrTexts.resize(static_cast<size_t>(m_nLanguages + 1));
  s.m_astrTexts[0] = strEnglish;
  // The index of FindString holds positions, not pointers, so it survives the entries being moved
  // here.
  m_aStrings.push_back(std::move(s));
}

CString CKXRCManagement::TranslateDialogText(int nDialogID, int nLanguage, int nControlID, const CString& strText) {
  if (CKXTranslatedDialog* d = FindDialog(nDialogID)) return d->TranslateControl(nLanguage, nControlID, strText);
  if (!strText.IsEmpty() || m_aDialogs.empty()) AddDialog(nDialogID, nControlID, CString(), strText, FALSE);
  return strText;
}

// A dialog without a record counts as one to translate.
int CKXRCManagement::GetDialogTranslateFlag(int nDialogID) const {
  for (const CKXTranslatedDialog& d : m_aDialogs)
    if (d.m_nID == nDialogID) return d.m_bTranslate;
  return 1;
}

void CKXRCManagement::AddDialog(int nDialogID, int nControlID, const CString& strName, const CString& strText,
                                BOOL bSearch) {
  // An existing dialog is left untouched; the control is not added to it either.
  if (bSearch && FindDialog(nDialogID)) return;
  CKXTranslatedDialog d;
  d.m_nID = nDialogID;
  d.m_strName = strName;
  // This must come before AddControl, which sizes the control's slots from it: 8 languages give 9
  // slots.
  d.m_nLanguages = m_nLanguages;
  d.AddControl(nControlID, strName, strText, FALSE, 1);
  m_aDialogs.push_back(std::move(d));
}

// With bSearch only the flag of an existing menu may change, not its name. -1 keeps that flag, and
// means translate for a new menu.
void CKXRCManagement::AddMenu(int nMenuID, const CString& strName, BOOL bSearch, int nFlag) {
  if (bSearch) {
    if (CKXTranslatedMenu* m = FindMenu(nMenuID)) {
      if (nFlag != -1) m->m_bTranslate = nFlag;
      return;
    }
  }
  CKXTranslatedMenu m;
  m.m_nID = nMenuID;
  m.m_strName = strName;
  m.m_bTranslate = nFlag == -1 ? 1 : nFlag;
  m_aMenus.push_back(std::move(m));
}

void CKXRCManagement::TranslateMenu(CMenu* pMenu, int nMenuID) {
  // In English the menu keeps its own texts, and no record is made for it.
  if (!pMenu || !pMenu->m_hMenu || g_nInterfaceLanguage == kEnglishLanguage) return;
  // FindMenu stops at the first record of an id; here a later duplicate takes over.
  CKXTranslatedMenu* record = nullptr;
  for (CKXTranslatedMenu& m : m_aMenus)
    if (m.m_nID == nMenuID) record = &m;  // the last one
  if (!record) {
    AddMenu(nMenuID, CString(), FALSE, 1);
    record = &m_aMenus.back();
  }
  if (record->m_bTranslate == 0) return;
  // The recursion adds items to this record but no menus to m_aMenus, so the pointer stays valid
  // throughout.
  record->TranslateMenuItems(pMenu, u"popup", g_nInterfaceLanguage);
}

// Gives the source text from slot 0, not a translation, of the first menu that has the command;
// empty when none has it.
CString CKXRCManagement::GetMenuCommandText(int nCommandID) const {
  for (const CKXTranslatedMenu& m : m_aMenus)
    for (const CKXTranslatedMenuItem& i : m.m_aItems)
      if (i.m_nKind == CKXTranslatedMenuItem::kCommand && i.m_nCommandID == nCommandID)
        return i.GetSlotCount() > 0 ? i.m_astrTexts[0] : CString();
  return CString();
}

// Takes the strings whose id is in the status range, is the idle prompt, or belongs to a menu
// command or a main toolbar button. Without a main window the toolbar's ids are left out.
void CKXRCManagement::TranslateStatusTexts() {
  m_aStatusTexts.clear();
  // The buttons of the main toolbar have prompts too; a bar made for the purpose lists them.
  std::vector<UINT> buttons;
  CWinApp* app = AfxGetApp();
  CWnd* frame = app ? app->m_pMainWnd : nullptr;
  if (frame && frame->m_hWnd) {
    CKXToolBar bar;
    if (bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, AFX_IDW_TOOLBAR) &&
        bar.LoadToolBar(kMainToolBar))
      for (int i = 0; i < bar.GetCount(); ++i) buttons.push_back(bar.GetItemID(i));
    if (bar.m_hWnd) bar.DestroyWindow();
  }
  for (const CKXTranslatedCString& s : m_aStrings) {
    bool take = (s.m_nID > kStatusFirst && s.m_nID < kStatusLast) || s.m_nID == kIdlePrompt;
    for (size_t m = 0; !take && m < m_aMenus.size(); ++m) take = m_aMenus[m].HasCommand(s.m_nID) != FALSE;
    for (size_t b = 0; !take && b < buttons.size(); ++b) take = static_cast<int>(buttons[b]) == s.m_nID;
    if (!take) continue;
    // Works on a copy, since m_aStrings must keep its full texts.
    CKXTranslatedCString copy = s;
    for (CString& t : copy.m_astrTexts) {
      // A prompt string holds the status text, a line feed and then a short text: "Open a
      // file\nOpen" becomes "Open a file". Slot 0 is cut as well, because TranslateStatusText
      // compares it with the displayed line.
      const int lf = t.Find(u'\n');
      if (lf >= 0) t.Truncate(lf);
    }
    m_aStatusTexts.push_back(std::move(copy));
  }
}

// The lookup goes by text, as the caller has no id to give, so the first of several strings with
// equal text decides.
CString CKXRCManagement::TranslateStatusText(const CString& strText) {
  if (g_nInterfaceLanguage == kEnglishLanguage) return strText;
  // Empty stands for not yet built, so the table is built again on each call as long as no string
  // qualifies.
  if (m_aStatusTexts.empty()) TranslateStatusTexts();
  for (const CKXTranslatedCString& s : m_aStatusTexts)
    if (s.GetSlotCount() > 0 && s.m_astrTexts[0] == strText) return s.GetText(g_nInterfaceLanguage, strText);
  return strText;
}

// Backslashes are turned first so that one search finds the last separator: "C:\app\x.lng" gives
// "C:/app/". A bare file name gives "./".
CString CKXRCManagement::GetProgramFolder() const {
  CString path = m_strLngPath;
  path.Replace(u'\\', u'/');
  const int slash = path.ReverseFind(u'/');
  return slash >= 0 ? path.Left(slash + 1) : CString(u"./");
}

CString CKXRCManagement::GetSourcesFolder() const {
  // program folder "a/build/bin/" -> "a/src/"
  CString folder = GetProgramFolder();
  // Each round drops the trailing slash and then the last folder: "a/build/bin/" becomes
  // "a/build", then "a". Once no slash is left the folder is ".", so "./" ends as "./src/".
  for (int up = 0; up < 2; ++up) {
    folder.TrimRight(u'/');
    const int slash = folder.ReverseFind(u'/');
    folder = slash >= 0 ? folder.Left(slash) : CString(u".");
  }
  return folder + u"/src/";
}

CString CKXRCManagement::GetTranslationsSourceFolder() const { return GetSourcesFolder() + u"Translations/"; }
