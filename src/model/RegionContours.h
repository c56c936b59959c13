// The outlines of the marked regions of a label image, as free polygon shapes.
#pragma once

#include "WinTypes.h"

class CKXMatrix16;
class CObList;

// Every 4-connected region of non-zero samples gives the outline of its outer edge as one free
// polygon (corners as fractions x / nx, y / ny of the image, rows downward), appended to the list,
// which owns them. The list is emptied (its shapes deleted) first. The number of outlines; 0 for a
// null image.
int TraceRegionContours(const CKXMatrix16* pImage, CObList& outlines);
// Deletes the shapes of the list and empties it.
void DeleteContourList(CObList& outlines);
