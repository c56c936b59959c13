// Which normalisation modes of a study frame suit a studiable: mode 0 (pixels square: same sample
// counts) and mode 1 (same physical lengths).
#pragma once

#include "WinTypes.h"

class CKXObject;

// Both allowed without a studiable. Mode 0 is refused when one axis has more than 20 times the
// samples of the other; mode 1 when the axes' units are of different families or one length exceeds
// 20 times the other. A refused current mode becomes -1.
void CheckNormalisationModes(const CKXObject* pStudiable, BOOL& bMode0Allowed, int& nCurrentMode,
                             BOOL& bMode1Allowed);
