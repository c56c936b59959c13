// The points of a profile's curve as the default curve style draws it across a rectangle, for the
// frames that fill the area under or inside their curve: one polygon, where the drawn curve may be
// several figures.
#pragma once

#include <vector>

#include "Geometry.h"

class CKXMatrix16;
class CZAxisDisplayPrefs;

// One point per sample of the profile's display window, in the rectangle; empty for no profile, a
// flat one or an empty window.
std::vector<POINT> CurveOutlinePoints(const CKXMatrix16* pProfile, const CZAxisDisplayPrefs& prefs, const RECT& rect);
