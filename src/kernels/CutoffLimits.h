// The smallest and largest cut-off a filter may use on a studiable, and the power-of-two length of
// the transforms of the filtering code.
#pragma once

#include "FilterPrefs.h"
#include "KXBaseMatrix.h"

// Both in millimetres; nothing written for a null studiable. The minimum is the step (the larger of
// the X and Y steps for a surface) times the fewest points of a cut-off of the filter settings; the
// maximum is half the X length of a profile, half the shorter side of a surface.
void GetCutoffLimits(const CKXBaseMatrix* pStudiable, const TFilterPrefs& prefs, double& dMinimum, double& dMaximum);

// The smallest 2^(k+3) with n < 10 * 2^k below 40960 (8 for n < 10, 16 for n < 20, ...); from 40960
// on, 2^(m + 4) with m the integer part of log2 of n / 10.
int ChooseFftSize(int n);
