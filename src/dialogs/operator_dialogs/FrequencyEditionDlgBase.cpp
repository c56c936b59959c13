/*
 * Holds the state and the computations of a frequency edition dialog, leaving its views to a
 * derived class. SetRecord copies the record into members and GetRecord copies them back, so the
 * record's steps, mask and shape stay unchanged until then. The edits are kept as a list of steps
 * in m_aSteps, and the mask is rebuilt from that list after each change. StepsChanged must be
 * called whenever the list changes: it updates the mask, the views, the previews and the buttons
 * in that order. The derived class supplies the mask and contour and displays the results through
 * virtual methods.
 */
#include "FrequencyEditionDlgBase.h"

#include <new>

#include "Exceptions.h"
#include "FrequenciesEditionOperator.h"
#include "FrequencyEditionSteps.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "Snake.h"
#include "Spectrum.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

BEGIN_MESSAGE_MAP(CFrequencyEditionDlgBase, CKXDialog)
ON_BN_CLICKED(IDC_LVL_INVERT, &CFrequencyEditionDlgBase::OnInvert)
ON_BN_CLICKED(IDC_LVL_INCLUDE_ALL, &CFrequencyEditionDlgBase::OnIncludeAll)
ON_BN_CLICKED(IDC_LVL_EXCLUDE_ALL, &CFrequencyEditionDlgBase::OnExcludeAll)
ON_BN_CLICKED(IDC_FE_WANT_FILTERED, &CFrequencyEditionDlgBase::OnWanted)
ON_BN_CLICKED(IDC_FE_WANT_RESIDUE, &CFrequencyEditionDlgBase::OnWanted)
END_MESSAGE_MAP()

CFrequencyEditionDlgBase::CFrequencyEditionDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator,
                                                   CWnd* pParent)
    : CKXDialog(nIDTemplate, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_pEdition = dynamic_cast<CFrequenciesEditionOperator*>(pOperator);
  m_bOperatorDialog = TRUE;
}

// The array holds plain pointers owned by the dialog, so they have to be deleted here.
CFrequencyEditionDlgBase::~CFrequencyEditionDlgBase() { DeleteAllObjects(m_aSteps); }

void CFrequencyEditionDlgBase::SetRecord(CFrequenciesEditionDialogRecord& record) {
  m_pEdition = dynamic_cast<CFrequenciesEditionOperator*>(record.m_pOperator);
  m_pOperator = record.m_pOperator;
  m_pWorkSurface = record.m_pResampled;
  m_pWindowedSurface = record.m_pWindowed;
  // Without a separate carrier, the mask is built on the resampled surface.
  m_pMaskCarrier = record.m_pMaskCarrier ? record.m_pMaskCarrier : record.m_pResampled;
  m_pSource = dynamic_cast<const CKXMatrix16*>(record.m_pInput);
  m_pSpectrum = record.m_pWindowedSpectrum;
  m_nScale = record.m_bLinearScale ? 0 : 1;
  m_bWantFiltered = record.m_bWantFiltered ? TRUE : FALSE;
  m_bWantOpposite = record.m_bWantOpposite ? TRUE : FALSE;
  // An index outside 0 to 6 becomes 0, which keeps the zoom factor 1 << m_nZoom between 1 and 64.
  m_nZoom = record.m_nZoomIndex >= 0 && record.m_nZoomIndex <= 6 ? record.m_nZoomIndex : 0;
  if (record.m_pEditionMask) m_pInitialMask = std::make_unique<CMask>(*record.m_pEditionMask);
  m_pLastShape.reset(record.m_pSnake ? record.m_pSnake->Clone() : nullptr);
  // The steps are copied one by one, so undoing or clearing in the dialog doesn't touch the
  // record's own list.
  DeleteAllObjects(m_aSteps);
  for (INT_PTR i = 0; i < record.m_Zones.GetSize(); ++i)
    if (record.m_Zones[i]) m_aSteps.Add(new CLevelOperation(*record.m_Zones[i]));
  // Comes last, as it reads the spectrum, the windowed surface and the scale set above.
  BuildSpectrumImage();
}

void CFrequencyEditionDlgBase::GetRecord(CFrequenciesEditionDialogRecord& record) {
  record.m_bWantFiltered = m_bWantFiltered;
  record.m_bWantOpposite = m_bWantOpposite;
  record.m_nZoomIndex = m_nZoom;
  record.m_bLinearScale = m_nScale == 0;
  const CSnake* contour = GetContour();
  record.m_pSnake.reset(contour ? contour->Clone() : nullptr);
  // Without a mask, the record keeps the one it had.
  if (const CMask* mask = GetMask()) record.m_pEditionMask = std::make_unique<CMask>(*mask);
  DeleteAllObjects(record.m_Zones);
  for (INT_PTR i = 0; i < m_aSteps.GetSize(); ++i) record.m_Zones.Add(new CLevelOperation(*m_aSteps[i]));
}

BOOL CFrequencyEditionDlgBase::BuildSpectrumImage() {
  std::unique_ptr<CKXMatrix16> image;
  // On failure the previous image stays in place and on display.
  if (!m_pSpectrum || !m_pWindowedSurface ||
      !BuildAmplitudeSpectrumMatrix16(m_pSpectrum, image, m_pWindowedSurface, m_nScale == 1, CurrentComputationContext()) || !image)
    return FALSE;
  // The view lets go of the previous image before it is deleted.
  ShowSpectrumImage(image.get());
  m_pSpectrumImage = std::move(image);
  return TRUE;
}

BOOL CFrequencyEditionDlgBase::RebuildMask() {
  // The whole list is replayed on the operator's initial mask, so removing a step needs no reverse
  // operation.
  CMask* mask = BuildMaskFromLevelOperations(m_pMaskCarrier, m_aSteps,
                                             m_pEdition ? m_pEdition->GetInitialMask() : nullptr, ShowUserMessage);
  // On failure the view keeps its previous mask.
  if (!mask) return FALSE;
  SetViewMask(mask);
  return TRUE;
}

void CFrequencyEditionDlgBase::UpdatePreviews() {
  if (!m_pEdition) return;
  CKXMatrix16* filtered = nullptr;
  CKXMatrix16* residue = nullptr;
  try {
    // Each failure leaves the earlier previews on display; only a lack of memory is reported here.
    if (!m_pEdition->ComputeFilteredResult(GetMask(), &filtered, &residue)) return;
  } catch (const CException&) {
    return;
  } catch (const std::bad_alloc&) {
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK, 0);
    return;
  }
  m_pFiltered = filtered;
  m_pResidue = residue;
  ShowPreviews(filtered, residue);
}

void CFrequencyEditionDlgBase::UpdateOkButton() {
  // OK needs at least one of the two results ticked and a mask that IsMixedMask accepts.
  EnableDialogItem(this, IDOK, (m_bWantFiltered || m_bWantOpposite) && IsMixedMask(GetMask()));
}

void CFrequencyEditionDlgBase::StepsChanged(BOOL bUndo) {
  // The mask is rebuilt first, because the previews and the OK button both read it through
  // GetMask.
  RebuildMask();
  RefreshSpectrumView();
  UpdatePreviews();
  UpdateOkButton();
  EnableDialogItem(this, IDC_LVL_UNDO, bUndo);
}

void CFrequencyEditionDlgBase::OnInvert() {
  BeginWaitCursor();
  // Inversion is stored as a step without a shape, so it is replayed in its place among the others
  // and can be undone.
  m_aSteps.Add(new CLevelOperation(nullptr, LEVELOP_INVERT));
  AfterWholeMaskStep();
  StepsChanged(TRUE);
  EndWaitCursor();
}

void CFrequencyEditionDlgBase::OnIncludeAll() {
  BeginWaitCursor();
  // An empty list is the all-included mask.
  DeleteAllObjects(m_aSteps);
  // The deleted steps can't be brought back, so Undo is disabled.
  StepsChanged(FALSE);
  EndWaitCursor();
}

void CFrequencyEditionDlgBase::OnExcludeAll() {
  BeginWaitCursor();
  // The earlier steps are dropped for good: undoing this leads to an empty list, not to what was
  // there before.
  DeleteAllObjects(m_aSteps);
  m_aSteps.Add(new CLevelOperation(nullptr, LEVELOP_EXCLUDE_ALL));
  StepsChanged(TRUE);
  EndWaitCursor();
}

void CFrequencyEditionDlgBase::OnWanted() {
  m_bWantFiltered = IsDlgButtonChecked(IDC_FE_WANT_FILTERED) ? TRUE : FALSE;
  m_bWantOpposite = IsDlgButtonChecked(IDC_FE_WANT_RESIDUE) ? TRUE : FALSE;
  // The ticks choose which results are wanted and affect the OK button; the previews don't depend
  // on them here.
  UpdateOkButton();
}
