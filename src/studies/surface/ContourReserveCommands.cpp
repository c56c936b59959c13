// The contour frame's commands: its two toolbars, its context menu and the window's element menus.
#include "CmdUI.h"
#include "StudyFrameParts.h"
#include "ContourReserve.h"
#include "ContourWindow.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "MessageBoxes.h"
#include "StudyMenus.h"
#include "WinApp.h"
#include "resource.h"

namespace {

void WarnContour(UINT nID) { ShowMaskableMessageBoxById(nID, MB_OK | MB_ICONWARNING, TRUE); }

}  // namespace

// While the frame is active the live window covers it, so repainting that window is enough.
void CContourReserve::Repaint() {
  if (m_pContourWindow && m_pContourWindow->m_hWnd) m_pContourWindow->Invalidate(FALSE);
  // an inactive frame shows the window's picture on the page
  if (!m_bActive) InvalidateInViews();
}

// Callers make sure that the settings exist. There are texts for one and for two segments only, so
// another count would show the text for one. bByBox chooses the plain message box instead of the
// maskable one.
BOOL CContourReserve::RequireSegments(int nCount, BOOL bByBox) {
  if (m_pSettings->m_pAnalysis->CountSelectedSegments() == nCount) return TRUE;
  const UINT id = nCount == 2 ? IDS_CONTOUR_NEED_TWO_SEGMENTS : IDS_CONTOUR_NEED_ONE_SEGMENT;
  if (bByBox) MessageBoxById(id, MB_OK | MB_ICONWARNING, 0);
  else WarnContour(id);
  return FALSE;
}

BOOL CContourReserve::RequireOneArc() {
  if (m_pSettings->m_pAnalysis->CountSelectedArcs() == 1) return TRUE;
  WarnContour(IDS_CONTOUR_NEED_ONE_ARC);
  return FALSE;
}

BOOL CContourReserve::BuildContextMenu() {
  CMetrologyReserve::BuildContextMenu();
  // The metrology items do not apply: the menu is made anew.
  if (!CReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // A colour menu that cannot be made is simply left out.
  auto popup = [&](UINT nID, BOOL bFullSet) {
    if (CKXColorMenu* c = NewStudyColourMenu(bFullSet, nID)) menu.AppendPopup(c, KXMenuTextFromResource(nID));
  };
  // Puts a separator before each group, so the callers pass only the commands.
  auto items = [&](std::initializer_list<UINT> ids) {
    menu.AppendTextItem(MF_SEPARATOR);
    for (UINT id : ids) menu.AppendTextItem(0, id);
  };
  popup(ID_STUDY_BACKGROUND_COLOR, TRUE);
  menu.AppendTextItem(MF_SEPARATOR);
  popup(ID_STUDY_CURVE_COLOR, FALSE);
  popup(ID_CONTOUR_SEGMENTS_COLOR, FALSE);
  items({ID_STUDY_WITH_AXIS, ID_CONTOUR_ZOOM_IN, ID_CONTOUR_ZOOM_OUT});
  items({ID_CONTOUR_SCROLL_LEFT, ID_CONTOUR_SCROLL_RIGHT, ID_CONTOUR_SCROLL_UP, ID_CONTOUR_SCROLL_DOWN});
  items({ID_CONTOUR_SHOW_SEGMENTS, ID_CONTOUR_SHOW_ARCS, ID_CONTOUR_SHOW_POINTS});
  items({ID_CONTOUR_QUOTE_SETUP});
  items({ID_STUDY_NORMALIZE});
  // The tolerances and the automatic search have no button: the menu offers them.
  items({ID_CONTOUR_TOLERANCES, ID_CONTOUR_AUTO_SEARCH});
  return TRUE;
}

// k is the position picked in a colour menu; the colour it sets depends on
// m_nPendingFillInCommand, recorded when that menu was opened. Any other pending command goes back
// to the base with its original command number.
BOOL CContourReserve::OnColourPick(int k) {
  BOOL changed = FALSE;
  auto set = [&](int& colour, bool bNoneAllowed) {
    // Only the background may take 7, no colour: picking 7 for the curve or the segments changes
    // nothing. The present colour and numbers outside the range are ignored too.
    if (k == colour || k < 0 || k > kMaxFrameColorIndex || (!bNoneAllowed && k == kNoColour)) return;
    colour = k;
    changed = TRUE;
  };
  switch (m_nPendingFillInCommand) {
    case ID_STUDY_CURVE_COLOR: set(m_CurveColor, false); break;
    case ID_STUDY_BACKGROUND_COLOR: set(m_BkColor, true); break;
    case ID_CONTOUR_SEGMENTS_COLOR: set(m_SegmentsColor, false); break;
    default: {
      const BOOL result = CMetrologyReserve::OnCommand(KX_FIRST_AUTO_COMMAND + k);
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      return result;
    }
  }
  if (changed) {
    // The settings and the window must have the new colour before the repaint uses it.
    ApplyColours();
    Repaint();
  }
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return changed;
}

BOOL CContourReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  CWaitCursor wait;
  // Handled before the window is tested, so a frame whose initialisation failed can still change
  // its colours; ApplyColours copes without a window.
  if (IsColourPick(nID)) return OnColourPick(static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
  // Without a window or settings only the base commands work. The references below rely on this
  // test.
  if (!m_pContourWindow || !m_pSettings) return CMetrologyReserve::OnCommand(nID);
  CContourWindow& w = *m_pContourWindow;
  CContourWindowSettings& s = *m_pSettings;
  CContourAnalysis& a = *s.m_pAnalysis;
  CWnd* view = m_pView ? View(m_pView) : nullptr;
  // bSelectionTool goes back to mode 0 before the dimension is added; straightness and form pass
  // FALSE and leave the current tool in use.
  auto addQuotation = [&](int nKind, BOOL bSelectionTool) {
    if (bSelectionTool) s.m_nMode = 0;
    w.AddQuotation(nKind);
    Repaint();
    return TRUE;
  };
  switch (nID) {
    case ID_CONTOUR_SEGMENTS_COLOR:
      // Remembered because the pick arrives later as a separate command, and OnColourPick has to
      // know which colour it is for. The menu is built here if the user has not opened it yet.
      m_nPendingFillInCommand = nID;
      if (!m_pMenu->m_hMenu) BuildContextMenu();
      if (CKXMenu* sub = m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr) FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    case ID_STUDY_NORMALIZE:
      s.m_bIsotropic = !s.m_bIsotropic;
      Repaint();
      return FALSE;
    case ID_STUDY_WITH_AXIS:
      s.m_bShowAxes = !s.m_bShowAxes;
      // ApplyColours copies the frame's flag into the settings, so without this line the next
      // initialisation would undo the toggle.
      m_bWithAxis = s.m_bShowAxes;  // a new initialisation keeps it
      Repaint();
      return TRUE;
    case ID_CONTOUR_ZOOM_IN:
    case ID_CONTOUR_ZOOM_OUT:
      w.Zoom(nID == ID_CONTOUR_ZOOM_IN);
      // Zooming and scrolling invalidate the frame in the views even while it is active, which
      // Repaint does not do.
      InvalidateInViews();
      return TRUE;
    case ID_CONTOUR_SCROLL_LEFT:
    case ID_CONTOUR_SCROLL_RIGHT:
      w.ScrollHorizontally(nID == ID_CONTOUR_SCROLL_LEFT, FALSE);
      InvalidateInViews();
      return TRUE;
    case ID_CONTOUR_SCROLL_UP:
    case ID_CONTOUR_SCROLL_DOWN:
      w.ScrollVertically(nID == ID_CONTOUR_SCROLL_UP, FALSE);
      InvalidateInViews();
      return TRUE;
    case ID_CONTOUR_MAKE_REFERENCE:
      if (!RequireSegments(1, TRUE)) return FALSE;
      w.MakeReferenceSegment();
      Repaint();
      return TRUE;
    case ID_CONTOUR_VERTICAL_QUOTE:
    case ID_CONTOUR_HORIZONTAL_QUOTE:
    case ID_CONTOUR_OBLIQUE_QUOTE:
      // Exactly one selected segment is enough, whatever points are selected; with no segment, two
      // points are needed. Two segments, or one point alone, lead to the warning.
      if (!(a.CountSelectedSegments() == 1 || (a.CountSelectedSegments() == 0 && a.CountSelectedPoints() == 2))) {
        WarnContour(IDS_CONTOUR_NEED_ONE_SEGMENT);
        return FALSE;
      }
      return addQuotation(nID == ID_CONTOUR_VERTICAL_QUOTE     ? CContourQuotation::KIND_VERTICAL
                          : nID == ID_CONTOUR_HORIZONTAL_QUOTE ? CContourQuotation::KIND_HORIZONTAL
                                                               : CContourQuotation::KIND_OBLIQUE,
                          TRUE);
    case ID_CONTOUR_INTERSECTION: {
      // The count is checked first because the intersection is made from the two selected
      // segments.
      if (!RequireSegments(2, FALSE)) return FALSE;
      CRealPoint p;
      w.CreateIntersectionPoint(p);
      Repaint();
      return TRUE;
    }
    case ID_CONTOUR_RADIUS_QUOTE:
      if (!RequireOneArc()) return FALSE;
      return addQuotation(CContourQuotation::KIND_RADIUS, TRUE);
    case ID_CONTOUR_ANGLE_QUOTE:
      if (!RequireSegments(2, FALSE)) return FALSE;
      return addQuotation(CContourQuotation::KIND_ANGLE, TRUE);
    case ID_CONTOUR_STRAIGHTNESS:
      if (!RequireSegments(1, FALSE)) return FALSE;
      return addQuotation(CContourQuotation::KIND_STRAIGHTNESS, FALSE);
    case ID_CONTOUR_FORM_TOLERANCE:
      if (!RequireOneArc()) return FALSE;
      return addQuotation(CContourQuotation::KIND_FORM, FALSE);
    case ID_CONTOUR_SHOW_SEGMENTS: s.m_bShowSegments = !s.m_bShowSegments; Repaint(); return TRUE;
    case ID_CONTOUR_SHOW_ARCS: s.m_bShowArcs = !s.m_bShowArcs; Repaint(); return TRUE;
    case ID_CONTOUR_SHOW_POINTS: s.m_bShowPoints = !s.m_bShowPoints; Repaint(); return TRUE;
    case ID_CONTOUR_TOLERANCES:
      if (!s.EditTolerances(0, view)) return FALSE;
      Repaint();
      return TRUE;
    case ID_CONTOUR_EXTEND:
      if (!RequireSegments(2, FALSE)) return FALSE;
      w.ExtendSelectedSegments();
      Repaint();
      return TRUE;
    case ID_CONTOUR_MERGE:
      if (!RequireSegments(2, FALSE)) return FALSE;
      a.MergeSelectedSegments();
      Repaint();
      return TRUE;
    case ID_CONTOUR_DELETE_SEGMENT:
    case ID_CONTOUR_DELETE:
      // One command removes the selected elements and then the selected dimensions.
      a.DeleteSelected();
      w.DeleteSelectedQuotations();
      Repaint();
      return TRUE;
    case ID_CONTOUR_SEGMENT_TOOL:
    case ID_CONTOUR_ARC_TOOL: {
      // Mode 1 draws segments, 2 draws arcs and 0 selects. Choosing the tool in use switches it
      // off: segment in mode 1 gives 0, while segment in mode 2 gives 1.
      const int tool = nID == ID_CONTOUR_SEGMENT_TOOL ? 1 : 2;
      s.m_nMode = s.m_nMode == tool ? 0 : tool;
      return FALSE;
    }
    case ID_CONTOUR_SELECTION_TOOL:
      s.m_nMode = 0;
      return FALSE;
    case ID_CONTOUR_AUTO_SEARCH:
      // Cancelling either the tolerances or the confirmation returns before any element or
      // dimension has been removed.
      if (!s.EditTolerances(1, view)) return FALSE;
      if (ShowMaskableMessageBoxById(IDS_CONTOUR_CONFIRM_SEARCH, MB_OKCANCEL | MB_ICONINFORMATION, TRUE) != IDOK) return FALSE;
      // every element goes: the dimensions on them would measure nothing
      w.RemoveAllQuotations();
      a.Resegment();
      // Finding nothing is reported but is no failure: the old elements are gone, so the repaint
      // still has to follow.
      if (a.m_Segments.empty() && a.m_Arcs.empty()) MessageBoxById(IDS_CONTOUR_NOTHING_DETECTED, MB_OK | MB_ICONINFORMATION, 0);
      Repaint();
      return TRUE;
    case ID_CONTOUR_QUOTE_SETUP:
    case ID_QUOTE_PROPERTIES: {
      const BOOL ok = s.EditQuotationStyle(view);
      if (ok) Repaint();
      // The focus goes back to the contour window whether the dialog was accepted or cancelled, so
      // that keys reach it again.
      if (w.m_hWnd) w.SetFocus();
      return ok;
    }
    case ID_CONTOUR_CREATE_START: w.CreateStartPoints(); Repaint(); return TRUE;
    case ID_CONTOUR_CREATE_END: w.CreateEndPoints(); Repaint(); return TRUE;
    case ID_CONTOUR_CREATE_MIDDLE: w.CreateSegmentMiddlePoints(); Repaint(); return TRUE;
    case ID_CONTOUR_CREATE_CENTRE: w.CreateArcCentrePoints(); Repaint(); return TRUE;
    case ID_CONTOUR_CREATE_EXTREMUM: w.CreateArcExtremumPoints(); Repaint(); return TRUE;
    case ID_QUOTE_UPPER_SIDE:
    case ID_QUOTE_DISPLAY_UNIT:
    case ID_QUOTE_SHARP_ANGLE:
    case ID_QUOTE_OPPOSITE_ANGLE:
    case ID_QUOTE_WIDE_ANGLE:
      w.ToggleQuotationOption(nID);
      Repaint();
      return TRUE;
    default: return CMetrologyReserve::OnCommand(nID);
  }
}

// Enables each command according to whether there is a window, then lets single commands narrow
// that or set their mark. A command without a case below therefore stays enabled while the window
// exists.
void CContourReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  pCmdUI->Enable(m_pContourWindow != nullptr);
  if (!m_pContourWindow || !m_pSettings) return;
  // An index of 0 or more means an entry of a colour menu, not a command of its own; only the
  // entry of the present segments colour is checked here.
  if (index >= 0) {
    if (id == ID_CONTOUR_SEGMENTS_COLOR) pCmdUI->SetCheck(index == m_SegmentsColor);
    return;
  }
  // Relies on the numeric order of the identifiers in resource.h: a new contour command numbered
  // outside this range would not reach the switch.
  if (id < ID_STUDY_NORMALIZE || id > ID_QUOTE_WIDE_ANGLE) return;
  const CContourWindowSettings& s = *m_pSettings;
  const CContourAnalysis& a = *s.m_pAnalysis;
  const int tool = s.m_nMode;
  switch (id) {
    case ID_STUDY_NORMALIZE: pCmdUI->SetCheck(s.m_bIsotropic); break;
    case ID_STUDY_WITH_AXIS: pCmdUI->SetCheck(s.m_bShowAxes); break;
    case ID_CONTOUR_MAKE_REFERENCE: pCmdUI->Enable(a.CountSelectedSegments() == 1 && tool == 0); break;
    case ID_CONTOUR_VERTICAL_QUOTE:
    case ID_CONTOUR_HORIZONTAL_QUOTE:
    case ID_CONTOUR_OBLIQUE_QUOTE:
    // Only the tool is tested here, not the selection: the button stays usable, and OnCommand
    // explains with a warning what has to be selected.
    case ID_CONTOUR_STRAIGHTNESS: pCmdUI->Enable(tool == 0 || tool == 1); break;
    case ID_CONTOUR_INTERSECTION:
    case ID_CONTOUR_ANGLE_QUOTE:
    case ID_CONTOUR_DELETE_QUOTE:
    case ID_CONTOUR_EXTEND:
    case ID_CONTOUR_MERGE:
    case ID_CONTOUR_CREATE_POINT: pCmdUI->Enable(tool == 0); break;
    case ID_CONTOUR_RADIUS_QUOTE:
    // Radius and form work on arcs, so they are offered in the selection and arc tools but not
    // while segments are being drawn.
    case ID_CONTOUR_FORM_TOLERANCE: pCmdUI->Enable(tool == 0 || tool == 2); break;
    case ID_CONTOUR_SHOW_SEGMENTS: pCmdUI->SetCheck(s.m_bShowSegments); break;
    case ID_CONTOUR_SHOW_ARCS: pCmdUI->SetCheck(s.m_bShowArcs); break;
    case ID_CONTOUR_SHOW_POINTS: pCmdUI->SetCheck(s.m_bShowPoints); break;
    case ID_CONTOUR_DELETE_SEGMENT:
      // Needs the selection tool and at least one selected segment, arc or point.
      pCmdUI->Enable(tool == 0 && a.CountSelectedSegments() + a.CountSelectedArcs() + a.CountSelectedPoints() > 0);
      break;
    // The three tool buttons behave as one radio group driven by m_nMode, so exactly one is marked
    // for a mode from 0 to 2.
    case ID_CONTOUR_SEGMENT_TOOL: pCmdUI->SetRadio(tool == 1); break;
    case ID_CONTOUR_ARC_TOOL: pCmdUI->SetRadio(tool == 2); break;
    case ID_CONTOUR_SELECTION_TOOL: pCmdUI->SetRadio(tool == 0); break;
    case ID_QUOTE_UPPER_SIDE:
    case ID_QUOTE_DISPLAY_UNIT:
    case ID_QUOTE_SHARP_ANGLE:
    case ID_QUOTE_OPPOSITE_ANGLE:
    // These options belong to single dimensions, so the window decides their state, just as it
    // carries out the toggle in OnCommand.
    case ID_QUOTE_WIDE_ANGLE: m_pContourWindow->UpdateQuotationCommandUI(pCmdUI); break;
    default: break;
  }
}
