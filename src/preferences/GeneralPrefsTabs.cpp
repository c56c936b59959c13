/*
 * Carries three groups of settings between preference objects and dialog controls, one property
 * page per group. Each page works in two stages: LoadFromPrefs and StoreToPrefs copy between the
 * settings and the page's members, while DoDataExchange copies between those members and the
 * controls. The members must therefore be loaded before the dialog opens, and a change reaches the
 * settings only when StoreToPrefs is called.
 */
#include "GeneralPrefsTabs.h"

#include "Controls.h"
#include "NumbersPrefs.h"
#include "Preferences.h"
#include "resource.h"

// ---- magnetic grid -------------------------------------------------------------------------------

CMagneticGridPrefsTab::CMagneticGridPrefsTab() : CBasePropertyPage(IDD_MAGNETIC_GRID_PREFS, 0) {}

void CMagneticGridPrefsTab::LoadFromPrefs(const CMagneticGridPrefs& prefs) {
  m_bActivate = prefs.m_bActivateGrid;
  m_bDisplayGrid = prefs.m_bDisplayGrid;
  m_bDisplayPoints = prefs.m_bDisplayPoints;
  m_strPointsPerCm = FormatNumberWithPrefs(prefs.m_nPointsPerCm);
}

void CMagneticGridPrefsTab::StoreToPrefs(CMagneticGridPrefs& prefs) const {
  prefs.m_bActivateGrid = m_bActivate;
  prefs.m_bDisplayGrid = m_bDisplayGrid;
  prefs.m_bDisplayPoints = m_bDisplayPoints;
  const int n = _wtoi(m_strPointsPerCm.GetString());
  // Text that does not begin with a number parses as 0, so an empty string leaves the stored count
  // as it was instead of replacing it with 0.
  if (n >= 1) prefs.m_nPointsPerCm = n;
}

BOOL CMagneticGridPrefsTab::OnInitDialog() {
  // The list is filled before the base initialisation, so that a transfer to the controls made
  // there finds the items to select from.
  if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_MGP_POINTS_PER_CM)))
    for (const WCHAR* item : {u"2", u"4", u"5"}) list->AddString(item);
  CBasePropertyPage::OnInitDialog();
  m_link.SubclassDlgItem(IDC_MGP_LINK, this);
  m_link.SetHelpTopic(IDD_MAGNETIC_GRID_PREFS);
  return TRUE;
}

void CMagneticGridPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_MGP_ACTIVATE, m_bActivate);
  DDX_Check(pDX, IDC_MGP_DISPLAY_GRID, m_bDisplayGrid);
  DDX_Check(pDX, IDC_MGP_DISPLAY_DOTS, m_bDisplayPoints);
  auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_MGP_POINTS_PER_CM));
  if (!list) return;
  if (!pDX->m_bSaveAndValidate) {
    // The whole text must match, so "2" selects the first item and "25" selects none. A failed
    // search gives -1, which clears the selection.
    list->SetCurSel(list->FindStringExact(-1, m_strPointsPerCm));
    return;
  }
  // A stored value that none of the items shows leaves the list unselected: it is kept, not lost.
  const int n = list->GetCurSel();
  if (n >= 0) list->GetLBText(n, m_strPointsPerCm);
}

// ---- move ----------------------------------------------------------------------------------------

CDrawingPrefsTab::CDrawingPrefsTab() : CBasePropertyPage(IDD_DRAWING_PREFS, 0) {}

void CDrawingPrefsTab::LoadFromPrefs(const CDrawingPrefs& prefs) { m_nDrawing = prefs.m_bFastRedraw == 1 ? 1 : 0; }

void CDrawingPrefsTab::StoreToPrefs(CDrawingPrefs& prefs) const { prefs.m_bFastRedraw = m_nDrawing == 1 ? 1 : 0; }

BOOL CDrawingPrefsTab::OnSetActive() {
  // The page can become active many times during one dialog; the flag lets the note be registered
  // once.
  if (!m_bNoteColoured) AddHighlightedControl(IDC_DRP_NOTE);
  m_bNoteColoured = TRUE;
  return CBasePropertyPage::OnSetActive();
}

void CDrawingPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_DRP_COMPLETE, m_nDrawing);
}

// ---- autoplace -----------------------------------------------------------------------------------

CAutoplacePrefsTab::CAutoplacePrefsTab() : CBasePropertyPage(IDD_AUTOPLACE_PREFS, 0) {}

void CAutoplacePrefsTab::LoadFromPrefs(const CAutoplacePrefs& prefs) {
  m_nAutoplace = prefs.m_bAutoplace ? 1 : 0;
  m_nAnimatedScroll = prefs.m_bAnimatedScroll ? 1 : 0;
}

void CAutoplacePrefsTab::StoreToPrefs(CAutoplacePrefs& prefs) const {
  // A group with no button checked leaves -1 in the member, which is stored as 0 here, like the
  // first choice.
  prefs.m_bAutoplace = m_nAutoplace == 1 ? 1 : 0;
  prefs.m_bAnimatedScroll = m_nAnimatedScroll == 1 ? 1 : 0;
}

BOOL CAutoplacePrefsTab::OnInitDialog() {
  CBasePropertyPage::OnInitDialog();
  // The template's icon statics show nothing by themselves.
  const UINT icons[][2] = {{IDC_AUP_STACK_ICON, IDI_AUTOPLACE_STACK},
                           {IDC_AUP_NEXT_SLOT_ICON, IDI_AUTOPLACE_NEXT_SLOT},
                           {IDC_AUP_JUMP_ICON, IDI_SCROLL_JUMP},
                           {IDC_AUP_ANIMATE_ICON, IDI_SCROLL_ANIMATE}};
  for (const auto& icon : icons)
    if (auto* picture = static_cast<CStatic*>(GetDlgItem(static_cast<int>(icon[0]))))
      picture->SetIcon(::LoadIcon(nullptr, MAKEINTRESOURCE(icon[1])));
  return TRUE;
}

void CAutoplacePrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  // Each call names the first button of its own group; the member receives the checked button's
  // position counted from there.
  DDX_Radio(pDX, IDC_AUP_STACK, m_nAutoplace);
  DDX_Radio(pDX, IDC_AUP_JUMP, m_nAnimatedScroll);
}
