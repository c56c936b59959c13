// Inside the drawing layer only: drawing on paged devices (printers).
#pragma once

#include "DCInternal.h"

namespace gdi {

BOOL PrinterBlit(DCData& d, const Surface* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                 DWORD rop, bool transparent, COLORREF transColour);

}  // namespace gdi
