/*
 * A static control that acts as a link: a click opens a help topic or hands a web address to the
 * desktop's opener. The address is kept apart from the window text; the two are matched when the
 * window is attached, and again from the window text when the cursor is set over the control.
 * Changes of address or font lead on to the size, and a new address also to the tooltip. Opening
 * goes through a replaceable function whose result follows the ShellExecute habit: above 32 is
 * success, anything else a code turned into a message. Hover and visited state only affect the
 * text colour.
 */
#include "KXHyperLink.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "DialogServices.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "WndDC.h"
#include "afxres.h"
#include "resource.h"

// The opener is started with this program's own environment, which it needs to find the desktop
// session.
extern char** environ;

IMPLEMENT_DYNAMIC(CKXHyperLink, CStatic)

BEGIN_MESSAGE_MAP(CKXHyperLink, CStatic)
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

namespace {

// The desktop's URL opener, given the address as its one argument: no shell reads it.
int OpenWithDesktop(const CString& strUrl) {
  // Must stay alive until the spawn call returns, because argv points into it.
  const std::string url = strUrl.ToUtf8();
  char opener[] = "xdg-open";
  char* argv[] = {opener, const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // Searches the PATH. Any failure to start is reported as 2, which HyperLinkErrorText words as a
  // file not found.
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return 2;
  // The opener hands the address on and ends; it is reaped without holding up the interface.
  std::thread([pid]() {
    // The thread outlives this function, so pid is captured by value.
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  // Any value above 32 means success to Open. It says only that the opener was started, not that a
  // page was shown.
  return 33;
}

// Never null, since SetUrlOpener puts the default back for a null argument; Open can call it
// without a test.
PFN_OPEN_URL g_pfnOpenUrl = &OpenWithDesktop;
PFN_DIALOG_HELP_TOPIC g_pfnDialogHelpTopic = nullptr;

bool HasPrefixNoCase(const CString& s, const char16_t* prefix) {
  const CString p(prefix);
  return s.GetLength() > p.GetLength() && s.Left(p.GetLength()).CompareNoCase(p) == 0;
}

}  // namespace

// Returns the opener in force before, so a caller can put it back later.
PFN_OPEN_URL SetUrlOpener(PFN_OPEN_URL pfn) {
  PFN_OPEN_URL old = g_pfnOpenUrl;
  g_pfnOpenUrl = pfn ? pfn : &OpenWithDesktop;
  return old;
}

// Null is allowed here and switches the query off; Open tests for it.
PFN_DIALOG_HELP_TOPIC SetDialogHelpTopicQuery(PFN_DIALOG_HELP_TOPIC pfn) {
  PFN_DIALOG_HELP_TOPIC old = g_pfnDialogHelpTopic;
  g_pfnDialogHelpTopic = pfn;
  return old;
}

CString WebAddressOf(const CString& strText) {
  CString t = strText;
  // Trimming comes before the scan, so blanks around the address are forgiven while one inside it
  // rejects the whole text.
  t.Trim();
  // One address, with nothing a desktop or a shell could read as more than that.
  for (int i = 0; i < t.GetLength(); ++i)
    if (t[i] <= u' ' || t[i] == 0x7F) return CString();
  if (HasPrefixNoCase(t, u"http://") || HasPrefixNoCase(t, u"https://")) return t;
  if (HasPrefixNoCase(t, u"www.")) return u"http://" + t;
  return CString();
}

// The codes are the failure values of ShellExecute, 32 and below. A value without a case, such as
// 7, is shown by its number.
CString HyperLinkErrorText(int nCode) {
  const char16_t* text = nullptr;
  switch (nCode) {
    case 0: text = u"The operating system is out\nof memory or resources."; break;
    case 2: text = u"The specified file was not found."; break;
    case 3: text = u"The specified path was not found."; break;
    case 5: text = u"The operating system denied\naccess to the specified file."; break;
    case 8: text = u"There was not enough memory to complete the operation."; break;
    case 11: text = u"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case 26: text = u"A sharing violation occurred. "; break;
    case 27: text = u"The filename association is\nincomplete or invalid."; break;
    case 28: text = u"The DDE transaction could not\nbe completed because the request timed out."; break;
    case 29: text = u"The DDE transaction failed."; break;
    case 30:
      text = u"The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
      break;
    case 31: text = u"There is no application associated\nwith the given filename extension."; break;
    case 32: text = u"The specified dynamic-link library was not found."; break;
    default: break;
  }
  CString s(u"Unable to open hyperlink:\n\n");
  if (text) {
    s += text;
  } else {
    CString unknown;
    unknown.Format(u"Unknown Error (%d) occurred.", nCode);
    s += unknown;
  }
  return s;
}

// With a window present, the window text becomes the address again through SetURL, which also
// refreshes the size and tooltip. Without one, only the topic is stored.
void CKXHyperLink::SetHelpTopic(UINT nTopicId) {
  m_nHelpTopic = nTopicId;
  if (m_hWnd) {
    CString text;
    GetWindowText(text);
    SetURL(text);
  }
}

// Does not change the window text. Before the window exists only the address and its kind are
// stored; PreSubclassWindow does the rest later.
void CKXHyperLink::SetURL(const CString& strUrl) {
  m_strText = strUrl;
  m_bWebLink = strUrl.Find(u"http://") >= 0 || strUrl.Find(u"www.") >= 0;
  if (m_hWnd && m_bFitToText) AdjustSizeToText();
  if (m_hWnd) UpdateToolTip();
}

void CKXHyperLink::UpdateToolTip() {
  // The tooltip is created on first need and the tool added once; later calls only replace text
  // and title. If creation fails, the next call tries again.
  if (!m_ToolTip.m_hWnd) {
    if (!m_ToolTip.Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOFADE | TTS_BALLOON)) return;
    // The whole link, whatever size its text gives it.
    m_ToolTip.AddTool(this, m_strText);
  }
  m_ToolTip.UpdateTipText(m_strText, this);
  LoadTranslatedString(m_strText.Find(u"www") >= 0 || m_strText.Find(u"http://") >= 0 ? IDS_LINK_WEB_SITE : IDS_LINK_ONLINE_HELP,
                       m_strTipTitle);
  m_ToolTip.SetTitle(TTI_INFO, m_strTipTitle);
}

CString CKXHyperLink::GetToolTipText() {
  CString text;
  if (m_ToolTip.m_hWnd) m_ToolTip.GetText(text, this);
  return text;
}

BOOL CKXHyperLink::PreTranslateMessage(MSG* pMsg) {
  // The tooltip learns of the mouse only through the messages relayed here; without this it would
  // not appear.
  if (m_ToolTip.m_hWnd) m_ToolTip.RelayEvent(pMsg);
  return CStatic::PreTranslateMessage(pMsg);
}

void CKXHyperLink::SetLinkColours(COLORREF crLink, COLORREF crVisited, COLORREF crHover) {
  m_crLink = crLink;
  m_crVisited = crVisited;
  // The value -1 asks for the system highlight colour, which is looked up now and not followed if
  // the system colours change later.
  m_crHover = crHover == static_cast<COLORREF>(-1) ? static_cast<COLORREF>(::GetSysColor(COLOR_HIGHLIGHT)) : crHover;
  if (m_hWnd) Invalidate();
}

void CKXHyperLink::MarkVisited(BOOL bVisited) {
  m_bVisited = bVisited;
  if (m_hWnd) Invalidate();
}

void CKXHyperLink::SetFitToText(BOOL bFit) {
  m_bFitToText = bFit;
  if (bFit) AdjustSizeToText();
}

// An address set beforehand wins over the window text and fills it if that is empty; otherwise the
// window text becomes the address. The font is applied before the size is adjusted, because the
// text is measured in the window's font.
void CKXHyperLink::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  // Without SS_NOTIFY a static control lets the mouse through to its parent, and the link would
  // get no clicks or moves.
  ModifyStyle(0, SS_NOTIFY);
  CString text;
  GetWindowText(text);
  if (m_strText.IsEmpty())
    m_strText = text;
  else if (text.IsEmpty())
    SetWindowText(m_strText);
  m_bWebLink = m_strText.Find(u"http://") >= 0 || m_strText.Find(u"www.") >= 0;
  ApplyFont();
  AdjustSizeToText();
  if (!m_hLinkCursor) SetHandCursor(nullptr);
  UpdateToolTip();
}

void CKXHyperLink::ApplyFont() {
  if (!m_hWnd) return;
  LOGFONT lf{};
  const HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
  if (!hFont || ::GetObject(hFont, sizeof lf, &lf) != static_cast<int>(sizeof lf))
    ::GetObject(::GetStockObject(SYSTEM_FONT), sizeof lf, &lf);  // what a control without a font draws with
  lf.lfUnderline = static_cast<BYTE>(m_bUnderline ? TRUE : FALSE);
  // The new font is set before the old one goes: the window never holds a deleted font.
  CFont font;
  if (!font.CreateFontIndirect(&lf)) return;
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(font)), TRUE);
  m_Font.DeleteObject();
  // Ownership passes to the member; otherwise the local's destructor would delete the font the
  // window is using.
  m_Font.Attach(font.Detach());
}

void CKXHyperLink::SetUnderlined(BOOL bUnderline) {
  m_bUnderline = bUnderline;
  ApplyFont();
  if (m_hWnd && m_bFitToText) AdjustSizeToText();
}

void CKXHyperLink::SetHandCursor(HCURSOR hCursor) {
  m_hLinkCursor = hCursor ? hCursor : ::LoadCursor(nullptr, IDC_HAND);
}

// Runs whenever the mouse moves over the control, hence the comparison before SetURL. An empty
// window text leaves the address alone.
BOOL CKXHyperLink::OnSetCursor(CWnd*, UINT, UINT) {
  CString text;
  GetWindowText(text);
  // The text is the address again, as when the link was made; unchanged, nothing is redone.
  if (!text.IsEmpty() && text != m_strText) SetURL(text);
  if (!m_hLinkCursor) return FALSE;
  ::SetCursor(m_hLinkCursor);
  return TRUE;
}

// Shrinks or grows the window to its text, not to the stored address. The edge named by the
// alignment stays put: for left 10, width 200 and a text 80 wide, right alignment gives 210 - 80 =
// 130 and centring 10 + 120 / 2 = 70. Vertically it is centred.
void CKXHyperLink::AdjustSizeToText() {
  if (!m_hWnd || !m_bFitToText) return;
  CString text;
  GetWindowText(text);
  CSize extent;
  {
    CClientDC dc(this);
    const HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ hOld = hFont ? dc.SelectObject(hFont) : nullptr;
    extent = dc.GetTextExtent(text);
    if (hOld) dc.SelectObject(hOld);
  }
  CRect rect;
  GetWindowRect(&rect);
  // GetWindowRect gives screen coordinates, while MoveWindow expects a child's position in its
  // parent's client area.
  if (CWnd* pParent = GetParent()) pParent->ScreenToClient(&rect);
  const DWORD align = GetStyle() & SS_TYPEMASK;
  int left = rect.left;
  if (align == SS_RIGHT)
    left = rect.right - extent.cx;
  else if (align == SS_CENTER)
    left = rect.left + (rect.Width() - extent.cx) / 2;
  const int top = rect.top + (rect.Height() - extent.cy) / 2;
  MoveWindow(left, top, extent.cx, extent.cy);
}

// A topic of the link's own comes first, even for a web link. The dialog's topic is asked for only
// when there is none and the text is no web link; the address is tried last.
BOOL CKXHyperLink::Open() {
  UINT topic = m_nHelpTopic;
  if (!m_bWebLink && topic == 0 && g_pfnDialogHelpTopic) topic = g_pfnDialogHelpTopic(GetParent());
  if (topic != 0) {
    ShowHelpTopic(topic);
    return TRUE;
  }
  const CString url = WebAddressOf(m_strText);
  // A text that is no web address skips the opener and takes the error path with code 2.
  const int result = url.IsEmpty() ? 2 : g_pfnOpenUrl(url);
  if (result > 32) {
    MarkVisited(TRUE);
    return TRUE;
  }
  ::MessageBeep(MB_ICONWARNING);
  MessageBoxText(HyperLinkErrorText(result), MB_OK | MB_ICONWARNING, 0);
  return FALSE;
}

void CKXHyperLink::OnLButtonUp(UINT, CPoint) { Open(); }

// Capture is what lets a point outside the client area arrive here and end the hover. It is
// released only if this window still holds it, so another window's capture is not broken.
void CKXHyperLink::OnMouseMove(UINT, CPoint point) {
  CRect client;
  GetClientRect(&client);
  const BOOL bOver = client.PtInRect(point);
  // Acts only on entering or leaving, so moves within the link cause no repaint.
  if (bOver == m_bOver) return;
  // While over it the link holds the mouse, so it learns when the mouse leaves.
  m_bOver = bOver;
  if (bOver)
    SetCapture();
  else if (GetCapture() == this)
    ReleaseCapture();
  Invalidate();
}

// Hover takes precedence over visited, and visited over the plain link colour. The empty brush and
// transparent mode let the parent's background show through; as a stock object the brush needs no
// deletion.
HBRUSH CKXHyperLink::CtlColor(CDC* pDC, UINT) {
  pDC->SetTextColor(m_bOver ? m_crHover : m_bVisited ? m_crVisited : m_crLink);
  pDC->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}
