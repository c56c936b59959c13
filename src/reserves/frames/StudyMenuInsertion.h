// Where a study frame puts its own entries in the context menu the study frame base builds: the image
// commands a graph frame does not offer taken out, and an inserter right after the frame's background
// colour.
#pragma once

#include <initializer_list>

#include "StudyMenus.h"

// Takes out the palette, the colour scale and the scale orientations and fixed scale; with
// bNormalizeAndList the normalisation and the parameter list too.
void DeleteImageScaleCommands(CKXMenu& menu, BOOL bNormalizeAndList = TRUE);
// An inserter after the background colour (its item or its popup); before the last item in a menu
// without it.
CMenuInserter InsertAfterBackgroundColour(CKXMenu& menu);
// Items inserted in order, 0 for a separator.
void InsertMenuItems(CMenuInserter& at, std::initializer_list<UINT> ids);
