/*
 * Builds dialogs from templates, runs them modal or modeless, and moves values between their
 * controls and the program's variables. Both kinds are created the same way: the template's units
 * are mapped to pixels, the hidden window gets its items and font, WM_INITDIALOG fills it, and
 * then focus and showing follow. A modal dialog runs a loop on a flag that EndDialog clears. Tab
 * and arrow keys walk the item order kept with the window. In data exchange the same functions
 * serve both directions, chosen by a flag, and a refused value leaves by an exception.
 */
#include "Dialog.h"
#include "HeadlessPlatform.h"

#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "AppGui.h"
#include "Controls.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WinApp.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

void (*CDialog::s_pfnModalShown)(CDialog*) = nullptr;

void (*g_pfnQDataExchangeMessage)(const CString& text) = nullptr;

// ---------------------------------------------------------------------------------------------
// Dialog units

SIZE QDialogBaseUnits(LPCTSTR lpszFace, int nPointSize) {
  CString face = lpszFace ? CString(lpszFace) : CString(u"MS Shell Dlg");
  // The dialog font of the old templates measures as the shell's dialog font.
  if ((face.CompareNoCase(u"MS Shell Dlg") == 0 || face.CompareNoCase(u"MS Shell Dlg 2") == 0 ||
       face.CompareNoCase(u"MS Sans Serif") == 0) &&
      nPointSize == 8)
    return SIZE{6, 13};
  QEnsureApplication();
  QFont font(QStr(face));
  // Points become pixels at 96 to the inch: 9 points give 9 * 96 / 72 = 12 pixels.
  font.setPixelSize(MulDiv(nPointSize, 96, 72));
  QFontMetrics fm(font);
  // The sample has 52 letters, so w / 26 is twice the mean width, and adding 1 before halving
  // rounds it: a width of 338 gives 13, then (13 + 1) / 2 = 7 for a mean of 6.5.
  int w = fm.horizontalAdvance(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"_qs);
  // The average width of the alphabet, rounded as the system computes it.
  return SIZE{(w / 26 + 1) / 2, fm.height()};
}

LONG GetDialogBaseUnits() { return MAKELONG(8, 16); }

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
// With the base 6 by 13, a width of 50 becomes 75 pixels and a height of 14 becomes 22.75, rounded
// to 23. Each of the four fields is mapped alone, so callers may pass a size in right and bottom
// instead of corners.
void QMapDialogRect(const QRcDialog* pTemplate, LPRECT lpRect) {
  if (!lpRect) return;
  SIZE base = pTemplate && pTemplate->pszFaceName ? QDialogBaseUnits(pTemplate->pszFaceName, pTemplate->wPointSize)
                                                  : SIZE{6, 13};
  lpRect->left = MulDiv(lpRect->left, base.cx, 4);
  lpRect->right = MulDiv(lpRect->right, base.cx, 4);
  lpRect->top = MulDiv(lpRect->top, base.cy, 8);
  lpRect->bottom = MulDiv(lpRect->bottom, base.cy, 8);
}

// ---------------------------------------------------------------------------------------------
// CDialog

CDialog::CDialog() = default;

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_pParentWnd(pParentWnd), m_nIDTemplate(nIDTemplate) {
  m_lpszTemplateName = MAKEINTRESOURCE(nIDTemplate);
  m_nIDHelp = nIDTemplate;
}

// The pointer may be a number in disguise or a real string. A string is copied into
// m_templateName, so that m_lpszTemplateName points to memory the dialog owns and not to the
// caller's buffer.
CDialog::CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
  if (IS_INTRESOURCE(lpszTemplateName)) {
    m_nIDTemplate = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName));
    m_lpszTemplateName = lpszTemplateName;
  } else if (lpszTemplateName) {
    m_templateName = lpszTemplateName;
    m_lpszTemplateName = m_templateName.c_str();
  }
}

CDialog::~CDialog() {
  // The window goes before the font, because its controls have been told to draw with that font.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow();
  if (m_hTemplateFont) ::DeleteObject(m_hTemplateFont);
}

// A template given by pointer comes before a name, and a name before an id. Code that switches the
// dialog to an id must therefore clear the name, as Create does.
const QRcDialog* CDialog::FindTemplate() const {
  if (m_pIndirect) return m_pIndirect;
  if (!m_templateName.empty()) return QFindDialogResource(std::u16string_view(m_templateName));
  return m_nIDTemplate ? QFindDialogResource(m_nIDTemplate) : nullptr;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_nIDTemplate = nIDTemplate;
  m_templateName.clear();
  m_lpszTemplateName = MAKEINTRESOURCE(nIDTemplate);
  if (!m_nIDHelp) m_nIDHelp = nIDTemplate;
  return CreateFromTemplate(FindTemplate(), pParentWnd, false);
}

BOOL CDialog::CreateIndirect(const QRcDialog* pTemplate, CWnd* pParentWnd) {
  // The pointer is kept, not a copy of the template. MapDialogRect and DoModal look it up again
  // later, so it must stay valid as long as they may be called.
  m_pIndirect = pTemplate;
  return CreateFromTemplate(pTemplate, pParentWnd, false);
}

// Creates no window: it stores the template for a later DoModal. A null parent leaves the one
// given to the constructor.
BOOL CDialog::InitModalIndirect(const QRcDialog* pTemplate, CWnd* pParentWnd) {
  m_pIndirect = pTemplate;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  return pTemplate != nullptr;
}

// Must run after the items are created, because it hands the font to the children that exist at
// that moment. The dialog owns the font: a second call deletes the previous one, and the
// destructor the last.
void CDialog::SetTemplateFont(const QRcDialog* t) {
  if (m_hTemplateFont) ::DeleteObject(m_hTemplateFont);
  m_hTemplateFont = nullptr;
  if (!t->pszFaceName || !(t->dwStyle & DS_SETFONT)) return;
  LOGFONT lf{};
  // A negative height asks for the height of the characters without the internal leading, which is
  // what a point size means: 8 points give -11.
  lf.lfHeight = -MulDiv(t->wPointSize, 96, 72);
  // Weight, italic and character set are taken from an extended template; an old one gets the
  // defaults, and a weight of 0 counts as normal.
  lf.lfWeight = t->bEx && t->wWeight ? t->wWeight : FW_NORMAL;
  lf.lfItalic = t->bEx ? t->bItalic : 0;
  lf.lfCharSet = t->bEx ? t->bCharSet : DEFAULT_CHARSET;
  // Stops one short of the array, so a long name is cut and the zero that lf{} put in the last
  // place still ends it.
  for (int i = 0; t->pszFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = t->pszFaceName[i];
  m_hTemplateFont = ::CreateFontIndirect(&lf);
  if (!m_hTemplateFont) return;
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hTemplateFont), FALSE);
  for (CWnd* c = GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
    c->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hTemplateFont), FALSE);
}

BOOL CDialog::Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd) {
  if (IS_INTRESOURCE(lpszTemplateName))
    return Create(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszTemplateName)), pParentWnd);
  m_templateName = lpszTemplateName ? lpszTemplateName : u"";
  m_lpszTemplateName = m_templateName.c_str();
  return CreateFromTemplate(FindTemplate(), pParentWnd, false);
}

namespace {

// ANSI text of a DLGINIT record (Windows-1252 below 0x100 is Latin-1 but for 0x80-0x9F).
CString DlgInitText(const BYTE* p, size_t n) {
  static const char16_t k1252[32] = {0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F,
                                     0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};
  std::u16string s;
  // The text ends at its terminating zero or at the record's length, whichever comes first, so a
  // record without the zero is read no further than its own bytes.
  for (size_t i = 0; i < n && p[i]; ++i) s += p[i] >= 0x80 && p[i] < 0xA0 ? k1252[p[i] - 0x80] : char16_t(p[i]);
  return CString(s.c_str());
}

}  // namespace

// Sends the initial list and combo entries to controls that must already exist. Data cut short
// gives FALSE, but the records before the cut have been sent by then; an entry that a control
// refuses also gives FALSE, yet the rest still follow.
BOOL QExecuteDlgInit(CWnd* pWnd, const void* pData, size_t nSize) {
  constexpr WORD kLbAddString16 = 0x0401, kCbAddString16 = 0x0403, kCbAddStringAfx = 0x1234;
  const BYTE* p = static_cast<const BYTE*>(pData);
  size_t pos = 0;
  BOOL ok = TRUE;
  // Records: control id (WORD), message (WORD), length (DWORD), text; a zero id ends the list.
  while (pos + 2 <= nSize) {
    // The numbers are put together from bytes, low byte first, so the data needs no alignment:
    // 0x01 0x04 is 0x0401.
    const WORD id = static_cast<WORD>(p[pos] | p[pos + 1] << 8);
    if (id == 0) break;
    // Tested after the zero id, because the end mark is two bytes long and need not be followed by
    // a full header of eight.
    if (pos + 8 > nSize) return FALSE;
    const WORD msg = static_cast<WORD>(p[pos + 2] | p[pos + 3] << 8);
    const DWORD len = static_cast<DWORD>(p[pos + 4] | p[pos + 5] << 8 | p[pos + 6] << 16 | static_cast<DWORD>(p[pos + 7]) << 24);
    pos += 8;
    // pos is at most nSize here, so the subtraction cannot wrap, whereas pos + len could with a
    // huge length and a 32-bit size_t.
    if (len > nSize - pos) return FALSE;
    const CString text = DlgInitText(p + pos, len);
    pos += len;
    UINT real = 0;
    if (msg == kLbAddString16) real = LB_ADDSTRING;
    else if (msg == kCbAddString16 || msg == kCbAddStringAfx) real = CB_ADDSTRING;
    if (!real) continue;  // messages of controls we do not have are skipped
    if (pWnd->SendDlgItemMessage(id, real, 0, reinterpret_cast<LPARAM>(text.GetString())) < 0) ok = FALSE;
  }
  return ok;
}

namespace {

// An icon static names its icon in the template. It shows the icon at the icon's own size and, as the
// system does, takes that size; SS_CENTERIMAGE keeps the control's size, SS_REALSIZECONTROL fits the
// icon to the control.
void ShowTemplateIcon(CWnd* pItem, const QRcDialogItem& it) {
  // A text that is not empty names the icon; otherwise the number does, passed in the form of a
  // string pointer.
  LPCTSTR name = it.pszText && *it.pszText ? it.pszText : it.nTextID ? MAKEINTRESOURCE(it.nTextID) : nullptr;
  if (!name) return;
  CRect rc;
  pItem->GetClientRect(&rc);
  const bool fit = (it.dwStyle & SS_REALSIZECONTROL) != 0;
  // A size of 0 loads the icon at the size stored in the resource. With LR_SHARED the system keeps
  // the icon, so nothing here destroys it.
  HICON icon = static_cast<HICON>(::LoadImage(AfxGetResourceHandle(), name, IMAGE_ICON, fit ? rc.Width() : 0,
                                              fit ? rc.Height() : 0, LR_SHARED));
  if (!icon) return;
  pItem->SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  if (fit || (it.dwStyle & SS_CENTERIMAGE)) return;
  ICONINFO ii{};
  // GetIconInfo makes new bitmaps for the caller, so both have to be deleted below, after the mask
  // has been measured.
  if (!::GetIconInfo(icon, &ii)) return;
  BITMAP bm{};
  const BOOL sized = ::GetObject(ii.hbmMask, sizeof bm, &bm) != 0;
  // An icon without a colour bitmap keeps two masks one above the other in hbmMask, so a mask 64
  // high belongs to an icon 32 high.
  const int height = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
  ::DeleteObject(ii.hbmMask);
  if (ii.hbmColor) ::DeleteObject(ii.hbmColor);
  if (sized && (bm.bmWidth != rc.Width() || height != rc.Height()))
    pItem->SetWindowPos(nullptr, 0, 0, bm.bmWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Returns the id of the last default push button among the items, or nDefID unchanged if there is
// none. An item whose window cannot be created is dropped and the others are still made.
UINT QCreateDialogItems(CWnd* pWnd, const QRcDialog* t, UINT nDefID) {
  // The items in template order (which is the tab order).
  for (UINT i = 0; i < t->nItems; ++i) {
    const QRcDialogItem& it = t->pItems[i];
    // Position and size map separately, as the system creates items.
    CRect pos(it.x, it.y, it.cx, it.cy);
    // The rectangle holds position and size here, not corners. With a base width of 6, x = 1 and
    // cx = 1 are each 1.5, rounded to 2, which puts the right edge at 4; mapping the edge 2
    // directly would give 3.
    QMapDialogRect(t, &pos);
    CRect r(pos.left, pos.top, pos.left + pos.right, pos.top + pos.bottom);
    CWnd* pItem = QNewStandInFor(it.pszClass);
    LPCTSTR text = it.pszText;
    // An old template has 16-bit ids, so the upper half is cut off. Both 0xFFFF and -1 then end as
    // the low word of IDC_STATIC.
    UINT id = t->bEx ? it.nID : static_cast<UINT>(static_cast<WORD>(it.nID));
    if (id == 0xFFFF || id == static_cast<UINT>(-1)) id = static_cast<UINT>(IDC_STATIC) & 0xFFFF;
    if (!pItem->CreateEx(it.dwExStyle, it.pszClass, text, (it.dwStyle | WS_CHILD) & ~WS_VISIBLE, r.left, r.top,
                         r.Width(), r.Height(), pWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)))) {
      delete pItem;
      continue;
    }
    if (QWndImpl* q = pItem->QImpl(); q && q->kind == QWndKind::Static && (it.dwStyle & SS_TYPEMASK) == SS_ICON)
      ShowTemplateIcon(pItem, it);
    // Items are created hidden and shown here, after an icon static has taken its final size.
    if (it.dwStyle & WS_VISIBLE) pItem->ShowWindow(SW_SHOWNA);
    if (QWndImpl* q = pItem->QImpl()) {
      // Creation left WS_VISIBLE out, so the stored style is set back to what the template says.
      q->style = it.dwStyle | WS_CHILD;
      if (q->kind == QWndKind::Button && (it.dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON) nDefID = id;
    }
  }
  // The initial contents of list and combo boxes, from the template's DLGINIT data.
  const QRcRawResource* init = t->pszName ? QFindRawResource(QRC_TYPE_DLGINIT, std::u16string_view(t->pszName))
                                          : QFindRawResource(QRC_TYPE_DLGINIT, t->nID);
  // The records address controls by id, so this has to wait until the loop has created the items.
  if (init && init->pData) QExecuteDlgInit(pWnd, init->pData, init->nSize);
  return nDefID;
}

BOOL CDialog::CreateFromTemplate(const QRcDialog* t, CWnd* pParentWnd, bool bModal) {
  if (!t) return FALSE;
  m_bModal = bModal;
  DWORD style = t->dwStyle;
  // A modal dialog becomes a popup whatever its template says: DoModal disables the owner, and a
  // child would take no input inside a disabled window. WS_VISIBLE goes too, as the dialog is
  // shown at the end.
  if (bModal) style = (style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
  CRect geo(t->x, t->y, t->cx, t->cy);
  QMapDialogRect(t, &geo);
  CRect rc(geo.left, geo.top, geo.left + geo.right, geo.top + geo.bottom);
  CWnd* pParent = pParentWnd ? pParentWnd : (bModal ? nullptr : nullptr);
  if ((style & WS_CHILD) && !pParent) return FALSE;
  LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  // IDOK is the default id unless QCreateDialogItems finds a default push button.
  m_nDefID = IDOK;
  if (!CreateEx(t->dwExStyle, cls, t->pszCaption, style & ~WS_VISIBLE, rc.left, rc.top, rc.Width(), rc.Height(),
                pParent ? pParent->m_hWnd : nullptr, nullptr))
    return FALSE;
  // A template gives the inside of a dialog; its frame comes around it.
  if (!(style & WS_CHILD) && QImpl()) {
    QImpl()->placedClient = true;
    QImpl()->PlaceTopLevel(QRect(rc.left, rc.top, rc.Width(), rc.Height()));
  }
  m_nDefID = QCreateDialogItems(this, t, m_nDefID);
  // Messages sent while the items were made can have destroyed the window, so it is tested before
  // further use, and again after WM_INITDIALOG.
  if (!IsWindow(m_hWnd)) return FALSE;
  SetTemplateFont(t);
  BOOL bFocus = static_cast<BOOL>(SendMessage(WM_INITDIALOG, 0, 0));
  if (!IsWindow(m_hWnd)) return FALSE;
  m_hWndFocus = nullptr;
  // TRUE from WM_INITDIALOG leaves the focus to the dialog: m_hWndFocus has just been cleared, so
  // RestoreFocus takes the first tab stop. FALSE means that the handler has set the focus itself,
  // and its choice is remembered.
  if (bFocus) RestoreFocus();
  else if (CWnd* f = GetFocus(); f && IsChild(f)) m_hWndFocus = f->m_hWnd;
  // A modal dialog is shown in any case, a modeless one if its template has WS_VISIBLE; otherwise
  // the caller has to show it.
  if ((t->dwStyle & WS_VISIBLE) || bModal) {
    if (bModal && !(style & WS_CHILD)) {
      if (t->dwStyle & DS_CENTER || true) CenterWindow(m_pParentWnd);
    }
    ShowWindow(SW_SHOW);
  }
  return TRUE;
}

// Returns what EndDialog was given, or -1 when there is no template or the window cannot be
// created. The owner's top-level window is disabled before the dialog is created and enabled again
// on the way out, also when creation fails.
INT_PTR CDialog::DoModal() {
  const QRcDialog* t = FindTemplate();
  if (!t) return -1;
  QEnsureApplication();
  CWnd* pOwner = m_pParentWnd;
  if (!pOwner) {
    CWinApp* app = AfxGetApp();
    pOwner = app ? app->m_pMainWnd : nullptr;
  }
  if (pOwner && !IsWindow(pOwner->m_hWnd)) pOwner = nullptr;
  CWnd* pTop = pOwner ? pOwner->GetTopLevelParent() : nullptr;
  // Only a window that is enabled now gets enabled again later. With a second dialog over the same
  // owner, the inner one finds it disabled and must leave it so for the outer one.
  bool reenable = pTop && pTop->IsWindowEnabled();
  if (reenable) pTop->EnableWindow(FALSE);
  // Result and flag are set before creation, because OnInitDialog may already call EndDialog,
  // whose values must not be overwritten afterwards.
  m_nModalResult = -1;
  m_bInModal = true;
  if (!CreateFromTemplate(t, pTop, true)) {
    m_bInModal = false;
    if (reenable) pTop->EnableWindow(TRUE);
    return -1;
  }
  // The handle is saved because the owner may be destroyed while the loop runs; after the loop it
  // is tested before pTop is used.
  HWND hOwner = pTop ? pTop->m_hWnd : nullptr;
  bool noIdle = (t->dwStyle & DS_NOIDLEMSG) != 0;
  // Once the loop runs; not when the dialog ended in its initialisation (its window may outlive the
  // object until the next loop, where the call would meet a later dialog).
  if (s_pfnModalShown && m_bInModal) {
    // The dialog can be gone before the timer fires. The pointer becomes null with the widget, and
    // it is tested first so that self is not touched after that.
    QPointer<QObject> guard(QImpl() ? QImpl()->outer.data() : nullptr);
    CDialog* self = this;
    QTimer::singleShot(0, guard, [self, guard]() {
      if (guard && self->m_bInModal && s_pfnModalShown) s_pfnModalShown(self);
    });
  }
  QRunModalLoop(m_hWnd, hOwner, MSGF_DIALOGBOX, &m_bInModal, noIdle);
  // Left unanswered: the caller sees a cancel, never a dialog's values nobody chose.
  if (m_bInModal && QIsUnattended()) m_nModalResult = IDCANCEL;
  m_bInModal = false;
  // The owner is enabled before the dialog is destroyed: with it still disabled, the system would
  // pass the activation to some other window.
  if (reenable && IsWindow(hOwner)) pTop->EnableWindow(TRUE);
  if (m_hWnd) DestroyWindow();
  if (pTop && IsWindow(hOwner)) pTop->SetActiveWindow();
  return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
  m_nModalResult = nResult;
  // The control with the focus loses it while the dialog still stands, so what it reports on
  // leaving (an edit's last value) reaches a live dialog.
  if (CWnd* f = GetFocus(); f && m_hWnd && IsChild(f))
    if (QWndImpl* q = f->QImpl(); q && q->client) q->client->clearFocus();
  // A modal dialog is only hidden and its flag cleared; DoModal destroys the window once the loop
  // has returned. A modeless dialog has no loop to do that, so its window is destroyed here.
  if (m_bModal) {
    m_bInModal = false;
    if (m_hWnd) ShowWindow(SW_HIDE);
  } else {
    DestroyWindow();
  }
}

// An override that sets the focus itself returns FALSE; TRUE makes CreateFromTemplate put it on
// the first tab stop.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When a value is refused the dialog stays open, and the exchange has already put the focus on
  // the control at fault.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) { return QRunDataExchange(this, bSaveAndValidate); }

void CDialog::MapDialogRect(LPRECT lpRect) const { QMapDialogRect(FindTemplate(), lpRect); }

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (!pWndCtrl) return;
  pWndCtrl->SetFocus();
  // The range 0 to -1 selects the whole text, so that typing replaces it; controls that do not
  // report DLGC_HASSETSEL are just focused.
  if (pWndCtrl->SendMessage(WM_GETDLGCODE) & DLGC_HASSETSEL) pWndCtrl->SendMessage(EM_SETSEL, 0, -1);
}

namespace {

bool CanTakeFocus(CWnd* c) { return c && c->IsWindowEnabled() && (c->GetStyle() & WS_VISIBLE); }

bool IsRadio(CWnd* c) { return c && (c->SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON); }

// The radio buttons of the group pFrom belongs to, in tab order: from the item with WS_GROUP up to the next one.
std::vector<CWnd*> RadioGroupOf(const CWnd* pDlg, CWnd* pFrom) {
  // Empty when pFrom is not an item of the dialog. For the items R1 (WS_GROUP), R2, R3, OK
  // (WS_GROUP), a call from R3 walks back to R1, then forward again, collects R1 to R3 and stops
  // at OK. Without a WS_GROUP item before pFrom the group begins at the first item.
  std::vector<CWnd*> group;
  QWndImpl* p = pDlg->QImpl();
  if (!p) return group;
  const auto& order = p->dialogOrder;
  size_t at = order.size();
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].second == pFrom->m_hWnd) at = i;
  if (at == order.size()) return group;
  size_t first = at;
  while (first > 0) {
    CWnd* c = CWnd::FromHandle(order[first].second);
    if (c && (c->GetStyle() & WS_GROUP)) break;
    --first;
  }
  for (size_t i = first; i < order.size(); ++i) {
    CWnd* c = CWnd::FromHandle(order[i].second);
    if (!c) continue;
    if (i > first && (c->GetStyle() & WS_GROUP)) break;
    // Other controls between the buttons, such as a label, are passed over and do not end the
    // group.
    if (IsRadio(c)) group.push_back(c);
  }
  return group;
}

// A radio button taking the focus from the dialog hands it to the checked button of its group.
CWnd* CheckedOfGroup(const CWnd* pDlg, CWnd* c) {
  // The button itself is the answer when it is checked, when none in its group is, or when the
  // checked one is hidden or disabled.
  if (!IsRadio(c) || c->SendMessage(BM_GETCHECK) == BST_CHECKED) return c;
  for (CWnd* r : RadioGroupOf(pDlg, c))
    if (r->SendMessage(BM_GETCHECK) == BST_CHECKED && CanTakeFocus(r)) return r;
  return c;
}

}  // namespace

namespace {

// The next (or previous) item that can take the focus with Tab.
CWnd* NextTabItem(const CWnd* pDlg, CWnd* pFrom, bool bPrevious) {
  QWndImpl* p = pDlg->QImpl();
  if (!p || p->dialogOrder.empty()) return nullptr;
  auto& order = p->dialogOrder;
  int n = static_cast<int>(order.size());
  // Stays -1 when pFrom is null or no item: going forward then starts at the first item, going
  // back at the last.
  int cur = -1;
  for (int i = 0; i < n; ++i)
    if (pFrom && order[static_cast<size_t>(i)].second == pFrom->m_hWnd) cur = i;
  // Runs up to k = n, which is the starting item itself, so a dialog with one tab stop finds that
  // one again.
  for (int k = 1; k <= n; ++k) {
    // The sum wraps at both ends. With n = 5, forward from 4 gives 5 % 5 = 0 and back from 0 gives
    // (0 - 1 + 10) % 5 = 4; adding 2 * n keeps the dividend positive, as k can reach n.
    int i = bPrevious ? ((cur < 0 ? n : cur) - k + 2 * n) % n : ((cur < 0 ? -1 : cur) + k) % n;
    CWnd* c = CWnd::FromHandle(order[static_cast<size_t>(i)].second);
    if (!c || !(c->GetStyle() & WS_TABSTOP)) continue;
    // A group of radio buttons is one stop, at its checked button (or its first one that can take the focus).
    if (IsRadio(c)) {
      const std::vector<CWnd*> group = RadioGroupOf(pDlg, c);
      // Tab has to leave the group it starts in, so its other buttons are no targets; the arrow
      // keys move among those.
      if (pFrom && std::find(group.begin(), group.end(), pFrom) != group.end()) continue;
      CWnd* pChecked = CheckedOfGroup(pDlg, c);
      if (CanTakeFocus(pChecked)) return pChecked;
      for (CWnd* r : group)
        if (CanTakeFocus(r)) return r;
      continue;
    }
    if (CanTakeFocus(c)) return c;
  }
  return nullptr;
}

}  // namespace

void CDialog::NextDlgCtrl() const {
  if (CWnd* c = NextTabItem(this, GetFocus(), false)) const_cast<CDialog*>(this)->GotoDlgCtrl(c);
}
void CDialog::PrevDlgCtrl() const {
  if (CWnd* c = NextTabItem(this, GetFocus(), true)) const_cast<CDialog*>(this)->GotoDlgCtrl(c);
}

void CDialog::RestoreFocus() {
  CWnd* pSaved = m_hWndFocus && ::IsWindow(m_hWndFocus) ? FromHandle(m_hWndFocus) : nullptr;
  // CanTakeFocus refuses null, so IsChild is asked only about a real window. A saved control that
  // has since been hidden, disabled or removed is replaced by the first tab stop.
  if (!CanTakeFocus(pSaved) || !IsChild(pSaved)) pSaved = NextTabItem(this, nullptr, false);
  if (!pSaved) return;
  m_hWndFocus = pSaved->m_hWnd;
  pSaved->SetFocus();
}

void CDialog::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CWnd::OnActivate(nState, pWndOther, bMinimized);
  if (nState == WA_INACTIVE) {
    // The focus is noted while it is still in the dialog, so that the next activation can bring it
    // back to the same control.
    if (CWnd* f = GetFocus(); f && IsChild(f)) m_hWndFocus = f->m_hWnd;
  } else if (!(GetStyle() & WS_CHILD)) {
    CWnd* f = GetFocus();
    // A control that already has the focus keeps it; this happens when the user activates the
    // dialog by clicking into that control.
    if (!f || !IsChild(f)) RestoreFocus();
  }
}

void CDialog::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  // The dialog's own window does not hold on to the focus but passes it to the remembered control,
  // if there is one that can take it.
  RestoreFocus();
}

// TRUE means the key is used up, even if no other button of the group can take the focus; FALSE
// means that pFrom is in no group.
BOOL CDialog::MoveInRadioGroup(CWnd* pFrom, bool bPrevious) {
  const std::vector<CWnd*> group = RadioGroupOf(this, pFrom);
  const auto at = std::find(group.begin(), group.end(), pFrom);
  if (at == group.end()) return FALSE;
  const int n = static_cast<int>(group.size()), i = static_cast<int>(at - group.begin());
  for (int k = 1; k < n; ++k) {
    // Going back is going forward by n - k: with three buttons, back from the first is (0 + 3 - 1)
    // % 3 = 2, the last.
    CWnd* c = group[static_cast<size_t>((i + (bPrevious ? n - k : k)) % n)];
    if (!CanTakeFocus(c)) continue;
    m_hWndFocus = c->m_hWnd;
    c->SetFocus();
    // An automatic radio button is chosen as it takes the focus, as a click chooses it.
    if ((c->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
      // The whole group is set one by one, because BM_SETCHECK changes just the button it is sent
      // to. The command follows afterwards, so its handler reads the new choice.
      for (CWnd* r : group) r->SendMessage(BM_SETCHECK, r == c ? BST_CHECKED : BST_UNCHECKED);
      SendMessage(WM_COMMAND, MAKEWPARAM(c->GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(c->m_hWnd));
    }
    return TRUE;
  }
  return TRUE;
}

void CDialog::SetDefID(UINT nID) { SendMessage(DM_SETDEFID, nID); }
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(const_cast<CDialog*>(this)->SendMessage(DM_GETDEFID)); }

// The id is in the low word and DC_HASDEFID in the high word; PreTranslateMessage takes them apart
// again.
LRESULT CDialog::OnGetDefId(WPARAM, LPARAM) { return MAKELONG(m_nDefID, DC_HASDEFID); }

LRESULT CDialog::OnSetDefId(WPARAM wParam, LPARAM) {
  UINT old = m_nDefID;
  m_nDefID = static_cast<UINT>(wParam);
  // The default look moves with the default id.
  if (CWnd* po = GetDlgItem(static_cast<int>(old)); po && (po->SendMessage(WM_GETDLGCODE) & DLGC_DEFPUSHBUTTON))
    po->SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (CWnd* pn = GetDlgItem(static_cast<int>(m_nDefID)); pn && (pn->SendMessage(WM_GETDLGCODE) & DLGC_UNDEFPUSHBUTTON))
    pn->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  return TRUE;
}

LRESULT CDialog::OnInitDialogMsg(WPARAM, LPARAM) { return OnInitDialog(); }

// Closing by the frame takes the same command as the Cancel button and Escape, so one handler
// decides for them all.
void CDialog::OnClose() { SendMessage(WM_COMMAND, IDCANCEL, 0); }

// TRUE means the key has been dealt with and must not be dispatched; FALSE lets it go to the
// control. Only key presses aimed at the dialog or a window inside it are looked at.
BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message != WM_KEYDOWN || !m_hWnd) return FALSE;
  CWnd* pTarget = FromHandle(pMsg->hwnd);
  if (!pTarget || (pTarget != this && !IsChild(pTarget))) return FALSE;
  LRESULT code = pTarget->SendMessage(WM_GETDLGCODE, pMsg->wParam, reinterpret_cast<LPARAM>(pMsg));
  switch (pMsg->wParam) {
    case VK_RETURN: {
      if (code & DLGC_WANTALLKEYS) {
        // A control that wants all keys keeps Return, except a multi-line edit without
        // ES_WANTRETURN: there Return presses the default button.
        if ((pTarget->GetStyle() & ES_WANTRETURN) || !(pTarget->GetStyle() & ES_MULTILINE)) return FALSE;
      }
      UINT id;
      HWND hCtl = nullptr;
      // A push button that has the focus is pressed itself, ahead of the default one.
      if (pTarget != this && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        id = static_cast<UINT>(pTarget->GetDlgCtrlID());
        hCtl = pTarget->m_hWnd;
      } else {
        DWORD def = GetDefID();
        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        CWnd* pDef = GetDlgItem(static_cast<int>(id));
        // A disabled default button still uses up the key, so Return cannot get round it by
        // sending the command anyway.
        if (pDef && !pDef->IsWindowEnabled()) return TRUE;
        hCtl = pDef ? pDef->m_hWnd : nullptr;
      }
      SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(hCtl));
      return TRUE;
    }
    case VK_ESCAPE: {
      CWnd* pCancel = GetDlgItem(IDCANCEL);
      if (pCancel && !pCancel->IsWindowEnabled()) return TRUE;
      // The command is sent even if the dialog has no Cancel button, with a null control handle.
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(pCancel ? pCancel->m_hWnd : nullptr));
      return TRUE;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
      // Arrows move the choice among radio buttons; elsewhere they go to the control, which may
      // need them for its caret or list.
      if (pTarget == this || !(code & DLGC_RADIOBUTTON) || (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))) return FALSE;
      return MoveInRadioGroup(pTarget, pMsg->wParam == VK_UP || pMsg->wParam == VK_LEFT);
    case VK_F1: {
      // Help on the dialog, with the control that has the focus.
      HELPINFO info{sizeof(HELPINFO), 1 /*HELPINFO_WINDOW*/, pTarget != this ? pTarget->GetDlgCtrlID() : 0,
                    pTarget->m_hWnd, 0, {0, 0}};
      GetCursorPos(&info.MousePos);
      SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      return TRUE;
    }
    case VK_TAB:
      if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
      // The sign bit of GetKeyState says that the key is down.
      if (GetKeyState(VK_SHIFT) < 0)
        PrevDlgCtrl();
      else
        NextDlgCtrl();
      return TRUE;
    default:
      return FALSE;
  }
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, &CDialog::OnInitDialogMsg)
ON_MESSAGE(DM_GETDEFID, &CDialog::OnGetDefId)
ON_MESSAGE(DM_SETDEFID, &CDialog::OnSetDefId)
ON_COMMAND(IDOK, &CDialog::OnIdOk)
ON_COMMAND(IDCANCEL, &CDialog::OnIdCancel)
ON_WM_CLOSE()
ON_WM_ACTIVATE()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------------------------
// Data exchange

namespace {

void Tell(const CString& text) {
  // Without a hook the text is dropped; the exception from Fail still stops the exchange.
  if (g_pfnQDataExchangeMessage) g_pfnQDataExchangeMessage(text);
}

CString LoadText(UINT nID, const char16_t* fallback) {
  CString s;
  if (!s.LoadString(nID)) s = fallback;
  return s;
}

CString ItemText(CDataExchange* pDX, int nIDC) {
  CString s;
  pDX->m_pDlgWnd->GetDlgItemText(nIDC, s);
  return s;
}

CString FormatDouble(double v, int digits) {
  CString s;
  s.Format(u"%.*g", digits, v);
  return s;
}

bool ParseDouble(const CString& text, double& v) {
  CString t = text;
  t.Trim();
  std::string a = t.ToUtf8();
  if (a.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on an overflow but does not clear it on success, so an old ERANGE would make
  // a good number fail.
  errno = 0;
  v = std::strtod(a.c_str(), &end);
  // The number must fill the whole trimmed text: "12.5" passes, "12.5x" does not. strtod also
  // reads "inf" and "nan", which isfinite turns down.
  return end && *end == 0 && errno != ERANGE && std::isfinite(v);
}

bool ParseLong(const CString& text, long long& v) {
  CString t = text;
  t.Trim();
  std::string a = t.ToUtf8();
  if (a.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 10 is fixed, so that "010" is ten and not an octal eight.
  v = std::strtoll(a.c_str(), &end, 10);
  return end && *end == 0 && errno != ERANGE;
}

}  // namespace

// Has to come before Fail and the DDV checks, which act on the control remembered here.
HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  m_idLastControl = h;
  m_bEditLastControl = FALSE;
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC) {
  HWND h = PrepareCtrl(nIDC);
  // Set after the call, because PrepareCtrl clears the flag.
  m_bEditLastControl = TRUE;
  return h;
}

// Does not return. The callers count on that: a value that failed to parse is not assigned after
// this call. While saving, the control gets the focus, and an edit has its text selected for
// retyping.
void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) throw CUserException();
  if (CWnd* c = CWnd::FromHandle(m_idLastControl)) {
    c->SetFocus();
    if (m_bEditLastControl) c->SendMessage(EM_SETSEL, 0, -1);
  }
  throw CUserException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = ItemText(pDX, nIDC);
  else
    pDX->m_pDlgWnd->SetDlgItemText(nIDC, value);
}

namespace {

// Parsing in long long lets one function serve signed and unsigned types and test the range before
// narrowing: "4294967295" is accepted for a UINT but refused for an int, and "-1" is refused for a
// UINT instead of wrapping. Empty text is refused as well, and a refused text leaves value
// unchanged.
template <class T>
void TextInteger(CDataExchange* pDX, int nIDC, T& value, long long lo, long long hi) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseLong(ItemText(pDX, nIDC), v) || v < lo || v > hi) {
      Tell(CString(u"Please enter an integer."));
      pDX->Fail();
    }
    value = static_cast<T>(v);
  } else {
    CString s;
    s.Format(u"%lld", static_cast<long long>(value));
    pDX->m_pDlgWnd->SetDlgItemText(nIDC, s);
  }
}

template <class T>
void TextFloat(CDataExchange* pDX, int nIDC, T& value, int digits) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    double v = 0;
    if (!ParseDouble(ItemText(pDX, nIDC), v)) {
      Tell(LoadText(AFX_IDP_PARSE_REAL, u"Please enter a number."));
      pDX->Fail();
    }
    value = static_cast<T>(v);
  } else {
    pDX->m_pDlgWnd->SetDlgItemText(nIDC, FormatDouble(static_cast<double>(value), digits));
  }
}

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) { TextInteger(pDX, nIDC, value, INT32_MIN, INT32_MAX); }
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { TextInteger(pDX, nIDC, value, 0, UINT32_MAX); }
// Works like TextInteger, but its message names the range: "255" is stored, "256" refused.
void DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) {
  pDX->PrepareEditCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    long long v = 0;
    if (!ParseLong(ItemText(pDX, nIDC), v) || v < 0 || v > 255) {
      Tell(CString(u"Please enter an integer between 0 and 255."));
      pDX->Fail();
    }
    value = static_cast<BYTE>(v);
  } else {
    CString s;
    s.Format(u"%d", static_cast<int>(value));
    pDX->m_pDlgWnd->SetDlgItemText(nIDC, s);
  }
}
void DDX_Text(CDataExchange* pDX, int nIDC, double& value) { TextFloat(pDX, nIDC, value, 15); }
// Six significant digits are what a float holds for certain, so 0.1f is shown as 0.1 and not as
// 0.100000001; a double gets fifteen for the same reason.
void DDX_Text(CDataExchange* pDX, int nIDC, float& value) { TextFloat(pDX, nIDC, value, 6); }

// The states are 0, 1 and 2 (undetermined); any other value is shown as unchecked.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
  else
    ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value < 0 || value > 2 ? 0 : value), 0);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
  // The group starts at nIDC and runs to the next item with WS_GROUP.
  CWnd* pDlg = pDX->m_pDlgWnd;
  HWND first = pDX->PrepareCtrl(nIDC);
  QWndImpl* p = pDlg->QImpl();
  if (!p || !first) return;
  auto& order = p->dialogOrder;
  size_t i = 0;
  while (i < order.size() && order[i].second != first) ++i;
  // Remains -1 if no button of the group is checked. In the other direction -1 matches no index
  // and so clears them all.
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (size_t k = i; k < order.size(); ++k) {
    CWnd* c = CWnd::FromHandle(order[k].second);
    if (!c) continue;
    if (k > i && (c->GetStyle() & WS_GROUP)) break;
    // Only radio buttons count towards the index: with R1, a label, R2 and R3, a checked R3 gives
    // 2.
    if (!(c->SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON)) continue;
    if (pDX->m_bSaveAndValidate) {
      if (c->SendMessage(BM_GETCHECK) == BST_CHECKED) value = index;
    } else {
      c->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
    }
    ++index;
  }
}

// No selection is -1 both ways: it is read as -1, and setting -1 clears the selection.
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
  else
    ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
  else
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  CWnd* c = CWnd::FromHandle(h);
  if (!c) return;
  if (pDX->m_bSaveAndValidate) {
    c->GetWindowText(value);
  } else {
    // The search starts at -1, that is, from the top of the list. A value that is not in the list
    // goes into the edit field as plain text.
    int i = static_cast<int>(c->SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())));
    if (i >= 0)
      c->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(i));
    else
      c->SetWindowText(value);
  }
}

void DDX_LBString(CDataExchange* pDX, int nIDC, CString& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  auto* l = reinterpret_cast<CListBox*>(CWnd::FromHandle(h));
  if (!l) return;
  if (pDX->m_bSaveAndValidate) {
    int i = l->GetCurSel();
    if (i >= 0)
      l->GetText(i, value);
    else
      value.Empty();
  } else {
    // A value that is not in the list gives -1, which clears the selection.
    l->SetCurSel(l->FindStringExact(-1, value));
  }
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value) {
  HWND h = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate)
    value = static_cast<int>(::SendMessage(h, TBM_GETPOS, 0, 0));
  else
    ::SendMessage(h, TBM_SETPOS, TRUE, value);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // The exchange runs again at each UpdateData, but a control object is attached once; one that
  // already has a window is left alone.
  if (rControl.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(nIDC);
  if (h) rControl.SubclassWindow(h);
}

// Must directly follow the DDX call for the same control. When loading, it sets the limit on the
// control prepared last, if that is an edit; when saving, Fail sends the focus there.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
  if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
    CString s;
    s.Format(u"Please enter no more than %d characters.", nChars);
    Tell(s);
    pDX->Fail();
  } else if (!pDX->m_bSaveAndValidate && pDX->m_idLastControl && pDX->m_bEditLastControl) {
    ::SendMessage(pDX->m_idLastControl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
  }
}

namespace {

void FailRange(CDataExchange* pDX, const CString& lo, const CString& hi, bool integer) {
  CString s;
  AfxFormatString2(s, integer ? AFX_IDP_PARSE_INT_RANGE : AFX_IDP_PARSE_REAL_RANGE, lo, hi);
  // The text is empty when the string resource is not there, and the built-in wording takes over.
  if (s.IsEmpty())
    s.Format(integer ? u"Please enter an integer between %s and %s." : u"Please enter a number between %s and %s.",
             lo.GetString(), hi.GetString());
  Tell(s);
  pDX->Fail();
}

}  // namespace

// Both limits are allowed values. The DDX call before it has already stored the number, so the
// variable holds a refused value when the exception leaves.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
    CString a, b;
    a.Format(u"%d", minVal);
    b.Format(u"%d", maxVal);
    FailRange(pDX, a, b, true);
  }
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
    CString a, b;
    // Printed as unsigned; with %d a limit above 2147483647 would appear negative.
    a.Format(u"%u", minVal);
    b.Format(u"%u", maxVal);
    FailRange(pDX, a, b, true);
  }
}

void DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal) {
  DDV_MinMaxInt(pDX, value, minVal, maxVal);
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    FailRange(pDX, FormatDouble(minVal, 15), FormatDouble(maxVal, 15), false);
}

void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal) {
  if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal))
    FailRange(pDX, FormatDouble(minVal, 6), FormatDouble(maxVal, 6), false);
}

// ---------------------------------------------------------------------------------------------
// Templates in memory

void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString) {
  rString.Empty();
  const CString pattern = lpszFormat ? lpszFormat : u"";
  for (int i = 0; i < pattern.GetLength(); ++i) {
    // Only %1 to %9 are placeholders, so "%2 of %1" with "5" and "3" gives "3 of 5". Other percent
    // signs stay as they are, as in "100%", and "%12" is the first argument followed by a 2.
    const int arg = i + 1 < pattern.GetLength() && pattern[i] == u'%' ? pattern[i + 1] - u'1' : -1;
    if (arg >= 0 && arg < 9) {
      // A placeholder whose argument is missing or null disappears from the text.
      if (arg < nString && rglpsz[arg]) rString += rglpsz[arg];
      ++i;
    } else {
      rString += pattern[i];
    }
  }
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2) {
  CString pattern;
  rString.Empty();
  if (!pattern.LoadString(nIDS)) return;
  const LPCTSTR args[] = {lpsz1, lpsz2};
  AfxFormatStrings(rString, pattern, args, 2);
}

CDialogTemplate::CDialogTemplate() : m_pT(std::make_unique<QRcDialog>()) {}
CDialogTemplate::~CDialogTemplate() = default;

BOOL CDialogTemplate::Load(UINT nIDTemplate) {
  const QRcDialog* t = QFindDialogResource(nIDTemplate);
  m_bLoaded = t != nullptr;
  if (!t) return FALSE;
  *m_pT = *t;
  // The structure is copied with its pointers, so items and texts still belong to the resource.
  // The face name gets its own copy, because SetFont replaces it.
  m_face = t->pszFaceName ? std::u16string(t->pszFaceName) : std::u16string();
  m_pT->pszFaceName = t->pszFaceName ? m_face.c_str() : nullptr;
  return TRUE;
}

BOOL CDialogTemplate::SetFont(LPCTSTR lpszFaceName, WORD nFontSize) {
  if (!m_bLoaded || !lpszFaceName) return FALSE;
  m_face = lpszFaceName;
  // Assigning may have moved the string's buffer, so the pointer is taken anew.
  m_pT->pszFaceName = m_face.c_str();
  m_pT->wPointSize = nFontSize;
  // Without this bit SetTemplateFont would ignore the face. The new font also changes the base
  // units, and with them the pixel size of a dialog made from the template.
  m_pT->dwStyle |= DS_SETFONT;
  return TRUE;
}

BOOL CDialogTemplate::GetFont(CString& strFaceName, WORD& nFontSize) const {
  // When there is no font to report, both outputs keep their values.
  if (!m_bLoaded || !m_pT->pszFaceName) return FALSE;
  strFaceName = m_pT->pszFaceName;
  nFontSize = m_pT->wPointSize;
  return TRUE;
}
