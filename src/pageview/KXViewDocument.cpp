// Commands on the document as a whole: the lock password, the user-mode switch, adding, inserting,
// removing and reaching pages, and the main window's menu, title, borders and full screen.
#include <algorithm>

#include "CmdUI.h"
#include "DocPagesInfo.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "PageViewHost.h"
#include "PageViewDialogs.h"
#include "PasswordHash.h"
#include "ProfileAccess.h"
#include "Reserve.h"
#include "SpyLog.h"
#include "TextHelpers.h"
#include "resource.h"

namespace {

constexpr UINT kLockPermission = 50145;
constexpr const WCHAR* kUserSection = u"Group\\User";
constexpr const WCHAR* kUserEntry = u"pUserString";

// Without a host no permission is checked and every command counts as allowed, so a view running
// on its own stays usable.
BOOL DocumentCommandAllowed(UINT nID) {
  IPageViewHost* host = GetPageViewHost();
  return !host || host->IsCommandAllowed(nID);
}

// Without a host the mode reads as 1, the one whose menu item offers the switch to production.
int CurrentUserMode() {
  IPageViewHost* host = GetPageViewHost();
  return host ? host->GetUserMode() : 1;
}

// The page of a frame from its top edge, at least 1.
int PageOfTop(int nTop, int nPageHeight) { return nPageHeight > 0 ? std::max(nTop / nPageHeight + 1, 1) : 1; }

// The page number is derived from the top edge, so it has to be recomputed with every vertical
// move. With a page height of 1000, a reserve at top 1200 moved by 1000 lands at 2200 and gets
// page 2200 / 1000 + 1 = 3.
void MoveVertically(CReserve* r, int dy, int nPageHeight) {
  CRect rect = r->m_rect;
  rect.OffsetRect(0, dy);
  r->SetRect(rect);
  r->m_nPage = PageOfTop(rect.top, nPageHeight);
}

}  // namespace

// ---- the lock ----

void CKXView::OnLockDocument() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  // A missing permission counts as locked too, so the command then takes the unlocking path: its
  // prompt, its log text and its result.
  const BOOL bLocked = doc->m_bLocked || !DocumentCommandAllowed(kLockPermission);
  DeactivateActiveReserve();
  if (m_pActiveReserve) DeactivateActiveReserve();
  RedrawSelection();
  m_pSelection->RemoveAll();
  IPageViewHost* host = GetPageViewHost();
  if (host) host->UpdateToolBarForReserve(this);

  IPageViewDialogs* dialogs = GetPageViewDialogs();
  // Editing has already ended and the selection is empty by now, so cancelling the question keeps
  // the lock state but doesn't bring the selection back.
  if (!dialogs) return;
  TPasswordQuestion question;
  question.nPurpose = TPasswordQuestion::PURPOSE_LOCK;
  // Only a first lock, with no password stored yet, asks for nothing but a new password.
  question.bNewPasswordOnly = !bLocked && doc->m_strPassword.IsEmpty();
  question.strPrompt = LoadStringById(bLocked ? IDS_UNLOCK_PROMPT : IDS_LOCK_PROMPT);
  question.bShowChangeButton = !bLocked;
  if (!dialogs->AskPassword(this, question)) return;
  // An empty stored password takes the new one as it stands. Otherwise a new password is taken
  // only while locking, and in all other cases the answer must match the stored one, ignoring
  // case.
  if (doc->m_strPassword.IsEmpty() || (!bLocked && question.bNewPasswordEntered)) {
    doc->m_strPassword = question.strNewPassword;
  } else if (question.strPassword.CompareNoCase(doc->m_strPassword) != 0) {  // earlier builds kept upper case
    ShowMaskableMessageBoxById(IDS_INCORRECT_PASSWORD, MB_OK | MB_ICONWARNING, TRUE);
    return;
  }
  SpyLogPrintf(bLocked ? u"INFOS: Unlocking document.\n" : u"INFOS: Locking document.\n");
  doc->m_bLocked = bLocked ? FALSE : TRUE;
  // Files can be dropped on the view only while the document is unlocked and the command
  // permitted, so this must follow the change of m_bLocked.
  if (m_hWnd) DragAcceptFiles(!doc->m_bLocked && DocumentCommandAllowed(kLockPermission));
  doc->SetModifiedFlag(TRUE);
  if (host) host->RefreshModeIcons();
}

// A missing permission shows the unlock text, matching how OnLockDocument treats it, but leaves
// the item disabled.
void CKXView::OnUpdateLockDocument(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  const BOOL allowed = DocumentCommandAllowed(kLockPermission);
  pCmdUI->SetText(LoadStringById((doc && doc->m_bLocked) || !allowed ? IDS_UNLOCK_DOCUMENT_ITEM : IDS_LOCK_DOCUMENT_ITEM));
  pCmdUI->Enable(doc && allowed);
}

// ---- the user mode ----

void CKXView::OnSwitchUserMode() {
  IPageViewHost* host = GetPageViewHost();
  CKXDocument* doc = GetDocument();
  if (!host) return;
  const int mode = host->GetUserMode();
  UINT prompt = 0;
  // The prompt names the mode being switched to. Modes not listed here, such as 4, leave before a
  // password is asked for or anything changes.
  if (mode == 1 || mode == 6)
    prompt = IDS_PRODUCTION_PROMPT;
  else if (mode == 2 || mode == 3)
    prompt = IDS_NORMAL_PROMPT;
  else if (mode == 5)
    prompt = IDS_SCREEN_AUTHOR_PROMPT;
  else
    return;

  // The profile keeps a salted hash; a value from an older profile (scrambled) is accepted once and
  // replaced by a hash.
  const CString stored = ShellGetProfileString(kUserSection, kUserEntry, u"");
  IPageViewDialogs* dialogs = GetPageViewDialogs();
  if (!dialogs) return;
  TPasswordQuestion question;
  question.nPurpose = TPasswordQuestion::PURPOSE_USER_MODE;
  // With nothing stored yet, the answer to the first prompt is not checked but becomes the stored
  // password.
  question.strPrompt = LoadStringById(stored.IsEmpty() ? IDS_FIRST_USER_MODE_PROMPT : prompt);
  question.bShowChangeButton = !stored.IsEmpty() && (mode == 1 || mode == 6);
  if (!dialogs->AskPassword(this, question)) return;
  if (stored.IsEmpty()) {
    ShellWriteProfileString(kUserSection, kUserEntry, HashPassword(question.strPassword));
  } else {
    const BOOL ok = IsPasswordHash(stored) ? VerifyPasswordHash(question.strPassword, stored)
                                           : question.strPassword.CompareNoCase(ScrambleText(stored, 1)) == 0;
    if (!ok) {
      ShowMaskableMessageBoxById(IDS_INCORRECT_PASSWORD, MB_OK | MB_ICONWARNING, TRUE);
      return;
    }
    // The rewrite must come after the check, because only then is the typed text known to be the
    // password that the old value stood for.
    if (!IsPasswordHash(stored))
      ShellWriteProfileString(kUserSection, kUserEntry, HashPassword(question.strPassword));
  }
  if (question.bNewPasswordEntered)
    ShellWriteProfileString(kUserSection, kUserEntry, HashPassword(question.strNewPassword));

  // These defaults serve the way back outside screen mode, where any mode but 1 that gets this far
  // ends in 1.
  int newMode = 1;
  UINT message = IDS_NOW_NORMAL_MODE;
  // Used before entering mode 2 or 5, so that no reserve stays active or selected once the mode
  // has changed.
  auto leaveEditing = [&] {
    DeactivateActiveReserve();
    RedrawSelection();
    m_pSelection->RemoveAll();
    host->UpdateToolBarForReserve(this);
  };
  // Screen mode toggles between 5 and 6: 5 goes to 6, and anything else goes to 5. Outside it, 1
  // goes to 2 and the rest go to 1.
  if (host->IsScreenMode()) {
    if (mode == 5) {
      newMode = 6;
      message = IDS_NOW_SCREEN_AUTHOR_MODE;
    } else {
      newMode = 5;
      message = IDS_NOW_PRODUCTION_MODE;
      leaveEditing();
      if (doc) doc->SaveLayoutAsReference();
    }
  } else if (mode == 1) {
    newMode = 2;
    message = IDS_NOW_PRODUCTION_MODE;
    leaveEditing();
  }
  // The mode is set first because the icons and the menu are refreshed from the host afterwards.
  host->SetUserMode(newMode);
  host->RefreshModeIcons();
  if (host->IsScreenMode()) host->ReloadMainMenu();
  if (m_hWnd) DragAcceptFiles(newMode != 2);
  ShowMaskableMessageBoxById(message, MB_OK | MB_ICONINFORMATION, TRUE);
}

// Mode 4 shows the text for going back to normal but is disabled, in line with OnSwitchUserMode,
// which does nothing in that mode.
void CKXView::OnUpdateSwitchUserMode(CCmdUI* pCmdUI) {
  const int mode = CurrentUserMode();
  const BOOL toNormal = mode == 2 || mode == 3 || mode == 4 || mode == 5;
  pCmdUI->SetText(LoadStringById(toNormal ? IDS_SWITCH_TO_NORMAL_ITEM : IDS_SWITCH_TO_PRODUCTION_ITEM));
  pCmdUI->Enable(mode != 4);
}

// Any item other than ID_USER_PRODUCTION_MODE is compared with mode 1. In modes 3 to 6 neither
// choice is checked.
void CKXView::OnUpdateUserModeItem(CCmdUI* pCmdUI) {
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(CurrentUserMode() == (pCmdUI->m_nID == ID_USER_PRODUCTION_MODE ? 2 : 1));
}

// ---- pages ----

void CKXView::OnAppendPage() {
  CKXDocument* doc = GetDocument();
  if (!doc || doc->m_bLocked || !DocumentCommandAllowed(kLockPermission) || doc->m_nPageHeight <= 0) return;
  // Keeps the bottom of the last page within kMaxDocumentCoordinate. If that were 32000 with pages
  // of 1000, a document of 31 pages could still grow to 32, but one of 32 would be refused.
  if (doc->m_nPageCount >= kMaxDocumentCoordinate / doc->m_nPageHeight) return;
  ++doc->m_nPageCount;
  doc->RecalcPageExtent(nullptr);
  if (doc->m_pPagesInfo) doc->m_pPagesInfo->InsertPage(doc->m_nPageCount);
  SetScrollSizesForDocument();
  // Stops 50 units above the new page so that its top edge is visible. With three pages of 1000
  // after the append, the target is 2 * 1000 - 50 = 1950.
  SmoothScrollTo(GetDeviceScrollPosition().x, (doc->m_nPageCount - 1) * doc->m_nPageHeight - 50);
}

void CKXView::OnGotoPage() {
  CKXDocument* doc = GetDocument();
  if (!doc) return;
  CGotoPageDlg dlg(GetCurrentPage(), doc->m_nPageCount, this);
  if (dlg.DoModal() != IDOK) return;
  SmoothScrollTo(GetDeviceScrollPosition().x, (dlg.m_nPage - 1) * doc->m_nPageHeight - 50);
}

// nPage is the number the new page will have. The caller must have made sure that there is a
// document, a positive page height and room for one more page.
void CKXView::InsertPageAt(int nPage) {
  CKXDocument* doc = GetDocument();
  const int h = doc->m_nPageHeight;
  doc->InsertPage(nPage);
  const long long limit = static_cast<long long>(nPage - 1) * h;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    // A reserve centred in the upper half of the first page is judged by its bottom edge, others
    // by their top. Inserting before page 1 with a height of 1000, a reserve from -20 to 60 has
    // its centre at 20, so its bottom of 60 is compared with the limit 0 and it moves down. Judged
    // by its top it would stay behind.
    const int edge = (r->m_rect.top + r->m_rect.bottom) / 2 > h / 2 ? r->m_rect.top : r->m_rect.bottom;
    if (edge > limit) MoveVertically(r, h, h);
  }
  doc->RecalcPageExtent(nullptr);
  SetScrollSizesForDocument();
}

void CKXView::OnInsertPage() {
  CKXDocument* doc = GetDocument();
  if (!doc || doc->m_nPageHeight <= 0 || doc->m_nPageCount >= kMaxDocumentCoordinate / doc->m_nPageHeight) return;
  const int current = std::max(GetCurrentPage(), 1);
  CInsertPageDlg dlg(current, this);
  if (dlg.DoModal() != IDOK) return;
  InsertPageAt(current + dlg.m_nChoice);
  // Choice 0 gives the new page the current number and pushes the viewed page down by one height,
  // so the view scrolls along to keep showing the same content.
  if (dlg.m_nChoice == 0) OnScrollBy(CSize(0, doc->m_nPageHeight), TRUE);
  if (m_hWnd) Invalidate(TRUE);
  doc->SetModifiedFlag(TRUE);
}

void CKXView::DeleteReservesOfPage(int nPage) {
  CKXDocument* doc = GetDocument();
  // GetNext moves pos on before the reserve is taken out of the list, so removing it doesn't break
  // the walk.
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    if (r->m_nPage != nPage) continue;
    // The active reserve and the selection are cleared before the delete, so neither is left
    // pointing at a freed reserve.
    DeactivateActiveReserve();
    OnUpdate(nullptr, HINT_NO_SELECTION, nullptr);
    m_pSelection->RemoveAll();
    doc->RemoveReserve(r);
    delete r;
  }
  if (IPageViewHost* host = GetPageViewHost()) host->UpdateToolBarForReserve(this);
}

// Expects a valid range with nFrom <= nTo that leaves at least one page; the commands check this
// before calling.
void CKXView::RemovePages(int nFrom, int nTo) {
  CKXDocument* doc = GetDocument();
  const int h = doc->m_nPageHeight;
  // Reserves further down are moved only after this loop, so their page numbers still mean the
  // original pages while it runs. The page records are then removed from the highest number down,
  // so that the lower numbers stay valid.
  for (int n = nFrom; n <= nTo; ++n) {
    DeleteReservesOfPage(n);
    --doc->m_nPageCount;
  }
  // The records of the removed pages go with them, so names and main studiables stay on their pages.
  if (doc->m_pPagesInfo)
    for (int n = nTo; n >= nFrom; --n) doc->m_pPagesInfo->RemovePage(n);
  // Removing pages 2 to 3 of height 1000 gives below = 3000 and shift = 2000. A reserve at top
  // 3200 on page 4 moves to 1200 and becomes part of page 2.
  const long long below = static_cast<long long>(nTo) * h;
  const int shift = (nTo - nFrom + 1) * h;
  for (POSITION pos = doc->m_Reserves.GetHeadPosition(); pos;) {
    CReserve* r = doc->m_Reserves.GetNext(pos);
    if (r->m_rect.top > below) MoveVertically(r, -shift, h);
  }
  doc->RecalcPageExtent(nullptr);
  SetScrollSizesForDocument();
  if (m_hWnd) Invalidate(TRUE);
  doc->SetModifiedFlag(TRUE);
}

void CKXView::OnRemovePages() {
  CKXDocument* doc = GetDocument();
  if (!doc || doc->m_bLocked || !DocumentCommandAllowed(kLockPermission)) return;
  const int current = std::max(GetCurrentPage(), 1);
  CDeletePageDlg dlg(current, doc->m_nPageCount, this);
  if (dlg.DoModal() != IDOK) return;
  // The range from the dialog is checked again before anything is deleted; 0 means it is
  // acceptable.
  if (CDeletePageDlg::CheckRange(dlg.m_nFirst, dlg.m_nLast, doc->m_nPageCount) != 0) return;
  // The first page in use asks once for the whole range, and cancelling leaves every page in
  // place.
  for (int n = dlg.m_nFirst; n <= dlg.m_nLast; ++n)
    if (doc->IsPageUsed(n)) {
      if (MessageBoxById(IDS_PAGE_HOLDS_RESERVES, MB_OKCANCEL, 0) != IDOK) return;
      break;
    }
  RemovePages(dlg.m_nFirst, dlg.m_nLast);
}

void CKXView::OnRemoveThisPage() {
  CKXDocument* doc = GetDocument();
  // A document keeps at least one page, whatever sends the command.
  if (!doc || doc->m_bLocked || !DocumentCommandAllowed(kLockPermission) || doc->m_nPageCount < 2) return;
  const int current = std::max(GetCurrentPage(), 1);
  if (doc->IsPageUsed(current) && MessageBoxById(IDS_PAGE_HOLDS_RESERVES, MB_OKCANCEL, 0) != IDOK) return;
  RemovePages(current, current);
}

void CKXView::OnUpdateAppendOrInsertPage(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  pCmdUI->Enable(IsEditable() && doc && !doc->m_bMasterPageMode);
}

void CKXView::OnUpdateSeveralPages(CCmdUI* pCmdUI) {
  const CKXDocument* doc = GetDocument();
  pCmdUI->Enable(doc && doc->m_nPageCount > 1);
}

// ---- the main window ----

void CKXView::OnToggleWindowPart(UINT nID) {
  if (IPageViewHost* host = GetPageViewHost()) host->ToggleWindowPart(nID);
}

// Without a host the item stays enabled but unchecked.
void CKXView::OnUpdateWindowPart(CCmdUI* pCmdUI) {
  IPageViewHost* host = GetPageViewHost();
  pCmdUI->Enable(TRUE);
  pCmdUI->SetCheck(host && host->IsWindowPartOn(pCmdUI->m_nID));
}

// Full screen can be toggled only when the host reports a debug run; otherwise the command does
// nothing.
void CKXView::OnToggleFullScreen() {
  IPageViewHost* host = GetPageViewHost();
  if (host && host->IsDebugRun()) host->ToggleFullScreen();
}
