/*
 * Levels a surface, or the shown member of a series, and previews the result beside choices the
 * operator can still change. SetRecord loads the members before the window exists, OnInitDialog
 * builds the views and the zone from them, and GetRecord copies the outcome back. In between,
 * handlers change the members or the zone mask and ComputePreview turns both into a new result.
 * The mask belongs to the source view and serves both methods: contour steps edit it for least
 * squares, whereas the three areas overwrite it whole.
 */
#include "LevellingDlg.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ComputationContext.h"
#include "FormFit.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LevellingOperator.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "SeriesViews.h"
#include "SurfaceViewWithSnake.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kLevellingMethodsHelp = 150000;
constexpr UINT kLevellingZonesHelp = 150001;
// These limits bound the radius from the record and the one typed. MarkThreeAreas adds one to the
// radius, so its half-axis stays above zero and can be divided by.
constexpr LONG kMinLevellingRadius = 1;
constexpr LONG kMaxLevellingRadius = 50;

// Every point 22 except the ellipses around the three points, whose half-axes are (radius + 1)
// points along X as fractions of the extent; unchanged while the shape has fewer than three points.
void MarkThreeAreas(CMask& mask, const CSnake& shape, int nRadius) {
  if (shape.GetPointCount() < 3) return;
  const int nx = mask.GetNx(), ny = mask.GetNy();
  mask.Fill(MASK_NOT_MEASURED);
  // One fraction serves both directions, so an area is wider than high, in points, when nx exceeds
  // ny. With radius 5 and 101 columns, a is 6/101, about 0.0594; columns lie 0.01 apart, so an
  // area centred on column 50 spans columns 45 to 55.
  const double a = static_cast<double>(nRadius + 1) / nx;
  // Contour points count from 1. The loop only adds measured cells, so overlapping areas merge,
  // and the part of an area beyond the edge is dropped.
  for (int k = 1; k <= 3; ++k) {
    const CRealPoint c = shape.GetRealPoint(k);
    for (int y = 0; y < ny; ++y) {
      // A single row or column sits at fraction 0, which avoids dividing by zero.
      const double fy = ny > 1 ? static_cast<double>(y) / (ny - 1) : 0.0;
      for (int x = 0; x < nx; ++x) {
        const double fx = nx > 1 ? static_cast<double>(x) / (nx - 1) : 0.0;
        const double dx = (fx - c.x) / a, dy = (fy - c.y) / a;
        if (dx * dx + dy * dy <= 1.0) mask.Cell(x, y) = MASK_MEASURED;
      }
    }
  }
}

}  // namespace

// Subtraction and rotation share one handler, which reads from the controls which of them is
// checked.
BEGIN_MESSAGE_MAP(CLevellingDlg, CKXDialog)
ON_BN_CLICKED(IDC_LVL_LEAST_SQUARES, &CLevellingDlg::OnLeastSquarePlane)
ON_BN_CLICKED(IDC_LVL_THREE_POINTS, &CLevellingDlg::OnThreePoints)
ON_BN_CLICKED(IDC_LVL_BY_SUBTRACTION, &CLevellingDlg::OnLevellingOperation)
ON_BN_CLICKED(IDC_LVL_BY_ROTATION, &CLevellingDlg::OnLevellingOperation)
ON_BN_CLICKED(IDC_LVL_USER_CONTOUR, &CLevellingDlg::OnUserContour)
ON_BN_CLICKED(IDC_LVL_RECT_CONTOUR, &CLevellingDlg::OnRectContour)
ON_BN_CLICKED(IDC_LVL_INCLUDE, &CLevellingDlg::OnInclude)
ON_BN_CLICKED(IDC_LVL_EXCLUDE, &CLevellingDlg::OnExclude)
ON_BN_CLICKED(IDC_LVL_INCLUDE_ALL, &CLevellingDlg::OnIncludeAll)
ON_BN_CLICKED(IDC_LVL_EXCLUDE_ALL, &CLevellingDlg::OnExcludeAll)
ON_BN_CLICKED(IDC_LVL_INVERT, &CLevellingDlg::OnInvert)
ON_BN_CLICKED(IDC_LVL_UNDO, &CLevellingDlg::OnUndo)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CLevellingDlg::OnRadiusChanged)
ON_WM_PAINT()
END_MESSAGE_MAP()

CLevellingDlg::CLevellingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_LEVELLING, nMacroMode, pParent),
      m_zone(TZoneEditorOptions{}),
      m_pResultView(std::make_unique<CSurfaceView>()) {
  m_pOperator = pOperator;
  // Null when the operator is of another type, so m_pLevelling is tested before use.
  m_pLevelling = dynamic_cast<CLevellingOperator*>(pOperator);
  m_bMacro = nMacroMode != 0;
}

CLevellingDlg::~CLevellingDlg() {
  // The views go before the result they may show.
  if (m_pSourceView && m_pSourceView->m_hWnd) m_pSourceView->DestroyWindow();
  if (m_pResultView && m_pResultView->m_hWnd) m_pResultView->DestroyWindow();
  m_pSourceView.reset();
  m_pResultView.reset();
}

// Replaces the source view, and the mask goes with the view, so call this before
// SetOperatorParameters.
void CLevellingDlg::SetSourceSurface(CKXMatrix16* pSurface) {
  m_pSource = pSurface;
  m_pSeries = nullptr;
  m_pSourceView = std::make_unique<CSurfaceViewWithSnakeAndMask>();
}

// Starts on member 0. A null or empty series leaves m_pSource null, and OnInitDialog then ends the
// dialog with IDABORT.
void CLevellingDlg::SetSourceSeries(CKXMatrix16Series* pSeries) {
  m_pSeries = pSeries;
  m_pSourceView = std::make_unique<CSeriesSurfaceView>();
  m_pSource = pSeries && pSeries->GetMemberArraySize() > 0 ? pSeries->GetMember(0) : nullptr;
}

// Takes ownership of pMask, which must come from new: the view receives it, or it is deleted here
// when there is no source view.
void CLevellingDlg::SetOperatorParameters(CMask* pMask, CLevellingOperator* pOperator) {
  if (m_pSourceView)
    m_pSourceView->SetImageMask(pMask);
  else
    delete pMask;
  m_pLevelling = pOperator;
}

// The source is set first because it creates the view that receives the mask. An input that is
// neither a series nor a surface gives a null source, which OnInitDialog turns away.
void CLevellingDlg::SetRecord(CLevellingDialogRecord& record) {
  auto* input = const_cast<CKXObject*>(record.m_pInput);
  if (auto* series = dynamic_cast<CKXMatrix16Series*>(input))
    SetSourceSeries(series);
  else
    SetSourceSurface(dynamic_cast<CKXMatrix16*>(input));
  SetOperatorParameters(record.m_pMask ? new CMask(*record.m_pMask) : nullptr,
                        dynamic_cast<CLevellingOperator*>(record.m_pOperator));
  // Macro mode holds when either the constructor or the record asks for it.
  m_bMacro = m_bMacro || record.m_bMacroMode;
  // A stored 0 becomes 1 and a stored 80 becomes 50.
  m_nRadius = std::clamp<LONG>(record.m_nNeighbourhood, kMinLevellingRadius, kMaxLevellingRadius);
  m_bZOrigin = record.m_bModifyZAxisOrigin ? TRUE : FALSE;
  m_nOperation = record.m_bRotate ? 1 : 0;
  if (record.m_bThreePoints) {
    m_nMethod = 1;
    // With -1 both contour buttons stay clear, and OnInitDialog creates no zone contour.
    m_nContourType = -1;
  } else {
    m_nMethod = 0;
    m_nContourType = record.m_nZoneChoice == 1 ? 1 : 0;
  }
  m_zone.CopyStepsFrom(record.m_Steps);
  // Kept as a clone, independent of the record's contour; OnThreePoints puts its points back while
  // m_bMacro is set.
  if (record.m_pThreePointSnake) m_pStoredThreePoints.reset(record.m_pThreePointSnake->Clone());
}

// Hands over copies, so the record stays valid after the dialog and its views are gone. Only the
// fields of the chosen method are written: radius and points for three points, the zone choice for
// least squares; the others keep their former values.
void CLevellingDlg::GetRecord(CLevellingDialogRecord& record) const {
  record.m_bThreePoints = m_nMethod == 1;
  record.m_nMethod = m_nMethod;
  if (m_nMethod == 1) {
    record.m_nNeighbourhood = static_cast<SHORT>(m_nRadius);
    // The record holds this contour by raw pointer, so the old one is freed before it is replaced.
    // It becomes null when the view has no contour.
    delete record.m_pThreePointSnake;
    const CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
    record.m_pThreePointSnake = shape ? shape->Clone() : nullptr;
  } else {
    record.m_nZoneChoice = m_nContourType == 1 ? 1 : 0;
  }
  if (const CMask* mask = GetZoneMask()) record.m_pMask = std::make_unique<CMask>(*mask);
  // RemoveAll drops only the pointers, so the old steps are deleted one by one first.
  for (INT_PTR i = 0; i < record.m_Steps.GetSize(); ++i) delete record.m_Steps[i];
  record.m_Steps.RemoveAll();
  m_zone.CopyStepsTo(record.m_Steps);
  record.m_bRotate = m_nOperation == 1;
  record.m_bModifyZAxisOrigin = m_bZOrigin;
  // The operator adopts the preview in place of fitting again.
  DeleteAllObjects(record.m_PreviewResults);
  // After a failed computation there is no result, and the list stays empty.
  if (m_pResult) record.m_PreviewResults.Add(m_pResult->Clone());
}

CMask* CLevellingDlg::GetZoneMask() const { return m_pSourceView ? m_pSourceView->GetImageMask() : nullptr; }

// ---- members and controls --------------------------------------------------------------------------

void CLevellingDlg::ControlsToMembers() {
  // With neither method checked, m_nMethod keeps its value, whereas the contour type below falls
  // back to -1.
  if (IsDlgButtonChecked(IDC_LVL_LEAST_SQUARES))
    m_nMethod = 0;
  else if (IsDlgButtonChecked(IDC_LVL_THREE_POINTS))
    m_nMethod = 1;
  m_nOperation = IsDlgButtonChecked(IDC_LVL_BY_ROTATION) ? 1 : 0;
  if (IsDlgButtonChecked(IDC_LVL_USER_CONTOUR))
    m_nContourType = 0;
  else if (IsDlgButtonChecked(IDC_LVL_RECT_CONTOUR))
    m_nContourType = 1;
  else
    m_nContourType = -1;
  m_bZOrigin = IsDlgButtonChecked(IDC_LVL_Z_ORIGIN) ? TRUE : FALSE;
}

// Call this after changing members in code: the next handler that starts with ControlsToMembers
// would otherwise overwrite them with the old button states.
void CLevellingDlg::MembersToControls() {
  CheckDlgButton(IDC_LVL_LEAST_SQUARES, m_nMethod == 0);
  CheckDlgButton(IDC_LVL_THREE_POINTS, m_nMethod == 1);
  CheckDlgButton(IDC_LVL_BY_SUBTRACTION, m_nOperation == 0);
  CheckDlgButton(IDC_LVL_BY_ROTATION, m_nOperation == 1);
  CheckDlgButton(IDC_LVL_USER_CONTOUR, m_nContourType == 0);
  CheckDlgButton(IDC_LVL_RECT_CONTOUR, m_nContourType == 1);
  CheckDlgButton(IDC_LVL_Z_ORIGIN, m_bZOrigin);
}

void CLevellingDlg::EnableItem(UINT nID, BOOL bEnable) { EnableDialogItem(this, nID, bEnable); }

// ---- initialisation --------------------------------------------------------------------------------

BOOL CLevellingDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  for (UINT id : {IDC_LVL_HINT_SUBTRACTION, IDC_LVL_HINT_ROTATION, IDC_LVL_HINT_LEAST_SQUARES, IDC_LVL_HINT_THREE_POINTS})
    AddHintTextColor(id);
  RECT rcSource, rcResult;
  // Tested before anything is subclassed or created, because the code below uses the frame
  // rectangles, the source and its view without further checks.
  if (!GetDlgItem(IDC_LVL_USER_CONTOUR) || !GetDlgItem(IDC_LVL_RECT_CONTOUR) || !GetDlgItem(IDC_LVL_THREE_POINTS) ||
      !GetDlgItem(IDC_LVL_RADIUS) || !ControlRectInDialog(this, IDC_LVL_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_LVL_RESULT_FRAME, rcResult) || !m_pSource || !m_pSourceView) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_radiusEdit.SubclassDlgItem(IDC_LVL_RADIUS, this);
  m_radiusEdit.SetInt(static_cast<int>(m_nRadius));
  const UINT links[3] = {IDC_LVL_LINK_METHODS, IDC_LVL_LINK_LEVELLING, IDC_LVL_LINK_ZONES};
  for (int i = 0; i < 3; ++i) m_links[i].SubclassDlgItem(links[i], this);

  BOOL created;
  if (m_pSeries) {
    created = static_cast<CSeriesSurfaceView*>(m_pSourceView.get())
                  ->CreateSeries(m_pSeries, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 1, 0.0,
                                 this, IDC_LVL_SOURCE_VIEW, FALSE);
    if (created) {
      m_pSeriesView = static_cast<CSeriesSurfaceView*>(m_pSourceView.get());
      // The view decides which member is shown. m_pSource follows it, since the mask size and the
      // preview depend on that surface.
      if (auto* shown = dynamic_cast<CKXMatrix16*>(m_pSourceView->GetStudiable())) m_pSource = shown;
      SetDlgItemText(IDC_LVL_SOURCE_TITLE, LoadStringById(IDS_SOURCE_SERIES_OF_SURFACES));
    }
  } else {
    created = m_pSourceView->CreateWithSnakes(m_pSource, rcSource.left, rcSource.top, rcSource.right,
                                              rcSource.bottom, 1, 1, 0.0, 0.0, this, IDC_LVL_SOURCE_VIEW, FALSE);
  }
  if (created) {
    m_pSourceView->m_bShowNonMeasured = TRUE;
    // No result exists yet, so the result view starts on the source until ComputePreview replaces
    // it.
    created = m_pResultView->Create(m_pSource, rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 1,
                                    0.0, 0.0, this, IDC_LVL_RESULT_VIEW);
    m_pResultView->m_bShowNonMeasured = TRUE;
  }
  if (!created) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // The previews stand in for their frames, and the legend is painted by the dialog where its swatches
  // are (a child would paint over it).
  const UINT hidden[] = {IDC_LVL_SOURCE_FRAME, IDC_LVL_RESULT_FRAME, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED};
  HideDialogItems(this, hidden, 4);
  // The zone mask: the operator's when it fits the source, else the steps replayed (all included
  // when they cannot be).
  const CMask* mask = GetZoneMask();
  if (!mask || mask->GetNx() != m_pSource->GetNx() || mask->GetNy() != m_pSource->GetNy()) {
    m_zone.SetSource(m_pSource, m_pLevelling ? m_pLevelling->GetUserMask() : nullptr);
    // release() passes the mask to the view, which holds it from then on.
    m_pSourceView->SetImageMask(m_zone.BuildMask(m_pSource->GetNx(), m_pSource->GetNy()).release());
  }
  // Needed when the mask already fitted and the branch above was skipped, so the zone editor knows
  // its source on both paths.
  m_zone.SetSource(m_pSource, m_pLevelling ? m_pLevelling->GetUserMask() : nullptr);

  // Must precede the two handlers below, which begin by reading the buttons back into the members.
  MembersToControls();
  if (m_nMethod == 0) {
    // Cleared beforehand, or OnLeastSquarePlane would call OnIncludeAll and discard the zone just
    // loaded or replayed.
    m_bThreePointMode = FALSE;
    OnLeastSquarePlane();
  } else {
    m_bThreePointMode = TRUE;
    OnThreePoints();
  }
  UpdateMethodControls();
  // UpdateMethodControls enables Undo for least squares; it is switched off here and on again
  // below when there are steps to undo.
  EnableItem(IDC_LVL_UNDO, FALSE);
  const INT_PTR nSteps = m_zone.GetStepCount();
  // In a macro the contour of the last step is shown again. A step stored without a contour gets a
  // new one of the current type.
  if (m_bMacro && nSteps > 0 && m_nContourType != -1) {
    const CLevelOperation* last = m_zone.GetSteps()[nSteps - 1];
    m_zone.m_nLastStepMode = last->GetMode();
    if (last->GetSnake())
      m_pSourceView->SetSnake(last->GetSnake()->Clone());
    else
      OnContourType(m_nContourType == 1 ? IDC_LVL_RECT_CONTOUR : IDC_LVL_USER_CONTOUR);
    EnableItem(IDC_LVL_UNDO, TRUE);
  } else if (m_nContourType == 0 || m_nContourType == 1) {
    // Outside a macro OnLeastSquarePlane has already made this contour, and OnContourType then
    // returns early. In a macro without steps it is created here.
    OnContourType(m_nContourType == 1 ? IDC_LVL_RECT_CONTOUR : IDC_LVL_USER_CONTOUR);
  } else {
    UpdateZoneButtons();
  }
  if (nSteps > 0) EnableItem(IDC_LVL_UNDO, m_nMethod == 0);
  ComputePreview();
  UpdateZoneButtons();
  m_links[0].SetHelpTopic(kLevellingMethodsHelp);
  m_links[2].SetHelpTopic(kLevellingZonesHelp);
  m_bInitialised = TRUE;
  // Macro mode covers only the initialisation. From here on, choosing a method starts a new
  // contour in place of restoring the stored one.
  m_bMacro = FALSE;
  return TRUE;
}

// ---- preview ---------------------------------------------------------------------------------------

void CLevellingDlg::ComputePreview() {
  if (!m_pSource) return;
  BeginWaitCursor();
  // The view shows the previous result until the new one replaces it: a paint in between (a
  // message box, a progress window) must not find it deleted.
  std::unique_ptr<CKXMatrix16> result;
  const CMask* zone = GetZoneMask();
  const CMask* own = m_pSource->HasNonMeasuredPoints() ? m_pSource->GetMask() : nullptr;
  // The zone is usable when it holds at least one point measured in the source. If the source has
  // holes, a zone lying wholly in a hole is not empty, yet shares no measured point with the
  // source, so OK is disabled.
  BOOL usable;
  if (!zone)
    usable = TRUE;
  else if (own)
    usable = zone->HasCommonValue(*own, MASK_MEASURED);
  else
    usable = !zone->IsUniform(MASK_NOT_MEASURED);
  EnableItem(IDOK, usable);
  try {
    if (usable) {
      // The operator takes this preview on OK: like the operator, subtraction keeps the steps.
      result.reset(LevelMatrix16(m_pSource, zone, m_nOperation == 1, FALSE, m_bZOrigin, CurrentComputationContext(),
                                 !IsMetricSystem()));
    } else {
      // With nothing to fit, a surface of the same size with every point non-measured is shown, so
      // that no earlier result stays on screen.
      auto blank = std::make_unique<CKXMatrix16>(m_pSource->GetNx(), m_pSource->GetNy());
      std::fill(blank->GetSamples(), blank->GetSamples() + blank->GetSampleCount(), 0);
      blank->CopyHeader(m_pSource, FALSE);
      if (blank->NewMask()) blank->GetMask()->Fill(MASK_NOT_MEASURED);
      result = std::move(blank);
    }
    if (result) result->CompactZRange(CurrentComputationContext());
  } catch (const std::bad_alloc&) {
    // A null result makes ShowResult fall back to the source and leaves GetRecord without a
    // preview to pass on.
    result.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
  ShowResult(std::move(result));
  EndWaitCursor();
}

void CLevellingDlg::ShowResult(std::unique_ptr<CKXMatrix16> pResult) {
  // The view takes the new result (the source when there is none) before the old one goes.
  if (m_pResultView && m_pResultView->m_hWnd) {
    m_pResultView->SetStudiable(pResult ? pResult.get() : m_pSource, TRUE);
    m_pResultView->DiscardImage();
    m_pResultView->SetZoomWindow(1, 1, 0.0, 0.0);
    m_pResultView->Invalidate();
  } else if (m_pResultView) {
    m_pResultView->SetStudiable(pResult ? pResult.get() : m_pSource, FALSE);
  }
  // This assignment frees the old result, so it comes after the view has been pointed elsewhere.
  m_pResult = std::move(pResult);
}

void CLevellingDlg::RecomputeThreePointsMask() {
  CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
  CMask* mask = GetZoneMask();
  // Other contour kinds leave the mask alone, so a call outside the three-point method does not
  // spoil an edited zone.
  if (!shape || shape->GetKind() != SNAKE_THREE_POINTS || !mask) return;
  BeginWaitCursor();
  MarkThreeAreas(*mask, *shape, static_cast<int>(m_nRadius));
  EndWaitCursor();
  UpdateZoneButtons();
  ComputePreview();
}

// ---- enabling --------------------------------------------------------------------------------------

void CLevellingDlg::UpdateMethodControls() {
  // The radius matters only to the three areas, and the contour and zone buttons only to least
  // squares, so the two groups are enabled in opposition.
  const BOOL bLeast = m_nMethod == 0;
  EnableItem(IDC_LVL_RADIUS, !bLeast);
  for (UINT id : {IDC_LVL_USER_CONTOUR, IDC_LVL_RECT_CONTOUR, IDC_LVL_INCLUDE, IDC_LVL_EXCLUDE, IDC_LVL_INCLUDE_ALL,
                  IDC_LVL_EXCLUDE_ALL, IDC_LVL_UNDO, IDC_LVL_INVERT})
    EnableItem(id, bLeast);
}

void CLevellingDlg::UpdateZoneButtons() {
  // Nothing can be redrawn before the source view has its window.
  if (!m_pSourceView || !m_pSourceView->m_hWnd) return;
  EnableRegionButtonsForContour();
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate(TRUE);
}

void CLevellingDlg::EnableRegionButtonsForContour() {
  const CMask* own = m_pSource && m_pSource->HasNonMeasuredPoints() ? m_pSource->GetMask() : nullptr;
  CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
  // When every source point is measured, or there is no contour, the buttons keep the state their
  // callers gave them.
  if (!own || !shape) return;
  const int kind = shape->GetKind();
  if (kind != SNAKE_FREE_POLYGON && kind != SNAKE_RECTANGLE) return;
  // The contour is rasterised at the size of the source's own mask, so that the two can be
  // compared point by point.
  CMask inside(own->GetNx(), own->GetNy());
  RECT rc{0, 0, 0, 0};
  inside.SetFromSnake(shape, rc, MASK_MEASURED, MASK_NOT_MEASURED);
  const BOOL outside = shape->HasMarkOutside(own, &inside, MASK_MEASURED);
  EnableItem(IDC_LVL_INCLUDE, outside);
  // Include depends on the outside test alone; Exclude also needs a measured point inside the
  // contour.
  EnableItem(IDC_LVL_EXCLUDE, outside && shape->HasMarkInside(own, &inside, MASK_MEASURED));
}

void CLevellingDlg::EndContourEdit() {
  if (m_pSourceView) m_pSourceView->ClearFreeSnake();
  // A free contour has to be drawn again before it can be applied, so both buttons stay off until
  // a mouse or key message finds three points.
  if (m_nContourType == 0) {
    EnableItem(IDC_LVL_INCLUDE, FALSE);
    EnableItem(IDC_LVL_EXCLUDE, FALSE);
    // Windows takes the focus from a button that is disabled while holding it. Cancel receives it
    // so that the keyboard still reaches the dialog.
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  }
}

void CLevellingDlg::NewContour(UINT nCommand) {
  if (!m_pSourceView) return;
  m_pSourceView->CreateSnake(nCommand, TRUE);
  m_pSourceView->Invalidate();
}

// ---- handlers --------------------------------------------------------------------------------------

void CLevellingDlg::OnLeastSquarePlane() {
  ControlsToMembers();
  m_nMethod = 0;
  // Coming from three points there may be no contour type, and the free contour is the default.
  // MembersToControls then shows that choice.
  if (m_nContourType == -1) m_nContourType = 0;
  MembersToControls();
  UpdateMethodControls();
  // In a macro OnInitDialog supplies the contour later, from the last step.
  if (!m_bMacro) NewContour(m_nContourType == 0 ? ID_SNAKE_FREE : ID_SNAKE_RECTANGLE);
  // The mask still holds the three small areas, so the zone starts again with all points included.
  if (m_bThreePointMode) {
    m_bThreePointMode = FALSE;
    OnIncludeAll();
  }
  ComputePreview();
}

void CLevellingDlg::OnThreePoints() {
  ControlsToMembers();
  m_nMethod = 1;
  UpdateMethodControls();
  NewContour(ID_SNAKE_THREE_POINTS);
  // The stored points, read from 1 into an array from 0, replace those of the new contour before
  // the mask is derived from them. Device points and bounds are refreshed to match.
  if (m_bMacro && m_pStoredThreePoints && m_pSourceView->GetSnake()) {
    CRealPoint pts[3];
    for (int i = 0; i < 3; ++i) pts[i] = m_pStoredThreePoints->GetRealPoint(i + 1);
    m_pSourceView->GetSnake()->SetRealPoints(pts);
    m_pSourceView->GetSnake()->UpdateDevicePoints();
    m_pSourceView->GetSnake()->UpdateBounds();
  }
  m_bThreePointMode = TRUE;
  RecomputeThreePointsMask();
  // Also covers the case where RecomputeThreePointsMask returned early without computing a
  // preview.
  ComputePreview();
}

void CLevellingDlg::OnLevellingOperation() {
  ControlsToMembers();
  ComputePreview();
  UpdateZoneButtons();
}

void CLevellingDlg::OnContourType(UINT nID) {
  // The two button ids must be consecutive: the first gives 0, free, and the next gives 1,
  // rectangle.
  const int type = static_cast<int>(nID) - IDC_LVL_USER_CONTOUR;
  // Clicking the type already in use keeps the contour being drawn. A three-point contour never
  // counts as the same, since it cannot bound a zone.
  const BOOL same = type == m_nContourType && m_pSourceView && m_pSourceView->GetSnake() &&
                    m_pSourceView->GetSnake()->GetKind() != SNAKE_THREE_POINTS;
  m_nContourType = type;
  CheckDlgButton(IDC_LVL_USER_CONTOUR, type == 0);
  CheckDlgButton(IDC_LVL_RECT_CONTOUR, type == 1);
  if (same) return;
  NewContour(type == 0 ? ID_SNAKE_FREE : ID_SNAKE_RECTANGLE);
  // A rectangle can be applied at once, whereas a free contour first needs three points.
  EnableItem(IDC_LVL_INCLUDE, type == 1);
  EnableItem(IDC_LVL_EXCLUDE, type == 1);
  EnableItem(IDC_LVL_RADIUS, FALSE);
  for (UINT id : {IDC_LVL_INCLUDE_ALL, IDC_LVL_EXCLUDE_ALL, IDC_LVL_INVERT}) EnableItem(id, TRUE);
  if (m_bThreePointMode) {
    m_bThreePointMode = FALSE;
    OnIncludeAll();
  }
  UpdateZoneButtons();
}

void CLevellingDlg::RegionStep(int nMode) {
  CMask* mask = GetZoneMask();
  CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
  if (!mask || !shape) return;
  // On failure the contour and the preview are left as they were, and Undo is not enabled.
  if (!m_zone.RegionStep(*mask, *shape, nMode)) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
    return;
  }
  EndContourEdit();
  ComputePreview();
  UpdateZoneButtons();
  EnableItem(IDC_LVL_UNDO, TRUE);
}

void CLevellingDlg::OnExcludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  // A zone left without measured points makes ComputePreview disable OK and show a blank result.
  m_zone.ExcludeAll(*mask);
  EndContourEdit();
  ComputePreview();
  UpdateZoneButtons();
  EnableItem(IDC_LVL_UNDO, FALSE);
}

void CLevellingDlg::OnIncludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.IncludeAll(*mask);
  ComputePreview();
  EndContourEdit();
  UpdateZoneButtons();
  // Including all points is a fresh start, so Undo has nothing to offer until the next region step
  // or inversion.
  EnableItem(IDC_LVL_UNDO, FALSE);
}

void CLevellingDlg::OnInvert() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.Invert(*mask);
  EndContourEdit();
  ComputePreview();
  UpdateZoneButtons();
  // An inversion can be undone, unlike including or excluding everything.
  EnableItem(IDC_LVL_UNDO, TRUE);
}

void CLevellingDlg::OnUndo() {
  if (m_zone.GetStepCount() == 0) return;
  EndContourEdit();
  // Stays -1 when the undone step brings back no contour, and the contour type is then kept.
  int kind = -1;
  UndoZoneStepInView(m_zone, m_pSourceView.get(), &kind);
  if (kind >= 0) m_nContourType = kind == SNAKE_FREE_POLYGON ? 0 : 1;
  ComputePreview();
  UpdateZoneButtons();
  // With two steps, the first undo leaves one and the button stays enabled; the second leaves none
  // and disables it.
  EnableItem(IDC_LVL_UNDO, m_zone.GetStepCount() > 0);
  EnableItem(IDC_LVL_INCLUDE, TRUE);
  EnableItem(IDC_LVL_EXCLUDE, TRUE);
  // Undo may just have been disabled while it had the focus.
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  // Shows the restored contour type. Without this the next ControlsToMembers would read the old
  // button and lose it.
  MembersToControls();
}

LRESULT CLevellingDlg::OnRadiusChanged(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_LVL_RADIUS) return 0;
  LONG radius = m_nRadius;
  // When no valid number is read, m_nRadius stays as it was and is written back over the typed
  // text.
  if (m_radiusEdit.GetIntInRange(&radius, kMinLevellingRadius, kMaxLevellingRadius)) m_nRadius = radius;
  m_radiusEdit.SetInt(static_cast<int>(m_nRadius));
  RecomputeThreePointsMask();
  return 0;
}

void CLevellingDlg::OnOK() {
  // Brings the members up to date with the controls before the base class handles OK.
  ControlsToMembers();
  CKXDialog::OnOK();
}

// ---- previews --------------------------------------------------------------------------------------

CSurfaceView* CLevellingDlg::HitTestPreview(POINT* pPoint, UINT) {
  // The frames are hidden but keep their rectangles, so they still mark where each preview lies.
  // The source is tried first.
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_LVL_SOURCE_FRAME, m_pSourceView.get(), pPoint)) return v;
  return HitPreviewFrame(this, IDC_LVL_RESULT_FRAME, m_pResultView.get(), pPoint);
}

void CLevellingDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  switch (nMessage) {
    case WM_CONTEXTMENU: {
      CSurfaceView* other = pPreview == m_pSourceView.get() ? m_pResultView.get() : m_pSourceView.get();
      // The context menu can change how one preview is displayed, so its settings are copied to
      // the other. The whole dialog is then repainted, because the legend is drawn from the source
      // view.
      if (auto* from = dynamic_cast<CSurfaceView*>(pPreview); from && other) from->CopyDisplaySettings(other);
      Invalidate();
      break;
    }
    case WM_KEYDOWN:
      // A key can alter the contour, so the buttons are worked out again. For a free contour the
      // point count below has the last word.
      EnableRegionButtonsForContour();
      [[fallthrough]];
    case WM_LBUTTONDOWN: {
      CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
      if (shape && shape->GetKind() == SNAKE_FREE_POLYGON) {
        // Fewer than three points enclose no area.
        EnableItem(IDC_LVL_INCLUDE, shape->GetPointCount() >= 3);
        EnableItem(IDC_LVL_EXCLUDE, shape->GetPointCount() >= 3);
      }
      if (!CWnd::GetFocus())
        if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
      break;
    }
    case WM_LBUTTONUP:
      // The areas are recomputed when the button is released, which spares a new fit for each
      // mouse move of a drag.
      if (m_bThreePointMode) RecomputeThreePointsMask();
      break;
    case WM_USER + 1:
      // Another member of the series is shown: the same zone on it.
      if (pPreview == m_pSourceView.get()) {
        // The mask stays with the source view, so only the surface being levelled changes.
        if (auto* shown = dynamic_cast<CKXMatrix16*>(m_pSourceView->GetStudiable())) m_pSource = shown;
        ComputePreview();
        UpdateZoneButtons();
      }
      break;
    default:
      break;
  }
}

// ---- legend ----------------------------------------------------------------------------------------

void CLevellingDlg::OnPaint() {
  // Constructing CPaintDC validates the update region; without it Windows would keep sending
  // WM_PAINT.
  CPaintDC dc(this);
  PaintZoneLegend(this, &dc, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED, m_pSourceView.get());
  static const DialogIcon icons[] = {{IDI_LEVEL_PLANE, 160, 15},
                                     {IDI_LEVEL_THREE_POINTS, 160, 49},
                                     {IDI_CONTOUR_FREE, 586, 15},
                                     {IDI_CONTOUR_RECTANGLE, 586, 28}};
  PaintDialogIcons(this, &dc, icons, 4);
}
