// What an old axonometric frame hands over, when a document is opened, to the frame class that
// replaces it: its settings as the new class names them, and where to find a maker of that class.
// The makers register by class name, so that the old frames never link the new frame's code.
#pragma once

#include "WinTypes.h"

class CKXPalette;
class CRect;
class CReserve;
class CView;
class CZAxisDisplayPrefs;

struct TAxonometricReplacement {
  UINT nKind = 0;  // 1 wire-mesh, 2 continuous
  int nRenderingMode = 0;
  BOOL bLighting = FALSE;
  BOOL bHasComplexity = FALSE;
  double dComplexity = 0;
  BOOL bHasVerticalScale = FALSE;
  float fVerticalScale = 0;  // index 2 of the vertical scales
  int nBkColor = 0, nBkMeshColor = 0, nBkBWMeshColor = 0, nMeshColor = 0, nLayoutColor = 0;
  float fAngleX = 0;
  BOOL bHasZoom = FALSE;
  float fZoom = 0;
  float fAngleZ = 0;
  BOOL bHasCamera = FALSE;
  float fCamera0 = 0;  // index 0 of the camera position
  BOOL bShowRulers = FALSE, bShowBulk = FALSE;
  float fFontColor[3] = {0, 0, 0};  // red, green, blue in 0..1
  const CZAxisDisplayPrefs* pZDisplay = nullptr;
  BOOL bWithScale = FALSE;
  CKXPalette* pPalette = nullptr;  // the new frame becomes one of its users
};

// A new frame of the registered class from the record, or null when it cannot be made.
using TAxonometricReplacementMaker = CReserve* (*)(const TAxonometricReplacement& record, CView* pView,
                                                   const CRect& rect, int nBankPosition);

void RegisterAxonometricReplacement(const char* pszClassName, TAxonometricReplacementMaker pMaker);
// Null unless the class is known to the run-time class registry and a maker was registered for it.
CReserve* MakeAxonometricReplacement(const char* pszClassName, const TAxonometricReplacement& record, CView* pView,
                                     const CRect& rect, int nBankPosition);
BOOL CanMakeAxonometricReplacement(const char* pszClassName);
