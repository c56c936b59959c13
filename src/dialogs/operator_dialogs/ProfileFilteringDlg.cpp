#include "ProfileFilteringDlg.h"

#include <new>

#include "FilterEngine.h"
#include "FilteringOperator.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Units.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kFilterTypesHelp = 150020;
constexpr UINT kFilterRadios[PROFILE_FILTER_CHOICES] = {IDC_PFLT_GAUSSIAN, IDC_PFLT_2CR,
                                                        IDC_PFLT_2CR_PC,   IDC_PFLT_SPLINE,
                                                        IDC_PFLT_DOUBLE_GAUSSIAN, IDC_PFLT_ROBUST};
constexpr int kFilterCodes[PROFILE_FILTER_CHOICES] = {FILTER_CODE_GAUSSIAN, FILTER_CODE_RC2,
                                                      FILTER_CODE_RC2_PHASE_CORRECTED, FILTER_CODE_SPLINE,
                                                      FILTER_CODE_DIN_VALLEY_SUPPRESSION,
                                                      FILTER_CODE_ROBUST_REGRESSION};
constexpr UINT kCutoffRadios[CUTOFF_CHOICES + 1] = {IDC_FLT_CUTOFF_1, IDC_FLT_CUTOFF_2, IDC_FLT_CUTOFF_3,
                                                    IDC_FLT_CUTOFF_4, IDC_FLT_CUTOFF_5, IDC_FLT_CUTOFF_OTHER};
// Curve colours of the previews: the profiles and the waviness line over the source.
constexpr int kCurveColour = 11;
constexpr int kWavinessColour = 32;

}  // namespace

BEGIN_MESSAGE_MAP(CNewProfileFilteringDlg, CKXDialog)
ON_BN_CLICKED(IDC_PFLT_WANT_WAVINESS, &CNewProfileFilteringDlg::OnWantChanged)
ON_BN_CLICKED(IDC_PFLT_WANT_ROUGHNESS, &CNewProfileFilteringDlg::OnWantChanged)
ON_BN_CLICKED(IDC_PFLT_GAUSSIAN, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_2CR, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_2CR_PC, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_SPLINE, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_DOUBLE_GAUSSIAN, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_ROBUST, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_FLT_CUT_ENDS, &CNewProfileFilteringDlg::OnEndEffects)
ON_BN_CLICKED(IDC_FLT_MANAGE_ENDS, &CNewProfileFilteringDlg::OnEndEffects)
ON_BN_CLICKED(IDC_FLT_CUTOFF_1, &CNewProfileFilteringDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_2, &CNewProfileFilteringDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_3, &CNewProfileFilteringDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_4, &CNewProfileFilteringDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_5, &CNewProfileFilteringDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_OTHER, &CNewProfileFilteringDlg::OnCutoffChoice)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CNewProfileFilteringDlg::OnCutoffTyped)
END_MESSAGE_MAP()

CNewProfileFilteringDlg::CNewProfileFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_PROFILE_FILTERING, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bMacro = nMacroMode != 0;
  m_SourceView.m_nSecondColour = 10;
}

CNewProfileFilteringDlg::~CNewProfileFilteringDlg() {
  // The views go before the results they show.
  for (CWnd* v : {static_cast<CWnd*>(&m_SourceView), static_cast<CWnd*>(&m_RoughnessView)})
    if (v->m_hWnd) v->DestroyWindow();
}

int CNewProfileFilteringDlg::FilterCodeOf(int nChoice) {
  return nChoice >= 0 && nChoice < PROFILE_FILTER_CHOICES ? kFilterCodes[nChoice] : FILTER_CODE_GAUSSIAN;
}

void CNewProfileFilteringDlg::SetFilterType(int nCode) {
  for (int i = 0; i < PROFILE_FILTER_CHOICES; ++i)
    if (kFilterCodes[i] == nCode) m_nFilterChoice = i, m_nFilterCode = nCode;
}

void CNewProfileFilteringDlg::SetRecord(CFilteringDialogRecord& record) {
  m_pShownSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  auto* display = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pDisplayInput));
  m_pSource = display ? display : m_pShownSource;
  m_pMask = m_pShownSource ? m_pShownSource->GetMask() : nullptr;
  if (!m_pOperator) m_pOperator = record.m_pOperator;
  m_bMacro = m_bMacro || record.m_bMacroMode;
  m_bWantRoughness = record.m_bWantRoughness ? TRUE : FALSE;
  m_bWantWaviness = record.m_bWantWaviness ? TRUE : FALSE;
  m_dCutoff = record.m_dCutoff;
  m_nEndEffects = record.m_bManageEndEffects ? 1 : 0;
  SetFilterType(record.m_nFilterType);
}

void CNewProfileFilteringDlg::GetRecord(CFilteringDialogRecord& record) const {
  record.m_bManageEndEffects = m_nEndEffects == 1;
  record.m_dCutoff = m_dCutoff;
  record.m_bWantRoughness = m_bWantRoughness;
  record.m_bWantWaviness = m_bWantWaviness;
  record.m_nFilterType = static_cast<SHORT>(m_nFilterCode);
  // The waviness, then the roughness, each when wanted; one missing makes the operator filter again.
  DeleteAllObjects(record.m_PreviewResults);
  if (m_bWantWaviness && m_pWaviness) record.m_PreviewResults.Add(m_pWaviness->Clone());
  if (m_bWantRoughness && m_pRoughness && (!m_bWantWaviness || m_pWaviness))
    record.m_PreviewResults.Add(m_pRoughness->Clone());
}

void CNewProfileFilteringDlg::ControlsToMembers() {
  m_bWantRoughness = IsDlgButtonChecked(IDC_PFLT_WANT_ROUGHNESS) ? TRUE : FALSE;
  m_bWantWaviness = IsDlgButtonChecked(IDC_PFLT_WANT_WAVINESS) ? TRUE : FALSE;
  for (int i = 0; i < PROFILE_FILTER_CHOICES; ++i)
    if (IsDlgButtonChecked(kFilterRadios[i])) m_nFilterChoice = i;
  for (int i = 0; i <= CUTOFF_CHOICES; ++i)
    if (IsDlgButtonChecked(kCutoffRadios[i])) m_nCutoffChoice = i;
  m_nEndEffects = IsDlgButtonChecked(IDC_FLT_MANAGE_ENDS) ? 1 : 0;
}

void CNewProfileFilteringDlg::MembersToControls() {
  CheckDlgButton(IDC_PFLT_WANT_ROUGHNESS, m_bWantRoughness);
  CheckDlgButton(IDC_PFLT_WANT_WAVINESS, m_bWantWaviness);
  for (int i = 0; i < PROFILE_FILTER_CHOICES; ++i) CheckDlgButton(kFilterRadios[i], m_nFilterChoice == i);
  for (int i = 0; i <= CUTOFF_CHOICES; ++i) CheckDlgButton(kCutoffRadios[i], m_nCutoffChoice == i);
  CheckDlgButton(IDC_FLT_CUT_ENDS, m_nEndEffects == 0);
  CheckDlgButton(IDC_FLT_MANAGE_ENDS, m_nEndEffects == 1);
}

void CNewProfileFilteringDlg::EnableOk() { EnableDialogItem(this, IDOK, m_bWantRoughness || m_bWantWaviness); }

// ---- initialisation --------------------------------------------------------------------------------

BOOL CNewProfileFilteringDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  for (UINT id : {IDC_PFLT_HINT_GAUSSIAN, IDC_PFLT_HINT_2CR, IDC_PFLT_HINT_2CR_PC, IDC_PFLT_HINT_SPLINE,
                  IDC_PFLT_HINT_DOUBLE_GAUSSIAN, IDC_PFLT_HINT_ROBUST, IDC_FLT_HINT_CUT_ENDS, IDC_FLT_HINT_MANAGE_ENDS})
    AddHintTextColor(id);
  if (m_link.SubclassDlgItem(IDC_FLT_LINK_TYPES, this)) m_link.SetHelpTopic(kFilterTypesHelp);
  RECT rcSource, rcRoughness;
  if (!m_pSource || !m_pShownSource || !GetDlgItem(IDC_FLT_CUTOFF_EDIT) ||
      !ControlRectInDialog(this, IDC_PFLT_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_PFLT_ROUGHNESS_FRAME, rcRoughness)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_SourceView.m_nCurveColor = kCurveColour;
  m_SourceView.m_nSecondColour = kWavinessColour;
  m_RoughnessView.m_nCurveColor = kCurveColour;
  if (!m_SourceView.Create(m_pShownSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 0.0,
                           this, IDC_FORM_SOURCE_VIEW) ||
      !m_RoughnessView.Create(nullptr, rcRoughness.left, rcRoughness.top, rcRoughness.right, rcRoughness.bottom, 1,
                              0.0, this, IDC_PFLT_ROUGHNESS_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // The waviness comes compacted with a Z offset of its own: both curves are drawn in absolute
  // heights so that the line lies on the profile.
  m_SourceView.m_ZPrefs.m_nDisplayType = 3;
  const UINT frames[] = {IDC_PFLT_SOURCE_FRAME, IDC_PFLT_ROUGHNESS_FRAME};
  HideDialogItems(this, frames, 2);
  m_cutoffEdit.SubclassDlgItem(IDC_FLT_CUTOFF_EDIT, this);
  FillCutoffChoices();
  m_cutoffEdit.SetDouble(TRUE, m_dCutoff / XUnitMmFactor(*m_pSource));

  // The source panel.
  const CKXMatrix16& s = *m_pShownSource;
  SetDlgItemText(IDC_FLT_CUTOFF_UNIT, s.GetLengthUnit(AXIS_X));
  SetDlgItemText(IDC_PFLT_NAME, s.GetLastLinkName());
  CString points;
  points.Format(u"%d points", s.GetNx());
  SetDlgItemText(IDC_PFLT_POINTS, points);
  SetDlgItemText(IDC_PFLT_LENGTH,
                 FormatNumberWithPrefs((s.GetNx() - 1) * s.GetStepInLengthUnits(AXIS_X)) + u" " + s.GetLengthUnit(AXIS_X));
  const double fZ = UnitToMillimetreFactor(s.GetLengthUnit(AXIS_Z));
  const double dRangeMm = (static_cast<double>(s.GetZMax()) - s.GetZMin()) * s.GetStepMm(AXIS_Z);
  SetDlgItemText(IDC_PFLT_RANGE, FormatNumberWithPrefs(fZ > 0.0 ? dRangeMm / fZ : dRangeMm) + u" " +
                                     s.GetLengthUnit(AXIS_Z));
  MembersToControls();
  EnableOk();
  if (m_bMacro) {
    EnableDialogItem(this, IDC_PFLT_WANT_ROUGHNESS, FALSE);
    EnableDialogItem(this, IDC_PFLT_WANT_WAVINESS, FALSE);
  }
  ControlsToMembers();
  ComputePreview();
  return TRUE;
}

void CNewProfileFilteringDlg::FillCutoffChoices() {
  if (!m_pSource) return;
  m_nCutoffChoice = FillCutoffSuggestions(*m_pSource, m_dCutoff, m_choices);
  if (m_nCutoffChoice != CUTOFF_CHOICE_TYPED) m_dCutoff = m_choices.dValue[m_nCutoffChoice];
  for (int i = 0; i < CUTOFF_CHOICES; ++i) {
    SetDlgItemText(kCutoffRadios[i], m_choices.strLabel[i]);
    EnableDialogItem(this, kCutoffRadios[i], m_choices.bUsable[i]);
  }
  MembersToControls();
}

// ---- preview ---------------------------------------------------------------------------------------

void CNewProfileFilteringDlg::ComputePreview() {
  if (!m_pSource) return;
  BeginWaitCursor();
  m_nFilterCode = kFilterCodes[m_nFilterChoice];
  try {
    FilterForPreview(*m_pSource, m_pMask, m_nFilterCode, m_nEndEffects == 0, m_dCutoff, m_pWaviness, m_pRoughness);
  } catch (const std::bad_alloc&) {
    m_pWaviness.reset();
    m_pRoughness.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
  EndWaitCursor();
  if (!m_SourceView.m_hWnd || !m_RoughnessView.m_hWnd) return;
  m_SourceView.SetSecondProfile(m_pWaviness.get());
  m_RoughnessView.SetStudiable(m_pRoughness.get(), TRUE, FALSE);
  m_SourceView.Invalidate();
  m_RoughnessView.Invalidate();
}

// ---- handlers --------------------------------------------------------------------------------------

void CNewProfileFilteringDlg::OnWantChanged() {
  ControlsToMembers();
  EnableOk();
}

void CNewProfileFilteringDlg::OnFilterChoice() {
  ControlsToMembers();
  EnableDialogItem(this, IDC_FLT_CUTOFF_EDIT, TRUE);
  ComputePreview();
}

void CNewProfileFilteringDlg::OnEndEffects() {
  ControlsToMembers();
  ComputePreview();
}

void CNewProfileFilteringDlg::OnCutoffChoice() {
  ControlsToMembers();
  if (m_nCutoffChoice < CUTOFF_CHOICES)
    m_dCutoff = m_choices.dValue[m_nCutoffChoice];
  else
    ReadTypedCutoff(m_cutoffEdit, *m_pSource, m_nEndEffects == 1, m_dCutoff);
  MembersToControls();
  ComputePreview();
}

LRESULT CNewProfileFilteringDlg::OnCutoffTyped(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_FLT_CUTOFF_EDIT || !m_pSource) return 0;
  ControlsToMembers();
  if (!ReadTypedCutoff(m_cutoffEdit, *m_pSource, m_nEndEffects == 1, m_dCutoff)) return 0;
  m_nCutoffChoice = CUTOFF_CHOICE_TYPED;
  MembersToControls();
  ComputePreview();
  return 0;
}

void CNewProfileFilteringDlg::OnOK() {
  ControlsToMembers();
  CKXDialog::OnOK();
}
