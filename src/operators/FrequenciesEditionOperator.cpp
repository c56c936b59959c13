/*
 * Filters a profile or surface by masking frequencies of its Fourier transform, and delivers the
 * filtered studiable, the residue, or both. InitOperator must come first: it resamples the input
 * to power-of-two sizes and builds two spectra, a plain one for the computation and a windowed one
 * for display. DefineOperator lets the dialog edit the zones, which are replayed over the initial
 * mask to give the edition mask. RunOperator applies that mask through ComputeFilteredResult when
 * needed, builds the spectrum image used by the thumbnails, and fills the result list.
 */
#include "FrequenciesEditionOperator.h"

#include <algorithm>
#include <climits>
#include <new>

#include "Apodization.h"
#include "ComplexMatrix.h"
#include "Exceptions.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "Resample.h"
#include "Snake.h"
#include "Spectrum.h"
#include "ProfilePlots.h"
#include "resource.h"
#include "ComputationContext.h"

IMPLEMENT_SERIAL(CFrequenciesEditionOperator, COperator,
                 CFrequenciesEditionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kEditionSection = u"Dialogs\\EditionFiltering";

// Gives 1024 for 1000 and for 1024, and 1 for anything up to 1. The stop at 2^30 keeps the shift
// from overflowing an int.
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

CKXMatrix16* CloneMatrix(const CKXMatrix16& m) { return static_cast<CKXMatrix16*>(m.Clone()); }

// The Z range in samples as the number of levels of a resampling (a range beyond int stays int).
int ZLevels(const CKXMatrix16& m) {
  return static_cast<int>(std::min<long long>(static_cast<long long>(m.GetZMax()) - m.GetZMin(), INT_MAX));
}

// The mask cell of the zero frequency: the centre of a surface's spectrum, row 0 of a profile's.
bool ZeroFrequencyExcluded(const CMask& mask) {
  // In a 1024 x 512 mask this is cell (512, 256); in a profile mask of 1024 x 1 it is cell (512,
  // 0).
  const int nx = mask.GetNx(), ny = mask.GetNy();
  return mask.Cell(nx / 2, ny > 1 ? ny / 2 : 0) == MASK_NOT_MEASURED;
}

}  // namespace

CFrequenciesEditionDialogRecord::~CFrequenciesEditionDialogRecord() { DeleteAllObjects(m_Zones); }

CFrequenciesEditionOperator::CFrequenciesEditionOperator() = default;

CFrequenciesEditionOperator::CFrequenciesEditionOperator(UINT nInputId) : COperator(nInputId) {}

CFrequenciesEditionOperator::~CFrequenciesEditionOperator() { DeleteAllObjects(m_Zones); }

// ---- archive ---------------------------------------------------------------------------------------

void CFrequenciesEditionOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bWantFiltered) << static_cast<LONG>(m_bWantOpposite)
       << static_cast<LONG>(m_bLinearScale);
    // The initial mask and the zones are stored but not the edition mask, which PrepareSpectra
    // rebuilds from the two.
    ar.WriteObject(m_pInitialMask.get());
    ar.WriteObject(m_pEditionSnake.get());
    ar << static_cast<LONG>(m_nZoomIndex);
    WriteStepList(ar, m_Zones);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  ar >> n;
  m_bWantFiltered = n != 0;
  ar >> n;
  m_bWantOpposite = n != 0;
  // Fields are read only from the schema that introduced them: the scale from 10, the snake and
  // zoom from 11, the zones from 12. For an older record the members keep their present values.
  if (nSchema >= 10) {
    ar >> n;
    m_bLinearScale = n != 0;
  }
  m_pInitialMask.reset(static_cast<CMask*>(ar.ReadOwnedObject(RUNTIME_CLASS(CMask))));
  if (nSchema >= 11) {
    m_pEditionSnake.reset(static_cast<CSnake*>(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake))));
    ar >> n;
    m_nZoomIndex = n;
  }
  // The operator owns its zones, so the old ones are deleted before the list is filled again.
  DeleteAllObjects(m_Zones);
  if (nSchema >= 12) {
    ReadStepList(ar, m_Zones);
  } else if (m_pInitialMask && !m_pInitialMask->IsUniform(MASK_MEASURED)) {
    // The old edition lives in the stored mask: one step brings it back.
    m_Zones.Add(new CLevelOperation(nullptr, LEVELOP_REFERENCE));
  }
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
}

// ---- preparing and defining ------------------------------------------------------------------------

void CFrequenciesEditionOperator::RebuildEditionMask() {
  // Replays the zones over the initial mask at the size of the resampled matrix. If no mask comes
  // back, the edition mask becomes null, which ComputeFilteredResult takes as nothing to clear.
  if (!m_pResampled) return;
  m_pEditionMask.reset(BuildMaskFromLevelOperations(m_pResampled.get(), m_Zones, m_pInitialMask.get(),
                                                    ShowUserMessage));
}

BOOL CFrequenciesEditionOperator::InitOperator(BOOL) {
  // The program's callers do not expect a memory exception here: it becomes the message and a refusal.
  try {
    return PrepareSpectra();
  } catch (const std::bad_alloc&) {
    // Everything half built is released. DefineOperator and RunOperator both refuse to work
    // without m_pResampled, so the operator cannot go on with a partial set.
    m_pResampled.reset(), m_pMaskCarrier.reset(), m_pWindowed.reset();
    m_pSpectrum.reset(), m_pWindowedSpectrum.reset();
    MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, 0);
    return FALSE;
  }
}

BOOL CFrequenciesEditionOperator::PrepareSpectra() {
  COperatorWaitCursor wait;
  CKXObject* pInput = nullptr;
  CKXObject* pDisplayObject = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplayObject)) return FALSE;
  const auto* input = dynamic_cast<const CKXMatrix16*>(pInput);
  const auto* display = dynamic_cast<const CKXMatrix16*>(pDisplayObject);
  if (!input || !display) return FALSE;
  // Both sizes are rounded up to powers of two for the transform; a profile keeps a single row.
  const int nx2 = PowerOfTwoAtLeast(display->GetNx());
  const int ny2 = display->GetStudiableType() == STUDIABLE_PROFILE ? 1 : PowerOfTwoAtLeast(display->GetNy());
  // The data of an earlier preparation go first, so a failure further down does not leave old
  // spectra beside new ones.
  m_pResampled.reset(), m_pMaskCarrier.reset(), m_pWindowed.reset();
  m_pSpectrum.reset(), m_pWindowedSpectrum.reset();

  operator_support::CRunProgress progress;
  const CProxyBarGraph silent;
  progress.Stage(10);
  if (!ResampleMatrix16(display, m_pResampled, nx2, ny2, ZLevels(*display),
                        FALSE, TRUE, TRUE, ShowUserMessage, CurrentComputationContext(), silent))
    return FALSE;
  progress.Stage(20);
  // This spectrum comes from the heights without a window, because the results are computed back
  // from it.
  if (!MatrixToPaddedComplex(-1, -1, m_pResampled.get(), m_pSpectrum) || !m_pSpectrum) throw std::bad_alloc();
  progress.Stage(50);
  m_pSpectrum->Transform(1);
  progress.Stage(60);
  // The Hann window fades the heights towards the edges, which reduces the leakage that the jump
  // between opposite edges would spread over the displayed spectrum.
  if (!ApplyApodizationWindow(m_pResampled.get(), m_pWindowed, silent, APODIZATION_HANN, CurrentComputationContext()) || !m_pWindowed)
    return FALSE;
  m_pWindowed->RecomputeZRange();
  progress.Stage(70);
  if (!MatrixToPaddedComplex(-1, -1, m_pWindowed.get(), m_pWindowedSpectrum) || !m_pWindowedSpectrum)
    throw std::bad_alloc();
  progress.Stage(90);
  // Only the spectrum image comes of the windowed surface: the float-arithmetic transform.
  m_pWindowedSpectrum->TransformRealFast(1);
  progress.Stage(100);
  // The mask carrier supplies the non-measured points of the results at the resampled size. It is
  // made from the input itself, whereas the spectra come from the display copy.
  if (input->GetMask()) {
    if (!ResampleMatrix16(input, m_pMaskCarrier, nx2, ny2, ZLevels(*input),
                          FALSE, TRUE, TRUE, ShowUserMessage, CurrentComputationContext(), silent))
      return FALSE;
  } else {
    m_pMaskCarrier.reset(CloneMatrix(*m_pResampled));
  }

  // The initial mask has to match the spectrum cell for cell, so it is created or resampled to the
  // same sizes before the zones are replayed on it.
  if (!m_pInitialMask) {
    m_pInitialMask = std::make_unique<CMask>(nx2, ny2);
    m_pInitialMask->Fill(MASK_MEASURED);
  } else if (m_pInitialMask->GetNx() != nx2 || m_pInitialMask->GetNy() != ny2) {
    m_pInitialMask.reset(m_pInitialMask->Resample(nx2, ny2, ShowUserMessage));
    if (!m_pInitialMask) return FALSE;
  }
  RebuildEditionMask();

  // A reapplied document keeps its own choices; otherwise the wanted results come from the
  // profile, and the scale and zoom start from fixed values.
  if (!operator_support::IsReapplying(m_pDocument)) {
    m_bWantFiltered = ShellGetProfileInt(kEditionSection, u"WantFiltered", 1) != 0;
    m_bWantOpposite = ShellGetProfileInt(kEditionSection, u"WantOpposite", 0) != 0;
    m_bLinearScale = TRUE;
    m_nZoomIndex = 0;
  }
  return TRUE;
}

BOOL CFrequenciesEditionOperator::DefineOperator(CView* pView) {
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay) || !dynamic_cast<CKXMatrix16*>(pInput) || !m_pResampled)
    return FALSE;
  const int nType = pInput->GetStudiableType();
  if (nType != STUDIABLE_PROFILE && nType != STUDIABLE_SURFACE) return FALSE;
  CFrequenciesEditionDialogRecord record(nType == STUDIABLE_PROFILE ? u"C2DFrequenciesEditionDlg"
                                                                    : u"CFrequenciesEditionDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  if (nType == STUDIABLE_SURFACE) record.m_pDisplayInput = pDisplay;
  // These matrices are lent to the dialog and stay owned by the operator. The edition mask, the
  // snake and the zones are handed over as copies, so a cancelled dialog does not alter the
  // originals.
  record.m_pResampled = m_pResampled.get();
  record.m_pWindowed = m_pWindowed.get();
  record.m_pMaskCarrier = m_pMaskCarrier.get();
  record.m_pWindowedSpectrum = m_pWindowedSpectrum.get();
  record.m_bLinearScale = m_bLinearScale;
  record.m_nZoomIndex = m_nZoomIndex;
  record.m_bWantFiltered = m_bWantFiltered, record.m_bWantOpposite = m_bWantOpposite;
  if (m_pEditionMask) record.m_pEditionMask = std::make_unique<CMask>(*m_pEditionMask);
  if (m_pEditionSnake) record.m_pSnake.reset(m_pEditionSnake->Clone());
  AppendStepCopies(m_Zones, record.m_Zones);
  if (!OperatorHost().RunDialog(record)) return FALSE;

  m_bWantFiltered = record.m_bWantFiltered, m_bWantOpposite = record.m_bWantOpposite;
  m_nZoomIndex = record.m_nZoomIndex;
  m_bLinearScale = record.m_bLinearScale ? TRUE : FALSE;
  m_pEditionSnake = std::move(record.m_pSnake);
  DeleteAllObjects(m_Zones);
  for (INT_PTR i = 0; i < record.m_Zones.GetSize(); ++i) m_Zones.Add(record.m_Zones[i]);
  // The zones changed owner by pointer in the loop above. The record's list must be emptied, or
  // its destructor would delete steps the operator now holds.
  record.m_Zones.RemoveAll();
  // The dialog's mask is the replay of its steps.
  RebuildEditionMask();
  // If both matrices are already there, RunOperator uses them; otherwise the flag makes it compute
  // them.
  m_bReuseParameters = !(m_pFiltered && m_pResidue);
  ShellWriteProfileInt(kEditionSection, u"WantFiltered", m_bWantFiltered);
  ShellWriteProfileInt(kEditionSection, u"WantOpposite", m_bWantOpposite);
  return TRUE;
}

// ---- computing -------------------------------------------------------------------------------------

BOOL CFrequenciesEditionOperator::ComputeFilteredResult(const CMask* pMask, CKXMatrix16** ppFiltered,
                                                        CKXMatrix16** ppResidue) {
  if (!m_pSpectrum || !m_pResampled) return FALSE;
  COperatorProgressLevel level;
  const CProxyBarGraph& progress = level.Get();
  progress.SetTextFromResource(IDS_PROGRESS_FFT_EDITION);
  progress.SetStage(20, 100);
  // The clearing and the inverse transform work on a copy, since the plain spectrum is needed
  // again for the next mask.
  CKXComplexMatrix spectrum(*m_pSpectrum);
  if (pMask && !spectrum.ClearMaskedFrequencies(pMask)) AfxThrowUserException();
  progress.SetStage(60, 100);
  if (!spectrum.Transform(0)) AfxThrowUserException();
  const int nx = m_pResampled->GetNx(), ny = m_pResampled->GetNy();
  auto filtered = std::make_unique<CKXMatrix16>(nx, ny);
  progress.SetStage(80, 100);
  if (!CopyComplexRealPartToMatrix16(filtered.get(), &spectrum, FALSE)) AfxThrowUserException();
  // The new matrix holds bare samples, so it takes its header from the resampled matrix, and its Z
  // range is then recomputed from the filtered heights.
  filtered->CopyHeader(m_pResampled.get(), TRUE);
  filtered->RecomputeZRange();
  progress.SetStage(100, 100);
  // The residue is the resampled matrix minus the filtered one, sample by sample: 120 and 100
  // leave 20. Its mask is removed here, and RunOperator later gives both results the mask of the
  // carrier.
  std::unique_ptr<CKXMatrix16> residue(CloneMatrix(*m_pResampled));
  residue->DeleteMask();
  const LONG* f = filtered->GetSamples();
  LONG* r = residue->GetSamples();
  // The difference is taken in long long, so that two LONG values of opposite sign do not overflow
  // during the subtraction.
  for (size_t i = 0; i < residue->GetSampleCount(); ++i)
    r[i] = static_cast<LONG>(static_cast<long long>(r[i]) - f[i]);
  residue->RecomputeZRange();
  m_pFiltered = std::move(filtered);
  m_pResidue = std::move(residue);
  // The caller receives borrowed pointers: the members keep ownership, and a new computation or a
  // run invalidates them.
  if (ppFiltered) *ppFiltered = m_pFiltered.get();
  if (ppResidue) *ppResidue = m_pResidue.get();
  return TRUE;
}

// Stands in for a failed computation, so that the run can still deliver matrices of the right
// size: all samples are zero and the heights are marked unusable. The resampled matrix takes the
// place of the spectrum image.
void CFrequenciesEditionOperator::ReplaceResultsByPlaceholders() {
  auto zero = [&] {
    std::unique_ptr<CKXMatrix16> p(CloneMatrix(*m_pResampled));
    std::fill(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), 0);
    p->SetZRange(0, 0);
    p->SetNoUsableHeights(TRUE);
    return p;
  };
  m_pFiltered = zero();
  m_pResidue = zero();
  m_pSpectrumImage.reset(CloneMatrix(*m_pResampled));
}

BOOL CFrequenciesEditionOperator::RunOperator() {
  COperatorWaitCursor wait;
  m_lstResults.RemoveAll();
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  if (!GetInputAndDisplayCopy(pInput, pDisplay) || !dynamic_cast<CKXMatrix16*>(pDisplay) || !m_pResampled)
    return FALSE;
  operator_support::CRunProgress progress;
  bool bFailed = false;
  // With the flag clear, the filtered matrix and the residue are already in the members. A failure
  // here does not end the run; it leads to the placeholders.
  if (m_bReuseParameters) {
    try {
      bFailed = !ComputeFilteredResult(m_pEditionMask.get(), nullptr, nullptr);
    } catch (const std::bad_alloc&) {
      MessageBoxById(IDS_ERR_NOT_ENOUGH_MEMORY, MB_OK | MB_ICONSTOP, 0);
      bFailed = true;
    } catch (const CException&) {
      bFailed = true;
    }
    if (bFailed) ReplaceResultsByPlaceholders();
  }
  return operator_support::RunGuarded([&]() -> BOOL {
    try {
      // After a failure the image set by the placeholders is kept.
      if (!bFailed) {
        std::unique_ptr<CKXMatrix16> image;
        if (!m_pWindowedSpectrum ||
            !BuildAmplitudeSpectrumMatrix16(m_pWindowedSpectrum.get(), image, m_pWindowed.get(), TRUE, CurrentComputationContext()) || !image)
          AfxThrowUserException();
        m_pSpectrumImage = std::move(image);
      }
      // The computation makes both matrices whatever is wanted, so the unwanted one is dropped
      // here.
      if (!m_bWantFiltered) m_pFiltered.reset();
      if (!m_bWantOpposite) m_pResidue.reset();
      const CMask* pCarried = m_pMaskCarrier ? m_pMaskCarrier->GetMask() : nullptr;
      // The zero frequency carries the mean height. Once it is masked out, an absolute Z position
      // has no meaning, so the offset and the absolute flag are cleared on both results.
      const bool bNoOffset = m_pEditionMask && ZeroFrequencyExcluded(*m_pEditionMask);
      for (CKXMatrix16* p : {m_pFiltered.get(), m_pResidue.get()}) {
        if (!p) continue;
        // Each result gets a mask of its own, not one shared with the carrier.
        if (pCarried) p->SetMask(new CMask(*pCarried));
        if (bNoOffset) {
          p->SetAxisOffset(AXIS_Z, 0.0);
          p->m_bZAbsolute = FALSE;
        }
      }
      if ((m_bWantFiltered && !m_pFiltered) || (m_bWantOpposite && !m_pResidue)) AfxThrowUserException();
      // The filtered matrix is added before the residue, and IsFilteredResult relies on that
      // order.
      for (auto* slot : {&m_pFiltered, &m_pResidue}) {
        if (!*slot) continue;
        (*slot)->CompactZRange(CurrentComputationContext());
        m_lstResults.Add(slot->release());
      }
      return TRUE;
    } catch (...) {
      // Dropping both matrices before rethrowing keeps a partly prepared pair from being taken for
      // finished results; RunGuarded then deals with the exception.
      m_pFiltered.reset();
      m_pResidue.reset();
      throw;
    }
  });
}

// ---- results ---------------------------------------------------------------------------------------

bool CFrequenciesEditionOperator::IsFilteredResult(const CKXObject* pResult) const {
  // With two results the position decides, the filtered one being at index 0; a single result is
  // identified by the flag that is still set.
  if (m_lstResults.GetSize() >= 2) return FindResult(pResult) == 0;
  return m_bWantFiltered != FALSE;
}

void CFrequenciesEditionOperator::RemoveResult(CKXObject* pResult) {
  // The flag is cleared before the base call, because the lookup needs the object to be in the
  // list still.
  if (FindResult(pResult) >= 0) {
    if (IsFilteredResult(pResult))
      m_bWantFiltered = FALSE;
    else
      m_bWantOpposite = FALSE;
  }
  COperator::RemoveResult(pResult);
}

CString CFrequenciesEditionOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (nKind == 1) return LoadStringById(IDS_FREQUENCIES_FILTER);
  if (nKind == 2) return LoadStringById(IsFilteredResult(pResult) ? IDS_FILTERED : IDS_RESIDUE);
  return CString();
}

CDIB* CFrequenciesEditionOperator::MakeSurfaceThumbnail(CBankList*, const RECT&, const CKXPalette* pPalette,
                                                        int nNonMeasuredColor) {
  // The image exists once a run has built it; before that there is no thumbnail.
  if (!m_pSpectrumImage) return nullptr;
  return MakeTwoHalfSurfaceImage(m_pSpectrumImage.get(), m_pEditionMask.get(), nullptr, pPalette,
                                 nNonMeasuredColor);
}

CDIB* CFrequenciesEditionOperator::MakeProfileThumbnail(CBankList*, CDC* pDC, const RECT& rect, const CKXPalette*,
                                                        int nNonMeasuredColor) {
  if (!m_pSpectrumImage || m_pSpectrumImage->GetStudiableType() != STUDIABLE_PROFILE) return nullptr;
  // The colours of the operators' profile thumbnails: the curve 0 on the background 6.
  constexpr int kCurve = 0, kBackground = 6;
  try {
    return MakeSpectrumBarsBitmap(m_pSpectrumImage.get(), pDC, rect.right - rect.left, rect.bottom - rect.top,
                                  m_pEditionMask.get(), kCurve, kBackground, nNonMeasuredColor);
  } catch (const std::bad_alloc&) {
    // Running out of memory costs the thumbnail alone: the caller gets null, as it does when there
    // is no image.
    return nullptr;
  }
}
