/*
 * Runs a modal choice between three image normalizations, held as a radio index. With a studiable,
 * the index is first passed through GetPossibleImageNormalizations, whose flags decide which
 * radios are enabled.
 */
#include "ChooseNormalizationDlg.h"

#include "NormalisationModes.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CChooseNormalizationDlg, CBaseDialog)

CChooseNormalizationDlg::CChooseNormalizationDlg(CWnd* pParent) : CBaseDialog(IDD_CHOOSE_NORMALIZATION, pParent) {}

BOOL CChooseNormalizationDlg::Choose(int& nSelection, const CKXObject* pStudiable, CWnd* pParent) {
  CChooseNormalizationDlg dlg(pParent);
  dlg.m_nSelection = nSelection;
  dlg.m_pStudiable = pStudiable;
  if (dlg.DoModal() != IDOK) return FALSE;
  // Written only after OK, so a cancelled dialog leaves the caller's value alone.
  nSelection = dlg.m_nSelection;
  return TRUE;
}

BOOL CChooseNormalizationDlg::OnInitDialog() {
  // A choice outside the three shows none rather than leaving the group unset.
  if (m_nSelection < 0 || m_nSelection > 2) m_nSelection = 0;
  // Both start TRUE, so without a studiable neither radio is disabled.
  BOOL bPoints = TRUE, bReal = TRUE;
  if (m_pStudiable) {
    // The mode is one less than the radio index: selection 2 goes in as mode 1, and a mode of -1
    // comes back as selection 0.
    int mode = m_nSelection - 1;
    GetPossibleImageNormalizations(m_pStudiable, bPoints, mode, bReal);
    m_nSelection = mode + 1;
  }
  // The selection has to be settled before this call, as the data exchange it runs checks the
  // matching radio.
  CBaseDialog::OnInitDialog();
  if (m_Link.SubclassDlgItem(IDC_NORMALIZE_LINK, this)) m_Link.SetHelpTopic(IDD_CHOOSE_NORMALIZATION);
  if (CWnd* w = GetDlgItem(IDC_NORMALIZE_POINTS)) w->EnableWindow(bPoints);
  if (CWnd* w = GetDlgItem(IDC_NORMALIZE_REAL)) w->EnableWindow(bReal);
  return TRUE;
}

void CChooseNormalizationDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_NORMALIZE_NONE, m_nSelection);
}
