/*
 * Cuts an index window out of a studiable: the two corners become sample indices, rows and mask
 * cells are copied, then the Z range or the binary regions are rebuilt and the X and Y offsets
 * moved to the window's first point. The order matters, since the mask is attached before the Z
 * range is worked out.
 */
#include "Zoom.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "BinaryMatrix.h"
#include "Placeholders.h"
#include "ProxyBarGraph.h"
#include "Units.h"
#include "resource.h"

namespace {

constexpr int kPlaceholderSide = 8;

}  // namespace

std::unique_ptr<CKXMatrix16> ZoomMatrix16(const double* pWindow, const CKXMatrix16* pSource, BOOL bCompact, const CComputationContext& context) {
  if (pSource == nullptr || pWindow == nullptr) return nullptr;
  for (int k = 0; k < 4; ++k)
    if (!std::isfinite(pWindow[k])) return nullptr;
  const int i0 = pSource->XIndexFromFraction(pWindow[0]), j0 = pSource->YIndexFromFraction(pWindow[1]);
  const int i1 = pSource->XIndexFromFraction(pWindow[2]), j1 = pSource->YIndexFromFraction(pWindow[3]);
  const bool bProfile = pSource->GetStudiableType() == STUDIABLE_PROFILE;
  // Two points are too few: i0 = 4 with i1 = 5 gives the placeholder, i1 = 6 gives a real window
  // of three. A profile has no Y extent to test.
  if (i1 < i0 + 2 || (!bProfile && j1 < j0 + 2)) {
    std::unique_ptr<CKXMatrix16> p(NewNonMeasuredMatrix(kPlaceholderSide, bProfile ? 1 : kPlaceholderSide));
    p->CopyHeader(pSource, FALSE);
    p->SetZRange(0, 0);
    return p;
  }
  const auto* pBinary = dynamic_cast<const CBinaryMatrix*>(pSource);
  const int nx = i1 - i0 + 1, ny = j1 - j0 + 1;
  std::unique_ptr<CKXMatrix16> pResult;
  if (pBinary)
    pResult = std::make_unique<CBinaryMatrix>(nx, ny);
  else
    pResult = std::make_unique<CKXMatrix16>(nx, ny);
  pResult->CopyHeader(pSource, FALSE);

  std::optional<CNewProxyBagraphLevel> level;
  if (j1 > j0) {
    level.emplace();
    level->SetTextFromResource(IDS_PROGRESS_ZOOMING);
    level->SetStage(100, 100);
  }
  const CMask* pSourceMask = pSource->GetMask();
  std::unique_ptr<CMask> pMask;
  if (pSourceMask) {
    pMask = std::make_unique<CMask>(nx, ny);
    pMask->Fill(MASK_MEASURED);
  }
  // Both corners are inclusive, hence nx = i1 - i0 + 1 samples per row. Only MASK_NOT_MEASURED is
  // carried over; other mask cells come out as measured.
  for (int j = j0; j <= j1; ++j) {
    std::copy_n(pSource->GetSamples() + static_cast<size_t>(j) * pSource->m_nx + i0, nx, &pResult->At(0, j - j0));
    if (pMask)
      for (int i = i0; i <= i1; ++i)
        if (pSourceMask->Cell(i, j) == MASK_NOT_MEASURED) pMask->Cell(i - i0, j - j0) = MASK_NOT_MEASURED;
    if (level && !level->SetProgress(j - j0, ny)) {
      level->Reset();
      return nullptr;
    }
  }
  if (pMask) pResult->SetMask(pMask.release());
  level.reset();
  // A binary result takes this branch whatever bCompact says.
  if (auto* pOutBinary = dynamic_cast<CBinaryMatrix*>(pResult.get())) {
    pOutBinary->Binarize();
    pOutBinary->LabelRegions();
  } else if (bCompact) {
    pResult->CompactZRange(context);
  } else {
    pResult->RecomputeZRange();
  }
  // The window keeps its place: offsets from the source's origin, in the result's length units.
  const double fx = UnitToMillimetreFactor(pResult->GetLengthUnit(AXIS_X));
  const double fy = UnitToMillimetreFactor(pResult->GetLengthUnit(AXIS_Y));
  // With a 0.001 mm step, i0 = 40 and no source offset, the window starts at 0.04 mm, stored as 40
  // when the unit is the micrometre. Without a positive factor the offset from CopyHeader stays.
  if (fx > 0) pResult->SetAxisOffset(AXIS_X, (pSource->GetStepMm(AXIS_X) * i0 + pSource->GetAxisOffsetMm(AXIS_X)) / fx);
  if (fy > 0) pResult->SetAxisOffset(AXIS_Y, (pSource->GetStepMm(AXIS_Y) * j0 + pSource->GetAxisOffsetMm(AXIS_Y)) / fy);
  if (pSource->m_bXAbsolute || pSource->m_bYAbsolute) pResult->m_bXAbsolute = pResult->m_bYAbsolute = TRUE;
  return pResult;
}
