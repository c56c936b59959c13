// What surrounds the meshed surface: the bulk (walls down to the base of the block and its bottom),
// graduated rulers along the base edges that face the viewer and one vertical corner, black corner
// lines and the axis titles. Drawn in immediate mode from the mesh's vertices and box.
//
// Edge flags: bit 8 the edge at row 0, 1 the last row, 4 column 0, 2 the last column. Each routine
// returns 0 or the GL error it met, with the GL state it changed put back.
#pragma once

#include "GLAxisInfos.h"
#include "WinGL.h"

class CGLFont;
class CGLSurfaceMesh;

// The walls under the edges of the flags, in the standard colour; culling on when nCullMode is 1.
int DrawBulkSides(const CGLSurfaceMesh* pMesh, int nEdgeFlags, int nColourIndex, int nCullMode);
// The bottom face of the block.
int DrawBulkBottom(const CGLSurfaceMesh* pMesh, int nColourIndex);
// Vertical lines from the base to each measured corner of the edges of the flags.
int DrawCornerLines(const CGLSurfaceMesh* pMesh, int nEdgeFlags, const float* pColour);
// The walls and rulers of the edges of the flags (bShowsX, bShowsY tell which were drawn), the Z ruler
// at the corner they select, the corner lines and, with graduations, the axis titles in the font.
int DrawRulers(const CGLSurfaceMesh* pMesh, int nEdgeFlags, int nCullMode, int nColourIndex, BOOL& bShowsX,
               BOOL& bShowsY, BOOL bShowGraduations, float fTickLength, const CGLAxisInfos& xAxis,
               const CGLAxisInfos& yAxis, const CGLAxisInfos& zAxis, CGLFont* pFont, const float* pFontColour);
