// Fractal dimension of a profile or a surface from a log-log plot: a measure of the relief at a
// decreasing series of scales, straight lines fitted over the first and the last plot points, the
// dimension from the slope of the last fit. Methods: 1 box counting (also any code other than 2 and
// 3), 2 morphological envelopes, 3 compass (profiles only).
#pragma once

#include <memory>

#include "ComplexMatrix.h"
#include "KXMatrix16.h"

enum : int { FRACTAL_BOX_COUNTING = 1, FRACTAL_MORPHOLOGICAL = 2, FRACTAL_COMPASS = 3 };

// Fit over the first plot points (largest scales) and over the last ones (smallest scales, the last
// point left out); index ranges [from, to). All 0 when the plot has fewer than 8 points.
struct TFractalFit {
  double dFirstSlope = 0, dFirstIntercept = 0, dFirstR2 = 0;
  int nFirstFrom = 0, nFirstTo = 0;
  double dLastSlope = 0, dLastIntercept = 0, dLastR2 = 0;
  int nLastFrom = 0, nLastTo = 0;
};

// Number of scales for a scale ratio a (percent): 0 when the first scale (a quarter of the shorter
// side, made odd) is below 5.
int FractalScaleCount(const CKXMatrix16* pStudiable, double dRatio);

// Plot points (x = ln scale, y = ln measure; one pair per scale, largest scale first) in a new
// matrix; null for a null studiable (the compass also for a surface, the envelopes on a cancel).
void FractalBoxCounting(const CKXMatrix16* pStudiable, std::unique_ptr<CKXComplexMatrix>& pPlot, double dRatio);
void FractalMorphological(const CKXMatrix16* pStudiable, std::unique_ptr<CKXComplexMatrix>& pPlot, double dRatio);
void FractalCompass(const CKXMatrix16* pStudiable, std::unique_ptr<CKXComplexMatrix>& pPlot, double dRatio);

// Least squares over the points [p, q): slope, intercept and squared correlation (1 for points on
// a horizontal line).
void LinearFitOfPlot(const CKXComplexMatrix& plot, int p, int q, double& dSlope, double& dIntercept, double& dR2);
void FitFractalPlot(const CKXComplexMatrix* pPlot, TFractalFit& fit);

// The dimension, or -8888 when it falls outside [1, 2) for a profile or [2, 3) for a surface, or the
// first fit's r2 is below 0.6. The plot, the last fit's slope and both fits are handed back when
// asked for. Non-measured points count with heights filled in from the measured ones.
double FractalDimension(const CKXMatrix16* pStudiable, double dRatio, double* pLastSlope,
                        std::unique_ptr<CKXComplexMatrix>* pPlot, int nMethod, TFractalFit* pFit = nullptr);
// The dimension alone.
double FractalDimensionValue(int nMethod, const CKXMatrix16* pStudiable, double dRatio);
