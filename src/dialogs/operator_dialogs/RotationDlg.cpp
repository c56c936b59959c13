/*
 * Runs the rotation dialog: every change of type, angle or rectangle ends in ComputeRotation,
 * which rebuilds the turned surface from the source and hands it to the result view. The angle is
 * held anticlockwise in m_dAngle, and m_dClockwiseAngle is its complement to 360, so the two
 * change together. The handlers read the radio buttons with UpdateData before they act and write
 * them back afterwards. SetRecord must come before the dialog opens, because OnInitDialog aborts
 * without a source. OnOK settles the angle and the kept corners that GetRecord then copies out
 * together with the result.
 */
#include "RotationDlg.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "AngleFormat.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Rotation.h"
#include "RotationOperator.h"
#include "Utilities.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

// Indexed by m_nRotationType, so the order must follow the type values; OnInitDialog looks up
// entries 5 and 6 to replay an alignment.
constexpr int kTypeIds[] = {IDC_ROT_HALF, IDC_ROT_QUARTER_ANTICLOCKWISE, IDC_ROT_QUARTER_CLOCKWISE,
                            IDC_ROT_ANTICLOCKWISE, IDC_ROT_CLOCKWISE, IDC_ROT_ALIGN_X, IDC_ROT_ALIGN_Y};

// The comparison is exact: 90.0 counts as a right turn, 90.01 does not and takes the free-angle
// path.
bool IsRightOrNoTurn(double a) { return a == 180.0 || a == 90.0 || a == 270.0 || a == 0.0 || a == 360.0; }

}  // namespace

// The first range covers the five buttons from the half turn to the typed clockwise angle, so
// their ids must stay consecutive; the two alignment buttons have a range of their own.
BEGIN_MESSAGE_MAP(CRotationDlg, CKXDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ROT_HALF, IDC_ROT_CLOCKWISE, &CRotationDlg::OnRotationType)
ON_CONTROL_RANGE(BN_CLICKED, IDC_ROT_ALIGN_X, IDC_ROT_ALIGN_Y, &CRotationDlg::OnRotationType)
ON_BN_CLICKED(IDC_ROT_INNER, &CRotationDlg::OnResultRectangle)
ON_BN_CLICKED(IDC_ROT_OUTER, &CRotationDlg::OnResultRectangle)
ON_EN_SETFOCUS(IDC_ROT_ANTICLOCKWISE_EDIT, &CRotationDlg::OnSetFocusAnticlockwise)
ON_EN_SETFOCUS(IDC_ROT_CLOCKWISE_EDIT, &CRotationDlg::OnSetFocusClockwise)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CRotationDlg::OnEditValidated)
END_MESSAGE_MAP()

CRotationDlg::CRotationDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_ROTATION, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOwnProgressWindow = TRUE;
  m_bOperatorDialog = TRUE;
}

CRotationDlg::~CRotationDlg() {
  // The views go before the result they may show.
  if (m_SourceView.m_hWnd) m_SourceView.DestroyWindow();
  if (m_ResultView.m_hWnd) m_ResultView.DestroyWindow();
}

// An input that is not a CKXMatrix16 becomes null here. A null source makes OnInitDialog abort,
// while a null display makes the texture analysis use the source instead.
void CRotationDlg::SetRecord(CRotationDialogRecord& record) {
  m_pSource = dynamic_cast<const CKXMatrix16*>(record.m_pInput);
  m_pDisplay = dynamic_cast<const CKXMatrix16*>(record.m_pDisplayInput);
  SetOperatorParameters(record.m_bClockwise, record.m_bApplyInitialSurfaceSize ? 1 : 0, record.m_pOperator,
                        record.m_dAngle, record.m_nRotationType);
}

// The angle stays anticlockwise even for a clockwise entry: 30 typed clockwise goes out as 330
// with m_bClockwise set, and SetOperatorParameters gets 30 back from it.
void CRotationDlg::GetRecord(CRotationDialogRecord& record) {
  record.m_nRotationType = m_nRotationType;
  record.m_dAngle = m_dAngle;
  record.m_bApplyInitialSurfaceSize = m_nResultRectangle == 1;
  record.m_bClockwise = m_nRotationType == ROTATION_TYPED_CLOCKWISE;
  // The array holds x, y pairs, so corner 2 comes from elements 4 and 5.
  for (int k = 0; k < 4; ++k) record.m_FrameCorners[k] = CRealPoint(m_KeptRectangle[2 * k], m_KeptRectangle[2 * k + 1]);
  // The view must drop the surface before ownership leaves the dialog. After the release m_pResult
  // is null, so a second call adds no result.
  if (m_pResult) {
    if (m_ResultView.m_hWnd) m_ResultView.SetStudiable(nullptr, FALSE);
    record.m_PreviewResults.Add(m_pResult.release());
  }
}

void CRotationDlg::SetOperatorParameters(BOOL bClockwise, int nResultRectangle, COperator* pOperator, double dAngle,
                                         int nType) {
  m_pOperator = pOperator;
  // A stored angle is outside input: a value that is not finite turns nothing.
  m_dAngle = std::isfinite(dAngle) ? dAngle : 0.0;
  m_dClockwiseAngle = 360.0 - m_dAngle;
  m_nResultRectangle = nResultRectangle == 1 ? 1 : 0;
  m_nRotationType = nType >= 0 && nType <= 6 ? nType : 0;
  // An alignment type is kept as stored. Otherwise the clockwise flag wins over the angle, then an
  // exact 180, 90 or 270 selects its fixed button: type 3 with 90 reopens as the quarter turn. A
  // negative angle without the flag keeps the type passed in.
  if (m_nRotationType != 5 && m_nRotationType != 6) {
    if (bClockwise)
      m_nRotationType = ROTATION_TYPED_CLOCKWISE;
    else if (m_dAngle == 180.0)
      m_nRotationType = ROTATION_HALF;
    else if (m_dAngle == 90.0)
      m_nRotationType = ROTATION_QUARTER_ANTICLOCKWISE;
    else if (m_dAngle == 270.0)
      m_nRotationType = ROTATION_QUARTER_CLOCKWISE;
    else if (m_dAngle >= 0.0)
      m_nRotationType = ROTATION_TYPED;
  }
  m_SourceView.SetAngle(m_dAngle);
}

// DDX_Radio exchanges the zero-based position within a button group, so the order of the buttons
// in the dialog resource must match the type values and the 0 inner, 1 outer convention.
void CRotationDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_ROT_HALF, m_nRotationType);
  DDX_Radio(pDX, IDC_ROT_INNER, m_nResultRectangle);
}

BOOL CRotationDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  AddHintTextColor(IDC_ROT_INNER_HINT);
  AddHintTextColor(IDC_ROT_OUTER_HINT);
  const UINT pictures[9][2] = {{IDC_ROT_HALF_PLACE, IDB_ROT_HALF},
                               {IDC_ROT_QUARTER_ANTICLOCKWISE_PLACE, IDB_ROT_QUARTER_ANTICLOCKWISE},
                               {IDC_ROT_QUARTER_CLOCKWISE_PLACE, IDB_ROT_QUARTER_CLOCKWISE},
                               {IDC_ROT_FREE_ANTICLOCKWISE_PLACE, IDB_ROT_FREE_ANTICLOCKWISE},
                               {IDC_ROT_FREE_CLOCKWISE_PLACE, IDB_ROT_FREE_CLOCKWISE},
                               {IDC_ROT_ALIGN_X_PLACE, IDB_ROT_ALIGN_X},
                               {IDC_ROT_ALIGN_Y_PLACE, IDB_ROT_ALIGN_Y},
                               {IDC_ROT_INNER_PLACE, IDB_ROT_INNER},
                               {IDC_ROT_OUTER_PLACE, IDB_ROT_OUTER}};
  // The control ids are counted up from IDC_ROT_PICTURE_FIRST, so nine consecutive ids must stay
  // reserved.
  for (int i = 0; i < 9; ++i)
    if (!m_Pictures[i].m_hWnd)
      m_Pictures[i].CreateOverControl(this, IDC_ROT_PICTURE_FIRST + i, pictures[i][0], pictures[i][1], TRUE);
  // Both edits must be attached before WriteAngleEdits below, which sets their window texts.
  m_AnticlockwiseEdit.SubclassDlgItem(IDC_ROT_ANTICLOCKWISE_EDIT, this);
  m_ClockwiseEdit.SubclassDlgItem(IDC_ROT_CLOCKWISE_EDIT, this);
  RECT rcSource, rcResult;
  // The order of the tests matters: the source is checked before it is used, and both rectangles
  // are filled before a view is created from them.
  if (!m_pSource || !ControlRectInDialog(this, IDC_ROT_SOURCE_FRAME, rcSource) ||
      !ControlRectInDialog(this, IDC_ROT_RESULT_FRAME, rcResult) ||
      !m_SourceView.Create(const_cast<CKXMatrix16*>(m_pSource), rcSource.left, rcSource.top, rcSource.right,
                           rcSource.bottom, 1, 1, 0.0, 0.0, this, IDC_ROT_SOURCE_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_SourceView.m_bShowNonMeasured = TRUE;
  WriteAngleEdits();
  // OnRotationType begins by reading the radio buttons, so the stored type is written to them
  // first. An alignment is analysed afresh and replaces the stored angle; the other types pass 0,
  // which matches no alignment button, and keep theirs.
  if (m_nRotationType == 5 || m_nRotationType == 6) {
    UpdateData(FALSE);
    OnRotationType(static_cast<UINT>(kTypeIds[m_nRotationType]));
  } else {
    OnRotationType(0);
  }
  // Created after the first ComputeRotation so that the view starts on its result; until then
  // RefreshResultView returns early for want of a window.
  if (!m_ResultView.Create(m_pResult.get(), rcResult.left, rcResult.top, rcResult.right, rcResult.bottom, 1, 1, 0.0,
                           0.0, this, IDC_ROT_RESULT_VIEW)) {
    EndDialog(IDABORT);
    return TRUE;
  }
  m_ResultView.m_bShowNonMeasured = TRUE;
  const UINT frames[] = {IDC_ROT_SOURCE_FRAME, IDC_ROT_RESULT_FRAME};
  HideDialogItems(this, frames, 2);
  return TRUE;
}

// The two fields show one turn from both sides: 30 anticlockwise stands beside 330 clockwise.
void CRotationDlg::WriteAngleEdits() {
  if (!m_hWnd) return;
  m_AnticlockwiseEdit.SetWindowText(FormatAngleEntry(std::fabs(m_dAngle)));
  m_ClockwiseEdit.SetWindowText(FormatAngleEntry(std::fabs(m_dClockwiseAngle)));
  // Our own texts are no entries of the user's.
  m_AnticlockwiseEdit.CommitText();
  m_ClockwiseEdit.CommitText();
}

void CRotationDlg::OnRotationType(UINT nID) {
  UpdateData(TRUE);
  // The analysis has to run before ComputeRotation, which takes m_dAngle as it stands for the
  // alignment types.
  if (nID == IDC_ROT_ALIGN_X || nID == IDC_ROT_ALIGN_Y) {
    ComputeTextureAlignmentAngle(nID == IDC_ROT_ALIGN_X ? 0 : 1);
    m_dClockwiseAngle = 360.0 - m_dAngle;
    WriteAngleEdits();
    UpdateData(FALSE);
  }
  ComputeRotation();
  EnableDialogItem(this, IDC_ROT_ANTICLOCKWISE_EDIT, m_nRotationType == ROTATION_TYPED);
  EnableDialogItem(this, IDC_ROT_CLOCKWISE_EDIT, m_nRotationType == ROTATION_TYPED_CLOCKWISE);
  UpdateData(FALSE);
}

// A failed analysis leaves the angle at 0, for which ComputeRotation shows a plain copy of the
// source.
BOOL CRotationDlg::ComputeTextureAlignmentAngle(int nAxis) {
  double dAngle = 0.0;
  const BOOL ok = CRotationOperator::ComputeAutomaticAngle(nAxis, m_pSource, m_pDisplay ? m_pDisplay : m_pSource, dAngle);
  m_dAngle = ok ? dAngle : 0.0;
  m_SourceView.SetAngle(m_dAngle);
  return ok;
}

// The fixed types overwrite m_dAngle, while the typed and alignment types use the value already
// there. The return value is TRUE even when the rotation fails; a null m_pResult is what tells of
// it.
BOOL CRotationDlg::ComputeRotation() {
  BeginWaitCursor();
  // The view lets go of the result before it is deleted.
  if (m_ResultView.m_hWnd) m_ResultView.SetStudiable(nullptr, FALSE);
  m_pResult.reset();
  double a = 0.0;
  switch (m_nRotationType) {
    case ROTATION_HALF: a = 180.0; break;
    case ROTATION_QUARTER_ANTICLOCKWISE: a = 90.0; break;
    case ROTATION_QUARTER_CLOCKWISE: a = 270.0; break;
    case 3: case 4: case 5: case 6: a = m_dAngle; break;
    default: a = 0.0;
  }
  m_dAngle = a;
  m_dClockwiseAngle = 360.0 - a;
  WriteAngleEdits();
  m_SourceView.SetAngle(a);
  std::unique_ptr<CKXMatrix16> out;
  // No turn still makes a copy, so m_pResult owns its surface and never points at the source,
  // which the dialog does not own.
  if (a == 0.0 || a == 360.0) {
    out = std::make_unique<CKXMatrix16>(*m_pSource);
    m_SourceView.SetResultSize(out->GetNx(), out->GetNy());
    ShowSourceOutline(m_nResultRectangle == 0);
  } else if (a == 90.0 || a == 270.0 || a == 180.0) {
    const int done = a == 180.0 ? RotateMatrix16Half(m_pSource, out, ShowUserMessage)
                                : RotateMatrix16Quarter(m_pSource, out,
                                                        a == 90.0 ? ROTATE_QUARTER_90 : ROTATE_QUARTER_270,
                                                        ShowUserMessage);
    if (!done) out.reset();
    if (out) ShowSourceOutline(FALSE);
  } else {
    // Only this branch passes on the rectangle choice. The source view gets the result's size
    // before its outline is refreshed, and the outline is wanted for the inner rectangle only.
    if (!RotateMatrix16(m_pSource, out, m_nResultRectangle == 1, a, ShowUserMessage, CurrentComputationContext())) out.reset();
    if (out) {
      m_SourceView.SetResultSize(out->GetNx(), out->GetNy());
      ShowSourceOutline(m_nResultRectangle == 0);
    }
  }
  // The new result must be in place before the refresh, which hands m_pResult to the view, null
  // after a failure.
  m_pResult = std::move(out);
  RefreshResultView();
  EnableResultRectangleChoice();
  EndWaitCursor();
  return TRUE;
}

void CRotationDlg::ShowSourceOutline(BOOL bShow) {
  if (!m_SourceView.m_hWnd) return;
  // The whole degrees decide; the angle has been brought into [0, 360] before it gets here.
  const double whole = std::trunc(m_dAngle);
  // With whole degrees deciding, 45.7 counts as 45 and shows the frame, while 90.4 counts as 90
  // and hides it.
  m_SourceView.ShowFrame(bShow && std::isfinite(whole) && std::fmod(whole, 90.0) != 0.0);
  m_SourceView.DiscardImage();
  m_SourceView.Invalidate();
}

void CRotationDlg::RefreshResultView() {
  if (!m_ResultView.m_hWnd) return;
  m_ResultView.SetStudiable(m_pResult.get(), TRUE);
  m_ResultView.Invalidate();
}

// An alignment leaves the choice open whatever its angle. A typed angle does so only off the
// multiples of 90: 30 enables the buttons, 270 disables them.
void CRotationDlg::EnableResultRectangleChoice() {
  const BOOL bTyped = m_nRotationType == ROTATION_TYPED || m_nRotationType == ROTATION_TYPED_CLOCKWISE;
  const BOOL bAuto = m_nRotationType == 5 || m_nRotationType == 6;
  const BOOL bEnable = (bTyped && std::fmod(m_dAngle, 90.0) != 0.0) || bAuto;
  EnableDialogItem(this, IDC_ROT_INNER, bEnable);
  EnableDialogItem(this, IDC_ROT_OUTER, bEnable);
}

// The range spans all finite doubles because wrapping, not refusal, deals with large or negative
// entries: -90 becomes 270.
BOOL CRotationDlg::ReadAngle(CCustomEdit& edit, double& dAngle) {
  edit.CommitText();
  double v = 0.0;
  if (!edit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) return FALSE;
  // Typed angles take the same paths as the operator's re-runs: -90 and 450 are exact quarter turns;
  // the turn is the one the field then shows.
  double rounded = RoundAngleEntry(v);
  dAngle = WrapAngle360(rounded);
  return TRUE;
}

// A clockwise 30 returns 330, and a clockwise 0 returns 360, which is why 360 is tested beside 0
// elsewhere. On failure dAngle is left untouched and the fields return to the last accepted angle.
BOOL CRotationDlg::ReadTypedAngle(double& dAngle) {
  const bool bClockwise = m_nRotationType == ROTATION_TYPED_CLOCKWISE;
  double v = 0.0;
  if (!ReadAngle(bClockwise ? m_ClockwiseEdit : m_AnticlockwiseEdit, v)) {
    WriteAngleEdits();
    UpdateData(FALSE);
    return FALSE;
  }
  dAngle = bClockwise ? 360.0 - v : v;
  return TRUE;
}

// Only the typed types read a field; the others go straight on to recompute with the current
// rectangle choice.
BOOL CRotationDlg::ApplyEditedAngle() {
  const double dSaved = m_dAngle;
  if (m_nRotationType == ROTATION_TYPED || m_nRotationType == ROTATION_TYPED_CLOCKWISE) {
    double a = 0.0;
    if (!ReadTypedAngle(a)) return FALSE;
    m_dAngle = a;
    m_dClockwiseAngle = 360.0 - a;
    WriteAngleEdits();
  }
  // This read brings in the rectangle choice that ComputeRotation needs. If it fails, the angle
  // from before the entry is restored in the members, the fields and the source view, and the
  // shown result stays.
  if (!UpdateData(TRUE)) {
    m_dAngle = dSaved;
    m_dClockwiseAngle = 360.0 - dSaved;
    WriteAngleEdits();
    m_SourceView.SetAngle(m_dAngle);
    UpdateData(FALSE);
    EnableResultRectangleChoice();
    return TRUE;
  }
  m_SourceView.SetAngle(m_dAngle);
  ComputeRotation();
  EnableResultRectangleChoice();
  return TRUE;
}

// lParam carries the id of the edit that changed; messages from other edits are ignored.
LRESULT CRotationDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  const UINT nID = static_cast<UINT>(lParam);
  if (nID == IDC_ROT_ANTICLOCKWISE_EDIT || nID == IDC_ROT_CLOCKWISE_EDIT) ApplyEditedAngle();
  return 0;
}

// Going through ApplyEditedAngle means an angle still being typed is taken along with the new
// rectangle.
void CRotationDlg::OnResultRectangle() {
  UpdateData(TRUE);
  ApplyEditedAngle();
}

// The current choices are read first so that writing the type back does not reset the rectangle
// buttons. Nothing is computed until the entry is validated.
void CRotationDlg::OnSetFocusAnticlockwise() {
  UpdateData(TRUE);
  m_nRotationType = ROTATION_TYPED;
  UpdateData(FALSE);
}

void CRotationDlg::OnSetFocusClockwise() {
  UpdateData(TRUE);
  m_nRotationType = ROTATION_TYPED_CLOCKWISE;
  UpdateData(FALSE);
}

void CRotationDlg::OnOK() {
  // A typed entry not yet validated (OK pressed during the typing pause) still counts.
  if (m_nRotationType == ROTATION_TYPED || m_nRotationType == ROTATION_TYPED_CLOCKWISE) {
    double a = 0.0;
    if (!ReadTypedAngle(a)) return;
    // The surface is recomputed only when the entry differs from the angle the result was made
    // with.
    if (a != m_dAngle) {
      m_dAngle = a;
      ComputeRotation();
    }
  }
  if (!UpdateData(TRUE)) {
    WriteAngleEdits();
    UpdateData(FALSE);
    return;
  }
  WriteAngleEdits();
  double wrapped = m_dAngle;
  // A turn of 0 or 360 is refused with a message and the dialog stays open, so a clockwise 0, held
  // as 360, ends here too.
  if (WrapAngle360(wrapped) == 0.0 || wrapped == 360.0) {
    MessageBoxById(IDS_SURFACE_NOT_ROTATED, MB_OK, 0);
    return;
  }
  // Only an inner rectangle at a free angle has corners of its own. A right turn, the outer
  // rectangle or a frame that cannot be computed keeps the unit square, with corners (0,0), (1,0),
  // (1,1) and (0,1).
  if (!IsRightOrNoTurn(m_dAngle) && m_nResultRectangle == 0 && m_SourceView.m_hWnd &&
      m_SourceView.ComputeRotatedFrame(const_cast<CKXMatrix16*>(m_pSource), m_dAngle)) {
    m_SourceView.Invalidate();
    m_SourceView.GetCornerFractions(m_KeptRectangle);
  } else {
    const double unit[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    std::copy(unit, unit + 8, m_KeptRectangle);
  }
  EndDialog(IDOK);
}

// The source frame is tried first; the answer for the result frame is returned as it is.
CSurfaceView* CRotationDlg::HitTestPreview(POINT* pPoint, UINT /*nMessage*/) {
  if (CSurfaceView* v = HitPreviewFrame(this, IDC_ROT_SOURCE_FRAME, &m_SourceView, pPoint)) return v;
  return HitPreviewFrame(this, IDC_ROT_RESULT_FRAME, &m_ResultView, pPoint);
}
