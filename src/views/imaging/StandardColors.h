// The 43 standard colours, the legacy colour numbering and the document palettes by index.
#pragma once

#include "ImagingHost.h"
#include "WinTypes.h"

constexpr int STANDARD_COLOR_COUNT = 43;

// palette-relative colour value (0x02BBGGRR) of the standard colour, 0 for other indices
COLORREF GetStandardColor(int nIndex);
// translates an index stored by documents of format version 5 or lower
void RemapLegacyColorIndex(int& nIndex);

BOOL IsStandardPalette(const CKXPalette* pPalette);
int GetStandardPaletteIndex(const CKXPalette* pPalette);
CKXPalette* GetStandardPalette(int nIndex);
int GetPaletteIndex(const CKXPalette* pPalette);
// throws CInvalidArgException outside the list (and without an active document)
CKXPalette* GetPaletteAt(int nIndex);
// the four built-in palettes into slots 0 to 3 (grown when shorter); the array owns them
void CreateDefaultPalettes(CKXPaletteArray& arrPalettes);
// The palettes of the profile values "PseudoColor" (default 0) and "Photo" (default 1) of
// "Settings\Palettes\Default"; a value naming no palette gives the default slot and a log line. Null
// without an active document.
CKXPalette* GetDefaultPseudoColorPalette();
CKXPalette* GetDefaultPhotoPalette();
