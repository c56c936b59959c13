/*
 * Moves stored display and loading choices into the controls of property pages and back. The print
 * and filter pages trade values with a preferences object through LoadFromPrefs and StoreToPrefs
 * and touch no profile here, while the normalisation, non-measured points and absolute axes pages
 * read the profile in OnSetActive and write it in OnKillActive. DoDataExchange ties controls to
 * members throughout, so a page must set its members before UpdateData(FALSE) shows them and call
 * UpdateData(TRUE) before it stores them. The 3-D parameters page only shows the member it was
 * given.
 */
#include "DisplayPrefsTabs.h"

#include "MsgMap.h"
#include "NormPrefsTabs.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "resource.h"

namespace {

constexpr WCHAR kPrefs[] = u"Prefs";
constexpr WCHAR kNMPSettings[] = u"Settings\\NonMeasuredPoints";

// A stored choice outside the radios shows as the first one.
int RadioIndex(int nValue, int nCount) { return nValue >= 0 && nValue < nCount ? nValue : 0; }

// A control that the page's template lacks is passed over.
void Show(CWnd* pPage, UINT nID, BOOL bShow) {
  if (CWnd* c = pPage->GetDlgItem(static_cast<int>(nID))) c->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void Enable(CWnd* pPage, UINT nID, BOOL bEnable) {
  if (CWnd* c = pPage->GetDlgItem(static_cast<int>(nID))) c->EnableWindow(bEnable);
}

// The check comes first, so a page without the control keeps its link object unattached and gets
// no help topic.
void BindLink(CKXHyperLink& link, CWnd* pPage, UINT nID, UINT nTopic) {
  if (!pPage->GetDlgItem(static_cast<int>(nID))) return;
  link.SubclassDlgItem(nID, pPage);
  link.SetHelpTopic(nTopic);
}

}  // namespace

// Gives the stored number as it is, or 0 when nothing is stored. The page narrows it to 0..2 with
// RadioIndex; any other caller has to expect a value outside that range.
int ReadAbsoluteAxesOperation() { return static_cast<int>(ShellGetProfileInt(kPrefs, u"nAbsoluteAxesOperation", 0)); }

void WriteAbsoluteAxesOperation(int nOperation) { ShellWriteProfileInt(kPrefs, u"nAbsoluteAxesOperation", nOperation); }

// ---- 3-D preferences -----------------------------------------------------------------------------

CPrintPrefsTab::CPrintPrefsTab() : CBasePropertyPage(IDD_PRINT_PREFS, 0) {}

void CPrintPrefsTab::LoadFromPrefs(const CPrintPrefs& prefs) {
  m_nPrintingMode = prefs.m_bHiResBitmap ? 1 : 0;
  // Only a stored 1 counts as set; any other number shows as an unticked box, and StoreToPrefs
  // then writes it back as 0.
  m_bLowerResolution = prefs.m_bLowerResolutionWhenRotating == 1;
}

// Uses the members as the last data exchange left them; it does not read the controls itself.
void CPrintPrefsTab::StoreToPrefs(CPrintPrefs& prefs) const {
  prefs.m_bHiResBitmap = m_nPrintingMode == 1;
  prefs.m_bLowerResolutionWhenRotating = m_bLowerResolution ? 1 : 0;
}

BOOL CPrintPrefsTab::OnSetActive() {
  const BOOL b = CBasePropertyPage::OnSetActive();
  Show(this, IDC_PRT_RENDER_GROUP, TRUE);
  Show(this, IDC_PRT_LOWER_RES, TRUE);
  return b;
}

void CPrintPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  // The identifier names the first button of the group, and the member is the position within it:
  // the screen button is 0, the next one 1. The order of the buttons in the template therefore
  // fixes the meaning of the stored number.
  DDX_Radio(pDX, IDC_PRT_SCREEN, m_nPrintingMode);
  DDX_Check(pDX, IDC_PRT_LOWER_RES, m_bLowerResolution);
}

// ---- image normalisation -------------------------------------------------------------------------

CPrefsNormalization::CPrefsNormalization() : CBasePropertyPage(IDD_NORMALIZATION_PREFS, 0) {}

BOOL CPrefsNormalization::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  BindLink(m_link, this, IDC_NRM_LINK, 100512);
  for (UINT id : {IDC_NRM_NOTE_NONE, IDC_NRM_NOTE_POINTS, IDC_NRM_NOTE_REAL}) AddHighlightedControl(static_cast<int>(id));
  return TRUE;
}

BOOL CPrefsNormalization::OnSetActive() {
  // The value is read again each time the page is shown, so a change made elsewhere appears. A
  // stored 3 or -1 shows as 0, and leaving the page then stores that 0.
  m_nNormalisation = RadioIndex(static_cast<int>(ShellGetProfileInt(kPrefs, u"nNormalisation", 0)), 3);
  UpdateData(FALSE);
  return CBasePropertyPage::OnSetActive();
}

BOOL CPrefsNormalization::OnKillActive() {
  // Without this exchange first, the value read when the page was shown would be written back and
  // the user's choice lost. The write also comes before the base class answers, so it stands
  // whatever that answer is.
  UpdateData(TRUE);
  ShellWriteProfileInt(kPrefs, u"nNormalisation", m_nNormalisation);
  return CBasePropertyPage::OnKillActive();
}

void CPrefsNormalization::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_NRM_NONE, m_nNormalisation);
}

// ---- 3-D parameters ------------------------------------------------------------------------------

C3DParametersPrefsDlg::C3DParametersPrefsDlg() : CBasePropertyPage(IDD_3D_PARAMETERS_PREFS, 0) {}

BOOL C3DParametersPrefsDlg::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  BindLink(m_linkIso, this, IDC_TDP_LINK_ISO, 150024);
  // This link uses the page's own dialog identifier as its help topic.
  BindLink(m_linkMore, this, IDC_TDP_LINK_MORE, IDD_3D_PARAMETERS_PREFS);
  return TRUE;
}

BOOL C3DParametersPrefsDlg::OnSetActive() {
  UpdateData(FALSE);
  // Each showing starts unmarked, so a mark from an earlier store does not carry over.
  m_bChanged = FALSE;
  return CBasePropertyPage::OnSetActive();
}

BOOL C3DParametersPrefsDlg::OnKillActive() { return CBasePropertyPage::OnKillActive(); }

void C3DParametersPrefsDlg::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_TDP_PREVIOUS, m_nReference);
}

// ---- filter preferences --------------------------------------------------------------------------

CFilterPrefsTab::CFilterPrefsTab(int nBankEmpty) : CBasePropertyPage(IDD_FILTER_PREFS, 0), m_nBankEmpty(nBankEmpty) {}

void CFilterPrefsTab::LoadFromPrefs(const CFilterPrefs& prefs) { m_nFilterMode = prefs.m_nFilterMode; }

void CFilterPrefsTab::StoreToPrefs(CFilterPrefs& prefs) const { prefs.m_nFilterMode = m_nFilterMode; }

BOOL CFilterPrefsTab::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  for (UINT id : {IDC_FLP_NOTE_RESAMPLE, IDC_FLP_NOTE_RESIZE, IDC_FLP_NOTE}) AddHighlightedControl(static_cast<int>(id));
  // Decided once, when the window is made. With a bank that is not empty both buttons are
  // disabled, so the mode is still shown and StoreToPrefs hands back the value that was loaded.
  if (m_nBankEmpty) {
    Show(this, IDC_PREFS_WARNING_ICON, FALSE);
    Show(this, IDC_FLP_WARNING, FALSE);
  } else {
    ShowWarningIcon(this);
    Enable(this, IDC_FLP_RESAMPLE, FALSE);
    Enable(this, IDC_FLP_RESIZE, FALSE);
  }
  return TRUE;
}

void CFilterPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_FLP_RESAMPLE, m_nFilterMode);
}

// ---- non-measured points -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNMPPrefsDlg, CBasePropertyPage)
ON_BN_CLICKED(IDC_NMP_DEFAULT_COLOUR, &CNMPPrefsDlg::OnDefaultColour)
END_MESSAGE_MAP()

CNMPPrefsDlg::CNMPPrefsDlg() : CBasePropertyPage(IDD_NMP_PREFS, 0) {}

BOOL CNMPPrefsDlg::OnInitDialog() {
  // The list must be attached to its window here, because OnSetActive counts and fills its
  // entries.
  m_colours.SubclassDlgItem(IDC_NMP_COLOUR, this);
  CBasePropertyPage::OnInitDialog();
  BindLink(m_link, this, IDC_NMP_LINK, 100510);
  for (UINT id : {IDC_NMP_NOTE_LOAD, IDC_NMP_NOTE_OFFER, IDC_NMP_NOTE_COLOUR}) AddHighlightedControl(static_cast<int>(id));
  return TRUE;
}

BOOL CNMPPrefsDlg::OnSetActive() {
  m_nTreatment = ShellGetProfileInt(kPrefs, u"NonMeasuredPoints", 0) != 0 ? 1 : 0;
  // Filled once per window: showing the page again keeps its entries.
  if (m_colours.GetCount() == 0)
    for (int i = 0; i < kColours; ++i) m_colours.SetItemData(m_colours.AddString(u""), static_cast<DWORD_PTR>(i));
  const int colour = static_cast<int>(ShellGetProfileInt(kNMPSettings, u"nNMPColor", kDefaultColour));
  // An unknown colour becomes kDefaultColour, not the first entry as with the radios: 39 is kept,
  // while 40 or -1 becomes 25.
  m_nColour = colour >= 0 && colour < kColours ? colour : kDefaultColour;
  // The position in the list serves as the colour number, which holds because the entries are
  // added in order from 0 to 39. Sorting or regrouping them would break both this line and the
  // value stored in OnKillActive.
  m_colours.SetCurSel(m_nColour);
  UpdateData(FALSE);
  return CBasePropertyPage::OnSetActive();
}

BOOL CNMPPrefsDlg::OnKillActive() {
  UpdateData(TRUE);
  // Only 0 or 1 is written, so a group with no button chosen is stored as 0.
  ShellWriteProfileInt(kPrefs, u"NonMeasuredPoints", m_nTreatment == 1 ? 1 : 0);
  // No entry selected: the stored colour stays.
  const int selected = m_colours.GetCurSel();
  if (selected >= 0) {
    m_nColour = selected;
    ShellWriteProfileInt(kNMPSettings, u"nNMPColor", selected);
  }
  return CBasePropertyPage::OnKillActive();
}

void CNMPPrefsDlg::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_NMP_LOAD, m_nTreatment);
}

void CNMPPrefsDlg::OnDefaultColour() {
  UpdateData(TRUE);
  // Only the selection moves. The profile and m_nColour follow when the page is left, since
  // OnKillActive takes the colour from the list.
  m_colours.SetCurSel(kDefaultColour);
}

// ---- absolute axes -------------------------------------------------------------------------------

CAbsoluteAxesPrefs::CAbsoluteAxesPrefs() : CBasePropertyPage(IDD_ABSOLUTE_AXES_PREFS, 0) {}

BOOL CAbsoluteAxesPrefs::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  BindLink(m_link, this, IDC_AAP_LINK, 100511);
  for (UINT id : {IDC_AAP_NOTE, IDC_AAP_NOTE_ASK}) AddHighlightedControl(static_cast<int>(id));
  return TRUE;
}

BOOL CAbsoluteAxesPrefs::OnSetActive() {
  m_nOperation = RadioIndex(ReadAbsoluteAxesOperation(), 3);
  UpdateData(FALSE);
  return CBasePropertyPage::OnSetActive();
}

BOOL CAbsoluteAxesPrefs::OnKillActive() {
  // The buttons are read before the write, for the same reason as on the normalisation page.
  UpdateData(TRUE);
  WriteAbsoluteAxesOperation(m_nOperation);
  return CBasePropertyPage::OnKillActive();
}

void CAbsoluteAxesPrefs::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_AAP_RELATIVE, m_nOperation);
}
