/*
 * Holds the state the filtering dialogs share and turns clicks on the cut-off and end-effect
 * controls into new previews. SetRecord loads the sources and settings; the handlers then copy the
 * controls into members, settle the cut-off and call the derived ComputePreview. FilterPreviews
 * does the filtering and keeps the waviness and roughness that GetRecord later clones into the
 * record. A handler must call ControlsToMembers before it changes a member, or the stale control
 * would overwrite the change. Cut-offs are held in millimetres whatever unit is shown.
 */
#include "FilterDialogBase.h"

#include <new>

#include "FilteringOperator.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

// The position is the value of m_nCutoffChoice: 0 to 4 match the entries of m_choices, and 5, the
// last radio, is CUTOFF_CHOICE_TYPED.
constexpr UINT kCutoffRadios[CUTOFF_CHOICES + 1] = {IDC_FLT_CUTOFF_1, IDC_FLT_CUTOFF_2, IDC_FLT_CUTOFF_3,
                                                    IDC_FLT_CUTOFF_4, IDC_FLT_CUTOFF_5, IDC_FLT_CUTOFF_OTHER};

}  // namespace

BEGIN_MESSAGE_MAP(CFilterDialogBase, CKXDialog)
ON_BN_CLICKED(IDC_FLT_CUT_ENDS, &CFilterDialogBase::OnCutEnds)
ON_BN_CLICKED(IDC_FLT_MANAGE_ENDS, &CFilterDialogBase::OnManageEnds)
ON_BN_CLICKED(IDC_FLT_CUTOFF_1, &CFilterDialogBase::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_2, &CFilterDialogBase::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_3, &CFilterDialogBase::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_4, &CFilterDialogBase::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_5, &CFilterDialogBase::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_OTHER, &CFilterDialogBase::OnCutoffChoice)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CFilterDialogBase::OnCutoffTyped)
END_MESSAGE_MAP()

CFilterDialogBase::CFilterDialogBase(UINT nTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent,
                                     const TFilterChoice* pFilters, int nFilters, UINT nWantRoughness,
                                     UINT nWantWaviness)
    : CKXDialog(nTemplate, nMacroMode, pParent),
      m_pFilters(pFilters),
      m_nFilters(nFilters),
      m_nWantRoughness(nWantRoughness),
      m_nWantWaviness(nWantWaviness) {
  // The filter table is kept by address and not copied, so it must outlive the dialog.
  m_pOperator = pOperator;
  m_bMacro = nMacroMode != 0;
}

// Defined here because the header only forward-declares CKXMatrix16, and the unique_ptr members
// need the full type to delete it.
CFilterDialogBase::~CFilterDialogBase() = default;

void CFilterDialogBase::DestroyViews(CWnd* const* ppViews, int n) {
  // A view whose window was never created, or is already gone, is passed over; the pointers
  // themselves must not be null.
  for (int i = 0; i < n; ++i)
    if (ppViews[i]->m_hWnd) ppViews[i]->DestroyWindow();
}

void CFilterDialogBase::SetFilterType(int nCode) {
  // Choice and code change together, so an unknown code leaves the previous pair intact.
  for (int i = 0; i < m_nFilters; ++i)
    if (m_pFilters[i].nCode == nCode) m_nFilterChoice = i, m_nFilterCode = nCode;
}

void CFilterDialogBase::SetRecord(CFilteringDialogRecord& record) {
  m_pShownSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  auto* display = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pDisplayInput));
  // Filtering uses the display input when there is one and the bank item otherwise, but the mask
  // comes from the bank item in both cases.
  m_pSource = display ? display : m_pShownSource;
  m_pMask = m_pShownSource ? m_pShownSource->GetMask() : nullptr;
  if (!m_pOperator) m_pOperator = record.m_pOperator;
  // Macro mode set by the constructor is never cleared by the record.
  m_bMacro = m_bMacro || record.m_bMacroMode;
  m_bWantRoughness = record.m_bWantRoughness ? TRUE : FALSE;
  m_bWantWaviness = record.m_bWantWaviness ? TRUE : FALSE;
  m_dCutoff = record.m_dCutoff;
  m_nEndEffects = record.m_bManageEndEffects ? 1 : 0;
  SetFilterType(record.m_nFilterType);
}

void CFilterDialogBase::GetRecord(CFilteringDialogRecord& record) const {
  record.m_bManageEndEffects = m_nEndEffects == 1;
  record.m_dCutoff = m_dCutoff;
  record.m_bWantRoughness = m_bWantRoughness;
  record.m_bWantWaviness = m_bWantWaviness;
  record.m_nFilterType = static_cast<SHORT>(m_nFilterCode);
  // The operator adopts the previews: the waviness, then the roughness, each when wanted; one that is
  // missing makes it filter again.
  DeleteAllObjects(record.m_PreviewResults);
  // Clones are handed over because the dialog's unique_ptrs still own and free the originals.
  if (m_bWantWaviness && m_pWaviness) record.m_PreviewResults.Add(m_pWaviness->Clone());
  // A roughness is held back when a wanted waviness is missing; otherwise it would stand first in
  // the list, in the waviness's place.
  if (m_bWantRoughness && m_pRoughness && (!m_bWantWaviness || m_pWaviness))
    record.m_PreviewResults.Add(m_pRoughness->Clone());
}

void CFilterDialogBase::ControlsToMembers() {
  m_bWantRoughness = IsDlgButtonChecked(m_nWantRoughness) ? TRUE : FALSE;
  m_bWantWaviness = IsDlgButtonChecked(m_nWantWaviness) ? TRUE : FALSE;
  // If no radio of a group is checked, the earlier choice stands.
  for (int i = 0; i < m_nFilters; ++i)
    if (IsDlgButtonChecked(m_pFilters[i].nRadio)) m_nFilterChoice = i;
  for (int i = 0; i <= CUTOFF_CHOICES; ++i)
    if (IsDlgButtonChecked(kCutoffRadios[i])) m_nCutoffChoice = i;
  m_nEndEffects = IsDlgButtonChecked(IDC_FLT_MANAGE_ENDS) ? 1 : 0;
}

void CFilterDialogBase::MembersToControls() {
  CheckDlgButton(m_nWantRoughness, m_bWantRoughness);
  CheckDlgButton(m_nWantWaviness, m_bWantWaviness);
  for (int i = 0; i < m_nFilters; ++i) CheckDlgButton(m_pFilters[i].nRadio, m_nFilterChoice == i);
  for (int i = 0; i <= CUTOFF_CHOICES; ++i) CheckDlgButton(kCutoffRadios[i], m_nCutoffChoice == i);
  CheckDlgButton(IDC_FLT_CUT_ENDS, m_nEndEffects == 0);
  CheckDlgButton(IDC_FLT_MANAGE_ENDS, m_nEndEffects == 1);
}

void CFilterDialogBase::FillCutoffChoices() {
  if (!m_pSource) return;
  m_nCutoffChoice = FillCutoffSuggestions(*m_pSource, m_dCutoff, m_choices);
  // Takes the value of the choice returned, which can be a lower suggestion than the one the
  // cut-off matched; a typed cut-off is left alone.
  if (m_nCutoffChoice != CUTOFF_CHOICE_TYPED) m_dCutoff = m_choices.dValue[m_nCutoffChoice];
  SetDlgItemText(IDC_FLT_CUTOFF_UNIT, m_pSource->GetLengthUnit(AXIS_X));
  for (int i = 0; i < CUTOFF_CHOICES; ++i) {
    SetDlgItemText(kCutoffRadios[i], m_choices.strLabel[i]);
    EnableDialogItem(this, kCutoffRadios[i], m_choices.bUsable[i]);
  }
  MembersToControls();
}

void CFilterDialogBase::FilterPreviews() {
  // The operator's code follows the radio here, so GetRecord reports the filter of the last
  // preview. m_pSource must be set by now, as it is dereferenced below.
  m_nFilterCode = m_pFilters[m_nFilterChoice].nCode;
  DetachPreviews();
  try {
    FilterForPreview(*m_pSource, m_pMask, m_nFilterCode, m_nEndEffects == 0, m_dCutoff, m_pWaviness, m_pRoughness);
  } catch (const std::bad_alloc&) {
    // With both results dropped, GetRecord adds no preview to the record.
    m_pWaviness.reset();
    m_pRoughness.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
}

void CFilterDialogBase::OnCutEnds() { SetEndEffects(0); }
void CFilterDialogBase::OnManageEnds() { SetEndEffects(1); }

void CFilterDialogBase::SetEndEffects(int nEndEffects) {
  ControlsToMembers();
  // Set after the controls are read: on a click on "cut", the other radio may still be checked and
  // would have given 1. The two CheckDlgButton calls then clear it.
  m_nEndEffects = nEndEffects;
  CheckDlgButton(IDC_FLT_CUT_ENDS, m_nEndEffects == 0);
  CheckDlgButton(IDC_FLT_MANAGE_ENDS, m_nEndEffects == 1);
  ComputePreview();
}

void CFilterDialogBase::OnCutoffChoice() {
  ControlsToMembers();
  if (m_nCutoffChoice < CUTOFF_CHOICES)
    m_dCutoff = m_choices.dValue[m_nCutoffChoice];
  else if (m_pSource)
    ReadTypedCutoff(m_cutoffEdit, *m_pSource, m_nEndEffects == 1, m_dCutoff);
  MembersToControls();
  ComputePreview();
}

LRESULT CFilterDialogBase::OnCutoffTyped(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_FLT_CUTOFF_EDIT || !m_pSource) return 0;
  // Brings m_nEndEffects up to date first, since it decides which limits the typed value must
  // meet.
  ControlsToMembers();
  if (!ReadTypedCutoff(m_cutoffEdit, *m_pSource, m_nEndEffects == 1, m_dCutoff)) return 0;
  // Typing a valid value selects the "other" radio, so the choice on screen agrees with the
  // cut-off used.
  if (m_nCutoffChoice != CUTOFF_CHOICE_TYPED) {
    m_nCutoffChoice = CUTOFF_CHOICE_TYPED;
    MembersToControls();
  }
  ComputePreview();
  return 0;
}

void CFilterDialogBase::OnOK() {
  // The controls must be read while the window still exists; GetRecord looks at the members alone.
  ControlsToMembers();
  CKXDialog::OnOK();
}
