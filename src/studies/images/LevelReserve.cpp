/*
 * Draws a surface's level curves, or coloured bands between the levels, from a picture cached in
 * m_pImageCache. Commands, settings and archives end in a few fields (m_NbColors, m_Rendering,
 * m_ImageBkColor), and a change that needs new curves sets m_nRedrawState to 3. The next screen
 * drawing then makes the picture and puts the state back to 0, while a printer gets a separate
 * picture of its own size. A popup takes two commands: the first opens it, the second brings the
 * pick, and m_nPendingFillInCommand tells which popup the pick belongs to.
 */
#include "LevelReserve.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "Archive.h"
#include "Axis.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "ImageFrameParts.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "LevelCurves.h"
#include "Mask.h"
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
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CLevelReserve, CImageReserve, VERSIONABLE_SCHEMA | 4)

namespace {

// Colour table entry kept for the background, so that a cached picture can take another background
// colour without new curves being computed.
constexpr int kLevelBackgroundEntry = 253;

// 2, 3, ..., 20 ten a column, and an empty cell that pads the second column.
CKXMenu* NewLevelCountMenu(int nChecked) {
  // Item k stands for k + 2 levels: item 0 shows 2, item 18 shows 20, and item 19 is the filler.
  std::vector<TPopupDesc> descs(CLevelReserve::kLevelItems);
  for (int k = 0; k < CLevelReserve::kLevelItems; ++k) {
    if (k + 1 < CLevelReserve::kLevelItems) {
      descs[k].m_nKind = TPopupDesc::kNumeric;
      descs[k].m_dNumber = k + 2;
    } else {
      descs[k].m_nKind = TPopupDesc::kEmptyCell;
      descs[k].m_nValue = -1;
    }
  }
  // A menu that fails to build is deleted here and the caller gets null.
  auto* m = new CKXMenu;
  if (m->BuildFromDescs(CLevelReserve::kLevelItems, descs.data(), nChecked, 10, TRUE, ID_STUDY_SLICES)) return m;
  delete m;
  return nullptr;
}

}  // namespace

CReserve* NewLevelReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CLevelReserve(pView, rect, nBankPosition);
}

CLevelReserve::CLevelReserve() { InitLevelDefaults(); }

CLevelReserve::CLevelReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CImageReserve(pView, rect, nBankPosition) {
  InitLevelDefaults();
}

CLevelReserve::CLevelReserve(const CLevelReserve& o) : CImageReserve(o) {
  // The defaults overwrite the three fields below, so they must be set before the copying. The
  // copy drops any picture and starts in state 3, which makes it draw its own.
  InitLevelDefaults();
  m_NbColors = o.m_NbColors;
  m_Rendering = o.m_Rendering;
  m_nScaleMode = o.m_nScaleMode;
  m_pImageCache.reset();
  m_nRedrawState = 3;
}

CLevelReserve::~CLevelReserve() = default;

void CLevelReserve::InitLevelDefaults() {
  m_Rendering = 0;
  m_nScaleMode = 2;
  // The count is held negated: -5 means five, for which GetLevelCount gives 4.
  m_NbColors = -5;
  SetStudyFrameKind(*this, IDR_LEVEL_TOOLBAR, IDS_LEVELRES_SECTION, FRAME_NORMALISABLE);
  m_bGraphLayout = TRUE;
  // a contour diagram has no centred nor absolute heights
  m_pZDisplay->m_bAllowCentered = FALSE;
  m_pZDisplay->m_bAllowAbsolute = FALSE;
}

CReserve* CLevelReserve::Clone() const { return new CLevelReserve(*this); }

void CLevelReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

BOOL CLevelReserve::InitReserve() {
  if (!CImageReserve::InitReserve()) return FALSE;
  // Fitted after the base has initialised the frame, so that the narrowed range is the one that
  // stays.
  FitRangeToTheSurface();
  m_nRedrawState = 3;
  return TRUE;
}

void CLevelReserve::FitRangeToTheSurface() {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  // A range the user imposed stays his.
  if (!m || m_pZDisplay->m_nRangeMode != 2 || m->m_dZRatio == 0) return;
  // The heights between the thousandth of the measured points from either end: a levelled surface's
  // few spikes span the full range, and levels spread over it leave the surface in one band.
  const CMask* mask = m->GetMask();
  // A mask of another size could not be indexed with this matrix's y * nx + x, so it is ignored
  // and each point counts as measured.
  const BYTE* cells = mask && mask->GetNx() == m->GetNx() && mask->GetNy() == m->GetNy() ? mask->GetCells() : nullptr;
  std::vector<LONG> heights;
  heights.reserve(static_cast<size_t>(m->GetNx()) * static_cast<size_t>(m->GetNy()));
  for (int y = 0; y < m->GetNy(); ++y)
    for (int x = 0; x < m->GetNx(); ++x)
      if (!cells || cells[static_cast<size_t>(y) * m->GetNx() + x] != MASK_NOT_MEASURED) heights.push_back(m->At(x, y));
  // Below 1000 points the tail would be 0 and lo and hi would be the plain extremes; returning
  // here also keeps an empty vector away from the indexing below.
  if (heights.size() < 1000) return;
  // With 250,000 measured points the tail is 250: lo is the height at sorted position 250 and hi
  // the one at position 249,749.
  const size_t tail = heights.size() / 1000;
  // nth_element puts one height at its sorted position without sorting the rest. lo is read at
  // once because the second call reorders the vector.
  std::nth_element(heights.begin(), heights.begin() + static_cast<std::ptrdiff_t>(tail), heights.end());
  const LONG lo = heights[tail];
  std::nth_element(heights.begin(), heights.end() - 1 - static_cast<std::ptrdiff_t>(tail), heights.end());
  const LONG hi = heights[heights.size() - 1 - tail];
  // Subtracted as doubles, since heights of opposite sign could overflow a LONG. With a full range
  // of 10,000, lo 2000 and hi 6000 give 2 * 4000 = 8000 and the range is narrowed; hi 7000 gives
  // 10,000 and it is left alone.
  const double full = double(m->GetZMax()) - double(m->GetZMin());
  // Only a range that the spikes widen more than twice is narrowed: otherwise the data's own range holds.
  if (hi <= lo || 2.0 * (double(hi) - double(lo)) >= full) return;
  // Factor from the matrix's integer heights to the units of the display range; a zero ratio was
  // turned away at the top. With a step of 0.01 and a ratio of 2, q is 0.005 and a height of 2000
  // becomes 10.
  const double q = m->m_dZStep / m->m_dZRatio;
  CZAxisDisplayPrefs& z = *m_pZDisplay;
  z.m_dDataMin = lo * q;
  z.m_dDataMax = hi * q;
  // The absolute bounds must move with the relative ones: they are the same heights shifted by the
  // matrix's Z offset.
  z.m_dAbsDataMin = z.m_dDataMin + m->m_dZOffset;
  z.m_dAbsDataMax = z.m_dDataMax + m->m_dZOffset;
}

// Succeeds without a surface too, because DoDrawings looks for one before it makes a picture.
BOOL CLevelReserve::InvalidateResults() {
  m_pImageCache.reset();
  m_nRedrawState = 3;
  return TRUE;
}

// abs makes the result independent of the sign: -5 and 5 both give 4.
int CLevelReserve::GetLevelCount() const { return std::abs(m_NbColors) - 1; }

// The bitmap belongs to the caller; DoDrawings puts it in a unique_ptr, either for the one print
// or as the cache.
CDIB* CLevelReserve::MakePicture(int w, int h) const {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return nullptr;
  CDIB* dib = MakeLevelCurvesImage(m, w, h, m_pZDisplay.get(), m_Rendering == 1, m_ImageBkColor, m_NbColors, m_NMPtsColor);
  // with a transparent background the non-measured points let the page show through as well
  if (dib && m->GetMask() && m_ImageBkColor == kNoColourEntry) {
    // Resampled to the bitmap's own size so that mask and picture match pixel for pixel. If that
    // fails, the picture is still returned, without this painting.
    std::unique_ptr<CMask> resampled(m->GetMask()->Resample(dib->Width(), dib->Height(), ShowUserMessage));
    if (resampled) PaintMaskValue(kNoColourEntry, resampled.get(), dib, MASK_NOT_MEASURED, kLevelBackgroundEntry);
  }
  return dib;
}

void CLevelReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  // Set before the base draws, so that the frame and the picture share one background colour.
  m_GraphBkColor = m_ImageBkColor;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return;
  CRect frame(left, top, right, bottom);
  CRect graph;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  // The layout is worked out at screen scale and converted afterwards, so the page keeps the
  // proportions of the screen.
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
  }
  const CRect image = FitRectToAspect(graph);
  const int saved = pDC->SaveDC();
  // State 1 keeps the cached curves and refreshes their colours; the picture is computed again
  // below only if its size no longer fits.
  if (m_nRedrawState == 1 && m_pImageCache) {
    if (m_pPalette) SetPalette(m_pPalette);
    m_nScaleMarkerColor = m_ImageBkColor;
    m_pImageCache->SetColorTableEntry(kLevelBackgroundEntry, m_ImageBkColor);
  }
  // a printer gets a picture of its own resolution; the screen's stays
  std::unique_ptr<CDIB> printed;
  // A plain pointer to whichever bitmap is drawn; ownership stays with printed or m_pImageCache.
  CDIB* picture = m_pImageCache.get();
  if (pDC->IsPrinting()) {
    printed.reset(MakePicture(image.Width(), image.Height()));
    picture = printed.get();
  } else if (m_nRedrawState >= 3 || !m_pImageCache || m_pImageCache->Width() != image.Width() ||
             m_pImageCache->Height() != image.Height()) {
    // Curves are computed for an exact pixel size, so a resized frame gets new ones rather than a
    // stretched picture.
    m_pImageCache.reset(MakePicture(image.Width(), image.Height()));
    picture = m_pImageCache.get();
  }
  if (picture) {
    // Repeated for the picture finally chosen, since a new or printed one has not been through the
    // state 1 branch.
    if (m_pPalette) ApplyPaletteToDIB(250, m_pPalette, picture);
    picture->SetColorTableEntry(kLevelBackgroundEntry, m_ImageBkColor);
    if (m_Rendering == 1)
      picture->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, 1, nullptr, FALSE, kLevelBackgroundEntry,
                          SRCCOPY, COLORONCOLOR);
    else
      picture->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, 1, nullptr,
                          m_ImageBkColor == kNoColourEntry, kLevelBackgroundEntry, SRCCOPY, COLORONCOLOR);
  }
  if (m_bWithGrid && m_pXAxis && m_pYAxis && m_pXFrameAxis && m_pYFrameAxis) {
    m_pXAxis->DrawHorizontal(pDC, &image, &frame, 1, 0.0);
    m_pYAxis->DrawVertical(pDC, &image, &frame, 1, 0.0);
    m_pXFrameAxis->DrawHorizontal(pDC, &image, &frame, 1, 0.0);
    m_pYFrameAxis->DrawVertical(pDC, &image, &frame, 1, 0.0);
  }
  m_nScaleMarkerColor = m_ImageBkColor;
  if (m_WithScale && !m_bWithGrid) {
    CGdiObject* old = pDC->SelectStockObject(BLACK_PEN);
    pDC->MoveTo(graph.right, graph.top);
    pDC->LineTo(graph.right, graph.bottom);
    pDC->SelectObject(old);
  }
  pDC->RestoreDC(saved);
  // A print leaves the state alone, so a remake that the screen was waiting for still happens.
  if (!pDC->IsPrinting()) m_nRedrawState = 0;
}

// ---- commands ----

BOOL CLevelReserve::BuildContextMenu() {
  if (!CImageReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // The base's slices item goes first, because the level count popup comes back under the same
  // command at another place.
  DeleteMenuCommand(menu, ID_STUDY_SLICES);
  DeleteMenuCommand(menu, ID_STUDY_SCALE_CENTERED);
  RemoveDoubledSeparators(menu);
  int at = menu.FindPosition(ID_STUDY_BACKGROUND_COLOR);
  if (at >= 0) InsertPopupAfter(menu, at, NewStudyColourMenu(FALSE, ID_STUDY_IMAGE_BK_COLOR), ID_STUDY_IMAGE_BK_COLOR);
  at = menu.FindPosition(ID_STUDY_NM_COLOR);
  if (at >= 0) {
    // Each insertion lands right after the same item and pushes the earlier ones down, so the menu
    // reads in the reverse order of the calls: curves and bands, level count, separator.
    InsertItemsAfter(menu, at, {0});
    // The checked item is the count less 2: m_NbColors of -5 checks item 3, which shows 5.
    InsertPopupAfter(menu, at, NewLevelCountMenu(-m_NbColors - 2), ID_STUDY_SLICES);
    InsertItemsAfter(menu, at, {ID_LEVEL_COLOR_CURVES, ID_LEVEL_COLOR_BACKGROUND});
  }
  RemoveDoubledSeparators(menu);
  return TRUE;
}

void CLevelReserve::AfterChange() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// Keeps the scale mode paired with the style, 3 for bands and 2 for curves, and asks for a new
// picture at the next drawing.
void CLevelReserve::SetCurveStyle(int nStyle) {
  m_Rendering = nStyle;
  m_nScaleMode = nStyle == 1 ? 3 : 2;
  m_nRedrawState = 3;
}

// The result tells whether a setting changed, so opening a popup returns FALSE and picking the
// current value again does too.
BOOL CLevelReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STUDY_SLICES:
    case ID_STUDY_IMAGE_BK_COLOR: TrackFramePopup(*this, nID); return FALSE;
    case ID_LEVEL_COLOR_CURVES:
    case ID_LEVEL_COLOR_BACKGROUND: {
      const int style = nID == ID_LEVEL_COLOR_BACKGROUND ? 1 : 0;
      const BOOL changed = style != m_Rendering;
      SetCurveStyle(style);
      AfterChange();
      return changed;
    }
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS: {
      // Goes to CMetrologyReserve directly, past the direct base; the heights then run the other
      // way, so the picture has to be remade.
      const BOOL changed = CMetrologyReserve::OnCommand(nID);
      m_nRedrawState = 3;
      AfterChange();
      return changed;
    }
    default: break;
  }
  if (IsColourPick(nID, kWideColourPickSpan) && m_nPendingFillInCommand == ID_STUDY_SLICES) {
    const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL taken = FALSE;
    // Pick 3 stores -(3 + 2) = -5. The test on k + 1 rejects item 19, the filler, and the second
    // test a count already in use.
    if (k + 1 < kLevelItems && m_NbColors != -(k + 2)) {
      m_NbColors = -(k + 2);
      m_nRedrawState = 3;
      taken = TRUE;
    }
    AfterChange();
    return taken;
  }
  if (IsColourPick(nID, kWideColourPickSpan) && m_nPendingFillInCommand == ID_STUDY_IMAGE_BK_COLOR) {
    const BOOL taken = TakeColourPick(nID, m_ImageBkColor, kMaxFrameColorIndex, FALSE);
    if (taken) m_nRedrawState = 3;
    AfterChange();
    return taken;
  }
  return CImageReserve::OnCommand(nID);
}

void CLevelReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index, kWideColourPickSpan);
  switch (id) {
    case ID_STUDY_SLICES:
      if (index >= 0) pCmdUI->SetCheck(index + 2 == -m_NbColors);
      return;
    case ID_STUDY_IMAGE_BK_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_ImageBkColor);
      return;
    case ID_LEVEL_COLOR_CURVES: pCmdUI->SetCheck(m_Rendering == 0); return;
    case ID_LEVEL_COLOR_BACKGROUND: pCmdUI->SetCheck(m_Rendering == 1); return;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
      // The id's distance from ID_STUDY_SCALE_HEIGHTS is compared with the display type, so the
      // two ids must keep their order and spacing.
      pCmdUI->SetCheck(m_pZDisplay->m_nDisplayType == static_cast<int>(id - ID_STUDY_SCALE_HEIGHTS));
      pCmdUI->Enable(TRUE);
      return;
    default: CImageReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CLevelReserve::ExchangeSettings(CSettingsExchange& x) {
  // The base's reading may overwrite m_NbColors, so the count is kept here and put back if that
  // reading fails.
  const int levels = m_NbColors;
  if (!CImageReserve::ExchangeSettings(x)) {
    m_NbColors = levels;
    return FALSE;
  }
  if (x.IsLoading()) {
    // the image frame's reading knows only its own slices: the level count is read again
    int count = m_NbColors;
    x.Int(u"m_NbColors", count, -5);
    m_NbColors = CheckedLevelCount(count);
  }
  // When m_Rendering is missing on loading, the result is FALSE although the base's settings and
  // the level count have already been taken.
  if (!x.Has(u"m_Rendering")) return FALSE;
  int rendering = m_Rendering;
  x.Flag(u"m_Rendering", rendering, 0);
  // Goes through SetCurveStyle so that the scale mode follows the loaded style and the picture is
  // remade.
  if (x.IsLoading()) SetCurveStyle(rendering);
  return TRUE;
}

// ---- archive ----

void CLevelReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CImageReserve>(ar, *this, 4);
  if (ar.IsStoring()) {
    // Storing uses the newest layout, the style followed by the reserved block; reading below must
    // take the fields in the same order.
    ar << static_cast<LONG>(m_Rendering);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // Before schema 4 the background colour stood at the head of this class's own data, so it has to
  // be read before the style.
  if (schema < 4) m_ImageBkColor = ReadColourIndex(ar, version);
  m_Rendering = 0;
  if (schema > 1) {
    LONG style = 0;
    ar >> style;
    // Schema 1 has no style and gives curves; a stored value other than 1 gives curves as well.
    m_Rendering = style == 1 ? 1 : 0;
  }
  if (schema > 2) study_archive::SerializeReserved(ar);
  // The count came in with the base's data and is checked before RefreshImage uses it.
  m_NbColors = CheckedLevelCount(m_NbColors);
  RefreshImage();
}
