// Turns of a surface in its X-Y plane: exact quarter and half turns (samples moved, no
// interpolation) and any angle by inverse mapping with bilinear interpolation onto the biggest
// axis-parallel rectangle inside the turned surface (inner) or the rectangle holding all of it
// (outer, the area outside non-measured). A positive angle turns anticlockwise as seen with row 0 at
// the top. Results are new studiables owned by the caller; on a failure or a cancel the out is
// empty.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "UserMessage.h"

class CComputationContext;

enum ERotationQuarter {
  ROTATE_QUARTER_90 = 0,
  ROTATE_QUARTER_270 = 1,
};

// ny columns by nx rows with the header transposed (offsets 0); for 90 degrees the source's last
// column becomes the first row. The mask turns with the samples. 1, or 0 on cancel or memory
// exhaustion ("Not enough memory!" to pfnMessage, as for the turns below).
int RotateMatrix16Quarter(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, int nOrientation,
                          PFN_USER_MESSAGE pfnMessage);
// The same size reversed in both directions, offsets 0. 1, or 0.
int RotateMatrix16Half(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, PFN_USER_MESSAGE pfnMessage);
// Any angle in degrees; bOuter chooses the outer rectangle. Steps follow the turn (equal to the
// source's when its X and Y steps are equal); the header is transposed when the turn is closer to a
// quarter than to a half turn. 1, or 0 for a null source, less than 2 x 2 points, steps or an angle
// that are not usable, a cancel or memory exhaustion.
int RotateMatrix16(const CKXMatrix16* pSource, std::unique_ptr<CKXMatrix16>& pResult, BOOL bOuter, double dAngle,
                   PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
