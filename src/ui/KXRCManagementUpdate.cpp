// The tables against the program's resource script: learning what is new, and listing what the
// script no longer has.
#include <algorithm>

#include "KXRCManagement.h"
#include "MessageBoxes.h"
#include "ResourceFileParsing.h"
#include "SpyLog.h"
#include "TranslationServices.h"

namespace {

// Reads and parses the script and its two id headers; FALSE after the message naming what failed.
BOOL ReadScript(const CString& strFolder, const CString& strScriptName, CResourceFileParsing& parsing,
                CResourcesIDValues& ids) {
  // Backslashes become slashes and a missing last slash is added, so the script and header names
  // can simply be appended. An empty folder stays empty, which leaves the names relative.
  CString folder = strFolder;
  folder.Replace(u'\\', u'/');
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != u'/') folder += u'/';
  const CString script = folder + strScriptName;
  if (!parsing.ReadFile(script)) {
    TranslationMessageBox(u"UpdateRcManagementWithRc : impossible d'ouvrir le fichier " + script, MB_OK);
    return FALSE;
  }
  // Parsing can start only once the text is loaded. If a header fails afterwards, the parsed
  // records remain in the caller's object, so callers have to stop on FALSE.
  parsing.ParseStringTable();
  parsing.ParseDialogs();
  parsing.ParseMenus();
  // Both headers are looked for beside the script, and either one missing fails the whole read.
  for (const char16_t* header : {u"resource.h", u"afxres.h"}) {
    if (!ids.ReadHeader(folder + header)) {
      TranslationMessageBox(u"UpdateRcManagementWithRc : impossible d'ouvrir le fichier " + folder + header, MB_OK);
      return FALSE;
    }
  }
  return TRUE;
}

// Flattens the parsed tree depth first: a popup is entered before its children, and separators
// leave no item. The English text is given twice to each item.
void FillFromParsedMenu(CKXTranslatedMenu& menu, const CResourcesIDValues& ids, const CPopupMenu& parsed) {
  for (const CPopupMenu& child : parsed.m_aChildren) {
    if (child.m_bPopup) {
      menu.SetPopupItem(child.m_strName, child.m_strText, child.m_strText, -1, 1);
      FillFromParsedMenu(menu, ids, child);
    } else if (!child.m_bSeparator) {
      const CString text = UnescapeTranslationText(child.m_strText);
      menu.SetCommandItem(ids.GetIDValue(child.m_strName), child.m_strName, text, text, -1, 1);
    }
  }
}

// Whether a command item of that name is anywhere in the parsed menu.
bool HasCommandNamed(const CPopupMenu& parsed, const CString& strName) {
  // Popups never match by their own name; they are only searched for commands below them.
  for (const CPopupMenu& child : parsed.m_aChildren) {
    if (!child.m_bPopup && !child.m_bSeparator && child.m_strName == strName) return true;
    if (child.m_bPopup && HasCommandNamed(child, strName)) return true;
  }
  return false;
}

// An empty report suppresses the heading too, so nothing is shown or logged when nothing was
// found.
void ShowAndLog(const CString& strHead, const CString& strReport) {
  if (strReport.IsEmpty()) return;
  TranslationMessageBox(strHead + strReport, MB_OK);
  SpyLogWrite(strHead + strReport);
}

}  // namespace

// Walks down to the leaves and compares text exactly; a popup's own text is not compared. A null
// item or node gives 0.
int MenuTreeContainsText(const CKXTranslatedMenuItem* pItem, const CPopupMenu* pNode) {
  if (!pItem || !pNode) return 0;
  if (pNode->m_bPopup) {
    for (const CPopupMenu& child : pNode->m_aChildren)
      if (MenuTreeContainsText(pItem, &child)) return 1;
    return 0;
  }
  return pItem->GetText(-1, CString()) == pNode->m_strText ? 1 : 0;
}

// Feeds strings, then dialogs, then menus into the tables and saves once at the end. A failed read
// returns before a table is touched.
void CKXRCManagement::UpdateRcManagementWithRc(const CString& strFolder, const CString& strScriptName) {
  CResourceFileParsing parsing;
  CResourcesIDValues ids;
  if (!ReadScript(strFolder, strScriptName, parsing, ids)) return;

  for (const CStringRecord& s : parsing.m_aStrings) {
    const int id = ids.GetIDValue(s.m_strName);
    CString english;
    // The text loaded from the program's string resources is preferred. The script's text, with
    // its escapes resolved, serves only when the name has no id or the load fails.
    if (id < 0 || !english.LoadString(static_cast<UINT>(id))) english = UnescapeTranslationText(s.m_strText);
    AddString(id, english, s.m_strName, TRUE);
  }

  CString statics;
  for (const CDialogRecord& d : parsing.m_aDialogs) {
    // The prefix is exactly nine characters long. A dialog carrying it is skipped together with
    // its controls.
    if (d.m_strName.Left(9) == u"$(REMOVE)") continue;
    const int id = ids.GetIDValue(d.m_strName);
    CKXTranslatedDialog* dialog = FindDialog(id);
    if (dialog) {
      // The caption of a known dialog is kept as a control bearing the dialog's own id.
      // CheckTranslationFile relies on this to tell it from real controls.
      dialog->AddControl(id, d.m_strName, d.m_strCaption, TRUE, -1);
    } else {
      AddDialog(id, id, d.m_strName, d.m_strCaption, FALSE);
      // Relies on AddDialog appending at the end. The pointer is used only within this pass of the
      // loop, before another AddDialog can move the elements.
      dialog = &m_aDialogs.back();
    }
    for (const CControlRecord& c : d.m_aControls) {
      // An empty or single-blank text holds nothing to translate.
      if (c.m_strText.IsEmpty() || c.m_strText == u" ") continue;
      dialog->AddControl(ids.GetIDValue(c.m_strName), c.m_strName, c.m_strText, TRUE, -1);
      // Such controls share one name, so they cannot be told apart by it. They are still added,
      // and are gathered here for a single message after the loop, but only for dialogs marked for
      // translation.
      if (c.m_strName == u"IDC_STATIC" && dialog->m_bTranslate)
        statics += u"  - controle \"" + c.m_strText + u"\" dans le dialogue " + d.m_strName + u"\n";
    }
  }
  if (!statics.IsEmpty()) TranslationMessageBox(u"Il reste des controles qui ont pour ID 'IDC_STATIC'\n" + statics, MB_OK);

  ApplyParsedMenus(ids, parsing.m_aMenus);
  Save(0);
}

// Rebuilds each menu from the script, copies the translations over from the old items, then
// replaces the old list. Items and their order thus come from the script, and old items absent
// from it disappear.
void CKXRCManagement::ApplyParsedMenus(const CResourcesIDValues& ids, const std::vector<CPopupMenu>& menus) {
  for (const CPopupMenu& parsed : menus) {
    CKXTranslatedMenu fresh;
    fresh.m_strName = parsed.m_strName;
    fresh.m_nID = ids.GetIDValue(parsed.m_strName);
    FillFromParsedMenu(fresh, ids, parsed);
    CKXTranslatedMenu* old = FindMenu(fresh.m_nID);
    if (!old) {
      AddMenu(fresh.m_nID, fresh.m_strName, FALSE, 1);
      // A new menu has no translations to carry over; it goes straight to the shared assignments
      // below.
      old = &m_aMenus.back();
    } else {
      // The translations move over to the rebuilt items.
      for (CKXTranslatedMenuItem& item : fresh.m_aItems) {
        // Points into the old menu's items, so it must not be used once that list is replaced at
        // the end of the pass.
        const CKXTranslatedMenuItem* from = nullptr;
        if (item.m_nKind == CKXTranslatedMenuItem::kCommand) {
          // A command is matched by id alone, so its translations survive a change of its English
          // text.
          from = old->FindCommand(item.m_nCommandID);
        } else {
          // The same English text wherever it now sits, else the same position once the user says it
          // was renamed.
          const CString english = item.GetSlotCount() > 0 ? item.m_astrTexts[0] : CString();
          // The test on the pointer makes the first popup with that text win.
          for (const CKXTranslatedMenuItem& o : old->m_aItems)
            if (!from && o.m_nKind == CKXTranslatedMenuItem::kPopup && o.GetSlotCount() > 0 && o.m_astrTexts[0] == english)
              from = &o;
          for (const CKXTranslatedMenuItem& o : old->m_aItems) {
            // No question is asked once the text has matched. After a No, the search goes on to
            // the next old popup with the same key.
            if (from) break;
            if (o.m_nKind != CKXTranslatedMenuItem::kPopup || o.m_strPopupKey != item.m_strPopupKey) continue;
            const CString oldEnglish = o.GetSlotCount() > 0 ? o.m_astrTexts[0] : CString();
            const CString q = u"Menu " + fresh.m_strName + u", niveau " + item.m_strPopupKey + u" :" +
                              u" le libellé de l'entré a-t-il été modifié de <" + english + u"> à <" + oldEnglish + u">";
            if (TranslationMessageBox(q, MB_YESNO | MB_ICONQUESTION) == IDYES) from = &o;
          }
        }
        // Without a match the item keeps what the script gave it.
        if (!from) continue;
        // The two items may hold different numbers of texts, so the smaller count bounds the copy.
        // Slot 0 is left out because the English must stay the script's: with 4 new and 3 old
        // slots, only 1 and 2 are copied.
        const size_t n = std::min(item.m_astrTexts.size(), from->m_astrTexts.size());
        for (size_t s = 1; s < n; ++s) item.m_astrTexts[s] = from->m_astrTexts[s];
        item.m_bTranslate = from->m_bTranslate;
      }
    }
    // Reached by new and known menus alike. The items are moved, so the temporary menu must not be
    // read afterwards.
    old->m_nID = fresh.m_nID;
    old->m_strName = fresh.m_strName;
    old->m_aItems = std::move(fresh.m_aItems);
  }
}

// Looks the other way round: each table entry is searched for in the script. It only reports, in
// three separate messages, and leaves the tables unchanged.
void CKXRCManagement::CheckTranslationFile(const CString& strFolder, const CString& strScriptName) {
  CResourceFileParsing parsing;
  CResourcesIDValues ids;
  if (!ReadScript(strFolder, strScriptName, parsing, ids)) return;
  SpyLogWrite(CString(u"CheckTranslationFile\n--------------------\n"));

  CString report;
  for (const CKXTranslatedCString& s : m_aStrings) {
    bool found = false;
    // Entries are compared by name, so a renumbered id is not reported as gone.
    for (const CStringRecord& r : parsing.m_aStrings) found = found || r.m_strName == s.m_strName;
    if (!found) report += u"\t\t" + s.m_strName + u"\n";
  }
  ShowAndLog(u"Les chaines ayant les ID suivants sont présentes dans le fichier de traduction alors qu'elles "
             u"n'existent plus dans le .rc\n\n",
             report);

  // The same buffer serves all three reports and has to be emptied between them.
  report.Empty();
  for (const CKXTranslatedDialog& d : m_aDialogs) {
    const CDialogRecord* script = nullptr;
    for (const CDialogRecord& r : parsing.m_aDialogs)
      if (!script && r.m_strName == d.m_strName) script = &r;
    if (!script) {
      report += u"\t\tDialog : " + d.m_strName + u"\n";
      continue;
    }
    CString missing;
    for (const CKXTranslatedControl& c : d.m_aControls) {
      // This entry is the dialog's caption, which is not among the script's controls and would
      // otherwise be listed as missing.
      if (c.m_nID == d.m_nID) continue;
      bool found = false;
      for (const CControlRecord& r : script->m_aControls) found = found || r.m_strName == c.m_strName;
      if (!found) missing += c.m_strName + u" | ";
    }
    if (!missing.IsEmpty()) report += u"\t\tDialog : " + d.m_strName + u", Control " + missing + u"\n";
  }
  ShowAndLog(u"Les dialogues ou controles de dialogues ayant les ID suivants sont présents dans le fichier de "
             u"traduction alors qu'ils n'existent plus dans le .rc\n\n",
             report);

  report.Empty();
  for (const CKXTranslatedMenu& m : m_aMenus) {
    const CPopupMenu* script = nullptr;
    for (const CPopupMenu& r : parsing.m_aMenus)
      if (!script && r.m_strName == m.m_strName) script = &r;
    if (!script) {
      report += u"\t\tMenu :" + m.m_strName + u"\n";
      continue;
    }
    CString missing;
    // A command counts as missing only if neither its name nor its text is found, so one renamed
    // under the same text is not reported. Popup items are not checked.
    for (const CKXTranslatedMenuItem& i : m.m_aItems)
      if (i.m_nKind == CKXTranslatedMenuItem::kCommand && !HasCommandNamed(*script, i.m_strName) &&
          !MenuTreeContainsText(&i, script))
        missing += i.m_strName + u" | ";
    if (!missing.IsEmpty()) report += u"\t\tMenu :" + m.m_strName + u", MenuItem " + missing + u"\n";
  }
  ShowAndLog(u"Les menus ou entrées de menu ayant les ID suivants sont présents dans le fichier de traduction "
             u"alors qu'ils n'existent plus dans le .rc\n\n",
             report);
}
