/*
 * Edits the step-height settings through public members that the caller fills before the dialog
 * runs and reads after OK. OnInitDialog fills the combos so that item positions translate directly
 * into pair counts and margin codes, then enables the controls that suit the reference mode. The
 * click handlers keep the two margin combos exclusive and their enabling current. OnOK checks the
 * numbers before it stores them, then turns the selections back into codes.
 */
#include "StepHeightConfigDlg.h"

#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CStepHeightConfigDlg, CBaseDialog)

namespace {

// The position in this array is the reference mode's number: 0 to 2 are the bar modes and 3 is the
// automatic one.
constexpr UINT kReferenceRadios[4] = {IDC_SHC_Z_ORIGIN, IDC_SHC_ONE_PAIR, IDC_SHC_TWO_PAIRS, IDC_SHC_AUTOMATIC};

}  // namespace

BEGIN_MESSAGE_MAP(CStepHeightConfigDlg, CBaseDialog)
ON_BN_CLICKED(IDC_SHC_Z_ORIGIN, &CStepHeightConfigDlg::OnReferenceMode)
ON_BN_CLICKED(IDC_SHC_ONE_PAIR, &CStepHeightConfigDlg::OnReferenceMode)
ON_BN_CLICKED(IDC_SHC_TWO_PAIRS, &CStepHeightConfigDlg::OnReferenceMode)
ON_BN_CLICKED(IDC_SHC_AUTOMATIC, &CStepHeightConfigDlg::OnReferenceMode)
ON_BN_CLICKED(IDC_SHC_DETECT_WIDTH, &CStepHeightConfigDlg::OnWidthMode)
ON_BN_CLICKED(IDC_SHC_FIXED_MARGIN, &CStepHeightConfigDlg::OnWidthMode)
ON_CBN_SELCHANGE(IDC_SHC_FRACTIONS, &CStepHeightConfigDlg::OnFractionPicked)
ON_CBN_SELCHANGE(IDC_SHC_PERCENTS, &CStepHeightConfigDlg::OnPercentPicked)
END_MESSAGE_MAP()

CStepHeightConfigDlg::CStepHeightConfigDlg(CWnd* pParent) : CBaseDialog(IDD_STEP_HEIGHT_CONFIG, pParent) {}

// Falls back on the stored mode when no radio is checked, so the result is never an invalid index.
int CStepHeightConfigDlg::ReadReferenceMode() const {
  for (int i = 0; i < 4; ++i)
    if (IsDlgButtonChecked(static_cast<int>(kReferenceRadios[i]))) return i;
  return m_nReferenceMode;
}

BOOL CStepHeightConfigDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_Pairs.SubclassDlgItem(IDC_SHC_PAIRS, this);
  m_Fractions.SubclassDlgItem(IDC_SHC_FRACTIONS, this);
  m_Percents.SubclassDlgItem(IDC_SHC_PERCENTS, this);
  m_StepLimit.SubclassDlgItem(IDC_SHC_STEP_LIMIT, this);
  m_Discrimination.SubclassDlgItem(IDC_SHC_DISCRIMINATION, this);
  CString text;
  for (int n = 1; n <= m_nMaxPairs; ++n) {
    text.Format(u"%d", n);
    m_Pairs.AddString(text);
  }
  // Item 0 stands for one pair, hence the offset of one here and its reverse in OnOK.
  m_Pairs.SetCurSel(m_nPairs - 1);
  // Items 0 to 7 read 1/3 to 1/10 and item 8 reads 0, so the position is the margin code itself:
  // code 2 shows 1/5.
  for (int d = 3; d <= 10; ++d) m_Fractions.AddString(u"1/" + FormatNumberWithPrefs(d));
  m_Fractions.AddString(u"0");
  // Nine items from 5% to 45%, stored as position plus 10: code 12 selects item 2, which is 15%.
  for (int p = 5; p <= 45; p += 5) {
    text.Format(u"%d%%", p);
    m_Percents.AddString(text);
  }
  const int code = m_nMarginCode;
  m_Fractions.SetCurSel(code >= 0 && code <= 8 ? code : -1);
  m_Percents.SetCurSel(code >= 10 && code <= 18 ? code - 10 : -1);
  // Codes 9 and 19 fall in neither range above, so both combos stay empty. The width mode is
  // derived from the code here, whatever the caller put in m_nWidthMode.
  const bool detect = code == 9 || code == 19;
  m_nWidthMode = detect ? 0 : 1;

  const bool automatic = m_nReferenceMode == 3;
  for (int i = 0; i < 4; ++i) {
    // Only the radios of the current family are enabled: the fourth alone in automatic mode,
    // otherwise the first three.
    GetDlgItem(static_cast<int>(kReferenceRadios[i]))->EnableWindow((i == 3) == automatic);
    CheckDlgButton(static_cast<int>(kReferenceRadios[i]), i == m_nReferenceMode ? 1 : 0);
  }
  m_Pairs.EnableWindow(!automatic);
  for (UINT id : {IDC_SHC_STEP_LIMIT, IDC_SHC_DETECT_WIDTH, IDC_SHC_FIXED_MARGIN})
    GetDlgItem(static_cast<int>(id))->EnableWindow(automatic && !m_bFixedMargin);
  GetDlgItem(IDC_SHC_LEVEL)->EnableWindow(m_nReferenceMode != 0);
  // A fixed margin shows fraction item 0 whatever the code was, and OnOK then stores code 0.
  if (m_bFixedMargin) {
    m_Fractions.SetCurSel(0);
    m_Percents.SetCurSel(-1);
  }
  CheckDlgButton(IDC_SHC_LEVEL, m_bLevel ? 1 : 0);
  CheckRadioButton(IDC_SHC_DETECT_WIDTH, IDC_SHC_FIXED_MARGIN,
                   m_nWidthMode == 0 ? IDC_SHC_DETECT_WIDTH : IDC_SHC_FIXED_MARGIN);
  m_StepLimit.SetInt(m_nStepLimit);
  m_Discrimination.SetDouble(TRUE, m_dDiscrimination);
  // Reads the radios back from the window, so it has to follow the checks set above.
  EnableMarginCombos();
  return TRUE;
}

void CStepHeightConfigDlg::EnableMarginCombos() {
  m_nWidthMode = IsDlgButtonChecked(IDC_SHC_FIXED_MARGIN) ? 1 : 0;
  const BOOL on = ReadReferenceMode() == 3 && m_nWidthMode == 1 && !m_bFixedMargin;
  m_Fractions.EnableWindow(on);
  m_Percents.EnableWindow(on);
  // Switching from width detection leaves both combos empty; 1/5 is preselected so that there is a
  // margin to store.
  if (on && m_Fractions.GetCurSel() < 0 && m_Percents.GetCurSel() < 0) {
    m_Fractions.SetCurSel(2);
    m_nMarginCode = 2;
  }
}

void CStepHeightConfigDlg::OnReferenceMode() {
  m_nReferenceMode = ReadReferenceMode();
  GetDlgItem(IDC_SHC_LEVEL)->EnableWindow(m_nReferenceMode != 0);
}

void CStepHeightConfigDlg::OnWidthMode() { EnableMarginCombos(); }

// At most one combo may hold a selection, because OnOK looks at the fractions first and would
// ignore a percentage.
void CStepHeightConfigDlg::OnFractionPicked() { m_Percents.SetCurSel(-1); }

void CStepHeightConfigDlg::OnPercentPicked() { m_Fractions.SetCurSel(-1); }

void CStepHeightConfigDlg::OnOK() {
  m_StepLimit.CommitText();
  m_Discrimination.CommitText();
  // The frame sizes its bars by the limit: a number outside its range is refused here, not taken.
  LONG limit = m_nStepLimit;
  // The limit is checked only while its field is enabled; outside automatic mode the stored value
  // passes through unchanged.
  if (GetDlgItem(IDC_SHC_STEP_LIMIT)->IsWindowEnabled() &&
      !m_StepLimit.GetIntInRange(&limit, m_nMinStepLimit, m_nMaxStepLimit)) {
    m_StepLimit.SetFocus();
    return;
  }
  double discrimination = m_dDiscrimination;
  if (!m_Discrimination.GetDoubleInRange(&discrimination, 0, 100)) {
    m_Discrimination.SetFocus();
    return;
  }
  // Both numbers have passed by now, so a refusal of either one leaves both members as they were.
  m_nStepLimit = limit;
  m_dDiscrimination = discrimination;
  m_nPairs = m_Pairs.GetCurSel() + 1;
  // With no selection in either combo the code stays as it was, for instance 9 for a detected
  // width.
  if (m_Fractions.GetCurSel() >= 0)
    m_nMarginCode = m_Fractions.GetCurSel();
  else if (m_Percents.GetCurSel() >= 0)
    m_nMarginCode = m_Percents.GetCurSel() + 10;
  m_bLevel = IsDlgButtonChecked(IDC_SHC_LEVEL) ? 1 : 0;
  m_nReferenceMode = ReadReferenceMode();
  m_nWidthMode = IsDlgButtonChecked(IDC_SHC_FIXED_MARGIN) ? 1 : 0;
  EndDialog(IDOK);
}
