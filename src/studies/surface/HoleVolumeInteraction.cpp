// The volume of a hole or peak on a page or a printer and under the mouse: the image with the
// contour, the button or the results list; the contour clicked, dragged, moved and trimmed; the
// study commands and the context menu.
#include <algorithm>
#include <vector>

#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DocView.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "HoleVolumeReserve.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "StandardColors.h"
#include "StoredContour.h"
#include "StudyMenus.h"
#include "SurfaceLevels.h"
#include "Utilities.h"
#include "resource.h"

namespace {

constexpr int kButtonFontSize = 12;
constexpr int kDegreeCount = 6;
// The full-stop key of the main keyboard.
constexpr UINT kFullStopKey = 0xBE;

bool IsPopupPick(UINT nID) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + 999; }

}  // namespace

// ---- drawing ----

void CHoleVolumeReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  if (!LayOutImageAndResults(*this, pDC, left, top, right, bottom, TRUE, layout)) return;
  const CRect& results = layout.results;
  CImageDrawingScope drawing(*this, pDC, layout.graph);
  const CRect& image = drawing.Image();
  drawing.Outline(layout.nPen, GetStandardColor(GetContrastColourIndex(m_BkColor)));
  if (m_pContour && GetContourPointCount() > 0) {
    // The outline in the image's outline pen, closed once computed; the handles over it.
    std::vector<POINT> line;
    for (const CRealPoint& r : m_ContourPoints)
      line.push_back({image.left + RoundToLong(image.Width() * r.x), image.top + RoundToLong(image.Height() * r.y)});
    if (m_pContour->IsClosed()) line.push_back(line.front());
    pDC->Polyline(line.data(), static_cast<int>(line.size()));
    m_pContour->DrawHandles(pDC, image);
  }
  drawing.Restore();
  if (m_bComputed) {
    if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
    return;
  }
  TReserveButton button;
  button.pWnd = m_pView ? static_cast<CWnd*>(m_pView) : nullptr;
  button.nPressed = m_bButtonPressed ? 1 : 0;
  button.bDisabled = GetContourPointCount() < 3;
  button.nFontSize = kButtonFontSize;
  button.nMinHeight = kButtonHeight;
  button.strCaption = LoadStringById(IDS_HOLE_COMPUTE_VOLUME);
  button.nLayout = 2;
  button.rect = GetButtonRect(results);
  if (pDC->IsPrinting()) button.rect = ScaleRectToDeviceDpi(pDC, button.rect.left, button.rect.top, button.rect.right,
                                                            button.rect.bottom);
  DrawReserveButton(button, pDC);
}

// ---- mouse and keys ----

void CHoleVolumeReserve::UpdateCursor(UINT nFlags, int x, int y) {
  const CPoint pt = FrameClientToPage(m_pView, x, y);
  const CRect image = GetImageRect(m_rect);
  if (!image.PtInRect(pt) || (nFlags & MK_SHIFT)) {
    CReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  if (m_pContour && m_pContour->HitTestHandle(pt)) {
    const int handle = m_pContour->m_nGrabbedPoint;
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(m_pContour->GetCursor(handle))));
    m_pContour->m_nSelectedPoint = handle;
    if (m_pView) {
      CRect area(m_pContour->GetBounds());
      area.InflateRect(3, 3);
      static_cast<CWnd*>(m_pView)->InvalidateRect(DocWindows().PageToClientRect(m_pView, area), FALSE);
    }
    return;
  }
  if (m_pContour && (nFlags & MK_CONTROL) && m_pContour->HitTestBody(nFlags, pt)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    return;
  }
  ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_SECTOR)));
}

void CHoleVolumeReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint pt = FrameClientToPage(m_pView, x, y);
  const CRect image = GetImageRect(m_rect);
  m_ptLastMouse = CPoint(x, y);
  m_rcCursorClip = CRect(image.left, image.top, image.right + 1, image.bottom + 1);
  m_nDragMode = DRAG_NONE;
  if (!m_pContour) {
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  if (m_pContour->HitTestHandle(pt)) {
    m_nDragMode = DRAG_POINT;
  } else if ((nFlags & MK_CONTROL) && m_pContour->HitTestBody(nFlags, pt)) {
    m_nDragMode = DRAG_CONTOUR;
    // The mouse may go only where the contour's points stay inside the image.
    const CRect points = m_pContour->GetBoundingRect(TRUE);
    m_rcCursorClip.left += pt.x - points.left;
    m_rcCursorClip.top += pt.y - points.top;
    m_rcCursorClip.right += pt.x - points.right;
    m_rcCursorClip.bottom += pt.y - points.bottom;
  } else if (!image.PtInRect(pt) || (nFlags & MK_SHIFT)) {
    if (!m_bButtonPressed && !m_bComputed && !(nFlags & MK_SHIFT) && GetButtonRect(GetResultsRect()).PtInRect(pt)) {
      m_bButtonPressed = TRUE;
      ConfineCursorForDrag(m_pView, m_rect, m_rcPreviousClip, m_bClipOwned);
      InvalidateInViews();
      return;
    }
    CReserve::OnLButtonDown(nFlags, x, y);
    return;
  } else {
    m_pContour->AddDevicePoint(pt);
    RefreshContourPoints();
    MarkContourChanged();
    InvalidateInViews();
  }
  ConfineCursorForDrag(m_pView, m_rcCursorClip, m_rcPreviousClip, m_bClipOwned);
}

void CHoleVolumeReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (m_nDragMode == DRAG_NONE || !m_pContour) {
    if (!m_bButtonPressed) UpdateCursor(nFlags, x, y);
    return;
  }
  // The confinement, also for moves that do not come from the system's pointer.
  const CPoint page = FrameClientToPage(m_pView, x, y);
  CPoint pt = page;
  pt.x = std::clamp<LONG>(pt.x, m_rcCursorClip.left, std::max(m_rcCursorClip.left, m_rcCursorClip.right - 1));
  pt.y = std::clamp<LONG>(pt.y, m_rcCursorClip.top, std::max(m_rcCursorClip.top, m_rcCursorClip.bottom - 1));
  const CPoint reported(x + pt.x - page.x, y + pt.y - page.y);
  if (m_nDragMode == DRAG_POINT) {
    MarkContourChanged();
    m_pContour->MovePoint(m_pContour->m_nGrabbedPoint, pt);
    RefreshContourPoints();
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    else InvalidateInViews();
    m_ptLastMouse = reported;
    return;
  }
  const CPoint delta(reported.x - m_ptLastMouse.x, reported.y - m_ptLastMouse.y);
  if (delta.x == 0 && delta.y == 0) return;
  MarkContourChanged();
  m_pContour->MoveBy(delta);
  RefreshContourPoints();
  InvalidateInViews();
  m_ptLastMouse = reported;
}

void CHoleVolumeReserve::OnLButtonUp(UINT, int x, int y) {
  ReleaseClip();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (m_bButtonPressed) {
    m_bButtonPressed = FALSE;
    const CPoint pt = FrameClientToPage(m_pView, x, y);
    if (GetButtonRect(GetResultsRect()).PtInRect(pt) && GetContourPointCount() > 2) {
      m_bComputed = TRUE;
      if (m_pContour) m_pContour->m_bClosed = TRUE;
      ComputeResults();
    }
  } else if (m_nDragMode != DRAG_NONE) {
    RefreshContourPoints();
  }
  m_nDragMode = DRAG_NONE;
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

void CHoleVolumeReserve::OnKeyDown(UINT nChar, UINT, UINT) {
  // Backspace, and "." as the key code the full stop shares with Delete, or either full-stop key.
  const bool remove = nChar == VK_BACK || nChar == '.' || nChar == kFullStopKey || nChar == VK_DECIMAL;
  if (!remove || m_nDragMode != DRAG_NONE || !m_pContour) return;
  m_pContour->RemoveSelectedPoint();
  RefreshContourPoints();
  MarkContourChanged();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

// ---- commands ----

void CHoleVolumeReserve::ShowPropertiesBar() { FrameShowStudyToolbar(this); }

BOOL CHoleVolumeReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_COLOR_SCALE);
  const UINT after[] = {0,
                        ID_STUDY_NM_COLOR,
                        0,
                        ID_STUDY_COLOR_SCALE,
                        0,
                        ID_HOLE_COPY_CONTOUR,
                        ID_HOLE_PASTE_CONTOUR,
                        0,
                        ID_HOLE_X_LINES,
                        ID_HOLE_Y_LINES,
                        ID_HOLE_PLANE,
                        ID_HOLE_POLYNOMIAL,
                        0,
                        ID_HOLE_POLYNOMIAL_ORDER,
                        0,
                        ID_HOLE_ANALYSE_HOLES,
                        ID_HOLE_ANALYSE_PEAKS};
  int offset = 0;
  for (UINT id : after) {
    if (id == 0) {
      menu.InsertTextItemAfter(ID_STUDY_BACKGROUND_COLOR, offset++, MF_SEPARATOR, 0);
    } else if (id == ID_STUDY_NM_COLOR) {
      if (CKXColorMenu* c = NewStudyColourMenu(TRUE, ID_STUDY_NM_COLOR))
        menu.InsertPopupAfter(ID_STUDY_BACKGROUND_COLOR, offset++, c, KXMenuTextFromResource(id));
    } else if (id == ID_HOLE_POLYNOMIAL_ORDER) {
      auto* degrees = new CKXMenu;
      degrees->CreatePopupMenu();
      degrees->m_nMenuId = ID_HOLE_POLYNOMIAL_ORDER;
      for (int k = 0; k < kDegreeCount; ++k) {
        CString text;
        text.Format(u"%d", k + 1);
        degrees->AppendTextItem(0, KX_FIRST_AUTO_COMMAND + k, text);
      }
      menu.InsertPopupAfter(ID_STUDY_BACKGROUND_COLOR, offset++, degrees, KXMenuTextFromResource(id));
    } else {
      menu.InsertTextItemAfter(ID_STUDY_BACKGROUND_COLOR, offset++, 0, id);
    }
  }
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CHoleVolumeReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (IsPopupPick(nID)) {
    BOOL handled = FALSE;
    if (m_nPendingFillInCommand == ID_HOLE_POLYNOMIAL_ORDER) {
      const int degree = static_cast<int>(nID) - (KX_FIRST_AUTO_COMMAND - 1);
      if (degree != m_nPolynomDegree) {
        m_nPolynomDegree = degree;
        if (m_bComputed) ComputeResults();
        handled = TRUE;
      }
    } else {
      handled = CMetrologyReserve::OnCommand(nID);
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return handled;
  }
  switch (nID) {
    case ID_HOLE_X_LINES:
    case ID_HOLE_Y_LINES:
    case ID_HOLE_PLANE:
    case ID_HOLE_POLYNOMIAL:
      if (m_nMethod == static_cast<int>(nID)) return FALSE;
      m_nMethod = static_cast<int>(nID);
      if (m_bComputed) ComputeResults();
      InvalidateInViews();
      return TRUE;
    case ID_HOLE_POLYNOMIAL_ORDER:
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return FALSE;
    case ID_HOLE_COPY_CONTOUR:
      if (m_pContour) ReplaceOwnedSnake(m_pContour->Clone());
      return FALSE;
    case ID_HOLE_PASTE_CONTOUR: {
      m_nDragMode = DRAG_NONE;
      ReleaseClip();
      const CSnake* stored = GetStoredContour();
      if (!stored) return FALSE;
      m_pContour.reset(stored->Clone());
      // A contour from another study: its points on this image, inside it.
      CRealPointArray points;
      m_pContour->GetRealPoints(points);
      for (INT_PTR i = 0; i < points.GetSize(); ++i)
        points[i] = CRealPoint(std::clamp(points[i].x, 0.0, 1.0), std::clamp(points[i].y, 0.0, 1.0));
      m_pContour->SetDefiningPointsFromArray(points);
      UpdateContourLimits();
      RefreshContourPoints();
      MarkContourChanged();
      ComputeResults();
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      else InvalidateInViews();
      return TRUE;
    }
    case ID_HOLE_ANALYSE_HOLES:
    case ID_HOLE_ANALYSE_PEAKS: {
      BOOL& mine = nID == ID_HOLE_ANALYSE_HOLES ? m_bDisplayHoleMeasure : m_bDisplayPeakMeasure;
      BOOL& other = nID == ID_HOLE_ANALYSE_HOLES ? m_bDisplayPeakMeasure : m_bDisplayHoleMeasure;
      const BOOL was = mine;
      mine = !mine;
      // One column always stays shown.
      if (was && !other) other = TRUE;
      RefreshResults();
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      else InvalidateInViews();
      return TRUE;
    }
    case ID_STUDY_PARAMETER_LIST: {
      if (!EditFrameDisplayedValues(*this, reinterpret_cast<CWnd*>(m_pView))) return FALSE;
      RefreshResults();
      InvalidateInViews();
      return TRUE;
    }
    default: return CMetrologyReserve::OnCommand(nID);
  }
}

void CHoleVolumeReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  const UINT id = pCmdUI->m_nID;
  auto* menu = dynamic_cast<CKXMenu*>(pCmdUI->m_pMenu);
  if (IsPopupPick(id) && menu && menu->m_nMenuId == ID_HOLE_POLYNOMIAL_ORDER) {
    pCmdUI->SetCheck(static_cast<int>(id) - (KX_FIRST_AUTO_COMMAND - 1) == m_nPolynomDegree);
    pCmdUI->Enable(m_nMethod == ID_HOLE_POLYNOMIAL);
    return;
  }
  switch (id) {
    case ID_HOLE_X_LINES:
    case ID_HOLE_Y_LINES:
    case ID_HOLE_PLANE:
    case ID_HOLE_POLYNOMIAL: pCmdUI->SetRadio(m_nMethod == static_cast<int>(id)); return;
    case ID_HOLE_POLYNOMIAL_ORDER: pCmdUI->Enable(m_nMethod == ID_HOLE_POLYNOMIAL); return;
    case ID_HOLE_COPY_CONTOUR: pCmdUI->Enable(GetContourPointCount() > 2); return;
    case ID_HOLE_PASTE_CONTOUR: pCmdUI->Enable(GetStoredContour() != nullptr); return;
    case ID_HOLE_ANALYSE_HOLES: pCmdUI->SetCheck(m_bDisplayHoleMeasure); return;
    case ID_HOLE_ANALYSE_PEAKS: pCmdUI->SetCheck(m_bDisplayPeakMeasure); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}
