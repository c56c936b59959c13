// Inside the drawing layer only: painting helpers shared by the context's drawing files.
#pragma once

#include <initializer_list>

#include "DCInternal.h"

namespace gdi {

// colour of a COLORREF on the context's surface (palette indices through the selected palette)
DWORD PixelOf(DCData& d, const Surface& s, COLORREF c);
Fill BrushFill(DCData& d, const Surface& s, const BrushData* b);
Raster MakeRaster(DCData& d);
// fill device polygons with the selected brush and/or outline them with the selected pen
void PaintPolygons(DCData& d, const std::vector<std::vector<QPointF>>& polys, bool winding, bool stroke, bool fill);
// a device polyline with the selected pen (thin pens pixel-exact, last point left out unless closed)
void StrokeDevice(DCData& d, const std::vector<QPointF>& pts, bool closed);
void FillDeviceRegion(DCData& d, const QRegion& rgn, const Fill& f, int rop2);

// metafile recording (Metafile.cpp)
void RecordSelect(DCData& d, const ObjPtr& o);
void RecordSimple(DCData& d, DWORD type, std::initializer_list<LONG> args);
void RecordClip(DCData& d);
BOOL RecordPoly(DCData& d, DWORD type, const POINT* p, int n);
void RecordDevicePolys(DCData& d, const std::vector<std::vector<QPointF>>& polys, bool closed);
BOOL RecordPolyPolygon(DCData& d, const POINT* p, const INT* counts, int n);
BOOL RecordRect(DCData& d, DWORD type, const RECT& r);
BOOL RecordArc(DCData& d, DWORD type, const RECT& r, POINT s, POINT e);
void RecordFillRect(DCData& d, const RECT& r, const std::shared_ptr<BrushData>& b);
void RecordText(DCData& d, int x, int y, UINT options, const RECT* rc, const WCHAR* s, int n, const INT* dx);
void RecordBlit(DCData& d, const RECT& dst, DCData& src, const RECT& srcRect, DWORD rop);

}  // namespace gdi
