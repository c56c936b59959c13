// The slices on a page or a printer and under the mouse: the surface coloured by slice, the strip
// with a marker and a label per threshold, the colour squares over the results; thresholds dragged
// or typed; the falling slices; the study commands and the context menu.
#include <algorithm>
#include <cmath>

#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocView.h"
#include "DocWindows.h"
#include "EnterThresholdDlg.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ShellState.h"
#include "SliceReserve.h"
#include "StandardColors.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "SurfaceLevels.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

constexpr int kSliceNoColour = 7;

// Works on a copy: a threshold outside 0..1, as a replaced surface can leave it, is drawn at the
// nearest end while the member keeps its value.
double Clamped(double t) {
  ClampToRange(t, 0, 1);
  return t;
}

CRect PlotOf(const CSliceReserve& f, const CRect& frame, BOOL bWide) {
  CRect r;
  f.GetLayoutRect(&r, frame.left, frame.top, frame.right, frame.bottom, CMetrologyReserve::LAYOUT_FRAME,
                  CMetrologyReserve::LAYOUT_GRAPH, bWide);
  return r;
}

// A COLORREF holds red in its lowest byte and an RGBQUAD stores blue first, so the channels are
// taken apart rather than copied as one number.
RGBQUAD Quad(COLORREF c) { return RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0}; }

}  // namespace

// ---- palette and drawing ----

void CSliceReserve::BuildSlicePalette() {
  // The slices are coloured only through the image's colour table; the pixels stay as they are, so
  // a drag can call this on its moves. Without an image the strip is left alone too.
  if (!m_pImageCache) return;
  // Thresholds 0.2 and 0.6 give w = 50 and B = 150: entries 0..49 are low, 50..149 middle and
  // 150..249 high.
  const int w = RoundToLong(250 * Clamped(m_dThreshold1)), B = RoundToLong(250 * Clamped(m_dThreshold2));
  RGBQUAD table[250] = {};
  const RGBQUAD low = Quad(GetStandardColor(m_nLowSliceColor)), mid = Quad(GetStandardColor(m_nMidSliceColor)),
                high = Quad(GetStandardColor(m_nHighSliceColor));
  for (int i = 0; i < w; ++i) table[i] = low;
  for (int i = w; i < B; ++i) table[i] = m_nNbSlices == 3 ? mid : low;
  // This loop has to come last. With two slices the first threshold may lie above the second: 0.8
  // and 0.4 fill 0..199 with low, then 100..249 are overwritten with high, so only the second
  // threshold shows.
  for (int i = B; i < 250; ++i) table[i] = high;
  m_pImageCache->SetColorTable(0, 250, table);
  if (m_dibColorStrip.Bits()) m_dibColorStrip.SetColorTable(0, 250, table);
}

CRect CSliceReserve::ThresholdBand() const {
  const CRect p = PlotOf(*this, m_rect, FALSE), g = PlotOf(*this, m_rect, TRUE);
  return CRect(p.right, p.top, g.right, p.bottom + 1);
}

void CSliceReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  // frame stays in page pixels even on a printer: the strip, the markers and the squares scale
  // their own rectangles, and a scaled frame would be scaled twice.
  const CRect frame(left, top, right, bottom);
  CRect plot = PlotOf(*this, frame, FALSE);
  int pen = 1;
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    plot = ScaleRectToDeviceDpi(pDC, plot.left, plot.top, plot.right, plot.bottom);
    // One pixel at 96 dpi: at 600 dpi MulDiv gives 6, and a width rounded to 0 is raised to 1.
    pen = std::max(1, MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), 96));
  }
  const CRect image = FitRectToAspect(plot);
  if (m_pImageCache) m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, m_NbColors);
  // The pen is a local, so RestoreDC must take it out of the DC before its destructor deletes the
  // GDI object.
  const int saved = pDC->SaveDC();
  CPen outline(PS_SOLID, pen, GetStandardColor(GetContrastColourIndex(m_BkColor)));
  pDC->SelectObject(&outline);
  const POINT corners[5] = {{image.left, image.bottom}, {image.left, image.top}, {image.right, image.top},
                            {image.right, image.bottom}, {image.left, image.bottom}};
  pDC->Polyline(corners, 5);
  pDC->RestoreDC(saved);
  DrawColorStrip(pDC, frame);
  DrawSliceSwatches(pDC, frame);
}

void CSliceReserve::DrawColorStrip(CDC* pDC, const CRect& frame) {
  const CRect p = PlotOf(*this, frame, FALSE);
  CRect strip(p.right + 10, p.top, p.right + 20, p.bottom + 1);
  if (pDC->IsPrinting()) strip = ScaleRectToDeviceDpi(pDC, strip.left, strip.top, strip.right, strip.bottom);
  if (m_dibColorStrip.Bits()) m_dibColorStrip.DrawInRect(pDC, strip.left, strip.top, strip.right, strip.bottom, 1);
  CBrush edge(GetStandardColor(GetContrastColourIndex(m_BkColor)));
  pDC->FrameRect(&strip, &edge);
  DrawThresholdMarkers(pDC, frame);
}

void CSliceReserve::DrawThresholdMarkers(CDC* pDC, const CRect& frame) {
  const CRect p = PlotOf(*this, frame, FALSE), g = PlotOf(*this, frame, TRUE);
  CRect label(p.right + 20, p.top, g.right, p.bottom + 1);
  // Taken from the height in page pixels and scaled later with the rest; measured after label is
  // scaled it would grow twice.
  int m = LevelMarkerSize(label.Height());
  const CKXMatrix16* surface = Surface();
  if (!surface) return;
  int font = g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 11 : 10, pen = 1;
  if (pDC->IsPrinting()) {
    label = ScaleRectToDeviceDpi(pDC, label.left, label.top, label.right, label.bottom);
    m = ScaleYToDeviceDpi(pDC, m);
    font = ScaleYToDeviceDpi(pDC, font);
    pen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
  }
  // Grown by a marker at both ends, because thresholds at 0 and 1 put part of their marker and
  // text outside the strip's height.
  const CRect clip(label.left, label.top - m, label.right, label.bottom + m);
  const COLORREF colour = GetStandardColor(m_nTextColor);
  for (int k = m_nNbSlices == 3 ? 0 : 1; k < 2; ++k) {
    const double t = Clamped(k == 0 ? m_dThreshold1 : m_dThreshold2);
    // t = 0 falls on the last row of the band and t = 1 one row above its top. For a height of 201
    // and t = 0.25 the line is 51 rows above label.bottom.
    const int y = label.bottom - RoundToLong(label.Height() * t) - 1;
    ::DrawLevelMarker(pDC, label.left, y, m, colour, pen, TRUE, colour);
    CString text;
    if (m_bAltitudeInPercent) text = FormatDisplayValue(LabelValue(t)) + u" %";
    else if (m_nAxisDirection >= 1 && m_nAxisDirection <= 3)
      text = FormatDisplayValue(LabelValue(t)) + surface->GetLengthUnit(AXIS_Z);
    else text = surface->GetLengthUnit(AXIS_Z);
    DrawLevelLabel(pDC, label.left + SaturatedLong(1.3 * m), y - m / 2, font, colour, clip, SubstituteMicroSign(text));
  }
}

void CSliceReserve::DrawSliceSwatches(CDC* pDC, const CRect& frame) {
  CRect q;
  GetLayoutRect(&q, frame.left, frame.top, frame.right, frame.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, FALSE);
  CRect p = PlotOf(*this, frame, FALSE);
  if (pDC->IsPrinting()) {
    q = ScaleRectToDeviceDpi(pDC, q.left, q.top, q.right, q.bottom);
    p = ScaleRectToDeviceDpi(pDC, p.left, p.top, p.right, p.bottom);
  }
  if (m_pListText && m_bShowParameters) m_pListText->Draw(pDC, q);
  if (q.Width() <= 0 || !m_pListText || !m_pListText->GetTable()) return;
  const CRect band(q.left, p.bottom, q.right, q.top);
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&band);
  auto width = [&](int c) {
    const int w = c < m_pListText->GetColumnCount() ? m_pListText->GetTable()->GetColumnWidth(c) : 0;
    return pDC->IsPrinting() ? ScaleYToDeviceDpi(pDC, w) : w;
  };
  const int s = pDC->IsPrinting() ? ScaleYToDeviceDpi(pDC, 10) : 10;
  const int colours[3] = {m_nLowSliceColor, m_nMidSliceColor, m_nHighSliceColor};
  CBrush edge(GetStandardColor(GetContrastColourIndex(m_BkColor)));
  int x = q.left + width(0);
  // A slice that is not shown uses up no column, the same packing as in UpdateResultsTable: with
  // two slices low is column 1 and high column 2. Both places must change together.
  int column = 1;
  for (int k = 0; k < 3; ++k) {
    if (k == 1 && m_nNbSlices != 3) continue;
    const int span = width(column++);
    CRect square(x, band.top, x + span, band.bottom);
    square.DeflateRect((span - s) / 2, (band.Height() - s) / 2);
    pDC->FillSolidRect(&square, GetStandardColor(colours[k]));
    pDC->FrameRect(&square, &edge);
    x += span;
  }
  pDC->RestoreDC(saved);
}

// ---- mouse ----

BOOL CSliceReserve::HitTestThreshold(int x, int y) {
  // A hit also stores the line's number in m_nGrabbedThreshold; a miss leaves the former number,
  // so callers must go by the return value.
  const CRect z = ThresholdBand();
  const int h = z.Height();
  auto near = [&](double t) {
    // The line is drawn at yt - 1, so the window yt - 6 .. yt + 3 reaches five rows above it and
    // four below.
    const int yt = z.bottom - RoundToLong(h * Clamped(t));
    return x >= z.left && x < z.right && y >= yt - 6 && y < yt + 4;
  };
  // The second threshold is tried first and wins where the two windows overlap.
  if (near(m_dThreshold2)) {
    m_nGrabbedThreshold = 2;
    return TRUE;
  }
  if (m_nNbSlices == 3 && near(m_dThreshold1)) {
    m_nGrabbedThreshold = 1;
    return TRUE;
  }
  return FALSE;
}

void CSliceReserve::UpdateCursor(UINT nFlags, int x, int y) {
  const CPoint p = FrameClientToPage(m_pView, x, y);
  // The hit test can change m_nGrabbedThreshold on a mere hover. OnMouseMove comes here only when
  // no drag is on, so a dragged line stays the grabbed one.
  if (!m_bFallingSlices && Surface() && HitTestThreshold(p.x, p.y)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
    return;
  }
  CReserve::UpdateCursor(nFlags, x, y);
}

void CSliceReserve::ReleaseClip() {
  m_dragClip.Release();
}

void CSliceReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint p = FrameClientToPage(m_pView, x, y);
  m_ptPreviousMouse = m_ptLastMouse;
  m_ptLastMouse = CPoint(x, y);
  const CRect z = ThresholdBand();
  m_rcCursorClip = CRect(z.left, z.top - 10, z.right, z.bottom + 10);
  m_bDragging = FALSE;
  // The hit test stands last because of its side effect: a press that fails an earlier test leaves
  // the grabbed threshold as it was.
  if (!m_rcCursorClip.PtInRect(p) || m_bFallingSlices || !Surface() || !HitTestThreshold(p.x, p.y)) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  m_bDragging = TRUE;
  // The pointer keeps its offset from the grabbed line, which stays within the band grown by 10.
  const double t = Clamped(m_nGrabbedThreshold == 1 ? m_dThreshold1 : m_dThreshold2);
  // With z from 100 to 300 and t = 0.5 the line is at 199. A press at 202 gives d = 3, and the
  // clip 90..310 becomes 93..314, so the pointer's limits move with its offset from the line.
  const int d = p.y - (z.bottom - RoundToLong(z.Height() * t) - 1);
  m_rcCursorClip.top += d;
  m_rcCursorClip.bottom += d + 1;
  m_dragClip.Confine(m_pView, m_rcCursorClip);
}

void CSliceReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (!m_bDragging) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  // The confinement, also for moves that do not come from the system's pointer.
  const CPoint page = FrameClientToPage(m_pView, x, y);
  // The overshoot is measured on the page and applied to the client y: with the clip 93..314 and
  // page.y = 330, y is reduced by 17. The inner max keeps the bounds in order, as std::clamp
  // requires.
  y += std::clamp<int>(page.y, m_rcCursorClip.top, std::max(m_rcCursorClip.top, m_rcCursorClip.bottom - 1)) - page.y;
  const int dy = y - m_ptLastMouse.y;
  if (dy == 0) return;
  const int h = ThresholdBand().Height();
  double& t = m_nGrabbedThreshold == 1 ? m_dThreshold1 : m_dThreshold2;
  // Screen y grows downwards, so a move up raises the threshold. With h = 201, twenty pixels up
  // add 20 / 200 = 0.1.
  if (h > 1) t -= static_cast<double>(dy) / (h - 1);
  ClampToRange(t, 0, 1);
  // When the lines cross, the values swap and the grabbed number follows, so the drag keeps its
  // line. From here t refers to the other line and must not be used.
  OrderThresholds();
  BuildSlicePalette();
  DocWindows().InvalidateReserve(m_pView, this);
  m_ptPreviousMouse = m_ptLastMouse;
  m_ptLastMouse = CPoint(x, y);
  // The results follow at the view's idle time.
  m_bIdleComputePending = TRUE;
}

BOOL CSliceReserve::OnIdleUpdate() {
  // Several moves between two idle calls lead to a single computation, with the last thresholds.
  if (!m_bDragging || !m_bIdleComputePending) return FALSE;
  m_bIdleComputePending = FALSE;
  ComputeResults();
  InvalidateInViews();
  return TRUE;
}

void CSliceReserve::OnLButtonUp(UINT, int, int) {
  m_bDragging = FALSE;
  ReleaseClip();
  m_nGrabbedThreshold = 0;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  // A release before the idle time still leaves the results of the last position.
  if (m_bIdleComputePending) {
    m_bIdleComputePending = FALSE;
    ComputeResults();
  }
  Redraw();
}

void CSliceReserve::OnLButtonDblClk(UINT, int x, int y) {
  const CKXMatrix16* m = Surface();
  if (!m) return;
  const CPoint p = FrameClientToPage(m_pView, x, y);
  m_ptPreviousMouse = m_ptLastMouse;
  m_ptLastMouse = CPoint(x, y);
  m_bDragging = FALSE;
  const CRect z = ThresholdBand();
  m_rcCursorClip = z;
  // The hit test also sets m_nGrabbedThreshold, which OnLButtonUp puts back to 0; the choice of t
  // below depends on it.
  if (!CRect(z.left, z.top - 5, z.right, z.bottom + 5).PtInRect(p) || !HitTestThreshold(p.x, p.y)) return;
  // The dialog works in percent or in height above the lowest point, the members in fractions.
  // With an extent of 8, a typed 2 becomes 0.25.
  const double scale = m_bAltitudeInPercent ? 100.0 : MatrixGetZExtent(m);
  // The dialog numbers the references differently: directions 1, 2 and 3 are its 0, 2 and 1. The
  // way back below must mirror this; a direction outside these becomes 1 on OK.
  const int mode = m_nAxisDirection == 3 ? 1 : m_nAxisDirection == 2 ? 2 : 0;
  double& t = m_nGrabbedThreshold == 1 ? m_dThreshold1 : m_dThreshold2;
  CEnterThresholdDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.SetThreshold(m_bAltitudeInPercent, scale * t, mode, m);
  if (dlg.DoModal() != IDOK) return;
  double value = scale * t;
  int chosen = mode;
  dlg.GetThreshold(value, chosen);
  // On a flat surface scale can be 0 and gives no fraction: the threshold then stays, while the
  // chosen reference still applies.
  if (scale != 0 && std::isfinite(value)) t = value / scale;
  m_nAxisDirection = chosen == 1 ? 3 : chosen == 2 ? 2 : 1;
  m_pZDisplay->m_nDisplayType = chosen == 1 ? 2 : chosen == 2 ? 1 : 0;
  OrderThresholds();
  ClampToRange(m_dThreshold2, 0, 1);
  ComputeResults();
  BuildSlicePalette();
  Redraw();
}

// ---- falling slices ----

void CSliceReserve::StartFalling(UINT nPeriod) {
  // While this flag is set the mouse cannot grab a threshold. The timer's id is also the command
  // id on which OnCommand takes a step.
  m_bFallingSlices = TRUE;
  if (auto* w = reinterpret_cast<CWnd*>(m_pView); w && w->m_hWnd) w->SetTimer(kFallingTimer, nPeriod);
}

void CSliceReserve::StopFalling() {
  m_bFallingSlices = FALSE;
  if (auto* w = reinterpret_cast<CWnd*>(m_pView); w && w->m_hWnd) w->KillTimer(kFallingTimer);
}

void CSliceReserve::FallOneStep() {
  if (m_nNbSlices == 3) {
    m_dThreshold1 -= 0.01;
    m_dThreshold2 -= 0.01;
    // The pair comes back from the top with its gap.
    if (m_dThreshold1 < 0) {
      // The gap is read before the second threshold moves: 0.005 and 0.405 step to -0.005 and
      // 0.395, and come back as 0.6 and 1.
      m_dThreshold1 = 1 - (m_dThreshold2 - m_dThreshold1);
      m_dThreshold2 = 1;
    }
  } else {
    // The first threshold stays behind and may end up above this one; SetSliceCount orders the
    // pair when three slices come back.
    m_dThreshold2 -= 0.01;
    if (m_dThreshold2 < 0) m_dThreshold2 = 1;
  }
  ComputeResults();
  BuildSlicePalette();
  InvalidateInViews();
}

void CSliceReserve::Activate(int nState) {
  if (nState == 1) StartFalling(50);
  CMetrologyReserve::Activate(nState);
}

int CSliceReserve::Deactivate() {
  const BOOL falling = m_bFallingSlices;
  if (falling) StopFalling();
  CMetrologyReserve::Deactivate();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return falling ? 1 : 0;
}

// ---- commands ----

void CSliceReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

BOOL CSliceReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // BuildSlicePalette overwrites the image's colours with the slice colours, so a palette picked
  // here would not show.
  for (UINT id : {ID_STUDY_PALETTE, ID_STUDY_COLOR_SCALE, ID_STUDY_FIXED_SCALE}) DeleteMenuCommand(menu, id);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  after.ColourPopup(ID_STUDY_NM_COLOR, TRUE);
  after.Separator();
  for (UINT id : {ID_STUDY_TEXT_COLOR, ID_STUDY_LOW_SLICE_COLOR, ID_SLICE_MID_COLOR, ID_SLICE_HIGH_COLOR})
    after.ColourPopup(id, TRUE);
  InsertMenuItems(after, {0, ID_SLICE_ONE_THRESHOLD, ID_SLICE_TWO_THRESHOLDS, ID_SLICE_FALLING, 0,
                          ID_SLICE_ALTITUDE_PERCENT});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CSliceReserve::SetSliceCount(int nSlices) {
  if (m_nNbSlices == nSlices) return FALSE;
  m_nNbSlices = nSlices;
  // Has to follow the new count, as the order is enforced only with three slices: 0.6 and 0.3,
  // allowed with two, become 0.3 and 0.6.
  OrderThresholds();
  ComputeResults();
  BuildSlicePalette();
  Redraw();
  return TRUE;
}

BOOL CSliceReserve::OnCommand(UINT nID) {
  switch (nID) {
    case kFallingTimer:
      FallOneStep();
      return TRUE;
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED: {
      const int direction = nID == ID_STUDY_SCALE_HEIGHTS ? 1 : nID == ID_STUDY_SCALE_DEPTHS ? 2 : 3;
      if (m_nAxisDirection == direction) return FALSE;
      m_nAxisDirection = direction;
      InvalidateInViews();
      return TRUE;
    }
    case ID_STUDY_LOW_SLICE_COLOR:
    case ID_SLICE_MID_COLOR:
    case ID_SLICE_HIGH_COLOR:
      // A colour takes two commands: this one notes the slice and opens its popup; the pick
      // arrives later as an automatic id, which does not say which slice it is for.
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    case ID_SLICE_ONE_THRESHOLD: return SetSliceCount(2);
    case ID_SLICE_TWO_THRESHOLDS: return SetSliceCount(3);
    case ID_SLICE_FALLING:
      if (m_bFallingSlices) StopFalling();
      else StartFalling(200);
      InvalidateInViews();
      return TRUE;
    case ID_SLICE_ALTITUDE_PERCENT:
      m_bAltitudeInPercent = !m_bAltitudeInPercent;
      // Direction 3 shows absolute altitudes, which the percent form does not offer;
      // OnUpdateCommandUI disables that choice in step with this.
      if (m_nAxisDirection == 3) m_nAxisDirection = 1;
      InvalidateInViews();
      return TRUE;
    case ID_STUDY_PARAMETER_LIST: {
      if (!EditFrameDisplayedValues(*this, reinterpret_cast<CWnd*>(m_pView))) return FALSE;
      ComputeResults();
      InvalidateInViews();
      return TRUE;
    }
    default: break;
  }
  if (nID < KX_FIRST_AUTO_COMMAND || nID > KX_FIRST_AUTO_COMMAND + 999) return CMetrologyReserve::OnCommand(nID);
  // When the noted command is none of the slice colours, the pick belongs to another popup and
  // goes to the base class.
  int* target = m_nPendingFillInCommand == ID_STUDY_LOW_SLICE_COLOR ? &m_nLowSliceColor
                : m_nPendingFillInCommand == ID_SLICE_MID_COLOR    ? &m_nMidSliceColor
                : m_nPendingFillInCommand == ID_SLICE_HIGH_COLOR   ? &m_nHighSliceColor
                                                                   : nullptr;
  if (!target) return CMetrologyReserve::OnCommand(nID);
  const int c = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  BOOL changed = FALSE;
  if (c != *target && c != kSliceNoColour && c < STANDARD_COLOR_COUNT) {
    *target = c;
    BuildSlicePalette();
    changed = TRUE;
  }
  Redraw();
  return changed;
}

void CSliceReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  if (id >= KX_FIRST_AUTO_COMMAND && id <= KX_FIRST_AUTO_COMMAND + 999 && menu) {
    const int n = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    // The slice popups share their item ids, so the menu's own id tells which colour to compare
    // with. Other menus go on to the switch below, whose default asks the base class.
    switch (menu->m_nMenuId) {
      case ID_STUDY_LOW_SLICE_COLOR: pCmdUI->SetCheck(n == m_nLowSliceColor); return;
      case ID_SLICE_MID_COLOR: pCmdUI->SetCheck(n == m_nMidSliceColor); return;
      case ID_SLICE_HIGH_COLOR: pCmdUI->SetCheck(n == m_nHighSliceColor); return;
      default: break;
    }
  }
  switch (id) {
    case ID_STUDY_SCALE_HEIGHTS: pCmdUI->SetRadio(m_nAxisDirection == 1); return;
    case ID_STUDY_SCALE_DEPTHS: pCmdUI->SetRadio(m_nAxisDirection == 2); return;
    case ID_STUDY_SCALE_CENTERED:
      pCmdUI->SetRadio(m_nAxisDirection == 3);
      pCmdUI->Enable(!m_bAltitudeInPercent);
      return;
    case ID_SLICE_ONE_THRESHOLD: pCmdUI->SetRadio(m_nNbSlices == 2); return;
    case ID_SLICE_TWO_THRESHOLDS: pCmdUI->SetRadio(m_nNbSlices == 3); return;
    case ID_SLICE_FALLING: pCmdUI->SetCheck(m_bFallingSlices); return;
    case ID_SLICE_ALTITUDE_PERCENT: pCmdUI->SetCheck(m_bAltitudeInPercent); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}
