/*
 * Takes the amplitude spectrum of a profile or surface and manages its settings, which live in the
 * archive and in the registry. InitOperator accepts an input, DefineOperator runs the dialog, and
 * RunOperator puts the image in the result list. The dialog may already have computed the image;
 * m_bReuseParameters says which case applies: FALSE means m_pSpectrumResult is ready to hand over,
 * TRUE means RunOperator must call ComputeSpectrum with the current settings.
 */
#include "SpectrumOperator.h"

#include <cmath>

#include "Apodization.h"
#include "ComplexMatrix.h"
#include "Exceptions.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "MetrologyPrefs.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "Placeholders.h"
#include "ProfileAccess.h"
#include "Resample.h"
#include "Spectrum.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

IMPLEMENT_SERIAL(CSpectrumOperator, COperator, CSpectrumOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

constexpr const WCHAR* kFourierSection = u"Dialogs\\FourierTransform";

// Doubles from 1 until n is reached: 300 gives 512, 256 stays 256, and 0 or 1 gives 1. The stop at
// 2^30 keeps the shift from overflowing an int, so a larger n also gets 2^30.
int PowerOfTwoNotBelow(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

}  // namespace

CSpectrumOperator::CSpectrumOperator() = default;

CSpectrumOperator::CSpectrumOperator(UINT nInputId) : COperator(nInputId) {
  m_bModeLog = ShellGetProfileInt(kFourierSection, u"m_bModeLog", 1) != 0;
  m_nWindowFunctionType = static_cast<int>(ShellGetProfileInt(kFourierSection, u"m_nWindowFunctionType", 1));
}

CSpectrumOperator::~CSpectrumOperator() = default;

void CSpectrumOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bModeLog) << static_cast<LONG>(m_nWindowFunctionType);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // Schema 1 stored neither setting: the log flag keeps its constructed value, and type 0 makes
  // ComputeSpectrum skip the window.
  if (nSchema >= 2) {
    LONG bLog = 0, nWindow = 0;
    ar >> bLog >> nWindow;
    m_bModeLog = bLog != 0;
    m_nWindowFunctionType = nWindow;
  } else {
    m_nWindowFunctionType = 0;
  }
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // The image itself is not archived, so the next RunOperator has to compute it.
  m_bReuseParameters = TRUE;
}

BOOL CSpectrumOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  return dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0)) != nullptr;
}

BOOL CSpectrumOperator::DefineOperator(CView* pView) {
  const CKXObject* pInput = GetInputStudiable(0);
  if (!dynamic_cast<const CKXMatrix16*>(pInput)) return FALSE;
  CSpectrumDialogRecord record;
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_nWindowFunctionType = m_nWindowFunctionType;
  record.m_nModeLog = m_bModeLog ? 1 : 0;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_nWindowFunctionType = record.m_nWindowFunctionType;
  m_bModeLog = record.m_nModeLog == 1;
  CTypedPtrArray<CObArray, CKXObject*> previews;
  record.TakePreviewResults(previews);
  std::unique_ptr<CKXMatrix16> image;
  // The preview objects belong to this method once taken: the first is kept if it is a matrix, and
  // the others are deleted here.
  for (INT_PTR i = 0; i < previews.GetSize(); ++i) {
    auto* p = dynamic_cast<CKXMatrix16*>(previews[i]);
    if (i == 0 && p)
      image.reset(p);
    else
      delete previews[i];
  }
  // With a preview image the next run hands it over as it is; without one the run computes from
  // the new settings.
  m_bReuseParameters = image == nullptr;
  m_pSpectrumResult = std::move(image);
  ShellWriteProfileInt(kFourierSection, u"m_nWindowFunctionType", m_nWindowFunctionType);
  ShellWriteProfileInt(kFourierSection, u"m_bModeLog", m_bModeLog ? 1 : 0);
  return TRUE;
}

int CSpectrumOperator::ComputeSpectrum(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pImage,
                                       BOOL bModeLog, int nWindowFunctionType) {
  // Cleared first and set only at the very end, so a return of 0 leaves the caller with a null
  // image.
  pImage.reset();
  if (!pSource) return 0;
  COperatorProgressLevel level;
  const CProxyBarGraph& progress = level.Get();
  try {
    progress.SetTextFromResource(IDS_PROGRESS_SPECTRUM);
    progress.SetStage(20.0, 100.0);
    const int nx = pSource->GetNx(), ny = pSource->GetNy();
    const int nx2 = PowerOfTwoNotBelow(nx), ny2 = ny == 1 ? 1 : PowerOfTwoNotBelow(ny);
    CFilterPrefs prefs;
    prefs.Load();
    int left = 0, right = 0, top = 0, bottom = 0;
    std::unique_ptr<CKXMatrix16> work;
    // In mode 1 the copy keeps its size and the four margins stay 0, so the later crop removes
    // nothing.
    if (prefs.m_nFilterMode == 1) {
      work = std::make_unique<CKXMatrix16>(*pSource);
    } else {
      // The margins are the extra bins to cut from the spectrum afterwards. For nx = 300, nx2 is
      // 512 and left and right are 106 each. When the excess is odd, right takes what left does
      // not, so the two still add up to nx2 - nx.
      left = SaturatedRound((nx2 - nx) * 0.5);
      right = nx2 - nx - left;
      top = SaturatedRound((ny2 - ny) * 0.5);
      bottom = ny2 - ny - top;
      const double dLevels = static_cast<double>(pSource->GetZMax()) - pSource->GetZMin();
      // A height range below 1, or too large for a 32-bit integer, is passed on as 0 levels.
      const int nLevels = dLevels >= 1.0 && dLevels < 2147483647.0 ? SaturatedLong(dLevels) : 0;
      if (!ResampleMatrix16(pSource, work, nx2, ny2, nLevels, FALSE, FALSE, TRUE, ShowUserMessage, CurrentComputationContext())) return 0;
    }
    progress.SetStage(25.0, 100.0);
    if (nWindowFunctionType == 1) {
      std::unique_ptr<CKXMatrix16> windowed;
      if (!ApplyApodizationWindow(work.get(), windowed, progress, APODIZATION_HANN, CurrentComputationContext())) return 0;
      work = std::move(windowed);
      progress.SetStage(30.0, 100.0);
    }
    std::unique_ptr<CKXComplexMatrix> complex;
    if (!MatrixToPaddedComplex(-1, -1, work.get(), complex, progress)) return 0;
    progress.SetStage(80.0, 100.0);
    // Only an image comes of it, of real values: the float-arithmetic transform for real data.
    if (!complex->TransformRealFast(1, progress)) return 0;
    progress.SetStage(100.0, 100.0);
    std::unique_ptr<CKXMatrix16> image;
    if (!BuildAmplitudeSpectrumMatrix16(complex.get(), image, pSource, bModeLog, CurrentComputationContext()) || !image) return 0;
    // The complex matrix is no longer needed; freeing it before the crop lowers the peak memory
    // use.
    complex.reset();
    image = CropMatrix16(image.get(), left, right, top, bottom);
    if (!image) return 0;
    // A source without usable heights still yields an image of the right size, but with all its
    // points marked as not measured.
    if (pSource->HasNoUsableHeights()) {
      auto* mask = new CMask(image->GetNx(), image->GetNy());
      mask->Fill(MASK_NOT_MEASURED);
      image->SetMask(mask);
    }
    // The crop may have cut off the extreme values, so the range is taken again before it is
    // compacted.
    image->RecomputeZRange();
    image->CompactZRange(CurrentComputationContext());
    for (SHORT axis : {AXIS_X, AXIS_Y}) {
      image->SetStep(axis, 1.0);
      image->SetUnitRatio(axis, 1.0);
      image->SetStepUnit(axis, CString());
      image->SetLengthUnit(axis, CString());
    }
    // The offset puts zero at the centre bin: a width of 300 gives -150, so with a step of 1
    // column 150 reads 0. The division drops the remainder, so 301 gives -150 too.
    image->SetAxisOffset(AXIS_X, -(image->GetNx() / 2));
    image->SetAxisOffset(AXIS_Y, -(image->GetNy() / 2));
    image->m_bXAbsolute = image->m_bYAbsolute = image->m_bZAbsolute = TRUE;
    pImage = std::move(image);
    return 1;
  } catch (const CException&) {
    progress.Reset();
    return 0;
  } catch (const std::bad_alloc&) {
    progress.Reset();
    return 0;
  }
}

BOOL CSpectrumOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  CKXObject* pInput = nullptr;
  CKXObject* pDisplay = nullptr;
  const auto* source = GetInputAndDisplayCopy(pInput, pDisplay) ? dynamic_cast<const CKXMatrix16*>(pDisplay) : nullptr;
  if (!source) return FALSE;
  if (m_bReuseParameters && !ComputeSpectrum(source, m_pSpectrumResult, m_bModeLog, m_nWindowFunctionType))
    m_pSpectrumResult.reset();
  if (!m_pSpectrumResult) return FALSE;
  // The release leaves m_pSpectrumResult null, so the flag must go back to TRUE: otherwise a
  // second run would compute nothing and return FALSE.
  m_lstResults.InsertAt(0, m_pSpectrumResult.release());
  m_bReuseParameters = TRUE;
  return TRUE;
}

CString CSpectrumOperator::GetDescription(int nKind, const CKXObject*) const {
  return DescribeByKind(nKind, IDS_PROGRESS_SPECTRUM, IDS_FFT_SPECTRUM);
}
