// Sampling of a surface along a path: the samples of straight segments (bilinear interpolation,
// cumulative distance in X steps with Y steps scaled by r = Y step / X step), the length of a path
// for the extraction dialog, and the profiles around a circle or ellipse.
#pragma once

#include <memory>
#include <vector>

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Snake.h"

class CComputationContext;

// The samples a path buffer holds at most.
constexpr int PATH_MAX_SAMPLES = 32000;

struct TPathSample {
  double dDistance;  // along the path, in X steps
  LONG z;            // raw sample; the surface's Z minimum where bMissing
  bool bMissing;     // next to a non-measured point of the surface
};

// The walk's state, kept by the caller between segments.
struct TPathState {
  explicit TPathState(int nCapacity = PATH_MAX_SAMPLES) : nCapacity(nCapacity) {}
  std::vector<TPathSample> samples;
  int nCapacity;
  double dPrevX = 0, dPrevY = 0;  // index units
  BOOL bFirst = TRUE;
  BOOL bFull = FALSE;  // a sample did not fit: the path is longer than the buffer
  double dLength = 0;  // the running length of AccumulatePathSegment
};

// Appends the sample at index position (x, y); nothing but bFull when the buffer is full.
void AppendPathSample(const CKXMatrix16& surface, TPathState& state, BOOL bSameSteps, double x, double y, double r);
// Appends the samples from the previous point to the vertex at fractions (xf, yf) of the extent
// (clamped onto the surface), the vertex included; the first vertex is sampled alone. 1, or 0 on
// cancel or a fraction that is not a number.
int AppendPathSegment(TPathState& state, BOOL bSameSteps, double xf, double yf, double r, const CKXMatrix16& surface);
// The same walk adding the distances to state.dLength (reset by the first vertex).
void AccumulatePathStep(TPathState& state, BOOL bSameSteps, double x, double y, double r);
void AccumulatePathSegment(TPathState& state, BOOL bSameSteps, double xf, double yf, double r,
                           const CKXMatrix16& surface);

// The profile around the circle or ellipse of the shape (defining points: end of the Y half-axis,
// centre, end of the X half-axis), half the smaller step apart, anticlockwise in index space
// (bCounterClockwise) or the other way; points off the surface or next to a non-measured point are
// non-measured. Z range recomputed (bRecompute) or compacted. Null when nothing fits.
std::unique_ptr<CKXMatrix16> ExtractCircleProfile(const CSnake* pShape, const CKXMatrix16* pSurface,
                                                  BOOL bCounterClockwise, BOOL bRecompute, const CComputationContext& context);
// One circle profile per member, at the member's index; members that fail or that the series
// refuses are left out.
std::unique_ptr<CKXMatrix16Series> ExtractCircleProfiles(const CKXMatrix16Series* pSeries, const CSnake* pShape,
                                                         BOOL bCounterClockwise, BOOL bRecompute, const CComputationContext& context);
