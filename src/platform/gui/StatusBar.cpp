/*
 * Keeps a row of indicator panes at the bottom of a parent window and draws their text and
 * borders. SetIndicators fills the pane list, Relayout turns it into one rectangle per pane, and
 * OnPaint reads both lists by the same index. A change of width or style goes through Relayout
 * again, while a new text only repaints its pane. During an update pass each pane is handed to a
 * CStatusCmdUI, which writes its answer back through the bar's style and text setters.
 */
#include "StatusBar.h"

#include "DocView.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WndDC.h"

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {
constexpr int kBarHeight = 22;
constexpr int kPaneGap = 2;

// The status font of the system metrics, selected for the life of the object: panes are sized and
// drawn with it.
class CStatusFontSelection {
 public:
  explicit CStatusFontSelection(CDC& dc) : m_dc(dc) {
    NONCLIENTMETRICS ncm{};
    ncm.cbSize = sizeof ncm;
    // The font is selected only when both the metrics and the font were obtained; otherwise m_pOld
    // stays null and the DC keeps the font it had.
    if (::SystemParametersInfo(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0) && m_font.CreateFontIndirect(&ncm.lfStatusFont))
      m_pOld = m_dc.SelectObject(&m_font);
  }
  ~CStatusFontSelection() {
    // Members are destroyed after this body, so the font is out of the DC before m_font goes.
    if (m_pOld) m_dc.SelectObject(m_pOld);
  }
  CStatusFontSelection(const CStatusFontSelection&) = delete;
  CStatusFontSelection& operator=(const CStatusFontSelection&) = delete;

 private:
  CDC& m_dc;
  CFont m_font;
  CFont* m_pOld = nullptr;
};

}  // namespace

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  if (!pParentWnd) return FALSE;
  CRect rc;
  pParentWnd->GetClientRect(&rc);
  // The CBRS bits stay with the bar in m_dwStyle and are masked out of the window style below.
  m_dwStyle = dwStyle & CBRS_ALL;
  if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), u"",
                (dwStyle & ~CBRS_ALL) | WS_CHILD, 0, rc.bottom - kBarHeight, rc.Width(), kBarHeight,
                pParentWnd->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID))))
    return FALSE;
  AttachToFrame(pParentWnd);
  return TRUE;
}

// A string id gives a pane the string's text and its width in the status font; ID_SEPARATOR gives
// an empty, borderless, stretching pane. With a null array each id is 0 and so a separator.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  m_panes.clear();
  CClientDC dc(this);
  // Declared after dc and so destroyed before it, which puts the old font back while the DC still
  // exists.
  CStatusFontSelection font(dc);
  for (int i = 0; i < nIDCount; ++i) {
    Pane p{lpIDArray ? lpIDArray[i] : 0, SBPS_NORMAL, 0, CString()};
    if (p.nID != ID_SEPARATOR) {
      std::u16string_view text;
      if (!QFindStringResource(p.nID, text)) return FALSE;
      p.strText = CString(text);
      p.cxText = dc.GetTextExtent(p.strText, p.strText.GetLength()).cx;
    } else {
      p.nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
    }
    m_panes.push_back(p);
  }
  if (!m_panes.empty() && m_panes[0].nID == ID_SEPARATOR) m_panes[0].nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
  Relayout();
  return TRUE;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].nID == nIDFind) return static_cast<int>(i);
  return -1;
}

// An index out of range gives 0, the same value as a separator's id.
UINT CStatusBar::GetItemID(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].nID : 0;
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = nIndex >= 0 && static_cast<size_t>(nIndex) < m_rects.size() ? m_rects[static_cast<size_t>(nIndex)] : CRect();
}

CString CStatusBar::GetPaneText(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].strText : CString();
}

// The pane keeps its width whatever the new text's length. An equal text returns TRUE without
// repainting, and with bUpdate FALSE the new text shows at the next paint.
BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  Pane& p = m_panes[static_cast<size_t>(nIndex)];
  CString t = lpszNewText ? CString(lpszNewText) : CString();
  if (p.strText == t) return TRUE;
  p.strText = t;
  if (bUpdate && static_cast<size_t>(nIndex) < m_rects.size()) InvalidateRect(&m_rects[static_cast<size_t>(nIndex)]);
  return TRUE;
}

// For an index out of range the three outputs are left as they were.
void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  const Pane& p = m_panes[static_cast<size_t>(nIndex)];
  nID = p.nID;
  nStyle = p.nStyle;
  cxWidth = p.cxText;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Pane& p = m_panes[static_cast<size_t>(nIndex)];
  p.nID = nID;
  p.nStyle = nStyle;
  p.cxText = cxWidth;
  Relayout();
}

UINT CStatusBar::GetPaneStyle(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_panes[static_cast<size_t>(nIndex)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int nIndex, UINT nStyle) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  // Update handlers set the style on every pass, and Relayout repaints the whole bar, so an
  // unchanged style stops here.
  if (m_panes[static_cast<size_t>(nIndex)].nStyle == nStyle) return;
  m_panes[static_cast<size_t>(nIndex)].nStyle = nStyle;
  Relayout();
}

void CStatusBar::Relayout() {
  CRect client;
  GetClientRect(&client);
  m_rects.assign(m_panes.size(), CRect());
  // Fixed panes from the right, the stretching pane takes what is left.
  int fixed = 0, stretch = -1;
  // Only the first stretching pane takes the spare room; a later one counts as fixed. In a client
  // 400 wide with a stretching pane and two texts of 30, fixed is 2 * (30 + 8 + 2) = 80 and the
  // stretching pane gets 400 - 4 - 80 - 2 = 314. The panes then end at 316, 356 and 396.
  for (size_t i = 0; i < m_panes.size(); ++i) {
    if ((m_panes[i].nStyle & SBPS_STRETCH) && stretch < 0)
      stretch = static_cast<int>(i);
    else
      fixed += m_panes[i].cxText + 8 + kPaneGap;
  }
  int x = 2;
  for (size_t i = 0; i < m_panes.size(); ++i) {
    // In a bar too narrow for its fixed panes the stretching pane shrinks to 0 and the others run
    // on past the right edge.
    int w = static_cast<int>(i) == stretch ? std::max(0, static_cast<int>(client.Width()) - 4 - fixed - kPaneGap) : m_panes[i].cxText + 8;
    m_rects[i] = CRect(x, 2, x + w, client.bottom - 2);
    x += w + kPaneGap;
  }
  Invalidate();
}

void CStatusBar::OnSize(UINT, int, int) { Relayout(); }

void CStatusBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  dc.SetBkMode(TRANSPARENT);
  CStatusFontSelection font(dc);
  for (size_t i = 0; i < m_panes.size() && i < m_rects.size(); ++i) {
    const Pane& p = m_panes[i];
    CRect r = m_rects[i];
    if (!(p.nStyle & SBPS_NOBORDERS)) {
      // The first colour is the top and left edge: highlight first looks raised, shadow first
      // looks sunken.
      if (p.nStyle & SBPS_POPOUT)
        dc.Draw3dRect(&r, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
      else
        dc.Draw3dRect(&r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    if (p.nStyle & SBPS_DISABLED) continue;  // a disabled pane shows no text
    CRect t = r;
    t.DeflateRect(4, 0);
    dc.SetTextColor(::GetSysColor(COLOR_BTNTEXT));
    dc.DrawText(p.strText, p.strText.GetLength(), &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// The height never falls below kBarHeight: a minimum of 30 gives 30, a minimum of 10 gives 22.
CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) { return CSize(32767, std::max(kBarHeight, m_nMinHeight)); }

LRESULT CStatusBar::OnSetMinHeight(WPARAM wParam, LPARAM) {
  m_nMinHeight = static_cast<int>(wParam);
  return 0;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  CStatusCmdUI state;
  state.m_pOther = this;
  state.m_nIndexMax = static_cast<UINT>(GetCount());
  // The count is taken once before the loop, so an update handler must not shorten the pane list.
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = m_panes[state.m_nIndex].nID;
    // Panes without an update handler keep their state: the text of an indicator stays.
    state.DoUpdate(pTarget, bDisableIfNoHndler && state.m_nID != ID_SEPARATOR);
  }
}

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_PAINT()
ON_WM_SIZE()
ON_MESSAGE(SB_SETMINHEIGHT, &CStatusBar::OnSetMinHeight)
END_MESSAGE_MAP()

void CStatusCmdUI::Enable(BOOL bOn) {
  m_bEnableChanged = TRUE;
  auto* bar = static_cast<CStatusBar*>(m_pOther);
  // Only the disabled bit is replaced, so the border and stretch bits of the pane survive.
  UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_DISABLED;
  if (!bOn) style |= SBPS_DISABLED;
  bar->SetPaneStyle(static_cast<int>(m_nIndex), style);
}

void CStatusCmdUI::SetCheck(int nCheck) {
  auto* bar = static_cast<CStatusBar*>(m_pOther);
  UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex)) & ~SBPS_POPOUT;
  // Any value but 0 pops the pane out, so an indeterminate 2 looks the same as a checked 1.
  if (nCheck) style |= SBPS_POPOUT;
  bar->SetPaneStyle(static_cast<int>(m_nIndex), style);
}

void CStatusCmdUI::SetText(LPCTSTR lpszText) {
  static_cast<CStatusBar*>(m_pOther)->SetPaneText(static_cast<int>(m_nIndex), lpszText);
}
