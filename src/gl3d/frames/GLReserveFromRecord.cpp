/*
 * Builds a 3-D frame from a record by constructing it and then overwriting the settings of the
 * frame and its render context, and returns null for any kind but meshed and continuous.
 */
#include <algorithm>

#include "AxonometricReplacement.h"
#include "GLReserve.h"
#include "GLRenderContext.h"
#include "KXPalette.h"
#include "ZAxisDisplayPrefs.h"

CReserve* NewGLReserveFromRecord(const TAxonometricReplacement& r, CView* pView, const CRect& rect,
                                 int nBankPosition) {
  if (r.nKind != CGLReserve::KIND_MESHED && r.nKind != CGLReserve::KIND_CONTINUOUS) return nullptr;
  auto* f = new CGLReserve(pView, rect, r.nKind, nBankPosition);
  CGLRenderContext& rc = *f->m_pRenderContext;
  rc.m_nRenderingMode = r.nRenderingMode;
  rc.m_bLighting = r.bLighting;
  // Fields with a bHas flag are copied only when it is set; otherwise the value from construction
  // stays.
  if (r.bHasComplexity) rc.m_dComplexity = r.dComplexity;
  if (r.bHasVerticalScale) rc.vScale[2] = r.fVerticalScale;
  rc.m_BkColor = r.nBkColor;
  rc.m_BkMeshColor = r.nBkMeshColor;
  rc.m_BkBWMeshColor = r.nBkBWMeshColor;
  rc.m_MeshColor = r.nMeshColor;
  rc.m_LayoutColor = r.nLayoutColor;
  rc.m_fAngleX = r.fAngleX;
  if (r.bHasZoom) rc.m_fZoom = r.fZoom;
  rc.m_fAngleZ = r.fAngleZ;
  if (r.bHasCamera) rc.vCamera[0] = r.fCamera0;
  rc.m_bShowRulers = r.bShowRulers;
  rc.m_bShowBulk = r.bShowBulk;
  std::copy_n(r.fFontColor, 3, rc.m_FontColor);
  // Copies the contents, so the frame keeps its own preferences object.
  if (r.pZDisplay) f->m_pZDisplay->CopyFrom(*r.pZDisplay);
  f->m_WithScale = r.bWithScale;
  // counted as one more user of the palette
  if (r.pPalette) f->SetPalette(r.pPalette);
  return f;
}
