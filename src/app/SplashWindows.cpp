/*
 * Draws the start-up splash, which doubles as the about box, and runs the welcome dialog that asks
 * what to open. The splash's mode decides which buttons show, which keys count and whether OK
 * closes it; its page number decides what OnPaint draws, so turning the page is a new number and a
 * repaint. In the welcome dialog the choice number 0 to 3 links everything: it indexes the table
 * of control ids, the pictures and the radio buttons, and comes back in m_nMode. Clicks on
 * pictures and double clicks on radio buttons are passed to the dialog, which changes the
 * selection.
 */
#include "SplashWindows.h"

#include <algorithm>

#include "AppGui.h"
#include "Application.h"
#include "DC.h"
#include "File.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ShellOpen.h"
#include "SpyLog.h"
#include "FileSystem.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Creates the font in the caller's object and returns its address, so a call can stand inside
// SelectObject. The CFont must live as long as it is selected. A negative lfHeight asks for a
// character height, without the internal leading.
CFont* MakeFont(CFont& font, int nHeight, int nWeight, BOOL bItalic) {
  LOGFONT lf{};
  lf.lfHeight = -nHeight;
  lf.lfWeight = nWeight;
  lf.lfItalic = static_cast<BYTE>(bItalic);
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = FF_SWISS;
  const CString face = LoadStringById(IDS_FONT_FACE_SANS);
  const int n = std::min(face.GetLength(), LF_FACESIZE - 1);
  std::copy(face.GetString(), face.GetString() + n, lf.lfFaceName);
  font.CreateFontIndirect(&lf);
  return &font;
}

CString VersionLine() { return u"Version: " + CApplication::GetVersionNumberText(TRUE, FALSE); }

CString VersionString() {
  CApplication* app = GetApplication();
  return app ? app->GetVersionString() : CString(u"Quorlands");
}

// Draws a bitmap unscaled at (x, y), or centred in the rectangle when one is given. Transparent:
// its background (its corner's colour) lets what is below show through.
void DrawBitmap(CDC& dc, CBitmap& bmp, int x, int y, const CRect* pCentreIn = nullptr, bool bTransparent = false) {
  if (!bmp.GetSafeHandle()) return;
  BITMAP bm{};
  bmp.GetBitmap(&bm);
  if (pCentreIn) {
    x = pCentreIn->left + (pCentreIn->Width() - bm.bmWidth) / 2;
    y = pCentreIn->top + (pCentreIn->Height() - bm.bmHeight) / 2;
  }
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap* old = mem.SelectObject(&bmp);
  if (bTransparent)
    dc.TransparentBlt(x, y, bm.bmWidth, bm.bmHeight, &mem, 0, 0, bm.bmWidth, bm.bmHeight, mem.GetPixel(0, 0));
  else
    dc.BitBlt(x, y, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
  // A bitmap can be selected into one device context at a time, so it is released for the next
  // paint before mem goes.
  mem.SelectObject(old);
}

// The thanks that scroll through the title after three minutes on the credits page.
constexpr const WCHAR* kThanks = u"                                       Thank you for your time with Quorlands.";
constexpr int kTicksBeforeMarquee = 1800;  // 180 s at one tick every 100 ms

}  // namespace

// ---- splash and about ----

CSplashAbout::CSplashAbout(Mode mode, CWnd* pParent, int nMacroMode)
    : CKXDialog(IDD_SPLASH_ABOUT, nMacroMode, pParent), m_mode(mode) {
  m_bOperatorDialog = FALSE;
}

CSplashAbout::~CSplashAbout() {
  if (m_hWnd) DestroyWindow();
}

BOOL CSplashAbout::CreateSplash() {
  if (!Create(IDD_SPLASH_ABOUT, m_pParentWnd)) return FALSE;
  ModifyStyleEx(0, WS_EX_TOPMOST);
  CenterWindow(m_pParentWnd);
  return TRUE;
}

BOOL CSplashAbout::OnInitDialog() {
  CKXDialog::OnInitDialog();
  if (GetDlgItem(IDC_SPLASH_LINK) && m_Link.SubclassDlgItem(IDC_SPLASH_LINK, this)) m_Link.SetURL(kMakerSite);
  m_bmpBackground.LoadBitmap(IDB_SPLASH_BACKGROUND);
  m_bmpProduct.LoadBitmap(IDB_PRODUCT);
  m_bmpLogo.LoadBitmap(IDB_SPLASH_LOGO);
  if (m_mode == kAbout) {
    // The video's place: no animation control plays "splash.vid" here, so it stays out.
    CApplication* app = GetApplication();
    const CString video = (app ? app->GetProgramFolder() : CString()) + u"splash.vid";
    m_bVideoLoaded = FALSE;
    SpyLogPrintf(u"ERROR: unable to load the video %s for the splash dialog.\n", video.GetString());
  }
  if (m_mode == kSplash) {
    for (int id : {IDOK, IDC_SPLASH_PAGE})
      if (CWnd* p = GetDlgItem(id)) p->ShowWindow(SW_HIDE);
  }
  SetWindowText(VersionString());
  return TRUE;
}

void CSplashAbout::OnPaint() {
  CPaintDC dc(this);
  CRect frame;
  if (CWnd* p = GetDlgItem(IDC_SPLASH_FRAME)) {
    p->GetWindowRect(&frame);
    ScreenToClient(&frame);
  } else {
    GetClientRect(&frame);
  }
  if (m_bmpBackground.GetSafeHandle()) {
    BITMAP bm{};
    m_bmpBackground.GetBitmap(&bm);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&m_bmpBackground);
    dc.SetStretchBltMode(COLORONCOLOR);
    dc.StretchBlt(frame.left, frame.top, frame.Width(), frame.Height(), &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    mem.SelectObject(old);
  }
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(255, 255, 255));
  CWnd* pLink = GetDlgItem(IDC_SPLASH_LINK);
  // Declared after dc, so destroyed before it: each branch has to select the old font back at its
  // end, or a font would be deleted while still selected.
  CFont big, normal, bold, small;
  if (m_nPage == 1) {
    if (pLink) pLink->ShowWindow(SW_HIDE);
    BITMAP bm{};
    if (m_bmpProduct.GetSafeHandle()) m_bmpProduct.GetBitmap(&bm);
    // Pictures up to 100 pixels high are centred 52 pixels below the frame's top, taller ones
    // start 2 pixels below it: height 80 gives 50 - 40 + 2 = 12, height 140 gives 70 - 70 + 2 = 2.
    const int top = frame.top + std::max(bm.bmHeight / 2, 50) - bm.bmHeight / 2 + 2;
    DrawBitmap(dc, m_bmpProduct, frame.left + (frame.Width() - bm.bmWidth) / 2, top);
    const int centre = frame.left + frame.Width() / 2;
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    CFont* old = dc.SelectObject(MakeFont(big, 36, FW_HEAVY, TRUE));
    dc.TextOut(centre, frame.top + 110, VersionString());
    // In the about box this line is left to the credits page.
    if (m_mode == kSplash) {
      dc.SelectObject(MakeFont(normal, 14, FW_NORMAL, FALSE));
      dc.TextOut(centre, frame.top + 165, VersionLine());
    }
    dc.SelectObject(old);
  } else {
    const int right = frame.right - 15;
    dc.SetTextAlign(TA_RIGHT | TA_TOP);
    CFont* old = dc.SelectObject(MakeFont(bold, 24, FW_BOLD, FALSE));
    dc.TextOut(right, frame.top + 10, VersionString());
    dc.SelectObject(MakeFont(normal, 14, FW_NORMAL, FALSE));
    const WCHAR* lines[] = {u"Surface metrology: studies, operators and reports",
                            u"Profiles, surfaces and series of measurements",
                            u"Instrument drivers and automation",
                            u"Made by the Quorlands team"};
    const int ys[] = {35, 50, 65, 80};
    for (int i = 0; i < 4; ++i) dc.TextOut(right, frame.top + ys[i], lines[i]);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    DrawBitmap(dc, m_bmpLogo, frame.left + 6, frame.top + 120);
    dc.SelectObject(MakeFont(small, 13, FW_NORMAL, FALSE));
    dc.TextOut(frame.left + 41, frame.top + 120, LoadStringById(IDS_POWERED_BY));
    dc.SelectObject(&normal);
    dc.SetTextColor(RGB(0, 0, 255));
    dc.TextOut(frame.left + 41, frame.top + 135, VersionLine());
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SelectObject(&small);
    dc.TextOut(frame.left + 41, frame.top + 152, u"All rights reserved. Use is subject to the licence terms.");
    dc.SelectObject(old);
    if (pLink) pLink->ShowWindow(SW_SHOW);
  }
}

// Returning TRUE ends the handling of a key here, so the dialog's usual treatment of Enter, Esc
// and Tab is not reached; closing by key therefore rests on OnKeyUp.
BOOL CSplashAbout::PreTranslateMessage(MSG* pMsg) {
  // Every key goes to the window itself, never to its controls: its key-up handler sees them all.
  if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) && m_hWnd &&
      (pMsg->hwnd == m_hWnd || IsChild(FromHandle(pMsg->hwnd)))) {
    SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
    return TRUE;
  }
  return CKXDialog::PreTranslateMessage(pMsg);
}

void CSplashAbout::OnKeyUp(UINT nChar, UINT, UINT) {
  if (m_mode != kAbout) return;
  if (nChar == VK_F5) OpenTraceLog();
  // A desktop user closes the about box with Esc or Enter.
  if (nChar == VK_ESCAPE || nChar == VK_RETURN) OnOK();
}

// A result of 32 or less means failure, as with ShellExecute.
void CSplashAbout::OpenTraceLog() {
  // Only the log's own path goes to the viewer, as one argument.
  if (ShellOpenLocalFile(GetSpyLogPath(), SW_SHOWNORMAL) <= 32)
    SpyLogPrintf(u"ERROR: unable to open log file within notepad, \"%s\"\n",
                 QFormatSystemMessage(GetLastError()).GetString());
}

// EndDialog ends a modal loop, so it is called for the about box alone; in the splash OK and
// Cancel stop at KillTimer and the window stays up.
void CSplashAbout::OnOK() {
  KillTimer(kTimerMarquee);
  if (m_mode == kAbout) EndDialog(IDOK);
}

void CSplashAbout::OnCancel() { OnOK(); }

// The two branches mirror each other. Going to page 2 saves the title and starts the timer; going
// back stops the timer and restores the title, which the marquee may have replaced. The title is
// thus saved while the marquee is at rest. The button's text names the page a click would lead to.
void CSplashAbout::OnPageButton() {
  if (m_mode != kAbout) return;
  if (m_nPage == 1) {
    m_nPage = 2;
    SetDlgItemText(IDC_SPLASH_PAGE, LoadStringById(IDS_PRODUCT_INFORMATION));
    SetTimer(kTimerMarquee, 100, nullptr);
    m_nTicks = 0;
    m_bMarquee = FALSE;
    GetWindowText(m_strSavedTitle);
  } else {
    m_nPage = 1;
    SetDlgItemText(IDC_SPLASH_PAGE, LoadStringById(IDS_COPYRIGHT_INFORMATION));
    KillTimer(kTimerMarquee);
    SetWindowText(m_strSavedTitle);
  }
  UpdateData(TRUE);
  Invalidate();
}

// Counts ticks at rest, then scrolls. The 1800th call finds m_nTicks at 1799 and switches the
// marquee on; from then on an even tick drops the first character, one each 200 ms, and the
// leading blanks of kThanks make the words seem to come in from the right. Once the text is used
// up the saved title returns and the count starts from 0, so the thanks come round again after
// another 1800 ticks.
void CSplashAbout::StepMarquee() {
  if (m_bMarquee) {
    if (m_nTicks % 2 == 0 && !m_strMarquee.IsEmpty()) m_strMarquee = m_strMarquee.Mid(1);
    SetWindowText(m_strMarquee);
    if (m_strMarquee.IsEmpty()) {
      SetWindowText(m_strSavedTitle);
      m_nTicks = 0;
      m_bMarquee = FALSE;
      return;
    }
  }
  if (m_nTicks++ == kTicksBeforeMarquee - 1) {
    m_bMarquee = TRUE;
    m_strMarquee = kThanks;
  }
}

void CSplashAbout::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kTimerMarquee) StepMarquee();
}

BEGIN_MESSAGE_MAP(CSplashAbout, CKXDialog)
ON_WM_PAINT()
ON_WM_KEYUP()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_SPLASH_PAGE, &CSplashAbout::OnPageButton)
ON_MESSAGE(WM_IDLEUPDATECMDUI, &CSplashAbout::OnKickIdle)
END_MESSAGE_MAP()

// ---- welcome ----

namespace {

struct WelcomeChoice {
  UINT nRadio, nPlace, nPicture, nBitmap;
};
// A row's position is the choice number used by m_nMode, m_pictures and m_radios, so the rows must
// keep this order.
constexpr WelcomeChoice kChoices[4] = {
    {IDC_WELCOME_TUTORIAL, IDC_WELCOME_TUTORIAL_PLACE, IDC_WELCOME_TUTORIAL_PICTURE, IDB_WELCOME_TUTORIAL},
    {IDC_WELCOME_EXAMPLE, IDC_WELCOME_EXAMPLE_PLACE, IDC_WELCOME_EXAMPLE_PICTURE, IDB_WELCOME_EXAMPLE},
    {IDC_WELCOME_NOTHING, IDC_WELCOME_NOTHING_PLACE, IDC_WELCOME_NOTHING_PICTURE, IDB_WELCOME_NOTHING},
    {IDC_WELCOME_ANY, IDC_WELCOME_ANY_PLACE, IDC_WELCOME_ANY_PICTURE, IDB_WELCOME_ANY},
};
// The fallback choice: IsChoiceAvailable accepts 2 without looking for a folder.
constexpr int kNothing = 2;

}  // namespace

BEGIN_MESSAGE_MAP(CWelcomePicture, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CWelcomePicture::CreateOver(CWnd* pPlaceholder, UINT nId, UINT nBitmap, int nChoice, CWelcomeToQuorlandsDlg* pDlg) {
  CWnd* pParent = pPlaceholder ? pPlaceholder->GetParent() : nullptr;
  if (!pParent) return FALSE;
  m_nChoice = nChoice;
  m_pDlg = pDlg;
  m_bitmap.LoadBitmap(nBitmap);
  CRect rect;
  pPlaceholder->GetWindowRect(&rect);
  pParent->ScreenToClient(&rect);
  // CS_DBLCLKS makes Windows send WM_LBUTTONDBLCLK; without it the second click would arrive as
  // another button-down and confirm nothing. A system colour given as a class brush needs the + 1.
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
  return CreateEx(0, cls, u"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.Width(), rect.Height(), pParent->m_hWnd,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nId)));
}

void CWelcomePicture::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  DrawBitmap(dc, m_bitmap, 0, 0, &client, true);
}

void CWelcomePicture::OnLButtonDown(UINT, CPoint) {
  if (m_pDlg) m_pDlg->Choose(m_nChoice);
}

void CWelcomePicture::OnLButtonDblClk(UINT, CPoint) {
  if (m_pDlg) m_pDlg->ChooseAndConfirm(m_nChoice);
}

BEGIN_MESSAGE_MAP(CWelcomeRadio, CButton)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CWelcomeRadio::OnLButtonDblClk(UINT, CPoint) {
  if (m_pDlg) m_pDlg->ChooseAndConfirm(m_nChoice);
}

CWelcomeToQuorlandsDlg::CWelcomeToQuorlandsDlg(int nMode, BOOL bShow, CWnd* pParent)
    : CBaseDialog(IDD_WELCOME, pParent), m_nMode(nMode), m_bShow(bShow) {}

CWelcomeToQuorlandsDlg::~CWelcomeToQuorlandsDlg() = default;

// Choices 0 and 1 need their folder on disk and an application object to name it; 2 and 3 can be
// taken at once, and other numbers are refused. Trailing separators are cut before the lookup:
// "Tutorials//" is looked up as "Tutorials".
BOOL CWelcomeToQuorlandsDlg::IsChoiceAvailable(int nChoice) {
  CApplication* app = GetApplication();
  if (nChoice == 0 || nChoice == 1) {
    if (!app) return FALSE;
    CString folder = nChoice == 0 ? app->GetTutorialsFolder() : app->GetExampleDocumentsFolder();
    CFileStatus status;
    while (!folder.IsEmpty() && (folder.Right(1) == u"\\" || folder.Right(1) == u"/")) folder = folder.Left(folder.GetLength() - 1);
    return CFile::GetStatus(folder, status) && (status.m_attribute & CFile::directory) ? TRUE : FALSE;
  }
  return nChoice == 2 || nChoice == 3;
}

BOOL CWelcomeToQuorlandsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  for (int i = 0; i < 4; ++i) {
    const WelcomeChoice& c = kChoices[i];
    m_pictures[i].CreateOver(GetDlgItem(static_cast<int>(c.nPlace)), c.nPicture, c.nBitmap, i, this);
    if (m_radios[i].SubclassDlgItem(c.nRadio, this)) {
      m_radios[i].m_nChoice = i;
      m_radios[i].m_pDlg = this;
    }
    // Disabled windows get no mouse input, so neither a click nor a double click can pick a choice
    // whose folder is missing.
    if (!IsChoiceAvailable(i)) {
      m_radios[i].EnableWindow(FALSE);
      m_pictures[i].EnableWindow(FALSE);
    }
  }
  CApplication* app = GetApplication();
  SetWindowText(FormatStringById(IDS_WELCOME_CAPTION, (app ? app->GetVersionText(FALSE) : CString(u"Quorlands")).GetString()));
  // Clamped before it is tested: 7 becomes 3, -1 becomes 0, and a choice that is in range but
  // unavailable falls back to 2.
  int mode = std::clamp(m_nMode, 0, 3);
  if (!IsChoiceAvailable(mode)) mode = kNothing;
  for (int i = 0; i < 4; ++i) CheckDlgButton(kChoices[i].nRadio, i == mode ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_WELCOME_SHOW, m_bShow ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

void CWelcomeToQuorlandsDlg::Choose(int nChoice) {
  if (nChoice < 0 || nChoice > 3 || !IsChoiceAvailable(nChoice)) return;
  // CheckDlgButton alters just the one button, so the other three are cleared by hand.
  for (int i = 0; i < 4; ++i) CheckDlgButton(kChoices[i].nRadio, i == nChoice ? BST_CHECKED : BST_UNCHECKED);
  if (CWnd* pRadio = GetDlgItem(static_cast<int>(kChoices[nChoice].nRadio))) GotoDlgCtrl(pRadio);
}

void CWelcomeToQuorlandsDlg::ChooseAndConfirm(int nChoice) {
  // Tested here as well as in Choose, which returns nothing: without it a refused choice would
  // still press OK and confirm the previous one.
  if (nChoice < 0 || nChoice > 3 || !IsChoiceAvailable(nChoice)) return;
  Choose(nChoice);
  OnOK();
}

// The results are read while the controls still exist; the base call ends the dialog. With no
// button checked m_nMode becomes 2, and after Cancel both members keep the values given to the
// constructor.
void CWelcomeToQuorlandsDlg::OnOK() {
  m_nMode = kNothing;
  for (int i = 0; i < 4; ++i)
    if (IsDlgButtonChecked(kChoices[i].nRadio) == BST_CHECKED) m_nMode = i;
  m_bShow = IsDlgButtonChecked(IDC_WELCOME_SHOW) == BST_CHECKED;
  CBaseDialog::OnOK();
}
