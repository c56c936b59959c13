/*
 * Subtracts one surface from another displaced by whole points, and finds such a displacement from
 * their cross-correlation. SubtractSurfaces brings both inputs to common steps, refuses a thin
 * overlap and picks the wide mode, then leaves the arithmetic to SubtractShiftedSurfaces, which
 * also cuts out the parts of A and B that were used. FindSurfaceShift runs on its own, and its
 * result has the sign convention the subtraction expects for dx and dy. Invalid input gives null
 * or 0 in some places and a user exception in others, so callers must handle both.
 */
#include "SurfaceSubtraction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "CrossCorrelation.h"
#include "Exceptions.h"
#include "Resample.h"
#include "Spectrum.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "Utilities.h"
#include "Zoom.h"
#include "resource.h"

namespace {

// The common rectangle: its size, then its first point in A (ax, ay) and in B (bx, by).
struct TOverlap {
  int w, h, ax, ay, bx, by;
};

// A positive dx starts the overlap inside A, a negative one inside B. With A 100 wide and B 80, dx
// = 30 gives w = min(100, 110) - 30 = 70, ax = 30, bx = 0; dx = -10 gives w = 70, ax = 0, bx = 10.
// Surfaces that do not meet give a size of zero or less, which the callers test.
TOverlap Overlap(const CKXMatrix16& a, const CKXMatrix16& b, int dx, int dy) {
  TOverlap o;
  o.w = std::min(a.m_nx, b.m_nx + dx) - std::max(dx, 0);
  o.h = std::min(a.m_ny, b.m_ny + dy) - std::max(dy, 0);
  o.ax = std::max(dx, 0);
  o.ay = std::max(dy, 0);
  o.bx = std::max(-dx, 0);
  o.by = std::max(-dy, 0);
  return o;
}

// Exact comparison of the bare numbers; the units are not looked at here.
bool SameSteps(const CKXMatrix16& a, const CKXMatrix16& b) {
  return a.m_dXStep == b.m_dXStep && a.m_dYStep == b.m_dYStep;
}

std::unique_ptr<CKXMatrix16> UsedPortion(const CKXMatrix16& m, int x0, int y0, int w, int h, const CComputationContext& context) {
  // The zoom window is given as fractions of the full size: columns 30 to 99 of 100 become 0.30 to
  // 1.00.
  const double window[4] = {static_cast<double>(x0) / m.m_nx, static_cast<double>(y0) / m.m_ny,
                            static_cast<double>(x0 + w) / m.m_nx, static_cast<double>(y0 + h) / m.m_ny};
  return ZoomMatrix16(window, &m, TRUE, context);
}

// Display units adjusted with the unit normalisation on for the call, whatever the context says.
void ApplyPreferencesNormalised(CKXMatrix16& m, const CComputationContext& context) {
  m.NormaliseUnits(context.Normalising());
}

}  // namespace

// Works in heights expressed in A's Z step unit and stores them as multiples of A's Z step,
// enlarged only when bWide requires it. The two used portions are assigned near the end, so an
// early null return leaves them as they were.
std::unique_ptr<CKXMatrix16> SubtractShiftedSurfaces(const CKXMatrix16* pA, const CKXMatrix16* pB,
                                                     std::unique_ptr<CKXMatrix16>& pUsedA,
                                                     std::unique_ptr<CKXMatrix16>& pUsedB, int dx, int dy,
                                                     BOOL bCompact, BOOL bWide, const CComputationContext& context) {
  if (pA == nullptr || pB == nullptr) return nullptr;
  if (pA->m_strXStepUnit != pB->m_strXStepUnit || pA->m_strYStepUnit != pB->m_strYStepUnit) return nullptr;
  const CKXMatrix16 &A = *pA, &B = *pB;
  const TOverlap o = Overlap(A, B, dx, dy);
  if (o.w < 1 || o.h < 1) return nullptr;
  const double zA = A.m_dZStep;
  const double fA = UnitToMillimetreFactor(A.m_strZStepUnit);
  // B's Z step converted to A's Z step unit, so that the two heights can be subtracted directly.
  // If A's unit has no millimetre factor, B's step is taken as it is.
  const double zB = fA != 0.0 ? B.m_dZStep * UnitToMillimetreFactor(B.m_strZStepUnit) / fA : B.m_dZStep;
  // Every difference is divided by this step below.
  if (zA == 0.0) return nullptr;

  auto pResult = std::make_unique<CKXMatrix16>(o.w, o.h);
  pResult->CopyHeader(pA, FALSE);
  std::fill_n(pResult->GetSamples(), pResult->GetSampleCount(), 0);
  auto pMask = std::make_unique<CMask>(o.w, o.h);
  pMask->Fill(MASK_MEASURED);
  const CMask *pMaskA = A.GetMask(), *pMaskB = B.GetMask();

  // Visits the overlap; f(i, j, a - b) for every point measured in A or B.
  auto visit = [&](auto&& f) {
    // In wide mode this loop runs twice, first to find the extremes and then to store. The mask is
    // written the same way both times, so the repetition does no harm.
    for (int j = 0; j < o.h; ++j)
      for (int i = 0; i < o.w; ++i) {
        const int ia = o.ax + i, ja = o.ay + j, ib = o.bx + i, jb = o.by + j;
        const bool ma = !pMaskA || pMaskA->Cell(ia, ja) == MASK_MEASURED;
        const bool mb = !pMaskB || pMaskB->Cell(ib, jb) == MASK_MEASURED;
        if (!ma && !mb) {
          pMask->Cell(i, j) = MASK_NOT_MEASURED;
          continue;
        }
        const double a = ma ? A.At(ia, ja) * zA : 0.0;
        const double b = mb ? B.At(ib, jb) * zB : 0.0;
        f(i, j, a - b);
      }
  };
  double fScale = 1.0;
  if (bWide) {
    double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
    visit([&](int, int, double d) {
      const double q = d / zA;
      // Rounded in double, so a value beyond 32 bits is still seen at its true size when the scale
      // is chosen.
      const double v = std::trunc(q >= 0 ? q + 0.500000001 : q - 0.500000001);  // unclamped RoundToLong
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    });
    // A highest value of 4294967294 steps gives f2 = 2, so the Z step doubles and that point is
    // stored as 2147483647. Differences that already fit leave the factor at 1, as does an overlap
    // without a measured point.
    const double f1 = lo < -2147483648.0 ? -lo / 2147483648.0 : 1.0;
    const double f2 = hi > 2147483647.0 ? hi / 2147483647.0 : 1.0;
    fScale = std::max(f1, f2);
    if (fScale == 0.0) fScale = 1.0;
  }
  const double zStep = zA * fScale;
  visit([&](int i, int j, double d) {
    pResult->At(i, j) = RoundToLong(d / zStep);
  });
  pResult->m_dZStep = zStep;
  const double fResult = UnitToMillimetreFactor(pResult->m_strZLengthUnit);
  // The samples carry no offset, so the difference of the offsets is formed separately, in mm
  // because A and B may use different Z length units.
  const double dOffsetMm = A.m_dZOffset * UnitToMillimetreFactor(A.m_strZLengthUnit) -
                           B.m_dZOffset * UnitToMillimetreFactor(B.m_strZLengthUnit);
  pResult->m_dZOffset = fResult != 0.0 ? dOffsetMm / fResult : dOffsetMm;
  // The result takes over the mask; pMask must not be used after this.
  pResult->SetMask(pMask.release());
  if (bCompact)
    pResult->CompactZRange(context);
  else
    pResult->RecomputeZRange();
  pUsedA = UsedPortion(A, o.ax, o.ay, o.w, o.h, context);
  pUsedB = UsedPortion(B, o.bx, o.by, o.w, o.h, context);
  ApplyPreferencesNormalised(*pResult, context);
  return pResult;
}

std::unique_ptr<CKXMatrix16> SubtractSurfaces(const CKXMatrix16* pA, const CKXMatrix16* pB,
                                              std::unique_ptr<CKXMatrix16>& pUsedA,
                                              std::unique_ptr<CKXMatrix16>& pUsedB, int dx, int dy, BOOL bCompact,
                                              const CProxyBarGraph* pProgress, const CComputationContext& context,
                                              PFN_USER_MESSAGE pfnMessage) {
  std::optional<CNewProxyBagraphLevel> level;
  if (pProgress) level.emplace(*pProgress);
  if (pA == nullptr || pB == nullptr) AfxThrowUserException();
  // These own the resampled copies that pA and pB point to from then on, so they must live until
  // the subtraction is done.
  std::unique_ptr<CKXMatrix16> pResampledA, pResampledB;
  if (!SameSteps(*pA, *pB) || pA->m_strXStepUnit != pB->m_strXStepUnit ||
      pA->m_strYStepUnit != pB->m_strYStepUnit) {
    if (!ResampleSurfaceToMatch(pA, pB, pResampledA, pResampledB, TRUE, TRUE, pfnMessage, context) || !pResampledA ||
        !pResampledB) {
      TellUser(pfnMessage, IDS_ERR_SUBTRACT_RESOLUTION, MB_OK | MB_ICONERROR, TRUE);
      AfxThrowUserException();
    }
    pA = pResampledA.get();
    pB = pResampledB.get();
  }
  // dx and dy are applied unchanged after any resampling, so they count points of the common grid.
  const TOverlap o = Overlap(*pA, *pB, dx, dy);
  if (o.w < 2 || o.h < 2) AfxThrowUserException();
  // The sum of both ranges, each in its own steps, decides the mode: two ranges of 10,000,000
  // exceed 2^24 and select it. The casts keep the sum in double, where it cannot overflow. Wide
  // mode costs an extra pass but changes the step only if needed.
  const bool bWide = static_cast<double>(pA->GetZMax()) - pA->GetZMin() + static_cast<double>(pB->GetZMax()) -
                         pB->GetZMin() >
                     16777216.0;
  std::unique_ptr<CKXMatrix16> pResult =
      SubtractShiftedSurfaces(pA, pB, pUsedA, pUsedB, dx, dy, bCompact, bWide ? TRUE : FALSE, context);
  if (!pResult) AfxThrowUserException();
  // Why the result is unusable goes to the receiver this was given, as every other message.
  if (!pResult->IsValid(TRUE, pfnMessage)) AfxThrowUserException();
  if (bCompact)
    pResult->CompactZRange(context);
  else
    pResult->RecomputeZRange();
  pResult->NormaliseUnits(context);
  return pResult;
}

// Pads both surfaces to one power-of-two size, correlates them and turns the position of the
// highest value into a shift, in points of the common grid when the inputs were resampled.
int FindSurfaceShift(const CKXMatrix16* pA, const CKXMatrix16* pB, double& dShiftX, double& dShiftY,
                     PFN_USER_MESSAGE pfnMessage, const CComputationContext& context) {
  if (pA == nullptr || pB == nullptr) return 0;
  CNewProxyBagraphLevel level;
  std::unique_ptr<CKXMatrix16> pResampledA, pResampledB;
  if (!SameSteps(*pA, *pB)) {
    level.SetStage(5, 100);
    // B goes first here, and the two outputs are swapped to match.
    if (!ResampleSurfaceToMatch(pB, pA, pResampledB, pResampledA, TRUE, TRUE, pfnMessage, context) || !pResampledA ||
        !pResampledB)
      AfxThrowUserException();
    pA = pResampledA.get();
    pB = pResampledB.get();
  }
  // Smallest power of two not below n: 300 gives 512, and 512 stays 512.
  auto powerOfTwo = [](int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
  };
  const int Nx = powerOfTwo(std::max(pA->m_nx, pB->m_nx));
  const int Ny = powerOfTwo(std::max(pA->m_ny, pB->m_ny));
  std::unique_ptr<CKXComplexMatrix> pCB, pCA;
  level.SetStage(10, 100);
  if (!MatrixToPaddedComplex(Ny, Nx, pB, pCB, level)) AfxThrowUserException();
  level.SetStage(20, 100);
  if (!MatrixToPaddedComplex(Ny, Nx, pA, pCA, level)) AfxThrowUserException();
  level.SetStage(30, 100);
  const double fB = UnitToMillimetreFactor(pB->m_strZStepUnit);
  // A's Z step in B's Z step unit, so both steps reach the correlation in the same unit.
  const double dAInB = fB != 0.0 ? pA->m_dZStep * UnitToMillimetreFactor(pA->m_strZStepUnit) / fB : pA->m_dZStep;
  if (!CrossCorrelateComplex(pCA.get(), pCB.get(), level, pB->m_dZStep, dAInB)) AfxThrowUserException();
  level.SetStage(80, 100);
  int bx = 0, by = 0;
  // The correlation is read from pCA. The strict comparison keeps the first of equal peaks, so a
  // constant correlation stays at (0, 0) and is refused below when either size exceeds 1.
  float best = pCA->Re(0, 0);
  for (int y = 0; y < Ny; ++y)
    for (int x = 0; x < Nx; ++x)
      if (pCA->Re(x, y) > best) {
        best = pCA->Re(x, y);
        bx = x;
        by = y;
      }
  // The first column (row) is the shift of half the transform either way: not a detected shift.
  if ((Nx > 1 && bx == 0) || (Ny > 1 && by == 0)) AfxThrowUserException();
  // The peak lies at the centre minus the displacement (the sign of the transforms in use).
  dShiftX = Nx / 2 - bx;
  // With Ny = 512, a peak on row 246 gives 256 - 246 = 10 and one on row 256 gives 0. As row 0 is
  // refused, the shift lies between -255 and 255.
  dShiftY = Ny / 2 - by;
  level.SetStage(100, 100);
  return 1;
}
