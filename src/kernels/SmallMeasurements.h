// Short measurements on a profile or surface that change nothing: the best shift between two
// profiles, closed-form least-squares planes and lines, the projected and developed areas, and the
// extremes and mean height of a labelled region. Label grids have the layout of a point mask. The
// "no value" marker is -8888.
#pragma once

#include "KXMatrix16.h"
#include "ZDisplayConversion.h"

constexpr double MEASURE_NO_VALUE = -8888.0;

// The shift (in points) that best lays the other profile onto the reference (least sum of absolute
// differences over the pairs measured in both, shifts -n/4 .. n/4, the most negative on ties); its
// opposite goes to nShift. 1, or 0 when a profile is missing or their point counts differ.
int FindBestProfileShift(const CKXMatrix16* pReference, const CKXMatrix16* pOther, int& nShift);

// z = a x + b y + c over the points of cell 9 of the mask (every point without one), x the column
// and y the row, z the raw sample; b = 0 for a profile. Too few points for a slope give slope 0.
void FitPlaneClosedForm(const CKXMatrix16* pStudiable, double& a, double& b, double& c, const CMask* pMask);

// z = a x + b y + c over the points whose cell in the mask equals the value and that the
// studiable's own mask (when it has one) marks measured; x the column, y the row, z the raw sample.
// 1, or 0 with the outputs unchanged when the points do not fix a plane (fewer than three, all on
// one line) or the mask does not fit the studiable.
int FitPlaneOverMask(const CKXMatrix16* pSurface, const CMask* pMask, BYTE value, double& a, double& b, double& c);

// The least-squares plane (a line for a profile) through the measured points of the studiable's own
// mask (every point without one): slopes along X and Y per point index and the intercept, in sample
// units. nFlags is kept for callers that pass 0.
void FitLeastSquaresPlane(const CKXMatrix16* pStudiable, double& dSlopeX, double& dIntercept, double& dSlopeY,
                          int nFlags = 0);

// The least-squares line z = slope x + intercept of the measured points nFirst .. nEnd-1 (-1: the
// start, the end), x and z in mm, and its coefficient of determination. 1, or 0 with every output
// MEASURE_NO_VALUE when fewer than two distinct positions remain (r2 alone is MEASURE_NO_VALUE for
// a flat line).
int FitLineWithDetermination(const CKXMatrix16* pProfile, int nFirst, int nEnd, double& dSlope, double& dIntercept,
                             double& dR2);

// Over the measured points whose label is not the excluded one (every measured point without a
// grid): their projected area and the developed area of their cells, in the square of the X
// length unit.
void ComputeAreasOfHeights(const CKXMatrix16* pSurface, const CMask* pLabels, BYTE excludedLabel, double& dProjected,
                           double& dDeveloped);

// The first lowest and first highest points carrying the label, in row order: positions in the
// length units (plus the offset of an absolute axis), heights converted for display. All
// MEASURE_NO_VALUE without such a point.
void FindRegionExtremes(const CKXMatrix16* pStudiable, const CMask* pLabels, BYTE label, double& dLowX, double& dLowY,
                        double& dLowZ, double& dHighX, double& dHighY, double& dHighZ,
                        const IZDisplayConversion& display);
// The mean raw sample of the label's points (truncated) converted for display; MEASURE_NO_VALUE
// without such a point.
double MeanRegionHeight(const CKXMatrix16* pStudiable, const CMask* pLabels, BYTE label,
                        const IZDisplayConversion& display);
