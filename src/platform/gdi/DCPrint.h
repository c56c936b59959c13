// Inside the drawing layer only: drawing on paged devices (printers).
#pragma once

#include "DCInternal.h"

// Declares the drawing calls for paged devices, which the text code uses instead of writing
// pixels, passing geometry already mapped to device coordinates.
class QFont;

namespace gdi {


QPainter* PrinterPainter(DCData& d);
void PrinterPolygons(DCData& d, const std::vector<std::vector<QPointF>>& polys, bool winding, bool stroke, bool fill);
void PrinterStroke(DCData& d, const std::vector<QPointF>& pts, bool closed);
void PrinterRegion(DCData& d, const QRegion& rgn, const BrushData* b, bool invert);
void PrinterSolid(DCData& d, const QRegion& rgn, COLORREF c);
// The text code passes n + 1 offsets in pos, the last being the total width, escapement in
// degrees, and a null clip when nothing restricts the glyphs.
void PrinterText(DCData& d, const QFont& font, const WCHAR* s, int n, const std::vector<int>& pos, QPointF origin,
                 double escapement, COLORREF colour, const QRect* clip);
void ClosePrinter(DCData& d);
BOOL PrinterBlit(DCData& d, const Surface* src, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                 DWORD rop, bool transparent, COLORREF transColour);

}  // namespace gdi
