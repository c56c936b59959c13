/*
 * Turns a depth percentage into one of 250 colour-table entries, lays palettes over ranges of
 * those entries and builds the matching vertical scale. Since the bitmaps hold entry numbers,
 * rewriting their table recolours them without touching a pixel.
 */
#include "ThresholdColours.h"

#include <algorithm>
#include <cmath>

#include "DIB.h"
#include "ImagingHost.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Operator.h"
#include "Saturated.h"

int ThresholdColourIndex(double dPercent) {
  // Depth counts down from the top while entries count up from the bottom, hence the reversal: 50
  // percent gives 124.5, truncated to 124.
  return static_cast<SHORT>(SaturatedLong(std::trunc((100.0 - std::clamp(dPercent, 0.0, 100.0)) * 2.49)));
}

void PaintPaletteBand(CDIB* pDIB, int nFirst, int nCount, const CKXPalette* pPalette) {
  if (pDIB && pPalette && nCount > 0) ApplyPaletteToDIB(nCount, pPalette, pDIB, nCount, 0, nFirst);
}

std::unique_ptr<CDIB> NewColourScale(const CKXPalette* pPalette) {
  std::unique_ptr<CDIB> scale(NewDIB(1, 250, 8));
  if (!scale) return nullptr;
  for (int k = 0; k < 250; ++k) *scale->GetPixelAddress(0, 249 - k) = static_cast<BYTE>(k);
  if (pPalette) ApplyPaletteToDIB(250, pPalette, scale.get());
  return scale;
}

double SourceZExtent(const CKXMatrix16* pSource) {
  if (!pSource) return 0.0;
  const double e = (static_cast<double>(pSource->GetZMax()) - pSource->GetZMin()) * pSource->GetStepInLengthUnits(AXIS_Z);
  return std::isfinite(e) && e > 0.0 ? e : 0.0;
}

CKXPaletteArray* OperatorPalettes(const COperator* pOperator) {
  if (pOperator && pOperator->m_pDocument) return &pOperator->m_pDocument->m_Palettes;
  return GetImagingHost() ? GetImagingHost()->GetActivePaletteList() : nullptr;
}
