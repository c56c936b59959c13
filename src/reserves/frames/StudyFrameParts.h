// What the study frame classes share of their archives and copies: the base part, the four axes of
// their graphs and colour indexes.
#pragma once

#include <memory>

#include "WinTypes.h"

class CArchive;
class CAxis;
class CKXMatrix16;
class CMetrologyReserve;
class CZAxisDisplayPrefs;

using TAxisOwners = std::unique_ptr<CAxis>* const[4];
using TConstAxisOwners = const std::unique_ptr<CAxis>* const[4];

// The class's schema (1 to nLatest; another is the bad-schema archive error), then the study frame
// base's class record (documents of format version 2 on) and its part.
UINT ReadStudyFrameBase(CArchive& ar, CMetrologyReserve& frame, UINT nLatest);
// Four axes in order; a null object read keeps the axis there.
void ReadAxes(CArchive& ar, TAxisOwners& owners);
// Each axis that exists on both sides takes the other's settings.
void CopyAxes(TConstAxisOwners& from, TAxisOwners& to);
// A colour index, renumbered for documents of format version 5 or lower; outside 0..40 it is the
// bad-index archive error.
int ReadColourIndex(CArchive& ar, int nVersion);
// The four axes of a profile graph: both Z axes from the display settings, the right one plain;
// with a profile, the X unit and range on both X axes, the top or bottom one plain, sides by the
// display type. FALSE without a profile (the X axes then keep what they had).
BOOL UpdateProfileGraphAxes(const CZAxisDisplayPrefs& prefs, const CKXMatrix16* pProfile, CAxis& x, CAxis& xFrame,
                            CAxis& z, CAxis& zFrame);
