/*
 * Lets the user pick two surfaces of the bank and shows both with their intercorrelation.
 * OnInitDialog creates the previews before it fills the lists, because SelectInitialSurfaces
 * already shows the surfaces and may compute a first result. A new choice in either list refreshes
 * that surface's view, then runs CheckCompatibility and ComputeResult, and the result decides
 * whether OK is enabled. SetRecord must come before the dialog opens and GetRecord after it
 * closes, since the choices are stored only in OnDestroy.
 */
#include "SurfaceIntercorrelationDlg.h"

#include <new>

#include "ComputationContext.h"
#include "BankChoiceLists.h"
#include "BankItem.h"
#include "CorrelationOperators.h"
#include "Correlation.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHost.h"
#include "PreviewFrames.h"
#include "Resample.h"
#include "ZoneDialogParts.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CSurfaceIntercorrelationDlg, CKXDialog)
ON_CBN_SELCHANGE(IDC_ICOR_LIST_A, &CSurfaceIntercorrelationDlg::OnSelchangeSurfaceA)
ON_CBN_SELCHANGE(IDC_ICOR_LIST_B, &CSurfaceIntercorrelationDlg::OnSelchangeSurfaceB)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSurfaceIntercorrelationDlg::CSurfaceIntercorrelationDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_SURFACE_INTERCORRELATION, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_pBank = pOperator ? pOperator->m_pBank : nullptr;
}

CSurfaceIntercorrelationDlg::~CSurfaceIntercorrelationDlg() {
  for (CSurfaceView* view : {&m_ViewA, &m_ViewB, &m_ResultView})
    if (view->m_hWnd) view->DestroyWindow();
}

// Only remembers the operator's inputs; SelectInitialSurfaces looks them up once the lists have
// rows.
void CSurfaceIntercorrelationDlg::SetRecord(CIntercorrelationDialogRecord& record) {
  m_pStoredA = record.m_pFirst;
  m_pStoredB = record.m_pSecond;
}

void CSurfaceIntercorrelationDlg::GetRecord(CIntercorrelationDialogRecord& record) const {
  record.m_pFirst = m_pSurfaceA;
  record.m_pSecond = m_pSurfaceB;
}

BOOL CSurfaceIntercorrelationDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  if (!CreatePreviewOverFrame(this, m_ViewA, IDC_ICOR_FRAME_A, IDC_ICOR_VIEW_A, nullptr, m_pOperator) ||
      !CreatePreviewOverFrame(this, m_ViewB, IDC_ICOR_FRAME_B, IDC_ICOR_VIEW_B, nullptr, m_pOperator) ||
      !CreatePreviewOverFrame(this, m_ResultView, IDC_ICOR_RESULT_FRAME, IDC_ICOR_RESULT_VIEW, nullptr, m_pOperator)) {
    // The code below draws into all three views, so the dialog closes here instead of going on
    // without one.
    EndDialog(IDABORT);
    return TRUE;
  }
  m_Link.SubclassDlgItem(IDC_ICOR_LINK, this);
  m_ListA.SubclassDlgItem(IDC_ICOR_LIST_A, this);
  m_ListB.SubclassDlgItem(IDC_ICOR_LIST_B, this);
  FillSurfaceLists();
  SelectInitialSurfaces();
  // With no surface listed at all there is nothing to correlate.
  if (!SelectedMatrix(m_ListB)) EnableDialogItem(this, IDOK, FALSE);
  return TRUE;
}

void CSurfaceIntercorrelationDlg::FillSurfaceLists() {
  FillBankChoices({&m_ListA, &m_ListB}, m_pBank, m_pOperator, m_nMacroMode != 0, &IsBankSurface);
}

// A starts on the operator's first input, or on row 0 when that input is not listed. In a macro B
// starts on the stored second input; otherwise its row is derived from A's row and the stored one
// is not consulted. Empty lists get selection -1, which means no row.
void CSurfaceIntercorrelationDlg::SelectInitialSurfaces() {
  const int nCount = m_ListA.GetCount();
  int nA = 0;
  if (nCount > 0 && RowOfStudiable(m_ListA, m_pStoredA) >= 0) nA = RowOfStudiable(m_ListA, m_pStoredA);
  m_ListA.SetCurSel(nCount > 0 ? nA : -1);
  ShowInPreview(m_ViewA, SelectedMatrix(m_ListA));
  int nB = nA;
  if (m_nMacroMode != 0) {
    // A single stored input leaves B on A's row.
    if (m_pStoredB && RowOfStudiable(m_ListB, m_pStoredB) >= 0) nB = RowOfStudiable(m_ListB, m_pStoredB);
  } else {
    nB = NeighbourRow(nA, nCount);
  }
  m_ListB.SetCurSel(nCount > 0 ? nB : -1);
  ShowInPreview(m_ViewB, SelectedMatrix(m_ListB));
  if (CheckCompatibility()) ComputeResult();
}

// The old resampled pair is dropped first, so it can never belong to an earlier choice. Steps are
// compared exactly: equal steps on both axes return TRUE with the resampled pair left empty.
BOOL CSurfaceIntercorrelationDlg::CheckCompatibility() {
  COperatorWaitCursor wait;
  const CKXMatrix16* pA = SelectedMatrix(m_ListA);
  const CKXMatrix16* pB = SelectedMatrix(m_ListB);
  m_pResampledA.reset();
  m_pResampledB.reset();
  if (!pA || !pB) {
    ShowInPreview(m_ResultView, nullptr);
    return FALSE;
  }
  if (pA->GetStepMm(AXIS_X) == pB->GetStepMm(AXIS_X) && pA->GetStepMm(AXIS_Y) == pB->GetStepMm(AXIS_Y)) return TRUE;
  BOOL bMatched = FALSE;
  try {
    // An exception leaves bMatched FALSE, so a resampling that throws ends in the same message and
    // empty result view as one that is refused.
    bMatched = ResampleSurfaceToMatch(pA, pB, m_pResampledA, m_pResampledB, TRUE, TRUE, ShowUserMessage, CurrentComputationContext());
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  if (bMatched) return TRUE;
  ShowMaskableMessageBoxById(IDS_ERR_SUBTRACT_RESOLUTION, MB_OK, TRUE);
  m_pResampledA.reset();
  m_pResampledB.reset();
  ShowInPreview(m_ResultView, nullptr);
  return FALSE;
}

void CSurfaceIntercorrelationDlg::ComputeResult() {
  COperatorWaitCursor wait;
  // An empty selection, or a display object that is not a CKXMatrix16, gives null; the computation
  // is then skipped and OK is disabled.
  auto display = [](CBankItem* item) -> const CKXMatrix16* {
    int nCode = 0;
    return item ? dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, nCode)) : nullptr;
  };
  const CKXMatrix16* pA = display(SelectedBankItem(m_ListA));
  const CKXMatrix16* pB = display(SelectedBankItem(m_ListB));
  // The view must let go of the old result before the reset below deletes it.
  ShowInPreview(m_ResultView, nullptr);
  m_pResult.reset();
  if (pA && pB) {
    try {
      m_pResult = ComputeIntercorrelation(pA, pB, CurrentComputationContext(), ShowUserMessage);
      if (m_pResult) m_pResult->CompactZRange(CurrentComputationContext());
    } catch (const CException&) {
      // A result whose CompactZRange failed is dropped too, so m_pResult is either complete or
      // null.
      m_pResult.reset();
    } catch (const std::bad_alloc&) {
      m_pResult.reset();
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, static_cast<UINT>(-1));
    }
  }
  ShowInPreview(m_ResultView, m_pResult.get());
  EnableDialogItem(this, IDOK, m_pResult != nullptr);
}

CSurfaceView* CSurfaceIntercorrelationDlg::HitTestPreview(POINT* pPoint, UINT) {
  for (CSurfaceView* view : {&m_ViewA, &m_ViewB, &m_ResultView})
    if (PointOnPreview(view, pPoint)) return view;
  return nullptr;
}

void CSurfaceIntercorrelationDlg::OnSelchangeSurfaceA() {
  ShowInPreview(m_ViewA, SelectedMatrix(m_ListA));
  CheckCompatibility();
  ComputeResult();
}

void CSurfaceIntercorrelationDlg::OnSelchangeSurfaceB() {
  ShowInPreview(m_ViewB, SelectedMatrix(m_ListB));
  CheckCompatibility();
  ComputeResult();
}

// The lists are read while their windows still exist, and the result view is detached while
// m_pResult is still alive.
void CSurfaceIntercorrelationDlg::OnDestroy() {
  m_pSurfaceA = SelectedMatrix(m_ListA);
  m_pSurfaceB = SelectedMatrix(m_ListB);
  ShowInPreview(m_ResultView, nullptr);
  CKXDialog::OnDestroy();
}
