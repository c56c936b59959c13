// The values the distance frame reads off a profile: thirteen values between the two bars of a pair
// (distances, heights, slopes, the least-squares circle and line through the measured points between
// them), and the coordinates of single points. Window-free: the frame registers and shows them.
#pragma once

#include "WinTypes.h"

class CKXMatrix16;
class CMask;
class CProxyBarGraph;
class CZAxisDisplayPrefs;

// The values of a pair, in the order of the frame's list.
enum EDistanceValue {
  DISTANCE_HORIZONTAL = 0,
  DISTANCE_HEIGHT,
  DISTANCE_OBLIQUE,
  DISTANCE_SLOPE,
  DISTANCE_ANGLE,
  DISTANCE_MEAN_HEIGHT,
  DISTANCE_RADIUS,
  DISTANCE_LS_SLOPE,
  DISTANCE_LS_ANGLE,
  DISTANCE_LEFT_X,
  DISTANCE_RIGHT_X,
  DISTANCE_LEFT_Z,
  DISTANCE_RIGHT_Z,
  DISTANCE_VALUE_COUNT
};

// A bar as the computation sees it: its position as a fraction of the profile and whether it is shown.
struct TDistanceBar {
  double dPosition = 0;
  BOOL bActive = TRUE;
};

// A pair's values without the fits (those read "no value"). Every value that compares the two bars
// reads from the sample under each bar, the index the bars are drawn at. Distances and abscissas
// are in the X length unit, heights in the Z length unit, slopes in Z unit per X unit, angles in
// degrees. A pair whose bars share one sample has no slope nor angle.
void ComputePairDistances(const CKXMatrix16& profile, const CZAxisDisplayPrefs& display, const TDistanceBar& left,
                          const TDistanceBar& right, double values[DISTANCE_VALUE_COUNT]);

// The fitted values of a pair: the radius of the least-squares circle (X length unit) and the slope
// and angle of the least-squares line through the measured samples between the two bars. fitMask
// is an nx x 1 scratch mask; progress is the caller's level (stages 50 and 100 of a nested one).
void FitPairDistances(const CKXMatrix16& profile, const TDistanceBar& left, const TDistanceBar& right, CMask& fitMask,
                      const CProxyBarGraph& progress, double values[DISTANCE_VALUE_COUNT]);

// A point of the profile: X = index x X step (no offset), Z as displayed (no value on an unmeasured
// sample), and the index.
struct TProfilePoint {
  int nIndex = 0;
  double dX = 0;
  double dZ = 0;
};
TProfilePoint ProfilePointAt(const CKXMatrix16& profile, const CZAxisDisplayPrefs& display, int nIndex);
