// The selection shapes of a profile or series view and their mouse editing: handles before bodies,
// shapes in index order, free polygons getting points; the cursor clipped during a drag; only the
// old and new bounds of a moved shape invalidated.
#pragma once

#include "Snake.h"
#include "Wnd.h"

class CShapeEditor {
 public:
  explicit CShapeEditor(CWnd* pView) : m_pView(pView) {}
  ~CShapeEditor();
  CShapeEditor(const CShapeEditor&) = delete;
  CShapeEditor& operator=(const CShapeEditor&) = delete;

  // Stores the shape at the index (owned); the shape already there is kept when it is the same.
  void SetSnake(int nIndex, CSnake* pSnake, BOOL bCancelDrag);
  CSnake* GetSnake(int nIndex) const;
  int GetSnakeCount() const { return static_cast<int>(m_arrSnakes.GetSize()); }
  void SetZoomWindow(int nDivisions, double dStart);
  void Draw(CDC* pDC);

  void OnMouseDown(UINT nFlags, CPoint pt, const CRect& rcPlot);
  void OnMouseMove(UINT nFlags, CPoint pt);
  void OnMouseUp();
  // Drag mode 0 and the cursor clip restored.
  void CancelDrag();

  CSnakeArray m_arrSnakes;
  int m_nGrabbedSnake = -1;
  CPoint m_ptLast{0, 0};
  CRect m_rcDragBounds;
  CRect m_rcSavedClip;
  BOOL m_bCursorSet = FALSE;
  BOOL m_bCursorClipped = FALSE;
  int m_nBodyCursor = 32646;  // IDC_SIZEALL
  int m_nDragMode = 0;

 private:
  void InvalidateSnake(CSnake* pSnake);
  CWnd* m_pView;
};
