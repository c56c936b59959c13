/*
 * Asks how to show a wafer and at what angle, working on copies so that a cancelled run changes
 * nothing for the caller. RunFlatOrNotchSelection loads the values, runs the dialog and reads them
 * back on OK only. The radio group reaches m_nDisplayMode through DoDataExchange, while the angle
 * follows each finished entry through OnEditValidated.
 */
#include "FlatOrNotchSelectionDlg.h"

#include "AngleFormat.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CFlatOrNotchSelectionDlg, CDialog)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CFlatOrNotchSelectionDlg::OnEditValidated)
END_MESSAGE_MAP()

CFlatOrNotchSelectionDlg::CFlatOrNotchSelectionDlg(CWnd* pParent) : CDialog(IDD_FLAT_OR_NOTCH, pParent) {}

void CFlatOrNotchSelectionDlg::SetValues(double dAngle, BOOL bAligned, BOOL bNotch) {
  // The notch flag counts only when aligned: (FALSE, TRUE) gives 0, (TRUE, FALSE) 1 and (TRUE,
  // TRUE) 2.
  m_nDisplayMode = !bAligned ? 0 : bNotch ? 2 : 1;
  m_dAngle = dAngle;
}

void CFlatOrNotchSelectionDlg::GetValues(double& dAngle, BOOL& bAligned, BOOL& bNotch) const {
  dAngle = m_dAngle;
  bAligned = m_nDisplayMode != 0;
  if (m_nDisplayMode != 0) bNotch = m_nDisplayMode == 2;
}

void CFlatOrNotchSelectionDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_FON_WHOLE, m_nDisplayMode);
}

BOOL CFlatOrNotchSelectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_AngleEdit.SubclassDlgItem(IDC_FON_ANGLE, this);
  m_AngleEdit.SetWindowText(FormatAngleEntry(m_dAngle));
  return TRUE;
}

LRESULT CFlatOrNotchSelectionDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_FON_ANGLE) return 0;
  double d = m_dAngle;
  // A refused entry leaves m_dAngle alone, so the next line puts the last accepted angle back; an
  // accepted one is shown again as rounded.
  if (m_AngleEdit.GetDoubleInRange(&d, 0.0, 360.0)) m_dAngle = RoundAngleEntry(d);
  m_AngleEdit.SetWindowText(FormatAngleEntry(m_dAngle));
  return 0;
}

BOOL RunFlatOrNotchSelection(CWnd* pParent, double& dAngle, BOOL& bAligned, BOOL& bNotch) {
  CFlatOrNotchSelectionDlg dlg(pParent);
  dlg.SetValues(dAngle, bAligned, bNotch);
  if (dlg.DoModal() != IDOK) return FALSE;
  dlg.GetValues(dAngle, bAligned, bNotch);
  return TRUE;
}
