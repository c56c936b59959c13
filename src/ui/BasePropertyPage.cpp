/*
 * Gives property pages translated text, bold group boxes, coloured static controls and help. The
 * constructor settles the tab title, before any window exists; OnInitDialog then translates the
 * child controls and bolds the group boxes. Colours are only recorded when added and take effect
 * when OnCtlColor looks up the control being painted. Both help messages end in the same topic,
 * which starts out as the template id.
 */
#include "BasePropertyPage.h"

#include "DC.h"
#include "DialogServices.h"
#include "MsgMap.h"
#include "PrintDialog.h"  // WM_COMMANDHELP
#include "Resources.h"
#include "ShellState.h"
#include "TranslationServices.h"

IMPLEMENT_DYNAMIC(CBasePropertyPage, CPropertyPage)

namespace {
constexpr int kEnglish = 1;
constexpr DWORD kPageStructureSize = 48;

bool Translates() { return GetTranslationManager() != nullptr && g_nInterfaceLanguage != kEnglish; }
}  // namespace

CBasePropertyPage::CBasePropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CPropertyPage(nIDTemplate, nIDCaption), m_nHelpTopicId(nIDTemplate) {
  m_psp.dwSize = kPageStructureSize;
  // Either early return leaves the title as the base constructor set it from nIDCaption.
  if (!Translates()) return;
  // The tab's title is the dialog's own translated text (control id = the template id).
  const CString title = TranslateDialogText(nIDTemplate, nIDTemplate, CString());
  if (title.IsEmpty()) return;
  m_strTitle = title;
  m_psp.dwFlags |= PSP_USETITLE;
  // The structure keeps only a pointer, so the text has to live in the member: the local title is
  // gone when the constructor ends.
  m_psp.pszTitle = m_strTitle;
}

CBasePropertyPage::~CBasePropertyPage() = default;

void CBasePropertyPage::AddControlColor(int nID, COLORREF crColor) { m_controlColors.push_back({nID, crColor}); }

void CBasePropertyPage::AddHighlightedControl(int nID) { AddControlColor(nID, PALETTERGB(140, 32, 128)); }

void CBasePropertyPage::SetControlBold(int nID) {
  CWnd* control = GetDlgItem(nID);
  if (control) SetControlBoldFont(m_boldFont, control);
}

void CBasePropertyPage::MakeGroupBoxesBold() {
  const QRcDialog* t = GetDialogTemplate();
  if (!t) return;
  for (UINT i = 0; i < t->nItems; ++i) {
    const QRcDialogItem& item = t->pItems[i];
    const bool button = item.nClassAtom == QRC_CLASS_BUTTON ||
                        (item.pszClass && CString(item.pszClass).CompareNoCase(u"Button") == 0);
    // The low style bits hold the button kind, and BS_GROUPBOX is 7: 0x50000007 & 7 is 7, while an
    // auto radio button, 0x50000009, gives 1.
    if (button && (item.dwStyle & 7) == 7) SetControlBold(static_cast<int>(item.nID));
  }
}

void CBasePropertyPage::TranslatePage() {
  if (!Translates()) return;
  for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
    CString text;
    child->GetWindowText(text);
    const CString translated = TranslateDialogText(GetTemplateId(), static_cast<UINT>(child->GetDlgCtrlID()), text);
    // Controls whose text comes back unchanged are not set again.
    if (translated != text) child->SetWindowText(translated);
  }
  RedrawWindow();
}

void CBasePropertyPage::ShowPageHelp() { ShowHelpTopic(m_nHelpTopicId); }

BOOL CBasePropertyPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  TranslatePage();
  MakeGroupBoxesBold();
  // TRUE leaves the initial focus to the dialog manager.
  return TRUE;
}

HBRUSH CBasePropertyPage::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH brush = CPropertyPage::OnCtlColor(pDC, pWnd, nCtlColor);
  if (nCtlColor != CTLCOLOR_STATIC || !pWnd) return brush;
  const int id = pWnd->GetDlgCtrlID();
  for (const TControlColor& c : m_controlColors) {
    if (c.nID != id) continue;  // the last matching entry wins
    pDC->SetTextColor(c.crColor);
    pDC->SetBkMode(TRANSPARENT);
    // The hollow brush goes with the transparent text mode: neither paints a background behind the
    // text. Being a stock object, it needs no deleting.
    brush = static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
  }
  return brush;
}

BOOL CBasePropertyPage::OnHelpInfo(HELPINFO*) {
  ShowPageHelp();
  return TRUE;
}

LRESULT CBasePropertyPage::OnCommandHelp(WPARAM, LPARAM) {
  ShowPageHelp();
  // A nonzero result tells the framework that the help request was handled.
  return TRUE;
}

BEGIN_MESSAGE_MAP(CBasePropertyPage, CPropertyPage)
ON_WM_CTLCOLOR()
ON_WM_HELPINFO()
ON_MESSAGE(WM_COMMANDHELP, &CBasePropertyPage::OnCommandHelp)
END_MESSAGE_MAP()
