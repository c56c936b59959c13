/*
 * Scales by the device's pixels per inch over 96, asking the DC at each call; the MulDiv versions
 * round to nearest and give -1 on overflow.
 */
#include "DeviceScaling.h"

#include <cmath>

#include "DC.h"
#include "Saturated.h"

int ScaleLengthToDeviceDpi(CDC* pDC, double dLength) {
  const double v = pDC->GetDeviceCaps(LOGPIXELSY) * dLength / kScreenPixelsPerInch;
  const int n = SaturatedLong(std::trunc(std::fabs(v) + 0.5 + 1e-9));
  // At 600 dpi, 1.5 gives 9.375 and so 9. Zero and negative results are raised to 1 as well.
  return std::max(v < 0 ? -n : n, 1);
}

int ScaleYToDeviceDpi(CDC* pDC, int n) { return MulDiv(n, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch); }

std::pair<int, int> ScaleXPairToDeviceDpi(CDC* pDC, int a, int b) {
  const int dpi = pDC->GetDeviceCaps(LOGPIXELSX);
  return {MulDiv(a, dpi, kScreenPixelsPerInch), MulDiv(b, dpi, kScreenPixelsPerInch)};
}

RECT ScaleRectToDeviceDpi(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom) {
  const int x = pDC->GetDeviceCaps(LOGPIXELSX), y = pDC->GetDeviceCaps(LOGPIXELSY);
  return RECT{MulDiv(nLeft, x, kScreenPixelsPerInch), MulDiv(nTop, y, kScreenPixelsPerInch),
              MulDiv(nRight, x, kScreenPixelsPerInch), MulDiv(nBottom, y, kScreenPixelsPerInch)};
}
