/*
 * Fits a polynomial or a circle to the included points of a profile and shows what is left of the
 * profile and the form itself. The zone mask lives in the source view and is edited through
 * m_zone; each edit goes through AfterZoneChange, which redraws the mask, fits again and sets the
 * Undo button. ComputePreview is the centre: it fits on copies, judges the result and records the
 * verdict in m_bResultValid, which OK depends on together with the wanted results. Mouse messages
 * reach the dialog and are passed to the source view in its own coordinates.
 */
#include "ProfileFormRemovalDlg.h"

#include <new>

#include "AmplitudeKernels.h"
#include "FormFit.h"
#include "FormRemovalOperator.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Units.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr UINT kProfileZonesHelp = 150014;
// The degrees accepted from the edit; the number of points sets a further limit, applied in
// SetRecord.
constexpr LONG kMinProfileDegree = 1;
constexpr LONG kMaxProfileDegree = 40;
// The equation text is written for polynomials up to this degree.
constexpr int kProfileFormulaMaxDegree = 3;
// How far the deviation of the fitted circle may exceed that of a fitted parabola before
// ComputePreview refuses the circle.
constexpr double kCircleQuadricMargin = 1.5;

}  // namespace

BEGIN_MESSAGE_MAP(C2DFormRemovalDlg, CFormRemovalDialogBase)
ON_BN_CLICKED(IDC_FORM2D_WANT_REMOVED, &C2DFormRemovalDlg::OnWantChanged)
ON_BN_CLICKED(IDC_FORM2D_WANT_ALONE, &C2DFormRemovalDlg::OnWantChanged)
ON_BN_CLICKED(IDC_FORM_POLYNOMIAL, &C2DFormRemovalDlg::OnPolynomial)
ON_BN_CLICKED(IDC_FORM_SPHERE, &C2DFormRemovalDlg::OnCircle)
ON_BN_CLICKED(IDC_LVL_INCLUDE, &C2DFormRemovalDlg::OnInclude)
ON_BN_CLICKED(IDC_LVL_EXCLUDE, &C2DFormRemovalDlg::OnExclude)
ON_BN_CLICKED(IDC_LVL_INCLUDE_ALL, &C2DFormRemovalDlg::OnIncludeAll)
ON_BN_CLICKED(IDC_LVL_EXCLUDE_ALL, &C2DFormRemovalDlg::OnExcludeAll)
ON_BN_CLICKED(IDC_LVL_INVERT, &C2DFormRemovalDlg::OnInvert)
ON_BN_CLICKED(IDC_LVL_UNDO, &C2DFormRemovalDlg::OnUndo)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &C2DFormRemovalDlg::OnDegreeChanged)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

C2DFormRemovalDlg::C2DFormRemovalDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CFormRemovalDialogBase(IDD_FORM_REMOVAL2D, nMacroMode, pOperator, pParent, IDC_FORM2D_WANT_REMOVED,
                             IDC_FORM2D_WANT_ALONE) {
  // Marked as not created until Create has run: ComputePreview and RedrawMask test this state on
  // the source view.
  for (CObjectView* v : {static_cast<CObjectView*>(&m_SourceView), static_cast<CObjectView*>(&m_ResidualView),
                         static_cast<CObjectView*>(&m_FormView)})
    v->SetCreated(FALSE);
}

C2DFormRemovalDlg::~C2DFormRemovalDlg() {
  // The views go before the results they show.
  for (CWnd* v : {static_cast<CWnd*>(&m_SourceView), static_cast<CWnd*>(&m_ResidualView), static_cast<CWnd*>(&m_FormView)})
    if (v->m_hWnd) v->DestroyWindow();
}

void C2DFormRemovalDlg::SetRecord(CFormRemovalDialogRecord& record) {
  CFormRemovalDialogBase::SetRecord(record);
  if (!m_pSource) return;
  const int nx = m_pSource->GetNx();
  // A polynomial of degree n has n + 1 coefficients and needs as many points. With 5 points a
  // stored degree of 7 comes down to 4; with fewer than 2 points the degree is 1.
  if (m_nDegree >= nx) m_nDegree = nx < 2 ? 1 : nx - 1;
}

// ---- initialisation --------------------------------------------------------------------------------

BOOL C2DFormRemovalDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  RECT rcSource, rcResidual, rcForm;
  // The degree edit and the three frames are required; without them or a source the dialog closes
  // with IDABORT before anything is subclassed.
  if (!m_pSource || !GetDlgItem(IDC_FORM2D_DEGREE) || !ControlRectInDialog(this, IDC_FORM2D_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_FORM2D_RESIDUAL_FRAME, rcResidual) ||
      !ControlRectInDialog(this, IDC_FORM2D_FORM_FRAME, rcForm)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_links[0].SubclassDlgItem(IDC_FORM2D_LINK_ZONES, this);
  m_links[0].SetHelpTopic(kProfileZonesHelp);
  // No help topic of its own: the link opens nothing.
  m_links[1].SubclassDlgItem(IDC_FORM2D_LINK, this);
  m_degreeEdit.SubclassDlgItem(IDC_FORM2D_DEGREE, this);
  m_degreeEdit.SetInt(m_nDegree);
  if (!m_SourceView.Create(m_pSource, rcSource.left, rcSource.top, rcSource.right, rcSource.bottom, 1, 0.0, this,
                           IDC_FORM_SOURCE_VIEW) ||
      !m_ResidualView.Create(nullptr, rcResidual.left, rcResidual.top, rcResidual.right, rcResidual.bottom, 1, 0.0,
                             this, IDC_FORM_RESIDUAL_VIEW) ||
      !m_FormView.Create(nullptr, rcForm.left, rcForm.top, rcForm.right, rcForm.bottom, 1, 0.0, this,
                         IDC_FORM_FORM_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  const UINT hidden[] = {IDC_FORM2D_SOURCE_FRAME, IDC_FORM2D_RESIDUAL_FRAME, IDC_FORM2D_FORM_FRAME,
                         IDC_LVL_LEGEND_INCLUDED, IDC_LVL_LEGEND_EXCLUDED};
  HideDialogItems(this, hidden, 5);
  // The mask has one row of as many points as the profile. It is released to the view, and the
  // dialog reaches it through GetZoneMask from here on. It has to be in place before
  // ComputePreview, which fits nothing without a zone.
  m_SourceView.SetMask(TakeStartMask(m_pSource->GetNx(), 1).release());
  MembersToControls();
  ComputePreview();
  // No zone edit has been made yet in this session. The macro branch below switches Undo on again
  // when the record brought steps with it.
  EnableDialogItem(this, IDC_LVL_UNDO, FALSE);
  if (m_bMacro) {
    EnableDialogItem(this, IDC_FORM2D_WANT_ALONE, FALSE);
    EnableDialogItem(this, IDC_FORM2D_WANT_REMOVED, FALSE);
    EnableDialogItem(this, IDC_LVL_UNDO, m_zone.GetStepCount() > 0);
  }
  return TRUE;
}

// ---- preview ---------------------------------------------------------------------------------------

void C2DFormRemovalDlg::ComputePreview() {
  // Cleared first, so that after an early exit OnWantChanged cannot enable OK on the strength of
  // an older fit.
  m_bResultValid = FALSE;
  // UpdateWindow makes the three views paint at once instead of waiting for the message queue.
  auto paintAll = [this] {
    for (CWnd* v : {static_cast<CWnd*>(&m_SourceView), static_cast<CWnd*>(&m_ResidualView), static_cast<CWnd*>(&m_FormView)}) {
      v->Invalidate();
      v->UpdateWindow();
    }
  };
  if (!m_SourceView.IsCreated()) {
    paintAll();
    EnableDialogItem(this, IDOK, FALSE);
    return;
  }
  m_SourceView.DiscardMaskImage();
  m_pForm.reset();
  // The fit works on a copy, which becomes the residual once the form has been subtracted; the
  // source keeps its heights.
  m_pResidual.reset(static_cast<CKXMatrix16*>(m_pSource->Clone()));
  const CMask* zone = GetZoneMask();
  if (!zone) return;
  BeginWaitCursor();
  // The points the profile itself lacks are taken out of a copy of the zone. The mask in the view
  // keeps only what the user chose, so these points do not show up as excluded by hand.
  CMask work(*zone);
  if (const CMask* own = m_pSource->GetMask(); own && own->GetNx() == work.GetNx() && own->GetNy() == work.GetNy())
    work.ReplaceWhereOtherEquals(*own, MASK_NOT_MEASURED, MASK_NOT_MEASURED);
  CKXMatrix16* pForm = nullptr;
  int nDone = 0;
  // Emptied before the fit: a circle, a failed fit or a degree above 3 leaves no equation text
  // behind from an earlier preview.
  m_strFormText.Empty();
  try {
    if (m_nForm == FORM_POLYNOMIAL) {
      CPolynome polynome;
      nDone = FitAndRemoveForm(m_nDegree, m_pResidual.get(), &pForm, &work, nullptr, nullptr, &polynome);
      if (nDone && polynome.IsAllocated() && m_nDegree <= kProfileFormulaMaxDegree)
        m_strFormText = PolynomialFormulaText(polynome, *m_pResidual);
    } else
      nDone = FitAndRemoveSphere(m_pResidual.get(), &pForm, m_dRadius, &work);
  } catch (const std::bad_alloc&) {
    // The fit may have allocated the form before memory ran out. It is freed here, and nDone = 0
    // sends the rest of the method into the failure branch.
    delete pForm;
    pForm = nullptr;
    nDone = 0;
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
  }
  m_pForm.reset(pForm);
  EndWaitCursor();
  // Without a form both result views are emptied and OK goes off, whichever results are wanted.
  if (!nDone || !m_pForm) {
    m_pForm.reset();
    m_ResidualView.SetStudiable(nullptr, TRUE, TRUE);
    m_FormView.SetStudiable(nullptr, TRUE, TRUE);
    paintAll();
    EnableDialogItem(this, IDOK, FALSE);
    return;
  }
  // From here on m_pResidual is the profile without its form, which the tests below measure.
  m_pResidual->Subtract(*m_pForm);
  if (m_nForm == FORM_POLYNOMIAL) {
    m_bResultValid = TRUE;
  } else {
    // A circle that leaves more spread than the profile, or that explains the zone no better than a
    // parabola, is no form of it; a parabola that cannot be fitted leaves the circle accepted.
    m_bResultValid = MaskedMeanAbsoluteDeviation(m_pResidual.get(), &work) <= MaskedMeanAbsoluteDeviation(m_pSource, &work);
    // An equal deviation still passes the first test: 2.0 left from a profile of 2.0 goes on to
    // the comparison with the parabola.
    if (m_bResultValid) {
      CKXMatrix16* pQuadric = nullptr;
      // Degree 2 gives the parabola, fitted over the same zone as the circle. If the deviation of
      // the parabola's heights is 10, the limit is 15: a circle form of 14 is kept, one of 15 is
      // refused.
      const int nQuadric = FitAndRemoveForm(2, m_pSource, &pQuadric, &work, nullptr, nullptr);
      std::unique_ptr<CKXMatrix16> quadric(pQuadric);
      if (nQuadric && quadric)
        m_bResultValid = MaskedMeanAbsoluteDeviation(m_pForm.get(), &work) <
                         kCircleQuadricMargin * MaskedMeanAbsoluteDeviation(quadric.get(), &work);
    }
    // A refused circle is dropped, so both result views receive null and show neither form nor
    // residual.
    if (!m_bResultValid) {
      m_pForm.reset();
      m_pResidual.reset();
    }
  }
  // A zone with every point excluded is never a valid result, even if the fit reported success.
  m_bResultValid = m_bResultValid && !work.IsUniform(MASK_NOT_MEASURED);
  EnableDialogItem(this, IDOK, (m_bWantFormAlone || m_bWantFormRemoved) && m_bResultValid);
  // Flat results are shown, not dropped.
  if (m_pForm) m_pForm->CompactZRange(CurrentComputationContext());
  if (m_pResidual) m_pResidual->CompactZRange(CurrentComputationContext());
  m_ResidualView.SetStudiable(m_pResidual.get(), TRUE, TRUE);
  m_FormView.SetStudiable(m_pForm.get(), TRUE, TRUE);
  paintAll();
}

// ---- the zone --------------------------------------------------------------------------------------

void C2DFormRemovalDlg::RedrawMask() {
  if (!m_SourceView.IsCreated()) return;
  // The view draws the zone from a prepared image, which has to be dropped after the mask changes
  // or the old zone would stay on screen.
  m_SourceView.DiscardMaskImage();
  m_SourceView.Invalidate();
}

void C2DFormRemovalDlg::AfterZoneChange(BOOL bUndoable) {
  // The common end of each zone edit. Undo is set last from the caller's argument, because
  // ComputePreview handles only OK.
  RedrawMask();
  ComputePreview();
  EnableDialogItem(this, IDC_LVL_UNDO, bUndoable);
}

void C2DFormRemovalDlg::RegionStep(int nMode) {
  CMask* mask = GetZoneMask();
  // Shape 0 of the source view is the rectangle whose X interval is included or excluded.
  CSnake* shape = m_SourceView.GetSnake(0);
  if (!mask || !shape) return;
  // A step that fails is reported as a lack of memory, and the preview and the Undo button stay as
  // they are.
  if (!m_zone.RegionStep(*mask, *shape, nMode)) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONWARNING, static_cast<UINT>(-1));
    return;
  }
  AfterZoneChange(TRUE);
}

void C2DFormRemovalDlg::OnExcludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.ExcludeAll(*mask);
  AfterZoneChange(TRUE);
}

void C2DFormRemovalDlg::OnIncludeAll() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.IncludeAll(*mask);
  // Including everything leaves nothing to undo, unlike the other edits, which pass TRUE.
  AfterZoneChange(FALSE);
}

void C2DFormRemovalDlg::OnInvert() {
  CMask* mask = GetZoneMask();
  if (!mask) return;
  m_zone.Invert(*mask);
  AfterZoneChange(TRUE);
}

void C2DFormRemovalDlg::OnUndo() {
  CSnake* shape = nullptr;
  CMask* rebuilt = nullptr;
  // Undo hands back the earlier contour and the rebuilt mask, which then go to the view. Either
  // may be null, and the view then keeps the one it has.
  if (!m_zone.Undo(&shape, &rebuilt)) return;
  if (shape) m_SourceView.SetSnake(0, shape);
  if (rebuilt) m_SourceView.SetMask(rebuilt);
  AfterZoneChange(m_zone.GetStepCount() > 0);
  EnableDialogItem(this, IDC_LVL_INCLUDE, TRUE);
  EnableDialogItem(this, IDC_LVL_EXCLUDE, TRUE);
  // Undo may just have been disabled while it had the focus. Windows does not move the focus off a
  // disabled control, so it is given to Cancel to keep the keyboard working.
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
}

// ---- choices ---------------------------------------------------------------------------------------

void C2DFormRemovalDlg::OnWantChanged() {
  // Choosing the results needs no new fit; the verdict of the last one is used again.
  ControlsToMembers();
  EnableDialogItem(this, IDOK, (m_bWantFormAlone || m_bWantFormRemoved) && m_bResultValid);
}

void C2DFormRemovalDlg::OnFormChosen(int nForm) {
  ControlsToMembers();
  m_nForm = nForm;
  MembersToControls();
  // Clicking the form already computed changes nothing, so the fit is not repeated.
  if (m_nForm != m_nComputedForm) {
    m_nComputedForm = m_nForm;
    ComputePreview();
  }
}

LRESULT C2DFormRemovalDlg::OnDegreeChanged(WPARAM, LPARAM lParam) {
  // The message carries the control's identifier in lParam; other edits are ignored.
  if (static_cast<UINT>(lParam) != IDC_FORM2D_DEGREE) return 0;
  BeginWaitCursor();
  LONG degree = m_nDegree;
  if (m_degreeEdit.GetIntInRange(&degree, kMinProfileDegree, kMaxProfileDegree)) {
    // Said, then tried all the same: the fit refuses it and OK stays disabled.
    if (degree >= m_pSource->GetNx()) MessageBoxById(IDS_FORM_ORDER_TOO_HIGH, MB_OK, IDS_FORM_ORDER_TOO_HIGH);
    m_nDegree = static_cast<int>(degree);
    m_degreeEdit.SetInt(m_nDegree);
    // Typing a degree also selects the polynomial. Setting m_nComputedForm with it means that a
    // later click on the polynomial button does not fit again.
    m_nForm = m_nComputedForm = 0;
    MembersToControls();
    ComputePreview();
  } else {
    // Unreadable or out-of-range input, such as 0 or 41, is replaced by the last accepted degree.
    m_degreeEdit.SetInt(m_nDegree);
  }
  MembersToControls();
  EndWaitCursor();
  return 0;
}

void C2DFormRemovalDlg::OnOK() {
  ControlsToMembers();
  CKXDialog::OnOK();
}

// ---- mouse and legend ------------------------------------------------------------------------------

BOOL C2DFormRemovalDlg::SourcePoint(CPoint& point) const {
  // Turns a dialog point into a point of the source view, in place. With the frame at (20, 40),
  // the point (25, 50) becomes (5, 10). Outside the frame the result is FALSE and the point is
  // unchanged.
  RECT rc;
  if (!m_SourceView.m_hWnd || !ControlRectInDialog(this, IDC_FORM2D_SOURCE_FRAME, rc) || !CRect(rc).PtInRect(point))
    return FALSE;
  point.Offset(-rc.left, -rc.top);
  return TRUE;
}

void C2DFormRemovalDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (SourcePoint(point)) m_SourceView.OnMouseDown(nFlags, point.x, point.y);
}

void C2DFormRemovalDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (SourcePoint(point)) m_SourceView.OnMouseUp(nFlags, point.x, point.y);
}

void C2DFormRemovalDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (SourcePoint(point))
    m_SourceView.OnMouseMove(nFlags, point.x, point.y);
  else
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

void C2DFormRemovalDlg::OnPaint() {
  CPaintDC dc(this);
  // The two legend controls were hidden in OnInitDialog; their rectangles still say where to paint
  // the swatches.
  const std::pair<UINT, COLORREF> swatches[2] = {{IDC_LVL_LEGEND_INCLUDED, PROFILE_INCLUDED_COLOR},
                                                 {IDC_LVL_LEGEND_EXCLUDED, PROFILE_EXCLUDED_COLOR}};
  for (const auto& [id, colour] : swatches) {
    RECT rc;
    if (!ControlRectInDialog(this, id, rc)) continue;
    CRect r(rc);
    r.DeflateRect(1, 1);
    // PALETTERGB sets a flag in the high byte, and the mask strips it to leave a plain RGB value:
    // 0x02D8D2FF becomes 0x00D8D2FF.
    CBrush brush(colour & 0x00FFFFFF);
    dc.FillRect(&r, &brush);
  }
}
