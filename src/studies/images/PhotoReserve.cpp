/*
 * Shows a surface as a shaded photograph, which InvalidateResults computes at once, either in
 * diffused light (m_bAlgoMac) or lit according to m_Light. Light picks, the switch between the two
 * lights and the timer change these fields, then call InvalidateResults and Redraw. A turning
 * light runs on the view's timer: ID_PHOTO_ROTATE starts and stops it, and each
 * ID_VIEW_ANIMATION_TIMER command moves it one step. While it turns, or while the button is held,
 * DoDrawings adds a direction indicator over the base's drawing.
 */
#include "PhotoReserve.h"

#include <cmath>

#include "Archive.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CPhotoReserve, CImageReserve, VERSIONABLE_SCHEMA | 3)

namespace {
constexpr double kDegree = 0.017453292519943295;
}  // namespace

CReserve* NewPhotoReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CPhotoReserve(pView, rect, nBankPosition);
}

CPhotoReserve::CPhotoReserve() { InitPhotoDefaults(); }

CPhotoReserve::CPhotoReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CImageReserve(pView, rect, nBankPosition) {
  InitPhotoDefaults();
}

CPhotoReserve::CPhotoReserve(const CPhotoReserve& o) : CImageReserve(o) {
  // Resets the grid, scale and palette that the base has just copied, which is why they are taken
  // from the source again below.
  InitPhotoDefaults();
  m_Light = o.m_Light;
  m_bAlgoMac = o.m_bAlgoMac;
  // the view's timer belongs to the source: a copy starts still
  m_bTurning = FALSE;
  m_bWithGrid = o.m_bWithGrid;
  m_WithScale = o.m_WithScale;
  if (o.m_pPalette) SetPalette(o.m_pPalette);
}

CPhotoReserve::~CPhotoReserve() { StopTurning(); }

void CPhotoReserve::InitPhotoDefaults() {
  m_bWithGrid = FALSE;
  m_WithScale = FALSE;
  SetPalette(GetDefaultPhotoPalette());
  SetStudyFrameKind(*this, IDR_PHOTO_TOOLBAR, IDS_PHOTORES_SECTION, FRAME_NORMALISABLE);
  m_bZScale = FALSE;
}

CReserve* CPhotoReserve::Clone() const { return new CPhotoReserve(*this); }

void CPhotoReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

BOOL CPhotoReserve::InitReserve() {
  // the base refreshes the axes and makes the picture
  if (!CImageReserve::InitReserve()) return FALSE;
  // The base may succeed on another kind of studiable; a photograph needs a matrix.
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  m_nRedrawState = 3;
  return TRUE;
}

BOOL CPhotoReserve::InvalidateResults() {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return FALSE;
  // The old picture is freed before the new one is made, so the two are not held in memory
  // together and a failure leaves no outdated picture behind.
  m_pImageCache.reset();
  m_pImageCache.reset(m_bAlgoMac ? MakeShadedSurfaceImage(m, FALSE, nullptr, FALSE)
                                 : MakeLitSurfaceImage(m, FALSE, FALSE, nullptr, m_Light.nAzimuth, m_Light.nElevation,
                                                       m_Light.dContrast, m_Light.dIntensity));
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  // Setting the same palette again is not redundant: the bitmap it has to colour is new.
  if (m_pPalette) SetPalette(m_pPalette);
  return TRUE;
}

// ---- drawing ----

void CPhotoReserve::DrawLightIndicator(CDC* pDC, const CRect& frame, int nAzimuth, int nElevation) {
  // Each of the two dials takes an eighth of the frame. In a frame of 800 x 400 at the origin, the
  // azimuth ellipse spans x 700 to 800 and the elevation slice x 600 to 700, both between y 350
  // and 400.
  const int w = frame.Width() / 8, h = frame.Height() / 8;
  const CRect light(frame.right - w, frame.bottom - h, frame.right, frame.bottom);
  auto ray = [](const CRect& r, int nDegrees) {
    const CPoint c = r.CenterPoint();
    // The sine is subtracted because y grows downwards: 0 degrees points right and 90 up. In the
    // box 700 to 800 by 350 to 400 the centre is (750, 375), and 90 degrees ends at (750, 350).
    return CPoint(c.x + SaturatedLong(std::cos(nDegrees * kDegree) * (r.Width() / 2)),
                  c.y - SaturatedLong(std::sin(nDegrees * kDegree) * (r.Height() / 2)));
  };
  pDC->Ellipse(&light);
  pDC->MoveTo(light.CenterPoint());
  pDC->LineTo(ray(light, nAzimuth));
  const CRect height(frame.right - 2 * w, light.top, frame.right - w, light.bottom);
  // Pie runs counterclockwise from the horizontal radius to the elevation ray, so the slice opens
  // as wide as the elevation.
  pDC->Pie(&height, CPoint(height.right, height.CenterPoint().y), ray(height, nElevation));
}

void CPhotoReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  CImageReserve::DoDrawings(pDC, left, top, right, bottom);
  if (!pDC || !(m_bTurning || m_bPressed)) return;
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph, FALSE)) return;
  DrawLightIndicator(pDC, frame, m_Light.nAzimuth, m_Light.nElevation);
}

// ---- mouse, activation and the turning light ----

void CPhotoReserve::OnLButtonDown(UINT, int, int) {
  // Diffused light has no direction to show, so the press is not recorded and the release then
  // does nothing.
  if (!m_bAlgoMac) m_bPressed = TRUE;
  DocWindows().SetOwnRelease(m_pView, TRUE);
}

void CPhotoReserve::OnLButtonUp(UINT, int, int) {
  if (!m_bPressed) return;
  m_bPressed = FALSE;
  Redraw();
}

// Can be called repeatedly: without a turning light it returns before touching the timer, so the
// destructor and Deactivate need no test of their own.
void CPhotoReserve::StopTurning() {
  if (!m_bTurning) return;
  m_bTurning = FALSE;
  StopFrameTimer(*this);
}

void CPhotoReserve::StopAnimation() {
  // Unlike StopTurning this leaves m_bTurning set: the frame still counts as turning and keeps its
  // indicator.
  if (m_bTurning) StopFrameTimer(*this);
}

int CPhotoReserve::Deactivate() {
  // Read first, because StopTurning clears the flag that the result depends on.
  const BOOL turning = m_bTurning;
  StopTurning();
  CReserve::Deactivate();
  return turning ? 1 : 0;
}

void CPhotoReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// ---- commands ----

BOOL CPhotoReserve::BuildContextMenu() {
  if (!CImageReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {ID_STUDY_SLICES, ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS,
                  ID_STUDY_SCALE_CENTERED, ID_STUDY_FIXED_SCALE})
    DeleteMenuCommand(menu, id);
  int at = menu.FindPosition(ID_STUDY_GRADUATIONS);
  // Without a graduations item the new entries go after the last one.
  if (at < 0) at = menu.GetItemCount() - 1;
  // Insertions after the same position pile up in reverse, so the menu reads intensity, contrast,
  // rotation, the two kinds of light, elevation, azimuth.
  InsertItemsAfter(menu, at, {0});
  InsertPopupAfter(menu, at, NewLightPopup(ID_SURFACE_ALPHA, m_Light), ID_SURFACE_ALPHA);
  InsertPopupAfter(menu, at, NewLightPopup(ID_SURFACE_BETA, m_Light), ID_SURFACE_BETA);
  InsertItemsAfter(menu, at, {0, ID_PHOTO_ROTATE, 0, ID_PHOTO_WITHOUT_LIGHT, ID_PHOTO_WITH_LIGHT, 0});
  InsertPopupAfter(menu, at, NewLightPopup(ID_SURFACE_CONTRAST, m_Light), ID_SURFACE_CONTRAST);
  InsertPopupAfter(menu, at, NewLightPopup(ID_SURFACE_INTENSITY, m_Light), ID_SURFACE_INTENSITY);
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CPhotoReserve::OnCommand(UINT nID) {
  if (TLightSettings::IsLightPopup(nID)) {
    if (!m_bAlgoMac) TrackFramePopup(*this, nID);
    return FALSE;
  }
  switch (nID) {
    case ID_VIEW_ANIMATION_TIMER:
      // A tick can still arrive after the light has stopped and must not move it.
      if (!m_bTurning) return FALSE;
      m_Light.Turn();
      m_nRedrawState = 3;
      InvalidateResults();
      Redraw();
      // the view's state only: a turning light does not modify the document
      return FALSE;
    case ID_PHOTO_ROTATE:
      // The light settings play no part in diffused light, so there is nothing to turn.
      if (m_bAlgoMac) return FALSE;
      if (m_bTurning) {
        StopTurning();
      } else {
        m_bTurning = TRUE;
        StartFrameTimer(*this, kTurnPeriod);
      }
      Redraw();
      return TRUE;
    case ID_PHOTO_WITH_LIGHT:
      if (!m_bAlgoMac) return FALSE;
      m_bAlgoMac = FALSE;
      InvalidateResults();
      Redraw();
      return TRUE;
    case ID_PHOTO_WITHOUT_LIGHT:
      if (m_bAlgoMac) return FALSE;
      // Turning and a held button both belong to the directed light; clearing them also takes the
      // indicator away.
      StopTurning();
      m_bAlgoMac = TRUE;
      m_bPressed = FALSE;
      InvalidateResults();
      Redraw();
      return TRUE;
    default: break;
  }
  // The pick carries just an item number; the pending command tells which light setting it applies
  // to.
  if (IsColourPick(nID, kWideColourPickSpan) && TLightSettings::IsLightPopup(m_nPendingFillInCommand)) {
    const BOOL applied = m_Light.ApplyPick(m_nPendingFillInCommand, static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
    if (applied) InvalidateResults();
    Redraw();
    return applied;
  }
  return CImageReserve::OnCommand(nID);
}

void CPhotoReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index, kWideColourPickSpan);
  if (TLightSettings::IsLightPopup(id)) {
    pCmdUI->Enable(!m_bAlgoMac);
    if (index >= 0) pCmdUI->SetCheck(index == m_Light.CurrentItem(id));
    return;
  }
  switch (id) {
    case ID_PHOTO_ROTATE:
      pCmdUI->SetCheck(m_bTurning);
      pCmdUI->Enable(!m_bAlgoMac);
      return;
    case ID_PHOTO_WITH_LIGHT: pCmdUI->SetCheck(!m_bAlgoMac); return;
    case ID_PHOTO_WITHOUT_LIGHT: pCmdUI->SetCheck(m_bAlgoMac); return;
    default: CImageReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CPhotoReserve::ExchangeSettings(CSettingsExchange& x) {
  // When m_Alpha is missing the light keeps its values, though the base's settings have already
  // been exchanged.
  if (!CImageReserve::ExchangeSettings(x) || !x.Has(u"m_Alpha")) return FALSE;
  x.Int(u"m_Alpha", m_Light.nAzimuth, TLightSettings::kAzimuth);
  x.Int(u"m_Beta", m_Light.nElevation, TLightSettings::kElevation);
  x.Flag(u"m_bAlgoMac", m_bAlgoMac, TRUE);
  x.Double(u"Contrast", m_Light.dContrast, TLightSettings::kContrast);
  x.Double(u"Intensity", m_Light.dIntensity, TLightSettings::kIntensity);
  // Loaded numbers may lie outside the ranges the light accepts, so they are normalised before
  // use.
  if (x.IsLoading()) m_Light.Normalise();
  return TRUE;
}

// ---- archive ----

void CPhotoReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CImageReserve>(ar, *this, 3);
  if (ar.IsStoring()) {
    // The casts fix each integer's width in the archive. The two zeros hold places that the
    // reading below skips, so they must stay for the layout to match.
    ar << static_cast<LONG>(m_Light.nAzimuth) << static_cast<LONG>(m_Light.nElevation) << static_cast<LONG>(m_bAlgoMac)
       << static_cast<LONG>(0) << static_cast<LONG>(0) << m_Light.dContrast << m_Light.dIntensity;
    study_archive::SerializeReserved(ar);
    return;
  }
  LONG azimuth = 0, elevation = 0, diffused = 0, reserved = 0;
  ar >> azimuth >> elevation >> diffused >> reserved >> reserved;
  m_Light.nAzimuth = azimuth;
  m_Light.nElevation = elevation;
  m_bAlgoMac = diffused != 0;
  // Contrast and intensity came with schema 3; for older archives m_Light keeps the values it
  // already has.
  if (schema > 2) ar >> m_Light.dContrast >> m_Light.dIntensity;
  if (schema > 1) study_archive::SerializeReserved(ar);
  m_Light.Normalise();
  // Comes last, so that the picture is made from the complete, normalised light.
  RefreshImage();
}
