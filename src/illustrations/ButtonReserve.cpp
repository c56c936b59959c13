/*
 * A push button on the page that serves the operator of a bank item, an action of another
 * illustration or one of three general functions, according to m_ButtonKind. InitReserve resolves
 * what the button serves, builds its function list and sizes an empty frame, so an operator or
 * illustration button needs its document set before that call. A click goes from OnLButtonDown to
 * OnLButtonUp, which posts a message to the view; a listed function runs when
 * ID_BUTTON_RUN_FUNCTION reaches OnCommand. The face is either a pair of bitmaps or an optional
 * icon and text, and FitToContent measures whichever is in use.
 */
#include "ButtonReserve.h"

#include <sys/stat.h>

#include <initializer_list>

#include "Archive.h"
#include "BankItem.h"
#include "ChangeResButtonFunctionDlg.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "KXReserveButton.h"
#include "KXView.h"
#include "ModelArchive.h"
#include "Operator.h"
#include "ProfileAccess.h"
#include "resource.h"

// The 3 is the schema stored with the class; Serialize uses it to tell which face fields an
// archive holds.
IMPLEMENT_SERIAL(CButtonReserve, CRectReserve, VERSIONABLE_SCHEMA | 3)

namespace {

// Size of the zero block that ends the stored object. Writing and reading share it, so changing it
// would misplace everything read after a button in existing archives.
constexpr size_t kButtonReservedBytes = 64;
constexpr int kButtonFontHeight = 12;
constexpr UINT kMsgButtonRecall = WM_USER + 16;

CString ButtonString(UINT nID) {
  CString s;
  s.LoadString(nID);
  return s;
}

// Follows links and accepts only regular files, so a directory or a missing path is refused before
// its name is remembered.
bool IsButtonPictureFile(const CString& strPath) {
  struct stat st {};
  const std::string path = CStringA(strPath).GetString();
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the target's list free of duplicates when InitReserve runs more than once for the same
// button.
void AddButtonIdOnce(CList<LONG, LONG>& list, LONG nId) {
  if (!list.Find(nId)) list.AddTail(nId);
}

}  // namespace

CButtonReserve::CButtonReserve() { InitButtonDefaults(); }

// Any kind other than KIND_OPERATOR becomes KIND_GENERAL, even KIND_RESERVE, which needs the
// constructor taking a target. Only an operator button keeps the bank position. The empty
// rectangle makes InitReserve size the button to its content.
CButtonReserve::CButtonReserve(CView* pView, int nKind, int nBankPosition)
    : CRectReserve(pView, CRect(0, 0, 0, 0), nKind == KIND_OPERATOR ? nBankPosition : -1) {
  InitButtonDefaults();
  m_ButtonKind = nKind == KIND_OPERATOR ? KIND_OPERATOR : KIND_GENERAL;
}

CButtonReserve::CButtonReserve(CView* pView, CReserve* pTarget) : CRectReserve(pView, CRect(0, 0, 0, 0), -1) {
  InitButtonDefaults();
  m_ButtonKind = KIND_RESERVE;
  // Only the id is kept, never the pointer. Without a target it is -1, and InitReserve then
  // returns FALSE.
  m_nTargetId = pTarget ? pTarget->m_nReserveId : -1;
}

CButtonReserve::~CButtonReserve() = default;

void CButtonReserve::InitButtonDefaults() {
  m_bActivatable = TRUE;
  m_bInteractive = TRUE;
}

// The function list is not copied: it belongs to one button, and the clone builds its own in
// InitReserve, which then selects the entry by m_FunctionId. The caller owns the returned object.
CReserve* CButtonReserve::Clone() const {
  auto* p = new CButtonReserve;
  CopyTo(*p);
  p->InitButtonDefaults();
  p->m_bBitmapButton = m_bBitmapButton;
  p->m_bShowIcon = m_bShowIcon;
  p->m_bShowText = m_bShowText;
  p->m_ButtonKind = m_ButtonKind;
  if (m_ButtonKind == KIND_RESERVE) p->m_nTargetId = m_nTargetId;
  p->m_Icon = m_Icon;
  p->m_UpBitmap = m_UpBitmap;
  p->m_DownBitmap = m_DownBitmap;
  if (m_pFunctions && m_FunctionId != -1) p->m_FunctionId = m_pFunctions->SelectedPosition();
  return p;
}

void CButtonReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

CKXView* CButtonReserve::GetKXView() const { return dynamic_cast<CKXView*>(m_pView); }

// ---- what the button serves ----

COperator* CButtonReserve::GetOperator() const {
  if (m_ButtonKind != KIND_OPERATOR || !m_pDocument) return nullptr;
  const CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
  return item ? item->m_pOperator : nullptr;
}

// Looked up by id on every call, so no pointer can outlive the target. An id that leads back to
// this button counts as no target.
CReserve* CButtonReserve::GetTarget() const {
  if (m_ButtonKind != KIND_RESERVE || m_nTargetId < 0 || !m_pDocument) return nullptr;
  CReserve* r = m_pDocument->FindReserveById(static_cast<int>(m_nTargetId));
  return r != this ? r : nullptr;
}

// Binds the button to what it serves and returns FALSE when the operator or target cannot be
// found. In that case the icon and the size are left as they were.
BOOL CButtonReserve::InitReserve() {
  if (m_ButtonKind == KIND_OPERATOR) {
    COperator* op = GetOperator();
    if (!op) return FALSE;
    op->AddLinkedButton(m_nReserveId);
  } else if (m_ButtonKind == KIND_RESERVE) {
    CReserve* target = GetTarget();
    if (!target) {
      // Forgetting the id makes later GetTarget calls stop at once.
      m_nTargetId = -1;
      return FALSE;
    }
    m_pFunctions = std::make_unique<CButtonResFunctions>();
    std::vector<CReserve::TButtonAction> actions;
    target->GetButtonActions(actions);
    for (const auto& a : actions) m_pFunctions->Add(a.strText, a.strName);
    m_pFunctions->FindSelected();
    // The target learns the button's id, so m_nReserveId must already have its final value here.
    AddButtonIdOnce(target->m_AttachedButtons, m_nReserveId);
  } else {
    m_pFunctions = std::make_unique<CButtonResFunctions>();
    // RunGeneralFunction tells these entries apart by their ids, and Serialize saves the list's
    // SelectedPosition. An entry added or moved here has to agree with both.
    m_pFunctions->Add(u"Preferences", ButtonString(ID_GENERAL_PREFERENCES));
    m_pFunctions->Add(u"Next Page", u"Go to next page");
    m_pFunctions->Add(u"Previous Page", u"Go to previous page");
  }
  // Applies the function read from an archive or copied by Clone; this has to wait until the list
  // above exists. With -1 the selection is left untouched.
  if (m_pFunctions && m_FunctionId != -1) m_pFunctions->m_pSelected = m_pFunctions->FindById(m_FunctionId);
  // A default icon is not stored in the archive, so it is fetched again here, before FitToContent
  // measures it.
  if (m_bDefaultIcon) LoadDefaultIcon();
  if (m_rect.IsRectEmpty()) FitToContent();
  return TRUE;
}

CString CButtonReserve::GetButtonText() const {
  if (m_ButtonKind == KIND_OPERATOR) {
    if (const COperator* op = GetOperator()) {
      // m_pDocument needs no test: GetOperator returns null without a document.
      const CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition);
      return op->GetDescription(3, item ? item->m_pStudiable : nullptr);
    }
  } else if (m_pFunctions && m_pFunctions->m_pSelected) {
    return m_pFunctions->m_pSelected->m_strCaption;
  }
  return CString(u"No function");
}

// The spaces keep the text off the button's edges. FitToContent measures this same string and
// DoDrawings draws it, so padding added in only one of them would spoil the fit. "Next Page"
// becomes " Next Page ", and hidden text gives an empty caption.
CString CButtonReserve::GetFaceCaption() const {
  return m_bShowText ? CString(u" ") + GetButtonText() + u" " : CString();
}

// ---- icons and pictures ----

BOOL CButtonReserve::HasDefaultIcon() const {
  const COperator* op = GetOperator();
  return op && op->HasButtonIcon();
}

// Only an operator button has a default icon. For other kinds, or an operator whose icon id is -1,
// the present icon stays.
void CButtonReserve::LoadDefaultIcon() {
  const COperator* op = GetOperator();
  if (!op) return;
  const int id = op->GetIconId();
  if (id != -1) m_Icon.SetFromIcon(id);
}

// With a single filter there is no filter choice to remember, hence the null value name.
BOOL CButtonReserve::ChooseIcon() {
  return ChoosePictureFile(m_Icon, CString(u"ICO - Windows Icon|*.ico|"), u"BtnResIconPath", nullptr);
}

BOOL CButtonReserve::ChooseBitmap(CIPicture& picture) {
  CString filter;
  for (UINT id : {IDS_FILTER_BMP, IDS_FILTER_JPG, IDS_FILTER_GIF, IDS_FILTER_WMF, IDS_FILTER_EMF, IDS_ALL_FORMATS_FILTER})
    filter += ButtonString(id);
  return ChoosePictureFile(picture, filter, u"BtnResBitmapPath", u"BtnResBitmapFilter");
}

// Shared by icons and bitmaps; pszPathValue and pszFilterValue name the profile values that hold
// the last path and filter, so each use keeps its own. Returns FALSE on cancel, on a path that is
// not a regular file and on a file that does not decode.
BOOL CButtonReserve::ChoosePictureFile(CIPicture& picture, const CString& strFilter, const WCHAR* pszPathValue,
                                       const WCHAR* pszFilterValue) {
  const CString section = ButtonString(IDS_OPEN_DIALOG_SECTION);
  const CString previous = ShellGetProfileString(section, pszPathValue, u"");
  CCustomFileDialog dlg(strFilter, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP, TRUE, nullptr, previous,
                        reinterpret_cast<CWnd*>(m_pView), FALSE, FALSE, CUSTOM_FILE_PLAIN);
  if (pszFilterValue) dlg.m_ofn.nFilterIndex = static_cast<DWORD>(ShellGetProfileInt(section, pszFilterValue, 0));
  if (dlg.DoModal() != IDOK) return FALSE;
  const CString path = dlg.GetPathName();
  if (!IsButtonPictureFile(path)) return FALSE;
  // Remembered before decoding, so the next dialog starts here even after an unreadable file.
  ShellWriteProfileString(section, pszPathValue, path);
  if (pszFilterValue) ShellWriteProfileInt(section, pszFilterValue, static_cast<int>(dlg.m_ofn.nFilterIndex));
  // A file that does not decode leaves the picture the button had.
  return picture.LoadFromFile(path);
}

// Updates the minimum size from the face and enlarges the frame where it is too small; it never
// shrinks one. The top left corner stays.
void CButtonReserve::FitToContent() {
  CKXView* view = GetKXView();
  if (m_bBitmapButton) {
    if (!view) return;
    const SIZE up = m_UpBitmap.GetPixelSize(view), down = m_DownBitmap.GetPixelSize(view);
    // Each side takes the smaller of the two bitmaps on its own: 40 x 20 up and 30 x 25 down give
    // a minimum of 30 x 20. An empty frame then becomes 33 x 20 with the 3 added to the width
    // below.
    m_MinWidth = std::min(up.cx, down.cx);
    m_MinHeight = std::min(up.cy, down.cy);
  } else {
    CDC dc;
    // A memory DC is enough, as the text is only measured and nothing is painted.
    dc.CreateCompatibleDC(nullptr);
    const CSize size = MeasureReserveButton(reinterpret_cast<CWnd*>(m_pView), m_bShowIcon ? &m_Icon : nullptr, &dc,
                                            kButtonFontHeight, GetFaceCaption());
    m_MinWidth = size.cx;
    m_MinHeight = size.cy;
  }
  CRect r = m_rect;
  if (r.Width() < m_MinWidth + 3) r.right = r.left + m_MinWidth + 3;
  if (r.Height() < m_MinHeight) r.bottom = r.top + m_MinHeight;
  SetRect(r);
}

// ---- drawing ----

void CButtonReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect r(left, top, right, bottom);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    r = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
  }
  // Bitmap mode ignores icon and text. If the bitmap for the current state is missing, nothing is
  // drawn.
  if (m_bBitmapButton) {
    CIPicture& picture = m_bPressed ? m_DownBitmap : m_UpBitmap;
    if (picture.HasPicture()) picture.Render(pDC, r);
    return;
  }
  TReserveButton button;
  button.pWnd = reinterpret_cast<CWnd*>(m_pView);
  button.nPressed = m_bPressed ? 1 : 0;
  button.nFontSize = kButtonFontHeight;
  button.strCaption = GetFaceCaption();
  button.nLayout = 2;
  button.pPicture = m_bShowIcon ? &m_Icon : nullptr;
  // The face is inset by 2 pixels at left and top and by 1 at right and bottom; on a printer these
  // are device pixels, since the scaling is already done.
  button.rect = CRect(r.left + 2, r.top + 2, r.right - 1, r.bottom - 1);
  DrawReserveButton(button, pDC);
}

// ---- the mouse ----

void CButtonReserve::OnLButtonDown(UINT /*nFlags*/, int /*x*/, int /*y*/) {
  m_bPressed = true;
  // The release comes back to the button, and the press moves nothing.
  if (CKXView* view = GetKXView()) view->SetOwnRelease(FALSE);
  Redraw();
}

void CButtonReserve::OnLButtonUp(UINT /*nFlags*/, int x, int y) {
  // A release counts only after a press on this button; Deactivate may have cancelled the press in
  // between.
  if (!m_bPressed) return;
  CKXView* view = GetKXView();
  CPoint point(x, y);
  // The mouse arrives in client coordinates while m_rect is in page coordinates, so the point is
  // converted before the hit test. Releasing outside the frame runs nothing and only lets the
  // button up.
  if (view) point = view->ClientToPage(point);
  if (m_rect.PtInRect(point) && view && view->m_hWnd) {
    // Posted, not sent, so the button is up again and this handler has returned before the
    // function starts.
    if (m_ButtonKind == KIND_OPERATOR) view->PostMessage(kMsgButtonRecall, 1, 0);
    else view->PostMessage(WM_COMMAND, ID_BUTTON_RUN_FUNCTION, 0);
  }
  m_bPressed = false;
  Redraw();
}

// Losing activation in mid-press lets the button up, and a release that follows is then ignored by
// OnLButtonUp.
int CButtonReserve::Deactivate() {
  if (m_bPressed) {
    m_bPressed = false;
    Redraw();
  }
  return CRectReserve::Deactivate();
}

// ---- functions ----

void CButtonReserve::RunGeneralFunction(const CButtonResFunction* pEntry) {
  if (!pEntry || !m_pDocument) return;
  if (pEntry->m_nId == FUNCTION_PREFERENCES) {
    if (DocWindows().IsCommandAllowed(ID_GENERAL_PREFERENCES)) m_pDocument->OnGeneralPreferences();
    return;
  }
  CKXView* view = GetKXView();
  if (!view) return;
  const int n = view->GetCurrentPage();
  const int height = m_pDocument->m_nPageHeight;
  // Pages count from 1, so page n starts at (n - 1) * height. With a height of 1000 on page 3,
  // next scrolls to 3000, the top of page 4, and previous to 1000, the top of page 2. The tests
  // stop at the last and first page.
  if (pEntry->m_nId == FUNCTION_NEXT_PAGE && n >= 1 && n < m_pDocument->m_nPageCount)
    view->SmoothScrollTo(0, n * height);
  else if (pEntry->m_nId == FUNCTION_PREVIOUS_PAGE && n > 1)
    view->SmoothScrollTo(0, (n - 2) * height);
}

// ---- commands ----

BOOL CButtonReserve::BuildContextMenu() {
  if (!m_pMenu) return FALSE;
  m_pMenu->DestroyAll();
  if (!m_pMenu->CreatePopupMenu()) return FALSE;
  for (UINT id : std::initializer_list<UINT>{ID_BUTTON_SHOW_ICON, ID_BUTTON_SHOW_TEXT, ID_BUTTON_BITMAP_MODE, 0u,
                                              ID_BUTTON_DEFAULT_ICON, ID_BUTTON_CHANGE_ICON, 0u, ID_BUTTON_CHANGE_TEXT,
                                              0u, ID_BUTTON_UP_BITMAP, ID_BUTTON_DOWN_BITMAP, 0u}) {
    if (id == 0) m_pMenu->AppendTextItem(MF_SEPARATOR);
    else m_pMenu->AppendTextItem(0, id, KXMenuTextFromResource(id));
  }
  // An operator button has no function list to choose from, so it does not get this item.
  if (m_ButtonKind != KIND_OPERATOR)
    m_pMenu->AppendTextItem(0, ID_BUTTON_CHANGE_FUNCTION, KXMenuTextFromResource(ID_BUTTON_CHANGE_FUNCTION));
  return TRUE;
}

BOOL CButtonReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_BUTTON_CHANGE_FUNCTION: {
      if (!m_pFunctions) break;
      CChangeResButtonFunctionDlg dlg(reinterpret_cast<CWnd*>(m_pView));
      dlg.SetFunctions(m_pFunctions.get());
      if (dlg.DoModal() == IDOK) {
        // m_FunctionId follows the new selection so that a clone or a later InitReserve picks the
        // same entry. The caption may have changed with it, so the size is checked again.
        m_FunctionId = m_pFunctions->SelectedPosition();
        FitToContent();
      }
      Redraw();
      break;
    }
    case ID_BUTTON_RUN_FUNCTION: {
      const CButtonResFunction* entry = m_pFunctions ? m_pFunctions->m_pSelected : nullptr;
      if (!entry) break;
      if (m_ButtonKind == KIND_RESERVE) {
        // The document is marked modified only when the target reports TRUE for the action.
        if (CReserve* target = GetTarget(); target && target->RunButtonAction(entry->m_nId) && m_pDocument)
          m_pDocument->SetModifiedFlag(TRUE);
      } else if (m_ButtonKind == KIND_GENERAL) {
        RunGeneralFunction(entry);
      }
      break;
    }
    case ID_BUTTON_SHOW_ICON:
      m_bShowIcon = !m_bShowIcon;
      // Icon and text exclude bitmap mode, so showing either switches it off. An icon needs a
      // picture: the operator's own if it has one, otherwise a file from the user, and cancelling
      // that choice turns the icon off again.
      if (m_bShowIcon) {
        m_bBitmapButton = FALSE;
        if (!m_Icon.HasPicture()) {
          if (HasDefaultIcon()) {
            m_bDefaultIcon = TRUE;
            LoadDefaultIcon();
          } else {
            m_bDefaultIcon = FALSE;
            if (!ChooseIcon()) m_bShowIcon = FALSE;
          }
        }
      }
      FitToContent();
      Redraw();
      break;
    case ID_BUTTON_SHOW_TEXT:
      m_bShowText = !m_bShowText;
      if (m_bShowText) m_bBitmapButton = FALSE;
      FitToContent();
      Redraw();
      break;
    case ID_BUTTON_CHANGE_ICON:
      if (ChooseIcon()) {
        // The chosen file replaces the default icon, so from now on Serialize has to store the
        // picture itself.
        m_bDefaultIcon = FALSE;
        FitToContent();
      }
      Redraw();
      break;
    case ID_BUTTON_BITMAP_MODE:
      m_bBitmapButton = !m_bBitmapButton;
      // Switching bitmap mode off later does not bring icon and text back; the user shows them
      // again.
      if (m_bBitmapButton) m_bShowText = m_bShowIcon = FALSE;
      FitToContent();
      Redraw();
      break;
    case ID_BUTTON_UP_BITMAP:
    case ID_BUTTON_DOWN_BITMAP:
      ChooseBitmap(nID == ID_BUTTON_UP_BITMAP ? m_UpBitmap : m_DownBitmap);
      FitToContent();
      Redraw();
      break;
    case ID_BUTTON_DEFAULT_ICON:
      // With this flag set, Serialize leaves the picture out and InitReserve reloads it from the
      // operator.
      m_bDefaultIcon = TRUE;
      LoadDefaultIcon();
      FitToContent();
      Redraw();
      break;
    default: break;
  }
  return FALSE;
}

void CButtonReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  switch (pCmdUI->m_nID) {
    case ID_BUTTON_SHOW_ICON: pCmdUI->SetCheck(m_bShowIcon); break;
    case ID_BUTTON_SHOW_TEXT: pCmdUI->SetCheck(m_bShowText); break;
    case ID_BUTTON_BITMAP_MODE: pCmdUI->SetCheck(m_bBitmapButton); break;
    case ID_BUTTON_CHANGE_ICON: pCmdUI->Enable(m_bShowIcon); break;
    case ID_BUTTON_CHANGE_TEXT: pCmdUI->Enable(m_bShowText); break;
    case ID_BUTTON_UP_BITMAP:
    case ID_BUTTON_DOWN_BITMAP: pCmdUI->Enable(m_bBitmapButton); break;
    case ID_BUTTON_DEFAULT_ICON:
      pCmdUI->Enable(m_bShowIcon && HasDefaultIcon());
      pCmdUI->SetCheck(m_bDefaultIcon);
      break;
    default: break;
  }
}

// ---- archive ----

void CButtonReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CRectReserve));
    CRectReserve::Serialize(ar);
    ar << static_cast<LONG>(m_ButtonKind);
    if (m_ButtonKind == KIND_RESERVE) {
      // The id is resolved first, so a target that no longer exists is stored as -1 instead of a
      // stale number.
      const CReserve* target = GetTarget();
      ar << static_cast<LONG>(target ? target->m_nReserveId : -1);
    }
    if (m_ButtonKind == KIND_RESERVE || m_ButtonKind == KIND_GENERAL)
      // A button not bound yet keeps the function it was read with.
      ar << static_cast<LONG>(m_pFunctions ? m_pFunctions->SelectedPosition() : m_FunctionId);
    ar << static_cast<LONG>(m_bShowText != 0);
    ar << m_Text;
    ar << static_cast<LONG>(m_bShowIcon != 0) << static_cast<LONG>(m_bDefaultIcon != 0);
    // The icon is present only when the flag before it is 0; reading depends on the same
    // condition.
    if (!m_bDefaultIcon) m_Icon.Serialize(ar);
    ar << static_cast<LONG>(m_bBitmapButton != 0);
    // Down comes before up, and reading must keep that order.
    m_DownBitmap.Serialize(ar);
    m_UpBitmap.Serialize(ar);
    model_archive::WriteZeros(ar, kButtonReservedBytes);
    return;
  }
  const UINT schema = ReadSchemaAndBaseTag(ar, kSchema, RUNTIME_CLASS(CRectReserve));
  CRectReserve::Serialize(ar);
  LONG kind = 0;
  ar >> kind;
  // The kind decides which fields follow, so an unknown value would misread the rest; it throws
  // instead.
  if (kind < KIND_OPERATOR || kind > KIND_GENERAL) AfxThrowArchiveException(CArchiveException::badIndex);
  m_ButtonKind = static_cast<int>(kind);
  m_nTargetId = -1;
  if (m_ButtonKind == KIND_RESERVE) {
    LONG id = -1;
    ar >> id;
    m_nTargetId = id;
  }
  // Cleared first because an operator button stores no function. The number is only kept here;
  // InitReserve selects the entry once the list is built.
  m_FunctionId = -1;
  if (m_ButtonKind != KIND_OPERATOR) {
    LONG id = -1;
    ar >> id;
    m_FunctionId = static_cast<int>(id);
  }
  // Schema 1 has no face fields, so the members keep their present values. Schema 2 lacks the
  // default icon flag, which then counts as FALSE, so its icon is always read from the archive.
  if (schema >= 2) {
    m_bShowText = ReadFlag(ar);
    ar >> m_Text;
    m_bShowIcon = ReadFlag(ar);
    m_bDefaultIcon = schema >= 3 ? ReadFlag(ar) : FALSE;
    if (!m_bDefaultIcon) m_Icon.Serialize(ar);
    m_bBitmapButton = ReadFlag(ar);
    m_DownBitmap.Serialize(ar);
    m_UpBitmap.Serialize(ar);
  }
  model_archive::SkipBytes(ar, kButtonReservedBytes, CArchiveException::endOfFile);
}
