// The charts study frames, statistics frames and views plot into a rectangle: point symbols, scatter
// plots, spectrum bars in one colour, histograms, bearing-ratio class bars, polar curves, motif
// outlines and fractal plots. The curve itself, its symbols, the spectrum bars with a mask and the
// transposed profile come from the imaging layer (CurveDraw.h, ProfilePlots.h).
#pragma once

#include <utility>
#include <vector>

#include "CurveDraw.h"
#include "ProfilePlots.h"

class CAxis;
class CCurveDescriptor;
class CMotifs;

// One symbol of the descriptor at (x, y) with a pen of its own.
void DrawPointSymbol(int y, int x, CDC* pDC, const CCurveDescriptor& style);
// One symbol per index measured in both profiles; nothing when their sizes differ or a range is empty.
void DrawScatterPoints(CDC* pDC, const CZAxisDisplayPrefs* pXPrefs, const CZAxisDisplayPrefs* pYPrefs,
                       const CCurveDescriptor& style, LPCRECT lpRect, const CKXMatrix16* pYProfile,
                       const CKXMatrix16* pXProfile);
void DrawSpectrumBarsOneColour(CDC* pDC, int nColor, BOOL bFilled, int nZoom, LPCRECT lpRect, double dStartFraction,
                               const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* pProfile);
// The profile's samples are class counts, summed into nClasses bars; the largest bar total goes out.
void DrawHistogramBars(double& dLargest, const CKXMatrix16* pProfile, CDC* pDC, int nClasses, int nColor,
                       const CZAxisDisplayPrefs* pPrefs, LPCRECT lpRect);
// Horizontal class bars of a bearing-ratio curve; the largest class value goes out.
void DrawBearingHistogram(const CKXMatrix16* pProfile, CDC* pDC, int nClasses, int nColor,
                          const CZAxisDisplayPrefs* pPrefs, double& dLargest, LPCRECT lpRect);
// The transposed profile, indexes downwards when the axis runs left to right.
void DrawProfileCurve(const CKXMatrix16* pProfile, CDC* pDC, int nColor, const CZAxisDisplayPrefs* pPrefs,
                      const CAxis& axis, LPCRECT lpRect);
// Samples as radii at X-step degrees per index; with bHalfPlane the centre sits on the bottom edge.
void DrawRosaceCurve(int nColor, const CZAxisDisplayPrefs* pPrefs, BOOL bHalfPlane, LPCRECT lpRect, CDC* pDC,
                     const CKXMatrix16* pProfile);
// Each motif (peak, valley, peak) whose width lies in the motifs' limits, as a three-sided outline at
// the levels of pLevels.
void DrawMotifOutlines(CDC* pDC, const CKXMatrix16* pProfile, int nColor, const CZAxisDisplayPrefs* pPrefs,
                       const CMotifs* pMotifs, const CKXMatrix16* pLevels, LPCRECT lpRect);
// Filled squares joined by a dotted line; nothing without two distinct points on each axis.
void DrawFractalPoints(CDC* pDC, const std::vector<std::pair<float, float>>& points, int nColor, LPCRECT lpRect);

// The value of a sample in the profile's Z length unit.
double SampleInLengthUnits(const CKXMatrix16* pProfile, LONG nSample);
