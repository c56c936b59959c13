// The filters' settings in the profile. The code that runs a filter reads them and hands them to the
// filtering kernels, which read no setting themselves.
#pragma once

#include "WinTypes.h"

// A filter's end margins: fractions of the cut-off in points, at the start and at the end. A stored
// fraction is used when it is a number from 0 to kMaxEndCutFraction (far past any real margin).
constexpr double kMaxEndCutFraction = 10.0;
struct TEndCutFractions {
  double c1;
  double c2;
};

struct TFilterPrefs {
  // "EEMethod" of "Settings\EndEffects": 1 mirror, 2 point symmetry, 3 constant, 0 none.
  int nEndEffectMethod = 1;
  // "CutEnds-c1" and "CutEnds-c2" of "General\Filters\" and the filter's name.
  TEndCutFractions gaussian{0.5, 0.5};           // "Gaussian" (and any other code)
  TEndCutFractions rc2PhaseCorrected{0.5, 0.5};  // "RC2-PC"
  TEndCutFractions rc2{1.0, 0.0};                // "RC2"
  TEndCutFractions spline{0.5, 0.5};             // "Spline"
  // "beta" of "General\Filters\Spline": the tension, 0 for the cubic spline.
  double dSplineBeta = 0.0;
  // "General\Filters\RobustRegression": "nIterationProfile" and "nIterationSurface", the reweighted
  // passes, each within 1..50; "nDegree" within 0..2, 2 selecting the second-order regression.
  int nRobustPassesProfile = 6;
  int nRobustPassesSurface = 4;
  int nRobustDegree = 0;
  // The fewest points a cut-off spans: "nMinPtCutoffSurface" of "Filters" for a profile and
  // "nMinPtCutoffProfile" for a surface (the key names are crossed; stored settings rely on it).
  int nMinCutoffPointsProfile = 7;
  int nMinCutoffPointsSurface = 3;
};

// The settings as the profile holds them, each out-of-range value replaced as said above.
TFilterPrefs ReadFilterPrefs();
