// Lumiveto PLU files: a 500-byte header, a grid of floats (topography, or grey levels for one data
// type) and optional colour images of the same size, each a further surface of grey levels.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CObArray;

BOOL IsLumivetoPluFile(const CString& strPath);
// Appends the float grid's studiable, then the colour images' when the load may show several layers
// (not non-interactive, multi-layer mode not 0). 1, or 0 with nothing appended.
int LoadLumivetoPluFile(const CString& strPath, CObArray& studiables, BOOL bNonInteractive, int nMultiLayerMode);
