/*
 * Shows a document's bank as a list and carries out rename, delete, recall, reload, offset editing
 * and file drops on its items. A user's pick travels from OnItemChanged to SelectRow, which
 * changes the document's current studiable and updates the views; SelectItemAt goes the other way
 * and only moves the selection. Both meet in m_nCurrentRow, which the commands act on, while
 * m_bFilling keeps selections made by the code from being taken for the user's. Rows count from 0
 * and bank ids from 1, so row 2 is id 3. During a drag CMyOleDropTarget asks AnalyseDrag for the
 * target row, and OnDropFiles asks again when the files arrive.
 */
#include "FloatingBankWnd.h"

#include <memory>

#include "AbsoluteAxisManagementDlg.h"
#include "KXMatrix16.h"

#include "Application.h"
#include "DialogServices.h"
#include "BankItem.h"
#include "KXObject.h"
#include "KXView.h"
#include "Resources.h"
#include "MainFrame.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "PostLoad.h"
#include "ProxyBarGraph.h"
#include "VelkBridge.h"
#include "WideVelkHeader.h"
#include "afxres.h"
#include "resource.h"

namespace {

constexpr char16_t kBankSection[] = u"Settings\\ControlBars\\FloatingBank";
constexpr UINT kBankHelpTopic = 100506;

}  // namespace

IMPLEMENT_DYNAMIC(CFloatingBankWnd, CDockingWindow)

BEGIN_MESSAGE_MAP(CFloatingBankWnd, CDockingWindow)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_BANK_LIST, &CFloatingBankWnd::OnItemChanged)
ON_COMMAND(ID_RENAME_STUDIABLE, &CFloatingBankWnd::OnRename)
ON_COMMAND(ID_DELETE_STUDIABLE, &CFloatingBankWnd::OnDelete)
ON_COMMAND(ID_RECALL_OPERATOR, &CFloatingBankWnd::OnRecall)
ON_COMMAND(ID_RELOAD_STUDIABLE, &CFloatingBankWnd::OnReload)
ON_COMMAND(ID_DEFINE_OFFSETS, &CFloatingBankWnd::OnDefineOffsets)
ON_WM_KEYDOWN()
ON_WM_CONTEXTMENU()
ON_WM_DROPFILES()
ON_WM_MENUCHAR()
ON_WM_HELPINFO()
ON_MESSAGE(WM_COMMANDHELP, &CFloatingBankWnd::OnCommandHelp)
ON_MESSAGE(WM_NCLBUTTONDBLCLK, &CFloatingBankWnd::OnNcLButtonDblClk)
END_MESSAGE_MAP()

int CFloatingBankWnd::Create(CKXDocument* pDocument, CSize size, CWnd* pParentWnd) {
  m_pDocument = pDocument;
  m_nCurrentRow = -1;
  m_bPlaced = FALSE;
  const DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC;
  if (!CreateBar(LoadStringById(IDS_BANK_OF_STUDIABLES), pParentWnd, size, style, ID_VIEW_BANK)) return 0;
  EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
  SetStateSection(kBankSection);
  CBankItemList* bank = pDocument ? &pDocument->m_Bank : nullptr;
  if (!m_List.CreateList(GetBodyRect(), this, bank, pDocument, TRUE, FALSE)) return 0;
  // Two separate channels: DragAcceptFiles brings the dropped files as WM_DROPFILES, while the
  // drop target only follows the drag to give feedback.
  DragAcceptFiles(TRUE);
  m_DropTarget.Register(this);
  RefreshList(TRUE);
  return 1;
}

int CFloatingBankWnd::SetDocument(CKXDocument* pDocument) {
  const BOOL bChanged = pDocument != m_pDocument;
  m_pDocument = pDocument;
  if (bChanged && pDocument) {
    // The list must know the new bank before RefreshList inserts rows from it.
    if (m_List.m_hWnd) m_List.Reconfigure(&pDocument->m_Bank, pDocument);
    RefreshList(TRUE);
  }
  return 1;
}

// Either rebuilds the rows or appends one. The append path expects the bank to have grown by a
// single item at its end; after any other change, pass TRUE.
void CFloatingBankWnd::RefreshList(BOOL bAll) {
  if (!m_pDocument || !m_List.m_hWnd) return;
  const int count = static_cast<int>(m_pDocument->m_Bank.GetCount());
  // Deleting and inserting rows can send LVN_ITEMCHANGED; the flag makes OnItemChanged ignore it,
  // so a refill does not change the document's current item.
  m_bFilling = TRUE;
  if (bAll || m_List.GetItemCount() >= count) {
    m_List.DeleteAllItems();
    // The document's current item keeps its row: row 0 would leave the window's commands (and the
    // page view's rename, delete and recall, which go through it) acting on another item.
    const int current = m_pDocument->GetCurrentBankItemId() - 1;
    // Id 3 selects row 2. With no current item, or an id beyond the bank, row 0 is taken.
    m_nCurrentRow = current >= 0 && current < count ? current : 0;
    for (int i = 0; i < count; ++i) m_List.InsertStudiableItem(i, m_pDocument->m_Bank.GetItemAt(i));
  } else if (count > 0) {
    m_List.InsertStudiableItem(m_List.GetItemCount(), m_pDocument->m_Bank.GetItemAt(count - 1));
  }
  m_bFilling = FALSE;
  if (m_nCurrentRow != -1) ShowRow(m_nCurrentRow);
  m_List.Invalidate();
}

// Selects a row without telling the document. SetItemState sends its notification before it
// returns, so the flag has to be up around that call alone. It is cleared afterwards, not
// restored, so this must not be called in the middle of a fill; RefreshList calls it after its own
// fill has ended.
void CFloatingBankWnd::ShowRow(int nRow) {
  if (nRow < 0 || nRow >= m_List.GetItemCount()) return;
  m_bFilling = TRUE;
  m_List.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_bFilling = FALSE;
  m_List.EnsureVisible(nRow, FALSE);
}

void CFloatingBankWnd::SelectRow(int nRow) {
  // Picking the current row again stops here, which spares the views an update.
  if (!m_pDocument || nRow == m_nCurrentRow) return;
  if (CBankItem* item = m_pDocument->m_Bank.GetItemAt(nRow)) {
    m_pDocument->m_pCurrentStudiable = item->m_pStudiable;
    m_pDocument->UpdateViewsAndBars(nullptr, HINT_CURRENT_BANK_ITEM, nullptr);
  }
  m_nCurrentRow = nRow;
  m_List.EnsureVisible(nRow, FALSE);
}

void CFloatingBankWnd::DoubleClickRow(int nRow) {
  // IsEditingAllowed is FALSE without a document, so m_pDocument can be used after it.
  if (!IsEditingAllowed() || m_pDocument->m_bMasterPageMode) return;
  CBankItem* item = m_pDocument->m_Bank.GetItemAt(nRow);
  CMainFrame* frame = GetMainFrame();
  auto* view = frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr;
  if (!item || !item->m_pStudiable || !view) return;
  // A default study is added only when the view finds no place on the page that already shows this
  // item.
  if (!view->ShowReserveOfBankItem(item->m_nId)) view->AddDefaultStudy(item->m_pStudiable, nRow);
}

void CFloatingBankWnd::SelectItemAt(int nIndex) {
  m_nCurrentRow = nIndex;
  ShowRow(nIndex);
  m_List.UpdateWindow();
}

void CFloatingBankWnd::UpdateRow(int nIndex) {
  if (nIndex < 0 || nIndex >= m_List.GetItemCount()) return;
  m_List.UpdateThumbnail(nIndex);
  m_List.Invalidate();
  m_List.UpdateWindow();
}

void CFloatingBankWnd::OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMLISTVIEW*>(pNMHDR);
  // One click can send several notifications, for the row that loses the selection, the row that
  // gains it and focus changes. Only a step from unselected to selected counts, so SelectRow runs
  // once per pick.
  if (!m_bFilling && (nm->uChanged & LVIF_STATE) && (nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED))
    SelectRow(nm->iItem);
  *pResult = 0;
}

// TRUE also guarantees a document, which several callers rely on instead of testing m_pDocument
// themselves. Without an application object only the document's lock decides.
BOOL CFloatingBankWnd::IsEditingAllowed() const {
  if (!m_pDocument || m_pDocument->m_bLocked) return FALSE;
  CApplication* app = GetApplication();
  return !app || app->IsCommandAllowed(ID_ALLOW_EDITING);
}

// A position that is not null implies that m_pDocument is set; the callers use the document on the
// strength of it.
POSITION CFloatingBankWnd::CurrentPosition() const {
  return m_pDocument && m_nCurrentRow >= 0 ? m_pDocument->m_Bank.FindIndex(m_nCurrentRow) : nullptr;
}

int CFloatingBankWnd::RenameCurrentStudiable() {
  POSITION pos = CurrentPosition();
  if (!pos || !IsEditingAllowed()) return 0;
  m_pDocument->RenameBankItem(pos);
  return 1;
}

int CFloatingBankWnd::DeleteCurrentStudiable() {
  POSITION pos = CurrentPosition();
  if (!pos || !IsEditingAllowed() || m_pDocument->m_bMasterPageMode) return 0;
  int deleted = 0;
  // The question is asked only for an item in use; an unused one goes at once.
  if (!m_pDocument->IsBankItemUsed(pos) ||
      MessageBoxById(IDS_STUDIABLE_STILL_IN_USE, MB_YESNO | MB_ICONWARNING, 0) == IDYES) {
    m_pDocument->DeleteBankItem(pos);
    deleted = 1;
  }
  // The page's selection is dropped whether or not the user confirmed, so this stays outside the
  // branch above.
  if (CMainFrame* frame = GetMainFrame())
    if (auto* view = dynamic_cast<CKXView*>(frame->GetActiveView())) view->DeselectReserves(nullptr);
  return deleted;
}

BOOL CFloatingBankWnd::RecallCurrentOperator() {
  if (m_nCurrentRow < 0 || !IsEditingAllowed()) return FALSE;
  return m_pDocument->RecallOperator(m_nCurrentRow, TRUE);
}

BOOL CFloatingBankWnd::ReloadCurrentStudiable() {
  return m_pDocument && m_nCurrentRow >= 0 && m_pDocument->ReloadBankItem(m_nCurrentRow);
}

BOOL CFloatingBankWnd::DefineOffsetsOfCurrentStudiable() {
  if (!m_pDocument || m_nCurrentRow < 0) return FALSE;
  CBankItem* item = nullptr;
  // The lookup is by id, hence the + 1: row 0 is id 1.
  if (POSITION pos = m_pDocument->m_Bank.FindPositionById(m_nCurrentRow + 1)) item = m_pDocument->m_Bank.GetAt(pos);
  auto* matrix = item ? dynamic_cast<CKXMatrix16*>(item->m_pStudiable) : nullptr;
  if (!matrix) return FALSE;
  // The item keeps its matrix until the dialog ends with OK: Cancel leaves nothing half-changed.
  std::unique_ptr<CKXObject> copy(matrix->Clone());
  CAbsoluteAxisManagementDlg dlg(this);
  dlg.SetStudiable(copy.get());
  dlg.SetOffsetsEditable(TRUE);
  if (dlg.DoModal() != IDOK) return FALSE;
  // The document owns the copy only once the replacement succeeds. On failure the unique_ptr still
  // holds it and deletes it, so release must come after this test and not before.
  if (!m_pDocument->ReplaceBankStudiable(m_nCurrentRow, copy.get(), FALSE)) return FALSE;
  copy.release();
  return TRUE;
}

// Works out the free strip to the right of the page, in screen coordinates. An empty rectangle
// means that there is nothing to measure against, and PlaceAtDefault then leaves the window where
// it is.
CRect CFloatingBankWnd::ComputeDefaultRect() const {
  CMainFrame* frame = GetMainFrame();
  CView* view = frame ? frame->GetActiveView() : nullptr;
  if (!m_pDocument || !view || !view->m_hWnd) return CRect();
  const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  if (cxScreen <= 0 || cyScreen <= 0) return CRect();
  CRect v;
  view->GetClientRect(&v);
  view->ClientToScreen(&v);
  // With the view from x = 100 to 1300 and a page 800 wide, w is 1300 - 800 - 100 - 20 = 380 and
  // the rectangle runs from 915 to 1295. A wide page can make w small or negative; 200 is the
  // least.
  int w = v.right - m_pDocument->m_nPageWidth - v.left - 20;
  if (w < 200) w = 200;
  CRect r(v.right - 5 - w, v.top + 5, v.right - 5, v.bottom - 5);
  // The rectangle is shifted, not shrunk: a right edge at 1930 on a screen 1920 wide moves it 10
  // to the left. If it sticks out on both sides, the left edge is the one corrected.
  if (r.left < 0) r.OffsetRect(-r.left, 0);
  else if (r.right > cxScreen) r.OffsetRect(cxScreen - r.right, 0);
  if (r.top < 0) r.OffsetRect(0, -r.top);
  else if (r.bottom > cyScreen) r.OffsetRect(0, cyScreen - r.bottom);
  return r;
}

void CFloatingBankWnd::PlaceAtDefault() {
  const CRect r = ComputeDefaultRect();
  if (r.IsRectEmpty()) return;
  if (IsFloating() && m_pMiniFrame) {
    m_szFloat = r.Size();
    // This call only moves the frame, because of SWP_NOSIZE; FitClient then gives it the size.
    m_pMiniFrame->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pMiniFrame->FitClient(r.Size());
  } else {
    // Docked, the side decides where it goes: it takes the default width.
    m_szVert.cx = r.Width();
    if (CFrameWnd* f = GetDockingFrame()) f->RecalcLayout();
  }
  // The focus passes through the list and returns to the window that had it. If none had it, the
  // list keeps it.
  CWnd* had = GetFocus();
  m_List.SetFocus();
  if (had && had != &m_List) had->SetFocus();
  m_bPlaced = TRUE;
}

LRESULT CFloatingBankWnd::OnNcLButtonDblClk(WPARAM wParam, LPARAM) {
  if (wParam != HTCAPTION) return 0;
  PlaceAtDefault();
  return 1;
}

LRESULT CFloatingBankWnd::OnMenuChar(UINT nChar, UINT, CMenu*) {
  // The main menu opens as if the key had been pressed in the main frame.
  if (CMainFrame* frame = GetMainFrame()) {
    // Both messages are posted, so they are handled after this function has returned and the menu
    // here has closed. The focus message goes first, so that the frame has been given the focus
    // when SC_KEYMENU arrives with the typed character.
    frame->PostMessage(WM_SETFOCUS, reinterpret_cast<WPARAM>(m_hWnd), 0);
    frame->PostMessage(WM_SYSCOMMAND, SC_KEYMENU, nChar);
  }
  // MNC_CLOSE in the high word tells the system to close the active menu, without the beep that an
  // unhandled character would cause.
  return MAKELONG(0, MNC_CLOSE);
}

BOOL CFloatingBankWnd::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kBankHelpTopic);
  return TRUE;
}

LRESULT CFloatingBankWnd::OnCommandHelp(WPARAM, LPARAM) {
  ShowHelpTopic(kBankHelpTopic);
  return 1;
}

void CFloatingBankWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_BACK || nChar == VK_DELETE) {
    // The key goes through the same checks and question as the menu command.
    DeleteCurrentStudiable();
    return;
  }
  // F6 takes the keys back to the page, as it brought them here.
  if (nChar == VK_F6) {
    CMainFrame* frame = GetMainFrame();
    if (CView* view = frame ? frame->GetActiveView() : nullptr) view->SetFocus();
    return;
  }
  CDockingWindow::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Loads the menu, takes its first submenu and fits it to the current item: icons, the wording of
// the save entry, and the entries that apply. The returned popup lives inside the caller's menu
// object, so that object must outlive its use.
CKXMenu* CFloatingBankWnd::BuildContextMenu(CKXMenu& menu) {
  POSITION pos = CurrentPosition();
  if (!pos || !m_pDocument->m_pCurrentStudiable || !menu.LoadTranslatedMenu(IDR_BANK_CONTEXT)) return nullptr;
  POSITION sub = menu.m_submenus.GetStartPosition();
  if (!sub) return nullptr;
  UINT id = 0;
  CKXMenu* popup = nullptr;
  menu.m_submenus.GetNextAssoc(sub, id, popup);
  if (!popup) return nullptr;

  static const struct {
    UINT command, icon;
  } icons[] = {{ID_RENAME_STUDIABLE, IDI_RENAME_STUDIABLE},
               {ID_DELETE_STUDIABLE, IDI_DELETE_STUDIABLE},
               {ID_RECALL_OPERATOR, IDI_RECALL_OPERATOR_MENU},
               {ID_RELOAD_STUDIABLE, IDI_RELOAD_STUDIABLE_MENU},
               {ID_SAVE_STUDIABLE, IDI_SAVE_STUDIABLE}};
  for (const auto& i : icons) {
    const int at = popup->FindPosition(i.command);
    if (at < 0) continue;
    POSITION p = popup->m_items.FindIndex(at);
    if (p)
      popup->SetOwnedItemIcon(popup->m_items.GetAt(p), static_cast<HICON>(::LoadImage(AfxGetResourceHandle(),
                                                                                     MAKEINTRESOURCE(i.icon), IMAGE_ICON,
                                                                                     16, 16, LR_LOADMAP3DCOLORS)));
  }

  // Indexed by the studiable type. Slot 0 is a filler so that types 1 to 7 index directly; types 6
  // and 7 share a text. For a type outside that range the table is not read and the save entry is
  // greyed.
  static const UINT saveTexts[] = {0, IDS_SAVE_PROFILE, IDS_SAVE_SURFACE, IDS_SAVE_BINARY_IMAGE, IDS_SAVE_PROFILE_SERIES,
                                   IDS_SAVE_SURFACE_SERIES, IDS_SAVE_DISC, IDS_SAVE_DISC};
  const int kind = m_pDocument->m_pCurrentStudiable->GetStudiableType();
  const int save = popup->FindPosition(ID_SAVE_STUDIABLE);
  if (save >= 0) {
    if (kind >= 1 && kind <= 7)
      popup->ModifyTextItem(static_cast<UINT>(save), MF_BYPOSITION, ID_SAVE_STUDIABLE, LoadStringById(saveTexts[kind]));
    else
      popup->EnableMenuItem(ID_SAVE_STUDIABLE, MF_BYCOMMAND | MF_GRAYED);
  }

  const BOOL bDerived = m_pDocument->m_Bank.GetAt(pos)->IsDerived();
  // An item made by an operator keeps recall and loses reload; an item that is not derived keeps
  // reload and loses recall.
  popup->DeleteItem(bDerived ? ID_RELOAD_STUDIABLE : ID_RECALL_OPERATOR, MF_BYCOMMAND);
  popup->DeleteItem(ID_DEFINE_OFFSETS, MF_BYCOMMAND);
  // Reload is not greyed, in keeping with ReloadCurrentStudiable, which does not ask
  // IsEditingAllowed.
  if (!IsEditingAllowed())
    for (UINT command : {ID_RECALL_OPERATOR, ID_RENAME_STUDIABLE, ID_DELETE_STUDIABLE})
      popup->EnableMenuItem(command, MF_BYCOMMAND | MF_GRAYED);
  // This comes last because the deletions above can leave separators next to each other or at an
  // end.
  popup->RemoveExtraSeparators();
  return popup;
}

void CFloatingBankWnd::ShowContextMenu(CPoint ptClient) {
  CKXMenu menu;
  CKXMenu* popup = BuildContextMenu(menu);
  if (!popup) return;
  CRect window;
  GetWindowRect(&window);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, window.left + ptClient.x, window.top + ptClient.y, this);
}

void CFloatingBankWnd::OnContextMenu(CWnd*, CPoint point) {
  if (!m_pDocument || m_pDocument->m_bMasterPageMode) return;
  CPoint client = point;
  ScreenToClient(&client);
  ShowContextMenu(client);
}

// ---- drops ----

namespace {

// Copies the names out and leaves the handle alone; releasing it is up to the caller.
std::vector<CString> DroppedFiles(HDROP hDrop) {
  std::vector<CString> files;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT n = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < n; ++i) {
    WCHAR name[MAX_PATH + 1] = {};
    if (DragQueryFile(hDrop, i, name, MAX_PATH + 1)) files.emplace_back(name);
  }
  return files;
}

}  // namespace

// Used both while dragging and on the drop, so the feedback and the outcome follow one rule. Only
// the first file's header is read. A point outside the rows gives -1 and leaves the selection as
// it was.
int CFloatingBankWnd::AnalyseDrag(const std::vector<CString>& files, CPoint ptClient) {
  if (!m_pDocument || files.empty()) return -1;
  if (files[0] != m_strLastDraggedFile) {
    // Read once per file, not on every move; a header that does not read leaves the kind alone.
    m_strLastDraggedFile = files[0];
    if (IsImportableFile(files[0])) {
      VelkObjectHeader header{};
      CFile file;
      if (CheckAndRepairVelkHeader(files[0], &header, file, TRUE)) m_nDraggedKind = header.nObjectType;
    }
  }
  CPoint inList = ptClient;
  // HitTest expects the list's own client coordinates, while the point comes in those of the bank
  // window.
  MapWindowPoints(&m_List, &inList, 1);
  const int row = m_List.HitTest(inList);
  if (row < 0) return -1;
  int target = -1;
  const CBankItem* item = m_pDocument->m_Bank.FindItemById(row + 1);
  // A row is a target only for a single file whose kind equals that of the row's studiable.
  // Derived items are never replaced; over them, as over a row of another kind, the result is -1,
  // yet the row is still selected.
  if (item && !item->IsDerived() && files.size() == 1 && item->m_pStudiable &&
      item->m_pStudiable->GetStudiableType() == m_nDraggedKind)
    target = row;
  SelectItemAt(row);
  return target;
}

CString CFloatingBankWnd::DragText(const CString& strFirstFile, int nTargetRow) {
  // Tested before the target row, in the same order as OnDropFiles: a document file over a row is
  // announced as a document to load, not as a substitution.
  if (IsDocumentFileName(strFirstFile)) return FormatStringById(IDS_DRAG_LOAD_DOCUMENT, strFirstFile.GetString());
  return LoadStringById(nTargetRow == -1 ? IDS_DRAG_ADD_STUDIABLE : IDS_DRAG_SUBSTITUTE_STUDIABLE);
}

// Needs a document; OnDropFiles checks for one first. CObArray does not delete what it holds, so
// each loaded object must either go to the bank or be deleted here.
void CFloatingBankWnd::LoadDroppedFile(const CString& strPath) {
  CLoadingStudiableParams params(m_pDocument->m_nLoadingValue);
  CObArray loaded;
  const int result = LoadStudiablesFromFile(strPath, loaded, FALSE, FALSE, 0, params);
  if (result == 0) MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
  for (INT_PTR i = 0; i < loaded.GetSize(); ++i) {
    auto* s = static_cast<CKXObject*>(loaded[i]);
    // The last argument is TRUE only for the final object: of three, the one at i = 2.
    if (result == 1 && s->IsValid(TRUE, CurrentComputationContext().GetMessageReceiver()))
      m_pDocument->AddToBank(nullptr, s, i + 1 == loaded.GetSize());
    else
      delete s;
  }
}

void CFloatingBankWnd::OnDropFiles(HDROP hDropInfo) {
  const std::vector<CString> files = DroppedFiles(hDropInfo);
  CPoint at;
  DragQueryPoint(hDropInfo, &at);
  // The names and the point must be read before this, as it frees the handle. It stands ahead of
  // the first return so that the handle is released on every path.
  DragFinish(hDropInfo);
  if (!m_pDocument || files.empty()) return;
  if (CWnd* top = GetTopLevelParent()) top->SetForegroundWindow();
  const int target = AnalyseDrag(files, at);
  // The first file alone decides: if it is a document, it is opened and the other files are not
  // looked at.
  if (IsDocumentFileName(files[0])) {
    if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(files[0]);
    return;
  }
  if (target != -1) {
    CKXObject* loaded = LoadVelkFile(files[0], FALSE, TRUE, FALSE);
    if (!loaded) return;
    CLoadingStudiableParams params(m_pDocument->m_nLoadingValue);
    // The replacement is tried only if post-processing returned 1. After either failure the object
    // is still ours and is deleted; after success it belongs to the document.
    if (PostProcessLoadedStudiable(loaded, CProxyBarGraph(), FALSE, FALSE, params) != 1 ||
        !m_pDocument->ReplaceBankStudiable(target, loaded, FALSE)) {
      delete loaded;
      return;
    }
    m_pDocument->SetModifiedFlag(TRUE);
    m_pDocument->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
    return;
  }
  // Several files load all or nothing.
  if (files.size() > 1)
    for (const CString& f : files)
      if (!IsImportableFile(f)) {
        MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
        return;
      }
  // A single file arrives here without having been checked, so the test is made again for each
  // file.
  for (const CString& f : files) {
    if (IsImportableFile(f))
      LoadDroppedFile(f);
    else
      MessageBoxById(AFX_IDP_FAILED_INVALID_FORMAT, MB_OK | MB_ICONEXCLAMATION, 0);
  }
}

BOOL CMyOleDropTarget::Register(CWnd* pWnd) {
  auto* bank = dynamic_cast<CFloatingBankWnd*>(pWnd);
  if (!bank) return FALSE;
  // The pointers are borrowed from the window, which holds this target as a member; they are set
  // before the base class registers it.
  m_pBankWnd = bank;
  m_pList = &bank->GetList();
  return COleDropTarget::Register(pWnd);
}

DROPEFFECT CMyOleDropTarget::OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  const DROPEFFECT effect = COleDropTarget::OnDragOver(pWnd, pDataObject, dwKeyState, point);
  // OLE can call this again while the cursor rests, so an unchanged point skips fetching the files
  // and moving the text.
  if (point == m_ptLast || !m_pBankWnd) return effect;
  std::vector<CString> files;
  if (HGLOBAL h = pDataObject ? pDataObject->GetGlobalData(CF_HDROP) : nullptr) {
    auto drop = static_cast<HDROP>(h);
    files = DroppedFiles(drop);
    // Files travel as a drop handle.
    if (GlobalFree(h) != nullptr) DragFinish(drop);
  }
  m_nTargetRow = m_pBankWnd->AnalyseDrag(files, point);
  CMainFrame* frame = GetMainFrame();
  CContextualInfoDlg* info = frame ? frame->GetContextualInfoDlg() : nullptr;
  if (info && info->m_hWnd && !files.empty()) {
    info->ShowText(CFloatingBankWnd::DragText(files[0], m_nTargetRow));
    CRect box, bank;
    info->GetWindowRect(&box);
    m_pBankWnd->GetWindowRect(&bank);
    CPoint cursor = point;
    m_pBankWnd->ClientToScreen(&cursor);
    // Left of the bank window, else right of it; centred on the cursor.
    CPoint at(bank.left - 10 - box.Width(), cursor.y - box.Height() / 2);
    // With the bank's left edge at 1000 and a box 200 wide, x is 790. With the edge at 150 it
    // would be -60, so the box goes 10 past the right edge instead.
    if (at.x < 0) at.x = bank.right + 10;
    // A child window is placed relative to its parent, any other in screen coordinates. The
    // conversion must follow the test for x < 0, which is about the screen's edge.
    if (info->GetStyle() & WS_CHILD) frame->ScreenToClient(&at);
    info->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!info->IsWindowVisible()) info->ShowWindow(SW_SHOWNOACTIVATE);
  }
  m_ptLast = point;
  return effect;
}

void CMyOleDropTarget::OnDragLeave(CWnd* pWnd) {
  // Also reached when the drag is cancelled: the target is forgotten and the text hidden, not
  // destroyed, so the next drag can show it again.
  m_nTargetRow = -1;
  if (CMainFrame* frame = GetMainFrame())
    if (CContextualInfoDlg* info = frame->GetContextualInfoDlg(); info && info->m_hWnd) info->ShowWindow(SW_HIDE);
  COleDropTarget::OnDragLeave(pWnd);
}
