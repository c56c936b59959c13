/*
 * Serves as the base of operator dialogs that show previews. A single handle names the active
 * dialog, and messages filtered for it may be dropped or sent on to the dialog. The mouse and key
 * handlers ask HitTestPreview which preview is meant and call it directly with the point in its
 * own coordinates. Series buttons and sliders select the member a series view shows, and one
 * balloon tool tip serves the whole dialog.
 */
#include "KXDialog.h"

#include "DblSlider.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SeriesViews.h"
#include "SurfaceView.h"
#include "ToolTipCtrl.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CKXDialog, CBaseDialog)

namespace {

// Each dialog remembers the handle it replaced, so nested dialogs form a chain and have to close
// in the reverse order of opening.
HWND g_hActiveOperatorDialog = nullptr;

// The message ids the hit test is asked with.
constexpr UINT kHitMouseMove = 0x200;
constexpr UINT kHitLButtonDown = 0x201;
constexpr UINT kHitLButtonUp = 0x202;
constexpr UINT kHitMButtonDown = 0x207;
constexpr UINT kHitMButtonUp = 0x208;
constexpr UINT kHitKeyDown = 0x100;
constexpr UINT kHitWheel = 0x20A;
constexpr UINT kHitContextMenu = 0x7B;

// Keys that go to a preview under the resting mouse rather than moving the focus between controls.
bool IsPreviewKey(WPARAM nKey) {
  switch (nKey) {
    case VK_BACK: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_DELETE:
    case VK_ADD: case VK_SUBTRACT:
      return true;
    default:
      return false;
  }
}

// A window counts as its own descendant. GetParent gives the owner of an owned popup, so messages
// for popups of the dialog pass too.
bool IsSelfOrDescendant(HWND hAncestor, HWND hWnd) {
  for (HWND h = hWnd; h; h = ::GetParent(h))
    if (h == hAncestor) return true;
  return false;
}

// A dragged double slider tells the operator dialog that holds it.
void OnDblSliderMoved(CWnd* pParent, CDblSlider*, BOOL bVertical) {
  if (auto* dlg = dynamic_cast<CKXDialog*>(pParent)) {
    if (bVertical)
      dlg->OnVerticalSliderMoved();
    else
      dlg->OnHorizontalSliderMoved();
  }
}

}  // namespace

HWND GetActiveOperatorDialog() { return g_hActiveOperatorDialog; }

HWND SetActiveOperatorDialog(HWND hDialog) {
  HWND old = g_hActiveOperatorDialog;
  g_hActiveOperatorDialog = hDialog;
  return old;
}

// Returns TRUE when the message is dealt with and needs no dispatch. The IsWindow test comes
// before the handle is used, as the window may be gone already.
BOOL FilterOperatorDialogMessage(MSG* pMsg) {
  HWND hDlg = g_hActiveOperatorDialog;
  if (!pMsg || !hDlg || !::IsWindow(hDlg) || !IsSelfOrDescendant(hDlg, pMsg->hwnd)) return FALSE;
  auto* dlg = dynamic_cast<CKXDialog*>(CWnd::FromHandle(hDlg));
  return dlg ? dlg->FilterMessage(pMsg) : FALSE;
}

BEGIN_MESSAGE_MAP(CKXDialog, CBaseDialog)
ON_WM_DESTROY()
ON_WM_KEYDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CKXDialog::CKXDialog(UINT nIDTemplate, int nMacroMode, CWnd* pParent)
    : CBaseDialog(nIDTemplate, pParent), m_nMacroMode(nMacroMode) {
  m_bOperatorDialog = TRUE;
}

// The tip's window is destroyed before its object. The active handle is tested for null first,
// since a dialog without a window has a null handle too and would otherwise match.
CKXDialog::~CKXDialog() {
  if (m_pToolTip) {
    if (m_pToolTip->m_hWnd) m_pToolTip->DestroyWindow();
    delete m_pToolTip;
  }
  if (m_OperatorIcon.m_hWnd) m_OperatorIcon.DestroyWindow();
  // A dialog destroyed without its WM_DESTROY (never shown) must not stay the active one.
  if (g_hActiveOperatorDialog && g_hActiveOperatorDialog == m_hWnd) g_hActiveOperatorDialog = m_hPreviousActiveDialog;
}

BOOL CKXDialog::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_hPreviousActiveDialog = SetActiveOperatorDialog(m_hWnd);
  // The hook is one function for all dialogs; it finds the right one from the slider's parent, so
  // setting it again for a nested dialog changes nothing.
  SetSliderMovedHook(&OnDblSliderMoved);
  InitOperatorBand();
  return TRUE;
}

void CKXDialog::InitOperatorBand() {
  // Templates without the placeholder get no icon, and a second call does not create another.
  if (GetDlgItem(IDC_OPERATOR_PICTURE_PLACE) && !m_OperatorIcon.m_hWnd)
    m_OperatorIcon.CreateOverControl(this, IDC_OPERATOR_ICON, IDC_OPERATOR_PICTURE_PLACE, IDB_OPERATOR, TRUE);
  if (SetControlBold(IDC_APPLY_OPERATOR)) AddControlColor(IDC_APPLY_OPERATOR, APPLY_OPERATOR_COLOR);
}

void CKXDialog::OnDestroy() {
  CBaseDialog::OnDestroy();
  SetActiveOperatorDialog(m_hPreviousActiveDialog);
}

// Finds no preview, so with this version the handlers below pass nothing on. An implementation
// must also convert the point to the preview's client coordinates, because the handlers hand it
// straight to the view.
CSurfaceView* CKXDialog::HitTestPreview(POINT*, UINT) { return nullptr; }

CWnd* CKXDialog::HitTestPreview(CPoint point, UINT nMessage) {
  POINT pt = point;
  return HitTestPreview(&pt, nMessage);
}

// Takes a point in the dialog's client coordinates and, on a hit, replaces it with the preview's
// own: for a borderless preview at 100,50 the point 130,70 becomes 30,20. On a miss the point
// stays unchanged, so several previews can be tried in turn. The right and bottom edges are
// outside.
BOOL CKXDialog::PointOnPreview(CWnd* pPreview, POINT* pPoint) const {
  if (!pPreview || !pPreview->m_hWnd || !pPoint || !pPreview->IsWindowVisible()) return FALSE;
  CRect rc;
  pPreview->GetWindowRect(&rc);
  ScreenToClient(&rc);
  if (!rc.PtInRect(*pPoint)) return FALSE;
  CPoint pt = *pPoint;
  ClientToScreen(&pt);
  pPreview->ScreenToClient(&pt);
  *pPoint = pt;
  return TRUE;
}

BOOL CKXDialog::FilterMessage(MSG* pMsg) {
  // Comes before the returns below, so that the tip sees every message that reaches this filter.
  if (m_pToolTip && m_pToolTip->m_hWnd) m_pToolTip->RelayEvent(pMsg);
  if (pMsg->message == WM_KEYDOWN) {
    // The last mouse position recorded by OnMouseMove stands in for the place of the key press.
    // The key is addressed to the control with the focus; it is sent to the dialog instead, and
    // TRUE keeps it from that control.
    POINT pt = m_ptMouse;
    if (IsPreviewKey(pMsg->wParam) && HitTestPreview(&pt, kHitKeyDown)) {
      SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
      return TRUE;
    }
    return FALSE;
  }
  if (pMsg->message == WM_MOUSEMOVE) {
    // Only the latest of a burst of moves is worth handling.
    MSG next;
    // The queue is only looked at: TRUE drops this move when a newer one for the dialog or its
    // children is waiting.
    return ::PeekMessage(&next, m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE | PM_NOYIELD) ? TRUE : FALSE;
  }
  return FALSE;
}

void CKXDialog::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // Tested again because the filter's converted point was local to it.
  POINT pt = m_ptMouse;
  if (CSurfaceView* view = HitTestPreview(&pt, kHitKeyDown)) {
    BeforePreviewMessage(view, WM_KEYDOWN);
    view->OnKeyDown(nChar, nRepCnt, nFlags);
    AfterPreviewMessage(view, WM_KEYDOWN);
  }
}

void CKXDialog::OnMouseMove(UINT nFlags, CPoint point) {
  // Stored even when no preview is hit, since key handling depends on it.
  m_ptMouse = point;
  m_nMouseFlags = nFlags;
  POINT pt = point;
  if (CSurfaceView* view = HitTestPreview(&pt, kHitMouseMove)) {
    BeforePreviewMessage(view, WM_MOUSEMOVE);
    view->SetMousePosition(pt.x, pt.y);
    view->OnMouseMove(nFlags, pt.x, pt.y);
    AfterPreviewMessage(view, WM_MOUSEMOVE);
  } else {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  }
  // Updated last, so that during the calls above it still holds the previous point.
  m_ptLast = m_ptMouse;
}

void CKXDialog::OnLButtonDown(UINT nFlags, CPoint point) {
  m_ptLast = point;
  m_nLButtonFlags = nFlags;
  POINT pt = point;
  CSurfaceView* view = HitTestPreview(&pt, kHitLButtonDown);
  if (!view) return;
  BeforePreviewMessage(view, WM_LBUTTONDOWN);
  view->OnLButtonDown(nFlags, pt.x, pt.y);
  AfterPreviewMessage(view, WM_LBUTTONDOWN);
  // Only a click that hit a preview moves the focus to OK.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->SetFocus();
}

void CKXDialog::OnLButtonUp(UINT nFlags, CPoint point) {
  POINT pt = point;
  if (CSurfaceView* view = HitTestPreview(&pt, kHitLButtonUp)) {
    BeforePreviewMessage(view, WM_LBUTTONUP);
    view->OnLButtonUp(nFlags, pt.x, pt.y);
    AfterPreviewMessage(view, WM_LBUTTONUP);
  }
}

void CKXDialog::OnMButtonDown(UINT nFlags, CPoint point) {
  POINT pt = point;
  // Middle button messages go to the view without the calls before and after that the left button
  // has.
  if (CSurfaceView* view = HitTestPreview(&pt, kHitMButtonDown)) view->OnMButtonDown(nFlags, pt.x, pt.y);
}

void CKXDialog::OnMButtonUp(UINT nFlags, CPoint point) {
  POINT pt = point;
  if (CSurfaceView* view = HitTestPreview(&pt, kHitMButtonUp)) view->OnMButtonUp(nFlags, pt.x, pt.y);
}

BOOL CKXDialog::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  // Wheel messages carry screen coordinates, unlike the other mouse messages, so they are
  // converted before the hit test. The base class gets the original point whether or not a preview
  // was zoomed.
  CPoint client = pt;
  ScreenToClient(&client);
  POINT p = client;
  if (CSurfaceView* view = HitTestPreview(&p, kHitWheel)) ApplyWheelZoom(view, zDelta, p.x, p.y);
  return CBaseDialog::OnMouseWheel(nFlags, zDelta, pt);
}

void CKXDialog::OnContextMenu(CWnd*, CPoint pos) {
  CPoint client = pos;
  ScreenToClient(&client);
  POINT p = client;
  CSurfaceView* view = HitTestPreview(&p, kHitContextMenu);
  if (!view) return;
  BeforePreviewMessage(view, WM_CONTEXTMENU);
  // The menu is built anew each time. It is shown at the screen position, and the view is its
  // owner, so the commands go to the view and not to this dialog.
  view->BuildContextMenu();
  view->GetContextMenu().TrackPopupMenu(TPM_RIGHTBUTTON, pos.x, pos.y, view);
}

void CKXDialog::OnCancel() {
  if (m_nMacroMode == 2 || m_nMacroMode == 3) {
    // In these two modes any answer but Yes keeps the dialog open.
    if (MessageBoxById(IDS_STOP_MACRO_QUESTION, MB_YESNO | MB_ICONQUESTION, static_cast<UINT>(-1)) != IDYES) return;
  }
  CBaseDialog::OnCancel();
}

// ---- series controls -------------------------------------------------------------------------------

BOOL CKXDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && (id == IDC_SERIES_PREVIOUS || id == IDC_SERIES_NEXT)) {
    // Several series views may share the ids: the button clicked names its view.
    if (auto* button = dynamic_cast<CSeriesSurfaceViewButton*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))))
      if (button->m_pView) m_pSeriesView = button->m_pView;
    if (id == IDC_SERIES_PREVIOUS)
      OnSeriesPrevious();
    else
      OnSeriesNext();
    return TRUE;
  }
  return CBaseDialog::OnCommand(wParam, lParam);
}

BOOL CKXDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  // Controls send this notice whenever they paint. A painted button therefore makes its view the
  // current one even before a click.
  if (hdr && hdr->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
    CWnd* from = CWnd::FromHandle(hdr->hwndFrom);
    if (hdr->idFrom == IDC_SERIES_PREVIOUS || hdr->idFrom == IDC_SERIES_NEXT) {
      if (auto* button = dynamic_cast<CSeriesSurfaceViewButton*>(from)) m_pSeriesView = button->m_pView;
    } else if (hdr->idFrom == IDC_SERIES_SLIDER) {
      // The slider moved: its view shows the member at its position.
      auto* slider = dynamic_cast<CSeriesSurfaceViewSliderCtrl*>(from);
      if (slider && slider->m_pView && slider->m_hWnd) {
        const int pos = slider->GetPos();
        // Selecting only when the position differs keeps plain repaints of the slider from loading
        // the member again.
        if (slider->m_pView->m_nCurrentItem != pos) slider->m_pView->SelectItem(pos);
      }
    }
    if (pResult) *pResult = 0;
    return FALSE;
  }
  return CBaseDialog::OnNotify(wParam, lParam, pResult);
}

void CKXDialog::OnSeriesPrevious() {
  CSeriesSurfaceView* view = m_pSeriesView;
  if (!view) return;
  const int n = view->GetMemberCount();
  const int k = view->m_nCurrentItem - 1;
  // Wraps around: with 5 members, going back from 0 gives -1 and selects 4.
  view->SelectItem(k < 0 ? n - 1 : k);
}

void CKXDialog::OnSeriesNext() {
  CSeriesSurfaceView* view = m_pSeriesView;
  if (!view) return;
  const int n = view->GetMemberCount();
  const int k = view->m_nCurrentItem + 1;
  // Going on from the last member, 4 of 0 to 4, gives 5 and selects 0.
  view->SelectItem(k > n - 1 ? 0 : k);
}

// ---- tool tip --------------------------------------------------------------------------------------

BOOL CKXDialog::CreateToolTip(UINT nTitleId) {
  // There is one tip per dialog, and a second call reports FALSE. A failed creation clears the
  // pointer, so it may be tried again; AddToolTip needs a successful call first.
  if (m_pToolTip) return FALSE;
  m_pToolTip = new CToolTipCtrl;
  if (!m_pToolTip->Create(this, TTS_BALLOON)) {
    delete m_pToolTip;
    m_pToolTip = nullptr;
    return FALSE;
  }
  m_pToolTip->SetMaxTipWidth(300);
  m_pToolTip->SetTitle(TTI_INFO, LoadStringById(nTitleId));
  m_pToolTip->SetDelayTime(TTDT_AUTOPOP, 10000);
  m_pToolTip->Activate(TRUE);
  return TRUE;
}

BOOL CKXDialog::AddToolTip(CWnd* pControl, UINT nTextId, UINT nToolId) {
  if (!m_pToolTip || !pControl) return FALSE;
  // The tool is an area of the dialog, not the control's window. Its rectangle is taken now, in
  // client coordinates, so a control that moves later leaves its tip behind. A control whose id is
  // not found in this dialog gets none.
  CWnd* item = GetDlgItem(pControl->GetDlgCtrlID());
  if (!item) return FALSE;
  CRect rc;
  item->GetWindowRect(&rc);
  ScreenToClient(&rc);
  return m_pToolTip->AddTool(this, LoadStringById(nTextId), &rc, nToolId);
}
