/*
 * Drives the surface retouch dialog, where an elliptical brush, a rectangle or a free contour over
 * the preview marks the area to fill. A click with the brush runs a step at once, through
 * AfterPreviewMessage; the other shapes wait for the Apply button. Both paths meet in
 * ApplyOperation, which builds a step from the members and gives it to m_Steps. UpdateControls
 * keeps the controls, the contour and the mask of the working surface in agreement, and
 * LoadOperation brings a recorded step back into the dialog. Brush sizes are counted in surface
 * points, and the distance is shown in the X step unit but recorded and stored in mm.
 */
#include "RetouchSurfaceDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "EllipticSnake.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ProfileAccess.h"
#include "RectangularSnake.h"
#include "Saturated.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

constexpr const WCHAR* kSection = u"Dialogs\\RetouchSurface";
// The smallest brush side in points, used for both the typed sizes and the stored ones.
constexpr int kMinBrush = 5;

// These methods compute their fill from other points, so they need to know where to take them;
// smoothing and non-measured do not.
bool TakesReference(int nMethod) {
  return nMethod == DEFECTS_LINE_OR_PLANE || nMethod == DEFECTS_MAXIMUM || nMethod == DEFECTS_MINIMUM ||
         nMethod == DEFECTS_MEAN;
}

// An entry outside 0..nLast gives nDefault: with nLast 2, a stored 7 is not used as a shape.
int StoredChoice(const WCHAR* pszEntry, int nDefault, int nLast) {
  const int n = static_cast<int>(ShellGetProfileInt(kSection, pszEntry, nDefault));
  return n >= 0 && n <= nLast ? n : nDefault;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDefectsAndNMPTreatmentDlg, CKXDialog)
ON_BN_CLICKED(IDC_RTS_ELLIPSE, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_RECTANGLE, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_FREE, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_SMOOTH, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_PLANE, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_NON_MEASURED, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_MAX, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_MIN, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_MEAN, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_ONLY_NMP, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_DILATE, &CDefectsAndNMPTreatmentDlg::OnOption)
ON_BN_CLICKED(IDC_RTS_OUTLINE, &CDefectsAndNMPTreatmentDlg::OnTakenFrom)
ON_BN_CLICKED(IDC_RTS_INSIDE, &CDefectsAndNMPTreatmentDlg::OnTakenFrom)
ON_BN_CLICKED(IDC_RTS_WHOLE, &CDefectsAndNMPTreatmentDlg::OnTakenFrom)
ON_BN_CLICKED(IDC_RTS_APPLY, &CDefectsAndNMPTreatmentDlg::OnApply)
ON_BN_CLICKED(IDC_RTS_CANCEL_LAST, &CDefectsAndNMPTreatmentDlg::OnCancelLastOperation)
ON_BN_CLICKED(IDC_RTS_CANCEL_ALL, &CDefectsAndNMPTreatmentDlg::OnCancelAllOperations)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CDefectsAndNMPTreatmentDlg::OnEditChanged)
END_MESSAGE_MAP()

CDefectsAndNMPTreatmentDlg::CDefectsAndNMPTreatmentDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_RETOUCH_SURFACE, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
  // Its own progress window, a child of the dialog, for the steps and their replay.
  m_bOwnProgressWindow = TRUE;
}

CDefectsAndNMPTreatmentDlg::~CDefectsAndNMPTreatmentDlg() = default;

// The callback has no window test; it is set after Take, which installs the working surface
// without calling it.
void CDefectsAndNMPTreatmentDlg::SetRecord(CRetouchDialogRecord& record) {
  m_Steps.Take(record);
  m_Steps.m_ShowWorking = [this](CKXMatrix16* p) { m_Preview.SetStudiable(p, TRUE); };
}

void CDefectsAndNMPTreatmentDlg::GetRecord(CRetouchDialogRecord& record) { m_Steps.Give(record); }

double CDefectsAndNMPTreatmentDlg::MmFactor() const {
  return m_Steps.m_pSource ? OperatorMmFactor(m_Steps.m_pSource->GetStepUnit(AXIS_X)) : 1.0;
}

// The smaller of the two steps, expressed in the X step unit, since a shorter distance would not
// reach a neighbouring point.
double CDefectsAndNMPTreatmentDlg::GetMinDilation() const {
  if (!m_Steps.m_pSource) return 0.0;
  return std::min(m_Steps.m_pSource->GetStepMm(AXIS_X), m_Steps.m_pSource->GetStepMm(AXIS_Y)) / MmFactor();
}

// At least two of the larger steps and ten of the smaller. Steps of 1 and 2 µm give max(4, 10) =
// 10 µm; steps of 1 and 8 µm give max(16, 10) = 16 µm.
double CDefectsAndNMPTreatmentDlg::GetMaxDilation() const {
  if (!m_Steps.m_pSource) return 0.0;
  const double sx = m_Steps.m_pSource->GetStepMm(AXIS_X), sy = m_Steps.m_pSource->GetStepMm(AXIS_Y);
  return std::max(2.0 * std::max(sx, sy), 10.0 * std::min(sx, sy)) / MmFactor();
}

void CDefectsAndNMPTreatmentDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_RTS_ELLIPSE, m_nZoneShape);
  DDX_Check(pDX, IDC_RTS_ONLY_NMP, m_bOnlyNonMeasured);
  DDX_Check(pDX, IDC_RTS_DILATE, m_bDilate);
  DDX_Radio(pDX, IDC_RTS_SMOOTH, m_nFillMethod);
  DDX_Radio(pDX, IDC_RTS_OUTLINE, m_nTakenFrom);
  if (!pDX->m_bSaveAndValidate) {
    // The numeric edits are read by their own handler, with their bounds.
    SetDlgItemText(IDC_RTS_DILATION_UNIT, m_strUnit);
    // The edits have no window until OnInitDialog subclasses them, and an exchange may come
    // earlier.
    if (m_BrushWidthEdit.m_hWnd) {
      m_BrushWidthEdit.SetInt(m_nBrushWidth);
      m_BrushHeightEdit.SetInt(m_nBrushHeight);
      m_DilationEdit.SetDouble(TRUE, m_dDilation);
    }
  }
  // A radio group with nothing checked reads -1: keep the member.
  if (pDX->m_bSaveAndValidate) {
    m_nZoneShape = std::max(m_nZoneShape, 0);
    m_nFillMethod = std::max(m_nFillMethod, 0);
    m_nTakenFrom = std::max(m_nTakenFrom, 0);
  }
}

// Fills the members only; the caller writes them to the controls. The source must be set, since
// the bounds of the distance come from its steps.
void CDefectsAndNMPTreatmentDlg::ReadDefaults() {
  m_nZoneShape = StoredChoice(u"zoneSelForm", 0, 2);
  m_bOnlyNonMeasured = ShellGetProfileInt(kSection, u"onlyRetouchNMP", 0) != 0;
  m_nFillMethod = StoredChoice(u"zoneTreatmentType", 0, DEFECTS_MEAN);
  // The entry names are crossed with the members: brushLength holds the width and brushWidth the
  // height, here and in WriteDefaults. UpdateControls clamps both sizes for the ellipse.
  m_nBrushWidth = static_cast<int>(ShellGetProfileInt(kSection, u"brushLength", 40));
  m_nBrushHeight = static_cast<int>(ShellGetProfileInt(kSection, u"brushWidth", 40));
  m_nTakenFrom = StoredChoice(u"takenFrom", 0, DEFECTS_REFERENCE_WHOLE);
  m_bDilate = ShellGetProfileInt(kSection, u"bDilateNMZone", 1) != 0;
  // The distance is stored as 16 hexadecimal digits; any other text reads as none.
  const double dStored = ReadOperatorDouble(kSection, u"NMZDilatationSize", 0.0);
  const double dMin = GetMinDilation(), dMax = GetMaxDilation();
  double d;
  if (dStored != 0.0) {
    // The stored distance may come from a surface with other steps, so it is brought 5% inside the
    // present bounds. With bounds 1 and 10, 50 becomes 9.5 and 0.2 becomes 1.05.
    d = dStored / MmFactor();
    if (d > dMax) d = 0.95 * dMax;
    if (d < dMin) d = 1.05 * dMin;
  } else {
    // Twice the smaller step always fits, as the maximum is at least ten times it.
    d = 2.0 * dMin;
  }
  // The member equals the displayed text.
  m_dDilation = std::strtod(FormatNumberWithPrefs(d).ToUtf8().c_str(), nullptr);
}

void CDefectsAndNMPTreatmentDlg::WriteDefaults() const {
  ShellWriteProfileInt(kSection, u"zoneSelForm", m_nZoneShape);
  ShellWriteProfileInt(kSection, u"onlyRetouchNMP", m_bOnlyNonMeasured);
  ShellWriteProfileInt(kSection, u"zoneTreatmentType", m_nFillMethod);
  ShellWriteProfileInt(kSection, u"brushLength", m_nBrushWidth);
  ShellWriteProfileInt(kSection, u"brushWidth", m_nBrushHeight);
  ShellWriteProfileInt(kSection, u"takenFrom", m_nTakenFrom);
  ShellWriteProfileInt(kSection, u"bDilateNMZone", m_bDilate);
  // Stored in mm, so the distance keeps its meaning on a surface with another step unit.
  WriteOperatorDouble(kSection, u"NMZDilatationSize", m_dDilation * MmFactor());
}

BOOL CDefectsAndNMPTreatmentDlg::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    InitOperatorBand();
    AddHintTextColor(IDC_RTS_HINT);
    AddHintTextColor(IDC_RTS_ZOOM_HINT);
    // Everything below uses both surfaces; the throw ends the dialog with IDABORT.
    if (!m_Steps.m_pSource || !m_Steps.m_pWorking) AfxThrowInvalidArgException();
    m_BrushWidthEdit.SubclassDlgItem(IDC_RTS_BRUSH_WIDTH, this);
    m_BrushHeightEdit.SubclassDlgItem(IDC_RTS_BRUSH_HEIGHT, this);
    m_DilationEdit.SubclassDlgItem(IDC_RTS_DILATION, this);
    m_Link.SubclassDlgItem(IDC_RTS_LINK, this);
    RECT rc;
    if (!ControlRectInDialog(this, IDC_RTS_PREVIEW_PLACE, rc)) AfxThrowInvalidArgException();
    m_rcPreview = rc;
    m_Preview.m_bShowNonMeasured = TRUE;
    if (!m_Preview.CreateWithSnakes(m_Steps.m_pWorking.get(), rc.left, rc.top, rc.right, rc.bottom, 1, 1, 0.0, 0.0, this,
                                    IDC_RTS_PREVIEW, TRUE))
      AfxThrowInvalidArgException();
    const UINT hidden[] = {IDC_RTS_PREVIEW_PLACE};
    HideDialogItems(this, hidden, 1);
    // The brush can be as large as the surface, one limit for each axis.
    m_nMaxBrushWidth = m_Steps.m_pWorking->GetNx();
    m_nMaxBrushHeight = m_Steps.m_pWorking->GetNy();
    m_strUnit = SubstituteMicroSign(m_Steps.m_pSource->GetStepUnit(AXIS_X));
    // An operator that already has steps shows the last one's settings and contour; otherwise the
    // stored defaults are used and a new contour is made.
    if (m_Steps.m_Operations.GetSize() > 0) {
      LoadOperation(*m_Steps.m_Operations[m_Steps.m_Operations.GetSize() - 1]);
    } else {
      ReadDefaults();
      // Needed before UpdateControls, which begins by reading the controls into the members.
      UpdateData(FALSE);
      UpdateControls(FALSE, TRUE);
    }
    EnableOperationButtons();
  } catch (...) {
    EndDialog(IDABORT);
  }
  return TRUE;
}

void CDefectsAndNMPTreatmentDlg::EnableOperationButtons() { m_Steps.EnableButtons(this); }

// Does nothing unless the current contour is an ellipse, so a size can be typed whatever the
// shape.
void CDefectsAndNMPTreatmentDlg::ResizeBrush() {
  auto* ellipse = dynamic_cast<CEllipticSnake*>(m_Preview.GetSnake());
  if (!ellipse || !m_Steps.m_pWorking) return;
  ellipse->m_bFourCorners = 0;
  // Radii are fractions of the surface: a brush 40 points wide on 1000 points gives 40 x 0.5 /
  // 1000 = 0.02.
  ellipse->SetRadii(m_nBrushWidth * 0.5 / m_Steps.m_pWorking->GetNx(), m_nBrushHeight * 0.5 / m_Steps.m_pWorking->GetNy());
}

// Steps alter the working surface in place, so the view's image must be dropped or the old picture
// would be painted again. UpdateWindow paints at once instead of waiting for the message queue.
void CDefectsAndNMPTreatmentDlg::RepaintPreview() {
  if (!m_Preview.m_hWnd) return;
  m_Preview.DiscardImage();
  m_Preview.Invalidate();
  m_Preview.UpdateWindow();
}

// With bOnlyChanges, only what differs from the members before the read is refreshed. bNewSnake
// permits a new contour: option clicks pass TRUE, TRUE and get one when the shape changes, loading
// passes FALSE, FALSE and keeps the step's contour, and the first display passes FALSE, TRUE.
void CDefectsAndNMPTreatmentDlg::UpdateControls(BOOL bOnlyChanges, BOOL bNewSnake) {
  // Kept before UpdateData overwrites them, to tell below what the operator changed.
  const int nShape = m_nZoneShape, bOnly = m_bOnlyNonMeasured, bDilate = m_bDilate, nMethod = m_nFillMethod;
  UpdateData(TRUE);
  const CMask* mask = m_Steps.m_pWorking ? m_Steps.m_pWorking->GetMask() : nullptr;
  // A surface with no mask, or with every point measured, has nothing non-measured to retouch, so
  // the flag is cleared and its box disabled. A step can change this, which is why callers come
  // back here after applying or cancelling.
  const BOOL bHoles = mask && !mask->IsUniform(MASK_MEASURED);
  if (!bHoles) m_bOnlyNonMeasured = FALSE;
  EnableDialogItem(this, IDC_RTS_ONLY_NMP, bHoles);

  // A missing contour counts as a changed shape, so one is made even when nothing was clicked.
  const BOOL bShapeChanged = nShape != m_nZoneShape || !m_Preview.GetSnake();
  if (!bOnlyChanges || bShapeChanged) {
    const BOOL bMake = (bNewSnake && (bShapeChanged || !bOnlyChanges)) || !m_Preview.GetSnake();
    if (m_nZoneShape == 2) {
      if (bMake) m_Preview.CreateSnake(ID_SNAKE_FREE, TRUE);
      m_Preview.SetSnakeFollowsMouse(FALSE);
    } else if (m_nZoneShape == 1) {
      if (bMake && m_Preview.CreateSnake(ID_SNAKE_RECTANGLE, TRUE))
        if (auto* r = dynamic_cast<CRectangularSnake*>(m_Preview.GetSnake())) r->m_bFourCorners = 1;
      m_Preview.SetSnakeFollowsMouse(FALSE);
    } else {
      // The inner maximum keeps the upper bound from falling under the lower one, which std::clamp
      // forbids: a surface 3 points wide gives 5..5 and a brush of 5.
      m_nBrushWidth = std::clamp(m_nBrushWidth, kMinBrush, std::max(kMinBrush, m_nMaxBrushWidth));
      m_nBrushHeight = std::clamp(m_nBrushHeight, kMinBrush, std::max(kMinBrush, m_nMaxBrushHeight));
      if (bMake) {
        m_Preview.CreateSnake(ID_SNAKE_ELLIPSE, TRUE);
        m_Preview.SetSnakeFollowsMouse(TRUE);
        ResizeBrush();
      } else if (CSnake* s = m_Preview.GetSnake(); s && s->GetPointCount() >= 2 && m_Steps.m_pWorking) {
        // The brush of a loaded step: its size from its top and right points.
        const CRealPoint top = s->GetRealPoint(1), right = s->GetRealPoint(2);
        // The reverse of ResizeBrush: the right point lies one radius to the right of the top
        // point, so 0.02 on 1000 points gives 2 x 1000 x 0.02 = 40.
        m_nBrushWidth = SaturatedRound(2.0 * m_Steps.m_pWorking->GetNx() * (right.x - top.x));
        m_nBrushHeight = SaturatedRound(2.0 * m_Steps.m_pWorking->GetNy() * (right.y - top.y));
      }
      m_Preview.SetSnakeFollowsMouse(TRUE);
      // The brush follows the cursor from its centre.
      if (CSnake* s = m_Preview.GetSnake()) s->UpdateBounds();
    }
    m_Preview.m_bEditingEnabled = TRUE;
    RepaintPreview();
    const CSnake* snake = m_Preview.GetSnake();
    // The brush needs no button, as a click applies it; a free contour needs three points to
    // enclose an area.
    EnableDialogItem(this, IDC_RTS_APPLY,
                     m_nZoneShape == 1 || (m_nZoneShape == 2 && snake && snake->GetPointCount() >= 3));
    for (UINT id : {IDC_RTS_BRUSH_WIDTH, IDC_RTS_BRUSH_HEIGHT, IDC_RTS_BRUSH_X, IDC_RTS_BRUSH_PIXELS})
      EnableDialogItem(this, id, m_nZoneShape == 0);
    EnableDialogItem(this, IDC_RTS_HINT, TRUE);
    SetDlgItemText(IDC_RTS_HINT, LoadStringById(m_nZoneShape == 0 ? IDS_RETOUCH_MOVE_BRUSH : IDS_RETOUCH_DRAW_CONTOUR));
  }
  if (!bOnlyChanges || bOnly != m_bOnlyNonMeasured) EnableDialogItem(this, IDC_RTS_DILATE, m_bOnlyNonMeasured);
  if (!bOnlyChanges || bOnly != m_bOnlyNonMeasured || bDilate != m_bDilate) {
    EnableDialogItem(this, IDC_RTS_DILATION, m_bDilate && m_bOnlyNonMeasured);
    EnableDialogItem(this, IDC_RTS_DILATION_UNIT, m_bDilate && m_bOnlyNonMeasured);
  }
  if (!bOnlyChanges || nMethod != m_nFillMethod) {
    // Maximum, minimum and mean can use all three references; a plane can use the inside or the
    // whole surface.
    const BOOL bValue = m_nFillMethod >= DEFECTS_MAXIMUM;
    const BOOL bPlane = m_nFillMethod == DEFECTS_LINE_OR_PLANE;
    EnableDialogItem(this, IDC_RTS_OUTLINE, bValue);
    EnableDialogItem(this, IDC_RTS_INSIDE, bValue || bPlane);
    EnableDialogItem(this, IDC_RTS_WHOLE, bValue || bPlane);
    // The outline button is disabled for a plane, so a choice left on it moves to the inside.
    if (bPlane && m_nTakenFrom == DEFECTS_REFERENCE_OUTLINE) m_nTakenFrom = DEFECTS_REFERENCE_INSIDE;
  }
  // Shows the values corrected above, such as a cleared flag or a clamped brush.
  UpdateData(FALSE);
}

// Reads the members, and clones the contour so that the step does not follow later moves of the
// brush. It is a region step for all three shapes.
std::unique_ptr<CArchivedDefectsNMPOperation> CDefectsAndNMPTreatmentDlg::MakeOperation() const {
  auto op = std::make_unique<CArchivedDefectsNMPOperation>();
  op->m_nKind = RETOUCH_STEP_REGION;
  op->m_nAreaType = m_nZoneShape;
  if (const CSnake* s = m_Preview.GetSnake()) op->m_pSnake.reset(s->Clone());
  op->m_bNMPParams = m_bOnlyNonMeasured ? TRUE : FALSE;
  op->m_nMethod = m_nFillMethod;
  // -1 marks a method that takes no reference, and LoadOperation then leaves the present choice
  // alone.
  op->m_nReferenceSource = TakesReference(m_nFillMethod) ? m_nTakenFrom : -1;
  if (m_bOnlyNonMeasured) {
    op->m_bDilation = m_bDilate;
    op->m_dDilationDistance = m_dDilation * MmFactor();
    op->m_bSmallZones = FALSE;
    op->m_nSmallZoneSize = -1;
  }
  op->PrepareForKernel();
  return op;
}

// Returns FALSE without a contour. The preview is repainted in either case, since a refused step
// puts another copy of the surface in place.
BOOL CDefectsAndNMPTreatmentDlg::ApplyOperation() {
  if (!m_Preview.GetSnake()) return FALSE;
  BeginWaitCursor();
  const BOOL bDone = m_Steps.Apply(MakeOperation(), m_pPrivateProgress);
  if (bDone) EnableOperationButtons();
  RepaintPreview();
  EndWaitCursor();
  return bDone;
}

void CDefectsAndNMPTreatmentDlg::OnOption() { UpdateControls(TRUE, TRUE); }

// No other control depends on this choice, so reading it is enough.
void CDefectsAndNMPTreatmentDlg::OnTakenFrom() { UpdateData(TRUE); }

void CDefectsAndNMPTreatmentDlg::OnApply() {
  ApplyOperation();
  // A free contour is used once: an empty one replaces it, and Apply stays disabled until three
  // points are drawn. It is created here because UpdateControls would see an unchanged shape and
  // keep the old one. A rectangle stays where it is.
  if (m_nZoneShape == 2) {
    m_Preview.CreateSnake(ID_SNAKE_FREE, TRUE);
    EnableDialogItem(this, IDC_RTS_APPLY, FALSE);
  }
  UpdateControls(TRUE, TRUE);
}

// The removed step's contour and settings come back for another try; when there was none or the
// replay failed, the dialog keeps its state.
void CDefectsAndNMPTreatmentDlg::OnCancelLastOperation() {
  BeginWaitCursor();
  if (auto removed = m_Steps.CancelLast(m_pPrivateProgress)) {
    LoadOperation(*removed);
    EnableOperationButtons();
  }
  RepaintPreview();
  EndWaitCursor();
}

void CDefectsAndNMPTreatmentDlg::OnCancelAllOperations() {
  if (MessageBoxById(IDS_CANCEL_ALL_OPERATIONS_QUESTION, MB_YESNO | MB_ICONQUESTION, static_cast<UINT>(-1)) != IDYES)
    return;
  m_Steps.CancelAll();
  EnableOperationButtons();
  // Non-measured points filled by the steps are back with the fresh copy, so the box for them may
  // have to be enabled again.
  UpdateControls(TRUE, TRUE);
  RepaintPreview();
}

void CDefectsAndNMPTreatmentDlg::LoadOperation(const CArchivedDefectsNMPOperation& operation) {
  // The area type indexes the shape buttons, so a value outside 0..2 is brought to the nearest
  // one.
  m_nZoneShape = std::clamp(operation.m_nAreaType, 0, 2);
  // The view gets its own copy, and the step keeps its contour.
  if (operation.m_pSnake) m_Preview.SetSnake(operation.m_pSnake->Clone());
  m_bOnlyNonMeasured = operation.m_bNMPParams ? TRUE : FALSE;
  if (operation.m_nMethod >= DEFECTS_SMOOTH && operation.m_nMethod <= DEFECTS_MEAN) m_nFillMethod = operation.m_nMethod;
  if (TakesReference(m_nFillMethod) && operation.m_nReferenceSource >= 0 && operation.m_nReferenceSource <= 2)
    m_nTakenFrom = operation.m_nReferenceSource;
  if (m_bOnlyNonMeasured) {
    m_bDilate = operation.m_bDilation ? TRUE : FALSE;
    // From mm back to the X step unit, the opposite of MakeOperation.
    m_dDilation = operation.m_dDilationDistance / MmFactor();
  }
  UpdateData(FALSE);
  // FALSE for bNewSnake keeps the contour just loaded; for an ellipse the brush sizes are then
  // derived from it.
  UpdateControls(FALSE, FALSE);
}

// lParam carries the identifier of the edit. A value outside its bounds leaves the member
// unchanged, and the closing UpdateData(FALSE) puts the last accepted value back in the box.
LRESULT CDefectsAndNMPTreatmentDlg::OnEditChanged(WPARAM /*wParam*/, LPARAM lParam) {
  const UINT nID = static_cast<UINT>(lParam);
  if (nID == IDC_RTS_BRUSH_WIDTH || nID == IDC_RTS_BRUSH_HEIGHT) {
    const bool bWidth = nID == IDC_RTS_BRUSH_WIDTH;
    LONG n = bWidth ? m_nBrushWidth : m_nBrushHeight;
    CCustomEdit& edit = bWidth ? m_BrushWidthEdit : m_BrushHeightEdit;
    if (edit.GetIntInRange(&n, kMinBrush, bWidth ? m_nMaxBrushWidth : m_nMaxBrushHeight)) {
      (bWidth ? m_nBrushWidth : m_nBrushHeight) = static_cast<int>(n);
      // The ellipse must follow the number, since a step records the contour and not the typed
      // size.
      ResizeBrush();
      RepaintPreview();
    }
  } else if (nID == IDC_RTS_DILATION) {
    double d = m_dDilation;
    if (m_DilationEdit.GetDoubleInRange(&d, GetMinDilation(), GetMaxDilation())) m_dDilation = d;
  }
  UpdateData(FALSE);
  return 0;
}

// Decides whether a message belongs to the preview; null leaves it to the dialog. The point is
// changed in place to preview coordinates: with the left edge at 20, x = 150 becomes 130.
CSurfaceView* CDefectsAndNMPTreatmentDlg::HitTestPreview(POINT* pPoint, UINT nMessage) {
  if (nMessage == WM_KEYDOWN) {
    CWnd* focus = CWnd::GetFocus();
    const int nFocus = focus ? focus->GetDlgCtrlID() : 0;
    // Keys typed in a numeric edit stay there, so that editing a number does not act on the
    // contour.
    if (nFocus == IDC_RTS_BRUSH_WIDTH || nFocus == IDC_RTS_BRUSH_HEIGHT || nFocus == IDC_RTS_DILATION) return nullptr;
    return &m_Preview;
  }
  if (!m_Preview.m_hWnd || !m_rcPreview.PtInRect(*pPoint)) return nullptr;
  pPoint->x -= m_rcPreview.left;
  pPoint->y -= m_rcPreview.top;
  return &m_Preview;
}

void CDefectsAndNMPTreatmentDlg::AfterPreviewMessage(CWnd* /*pPreview*/, UINT nMessage) {
  const CSnake* snake = m_Preview.GetSnake();
  if (nMessage == WM_LBUTTONDOWN && snake && snake->GetKind() == SNAKE_ELLIPSE) {
    // Each click with the brush applies where the ellipse stands.
    UpdateData(FALSE);
    // Passes both sizes through their bounds and resizes the ellipse, so the step recorded next
    // has the size shown in the boxes.
    OnEditChanged(0, IDC_RTS_BRUSH_WIDTH);
    OnEditChanged(0, IDC_RTS_BRUSH_HEIGHT);
    ApplyOperation();
    UpdateControls(TRUE, TRUE);
    return;
  }
  // The preview takes the focus so that later keys reach it. The release then goes through the key
  // handling, because either may have changed the number of points of a free contour.
  if (nMessage == WM_LBUTTONUP) {
    m_Preview.SetFocus();
    nMessage = WM_KEYDOWN;
  }
  if (nMessage == WM_KEYDOWN) {
    if (snake && snake->GetKind() == SNAKE_FREE_POLYGON)
      EnableDialogItem(this, IDC_RTS_APPLY, snake->GetPointCount() >= 3);
    // Disabling the control that had the focus can leave none with it; Cancel takes it so that the
    // keyboard still works in the dialog.
    if (!CWnd::GetFocus())
      if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->SetFocus();
  }
}

// Reads the buttons and boxes; the numeric members are already current, as OnEditChanged updates
// them. The choices are stored on OK alone, so leaving by Cancel keeps the earlier defaults.
void CDefectsAndNMPTreatmentDlg::OnOK() {
  UpdateData(TRUE);
  WriteDefaults();
  EndDialog(IDOK);
}
