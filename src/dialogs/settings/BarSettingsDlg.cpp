/*
 * Keeps the bar count, bar width and range of a histogram consistent while the user edits them.
 * Each handler reads all four controls into the members through ReadControls, recomputes the
 * dependent value and writes everything back through ShowValues. m_bShowing marks that write-back,
 * so the notifications it raises do not start another round. m_bWidthTyped records whether the
 * count or the width was edited last, which decides what a new range changes.
 */
#include "BarSettingsDlg.h"

#include <cmath>
#include <utility>

#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"
#include "Saturated.h"

BEGIN_MESSAGE_MAP(CBarSettingsDlg, CBaseDialog)
ON_EN_CHANGE(IDC_BAR_NUMBER, &CBarSettingsDlg::OnNumberChange)
ON_EN_KILLFOCUS(IDC_BAR_START, &CBarSettingsDlg::OnRangeKillFocus)
ON_EN_KILLFOCUS(IDC_BAR_END, &CBarSettingsDlg::OnRangeKillFocus)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CBarSettingsDlg::OnWidthChanged)
END_MESSAGE_MAP()

CBarSettingsDlg::CBarSettingsDlg(CWnd* pParent) : CBaseDialog(IDD_BAR_SETTINGS, pParent) {}

namespace {

// Doubles shown with 15 significant digits, so that what comes back is what went out.
CString FormatBarValue(double d) {
  CString s;
  // 0.1 shows as 0.1 here, where 17 digits would give 0.10000000000000001.
  s.Format(u"%.15g", d);
  return s;
}

BOOL ReadDouble(CWnd* pDlg, int nID, double& d) {
  CString text;
  pDlg->GetDlgItemText(nID, text);
  text.Trim();
  return ParseWholeDouble(text, d);
}

}  // namespace

BOOL CBarSettingsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_WidthEdit.SubclassDlgItem(IDC_BAR_WIDTH, this);
  SetDlgItemText(IDC_BAR_UNIT, SubstituteMicroSign(m_strUnit));
  ShowValues();
  return TRUE;
}

void CBarSettingsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  if (pDX->m_bSaveAndValidate) {
    DDX_Text(pDX, IDC_BAR_NUMBER, m_nNumber);
    for (auto [id, value] : {std::pair{IDC_BAR_START, &m_dStart}, std::pair{IDC_BAR_END, &m_dEnd},
                             std::pair{IDC_BAR_WIDTH, &m_dWidth}})
      DDX_Text(pDX, id, *value);
  } else {
    ShowValues();
  }
}

void CBarSettingsDlg::ShowValues() {
  m_bShowing = TRUE;
  CString n;
  n.Format(u"%d", m_nNumber);
  SetDlgItemText(IDC_BAR_NUMBER, n);
  SetDlgItemText(IDC_BAR_START, FormatBarValue(m_dStart));
  SetDlgItemText(IDC_BAR_END, FormatBarValue(m_dEnd));
  // The exchange can call this before OnInitDialog has subclassed the width edit, so the plain
  // control is the fallback.
  if (m_WidthEdit.m_hWnd) m_WidthEdit.SetWindowTextWithNotify(0, FormatBarValue(m_dWidth));
  else SetDlgItemText(IDC_BAR_WIDTH, FormatBarValue(m_dWidth));
  m_bShowing = FALSE;
}

// The members are assigned only after all four texts parse and the number lies within 1 to 1e6, so
// a half-typed value leaves them untouched.
BOOL CBarSettingsDlg::ReadControls() {
  double number = 0, start = 0, end = 0, width = 0;
  if (!ReadDouble(this, IDC_BAR_NUMBER, number) || !ReadDouble(this, IDC_BAR_START, start) ||
      !ReadDouble(this, IDC_BAR_END, end) || !ReadDouble(this, IDC_BAR_WIDTH, width))
    return FALSE;
  if (number < 1 || number > 1e6) return FALSE;
  m_nNumber = SaturatedLong(number);
  m_dStart = start;
  m_dEnd = end;
  m_dWidth = width;
  return TRUE;
}

void CBarSettingsDlg::OnNumberChange() {
  if (m_bShowing || !ReadControls()) return;
  if (m_nNumber > m_nMax) m_nNumber = m_nMax;
  // From here on a new range keeps the count and changes the width.
  m_bWidthTyped = FALSE;
  m_dWidth = (m_dEnd - m_dStart) / m_nNumber;
  ShowValues();
}

LRESULT CBarSettingsDlg::OnWidthChanged(WPARAM, LPARAM lParam) {
  if (m_bShowing || lParam != IDC_BAR_WIDTH || !ReadControls() || m_dWidth == 0) return 0;
  const double d = m_dEnd - m_dStart;
  const double n = std::round(d / m_dWidth);
  // A tiny width can overflow the quotient to infinity.
  if (!std::isfinite(n)) return 0;
  // The same number of bars: the typed width stays as it is, and a new range keeps it.
  m_bWidthTyped = TRUE;
  if (n == m_nNumber) return 0;
  if (n > m_nMax) {
    m_nNumber = m_nMax;
    m_dWidth = d / m_nMax;
  } else if (n < m_nMin) {
    m_nNumber = m_nMin;
    m_dWidth = d / m_nMin;
  } else {
    m_nNumber = SaturatedLong(n);
  }
  ShowValues();
  return 0;
}

void CBarSettingsDlg::OnRangeKillFocus() {
  if (m_bShowing || !ReadControls()) return;
  const double d = m_dEnd - m_dStart;
  // A typed width survives the new range unless the count hits a limit; otherwise the count stays
  // and the width follows.
  if (m_bWidthTyped && m_dWidth != 0) {
    const double n = std::round(d / m_dWidth);
    if (n > m_nMax) {
      m_nNumber = m_nMax;
      m_dWidth = d / m_nMax;
    } else if (n < m_nMin) {
      m_nNumber = m_nMin;
      m_dWidth = d / m_nMin;
    } else {
      m_nNumber = SaturatedLong(n);
    }
  } else if (m_nNumber > 0) {
    m_dWidth = d / m_nNumber;
  }
  ShowValues();
}
