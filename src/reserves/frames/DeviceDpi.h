// Screen pixels to a printer's: frames keep every size in screen pixels (96 per inch) and scale them
// by the device's pixels per inch when printing.
#pragma once

#include "Geometry.h"

class CDC;

inline constexpr int kScreenPixelsPerInch = 96;

// MulDiv(n, LOGPIXELSY, 96); n itself on a screen context.
int ScaleYToDeviceDpi(CDC* pDC, int n);
int ScaleXToDeviceDpi(CDC* pDC, int n);
// Rounded half away from zero, at least 1 (pen widths that must stay visible).
int ScaleLengthToDeviceDpi(CDC* pDC, double dLength);
CRect ScaleRectToDeviceDpi(CDC* pDC, int left, int top, int right, int bottom);
