// Sizes given in screen pixels, scaled to the device a frame draws on (a printer, a preview): by the
// device's pixels per inch over the screen's.
#pragma once

#include <utility>

#include "Geometry.h"

class CDC;

// The screen resolution the page coordinates are measured in.
inline constexpr int kScreenPixelsPerInch = 96;

// A length that must stay visible (pen widths): rounded half away from zero, at least 1.
int ScaleLengthToDeviceDpi(CDC* pDC, double dLength);
// A vertical size (font heights).
int ScaleYToDeviceDpi(CDC* pDC, int n);
std::pair<int, int> ScaleXPairToDeviceDpi(CDC* pDC, int a, int b);
RECT ScaleRectToDeviceDpi(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom);
