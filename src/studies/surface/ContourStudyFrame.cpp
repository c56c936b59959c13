/*
 * Lets the user build a polygon on a surface image by clicking, dragging and deleting points, and
 * reports a study's values for it. The contour object holds the shape as fractions of the image,
 * and m_ContourPoints is a copy used for drawing and for filling masks, so a change of shape has
 * to be followed by RefreshContourPoints. A press picks the drag mode and the area the mouse may
 * use, moves apply the drag within that area, and the release ends it. Derived studies supply the
 * values and say when results exist, and are told of edits through ContourEdited and
 * ContourPasted.
 */
#include "ContourStudyFrame.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Archive.h"
#include "CmdUI.h"
#include "DC.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "Resources.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StoredContour.h"
#include "StringTable.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "SurfaceLevels.h"
#include "Utilities.h"
#include "Wnd.h"
#include "resource.h"

namespace {
// The full-stop key of the main keyboard.
constexpr UINT kFullStopKey = 0xBE;

// Each coordinate is clamped by itself, so (1.2, -0.1) becomes (1.0, 0.0): a contour reaching past
// the image is flattened against the edge, not shifted back. Clamping does not repair a NaN, which
// is why ReadContourObject tests for finite points first.
void ClampToImage(CSnake& snake) {
  CRealPointArray points;
  snake.GetRealPoints(points);
  for (INT_PTR i = 0; i < points.GetSize(); ++i)
    points[i] = CRealPoint(std::clamp(points[i].x, 0.0, 1.0), std::clamp(points[i].y, 0.0, 1.0));
  snake.SetDefiningPointsFromArray(points);
}
}  // namespace

// A frame destroyed in the middle of a drag must not leave the cursor confined.
CContourStudyFrame::~CContourStudyFrame() { ReleaseClip(); }

// Null when the studiable is of another type, so callers must test the result.
const CKXMatrix16* CContourStudyFrame::Surface() const { return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()); }

BOOL CContourStudyFrame::Visible(int nValue) const {
  // There can be fewer descriptors than value rows, and a null descriptor counts as hidden.
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

void CContourStudyFrame::GetMinimumGraphSize(int* pWidth, int* pHeight) const {
  if (pWidth) *pWidth = 150;
  if (pHeight) *pHeight = 38;
}

CRect CContourStudyFrame::GetImageRect(const CRect& frame) const {
  CRect graph;
  GetLayoutRect(&graph, frame.left, frame.top, frame.right, frame.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  return FitRectToAspect(graph);
}

void CContourStudyFrame::ReleaseClip() {
  m_dragClip.Release();
}

void CContourStudyFrame::UpdateViews() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

void CContourStudyFrame::ResetContour() {
  // The drag ends before the contour is replaced, because a later mouse move would otherwise apply
  // the old grabbed point to the new, empty contour.
  m_nDragMode = DRAG_NONE;
  ReleaseClip();
  const CRect image = GetImageRect(m_rect);
  m_pContour = std::make_unique<CSnake>(&image, 1, 0, 1, 1, CRealPoint(0, 0));
  m_pContour->m_bClosed = FALSE;
  RefreshContourPoints();
}

void CContourStudyFrame::RefreshContourPoints() {
  // Cleared before the test, so that a frame without a contour does not keep the points of an
  // earlier one.
  m_ContourPoints.clear();
  if (!m_pContour) return;
  CRealPointArray points;
  m_pContour->GetRealPoints(points);
  m_ContourPoints.reserve(static_cast<size_t>(points.GetSize()));
  for (INT_PTR i = 0; i < points.GetSize(); ++i) m_ContourPoints.push_back(points[i]);
}

// The shape is kept as fractions of the image, so a new rectangle changes only the pixel positions
// and the bounds derived from them.
void CContourStudyFrame::UpdateContourLimits() {
  if (!m_pContour) return;
  m_pContour->SetLimits(GetImageRect(m_rect));
  m_pContour->UpdateDevicePoints();
  m_pContour->UpdateBounds();
}

void CContourStudyFrame::SetRect(const CRect& rect) {
  // The base goes first because UpdateContourLimits works from m_rect.
  CMetrologyReserve::SetRect(rect);
  UpdateContourLimits();
}

// Works from m_ContourPoints, not from the contour object, so the copy must be up to date. Only a
// failed allocation of the mask itself is turned into null.
std::unique_ptr<CMask> CContourStudyFrame::FillContourMask(const CKXMatrix16& s, BYTE inside, BYTE outline,
                                                           BYTE outside) const {
  std::unique_ptr<CMask> mask;
  try {
    mask = std::make_unique<CMask>(s.m_nx, s.m_ny);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  INT_PTR outsideCount = 0;
  mask->FillShape(inside, m_ContourPoints.data(), static_cast<int>(m_ContourPoints.size()), outline, outside,
                  outsideCount);
  return mask;
}

// Works on a clone, so the stored contour stays available for further pastes. With nothing stored,
// the present contour is left untouched.
BOOL CContourStudyFrame::TakeStoredContour() {
  const CSnake* stored = GetStoredContour();
  if (!stored) return FALSE;
  m_pContour.reset(stored->Clone());
  ClampToImage(*m_pContour);
  UpdateContourLimits();
  RefreshContourPoints();
  return TRUE;
}

std::unique_ptr<CSnake> CContourStudyFrame::ReadContourObject(CArchive& ar) {
  std::unique_ptr<CObject> contour(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake)));
  if (!contour) return nullptr;
  // The class must match exactly; an object of a class derived from CSnake is refused too.
  if (contour->GetRuntimeClass() != RUNTIME_CLASS(CSnake))
    AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  auto* snake = static_cast<CSnake*>(contour.get());
  // Fractions of the image: a point that is no number is a broken archive; the others are brought
  // back onto the image, so that the mask filled from them is never left.
  CRealPointArray points;
  snake->GetRealPoints(points);
  for (INT_PTR i = 0; i < points.GetSize(); ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
      AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  ClampToImage(*snake);
  // Ownership passes on only after the checks, so an exception thrown by them still destroys the
  // object.
  contour.release();
  return std::unique_ptr<CSnake>(snake);
}

// FALSE does not mean failure: it is returned when nothing was drawn, when there is no contour,
// and when the results stage is reached. In the first case results is left unset.
BOOL CContourStudyFrame::DrawContourStudy(CDC* pDC, int left, int top, int right, int bottom, CRect& results,
                                          CRect& image) {
  if (!pDC) return FALSE;
  TImageResultsLayout layout;
  if (!DrawContourImage(pDC, left, top, right, bottom, layout, image)) return FALSE;
  results = layout.results;
  if (!m_pContour) return FALSE;
  if (!HasResults()) return TRUE;
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
  return FALSE;
}

// The old contour is replaced only once the new one has been read and checked, so an archive
// exception leaves it in place. The pixel positions are not fitted to the frame here; SetRect and
// UpdateResultsTable do that.
void CContourStudyFrame::ReadContour(CArchive& ar) {
  std::unique_ptr<CSnake> contour = ReadContourObject(ar);
  if (!contour) {
    // A document without a contour gets an empty one, as a new frame has.
    ResetContour();
    return;
  }
  m_pContour = std::move(contour);
  RefreshContourPoints();
}

// Scales the fractions to the rectangle passed in, not to m_rect, so the same contour fits any
// output device. With image.left 100 and a width of 400, x = 0.25 is drawn at 200.
void CContourStudyFrame::DrawContour(CDC* pDC, const CRect& image, int nPenWidth) const {
  if (!m_pContour || m_ContourPoints.empty()) return;
  CPen pen(PS_SOLID, nPenWidth, RGB(0, 0, 0));
  CPen* old = pDC->SelectObject(&pen);
  std::vector<POINT> line;
  for (const CRealPoint& r : m_ContourPoints)
    line.push_back({image.left + RoundToLong(image.Width() * r.x), image.top + RoundToLong(image.Height() * r.y)});
  // Polyline does not join its ends, so a closed contour repeats its first point. The test for
  // empty points above keeps front() valid.
  if (m_pContour->IsClosed()) line.push_back(line.front());
  pDC->Polyline(line.data(), static_cast<int>(line.size()));
  m_pContour->DrawHandles(pDC, image);
  // The pen must be out of the device context before its destructor deletes it.
  pDC->SelectObject(old);
}

// For a results area from 100 to 300 across with its centre at y = 60, the button spans 150 to 250
// and 43 to 77.
CRect CContourStudyFrame::GetButtonRect(const CRect& results) const {
  const CPoint c = results.CenterPoint();
  const int quarter = results.Width() / 4;
  return CRect(c.x - quarter, c.y - kButtonHeight / 2, c.x + quarter, c.y + kButtonHeight / 2);
}

int CContourStudyFrame::ButtonAt(const CPoint& pt) const {
  if (m_bButtonPressed || HasResults()) return -1;
  return GetButtonRect(GetResultsRect()).PtInRect(pt) ? 0 : -1;
}

void CContourStudyFrame::PressButton(int) { m_bButtonPressed = TRUE; }

BOOL CContourStudyFrame::ReleaseButton(const CPoint& pt) {
  if (!m_bButtonPressed) return FALSE;
  m_bButtonPressed = FALSE;
  // A polygon needs at least three points. The contour is closed before ButtonReleased runs, so
  // the study sees it closed.
  if (GetButtonRect(GetResultsRect()).PtInRect(pt) && GetContourPointCount() > 2) {
    if (m_pContour) m_pContour->m_bClosed = TRUE;
    ButtonReleased();
  }
  return TRUE;
}

BOOL CContourStudyFrame::DrawContourImage(CDC* pDC, int left, int top, int right, int bottom,
                                          TImageResultsLayout& layout, CRect& image) {
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  if (!LayOutImageAndResults(*this, pDC, left, top, right, bottom, FALSE, layout)) return FALSE;
  CImageDrawingScope drawing(*this, pDC, layout.graph);
  image = drawing.Image();
  drawing.Outline(ImageOutline(image, layout.graph), layout.nPen, RGB(0, 0, 0));
  DrawContour(pDC, image, layout.nPen);
  return TRUE;
}

// ---- mouse and keys ----

BOOL CContourStudyFrame::GrabsBody(UINT nFlags, const CPoint& pt) const {
  // With no keys asked for, the mask is 0 and the test always holds; with several, all must be
  // down. Callers must have checked that m_pContour is not null.
  const UINT keys = BodyDragKeys();
  return (nFlags & keys) == keys && m_pContour->HitTestBody(nFlags, pt);
}

void CContourStudyFrame::UpdateCursor(UINT nFlags, int x, int y) {
  const CPoint pt = FrameClientToPage(m_pView, x, y);
  const CRect image = GetImageRect(m_rect);
  if (!image.PtInRect(pt) || (BodyDragKeys() && (nFlags & MK_SHIFT))) {
    CReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  if (!m_pContour) {
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_SECTOR)));
    return;
  }
  // The hit test leaves the handle it found in m_nGrabbedPoint, which is read here and again by
  // OnMouseMove during a drag.
  if (m_pContour->HitTestHandle(pt)) {
    const int handle = m_pContour->m_nGrabbedPoint;
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(m_pContour->GetCursor(handle))));
    // Hovering over a handle selects it, and this selection is what OnKeyDown removes.
    m_pContour->m_nSelectedPoint = handle;
    if (m_pView) {
      CRect area(m_pContour->GetBounds());
      area.InflateRect(3, 3);
      static_cast<CWnd*>(m_pView)->InvalidateRect(DocWindows().PageToClientRect(m_pView, area), FALSE);
    }
    return;
  }
  if (GrabsBody(nFlags, pt)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    return;
  }
  // Shift gets this far only when BodyDragKeys is 0; the cursor is then left as it is.
  if (!(nFlags & MK_SHIFT)) ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_SECTOR)));
}

// The order of the tests sets the priority: a handle, then the body, then the button or the page,
// and only then a new point. Adding a point leaves the mode at DRAG_NONE, so moving on with the
// button down does not drag it.
void CContourStudyFrame::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint pt = FrameClientToPage(m_pView, x, y);
  const CRect image = GetImageRect(m_rect);
  m_ptLastMouse = CPoint(x, y);
  // Right and bottom are exclusive, so one more pixel lets a point reach the image's last edge;
  // OnMouseMove takes the pixel off again.
  m_rcCursorClip = CRect(image.left, image.top, image.right + 1, image.bottom + 1);
  m_nDragMode = DRAG_NONE;
  if (!m_pContour) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  if (m_pContour->HitTestHandle(pt)) {
    m_nDragMode = DRAG_POINT;
  } else if (GrabsBody(nFlags, pt)) {
    m_nDragMode = DRAG_CONTOUR;
    // The mouse may go only where the contour's points stay inside the image.
    const CRect points = m_pContour->GetBoundingRect(TRUE);
    // Each side shifts by the distance from the press to that side of the contour. With an image
    // from 100 to 500, a contour from 200 to 300 and a press at 250, the mouse may go from 150 to
    // 450, which puts the contour exactly at either edge.
    m_rcCursorClip.left += pt.x - points.left;
    m_rcCursorClip.top += pt.y - points.top;
    m_rcCursorClip.right += pt.x - points.right;
    m_rcCursorClip.bottom += pt.y - points.bottom;
  } else if (!image.PtInRect(pt) || (nFlags & MK_SHIFT)) {
    const int button = (nFlags & MK_SHIFT) ? -1 : ButtonAt(pt);
    if (button >= 0) {
      PressButton(button);
      // A held button confines the cursor to the whole frame, not the image, and returns with no
      // drag mode set.
      m_dragClip.Confine(m_pView, m_rect);
      InvalidateInViews();
      return;
    }
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  } else {
    m_pContour->SetMessageReceiver(ShowUserMessage);
    m_pContour->AddDevicePoint(pt);
    RefreshContourPoints();
    m_pContour->m_bClosed = FALSE;
    ContourEdited();
    InvalidateInViews();
  }
  // Where no keys are asked for, even grabbing a handle or the body opens the contour again.
  if (!BodyDragKeys()) m_pContour->m_bClosed = FALSE;
  m_dragClip.Confine(m_pView, m_rcCursorClip);
}

void CContourStudyFrame::OnMouseMove(UINT nFlags, int x, int y) {
  if (m_nDragMode == DRAG_NONE || !m_pContour) {
    if (!IsButtonHeld()) UpdateCursor(nFlags, x, y);
    return;
  }
  // The confinement, also for moves that do not come from the system's pointer.
  const CPoint page = FrameClientToPage(m_pView, x, y);
  CPoint pt = page;
  // std::clamp needs its lower bound not above the upper one; std::max ensures this when the area
  // has no width, and the pointer is then pinned to the left side.
  pt.x = std::clamp<LONG>(pt.x, m_rcCursorClip.left, std::max(m_rcCursorClip.left, m_rcCursorClip.right - 1));
  pt.y = std::clamp<LONG>(pt.y, m_rcCursorClip.top, std::max(m_rcCursorClip.top, m_rcCursorClip.bottom - 1));
  // The clamping correction is carried over to client coordinates: client 320 and page 620 clamped
  // to 600 give 300. Overshoot beyond the edge therefore does not enter the next delta.
  const CPoint reported(x + pt.x - page.x, y + pt.y - page.y);
  if (m_nDragMode == DRAG_POINT) {
    m_pContour->MovePoint(m_pContour->m_nGrabbedPoint, pt);
    RefreshContourPoints();
    ContourEdited();
    UpdateViews();
    m_ptLastMouse = reported;
    return;
  }
  const CPoint delta(reported.x - m_ptLastMouse.x, reported.y - m_ptLastMouse.y);
  // Pushing against the edge gives no movement, so the study is not told of an edit.
  if (delta.x == 0 && delta.y == 0) return;
  m_pContour->MoveBy(delta);
  RefreshContourPoints();
  ContourEdited();
  UpdateViews();
  m_ptLastMouse = reported;
}

void CContourStudyFrame::OnLButtonUp(UINT, int x, int y) {
  ReleaseClip();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  // ReleaseButton returns TRUE even when the release was outside the button, so a button press is
  // never taken for the end of a drag.
  if (!ReleaseButton(FrameClientToPage(m_pView, x, y)) && m_nDragMode != DRAG_NONE) RefreshContourPoints();
  m_nDragMode = DRAG_NONE;
  UpdateViews();
}

void CContourStudyFrame::OnKeyDown(UINT nChar, UINT, UINT) {
  // Backspace, and "." as the key code the full stop shares with Delete, or either full-stop key.
  const bool remove = nChar == VK_BACK || nChar == '.' || nChar == kFullStopKey || nChar == VK_DECIMAL;
  // No removal during a drag, since the grabbed point is remembered by its index.
  if (!remove || m_nDragMode != DRAG_NONE || !m_pContour) return;
  m_pContour->SetMessageReceiver(ShowUserMessage);
  m_pContour->RemoveSelectedPoint();
  RefreshContourPoints();
  m_pContour->m_bClosed = FALSE;
  ContourEdited();
  UpdateViews();
}

// ---- commands ----

int CContourStudyFrame::OnContourCommand(UINT nID) {
  // The result has three meanings for OnCommand: -1 passes the command to the base, -2 asks it to
  // do the paste, and 0 or more is returned as it is.
  switch (nID) {
    case ID_HOLE_COPY_CONTOUR:
      if (m_pContour) ReplaceOwnedSnake(m_pContour->Clone());
      return FALSE;
    case ID_HOLE_PASTE_CONTOUR:
      m_nDragMode = DRAG_NONE;
      ReleaseClip();
      return -2;
    default: return -1;
  }
}

BOOL CContourStudyFrame::UpdateContourCommand(CCmdUI* pCmdUI) const {
  switch (pCmdUI->m_nID) {
    case ID_HOLE_COPY_CONTOUR: pCmdUI->Enable(GetContourPointCount() > 2); return TRUE;
    case ID_HOLE_PASTE_CONTOUR: pCmdUI->Enable(GetStoredContour() != nullptr); return TRUE;
    default: return FALSE;
  }
}

CMenuInserter CContourStudyFrame::InsertContourMenuItems() {
  CKXMenu& menu = *m_pMenu;
  // The base menu's colour scale item is removed first because it is inserted again further down.
  DeleteMenuCommand(menu, ID_STUDY_COLOR_SCALE);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  after.Separator();
  after.ColourPopup(ID_STUDY_NM_COLOR, TRUE);
  InsertMenuItems(after, {0, ID_STUDY_COLOR_SCALE, 0, ID_HOLE_COPY_CONTOUR, ID_HOLE_PASTE_CONTOUR});
  return after;
}

const WCHAR* CContourStudyFrame::GetValueKey(int nValue) const {
  return nValue >= 0 && nValue < GetValueCount() ? GetValueRows()[static_cast<size_t>(nValue)].pszKey : nullptr;
}

double CContourStudyFrame::Value(int) const { return NO_VALUE; }

void CContourStudyFrame::UpdateResultsTable(int left, int top, int right, int bottom) {
  ResetResultsList(*this);
  const CKXMatrix16* m = Surface();
  // Results are marked stale here, renewed by AddResult and purged after the loop, so a value that
  // has been hidden disappears from the document's results.
  CResultManager* results = MarkFrameResultsStale(*this);
  int row = 0, column = 0;
  for (int i = 0; i < GetValueCount() && i < m_Descriptors.GetSize(); ++i) {
    if (!Visible(i)) continue;
    const double v = Value(i);
    const CString unit = ValueUnit(i, m);
    const CString text = v == NO_VALUE ? CString(u"*****") : FormatDisplayValue(v);
    const CString name = LoadStringById(GetValueRows()[static_cast<size_t>(i)].nNameId);
    // A copy, so that the name can hold the cell's text without changing the study's own
    // descriptor. The unit is emptied because it is already part of the value's text.
    CDisplayedValueDescriptor cell(*m_Descriptors[i]);
    cell.m_strUnit.Empty();
    cell.m_strName = SubstituteMicroSign(name);
    AddResultToTable(cell, CString(), row, column, FALSE);
    cell.m_strName = SubstituteMicroSign(text + u" " + unit);
    AddResultToTable(cell, CString(), row, column, FALSE);
    // The document receives the raw number, including NO_VALUE, and the name without the micro
    // sign substitution.
    if (results) results->AddResult(m_nReserveId, name, unit, v, CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
  UpdateContourLimits();
}

BOOL CContourStudyFrame::BuildContextMenu() {
  // The base must succeed first, as InsertContourMenuItems dereferences m_pMenu.
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  InsertContourMenuItems();
  RemoveDoubledSeparators(*m_pMenu);
  return TRUE;
}

BOOL CContourStudyFrame::OnCommand(UINT nID) {
  CWaitCursor wait;
  const int contour = OnContourCommand(nID);
  if (contour == -2) {
    if (TakeStoredContour()) {
      ContourPasted();
      UpdateViews();
    }
    // Paste counts as handled even when no contour was stored.
    return TRUE;
  }
  if (contour >= 0) return contour;
  if (IsColourPick(nID)) {
    const BOOL handled = CMetrologyReserve::OnCommand(nID);
    UpdateViews();
    return handled;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CContourStudyFrame::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  if (!UpdateContourCommand(pCmdUI)) CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CContourStudyFrame::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x)) return FALSE;
  if (GetValueCount() == 0) return TRUE;
  // The first value's key stands for the whole group: without it, no visibility is exchanged.
  if (!x.Has(GetValueKey(0))) return FALSE;
  x.Visibility(m_Descriptors, GetValueCount(), [this](int i) { return GetValueKey(i); }, [](int) { return 1; }, TRUE);
  return TRUE;
}
