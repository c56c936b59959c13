// The settings an old axonometric frame hands to the frame that replaces it, as that frame names them.
#pragma once

#include "AxonometricReplacement.h"

// What the wire-mesh and continuous frames know of their view.
struct TAxonometricView {
  int nRendering = 0;
  int nMeshGap = 1;
  int nAlpha = 45, nBeta = 30;
  int nBkColor = 27, nBkMeshColor = 6, nSavedBkMeshColor = 6, nMeshColor = 0, nLayoutColor = 3;
  BOOL bWithGrid = FALSE;
};

// nKind 1: a wire-mesh frame, 2: a continuous one. The Z display, scale flag and palette are the
// caller's to add.
TAxonometricReplacement MakeAxonometricRecord(UINT nKind, const TAxonometricView& view);
