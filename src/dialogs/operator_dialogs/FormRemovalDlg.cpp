/*
 * Fits a polynomial, sphere or cylinder to the included zone of a surface and previews the form
 * and what remains without it. The zone mask lives in the source view; contour and zone commands
 * change it, then call RefreshPreviews, which runs ComputePreview and gives the new surfaces to
 * the two result views. ComputePreview sets m_bResultValid and m_nNoResultReason, from which
 * EnableOk decides whether OK is open and what explanation stands beside it. The result views hold
 * plain pointers to m_pForm and m_pResidual, so they are detached before either is freed.
 */
#include "FormRemovalDlg.h"

#include <new>

#include "AmplitudeKernels.h"
#include "FormFit.h"
#include "FormRemovalOperator.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "StringTable.h"
#include "SurfaceViewWithSnake.h"
#include "Units.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kFormRemovalHelp = 150004;
constexpr UINT kFormZonesHelp = 150003;
constexpr LONG kMinDegree = 1;
constexpr LONG kMaxDegree = 12;
// The equation text is written for polynomials up to this degree.
constexpr int kFormulaMaxDegree = 100;
// A geometric form must explain the zone clearly better than a plain quadric.
constexpr double kQuadricMargin = 1.5;

// A matrix with one sample, or none, counts as equal, since the loop then has nothing to compare.
bool AllSamplesEqual(const CKXMatrix16& m) {
  const LONG* p = m.GetSamples();
  for (size_t i = 1; i < m.GetSampleCount(); ++i)
    if (p[i] != p[0]) return false;
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFormRemovalDlg, CFormRemovalDialogBase)
ON_BN_CLICKED(IDC_FORM_WANT_REMOVED, &CFormRemovalDlg::OnWantChanged)
ON_BN_CLICKED(IDC_FORM_WANT_ALONE, &CFormRemovalDlg::OnWantChanged)
ON_BN_CLICKED(IDC_FORM_POLYNOMIAL, &CFormRemovalDlg::OnPolynomial)
ON_BN_CLICKED(IDC_FORM_SPHERE, &CFormRemovalDlg::OnSphere)
ON_BN_CLICKED(IDC_FORM_CYLINDER, &CFormRemovalDlg::OnCylinder)
ON_BN_CLICKED(IDC_LVL_USER_CONTOUR, &CFormRemovalDlg::OnUserContour)
ON_BN_CLICKED(IDC_LVL_RECT_CONTOUR, &CFormRemovalDlg::OnRectContour)
ON_BN_CLICKED(IDC_LVL_INCLUDE, &CFormRemovalDlg::OnInclude)
ON_BN_CLICKED(IDC_LVL_EXCLUDE, &CFormRemovalDlg::OnExclude)
ON_BN_CLICKED(IDC_LVL_INCLUDE_ALL, &CFormRemovalDlg::OnIncludeAll)
ON_BN_CLICKED(IDC_LVL_EXCLUDE_ALL, &CFormRemovalDlg::OnExcludeAll)
ON_BN_CLICKED(IDC_LVL_INVERT, &CFormRemovalDlg::OnInvert)
ON_BN_CLICKED(IDC_LVL_UNDO, &CFormRemovalDlg::OnUndo)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CFormRemovalDlg::OnDegreeChanged)
ON_WM_PAINT()
END_MESSAGE_MAP()

CFormRemovalDlg::CFormRemovalDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CFormRemovalDialogBase(IDD_FORM_REMOVAL, nMacroMode, pOperator, pParent, IDC_FORM_WANT_REMOVED,
                             IDC_FORM_WANT_ALONE),
      m_pSourceView(std::make_unique<CSurfaceViewWithSnakeAndMask>()),
      m_pFormView(std::make_unique<CSurfaceView>()),
      m_pResidualView(std::make_unique<CSurfaceView>()) {}

CFormRemovalDlg::~CFormRemovalDlg() {
  // The views go before the results they show.
  for (CSurfaceView* v : {static_cast<CSurfaceView*>(m_pSourceView.get()), m_pFormView.get(), m_pResidualView.get()})
    if (v && v->m_hWnd) v->DestroyWindow();
  m_pSourceView.reset();
  m_pFormView.reset();
  m_pResidualView.reset();
}

void CFormRemovalDlg::SetRecord(CFormRemovalDialogRecord& record) {
  CFormRemovalDialogBase::SetRecord(record);
  m_nFormFamily = record.m_nFormKind;
}

// The mask is the view's own, not a copy, so the zone commands change what the view shows; the
// result is null until a mask has been set.
CMask* CFormRemovalDlg::GetZoneMask() const { return m_pSourceView ? m_pSourceView->GetImageMask() : nullptr; }

void CFormRemovalDlg::EnableItem(UINT nID, BOOL bEnable) { EnableDialogItem(this, nID, bEnable); }

// ---- members and controls --------------------------------------------------------------------------

void CFormRemovalDlg::ControlsToMembers() {
  CFormRemovalDialogBase::ControlsToMembers();
  m_nContourType = IsDlgButtonChecked(IDC_LVL_RECT_CONTOUR) ? 1 : 0;
}

void CFormRemovalDlg::MembersToControls() {
  CFormRemovalDialogBase::MembersToControls();
  CheckDlgButton(IDC_LVL_USER_CONTOUR, m_nContourType == 0);
  CheckDlgButton(IDC_LVL_RECT_CONTOUR, m_nContourType == 1);
}

// The reasons are tested in the order in which the user can act on them: an area first, then a
// wanted result, then the fit. A mask that is not measured throughout means that nothing is
// included.
void CFormRemovalDlg::EnableOk() {
  const CMask* mask = GetZoneMask();
  UINT reason = 0;
  if (!mask || mask->IsUniform(MASK_NOT_MEASURED))
    reason = IDS_FORM_WAITS_FOR_AREA;
  else if (!m_bWantFormAlone && !m_bWantFormRemoved)
    reason = IDS_FORM_WAITS_FOR_RESULT;
  else if (!m_bResultValid)
    reason = m_nNoResultReason ? m_nNoResultReason : IDS_FORM_NOT_FITTED;
  EnableItem(IDOK, reason == 0);
  SetDlgItemText(IDC_FORM_WHY_NO_OK, reason ? LoadStringById(reason) : CString());
}

// ---- initialisation --------------------------------------------------------------------------------

BOOL CFormRemovalDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_FORM_HINT_AREA);
  AddHintTextColor(IDC_FORM_HINT_LEGEND);
  RECT rcSource, rcForm, rcResidual;
  if (!m_pSource || !GetDlgItem(IDC_FORM_DEGREE) || !GetDlgItem(IDC_FORM_POLYNOMIAL) ||
      !ControlRectInDialog(this, IDC_LVL_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_FORM_FORM_FRAME, rcForm) ||
      !ControlRectInDialog(this, IDC_FORM_RESIDUAL_FRAME, rcResidual)) {
    // EndDialog only marks the dialog for closing, so the method has to return before it touches
    // controls or views that may not exist.
    EndDialog(IDABORT);
    return TRUE;
  }
  m_degreeEdit.SubclassDlgItem(IDC_FORM_DEGREE, this);
  m_degreeEdit.SetInt(m_nDegree);
  m_links[0].SubclassDlgItem(IDC_FORM_LINK, this);
  m_links[1].SubclassDlgItem(IDC_FORM_LINK_ZONES, this);

  BOOL created = m_pSourceView->CreateWithSnakes(m_pSource, rcSource.left, rcSource.top, rcSource.right,
                                                 rcSource.bottom, 1, 1, 0.0, 0.0, this, IDC_FORM_SOURCE_VIEW, FALSE);
  // The form and residual views are created on the source, because no result exists yet;
  // RefreshPreviews replaces it. After a failure the short circuit skips the remaining creations.
  created = created && m_pFormView->Create(m_pSource, rcForm.left, rcForm.top, rcForm.right, rcForm.bottom, 1, 1,
                                           0.0, 0.0, this, IDC_FORM_FORM_VIEW);
  created = created && m_pResidualView->Create(m_pSource, rcResidual.left, rcResidual.top, rcResidual.right,
                                               rcResidual.bottom, 1, 1, 0.0, 0.0, this, IDC_FORM_RESIDUAL_VIEW);
  if (!created) {
    EndDialog(IDABORT);
    return TRUE;
  }
  for (CSurfaceView* v : {static_cast<CSurfaceView*>(m_pSourceView.get()), m_pFormView.get(), m_pResidualView.get()})
    v->m_bShowNonMeasured = TRUE;
  const UINT hidden[] = {IDC_LVL_SOURCE_FRAME, IDC_FORM_FORM_FRAME, IDC_FORM_RESIDUAL_FRAME, IDC_LVL_LEGEND_INCLUDED,
                         IDC_LVL_LEGEND_EXCLUDED};
  // These controls are hidden but kept: HitTestPreview still refers to the frames, and OnPaint to
  // the legend items.
  HideDialogItems(this, hidden, 5);

  // The view receives the mask through release(). This has to precede RefreshPreviews, because
  // ComputePreview stops when there is no zone.
  m_pSourceView->SetImageMask(TakeStartMask(m_pSource->GetNx(), m_pSource->GetNy()).release());

  m_nContourType = 0;
  NewContour(0);
  MembersToControls();
  EnableItem(IDC_FORM_DEGREE, m_nForm == 0);
  // Called before the first fit because it may change m_nForm; otherwise a form that the family
  // does not offer would be fitted.
  ApplyFormFamily();
  RefreshPreviews();

  EnableItem(IDC_LVL_UNDO, FALSE);
  // In macro mode the choice of results is fixed, and Undo opens at once if the record brought
  // zone steps.
  if (m_bMacro) {
    EnableItem(IDC_FORM_WANT_ALONE, FALSE);
    EnableItem(IDC_FORM_WANT_REMOVED, FALSE);
    EnableItem(IDC_LVL_UNDO, m_zone.GetStepCount() > 0);
  }
  AddHintTextColor(IDC_FORM_WHY_NO_OK);
  EnableOk();
  m_links[0].SetHelpTopic(kFormRemovalHelp);
  m_links[1].SetHelpTopic(kFormZonesHelp);
  return TRUE;
}

// Hides the forms outside the family and, when the current form is one of them, moves to the
// family's first: 0 for polynomials, 1 for geometric forms. m_nComputedForm moves along with it,
// because the caller fits right afterwards. With FORM_FAMILY_ALL neither branch runs and the
// dialog stays as designed.
void CFormRemovalDlg::ApplyFormFamily() {
  auto show = [this](UINT nID, BOOL bShow) {
    if (CWnd* w = GetDlgItem(static_cast<int>(nID))) {
      w->EnableWindow(bShow);
      w->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
    }
  };
  if (m_nFormFamily == FORM_FAMILY_POLYNOMIAL) {
    show(IDC_FORM_SPHERE, FALSE);
    show(IDC_FORM_CYLINDER, FALSE);
    if (m_nForm != 0) {
      EnableItem(IDC_FORM_DEGREE, TRUE);
      m_nForm = m_nComputedForm = 0;
      MembersToControls();
    }
  } else if (m_nFormFamily == FORM_FAMILY_GEOMETRIC) {
    RECT rcPolynomial, rcSphere;
    // Both places are read before anything moves, since the cylinder takes the place that the
    // sphere is about to leave.
    const BOOL bRects = ControlRectInDialog(this, IDC_FORM_POLYNOMIAL, rcPolynomial) &&
                        ControlRectInDialog(this, IDC_FORM_SPHERE, rcSphere);
    show(IDC_FORM_POLYNOMIAL, FALSE);
    show(IDC_FORM_DEGREE, FALSE);
    show(IDC_FORM_DEGREE_HINT, FALSE);
    // The two geometric forms move up into the places of the first two.
    if (bRects) {
      GetDlgItem(IDC_FORM_SPHERE)->MoveWindow(&rcPolynomial);
      GetDlgItem(IDC_FORM_CYLINDER)->MoveWindow(&rcSphere);
    }
    if (m_nForm == 0) {
      m_nForm = m_nComputedForm = 1;
      MembersToControls();
    }
  }
}

// ---- preview ---------------------------------------------------------------------------------------

void CFormRemovalDlg::RefreshPreviews() {
  m_bResultValid = FALSE;
  if (!m_pFormView->m_hWnd || !m_pResidualView->m_hWnd) return;
  BeginWaitCursor();
  try {
    ComputePreview();
  } catch (const std::bad_alloc&) {
    // The exception may leave a residual without a form, so both are dropped before the views are
    // given their pointers below.
    m_pForm.reset();
    m_pResidual.reset();
    m_bResultValid = FALSE;
    EnableOk();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
  EndWaitCursor();
  // After a failed or refused fit these pointers are null, which leaves the preview without a
  // surface instead of showing an outdated one.
  m_pFormView->SetStudiable(m_pForm.get(), TRUE);
  m_pResidualView->SetStudiable(m_pResidual.get(), TRUE);
  for (CSurfaceView* v : {m_pFormView.get(), m_pResidualView.get()}) {
    v->SetZoomWindow(1, 1, 0.0, 0.0);
    v->Invalidate();
    v->UpdateWindow();
  }
}

void CFormRemovalDlg::ComputePreview() {
  // The views let go of the previous form and residual before they are freed (a fit's progress repaints).
  if (m_pFormView && m_pFormView->m_hWnd) m_pFormView->SetStudiable(nullptr, FALSE);
  if (m_pResidualView && m_pResidualView->m_hWnd) m_pResidualView->SetStudiable(nullptr, FALSE);
  m_pForm.reset();
  m_pResidual.reset();
  m_bResultValid = FALSE;
  // Set in advance, so that each early return below leaves a reason for EnableOk to show.
  m_nNoResultReason = IDS_FORM_NOT_FITTED;
  const CMask* zone = GetZoneMask();
  if (!m_pSource || !zone) {
    EnableOk();
    return;
  }
  // The fit and the subtraction work on a clone, so the source keeps its heights for the
  // comparisons further down.
  m_pResidual.reset(static_cast<CKXMatrix16*>(m_pSource->Clone()));
  // The source's unmeasured points are marked in a copy of the zone. Marking them in the view's
  // mask would change the zone that the user drew and that GetRecord stores.
  CMask work(*zone);
  if (const CMask* own = m_pSource->GetMask(); own && own->GetNx() == work.GetNx() && own->GetNy() == work.GetNy())
    work.ReplaceWhereOtherEquals(*own, MASK_NOT_MEASURED, MASK_NOT_MEASURED);

  CKXMatrix16* pForm = nullptr;
  int nDone = 0;
  // Emptied for every fit, so the equation of an earlier polynomial cannot stay beside a sphere or
  // cylinder.
  m_strFormText.Empty();
  if (m_nForm == FORM_POLYNOMIAL) {
    CPolynome polynome;
    nDone = FitAndRemoveForm(m_nDegree, m_pResidual.get(), &pForm, &work, nullptr, &m_Cramer, &polynome);
    if (nDone && polynome.IsAllocated() && m_nDegree <= kFormulaMaxDegree)
      m_strFormText = PolynomialFormulaText(polynome, *m_pResidual);
  } else if (m_nForm == FORM_CIRCLE_OR_SPHERE) {
    nDone = FitAndRemoveSphere3D(m_pResidual.get(), &pForm, m_dRadius, &work);
  } else {
    nDone = FitAndRemoveCylinder(m_pResidual.get(), &pForm, m_dRadius, &work);
  }
  // Ownership is taken before nDone is tested, so a form returned by a failed fit is freed as
  // well.
  m_pForm.reset(pForm);
  if (!nDone || !m_pForm) {
    m_pForm.reset();
    m_pResidual.reset();
    EnableOk();
    return;
  }
  // The residual becomes source minus form here; the spread test below needs it in this state.
  m_pResidual->Subtract(*m_pForm);

  if (m_nForm != FORM_POLYNOMIAL) {
    // A geometric form that leaves more spread than the source, or that explains the zone no
    // better than a quadric, is no form of this surface.
    bool bRejected = MaskedMeanAbsoluteDeviation(m_pResidual.get(), &work) >
                     MaskedMeanAbsoluteDeviation(m_pSource, &work);
    // The second fit runs only if the first test passed. It compares the spread of the two fitted
    // forms, not of their residuals: beside a quadric with a spread of 10, a sphere with 14 is
    // kept, while one with 16 reaches the limit of 1.5 x 10 = 15 and is refused. If the quadric
    // cannot be fitted, the geometric form is refused too.
    if (!bRejected) {
      CKXMatrix16* pQuadric = nullptr;
      const int nQuadric = FitAndRemoveForm(2, m_pSource, &pQuadric, &work, nullptr, nullptr);
      std::unique_ptr<CKXMatrix16> quadric(pQuadric);
      bRejected = !nQuadric || !quadric ||
                  MaskedMeanAbsoluteDeviation(m_pForm.get(), &work) >=
                      kQuadricMargin * MaskedMeanAbsoluteDeviation(quadric.get(), &work);
    }
    if (bRejected) {
      m_pForm.reset();
      m_pResidual.reset();
      m_nNoResultReason = IDS_FORM_NO_SUCH_FORM;
      EnableOk();
      return;
    }
  }
  m_bResultValid = TRUE;
  // The subtraction changed the residual's heights, so the ranges are recomputed before display. A
  // surface with the same height everywhere is dropped; the other one stays and is still
  // previewed, but OK needs both.
  for (auto* r : {&m_pForm, &m_pResidual}) {
    (*r)->RecomputeZRange();
    if (AllSamplesEqual(**r)) r->reset();
  }
  m_nNoResultReason = !m_pForm ? IDS_FORM_FLAT_FORM : !m_pResidual ? IDS_FORM_FLAT_RESIDUAL : 0;
  // If the working mask holds no measured point, the result is invalid although the reason is 0;
  // EnableOk then falls back to IDS_FORM_NOT_FITTED.
  m_bResultValid = m_bResultValid && !work.IsUniform(MASK_NOT_MEASURED) && m_pForm && m_pResidual;
  EnableOk();
}

// ---- the zone --------------------------------------------------------------------------------------

void CFormRemovalDlg::NewContour(int nType) {
  m_pSourceView->CreateSnake(nType == 0 ? ID_SNAKE_FREE : ID_SNAKE_RECTANGLE, TRUE);
  // A rectangle can be applied as soon as it is created. A free contour has no area yet, so its
  // buttons wait until AfterPreviewMessage counts enough points.
  EnableItem(IDC_LVL_INCLUDE, nType == 1);
  EnableItem(IDC_LVL_EXCLUDE, nType == 1);
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
}

void CFormRemovalDlg::OnContourType(int nType) {
  // Clicking the type that is already chosen keeps the existing contour; a new one is made when
  // the type changes or no contour is there.
  const BOOL same = nType == m_nContourType && m_pSourceView->GetSnake();
  m_nContourType = nType;
  CheckDlgButton(IDC_LVL_USER_CONTOUR, nType == 0);
  CheckDlgButton(IDC_LVL_RECT_CONTOUR, nType == 1);
  if (!same) NewContour(nType);
}

void CFormRemovalDlg::EndContourEdit() {
  m_pSourceView->ClearFreeSnake();
  if (m_nContourType == 0) {
    EnableItem(IDC_LVL_INCLUDE, FALSE);
    EnableItem(IDC_LVL_EXCLUDE, FALSE);
    // Disabling the button that has the focus leaves no window with it, and the keyboard would
    // stop working in the dialog; Cancel takes the focus instead.
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  }
}

void CFormRemovalDlg::RegionStep(int nMode) {
  CMask* mask = GetZoneMask();
  CSnake* shape = m_pSourceView->GetSnake();
  if (!mask || !shape) return;
  BeginWaitCursor();
  const BOOL done = m_zone.RegionStep(*mask, *shape, nMode);
  EndWaitCursor();
  // After a failure the method leaves before the contour is cleared, so the user can try again
  // with the same shape.
  if (!done) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
    return;
  }
  // The contour is cleared only after RegionStep has used it, because shape points into the view.
  EndContourEdit();
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
  RefreshPreviews();
  EnableItem(IDC_LVL_UNDO, TRUE);
}

void CFormRemovalDlg::OnExcludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.ExcludeAll(*mask);
  EndContourEdit();
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
  RefreshPreviews();
  EnableItem(IDC_LVL_UNDO, TRUE);
}

void CFormRemovalDlg::OnIncludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.IncludeAll(*mask);
  EndContourEdit();
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
  RefreshPreviews();
  // Undo closes after including everything, whereas the other zone commands open it.
  EnableItem(IDC_LVL_UNDO, FALSE);
}

void CFormRemovalDlg::OnInvert() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.Invert(*mask);
  EndContourEdit();
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
  RefreshPreviews();
  EnableItem(IDC_LVL_UNDO, TRUE);
}

void CFormRemovalDlg::OnUndo() {
  if (m_zone.GetStepCount() == 0) return;
  // This comes before the undo, so that a contour which the undo puts back is not cleared along
  // with the current one.
  EndContourEdit();
  int kind = -1;
  UndoZoneStepInView(m_zone, m_pSourceView.get(), &kind);
  // kind stays -1 when the undo reports no contour, and the contour type is then left alone.
  // MembersToControls at the end brings the radio buttons into line.
  if (kind >= 0) m_nContourType = kind == SNAKE_FREE_POLYGON ? 0 : 1;
  m_pSourceView->DiscardImage();
  m_pSourceView->Invalidate();
  RefreshPreviews();
  EnableItem(IDC_LVL_UNDO, m_zone.GetStepCount() > 0);
  EnableItem(IDC_LVL_INCLUDE, TRUE);
  EnableItem(IDC_LVL_EXCLUDE, TRUE);
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  MembersToControls();
}

// ---- choices ---------------------------------------------------------------------------------------

void CFormRemovalDlg::OnWantChanged() {
  // No new fit is needed: ComputePreview makes the form and the residual whichever of them is
  // wanted, so only the state of OK can change.
  ControlsToMembers();
  EnableOk();
}

void CFormRemovalDlg::OnFormChosen(int nForm) {
  ControlsToMembers();
  m_nForm = nForm;
  MembersToControls();
  // The fit is repeated only for a form other than the last one computed, so a click on the
  // current radio button costs nothing.
  if (m_nForm != m_nComputedForm) {
    m_nComputedForm = m_nForm;
    RefreshPreviews();
  }
  EnableItem(IDC_FORM_DEGREE, m_nForm == 0);
  EnableOk();
}

// An accepted degree also selects the polynomial, since the degree has no meaning for the other
// forms, and starts a new fit. When the entry is refused, the previous degree is written back and
// the preview stays as it is.
LRESULT CFormRemovalDlg::OnDegreeChanged(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_FORM_DEGREE) return 0;
  LONG degree = m_nDegree;
  if (m_degreeEdit.GetIntInRange(&degree, kMinDegree, kMaxDegree)) {
    m_nDegree = static_cast<int>(degree);
    m_degreeEdit.SetInt(m_nDegree);
    m_nForm = m_nComputedForm = 0;
    MembersToControls();
    RefreshPreviews();
  } else {
    m_degreeEdit.SetInt(m_nDegree);
  }
  EnableOk();
  return 0;
}

void CFormRemovalDlg::OnOK() {
  // The controls are read before the base class handles OK, because GetRecord takes its values
  // from the members.
  ControlsToMembers();
  CKXDialog::OnOK();
}

// ---- previews --------------------------------------------------------------------------------------

CSurfaceView* CFormRemovalDlg::HitTestPreview(POINT* pPoint, UINT) {
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_LVL_SOURCE_FRAME, m_pSourceView.get(), pPoint)) return v;
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_FORM_FORM_FRAME, m_pFormView.get(), pPoint)) return v;
  return HitPreviewFrame(this, IDC_FORM_RESIDUAL_FRAME, m_pResidualView.get(), pPoint);
}

void CFormRemovalDlg::AfterPreviewMessage(CWnd* pPreview, UINT nMessage) {
  switch (nMessage) {
    case WM_CONTEXTMENU:
      // OnPaint draws the legend from the source view, so the dialog is repainted after that
      // view's context menu.
      if (pPreview == m_pSourceView.get()) Invalidate();
      break;
    case WM_KEYDOWN:
    case WM_LBUTTONUP: {
      CSnake* shape = m_pSourceView->GetSnake();
      if (shape && shape->GetKind() != SNAKE_RECTANGLE) {
        // A free contour needs at least three points to enclose an area: with two, Include and
        // Exclude stay grey. Rectangles are left out, since NewContour has already opened the
        // buttons for them.
        EnableItem(IDC_LVL_INCLUDE, shape->GetPointCount() > 2);
        EnableItem(IDC_LVL_EXCLUDE, shape->GetPointCount() > 2);
      }
      if (!CWnd::GetFocus())
        if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
      break;
    }
    default:
      break;
  }
}

void CFormRemovalDlg::OnPaint() {
  CPaintDC dc(this);
  PaintZoneLegend(this, &dc, IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED, m_pSourceView.get());
  static const DialogIcon icons[] = {{IDI_CONTOUR_FREE, 16, 97}, {IDI_CONTOUR_RECTANGLE, 16, 109}};
  PaintDialogIcons(this, &dc, icons, 2);
}
