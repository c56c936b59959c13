/*
 * Runs the dialog for the number of histogram bars, in which number and bar width describe the
 * same division of a fixed range. Typing in one field recomputes the other from m_dTotal, and OK
 * checks the number field once more before RunDensitySettings hands the result back.
 */
#include "SurfaceStudyDialogs.h"

#include <cmath>

#include "NumbersPrefs.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "resource.h"
#include "Utilities.h"

BEGIN_MESSAGE_MAP(CDensitySettings, CBaseDialog)
ON_EN_CHANGE(IDC_DENSITY_NUMBER, &CDensitySettings::OnNumberChange)
ON_EN_CHANGE(IDC_DENSITY_WIDTH, &CDensitySettings::OnWidthChange)
ON_BN_CLICKED(IDC_DENSITY_DEFAULT, &CDensitySettings::OnDefault)
END_MESSAGE_MAP()

CDensitySettings::CDensitySettings(CWnd* pParent) : CBaseDialog(IDD_DENSITY_SETTINGS, pParent) {}

void CDensitySettings::ShowValue(int nID, double d) {
  // Setting the text sends EN_CHANGE before the call returns. The flag makes both change handlers
  // ignore it; without it, each field would rewrite the other while the user types.
  m_bUpdating = TRUE;
  SetDlgItemText(nID, FormatDisplayValue(d));
  m_bUpdating = FALSE;
}

BOOL CDensitySettings::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  ShowValue(IDC_DENSITY_NUMBER, m_dNumber);
  ShowValue(IDC_DENSITY_WIDTH, m_dWidth);
  SetDlgItemText(IDC_DENSITY_UNIT, SubstituteMicroSign(m_strUnit));
  return TRUE;
}

namespace {

BOOL ReadNumber(CWnd* pDlg, int nID, double& d) {
  CString text;
  pDlg->GetDlgItemText(nID, text);
  text.Trim();
  if (text.IsEmpty()) return FALSE;
  const std::string narrow = CStringA(text).GetString();
  char* end = nullptr;
  d = std::strtod(narrow.c_str(), &end);
  // The end test refuses trailing characters such as "12x", and isfinite refuses "inf" and "nan",
  // which strtod accepts.
  return end && *end == '\0' && std::isfinite(d);
}

}  // namespace

void CDensitySettings::OnNumberChange() {
  double n = 0;
  if (m_bUpdating || !ReadNumber(this, IDC_DENSITY_NUMBER, n) || n <= 0) return;
  m_dNumber = std::min(n, static_cast<double>(m_nMax));
  m_dWidth = m_dTotal / m_dNumber;
  ShowValue(IDC_DENSITY_WIDTH, m_dWidth);
}

void CDensitySettings::OnWidthChange() {
  double w = 0;
  if (m_bUpdating || !ReadNumber(this, IDC_DENSITY_WIDTH, w) || w <= 0) return;
  // The number is kept whole and the width fitted to it: for a range of 10, a typed width of 3
  // gives round(3.33) = 3 bars and m_dWidth = 3.33. The typed text itself stays as it is.
  m_dNumber = std::min(std::round(m_dTotal / w), static_cast<double>(m_nMax));
  if (m_dNumber < 1) m_dNumber = 1;
  m_dWidth = m_dTotal / m_dNumber;
  ShowValue(IDC_DENSITY_NUMBER, m_dNumber);
}

void CDensitySettings::OnDefault() {
  m_dNumber = 20;
  m_dWidth = m_dTotal * 0.05;
  ShowValue(IDC_DENSITY_NUMBER, m_dNumber);
  ShowValue(IDC_DENSITY_WIDTH, m_dWidth);
}

void CDensitySettings::OnOK() {
  double n = 0;
  // The field is read again because OnNumberChange caps m_dNumber: a typed 500 left 100 there, yet
  // is refused here.
  if (!ReadNumber(this, IDC_DENSITY_NUMBER, n) || n < m_nMin || n > m_nMax) {
    MessageBoxById(IDS_NUMBER_OUT_OF_SCALE, MB_OK | MB_ICONEXCLAMATION, 0);
    m_dNumber = 20;
    ShowValue(IDC_DENSITY_NUMBER, m_dNumber);
    return;
  }
  m_dNumber = n;
  EndDialog(IDOK);
}

BOOL RunDensitySettings(CWnd* pParent, double dRange, int& nBars, const CString& strUnit) {
  CDensitySettings dlg(pParent);
  dlg.m_dTotal = dRange;
  dlg.m_dNumber = nBars;
  dlg.m_dWidth = nBars > 0 ? dRange / nBars : 0;
  dlg.m_strUnit = strUnit;
  if (dlg.DoModal() != IDOK) return FALSE;
  nBars = SaturatedLong(dlg.m_dNumber);
  return TRUE;
}

