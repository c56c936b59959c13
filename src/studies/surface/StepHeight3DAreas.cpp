// The step height between two areas of a surface under the mouse, the keys and the script: the
// shapes of both areas drawn, selected, moved and trimmed, their masks, the cursors, the study's
// commands and context menu, and MOVE_POINT.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "CmdUI.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "StandardColors.h"
#include "StepHeight3DParametersDlg.h"
#include "StepHeight3DReserve.h"
#include "StoredContour.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "SurfaceLevels.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

namespace {

// Bits tested in the nFlags argument of the mouse handlers. Ctrl is also forced on by this code
// where a move or hit should work without the key.
constexpr UINT kStepShift = 0x0004;
constexpr UINT kStepCtrl = 0x0008;
// Key codes compared with nChar in OnKeyDown; both keys delete there.
constexpr UINT kStepBackspace = 8;
constexpr UINT kStepDelete = 46;
// Script texts longer than this are no command of the frame.
constexpr int kStepMaxCommandLength = 1024;

// A range of 1000 identifiers, both ends included. OnCommand subtracts the first one to get the
// index of the picked entry.
bool IsStepPopupPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

// The text before the first blank, removed from the front of the text with the blanks after it;
// empty when no blank follows.
CString NextStepToken(CString& text) {
  // For "percent 0 2 " this returns "percent" and leaves "0 2 ". Without a blank the text stays as
  // it was, so a caller can take the rest as its last token.
  const int blank = text.Find(u' ');
  if (blank < 0) return CString();
  CString token = text.Left(blank);
  text = text.Mid(blank);
  text.TrimLeft();
  return token;
}

// ASCII text of a token; false for any other character.
bool StepTokenAscii(const CString& token, std::string& out) {
  out.clear();
  // Narrows character by character, because std::from_chars reads plain char. An embedded zero is
  // refused too, and the output may then hold the part before the refused character.
  for (int i = 0; i < token.GetLength(); ++i) {
    const WCHAR c = token[i];
    if (c == 0 || c > 0x7F) return false;
    out.push_back(static_cast<char>(c));
  }
  return true;
}

// A whole decimal integer.
bool ParseStepIndex(const CString& token, long long& value) {
  std::string s;
  if (!StepTokenAscii(token, s) || s.empty()) return false;
  // from_chars skips no blanks and reports overflow in ec. Comparing ptr with the end refuses
  // trailing text: "12a" stops after "12" and fails.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A whole finite number with '.' as the decimal point, whatever the locale.
bool ParseStepNumber(const CString& token, double& value) {
  std::string s;
  if (!StepTokenAscii(token, s) || s.empty()) return false;
  const char* first = s.data();
  // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over here.
  if (*first == '+') ++first;
  const auto r = std::from_chars(first, s.data() + s.size(), value);
  // from_chars also parses "inf" and "nan"; the isfinite test keeps them out of the coordinates.
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(value);
}

}  // namespace

// ---- shapes and masks ----

CSnake* C3DStepHeightReserve::GetShape(int nIndex, int nArea) {
  // Indices are checked here, so callers may pass -1 for no shape, or an index gone stale, and get
  // null. The list keeps ownership of the returned shape.
  if (nArea < 0 || nArea > 1) return nullptr;
  auto& list = Shapes(nArea);
  return nIndex >= 0 && nIndex < static_cast<int>(list.size()) ? list[static_cast<size_t>(nIndex)].get() : nullptr;
}

// Null when m_nCurrentShape is -1, the value that stands for no selection.
CSnake* C3DStepHeightReserve::GetCurrentShape() { return GetShape(m_nCurrentShape, m_nCurrentArea); }

BOOL C3DStepHeightReserve::BothAreasDefined() const {
  // An area counts as defined once one of its shapes has at least three points; shorter shapes
  // beside it don't matter, as RemoveShortShapes drops them before the masks are built for a
  // computation.
  auto defined = [](const std::vector<std::unique_ptr<CSnake>>& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& s) { return s->GetPointCount() > 2; });
  };
  return defined(m_Area1) && defined(m_Area2);
}

void C3DStepHeightReserve::RemoveShortShapes() {
  // Taken before the erase, since erasing shifts the indices. Afterwards the pointer is only
  // compared, never dereferenced, because its shape may have been destroyed.
  CSnake* current = GetCurrentShape();
  for (int area = 0; area < 2; ++area) {
    auto& list = Shapes(area);
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& s) { return s->GetPointCount() < 3; }),
               list.end());
  }
  // The current shape keeps its place in its list, or there is none any more.
  m_nCurrentShape = -1;
  // With shapes of 5, 2 and 4 points and the third one current, the second is erased and the
  // current index goes from 2 to 1. If the current shape itself was short, the index stays -1.
  auto& list = Shapes(m_nCurrentArea);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == current) m_nCurrentShape = static_cast<int>(i);
}

// Builds both masks anew from the shapes instead of patching the old ones, so it has to follow any
// change of a shape that the results should reflect. Without a surface, the masks and the flag
// stay as they are.
void C3DStepHeightReserve::RebuildAreaMasks() {
  const CKXMatrix16* surface = Surface();
  if (!surface) return;
  const int nx = surface->m_nx, ny = surface->m_ny;
  CMask scratch(nx, ny);
  for (int area = 0; area < 2; ++area) {
    auto mask = std::make_unique<CMask>(nx, ny);
    mask->Fill(MASK_MEASURED);
    // The shapes of an area are rasterised one at a time into the scratch mask and then merged
    // into the area's mask, so overlapping shapes add up to one region.
    for (const auto& s : Shapes(area)) {
      const int n = s->GetPointCount();
      if (n <= 0) continue;
      CRealPointArray points;
      s->GetRealPoints(points);
      INT_PTR outside = 0;
      scratch.FillShape(MASK_NOT_MEASURED, points.GetData(), static_cast<int>(points.GetSize()), MASK_OUTLINE,
                        MASK_MEASURED, outside);
      // Folds the outline value into that of the filled shape first, so that the merge below has
      // one value to look for.
      scratch.SetWhereOtherEquals(scratch, MASK_NOT_MEASURED, MASK_OUTLINE, nullptr, FALSE);
      mask->SetWhereOtherEquals(scratch, MASK_NOT_MEASURED, MASK_NOT_MEASURED, nullptr, FALSE);
    }
    (area == 0 ? m_pMask1 : m_pMask2) = std::move(mask);
  }
  // The rebuild leaves this flag set. Callers that want the results treated as out of date must
  // clear it after this call, not before; the compute button reacts only while it is 0.
  m_bResultsShown = 1;
  InvalidateResults();
}

// An index outside the list is ignored, but nArea must be 0 or 1. The selection is dropped even if
// another shape was current, because the later indices have moved.
void C3DStepHeightReserve::RemoveShape(int nArea, int nIndex) {
  auto& list = Shapes(nArea);
  if (nIndex < 0 || nIndex >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + nIndex);
  m_nCurrentShape = -1;
}

// An index of -1 selects nothing and keeps only the area, which is how the area commands choose
// where the next shape goes. The handles are switched off on the shape being left; switching them
// on is left to OnMouseMove.
void C3DStepHeightReserve::SelectShape(int nArea, int nIndex) {
  CSnake* before = GetCurrentShape();
  m_nCurrentArea = nArea;
  m_nCurrentShape = nIndex;
  CSnake* now = GetCurrentShape();
  if (before && before != now) before->m_bMarkHandles = before->m_bShowHandles = 0;
}

void C3DStepHeightReserve::RefreshViews() {
  // With a document its views and bars are updated as well; without one only the drawing is
  // invalidated.
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

void C3DStepHeightReserve::ClipCursorToRect() { m_dragClip.Confine(m_pView, m_rcClip); }

void C3DStepHeightReserve::ReleaseClip() { m_dragClip.Release(); }

// ---- mouse ----

void C3DStepHeightReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  // Comes before the hit tests, as in the other mouse handlers that test shapes.
  UpdateShapeLimits();
  const CPoint p = FrameClientToPage(m_pView, x, y);
  const CRect image = GetImageRect();
  m_ptLastMouse = p;
  // The right and bottom of a rectangle are exclusive, so one is added to keep the image's own
  // edge reachable. With image.right at 500 the clip ends at 501, and OnMouseMove clamps to 500.
  m_rcClip = CRect(image.left, image.top, image.right + 1, image.bottom + 1);
  m_nDragState = DRAG_NONE;
  // The button takes a press only while the results are out of date and both areas have a usable
  // shape. The press prepares the masks; OnLButtonUp does the computation.
  if (!m_bComputePressed && !m_bResultsShown && GetComputeButtonRect().PtInRect(p) && !(nFlags & kStepShift) &&
      BothAreasDefined()) {
    RemoveShortShapes();
    RebuildAreaMasks();
    m_rcClip = m_rect;
    m_bComputePressed = 1;
    ClipCursorToRect();
    RefreshViews();
    return;
  }
  if (m_nMode == MODE_SELECTION) {
    // Cleared first, so a click that hits no shape ends with none selected.
    m_nCurrentShape = -1;
    std::vector<std::pair<int, int>> hits;
    for (int area = 0; area < 2; ++area)
      for (size_t i = 0; i < Shapes(area).size(); ++i)
        if (Shapes(area)[i]->HitTestInside(nFlags | kStepCtrl, p)) {
          hits.emplace_back(area, static_cast<int>(i));
          SelectShape(area, static_cast<int>(i));
        }
    if (!hits.empty()) {
      // Overlapping shapes: one of them at random, so that repeated clicks reach each.
      const int n = static_cast<int>(hits.size());
      // The remainder lies in 0 to 32767 and is scaled to 0 to n. For two hits the top value gives
      // about 2, which is no valid index; the clamp brings it to 1.
      const int k = std::clamp(SaturatedLong(std::rand() % 32768 * n * (1.0 / 32767)), 0, n - 1);
      SelectShape(hits[static_cast<size_t>(k)].first, hits[static_cast<size_t>(k)].second);
    }
    // A plain click goes on to editing the picked shape, while a Ctrl click stays in selection
    // mode to pick again.
    if (m_nMode == MODE_SELECTION && GetCurrentShape() && !(nFlags & kStepCtrl)) m_nMode = MODE_DRAWING;
    if (CSnake* s = GetCurrentShape()) s->m_bClosed = FALSE;
    RefreshViews();
    return;
  }
  if (!image.PtInRect(p)) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  if (CSnake* s = GetCurrentShape()) {
    // A hit also leaves the index of the point in m_nGrabbedPoint, which the point drag in
    // OnMouseMove moves.
    if (s->HitTestHandle(p)) {
      m_nDragState = DRAG_POINT;
      ClipCursorToRect();
      return;
    }
    // In results mode a shape is dragged without Ctrl; in drawing mode Ctrl tells a move from
    // adding a point.
    const UINT f = m_nMode == MODE_RESULTS ? kStepCtrl : nFlags;
    if ((f & kStepCtrl) && PtInRect(&s->GetBounds(), p)) {
      m_nDragState = DRAG_SHAPE;
      // The whole shape stays inside the image while it is dragged.
      const RECT tight = s->GetBoundingRect(TRUE);
      // Shrinks the clip by the distances from the mouse to the shape's sides. With an image from
      // 100 to 500, a shape from 200 to 260 and a click at 220, the mouse may go from 120 to 460,
      // which puts the shape's sides exactly at 100 and 500.
      m_rcClip.left += p.x - tight.left;
      m_rcClip.top += p.y - tight.top;
      m_rcClip.right -= tight.right - p.x;
      m_rcClip.bottom -= tight.bottom - p.y;
      ClipCursorToRect();
      return;
    }
  } else if (m_nMode == MODE_RESULTS) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  } else {
    // Nothing is current, so the click starts a new shape in the current area. It is created
    // empty; the code below adds its first point.
    auto shape = std::make_unique<CSnake>(&image, 1, 0, 1, 1, CRealPoint(0, 0));
    shape->m_bClosed = FALSE;
    Shapes(m_nCurrentArea).push_back(std::move(shape));
    SelectShape(m_nCurrentArea, static_cast<int>(Shapes(m_nCurrentArea).size()) - 1);
  }
  // Fetched again, because the branch above may just have created the shape.
  CSnake* s = GetCurrentShape();
  if (s && !(nFlags & kStepShift)) {
    m_nMode = MODE_DRAWING;
    s->SetMessageReceiver(ShowUserMessage);
    s->AddDevicePoint(p);
    // An edited outline no longer matches the computed values, so the compute button becomes
    // available again.
    m_bResultsShown = 0;
    InvalidateInViews();
    ClipCursorToRect();
    return;
  }
  CReserve::OnLButtonDown(nFlags, x, y);
}

void C3DStepHeightReserve::OnMouseMove(UINT nFlags, int x, int y) {
  UpdateShapeLimits();
  const CPoint page = FrameClientToPage(m_pView, x, y);
  // A frame too small for an image maps nothing.
  if (GetImageRect().IsRectEmpty() && m_nDragState != DRAG_NONE) return;
  if (m_nDragState == DRAG_NONE) {
    CSnake* before = GetCurrentShape();
    // In results mode the shape under the mouse becomes the current one, so that the next press
    // can drag it. Where shapes overlap, the last one hit wins, the second area after the first.
    if (m_nMode == MODE_RESULTS) {
      m_nCurrentShape = -1;
      for (int area = 0; area < 2; ++area)
        for (size_t i = 0; i < Shapes(area).size(); ++i) {
          CSnake& s = *Shapes(area)[i];
          // HitTestHandle overwrites the grabbed point; it is put back because hovering must not
          // change it.
          const int grabbed = s.m_nGrabbedPoint;
          const bool handle = s.HitTestHandle(page);
          s.m_nGrabbedPoint = grabbed;
          if (handle || (PtInRect(&s.GetBounds(), page) && s.HitTestInside(nFlags | kStepCtrl, page))) {
            m_nCurrentArea = area;
            m_nCurrentShape = static_cast<int>(i);
          }
        }
    }
    CSnake* now = GetCurrentShape();
    // The old shape loses its handles before the new one gets them, so the marks follow the mouse
    // from shape to shape.
    if (before && before != now) {
      before->m_bMarkHandles = before->m_bShowHandles = 0;
      RefreshViews();
    }
    if (now) {
      now->m_bMarkHandles = now->m_bShowHandles = 1;
      RefreshViews();
    }
    UpdateCursor(nFlags, x, y);
    return;
  }
  CSnake* s = GetCurrentShape();
  if (!s) return;
  // The confinement, also for moves that do not come from the system's pointer.
  CPoint p = page;
  // The last allowed position is one before the exclusive right edge. The inner max keeps the
  // upper bound from falling below the lower, for which std::clamp is undefined.
  p.x = std::clamp<LONG>(p.x, m_rcClip.left, std::max(m_rcClip.left, m_rcClip.right - 1));
  p.y = std::clamp<LONG>(p.y, m_rcClip.top, std::max(m_rcClip.top, m_rcClip.bottom - 1));
  if (m_nDragState == DRAG_POINT) {
    // In results mode the values stay on display during the drag and are computed again when the
    // button is released.
    if (m_nMode != MODE_RESULTS) m_bResultsShown = 0;
    s->MovePoint(s->m_nGrabbedPoint, p);
    RefreshViews();
    m_ptLastMouse = p;
    return;
  }
  // Measured from the last clamped position, so a mouse pushed past the limit adds no movement.
  const CPoint delta(p.x - m_ptLastMouse.x, p.y - m_ptLastMouse.y);
  if (delta.x == 0 && delta.y == 0) return;
  m_bResultsShown = m_nMode == MODE_RESULTS ? 1 : 0;
  s->MoveBy(delta);
  RefreshViews();
  m_ptLastMouse = p;
}

void C3DStepHeightReserve::OnLButtonUp(UINT, int, int) {
  // Done before the early return below, so the cursor doesn't stay confined when there is no
  // document or surface.
  ReleaseClip();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (!m_pDocument || !Surface()) return;
  // The computation runs wherever the button is released; the position is not tested. The masks
  // are those built at the press, and the shapes are closed as the study enters results mode.
  if (m_bComputePressed) {
    m_bComputePressed = 0;
    ComputeResults();
    m_nMode = MODE_RESULTS;
    for (int area = 0; area < 2; ++area)
      for (auto& s : Shapes(area)) s->m_bClosed = TRUE;
  } else if (m_nDragState == DRAG_SHAPE) {
    RebuildAreaMasks();
    if (m_nMode == MODE_RESULTS) ComputeResults();
    else m_bResultsShown = 0;
  } else if (m_nDragState == DRAG_POINT && m_nMode == MODE_RESULTS) {
    RebuildAreaMasks();
    ComputeResults();
  }
  m_nDragState = DRAG_NONE;
  RefreshViews();
}

void C3DStepHeightReserve::OnLButtonDblClk(UINT, int x, int y) {
  UpdateShapeLimits();
  if (m_nMode != MODE_DRAWING) return;
  CSnake* s = GetCurrentShape();
  // A double click on a handle finishes the shape. With nothing selected, the next click starts
  // another shape in the same area.
  if (!s || !s->HitTestHandle(FrameClientToPage(m_pView, x, y))) return;
  s->m_bMarkHandles = s->m_bShowHandles = 0;
  m_nCurrentShape = -1;
  RebuildAreaMasks();
  // Has to follow RebuildAreaMasks, which sets the flag.
  m_bResultsShown = 0;
  RefreshViews();
}

void C3DStepHeightReserve::OnKeyDown(UINT nChar, UINT, UINT) {
  CSnake* s = GetCurrentShape();
  if (!s) return;
  if ((nChar == kStepBackspace || nChar == kStepDelete) && m_nDragState == DRAG_NONE) {
    // Drawing mode deletes one point, and the shape with it once no point is left; selection mode
    // deletes the whole shape. After RemoveShape the pointer s is dead and must not be used.
    if (m_nMode == MODE_DRAWING) {
      s->SetMessageReceiver(ShowUserMessage);
      s->RemoveSelectedPoint();
      if (s->GetPointCount() == 0) {
        RemoveShape(m_nCurrentArea, m_nCurrentShape);
        RebuildAreaMasks();
      }
    } else if (m_nMode == MODE_SELECTION) {
      RemoveShape(m_nCurrentArea, m_nCurrentShape);
      RebuildAreaMasks();
    }
    RefreshViews();
  }
  // Reached for other keys too while a shape is current. This is where the masks pick up a point
  // deleted from a shape that still has others.
  RebuildAreaMasks();
  RefreshViews();
}

void C3DStepHeightReserve::UpdateCursor(UINT nFlags, int x, int y) {
  UpdateShapeLimits();
  const CPoint p = FrameClientToPage(m_pView, x, y);
  const CRect image = GetImageRect();
  if (!image.PtInRect(p)) {
    CReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  auto load = [](UINT id) { ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); };
  // The cursor shows which area a click would add to while drawing; the other modes share the
  // selection cursor.
  const UINT modeCursor = m_nMode != MODE_DRAWING  ? static_cast<UINT>(IDC_CURSOR_MOTIF_SELECT)
                          : m_nCurrentArea == 0 ? static_cast<UINT>(IDC_CURSOR_SH3D_AREA1)
                                                : static_cast<UINT>(IDC_CURSOR_SH3D_AREA2);
  CSnake* s = GetCurrentShape();
  if (!s) {
    load(modeCursor);
    return;
  }
  // Saved because HitTestHandle overwrites it. The hit is wanted only for the selected point set
  // below, not as a grab.
  const int grabbed = s->m_nGrabbedPoint;
  if (s->HitTestHandle(p)) {
    const int point = s->m_nGrabbedPoint;
    s->m_nGrabbedPoint = grabbed;
    load(m_nMode != MODE_DRAWING  ? static_cast<UINT>(IDC_CURSOR_MOTIF_SELECT)
         : m_nCurrentArea == 0 ? static_cast<UINT>(IDC_CURSOR_SEGMENT_START)
                               : static_cast<UINT>(IDC_CURSOR_SEGMENT_END));
    // The point under the mouse becomes the selected one, so hovering is enough to choose a point.
    s->m_nSelectedPoint = point;
    if (m_pView) {
      // The bounds are widened at the right and bottom before they are converted to client
      // coordinates; the background is not erased.
      CRect area(s->GetBounds());
      area.right += 3;
      area.bottom += 3;
      reinterpret_cast<CWnd*>(m_pView)->InvalidateRect(DocWindows().PageToClientRect(m_pView, area), FALSE);
    }
    return;
  }
  // The same rule as in OnLButtonDown, so the move cursor appears where a press would drag the
  // whole shape.
  const UINT f = m_nMode == MODE_RESULTS ? kStepCtrl : nFlags;
  if ((f & kStepCtrl) && PtInRect(&s->GetBounds(), p)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    return;
  }
  if (nFlags & kStepShift) {
    CReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  load(modeCursor);
}

// ---- script ----

int C3DStepHeightReserve::ExecuteTextCommand(const CString& strCommand) {
  // Compares the first ten characters, the length of the name, with case mattering. Other commands
  // go to the base class.
  if (strCommand.Left(10) != u"MOVE_POINT") return CMetrologyReserve::ExecuteTextCommand(strCommand);
  return MovePointCommand(strCommand) ? 1 : 0;
}

BOOL C3DStepHeightReserve::MovePointCommand(const CString& strCommand) {
  if (strCommand.GetLength() > kStepMaxCommandLength) return FALSE;
  CString text = strCommand.Mid(10);
  text.TrimLeft();
  const CString unit = NextStepToken(text), area = NextStepToken(text), shape = NextStepToken(text), point = NextStepToken(text),
                xText = NextStepToken(text), yText = NextStepToken(text);
  // Whatever follows y, taken whole. Since y is read as a token, a blank must follow it even when
  // no flag is given.
  const CString flag = text;
  if (unit.IsEmpty() || area.IsEmpty() || shape.IsEmpty() || point.IsEmpty() || xText.IsEmpty() || yText.IsEmpty())
    return FALSE;
  if (area != u"0" && area != u"1") return FALSE;
  const int nArea = area == u"0" ? 0 : 1;
  long long nShape = 0, nPoint = 0;
  double x = 0, y = 0;
  if (!ParseStepIndex(shape, nShape) || !ParseStepIndex(point, nPoint) || nPoint < 0) return FALSE;
  if (!ParseStepNumber(xText, x) || !ParseStepNumber(yText, y)) return FALSE;
  // Checked in the wide type before the cast to int below, which also guarantees that GetShape
  // returns a shape.
  if (nShape < 0 || nShape >= static_cast<long long>(Shapes(nArea).size())) return FALSE;
  const CKXMatrix16* surface = Surface();
  if (!surface) return FALSE;
  CSnake* s = GetShape(static_cast<int>(nShape), nArea);
  double fx = 0, fy = 0;
  if (unit.CompareNoCase(u"percent") == 0) {
    // Shape points are held as fractions of the image, so each unit branch ends in a fraction: 50
    // percent becomes 0.5.
    fx = x * 0.01;
    fy = y * 0.01;
  } else {
    const CString xUnit = surface->GetLengthUnit(AXIS_X), yUnit = surface->GetLengthUnit(AXIS_Y);
    const CString family = GetUnitFamilyBaseUnit(unit);
    // The unit must belong to the same family as both axes, or the position would have no meaning
    // on this surface.
    if (family.IsEmpty() || family != GetUnitFamilyBaseUnit(xUnit) || family != GetUnitFamilyBaseUnit(yUnit))
      return FALSE;
    if (IsLengthUnit(unit)) {
      const double f = UnitToMillimetreFactor(unit);
      const double lx = surface->GetXLengthMm(), ly = surface->GetYLengthMm();
      if (!(lx > 0) || !(ly > 0)) return FALSE;
      // With a factor of 0.001 to millimetres and a length of 2 mm, an x of 500 becomes 0.5 mm and
      // then the fraction 0.25.
      fx = x * f / lx;
      fy = y * f / ly;
    } else {
      // Another family: only the studiable's own units, which its steps are written in.
      if (unit != xUnit || unit != yUnit) return FALSE;
      // The extent is the number of intervals, one less than the number of points: 101 points at a
      // step of 0.5 span 50, so an x of 25 gives 0.5.
      const double lx = (surface->m_nx - 1) * surface->GetStepInLengthUnits(AXIS_X);
      const double ly = (surface->m_ny - 1) * surface->GetStepInLengthUnits(AXIS_Y);
      // Written as a negated comparison so that NaN is refused along with zero and negative
      // lengths; a surface one point wide ends here.
      if (!(lx > 0) || !(ly > 0)) return FALSE;
      fx = x / lx;
      fy = y / ly;
    }
  }
  // Finite inputs can still overflow in the scaling above.
  if (!std::isfinite(fx) || !std::isfinite(fy)) return FALSE;
  // A point past the end of the shape counts as success and changes nothing.
  if (nPoint >= s->GetPointCount()) return TRUE;
  // The command counts points from 0, the selected point from 1: point 2 is stored as 3.
  s->m_nSelectedPoint = static_cast<int>(nPoint) + 1;
  s->SetMessageReceiver(ShowUserMessage);
  if (!s->SetSelectedPoint(CRealPoint(fx, fy))) return FALSE;
  // Without the flag the masks and values stay as they were, so a script can move several points
  // and compute once with the last.
  if (flag == u"TRUE") {
    RebuildAreaMasks();
    ComputeResults();
  }
  InvalidateInViews();
  return TRUE;
}

// ---- commands ----

BOOL C3DStepHeightReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  // The scale commands are taken out of the base menu because they are inserted again further
  // down; otherwise they would appear twice.
  for (UINT id : {ID_STUDY_COLOR_SCALE, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED,
                  ID_STUDY_FIXED_SCALE})
    DeleteMenuCommand(menu, id);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  after.Separator();
  after.ColourPopup(ID_STUDY_NM_COLOR, TRUE);
  // A zero stands for a separator. Deletions and insertions can leave separators side by side,
  // which the last step removes.
  InsertMenuItems(after, {0, ID_STUDY_COLOR_SCALE, 0, ID_HOLE_COPY_CONTOUR, ID_HOLE_PASTE_CONTOUR, 0,
                          ID_SH3D_FIRST_AREA, ID_SH3D_SECOND_AREA, 0, ID_SH3D_SELECT_CONTOUR, 0,
                          ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED,
                          ID_STUDY_FIXED_SCALE});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL C3DStepHeightReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  // Shapes with fewer than three points are dropped before any command runs, so commands work on
  // usable shapes. The current shape is found again by RemoveShortShapes.
  RemoveShortShapes();
  // Remembered to detect at the end whether the command changed the display type, which requires a
  // new computation.
  const int displayType = m_pZDisplay ? m_pZDisplay->m_nDisplayType : 0;
  BOOL handled = FALSE;
  if (IsStepPopupPick(nID)) {
    // Popup picks share one range of identifiers, so the pending fill-in command tells what the
    // pick means. For the palette the offset is an index into the document's list; an index past
    // its end gives no palette.
    if (m_nPendingFillInCommand == ID_STUDY_PALETTE) {
      const int index = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
      CKXPaletteArray* list = m_pDocument ? &m_pDocument->m_Palettes : nullptr;
      CKXPalette* p = list && index < list->GetSize() ? list->GetAt(index) : nullptr;
      if (p && p != m_pPalette) {
        SetPalette(p);
        handled = TRUE;
      }
      RefreshViews();
    } else {
      handled = CMetrologyReserve::OnCommand(nID);
      if (m_pPalette) SetPalette(m_pPalette);
      RefreshViews();
    }
    return handled;
  }
  switch (nID) {
    case ID_STUDY_PARAMETER_LIST: {
      // The dialog works on copies, so cancelling leaves the study's descriptors untouched.
      TDisplayedValueDescriptorArray values;
      for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
        if (m_Descriptors[i]) values.Add(new CDisplayedValueDescriptor(*m_Descriptors[i]));
      C3DStepHeightParametersDlg dlg(values, reinterpret_cast<CWnd*>(m_pView));
      dlg.m_bLevel = m_bLevel;
      if (dlg.DoModal() == IDOK) {
        m_bLevel = dlg.m_bLevel ? 1 : 0;
        dlg.GetDescriptors(values);
        int k = 0;
        // The copies were made without the null entries, so k advances only on non-null ones and
        // keeps each copy paired with its source.
        for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
          if (m_Descriptors[i] && k < values.GetSize()) *m_Descriptors[i] = *values[k++];
        ComputeResults();
        InvalidateResults();
        InvalidateInViews();
        handled = TRUE;
      }
      DeleteObArrayElements(values);
      break;
    }
    case ID_HOLE_COPY_CONTOUR:
      // Hands over a clone, so later edits of the shape don't reach the copied contour.
      if (CSnake* s = GetCurrentShape()) ReplaceOwnedSnake(s->Clone());
      break;
    case ID_HOLE_PASTE_CONTOUR: {
      m_nDragState = DRAG_NONE;
      ReleaseClip();
      const CSnake* stored = GetStoredContour();
      if (!stored) break;
      // Pasting works on a clone, so the stored contour remains available for another paste.
      std::unique_ptr<CSnake> copy(stored->Clone());
      // A contour of another study: its points onto this image.
      CRealPointArray points;
      copy->GetRealPoints(points);
      // Pulls points outside the image to its edge: a fraction of 1.2 becomes 1.0.
      for (INT_PTR i = 0; i < points.GetSize(); ++i)
        points[i] = CRealPoint(std::clamp(points[i].x, 0.0, 1.0), std::clamp(points[i].y, 0.0, 1.0));
      copy->SetDefiningPointsFromArray(points);
      copy->SetLimits(GetImageRect());
      copy->UpdateDevicePoints();
      copy->UpdateBounds();
      Shapes(m_nCurrentArea).push_back(std::move(copy));
      RebuildAreaMasks();
      m_bResultsShown = 0;
      ComputeResults();
      RefreshViews();
      handled = TRUE;
      break;
    }
    case ID_SH3D_FIRST_AREA:
    case ID_SH3D_SECOND_AREA: {
      m_bComputePressed = 0;
      m_nDragState = DRAG_NONE;
      ReleaseClip();
      const int area = nID == ID_SH3D_FIRST_AREA ? 0 : 1;
      if (m_bResultsShown) (area == 0 ? m_pMask1 : m_pMask2).reset();
      m_nMode = MODE_DRAWING;
      RebuildAreaMasks();
      // Deselects as well as switching area, so the next click in the image begins a new shape
      // there.
      SelectShape(area, -1);
      RefreshViews();
      m_bResultsShown = 0;
      handled = TRUE;
      break;
    }
    case ID_SH3D_SELECT_CONTOUR:
      m_bComputePressed = 0;
      m_nMode = MODE_SELECTION;
      SelectShape(m_nCurrentArea, -1);
      RebuildAreaMasks();
      m_bResultsShown = 0;
      RefreshViews();
      handled = TRUE;
      break;
    default:
      handled = CMetrologyReserve::OnCommand(nID);
      break;
  }
  // Compared after the switch, so it also catches a change made by the base class's command
  // handling.
  if (m_pZDisplay && m_pZDisplay->m_nDisplayType != displayType) {
    ComputeResults();
    InvalidateResults();
  }
  return handled;
}

void C3DStepHeightReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  switch (pCmdUI->m_nID) {
    case ID_HOLE_COPY_CONTOUR: {
      CSnake* s = GetCurrentShape();
      // Copying needs a shape with at least three points and, like pasting, is unavailable while
      // results are shown.
      pCmdUI->Enable(s && s->GetPointCount() > 2 && !m_bResultsShown);
      return;
    }
    case ID_HOLE_PASTE_CONTOUR: pCmdUI->Enable(GetStoredContour() != nullptr && !m_bResultsShown); return;
    case ID_SH3D_SELECT_CONTOUR: pCmdUI->SetRadio(m_nMode == MODE_SELECTION); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}
