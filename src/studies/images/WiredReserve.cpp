/*
 * Draws a surface as an axonometric view, using CContinuousAxonometric for rendering 2 and
 * CWiredAxonometric otherwise, and caches the result in m_pImageCache. m_nRedrawState tells
 * DoDrawings whether to recolour that picture, compute it again or just draw it. Setting
 * m_nForceRecompute to 3 orders a new picture at the next screen drawing; copying, loading
 * settings and high-resolution printing do so. InitReserve chooses the mesh gap from the surface's
 * size unless m_bLoaded shows that the gap came from an archive or another frame.
 */
#include "WiredReserve.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Archive.h"
#include "ContinuousAxonometric.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "Saturated.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameParts.h"
#include "WiredAxonometric.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CWiredReserve, C3DReserve, VERSIONABLE_SCHEMA | 4)

namespace {
}  // namespace

CReserve* NewWiredReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CWiredReserve(pView, rect, nBankPosition);
}

CWiredReserve::CWiredReserve() { InitWiredDefaults(); }

CWiredReserve::CWiredReserve(CView* pView, const CRect& rect, int nBankPosition)
    : C3DReserve(pView, rect, nBankPosition) {
  InitWiredDefaults();
}

CWiredReserve::CWiredReserve(const CWiredReserve& o) : C3DReserve(o) {
  // Must come before the assignments below, since it resets several of the same fields.
  InitWiredDefaults();
  m_WithLines = o.m_WithLines;
  m_WithScale = o.m_WithScale;
  m_Rendering = o.m_Rendering;
  m_MeshGap = m_nSavedMeshGap = o.m_MeshGap;
  m_BkMeshColor = o.m_BkMeshColor;
  m_MeshColor = o.m_MeshColor;
  // Keeps InitReserve from replacing the copied mesh gap with one computed from the surface.
  m_bLoaded = TRUE;
  m_nForceRecompute = 3;
}

void CWiredReserve::InitWiredDefaults() {
  m_Rendering = 1;
  m_WithScale = TRUE;
  m_nToolbarId = IDR_WIRED_TOOLBAR;
  m_nSettingsSectionId = IDS_WIREDRES_SECTION;
  m_bNormalisable = TRUE;
  m_BkMeshColor = m_nSavedBkMeshColor = m_MeshColor = 0;
  // never activated in place
  m_bActivatable = FALSE;
}

CReserve* CWiredReserve::Clone() const { return new CWiredReserve(*this); }

CReserve* CWiredReserve::CreateReplacementReserve(const CRect& rect, int nBankPosition, CView* pView) {
  return MakeReplacement(1, rect, nBankPosition, pView);
}

int CWiredReserve::MeshGapFor(int nx, int ny) {
  // The gap grows with the number of points and stays between 1 and 10: 100 x 100 gives 0.61,
  // rounded to 1; 256 x 256 gives 4; 512 x 512 gives 16, cut to 10. The product is taken in double
  // so that large sizes cannot overflow an int.
  return std::clamp<LONG>(SaturatedRound(static_cast<double>(nx) * ny / 16384.0), 1, 10);
}

BOOL CWiredReserve::InitReserve() {
  // Goes straight to CMetrologyReserve, past the direct base, so the normalisation mode and
  // rotation speed are set here.
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // The stored preference is one higher than the mode: the default 0 gives -1.
  m_nNormalizationMode = static_cast<int>(ShellGetProfileInt(u"Prefs", u"nNormalisation", 0)) - 1;
  UpdateRotationSpeed();
  if (!m_bLoaded) {
    const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
    if (!m) return FALSE;
    m_MeshGap = m_nSavedMeshGap = MeshGapFor(m->GetNx(), m->GetNy());
  }
  return TRUE;
}

void CWiredReserve::OnStudiableReplaced(const CStudiableRef*, CKXObject*) {
  m_nRedrawState = REDRAW_RECOMPUTE;
  // Fits the mesh gap to the new surface's size, unless the gap was loaded or copied.
  InitReserve();
}

// ---- drawing ----

void CWiredReserve::HighResolutionFactors(int nXDpi, int nYDpi, int nRendering, int& fx, int& fy, BOOL& bHalved) {
  // Integer divisions: if kScreenPixelsPerInch is 96, 600 dpi gives 6, halved to 3 for renderings
  // 0 and 1. Halving needs both factors above 1, so it cannot bring one to 0, but a resolution
  // below the screen's does; DoDrawings therefore raises the print scale to at least 1.
  fx = nXDpi / kScreenPixelsPerInch;
  fy = nYDpi / kScreenPixelsPerInch;
  bHalved = fx > 1 && fy > 1 && (nRendering == 0 || nRendering == 1);
  if (bHalved) {
    fx /= 2;
    fy /= 2;
  }
}

void CWiredReserve::SetReservedEntries(CDIB* pDIB) const {
  if (!pDIB) return;
  // These entries must match the ones the drawers paint with. Entry 254 is the mesh colour in
  // rendering 2 but the mesh background in the others, where the mesh colour moves to 255.
  pDIB->SetColorTableEntry(253, m_BkColor);
  if (m_Rendering == 2) {
    pDIB->SetColorTableEntry(254, m_MeshColor);
  } else {
    pDIB->SetColorTableEntry(254, m_BkMeshColor);
    pDIB->SetColorTableEntry(255, m_MeshColor);
  }
  pDIB->SetColorTableEntry(250, m_LayoutColor);
}

void CWiredReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect plot = PlotRect(left, top, right, bottom);
  CRect frame(left, top, right, bottom);
  // Taken from the plot before scaling, so that on paper both are converted from the same screen
  // layout.
  CRect strip(plot.right, plot.top, plot.right + m_nScaleStripWidth, plot.bottom);
  int width = plot.Width(), height = plot.Height();
  int fx = 1, fy = 1;
  const BOOL printing = pDC->IsPrinting();
  if (printing) {
    if (!m_bPrintable) return;
    const int ydpi = pDC->GetDeviceCaps(LOGPIXELSY);
    plot = ScaleRectToDeviceDpi(pDC, plot.left, plot.top, plot.right, plot.bottom);
    strip = ScaleRectToDeviceDpi(pDC, strip.left, strip.top, strip.right, strip.bottom);
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    // Both sides use the vertical resolution, so the computed picture keeps the screen's
    // proportions even on a printer whose two resolutions differ; DrawInRect then fits it to the
    // plot.
    width = MulDiv(width, ydpi, kScreenPixelsPerInch);
    height = MulDiv(height, ydpi, kScreenPixelsPerInch);
    if (PrintsHighResolution()) {
      BOOL halved = FALSE;
      HighResolutionFactors(pDC->GetDeviceCaps(LOGPIXELSX), ydpi, m_Rendering, fx, fy, halved);
      // The picture is computed at half size and enlarged when drawn, in step with the halved
      // factors that set the print scale.
      if (halved) {
        width /= 2;
        height /= 2;
      }
      // The print needs a picture of its own size, which then replaces the cached one; the force
      // flag makes the next screen drawing compute its picture again.
      m_nRedrawState = REDRAW_RECOMPUTE;
      m_nForceRecompute = 3;
    }
  } else if (m_nForceRecompute == 3) {
    m_nForceRecompute = 0;
    m_nRedrawState = REDRAW_RECOMPUTE;
  }

  if (m_nRedrawState == 1 && m_pImageCache) {
    SetReservedEntries(m_pImageCache.get());
    m_nRedrawState = REDRAW_NONE;
  } else if (m_nRedrawState == REDRAW_RECOMPUTE || m_nRedrawState == REDRAW_NORMALISATION) {
    if (const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) {
      std::unique_ptr<CAxonometric> drawer;
      CDIB* dib = nullptr;
      // The old picture goes before the new one is rendered; if rendering fails, nothing is drawn
      // below instead of an outdated view.
      m_pImageCache.reset();
      if (m_Rendering == 2) {
        auto c = std::make_unique<CContinuousAxonometric>();
        c->InitContinuous(m_MeshGap, height, m, m_Alpha, m_Beta, width);
        drawer = std::move(c);
      } else {
        auto w = std::make_unique<CWiredAxonometric>();
        w->InitWired(m, m_Alpha, m_Beta, width, height, m_MeshGap);
        drawer = std::move(w);
      }
      // The drawer's options and aspect must be set before Render, which produces the finished
      // bitmap.
      drawer->m_bWithScales = m_bWithGridXYZ;
      drawer->m_nPrintScale = std::max(1, std::max(fx, fy));
      drawer->m_nRenderingMode = m_Rendering;
      drawer->m_nLabelColour = GetContrastColourIndex(m_BkColor);
      SetDrawerAspect(*drawer, *m);
      if (m_Rendering == 2)
        dib = static_cast<CContinuousAxonometric&>(*drawer).Render(pDC, m_pZDisplay.get(), m_BkColor, m_MeshColor, 3.0,
                                                                   1.0);
      else
        dib = static_cast<CWiredAxonometric&>(*drawer).Render(pDC, m_pZDisplay.get(), m_Rendering, m_BkColor,
                                                              m_BkMeshColor);
      m_pImageCache.reset(dib);
      if (dib) {
        SetReservedEntries(dib);
        // a print keeps the captions where the screen picture put them
        if (!printing || (m_ptZCaption.x == 0 && m_ptZCaption.y == 0)) TakeAnchors(*drawer, dib);
      }
      // The new bitmap does not carry the frame's palette yet, so it is set again.
      if (m_pPalette) SetPalette(m_pPalette);
    }
    m_nRedrawState = REDRAW_NONE;
  }

  if (m_pImageCache)
    m_pImageCache->DrawInRect(pDC, plot.left, plot.top, plot.right, plot.bottom, m_NbColors, nullptr, m_BkColor == 7,
                              253, SRCCOPY, COLORONCOLOR);
  if (m_WithScale) DrawPaletteScale(pDC, strip, m_BkColor, frame, 25);
  if (m_bWithGridXYZ) {
    DrawAxisCaptions(pDC, plot);
    DrawViewAngleCaption(pDC, plot);
  }
}

// ---- settings ----

BOOL CWiredReserve::ExchangeSettings(CSettingsExchange& x) {
  // When m_BkMeshColor is missing the result is FALSE, though the base's settings have already
  // been exchanged.
  if (!C3DReserve::ExchangeSettings(x) || !x.Has(u"m_BkMeshColor")) return FALSE;
  x.Colour(u"m_BkMeshColor", m_BkMeshColor, 0, kMaxFrameColorIndex);
  x.Int(u"m_WithLines", m_WithLines, 0);
  // Loaded settings may change the geometry as well as the colours, so recolouring the cached
  // picture would not be enough.
  if (x.IsLoading()) m_nForceRecompute = 3;
  return TRUE;
}

// ---- archive ----

void CWiredReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<C3DReserve>(ar, *this, kSchema);
  if (ar.IsStoring()) {
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // Schema 1 held a lines flag of its own: 0 becomes rendering 1, another value rendering 0.
  if (schema == 1) {
    LONG withLines = 0;
    ar >> withLines;
    m_Rendering = withLines == 0 ? 1 : 0;
  }
  // Schemas 1 and 2 kept the mesh background colour here, after the lines flag if there is one.
  // Format versions 0 to 5 used older colour indices, which are remapped in place in the int copy.
  if (schema <= 2) {
    LONG colour = 0;
    ar >> colour;
    int c = colour;
    if (version >= 0 && version <= 5) RemapLegacyColorIndex(c);
    m_BkMeshColor = c;
  }
  if (schema > 3) study_archive::SerializeReserved(ar);
  // Keeps a later InitReserve from replacing the archived mesh gap with a computed one.
  m_bLoaded = TRUE;
}
