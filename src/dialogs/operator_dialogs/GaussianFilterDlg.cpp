/*
 * Keeps one cut-off in millimetres and redraws everything that depends on it. OnInitDialog checks
 * the inputs and frames, creates the three views, fills the cut-off controls and runs
 * ComputePreview; a click on a filter reads the controls and runs it again. The roughness and
 * waviness results are owned outside the views, which only receive raw pointers, so DetachPreviews
 * exists to make them let go.
 */
#include "GaussianFilterDlg.h"

#include <cmath>

#include "FilterEngine.h"
#include "FilteringOperator.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Saturated.h"
#include "Units.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kFilterTypesHelp = 150009;
constexpr UINT kEndEffectsHelp = 150010;
// The base constructor gets this table with its length as a literal 3, so a new entry needs both
// changed.
constexpr TFilterChoice kFilters[3] = {{IDC_FLT_GAUSSIAN, FILTER_CODE_GAUSSIAN},
                                       {IDC_FLT_SPLINE, FILTER_CODE_SPLINE},
                                       {IDC_FLT_ROBUST, FILTER_CODE_ROBUST_REGRESSION}};

// The factor is millimetres per unit: at 0.001, a length of 0.8 mm is written as 800. A factor
// that is not positive leaves the number undivided.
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

BEGIN_MESSAGE_MAP(CGaussianFilterDlg, CFilterDialogBase)
ON_BN_CLICKED(IDC_FLT_GAUSSIAN, &CGaussianFilterDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_FLT_SPLINE, &CGaussianFilterDlg::OnFilterChoice)
ON_BN_CLICKED(IDC_FLT_ROBUST, &CGaussianFilterDlg::OnFilterChoice)
END_MESSAGE_MAP()

CGaussianFilterDlg::CGaussianFilterDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CFilterDialogBase(IDD_GAUSSIAN_FILTER, nMacroMode, pOperator, pParent, kFilters, 3, IDC_FLT_WANT_ROUGHNESS,
                        IDC_FLT_WANT_WAVINESS) {}

CGaussianFilterDlg::~CGaussianFilterDlg() {
  // The windows are destroyed here, while the member view objects still exist.
  CWnd* const views[] = {&m_SourceView, &m_RoughnessView, &m_WavinessView};
  DestroyViews(views, 3);
}

// ---- initialisation --------------------------------------------------------------------------------

BOOL CGaussianFilterDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_FLT_HINT_CUT_ENDS);
  AddHintTextColor(IDC_FLT_HINT_MANAGE_ENDS);
  RECT rcSource, rcRoughness, rcWaviness;
  // Everything the later steps dereference is checked first: both surfaces, the edit and the three
  // frames. A failure ends the dialog before any view is created.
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

  // Each later creation is chained with &&, so the first failure skips the remaining ones and
  // leads to the abort below.
  BOOL created = m_SourceView.Create(m_pShownSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom,
                                     1, 1, 0.0, 0.0, this, IDC_FLT_SOURCE_VIEW);
  // The result views start empty, since nothing has been filtered yet; ComputePreview fills them
  // at the end of the initialisation.
  created = created && m_RoughnessView.Create(nullptr, rcRoughness.left, rcRoughness.top, rcRoughness.right,
                                              rcRoughness.bottom, 1, 1, 0.0, 0.0, this, IDC_FLT_ROUGHNESS_VIEW);
  created = created && m_WavinessView.Create(nullptr, rcWaviness.left, rcWaviness.top, rcWaviness.right,
                                             rcWaviness.bottom, 1, 1, 0.0, 0.0, this, IDC_FLT_WAVINESS_VIEW);
  if (!created) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // The cast is needed because the source view has a derived type: without it the list would mix
  // pointer types and the loop would not compile.
  for (CSurfaceView* v : {static_cast<CSurfaceView*>(&m_SourceView), &m_RoughnessView, &m_WavinessView})
    v->m_bShowNonMeasured = TRUE;
  const UINT frames[] = {IDC_FLT_SOURCE_FRAME, IDC_FLT_ROUGHNESS_FRAME, IDC_FLT_WAVINESS_FRAME};
  // The frames are hidden once their rectangles have been used, but HitTestPreview still refers to
  // them by identifier.
  HideDialogItems(this, frames, 3);

  const CKXMatrix16& s = *m_pShownSource;
  SetDlgItemText(IDC_FLT_SURFACE_POINTS, PointCounts(s.GetNx(), s.GetNy()));
  // n points span n - 1 steps: 101 points at a step of 0.5 give a size of 50.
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
  // The edit shows the cut-off in the X unit of the source, while m_dCutoff stays in millimetres.
  m_cutoffEdit.SetDouble(TRUE, m_dCutoff / XUnitMmFactor(*m_pSource));
  ComputePreview();
  return TRUE;
}

// ---- preview ---------------------------------------------------------------------------------------

void CGaussianFilterDlg::DetachPreviews() {
  // Views without a window are skipped, so this can also run before they are created.
  for (CSurfaceView* view : {&m_RoughnessView, &m_WavinessView})
    if (view->m_hWnd) view->SetStudiable(nullptr, FALSE);
}

void CGaussianFilterDlg::ComputePreview() {
  if (!m_pSource) return;
  BeginWaitCursor();
  const CKXMatrix16& s = *m_pSource;
  // The filter window covers whole steps plus the starting point: 0.8 mm at a step of 0.01 mm
  // gives 80 + 1 = 81 points. Each axis uses its own step, so the two counts can differ for one
  // cut-off.
  const int nfx = SaturatedRound(m_dCutoff / s.GetStepMm(AXIS_X)) + 1;
  const int nfy = SaturatedRound(m_dCutoff / s.GetStepMm(AXIS_Y)) + 1;
  SetDlgItemText(IDC_FLT_FILTER_POINTS, PointCounts(nfx, nfy));
  SetDlgItemText(IDC_FLT_FILTER_SIZE,
                 Length(m_dCutoff, s.GetLengthUnit(AXIS_X)) + u" x " + Length(m_dCutoff, s.GetLengthUnit(AXIS_Y)));
  m_SourceView.SetCutOff(m_dCutoff);
  m_SourceView.Invalidate();
  // The results are read only after this call, since the sizes and views below must show the new
  // cut-off.
  FilterPreviews();
  // Without a waviness result the size text keeps its former content.
  if (const CKXMatrix16* w = m_pWaviness.get()) {
    CString size;
    size.Format(u" / %d x %d ", w->GetNx(), w->GetNy());
    SetDlgItemText(IDC_FLT_RESULT_SIZE, FormatNumberWithPrefs((w->GetNx() - 1) * w->GetStepInLengthUnits(AXIS_X)) +
                                            u" x " +
                                            FormatNumberWithPrefs((w->GetNy() - 1) * w->GetStepInLengthUnits(AXIS_Y)) +
                                            u" " + w->GetLengthUnit(AXIS_Y) + size + LoadStringById(IDS_POINTS_SHORT));
  }
  // A missing result is passed on as null, so the view does not go on pointing to an earlier one.
  // The zoom also returns to the whole image.
  for (auto [view, result] : {std::pair{&m_RoughnessView, m_pRoughness.get()}, std::pair{&m_WavinessView, m_pWaviness.get()}}) {
    view->SetStudiable(result, TRUE);
    view->SetZoomWindow(1, 1, 0.0, 0.0);
    view->Invalidate();
  }
  EndWaitCursor();
}

// ---- handlers --------------------------------------------------------------------------------------

void CGaussianFilterDlg::OnFilterChoice() {
  // The controls must be read first, because the preview works from the members.
  ControlsToMembers();
  ComputePreview();
}

CSurfaceView* CGaussianFilterDlg::HitTestPreview(POINT* pPoint, UINT) {
  // The first view hit wins; the result of the last test is returned as it is, null included.
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_FLT_SOURCE_FRAME, &m_SourceView, pPoint)) return v;
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_FLT_ROUGHNESS_FRAME, &m_RoughnessView, pPoint)) return v;
  return HitPreviewFrame(this, IDC_FLT_WAVINESS_FRAME, &m_WavinessView, pPoint);
}
