/*
 * Fills, reads and sizes two small dialogs. In the value box, the data exchange shows prompt and
 * unit and attaches the edit, OnInitDialog then puts m_dValue into it, and OnValueEdited carries
 * accepted input back to m_dValue. The caller therefore sets unit and range before opening the
 * box. The text window instead fits itself to each new text.
 */
#include "ValueDialogs.h"

#include <cfloat>

#include "AngleFormat.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CGetValueDialog, CDialog)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CGetValueDialog::OnValueEdited)
END_MESSAGE_MAP()

CGetValueDialog::CGetValueDialog(CWnd* pParent) : CDialog(IDD_GET_VALUE, pParent), m_Edit(EDIT_NOTIFY_PAUSE, 1) {}

CGetValueDialog::~CGetValueDialog() = default;

void CGetValueDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_GET_VALUE_PROMPT, m_strPrompt);
  DDX_Text(pDX, IDC_GET_VALUE_UNIT, m_strUnit);
  DDX_Control(pDX, IDC_GET_VALUE_EDIT, m_Edit);
}

BOOL CGetValueDialog::OnInitDialog() {
  // Comes first: its data exchange attaches m_Edit to the control that the lines below write to.
  CDialog::OnInitDialog();
  // An angle reads as the dialogs' other angle fields do.
  if (IsDegreeUnit(m_strUnit))
    m_Edit.SetWindowText(FormatAngleEntry(m_dValue));
  else
    m_Edit.SetDouble(TRUE, m_dValue);
  return TRUE;
}

LRESULT CGetValueDialog::OnValueEdited(WPARAM, LPARAM lParam) {
  if (lParam != IDC_GET_VALUE_EDIT) return 0;
  // Two zero bounds mean no limit, so a range holding only 0 cannot be asked for.
  const bool bAny = m_dMin == 0 && m_dMax == 0;
  double v = m_dValue;
  if (m_Edit.GetDoubleInRange(&v, bAny ? -DBL_MAX : m_dMin, bAny ? DBL_MAX : m_dMax))
    m_dValue = IsDegreeUnit(m_strUnit) ? RoundAngleEntry(v) : v;
  return 0;
}

CContextualInfoDlg::CContextualInfoDlg(CWnd* pParent) : CDialog(IDD_CONTEXTUAL_INFO, pParent) {}

CContextualInfoDlg::~CContextualInfoDlg() = default;

void CContextualInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CONTEXTUAL_TEXT, m_Text);
}

void CContextualInfoDlg::ShowText(const CString& strText) {
  if (!m_Text.m_hWnd) return;
  CString current;
  m_Text.GetWindowText(current);
  if (current == strText) return;
  m_Text.SetWindowText(strText);
  CSize size;
  if (CDC* pDC = m_Text.GetDC(); pDC && pDC->m_hDC) {
    // A fresh DC does not carry the control's font, so measuring without selecting it would give
    // another font's width.
    const HFONT hFont = reinterpret_cast<HFONT>(m_Text.SendMessage(WM_GETFONT));
    HGDIOBJ hOld = hFont ? pDC->SelectObject(hFont) : nullptr;
    size = pDC->GetTextExtent(strText);
    if (hOld) pDC->SelectObject(hOld);
    m_Text.ReleaseDC(pDC);
  } else {
    if (pDC) m_Text.ReleaseDC(pDC);
    CRect r;
    m_Text.GetWindowRect(&r);
    size = r.Size();
  }
  // The window's inside takes the text: its thin border comes around it, so no letter is cut.
  SetWindowPos(nullptr, 0, -20, size.cx, size.cy, 0);
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  const int dx = window.Width() - client.Width(), dy = window.Height() - client.Height();
  // With a 1-pixel border, an 80x13 text first gets a 78x11 inside; dx = dy = 2 then makes the
  // window 82x15.
  if (dx > 0 || dy > 0) SetWindowPos(nullptr, 0, -20, size.cx + dx, size.cy + dy, SWP_NOZORDER);
  m_Text.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER);
}
