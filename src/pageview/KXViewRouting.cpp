// The page view's command ranges and single commands that create frames, pick bank items and switch
// the interface, with their enabling.
#include "BankItem.h"
#include "Clipboard.h"
#include "CmdUI.h"
#include "KXDocument.h"
#include "MiniMacros.h"
#include "KXObject.h"
#include "KXView.h"
#include "PageDialogs.h"
#include "PageViewHost.h"
#include "PaletteManager.h"
#include "PositionPage.h"
#include "Reserve.h"
#include "ResultManager.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
// Without a host no command is refused.
BOOL Allows(UINT nID) {
  IPageViewHost* host = GetPageViewHost();
  return !host || host->IsCommandAllowed(nID);
}

// The 0-based bank position of the document's current studiable, -1 without one.
int CurrentBankPosition(const CKXDocument* pDoc) {
  // The result is also -1 when the current studiable is not found in the bank, so callers can pass
  // it on as "no position".
  if (!pDoc || !pDoc->m_pCurrentStudiable) return -1;
  int index = 0;
  for (POSITION pos = pDoc->m_Bank.GetHeadPosition(); pos; ++index)
    if (static_cast<CBankItem*>(pDoc->m_Bank.GetNext(pos))->m_pStudiable == pDoc->m_pCurrentStudiable) return index;
  return -1;
}
}  // namespace

// The active frame wins over the selection. Without one, only a single selected frame counts: two
// or more give null, as does an empty selection.
CReserve* CKXView::GetTargetReserve() const {
  if (m_pActiveReserve) return m_pActiveReserve;
  return m_pSelection->GetCount() == 1 ? m_pSelection->GetHead() : nullptr;
}

// ---- mini-macros ----

void CKXView::OnUpdateMiniMacro(CCmdUI* pCmdUI) {
  BOOL enable = pCmdUI->m_nID != ID_NO_MINI_MACRO;
  // A file that is not a document at all is listed greyed.
  const CKXDocument* doc = GetDocument();
  // The list is read again at each update and indexed from ID_MINI_MACRO_FIRST, the same way
  // OnMiniMacro does, so the item greyed is the one that would run.
  if (enable && doc && doc->m_pCurrentStudiable) {
    CStringArray paths;
    ListMiniMacros(GetStudyKind(doc->m_pCurrentStudiable), paths);
    const INT_PTR index = static_cast<INT_PTR>(pCmdUI->m_nID) - ID_MINI_MACRO_FIRST;
    // An index outside the list leaves the item enabled; only a listed file that cannot be read is
    // greyed.
    enable = index < 0 || index >= paths.GetSize() || IsReadableMiniMacro(paths[index]);
  }
  pCmdUI->Enable(enable);
}

// ---- add-on functions and external commands ----

void CKXView::OnAddonCall(UINT nID) {
  // One command range serves both kinds: ids from ID_NO_EXTERNAL_COMMAND upwards are external
  // commands, lower ones add-on functions, which also receive the current bank position.
  if (nID >= ID_NO_EXTERNAL_COMMAND)
    OnExternalCommand(nID);
  else
    OnAddonFunction(nID, CurrentBankPosition(GetDocument()));
}

void CKXView::OnUpdateAddonCall(CCmdUI* pCmdUI) {
  if (pCmdUI->m_nID >= ID_NO_EXTERNAL_COMMAND) {
    // When the update comes for a submenu, its entries are rebuilt before the item's state is set.
    if (pCmdUI->m_pSubMenu) RebuildExternalCommandsMenu(*pCmdUI->m_pSubMenu);
    // The first id of the external range is a placeholder and stays greyed.
    pCmdUI->Enable(pCmdUI->m_nID != ID_NO_EXTERNAL_COMMAND);
    return;
  }
  const CKXDocument* doc = GetDocument();
  pCmdUI->Enable(IsEditable() && !doc->m_bMasterPageMode);
}

// ---- new frames ----

void CKXView::OnNewStudy(UINT nID) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // The studiable and its bank position are passed together and must describe the same bank item.
  CreateReserve(nID, doc->m_pCurrentStudiable, CurrentBankPosition(doc));
}

void CKXView::OnUpdateNewStudy(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  if (!IsEditable() || doc->m_bMasterPageMode || pCmdUI->m_nID == ID_NO_STUDIES) {
    pCmdUI->Enable(FALSE);
    return;
  }
  // A study whose frame class is not built is greyed rather than dead.
  pCmdUI->Enable(HasFrameClass(pCmdUI->m_nID, doc->m_pCurrentStudiable));
  // The check mark shows which study made the target frame; with several frames selected and none
  // active there is no target, so nothing is checked.
  const CReserve* target = GetTargetReserve();
  pCmdUI->SetCheck(target && target->m_nCreatingCommand == pCmdUI->m_nID);
}

void CKXView::OnNewIllustration(UINT nID) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // Ids 33009 to 33017 except 33015 are bound to the current studiable and its bank position.
  // Others, such as 33004, get null and -1.
  const BOOL bWithStudiable = nID >= 33009 && nID <= 33017 && nID != 33015;
  CReserve* made =
      CreateReserve(nID, bWithStudiable ? doc->m_pCurrentStudiable : nullptr, bWithStudiable ? CurrentBankPosition(doc) : -1);
  // Tolerance limits and the table of results open their parameter list at once.
  if (made && (nID == 33011 || nID == 33016)) {
    // A new frame that became the active one takes the command through the view, which also
    // handles the flyout choice, the modified flag and repainting. Otherwise the command goes
    // straight to the frame.
    if (made == m_pActiveReserve)
      OnReserveCommand(ID_STUDY_PARAMETER_LIST);
    else
      made->OnCommand(ID_STUDY_PARAMETER_LIST);
  }
}

// Each item starts enabled and is restricted by the one branch that matches its id; ids without a
// branch depend only on having a frame class. The check mark is set separately from the target
// frame.
void CKXView::OnUpdateNewIllustration(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  const UINT id = pCmdUI->m_nID;
  if (!IsEditable()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  BOOL bEnable = TRUE;
  // Unlike GetTargetReserve, this takes the first frame of a multiple selection rather than none.
  const CReserve* target = m_pActiveReserve ? m_pActiveReserve : m_pSelection->IsEmpty() ? nullptr : m_pSelection->GetHead();
  IPageViewHost* host = GetPageViewHost();
  // True when the bank item selected in the host was made by an operator. Without a host the index
  // is -1 and the answer is false.
  const auto selectedDerived = [&]() {
    const int index = host ? host->GetSelectedBankIndex() : -1;
    const CBankItem* item = index >= 0 ? doc->m_Bank.GetItemAt(index) : nullptr;
    return item && item->m_pOperator;
  };
  // Master page mode replaces all the rules below: 33000 to 33007 and 33015 are offered, and 33008
  // is refused even when a target frame exists.
  if (doc->m_bMasterPageMode) {
    bEnable = (id >= 33000 && id <= 33007) || id == 33015;
  } else if (id == 33008) {
    // Needs a target frame that was not itself created by an illustration command.
    bEnable = target && (target->m_nCreatingCommand < ID_ILLUSTRATION_FIRST || target->m_nCreatingCommand > ID_ILLUSTRATION_LAST);
  } else if (id == 33009 || id == 33017) {
    bEnable = selectedDerived();
  } else if (id == 33010) {
    bEnable = doc->m_pCurrentStudiable && GetStudyKind(doc->m_pCurrentStudiable) == 2;
  } else if (id == 33011) {
    bEnable = doc->m_pResultManager && doc->m_pResultManager->CountValueResults() > 0;
  } else if (id >= 33012 && id <= 33014) {
    bEnable = doc->m_pCurrentStudiable != nullptr;
  } else if (id == 33018) {
    // A selected frame is not enough here; it must be the active one.
    bEnable = m_pActiveReserve && m_pActiveReserve->HasButtonActions();
  } else if (id == 33004) {
    bEnable = ::IsClipboardFormatAvailable(CF_BITMAP) && ::IsClipboardFormatAvailable(CF_ENHMETAFILE);
  }
  // An id without a frame class stays greyed whatever the branches decided.
  pCmdUI->Enable(bEnable && HasFrameClass(id, nullptr));
  pCmdUI->SetCheck(target && target->m_nCreatingCommand == id);
}

void CKXView::OnNewStatistics(UINT nID) { CreateReserve(nID, nullptr, -1); }

// Statistics frames need a loaded population; no current studiable is required, which matches the
// null and -1 passed on creation.
void CKXView::OnUpdateNewStatistics(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  pCmdUI->Enable(doc && doc->m_pResultManager && doc->m_pResultManager->IsStatisticsLoaded() && !doc->m_bMasterPageMode &&
                 HasFrameClass(pCmdUI->m_nID, nullptr));
}

// Runs the illustration command 33004 directly, bound to no studiable.
void CKXView::OnPasteAsBitmap() { CreateReserve(33004, nullptr, -1); }

void CKXView::OnUpdatePasteAsBitmap(CCmdUI* pCmdUI) {
  // The editable test comes first, so a view that cannot be edited never opens the clipboard and
  // this return has nothing to close. Opening fails while another window holds the clipboard, and
  // the item is then greyed.
  if (!IsEditable() || !::OpenClipboard(m_hWnd)) {
    pCmdUI->Enable(FALSE);
    return;
  }
  BOOL bEnable = ::IsClipboardFormatAvailable(CF_ENHMETAFILE) || ::IsClipboardFormatAvailable(CF_BITMAP);
  ::CloseClipboard();
  // While a frame is active, its own answer replaces the one found from the clipboard formats.
  if (m_pActiveReserve) bEnable = m_pActiveReserve->CanPaste();
  pCmdUI->Enable(bEnable);
}

// ---- the bank ----

void CKXView::OnBankCommand(UINT nID) {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // The new item becomes current before the views and bars are told, so that they update to it and
  // not to the former one.
  doc->SelectBankItemByCommand(nID);
  DeactivateActiveReserve();
  doc->UpdateViewsAndBars(nullptr, HINT_CURRENT_BANK_ITEM, nullptr);
}

void CKXView::OnUpdateBankCommand(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  if (!doc || doc->m_Bank.IsEmpty()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(TRUE);
  // Ids count from ID_BANK_EMPTY by bank position: the third item, at position 2, is checked for
  // ID_BANK_EMPTY + 2.
  pCmdUI->SetCheck(static_cast<int>(pCmdUI->m_nID) - ID_BANK_EMPTY == CurrentBankPosition(doc));
}

void CKXView::OnDeleteUnusedStudiables() {
  CKXDocument* doc = GetDocument();
  // The document is marked modified only when the deletion reports that it did something.
  if (doc && doc->DeleteUnusedStudiables()) doc->SetModifiedFlag(TRUE);
}

void CKXView::OnRenameStudiable() {
  IPageViewHost* host = GetPageViewHost();
  // The host does the renaming; a false result, or no host, leaves the modified flag alone.
  if (host && host->RenameCurrentStudiable() && GetDocument()) GetDocument()->SetModifiedFlag(TRUE);
}

void CKXView::OnDeleteStudiable() {
  IPageViewHost* host = GetPageViewHost();
  if (host && host->DeleteCurrentStudiable() && GetDocument()) GetDocument()->SetModifiedFlag(TRUE);
}

void CKXView::OnUpdateBankEdit(CCmdUI* pCmdUI) { pCmdUI->Enable(IsEditable() && !GetDocument()->m_Bank.IsEmpty()); }

// ---- pages and the interface ----

void CKXView::OnPagesInfo() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  CDocPagesInfoDlg dlg(doc, this, this);
  if (dlg.DoModal() == IDOK) doc->UpdateViewsAndBars(nullptr, HINT_ALL, nullptr);
}

void CKXView::OnUpdateAlwaysEnabled(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

void CKXView::OnInterfaceMode(UINT nID) {
  IPageViewHost* host = GetPageViewHost();
  CKXDocument* doc = GetDocument();
  if (!host || !doc) return;
  const BOOL bScreen = host->IsScreenMode();
  // Choosing the mode already in force changes nothing, so the frames are not rescaled a second
  // time.
  if ((nID == ID_SCREEN_MODE) == bScreen) return;
  // Read before the switch, because the rescaling needs the former page size to compare with the
  // new one.
  const int oldWidth = doc->m_nPageWidth, oldHeight = doc->m_nPageHeight;
  if (nID == ID_SCREEN_MODE)
    SwitchToScreenMode();
  else
    SwitchToDocumentMode();
  doc->RescaleReserves(TRUE, FALSE, 0, oldWidth, oldHeight);
  // Follows the switch and the rescaling, so the scroll range is set from the new layout.
  SetScrollSizesForDocument();
  if (m_hWnd) Invalidate();
}

void CKXView::OnUpdateInterfaceMode(CCmdUI* pCmdUI) {
  IPageViewHost* host = GetPageViewHost();
  const BOOL bScreen = host && host->IsScreenMode();
  pCmdUI->Enable(TRUE);
  // The two mode items are checked in opposition; without a host the document mode is the one
  // checked.
  pCmdUI->SetCheck(pCmdUI->m_nID == ID_SCREEN_MODE ? bScreen : !bScreen);
}

void CKXView::OnFrameOption(UINT nID) {
  if (IPageViewHost* host = GetPageViewHost()) host->ToggleFrameOption(nID);
}

void CKXView::OnUpdateFrameOption(CCmdUI* pCmdUI) {
  IPageViewHost* host = GetPageViewHost();
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(host && host->IsFrameOptionOn(pCmdUI->m_nID));
}

// ---- the selected frame ----

void CKXView::OnReserveProperties() {
  if (m_pSelection->IsEmpty()) return;
  CPositionPage dlg(this);
  // The dialog works on the first selected frame. The menu item is enabled for exactly one, but
  // the handler itself only refuses an empty selection.
  dlg.m_pReserve = m_pSelection->GetHead();
  if (IPageViewHost* host = GetPageViewHost()) dlg.m_nDpi = host->GetScreenDpi();
  if (dlg.DoModal() == IDOK && GetDocument()) GetDocument()->SetModifiedFlag(TRUE);
}

void CKXView::OnUpdateReserveProperties(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pSelection->GetCount() == 1); }

// ---- palettes and the program's version ----

void CKXView::OnPaletteManager() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // The active frame is released and the toolbar brought up to date before the dialog opens, and
  // this stands even if the dialog is cancelled.
  DeactivateActiveReserve();
  IPageViewHost* host = GetPageViewHost();
  if (host) host->UpdateToolBarForReserve(this);
  // The dialog receives the addresses of the document's palettes and of their count, so it works
  // on the document's own data. Without a host the application's palettes are passed as null.
  CPaletteManager dlg(host ? host->GetApplicationPalettes() : nullptr, host ? host->GetApplicationPaletteCount() : nullptr,
                      &doc->m_Palettes, &doc->m_nPaletteCount, this);
  if (dlg.DoModal() != IDOK) return;
  // Palettes edited in place keep their frames: each frame takes its palette's new colours.
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* reserve = doc->m_Reserves.GetNext(pos);
    // Setting a frame's own palette again is deliberate: it makes the frame pick up the edited
    // colours. Frames without a palette are passed over.
    if (CKXPalette* palette = reserve ? reserve->GetPalette() : nullptr) reserve->SetPalette(palette);
  }
  doc->UpdateAllViews(nullptr);
}

// Depends on the host's permission alone, not on the document or its editing state.
void CKXView::OnUpdatePaletteManager(CCmdUI* pCmdUI) { pCmdUI->Enable(Allows(ID_PALETTE_MANAGER)); }

