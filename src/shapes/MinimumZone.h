// Minimum-zone levelling of a profile: among the lines through two neighbouring vertices of the
// upper or of the lower convex hull, the one from which the profile's largest perpendicular distance
// is smallest; its slope is removed. The hull vertices are what remains of the motif marks (peaks)
// once every peak on or below the chord of its two neighbours has been removed.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "Motifs.h"

// A new motif object whose peaks are the vertices of the upper convex hull. 0 (and no object) when
// half of motif limit A is less than one point of the profile.
int BuildConvexHullMarks(const CKXMatrix16* pProfile, const TMotifLimits& limits, std::unique_ptr<CMotifs>& pMotifs);

// Levels the profile in place and gives the zone width in mm. 0, the profile unchanged, for a null
// profile or one too short for the hull. The levelled heights are compacted under the caller's
// context.
int LevelProfileMinimumZone(CKXMatrix16* pProfile, double& dZoneWidth, const CComputationContext& context);
