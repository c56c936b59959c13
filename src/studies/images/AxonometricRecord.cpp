/*
 * Translates the view state of a wire-mesh or continuous axonometric frame into the record from
 * which its replacement frame is set up.
 */
#include "AxonometricRecord.h"

#include <algorithm>

#include "KXDrawing.h"
#include "StandardColors.h"

namespace {

int WiredMode(int n) {
  switch (n) {
    case 0: return 0;
    case 2: return 11;
    case 6: return 6;
    case 7: return 5;
    default: return 1;
  }
}

}  // namespace

TAxonometricReplacement MakeAxonometricRecord(UINT nKind, const TAxonometricView& v) {
  TAxonometricReplacement r;
  const bool wired = nKind == 1;
  r.nKind = nKind;
  r.nRenderingMode = wired ? WiredMode(v.nRendering) : (v.nRendering == 3 || v.nRendering == 5 ? 10 : 7);
  r.bLighting = !wired && v.nRendering == 5;
  if (wired) {
    r.bHasComplexity = TRUE;
    // A mesh gap of 1 gives a complexity of 0.5 and a gap of 4 gives 0.2, so a wider gap means a
    // coarser mesh.
    r.dComplexity = 1.0 / (v.nMeshGap + 1);
    r.bHasVerticalScale = TRUE;
    // The factor is 1/115: a beta of 30 gives about 0.26, and from 74.75 upwards the scale stays
    // at 0.65.
    r.fVerticalScale = static_cast<float>(std::clamp(v.nBeta * 0.008695652173913044, 0.0, 0.65));
    r.bHasZoom = TRUE;
    r.fZoom = 0.5f;
    r.bHasCamera = TRUE;
    r.fCamera0 = 0.0f;
  }
  r.nBkColor = v.nBkColor;
  r.nBkMeshColor = v.nBkMeshColor;
  r.nBkBWMeshColor = v.nSavedBkMeshColor;
  r.nMeshColor = v.nMeshColor;
  r.nLayoutColor = v.nLayoutColor;
  r.fAngleX = 290.0f;
  r.fAngleZ = static_cast<float>(v.nAlpha);
  r.bShowRulers = v.bWithGrid;
  r.bShowBulk = TRUE;
  const COLORREF font = GetStandardColor(GetContrastColourIndex(v.nBkColor));
  r.fFontColor[0] = GetRValue(font) / 255.0f;
  r.fFontColor[1] = GetGValue(font) / 255.0f;
  r.fFontColor[2] = GetBValue(font) / 255.0f;
  return r;
}
