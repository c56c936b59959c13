/*
 * Draws a surface as a filled axonometric picture and keeps the result in m_pImageCache. Commands
 * and initialisation do not render: they change the options and set m_nRedrawState, and the next
 * DoDrawings decides whether to recolour the cached picture, render a new one through
 * CContinuousAxonometric or reuse what is there. Rendering 3 is the mode that can carry a colour
 * scale strip, and rendering 5 is the one for which contrast and intensity are enabled. Printing
 * shares the same cache, so it leaves a request for a fresh rendering behind.
 */
#include "ContinuousReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "CmdUI.h"
#include "ContinuousAxonometric.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "ImageFrameParts.h"
#include "ImagingHost.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXPalette.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "Saturated.h"
#include "SpyLog.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The schema here and kSchema must be raised together; VERSIONABLE_SCHEMA lets Serialize see the
// number of an older object and branch on it.
IMPLEMENT_SERIAL(CContinuousReserve, C3DReserve, VERSIONABLE_SCHEMA | 3)

namespace {
constexpr int kContrastChoices = 21, kIntensityChoices = 14;
}  // namespace

CReserve* NewContinuousReserve(CView* pView, const CRect& rect, int nBankPosition) {
  auto* f = new CContinuousReserve(pView, rect, nBankPosition);
  // made new by the page view: it can be activated in place
  f->m_bActivatable = TRUE;
  return f;
}

CContinuousReserve::CContinuousReserve() { InitContinuousDefaults(); }

CContinuousReserve::CContinuousReserve(CView* pView, const CRect& rect, int nBankPosition)
    : C3DReserve(pView, rect, nBankPosition) {
  InitContinuousDefaults();
}

CContinuousReserve::CContinuousReserve(const CContinuousReserve& o) : C3DReserve(o) {
  // The defaults must come before the assignments below, since they reset the rendering, the grid
  // and the palette.
  InitContinuousDefaults();
  m_bWithGridXYZ = o.m_bWithGridXYZ;
  if (o.m_pPalette) SetPalette(o.m_pPalette);
  m_Rendering = o.m_Rendering;
  // The constructor's initialiser list names only C3DReserve, so the contrast and intensity start
  // at their defaults and need this explicit assignment.
  TContinuousOptions::operator=(o);
}

void CContinuousReserve::InitContinuousDefaults() {
  SetStudyFrameKind(*this, IDR_CONTINUOUS_TOOLBAR, IDS_CONTINUOUSRES_SECTION, FRAME_ACTIVATABLE | FRAME_NORMALISABLE);
  m_Rendering = 4;
  m_WithScale = FALSE;
  m_bWithGridXYZ = FALSE;
  // The step left by the base is doubled, so 15 becomes 30; a step of 2 is the exception and
  // becomes 5.
  m_nRotationStep = m_nRotationStep == 2 ? 5 : 2 * m_nRotationStep;
  TakeDocumentPalette();
}

void CContinuousReserve::TakeDocumentPalette() {
  CKXPaletteArray* list = m_pDocument ? &m_pDocument->m_Palettes : nullptr;
  // A frame without a document, or whose document has no palettes, falls back on the host's active
  // list. If that gives nothing either, the frame's palette is left as it was.
  if (!list || list->GetSize() == 0) {
    IImagingHost* host = GetImagingHost();
    list = host ? host->GetActivePaletteList() : nullptr;
  }
  if (!list || list->GetSize() == 0 || !list->GetAt(0)) return;
  if (list->GetSize() > 1 && list->GetAt(1)) {
    SetPalette(list->GetAt(1));
    return;
  }
  // a document with a single palette still shows the surface
  SpyLogPrintf(u"WARNING: CContinuousReserve: the document has one palette, the first is used.\n");
  SetPalette(list->GetAt(0));
}

CReserve* CContinuousReserve::Clone() const {
  auto* p = new CContinuousReserve(*this);
  p->m_bActivatable = TRUE;
  return p;
}

CReserve* CContinuousReserve::CreateReplacementReserve(const CRect& rect, int nBankPosition, CView* pView) {
  return MakeReplacement(2, rect, nBankPosition, pView);
}

BOOL CContinuousReserve::InitReserve() {
  // The constructor may have found no palette list, so the search is repeated here before the base
  // initialises.
  if (!m_pPalette) TakeDocumentPalette();
  if (!C3DReserve::InitReserve()) return FALSE;
  m_nRedrawState = REDRAW_RECOMPUTE;
  return TRUE;
}

void CContinuousReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  C3DReserve::GetMargins(pLeft, pTop, pRight, pBottom);
  // This replaces the base's right margin: room is kept only when the scale strip is really drawn,
  // under the same condition as in DoDrawings.
  if (pRight) *pRight = m_WithScale && m_Rendering == 3 ? m_nScaleStripWidth : 0;
}

// ---- drawing ----

void CContinuousReserve::HighResolutionSize(int nXDpi, int nYDpi, int nWidth, int nHeight, int& fx, int& fy,
                                            int& nPictureWidth, int& nPictureHeight) {
  // The division is in whole numbers: a printer with three times the screen's density is held to
  // 2, and one below the screen's density gives 0, which is raised to 1 below.
  fx = std::min(2, nXDpi / kScreenPixelsPerInch);
  fy = std::min(2, nYDpi / kScreenPixelsPerInch);
  fx = std::max(fx, 1);
  fy = std::max(fy, 1);
  nPictureWidth = nWidth * fx;
  nPictureHeight = nHeight * fy;
  const int larger = std::max(nPictureWidth, nPictureHeight);
  // Both sides shrink by the same ratio, so the proportions hold. For example, 1000 x 600 with
  // factors of 2 becomes 2000 x 1200, then 1536 x 921, and the factors go back to 1. The products
  // are formed in long long to avoid overflow.
  if (larger > kMaxPrintSide) {
    nPictureWidth = static_cast<int>(static_cast<long long>(nPictureWidth) * kMaxPrintSide / larger);
    nPictureHeight = static_cast<int>(static_cast<long long>(nPictureHeight) * kMaxPrintSide / larger);
    fx = fy = 1;
  }
}

// Puts the frame's own colours into three fixed entries of the picture's colour table. Entry 253,
// the background, is also the index handed to DrawInRect, so the two must stay in step.
void CContinuousReserve::SetReservedEntries(CDIB* pDIB) const {
  if (!pDIB) return;
  pDIB->SetColorTableEntry(253, m_BkColor);
  pDIB->SetColorTableEntry(254, m_BkMeshColor);
  pDIB->SetColorTableEntry(250, m_LayoutColor);
}

void CContinuousReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect plot = PlotRect(left, top, right, bottom);
  CRect frame(left, top, right, bottom);
  int stripWidth = m_nScaleStripWidth;
  int width = plot.Width(), height = plot.Height();
  int fx = 1, fy = 1;
  const BOOL printing = pDC->IsPrinting();
  if (printing) {
    if (!m_bPrintable) return;
    if (PrintsHighResolution()) {
      int w = 0, h = 0;
      HighResolutionSize(pDC->GetDeviceCaps(LOGPIXELSX), pDC->GetDeviceCaps(LOGPIXELSY), width, height, fx, fy, w, h);
      // The strip grows in the same ratio as the picture. This needs the old width, so it must
      // come before width is replaced; the max guards against a plot without width.
      stripWidth = stripWidth * w / std::max(1, width);
      width = w;
      height = h;
      m_nRedrawState = REDRAW_RECOMPUTE;
    }
    // Only the target rectangles are converted to device units. width and height keep the size of
    // the picture to render, which DrawInRect then fits into the plot.
    plot = ScaleRectToDeviceDpi(pDC, plot.left, plot.top, plot.right, plot.bottom);
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
  }
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  // A normalisation redraw of more than 16384 points, for example 200 x 100, switches to a gap of
  // 4. The gap is a member, so it stays at 4 for later drawings until something else sets it.
  if (m_nRedrawState == REDRAW_NORMALISATION && m && static_cast<long long>(m->GetNx()) * m->GetNy() > 16384)
    m_MeshGap = 4;

  // State 1 with a picture at hand needs new colours only. The reserved entries are written after
  // the palette so that the frame's colours have the last word.
  if (m_nRedrawState == 1 && m_pImageCache) {
    if (m_pPalette) SetPalette(m_pPalette);
    SetReservedEntries(m_pImageCache.get());
    m_nRedrawState = REDRAW_NONE;
  } else if (m_nRedrawState == REDRAW_RECOMPUTE || m_nRedrawState == REDRAW_NORMALISATION) {
    m_pImageCache.reset();
    if (m) {
      CContinuousAxonometric drawer;
      drawer.InitContinuous(m_MeshGap, height, m, m_Alpha, m_Beta, m_WithScale ? width - stripWidth : width);
      drawer.m_bWithScales = m_bWithGridXYZ;
      drawer.m_nPrintScale = std::max(fx, fy);
      drawer.m_nRenderingMode = m_Rendering;
      drawer.m_nLabelColour = GetContrastColourIndex(m_BkColor);
      SetDrawerAspect(drawer, *m);
      m_pImageCache.reset(drawer.Render(pDC, m_pZDisplay.get(), m_BkColor, m_BkMeshColor, m_dContrast, m_dIntensity));
      if (m_pImageCache) {
        SetReservedEntries(m_pImageCache.get());
        // The caption anchors normally come from the screen rendering, and a print keeps them. A
        // print sets them only while the Z caption is still at 0, 0, as when nothing has been
        // drawn yet.
        if (!printing || (m_ptZCaption.x == 0 && m_ptZCaption.y == 0)) TakeAnchors(drawer, m_pImageCache.get());
      }
      if (m_pPalette) SetPalette(m_pPalette);
    }
    // The request is cleared even if no picture could be made, so a failed rendering is not
    // repeated at each paint; the branch below logs the empty cache instead.
    m_nRedrawState = REDRAW_NONE;
  }

  if (m_pImageCache)
    m_pImageCache->DrawInRect(pDC, plot.left, plot.top, plot.right, plot.bottom, m_NbColors, nullptr, m_BkColor == 7,
                              253, SRCCOPY, COLORONCOLOR);
  else
    SpyLogPrintf(u"ERROR: CContinuousReserve::DoDrawings(), image == NULL.\n");
  if (m_WithScale && m_Rendering == 3) {
    const int strip = printing ? ScaleXPairToDeviceDpi(pDC, m_nScaleStripWidth, 0).first : m_nScaleStripWidth;
    // The strip starts at the plot's right edge, in the margin that GetMargins keeps for it.
    DrawPaletteScale(pDC, CRect(plot.right, plot.top, plot.right + strip, plot.bottom), m_BkColor, frame, 25);
  }
  if (m_bWithGridXYZ) {
    DrawAxisCaptions(pDC, plot);
    DrawViewAngleCaption(pDC, plot);
  }
  // the screen picture is made again after a print
  if (printing) m_nRedrawState = REDRAW_RECOMPUTE;
}

// ---- commands ----

BOOL CContinuousReserve::BuildContextMenu() {
  if (!C3DReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_3D_MESH_GAP);
  DeleteMenuCommand(menu, ID_3D_LINE_COLOR);
  int at = menu.FindPosition(ID_SURFACE_BETA);
  // If the base menu has no beta entry, the new items go after the last one.
  if (at < 0) at = menu.GetItemCount() - 1;
  InsertItemsAfter(menu, at,
                   {0, ID_3D_FAST_CALCULATION, ID_3D_PRECISE_CALCULATION, 0, ID_3D_CONTINUOUS_SHADING, ID_3D_PSEUDO_PHOTO,
                    ID_3D_TRUE_PHOTO, 0});
  {
    auto* contrast = new CKXAngleMenu;
    // The checked item is the inverse of ContrastOfItem: a contrast of 4.0 is item 8. The 21 items
    // cover 0 to 10 in halves.
    if (!contrast->Fill(0, kContrastChoices, 1, SaturatedRound(m_dContrast * 2), 7, TRUE,
                        ID_SURFACE_CONTRAST)) {
      delete contrast;
      contrast = nullptr;
    }
    InsertPopupAfter(menu, at, contrast, ID_SURFACE_CONTRAST);
    auto* intensity = new CKXPercentMenu;
    // The items run from 30 to 160 percent in tens, which makes 14 and must match
    // kIntensityChoices. A popup that cannot be filled is deleted, and null is passed on in its
    // place.
    if (!intensity->Fill(30, 160, 10, IntensityItem(), 7, TRUE, ID_SURFACE_INTENSITY)) {
      delete intensity;
      intensity = nullptr;
    }
    InsertPopupAfter(menu, at, intensity, ID_SURFACE_INTENSITY);
  }
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// Finds the popup item by comparing with a tolerance, because the tenths are not exact in binary.
// The default 1.0 is item 7, as 2 - (0.3 + 0.7) = 1.0. A value that matches no item, which an
// archive may hold, gives -1.
int CContinuousReserve::IntensityItem() const {
  for (int k = 0; k < kIntensityChoices; ++k)
    if (std::fabs(IntensityOfItem(k) - m_dIntensity) < 1e-9) return k;
  return -1;
}

BOOL CContinuousReserve::OnCommand(UINT nID) {
  // The handled commands finish through this helper, which redraws and passes the result on; only
  // opening a popup returns without it.
  auto done = [this](BOOL bResult) {
    Redraw();
    return bResult;
  };
  auto mode = [&](int n) {
    m_Rendering = n;
    m_nRedrawState = REDRAW_RECOMPUTE;
    return done(TRUE);
  };
  switch (nID) {
    case ID_3D_FAST_CALCULATION:
      m_MeshGap = 4;
      m_nRedrawState = REDRAW_RECOMPUTE;
      return done(TRUE);
    case ID_3D_PRECISE_CALCULATION:
      m_MeshGap = 1;
      m_nRedrawState = REDRAW_RECOMPUTE;
      return done(TRUE);
    case ID_3D_CONTINUOUS_SHADING: return mode(3);
    case ID_3D_PSEUDO_PHOTO: return mode(4);
    case ID_3D_TRUE_PHOTO: return mode(5);
    case ID_SURFACE_CONTRAST:
    case ID_SURFACE_INTENSITY:
      TrackFramePopup(*this, nID);
      return FALSE;
    default: break;
  }
  if (IsColourPick(nID) &&
      (m_nPendingFillInCommand == ID_SURFACE_CONTRAST || m_nPendingFillInCommand == ID_SURFACE_INTENSITY)) {
    const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    if (m_nPendingFillInCommand == ID_SURFACE_CONTRAST) {
      // Halves are exact in binary, so contrasts can be compared directly, unlike the intensities
      // below. A pick beyond the last item changes nothing.
      if (k < kContrastChoices && m_dContrast != ContrastOfItem(k)) {
        m_dContrast = ContrastOfItem(k);
        changed = TRUE;
      }
    } else if (k < kIntensityChoices && std::fabs(m_dIntensity - IntensityOfItem(k)) > 1e-9) {
      m_dIntensity = IntensityOfItem(k);
      changed = TRUE;
    }
    // Results are dropped only for a real change; picking the current value just redraws and
    // returns FALSE.
    if (changed) InvalidateResults();
    return done(changed);
  }
  return C3DReserve::OnCommand(nID);
}

void CContinuousReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    // Any gap other than 1 counts as fast, including one that was not set by this command.
    case ID_3D_FAST_CALCULATION: pCmdUI->Enable(TRUE); pCmdUI->SetCheck(m_MeshGap != 1); return;
    case ID_3D_PRECISE_CALCULATION: pCmdUI->Enable(TRUE); pCmdUI->SetCheck(m_MeshGap == 1); return;
    case ID_3D_CONTINUOUS_SHADING: pCmdUI->Enable(TRUE); pCmdUI->SetCheck(m_Rendering == 3); return;
    case ID_3D_PSEUDO_PHOTO: pCmdUI->Enable(TRUE); pCmdUI->SetCheck(m_Rendering == 4); return;
    case ID_3D_TRUE_PHOTO: pCmdUI->Enable(TRUE); pCmdUI->SetCheck(m_Rendering == 5); return;
    case ID_SURFACE_CONTRAST:
      pCmdUI->Enable(m_Rendering == 5);
      if (index >= 0) pCmdUI->SetCheck(index == SaturatedRound(m_dContrast * 2));
      return;
    case ID_SURFACE_INTENSITY:
      pCmdUI->Enable(m_Rendering == 5);
      if (index >= 0) pCmdUI->SetCheck(index == IntensityItem());
      return;
    case ID_3D_UNDER_MESH_COLOR: {
      const CKXObject* s = GetNodeStudiable();
      // The colour under the mesh can be chosen only for a surface with a mask, and no cell of its
      // popup is shown as current.
      pCmdUI->Enable(s && s->GetMask() != nullptr);
      if (index >= 0) pCmdUI->SetCheck(FALSE);
      return;
    }
    case ID_STUDY_COLOR_SCALE:
      pCmdUI->Enable(m_Rendering == 3);
      pCmdUI->SetCheck(m_WithScale);
      return;
    default: C3DReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

// ---- archive ----

void CContinuousReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<C3DReserve>(ar, *this, kSchema);
  if (ar.IsStoring()) {
    ar << m_dContrast << m_dIntensity;
    study_archive::SerializeReserved(ar);
    return;
  }
  // Schema 1 holds neither part, schema 2 only the reserved block, and schema 3 the two doubles
  // ahead of it. The reads must keep that order; for older schemas the contrast and intensity keep
  // the values they already have.
  if (schema > 2) ar >> m_dContrast >> m_dIntensity;
  if (schema > 1) study_archive::SerializeReserved(ar);
  // loaded from a document: never activated in place
  m_bActivatable = FALSE;
}
