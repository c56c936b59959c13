/*
 * Edits the options of the segmentation in a dialog that exchanges them through its members. The
 * caller sets those before opening, OnInitDialog copies them into the controls, and OnOK checks
 * the input and writes them back before closing with IDOK. Any other way out leaves the members as
 * they were set.
 */
#include "LpeOptionsDlg.h"

#include <cmath>
#include <string>

#include "FormFitServices.h"
#include "MessageBoxes.h"
#include "resource.h"

namespace {

constexpr int kLpeFilterSizes[] = {3, 5, 7, 9};

// A percentage typed in the edit, 0 to 100.
bool ReadLpePercent(CWnd* pDlg, int nID, double& d) {
  CString text;
  pDlg->GetDlgItemText(nID, text);
  text.Trim();
  // An empty text has to be refused here: strtod would stop at its terminating zero and the check
  // below would accept it as 0.
  if (text.IsEmpty()) return false;
  const std::string narrow = CStringA(text).GetString();
  char* end = nullptr;
  d = std::strtod(narrow.c_str(), &end);
  // The whole text must be a number, so "5%" fails at the percent sign. An overflow such as 1e400
  // is refused as not finite.
  return end && *end == '\0' && std::isfinite(d) && d >= 0 && d <= 100;
}

}  // namespace

CLpeOptionsDlg::CLpeOptionsDlg(CWnd* pParent) : CBaseDialog(IDD_LPE_OPTIONS, pParent) {}

void CLpeOptionsDlg::SetHeightThreshold(double d) {
  m_dHeight = d;
  m_bUseHeight = d != 0;
}

void CLpeOptionsDlg::SetAreaThreshold(double d) {
  m_dArea = d;
  m_bUseArea = d != 0;
}

BOOL CLpeOptionsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  int selected = 0;
  for (int i = 0; i < 4; ++i) {
    CString s;
    s.Format(u"%d x %d", kLpeFilterSizes[i], kLpeFilterSizes[i]);
    SendDlgItemMessage(IDC_LPE_FILTER_SIZE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.GetString()));
    // A size that is not in the list, such as 0, leaves the first entry selected, and OK then
    // stores 3.
    if (kLpeFilterSizes[i] == m_nFilterSize) selected = i;
  }
  SendDlgItemMessage(IDC_LPE_FILTER_SIZE, CB_SETCURSEL, static_cast<WPARAM>(selected));
  CheckDlgButton(IDC_LPE_USE_HEIGHT, m_bUseHeight ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_LPE_USE_AREA, m_bUseArea ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(IDC_LPE_HEIGHT, FormatDisplayValue(m_dHeight * 100));
  SetDlgItemText(IDC_LPE_AREA, FormatDisplayValue(m_dArea * 100));
  return TRUE;
}

void CLpeOptionsDlg::OnOK() {
  double h = 0, a = 0;
  const BOOL bHeight = IsDlgButtonChecked(IDC_LPE_USE_HEIGHT) == BST_CHECKED;
  const BOOL bArea = IsDlgButtonChecked(IDC_LPE_USE_AREA) == BST_CHECKED;
  // Only ticked thresholds are parsed, and nothing is stored until both pass. An unticked one
  // keeps its former fraction.
  if ((bHeight && !ReadLpePercent(this, IDC_LPE_HEIGHT, h)) || (bArea && !ReadLpePercent(this, IDC_LPE_AREA, a))) {
    MessageBoxById(IDS_NUMBER_OUT_OF_SCALE, MB_OK | MB_ICONEXCLAMATION, 0);
    return;
  }
  const int sel = static_cast<int>(SendDlgItemMessage(IDC_LPE_FILTER_SIZE, CB_GETCURSEL));
  if (sel >= 0 && sel < 4) m_nFilterSize = kLpeFilterSizes[sel];
  m_bUseHeight = bHeight;
  m_bUseArea = bArea;
  if (bHeight) m_dHeight = h * 0.01;
  if (bArea) m_dArea = a * 0.01;
  EndDialog(IDOK);
}
