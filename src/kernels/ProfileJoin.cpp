#include "ProfileJoin.h"

#include <algorithm>
#include <cstdint>

#include "Exceptions.h"
#include "FormFit.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "ComputationContext.h"

namespace {

// A copy of the profile without its least-squares line over the m points at its end (bTail) or
// start; the profile itself when it is a placeholder or the fit gives no form.
std::unique_ptr<CKXMatrix16> LevelledOnOverlap(const CKXMatrix16& p, int m, bool bTail, const CComputationContext& context) {
  std::unique_ptr<CKXMatrix16> pCopy(static_cast<CKXMatrix16*>(p.Clone()));
  if (!pCopy) AfxThrowUserException();
  if (p.HasNoUsableHeights()) return pCopy;
  CMask fit(p.m_nx, 1);
  fit.Fill(MASK_NOT_MEASURED);
  for (int k = 0; k < m; ++k) fit.Cell(bTail ? p.m_nx - m + k : k, 0) = MASK_MEASURED;
  CKXMatrix16* pForm = nullptr;
  FitAndRemoveForm(1, &p, &pForm, &fit, nullptr, nullptr);
  std::unique_ptr<CKXMatrix16> form(pForm);
  if (form && pCopy->Subtract(*form)) pCopy->CompactZRange(context);
  return pCopy;
}

bool Measured(const CMask* pMask, int i) { return pMask == nullptr || pMask->Cell(i, 0) == MASK_MEASURED; }

}  // namespace

std::unique_ptr<CKXMatrix16> JoinTwoProfiles(const CKXMatrix16* pProfile1, const CKXMatrix16* pProfile2, BOOL bLevel,
                                             BOOL bAlign, double dOverlapMm, const CComputationContext& context) {
  if (pProfile1 == nullptr || pProfile2 == nullptr || !(dOverlapMm > 0.0)) return nullptr;
  if (dOverlapMm > pProfile1->GetXLengthMm() || dOverlapMm > pProfile2->GetXLengthMm()) return nullptr;
  if (!IsNearlyEqualTol(pProfile1->GetStepMm(AXIS_X), pProfile2->GetStepMm(AXIS_X), 0.01) ||
      !IsNearlyEqualTol(pProfile1->GetStepMm(AXIS_Z), pProfile2->GetStepMm(AXIS_Z), 0.01))
    return nullptr;
  if (!IsSameUnitFamily(pProfile1->m_strXLengthUnit, pProfile2->m_strXLengthUnit) ||
      !IsSameUnitFamily(pProfile1->m_strZLengthUnit, pProfile2->m_strZLengthUnit))
    return nullptr;
  const int c1 = pProfile1->m_nx, c2 = pProfile2->m_nx;
  // An overlap of L mm spans L / step steps, so L / step + 1 shared points; the quotient of a length
  // typed or taken from offsets in decimals can fall just short of its whole number of steps.
  const int m = std::min({SaturatedLong(dOverlapMm / pProfile1->GetStepMm(AXIS_X) + 1e-6) + 1, c1, c2});
  const int N = c1 + c2 - m;

  std::unique_ptr<CKXMatrix16> pLevelled1, pLevelled2;
  if (bLevel) {
    pLevelled1 = LevelledOnOverlap(*pProfile1, m, true, context);
    pLevelled2 = LevelledOnOverlap(*pProfile2, m, false, context);
  }
  const CKXMatrix16& p1 = pLevelled1 ? *pLevelled1 : *pProfile1;
  const CKXMatrix16& p2 = pLevelled2 ? *pLevelled2 : *pProfile2;

  auto pResult = std::make_unique<CKXMatrix16>(N, 1);
  pResult->CopyHeader(&p1, FALSE);
  LONG* out = pResult->GetSamples();
  std::fill_n(out, N, 0);
  const LONG* s1 = p1.GetSamples();
  const LONG* s2 = p2.GetSamples();

  double z1 = 0.0, z2 = 0.0;
  const bool bAbsolute = p1.m_bZAbsolute && p2.m_bZAbsolute && !(bAlign && m > 0);
  if (bAbsolute) {
    const double d1 = p1.GetStepInLengthUnits(AXIS_Z), d2 = p2.GetStepInLengthUnits(AXIS_Z);
    z1 = d1 != 0.0 ? -static_cast<double>(SaturatedLongLong(p1.m_dZOffset / d1)) : 0.0;
    z2 = d2 != 0.0 ? -static_cast<double>(SaturatedLongLong(p2.m_dZOffset / d2)) : 0.0;
  }
  if (bAlign && m > 0) {
    std::int64_t sum1 = 0, sum2 = 0;
    for (int k = 0; k < m; ++k) {
      sum1 += s1[c1 - m + k];
      sum2 += s2[k];
    }
    z1 = static_cast<double>(sum1 / m);
    z2 = static_cast<double>(sum2 / m);
  }

  const CMask *pMask1 = p1.GetMask(), *pMask2 = p2.GetMask();
  if (pMask1 || pMask2) {
    auto pMask = std::make_unique<CMask>(N, 1);
    pMask->Fill(MASK_NOT_MEASURED);
    for (int i = 0; i < c1; ++i) pMask->Cell(i, 0) = Measured(pMask1, i) ? MASK_MEASURED : MASK_NOT_MEASURED;
    for (int i = 0; i < c2; ++i)
      if (Measured(pMask2, i)) pMask->Cell(c1 - m + i, 0) = MASK_MEASURED;
    pResult->SetMask(pMask.release());
  }
  for (int i = 0; i < c1 - m; ++i) out[i] = RoundToLong(s1[i] - z1);
  for (int k = 0; k < m; ++k) {
    const double a = s1[c1 - m + k] - z1, b = s2[k] - z2;
    // A single overlap point is both the first and the last: the mean of the two profiles.
    const double w = m > 1 ? static_cast<double>(k) / (m - 1) : 0.5;
    const bool ma = Measured(pMask1, c1 - m + k), mb = Measured(pMask2, k);
    if (ma && mb)
      out[c1 - m + k] = RoundToLong(a * (1.0 - w) + b * w);
    else if (ma)
      out[c1 - m + k] = RoundToLong(a);
    else if (mb)
      out[c1 - m + k] = RoundToLong(b);
  }
  for (int k = m; k < c2; ++k) out[c1 - m + k] = RoundToLong(s2[k] - z2);
  // The offsets are now in the samples: keeping profile 1's would count it twice.
  if (bAbsolute) pResult->m_dZOffset = 0.0;
  pResult->CompactZRange(context);
  return pResult;
}
