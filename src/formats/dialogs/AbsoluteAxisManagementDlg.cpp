/*
 * Shows the offset, length unit and absolute flag of each axis of one matrix and takes the edited
 * values back. SetStudiable and SetOffsetsEditable must be called before the dialog opens, because
 * OnInitDialog already uses both. ShownMatrix picks the matrix, OnInitDialog copies its values
 * into the members, and DoDataExchange moves them to and from the controls. OnOK then puts the
 * result into the matrix, or into the members of a series.
 */
#include "AbsoluteAxisManagementDlg.h"

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MsgMap.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CAbsoluteAxisManagementDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CAbsoluteAxisManagementDlg, CBaseDialog)
END_MESSAGE_MAP()

CAbsoluteAxisManagementDlg::CAbsoluteAxisManagementDlg(CWnd* pParent) : CBaseDialog(IDD_ABSOLUTE_AXES, pParent) {}

// A null pointer or another type fails both casts and gives null; OnInitDialog then keeps the
// members' initial values.
CKXMatrix16* CAbsoluteAxisManagementDlg::ShownMatrix() const {
  if (auto* m = dynamic_cast<CKXMatrix16*>(m_pStudiable)) return m;
  if (auto* s = dynamic_cast<CKXMatrix16Series*>(m_pStudiable)) return s->GetItemClamped(0);
  return nullptr;
}

void CAbsoluteAxisManagementDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_AAX_X_OFFSET, m_dXOffset);
  DDX_Text(pDX, IDC_AAX_Y_OFFSET, m_dYOffset);
  DDX_Text(pDX, IDC_AAX_Z_OFFSET, m_dZOffset);
  DDX_Text(pDX, IDC_AAX_X_UNIT, m_strXUnit);
  DDX_Text(pDX, IDC_AAX_Y_UNIT, m_strYUnit);
  DDX_Text(pDX, IDC_AAX_Z_UNIT, m_strZUnit);
  DDX_Check(pDX, IDC_AAX_X_ABSOLUTE, m_bXAbsolute);
  DDX_Check(pDX, IDC_AAX_Y_ABSOLUTE, m_bYAbsolute);
  DDX_Check(pDX, IDC_AAX_Z_ABSOLUTE, m_bZAbsolute);
}

BOOL CAbsoluteAxisManagementDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!m_bOffsetsEditable)
    for (UINT id : {IDC_AAX_X_OFFSET, IDC_AAX_Y_OFFSET, IDC_AAX_Z_OFFSET})
      if (CWnd* p = GetDlgItem(id)) p->EnableWindow(FALSE);
  AddHintTextColor(IDC_AAX_NOTE);
  if (const CKXMatrix16* m = ShownMatrix()) {
    m_dXOffset = m->GetAxisOffset(AXIS_X);
    m_strXUnit = m->GetLengthUnit(AXIS_X);
    m_bXAbsolute = m->m_bXAbsolute;
    m_dZOffset = m->GetAxisOffset(AXIS_Z);
    m_strZUnit = m->GetLengthUnit(AXIS_Z);
    m_bZAbsolute = m->m_bZAbsolute;
    // A profile has no Y axis to show, so its Y controls are disabled and the Y members cleared.
    if (m->GetStudiableType() == STUDIABLE_PROFILE) {
      for (UINT id : {IDC_AAX_Y_LABEL, IDC_AAX_Y_OFFSET, IDC_AAX_Y_UNIT, IDC_AAX_Y_ABSOLUTE})
        if (CWnd* p = GetDlgItem(id)) p->EnableWindow(FALSE);
      m_dYOffset = 0;
      m_strYUnit.Empty();
      m_bYAbsolute = FALSE;
    } else {
      m_dYOffset = m->GetAxisOffset(AXIS_Y);
      m_strYUnit = m->GetLengthUnit(AXIS_Y);
      m_bYAbsolute = m->m_bYAbsolute;
    }
  }
  // The members were set after the base call, so they reach the controls by this transfer.
  UpdateData(FALSE);
  return TRUE;
}

void CAbsoluteAxisManagementDlg::OnOK() {
  // Text that fails the exchange leaves the dialog open and the studiable unchanged.
  if (!UpdateData(TRUE)) return;
  if (auto* m = dynamic_cast<CKXMatrix16*>(m_pStudiable)) {
    const int kind = m->GetStudiableType();
    // These kinds take a Y offset. On a surface, X unticked with Y ticked sets both flags; for
    // another kind both follow X.
    const bool bPlane = kind == STUDIABLE_SURFACE || kind == STUDIABLE_DISC || kind == STUDIABLE_DISC_2;
    // X and Y go together: one flag for the plane.
    const BOOL bPlaneAbsolute = bPlane ? (m_bXAbsolute || m_bYAbsolute) : m_bXAbsolute;
    // Read-only offsets are shown rounded: storing them back would move the data.
    if (m_bOffsetsEditable) {
      m->SetAxisOffset(AXIS_X, m_dXOffset);
      if (bPlane) m->SetAxisOffset(AXIS_Y, m_dYOffset);
      m->SetAxisOffset(AXIS_Z, m_dZOffset);
    }
    m->m_bXAbsolute = m->m_bYAbsolute = bPlaneAbsolute;
    m->m_bZAbsolute = m_bZAbsolute;
  } else if (auto* s = dynamic_cast<CKXMatrix16Series*>(m_pStudiable)) {
    for (INT_PTR i = 0; i < s->GetMemberArraySize(); ++i)
      if (CKXMatrix16* member = s->GetMember(i)) {
        member->m_bXAbsolute = member->m_bYAbsolute = m_bXAbsolute;
        member->m_bZAbsolute = m_bZAbsolute;
      }
    // Comes after the loop, so that the summary is updated from members that already carry the new
    // flags.
    s->UpdateSummaryMatrix();
  }
  EndDialog(IDOK);
}
