/*
 * Drives a dialog that works on two profiles and one length, and leaves the computation itself to
 * derived classes. OnInitDialog creates the views, selects the profiles, brings them to a common
 * step and sets the first length, but does not call Compute. Afterwards the handlers that change
 * the length share one path: set m_dValue in mm, let ShowValue clamp and display it, then call
 * Compute. The views point to profiles held elsewhere, so they are emptied before the copies,
 * parts or result behind them are deleted.
 */
#include "ProfilePairDlg.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "AmplitudeKernels.h"
#include "BankChoiceLists.h"
#include "BankItem.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHost.h"
#include "Resample.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "Zoom.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

BEGIN_MESSAGE_MAP(CProfilePairDlg, CKXDialog)
ON_CBN_SELCHANGE(IDC_PAIR_LIST_A, &CProfilePairDlg::OnSelectProfileA)
ON_CBN_SELCHANGE(IDC_PAIR_LIST_B, &CProfilePairDlg::OnSelectProfileB)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CProfilePairDlg::OnEditValidated)
ON_NOTIFY(UDN_DELTAPOS, IDC_PAIR_SPIN, &CProfilePairDlg::OnSpin)
ON_BN_CLICKED(IDC_PAIR_USE_X_OFFSET, &CProfilePairDlg::OnUseXOffset)
ON_BN_CLICKED(IDC_PAIR_AUTOMATIC, &CProfilePairDlg::OnAutomaticDetection)
ON_BN_CLICKED(IDC_PAIR_LEVEL, &CProfilePairDlg::OnLevelCheck)
ON_BN_CLICKED(IDC_PAIR_TEMPLATE_X_OFFSET, &CProfilePairDlg::OnTemplateXOffsetCheck)
ON_BN_CLICKED(IDC_PAIR_TEMPLATE_DETECTION, &CProfilePairDlg::OnTemplateDetectionCheck)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProfilePairDlg::CProfilePairDlg(UINT nTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(nTemplate, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_pDocument = pOperator ? pOperator->m_pDocument : nullptr;
  m_pBank = pOperator ? pOperator->m_pBank : nullptr;
}

// The body runs before the members are destroyed, so the view windows go while the copies and
// parts they may show still exist. The handle test skips a view that was not created or is already
// closed.
CProfilePairDlg::~CProfilePairDlg() {
  for (CProfileView* view : {static_cast<CProfileView*>(&m_ViewA), static_cast<CProfileView*>(&m_ViewB),
                             static_cast<CProfileView*>(&m_ResultView), static_cast<CProfileView*>(&m_OverlapView)})
    if (view->m_hWnd) view->DestroyWindow();
}

// Only the check boxes are exchanged here. The length goes through ShowValue and OnEditValidated,
// which convert between mm and the shown unit.
void CProfilePairDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_PAIR_LEVEL, m_bLevel);
  DDX_Check(pDX, IDC_PAIR_ALIGN, m_bAlign);
  DDX_Check(pDX, IDC_PAIR_HIGH_SPEED, m_bHighSpeed);
  DDX_Check(pDX, IDC_PAIR_TEMPLATE_DETECTION, m_bTemplateDetection);
  DDX_Check(pDX, IDC_PAIR_TEMPLATE_X_OFFSET, m_bTemplateXOffset);
}

BOOL CProfilePairDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  const struct {
    CProfileView* view;
    UINT nFrame, nView;
  } views[] = {{&m_ViewA, IDC_PAIR_FRAME_A, IDC_PAIR_VIEW_A},
               {&m_ViewB, IDC_PAIR_FRAME_B, IDC_PAIR_VIEW_B},
               {&m_ResultView, IDC_PAIR_RESULT_FRAME, IDC_PAIR_RESULT_VIEW},
               {&m_OverlapView, IDC_PAIR_OVERLAP_FRAME, IDC_PAIR_OVERLAP_VIEW}};
  for (const auto& v : views) {
    RECT rc;
    // Each view takes the rectangle of a frame control, which is then hidden. A failure ends the
    // dialog before the lists are filled, so the profile pointers stay null.
    if (!ControlRectInDialog(this, v.nFrame, rc) ||
        !v.view->Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, v.nView)) {
      EndDialog(IDABORT);
      return TRUE;
    }
    HideDialogItems(this, &v.nFrame, 1);
  }
  m_ViewA.m_nCurveColor = 10;
  m_ViewB.m_nCurveColor = 32;
  // The zones are marked by masks: no selection shape.
  for (CProfileViewWithSnakeAndMask* view : {&m_ViewA, &m_ViewB, &m_ResultView}) {
    view->m_nMaskColor = 27;
    view->SetSnake(0, nullptr);
    view->SetSnake(1, nullptr);
  }
  m_OverlapView.m_nCurveColor = 10;
  m_OverlapView.m_nSecondColour = 32;
  // The lists must be attached before FillProfileLists and SelectDefaultProfiles, which work
  // through these members.
  m_ListA.SubclassDlgItem(IDC_PAIR_LIST_A, this);
  m_ListB.SubclassDlgItem(IDC_PAIR_LIST_B, this);
  m_ValueEdit.SubclassDlgItem(IDC_PAIR_VALUE, this);
  m_Links[0].SubclassDlgItem(IDC_PAIR_RMS_LINK, this);
  m_Links[1].SubclassDlgItem(IDC_PAIR_LINK, this);
  FillProfileLists();
  SelectDefaultProfiles();
  // A length unit shows in mm or in; another family in its base unit.
  if (m_pWorkingA) {
    const CString strX = m_pWorkingA->GetLengthUnit(AXIS_X);
    m_strUnit = IsLengthUnit(strX) ? CString(IsMetricSystem() ? u"mm" : u"in") : GetUnitFamilyBaseUnit(strX);
    SetDlgItemText(IDC_PAIR_UNIT, m_strUnit);
  }
  // The length of the template method, when one is checked.
  if (m_bTemplateDetection || m_bTemplateXOffset) {
    COperatorWaitCursor wait;
    // No test on the working profiles comes before this call, so an override of ValueByMethod has
    // to cope with null ones.
    m_dValue = ValueByMethod(CheckedMethod());
  }
  ShowValue();
  if (m_bWriteValueAtInit) m_ValueEdit.SetDouble(TRUE, m_dValue / UnitFactor());
  if (!m_pWorkingB) {
    EnableDialogItem(this, IDOK, FALSE);
    EnableDialogItem(this, IDC_PAIR_AUTOMATIC, FALSE);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CProfilePairDlg::FillProfileLists() {
  FillBankChoices({&m_ListA, &m_ListB}, m_pBank, m_pOperator, m_nMacroMode != 0, &IsBankProfile);
  const CKXObject* pCurrent = m_pDocument ? m_pDocument->m_pCurrentStudiable : nullptr;
  // A current studiable that is not in the list falls back to row 0.
  m_nDefaultA = std::max(0, RowOfStudiable(m_ListA, pCurrent));
}

void CProfilePairDlg::SelectDefaultProfiles() {
  const int nCount = m_ListA.GetCount();
  int nA = m_nDefaultA < nCount ? m_nDefaultA : 0;
  // B defaults to the row after A, or to A's own row when A is last: with 3 rows, A at 0 gives B
  // at 1, and A at 2 gives B at 2.
  int nB = nA + 1 < nCount ? nA + 1 : nA;
  // In macro mode the stored inputs replace the defaults independently. One that is no longer
  // listed keeps its default row, and B's default is not recomputed from the stored A.
  if (m_nMacroMode != 0) {
    if (RowOfStudiable(m_ListA, m_pStoredA) >= 0) nA = RowOfStudiable(m_ListA, m_pStoredA);
    if (RowOfStudiable(m_ListB, m_pStoredB) >= 0) nB = RowOfStudiable(m_ListB, m_pStoredB);
  }
  m_ListA.SetCurSel(nCount > 0 ? nA : -1);
  m_ListB.SetCurSel(nCount > 0 ? nB : -1);
  m_pProfileA = SelectedMatrix(m_ListA);
  m_pProfileB = SelectedMatrix(m_ListB);
  MakeWorkingCopies();
}

void CProfilePairDlg::MakeWorkingCopies() {
  // The views may be showing the copies deleted just below, so they let go first.
  Show(m_ViewA, nullptr);
  Show(m_ViewB, nullptr);
  m_pCopyA.reset();
  m_pCopyB.reset();
  m_pWorkingA = m_pProfileA;
  m_pWorkingB = m_pProfileB;
  if (m_pProfileA && m_pProfileB) {
    BOOL bDone = FALSE;
    try {
      // If this throws, bDone stays FALSE and a copy already made is ignored: both working
      // pointers keep the bank's profiles. On success a side without a copy also keeps its
      // original.
      bDone = ResampleToCommonStep(m_pProfileA, m_pProfileB, m_pCopyA, m_pCopyB, ShowUserMessage, CurrentComputationContext());
    } catch (const CException&) {
    } catch (const std::bad_alloc&) {
    }
    if (bDone) {
      if (m_pCopyA) m_pWorkingA = m_pCopyA.get();
      if (m_pCopyB) m_pWorkingB = m_pCopyB.get();
    }
  }
  Show(m_ViewB, const_cast<CKXMatrix16*>(m_pWorkingB));
  Show(m_ViewA, const_cast<CKXMatrix16*>(m_pWorkingA));
}

int CProfilePairDlg::CheckedMethod() const {
  // Detection wins if both checks are set.
  return m_bTemplateDetection ? PAIR_METHOD_AUTOMATIC : m_bTemplateXOffset ? PAIR_METHOD_X_OFFSET : PAIR_METHOD_MANUAL;
}

double CProfilePairDlg::UnitFactor() const {
  const double f = m_strUnit.IsEmpty() ? 1.0 : UnitToMillimetreFactor(m_strUnit);
  // Millimetres per shown unit: with a factor of 25.4, a typed 2 becomes 50.8 mm. The fallback to
  // 1 covers an unknown, zero or non-finite factor, since callers divide by it.
  return f > 0.0 && std::isfinite(f) ? f : 1.0;
}

void CProfilePairDlg::ShowValue() {
  GetDlgItemText(IDC_PAIR_UNIT, m_strUnit);
  ClampValue(m_dValue);
  CString strShown;
  m_ValueEdit.GetWindowText(strShown);
  strShown.Trim();
  double dShown = 0.0;
  // Unreadable text becomes NaN, which fails the finite test below and forces a rewrite. An empty
  // edit counts as 0.
  if (!strShown.IsEmpty() && !ParseWholeDouble(strShown, dShown)) dShown = std::nan("");
  const double dWanted = m_dValue / UnitFactor();
  if (!(std::isfinite(dShown) && IsNearlyEqual(dShown, dWanted))) m_ValueEdit.SetDouble(TRUE, dWanted);
}

void CProfilePairDlg::Show(CProfileView& view, CKXObject* p) {
  // Lets OnDestroy call this even for views that OnInitDialog did not get to create.
  if (!view.m_hWnd) return;
  view.SetStudiable(p, TRUE, TRUE);
  view.Invalidate();
}

void CProfilePairDlg::MarkZone(CProfileViewWithSnakeAndMask& view, int n, int i0, int i1) {
  if (n <= 0) {
    view.SetMask(nullptr);
    return;
  }
  auto* mask = new CMask(n, 1);
  mask->Fill(MASK_MEASURED);
  // The zone is clipped to the profile: with n = 100, i0 = -5 and i1 = 20, points 0 to 19 are
  // marked. When i1 is not above i0, none are.
  for (int i = std::max(0, i0); i < std::min(n, i1); ++i) mask->Cell(i, 0) = MASK_NOT_MEASURED;
  view.SetMask(mask);
  view.DiscardMaskImage();
  view.Invalidate();
}

void CProfilePairDlg::DropResults() {
  Show(m_ResultView, nullptr);
  m_ResultView.SetMask(nullptr);
  // The overlap view refers to two profiles, so both are cleared before the resets below.
  m_OverlapView.SetSecondProfile(nullptr);
  Show(m_OverlapView, nullptr);
  m_pResult.reset();
  m_pPartA.reset();
  m_pPartB.reset();
}

std::unique_ptr<CKXMatrix16> CProfilePairDlg::Part(const CKXMatrix16* p, double f0, double f1) const {
  // NaN has to be refused here: it would pass through the clamps and also slip past the f1 <= f0
  // test.
  if (!p || !std::isfinite(f0) || !std::isfinite(f1)) return nullptr;
  f0 = std::clamp(f0, 0.0, 1.0);
  f1 = std::clamp(f1, 0.0, 1.0);
  if (f1 <= f0) return nullptr;
  const double window[4] = {f0, 0.0, f1, 0.0};
  std::unique_ptr<CKXMatrix16> part;
  try {
    part = ZoomMatrix16(window, p, TRUE, CurrentComputationContext());
    if (part && part->GetMask()) part->CompactZRange(CurrentComputationContext());
    // Levelling comes after the cut, so it acts on this part alone and leaves the working profile
    // unchanged.
    if (part && m_bLevel) LevelMatrix16InPlace(part.get(), nullptr);
  } catch (const CException&) {
    // A part left half processed is dropped, so callers see null, as for an empty window.
    part.reset();
  } catch (const std::bad_alloc&) {
    part.reset();
  }
  return part;
}

void CProfilePairDlg::ShowRms(const CKXMatrix16* pDifference) {
  // The starting value of dRq marks "not computed". It survives when there is no difference, and
  // the RMS line is then written without a value.
  double dRq = -8888.0, dRsk = 0.0, dRku = 0.0;
  if (pDifference) ComputeRqRskRku(pDifference, pDifference->GetNx(), 1, dRq, dRsk, dRku);
  m_strRms = dRq != -8888.0 ? RmsLine(&dRq, pDifference->GetLengthUnit(AXIS_Z)) : RmsLine(nullptr, CString());
  SetDlgItemText(IDC_PAIR_RMS, m_strRms);
}

void CProfilePairDlg::OnSelectProfile() {
  UpdateData(TRUE);
  m_pProfileA = SelectedMatrix(m_ListA);
  m_pProfileB = SelectedMatrix(m_ListB);
  // The results go before the profiles they were computed from are replaced.
  DropResults();
  MakeWorkingCopies();
  if (m_pWorkingA && m_pWorkingB) {
    // With no template checked the method is manual, and the override decides what length the new
    // pair starts with.
    m_dValue = ValueByMethod(CheckedMethod());
    ShowValue();
  }
  Compute();
}

void CProfilePairDlg::OnSelectProfileA() { OnSelectProfile(); }

void CProfilePairDlg::OnSelectProfileB() { OnSelectProfile(); }

LRESULT CProfilePairDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_PAIR_VALUE) return 0;
  double d = 0.0;
  if (!m_ValueEdit.GetDoubleInRange(&d, -1e300, 1e300)) return 0;
  // Read the controls before clearing the template flags. In the reverse order the boxes' states
  // would overwrite the FALSE values.
  UpdateData(TRUE);
  m_dValue = d * UnitFactor();
  ShowValue();
  m_bTemplateDetection = m_bTemplateXOffset = FALSE;
  AfterManualValue();
  Compute();
  return 0;
}

void CProfilePairDlg::OnSpin(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 1;  // the control keeps its position: the length is the dialog's
  const auto* pUpDown = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
  if (!m_pWorkingA) return;
  UpdateData(TRUE);
  const int n = m_pWorkingA->GetNx();
  const double k = n > 5000 ? n * 0.0002 : 1.0;
  // One click moves by one X step, ten at high speed, and more on profiles above 5000 points. With
  // 20000 points, k is 4, so a 0.001 mm step at high speed gives 0.04 mm per unit of iDelta,
  // subtracted.
  m_dValue -= pUpDown->iDelta * m_pWorkingA->GetStepMm(AXIS_X) * (m_bHighSpeed ? 10.0 : 1.0) * k;
  ShowValue();
  m_bTemplateDetection = m_bTemplateXOffset = FALSE;
  AfterManualValue();
  Compute();
}

void CProfilePairDlg::OnUseXOffset() {
  m_dValue = ValueByMethod(PAIR_METHOD_X_OFFSET);
  ShowValue();
  m_bTemplateDetection = FALSE;
  UpdateData(FALSE);
  Compute();
}

void CProfilePairDlg::OnAutomaticDetection() {
  UpdateData(TRUE);
  {
    COperatorWaitCursor wait;
    m_dValue = ValueByMethod(PAIR_METHOD_AUTOMATIC);
  }
  ShowValue();
  // Written unconditionally, because ShowValue leaves the edit alone when its text is already
  // close to the length.
  m_ValueEdit.SetDouble(TRUE, m_dValue / UnitFactor());
  // The template checks exclude each other: this clears the X offset one, and OnUseXOffset clears
  // detection.
  m_bTemplateXOffset = FALSE;
  UpdateData(FALSE);
  Compute();
}

void CProfilePairDlg::OnLevelCheck() {
  UpdateData(TRUE);
  Compute();
}

void CProfilePairDlg::OnTemplateXOffsetCheck() {
  // OnUseXOffset only writes members to the controls, so without this read it would undo the
  // click.
  UpdateData(TRUE);
  OnUseXOffset();
}

void CProfilePairDlg::OnTemplateDetectionCheck() {
  UpdateData(TRUE);
  OnAutomaticDetection();
}

void CProfilePairDlg::OnDestroy() {
  // The selections are read while the list windows still exist, which keeps the chosen profiles
  // available after the dialog closes. The views are emptied next, before the base handler runs.
  m_pProfileA = SelectedMatrix(m_ListA);
  m_pProfileB = SelectedMatrix(m_ListB);
  DropResults();
  Show(m_ViewA, nullptr);
  Show(m_ViewB, nullptr);
  CKXDialog::OnDestroy();
}
