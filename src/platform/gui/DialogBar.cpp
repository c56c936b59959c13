/*
 * Makes a control bar out of a dialog template: the template gives the size, caption and child
 * controls, while the window itself is a plain child window and not a dialog. Create finds the
 * template, measures it, makes the window, fills it and then joins it to the frame, whose layout
 * is redone last. The measured size is kept and later answers layout queries. Messages from the
 * controls are tried on the bar first and then sent to the docking frame.
 */
#include "Dialog.h"
#include "DocView.h"
#include "Resources.h"
#include "ToolBar.h"

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

CDialogBar::CDialogBar() = default;
CDialogBar::~CDialogBar() {
  // The window goes here because, once a base destructor runs, virtual calls no longer reach this
  // class.
  if (m_hWnd) DestroyWindow();
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
  return Create(pParentWnd, MAKEINTRESOURCE(nIDTemplate), nStyle, nID);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID) {
  if (!pParentWnd || !pParentWnd->m_hWnd || !lpszTemplateName) return FALSE;
  const QRcDialog* t = IS_INTRESOURCE(lpszTemplateName)
                           ? QFindDialogResource(static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszTemplateName)))
                           : QFindDialogResource(std::u16string_view(lpszTemplateName));
  if (!t) return FALSE;
  // The template's size is in dialog units; the mapping scales it to pixels for the template's
  // font.
  CRect geo(0, 0, t->cx, t->cy);
  QMapDialogRect(t, &geo);
  m_sizeDefault = CSize(geo.right, geo.bottom);
  m_dwStyle = nStyle & CBRS_ALL;
  // The bar is visible when its creation style says so, whatever the template says.
  if (!CWnd::CreateEx(0, AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)),
                      t->pszCaption, WS_CHILD | (nStyle & WS_VISIBLE), 0, 0, m_sizeDefault.cx, m_sizeDefault.cy,
                      pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  QCreateDialogItems(this, t, IDOK);
  AttachToFrame(pParentWnd);
  if (auto* f = dynamic_cast<CFrameWnd*>(pParentWnd)) f->RecalcLayout();
  return TRUE;
}

// Nothing to exchange by default, so UpdateData answers TRUE unless a derived bar overrides this.
void CDialogBar::DoDataExchange(CDataExchange*) {}

BOOL CDialogBar::UpdateData(BOOL bSaveAndValidate) { return QRunDataExchange(this, bSaveAndValidate); }

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  // Stretched along a side it takes the frame's whole width (or height).
  if (!bStretch) return m_sizeDefault;
  return bHorz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  UpdateDialogControls(pTarget, bDisableIfNoHndler);
}

BOOL CDialogBar::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  return CControlBar::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// The items' commands and notifications go on to the frame when the bar does not handle them.
BOOL CDialogBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CControlBar::OnCommand(wParam, lParam)) return TRUE;
  CFrameWnd* f = GetDockingFrame();
  // The frame's answer is dropped: a command counts as handled once it has been sent on.
  return f && f->m_hWnd ? static_cast<BOOL>(f->SendMessage(WM_COMMAND, wParam, lParam) || TRUE) : FALSE;
}

BOOL CDialogBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (CControlBar::OnNotify(wParam, lParam, pResult)) return TRUE;
  CFrameWnd* f = GetDockingFrame();
  if (!f || !f->m_hWnd) return FALSE;
  const LRESULT r = f->SendMessage(WM_NOTIFY, wParam, lParam);
  if (pResult) *pResult = r;
  return TRUE;
}
