/*
 * Shows the elasticity constant of a chosen substrate in one of three units, along with optional
 * thicknesses. The list selection copies a predefined substrate into m_Current, and ShowConstant
 * formats its constant for m_nUnit. The stored constant stays in dynes/cm2; only the displayed
 * text is converted.
 */
#include "ElasticityConstantsDlg.h"

#include "Controls.h"
#include "MsgMap.h"
#include "resource.h"

namespace {
// The height by which the dialog shrinks when the thicknesses are hidden.
constexpr int kThicknessesHeight = 110;
}  // namespace

IMPLEMENT_DYNAMIC(CElasticityConstantsDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CElasticityConstantsDlg, CBaseDialog)
ON_LBN_SELCHANGE(IDC_ELAS_LIST, &CElasticityConstantsDlg::OnSelectionChange)
ON_BN_CLICKED(IDC_ELAS_DYNES, &CElasticityConstantsDlg::OnUnit)
ON_BN_CLICKED(IDC_ELAS_PA, &CElasticityConstantsDlg::OnUnit)
ON_BN_CLICKED(IDC_ELAS_GPA, &CElasticityConstantsDlg::OnUnit)
END_MESSAGE_MAP()

CElasticityConstantsDlg::CElasticityConstantsDlg(CWnd* pParent) : CBaseDialog(IDD_ELASTICITY_CONSTANTS, pParent) {}

// One dyne/cm2 is 0.1 Pa, and a GPa is 1e9 Pa, hence 1e-10. A constant of 1.3e12 dynes/cm2 is
// therefore 1.3e11 Pa or 130 GPa.
double CElasticityConstantsDlg::UnitFactor(int nUnit) {
  if (nUnit == 1) return 0.1;
  if (nUnit == 2) return 1e-10;
  return 1.0;
}

CString CElasticityConstantsDlg::FormatConstant(double dConstant, int nUnit) {
  static const WCHAR* const kFormats[3] = {u"%.3g dynes/cm2", u"%.3g Pa", u"%.3g GPa"};
  CString s;
  // An index other than 1 or 2 falls back to dynes/cm2, matching UnitFactor's factor of 1.
  s.Format(kFormats[nUnit == 1 || nUnit == 2 ? nUnit : 0], dConstant * UnitFactor(nUnit));
  return s;
}

void CElasticityConstantsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_ELAS_DYNES, m_nUnit);
  // Hidden thickness fields are not exchanged, so their members keep the caller's values.
  if (!m_bHideThicknesses) {
    DDX_Text(pDX, IDC_ELAS_SUBSTRATE_THICKNESS, m_dSubstrateThickness);
    DDX_Text(pDX, IDC_ELAS_FILM_THICKNESS, m_dFilmThickness);
  }
}

BOOL CElasticityConstantsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetDlgItemText(IDC_ELAS_SUBSTRATE_UNIT, m_strSubstrateUnit);
  SetDlgItemText(IDC_ELAS_FILM_UNIT, m_strFilmUnit);
  if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_ELAS_LIST)); list && m_pSubstrates) {
    for (size_t k = 0; k < m_pSubstrates->size(); ++k) {
      const int item = list->AddString((*m_pSubstrates)[k].m_strSubstrateName);
      // A sorted list box may place the name elsewhere than k, so the vector index is stored with
      // the item.
      list->SetItemData(item, k);
      if ((*m_pSubstrates)[k].m_strSubstrateName == m_Current.m_strSubstrateName) list->SetCurSel(item);
    }
  }
  // SetCurSel sends no selection message, so the handler is called directly. If no name matched,
  // m_Current stays as the caller set it and its constant is still shown.
  OnSelectionChange();
  if (m_bHideThicknesses) {
    // Everything inside the group goes, and the buttons move up into its place.
    CRect group;
    if (CWnd* box = GetDlgItem(IDC_ELAS_THICKNESS_GROUP)) {
      box->GetWindowRect(&group);
      for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        CRect rc;
        child->GetWindowRect(&rc);
        CRect inside;
        // A child is hidden only if its intersection with the group equals its own rectangle, so
        // one that merely overlaps stays visible. The group box matches itself and goes too.
        if (inside.IntersectRect(&rc, &group) && inside == rc) child->ShowWindow(SW_HIDE);
      }
    }
    for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
      if (CWnd* button = GetDlgItem(id)) {
        CRect rc;
        button->GetWindowRect(&rc);
        // GetWindowRect gives screen coordinates, while MoveWindow on a child expects the parent's
        // client coordinates.
        ScreenToClient(&rc);
        rc.OffsetRect(0, -kThicknessesHeight);
        button->MoveWindow(&rc);
      }
    }
    CRect rc;
    GetWindowRect(&rc);
    SetWindowPos(nullptr, 0, 0, rc.Width(), rc.Height() - kThicknessesHeight, SWP_NOMOVE | SWP_NOZORDER);
  }
  return TRUE;
}

void CElasticityConstantsDlg::OnSelectionChange() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_ELAS_LIST));
  const int item = list ? list->GetCurSel() : LB_ERR;
  if (item != LB_ERR && m_pSubstrates) {
    const size_t k = static_cast<size_t>(list->GetItemData(item));
    if (k < m_pSubstrates->size()) m_Current = (*m_pSubstrates)[k];
  }
  ShowConstant();
}

void CElasticityConstantsDlg::OnUnit() {
  // Exchanges just the radio group, so changing the unit does not validate or store the thickness
  // fields.
  CDataExchange dx(this, TRUE);
  DDX_Radio(&dx, IDC_ELAS_DYNES, m_nUnit);
  m_dUnitFactor = UnitFactor(m_nUnit);
  ShowConstant();
}

void CElasticityConstantsDlg::ShowConstant() {
  SetDlgItemText(IDC_ELAS_CONSTANT, FormatConstant(m_Current.m_dElasticityConstant, m_nUnit));
}
