#include "GaussianFilterDlg.h"

#include <cmath>
#include <new>

#include "FilterEngine.h"
#include "FilteringOperator.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Units.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kFilterTypesHelp = 150009;
constexpr UINT kEndEffectsHelp = 150010;
constexpr UINT kCutoffRadios[CUTOFF_CHOICES + 1] = {IDC_FLT_CUTOFF_1, IDC_FLT_CUTOFF_2, IDC_FLT_CUTOFF_3,
                                                    IDC_FLT_CUTOFF_4, IDC_FLT_CUTOFF_5, IDC_FLT_CUTOFF_OTHER};
constexpr int kFilterCodes[3] = {FILTER_CODE_GAUSSIAN, FILTER_CODE_SPLINE, FILTER_CODE_ROBUST_REGRESSION};

CString Length(double dMm, const CString& strUnit) {
  const double f = UnitToMillimetreFactor(strUnit);
  return FormatNumberWithPrefs(f > 0.0 ? dMm / f : dMm) + u" " + strUnit;
}

CString PointCounts(int nx, int ny) {
  CString s;
  s.Format(u"%d x %d ", nx, ny);
  return s + LoadStringById(IDS_POINTS_SHORT);
}

}  // namespace

BEGIN_MESSAGE_MAP(CGaussianFilterDlg, CKXDialog)
ON_BN_CLICKED(IDC_FLT_GAUSSIAN, &CGaussianFilterDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_FLT_SPLINE, &CGaussianFilterDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_FLT_ROBUST, &CGaussianFilterDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_FLT_CUT_ENDS, &CGaussianFilterDlg::OnEndEffects)
ON_BN_CLICKED(IDC_FLT_MANAGE_ENDS, &CGaussianFilterDlg::OnEndEffects)
ON_BN_CLICKED(IDC_FLT_CUTOFF_1, &CGaussianFilterDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_2, &CGaussianFilterDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_3, &CGaussianFilterDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_4, &CGaussianFilterDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_5, &CGaussianFilterDlg::OnCutoffChoice)
ON_BN_CLICKED(IDC_FLT_CUTOFF_OTHER, &CGaussianFilterDlg::OnCutoffChoice)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CGaussianFilterDlg::OnCutoffTyped)
END_MESSAGE_MAP()

CGaussianFilterDlg::CGaussianFilterDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_GAUSSIAN_FILTER, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bMacro = nMacroMode != 0;
}

CGaussianFilterDlg::~CGaussianFilterDlg() {
  // The views go before the results they show.
  for (CSurfaceView* v : {static_cast<CSurfaceView*>(&m_SourceView), &m_RoughnessView, &m_WavinessView})
    if (v->m_hWnd) v->DestroyWindow();
}

void CGaussianFilterDlg::SetFilterType(int nCode) {
  for (int i = 0; i < 3; ++i)
    if (kFilterCodes[i] == nCode) m_nFilterChoice = i, m_nFilterCode = nCode;
}

void CGaussianFilterDlg::SetRecord(CFilteringDialogRecord& record) {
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

void CGaussianFilterDlg::GetRecord(CFilteringDialogRecord& record) const {
  record.m_bManageEndEffects = m_nEndEffects == 1;
  record.m_dCutoff = m_dCutoff;
  record.m_bWantRoughness = m_bWantRoughness;
  record.m_bWantWaviness = m_bWantWaviness;
  record.m_nFilterType = static_cast<SHORT>(m_nFilterCode);
  // The operator adopts the previews: the waviness, then the roughness, each when wanted. One that is
  // missing makes it filter again.
  DeleteAllObjects(record.m_PreviewResults);
  if (m_bWantWaviness && m_pWaviness) record.m_PreviewResults.Add(m_pWaviness->Clone());
  if (m_bWantRoughness && m_pRoughness) {
    if (m_bWantWaviness && !m_pWaviness) return;
    record.m_PreviewResults.Add(m_pRoughness->Clone());
  }
}

// ---- members and controls --------------------------------------------------------------------------

void CGaussianFilterDlg::ControlsToMembers() {
  m_bWantRoughness = IsDlgButtonChecked(IDC_FLT_WANT_ROUGHNESS) ? TRUE : FALSE;
  m_bWantWaviness = IsDlgButtonChecked(IDC_FLT_WANT_WAVINESS) ? TRUE : FALSE;
  const UINT filters[3] = {IDC_FLT_GAUSSIAN, IDC_FLT_SPLINE, IDC_FLT_ROBUST};
  for (int i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(filters[i])) m_nFilterChoice = i;
  for (int i = 0; i <= CUTOFF_CHOICES; ++i)
    if (IsDlgButtonChecked(kCutoffRadios[i])) m_nCutoffChoice = i;
  m_nEndEffects = IsDlgButtonChecked(IDC_FLT_MANAGE_ENDS) ? 1 : 0;
}

void CGaussianFilterDlg::MembersToControls() {
  CheckDlgButton(IDC_FLT_WANT_ROUGHNESS, m_bWantRoughness);
  CheckDlgButton(IDC_FLT_WANT_WAVINESS, m_bWantWaviness);
  CheckDlgButton(IDC_FLT_GAUSSIAN, m_nFilterChoice == 0);
  CheckDlgButton(IDC_FLT_SPLINE, m_nFilterChoice == 1);
  CheckDlgButton(IDC_FLT_ROBUST, m_nFilterChoice == 2);
  for (int i = 0; i <= CUTOFF_CHOICES; ++i) CheckDlgButton(kCutoffRadios[i], m_nCutoffChoice == i);
  CheckDlgButton(IDC_FLT_CUT_ENDS, m_nEndEffects == 0);
  CheckDlgButton(IDC_FLT_MANAGE_ENDS, m_nEndEffects == 1);
}

// ---- initialisation --------------------------------------------------------------------------------

BOOL CGaussianFilterDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_FLT_HINT_CUT_ENDS);
  AddHintTextColor(IDC_FLT_HINT_MANAGE_ENDS);
  RECT rcSource, rcRoughness, rcWaviness;
  if (!m_pSource || !m_pShownSource || !GetDlgItem(IDC_FLT_CUTOFF_EDIT) ||
      !ControlRectInDialog(this, IDC_FLT_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_FLT_ROUGHNESS_FRAME, rcRoughness) ||
      !ControlRectInDialog(this, IDC_FLT_WAVINESS_FRAME, rcWaviness)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_links[0].SubclassDlgItem(IDC_FLT_LINK_TYPES, this);
  m_links[1].SubclassDlgItem(IDC_FLT_LINK_END_EFFECTS, this);
  m_links[0].SetHelpTopic(kFilterTypesHelp);
  m_links[1].SetHelpTopic(kEndEffectsHelp);
  m_cutoffEdit.SubclassDlgItem(IDC_FLT_CUTOFF_EDIT, this);

  BOOL created = m_SourceView.Create(m_pShownSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom,
                                     1, 1, 0.0, 0.0, this, IDC_FLT_SOURCE_VIEW);
  created = created && m_RoughnessView.Create(nullptr, rcRoughness.left, rcRoughness.top, rcRoughness.right,
                                              rcRoughness.bottom, 1, 1, 0.0, 0.0, this, IDC_FLT_ROUGHNESS_VIEW);
  created = created && m_WavinessView.Create(nullptr, rcWaviness.left, rcWaviness.top, rcWaviness.right,
                                             rcWaviness.bottom, 1, 1, 0.0, 0.0, this, IDC_FLT_WAVINESS_VIEW);
  if (!created) {
    EndDialog(IDABORT);
    return TRUE;
  }
  for (CSurfaceView* v : {static_cast<CSurfaceView*>(&m_SourceView), &m_RoughnessView, &m_WavinessView})
    v->m_bShowNonMeasured = TRUE;
  const UINT frames[] = {IDC_FLT_SOURCE_FRAME, IDC_FLT_ROUGHNESS_FRAME, IDC_FLT_WAVINESS_FRAME};
  HideDialogItems(this, frames, 3);

  const CKXMatrix16& s = *m_pShownSource;
  SetDlgItemText(IDC_FLT_SURFACE_POINTS, PointCounts(s.GetNx(), s.GetNy()));
  SetDlgItemText(IDC_FLT_SURFACE_SIZE,
                 FormatNumberWithPrefs((s.GetNx() - 1) * s.GetStepInLengthUnits(AXIS_X)) + u" " +
                     s.GetLengthUnit(AXIS_X) + u" x " +
                     FormatNumberWithPrefs((s.GetNy() - 1) * s.GetStepInLengthUnits(AXIS_Y)) + u" " +
                     s.GetLengthUnit(AXIS_Y));
  if (m_bMacro) {
    EnableDialogItem(this, IDC_FLT_WANT_ROUGHNESS, FALSE);
    EnableDialogItem(this, IDC_FLT_WANT_WAVINESS, FALSE);
  }
  FillCutoffChoices();
  m_cutoffEdit.SetDouble(TRUE, m_dCutoff / XUnitMmFactor(*m_pSource));
  SetDlgItemText(IDC_FLT_CUTOFF_UNIT, m_pSource->GetLengthUnit(AXIS_X));
  ComputePreview();
  return TRUE;
}

void CGaussianFilterDlg::FillCutoffChoices() {
  if (!m_pSource) return;
  m_nCutoffChoice = FillCutoffSuggestions(*m_pSource, m_dCutoff, m_choices);
  if (m_nCutoffChoice != CUTOFF_CHOICE_TYPED) m_dCutoff = m_choices.dValue[m_nCutoffChoice];
  SetDlgItemText(IDC_FLT_CUTOFF_UNIT, m_pSource->GetLengthUnit(AXIS_X));
  for (int i = 0; i < CUTOFF_CHOICES; ++i) {
    SetDlgItemText(kCutoffRadios[i], m_choices.strLabel[i]);
    EnableDialogItem(this, kCutoffRadios[i], m_choices.bUsable[i]);
  }
  MembersToControls();
}

// ---- preview ---------------------------------------------------------------------------------------

void CGaussianFilterDlg::ComputePreview() {
  if (!m_pSource) return;
  BeginWaitCursor();
  m_pRoughness.reset();
  m_pWaviness.reset();
  const CKXMatrix16& s = *m_pSource;
  const int nfx = static_cast<int>(std::lround(m_dCutoff / s.GetStepMm(AXIS_X))) + 1;
  const int nfy = static_cast<int>(std::lround(m_dCutoff / s.GetStepMm(AXIS_Y))) + 1;
  SetDlgItemText(IDC_FLT_FILTER_POINTS, PointCounts(nfx, nfy));
  SetDlgItemText(IDC_FLT_FILTER_SIZE,
                 Length(m_dCutoff, s.GetLengthUnit(AXIS_X)) + u" x " + Length(m_dCutoff, s.GetLengthUnit(AXIS_Y)));
  m_SourceView.SetCutOff(m_dCutoff);
  m_SourceView.Invalidate();
  m_nFilterCode = kFilterCodes[m_nFilterChoice];
  try {
    FilterForPreview(s, m_pMask, m_nFilterCode, m_nEndEffects == 0, m_dCutoff, m_pWaviness, m_pRoughness);
  } catch (const std::bad_alloc&) {
    m_pWaviness.reset();
    m_pRoughness.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
  if (const CKXMatrix16* w = m_pWaviness.get()) {
    CString size;
    size.Format(u" / %d x %d ", w->GetNx(), w->GetNy());
    SetDlgItemText(IDC_FLT_RESULT_SIZE, FormatNumberWithPrefs((w->GetNx() - 1) * w->GetStepInLengthUnits(AXIS_X)) +
                                            u" x " +
                                            FormatNumberWithPrefs((w->GetNy() - 1) * w->GetStepInLengthUnits(AXIS_Y)) +
                                            u" " + w->GetLengthUnit(AXIS_Y) + size + LoadStringById(IDS_POINTS_SHORT));
  }
  for (auto [view, result] : {std::pair{&m_RoughnessView, m_pRoughness.get()}, std::pair{&m_WavinessView, m_pWaviness.get()}}) {
    view->SetStudiable(result, TRUE);
    view->SetZoomWindow(1, 1, 0.0, 0.0);
    view->Invalidate();
  }
  EndWaitCursor();
}

// ---- handlers --------------------------------------------------------------------------------------

void CGaussianFilterDlg::OnFilterChoice() {
  ControlsToMembers();
  ComputePreview();
}

void CGaussianFilterDlg::OnEndEffects() {
  ControlsToMembers();
  ComputePreview();
}

void CGaussianFilterDlg::OnCutoffChoice() {
  ControlsToMembers();
  if (m_nCutoffChoice < CUTOFF_CHOICES)
    m_dCutoff = m_choices.dValue[m_nCutoffChoice];
  else
    ReadTypedCutoff(m_cutoffEdit, *m_pSource, m_nEndEffects == 1, m_dCutoff);
  MembersToControls();
  ComputePreview();
}

LRESULT CGaussianFilterDlg::OnCutoffTyped(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_FLT_CUTOFF_EDIT || !m_pSource) return 0;
  ControlsToMembers();
  if (!ReadTypedCutoff(m_cutoffEdit, *m_pSource, m_nEndEffects == 1, m_dCutoff)) return 0;
  if (m_nCutoffChoice != CUTOFF_CHOICE_TYPED) {
    m_nCutoffChoice = CUTOFF_CHOICE_TYPED;
    MembersToControls();
  }
  ComputePreview();
  return 0;
}

void CGaussianFilterDlg::OnOK() {
  ControlsToMembers();
  CKXDialog::OnOK();
}

CSurfaceView* CGaussianFilterDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_FLT_SOURCE_FRAME, &m_SourceView, pPoint)) return v;
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_FLT_ROUGHNESS_FRAME, &m_RoughnessView, pPoint)) return v;
  return HitPreviewFrame(this, IDC_FLT_WAVINESS_FRAME, &m_WavinessView, pPoint);
}
