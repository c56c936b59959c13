// Two plots of a profile beside the curve: the spectrum as bars centred on their samples, and the
// profile transposed (heights across, indexes down) for bearing-ratio curves and volume frames.
#pragma once

#include "DC.h"

class CDIB;
class CKXMatrix16;
class CMask;
class CZAxisDisplayPrefs;

// The display window of a profile (first and last column); the whole profile when the stored window
// is empty.
void GetProfileDisplayWindow(const CKXMatrix16* pProfile, int& w0, int& w1);
// Bars of the samples in nColor, those marked non-measured (22) in pMask in nNonMeasuredColor (standard
// colour indexes); filled bars or outlines; pixel columns when a sample is narrower than a pixel.
void DrawSpectrumBars(const CKXMatrix16* pProfile, CDC* pDC, LPCRECT lpRect, const CMask* pMask, int nColor,
                      int nNonMeasuredColor, const CZAxisDisplayPrefs* pPrefs, BOOL bFilled, int nZoom,
                      double dStartFraction);
// A new curve bitmap (NewCurveBitmap) of the spectrum's bars over its whole display window, filled
// bars at zoom 2, entry 1 the non-measured colour for the bins pMask excludes. Null when the bitmap
// or its device context cannot be made; a memory exception passes through. Owned by the caller.
CDIB* MakeSpectrumBarsBitmap(const CKXMatrix16* pSpectrum, CDC* pDC, int nWidth, int nHeight, const CMask* pMask,
                             int nCurveColor, int nBackgroundColor, int nNonMeasuredColor);
// The profile transposed. nAxisOrientation is that of the plot's axis (1: indexes from the top down).
void DrawProfileCurve(const CKXMatrix16* pProfile, CDC* pDC, int nColor, const CZAxisDisplayPrefs* pPrefs,
                      int nAxisOrientation, LPCRECT lpRect);
