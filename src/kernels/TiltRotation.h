// Rotation of a profile or surface as a solid body by its tilt, sampled back onto a regular grid:
// the "rotate" option of the plane levelling keeps lengths along the surface this way.
#pragma once

#include "KXMatrix16.h"

class CComputationContext;

// Angle a about Y, angle b about X (radians; b only for a surface). A new studiable (in inches with
// bImperial, its display units as the caller's context ask), or null.
CKXMatrix16* RotateStudiableByTilt(const CKXMatrix16* pMatrix, double a, double b, BOOL bImperial,
                                   const CComputationContext& context);
