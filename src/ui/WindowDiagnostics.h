// Diagnostics that need the window layer: a memory block's state as a trace text, the formats on the
// clipboard, and painting the clipping region to see what a window repaints.
#pragma once

#include <vector>

#include "CString.h"
#include "WinTypes.h"

class CDC;
typedef HANDLE HGLOBAL;

// "INFOS: hGlobal (0x...)" and the block's lock count, flags and size, or its invalid-handle reason.
CString DumpGlobalHandle(HGLOBAL hGlobal);
// The clipboard's formats, each as "name (medium)"; registered formats by their registered name.
std::vector<CString> DescribeClipboardFormats();
// Walks the clipboard's formats with their names and media; a debugging aid that keeps nothing.
void ListClipboardFormats();
// Fills the context's clipping region with the colour and selects it again as the clipping region.
void FillClipRegion(CDC* pDC, COLORREF crColour);
