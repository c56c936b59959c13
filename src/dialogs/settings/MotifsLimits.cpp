/*
 * Edits the two motif limits, holding them in mm and converting to the display unit only at the
 * controls. Choosing the recommended button sets the fixed pair, while entering either field
 * selects the other mode. A finished entry goes through OnLimitChanged to CheckLimit, which stores
 * it or puts the former value back. The caller reads the public members after the run.
 */
#include "MotifsLimits.h"

#include "KXBaseMatrix.h"
#include "MetrologyPrefs.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "MessageBoxes.h"
#include "UnitFamilies.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CMotifsLimits, CBaseDialog)

BEGIN_MESSAGE_MAP(CMotifsLimits, CBaseDialog)
ON_BN_CLICKED(IDC_ML_RECOMMENDED, &CMotifsLimits::OnRecommended)
ON_EN_SETFOCUS(IDC_ML_LIMIT_A, &CMotifsLimits::OnLimitFocus)
ON_EN_SETFOCUS(IDC_ML_LIMIT_B, &CMotifsLimits::OnLimitFocus)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CMotifsLimits::OnLimitChanged)
END_MESSAGE_MAP()

CMotifsLimits::CMotifsLimits(const CKXBaseMatrix* pStudiable, double dLimitA, double dLimitB)
    : CBaseDialog(IDD_MOTIFS_LIMITS, nullptr), m_pStudiable(pStudiable), m_dLimitA(dLimitA), m_dLimitB(dLimitB) {}

BOOL CMotifsLimits::OnInitDialog() {
  // Must precede the base call, whose data exchange sets the radio buttons from m_nMode. The
  // comparison is exact: 0.5 and 2.5 select the recommended mode, 0.5 and 2.4 the other.
  m_nMode = m_dLimitA == 0.5 && m_dLimitB == 2.5 ? 0 : 1;
  CBaseDialog::OnInitDialog();
  m_LimitA.SubclassDlgItem(IDC_ML_LIMIT_A, this);
  m_LimitB.SubclassDlgItem(IDC_ML_LIMIT_B, this);
  // While this flag is up OnLimitChanged ignores messages, so filling the fields is not taken for
  // typing.
  m_bChecking = TRUE;
  m_LimitA.SetDouble(TRUE, MotifLimitFromMm(m_pStudiable, m_dLimitA, CurrentComputationContext()));
  m_LimitB.SetDouble(TRUE, MotifLimitFromMm(m_pStudiable, m_dLimitB, CurrentComputationContext()));
  m_bChecking = FALSE;
  const CString unit = m_pStudiable ? m_pStudiable->GetLengthUnit(AXIS_X) : CString(u"mm");
  CString text;
  // The resource string must take four strings in this order: limit A, unit, limit B, unit.
  text.Format(LoadStringById(IDS_MOTIF_RECOMMENDED_LIMITS), FormatNumberWithPrefs(MotifLimitFromMm(m_pStudiable, 0.5, CurrentComputationContext())).GetString(),
              unit.GetString(), FormatNumberWithPrefs(MotifLimitFromMm(m_pStudiable, 2.5, CurrentComputationContext())).GetString(), unit.GetString());
  SetDlgItemText(IDC_ML_RECOMMENDED, text);
  SetDlgItemText(IDC_ML_UNIT_A, unit);
  SetDlgItemText(IDC_ML_UNIT_B, unit);
  return TRUE;
}

void CMotifsLimits::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_ML_RECOMMENDED, m_nMode);
}

void CMotifsLimits::OnRecommended() {
  // A click that leaves the button unchecked must not overwrite the limits.
  if (IsDlgButtonChecked(IDC_ML_RECOMMENDED) != BST_CHECKED) return;
  m_nMode = 0;
  m_dLimitA = 0.5;
  m_dLimitB = 2.5;
}

void CMotifsLimits::OnLimitFocus() {
  m_nMode = 1;
  CheckDlgButton(IDC_ML_RECOMMENDED, BST_UNCHECKED);
  CheckDlgButton(IDC_ML_OTHER, BST_CHECKED);
}

void CMotifsLimits::CheckLimit(CCustomEdit& edit, double& dLimitMm, double dMinMm, double dMaxMm) {
  // The bounds are converted as well, so the typed number is compared in the unit the user sees,
  // and only an accepted one is turned back into mm.
  double shown = MotifLimitFromMm(m_pStudiable, dLimitMm, CurrentComputationContext());
  if (edit.GetDoubleInRange(&shown, MotifLimitFromMm(m_pStudiable, dMinMm, CurrentComputationContext()), MotifLimitFromMm(m_pStudiable, dMaxMm, CurrentComputationContext())))
    dLimitMm = MotifLimitToMm(m_pStudiable, shown, CurrentComputationContext());
  else
    edit.SetDouble(TRUE, shown);
}

LRESULT CMotifsLimits::OnLimitChanged(WPARAM, LPARAM lParam) {
  const UINT id = static_cast<UINT>(lParam);
  if (m_bChecking || (id != IDC_ML_LIMIT_A && id != IDC_ML_LIMIT_B)) return 0;
  CIso12085Prefs prefs;
  // Loaded at each change, so the check uses the bounds currently in the preferences.
  prefs.Load();
  // No order between A and B is asked: each is checked against its own bounds only.
  m_bChecking = TRUE;
  // Both fields are checked whichever one changed; the flag stops SetDouble in CheckLimit from
  // starting another check.
  CheckLimit(m_LimitA, m_dLimitA, prefs.m_dRLimitMin, prefs.m_dRLimitMax);
  CheckLimit(m_LimitB, m_dLimitB, prefs.m_dWLimitMin, prefs.m_dWLimitMax);
  m_bChecking = FALSE;
  return 0;
}
