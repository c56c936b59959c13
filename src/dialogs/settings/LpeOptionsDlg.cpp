#include "LpeOptionsDlg.h"

#include <exception>

#include "NumbersPrefs.h"
#include "MsgMap.h"
#include "PreviewFrames.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CLpeOptionsDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CLpeOptionsDlg, CBaseDialog)
ON_CBN_SELCHANGE(IDC_LPE_FILTER_SIZE, &CLpeOptionsDlg::OnFilterSize)
ON_BN_CLICKED(IDC_LPE_USE_HEIGHT, &CLpeOptionsDlg::OnCriterionBox)
ON_BN_CLICKED(IDC_LPE_USE_AREA, &CLpeOptionsDlg::OnCriterionBox)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CLpeOptionsDlg::OnEditChanged)
END_MESSAGE_MAP()

CLpeOptionsDlg::CLpeOptionsDlg(CWnd* pParent) : CBaseDialog(IDD_LPE_OPTIONS, pParent) {}

void CLpeOptionsDlg::SetHeightThreshold(double d) {
  m_dHeight = d;
  m_bUseHeight = d != 0;
}

void CLpeOptionsDlg::SetAreaThreshold(double d) {
  m_dArea = d;
  m_bUseArea = d != 0;
}

void CLpeOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_LPE_USE_HEIGHT, m_bUseHeight);
  DDX_Check(pDX, IDC_LPE_USE_AREA, m_bUseArea);
}

BOOL CLpeOptionsDlg::OnInitDialog() {
  try {
    CBaseDialog::OnInitDialog();
    AddHintTextColor(IDC_LPE_HINT_FILTER);
    AddHintTextColor(IDC_LPE_HINT_MERGE);
    m_FilterBox.SubclassDlgItem(IDC_LPE_FILTER_SIZE, this);
    m_HeightEdit.SubclassDlgItem(IDC_LPE_HEIGHT, this);
    m_AreaEdit.SubclassDlgItem(IDC_LPE_AREA, this);
    FillFilterSizeBox(m_FilterBox, u"%d x %d", static_cast<UINT>(m_nFilterSize > 0 ? m_nFilterSize : 0));
    // A size the box cannot show (no filter, a stray value) becomes the one it shows, so OK gives
    // back what the user saw.
    m_nFilterSize = static_cast<int>(FilterSizeOfItem(m_FilterBox.GetCurSel()));
    for (CCustomEdit* edit : {&m_HeightEdit, &m_AreaEdit}) {
      edit->SetWindowText(FormatDisplayValue(100.0 * (edit == &m_HeightEdit ? m_dHeight : m_dArea)));
      edit->CommitText();
    }
    UpdateData(FALSE);
  } catch (const std::exception&) {
    EndDialog(3);
  }
  return TRUE;
}

void CLpeOptionsDlg::OnFilterSize() { m_nFilterSize = static_cast<int>(FilterSizeOfItem(m_FilterBox.GetCurSel())); }

void CLpeOptionsDlg::OnCriterionBox() { UpdateData(TRUE); }

LRESULT CLpeOptionsDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  const UINT nEdit = static_cast<UINT>(lParam);
  if (nEdit != IDC_LPE_HEIGHT && nEdit != IDC_LPE_AREA) return 0;
  const bool bHeight = nEdit == IDC_LPE_HEIGHT;
  ApplyCriterionPercent(this, bHeight ? m_HeightEdit : m_AreaEdit, bHeight ? m_dHeight : m_dArea,
                        bHeight ? m_bUseHeight : m_bUseArea, bHeight ? IDC_LPE_USE_HEIGHT : IDC_LPE_USE_AREA);
  return 0;
}

void CLpeOptionsDlg::OnOK() {
  // An entry still in its pause counts as finished: OK keeps what the user typed, and stays open
  // after the warning on a text that is no number, showing the value kept.
  bool bRefused = false;
  for (CCustomEdit* edit : {&m_HeightEdit, &m_AreaEdit}) {
    CString text;
    edit->GetWindowText(text);
    text.Trim();
    double d = 0;
    if (text != edit->GetCommittedText() && !ParseWholeDouble(text, d)) bRefused = true;
    edit->NotifyParentIfChanged();
  }
  if (bRefused || !UpdateData(TRUE)) return;
  EndDialog(IDOK);
}
