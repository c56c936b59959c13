// Studiables turned into 8-bit palette bitmaps. Index layout: 0..249 heights (two-half images: 0..124
// plain, 125..249 marked), 249 overlay, 250 non-measured points of series thumbnails, 253 background and
// transparent colour, 254 disc area, 255 non-measured points and tile frames. Every function that makes
// a bitmap returns a new CDIB owned by the caller, or null.
#pragma once

#include "WinTypes.h"

class CDC;
class CDIB;
class CKXObject;
class CKXMatrix16;
class CKXMatrix16Series;
class CKXPalette;
class CMask;
class CZAxisDisplayPrefs;

// zoom window handed to CDIB::DrawInRect: x0, x1, y0, y1
void ResetZoomWindow(double* pZoom);
double GetIndexPosition(const CKXMatrix16* pStudiable, int nIndex);

CDIB* MakeSurfaceImage(const CZAxisDisplayPrefs* pPrefs, int zx, int zy, double* pZoom, double x0, double y0,
                       const CKXMatrix16* pSurface);
CDIB* MakeSurfaceImageWithMask(const CZAxisDisplayPrefs* pPrefs, int zx, int zy, double* pZoom, double x0, double y0,
                               const CKXMatrix16* pSurface, const CMask* pMask, BYTE nMaskValue);
CDIB* MakePlainImage(int nWidth, int nHeight);
BOOL PaintNonMeasuredPoints(int nStandardColor, CDIB* pDIB, const CMask* pMask);
BOOL PaintMaskValue(int nStandardColor, const CMask* pMask, CDIB* pDIB, BYTE nMaskValue, int nEntry);
CDIB* MakeShadedSurfaceImage(const CKXMatrix16* pSurface, BOOL bHalfRange, const CMask* pMarks, BOOL bFullSize);
CDIB* MakeLitSurfaceImage(const CKXMatrix16* pSurface, BOOL bSecondLight, BOOL bHalfRange, const CMask* pMarks,
                          double dAzimuth, double dElevation, double dExaggeration, double dContrastDivisor);
CDIB* MakeProfileImage(const CKXMatrix16* pProfile, CDC* pDC, const CZAxisDisplayPrefs* pPrefs, int nWidth,
                       int nHeight, int nCurveColor, int nBackgroundColor);
CDIB* MakeDiscImage(const CKXMatrix16* pDisc, int nWidth, int nHeight, BOOL bFilled, int nDiscColor,
                    int nBackgroundColor, const CZAxisDisplayPrefs* pPrefs);
BOOL DrawDiscSamples(const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* pDisc, CDIB* pDIB, BOOL bFilled, int nRadius);
BOOL FillDiscImage(const CZAxisDisplayPrefs* pPrefs, const CKXMatrix16* pDisc, CDIB* pDIB, int nRadius);
CDIB* MakeStudiableThumbnail(const CKXObject* pStudiable, const CKXPalette* pPalette, const RECT& rect);
CDIB* MakeSurfaceSeriesThumbnail(const CKXMatrix16Series* pSeries, const CZAxisDisplayPrefs* pPrefs, const RECT& rect);
CDIB* MakeMaskOverlayImage(const CMask* pMask, int nWidth, int nHeight, int zx, int zy, double x0, double y0);
CDIB* CropDIB(const CDIB* pDIB, int zx, int zy, double x0, double y0);
CDIB* CloneDIB(const CMask* pProfileMask, const CDIB* pDIB, int nStandardColor);

// Two more images live with the classes they need, above this library: MakeLevelCurvesImage with the
// level-curve drawer (reserves/LevelCurves.h), MakeShadedTexture with the 3-D view's textures
// (gl3d/GLTexture.h).
