/*
 * Lets the user choose the kind of structuring element and one of the sizes offered by the caller.
 * The caller sets the public members before the run and reads m_nSizeIndex and m_nElementType
 * after OK; the pointed-to profile and sizes must outlive the dialog. Switching the kind also
 * changes the label beside the size.
 */
#include "MorphoSizeElementDlg.h"

#include "Controls.h"
#include "KXBaseMatrix.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "MessageBoxes.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CMorphoSizeElementDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CMorphoSizeElementDlg, CBaseDialog)
ON_BN_CLICKED(IDC_MS_FLAT, &CMorphoSizeElementDlg::OnElementType)
ON_BN_CLICKED(IDC_MS_SPHERE, &CMorphoSizeElementDlg::OnElementType)
END_MESSAGE_MAP()

CMorphoSizeElementDlg::CMorphoSizeElementDlg(CWnd* pParent) : CBaseDialog(IDD_MORPHO_SIZE_ELEMENT, pParent) {}

BOOL CMorphoSizeElementDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!m_pStudiable) {
    EndDialog(3);
    return TRUE;
  }
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_MS_SIZES));
  const CString unit = m_pStudiable->GetLengthUnit(AXIS_X);
  if (combo && m_pSizes) {
    // Lines are added in the order of m_pSizes and the chosen line number is returned as an index
    // into it, so the box must not sort its strings.
    for (double size : *m_pSizes) combo->AddString(FormatNumberWithPrefs(size) + u" " + unit);
    if (m_nSizeIndex >= 0 && m_nSizeIndex < static_cast<int>(m_pSizes->size())) combo->SetCurSel(m_nSizeIndex);
  }
  ShowSizeLabel();
  return TRUE;
}

void CMorphoSizeElementDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_MS_FLAT, m_nElementType);
}

void CMorphoSizeElementDlg::ShowSizeLabel() {
  m_strSizeLabel = LoadStringById(m_nElementType == 1 ? IDS_ELEMENT_RADIUS : IDS_ELEMENT_SIZE);
  SetDlgItemText(IDC_MS_SIZE_LABEL, m_strSizeLabel);
}

void CMorphoSizeElementDlg::OnElementType() {
  // The same numbering as DDX_Radio gives the group, flat 0 and sphere 1, so OnOK reads back the
  // same value.
  m_nElementType = IsDlgButtonChecked(IDC_MS_SPHERE) == BST_CHECKED ? 1 : 0;
  ShowSizeLabel();
}

void CMorphoSizeElementDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // With no line chosen (an empty list) the index stays as it came.
  if (auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_MS_SIZES))) {
    const int sel = combo->GetCurSel();
    if (sel >= 0) m_nSizeIndex = sel;
  }
  EndDialog(IDOK);
}
