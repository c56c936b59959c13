/*
 * Moves the unit output settings between a CNumbersPrefs and the page's controls. LoadFromPrefs
 * fills the members and a second set of loaded copies, the dialog exchange passes the members to
 * and from the controls, and StoreToPrefs writes them back; HasChanged compares the two sets. A
 * unit is held as a radio index, and UnitIndex and kFactors translate between that index and a
 * stored factor. LoadFromPrefs has to run before the window exists, because OnInitDialog shows
 * whatever the members hold.
 */
#include "NumbersPrefsTab.h"

#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "resource.h"

namespace {

// The size of the fixed units 1 to 4 relative to the millimetre or the inch.
constexpr double kFactors[5] = {0, 1.0, 0.001, 1e-6, 1e-7};

}  // namespace

BEGIN_MESSAGE_MAP(CNumbersPrefsTab, CBasePropertyPage)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CNumbersPrefsTab::OnDigitsChanged)
END_MESSAGE_MAP()

CNumbersPrefsTab::CNumbersPrefsTab() : CBasePropertyPage(IDD_NUMBERS_PREFS, 0) {}

int CNumbersPrefsTab::UnitIndex(BOOL bBestUnit, double dFactor) {
  if (bBestUnit == 1) return 0;
  if (dFactor <= 1e-7) return 4;
  if (dFactor <= 1e-6) return 3;
  if (dFactor <= 0.001) return 2;
  return 1;
}

void CNumbersPrefsTab::LoadFromPrefs(const CNumbersPrefs& prefs) {
  m_nDigits = prefs.m_nSignificantDigits;
  m_bDeleteTrailingZeros = prefs.m_bDeleteLeadingZerosOnResults;
  m_nUnitSystem = prefs.m_bMetricSystem ? 0 : 1;
  m_nSubstitution = prefs.m_bSubstituteCharacters ? 1 : 0;
  m_nUnitXY = UnitIndex(prefs.m_bBestUnitXY, prefs.m_dBaseUnitXYFactor);
  m_nUnitZ = UnitIndex(prefs.m_bBestUnitZ, prefs.m_dBaseUnitZFactor);
  // The loaded copies are taken from the computed indexes, so a factor of 0.0005 that is later
  // stored as 0.001 does not count as a change.
  m_nLoadedUnitSystem = m_nUnitSystem;
  m_nLoadedUnitXY = m_nUnitXY;
  m_nLoadedUnitZ = m_nUnitZ;
  m_nLoadedSubstitution = m_nSubstitution;
  m_nLoadedDigits = m_nDigits;
  m_bLoadedDeleteTrailingZeros = m_bDeleteTrailingZeros;
}

void CNumbersPrefsTab::StoreToPrefs(CNumbersPrefs& prefs) const {
  prefs.m_nSignificantDigits = m_nDigits;
  prefs.m_bDeleteLeadingZerosOnResults = m_bDeleteTrailingZeros;
  prefs.m_bMetricSystem = m_nUnitSystem == 0;
  prefs.m_bSubstituteCharacters = m_nSubstitution == 1;
  // An index outside 1 to 4, the unset -1 included, is stored as best unit.
  auto store = [](int nIndex, BOOL& bBest, double& dFactor) {
    if (nIndex >= 1 && nIndex <= 4) {
      bBest = 0;
      dFactor = kFactors[nIndex];
    } else {
      bBest = 1;
    }
  };
  store(m_nUnitXY, prefs.m_bBestUnitXY, prefs.m_dBaseUnitXYFactor);
  store(m_nUnitZ, prefs.m_bBestUnitZ, prefs.m_dBaseUnitZFactor);
}

BOOL CNumbersPrefsTab::HasChanged() const {
  return m_nUnitSystem != m_nLoadedUnitSystem || m_nUnitXY != m_nLoadedUnitXY || m_nUnitZ != m_nLoadedUnitZ ||
         m_nSubstitution != m_nLoadedSubstitution || m_nDigits != m_nLoadedDigits ||
         m_bDeleteTrailingZeros != m_bLoadedDeleteTrailingZeros;
}

BOOL CNumbersPrefsTab::OnInitDialog() {
  m_digits.SubclassDlgItem(IDC_NUP_DIGITS, this);
  CBasePropertyPage::OnInitDialog();
  m_link.SubclassDlgItem(IDC_NUP_LINK, this);
  m_link.SetHelpTopic(IDD_NUMBERS_PREFS);
  m_digits.SetInt(m_nDigits);
  for (UINT id : {IDC_NUP_METRIC, IDC_NUP_ENGLISH, IDC_NUP_DIGITS, IDC_NUP_ORIGINAL_CHARS, IDC_NUP_SUBSTITUTE})
    if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->EnableWindow(TRUE);
  for (UINT id = IDC_NUP_XY_AUTO; id < IDC_NUP_XY_ANGSTROM; ++id)
    if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->EnableWindow(TRUE);
  for (UINT id = IDC_NUP_Z_AUTO; id < IDC_NUP_Z_ANGSTROM; ++id)
    if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->EnableWindow(TRUE);
  // The loops above leave out the two ångström buttons; their state depends on the unit system and
  // is set here. This may lower an index from 4 to 3, so it precedes UpdateData(FALSE).
  UpdateAngstromChoices();
  for (UINT id : {IDC_NUP_EMPTY_ICON, IDC_NUP_EMPTY_NOTE})
    if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->ShowWindow(SW_HIDE);
  UpdateUnitLabels();
  UpdateData(FALSE);
  return TRUE;
}

// The digits typed last count even when the page is left before the edit's pause ran out.
BOOL CNumbersPrefsTab::OnKillActive() {
  // The notice reaches OnDigitsChanged while the page is still active, so m_nDigits is settled
  // before the base class handles the leaving. Without a window there is no edit to ask.
  if (m_digits.m_hWnd) m_digits.NotifyParentIfChanged();
  return CBasePropertyPage::OnKillActive();
}

void CNumbersPrefsTab::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_NUP_METRIC, m_nUnitSystem);
  DDX_Radio(pDX, IDC_NUP_XY_AUTO, m_nUnitXY);
  DDX_Radio(pDX, IDC_NUP_Z_AUTO, m_nUnitZ);
  DDX_Radio(pDX, IDC_NUP_ORIGINAL_CHARS, m_nSubstitution);
  DDX_Check(pDX, IDC_NUP_DELETE_ZEROS, m_bDeleteTrailingZeros);
  if (!pDX->m_bSaveAndValidate) {
    const UINT rows[3] = {IDC_NUP_ROW_1, IDC_NUP_ROW_2, IDC_NUP_ROW_3};
    for (int i = 0; i < 3; ++i) SetDlgItemText(static_cast<int>(rows[i]), m_strRow[i]);
  }
}

BOOL CNumbersPrefsTab::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  if (HIWORD(wParam) == BN_CLICKED && (id == IDC_NUP_METRIC || id == IDC_NUP_ENGLISH)) {
    OnUnitSystem(id);
    return TRUE;
  }
  return CBasePropertyPage::OnCommand(wParam, lParam);
}

void CNumbersPrefsTab::OnUnitSystem(UINT nID) {
  // Takes over the other choices clicked so far; without it the closing UpdateData(FALSE) would
  // put their old member values back on the page.
  UpdateData(TRUE);
  m_nUnitSystem = nID == IDC_NUP_ENGLISH ? 1 : 0;
  UpdateAngstromChoices();
  UpdateUnitLabels();
  UpdateData(FALSE);
}

LRESULT CNumbersPrefsTab::OnDigitsChanged(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_NUP_DIGITS) return 0;
  LONG n = 0;
  if (m_digits.GetIntInRange(&n, 2, 6)) {
    m_nDigits = static_cast<int>(n);
    return 0;
  }
  // Refused: the previous count comes back.
  m_digits.SetInt(m_nDigits);
  UpdateData(FALSE);
  return 0;
}

void CNumbersPrefsTab::UpdateAngstromChoices() {
  const BOOL bMetric = m_nUnitSystem == 0;
  for (UINT id : {IDC_NUP_XY_ANGSTROM, IDC_NUP_Z_ANGSTROM})
    if (CWnd* c = GetDlgItem(static_cast<int>(id))) c->EnableWindow(bMetric);
  if (bMetric) return;
  // The 1e-7 unit is not offered in English, so a choice of 4 falls to 3, the next larger unit.
  // Returning to metric leaves it at 3.
  if (m_nUnitXY == 4) m_nUnitXY = 3;
  if (m_nUnitZ == 4) m_nUnitZ = 3;
}

void CNumbersPrefsTab::UpdateUnitLabels() {
  const UINT metric[3] = {IDS_UNIT_ROW_MM, IDS_UNIT_ROW_UM, IDS_UNIT_ROW_NM};
  const UINT english[3] = {IDS_UNIT_ROW_IN, IDS_UNIT_ROW_MIL, IDS_UNIT_ROW_UIN};
  for (int i = 0; i < 3; ++i) m_strRow[i] = LoadStringById(m_nUnitSystem == 1 ? english[i] : metric[i]);
}
