/*
 * Gives dialogs a common behaviour: a font suited to the interface language, translated texts,
 * bold group boxes, coloured labels, help topics and a progress window of their own. The font has
 * to be settled before the window exists, so DoModal and Create alter the template, while
 * OnInitDialog does the rest on the live controls. OnDestroy undoes the modal flag and the
 * progress window. The application is reached through a table of callbacks that may be null, so
 * each is tested before its call. The free functions at the end show, collect and move groups of
 * controls by id.
 */
#include "BaseDialog.h"

#include "DC.h"
#include "DialogServices.h"
#include "HelpTopics.h"
#include "KXHyperLink.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProxyBarGraph.h"
#include "Resources.h"
#include "ShellState.h"
#include "WinApp.h"
#include "resource.h"

#ifndef WM_COMMANDHELP
#define WM_COMMANDHELP 0x0365
#endif

IMPLEMENT_DYNAMIC(CBaseDialog, CDialog)

namespace {

constexpr int kEnglish = 1;
constexpr UINT kCtlColorStatic = 6;

// A link of a dialog without an address of its own opens the dialog's topic.
UINT DialogHelpTopicOf(CWnd* pWnd) {
  auto* pDlg = dynamic_cast<CBaseDialog*>(pWnd);
  return pDlg ? pDlg->GetHelpTopicToShow() : 0;
}

// The constructor of this global object registers the topic query during static initialisation,
// before any dialog can open.
struct InstallLinkQuery {
  InstallLinkQuery() { SetDialogHelpTopicQuery(&DialogHelpTopicOf); }
} g_installLinkQuery;

// A language number outside 0 to 7 counts as English.
int InterfaceLanguage() { return g_nInterfaceLanguage >= 0 && g_nInterfaceLanguage <= 7 ? g_nInterfaceLanguage : kEnglish; }

BOOL HasMainFrame() {
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  return s.pfnHasMainFrame && s.pfnHasMainFrame();
}

// The class may be given as an atom or by name, and the button kind is in the low style bits:
// 0x50000007 & 7 is 7, a group box, while an automatic check box gives 3.
bool IsGroupBox(const QRcDialogItem& it) {
  const bool bButton = it.nClassAtom == QRC_CLASS_BUTTON ||
                       (it.nClassAtom == 0 && it.pszClass && CString(it.pszClass).CompareNoCase(u"Button") == 0);
  return bButton && (it.dwStyle & 7) == 7;  // BS_GROUPBOX
}

}  // namespace

CDialogFrameworkServices& DialogFrameworkServices() {
  static CDialogFrameworkServices s;
  return s;
}

COLORREF GetHintTextColor() {
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  // Without an installed OS-code callback the lighter colour is used.
  return s.pfnOsCode && s.pfnOsCode() == 6 ? PALETTERGB(140, 32, 128) : RGB(194, 152, 204);
}

BEGIN_MESSAGE_MAP(CBaseDialog, CDialog)
ON_WM_DESTROY()
ON_WM_CTLCOLOR()
ON_WM_HELPINFO()
ON_MESSAGE(WM_COMMANDHELP, &CBaseDialog::OnCommandHelp)
END_MESSAGE_MAP()

CBaseDialog::CBaseDialog(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_nTemplateId(nIDTemplate), m_nHelpTopicId(nIDTemplate) {}

CBaseDialog::~CBaseDialog() {
  // Covers the cases where OnDestroy did not release the window, such as a main frame that was
  // already gone. ReleaseProgressWindow clears the pointer, so it is not released twice.
  if (m_pPrivateProgress) ReleaseProgressWindow();
  if (m_hIcon) ::DestroyIcon(m_hIcon);
}

// The font is replaced only when the dialog wants it, the callback is installed and the callback
// agrees for this language.
BOOL CBaseDialog::ReplacesTemplateFont() const {
  if (!m_bApplyLanguageFont) return FALSE;
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  return s.pfnLanguageReplacesDialogFont && s.pfnLanguageReplacesDialogFont(InterfaceLanguage());
}

namespace {

// The template with the language's face (string 3025) at 8 points, or 10 with big fonts.
BOOL LoadLanguageTemplate(CDialogTemplate& t, UINT nTemplateId) {
  if (!t.Load(nTemplateId)) return FALSE;
  CString face;
  LoadTranslatedString(IDS_FONT_FACE_SANS, face);
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  const WORD size = s.pfnUseBigFonts && s.pfnUseBigFonts() ? 10 : 8;
  return t.SetFont(face, size);
}

}  // namespace

INT_PTR CBaseDialog::DoModal() {
  // Set before the window is made, because OnInitDialog and OnDestroy decide by it whether to
  // touch the modal flag.
  m_bModal = TRUE;
  INT_PTR nResult;
  if (ReplacesTemplateFont()) {
    CDialogTemplate t;
    if (!LoadLanguageTemplate(t, m_nTemplateId)) return -1;
    InitModalIndirect(t.GetTemplate());
    nResult = CDialog::DoModal();
    // The altered template dies with this block, so the dialog must not keep its pointer.
    InitModalIndirect(nullptr);
  } else {
    nResult = CDialog::DoModal();
  }
  // What the dialog covered is painted again at once.
  CWinApp* app = AfxGetApp();
  if (CWnd* pMain = app ? app->m_pMainWnd : nullptr; pMain && pMain->m_hWnd)
    pMain->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW);
  return nResult;
}

// nIDTemplate chooses the template, but translation and bold group boxes go by m_nTemplateId,
// which stays as it was.
BOOL CBaseDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
  m_bModal = FALSE;
  if (!ReplacesTemplateFont()) return CDialog::Create(nIDTemplate, pParentWnd);
  // A modeless dialog keeps no pointer to the template once made.
  CDialogTemplate t;
  if (!LoadLanguageTemplate(t, nIDTemplate)) return FALSE;
  const BOOL bOk = CreateIndirect(t.GetTemplate(), pParentWnd);
  InitModalIndirect(nullptr);
  return bOk;
}

BOOL CBaseDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  if (m_bModal && HasMainFrame() && s.pfnSetModalDialogFlag) s.pfnSetModalDialogFlag(1);
  if (InterfaceLanguage() != kEnglish) TranslateDialog();
  if (m_bOperatorDialog) {
    if (!m_hIcon)
      m_hIcon = static_cast<HICON>(::LoadImage(nullptr, MAKEINTRESOURCE(IDI_OPERATOR_DIALOG), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    // The window uses the icon without copying it, so m_hIcon is kept until the destructor.
    if (m_hIcon) SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  }
  // Comes after the translation, so that values written by data exchange stand over translated
  // texts.
  UpdateData(FALSE);
  if (m_bOwnProgressWindow && HasMainFrame() && s.pfnNewProgressWindow) {
    // The current progress window is remembered before it is replaced. If creation fails, the new
    // object does not become current but is still held for release.
    m_pSavedProgress = GetCurrentBarGraph();
    BOOL bCreated = FALSE;
    m_pPrivateProgress = s.pfnNewProgressWindow(this, &bCreated);
    if (m_pPrivateProgress && bCreated) SetCurrentBarGraph(m_pPrivateProgress);
  }
  SetGroupBoxesBold();
  return TRUE;
}

void CBaseDialog::SetGroupBoxesBold() {
  // Items in the resource's order, whichever form the template has.
  const QRcDialog* t = QFindDialogResource(m_nTemplateId);
  if (!t) return;
  for (UINT i = 0; i < t->nItems; ++i) {
    const QRcDialogItem& it = t->pItems[i];
    if (!IsGroupBox(it)) continue;
    // Classic templates have 16-bit ids, so the upper half is dropped: 0xFFFFFFFF is looked up as
    // 65535. Extended templates keep all 32 bits.
    const UINT id = t->bEx ? it.nID : static_cast<UINT>(static_cast<WORD>(it.nID));
    if (CWnd* pControl = GetDlgItem(static_cast<int>(id))) SetControlBoldFont(m_BoldFont, pControl);
  }
}

void CBaseDialog::TranslateDialog() {
  if (InterfaceLanguage() == kEnglish) return;
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  if (!s.pfnTranslatesDialog || !s.pfnTranslatesDialog(m_nTemplateId)) return;
  CString caption;
  GetWindowText(caption);
  // The caption has no control id, so the dialog's own id takes that place in the lookup.
  const CString translated = TranslateDialogText(m_nTemplateId, m_nTemplateId, caption);
  if (translated != caption) SetWindowText(translated);
  for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetWindow(GW_HWNDNEXT)) {
    CString text;
    pChild->GetWindowText(text);
    const CString answer = TranslateDialogText(m_nTemplateId, static_cast<UINT>(pChild->GetDlgCtrlID()), text);
    if (answer == text) continue;
    pChild->SetWindowText(answer);
    // A link is sized to its text, so a new text needs a new size.
    if (auto* pLink = dynamic_cast<CKXHyperLink*>(pChild)) pLink->AdjustSizeToText();
  }
  Invalidate(TRUE);
}

// Colours may be added before the window exists; they are then only recorded and take effect when
// the control is first painted.
void CBaseDialog::AddControlColor(UINT nID, COLORREF crColor) {
  m_ControlColors.emplace_back(static_cast<int>(nID), crColor);
  if (m_hWnd)
    if (CWnd* pControl = GetDlgItem(static_cast<int>(nID))) pControl->Invalidate();
}

void CBaseDialog::AddHintTextColor(UINT nID) { AddControlColor(nID, GetHintTextColor()); }

// Needs the live window, so call it from OnInitDialog on; FALSE means there is no such control.
BOOL CBaseDialog::SetControlBold(UINT nID) {
  CWnd* pControl = GetDlgItem(static_cast<int>(nID));
  if (!pControl) return FALSE;
  SetControlBoldFont(m_BoldFont, pControl);
  return TRUE;
}

HBRUSH CBaseDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH hbr = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  // Read-only and disabled edit controls ask for their colours as statics too, so added colours
  // also reach them.
  if (nCtlColor != kCtlColorStatic || !pWnd) return hbr;
  // Every entry of the id applies in turn: the colour added last wins.
  const int id = pWnd->GetDlgCtrlID();
  for (const CControlColor& c : m_ControlColors)
    if (c.m_nID == id) pDC->SetTextColor(c.m_crColor);
  return hbr;
}

UINT CBaseDialog::GetHelpTopicToShow() const {
  // An operator dialog whose own id is not a known topic falls back to the general operators
  // topic.
  if (m_bOperatorDialog && !IsHelpTopicId(m_nHelpTopicId)) return HELP_TOPIC_OPERATORS;
  return m_nHelpTopicId;
}

BOOL CBaseDialog::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(GetHelpTopicToShow());
  return TRUE;
}

LRESULT CBaseDialog::OnCommandHelp(WPARAM, LPARAM) {
  ShowHelpTopic(GetHelpTopicToShow());
  return TRUE;
}

void CBaseDialog::ReleaseProgressWindow() {
  // The earlier progress window is restored before the private one is deleted, so the current
  // pointer is not left on a deleted object.
  if (HasMainFrame() || GetCurrentBarGraph() == m_pPrivateProgress) SetCurrentBarGraph(m_pSavedProgress);
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  if (m_pPrivateProgress && s.pfnDeleteProgressWindow) s.pfnDeleteProgressWindow(m_pPrivateProgress);
  m_pPrivateProgress = nullptr;
  m_pSavedProgress = nullptr;
}

void CBaseDialog::OnDestroy() {
  CDialog::OnDestroy();
  if (m_bOwnProgressWindow && HasMainFrame()) ReleaseProgressWindow();
  const CDialogFrameworkServices& s = DialogFrameworkServices();
  // The same conditions as in OnInitDialog, so that the flag set there is cleared again.
  if (m_bModal && HasMainFrame() && s.pfnSetModalDialogFlag) s.pfnSetModalDialogFlag(0);
}

// ---------------------------------------------------------------------------------------------
// Control groups

void ShowControls(CWnd* pDialog, const CUIntArray& ids, int nCmdShow) {
  for (INT_PTR i = 0; i < ids.GetSize(); ++i)
    if (CWnd* c = pDialog->GetDlgItem(static_cast<int>(ids[i]))) c->ShowWindow(nCmdShow);
}

namespace {

CRect ChildRect(CWnd* pDialog, CWnd* pChild) {
  CRect r;
  pChild->GetWindowRect(&r);
  pDialog->ScreenToClient(&r);
  return r;
}

}  // namespace

// Appends the group box and the controls lying within it, judged by position and not by parentage.
// The ids already in the list are kept.
void CollectControlsInGroup(CUIntArray& ids, CWnd* pDialog, UINT nGroupId) {
  CWnd* pGroup = pDialog->GetDlgItem(static_cast<int>(nGroupId));
  if (!pGroup) return;
  ids.Add(nGroupId);
  const CRect g = ChildRect(pDialog, pGroup);
  for (CWnd* c = pDialog->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT)) {
    const int id = c->GetDlgCtrlID();
    // Controls with the shared static id cannot be found again by id, so they are left out.
    if (c == pGroup || id == -1 || id == 0xFFFF) continue;
    const CRect r = ChildRect(pDialog, c);
    // Each side may overhang by up to 9 pixels: with a group from 50 to 150, a control from 41 to
    // 159 belongs to it, but one starting at 40 does not.
    if (g.top - 10 < r.top && r.bottom < g.bottom + 10 && g.left - 10 < r.left && r.right < g.right + 10)
      ids.Add(static_cast<UINT>(id));
  }
}

// Ids without a control are skipped; an id listed twice is moved twice.
void OffsetControls(CWnd* pDialog, const CUIntArray& ids, int dx, int dy) {
  for (INT_PTR i = 0; i < ids.GetSize(); ++i) {
    CWnd* c = pDialog->GetDlgItem(static_cast<int>(ids[i]));
    if (!c) continue;
    CRect r = ChildRect(pDialog, c);
    r.OffsetRect(dx, dy);
    c->MoveWindow(&r, TRUE);
  }
}

void MoveControlGroup(UINT nFromId, CWnd* pDialog, const CUIntArray& ids, UINT nToId) {
  CWnd* pFrom = pDialog->GetDlgItem(static_cast<int>(nFromId));
  CWnd* pTo = pDialog->GetDlgItem(static_cast<int>(nToId));
  if (!pFrom || !pTo) return;
  // Both positions are taken before anything moves, since the list may contain nFromId itself.
  // From (10, 20) to (110, 50) shifts every listed control by 100 and 30.
  const CRect a = ChildRect(pDialog, pFrom), b = ChildRect(pDialog, pTo);
  OffsetControls(pDialog, ids, b.left - a.left, b.top - a.top);
}

// On FALSE the caller's rectangle is unchanged; a null dialog is accepted and gives FALSE.
BOOL DialogControlRect(const CWnd* pDlg, UINT nId, CRect& rc) {
  CWnd* pControl = pDlg ? pDlg->GetDlgItem(static_cast<int>(nId)) : nullptr;
  if (!pControl) return FALSE;
  pControl->GetWindowRect(&rc);
  pDlg->ScreenToClient(&rc);
  return TRUE;
}
