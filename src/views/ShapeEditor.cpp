/*
 * Owns a list of shapes and turns mouse events into edits of them. A press picks a shape and a
 * drag mode and confines the cursor, moves then shift the grabbed body or handle, and the release
 * ends the mode and frees the cursor. The three handlers share the mode, the grabbed index and the
 * last point. Slots may be null, so drawing and hit testing skip them.
 */
#include "ShapeEditor.h"

#include "MessageBoxes.h"
#include "ObjectView.h"

CShapeEditor::~CShapeEditor() {
  // The cursor clip outlives this object unless it is given back here.
  CancelDrag();
  for (INT_PTR i = 0; i < m_arrSnakes.GetSize(); ++i) delete m_arrSnakes[i];
  m_arrSnakes.RemoveAll();
}

void CShapeEditor::CancelDrag() {
  m_nDragMode = 0;
  if (m_bCursorClipped) {
    ::ClipCursor(&m_rcSavedClip);
    m_bCursorClipped = FALSE;
  }
}

void CShapeEditor::SetSnake(int nIndex, CSnake* pSnake, BOOL bCancelDrag) {
  if (nIndex < 0) return;
  // Storing the same pointer again must stop here, since the code below would delete the shape and
  // then keep a dangling pointer to it.
  if (nIndex < m_arrSnakes.GetSize() && m_arrSnakes[nIndex] == pSnake) return;
  if (nIndex < m_arrSnakes.GetSize()) {
    delete m_arrSnakes[nIndex];
    m_arrSnakes[nIndex] = nullptr;
  }
  if (bCancelDrag) CancelDrag();
  if (nIndex >= m_arrSnakes.GetSize()) m_arrSnakes.SetSize(nIndex + 1);
  m_arrSnakes[nIndex] = pSnake;
}

CSnake* CShapeEditor::GetSnake(int nIndex) const {
  return nIndex >= 0 && nIndex < m_arrSnakes.GetSize() ? m_arrSnakes[nIndex] : nullptr;
}

void CShapeEditor::SetZoomWindow(int n, double x) {
  for (INT_PTR i = 0; i < m_arrSnakes.GetSize(); ++i)
    if (m_arrSnakes[i]) m_arrSnakes[i]->SetZoomWindow(CRealPoint(x, 0.0), n, 1);
}

void CShapeEditor::Draw(CDC* pDC) {
  for (INT_PTR i = 0; i < m_arrSnakes.GetSize(); ++i)
    if (m_arrSnakes[i]) m_arrSnakes[i]->Draw(pDC, CRect(0, 0, 0, 0));
}

void CShapeEditor::InvalidateSnake(CSnake* s) {
  if (!s || !m_pView || !m_pView->m_hWnd) return;
  RECT r = s->GetBounds();
  m_pView->InvalidateRect(&r, FALSE);
}

void CShapeEditor::OnMouseDown(UINT nFlags, CPoint pt, const CRect& rcPlot) {
  m_ptLast = pt;
  m_rcDragBounds = rcPlot;
  // PtInRect and a cursor clip leave out the right and bottom edges, so one more pixel keeps the
  // plot's last column and row reachable.
  m_rcDragBounds.right += 1;
  m_rcDragBounds.bottom += 1;
  m_nDragMode = 0;
  m_nGrabbedSnake = -1;
  for (int i = 0; i < GetSnakeCount() && m_nGrabbedSnake < 0; ++i) {
    CSnake* s = m_arrSnakes[i];
    if (!s) continue;
    s->HitTestHandle(pt);
    if (s->m_nGrabbedPoint != 0) {
      m_nDragMode = 2;
      m_nGrabbedSnake = i;
    } else if (s->HitTestBody(nFlags, pt)) {
      m_nDragMode = 1;
      m_nGrabbedSnake = i;
      // The shape moves only while its points stay inside the plot.
      const RECT b = s->GetBoundingRect(TRUE);
      // With a plot of 0 to 100, a shape from 20 to 50 and a press at x = 30, the cursor may go
      // from 10 to 80, which keeps the shape between 0 and 100.
      m_rcDragBounds.left += pt.x - b.left;
      m_rcDragBounds.top += pt.y - b.top;
      m_rcDragBounds.right += pt.x - b.right;
      m_rcDragBounds.bottom += pt.y - b.bottom;
    } else if (s->GetKind() == SNAKE_FREE_POLYGON && m_rcDragBounds.PtInRect(pt)) {
      s->SetMessageReceiver(ShowUserMessage);
      s->AddDevicePoint(pt);
      s->UpdateBounds();
      InvalidateSnake(s);
      break;
    }
  }
  // A second press during a clip must not save the editor's own clip as the one to restore.
  if (!m_bCursorClipped && m_pView && m_pView->m_hWnd) {
    ::GetClipCursor(&m_rcSavedClip);
    CRect screen = m_rcDragBounds;
    m_pView->ClientToScreen(&screen);
    ::ClipCursor(&screen);
    m_bCursorClipped = TRUE;
  }
}

void CShapeEditor::OnMouseMove(UINT nFlags, CPoint pt) {
  CSnake* grabbed = GetSnake(m_nGrabbedSnake);
  if (m_nDragMode == 1 && grabbed) {
    const CPoint d(pt.x - m_ptLast.x, pt.y - m_ptLast.y);
    if (d.x == 0 && d.y == 0) return;
    InvalidateSnake(grabbed);
    grabbed->MoveBy(d);
    InvalidateSnake(grabbed);
    m_ptLast = pt;
  } else if (m_nDragMode == 2 && grabbed) {
    InvalidateSnake(grabbed);
    grabbed->MovePoint(grabbed->m_nGrabbedPoint, pt);
    InvalidateSnake(grabbed);
    m_ptLast = pt;
  } else if (m_nDragMode == 0) {
    for (int i = 0; i < GetSnakeCount(); ++i) {
      CSnake* s = m_arrSnakes[i];
      if (!s) continue;
      // HitTestHandle leaves its result in the shape, so the former grabbed point is put back and
      // hovering changes nothing.
      const int saved = s->m_nGrabbedPoint;
      s->HitTestHandle(pt);
      const int handle = s->m_nGrabbedPoint;
      s->m_nGrabbedPoint = saved;
      if (handle != 0) {
        if (!m_bCursorSet) {
          ::SetCursor(LoadViewCursor(s->GetCursor(handle)));
          m_bCursorSet = TRUE;
        }
        return;
      }
      if (s->HitTestBody(nFlags, pt)) {
        ::SetCursor(LoadViewCursor(static_cast<UINT>(m_nBodyCursor)));
        m_bCursorSet = FALSE;
        return;
      }
    }
    ::SetCursor(LoadViewCursor(32512));
    m_bCursorSet = FALSE;
  }
}

void CShapeEditor::OnMouseUp() {
  CancelDrag();
  if (m_bCursorSet) {
    ::SetCursor(LoadViewCursor(32512));
    m_bCursorSet = FALSE;
  }
}
