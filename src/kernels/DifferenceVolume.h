// The volume between two studiables of one grid: the absolute height differences over the points
// used in both, times the cell area.
#pragma once

#include "KXMatrix16.h"

// Volume in mm3 (area in mm2 for profiles) over the points measured in both: without masks every
// point, with one mask that one, with two the second's
// measured points that the first does not mark not measured. -8888 when either is null.
double ComputeAbsoluteDifferenceVolume(const CKXMatrix16* pFirst, const CKXMatrix16* pSecond);
