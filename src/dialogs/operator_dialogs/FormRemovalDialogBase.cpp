/*
 * Carries form removal settings between an operator's record and the dialog's members, for dialogs
 * that supply the zone mask and the last form code. SetRecord keeps a private copy of the record's
 * mask, which TakeStartMask later hands out when its size fits the source; otherwise the zone
 * steps are replayed into a new mask. GetRecord goes the other way and adds copies of the computed
 * surfaces, provided the derived dialog has set m_bResultValid.
 */
#include "FormRemovalDialogBase.h"

#include "FormRemovalOperator.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "Units.h"
#include "resource.h"

CFormRemovalDialogBase::CFormRemovalDialogBase(UINT nTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent,
                                               UINT nWantRemoved, UINT nWantAlone)
    : CKXDialog(nTemplate, nMacroMode, pParent), m_nWantRemovedId(nWantRemoved), m_nWantAloneId(nWantAlone) {
  m_pOperator = pOperator;
  // Null for another kind of operator; SetRecord then tries the record's operator.
  m_pFormOperator = dynamic_cast<CFormRemovalOperator*>(pOperator);
  m_bMacro = nMacroMode != 0;
}

CFormRemovalDialogBase::~CFormRemovalDialogBase() = default;

const CMask* CFormRemovalDialogBase::BaseMask() const {
  return m_pFormOperator ? m_pFormOperator->GetUserMask() : nullptr;
}

void CFormRemovalDialogBase::SetRecord(CFormRemovalDialogRecord& record) {
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  if (!m_pFormOperator) m_pFormOperator = dynamic_cast<CFormRemovalOperator*>(record.m_pOperator);
  if (!m_pOperator) m_pOperator = record.m_pOperator;
  m_bMacro = m_bMacro || record.m_bMacroMode;
  // A form code outside 0..LastForm() becomes 0: where LastForm() is 2, a stored 3 opens as the
  // polynomial.
  m_nForm = record.m_nFormToRemove >= 0 && record.m_nFormToRemove <= LastForm() ? record.m_nFormToRemove : 0;
  m_nComputedForm = m_nForm;
  m_bWantFormRemoved = record.m_bWantFormRemoved ? TRUE : FALSE;
  m_bWantFormAlone = record.m_bWantFormAlone ? TRUE : FALSE;
  m_nDegree = record.m_nPolynomDegree;
  m_zone.CopyStepsFrom(record.m_Steps);
  m_pPendingMask = record.m_pMask ? std::make_unique<CMask>(*record.m_pMask) : nullptr;
}

void CFormRemovalDialogBase::GetRecord(CFormRemovalDialogRecord& record) const {
  // Without a zone mask the record keeps the mask it had.
  if (const CMask* mask = GetZoneMask()) record.m_pMask = std::make_unique<CMask>(*mask);
  DeleteAllObjects(record.m_Steps);
  m_zone.CopyStepsTo(record.m_Steps);
  // The record holds the radius in the X axis' unit.
  const double f = m_pSource ? UnitToMillimetreFactor(m_pSource->GetLengthUnit(AXIS_X)) : 1.0;
  // With a factor of 0.001 mm per unit, a radius of 2 mm is stored as 2000. A factor of zero would
  // divide by zero, so the radius then stays in millimetres.
  record.m_dRadius = f > 0.0 ? m_dRadius / f : m_dRadius;
  record.m_nPolynomDegree = m_nDegree;
  record.m_bWantFormRemoved = m_bWantFormRemoved;
  record.m_bWantFormAlone = m_bWantFormAlone;
  record.m_nFormToRemove = m_nForm;
  const bool bAll = (!m_bWantFormAlone || m_pForm) && (!m_bWantFormRemoved || m_pResidual);
  record.m_strFormText = m_nForm == FORM_POLYNOMIAL && bAll ? m_strFormText : CString();
  // The form removed, then the form alone, each when wanted.
  DeleteAllObjects(record.m_PreviewResults);
  if (!m_bResultValid) return;
  // Clones are added, so the dialog keeps its own surfaces and the record's list can be emptied
  // independently.
  if (m_bWantFormRemoved && m_pResidual) record.m_PreviewResults.Add(m_pResidual->Clone());
  if (m_bWantFormAlone && m_pForm) record.m_PreviewResults.Add(m_pForm->Clone());
}

std::unique_ptr<CMask> CFormRemovalDialogBase::TakeStartMask(int nx, int ny) {
  m_zone.SetSource(m_pSource, BaseMask());
  // The move empties m_pPendingMask even when the size does not fit, so the stored mask is used at
  // most once.
  std::unique_ptr<CMask> mask = std::move(m_pPendingMask);
  if (mask && mask->GetNx() == nx && mask->GetNy() == ny) return mask;
  return m_zone.BuildMask(nx, ny);
}

void CFormRemovalDialogBase::ControlsToMembers() {
  m_bWantFormRemoved = IsDlgButtonChecked(m_nWantRemovedId) ? TRUE : FALSE;
  m_bWantFormAlone = IsDlgButtonChecked(m_nWantAloneId) ? TRUE : FALSE;
  // This relies on the radio ids being consecutive in form order; with none checked, m_nForm keeps
  // its value.
  for (int form = 0; form <= LastForm(); ++form)
    if (IsDlgButtonChecked(IDC_FORM_POLYNOMIAL + form)) m_nForm = form;
}

void CFormRemovalDialogBase::MembersToControls() {
  CheckDlgButton(m_nWantRemovedId, m_bWantFormRemoved);
  CheckDlgButton(m_nWantAloneId, m_bWantFormAlone);
  for (int form = 0; form <= LastForm(); ++form) CheckDlgButton(IDC_FORM_POLYNOMIAL + form, m_nForm == form);
}
