/*
 * Edits a threshold in a chosen reference and converts it to and from a height above the lowest
 * point. m_Value is held in the reference m_nReference names, so the two have to change together.
 * SetThreshold sets up range, offset and value before the dialog opens; OnValueChange then tracks
 * typing and OnReference converts on a switch. m_bShowing keeps the dialog's own writes from being
 * taken as typing.
 */
#include "EnterThresholdDlg.h"

#include "KXMatrix16.h"
#include "MsgMap.h"
#include "resource.h"

namespace {
// The radios in the order of the references.
const int kReferences[3] = {IDC_ENTER_THRESHOLD_LOWEST, IDC_ENTER_THRESHOLD_MEAN, IDC_ENTER_THRESHOLD_DEPTH};
}  // namespace

IMPLEMENT_DYNAMIC(CEnterThresholdDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CEnterThresholdDlg, CBaseDialog)
ON_BN_CLICKED(IDC_ENTER_THRESHOLD_LOWEST, &CEnterThresholdDlg::OnReference)
ON_BN_CLICKED(IDC_ENTER_THRESHOLD_MEAN, &CEnterThresholdDlg::OnReference)
ON_BN_CLICKED(IDC_ENTER_THRESHOLD_DEPTH, &CEnterThresholdDlg::OnReference)
ON_EN_CHANGE(IDC_ENTER_THRESHOLD_VALUE, &CEnterThresholdDlg::OnValueChange)
END_MESSAGE_MAP()

CEnterThresholdDlg::CEnterThresholdDlg(CWnd* pParent) : CBaseDialog(IDD_ENTER_THRESHOLD, pParent) {}

void CEnterThresholdDlg::SetThreshold(BOOL bPercent, double dThreshold, int nReference, const CKXObject* pStudiable) {
  m_bPercent = bPercent;
  m_pStudiable = pStudiable;
  m_nReference = nReference;
  m_dRange = m_dOffset = 0;
  m_strUnit.Empty();
  // A percentage spans 0 to 100 with no offset, so 30 from the lowest point reads as 70 in depth.
  if (bPercent) {
    m_strUnit = u"%";
    m_dRange = 100;
  } else if (const auto* m = dynamic_cast<const CKXMatrix16*>(pStudiable)) {
    m_strUnit = m->GetLengthUnit(AXIS_Z);
    m_dRange = m->ZStepsToLengthUnit(static_cast<double>(m->GetZMax()) - m->GetZMin());
    m_dOffset = -m->ZStepsToLengthUnit(m->GetZMin());
  }
  // Comes last because the conversion uses the reference, range and offset set above.
  m_Value.value = FromLowestPointReference(dThreshold);
}

void CEnterThresholdDlg::GetThreshold(double& dThreshold, int& nReference) const {
  dThreshold = ToLowestPointReference(m_Value.value);
  nReference = m_nReference;
}

double CEnterThresholdDlg::ToLowestPointReference(double dValue) const {
  if (m_nReference == 1) return dValue + m_dOffset;
  if (m_nReference == 2) return m_dRange - dValue;
  return dValue;
}

// For points from -2 to 8 the range is 10 and the offset 2. A threshold 3 above the lowest point
// then shows as 3 - 2 = 1 from the mean plane, or 10 - 3 = 7 in depth. ToLowestPointReference
// undoes this: 1 + 2 = 3 and 10 - 7 = 3.
double CEnterThresholdDlg::FromLowestPointReference(double dValue) const {
  if (m_nReference == 1) return dValue - m_dOffset;
  if (m_nReference == 2) return m_dRange - dValue;
  return dValue;
}

BOOL CEnterThresholdDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetDlgItemText(IDC_ENTER_THRESHOLD_UNIT, m_strUnit);
  // A percentage has no mean plane.
  if (m_bPercent) GetDlgItem(IDC_ENTER_THRESHOLD_MEAN)->EnableWindow(FALSE);
  return TRUE;
}

void CEnterThresholdDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  m_bShowing = TRUE;
  DDX_EditNumber(pDX, IDC_ENTER_THRESHOLD_VALUE, m_Value);
  m_bShowing = FALSE;
  // Saving needs no radio read, since OnReference already keeps m_nReference current.
  if (pDX->m_bSaveAndValidate) return;
  for (int i = 0; i < 3; ++i) CheckDlgButton(kReferences[i], i == m_nReference ? BST_CHECKED : BST_UNCHECKED);
}

void CEnterThresholdDlg::ShowValue() {
  CDataExchange dx(this, FALSE);
  m_bShowing = TRUE;
  DDX_EditNumber(&dx, IDC_ENTER_THRESHOLD_VALUE, m_Value);
  m_bShowing = FALSE;
}

void CEnterThresholdDlg::OnReference() {
  // The same threshold, shown in the newly checked reference.
  const double t = ToLowestPointReference(m_Value.value);
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(kReferences[i]) == BST_CHECKED) m_nReference = i;
  // The height was taken under the old reference; converting it after m_nReference changes keeps
  // the threshold itself the same.
  m_Value.value = FromLowestPointReference(t);
  ShowValue();
}

void CEnterThresholdDlg::OnValueChange() {
  if (m_bShowing) return;
  CString typed;
  GetDlgItemText(IDC_ENTER_THRESHOLD_VALUE, typed);
  CString kept;
  double value = 0;
  // Text that does not read as a number leaves the last good value in place, and that is what a
  // change of reference converts.
  if (ReadEditNumber(typed, 1, kept, value)) {
    m_Value.value = value;
    m_Value.text = kept;
  }
}
