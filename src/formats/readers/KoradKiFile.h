// ".ki" multi-layer images: a title, a version and typed chunks holding a geometry, a height layer, a
// confidence layer, an intensity layer and a map of bad pixels.
#pragma once

#include "Array.h"
#include "CString.h"
#include "WinTypes.h"

// The first line begins with "Korad Image File Format".
BOOL IsKoradKiFile(const CString& strPath);
// Appends the height surface and, unless nMultiLayerMode is 0 with a height layer present, the
// confidence and intensity surfaces. 1 when read, 0 on a bad file, which then appends nothing.
int LoadKoradKiFile(const CString& strPath, CObArray& studiables, int nMultiLayerMode);
