/*
 * Lets the user choose surfaces A and B and the displacement between them, and shows the
 * difference, the used portions and the RMS of the result. MatchResolutions prepares the pair: it
 * fills m_pResampledA and m_pResampledB when the steps differ, and ComputeSubtraction then takes
 * that pair instead of the bank's surfaces. The offsets come from the record, from SetOffsets,
 * from the surfaces' axis offsets or from the automatic detection, and each change of them ends in
 * ComputeSubtraction. Flags travel between members and check boxes through UpdateData, so its
 * direction and place in each handler matter. OnDestroy stores the final surfaces for GetRecord.
 */
#include "SurfaceSubstractionDlg.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ComputationContext.h"
#include "ArealKernels.h"
#include "BankChoiceLists.h"
#include "BankItem.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHost.h"
#include "PreviewFrames.h"
#include "Resample.h"
#include "SurfaceSubtraction.h"
#include "SurfaceSubtractionOperator.h"
#include "Units.h"
#include "Utilities.h"
#include "ZoneDialogParts.h"
#include "resource.h"

namespace {

// Marks an RMS that could not be computed. It is compared exactly, so it must be assigned as it is
// and never calculated with.
constexpr double kNoValue = -8888.0;

// A whole number of steps, halves away from zero, saturated to the int range.
int RoundedSteps(double d) {
  // An infinite or undefined quotient counts as no displacement. Finite values are limited
  // instead: 3e9 becomes 2147483647. The lower limit is -2147483647, one above the smallest int,
  // so that std::abs in ShowTexts can represent the result.
  if (!std::isfinite(d)) return 0;
  return SaturatedRound(std::clamp(d, -2147483647.0, 2147483647.0));
}

}  // namespace

BEGIN_MESSAGE_MAP(CSurfaceSubstractionDlg, CKXDialog)
ON_CBN_SELCHANGE(IDC_SUB_LIST_A, &CSurfaceSubstractionDlg::OnSelectSurfaceA)
ON_CBN_SELCHANGE(IDC_SUB_LIST_B, &CSurfaceSubstractionDlg::OnSelectSurfaceB)
ON_BN_CLICKED(IDC_SUB_UP, &CSurfaceSubstractionDlg::OnMoveUp)
ON_BN_CLICKED(IDC_SUB_DOWN, &CSurfaceSubstractionDlg::OnMoveDown)
ON_BN_CLICKED(IDC_SUB_LEFT, &CSurfaceSubstractionDlg::OnMoveLeft)
ON_BN_CLICKED(IDC_SUB_RIGHT, &CSurfaceSubstractionDlg::OnMoveRight)
ON_BN_CLICKED(IDC_SUB_RESET, &CSurfaceSubstractionDlg::OnResetDisplacement)
ON_BN_CLICKED(IDC_SUB_USE_OFFSETS, &CSurfaceSubstractionDlg::OnUseOffsets)
ON_BN_CLICKED(IDC_SUB_AUTOMATIC, &CSurfaceSubstractionDlg::OnAutomaticDetection)
ON_BN_CLICKED(IDC_SUB_TEMPLATE_OFFSETS, &CSurfaceSubstractionDlg::OnTemplateOffsetsCheck)
ON_BN_CLICKED(IDC_SUB_TEMPLATE_DETECTION, &CSurfaceSubstractionDlg::OnTemplateDetectionCheck)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSurfaceSubstractionDlg::CSurfaceSubstractionDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_SURFACE_SUBTRACTION, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_pBank = pOperator ? pOperator->m_pBank : nullptr;
}

CSurfaceSubstractionDlg::~CSurfaceSubstractionDlg() {
  for (CSurfaceView* view : {&m_ViewA, &m_ViewB, &m_ResultView, &m_UsedAView, &m_UsedBView})
    if (view->m_hWnd) view->DestroyWindow();
}

// The flags are normalised to TRUE or FALSE because DDX_Check exchanges them with check boxes.
void CSurfaceSubstractionDlg::SetRecord(CSurfaceSubtractionDialogRecord& record) {
  m_nXOffset = record.m_nXOffset;
  m_nYOffset = record.m_nYOffset;
  m_bUseUsedA = record.m_bGeneratePortionA ? TRUE : FALSE;
  m_bUseUsedB = record.m_bGeneratePortionB ? TRUE : FALSE;
  m_bTemplateDetection = record.m_bAutomatic ? TRUE : FALSE;
  m_bTemplateOffsets = record.m_bFromOrigins ? TRUE : FALSE;
  m_pStoredA = record.m_pFirst;
  m_pStoredB = record.m_pSecond;
}

void CSurfaceSubstractionDlg::GetRecord(CSurfaceSubtractionDialogRecord& record) const {
  record.m_nXOffset = m_nXOffset;
  record.m_nYOffset = m_nYOffset;
  record.m_bAutomatic = m_bTemplateDetection;
  // Detection has priority: if both flags are set, the record receives only the automatic one.
  record.m_bFromOrigins = !m_bTemplateDetection && m_bTemplateOffsets;
  record.m_bGeneratePortionA = m_bUseUsedA;
  record.m_bGeneratePortionB = m_bUseUsedB;
  record.m_pFirst = m_pSurfaceA;
  record.m_pSecond = m_pSurfaceB;
}

void CSurfaceSubstractionDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_SUB_WANT_USED_A, m_bUseUsedA);
  DDX_Check(pDX, IDC_SUB_WANT_USED_B, m_bUseUsedB);
  DDX_Check(pDX, IDC_SUB_TEMPLATE_DETECTION, m_bTemplateDetection);
  DDX_Check(pDX, IDC_SUB_TEMPLATE_OFFSETS, m_bTemplateOffsets);
}

BOOL CSurfaceSubstractionDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  // These controls are checked first because the bitmap loop below uses GetDlgItem's result
  // without a test.
  for (int id : {IDC_SUB_UP, IDC_SUB_DOWN, IDC_SUB_LEFT, IDC_SUB_RIGHT, IDC_SUB_RESET, IDC_SUB_FRAME_A, IDC_SUB_FRAME_B,
                 IDC_SUB_RESULT_FRAME, IDOK, IDC_SUB_AUTOMATIC})
    if (!GetDlgItem(id)) {
      EndDialog(IDABORT);
      return TRUE;
    }
  const UINT arrows[5][2] = {{IDC_SUB_UP, IDB_MOVE_UP},
                             {IDC_SUB_LEFT, IDB_PREVIOUS_SURFACE},
                             {IDC_SUB_RESET, IDB_MOVE_CENTRE},
                             {IDC_SUB_RIGHT, IDB_NEXT_SURFACE},
                             {IDC_SUB_DOWN, IDB_MOVE_DOWN}};
  // The buttons only refer to the bitmaps, so m_Arrows must live as long as they do. If a bitmap
  // fails to load, its button is left as it is.
  for (int i = 0; i < 5; ++i)
    if (m_Arrows[i].LoadBitmap(arrows[i][1]))
      static_cast<CButton*>(GetDlgItem(static_cast<int>(arrows[i][0])))
          ->SetBitmap(static_cast<HBITMAP>(m_Arrows[i].m_hObject));
  const struct {
    CSurfaceView* view;
    UINT nFrame, nView;
  } views[] = {{&m_ViewA, IDC_SUB_FRAME_A, IDC_SUB_VIEW_A},
               {&m_ViewB, IDC_SUB_FRAME_B, IDC_SUB_VIEW_B},
               {&m_ResultView, IDC_SUB_RESULT_FRAME, IDC_SUB_RESULT_VIEW},
               {&m_UsedAView, IDC_SUB_USED_A_FRAME, IDC_SUB_USED_A_VIEW},
               {&m_UsedBView, IDC_SUB_USED_B_FRAME, IDC_SUB_USED_B_VIEW}};
  for (const auto& v : views)
    if (!CreatePreviewOverFrame(this, *v.view, v.nFrame, v.nView, nullptr, m_pOperator)) {
      EndDialog(IDABORT);
      return TRUE;
    }
  m_Link.SubclassDlgItem(IDC_SUB_LINK, this);
  m_RmsLink.SubclassDlgItem(IDC_SUB_RMS_LINK, this);
  m_ListA.SubclassDlgItem(IDC_SUB_LIST_A, this);
  m_ListB.SubclassDlgItem(IDC_SUB_LIST_B, this);
  if (m_nMacroMode != 0) {
    EnableDialogItem(this, IDC_SUB_WANT_USED_A, FALSE);
    EnableDialogItem(this, IDC_SUB_WANT_USED_B, FALSE);
  }
  // Puts the record's flags into the boxes. Without it, the first UpdateData(TRUE) in a handler
  // would read the boxes' initial state over the flags.
  UpdateData(FALSE);
  FillSurfaceLists();
  SelectDefaultSurfaces();
  // Needed even after SelectDefaultSurfaces, which skips ComputeSubtraction when the pair cannot
  // be matched; the raw format texts would then stay visible.
  ShowTexts();
  if (!m_pSurfaceB) {
    EnableDialogItem(this, IDOK, FALSE);
    EnableDialogItem(this, IDC_SUB_AUTOMATIC, FALSE);
  }
  return TRUE;
}

void CSurfaceSubstractionDlg::FillSurfaceLists() {
  FillBankChoices({&m_ListA, &m_ListB}, m_pBank, m_pOperator, m_nMacroMode != 0, &IsBankSurface);
}

// Chooses the first pair and subtracts it with the offsets from the record; neither detection nor
// the axis offsets are applied here. A falls back to row 0 when the stored input is not listed,
// and an empty list gives -1 and null surfaces.
void CSurfaceSubstractionDlg::SelectDefaultSurfaces() {
  const int nCount = m_ListA.GetCount();
  int nA = nCount > 0 ? 0 : -1;
  if (nCount > 0 && RowOfStudiable(m_ListA, m_pStoredA) >= 0) nA = RowOfStudiable(m_ListA, m_pStoredA);
  m_ListA.SetCurSel(nA);
  m_pSurfaceA = SelectedMatrix(m_ListA);
  ShowInPreview(m_ViewA, m_pSurfaceA);
  // In a macro B stays on A's row if its stored input is missing or not listed. Otherwise its row
  // is derived from A's.
  int nB = nA;
  if (m_nMacroMode != 0) {
    if (m_pStoredB && RowOfStudiable(m_ListB, m_pStoredB) >= 0) nB = RowOfStudiable(m_ListB, m_pStoredB);
  } else if (nA >= 0) {
    nB = NeighbourRow(nA, nCount);
  }
  m_ListB.SetCurSel(nB);
  m_pSurfaceB = SelectedMatrix(m_ListB);
  ShowInPreview(m_ViewB, m_pSurfaceB);
  if (MatchResolutions()) ComputeSubtraction();
}

// Returns TRUE when the selected pair can be subtracted, and also decides whether automatic
// detection is offered. Nearly equal steps leave the resampled pair empty, which tells
// ComputeSubtraction to use the surfaces themselves.
BOOL CSurfaceSubstractionDlg::MatchResolutions() {
  COperatorWaitCursor wait;
  // Cleared before any return, so that ComputeSubtraction cannot pick up a resampled pair from an
  // earlier choice.
  m_pResampledA.reset();
  m_pResampledB.reset();
  CKXMatrix16* pA = SelectedMatrix(m_ListA);
  CKXMatrix16* pB = SelectedMatrix(m_ListB);
  m_bDetectionPossible = FALSE;
  if (!pA || !pB) {
    ShowInPreview(m_ResultView, nullptr);
    EnableDialogItem(this, IDC_SUB_AUTOMATIC, FALSE);
    return FALSE;
  }
  // The correlation search needs every point measured.
  m_bDetectionPossible = !pA->GetMask() && !pB->GetMask();
  EnableDialogItem(this, IDC_SUB_AUTOMATIC, m_bDetectionPossible);
  if (IsNearlyEqual(pA->GetStepMm(AXIS_X), pB->GetStepMm(AXIS_X)) &&
      IsNearlyEqual(pA->GetStepMm(AXIS_Y), pB->GetStepMm(AXIS_Y)))
    return TRUE;
  BOOL bMatched = FALSE;
  try {
    // Success needs both resampled surfaces, because the users of the pair take it only when it is
    // complete. An exception leaves bMatched FALSE and leads to the message below.
    bMatched = ResampleSurfaceToMatch(pA, pB, m_pResampledA, m_pResampledB, TRUE, TRUE,
                                      ShowUserMessage, CurrentComputationContext()) && m_pResampledA &&
               m_pResampledB;
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  if (bMatched) return TRUE;
  ShowMaskableMessageBoxById(IDS_ERR_SUBTRACT_RESOLUTION, MB_OK, TRUE);
  m_pResampledA.reset();
  m_pResampledB.reset();
  ShowInPreview(m_ResultView, nullptr);
  // Takes back the value set above from the masks: without matching steps, detection is withdrawn
  // as well.
  m_bDetectionPossible = FALSE;
  EnableDialogItem(this, IDC_SUB_AUTOMATIC, FALSE);
  return FALSE;
}

// Recomputes everything that depends on the pair and the offsets: the result, the used portions,
// the RMS, the texts and the state of OK and the detection button. It never changes the offsets.
void CSurfaceSubstractionDlg::ComputeSubtraction() {
  COperatorWaitCursor wait;
  const CKXMatrix16* pA = SelectedMatrix(m_ListA);
  const CKXMatrix16* pB = SelectedMatrix(m_ListB);
  if (m_pResampledA && m_pResampledB) pA = m_pResampledA.get(), pB = m_pResampledB.get();
  // The views let go of the old results before they are deleted.
  for (CSurfaceView* view : {&m_ResultView, &m_UsedAView, &m_UsedBView}) ShowInPreview(*view, nullptr);
  m_pUsedA.reset();
  m_pUsedB.reset();
  m_pResult.reset();
  m_dRms = kNoValue;
  if (pA && pB) {
    try {
      m_pResult = SubtractSurfaces(pA, pB, m_pUsedA, m_pUsedB, m_nXOffset, m_nYOffset, FALSE, nullptr,
                                   CurrentComputationContext(), ShowUserMessage);
    } catch (const CException&) {
      m_pResult.reset();
    } catch (const std::bad_alloc&) {
      m_pResult.reset();
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    }
    // The portions may have been filled before a failure; without a result they are dropped, so
    // that the three views agree.
    if (!m_pResult) m_pUsedA.reset(), m_pUsedB.reset();
  }
  if (m_pResult) {
    double dSq = kNoValue, dSsk = 0.0, dSku = 0.0;
    ComputeSqSskSku(m_pResult.get(), dSq, dSsk, dSku);
    // Sq comes in the result's Z unit; the factor turns it into millimetres and 1000 into
    // micrometres. Example: Sq 2 in a unit with factor 0.001 gives 2 * 0.001 * 1000 = 2.
    if (dSq != kNoValue) m_dRms = dSq * UnitToMillimetreFactor(m_pResult->GetLengthUnit(AXIS_Z)) * 1000.0;
  }
  ShowInPreview(m_ResultView, m_pResult.get());
  ShowInPreview(m_UsedAView, m_pUsedA.get());
  ShowInPreview(m_UsedBView, m_pUsedB.get());
  ShowTexts();
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
  // Masked surfaces can be subtracted but not searched, so this button needs both conditions.
  EnableDialogItem(this, IDC_SUB_AUTOMATIC, m_pResult != nullptr && m_bDetectionPossible);
}

void CSurfaceSubstractionDlg::ShowTexts() {
  // The controls' initial texts serve as formats and are read before they are first overwritten.
  // Later calls reuse the kept copies, since the controls then hold finished text.
  if (m_strDisplacementFormat.IsEmpty()) GetDlgItemText(IDC_SUB_DISPLACEMENT, m_strDisplacementFormat);
  if (m_strRmsFormat.IsEmpty()) GetDlgItemText(IDC_SUB_RMS, m_strRmsFormat);
  CString s;
  // Only the sizes of the offsets are shown: -12 and 5 appear as 12 and 5.
  s.Format(m_strDisplacementFormat.GetString(), std::abs(m_nXOffset), std::abs(m_nYOffset));
  SetDlgItemText(IDC_SUB_DISPLACEMENT, s);
  CString strRms = m_dRms == kNoValue || !std::isfinite(m_dRms) ? CString(u"*****") : FormatNumberWithPrefs(m_dRms);
  s = m_strRmsFormat;
  // The number is already formatted as text, so it replaces the placeholder directly.
  s.Replace(u"%s", strRms.GetString());
  SetDlgItemText(IDC_SUB_RMS, s);
}

CSurfaceView* CSurfaceSubstractionDlg::HitTestPreview(POINT* pPoint, UINT) {
  for (CSurfaceView* view : {&m_ViewA, &m_ViewB, &m_ResultView, &m_UsedAView, &m_UsedBView})
    if (PointOnPreview(view, pPoint)) return view;
  return nullptr;
}

// Common to both lists. The surface is passed as a reference to the pointer, so the member
// m_pSurfaceA or m_pSurfaceB itself is updated.
void CSurfaceSubstractionDlg::OnSelectSurface(CComboBox& list, CSurfaceView& view, CKXMatrix16*& pSurface) {
  // Brings the check boxes into the members, because the two tests below depend on them.
  UpdateData(TRUE);
  pSurface = SelectedMatrix(list);
  ShowInPreview(view, pSurface);
  if (m_bTemplateDetection) OnAutomaticDetection();
  // OnAutomaticDetection clears this flag, so with both options set only the detection runs.
  if (m_bTemplateOffsets) OnUseOffsets();
  MatchResolutions();
  // Runs after MatchResolutions, so the final result uses the pair prepared for the new choice.
  ComputeSubtraction();
}

void CSurfaceSubstractionDlg::OnSelectSurfaceA() { OnSelectSurface(m_ListA, m_ViewA, m_pSurfaceA); }

void CSurfaceSubstractionDlg::OnSelectSurfaceB() { OnSelectSurface(m_ListB, m_ViewB, m_pSurfaceB); }

// Sets a displacement given directly, which ends both automatic options. The first UpdateData
// saves the boxes for the used portions; without it the last one would write old values over the
// user's ticks.
void CSurfaceSubstractionDlg::SetOffsets(int nX, int nY) {
  UpdateData(TRUE);
  m_nXOffset = nX;
  m_nYOffset = nY;
  ComputeSubtraction();
  m_bTemplateDetection = FALSE;
  m_bTemplateOffsets = FALSE;
  UpdateData(FALSE);
}

void CSurfaceSubstractionDlg::OnResetDisplacement() { SetOffsets(0, 0); }

// Derives the displacement from the positions of the surfaces on their axes, B relative to A, and
// recomputes. If either surface is missing, the offsets keep their values.
void CSurfaceSubstractionDlg::OnUseOffsets() {
  const CKXMatrix16* pA = SelectedMatrix(m_ListA);
  const CKXMatrix16* pB = SelectedMatrix(m_ListB);
  if (pA && pB) {
    // The distance is counted in the finer of the two steps. Example: A at 1.0 mm and B at 1.5 mm,
    // with steps of 0.1 and 0.25 mm, give 0.5 / 0.1 = 5 steps.
    const double sx = std::min(pA->GetStepMm(AXIS_X), pB->GetStepMm(AXIS_X));
    const double sy = std::min(pA->GetStepMm(AXIS_Y), pB->GetStepMm(AXIS_Y));
    // A step of zero or less would make the division meaningless, so the offset on that axis
    // becomes 0.
    m_nXOffset = sx > 0.0 ? RoundedSteps((pB->GetAxisOffsetMm(AXIS_X) - pA->GetAxisOffsetMm(AXIS_X)) / sx) : 0;
    m_nYOffset = sy > 0.0 ? RoundedSteps((pB->GetAxisOffsetMm(AXIS_Y) - pA->GetAxisOffsetMm(AXIS_Y)) / sy) : 0;
  }
  ComputeSubtraction();
  m_bTemplateDetection = FALSE;
  UpdateData(FALSE);
}

// Searches for the shift between the surfaces and takes it over only when it is usable. Otherwise
// the offsets and the displayed result stay as they were, but the option for the axis offsets is
// still cleared.
void CSurfaceSubstractionDlg::OnAutomaticDetection() {
  const CKXMatrix16* pA = SelectedMatrix(m_ListA);
  const CKXMatrix16* pB = SelectedMatrix(m_ListB);
  if (m_pResampledA && m_pResampledB) pA = m_pResampledA.get(), pB = m_pResampledB.get();
  // The dynamic_cast also refuses a null operator.
  if (pA && pB && dynamic_cast<CSurfaceSubstractionOperator*>(m_pOperator)) {
    COperatorWaitCursor wait;
    double dx = 0.0, dy = 0.0;
    // An exception in the search leaves this FALSE, so it is handled like a shift that was not
    // found.
    BOOL bFound = FALSE;
    try {
      bFound = FindSurfaceShift(pA, pB, dx, dy, ShowUserMessage, CurrentComputationContext());
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    }
    // A shift that leaves no overlap is no answer: the offsets stay.
    if (bFound && std::isfinite(dx) && std::isfinite(dy) &&
        std::trunc(std::min(pA->GetNx(), pB->GetNx()) - std::fabs(dx)) > 0 &&
        std::trunc(std::min(pA->GetNy(), pB->GetNy()) - std::fabs(dy)) > 0) {
      // The overlap is truncated because less than one whole point is not enough. With widths 500
      // and 400, a dx of 399.5 leaves 0.5, truncated to 0, and is refused; a dx of -399 leaves 1
      // and is accepted.
      m_nXOffset = RoundedSteps(dx);
      m_nYOffset = RoundedSteps(dy);
      ComputeSubtraction();
    }
  }
  m_bTemplateOffsets = FALSE;
  UpdateData(FALSE);
}

// The box just clicked is read first; otherwise the UpdateData(FALSE) at the end of OnUseOffsets
// would restore its old state.
void CSurfaceSubstractionDlg::OnTemplateOffsetsCheck() {
  UpdateData(TRUE);
  OnUseOffsets();
}

// Reads the clicked box first for the same reason: OnAutomaticDetection ends by writing the
// members back to the boxes.
void CSurfaceSubstractionDlg::OnTemplateDetectionCheck() {
  UpdateData(TRUE);
  OnAutomaticDetection();
}

void CSurfaceSubstractionDlg::OnDestroy() {
  // The operator reads the final choice.
  m_pSurfaceA = SelectedMatrix(m_ListA);
  m_pSurfaceB = SelectedMatrix(m_ListB);
  // The three views let go of their surfaces while the dialog still owns them.
  for (CSurfaceView* view : {&m_ResultView, &m_UsedAView, &m_UsedBView}) ShowInPreview(*view, nullptr);
  CKXDialog::OnDestroy();
}
