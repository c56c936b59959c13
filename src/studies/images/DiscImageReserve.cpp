/*
 * Shows a disc measurement as a picture that is cached between screen paints. Commands, settings
 * and archive reads change a few members, then call InvalidateResults, which drops the cache and
 * raises the redraw state; the next DoDrawings sees this and calls MakePicture. Printing makes its
 * own picture at device size and leaves both the cache and the redraw state alone. The rotary axis
 * belongs to the frame and is drawn over the picture when the grid is on. Colour choices take two
 * commands: the first opens a popup and records it as pending, the second brings the chosen cell.
 */
#include "DiscImageReserve.h"

#include "Archive.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DiscMatrix.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "ImageFrameParts.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "resource.h"

IMPLEMENT_SERIAL(CDiscImageReserve, CImageReserve, VERSIONABLE_SCHEMA | 1)

namespace {
// Colour table entries of the picture for the surround and for the disc itself. DoDrawings
// rewrites them in the cached picture to recolour it without computing it again.
constexpr int kDiscBackgroundEntry = 253, kDiscEntry = 254;
}  // namespace

CReserve* NewDiscImageReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CDiscImageReserve(pView, rect, nBankPosition);
}

CDiscImageReserve::CDiscImageReserve() { InitDiscDefaults(); }

CDiscImageReserve::CDiscImageReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CImageReserve(pView, rect, nBankPosition) {
  InitDiscDefaults();
}

// The defaults come first because they create the axis that the last line assigns into; they also
// overwrite m_BkColor with 6, so it has to be copied again afterwards. The axis is copied by
// value: the two frames never share one.
CDiscImageReserve::CDiscImageReserve(const CDiscImageReserve& o) : CImageReserve(o) {
  InitDiscDefaults();
  m_BkCenterColor = o.m_BkCenterColor;
  m_BkColor = o.m_BkColor;
  m_bInterpolated = o.m_bInterpolated;
  m_WithScale = o.m_WithScale;
  m_bWithGrid = o.m_bWithGrid;
  if (o.m_pRotaryAxis) *m_pRotaryAxis = *o.m_pRotaryAxis;
}

CDiscImageReserve::~CDiscImageReserve() = default;

// Shared by the three constructors, and run after the base part is built, so its values replace
// those the base has set or copied.
void CDiscImageReserve::InitDiscDefaults() {
  m_pRotaryAxis = std::make_unique<CRotaryAxis>();
  SetStudyFrameKind(*this, IDR_DISC_IMAGE_TOOLBAR, IDS_DISCIMAGERES_SECTION, 0);
  m_WithScale = FALSE;
  m_bWithGrid = FALSE;
  m_BkColor = 6;
}

CReserve* CDiscImageReserve::Clone() const { return new CDiscImageReserve(*this); }

void CDiscImageReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

// Succeeds even when the studied object is not a disc: DoDrawings then stops after the common
// drawing.
BOOL CDiscImageReserve::InitReserve() {
  if (!CImageReserve::InitReserve()) return FALSE;
  // Parallels cannot be drawn yet: said once here, not at every picture made while painting.
  const auto* disc = dynamic_cast<const CDiscMatrix*>(GetNodeStudiable());
  if (disc && disc->GetStudiableType() == STUDIABLE_DISC_2)
    ShowMaskableMessageBox(u"Désolé mais les parallèles de disques ne sont pas encore gérés ! :)",
                           MB_OK, FALSE);
  return InvalidateResults();
}

// No drawing happens here. State 3 asks for a full rebuild at the next screen paint, so several
// changes in a row cost one picture.
BOOL CDiscImageReserve::InvalidateResults() {
  m_pImageCache.reset();
  m_nRedrawState = 3;
  return TRUE;
}

// Does not repaint by itself; OnCommand calls Redraw after it. The test compares BOOL values
// directly, so pass TRUE or FALSE, not any non-zero number.
void CDiscImageReserve::SetInterpolated(BOOL bInterpolated) {
  if (bInterpolated == m_bInterpolated) return;
  m_bInterpolated = bInterpolated;
  InvalidateResults();
}

// The caller owns the picture returned and must delete it; DoDrawings puts it straight into a
// unique_ptr. The frame itself is not changed, which lets printing use this without touching the
// screen cache.
CDIB* CDiscImageReserve::MakePicture(int w, int h) const {
  const auto* disc = dynamic_cast<const CDiscMatrix*>(GetNodeStudiable());
  if (!disc) return nullptr;
  // a disc of parallels shows its empty disc (the kernel would ask its question at every picture)
  const CKXMatrix16* samples = disc->GetStudiableType() == STUDIABLE_DISC_2 ? nullptr : disc;
  CDIB* dib = MakeDiscImage(samples, w, h, m_bInterpolated, m_BkCenterColor, m_BkColor, m_pZDisplay.get());
  if (dib && m_pPalette) ApplyPaletteToDIB(250, m_pPalette, dib);
  return dib;
}

// Calls the CMetrologyReserve drawing directly, passing over that of CImageReserve, because the
// picture is drawn here from this class's own cache.
void CDiscImageReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  const auto* disc = dynamic_cast<const CDiscMatrix*>(GetNodeStudiable());
  if (!disc) return;
  CRect frame(left, top, right, bottom);
  CRect plot;
  GetLayoutRect(&plot, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    // Both rectangles go to device units together, since the rotary axis is placed from the two of
    // them. This comes before the picture is made, so a printed picture has the resolution of the
    // plot on paper.
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    plot = ScaleRectToDeviceDpi(pDC, plot.left, plot.top, plot.right, plot.bottom);
  }
  const int saved = pDC->SaveDC();
  std::unique_ptr<CDIB> printed;
  CDIB* picture = m_pImageCache.get();
  // The printed picture lives until the end of this call. Storing it in m_pImageCache would leave
  // the screen with a picture of printer size.
  if (pDC->IsPrinting()) {
    printed.reset(MakePicture(plot.Width(), plot.Height()));
    picture = printed.get();
  } else if (m_nRedrawState >= 3 || !m_pImageCache) {
    // A missing cache forces a rebuild whatever the state, so the colour-only branch below can use
    // the cache without testing it. If MakePicture gives null, the next paint tries again.
    m_pImageCache.reset(MakePicture(plot.Width(), plot.Height()));
    picture = m_pImageCache.get();
  } else if (m_nRedrawState == 1) {
    // State 1 means that colours alone have changed. The palette goes in first and the two disc
    // entries are set after it, so they keep the frame's colours.
    if (m_pPalette) ApplyPaletteToDIB(250, m_pPalette, m_pImageCache.get());
    m_pImageCache->SetColorTableEntry(kDiscEntry, m_BkCenterColor);
    m_pImageCache->SetColorTableEntry(kDiscBackgroundEntry, m_BkColor);
    m_nScaleMarkerColor = m_BkColor;
  }
  // The cached picture keeps the size it was made with and is fitted to the current plot here.
  // When the surround has no colour, the flag passed is true and names the surround's entry.
  if (picture)
    picture->DrawInRect(pDC, plot.left, plot.top, plot.right, plot.bottom, 1, nullptr, m_BkColor == kNoColourEntry,
                        kDiscBackgroundEntry, SRCCOPY, COLORONCOLOR);
  if (m_bWithGrid && m_pRotaryAxis) {
    // The unit is taken from the disc at each drawing, so the graduation follows a change of unit
    // in the data.
    m_pRotaryAxis->m_strUnit = GetMatrixLengthUnitY(*disc);
    m_pRotaryAxis->DrawRotary(pDC, &plot, &frame);
  }
  m_nScaleMarkerColor = m_BkColor;
  // With the grid off, the scale needs an edge of its own: a black line down the right side of the
  // plot.
  if (m_WithScale && !m_bWithGrid) {
    CGdiObject* old = pDC->SelectStockObject(BLACK_PEN);
    pDC->MoveTo(plot.right, plot.top);
    pDC->LineTo(plot.right, plot.bottom);
    pDC->SelectObject(old);
  }
  pDC->RestoreDC(saved);
  // Printing leaves the state as it is. Clearing it there would lose a rebuild that the screen
  // still waits for.
  if (!pDC->IsPrinting()) m_nRedrawState = 0;
}

// ---- commands ----

BOOL CDiscImageReserve::BuildContextMenu() {
  if (!CImageReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  for (UINT id : {ID_STUDY_SLICES, ID_STUDY_NM_COLOR, ID_STUDY_NORMALIZE}) DeleteMenuCommand(menu, id);
  int at = menu.FindPosition(ID_STUDY_PALETTE);
  if (at >= 0) InsertItemsAfter(menu, at, {0});
  at = menu.FindPosition(ID_STUDY_BACKGROUND_COLOR);
  if (at >= 0) {
    // The insert moves "at" onto the new popup, so the separator and the two rendering items land
    // below it.
    InsertPopupAfter(menu, at, NewStudyColourMenu(FALSE, ID_DISC_BACKGROUND_COLOR), ID_DISC_BACKGROUND_COLOR);
    InsertItemsAfter(menu, at, {0, ID_DISC_INTERPOLATED, ID_DISC_POINTS});
  }
  // The deletions and the separators added above can leave two in a row.
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CDiscImageReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// Returns TRUE when the frame has changed; opening a popup gives FALSE because nothing is chosen
// yet.
BOOL CDiscImageReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_DISC_BACKGROUND_COLOR: TrackFramePopup(*this, nID); return FALSE;
    case ID_DISC_INTERPOLATED:
    case ID_DISC_POINTS: {
      const BOOL interpolated = nID == ID_DISC_INTERPOLATED;
      if (m_bInterpolated == interpolated) return FALSE;
      SetInterpolated(interpolated);
      Redraw();
      return TRUE;
    }
    default: break;
  }
  // Picks from the different popups arrive in the same range of command numbers. The pending
  // command recorded by TrackFramePopup tells which colour the cell is for; picks for other popups
  // go on to the base.
  if (IsColourPick(nID, kWideColourPickSpan) && m_nPendingFillInCommand == ID_DISC_BACKGROUND_COLOR) {
    // no colour makes no sense inside the disc: that cell is ignored
    const BOOL taken = TakeColourPick(nID, m_BkCenterColor, kMaxFrameColorIndex, TRUE);
    if (taken) InvalidateResults();
    Redraw();
    return taken;
  }
  if (IsColourPick(nID, kWideColourPickSpan) && m_nPendingFillInCommand == ID_STUDY_BACKGROUND_COLOR) {
    // the background is drawn in the picture: it is made again
    const BOOL taken = TakeColourPick(nID, m_BkColor, kMaxFrameColorIndex, FALSE);
    if (taken) InvalidateResults();
    Redraw();
    return taken;
  }
  return CImageReserve::OnCommand(nID);
}

void CDiscImageReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index, kWideColourPickSpan);
  switch (id) {
    case ID_DISC_BACKGROUND_COLOR:
      // The index stays -1 when the update is for the command itself and not for a cell of its
      // popup.
      if (index >= 0) pCmdUI->SetCheck(index == m_BkCenterColor);
      return;
    case ID_DISC_INTERPOLATED:
      pCmdUI->SetRadio(m_bInterpolated);
      pCmdUI->Enable(TRUE);
      return;
    case ID_DISC_POINTS:
      pCmdUI->SetRadio(!m_bInterpolated);
      pCmdUI->Enable(TRUE);
      return;
    default: CImageReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CDiscImageReserve::ExchangeSettings(CSettingsExchange& x) {
  // The base part has already been exchanged when the disc's key turns out to be absent, so FALSE
  // does not mean that nothing was changed.
  if (!CImageReserve::ExchangeSettings(x) || !x.Has(u"m_BkCenterColor")) return FALSE;
  x.Colour(u"m_BkCenterColor", m_BkCenterColor, 0, kMaxFrameColorIndex, TRUE);
  x.Flag(u"m_bInterpolated", m_bInterpolated, TRUE);
  return TRUE;
}

// ---- archive ----

void CDiscImageReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CImageReserve>(ar, *this);
    ar << static_cast<LONG>(m_BkCenterColor) << static_cast<LONG>(m_BkColor) << static_cast<LONG>(m_bInterpolated);
    ar.WriteObject(m_pRotaryAxis.get());
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // the schema is read for the record's sake: there is only one
  GetPrefsReadSchema(ar, 1);
  // From format 2 on, a class record stands before the base part and has to be consumed first.
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CImageReserve));
  CImageReserve::Serialize(ar);
  m_BkCenterColor = ReadColourIndex(ar, version);
  m_BkColor = ReadColourIndex(ar, version);
  LONG interpolated = 0;
  ar >> interpolated;
  // Reduced to 0 or 1 because SetInterpolated and OnCommand compare this member with TRUE and
  // FALSE.
  m_bInterpolated = interpolated != 0;
  // The object read is owned at once, so one of another class is deleted on leaving. In that case,
  // or when null was stored, the axis made by the constructor stays.
  std::unique_ptr<CObject> axis(ar.ReadOwnedObject(RUNTIME_CLASS(CRotaryAxis)));
  if (auto* rotary = dynamic_cast<CRotaryAxis*>(axis.get())) {
    axis.release();
    m_pRotaryAxis.reset(rotary);
  }
  study_archive::SerializeReserved(ar);
  // A picture made before the read no longer matches the members.
  InvalidateResults();
}
