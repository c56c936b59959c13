/*
 * Shows one surface of a series, or the mean of the series, in one of five renderings, and can
 * play the members as an animation. Commands change the member, rendering, light, levels or
 * colours, then call InvalidateResults, which makes the picture at once from the matrix chosen by
 * GetShownMatrix; a redraw follows. Playing relies on the view's timer, whose ticks come back
 * through OnCommand, and on m_bAnimation, which must agree with that timer. Plain images and
 * photographs remember separate palettes, exchanged when the rendering changes.
 */
#include "ImageSeriesReserve.h"

#include <algorithm>

#include "Archive.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16Series.h"
#include "KXPalette.h"
#include "LevelCurves.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "resource.h"

IMPLEMENT_SERIAL(CImageSeriesReserve, CImageReserve, VERSIONABLE_SCHEMA | 2)

namespace {

// The colour of non-measured points in the curve renderings.
constexpr int kCurvesNonMeasuredColour = 6;

// Item k stands for k + 2 levels and is stored in m_NbColors as -(k + 2). The default -5 is
// therefore item 3.
CKXMenu* NewLevelsMenu(int nChecked) {
  auto* m = new CKXAngleMenu;
  if (m->Fill(2, 2 + CImageSeriesReserve::kLevelItems, 1, nChecked, 10, TRUE, ID_STUDY_SLICES)) return m;
  delete m;
  return nullptr;
}

UINT CommandOfRendering(int n) {
  switch (n) {
    case CImageSeriesReserve::RENDER_BANDS: return ID_LEVEL_COLOR_BACKGROUND;
    case CImageSeriesReserve::RENDER_CURVES: return ID_LEVEL_COLOR_CURVES;
    case CImageSeriesReserve::RENDER_DIFFUSED: return ID_PHOTO_WITHOUT_LIGHT;
    case CImageSeriesReserve::RENDER_LIT: return ID_PHOTO_WITH_LIGHT;
    default: return ID_SERIES_COLOUR_SCALE_IMAGE;
  }
}

// Gives 0 for any other command, and callers test the result as a yes or no. The RENDER_ values
// must therefore be consecutive and start above 0.
int RenderingOfCommand(UINT nID) {
  for (int n = CImageSeriesReserve::RENDER_IMAGE; n <= CImageSeriesReserve::RENDER_LIT; ++n)
    if (CommandOfRendering(n) == nID) return n;
  return 0;
}

bool IsPhoto(int nRendering) {
  return nRendering == CImageSeriesReserve::RENDER_DIFFUSED || nRendering == CImageSeriesReserve::RENDER_LIT;
}

}  // namespace

CReserve* NewImageSeriesReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CImageSeriesReserve(pView, rect, nBankPosition);
}

CImageSeriesReserve::CImageSeriesReserve() { InitSeriesDefaults(); }

CImageSeriesReserve::CImageSeriesReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CImageReserve(pView, rect, nBankPosition) {
  InitSeriesDefaults();
}

// The rendering, light and palette choices are copied, while the mean, minimum and maximum
// matrices are left empty for GetShownMatrix to compute when needed.
CImageSeriesReserve::CImageSeriesReserve(const CImageSeriesReserve& o) : CImageReserve(o) {
  InitSeriesDefaults();
  m_NbColors = o.m_NbColors;
  m_nRendering = o.m_nRendering;
  m_bMeanImage = o.m_bMeanImage;
  m_nCurrent = o.m_nCurrent;
  // the view's timer belongs to the source, and so do its computed images
  m_bAnimation = FALSE;
  m_Light = o.m_Light;
  m_nImagePalette = o.m_nImagePalette;
  m_nPhotoPalette = o.m_nPhotoPalette;
}

// The timer belongs to the view, which can outlive the frame, so it has to be stopped here.
CImageSeriesReserve::~CImageSeriesReserve() { StopCinema(); }

void CImageSeriesReserve::InitSeriesDefaults() {
  m_NbColors = -5;
  SetStudyFrameKind(*this, IDR_IMAGE_SERIES_TOOLBAR, IDS_IMAGERES_SECTION, 0);
}

CReserve* CImageSeriesReserve::Clone() const { return new CImageSeriesReserve(*this); }

void CImageSeriesReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

// The class alone is not enough: the studiable must also declare itself a surface series. The
// other methods treat null as "nothing to show".
CKXMatrix16Series* CImageSeriesReserve::GetSeries() const {
  auto* s = dynamic_cast<CKXMatrix16Series*>(GetNodeStudiable());
  return s && s->GetStudiableType() == STUDIABLE_SURFACE_SERIES ? s : nullptr;
}

int CImageSeriesReserve::GetMemberCount() const {
  const CKXMatrix16Series* s = GetSeries();
  return s ? static_cast<int>(s->GetMemberArraySize()) : 0;
}

BOOL CImageSeriesReserve::InitReserve() {
  // no timer runs for a frame read from a document
  if (!m_bActive) m_bAnimation = FALSE;
  // the base refreshes the axes and makes the picture
  return CImageReserve::InitReserve() && GetSeries() != nullptr;
}

// The matrix returned is not the caller's to delete: the mean belongs to this frame and a member
// to the series.
const CKXMatrix16* CImageSeriesReserve::GetShownMatrix() {
  CKXMatrix16Series* s = GetSeries();
  if (!s) return nullptr;
  if (m_bMeanImage) {
    // Minimum, maximum and mean come out of one computation over the series, so all three are
    // kept. InvalidateResults does not drop them, and switching the mean off and on again computes
    // nothing new.
    if (!m_pMean) {
      CKXMatrix16 *lo = nullptr, *hi = nullptr, *mean = nullptr;
      s->ComputeMinMaxMeanMatrices(&lo, &hi, &mean, FALSE);
      m_pMin.reset(lo);
      m_pMax.reset(hi);
      m_pMean.reset(mean);
    }
    return m_pMean.get();
  }
  // m_nCurrent may lie past the end after reading a document; the series clamps that side, and the
  // negative side is handled here.
  return s->GetItemClamped(std::max(0, m_nCurrent));
}

// Makes the picture immediately, so every member it depends on must be set before the call. It
// fails when there is no series; a rendering that gives no picture still returns TRUE with an
// empty cache.
BOOL CImageSeriesReserve::InvalidateResults() {
  if (!GetSeries()) return FALSE;
  m_pImageCache.reset();
  const CKXMatrix16* m = GetShownMatrix();
  CDIB* dib = nullptr;
  if (m) {
    // Leaves 6 units out of each dimension and keeps at least 1, so a frame 4 wide asks for a
    // picture 1 wide. These sizes serve the two level renderings.
    const int w = std::max(1, m_rect.Width() - 6), h = std::max(1, m_rect.Height() - 6);
    switch (m_nRendering) {
      case RENDER_BANDS:
      case RENDER_CURVES:
        dib = MakeLevelCurvesImage(m, w, h, m_pZDisplay.get(), m_nRendering == RENDER_BANDS, m_BkColor, m_NbColors,
                                   kCurvesNonMeasuredColour);
        break;
      case RENDER_DIFFUSED: dib = MakeShadedSurfaceImage(m, FALSE, nullptr, FALSE); break;
      case RENDER_LIT:
        dib = MakeLitSurfaceImage(m, FALSE, FALSE, nullptr, m_Light.nAzimuth, m_Light.nElevation, m_Light.dContrast,
                                  m_Light.dIntensity);
        break;
      default: dib = MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m); break;
    }
  }
  m_pImageCache.reset(dib);
  // Painted on the finished picture, so that the rendering cannot cover these points. A picture
  // exists only if there was a matrix, which is why m is not tested again.
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  // The palette is set again although it has not changed, because the picture is new.
  if (m_pPalette) SetPalette(m_pPalette);
  return TRUE;
}

void CImageSeriesReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  CImageReserve::GetMargins(pLeft, pTop, pRight, pBottom);
  // Room for the caption, which DoDrawings writes under the same condition.
  if (pTop && m_bWithGrid) *pTop += 10;
}

// Members are numbered from 1 but their positions start at 0. With index 2 of 10 and a step of
// 0.5, the text gives 3 / 10 and then the axis name with the value 1.
CString CImageSeriesReserve::GetMemberCaption() const {
  const CKXMatrix16Series* s = GetSeries();
  if (!s) return CString();
  const int n = GetMemberCount();
  // The inner max keeps the upper bound from falling to -1 for an empty series, since std::clamp
  // needs its bounds in order.
  const int current = std::clamp(m_nCurrent, 0, std::max(0, n - 1));
  CString text = LoadStringById(IDS_SERIES_MEMBER_CAPTION);
  text += FormatNumberWithPrefs(current + 1);
  text += u" / ";
  text += FormatNumberWithPrefs(n);
  text += u" ";
  text += s->GetAxisName(AXIS_SERIES);
  text += u" = ";
  text += FormatDisplayValue(s->GetStep(AXIS_SERIES) * current);
  text += u" ";
  text += s->GetStepUnit(AXIS_SERIES);
  return text;
}

// The caption goes on after the base drawing, and is skipped when the drawing rectangles cannot be
// had.
void CImageSeriesReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  CImageReserve::DoDrawings(pDC, left, top, right, bottom);
  if (!pDC || !m_bWithGrid) return;
  CRect frame, graph;
  if (!GetDrawingRects(pDC, left, top, right, bottom, frame, graph, TRUE)) return;
  const int saved = pDC->SaveDC();
  DrawStudyCaption(pDC, SubstituteMicroSign(GetMemberCaption()), m_nTextColor, frame, graph, FALSE);
  pDC->RestoreDC(saved);
}

// ---- stepping and animation ----

void CImageSeriesReserve::StepMember(int nDelta) {
  const int n = GetMemberCount();
  if (n <= 0) {
    m_nCurrent = 0;
    return;
  }
  // An index past the end is first brought to the last member, the one actually on screen, so the
  // step starts from what the user sees.
  const int current = std::clamp(m_nCurrent, 0, n - 1);
  // Wraps both ways: with 5 members, one step back from 0 gives (-1 + 5) % 5 = 4, and one step on
  // from 4 gives 0.
  m_nCurrent = ((current + nDelta) % n + n) % n;
}

// Returns TRUE if the series was playing. The cinema command uses this as a toggle and Deactivate
// as its result.
BOOL CImageSeriesReserve::StopCinema() {
  if (!m_bAnimation) return FALSE;
  m_bAnimation = FALSE;
  StopFrameTimer(*this);
  return TRUE;
}

// Stops the timer but leaves m_bAnimation set, unlike StopCinema.
void CImageSeriesReserve::StopAnimation() {
  if (m_bAnimation) StopFrameTimer(*this);
}

// The result tells whether an animation was stopped; what CReserve returns is not used.
int CImageSeriesReserve::Deactivate() {
  const BOOL stopped = StopCinema();
  CReserve::Deactivate();
  return stopped ? 1 : 0;
}

void CImageSeriesReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// Changes the palette but makes no picture: the caller must call InvalidateResults afterwards. A
// remembered index outside the document's list leaves the current palette in place.
void CImageSeriesReserve::SetRendering(int nRendering) {
  m_nRendering = nRendering;
  const int index = IsPhoto(nRendering) ? m_nPhotoPalette : m_nImagePalette;
  CKXPaletteArray* list = m_pDocument ? &m_pDocument->m_Palettes : nullptr;
  CKXPalette* p = list && index >= 0 && index < list->GetSize() ? list->GetAt(index) : nullptr;
  if (p && p != m_pPalette) SetPalette(p);
}

// ---- commands ----

BOOL CImageSeriesReserve::BuildContextMenu() {
  if (!CImageReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_SLICES);
  int at = menu.FindPosition(ID_STUDY_COLOR_SCALE);
  // Without a colour scale item, everything is added at the end of the menu.
  if (at < 0) at = menu.GetItemCount() - 1;
  // Turns the stored count into an item: -5 gives 5 - 2 = 3. A positive count gives a negative
  // number, which matches no item.
  InsertPopupAfter(menu, at, NewLevelsMenu(-m_NbColors - 2), ID_STUDY_SLICES);
  // past the separator that followed the colour scale
  if (at + 1 < menu.GetItemCount() && IsMenuSeparatorAt(menu, at + 1)) ++at;
  InsertItemsAfter(menu, at, {ID_SERIES_COLOUR_SCALE_IMAGE, ID_LEVEL_COLOR_BACKGROUND, ID_LEVEL_COLOR_CURVES,
                              ID_PHOTO_WITHOUT_LIGHT, ID_PHOTO_WITH_LIGHT, 0});
  // Since "at" moves with each insertion, the popups appear in the order of this list. One that
  // cannot be made is left out without disturbing the others.
  for (UINT id : {ID_SURFACE_ALPHA, ID_SURFACE_BETA, ID_SURFACE_CONTRAST, ID_SURFACE_INTENSITY})
    InsertPopupAfter(menu, at, NewLightPopup(id, m_Light), id);
  InsertItemsAfter(menu, at, {0, ID_SERIES_PREVIOUS, ID_SERIES_CINEMA, ID_SERIES_NEXT, 0, ID_SERIES_MEAN_IMAGE, 0});
  return TRUE;
}

// Returns TRUE for a change to the frame and FALSE when a popup is opened or nothing changes.
// Light popups and renderings are tested before the switch, and picks from popups after it.
BOOL CImageSeriesReserve::OnCommand(UINT nID) {
  if (!GetSeries()) return CImageReserve::OnCommand(nID);
  if (TLightSettings::IsLightPopup(nID)) {
    TrackFramePopup(*this, nID);
    return FALSE;
  }
  if (const int rendering = RenderingOfCommand(nID)) {
    if (rendering == m_nRendering) return FALSE;
    SetRendering(rendering);
    InvalidateResults();
    InvalidateInViews();
    return TRUE;
  }
  switch (nID) {
    case ID_STUDY_SLICES:
    case ID_STUDY_BACKGROUND_COLOR: TrackFramePopup(*this, nID); return FALSE;
    case ID_SERIES_PREVIOUS:
    case ID_SERIES_NEXT:
      // The mean has no current member, so stepping and playing are refused while it is shown.
      if (m_bMeanImage) return FALSE;
      StepMember(nID == ID_SERIES_NEXT ? 1 : -1);
      InvalidateResults();
      if (nID == ID_SERIES_NEXT) Redraw();
      else InvalidateInViews();
      return TRUE;
    case ID_SERIES_CINEMA:
      if (m_bMeanImage) return FALSE;
      // StopCinema returns FALSE when nothing was playing, and that is the case where the
      // animation starts.
      if (!StopCinema()) {
        m_bAnimation = TRUE;
        StartFrameTimer(*this, kCinemaPeriod);
      }
      Redraw();
      return TRUE;
    case ID_VIEW_ANIMATION_TIMER:
      // A timer message already in the queue can arrive after the timer is killed; the flag makes
      // it do nothing.
      if (!m_bAnimation) return FALSE;
      StepMember(1);
      InvalidateResults();
      Redraw();
      // the view's state only: playing the series does not modify the document
      return FALSE;
    case ID_SERIES_MEAN_IMAGE:
      m_bMeanImage = !m_bMeanImage;
      // Playing must end here, since the cinema command is refused while the mean is shown and
      // could no longer stop it.
      StopCinema();
      InvalidateResults();
      InvalidateInViews();
      return TRUE;
    default: break;
  }
  if (IsColourPick(nID, kWideColourPickSpan)) {
    // Item number within the popup. What it means depends on the pending command recorded when the
    // popup was opened.
    const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL taken = FALSE;
    switch (m_nPendingFillInCommand) {
      case ID_SURFACE_ALPHA:
      case ID_SURFACE_BETA:
      case ID_SURFACE_CONTRAST:
      case ID_SURFACE_INTENSITY:
        taken = m_Light.ApplyPick(m_nPendingFillInCommand, k);
        if (taken) InvalidateResults();
        break;
      case ID_STUDY_SLICES:
        // Item 3 asks for 5 levels and stores -5. Picking the value already in force makes no new
        // picture.
        if (k < kLevelItems && m_NbColors != -(k + 2)) {
          m_NbColors = -(k + 2);
          taken = InvalidateResults();
        }
        break;
      case ID_STUDY_BACKGROUND_COLOR:
        taken = TakeColourPick(nID, m_BkColor, kMaxFrameColorIndex, FALSE);
        if (taken) InvalidateResults();
        break;
      case ID_STUDY_PALETTE: {
        const CKXPalette* before = m_pPalette;
        // The base does the work, and comparing the palette pointer before and after shows whether
        // it took the pick. The item number is then remembered for the current kind of rendering,
        // so that SetRendering can find the palette again.
        CImageReserve::OnCommand(nID);
        taken = m_pPalette != before;
        if (taken) (IsPhoto(m_nRendering) ? m_nPhotoPalette : m_nImagePalette) = k;
        return taken;
      }
      default: return CImageReserve::OnCommand(nID);
    }
    Redraw();
    return taken;
  }
  return CImageReserve::OnCommand(nID);
}

void CImageSeriesReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index, kWideColourPickSpan);
  // Commands of this class are separated first: without a series they are left untouched and do
  // not reach the base.
  const bool own = TLightSettings::IsLightPopup(id) || RenderingOfCommand(id) || id == ID_SERIES_PREVIOUS ||
                   id == ID_SERIES_NEXT || id == ID_SERIES_CINEMA || id == ID_SERIES_MEAN_IMAGE ||
                   id == ID_STUDY_SLICES;
  if (!own) {
    CImageReserve::OnUpdateCommandUI(pCmdUI);
    return;
  }
  if (!GetSeries()) return;
  if (TLightSettings::IsLightPopup(id)) {
    // The light has an effect in the lit rendering alone, the one that passes it to the picture.
    pCmdUI->Enable(m_nRendering == RENDER_LIT);
    if (index >= 0) pCmdUI->SetCheck(index == m_Light.CurrentItem(id));
    return;
  }
  if (const int rendering = RenderingOfCommand(id)) {
    pCmdUI->SetCheck(rendering == m_nRendering);
    return;
  }
  switch (id) {
    case ID_STUDY_SLICES:
      // The reverse of the coding used in OnCommand: for -5, item 3 is checked.
      if (index >= 0) pCmdUI->SetCheck(index + 2 == -m_NbColors);
      return;
    case ID_SERIES_PREVIOUS:
    case ID_SERIES_NEXT: pCmdUI->Enable(!m_bMeanImage); return;
    case ID_SERIES_CINEMA:
      pCmdUI->Enable(!m_bMeanImage);
      pCmdUI->SetCheck(m_bAnimation);
      return;
    case ID_SERIES_MEAN_IMAGE: pCmdUI->SetCheck(m_bMeanImage); return;
    default: return;
  }
}

// ---- archive ----

void CImageSeriesReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CImageReserve>(ar, *this, 2);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nRendering) << static_cast<LONG>(m_bMeanImage) << static_cast<LONG>(m_nCurrent)
       << static_cast<LONG>(m_Light.nAzimuth) << static_cast<LONG>(m_Light.nElevation) << m_Light.dContrast
       << m_Light.dIntensity << static_cast<LONG>(m_nImagePalette) << static_cast<LONG>(m_nPhotoPalette);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  LONG rendering = 0, mean = 0, current = 0, azimuth = 0, elevation = 0, image = 0, photo = 0;
  ar >> rendering >> mean >> current;
  // Schema 1 holds one more colour between the member index and the light. It must be read even if
  // unwanted, or the light values would start at the wrong place.
  if (schema < 2) m_ImageBkColor = ReadColourIndex(ar, version);
  ar >> azimuth >> elevation >> m_Light.dContrast >> m_Light.dIntensity >> image >> photo;
  study_archive::SerializeReserved(ar);
  // Kept as read: InvalidateResults draws a number it does not know as the plain surface image.
  m_nRendering = rendering;
  m_bMeanImage = mean != 0;
  // past the end the last member is shown; before the start, the first
  m_nCurrent = std::max<LONG>(0, current);
  m_Light.nAzimuth = azimuth;
  m_Light.nElevation = elevation;
  // Done before the picture is made, since the light goes into it: a stored azimuth of 400 becomes
  // 40.
  m_Light.Normalise();
  m_nImagePalette = image;
  m_nPhotoPalette = photo;
  // This count is not among the fields read above, and is checked here because NewLevelsMenu and
  // the level renderings depend on it.
  m_NbColors = CheckedLevelCount(m_NbColors);
  // These were computed from the series held before the read. They must go before RefreshImage, or
  // GetShownMatrix would return the old mean.
  m_pMin.reset();
  m_pMax.reset();
  m_pMean.reset();
  RefreshImage();
}
