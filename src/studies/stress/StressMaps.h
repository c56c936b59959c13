// The wafer stress computation on a polar difference map (the height change of a wafer between a scan
// before and a scan after a film was deposited): curvature of each radial line from a polynomial fit,
// Stoney's stress factor, the stress and radius maps, the column-band results and the stretches of
// the radial lines that cross a selection zone.
#pragma once

#include <memory>

#include "DiscMatrix.h"

class CSnake;
class CProxyBarGraph;

// Marks a map point without value inside the computation.
constexpr double STRESS_MAP_NO_VALUE = 1e308;

// K = ts^2 / tf * E / 6 with the thicknesses in µm: stress = K * curvature (1/µm). In MPa for the
// unit "MPa" (exactly that text), in dynes/cm² for any other.
double StoneyStressFactor(double dWaferThicknessMm, double dFilmThicknessMm, double dElasticity,
                          const CString& strUnit);

// The stress map ((nx - 2) x ny, Z in the stress unit) and the radius map (same size, Z in µm) of the
// difference map; one polynomial fit of degree nDegree per radial line. FALSE (maps untouched) for a
// map of fewer than 3 columns or a degree out of range.
BOOL BuildStressMaps(const CDiscMatrix& difference, int nDegree, double dFactor, const CString& strUnit,
                     std::unique_ptr<CDiscMatrix>& pStress, std::unique_ptr<CDiscMatrix>& pRadius,
                     const CProxyBarGraph* pProgress);

// Stress over the fixed column bands of the stress map: the mean over 5 % .. 95 % of the columns, the
// value of largest magnitude there (its sign kept) and the mean over the middle third.
struct TStressBands {
  double dAverage = 0;
  double dMaximum = 0;
  double dCentre = 0;
};
TStressBands ComputeStressBands(const CDiscMatrix& stress);

// One stretch of a radial line: the mean stress of its columns and the height range (mm) left once the
// line through its two end regions (5 % of the points each) is removed; the deflection stays 0 when
// that levelling fails (fewer than 20 points).
void MeasureStressLinePortion(int a, const CDiscMatrix& difference, const CDiscMatrix& stress, int nRow, int b,
                              double& dDeflectionMm, double& dStress);

// The mean deflection (mm) and stress of the stretches where the radial lines cross the zone, those
// shorter than dLimit (a fraction of the line) left out; nCount the stretches taken (0: both means 0).
void MeasureStressZone(const CDiscMatrix& difference, const CDiscMatrix& stress, CSnake& zone, double dLimit,
                       double& dDeflectionMm, double& dStress, int& nCount);
