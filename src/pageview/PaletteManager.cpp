/*
 * Lets the user edit the application's and the document's palette lists on working items that
 * reach the real arrays only at OK. An item's two pointers tell its state: equal when untouched,
 * different when edited, pStored null when new, pEdited null when deleted. OnInitDialog builds the
 * items, the commands change those of the active list, and then OnOK applies them or OnClose
 * discards them. The default choices are the exception: they go to the profile at once, so closing
 * does not undo them.
 */
#include "PaletteManager.h"

#include <memory>
#include <vector>

#include "Archive.h"
#include "CustomPaletteDlg.h"
#include "DIB.h"
#include "KXPalette.h"
#include "MsgMap.h"
#include "PageViewHost.h"
#include "ProfileAccess.h"
#include "WndDC.h"
#include "resource.h"

IMPLEMENT_SERIAL(CPaletteMgrList, CPtrList, VERSIONABLE_SCHEMA | 1)

namespace {

// Holds two numbers, "PseudoColor" and "Photo", each the index of a standard palette.
constexpr WCHAR kDefaultSection[] = u"Settings\\Palettes\\Default";
// One strip pixel per palette index, 0 to 249. The indices are stored in bytes, so a length above
// 256 would wrap round to 0.
constexpr int kStripLength = 250;

// A palette made while the dialog is open is shown by no frame yet, whatever its source.
CKXPalette* FreshCopy(const CKXPalette& source) {
  // The copy must not inherit the source's count: once stored in a document, a palette with a
  // count other than 0 can be neither edited nor deleted.
  auto* p = new CKXPalette(source);
  p->m_nRefCount = 0;
  return p;
}

// The palette dialogs are local variables and take their palette with them, so the points are
// copied to an object that outlives the dialog.
CKXPalette* PaletteFromPoints(const CKXPalette& points) {
  auto* p = new CKXPalette();
  p->CopyFrom(points);
  return p;
}

}  // namespace

// ---- CPaletteStrip

BEGIN_MESSAGE_MAP(CPaletteStrip, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CPaletteStrip::Replace(CWnd* pDialog, UINT nID) {
  CWnd* pStatic = pDialog->GetDlgItem(static_cast<int>(nID));
  if (!pStatic) return FALSE;
  CRect rc;
  pStatic->GetWindowRect(&rc);
  // GetWindowRect answers in screen coordinates, while a child window is placed in its parent's
  // client coordinates.
  pDialog->ScreenToClient(&rc);
  // The toolkit paints its statics itself: the strip is a window of ours over the static's place.
  pStatic->ShowWindow(SW_HIDE);
  return CreateEx(0, AfxRegisterWndClass(0), u"", WS_CHILD | WS_VISIBLE, rc.left, rc.top, rc.Width(), rc.Height(),
                  pDialog->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

void CPaletteStrip::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FrameRect(&rc, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH))));
  rc.DeflateRect(1, 1);
  // The black frame is already drawn, so a strip without a palette shows as an empty box.
  if (!m_pPalette || rc.IsRectEmpty()) return;
  // The strip is an 8-bit image one pixel high in which pixel i has the value i. Applying the
  // palette colours pixel 0 with entry 0 and pixel 249 with entry 249, and drawing stretches the
  // row over the whole box.
  std::unique_ptr<CDIB> strip(NewDIB(kStripLength, 1, 8));
  if (!strip) return;
  BYTE* row = strip->GetPixelAddress(0, 0);
  for (int i = 0; i < kStripLength; ++i) row[i] = static_cast<BYTE>(i);
  ApplyPaletteToDIB(kStripLength, m_pPalette, strip.get());
  strip->DrawInRect(&dc, rc.left, rc.top, rc.right, rc.bottom);
}

// ---- CPaletteManager

CPaletteManager::CPaletteManager(CKXPaletteArray* pApplication, int* pApplicationCount, CKXPaletteArray* pDocument,
                                 int* pDocumentCount, CWnd* pParent)
    : CKXDialog(IDD_PALETTE_MANAGER, 0, pParent),
      m_pApplication(pApplication),
      m_pApplicationCount(pApplicationCount),
      m_pDocument(pDocument),
      m_pDocumentCount(pDocumentCount) {}

CPaletteManager::~CPaletteManager() {
  // A window closed without OK or Close (a test, the program ending) drops its working copies too.
  Discard(m_listApplication);
  // OnOK and OnClose leave both lists empty, so after them nothing is freed a second time here.
  Discard(m_listDocument);
}

BOOL CPaletteManager::OnInitDialog() {
  CKXDialog::OnInitDialog();
  // The list boxes must be attached before fill runs, because Append adds rows through them, and
  // the strips must exist before ShowStrips gives them their palettes.
  m_wndApplication.SubclassDlgItem(IDC_PALETTE_APP_LIST, this);
  m_wndDocument.SubclassDlgItem(IDC_PALETTE_DOC_LIST, this);
  m_wndPseudoStrip.Replace(this, IDC_PALETTE_PSEUDO_STRIP);
  m_wndPhotoStrip.Replace(this, IDC_PALETTE_PHOTO_STRIP);
  // The count may be smaller than the array, which can have free slots at its end: with 12
  // palettes in 64 slots only the first 12 are read. Both pointers of an item start on the stored
  // palette, which marks it as untouched.
  auto fill = [this](BOOL bApplication, CKXPaletteArray* pArray, const int* pCount) {
    const INT_PTR n = pArray ? (pCount ? std::min<INT_PTR>(*pCount, pArray->GetSize()) : pArray->GetSize()) : 0;
    for (INT_PTR i = 0; i < n; ++i)
      if (CKXPalette* p = pArray->GetAt(i)) Append(bApplication, new TPaletteMgrItem{p, p});
  };
  fill(FALSE, m_pDocument, m_pDocumentCount);
  fill(TRUE, m_pApplication, m_pApplicationCount);
  ShowStrips();
  m_wndApplication.SetFocus();
  if (GetFocus() != &m_wndApplication) OnListFocus(TRUE);  // a hidden dialog takes no focus
  // The focus has been set above; TRUE would let the dialog put it on its first control instead.
  return FALSE;
}

// The item list owns the item and the row only points to it. A deleted row therefore leaves its
// item behind, which is how Apply learns of the deletion. The row text is empty because the
// palette is reached through the item data.
void CPaletteManager::Append(BOOL bApplication, TPaletteMgrItem* pItem) {
  (bApplication ? m_listApplication : m_listDocument).AddTail(pItem);
  CKXPaletteListBox& box = bApplication ? m_wndApplication : m_wndDocument;
  box.SetItemDataPtr(box.AddString(u""), pItem);
}

// Without a selection the index is -1 and the item null. The item stays owned by its list.
TPaletteMgrItem* CPaletteManager::Selected(int* pIndex) {
  const int s = Active().GetCurSel();
  if (pIndex) *pIndex = s;
  return s >= 0 ? static_cast<TPaletteMgrItem*>(Active().GetItemDataPtr(s)) : nullptr;
}

void CPaletteManager::OnListFocus(BOOL bApplication) {
  // The focus coming back to the list it left for another window (a dialog over the manager) is no
  // choice of the user: the selection stays.
  const BOOL bReturning = m_bFocusAway && bApplication == m_bApplicationActive;
  // The flag counts for one return only; the next change of focus is judged afresh.
  m_bFocusAway = FALSE;
  if (bReturning) {
    UpdateButtons();
    return;
  }
  m_bApplicationActive = bApplication;
  CKXPaletteListBox& active = Active();
  CKXPaletteListBox& other = bApplication ? m_wndDocument : m_wndApplication;
  // Entering a list selects its first visible row, or nothing when it is empty, and the other list
  // loses its selection, so the buttons have a single palette to act on.
  active.SetCurSel(active.GetCount() > 0 ? active.GetTopIndex() : -1);
  other.SetCurSel(-1);
  UpdateButtons();
}

// The first kStandardPalettes rows are fixed in both lists. After them an application palette can
// always be changed, and a document palette only when it is new or no frame counts a reference to
// it. TRUE also guarantees a selected item, which OnEdit and OnDelete rely on.
BOOL CPaletteManager::CanEditOrDelete() {
  int s = -1;
  TPaletteMgrItem* item = Selected(&s);
  if (!item || s < kStandardPalettes) return FALSE;
  return m_bApplicationActive || !item->pStored || item->pStored->m_nRefCount == 0;
}

void CPaletteManager::UpdateButtons() {
  const int s = Active().GetCurSel();
  const BOOL bRoom = Active().GetCount() < kMaxPalettes;
  const BOOL bStandard = s < kStandardPalettes;
  const BOOL bEdit = CanEditOrDelete();
  auto enable = [this](UINT nID, BOOL bOn) {
    if (CWnd* w = GetDlgItem(static_cast<int>(nID))) w->EnableWindow(bOn);
  };
  // Copying needs room in the other list, whereas New, New from and Load need it in the active
  // one.
  enable(IDC_PALETTE_TO_DOCUMENT, m_bApplicationActive && m_wndDocument.GetCount() < kMaxPalettes);
  enable(IDC_PALETTE_TO_APPLICATION, !m_bApplicationActive && m_wndApplication.GetCount() < kMaxPalettes);
  enable(IDC_PALETTE_EDIT, bEdit);
  enable(IDC_PALETTE_DELETE, bEdit);
  enable(IDC_PALETTE_DEFAULT_PSEUDO, bStandard);
  enable(IDC_PALETTE_DEFAULT_PHOTO, bStandard);
  enable(IDC_PALETTE_NEW, bRoom);
  enable(IDC_PALETTE_NEW_FROM, bRoom);
  enable(IDC_PALETTE_LOAD, bRoom);
  enable(IDC_PALETTE_SAVE, TRUE);
}

// With bToDocument TRUE the source is the application list and the copy is appended with
// bApplication FALSE; the two flags have opposite senses, hence the negations.
void CPaletteManager::CopyAcross(BOOL bToDocument) {
  CKXPaletteListBox& from = bToDocument ? m_wndApplication : m_wndDocument;
  CKXPaletteListBox& to = bToDocument ? m_wndDocument : m_wndApplication;
  const int s = from.GetCurSel();
  if (s < 0 || to.GetCount() >= kMaxPalettes) return;
  const auto* source = static_cast<const TPaletteMgrItem*>(from.GetItemDataPtr(s));
  if (!source || !source->pEdited) return;
  // The copy is taken from pEdited, so it includes changes not yet confirmed with OK. The null
  // pStored marks it as new.
  Append(!bToDocument, new TPaletteMgrItem{nullptr, FreshCopy(*source->pEdited)});
  to.SetCurSel(to.GetCount() - 1);
  to.SetFocus();
  // The focus rule runs on the focus notification; a window without the focus runs it here.
  if (GetFocus() != &to || m_bApplicationActive == bToDocument) OnListFocus(!bToDocument);
  UpdateButtons();
}

void CPaletteManager::OnToDocument() {
  if (m_bApplicationActive) CopyAcross(TRUE);
}

void CPaletteManager::OnToApplication() {
  if (!m_bApplicationActive) CopyAcross(FALSE);
}

void CPaletteManager::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  // Whatever had the focus, it comes back to the window as it was.
  if (nState == WA_INACTIVE) m_bFocusAway = TRUE;
  CKXDialog::OnActivate(nState, pWndOther, bMinimized);
}

// Focus moving to a button of this dialog does not count as away, so coming back to the list
// selects its top row again. Another window, or no focus at all, sets the flag and the selection
// is kept.
void CPaletteManager::OnListLeave() {
  CWnd* pFocus = GetFocus();
  m_bFocusAway = !(pFocus && (pFocus == this || IsChild(pFocus)));
}

void CPaletteManager::OnNew() {
  if (Active().GetCount() >= kMaxPalettes) return;
  CCustomPaletteDlg dlg(this);
  if (dlg.DoModal() != IDOK) return;
  Append(m_bApplicationActive, new TPaletteMgrItem{nullptr, PaletteFromPoints(dlg.m_wndPalette.m_Palette)});
  Active().SetCurSel(Active().GetCount() - 1);
  UpdateButtons();
}

// The selected palette is only the starting point: OK adds a separate palette at the end of the
// active list.
void CPaletteManager::OnNewFrom() {
  TPaletteMgrItem* item = Selected();
  if (!item || !item->pEdited || Active().GetCount() >= kMaxPalettes) return;
  CCustomPaletteDlg dlg(this);
  dlg.SetStartPalette(item->pEdited, 1);
  if (dlg.DoModal() != IDOK) return;
  Append(m_bApplicationActive, new TPaletteMgrItem{nullptr, PaletteFromPoints(dlg.m_wndPalette.m_Palette)});
  Active().SetCurSel(Active().GetCount() - 1);
  UpdateButtons();
}

void CPaletteManager::OnEdit() {
  int s = -1;
  TPaletteMgrItem* item = Selected(&s);
  // CanEditOrDelete is tested first because its TRUE proves that item is not null.
  if (!CanEditOrDelete() || !item->pEdited) return;
  CCustomPaletteDlg dlg(this);
  dlg.SetStartPalette(item->pEdited, 2);
  // The first edit of a stored palette makes the copy and later edits write into it, so an item
  // never has more than one copy to free. A new palette has a null pStored and is simply
  // overwritten.
  if (dlg.DoModal() == IDOK) {
    // The listed palette changes only at OK: until then the edits live in one separate copy.
    if (item->pEdited == item->pStored)
      item->pEdited = PaletteFromPoints(dlg.m_wndPalette.m_Palette);
    else
      item->pEdited->CopyFrom(dlg.m_wndPalette.m_Palette);
    Active().Invalidate();
  }
  UpdateButtons();
}

void CPaletteManager::OnDelete() {
  int s = -1;
  TPaletteMgrItem* item = Selected(&s);
  if (!CanEditOrDelete()) return;
  // Only a working copy is freed here. The stored palette must survive until OK, because Close has
  // to leave the arrays as they were.
  if (item->pEdited != item->pStored) delete item->pEdited;
  item->pEdited = nullptr;
  CKXPaletteListBox& box = Active();
  box.DeleteString(s);
  // The selection stays on the same row, or moves up when the last one went: deleting row 5 of 6
  // leaves 5 rows, and min(5, 4) selects row 4.
  box.SetCurSel(std::min(s, box.GetCount() - 1));
  UpdateButtons();
}

void CPaletteManager::OnDoubleClick() {
  if (CanEditOrDelete()) OnEdit();
}

// Only a standard row can become a default. Its number is written whichever list is active, and
// ShowStrips then reads it back and looks it up in the document's array.
void CPaletteManager::WriteDefault(const WCHAR* pszValue) {
  const int s = Active().GetCurSel();
  if (s < 0 || s >= kStandardPalettes) return;
  ShellWriteProfileInt(kDefaultSection, pszValue, s);
  ShowStrips();
}

void CPaletteManager::OnDefaultPseudoColor() { WriteDefault(u"PseudoColor"); }

void CPaletteManager::OnDefaultPhoto() { WriteDefault(u"Photo"); }

void CPaletteManager::OnLoad() {
  if (Active().GetCount() >= kMaxPalettes) return;
  auto palette = std::make_unique<CKXPalette>();
  // On failure the unique_ptr frees the palette; on success release() hands it over to the new
  // item.
  if (!palette->LoadFromFile(CString(), this)) return;  // the palette told what went wrong
  Append(m_bApplicationActive, new TPaletteMgrItem{nullptr, palette.release()});
  Active().SetCurSel(Active().GetCount() - 1);
  UpdateButtons();
}

// Writes the palette as currently edited, without waiting for OK.
void CPaletteManager::OnSave() {
  if (TPaletteMgrItem* item = Selected(); item && item->pEdited) item->pEdited->SaveToFile(CString(), this);
}

// Looks in the document's real array, not in the working items. An index out of range falls back
// to nDefault, and if the array is too short for that as well the answer is null: with one
// palette, nDefault 1 gives null.
CKXPalette* CPaletteManager::DefaultPalette(const WCHAR* pszValue, int nDefault) const {
  if (!m_pDocument) return nullptr;
  const INT_PTR n = m_pDocumentCount ? std::min<INT_PTR>(*m_pDocumentCount, m_pDocument->GetSize()) : m_pDocument->GetSize();
  int k = ShellGetProfileInt(kDefaultSection, pszValue, nDefault);
  if (k < 0 || k >= n) k = nDefault;
  return k < n ? m_pDocument->GetAt(k) : nullptr;
}

// The strips borrow their palettes and do not own them. The handles are tested because Replace
// creates no window when the dialog has no such static.
void CPaletteManager::ShowStrips() {
  m_wndPseudoStrip.m_pPalette = DefaultPalette(u"PseudoColor", 0);
  m_wndPhotoStrip.m_pPalette = DefaultPalette(u"Photo", 1);
  if (m_wndPseudoStrip.m_hWnd) m_wndPseudoStrip.Invalidate();
  if (m_wndPhotoStrip.m_hWnd) m_wndPhotoStrip.Invalidate();
}

// The focused child would otherwise receive these keys, so they are sent to the dialog's own
// OnKeyDown and swallowed with TRUE. SendMessage calls the window procedure directly and does not
// come back through here.
BOOL CPaletteManager::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_BACK || pMsg->wParam == VK_DELETE) && pMsg->hwnd &&
      (pMsg->hwnd == m_hWnd || IsChild(CWnd::FromHandle(pMsg->hwnd)))) {
    SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return CKXDialog::PreTranslateMessage(pMsg);
}

void CPaletteManager::OnKeyDown(UINT nChar, UINT, UINT) {
  if (nChar == VK_BACK || nChar == VK_DELETE) OnDelete();
}

// Empties the items into the real array, in list order. New palettes are kept as they are, edited
// ones are copied into the stored object so that its address stays valid, and deleted ones are
// freed. An item both created and deleted in this dialog has two null pointers and leaves nothing.
void CPaletteManager::Apply(CPaletteMgrList& items, CKXPaletteArray* pArray, int* pCount) {
  std::vector<CKXPalette*> kept;
  while (!items.IsEmpty()) {
    std::unique_ptr<TPaletteMgrItem> item(static_cast<TPaletteMgrItem*>(items.RemoveHead()));
    if (!item->pStored) {
      if (item->pEdited) kept.push_back(item->pEdited);
    } else if (item->pEdited) {
      // Edited in place: every frame showing the palette keeps it and takes its new colours.
      if (item->pEdited != item->pStored) {
        item->pStored->CopyFrom(*item->pEdited);
        delete item->pEdited;
      }
      kept.push_back(item->pStored);
    } else {
      delete item->pStored;
    }
  }
  // Without an array no stored palettes were listed, so kept holds only palettes made in this
  // dialog.
  if (!pArray) {
    for (CKXPalette* p : kept) delete p;  // no real list to own them
    return;
  }
  // The array can grow but never shrinks, and slots past the kept palettes are set to null. With
  // 64 slots and 12 palettes, one deleted and two added, slots 0 to 12 are filled, 13 to 63 are
  // null and the count becomes 13.
  const INT_PTR nSlots = std::max<INT_PTR>(pArray->GetSize(), static_cast<INT_PTR>(kept.size()));
  pArray->SetSize(nSlots);
  for (INT_PTR i = 0; i < nSlots; ++i) pArray->SetAt(i, i < static_cast<INT_PTR>(kept.size()) ? kept[i] : nullptr);
  if (pCount) *pCount = static_cast<int>(kept.size());
}

// Frees edited copies and new palettes, whose pEdited differs from pStored; the stored palettes
// still belong to their arrays.
void CPaletteManager::Discard(CPaletteMgrList& items) {
  while (!items.IsEmpty()) {
    std::unique_ptr<TPaletteMgrItem> item(static_cast<TPaletteMgrItem*>(items.RemoveHead()));
    if (item->pEdited != item->pStored) delete item->pEdited;
  }
}

void CPaletteManager::OnOK() {
  Apply(m_listDocument, m_pDocument, m_pDocumentCount);
  // Comes after the document's Apply, because DefaultPalette reads the document's array: the
  // thumbnails must get a palette from the list as it now stands, not one Apply has just freed.
  if (IPageViewHost* host = GetPageViewHost()) host->SetBankThumbnailPalette(DefaultPalette(u"PseudoColor", 0));
  Apply(m_listApplication, m_pApplication, m_pApplicationCount);
  EndDialog(IDOK);
}

void CPaletteManager::OnClose() {
  Discard(m_listApplication);
  Discard(m_listDocument);
  EndDialog(IDCANCEL);
}

// The template has no Cancel: Escape closes like the close box.
void CPaletteManager::OnCancel() { OnClose(); }

// Both lists share the selection and double-click handlers. These work on Active(), so the
// LBN_SETFOCUS entries are needed to keep the active list in step with the focus.
BEGIN_MESSAGE_MAP(CPaletteManager, CKXDialog)
ON_CONTROL(LBN_SETFOCUS, IDC_PALETTE_APP_LIST, &CPaletteManager::OnApplicationFocus)
ON_CONTROL(LBN_SETFOCUS, IDC_PALETTE_DOC_LIST, &CPaletteManager::OnDocumentFocus)
ON_CONTROL(LBN_KILLFOCUS, IDC_PALETTE_APP_LIST, &CPaletteManager::OnListLeave)
ON_CONTROL(LBN_KILLFOCUS, IDC_PALETTE_DOC_LIST, &CPaletteManager::OnListLeave)
ON_LBN_SELCHANGE(IDC_PALETTE_APP_LIST, &CPaletteManager::OnSelChange)
ON_LBN_SELCHANGE(IDC_PALETTE_DOC_LIST, &CPaletteManager::OnSelChange)
ON_LBN_DBLCLK(IDC_PALETTE_APP_LIST, &CPaletteManager::OnDoubleClick)
ON_LBN_DBLCLK(IDC_PALETTE_DOC_LIST, &CPaletteManager::OnDoubleClick)
ON_BN_CLICKED(IDC_PALETTE_TO_DOCUMENT, &CPaletteManager::OnToDocument)
ON_BN_CLICKED(IDC_PALETTE_TO_APPLICATION, &CPaletteManager::OnToApplication)
ON_BN_CLICKED(IDC_PALETTE_NEW, &CPaletteManager::OnNew)
ON_BN_CLICKED(IDC_PALETTE_NEW_FROM, &CPaletteManager::OnNewFrom)
ON_BN_CLICKED(IDC_PALETTE_EDIT, &CPaletteManager::OnEdit)
ON_BN_CLICKED(IDC_PALETTE_DELETE, &CPaletteManager::OnDelete)
ON_BN_CLICKED(IDC_PALETTE_DEFAULT_PSEUDO, &CPaletteManager::OnDefaultPseudoColor)
ON_BN_CLICKED(IDC_PALETTE_DEFAULT_PHOTO, &CPaletteManager::OnDefaultPhoto)
ON_BN_CLICKED(IDC_PALETTE_LOAD, &CPaletteManager::OnLoad)
ON_BN_CLICKED(IDC_PALETTE_SAVE, &CPaletteManager::OnSave)
ON_BN_CLICKED(ID_HELP, &CPaletteManager::OnHelpButton)
ON_WM_KEYDOWN()
ON_WM_CLOSE()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()
