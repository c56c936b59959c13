/*
 * Edits a palette's control points, which live in the embedded palette window. The handlers change
 * them there, then repaint, refill the position field and enable the buttons that still apply.
 * SetStartPalette has to come before the dialog is shown, because OnInitDialog applies the caption
 * and displays the points already held. Adding and recolouring share one remembered colour, on
 * which the colour dialog opens. A flag tells a position written by code from a typed one, so a
 * refresh doesn't flow back into a point.
 */
#include "CustomPaletteDlg.h"

#include "ColorDialog.h"
#include "MsgMap.h"
#include "resource.h"

namespace {
// With 25 points a 26th can still be added; at 26 both the Add button and AskNewPointColour
// refuse.
constexpr int kMaxAddable = 25;  // adding stops once a palette has more points than this
}

CCustomPaletteDlg::CCustomPaletteDlg(CWnd* pParent) : CKXDialog(IDD_CUSTOM_PALETTE, 0, pParent) {
  m_strCaption.LoadString(IDS_CUSTOM_PALETTE_NEW);
}

// Copies the points, so the caller's palette stays as it is while the user edits. A null palette
// leaves the points alone and sets the caption only.
void CCustomPaletteDlg::SetStartPalette(const CKXPalette* pPalette, int nMode) {
  if (pPalette) {
    CKXPalette& points = m_wndPalette.m_Palette;
    points.m_arrCtrlPoints.RemoveAll();
    // The count field of a palette read from outside may claim more than it holds.
    const int n = std::min(pPalette->m_nCtrlPoints, static_cast<int>(pPalette->m_arrCtrlPoints.GetSize()));
    for (int i = 0; i < n; ++i) points.m_arrCtrlPoints.Add(pPalette->m_arrCtrlPoints[i]);
    // A count field of 8 over 5 stored points ends as 5 in both places.
    points.m_nCtrlPoints = n;
    // -1 stands for no selection, which HasCurrent rejects.
    m_wndPalette.m_nSelectedPoint = n > 0 ? 0 : -1;
    m_nPosition = n > 0 ? points.m_arrCtrlPoints[0].nPosition : 0;
    m_bStartPalette = TRUE;
  }
  if (nMode == 1)
    m_strCaption.LoadString(IDS_CUSTOM_PALETTE_NEW_FROM);
  else if (nMode == 2)
    m_strCaption.LoadString(IDS_CUSTOM_PALETTE_MODIFY);
  else
    m_strCaption.LoadString(IDS_CUSTOM_PALETTE_NEW);
}

BOOL CCustomPaletteDlg::OnInitDialog() {
  m_bShowing = TRUE;  // the first exchange fills the field before the window exists
  CKXDialog::OnInitDialog();
  m_bShowing = FALSE;
  SetWindowText(m_strCaption);
  CWnd* pStrip = GetDlgItem(IDC_CUSTOM_PALETTE_STRIP);
  CWnd* pMarkers = GetDlgItem(IDC_CUSTOM_PALETTE_MARKERS);
  if (!pStrip || !pMarkers) return FALSE;
  CRect strip, markers;
  // The palette window takes its two areas from the template's controls, converted from screen to
  // dialog coordinates.
  pStrip->GetWindowRect(&strip);
  ScreenToClient(&strip);
  pMarkers->GetWindowRect(&markers);
  ScreenToClient(&markers);
  if (!m_wndPalette.Create(IDC_CUSTOM_PALETTE_MARKERS, strip, markers, this)) return FALSE;
  UpdateControls();
  RefreshPosition();
  m_crLast = RGB(0, 0, 0);
  m_dwColourFlags = CC_RGBINIT | CC_FULLOPEN;
  return TRUE;
}

void CCustomPaletteDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_CUSTOM_PALETTE_POSITION, m_nPosition);
}

void CCustomPaletteDlg::UpdateControls() {
  const BOOL bAny = Count() > 0;
  if (CWnd* w = GetDlgItem(IDC_CUSTOM_PALETTE_REMOVE)) w->EnableWindow(bAny);
  if (CWnd* w = GetDlgItem(IDC_CUSTOM_PALETTE_COLOUR)) w->EnableWindow(bAny);
  if (CWnd* w = GetDlgItem(IDC_CUSTOM_PALETTE_POSITION)) w->EnableWindow(bAny);
  if (CWnd* w = GetDlgItem(IDC_CUSTOM_PALETTE_ADD)) w->EnableWindow(Count() <= kMaxAddable);
}

void CCustomPaletteDlg::Repaint() {
  if (m_wndPalette.m_hWnd) m_wndPalette.Invalidate();
}

// Writing the field raises its change notification; m_bShowing makes OnPositionChange ignore it.
void CCustomPaletteDlg::RefreshPosition() {
  m_nPosition = HasCurrent() ? m_wndPalette.m_Palette.m_arrCtrlPoints[m_wndPalette.m_nSelectedPoint].nPosition : 0;
  m_bShowing = TRUE;
  UpdateData(FALSE);
  m_bShowing = FALSE;
}

void CCustomPaletteDlg::ShowSelectedPosition(int) {
  RefreshPosition();
  UpdateControls();
}

// When the palette is full or the user cancels, neither rColour nor the remembered colour changes.
BOOL CCustomPaletteDlg::AskNewPointColour(COLORREF& rColour) {
  if (Count() > kMaxAddable) return FALSE;
  CColorDialog dlg(m_crLast, m_dwColourFlags, this);
  if (dlg.DoModal() != IDOK) return FALSE;
  m_crLast = dlg.GetColor();
  rColour = m_crLast;
  return TRUE;
}

void CCustomPaletteDlg::AddPointAt(int x, int) {
  COLORREF colour = 0;
  if (!AskNewPointColour(colour)) return;
  m_wndPalette.AddControlPoint(x, colour);
  Repaint();
  RefreshPosition();
  UpdateControls();
}

// A button click has no place on the strip, so the point goes in at x 0.
void CCustomPaletteDlg::OnAddPoint() { AddPointAt(0, 0); }

void CCustomPaletteDlg::OnRemovePoint() {
  if (!HasCurrent()) return;
  m_wndPalette.DeleteSelectedPoint();
  RefreshPosition();
  Repaint();
  UpdateControls();
}

void CCustomPaletteDlg::OnEditColour() {
  if (!HasCurrent()) return;
  TPaletteCtrlPoint& point = m_wndPalette.m_Palette.m_arrCtrlPoints[m_wndPalette.m_nSelectedPoint];
  // Cancelling puts this back, so the next new point is still offered the colour last chosen, not
  // the one merely looked at.
  const COLORREF before = m_crLast;
  m_crLast = RGB(point.nRed, point.nGreen, point.nBlue);
  CColorDialog dlg(m_crLast, m_dwColourFlags, this);
  if (dlg.DoModal() == IDOK) {
    m_crLast = dlg.GetColor();
    point.nRed = GetRValue(m_crLast);
    point.nGreen = GetGValue(m_crLast);
    point.nBlue = GetBValue(m_crLast);
  } else {
    m_crLast = before;
  }
  Repaint();
}

void CCustomPaletteDlg::OnPositionChange() {
  if (m_bShowing || !m_wndPalette.m_hWnd) return;
  if (!UpdateData(TRUE)) return;  // refused: the message is shown, the value kept
  if (!HasCurrent()) return;
  m_wndPalette.SetSelectedPointPosition(m_nPosition);
  Repaint();
}

BOOL CCustomPaletteDlg::PreTranslateMessage(MSG* pMsg) {
  // While the position field has the focus these two keys edit its text; elsewhere they are sent
  // to the dialog, which removes the selected point.
  if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_BACK || pMsg->wParam == VK_DELETE) && !m_bIndexFocus) {
    SendMessage(WM_KEYDOWN, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return CKXDialog::PreTranslateMessage(pMsg);
}

void CCustomPaletteDlg::OnKeyDown(UINT, UINT, UINT) {
  if (Count() > 0) OnRemovePoint();
}

// A click on the dialog's bare area takes the focus from the position field, so Delete acts on the
// point again.
void CCustomPaletteDlg::OnLButtonUp(UINT, CPoint) { SetFocus(); }

BEGIN_MESSAGE_MAP(CCustomPaletteDlg, CKXDialog)
ON_BN_CLICKED(IDC_CUSTOM_PALETTE_ADD, &CCustomPaletteDlg::OnAddPoint)
ON_BN_CLICKED(IDC_CUSTOM_PALETTE_REMOVE, &CCustomPaletteDlg::OnRemovePoint)
ON_BN_CLICKED(IDC_CUSTOM_PALETTE_COLOUR, &CCustomPaletteDlg::OnEditColour)
ON_EN_CHANGE(IDC_CUSTOM_PALETTE_POSITION, &CCustomPaletteDlg::OnPositionChange)
ON_EN_SETFOCUS(IDC_CUSTOM_PALETTE_POSITION, &CCustomPaletteDlg::OnPositionFocus)
ON_EN_KILLFOCUS(IDC_CUSTOM_PALETTE_POSITION, &CCustomPaletteDlg::OnPositionLeave)
ON_WM_KEYDOWN()
ON_WM_LBUTTONUP()
ON_WM_HELPINFO()
END_MESSAGE_MAP()
