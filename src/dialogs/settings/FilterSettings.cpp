/*
 * Edits a filter's type, its cutoff and the end-effects option. The cutoff is either one of the
 * standard values or a typed one, and m_dOtherCutoff also receives a standard value when its radio
 * is clicked. Handlers call ReadControls first, adjust the members, then call ShowValues to bring
 * the controls in line. The cutoff limits are enforced only while end effects are off.
 */
#include "FilterSettings.h"

#include <cmath>

#include "AngleFormat.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Units.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CFilterSettings, CBaseDialog)

namespace {

// The type radios in tab order, that is by filter type.
constexpr UINT kTypeRadios[CFilterSettings::kFilterTypes] = {IDC_FS_NOT_FILTERED, IDC_FS_GAUSSIAN, IDC_FS_2RC,
                                                              IDC_FS_2RC_PC,       IDC_FS_DOUBLE_GAUSSIAN,
                                                              IDC_FS_SPLINE,       IDC_FS_ROBUST};

}  // namespace

BEGIN_MESSAGE_MAP(CFilterSettings, CBaseDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FS_NOT_FILTERED, IDC_FS_SPLINE, &CFilterSettings::OnFilterTypeClicked)
ON_CONTROL_RANGE(BN_CLICKED, IDC_FS_CUTOFF_0, IDC_FS_CUTOFF_4, &CFilterSettings::OnStandardCutoff)
ON_BN_CLICKED(IDC_FS_OTHER, &CFilterSettings::OnOtherCutoffRadio)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CFilterSettings::OnCutoffChange)
END_MESSAGE_MAP()

CFilterSettings::CFilterSettings(CWnd* pParent) : CBaseDialog(IDD_FILTER_SETTINGS, pParent) {}

// Limits are divided by this factor to reach the display unit: with a factor of 0.001, a limit of
// 0.8 becomes 800. A factor that is not positive is replaced by 1, which keeps those divisions
// defined.
double CFilterSettings::UnitFactor() const {
  const double f = UnitToMillimetreFactor(m_strUnit);
  return f > 0 ? f : 1.0;
}

void CFilterSettings::ShowValues() {
  for (int t = 0; t < kFilterTypes; ++t) CheckDlgButton(static_cast<int>(kTypeRadios[t]), t == m_nFilterType ? 1 : 0);
  // The cutoff radios are addressed by offset, so their ids must run consecutively from
  // IDC_FS_CUTOFF_0 up to kOtherCutoff.
  for (int i = 0; i <= kOtherCutoff; ++i) CheckDlgButton(IDC_FS_CUTOFF_0 + i, i == m_nCutoffChoice ? 1 : 0);
  m_OtherEdit.SetDouble(TRUE, m_dOtherCutoff);
  CheckDlgButton(IDC_FS_END_EFFECTS, m_bEndEffects ? 1 : 0);
}

// Reads the buttons but not the cutoff text, which goes through OnCutoffChange. A group with
// nothing checked leaves its member unchanged.
void CFilterSettings::ReadControls() {
  for (int t = 0; t < kFilterTypes; ++t)
    if (IsDlgButtonChecked(static_cast<int>(kTypeRadios[t]))) m_nFilterType = t;
  for (int i = 0; i <= kOtherCutoff; ++i)
    if (IsDlgButtonChecked(IDC_FS_CUTOFF_0 + i)) m_nCutoffChoice = i;
  m_bEndEffects = IsDlgButtonChecked(IDC_FS_END_EFFECTS) ? 1 : 0;
}

BOOL CFilterSettings::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_OtherEdit.SubclassDlgItem(IDC_FS_OTHER_VALUE, this);
  m_MoreLink.SubclassDlgItem(IDC_FS_MORE, this);
  SetDlgItemText(IDC_FS_UNIT, m_strUnitLabel);
  for (int i = 0; i < kStandardCutoffs; ++i) {
    SetDlgItemText(IDC_FS_CUTOFF_0 + i, FormatNumberInUnitWithPrefs(m_dCutoffs[i], m_strUnit) + u" " + m_strUnit);
    if (m_bCutoffEnabled[i]) continue;
    GetDlgItem(IDC_FS_CUTOFF_0 + i)->EnableWindow(FALSE);
    // A chosen standard cutoff that is disabled turns into the typed choice. Its value is carried
    // over unless a typed cutoff is already set.
    if (m_nCutoffChoice == i) {
      m_nCutoffChoice = kOtherCutoff;
      if (m_dOtherCutoff == 0) m_dOtherCutoff = m_dCutoffs[i];
    }
  }
  for (int t = 0; t < kFilterTypes; ++t) GetDlgItem(static_cast<int>(kTypeRadios[t]))->EnableWindow(m_bTypeEnabled[t]);
  GetDlgItem(IDC_FS_END_EFFECTS)->EnableWindow(m_bEndEffectsEnabled);
  // Must precede OnFilterType, whose ReadControls would otherwise overwrite m_bEndEffects with the
  // checkbox's initial state.
  ShowValues();
  OnFilterType();
  return TRUE;
}

void CFilterSettings::OnFilterType() {
  ReadControls();
  for (int i = 0; i < kStandardCutoffs; ++i) GetDlgItem(IDC_FS_CUTOFF_0 + i)->EnableWindow(m_bCutoffEnabled[i]);
  // Type 0 is no filtering, so the typed cutoff and its unit are disabled.
  const BOOL other = m_nFilterType != 0;
  for (UINT id : {IDC_FS_OTHER, IDC_FS_OTHER_VALUE, IDC_FS_UNIT}) GetDlgItem(static_cast<int>(id))->EnableWindow(other);
}

void CFilterSettings::OnStandardCutoff(UINT nID) {
  const int i = static_cast<int>(nID) - IDC_FS_CUTOFF_0;
  if (i < 0 || i >= kStandardCutoffs) return;
  ReadControls();
  // Copied so that the edit shows the standard value and the range check in OnOK covers it.
  m_dOtherCutoff = m_dCutoffs[i];
  m_nCutoffChoice = i;
  ShowValues();
}

void CFilterSettings::OnOtherCutoffRadio() { ReadControls(); }

BOOL CFilterSettings::CheckOtherCutoff() {
  const double f = UnitFactor();
  // A local copy keeps m_dOtherCutoff unchanged when the check fails.
  double value = m_dOtherCutoff;
  if (!m_OtherEdit.GetDoubleInRange(&value, m_dMinCutoff / f, m_dMaxCutoff / f)) return FALSE;
  m_dOtherCutoff = value;
  return TRUE;
}

LRESULT CFilterSettings::OnCutoffChange(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_FS_OTHER_VALUE) return 0;
  ReadControls();
  // With end effects on, a number outside the limits is accepted; otherwise it has to pass
  // CheckOtherCutoff.
  if (m_bEndEffects) {
    double value = 0;
    if (ParseWholeDouble(m_OtherEdit.GetCommittedText(), value)) {
      m_dOtherCutoff = value;
      m_nCutoffChoice = kOtherCutoff;
    }
  } else if (CheckOtherCutoff()) {
    m_nCutoffChoice = kOtherCutoff;
  }
  // After a rejected entry this puts the last accepted cutoff back into the edit.
  ShowValues();
  return 0;
}

void CFilterSettings::OnOK() {
  // Text still pending in the edit is processed here, before the cutoff is checked below.
  if (m_OtherEdit.CommitText()) OnCutoffChange(0, IDC_FS_OTHER_VALUE);
  ReadControls();
  if (!m_bEndEffects) {
    const double f = UnitFactor();
    if (m_dOtherCutoff < m_dMinCutoff / f || m_dOtherCutoff > m_dMaxCutoff / f) {
      CheckOtherCutoff();
      m_OtherEdit.SetFocus();
      // The dialog stays open with the focus on the cutoff edit.
      return;
    }
  }
  // TRUE only when the limits were actually checked above.
  m_bRangeRespected = !m_bEndEffects;
  EndDialog(IDOK);
}
