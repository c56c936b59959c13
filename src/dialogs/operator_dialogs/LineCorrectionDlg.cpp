/*
 * Drives a dialog that corrects a surface line by line or column by column and previews the
 * outcome beside the source. SetRecord must run before the window opens, because OnInitDialog ends
 * with IDABORT when there is no source. The working mask is held by the source view while m_zone
 * keeps the steps that produced it, so the zone handlers change both together. A handler reads the
 * buttons into members, edits the zone if needed and calls ComputePreview, which replaces
 * m_pResult and shows it. GetRecord finally copies the choices, steps and mask out and gives the
 * preview away.
 */
#include "LineCorrectionDlg.h"

#include <new>

#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "LineCorrectionOperator.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "SurfaceViewWithSnake.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr UINT kLineCorrectionMethodsHelp = 150005;
constexpr UINT kLineCorrectionZonesHelp = 150001;

TZoneEditorOptions LineCorrectionZone() {
  TZoneEditorOptions o;
  o.bMarkWithShape = TRUE;
  o.bReplayOverBase = FALSE;
  return o;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLineCorrectionDlg, CKXDialog)
ON_BN_CLICKED(IDC_LC_LINES, &CLineCorrectionDlg::OnDirection)
ON_BN_CLICKED(IDC_LC_COLUMNS, &CLineCorrectionDlg::OnDirection)
ON_BN_CLICKED(IDC_LC_LS_LINE, &CLineCorrectionDlg::OnMethod)
ON_BN_CLICKED(IDC_LC_MEAN, &CLineCorrectionDlg::OnMethod)
ON_BN_CLICKED(IDC_LVL_Z_ORIGIN, &CLineCorrectionDlg::OnZOrigin)
ON_BN_CLICKED(IDC_LC_WHOLE_SURFACE, &CLineCorrectionDlg::OnZoneKind)
ON_BN_CLICKED(IDC_LVL_USER_CONTOUR, &CLineCorrectionDlg::OnZoneKind)
ON_BN_CLICKED(IDC_LC_BAND, &CLineCorrectionDlg::OnZoneKind)
ON_BN_CLICKED(IDC_LVL_INCLUDE, &CLineCorrectionDlg::OnInclude)
ON_BN_CLICKED(IDC_LVL_EXCLUDE, &CLineCorrectionDlg::OnExclude)
ON_BN_CLICKED(IDC_LVL_INCLUDE_ALL, &CLineCorrectionDlg::OnIncludeAll)
ON_BN_CLICKED(IDC_LVL_EXCLUDE_ALL, &CLineCorrectionDlg::OnExcludeAll)
ON_BN_CLICKED(IDC_LVL_INVERT, &CLineCorrectionDlg::OnInvert)
ON_BN_CLICKED(IDC_LVL_UNDO, &CLineCorrectionDlg::OnUndo)
ON_WM_PAINT()
END_MESSAGE_MAP()

CLineCorrectionDlg::CLineCorrectionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_LINE_CORRECTION, nMacroMode, pParent),
      m_pResultView(std::make_unique<CSurfaceView>()),
      m_zone(LineCorrectionZone()) {
  m_pOperator = pOperator;
}

CLineCorrectionDlg::~CLineCorrectionDlg() {
  // The views are destroyed by hand because m_pResult is declared after them: left to the implicit
  // member destruction, the result would be freed first while the result view might still be
  // showing it.
  if (m_pSourceView && m_pSourceView->m_hWnd) m_pSourceView->DestroyWindow();
  if (m_pResultView && m_pResultView->m_hWnd) m_pResultView->DestroyWindow();
  m_pSourceView.reset();
  m_pResultView.reset();
}

// Sets up a fresh source view object without a window; OnInitDialog creates the window and
// installs the mask. The surface stays the caller's and must outlive the dialog. A null surface is
// accepted here and makes OnInitDialog abort.
void CLineCorrectionDlg::SetSourceSurface(CKXMatrix16* pSurface) {
  m_pSource = pSurface;
  m_pSourceView = std::make_unique<CSurfaceViewWithSnakeAndMask>();
  m_zone.SetSource(pSurface, nullptr);
}

void CLineCorrectionDlg::SetSteps(const CLevelOpArray& steps) { m_zone.CopyStepsFrom(steps); }

// The array handed in owns its steps: whatever it holds is deleted before the copies go in, so no
// other code may still point at those objects.
void CLineCorrectionDlg::GetSteps(CLevelOpArray& steps) const {
  for (INT_PTR i = 0; i < steps.GetSize(); ++i) delete steps[i];
  steps.RemoveAll();
  m_zone.CopyStepsTo(steps);
}

void CLineCorrectionDlg::SetRecord(CLineCorrectionDialogRecord& record) {
  // The cast yields null when the input is not a CKXMatrix16, and OnInitDialog then ends the
  // dialog instead of showing it.
  SetSourceSurface(dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput)));
  m_nDirection = record.m_bHorizontal ? 1 : 0;
  m_nMethod = record.m_nMethod == LINE_CORRECTION_CENTRING ? 1 : 0;
  m_bUseExclusion = record.m_bUseExclusion ? TRUE : FALSE;
  m_bZOrigin = record.m_bModifyZAxisOrigin ? TRUE : FALSE;
  SetSteps(record.m_Steps);
}

void CLineCorrectionDlg::GetRecord(CLineCorrectionDialogRecord& record) {
  record.m_bHorizontal = m_nDirection;
  record.m_nMethod = m_nMethod;
  record.m_bUseExclusion = m_bUseExclusion;
  record.m_bModifyZAxisOrigin = m_bZOrigin;
  GetSteps(record.m_Steps);
  // The record gets its own copy, since the mask in use belongs to the source view and goes with
  // it. Without a mask the record's field is left as it was.
  if (const CMask* mask = GetZoneMask()) record.m_pMask = std::make_unique<CMask>(*mask);
  // The operator owns the preview from here on; the view lets go of it first.
  if (m_pResult) {
    if (m_pResultView && m_pResultView->m_hWnd) m_pResultView->SetStudiable(m_pSource, FALSE);
    // Releasing leaves m_pResult null, so a second call adds no further result to the record.
    record.m_PreviewResults.Add(m_pResult.release());
  }
}

// The view holds the one working mask, so the correction and the drawing of the source use the
// same zone. Null before a source view exists, which is why the zone handlers test it.
CMask* CLineCorrectionDlg::GetZoneMask() const { return m_pSourceView ? m_pSourceView->GetImageMask() : nullptr; }

void CLineCorrectionDlg::ControlsToMembers() {
  m_nDirection = IsDlgButtonChecked(IDC_LC_COLUMNS) ? 1 : 0;
  m_nMethod = IsDlgButtonChecked(IDC_LC_MEAN) ? 1 : 0;
  // The band is tested first, then the contour, and anything else counts as the whole surface.
  // With the band button checked the value is 2 whatever the other two say.
  m_nZoneKind = IsDlgButtonChecked(IDC_LC_BAND) ? 2 : IsDlgButtonChecked(IDC_LVL_USER_CONTOUR) ? 1 : 0;
  m_bZOrigin = IsDlgButtonChecked(IDC_LVL_Z_ORIGIN) ? TRUE : FALSE;
}

void CLineCorrectionDlg::MembersToControls() {
  CheckDlgButton(IDC_LC_LINES, m_nDirection == 0);
  CheckDlgButton(IDC_LC_COLUMNS, m_nDirection == 1);
  CheckDlgButton(IDC_LC_LS_LINE, m_nMethod == 0);
  CheckDlgButton(IDC_LC_MEAN, m_nMethod == 1);
  CheckDlgButton(IDC_LC_WHOLE_SURFACE, m_nZoneKind == 0);
  CheckDlgButton(IDC_LVL_USER_CONTOUR, m_nZoneKind == 1);
  CheckDlgButton(IDC_LC_BAND, m_nZoneKind == 2);
  CheckDlgButton(IDC_LVL_Z_ORIGIN, m_bZOrigin);
}

// bRegion governs the two buttons that need a drawn shape, bWhole the three that act on the
// complete mask. Undo is left out because it depends on the steps and is switched by the handlers.
void CLineCorrectionDlg::EnableZoneButtons(BOOL bRegion, BOOL bWhole) {
  EnableDialogItem(this, IDC_LVL_INCLUDE, bRegion);
  EnableDialogItem(this, IDC_LVL_EXCLUDE, bRegion);
  for (UINT id : {IDC_LVL_INCLUDE_ALL, IDC_LVL_EXCLUDE_ALL, IDC_LVL_INVERT}) EnableDialogItem(this, id, bWhole);
}

BOOL CLineCorrectionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  for (UINT id : {IDC_LC_HINT_LINES, IDC_LC_HINT_COLUMNS, IDC_LC_HINT_ZONE, IDC_LC_HINT_LS_LINE, IDC_LC_HINT_MEAN,
                  IDC_LC_HINT_LEGEND})
    AddHintTextColor(id);
  // Each row holds the picture's control id, the id of the control it is laid over and the bitmap
  // to load.
  const UINT pictures[5][3] = {{IDC_LC_PICTURE_LINES, IDC_LC_PICTURE_LINES_PLACE, IDB_LC_LINE_BY_LINE},
                               {IDC_LC_PICTURE_COLUMNS, IDC_LC_PICTURE_COLUMNS_PLACE, IDB_LC_COLUMN_BY_COLUMN},
                               {IDC_LC_PICTURE_LS_LINE, IDC_LC_PICTURE_LS_LINE_PLACE, IDB_LC_LS_LINE},
                               {IDC_LC_PICTURE_MEAN, IDC_LC_PICTURE_MEAN_PLACE, IDB_LC_MEAN},
                               {IDC_LC_PICTURE_ZONE, IDC_LC_PICTURE_ZONE_PLACE, IDB_LC_ZONE}};
  for (int i = 0; i < 5; ++i)
    if (!m_Pictures[i].m_hWnd) m_Pictures[i].CreateOverControl(this, pictures[i][0], pictures[i][1], pictures[i][2], TRUE);
  EnableZoneButtons(FALSE, FALSE);
  EnableDialogItem(this, IDC_LVL_UNDO, FALSE);
  RECT rcSource, rcResult;
  // The order of the tests matters: the source must be known to be there and both rectangles must
  // be filled before the view is created from them. The first failure ends the dialog.
  if (!m_pSource || !m_pSourceView || !ControlRectInDialog(this, IDC_LC_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_LC_RESULT_FRAME, rcResult) ||
      !m_pSourceView->CreateWithSnakes(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 1,
                                       0.0, 0.0, this, IDC_LVL_SOURCE_VIEW, FALSE)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // With the exclusion flag the steps give the zone; a step that cannot be replayed (its shape lost in
  // a damaged document) leaves every point included rather than no zone at all.
  std::unique_ptr<CMask> mask;
  if (m_bUseExclusion) {
    mask = m_zone.BuildMask(m_pSource->GetNx(), m_pSource->GetNy());
  } else {
    mask = std::make_unique<CMask>(m_pSource->GetNx(), m_pSource->GetNy());
    mask->Fill(MASK_MEASURED);
  }
  // The view takes the mask over here. This has to come before the first correction, which fetches
  // its zone through GetZoneMask.
  m_pSourceView->SetImageMask(mask.release());
  m_pSourceView->m_bShowNonMeasured = TRUE;
  std::unique_ptr<CKXMatrix16> first;
  if (!CorrectLineDefects(m_pSource, first, m_nMethod, m_nDirection, GetZoneMask(), m_bZOrigin,
                          ShowUserMessage, CurrentComputationContext()) || !first ||
      !m_pResultView->Create(first.get(), rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 1, 0.0, 0.0,
                             this, IDC_LC_RESULT_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  // Moving the pointer does not move the surface, so the address already given to the result view
  // stays valid. Until this point m_pResult is null, and a failed start leaves nothing in it.
  m_pResult = std::move(first);
  m_pResultView->m_bShowNonMeasured = TRUE;
  // The frames can be hidden now that their rectangles have been read to place the views.
  const UINT hidden[] = {IDC_LC_SOURCE_FRAME, IDC_LC_RESULT_FRAME, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED};
  HideDialogItems(this, hidden, 4);

  const INT_PTR nSteps = m_zone.GetStepCount();
  if (!m_bUseExclusion) {
    m_nZoneKind = 0;
  } else {
    // The last step decides which shape the user finds on the source. Kinds other than a free
    // polygon or an oblique band cannot be edited here and end the dialog; a missing step or shape
    // leads to an empty zone with a new band.
    const CLevelOperation* last = nSteps > 0 ? m_zone.GetSteps()[nSteps - 1] : nullptr;
    const CSnake* shape = last ? last->GetSnake() : nullptr;
    if (shape && shape->GetKind() != SNAKE_FREE_POLYGON && shape->GetKind() != SNAKE_OBLIQUE_BAND) {
      EndDialog(IDABORT);
      return TRUE;
    }
    if (shape) {
      m_zone.m_nLastStepMode = last->GetMode();
      // The view edits a clone, so dragging the shape about does not alter the one stored in the
      // recorded step.
      m_pSourceView->SetSnake(shape->Clone());
      m_nZoneKind = shape->GetKind() == SNAKE_FREE_POLYGON ? 1 : 2;
      EnableZoneButtons(TRUE, TRUE);
      EnableDialogItem(this, IDC_LVL_UNDO, TRUE);
    } else {
      ChooseBandOverEmptyZone();
    }
  }
  m_links[0].SubclassDlgItem(IDC_LVL_LINK_METHODS, this);
  m_links[1].SubclassDlgItem(IDC_LVL_LINK_ZONES, this);
  m_links[0].SetHelpTopic(kLineCorrectionMethodsHelp);
  m_links[1].SetHelpTopic(kLineCorrectionZonesHelp);
  // The zone kind may have been changed by the branches above, so the buttons are set from the
  // members last.
  MembersToControls();
  return TRUE;
}

// Imitates a click on the band button. Setting the kind to 0 first makes OnZoneKind see a change
// from 0 to 2, so it excludes all points and creates a band; starting at 2 it would skip the
// exclusion.
void CLineCorrectionDlg::ChooseBandOverEmptyZone() {
  m_nZoneKind = 0;
  MembersToControls();
  // CheckDlgButton does not clear the other radios of a group as a click does, so the old choice
  // is unchecked explicitly.
  CheckDlgButton(IDC_LC_WHOLE_SURFACE, FALSE);
  CheckDlgButton(IDC_LC_BAND, TRUE);
  OnZoneKind();
  EnableDialogItem(this, IDC_LVL_UNDO, FALSE);
}

// Shows the source itself while there is no result, so the view is not left on a surface that has
// been freed. Does nothing until the result window exists.
void CLineCorrectionDlg::ShowResult() {
  if (!m_pResultView || !m_pResultView->m_hWnd) return;
  m_pResultView->SetStudiable(m_pResult ? m_pResult.get() : m_pSource, TRUE);
  m_pResultView->DiscardImage();
  m_pResultView->Invalidate();
}

// Works into a local surface and replaces m_pResult only after success, so a failed run leaves the
// former preview in place and returns FALSE. The source view is redrawn in either case, because
// the callers may have changed its mask.
BOOL CLineCorrectionDlg::ComputePreview() {
  if (!m_pSourceView || !m_pSourceView->m_hWnd) return FALSE;
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
  BeginWaitCursor();
  std::unique_ptr<CKXMatrix16> corrected;
  int ok = 0;
  try {
    ok = CorrectLineDefects(m_pSource, corrected, m_nMethod, m_nDirection, GetZoneMask(), m_bZOrigin, ShowUserMessage, CurrentComputationContext());
  } catch (const std::bad_alloc&) {
    ok = 0;
  }
  EndWaitCursor();
  if (!ok || !corrected) return FALSE;
  // ShowResult has to follow directly: this assignment frees the surface the result view was last
  // given.
  m_pResult = std::move(corrected);
  ShowResult();
  return TRUE;
}

// A change that cannot be computed is taken back. Clicking columns while lines are active sets the
// member to 1; if ComputePreview fails it returns to 0 and MembersToControls moves the radio back.
// A click on the active choice computes nothing.
void CLineCorrectionDlg::OnDirection() {
  const int previous = m_nDirection;
  ControlsToMembers();
  if (m_nDirection != previous && !ComputePreview()) m_nDirection = previous;
  MembersToControls();
}

void CLineCorrectionDlg::OnMethod() {
  const int previous = m_nMethod;
  ControlsToMembers();
  if (m_nMethod != previous && !ComputePreview()) m_nMethod = previous;
  MembersToControls();
}

void CLineCorrectionDlg::OnZOrigin() {
  ControlsToMembers();
  ComputePreview();
}

void CLineCorrectionDlg::OnZoneKind() {
  const int previous = m_nZoneKind;
  ControlsToMembers();
  // A click on the active kind must not throw away the shape being edited. Without a shape the
  // code goes on and creates one for kinds 1 and 2.
  if (m_nZoneKind == previous && m_pSourceView->GetSnake()) return;
  switch (m_nZoneKind) {
    case 1:
    case 2:
      m_bUseExclusion = TRUE;
      // Coming from the whole surface the zone starts empty, so that the first shape can add to
      // it; switching between contour and band keeps the mask. It runs before CreateSnake because
      // EndContourEdit, called inside, clears a free contour and would remove the new one.
      if (previous == 0) OnExcludeAll();
      m_pSourceView->CreateSnake(m_nZoneKind == 1 ? ID_SNAKE_FREE : ID_SNAKE_OBLIQUE_BAND, TRUE);
      // A band can be applied as soon as it is there, whereas a free contour must first get its
      // points; AfterPreviewMessage enables the buttons for it.
      EnableZoneButtons(m_nZoneKind == 2, TRUE);
      break;
    default:
      m_bUseExclusion = FALSE;
      if (previous != 0) OnIncludeAll();
      m_pSourceView->SetSnake(nullptr);
      EnableZoneButtons(FALSE, FALSE);
      break;
  }
  m_pSourceView->Invalidate();
}

// Called after a zone change. In contour mode the region buttons go off until another contour has
// been drawn. Disabling the button that has the focus can leave the dialog without any, so Cancel
// takes it to keep the keyboard working.
void CLineCorrectionDlg::EndContourEdit() {
  if (m_pSourceView) m_pSourceView->ClearFreeSnake();
  if (m_nZoneKind == 1) {
    EnableDialogItem(this, IDC_LVL_INCLUDE, FALSE);
    EnableDialogItem(this, IDC_LVL_EXCLUDE, FALSE);
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  }
}

void CLineCorrectionDlg::RegionStep(int nMode) {
  CMask* mask = GetZoneMask();
  CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
  // The step reads the shape, so it must be finished before EndContourEdit clears the contour.
  // When the zone refuses the step, neither preview nor buttons change.
  if (!mask || !shape || !m_zone.RegionStep(*mask, *shape, nMode)) return;
  EndContourEdit();
  ComputePreview();
  EnableDialogItem(this, IDC_LVL_UNDO, TRUE);
}

void CLineCorrectionDlg::OnExcludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.ExcludeAll(*mask);
  EndContourEdit();
  // This path does not go through ComputePreview, so the source view has to be refreshed here to
  // show the changed mask.
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
  // No point is left to correct on: the preview is the source as it is.
  m_pResult.reset(static_cast<CKXMatrix16*>(m_pSource->Clone()));
  ShowResult();
  EnableDialogItem(this, IDC_LVL_UNDO, FALSE);
}

// Undo goes off after this, as after OnExcludeAll, whereas RegionStep and OnInvert turn it on.
void CLineCorrectionDlg::OnIncludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.IncludeAll(*mask);
  EndContourEdit();
  ComputePreview();
  EnableDialogItem(this, IDC_LVL_UNDO, FALSE);
}

void CLineCorrectionDlg::OnInvert() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.Invert(*mask);
  EndContourEdit();
  ComputePreview();
  EnableDialogItem(this, IDC_LVL_UNDO, TRUE);
}

void CLineCorrectionDlg::OnUndo() {
  if (m_zone.GetStepCount() == 0) return;
  EndContourEdit();
  // Stays -1 when the undo reports no shape, and the zone kind is then kept. A reported free
  // polygon selects kind 1, any other shape kind 2.
  int kind = -1;
  UndoZoneStepInView(m_zone, m_pSourceView.get(), &kind);
  if (kind >= 0) m_nZoneKind = kind == SNAKE_FREE_POLYGON ? 1 : 2;
  ComputePreview();
  // Tested after the step has been taken back, so undoing the last remaining step also switches
  // the button off. That button may have the focus, hence the move to Cancel below.
  EnableDialogItem(this, IDC_LVL_UNDO, m_zone.GetStepCount() > 0);
  EnableDialogItem(this, IDC_LVL_INCLUDE, TRUE);
  EnableDialogItem(this, IDC_LVL_EXCLUDE, TRUE);
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  MembersToControls();
}

// GetRecord reads the members, not the controls, so the buttons are read while the window still
// exists.
void CLineCorrectionDlg::OnOK() {
  ControlsToMembers();
  CKXDialog::OnOK();
}

CSurfaceView* CLineCorrectionDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_LC_SOURCE_FRAME, m_pSourceView.get(), pPoint)) return v;
  return HitPreviewFrame(this, IDC_LC_RESULT_FRAME, m_pResultView.get(), pPoint);
}

void CLineCorrectionDlg::AfterPreviewMessage(CWnd*, UINT nMessage) {
  if (nMessage == WM_CONTEXTMENU) {
    Invalidate();
    return;
  }
  // Keys and clicks can change the contour's points, so the region buttons are checked again after
  // them. A polygon needs three points to enclose an area: with two the buttons stay off, and the
  // third enables them.
  if (nMessage != WM_KEYDOWN && nMessage != WM_LBUTTONDOWN) return;
  CSnake* shape = m_pSourceView ? m_pSourceView->GetSnake() : nullptr;
  if (shape && shape->GetKind() == SNAKE_FREE_POLYGON) {
    EnableDialogItem(this, IDC_LVL_INCLUDE, shape->GetPointCount() > 2);
    EnableDialogItem(this, IDC_LVL_EXCLUDE, shape->GetPointCount() > 2);
  }
  if (!CWnd::GetFocus())
    if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
}

void CLineCorrectionDlg::OnPaint() {
  // The paint context must be created even if little is drawn, since it validates the window's
  // update region; otherwise WM_PAINT would keep coming.
  CPaintDC dc(this);
  PaintZoneLegend(this, &dc, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED, m_pSourceView.get());
  static const DialogIcon icons[] = {{IDI_CONTOUR_FREE, 114, 180}, {IDI_CONTOUR_BAND, 114, 192}};
  PaintDialogIcons(this, &dc, icons, 2);
}
