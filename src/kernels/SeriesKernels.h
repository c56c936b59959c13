// Kernels between surfaces and series of profiles: cutting a surface into evenly spaced profiles,
// stacking the profiles of a series back into a surface, aligning, differentiating and levelling the
// members of a series. Results are new objects owned by the caller.
#pragma once

#include <memory>
#include <vector>

#include "DiscMatrix.h"
#include "KXMatrix16Series.h"
#include "Snake.h"
#include "UserMessage.h"

class CComputationContext;

// count profiles of the surface between the fraction points start and end (x, y of the extent):
// along X, rows from y0 to y1; along Y, columns from x0 to x1. bCompact compacts each profile's Z
// range. Null for a null surface, count < 2, a failed extraction, a cancel, or exhausted memory
// (message 293, maskable, to pfnMessage as the extraction's own messages).
std::unique_ptr<CKXMatrix16Series> SurfaceToSeries(const CKXMatrix16* pSurface, BOOL bAlongX, int nCount,
                                                   const CRealPoint& start, const CRealPoint& end, BOOL bCompact,
                                                   PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);

// The members stacked as rows (bAsRows) or columns of a new surface; with bApplyOffsets (rows only)
// each member's Z offset is added to its samples. Null for a null or empty series, a missing member,
// members of different lengths, or a cancel.
std::unique_ptr<CKXMatrix16> SeriesToSurface(const CKXMatrix16Series* pSeries, BOOL bAsRows, BOOL bApplyOffsets, const CComputationContext& context);

// Every member shifted onto the first one, the shift found over the X window [from, to] (fractions)
// and limited to dMaxShift times the member length (at least one point); the members are cut to the
// part all of them share. Null for a null series, a fraction outside 0..1, or a failure.
std::unique_ptr<CKXMatrix16Series> AlignSeriesProfiles(const CKXMatrix16Series* pSeries, double dFrom, double dTo,
                                                       double dMaxShift, const CComputationContext& context);

// A copy of the series with the pointwise mean member subtracted from every member. Null when there
// is no mean member.
std::unique_ptr<CKXMatrix16Series> MakeDifferentialSeries(CKXMatrix16Series* pSeries, const CComputationContext& context);

// Subtracts from each member the integer mean of its measured samples over the central window of
// about nWidth points and sets its Z offset to 0; a member without a measured sample in the window is
// left unchanged. Returns the end index of the window (0 for an empty series).
int LevelSeriesMembersOnCentre(int nWidth, CKXMatrix16Series* pSeries);
int LevelSeriesMembersOnCentrePercent(double dPercent, CKXMatrix16Series* pSeries);

class CProfileSeriesList;

// Replays the user's edits from index nStart (-1: from the first) onto the series. An insertion
// takes a copy of the profile of the first (kind 0, at the edit's source index) or second (kind 1, at
// its candidate index) list; a missing profile or another kind inserts an empty slot, so that the
// later edits keep their positions; a profile the series refuses is left out. A removal deletes the
// member at the edit's source index. The series is recomputed when it has members. FALSE for a null
// series.
BOOL ReplaySeriesEdits(int nStart, CKXMatrix16Series* pSeries, const CProfileSeriesList& edits,
                       const std::vector<const CKXMatrix16*>& first, const std::vector<const CKXMatrix16*>& second);

// Reference member, summary and global Z range brought up to date after the members changed.
void RecomputeSeries(CKXMatrix16Series& series);

// Every profile of the series loses the integer mean of its measured samples among the central
// points nx/2 - a .. nx/2 + a - 1, a = nWidth / 2 kept within 1 .. nx/2 - 1 (and the window within
// the profile); its Z offset becomes 0. A profile without a measured point there is left as it is.
void CentreSeriesProfiles(int nWidth, CKXMatrix16Series* pSeries);

// A series becomes a disc when it is valid, its series axis is an angle and its profiles' X and Z are
// metric lengths.
BOOL IsPolarSeries(CKXMatrix16Series* pSeries);
// The disc whose rows are the profiles in series order: X and Z from the reference member, Y from the
// series axis (offset 0), the series' comment; the members' non-measured points are kept. Null for
// an empty series, a missing member or members of different lengths. The Z range is left to the
// caller.
std::unique_ptr<CDiscMatrix> SeriesToDisc(CKXMatrix16Series* pSeries);
// SeriesToDisc when the series is polar, else null.
std::unique_ptr<CDiscMatrix> MakeDiscMatrixIfPolar(CKXMatrix16Series* pSeries);
