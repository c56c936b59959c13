// The summary of the last operator as the user works it: shapes dragged on the thumbnail, the button
// mode, the series film, its commands, context menu and picks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BankItem.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DocWindows.h"
#include "EllipticSnake.h"
#include "FrameHost.h"
#include "GraphicOperatorHistoryReserve.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXFontList.h"
#include "KXMatrix16Series.h"
#include "KXMenu.h"
#include "KXPalette.h"
#include "KXReserveButton.h"
#include "KXView.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ObjectView.h"
#include "Operator.h"
#include "RectangularSnake.h"
#include "StandardColors.h"
#include "StudiableAccess.h"
#include "resource.h"

namespace {

// Posted to the view's window with 1 after a click on the button face and with 0 after a command
// of the operator's own toolbar.
constexpr UINT kSummaryRecallMessage = WM_USER + 16;
// Ids from here to kSummaryLastOperatorButton belong to the operator: they go to its
// OnToolBarCommand and OnUpdateToolBarCommand.
constexpr UINT kSummaryFirstOperatorButton = 41501;
constexpr UINT kSummaryLastOperatorButton = 41998;
constexpr UINT kSummaryPolygonCursor = 261;

// A range of 1000 ids shared by the submenus. The distance from the first id is the index of the
// entry; which submenu it came from has to be known by other means.
bool IsSummaryPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

// The submenus whose picks the frame answers itself.
bool IsSummarySubmenu(UINT nID) {
  switch (nID) {
    case ID_TEXT_FONT:
    case ID_TEXT_FONT_SIZE:
    case ID_SURFACE_GRAIN_COLOR:
    case ID_STUDY_NM_COLOR:
    case ID_OPERATOR_IMAGE_BACK_COLOR:
    case ID_OPERATOR_MASK_COLOR:
    case ID_SERIES_PROFILES_COLOR:
    case ID_STUDY_GRAPH_BK_COLOR: return true;
    default: return false;
  }
}

// Climbs the chain of runtime classes and compares names, so an object of a derived class matches
// too. A null object matches nothing.
bool IsOperatorOfClass(const CObject* p, const char* pszName) {
  for (const CRuntimeClass* c = p ? p->GetRuntimeClass() : nullptr; c; c = c->m_pBaseClass)
    if (std::strcmp(c->m_lpszClassName, pszName) == 0) return true;
  return false;
}

// The operators whose thumbnail shows the palette: a palette pick draws their thumbnail anew.
bool SummaryDrawsWithPalette(const COperator* op) {
  for (const char* name : {"CThresholdingOperator", "CBinaryThresholdingOperator", "CLevellingOperator",
                           "CFormRemovalOperator", "CFrequenciesEditionOperator"})
    if (IsOperatorOfClass(op, name)) return true;
  return false;
}

// A font pick is an index into this list, so the menu check and OnPick must both read it from
// here. Without an application font list it is empty and no pick is valid.
std::vector<LOGFONT> SummaryMenuFonts() {
  const CKXFontList* list = GetAppFontList();
  return list ? list->GetMenuFonts() : std::vector<LOGFONT>();
}

// Looks for a plain item first and for a submenu second, then deletes by position, which works for
// both. An item the menu does not have is ignored.
void RemoveSummaryItem(CKXMenu& menu, UINT nID) {
  int pos = menu.FindPosition(nID);
  if (pos < 0) pos = menu.FindPopupByCommand(nID);
  if (pos >= 0) menu.DeleteItem(static_cast<UINT>(pos), MF_BYPOSITION);
}

// A filled colour menu passes to the menu it is appended to; one that could not be filled is
// deleted here and leaves no entry.
void AppendSummaryColours(CKXMenu& menu, UINT nID, BOOL bFullSet) {
  auto* colours = new CKXColorMenu;
  if (colours->Fill(-1, 8, TRUE, bFullSet, nID)) menu.AppendPopup(colours, KXMenuTextFromResource(nID));
  else delete colours;
}

}  // namespace

CKXView* CGraphicOperatorHistoryReserve::GetKXView() const { return dynamic_cast<CKXView*>(m_pView); }

// 0 is no drag, 1 moves the whole shape and 2 drags one handle. Without m_pInteraction the mode
// reads as 0 and setting it has no effect, so no drag starts.
int CGraphicOperatorHistoryReserve::GetInteractionMode() const {
  return m_pInteraction ? static_cast<int>(m_pInteraction->m_nValue) : 0;
}

void CGraphicOperatorHistoryReserve::SetInteractionMode(int nMode) {
  if (m_pInteraction) m_pInteraction->m_nValue = nMode;
}

// On the other kinds of input a shape can be moved sideways only: OnMouseMove drops the vertical
// part and OnLButtonUp puts the height back.
BOOL CGraphicOperatorHistoryReserve::InputMovesVertically() const {
  const int kind = GetInputKind();
  return kind == STUDIABLE_SURFACE || kind == STUDIABLE_BINARY_IMAGE || kind == STUDIABLE_SURFACE_SERIES;
}

BOOL CGraphicOperatorHistoryReserve::IsInButton(CPoint page) const {
  // The button lies 2 units inside the frame's top left corner. While its width or height is 0 the
  // rectangle holds no point, so a click cannot press it.
  const CRect button(m_rect.left + 2, m_rect.top + 2, m_rect.left + 2 + m_nButtonWidth, m_rect.top + 2 + m_nButtonHeight);
  return button.PtInRect(page);
}

// ---- activation ----

BOOL CGraphicOperatorHistoryReserve::AcceptsClick() const {
  const COperator* op = GetOperator();
  // With Ctrl held or without an operator the click is accepted at once; otherwise only a free
  // polygon as preview shape refuses it.
  if ((::GetKeyState(VK_CONTROL) & 0x8000) || !op) return TRUE;
  // The snake is made just for this test and belongs to this function, which deletes it on return.
  std::unique_ptr<CSnake> preview(const_cast<COperator*>(op)->CreatePreviewSnake());
  return !preview || preview->GetKind() != SNAKE_FREE_POLYGON;
}

void CGraphicOperatorHistoryReserve::ShowPropertiesBar() {
  if (!FrameIsCommandAllowed(50227)) return;
  IFrameHost* host = GetFrameHost();
  // Has to be read before the toolbar is shown, since afterwards the answer would be yes in either
  // case. The operator fills the bar only when it was not there yet.
  const BOOL bWasShown = host && host->IsStudyToolbarShown(static_cast<UINT>(m_nToolbarId), this);
  FrameShowStudyToolbar(this);
  if (!bWasShown)
    if (COperator* op = GetOperator()) {
      op->FillToolBar();
      DocWindows().RedrawMainWindow();
    }
}

void CGraphicOperatorHistoryReserve::StopCinema() {
  m_bCinema = FALSE;
  if (CKXView* v = GetKXView(); v && v->m_hWnd) v->KillTimer(ID_VIEW_ANIMATION_TIMER);
}

void CGraphicOperatorHistoryReserve::Activate(int nState) {
  m_bCinema = FALSE;
  CMetrologyReserve::Activate(nState);
}

int CGraphicOperatorHistoryReserve::Deactivate() {
  // Taken before StopCinema clears the flag: the result tells the caller whether a film was
  // playing, and the base class's own result is not used.
  const int result = m_bCinema ? 1 : 0;
  if (m_bCinema) StopCinema();
  CMetrologyReserve::Deactivate();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return result;
}

// ---- keys and mouse ----

void CGraphicOperatorHistoryReserve::OnKeyDown(UINT nChar, UINT, UINT) {
  COperator* op = GetOperator();
  CSnake* s = GetCurrentSnake();
  if (!op || !op->IsInteractive() || !s) return;
  // A polygon keeps at least three points: with four, one can be deleted, and the next key press
  // does nothing.
  if ((nChar == VK_BACK || nChar == VK_DELETE) && s->GetKind() == SNAKE_FREE_POLYGON && s->GetPointCount() > 3) {
    s->SetMessageReceiver(ShowUserMessage);
    s->RemoveSelectedPoint();
    op->SetPreviewSnake(s);
    InvalidateInViews();
  }
}

void CGraphicOperatorHistoryReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  CKXView* view = GetKXView();
  const CPoint pt = view ? view->ClientToPage(CPoint(x, y)) : CPoint(x, y);
  const CRect G = GetFittedGraphicRect();
  COperator* op = GetOperator();
  CSnake* s = GetCurrentSnake();
  if (op && op->IsInteractive() && s && m_pInteraction && m_nDisplayMode == 0) {
    int mode = 0;
    // Handles are tested before the inside of the shape, so a press where both would answer drags
    // the handle. For a handle the cursor may go over the whole graphic.
    if (s->HitTestHandle(pt)) {
      mode = 2;
      m_rcDrag = G;
    } else if (!s->HitTestInside(nFlags, pt) && s->GetKind() == SNAKE_FREE_POLYGON && G.PtInRect(pt)) {
      // A press beside a free polygon but within the graphic adds a point there. The mode stays 0,
      // so no drag follows and the cursor is not confined.
      s->SetMessageReceiver(ShowUserMessage);
      s->AddDevicePoint(pt);
      op->SetPreviewSnake(s);
      InvalidateInViews();
    } else {
      mode = 1;
      m_ptLastDrag = pt;
      m_rcDrag = G;
      if (!dynamic_cast<CCircularSnake*>(s)) {
        // The cursor may go only as far as the shape's box stays inside the graphic.
        const RECT box = s->GetBoundingRect();
        // With a graphic from 100 to 300, a box from 150 to 200 and the cursor at 160, the limits
        // become 110 and 260: at 110 the box touches the left edge, at 260 the right one.
        m_rcDrag.left += pt.x - box.left;
        m_rcDrag.right += pt.x - box.right;
        m_rcDrag.top += pt.y - box.top;
        m_rcDrag.bottom += pt.y - box.bottom;
        // A box larger than the graphic turns the limits round: for a graphic from 100 to 300, a
        // box from 50 to 350 and the cursor at 200 they would be 250 and 150. Both are then set to
        // the cursor, which stops movement in that direction.
        if (m_rcDrag.right < m_rcDrag.left) m_rcDrag.left = m_rcDrag.right = pt.x;
        if (m_rcDrag.bottom < m_rcDrag.top) m_rcDrag.top = m_rcDrag.bottom = pt.y;
      }
      // The size in real units is noted at the press, as the difference of points 5 and 1, so that
      // OnLButtonUp can give it back after the move. The fixed-height shape is tested first,
      // because its height is taken as 1 and not measured.
      if (dynamic_cast<CRectangularSnakeWithFixedHeight*>(s)) {
        m_dSnakeWidth = s->GetRealPoint(5).x - s->GetRealPoint(1).x;
        m_dSnakeHeight = 1.0;
      } else if (dynamic_cast<CRectangularSnake*>(s)) {
        m_dSnakeWidth = s->GetRealPoint(5).x - s->GetRealPoint(1).x;
        m_dSnakeHeight = s->GetRealPoint(5).y - s->GetRealPoint(1).y;
      }
      // Kept for rectangles on a profile, whose height OnLButtonUp restores from it.
      m_dSnakeTop = s->GetRealPoint(1).y;
    }
    SetInteractionMode(mode);
    if (mode != 0 && view) {
      view->SetOwnRelease(FALSE);
      // The former clip rectangle is saved only when the view does not hold the cursor yet; a
      // second save would keep our own rectangle, and the release would restore that one.
      if (!view->IsCursorClipped()) {
        ::GetClipCursor(&m_rcClipBefore);
        // The limits are in page units while the system clips in screen coordinates, so they go
        // through the view's client coordinates first.
        CRect screen = view->PageToClientRect(m_rcDrag);
        if (view->m_hWnd) view->ClientToScreen(&screen);
        ::ClipCursor(&screen);
        view->SetCursorClipped(TRUE);
      }
    }
  }
  if (m_nDisplayMode == 1 && IsInButton(pt)) {
    if (view) view->SetOwnRelease(FALSE);
    // Only the pressed look starts here; the operator is recalled on release, and only if the
    // cursor is still over the button.
    m_bButtonPressed = TRUE;
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  }
}

void CGraphicOperatorHistoryReserve::OnMouseMove(UINT nFlags, int x, int y) {
  CKXView* view = GetKXView();
  const CPoint pt = view ? view->ClientToPage(CPoint(x, y)) : CPoint(x, y);
  const CRect G = GetFittedGraphicRect();
  COperator* op = GetOperator();
  if (!op || !op->IsInteractive()) return;
  const int mode = GetInteractionMode();
  // With several shapes, the first one under the cursor becomes the current one, so the next press
  // acts on it. During a drag the choice is frozen, or passing over another shape would switch to
  // that one.
  if (op->GetEditableSnakeCount() > 1 && mode == 0)
    for (INT_PTR i = 0; i < m_Snakes.GetSize(); ++i)
      if (m_Snakes[i] && m_Snakes[i]->HitTestInside(nFlags, pt)) {
        m_nCurrentSnake = static_cast<int>(i);
        break;
      }
  CSnake* s = GetCurrentSnake();
  if (!s || !GetInputStudiable()) return;
  if (mode == 1) {
    // Moves by the step since the last event, not since the press, so m_ptLastDrag has to follow
    // each time.
    s->MoveBy(CPoint(pt.x - m_ptLastDrag.x, InputMovesVertically() ? pt.y - m_ptLastDrag.y : 0));
    m_ptLastDrag = pt;
  } else if (mode == 2) {
    // std::clamp needs a lower limit not above the upper one; the inner std::max keeps this true
    // for an empty or reversed rectangle.
    const CPoint clamped(std::clamp<LONG>(pt.x, G.left, std::max(G.left, G.right)),
                         std::clamp<LONG>(pt.y, G.top, std::max(G.top, G.bottom)));
    s->MovePoint(s->m_nGrabbedPoint, clamped);
  } else {
    // Testing for a handle may change the grabbed point. It is saved and put back, so merely
    // passing over the shape leaves it as it was.
    const int grabbed = s->m_nGrabbedPoint;
    if (s->HitTestHandle(pt)) ::SetCursor(LoadViewCursor(s->GetCursor(s->m_nGrabbedPoint)));
    else if (s->HitTestInside(nFlags, pt)) ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    else if (s->GetKind() != SNAKE_FREE_POLYGON) ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    else ::SetCursor(LoadViewCursor(kSummaryPolygonCursor));
    s->m_nGrabbedPoint = grabbed;
  }
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

void CGraphicOperatorHistoryReserve::OnLButtonUp(UINT, int x, int y) {
  CKXView* view = GetKXView();
  const CPoint pt = view ? view->ClientToPage(CPoint(x, y)) : CPoint(x, y);
  // Comes before any test of the operator or the shape, so the cursor is set free even when these
  // have gone since the press. An empty saved rectangle means no limits.
  if (view && view->IsCursorClipped()) {
    ::ClipCursor(::IsRectEmpty(&m_rcClipBefore) ? nullptr : &m_rcClipBefore);
    view->SetCursorClipped(FALSE);
  }
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  COperator* op = GetOperator();
  CSnake* s = GetCurrentSnake();
  // Read before it is reset below: only a real drag ends with a write to the operator.
  const int mode = GetInteractionMode();
  if (op && op->IsInteractive() && s && (mode == 1 || mode == 2)) {
    // Rounding of the moves must not change the zone the user only moved.
    if (mode == 1)
      if (auto* rect = dynamic_cast<CRectangularSnake*>(s)) {
        // Nor the height the shape lies at on a profile, which it only crosses sideways.
        if (!InputMovesVertically() && !dynamic_cast<CRectangularSnakeWithFixedHeight*>(s) &&
            rect->GetDefiningPointCount() == 2) {
          // The left side comes from the moved shape, the rest from the press: with a width of 3,
          // a top of 1 and a height of 0.5, a shape now at 4 gets the corners (4, 1) and (7, 1.5).
          const CRealPoint corners[2] = {CRealPoint(s->GetRealPoint(1).x, m_dSnakeTop),
                                         CRealPoint(s->GetRealPoint(1).x + m_dSnakeWidth, m_dSnakeTop + m_dSnakeHeight)};
          // New defining points do not reach the device points and bounds by themselves here; the
          // two updates follow in this order.
          rect->SetDefiningPoints(corners);
          rect->UpdateDevicePoints();
          rect->UpdateBounds();
        } else {
          // Any other rectangle takes back the width and height noted at the press and stays where
          // it was dropped.
          rect->SetSize(m_dSnakeWidth, m_dSnakeHeight);
        }
      }
    SetInteractionMode(0);
    // The operator gets the current shape as its preview first, then the whole set of edited
    // shapes.
    op->SetPreviewSnake(s);
    op->SetEditedSnakes(m_Snakes);
  }
  if (m_nDisplayMode == 1 && m_bButtonPressed) {
    // The press ends wherever the button is released; outside the button face nothing more
    // happens, so the user can cancel by moving away.
    m_bButtonPressed = FALSE;
    if (view) {
      view->SetOwnRelease(TRUE);
      if (view->m_hWnd) view->Invalidate(FALSE);
    }
    if (IsInButton(pt)) {
      // Posted, not called, so this handler has returned before the recall starts.
      if (view && view->m_hWnd) ::PostMessage(view->m_hWnd, kSummaryRecallMessage, 1, 0);
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    }
  }
}

// ---- context menu ----

BOOL CGraphicOperatorHistoryReserve::BuildContextMenu() {
  // The base class builds its own menu first; what follows takes out the entries a summary does
  // not use and appends its own according to the toolbar, which stands for the kind of input.
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  const int bar = m_nToolbarId;
  const bool bSurface = bar == kToolbarSurface || bar == kToolbarSurfaceSeries;
  const bool bSeries = bar == kToolbarProfileSeries || bar == kToolbarSurfaceSeries;
  for (UINT id : {ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED,
                  ID_STUDY_FIXED_SCALE, ID_STUDY_NORMALIZE, ID_STUDY_PARAMETER_LIST})
    RemoveSummaryItem(menu, id);
  if (!bSurface) RemoveSummaryItem(menu, ID_STUDY_PALETTE);
  auto separator = [&]() { menu.AppendTextItem(MF_SEPARATOR); };
  if (bar == kToolbarProfile || bar == kToolbarProfileSeries) {
    // The entry of the base class is taken out and comes back as a colour submenu at the end of
    // the menu.
    RemoveSummaryItem(menu, ID_STUDY_BACKGROUND_COLOR);
    AppendSummaryColours(menu, ID_STUDY_BACKGROUND_COLOR, TRUE);
    AppendSummaryColours(menu, ID_STUDY_GRAPH_BK_COLOR, TRUE);
    separator();
    const COperator* op = GetOperator();
    // Without a mask the command keeps its place as a plain entry, which OnUpdateCommandUI
    // disables.
    if (op && op->GetPreviewMask()) AppendSummaryColours(menu, ID_OPERATOR_MASK_COLOR, FALSE);
    else menu.AppendTextItem(0, ID_OPERATOR_MASK_COLOR, KXMenuTextFromResource(ID_OPERATOR_MASK_COLOR));
    AppendSummaryColours(menu, ID_STUDY_CURVE_COLOR, FALSE);
    if (bar == kToolbarProfileSeries) AppendSummaryColours(menu, ID_SERIES_PROFILES_COLOR, FALSE);
  } else if (bSurface) {
    separator();
    AppendSummaryColours(menu, ID_STUDY_NM_COLOR, FALSE);
  } else {
    separator();
  }
  separator();
  AppendSummaryColours(menu, ID_STUDY_TEXT_COLOR, FALSE);
  separator();
  auto* fonts = new CKXFontMenu;
  // As with the colours, a filled font or size menu passes to the context menu, and an unfilled
  // one is deleted.
  if (fonts->FillFromList(-1, 25, TRUE, ID_TEXT_FONT)) menu.AppendPopup(fonts, KXMenuTextFromResource(ID_TEXT_FONT));
  else delete fonts;
  auto* sizes = new CKXFontSizeMenu;
  if (sizes->Fill(-1, 8, TRUE, ID_TEXT_FONT_SIZE)) menu.AppendPopup(sizes, KXMenuTextFromResource(ID_TEXT_FONT_SIZE));
  else delete sizes;
  // A 0 in this list stands for a separator. Groups may be missing, so separators can meet;
  // RemoveExtraSeparators tidies them at the end.
  std::vector<UINT> items = {0, ID_TEXT_BOLD, ID_TEXT_ITALIC, ID_TEXT_UNDERLINE, 0, ID_TEXT_ALIGN_LEFT,
                             ID_TEXT_ALIGN_CENTER, ID_TEXT_ALIGN_RIGHT, 0};
  if (m_bGraphicAvailable) {
    items.push_back(ID_OPERATOR_IMAGE_AND_TEXT);
    items.push_back(ID_OPERATOR_IMAGE_ONLY);
  }
  items.insert(items.end(), {static_cast<UINT>(ID_OPERATOR_TEXT_ONLY), static_cast<UINT>(ID_OPERATOR_SHOW_AS_BUTTON), 0u});
  if (bSeries) items.insert(items.end(), {static_cast<UINT>(ID_SERIES_PREVIOUS), static_cast<UINT>(ID_SERIES_CINEMA),
                                          static_cast<UINT>(ID_SERIES_NEXT), 0u});
  if (bSurface) items.insert(items.end(), {static_cast<UINT>(ID_STUDY_NORMALIZE), 0u});
  items.push_back(ID_RECALL_OPERATOR);
  for (UINT id : items) {
    if (id == 0) separator();
    else menu.AppendTextItem(0, id, KXMenuTextFromResource(id));
  }
  menu.RemoveExtraSeparators();
  return menu.GetItemCount() > 0;
}

// ---- commands ----

void CGraphicOperatorHistoryReserve::ApplyToEveryLine(void (*fn)(TTabLineEntry&, int), int nValue) {
  // Only the first entry of each line is changed, and lines without a format or entry are skipped.
  // As fn is a plain function pointer, a lambda passed here cannot capture anything: its value
  // goes through nValue.
  if (!m_pListText) return;
  for (int l = 0; l < m_pListText->GetLineCount(); ++l)
    if (CTabLineFormat* f = m_pListText->GetFormat(l))
      if (TTabLineEntry* e = f->GetEntry(0)) fn(*e, nValue);
}

BOOL CGraphicOperatorHistoryReserve::StepSeries(int nStep) {
  const auto* s = dynamic_cast<const CKXMatrix16Series*>(GetInputStudiable());
  const int n = s ? static_cast<int>(s->GetMemberArraySize()) : 0;
  // A series without members has nothing to step through.
  if (n <= 0) return FALSE;
  // An index outside the series, for instance after it became shorter, counts as 0 before the step
  // is made.
  int index = m_nSeriesIndex < 0 || m_nSeriesIndex >= n ? 0 : m_nSeriesIndex;
  // Wraps at both ends: with 5 members, a step of -1 from 0 gives (-1 + 5) % 5 = 4, and a step of
  // 1 from 4 gives 0.
  index = ((index + nStep) % n + n) % n;
  m_nSeriesIndex = index;
  m_nRedrawState = REDRAW_RECOMPUTE;
  InvalidateInViews();
  return TRUE;
}

BOOL CGraphicOperatorHistoryReserve::OnShowCommand(UINT nID) {
  // The text height and the frame are taken before any flag changes, because the new frame N is
  // worked out from them.
  const CRect T = GetTextRect(FALSE), F = m_rect;
  // Renewed only while the graphic is shown; with the graphic hidden, the last rectangle serves to
  // give the frame its height back.
  if (m_bShowGraphic)
    GetLayoutRect(&m_rcFullGraphic, F.left, F.top, F.right, F.bottom, 0, 1, FALSE);
  CRect N = F;
  bool changed = false;
  BOOL* borders[4] = {&m_bFrameLeft, &m_bFrameTop, &m_bFrameRight, &m_bFrameBottom};
  const int margins = m_nMarginTop + m_nMarginBottom;
  if (nID == ID_OPERATOR_SHOW_AS_BUTTON) {
    if (m_nDisplayMode != 1) {
      m_nDisplayMode = 1;
      // The frame, the two show flags and the four borders are saved here, in the order graphic,
      // text, left, top, right, bottom. Leaving button mode reads them back by the same positions.
      m_rcSavedFrame = F;
      m_nSavedState[0] = m_bShowGraphic;
      m_nSavedState[1] = m_bShowText;
      for (int i = 0; i < 4; ++i) m_nSavedState[2 + i] = *borders[i];
      m_bShowGraphic = m_bShowText = FALSE;
      for (BOOL* b : borders) *b = FALSE;
      CDC dc;
      dc.CreateCompatibleDC(nullptr);
      const CSize size = MeasureReserveButton(reinterpret_cast<CWnd*>(m_pView), nullptr, &dc, 12, GetButtonCaption());
      m_nButtonWidth = m_nButtonHeight = 0;
      // The frame takes the measured caption width plus 3 and a fixed height of 37; its top left
      // corner stays in place.
      N.right = F.left + size.cx + 3;
      N.bottom = F.top + 37;
      changed = true;
    }
  } else {
    // Leaving button mode first restores the saved state. The wanted view is then compared with
    // the restored flags, so asking for the view that was there before only brings back the old
    // frame.
    if (m_nDisplayMode == 1) {
      m_nDisplayMode = 0;
      m_bShowGraphic = m_nSavedState[0] != 0;
      m_bShowText = m_nSavedState[1] != 0;
      for (int i = 0; i < 4; ++i) *borders[i] = m_nSavedState[2 + i] != 0;
      // Without a usable saved frame, the minimum size is taken at the current corner.
      N = m_rcSavedFrame.IsRectEmpty() ? CRect(F.left, F.top, F.left + GetMinWidth(), F.top + GetMinHeight())
                                       : m_rcSavedFrame;
      changed = true;
    }
    const bool g = m_bShowGraphic != 0, t = m_bShowText != 0;
    if (nID == ID_OPERATOR_IMAGE_AND_TEXT && !(g && t)) {
      // An image alone of height 200 with a text of 40 grows to 240. From text alone, the height
      // of the graphic is added to that of the frame.
      if (g) N.bottom += T.Height();
      else if (t) N.bottom = N.top + m_rcFullGraphic.Height() + F.Height();
      m_bShowGraphic = m_bShowText = TRUE;
      changed = true;
    } else if (nID == ID_OPERATOR_IMAGE_ONLY && !(g && !t)) {
      if (!g && t) N.bottom = N.top + m_rcFullGraphic.Height() + margins;
      else if (g && t) N.bottom -= T.Height();
      m_bShowGraphic = TRUE;
      m_bShowText = FALSE;
      changed = true;
    } else if (nID == ID_OPERATOR_TEXT_ONLY && !(!g && t)) {
      N.bottom = N.top + margins + T.Height();
      // The film has nothing to show without the graphic, so its timer is stopped as well.
      StopCinema();
      m_bShowGraphic = FALSE;
      m_bShowText = TRUE;
      changed = true;
    }
  }
  if (changed) {
    m_nRedrawState = REDRAW_RECOMPUTE;
    // The views are updated before and after SetRect, so that the area the frame leaves is redrawn
    // as well as the one it takes.
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    SetRect(N);
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  }
  // The height is locked only while the text stands alone. This runs even when the command changed
  // nothing.
  m_bHeightLocked = m_bShowText && !m_bShowGraphic;
  return changed;
}

BOOL CGraphicOperatorHistoryReserve::OnTextStyleCommand(UINT nID) {
  if (!m_pListText || m_pListText->GetFormats().empty()) return FALSE;
  const CRect T = GetTextRect(FALSE);
  switch (nID) {
    // Each line is toggled on its own, so lines that differ still differ afterwards. The menu
    // check shows the state of the first line.
    case ID_TEXT_BOLD: ApplyToEveryLine([](TTabLineEntry& e, int) { e.bBold = !e.bBold; }, 0); break;
    case ID_TEXT_ITALIC: ApplyToEveryLine([](TTabLineEntry& e, int) { e.bItalic = !e.bItalic; }, 0); break;
    case ID_TEXT_UNDERLINE: ApplyToEveryLine([](TTabLineEntry& e, int) { e.bUnderlined = !e.bUnderlined; }, 0); break;
    default:
      // Left, centre and right give 1, 2 and 3, which relies on the three command ids following
      // one another in this order.
      ApplyToEveryLine([](TTabLineEntry& e, int v) { e.nHorizontal = v; }, static_cast<int>(nID - ID_TEXT_ALIGN_LEFT) + 1);
      break;
  }
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  // A new style can change the width and height of the lines, so the extent is measured again
  // before drawing.
  m_pListText->MeasureExtent(&screen, FALSE, T);
  m_nRedrawState = REDRAW_RECOMPUTE;
  InvalidateInViews();
  return TRUE;
}

BOOL CGraphicOperatorHistoryReserve::OnPick(int n) {
  COperator* op = GetOperator();
  // The number n means nothing by itself: the command noted as pending says which submenu it was
  // picked from.
  const UINT pending = m_nPendingFillInCommand;
  BOOL changed = FALSE;
  // Refuses an index out of range, the colour already set and, unless allowed, the entry for no
  // colour. Only the graph background allows that last one.
  auto colour = [&](int& value, bool allowNone) {
    if (n < 0 || n > kMaxFrameColorIndex || n == value || (!allowNone && n == kNoColourEntry)) return;
    value = n;
    m_nRedrawState = REDRAW_RECOMPUTE;
    changed = TRUE;
  };
  const TTabLineEntry* first =
      m_pListText && m_pListText->GetLineCount() > 0 && m_pListText->GetFormat(0) ? m_pListText->GetFormat(0)->GetEntry(0)
                                                                                  : nullptr;
  switch (pending) {
    case ID_SURFACE_GRAIN_COLOR: colour(m_nGrainsColor, false); break;
    case ID_STUDY_NM_COLOR: colour(m_NMPtsColor, false); break;
    case ID_OPERATOR_IMAGE_BACK_COLOR: colour(m_nImageBackColor, false); break;
    case ID_OPERATOR_MASK_COLOR: colour(m_nMaskColor, false); break;
    case ID_STUDY_GRAPH_BK_COLOR: colour(m_GraphBkColor, true); break;
    case ID_SERIES_PROFILES_COLOR:
      colour(m_nSeriesColor, false);
      if (changed) InvalidateInViews();
      break;
    case ID_TEXT_FONT:
    case ID_TEXT_FONT_SIZE: {
      if (!first) break;
      bool apply = true;
      if (pending == ID_TEXT_FONT) {
        const std::vector<LOGFONT> fonts = SummaryMenuFonts();
        // This break leaves the whole case, so an invalid font index changes neither text nor
        // frame.
        if (n < 0 || n >= static_cast<int>(fonts.size()) || !fonts[static_cast<size_t>(n)].lfFaceName[0]) break;
        const CString face(fonts[static_cast<size_t>(n)].lfFaceName);
        for (int l = 0; l < m_pListText->GetLineCount(); ++l)
          if (CTabLineFormat* f = m_pListText->GetFormat(l)) f->SetFontName(0, face);
      } else {
        const int size = FontSizeFromIndex(n);
        // The size is compared with the first line only. If it is the same there, the frame keeps
        // its height, though the size still goes to every line.
        apply = size != first->nFontSize;
        ApplyToEveryLine([](TTabLineEntry& e, int v) { e.nFontSize = static_cast<short>(v); }, size);
      }
      m_nRedrawState = REDRAW_RECOMPUTE;
      if (apply) {
        const CRect before = GetTextRect(FALSE);
        CDC screen;
        screen.CreateCompatibleDC(nullptr);
        // Measured first in a very large rectangle, so that the old frame does not limit the text.
        // If the text grows from 40 to 52, the bottom of the frame moves down by 12. The second
        // measurement fits the lines to the rectangle that results.
        m_pListText->MeasureExtent(&screen, FALSE, CRect(0, 0, 30000, 30000));
        const CRect after = GetTextRect(FALSE);
        m_pListText->MeasureExtent(&screen, FALSE, after);
        CRect r = m_rect;
        r.bottom += after.Height() - before.Height();
        SetRect(r);
        changed = TRUE;
      }
      InvalidateInViews();
      break;
    }
    case ID_STUDY_PALETTE:
      // For these operators a new palette means a new thumbnail. For the others the base class
      // handles the pick.
      if (SummaryDrawsWithPalette(op)) {
        CKXPaletteArray* list = m_pDocument ? &m_pDocument->m_Palettes : nullptr;
        int current = -1;
        // Finds the index of the current palette, so that picking it again does not rebuild the
        // thumbnail.
        for (INT_PTR i = 0; list && i < list->GetSize(); ++i)
          if (list->GetAt(i) == m_pPalette) current = static_cast<int>(i);
        if (list && n != current && n >= 0 && n < list->GetSize() && list->GetAt(n)) {
          SetPalette(list->GetAt(n));
          RebuildThumbnail();
          changed = TRUE;
        }
        break;
      }
      // The base class expects the command id, so the index is turned back into one.
      return CMetrologyReserve::OnCommand(KX_FIRST_AUTO_COMMAND + static_cast<UINT>(n));
    default: return CMetrologyReserve::OnCommand(KX_FIRST_AUTO_COMMAND + static_cast<UINT>(n));
  }
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return changed;
}

BOOL CGraphicOperatorHistoryReserve::OnCommand(UINT nID) {
  COperator* op = GetOperator();
  // The operator's own buttons are answered before the test for a main frame, and a button it does
  // not accept ends here with FALSE.
  if (nID >= kSummaryFirstOperatorButton && nID <= kSummaryLastOperatorButton) {
    if (!op || !op->OnToolBarCommand(nID)) return FALSE;
    // The operator may have changed its shapes, so the frame's copies are deleted and taken anew
    // before the recall message is posted.
    DeleteSnakes();
    TakeOperatorSnakes();
    if (CKXView* v = GetKXView(); v && v->m_hWnd) ::PostMessage(v->m_hWnd, kSummaryRecallMessage, 0, 0);
    return TRUE;
  }
  if (!DocWindows().HasMainFrame()) return FALSE;
  CWaitCursor wait;
  switch (nID) {
    case ID_OPERATOR_IMAGE_AND_TEXT:
    case ID_OPERATOR_IMAGE_ONLY:
    case ID_OPERATOR_TEXT_ONLY:
    case ID_OPERATOR_SHOW_AS_BUTTON: return OnShowCommand(nID);
    case ID_TEXT_BOLD:
    case ID_TEXT_ITALIC:
    case ID_TEXT_UNDERLINE:
    case ID_TEXT_ALIGN_LEFT:
    case ID_TEXT_ALIGN_CENTER:
    case ID_TEXT_ALIGN_RIGHT: return OnTextStyleCommand(nID);
    case ID_TEXT_FONT:
    case ID_TEXT_FONT_SIZE:
    case ID_SURFACE_GRAIN_COLOR:
    case ID_OPERATOR_IMAGE_BACK_COLOR:
    case ID_OPERATOR_MASK_COLOR:
    case ID_SERIES_PROFILES_COLOR:
      // A toolbar button: its submenu drops under it, the pick comes next.
      if (m_pMenu && !m_pMenu->m_hMenu) BuildContextMenu();
      // Returns FALSE because nothing has changed yet; the pick arrives later as a command of its
      // own and goes to OnPick.
      TrackColourPopup(nID);
      return FALSE;
    case ID_SERIES_PREVIOUS: StepSeries(-1); return FALSE;
    case ID_SERIES_NEXT: StepSeries(1); return FALSE;
    case ID_SERIES_CINEMA:
      if (m_bCinema) {
        StopCinema();
      } else {
        m_bCinema = TRUE;
        // The timer carries the id of the case below, which moves the series one step on.
        if (CKXView* v = GetKXView(); v && v->m_hWnd) v->SetTimer(ID_VIEW_ANIMATION_TIMER, kCinemaPeriod, nullptr);
      }
      return FALSE;
    case ID_VIEW_ANIMATION_TIMER:
      // The toolbar is refreshed only when a step was made, which a series without members does
      // not allow.
      if (StepSeries(1)) DocWindows().UpdateToolBarForReserve(m_pView);
      return FALSE;
    case ID_RECALL_OPERATOR:
      if (m_pDocument && op) m_pDocument->RecallOperatorOfStudiable(GetNodeStudiable(), TRUE);
      return FALSE;
    default: break;
  }
  // Picks that are not the frame's own go through OnPick too, whose default case hands them to the
  // base class.
  if (IsSummaryPick(nID)) return OnPick(static_cast<int>(nID - KX_FIRST_AUTO_COMMAND));
  return CMetrologyReserve::OnCommand(nID);
}

void CGraphicOperatorHistoryReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  // Without an input studiable no entry is updated at all, not even by the base class.
  if (!pCmdUI || !GetInputStudiable()) return;
  const UINT id = pCmdUI->m_nID;
  const BOOL bNormal = m_nDisplayMode == 0;
  const COperator* op = GetOperator();
  const int kind = GetInputKind();
  const TTabLineEntry* first =
      m_pListText && m_pListText->GetLineCount() > 0 && m_pListText->GetFormat(0) ? m_pListText->GetFormat(0)->GetEntry(0)
                                                                                  : nullptr;
  if (IsSummaryPick(id)) {
    auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
    // The submenus share their ids, so the id of the menu decides what n stands for. Picks of
    // other menus belong to the base class.
    if (!menu || !IsSummarySubmenu(menu->m_nMenuId)) {
      CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
      return;
    }
    const int n = static_cast<int>(id - KX_FIRST_AUTO_COMMAND);
    switch (menu->m_nMenuId) {
      case ID_TEXT_FONT: {
        const std::vector<LOGFONT> fonts = SummaryMenuFonts();
        pCmdUI->SetCheck(first && n >= 0 && n < static_cast<int>(fonts.size()) &&
                         CString(fonts[static_cast<size_t>(n)].lfFaceName).CompareNoCase(first->strFontName) == 0);
        break;
      }
      case ID_TEXT_FONT_SIZE: pCmdUI->SetCheck(first && FontSizeToIndex(first->nFontSize) == n); break;
      case ID_SURFACE_GRAIN_COLOR: pCmdUI->SetCheck(n == m_nGrainsColor); break;
      case ID_OPERATOR_IMAGE_BACK_COLOR: pCmdUI->SetCheck(n == m_nImageBackColor); break;
      case ID_OPERATOR_MASK_COLOR: pCmdUI->SetCheck(n == m_nMaskColor); break;
      case ID_SERIES_PROFILES_COLOR: pCmdUI->SetCheck(n == m_nSeriesColor); break;
      // The submenus for the non-measured points and the graph background arrive here: the base
      // class sets their checks.
      default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI); break;
    }
    return;
  }
  if (id >= kSummaryFirstOperatorButton && id <= kSummaryLastOperatorButton) {
    // The operator updates its button first, then the base class sees the same entry.
    if (op) const_cast<COperator*>(op)->OnUpdateToolBarCommand(pCmdUI);
    CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
    return;
  }
  switch (id) {
    case ID_STUDY_PALETTE:
    case ID_STUDY_CURVE_COLOR:
    case ID_STUDY_TEXT_COLOR:
    case ID_STUDY_BACKGROUND_COLOR:
    case ID_STUDY_NORMALIZE:
      CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
      // Follows the base class call so that it has the last word: in button mode these entries are
      // disabled whatever the base class decided.
      pCmdUI->Enable(bNormal);
      break;
    case ID_TEXT_FONT:
    case ID_TEXT_FONT_SIZE: pCmdUI->Enable(bNormal && first != nullptr); break;
    case ID_TEXT_BOLD:
      pCmdUI->Enable(bNormal);
      pCmdUI->SetCheck(first && first->bBold);
      break;
    case ID_TEXT_ITALIC:
      pCmdUI->Enable(bNormal);
      pCmdUI->SetCheck(first && first->bItalic);
      break;
    case ID_TEXT_UNDERLINE:
      pCmdUI->Enable(bNormal);
      pCmdUI->SetCheck(first && first->bUnderlined);
      break;
    case ID_TEXT_ALIGN_LEFT:
    case ID_TEXT_ALIGN_CENTER:
    case ID_TEXT_ALIGN_RIGHT:
      pCmdUI->Enable(bNormal);
      // The same order of ids as in OnTextStyleCommand: 1 left, 2 centre, 3 right, read from the
      // first line.
      pCmdUI->SetRadio(first && first->nHorizontal == static_cast<int>(id - ID_TEXT_ALIGN_LEFT) + 1);
      break;
    case ID_SERIES_PREVIOUS:
    // Needs no test of the display mode, because switching to the button also clears
    // m_bShowGraphic.
    case ID_SERIES_NEXT: pCmdUI->Enable(m_bShowGraphic); break;
    case ID_SERIES_CINEMA:
      pCmdUI->Enable(m_bShowGraphic);
      pCmdUI->SetCheck(m_bCinema);
      break;
    case ID_STUDY_NM_COLOR:
      pCmdUI->Enable(bNormal &&
                     (kind == STUDIABLE_SURFACE || kind == STUDIABLE_BINARY_IMAGE || kind == STUDIABLE_SURFACE_SERIES) &&
                     StudiableHasNonMeasuredPoints(GetInputStudiable()));
      break;
    case ID_OPERATOR_IMAGE_AND_TEXT: pCmdUI->SetRadio(bNormal && m_bShowGraphic && m_bShowText); break;
    case ID_OPERATOR_IMAGE_ONLY: pCmdUI->SetRadio(bNormal && m_bShowGraphic && !m_bShowText); break;
    case ID_OPERATOR_TEXT_ONLY: pCmdUI->SetRadio(bNormal && !m_bShowGraphic && m_bShowText); break;
    case ID_OPERATOR_MASK_COLOR:
      // Needs a mask from the operator, the same condition under which BuildContextMenu makes this
      // entry a colour submenu.
      pCmdUI->Enable(bNormal && (kind == STUDIABLE_PROFILE || kind == STUDIABLE_PROFILE_SERIES) && op &&
                     op->GetPreviewMask());
      break;
    case ID_RECALL_OPERATOR: pCmdUI->Enable(op != nullptr); break;
    case ID_OPERATOR_SHOW_AS_BUTTON: pCmdUI->SetRadio(m_nDisplayMode == 1); break;
    case ID_SERIES_PROFILES_COLOR: pCmdUI->Enable(bNormal); break;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI); break;
  }
}
