// Synthetic forms written into a new profile or surface: waves, a slope, a spherical cap, holes,
// random heights, a test pattern and a surface from a formula, and two modifiers that add a slope
// and outliers. The matrix arrives sized, with its X and Y steps set; each generator sets the Z
// step, fills every sample and compacts the Z range.
//
// Lengths are in mm (periods, radius, pick-up), ranges in um, the Z spacing in nm. Every generator
// returns 1, or 0 for a null matrix or a parameter it cannot use (a period, spacing or radius that is
// not positive, hole sizes outside (0, 100) %, a sphere smaller than the studiable, a formula that
// does not parse). A height that cannot be computed (a domain error of a formula, a point outside the
// sphere) is a non-measured point.
//
// The random kernels draw from one generator of their own per call, seeded from the seed given or,
// without one, from the clock.
#pragma once

#include <optional>
#include <random>

#include "CString.h"
#include "KXMatrix16.h"

class CComputationContext;

// 32767 steps span the range (k1), or 32000 steps (k2).
constexpr double GENERATOR_K1 = 1000.0 / 32767.0;
constexpr double GENERATOR_K2 = 1000.0 / 32000.0;

// Forms of the surface-generator operator.
enum {
  GENERATOR_CIRCULAR_SINE = 0,
  GENERATOR_SINE_X = 1,
  GENERATOR_RECTANGLE_X = 2,
  GENERATOR_TRIANGLE_X = 3,
  GENERATOR_SLOPE_X = 4,
  GENERATOR_SPHERE = 5,
  GENERATOR_CYLINDER = 6,
  GENERATOR_FORMULA = 7,
  GENERATOR_GAUSSIAN_RANDOM = 8,
  GENERATOR_LINEAR_RANDOM = 9,
  GENERATOR_BCR_TEST = 10,
  GENERATOR_SINE_X_PLUS_SINE_Y = 11,
  GENERATOR_RECTANGULAR_VOLUME = 12,
  GENERATOR_PYRAMIDAL_VOLUME = 13,
  GENERATOR_CYLINDRICAL_VOLUME = 14,
  GENERATOR_ELLIPTICAL_VOLUME = 15,
  GENERATOR_ORIENTED_SINE = 16
};

using TRandomSeed = std::optional<unsigned int>;

// Standard normal deviates by the polar method; each accepted draw gives two, returned one after
// the other.
class CGaussianDeviates {
 public:
  explicit CGaussianDeviates(const TRandomSeed& seed = std::nullopt);
  double GaussianRandomValue();
  // A pseudo-random integer 0..32767.
  int Draw() { return m_draw(m_random); }

 private:
  std::mt19937 m_random;
  std::uniform_int_distribution<int> m_draw{0, 32767};
  bool m_bPending = false;
  double m_dPending = 0.0;
};

int GenerateCircularSine(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dZSpacing, const CComputationContext& context);
int GenerateSineX(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dZSpacing, const CComputationContext& context);
int GenerateOrientedSine(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dZSpacing, double dThetaDegrees, const CComputationContext& context);
int GenerateSineXPlusSineY(CKXMatrix16* pMatrix, double dPeriod, double dRange, double dPeriod2, double dRange2, const CComputationContext& context);
int GenerateRectangleX(CKXMatrix16* pMatrix, double dPeriod, double dCyclicRatio, double dRange, const CComputationContext& context);
int GenerateTriangleX(CKXMatrix16* pMatrix, double dPeriod, double dRange, const CComputationContext& context);
// Without the geometric error a ramp of 32767 steps; with it the heights a pick-up arm of the length
// and height (mm) reads on the slope.
int GenerateSlopeX(CKXMatrix16* pMatrix, double dRange, BOOL bGeometricError, double dPickupLength,
                   double dPickupHeight, const CComputationContext& context);
// A cap of the sphere of the radius (mm) over the studiable, 32767 steps high; its Z step unit
// becomes um and its Z length unit mm.
int GenerateSphere(CKXMatrix16* pMatrix, double dRadius, const CComputationContext& context);
// One hole of HoleSizeX x HoleSizeY percent of the studiable in its middle, 0 around it. The pyramid
// is 32767 steps deep at its centre.
int GenerateRectangularVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context);
int GeneratePyramidalVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context);
int GenerateCylindricalVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context);
int GenerateEllipticalVolume(CKXMatrix16* pMatrix, double dHoleSizeX, double dHoleSizeY, double dRange, const CComputationContext& context);
int GenerateGaussianRandom(CKXMatrix16* pMatrix, double dRange, const CComputationContext& context, const TRandomSeed& seed = std::nullopt);
int GenerateLinearRandom(CKXMatrix16* pMatrix, double dRange, const CComputationContext& context, const TRandomSeed& seed = std::nullopt);
int GenerateBcrTestPattern(CKXMatrix16* pMatrix, double dRange, const CComputationContext& context);
// z = f(x, y) in mm, x and y in mm about the centre. A text that does not parse gives 0 and, with
// pError, the formula's error text; the matrix is then left as it was.
int GenerateSurfaceFromFormula(CKXMatrix16* pMatrix, const CString& strEquation, const CComputationContext& context, const TRandomSeed& seed = std::nullopt,
                               CString* pError = nullptr);

// Adds a slope along X (um per mm), widening the Z step when the heights would need more than 32767
// steps. 0 for a null matrix.
int AddSlopeX(CKXMatrix16* pMatrix, double dSlope, const CComputationContext& context);
// n points at random become twice the Z minimum or twice the Z maximum. 0 for a null matrix.
int AddOutliers(CKXMatrix16* pMatrix, int nOutliers, const CComputationContext& context, const TRandomSeed& seed = std::nullopt);
