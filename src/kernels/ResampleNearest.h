// Nearest-index resampling of a surface to a new size (thumbnails and previews).
#pragma once

#include "WinTypes.h"

class CKXMatrix16;

// new matrix owned by the caller, or null when memory runs out
CKXMatrix16* ResampleNearestMatrix16(const CKXMatrix16* pSource, int nx, int ny, BOOL bCompact);
