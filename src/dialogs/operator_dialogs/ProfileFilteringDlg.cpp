/*
 * Runs the filtering dialog of one profile and redraws its previews at each change of filter.
 * OnInitDialog builds the two views, fills the source panel, loads the controls and reads them
 * back before the first ComputePreview. From then on a handler copies the controls to the members
 * first, and ComputePreview lets the base class filter and passes the views plain pointers to the
 * waviness and the roughness. The dialog keeps owning those results, so the views have to let go
 * of them, through DetachPreviews or the destructor, before they disappear.
 */
#include "ProfileFilteringDlg.h"

#include "FilterEngine.h"
#include "FilteringOperator.h"
#include "KXMatrix16.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Units.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kProfileFilterTypesHelp = 150020;
// Ties each filter button to the code the filter engine takes. The constructor passes the table to
// the base class with its length written out as 6, so a new row needs both numbers changed.
constexpr TFilterChoice kProfileFilters[6] = {{IDC_PFLT_GAUSSIAN, FILTER_CODE_GAUSSIAN},
                                       {IDC_PFLT_2CR, FILTER_CODE_RC2},
                                       {IDC_PFLT_2CR_PC, FILTER_CODE_RC2_PHASE_CORRECTED},
                                       {IDC_PFLT_SPLINE, FILTER_CODE_SPLINE},
                                       {IDC_PFLT_DOUBLE_GAUSSIAN, FILTER_CODE_DIN_VALLEY_SUPPRESSION},
                                       {IDC_PFLT_ROBUST, FILTER_CODE_ROBUST_REGRESSION}};
// Curve colours of the previews: the profiles and the waviness line over the source.
constexpr int kProfileCurveColour = 11;
constexpr int kProfileWavinessColour = 32;

}  // namespace

BEGIN_MESSAGE_MAP(CNewProfileFilteringDlg, CFilterDialogBase)
ON_BN_CLICKED(IDC_PFLT_WANT_WAVINESS, &CNewProfileFilteringDlg::OnWantChanged)
ON_BN_CLICKED(IDC_PFLT_WANT_ROUGHNESS, &CNewProfileFilteringDlg::OnWantChanged)
ON_BN_CLICKED(IDC_PFLT_GAUSSIAN, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_2CR, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_2CR_PC, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_SPLINE, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_DOUBLE_GAUSSIAN, &CNewProfileFilteringDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_PFLT_ROBUST, &CNewProfileFilteringDlg::OnFilterChoice)
END_MESSAGE_MAP()

CNewProfileFilteringDlg::CNewProfileFilteringDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CFilterDialogBase(IDD_PROFILE_FILTERING, nMacroMode, pOperator, pParent, kProfileFilters, 6, IDC_PFLT_WANT_ROUGHNESS,
                        IDC_PFLT_WANT_WAVINESS) {
  // A starting value only: OnInitDialog puts kProfileWavinessColour in its place before the view
  // is created.
  m_SourceView.m_nSecondColour = 10;
}

// The windows are destroyed here, while the base class still holds the waviness and roughness they
// point to.
CNewProfileFilteringDlg::~CNewProfileFilteringDlg() {
  CWnd* const views[] = {&m_SourceView, &m_RoughnessView};
  DestroyViews(views, 2);
}

// At least one of the two results must be asked for, otherwise the operator would have nothing to
// produce.
void CNewProfileFilteringDlg::EnableOk() { EnableDialogItem(this, IDOK, m_bWantRoughness || m_bWantWaviness); }

BOOL CNewProfileFilteringDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  for (UINT id : {IDC_PFLT_HINT_GAUSSIAN, IDC_PFLT_HINT_2CR, IDC_PFLT_HINT_2CR_PC, IDC_PFLT_HINT_SPLINE,
                  IDC_PFLT_HINT_DOUBLE_GAUSSIAN, IDC_PFLT_HINT_ROBUST, IDC_FLT_HINT_CUT_ENDS, IDC_FLT_HINT_MANAGE_ENDS})
    AddHintTextColor(id);
  if (m_link.SubclassDlgItem(IDC_FLT_LINK_TYPES, this)) m_link.SetHelpTopic(kProfileFilterTypesHelp);
  if (GetDlgItem(IDC_PFLT_PICTURE_PLACE))
    m_GaussianPicture.CreateOverControl(this, IDC_PFLT_PICTURE, IDC_PFLT_PICTURE_PLACE, IDB_GAUSSIAN_FILTER, TRUE);
  RECT rcSource, rcRoughness;
  // The source, the cut-off edit and both frames are needed further down, so the dialog ends with
  // IDABORT if one is missing, before a view exists.
  if (!m_pSource || !m_pShownSource || !GetDlgItem(IDC_FLT_CUTOFF_EDIT) ||
      !ControlRectInDialog(this, IDC_PFLT_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_PFLT_ROUGHNESS_FRAME, rcRoughness)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_SourceView.m_nCurveColor = kProfileCurveColour;
  m_SourceView.m_nSecondColour = kProfileWavinessColour;
  m_RoughnessView.m_nCurveColor = kProfileCurveColour;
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
  // The frames only mark where the views go; they are hidden once their rectangles have been read.
  HideDialogItems(this, frames, 2);
  m_cutoffEdit.SubclassDlgItem(IDC_FLT_CUTOFF_EDIT, this);
  FillCutoffChoices();
  // The cut-off is kept in millimetres and shown in the X unit of the source: with a factor of
  // 0.001, 0.8 is shown as 800.
  m_cutoffEdit.SetDouble(TRUE, m_dCutoff / XUnitMmFactor(*m_pSource));

  // The source panel.
  const CKXMatrix16& s = *m_pShownSource;
  SetDlgItemText(IDC_PFLT_NAME, s.GetLastLinkName());
  CString points;
  points.Format(u"%d points", s.GetNx());
  SetDlgItemText(IDC_PFLT_POINTS, points);
  // N points span N - 1 steps: 1001 points at a step of 0.5 give a length of 500.
  SetDlgItemText(IDC_PFLT_LENGTH,
                 FormatNumberWithPrefs((s.GetNx() - 1) * s.GetStepInLengthUnits(AXIS_X)) + u" " + s.GetLengthUnit(AXIS_X));
  const double fZ = UnitToMillimetreFactor(s.GetLengthUnit(AXIS_Z));
  // The cast comes before the subtraction so that the difference is taken in floating point. A
  // range of 2000 levels at 0.00001 mm is 0.02 mm, shown as 20 for a unit factor of 0.001.
  const double dRangeMm = (static_cast<double>(s.GetZMax()) - s.GetZMin()) * s.GetStepMm(AXIS_Z);
  SetDlgItemText(IDC_PFLT_RANGE, FormatNumberWithPrefs(fZ > 0.0 ? dRangeMm / fZ : dRangeMm) + u" " +
                                     s.GetLengthUnit(AXIS_Z));
  MembersToControls();
  EnableOk();
  // In a macro the choice of results is frozen, while the filter and its cut-off stay open to
  // change.
  if (m_bMacro) {
    EnableDialogItem(this, IDC_PFLT_WANT_ROUGHNESS, FALSE);
    EnableDialogItem(this, IDC_PFLT_WANT_WAVINESS, FALSE);
  }
  ControlsToMembers();
  ComputePreview();
  return TRUE;
}

void CNewProfileFilteringDlg::DetachPreviews() {
  m_SourceView.SetSecondProfile(nullptr);
  if (m_RoughnessView.m_hWnd) m_RoughnessView.SetStudiable(nullptr, FALSE, FALSE);
}

void CNewProfileFilteringDlg::ComputePreview() {
  // The results are computed even while the views have no window; only the display part below
  // needs them.
  if (!m_pSource) return;
  BeginWaitCursor();
  FilterPreviews();
  EndWaitCursor();
  if (!m_SourceView.m_hWnd || !m_RoughnessView.m_hWnd) return;
  m_SourceView.SetSecondProfile(m_pWaviness.get());
  m_RoughnessView.SetStudiable(m_pRoughness.get(), TRUE, FALSE);
  m_SourceView.Invalidate();
  m_RoughnessView.Invalidate();
}

void CNewProfileFilteringDlg::OnWantChanged() {
  // No filtering here: both curves are previewed whatever is asked for, so only OK depends on this
  // choice.
  ControlsToMembers();
  EnableOk();
}

void CNewProfileFilteringDlg::OnFilterChoice() {
  // The members must hold the new filter before ComputePreview runs.
  ControlsToMembers();
  EnableDialogItem(this, IDC_FLT_CUTOFF_EDIT, TRUE);
  ComputePreview();
}
