// Profiles cut out of a surface, or of every surface of a series, along a polyline of a selection
// shape (points as fractions of the X and Y extent, in path order). A horizontal or vertical
// segment is copied point by point; any other polyline is sampled along its length and brought to a
// regular spacing. Fractions become indices by truncate(fraction * n), clamped to the grid.
//
// The extraction aborts by raising CUserException: after the message "Not enough points to create the
// profile!" to the caller's pfnMessage when fewer than two points or outputs remain; with a trace line
// when the path is longer than the sampling buffer (PATH_MAX_SAMPLES), so that a profile is never
// silently cut short; and
// silently on a cancel. Results are new studiables owned by the caller.
#pragma once

#include <memory>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Snake.h"
#include "UserMessage.h"

// A surface (kind 2) gives one profile, a series of surfaces (kind 5) a series of profiles, any
// other kind null. bRecompute: the Z range is recomputed, else compacted.
std::unique_ptr<CKXObject> ExtractProfileSeries(const CKXObject* pStudiable, int nPoints, const CRealPoint* pPoints,
                                                BOOL bRecompute, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
// The same dispatch for a circle or ellipse shape.
std::unique_ptr<CKXObject> ExtractProfilesFromStudiable(const CKXObject* pStudiable, const CSnake* pShape,
                                                        BOOL bCounterClockwise, BOOL bRecompute, const CComputationContext& context);

std::unique_ptr<CKXMatrix16> ExtractProfileAlongPolyline(const CKXMatrix16* pSurface, int nPoints,
                                                         const CRealPoint* pPoints, BOOL bRecompute,
                                                         PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
// Two points of equal Y (row) or X (column) fractions; the profile runs from the first point to the
// second (reversed, offset 0, when the second lies before the first).
std::unique_ptr<CKXMatrix16> ExtractRowProfile(const CKXMatrix16* pSurface, int nPoints, const CRealPoint* pPoints,
                                               BOOL bRecompute, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
std::unique_ptr<CKXMatrix16> ExtractColumnProfile(const CKXMatrix16* pSurface, int nPoints, const CRealPoint* pPoints,
                                                  BOOL bRecompute, PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
// Null for an empty series; members whose profile the series refuses are left out.
std::unique_ptr<CKXMatrix16Series> ExtractProfileSeriesFromSeries(const CKXMatrix16Series* pSeries, int nPoints,
                                                                  const CRealPoint* pPoints, BOOL bRecompute,
                                                                  PFN_USER_MESSAGE pfnMessage, const CComputationContext& context);
