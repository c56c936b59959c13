// Printed sizes of the shapes: a length in screen pixels scaled to the device's resolution (the
// screen is 96 dots per inch). Drawing on screen or into bitmaps leaves lengths as they are.
#pragma once

#include "DC.h"

namespace snakes {

constexpr int kScreenDpi = 96;

inline int ScaleXToDevice(CDC* pDC, int v) {
  return pDC && pDC->IsPrinting() ? MulDiv(v, pDC->GetDeviceCaps(LOGPIXELSX), kScreenDpi) : v;
}

inline int ScaleYToDeviceDpi(CDC* pDC, int v) {
  return pDC && pDC->IsPrinting() ? MulDiv(v, pDC->GetDeviceCaps(LOGPIXELSY), kScreenDpi) : v;
}

inline RECT ScaleRectToDeviceDpi(CDC* pDC, const RECT& r) {
  return RECT{ScaleXToDevice(pDC, r.left), ScaleYToDeviceDpi(pDC, r.top), ScaleXToDevice(pDC, r.right),
              ScaleYToDeviceDpi(pDC, r.bottom)};
}

inline CPoint ScalePointToDevice(CDC* pDC, CPoint p) {
  return CPoint(ScaleXToDevice(pDC, p.x), ScaleYToDeviceDpi(pDC, p.y));
}

}  // namespace snakes
