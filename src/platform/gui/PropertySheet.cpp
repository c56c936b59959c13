/*
 * Builds a tabbed sheet with OK and Cancel around pages that the caller owns, and runs it modal or
 * modeless. Create makes the tab control and a window for each page added so far, so pages must be
 * added before it and must outlive the sheet's window. Tab clicks, Ctrl+Tab and the initial
 * selection go through SetActivePage, where the page being left can refuse. OK, Cancel, Escape and
 * closing lead to End, which hides a modal sheet for DoModal to destroy but destroys a modeless
 * one at once.
 */
#include "PropertySheet.h"
#include "HeadlessPlatform.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "AppGui.h"
#include "MsgMap.h"
#include "Resources.h"
#include "WinApp.h"
#include "WndImpl.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

void (*CPropertySheet::s_pfnModalShown)(CPropertySheet*) = nullptr;

namespace {
constexpr UINT kTabId = 0x3020;
constexpr int kMargin = 7, kButtonWidth = 75, kButtonHeight = 23;
}  // namespace

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_nIDTemplate(nIDTemplate), m_nIDCaption(nIDCaption) {
  m_psp.dwSize = sizeof(PROPSHEETPAGE);
  m_psp.dwFlags = PSP_DEFAULT;
}

// The first source that yields a title wins: the explicit title, the caption string, then the
// dialog template's caption. A caption id without a string falls through to the template.
CString CPropertyPage::GetTabTitle() const {
  if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle) return CString(m_psp.pszTitle);
  if (m_nIDCaption) {
    std::u16string_view text;
    if (QFindStringResource(m_nIDCaption, text)) return CString(text);
  }
  const QRcDialog* t = (m_psp.dwFlags & PSP_DLGINDIRECT) && m_psp.pResource ? m_psp.pResource : QFindDialogResource(m_nIDTemplate);
  return t && t->pszCaption ? CString(t->pszCaption) : CString();
}

BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg) {
  // Escape in a page is handed to the sheet, which turns it into its own Cancel command.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE && m_pSheet && m_pSheet->m_hWnd)
    return m_pSheet->PreTranslateMessage(pMsg);
  return CDialog::PreTranslateMessage(pMsg);
}

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption ? pszCaption : u""), m_pParentWnd(pParentWnd), m_nSelectPage(iSelectPage) {}

CPropertySheet::~CPropertySheet() {
  if (m_hWnd) DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* pPage) {
  if (!pPage) return;
  pPage->m_pSheet = this;
  m_pages.push_back(pPage);
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
  return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle) {
  if (pParentWnd) m_pParentWnd = pParentWnd;
  // Created without WS_VISIBLE so that the layout below is not seen; the sheet is shown at the end
  // if the caller's style asks for it.
  if (!CreateEx(WS_EX_DLGMODALFRAME, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)),
                m_strCaption, dwStyle & ~WS_VISIBLE, 0, 0, 100, 100, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, nullptr))
    return FALSE;
  // A sheet shown again starts with no page active: its pages are new windows.
  m_nActive = -1;
  // Stacked tabs: every page's tab shows, in as many rows as the sheet's width needs.
  if (!m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_MULTILINE, CRect(0, 0, 100, 100), this, kTabId))
    return FALSE;
  // The pages, each as large as its template: the sheet fits the largest.
  CSize largest(0, 0);
  for (size_t i = 0; i < m_pages.size(); ++i) {
    CPropertyPage* page = m_pages[i];
    const BOOL made = (page->m_psp.dwFlags & PSP_DLGINDIRECT) && page->m_psp.pResource
                          ? page->CreateIndirect(page->m_psp.pResource, this)
                          : page->Create(page->GetTemplateId(), this);
    // The half-built window is left standing on failure; DoModal destroys it, and a direct caller
    // has to do the same.
    if (!made) return FALSE;
    page->ShowWindow(SW_HIDE);
    CRect r;
    page->GetWindowRect(&r);
    largest.cx = std::max(largest.cx, r.Width());
    largest.cy = std::max(largest.cy, r.Height());
    m_tab.InsertItem(static_cast<int>(i), page->GetTabTitle());
  }
  CRect display(0, 0, largest.cx, largest.cy);
  // TRUE turns the page area into the tab control's outer rectangle, and FALSE below turns it
  // back. The tabs are inserted first because their rows take up height.
  m_tab.AdjustRect(TRUE, &display);
  // Moves the corner to the margin: a left edge of -4 is shifted by 11 to 7.
  display.OffsetRect(kMargin - display.left, kMargin - display.top);
  m_tab.MoveWindow(&display);
  CRect inside = display;
  m_tab.AdjustRect(FALSE, &inside);
  for (CPropertyPage* page : m_pages) page->MoveWindow(inside.left, inside.top, largest.cx, largest.cy);
  const int buttonsTop = display.bottom + kMargin;
  const int width = display.right + kMargin;
  // Buttons are laid out from the right edge. With a width of 400, OK spans 236 to 311 and Cancel
  // 318 to 393, leaving 7 between and after them.
  m_ok.Create(u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
              CRect(width - 2 * (kButtonWidth + kMargin), buttonsTop, width - kButtonWidth - 2 * kMargin, buttonsTop + kButtonHeight),
              this, IDOK);
  m_cancel.Create(u"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                  CRect(width - kButtonWidth - kMargin, buttonsTop, width - kMargin, buttonsTop + kButtonHeight), this, IDCANCEL);
  // The inside as laid out, whatever frame the window has.
  CRect outer, client;
  GetWindowRect(&outer);
  GetClientRect(&client);
  SetWindowPos(nullptr, 0, 0, outer.Width() - client.Width() + width,
               outer.Height() - client.Height() + buttonsTop + kButtonHeight + kMargin,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (m_pParentWnd) CenterWindow(m_pParentWnd);
  // Clamps the start page: 9 with three pages gives 2. Without pages the index is 0, and
  // SetActivePage returns FALSE.
  SetActivePage(static_cast<int>(std::min<UINT>(m_nSelectPage, static_cast<UINT>(std::max(0, GetPageCount() - 1)))));
  OnInitDialog();
  if (dwStyle & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(int nPage) {
  CPropertyPage* next = GetPage(nPage);
  if (!next || !next->m_hWnd) return FALSE;
  if (CPropertyPage* current = GetActivePage(); current && current != next) {
    if (!current->OnKillActive()) {
      // After a click the tab control already shows the new tab, so a refusal has to set the
      // selection back.
      m_tab.SetCurSel(m_nActive);
      return FALSE;
    }
    current->ShowWindow(SW_HIDE);
  }
  // Set before OnSetActive so that the page finds itself active there. The page is shown only
  // after that call, with its contents prepared.
  m_nActive = nPage;
  m_tab.SetCurSel(nPage);
  next->OnSetActive();
  next->ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && hdr->idFrom == kTabId && hdr->code == TCN_SELCHANGE) {
    SetActivePage(m_tab.GetCurSel());
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case IDOK: {
      // A page's OnOK may send IDOK to the sheet again; the flag stops that from running the loop
      // a second time.
      if (m_bPressingOK) return TRUE;
      CPropertyPage* active = GetActivePage();
      // Only the active page is asked here, since the others were asked when they were left. A
      // refusal keeps the sheet open.
      if (active && !active->OnKillActive()) return TRUE;
      m_bPressingOK = true;
      // Pages that were never shown get OnOK too, because Create made windows for them all.
      for (CPropertyPage* page : m_pages)
        if (page->m_hWnd) page->OnOK();
      m_bPressingOK = false;
      End(IDOK);
      return TRUE;
    }
    case IDCANCEL:
      for (CPropertyPage* page : m_pages)
        if (page->m_hWnd) page->OnCancel();
      End(IDCANCEL);
      return TRUE;
    default:
      return CWnd::OnCommand(wParam, lParam);
  }
}

void CPropertySheet::OnClose() { End(IDCANCEL); }

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg) {
  if (!m_hWnd || pMsg->message != WM_KEYDOWN) return FALSE;
  CWnd* pTarget = FromHandle(pMsg->hwnd);
  if (!pTarget || (pTarget != this && !IsChild(pTarget))) return FALSE;
  // Ctrl+Tab and Ctrl+Page Down go to the next page, with Shift or Page Up to the previous one, round.
  const WPARAM key = pMsg->wParam;
  if (GetKeyState(VK_CONTROL) < 0 && (key == VK_TAB || key == VK_NEXT || key == VK_PRIOR)) {
    const int n = GetPageCount();
    if (n > 1) {
      const bool back = key == VK_PRIOR || (key == VK_TAB && GetKeyState(VK_SHIFT) < 0);
      // Adding n - 1 steps back without going negative: with 4 pages, back from 0 gives 3, and
      // forward from 3 gives 0.
      SetActivePage((std::max(m_nActive, 0) + (back ? n - 1 : 1)) % n);
    }
    return TRUE;
  }
  if (key == VK_ESCAPE) {
    // A disabled Cancel button swallows Escape, while a sheet without the button still gets the
    // command.
    if (CWnd* cancel = GetDlgItem(IDCANCEL); !cancel || cancel->IsWindowEnabled())
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->m_hWnd : nullptr));
    return TRUE;
  }
  if (key != VK_F1) return FALSE;
  HELPINFO info{sizeof(HELPINFO), 1 /*HELPINFO_WINDOW*/, pTarget != this ? pTarget->GetDlgCtrlID() : 0,
                pTarget->m_hWnd, 0, {0, 0}};
  GetCursorPos(&info.MousePos);
  SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  return TRUE;
}

void CPropertySheet::End(int nResult) {
  m_nResult = nResult;
  // A modal sheet is destroyed once its loop has returned: the end may come from a page's own handler.
  if (m_bInModal) {
    // Clearing the flag is what ends the modal loop, which watches it through the pointer DoModal
    // passes.
    m_bInModal = false;
    if (m_hWnd) ShowWindow(SW_HIDE);
  } else if (m_hWnd) {
    DestroyWindow();
  }
}

void CPropertySheet::EndDialog(int nEndID) { End(nEndID); }

BOOL CPropertySheet::PressButton(int nButton) {
  if (!m_hWnd || (nButton != PSBTN_OK && nButton != PSBTN_CANCEL)) return FALSE;
  // Goes through OnCommand like a real click, so a page can still refuse OK. TRUE means only that
  // the command was sent.
  SendMessage(WM_COMMAND, MAKEWPARAM(nButton == PSBTN_OK ? IDOK : IDCANCEL, BN_CLICKED));
  return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
  CWnd* owner = m_pParentWnd;
  if (!owner) {
    CWinApp* app = AfxGetApp();
    owner = app ? app->m_pMainWnd : nullptr;
  }
  CWnd* top = owner && IsWindow(owner->m_hWnd) ? owner->GetTopLevelParent() : nullptr;
  m_pParentWnd = top;
  if (!Create(top)) {
    if (m_hWnd) DestroyWindow();
    return -1;
  }
  // Stays -1 if the loop ends without a call to End.
  m_nResult = -1;
  m_bInModal = true;
  if (s_pfnModalShown) {
    QPointer<QObject> guard(QImpl() ? QImpl()->outer.data() : nullptr);
    CPropertySheet* self = this;
    // Fires once the loop is running. The guard covers a window destroyed before then, and the
    // flag a sheet that has already ended.
    QTimer::singleShot(0, guard, [self, guard]() {
      if (guard && self->m_bInModal && s_pfnModalShown) s_pfnModalShown(self);
    });
  }
  // The owner is disabled once the sheet stands: the loop gives the sheet its input back.
  QRunModalLoopOver(m_hWnd, top, &m_bInModal);
  // The flag is still set only when the loop returned without End; an unattended run then counts
  // as cancelled.
  if (m_bInModal && QIsUnattended()) m_nResult = IDCANCEL;
  m_bInModal = false;
  if (m_hWnd) DestroyWindow();
  if (top && IsWindow(top->m_hWnd)) top->SetActiveWindow();
  return m_nResult;
}

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()
