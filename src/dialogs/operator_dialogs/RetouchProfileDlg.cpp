/*
 * Drives the profile retouch dialog: it shows the working profile, gathers the fill settings and
 * turns them into steps for m_Steps to run. UpdateControls is the hub, reading the controls,
 * settling conflicting choices, putting the contour up or away and writing the result back. Apply
 * goes from the controls through MakeOperation to m_Steps.Apply; undoing goes the other way,
 * through LoadOperation, which puts the removed step's settings back in the controls. SetRecord
 * has to run before the dialog opens, since OnInitDialog gives up without a source and a working
 * profile. The distance is shown in the X step unit but kept in mm inside a step.
 */
#include "RetouchProfileDlg.h"

#include <algorithm>

#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "OperatorDialogHelpers.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "RectangularSnake.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kProfileRetouchSection = u"Dialogs\\RetouchProfile";

// Reads a stored choice and falls back to nDefault when it is outside 0..nLast, so a bad entry
// never reaches a radio group. With nDefault 1 and nLast 1, a stored 2 gives 1.
int StoredProfileChoice(const WCHAR* pszEntry, int nDefault, int nLast) {
  const int n = static_cast<int>(ShellGetProfileInt(kProfileRetouchSection, pszEntry, nDefault));
  return n >= 0 && n <= nLast ? n : nDefault;
}

}  // namespace

BEGIN_MESSAGE_MAP(C2DDefectErasingDlg, CKXDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_BN_CLICKED(IDC_RTP_ALL_NMP, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTP_CONTOUR, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_SMOOTH, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_PLANE, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_NON_MEASURED, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_MAX, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_MIN, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_MEAN, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_ONLY_NMP, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_DILATE, &C2DDefectErasingDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_APPLY, &C2DDefectErasingDlg::OnApply)
ON_BN_CLICKED(IDC_RTS_CANCEL_LAST, &C2DDefectErasingDlg::OnCancelLastOperation)
ON_BN_CLICKED(IDC_RTS_CANCEL_ALL, &C2DDefectErasingDlg::OnCancelAllOperations)
END_MESSAGE_MAP()

C2DDefectErasingDlg::C2DDefectErasingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_RETOUCH_PROFILE, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
  m_bOwnProgressWindow = TRUE;
}

C2DDefectErasingDlg::~C2DDefectErasingDlg() = default;

// The callback tests for a window because the working profile can be replaced before the preview
// exists. Passing null to SetSource keeps the profile just taken and resets only the distance and
// its unit.
void C2DDefectErasingDlg::SetRecord(CRetouchDialogRecord& record) {
  m_Steps.Take(record);
  m_Steps.m_ShowWorking = [this](CKXMatrix16* p) {
    if (m_Preview.m_hWnd) m_Preview.SetStudiable(p, TRUE, TRUE);
  };
  // Each opening starts with one X step of the source.
  SetSource(nullptr);
}

void C2DDefectErasingDlg::SetSource(CKXMatrix16* pProfile) {
  if (pProfile) {
    m_Steps.m_pSource = pProfile;
    m_Steps.ReplaceWorking(std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(pProfile->Clone())));
  }
  if (m_Steps.m_pSource) {
    m_dDilation = m_Steps.m_pSource->GetStep(AXIS_X);
    m_strUnit = m_Steps.m_pSource->GetStepUnit(AXIS_X);
  }
}

void C2DDefectErasingDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_RTP_ALL_NMP, m_nScope);
  DDX_Check(pDX, IDC_RTS_ONLY_NMP, m_bOnlyNonMeasured);
  DDX_Check(pDX, IDC_RTS_DILATE, m_bDilate);
  DDX_Radio(pDX, IDC_RTS_SMOOTH, m_nFillMethod);
  DDX_Text(pDX, IDC_RTS_DILATION, m_dDilation);
  DDX_Text(pDX, IDC_RTS_DILATION_UNIT, m_strUnit);
  // A radio group with no button checked reads as -1, which would match no scope or method, so it
  // becomes the first choice.
  if (pDX->m_bSaveAndValidate) {
    m_nScope = std::max(m_nScope, 0);
    m_nFillMethod = std::max(m_nFillMethod, 0);
  }
}

BOOL C2DDefectErasingDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    InitOperatorBand();
    AddHintTextColor(IDC_RTS_HINT);
    // Only a profile is accepted; the throw lands in the catch below, which closes the dialog with
    // IDABORT.
    if (!m_Steps.m_pSource || !m_Steps.m_pWorking || m_Steps.m_pSource->GetStudiableType() != STUDIABLE_PROFILE)
      AfxThrowInvalidArgException();
    m_DilationEdit.SubclassDlgItem(IDC_RTS_DILATION, this);
    m_Link.SubclassDlgItem(IDC_RTS_LINK, this);
    RECT rc;
    // A placeholder control in the template gives the preview its position and size, and is hidden
    // once the view stands there.
    if (!ControlRectInDialog(this, IDC_RTP_PREVIEW_PLACE, rc) ||
        !m_Preview.Create(m_Steps.m_pWorking.get(), rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_RTS_PREVIEW))
      AfxThrowInvalidArgException();
    m_rcPreview = rc;
    const UINT hidden[] = {IDC_RTP_PREVIEW_PLACE};
    HideDialogItems(this, hidden, 1);
    // Only the label is altered; conversions ask the source for its unit again.
    m_strUnit = SubstituteMicroSign(m_strUnit);
    m_pKeptContour.reset(CloneIfSameClass(m_Preview.GetMainSnake()));
    // With steps already present, the dialog reopens on the settings of the last one; the stored
    // defaults serve a first opening.
    if (m_Steps.m_Operations.GetSize() > 0) {
      LoadOperation(*m_Steps.m_Operations[m_Steps.m_Operations.GetSize() - 1]);
    } else {
      m_nScope = StoredProfileChoice(u"OperationScope", 1, 1);
      m_bOnlyNonMeasured = ShellGetProfileInt(kProfileRetouchSection, u"OnlyRetouchNMP", 0) != 0;
      m_bDilate = ShellGetProfileInt(kProfileRetouchSection, u"DilateNMZ", 0) != 0;
      m_nFillMethod = StoredProfileChoice(u"ZoneTreatmentType", 0, DEFECTS_MEAN);
      // The members must reach the controls first, because UpdateControls starts by reading the
      // controls and would otherwise overwrite the stored choices.
      UpdateData(FALSE);
      UpdateControls();
    }
    EnableOperationButtons();
    RedrawPreview();
  } catch (...) {
    EndDialog(IDABORT);
  }
  return TRUE;
}

void C2DDefectErasingDlg::RedrawPreview() {
  if (m_Preview.m_hWnd && m_Preview.IsCreated()) m_Preview.Invalidate();
}

void C2DDefectErasingDlg::EnableOperationButtons() { m_Steps.EnableButtons(this); }

// Safeguards the agreement between scope, non-measured flag and fill method after any option click
// or load. The members are adjusted after the read and written back at the end, so the controls
// show the corrected values.
void C2DDefectErasingDlg::UpdateControls() {
  const int nScope = m_nScope;
  UpdateData(TRUE);
  // Scope 0 forces the flag on, so it is cleared when the scope changes to the contour. If the
  // scope was 1 already, as after LoadOperation has set it, the flag is left as it is.
  if (m_nScope == 1 && nScope != 1) m_bOnlyNonMeasured = FALSE;
  if (m_nScope == 0) m_bOnlyNonMeasured = TRUE;
  // Replacing non-measured points by non-measured points would change nothing, so the method moves
  // to smoothing and its button is disabled below.
  if (m_bOnlyNonMeasured && m_nFillMethod == DEFECTS_NON_MEASURED) m_nFillMethod = DEFECTS_SMOOTH;
  if (m_nScope == 0) {
    // The contour is set aside and comes back with the contour scope.
    if (CSnake* contour = m_Preview.GetMainSnake()) m_pKeptContour.reset(CloneIfSameClass(contour));
    m_Preview.SetMainSnake(nullptr);
  } else if (!m_Preview.GetMainSnake()) {
    if (m_pKeptContour) {
      // The view gets a copy, which leaves the kept contour available for a later change of scope.
      m_Preview.SetMainSnake(m_pKeptContour->Clone());
    } else if (m_Steps.m_pWorking) {
      // The limits are in preview pixels: a preview of 400 x 200 gives left 50, top 35, right 370,
      // bottom 170.
      const CRect limits(50, 35, m_rcPreview.Width() - 30, m_rcPreview.Height() - 30);
      auto* contour = new CRectangularSnakeWithFixedHeight(&limits, 0, 0, 1, 1, CRealPoint(0.0, 0.0));
      m_Preview.SetMainSnake(contour);
      contour->SetDefaultPoints();
    }
  }
  RedrawPreview();
  EnableDialogItem(this, IDC_RTS_ONLY_NMP, m_nScope == 1);
  EnableDialogItem(this, IDC_RTS_DILATE, m_bOnlyNonMeasured);
  EnableDialogItem(this, IDC_RTS_NON_MEASURED, !m_bOnlyNonMeasured);
  // The distance counts only when dilation is ticked and the step is limited to non-measured
  // points.
  EnableDialogItem(this, IDC_RTS_DILATION, m_bDilate && m_bOnlyNonMeasured);
  EnableDialogItem(this, IDC_RTS_DILATION_UNIT, m_bDilate && m_bOnlyNonMeasured);
  UpdateData(FALSE);
}

// Takes a snapshot of the members, not of the controls, so callers need an UpdateData(TRUE) first.
std::unique_ptr<CArchivedDefectsNMPOperation> C2DDefectErasingDlg::MakeOperation() const {
  auto op = std::make_unique<CArchivedDefectsNMPOperation>();
  op->m_nKind = m_nScope == 0 ? RETOUCH_STEP_FILL : RETOUCH_STEP_REGION;
  op->m_nAreaType = 1;
  // The contour is cloned so that dragging it afterwards does not alter a step already in the
  // list.
  if (m_nScope != 0)
    if (CSnake* contour = const_cast<CProfileViewWithSnake&>(m_Preview).GetMainSnake())
      op->m_pSnake.reset(contour->Clone());
  op->m_bNMPParams = m_bOnlyNonMeasured ? TRUE : FALSE;
  op->m_nMethod = m_nFillMethod;
  // Maximum, minimum and mean take their value from inside the contour; the other methods carry
  // -1, no reference.
  op->m_nReferenceSource = m_nFillMethod >= DEFECTS_MAXIMUM ? DEFECTS_REFERENCE_INSIDE : -1;
  if (m_bOnlyNonMeasured) {
    op->m_bDilation = m_bDilate;
    // The distance goes from the X step unit to mm: 5 µm is stored as 0.005.
    op->m_dDilationDistance = m_dDilation * (m_Steps.m_pSource ? OperatorMmFactor(m_Steps.m_pSource->GetStepUnit(AXIS_X)) : 1.0);
    op->m_bSmallZones = FALSE;
    op->m_nSmallZoneSize = -1;
  }
  // Comes last, once the fields above have their values.
  op->PrepareForKernel();
  return op;
}

BOOL C2DDefectErasingDlg::ApplyOperation() {
  BeginWaitCursor();
  const BOOL bDone = m_Steps.Apply(MakeOperation(), m_pPrivateProgress);
  if (bDone) {
    // The step changed the working profile in place, so the pointer is the same; handing it over
    // again makes the view take up the new points.
    m_Preview.SetStudiable(m_Steps.m_pWorking.get(), TRUE, TRUE);
    EnableOperationButtons();
  }
  RedrawPreview();
  EndWaitCursor();
  return bDone;
}

void C2DDefectErasingDlg::OnOption() { UpdateControls(); }

void C2DDefectErasingDlg::OnApply() {
  // Input that the exchange refuses, such as a distance that is not a number, stops here and no
  // step is run.
  if (!UpdateData(TRUE)) return;
  ApplyOperation();
}

// The removed step's settings and contour return to the dialog, so it can be adjusted and applied
// again. When nothing was removed, the controls stay as they are.
void C2DDefectErasingDlg::OnCancelLastOperation() {
  BeginWaitCursor();
  if (auto removed = m_Steps.CancelLast(m_pPrivateProgress)) {
    LoadOperation(*removed);
    EnableOperationButtons();
  }
  RedrawPreview();
  EndWaitCursor();
}

// Asks first because the deleted steps cannot be brought back. The settings and the contour stay
// as they are.
void C2DDefectErasingDlg::OnCancelAllOperations() {
  if (MessageBoxById(IDS_CANCEL_ALL_OPERATIONS_QUESTION, MB_YESNO | MB_ICONQUESTION, static_cast<UINT>(-1)) != IDYES)
    return;
  m_Steps.CancelAll();
  EnableOperationButtons();
  RedrawPreview();
}

// The reverse of MakeOperation. A region step without a contour leaves the current one in place,
// and an unknown method keeps the present choice.
void C2DDefectErasingDlg::LoadOperation(const CArchivedDefectsNMPOperation& operation) {
  m_nScope = operation.m_nKind == RETOUCH_STEP_FILL ? 0 : 1;
  if (m_nScope == 1 && operation.m_pSnake) {
    m_Preview.SetMainSnake(operation.m_pSnake->Clone());
  } else if (m_nScope == 0) {
    if (CSnake* contour = m_Preview.GetMainSnake()) m_pKeptContour.reset(CloneIfSameClass(contour));
    m_Preview.SetMainSnake(nullptr);
  }
  m_bOnlyNonMeasured = operation.m_bNMPParams ? TRUE : FALSE;
  if (operation.m_nMethod >= DEFECTS_SMOOTH && operation.m_nMethod <= DEFECTS_MEAN) m_nFillMethod = operation.m_nMethod;
  // The distance is in mm in the step and is divided back into the X step unit. Steps that are not
  // limited to non-measured points carry no dilation settings, so the members keep theirs.
  if (m_bOnlyNonMeasured) {
    m_bDilate = operation.m_bDilation ? TRUE : FALSE;
    m_dDilation =
        operation.m_dDilationDistance / (m_Steps.m_pSource ? OperatorMmFactor(m_Steps.m_pSource->GetStepUnit(AXIS_X)) : 1.0);
  }
  // Written out before UpdateControls reads the controls back, or the loaded settings would be
  // lost.
  UpdateData(FALSE);
  UpdateControls();
}

// The view expects coordinates from its own corner: with the preview's left edge at 20, a click at
// x = 150 becomes 130.
void C2DDefectErasingDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!m_Preview.m_hWnd || !m_rcPreview.PtInRect(point)) return;
  m_Preview.OnMouseDown(nFlags, point.x - m_rcPreview.left, point.y - m_rcPreview.top);
}

// Unlike the press, the release is passed on wherever it happens, so a drag that leaves the
// preview still ends.
void C2DDefectErasingDlg::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_Preview.m_hWnd) return;
  m_Preview.OnMouseUp(nFlags, point.x - m_rcPreview.left, point.y - m_rcPreview.top);
  RedrawPreview();
}

void C2DDefectErasingDlg::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_Preview.m_hWnd || !m_rcPreview.PtInRect(point)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  m_Preview.OnMouseMove(nFlags, point.x - m_rcPreview.left, point.y - m_rcPreview.top);
  // Moves without a drag leave the picture alone, which spares a redraw for each one.
  if (m_Preview.GetDragMode() != 0) RedrawPreview();
}

// Saves the choices under the entry names OnInitDialog reads. The distance is not among them,
// since it restarts at one X step.
void C2DDefectErasingDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  ShellWriteProfileInt(kProfileRetouchSection, u"OperationScope", m_nScope);
  ShellWriteProfileInt(kProfileRetouchSection, u"OnlyRetouchNMP", m_bOnlyNonMeasured);
  ShellWriteProfileInt(kProfileRetouchSection, u"DilateNMZ", m_bDilate);
  ShellWriteProfileInt(kProfileRetouchSection, u"ZoneTreatmentType", m_nFillMethod);
  EndDialog(IDOK);
}
