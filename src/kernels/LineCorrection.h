// Levelling of every scan line of a surface on its own, and least-squares levelling of a studiable
// in place.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "UserMessage.h"

// Levels the studiable by its least-squares plane over the selection (its own mask without one) and
// writes the levelled samples back; steps and Z range are left to the caller. 1, or 0 for a null
// studiable or a failed fit.
int LevelMatrix16InPlace(CKXMatrix16* pMatrix, const CMask* pSelection);

enum : int { LINE_CORRECTION_LS_LINE = 0, LINE_CORRECTION_MEAN = 1 };
enum : int { LINE_CORRECTION_ROWS = 0, LINE_CORRECTION_COLUMNS = 1 };

// Each row (direction 0) or column (1) loses its least-squares line (method 0) or the mean of its
// included points (any other method), fitted over the points measured and included (cell 9 of the
// include mask). With bOriginAtMean and the absolute-height switch on, the Z origin goes to the mean
// of the included zone. 1 with the corrected surface in pOut; 0 on failure (pOut then null; a
// message for the user to pfnMessage).
int CorrectLineDefects(const CKXMatrix16* pSurface, std::unique_ptr<CKXMatrix16>& pOut, int nMethod, int nDirection,
                       const CMask* pInclude, BOOL bOriginAtMean, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
