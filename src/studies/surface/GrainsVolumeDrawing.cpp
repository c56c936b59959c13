// The volume of islands on a page or a printer and under the mouse: the islands image, the strip
// with the level marker and its value, the results list; the marker dragged or typed; the study
// commands and the context menu.
#include <algorithm>
#include <cmath>

#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocView.h"
#include "DocWindows.h"
#include "EnterThresholdDlg.h"
#include "ImageResultsDrawing.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "GrainsVolumeReserve.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyMenus.h"
#include "SurfaceLevels.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {
// Colour index that OnCommand refuses for the low slice.
constexpr int kIslandsNoColour = 7;
}  // namespace

// ---- drawing ----

void CGrainsVolumeReserve::DrawResultsList(CDC* pDC, const CRect& rect) {
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, rect);
}

void CGrainsVolumeReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  // Without a layout none of the frame's own parts are drawn; what the base drew stays.
  if (!LayOutImageAndResults(*this, pDC, left, top, right, bottom, TRUE, layout)) return;
  CImageDrawingScope drawing(*this, pDC, layout.graph);
  drawing.Outline(layout.nPen, RGB(0, 0, 0));
  // Ends the image's drawing state before the strip and the list, which place themselves in frame
  // coordinates.
  drawing.Restore();
  DrawColourStrip(pDC, CRect(left, top, right, bottom));
  DrawResultsList(pDC, layout.results);
}

void CGrainsVolumeReserve::DrawColourStrip(CDC* pDC, const CRect& frame) {
  CRect g;
  GetLayoutRect(&g, frame.left, frame.top, frame.right, frame.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  // Half of what the label column leaves free in the right margin. With a margin of 85, a column
  // 65 wide would start 10 to the right of the graph.
  const int o = (m_nMarginRight - m_nLevelLabelWidth) / 2;
  const int x0 = g.right + o;
  // The bottom of a CRect is excluded, so 1 is added to take in the graph's last row.
  CRect strip(x0, g.top, x0 + m_nScaleStripWidth, g.bottom + 1);
  if (pDC->IsPrinting()) strip = ScaleRectToDeviceDpi(pDC, strip.left, strip.top, strip.right, strip.bottom);
  if (m_dibColorStrip.Bits()) m_dibColorStrip.DrawInRect(pDC, strip.left, strip.top, strip.right, strip.bottom, 1);
  CBrush black(RGB(0, 0, 0));
  pDC->FrameRect(&strip, &black);
  // Passed in unscaled coordinates even when printing, because DrawLevelMarker does the scaling
  // itself. Handing it the scaled strip would scale twice.
  DrawLevelMarker(pDC, CRect(x0, g.top, x0 + m_nLevelLabelWidth, g.bottom + 1));
}

void CGrainsVolumeReserve::DrawLevelMarker(CDC* pDC, const CRect& column) {
  const CKXMatrix16* m = Surface();
  if (!m) return;
  CRect a = column;
  // Taken from the unscaled height and scaled afterwards with the other sizes, so the marker keeps
  // its proportions in print.
  int J = LevelMarkerSize(a.Height());
  int h = g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 10 : 9;
  int o = (m_nMarginRight - m_nLevelLabelWidth) / 2, pen = 1;
  // On a printer all sizes go through the same conversion. The pen is held at 1 or more, so that
  // rounding cannot make it vanish.
  if (pDC->IsPrinting()) {
    a = ScaleRectToDeviceDpi(pDC, a.left, a.top, a.right, a.bottom);
    J = ScaleYToDeviceDpi(pDC, J);
    h = ScaleYToDeviceDpi(pDC, h);
    o = ScaleYToDeviceDpi(pDC, o);
    pen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
  }
  // Wider than the column by one marker size above and below, so that a marker at either end is
  // not cut off.
  const CRect clip(a.left, a.top - J, a.right, a.bottom + J);
  // Rows grow downwards, so the level is counted up from the bottom. For a column 200 high ending
  // at 210, fraction 0 gives row 209 and fraction 0.4 gives 210 - 80 - 1 = 129.
  const int I = a.bottom - RoundToLong(LevelFraction() * (a.Height() + 1)) - 1;
  const int t = a.left + 10 + o;
  ::DrawLevelMarker(pDC, t, I, J, GetStandardColor(m_nTextColor), pen, FALSE,
                    m_nDragMode == 1 ? RGB(0, 0, 0) : RGB(255, 255, 255));
  // Shown in the chosen reference, not as the stored height above the lowest point. Magnitudes
  // below 0.001 become 0, so -0.0004 does not appear as a negative zero.
  const double v = LevelToReference(m_dLevel);
  const CString text = SubstituteMicroSign(FormatDisplayValue(std::fabs(v) < 0.001 ? 0.0 : v) + u" " +
                                           m->GetLengthUnit(AXIS_Z));
  // Starts 1.3 marker sizes to the right of the marker and is centred on its row by half the text
  // height.
  DrawLevelLabel(pDC, t + SaturatedLong(1.3 * J), I - h / 2, h, GetStandardColor(m_nTextColor), clip, text);
}

// ---- mouse ----

CRect CGrainsVolumeReserve::MarkerColumn() const {
  const CRect g = GetGraphRect(FALSE);
  return CRect(g.right, g.top, m_rect.right, g.bottom + 1);
}

// Expects page coordinates. The marker can be caught from 5 rows above to 4 rows below its row:
// for row 100 that is 95 to 104.
BOOL CGrainsVolumeReserve::HitTestLevelMarker(int x, int y) {
  if (!Surface()) return FALSE;
  const CRect g = GetGraphRect(FALSE);
  const int ym = g.bottom - RoundToLong(LevelFraction() * (g.bottom - g.top));
  return x >= g.right && x < m_rect.right && y >= ym - 5 && y < ym + 5;
}

void CGrainsVolumeReserve::UpdateCursor(UINT nFlags, int x, int y) {
  const CPoint p = FrameClientToPage(m_pView, x, y);
  if (HitTestLevelMarker(p.x, p.y)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
    return;
  }
  CReserve::UpdateCursor(nFlags, x, y);
}

// The destructor calls this too, so a frame destroyed in the middle of a drag does not leave the
// pointer confined.
void CGrainsVolumeReserve::ReleaseClip() {
  m_dragClip.Release();
}

void CGrainsVolumeReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  if (!Surface()) return;
  const CPoint p = FrameClientToPage(m_pView, x, y);
  // Kept in client coordinates, the ones OnMouseMove compares with.
  m_ptLastMouse = CPoint(x, y);
  m_nDragMode = 0;
  m_rcCursorClip = MarkerColumn();
  // Wider by the 5 rows of the hit test, so that a marker at either end of the column can still be
  // caught.
  const CRect zone(m_rcCursorClip.left, m_rcCursorClip.top - 5, m_rcCursorClip.right, m_rcCursorClip.bottom + 5);
  if (!zone.PtInRect(p) || !HitTestLevelMarker(p.x, p.y)) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  m_nDragMode = 1;
  // The marker keeps its offset from the pointer and reaches both ends of the column, no further:
  // the pointer's rows run from the one of the level E to the one of the level 0, both included.
  const CRect g = GetGraphRect(FALSE);
  const int H = g.bottom + 1 - g.top;
  // Distance from pointer to marker. With a graph from 10 to 209 (H = 200) and fraction 0.5 the
  // marker is at 210 - 100 = 110; a click at 112 gives 2. The pointer may then go from 12 (highest
  // level) to 212 (level 0), and the excluded bottom is 213.
  const int d = p.y - (g.bottom + 1 - RoundToLong(LevelFraction() * H));
  m_rcCursorClip.top = g.top + d;
  m_rcCursorClip.bottom = g.bottom + 2 + d;
  m_dragClip.Confine(m_pView, m_rcCursorClip);
  // Redrawn at once because the marker changes colour while it is dragged.
  InvalidateInViews();
}

void CGrainsVolumeReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (m_nDragMode != 1) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  // The confinement, also for moves that do not come from the system's pointer.
  const CPoint page = FrameClientToPage(m_pView, x, y);
  // The last allowed row is bottom - 1. The inner max keeps the upper bound from falling below the
  // lower one, which std::clamp does not allow.
  const int py = std::clamp<int>(page.y, m_rcCursorClip.top, std::max(m_rcCursorClip.top, m_rcCursorClip.bottom - 1));
  // The correction found in page rows is applied to the client position, which the rest of the
  // method works with.
  y += py - page.y;
  if (y == m_ptLastMouse.y) return;
  const CRect g = GetGraphRect(FALSE);
  const double e = ZExtent();
  // Moving up makes the difference negative and raises the level. With an extent of 50 over 200
  // rows, 10 rows up add 2.5.
  if (g.bottom > g.top) m_dLevel -= e * (y - m_ptLastMouse.y) / (g.bottom - g.top);
  ClampToRange(m_dLevel, 0, e);
  // Only a redraw: the islands are not labelled again until the button is released.
  DocWindows().InvalidateReserve(m_pView, this);
  m_ptLastMouse = CPoint(x, y);
}

// Recomputes only when the level differs from the one last computed, so a click without a drag
// costs no more than new colours and a redraw. InvalidateResults records that level when it
// succeeds.
void CGrainsVolumeReserve::RefreshAfterLevelChange() {
  if (m_dLevel != m_dComputedLevel) InvalidateResults();
  UpdateSliceColours();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

// The drag is ended and the pointer freed before the surface is tested, so both happen even if the
// surface has gone meanwhile.
void CGrainsVolumeReserve::OnLButtonUp(UINT, int, int) {
  m_nDragMode = 0;
  ReleaseClip();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (!Surface()) return;
  RefreshAfterLevelChange();
}

void CGrainsVolumeReserve::OnLButtonDblClk(UINT, int x, int y) {
  const CKXMatrix16* m = Surface();
  if (!m) return;
  const CPoint p = FrameClientToPage(m_pView, x, y);
  m_ptLastMouse = CPoint(x, y);
  m_nDragMode = 0;
  m_rcCursorClip = MarkerColumn();
  const CRect zone(m_rcCursorClip.left, m_rcCursorClip.top - 5, m_rcCursorClip.right, m_rcCursorClip.bottom + 5);
  if (!zone.PtInRect(p) || !HitTestLevelMarker(p.x, p.y)) return;
  CEnterThresholdDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  dlg.SetThreshold(FALSE, m_dLevel, m_nReference, m);
  if (dlg.DoModal() != IDOK) return;
  // Working copies: a typed level that is not finite is dropped and the old one kept, while the
  // chosen reference is still taken over.
  double level = m_dLevel;
  int reference = m_nReference;
  dlg.GetThreshold(level, reference);
  if (std::isfinite(level)) m_dLevel = level;
  m_nReference = reference;
  // SetReference also switches the Z display type, which must agree with the reference for the
  // toolbar commands to compare correctly.
  if (reference >= 0 && reference <= 2) SetReference(reference);
  // A typed level may lie outside the surface; it is brought back between the lowest and the
  // highest point.
  ClampToRange(m_dLevel, 0, ZExtent());
  RefreshAfterLevelChange();
}

// ---- commands ----

BOOL CGrainsVolumeReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_COLOR_SCALE);
  DeleteMenuCommand(menu, ID_STUDY_FIXED_SCALE);
  // The new entries in menu order, with 0 standing for a separator.
  const UINT after[] = {0, ID_STUDY_NM_COLOR, 0, ID_STUDY_TEXT_COLOR, ID_STUDY_LOW_SLICE_COLOR, 0};
  int offset = 0;
  for (UINT id : after) {
    // The offset grows with what is actually inserted, so the entries keep their order below the
    // palette entry. A colour menu that could not be made takes no place, and the separators left
    // side by side are merged afterwards.
    if (id == 0) {
      menu.InsertTextItemAfter(ID_STUDY_PALETTE, offset++, MF_SEPARATOR, 0);
    } else if (CKXColorMenu* c = NewStudyColourMenu(TRUE, id)) {
      menu.InsertPopupAfter(ID_STUDY_PALETTE, offset++, c, KXMenuTextFromResource(id));
    }
  }
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CGrainsVolumeReserve::OnCommand(UINT nID) {
  switch (nID) {
    case ID_STUDY_SCALE_HEIGHTS:
    case ID_STUDY_SCALE_DEPTHS:
    case ID_STUDY_SCALE_CENTERED: {
      // Only how the level is shown, typed and stored changes: nothing is recomputed.
      const int type = static_cast<int>(nID - ID_STUDY_SCALE_HEIGHTS);
      // The display type already in use changes nothing and is reported as not handled, without a
      // redraw. The subtraction above relies on the three command numbers being consecutive.
      if (m_pZDisplay->m_nDisplayType == type) return FALSE;
      // The reverse of IslandsDisplayType, which SetReference uses to set the display type again.
      SetReference(type == 0 ? REFERENCE_LOWEST : type == 1 ? REFERENCE_DEPTH : REFERENCE_MEAN);
      InvalidateInViews();
      return TRUE;
    }
    case ID_STUDY_LOW_SLICE_COLOR:
      // Only opens the colour menu. The chosen colour arrives later as an automatic command, and
      // this member then tells which menu it belongs to.
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    case ID_STUDY_PARAMETER_LIST: {
      if (!EditFrameDisplayedValues(*this, reinterpret_cast<CWnd*>(m_pView))) return FALSE;
      const CRect rb = GetResultsRect();
      // The measured values are still valid; only the rows and the published results change with
      // the visibility.
      UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
      InvalidateInViews();
      return TRUE;
    }
    default: break;
  }
  // Commands outside the block of 1000 automatic numbers are the base's business.
  if (nID < KX_FIRST_AUTO_COMMAND || nID > KX_FIRST_AUTO_COMMAND + 999) return CMetrologyReserve::OnCommand(nID);
  BOOL result = FALSE;
  const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  if (m_nPendingFillInCommand == ID_STUDY_LOW_SLICE_COLOR) {
    // The current colour, the refused one and indices beyond the table are ignored and leave the
    // result FALSE.
    if (k != m_nLowSliceColor && k != kIslandsNoColour && k < STANDARD_COLOR_COUNT) {
      m_nLowSliceColor = k;
      UpdateSliceColours();
      m_nRedrawState = 1;
      result = TRUE;
    }
  } else {
    result = CMetrologyReserve::OnCommand(nID);
    // A new palette also changes the part of the strip above the level, which the frame colours
    // itself.
    if (m_nPendingFillInCommand == ID_STUDY_PALETTE) UpdateSliceColours();
  }
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return result;
}

void CGrainsVolumeReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  // Several popups share the automatic command numbers, so the number alone is not enough: the
  // menu's identity decides whether the tick stands for the low slice colour.
  if (id >= KX_FIRST_AUTO_COMMAND && id <= KX_FIRST_AUTO_COMMAND + 999 && menu &&
      menu->m_nMenuId == ID_STUDY_LOW_SLICE_COLOR) {
    pCmdUI->SetCheck(static_cast<int>(id - KX_FIRST_AUTO_COMMAND) == m_nLowSliceColor);
    return;
  }
  CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}
