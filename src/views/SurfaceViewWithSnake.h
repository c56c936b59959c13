// The surface view with one selection shape the user draws and edits with the mouse, and the variant
// that shows a mask over the surface: kept points in the first palette, excluded ones in the second.
#pragma once

#include "SurfaceView.h"

class CMask;
class CSnake;

class CSurfaceViewWithSnake : public CSurfaceView {
 public:
  CSurfaceViewWithSnake();
  ~CSurfaceViewWithSnake() override;

  virtual BOOL CreateWithSnakes(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomX,
                                int nZoomY, double dStartX, double dStartY, CWnd* pParent, UINT nID,
                                BOOL bFreeDrawing);
  void Draw(CDC* pDC) override;
  void SetZoomWindow(int nZoomX, int nZoomY, double dStartX, double dStartY) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void OnKeyDown(UINT nKey, UINT nRepeat, UINT nFlags) override;

  void SetSnake(CSnake* pSnake);
  CSnake* GetSnake() const { return m_pSnake; }
  BOOL CreateSnake(UINT nCommand, BOOL bMarkHandles);
  void ClearFreeSnake();
  void SetSnakeFollowsMouse(BOOL bFollows);
  void MaskFromSnake(CMask* pMask, RECT& rcOut) const;

  CSnake* m_pSnake = nullptr;
  CPoint m_ptLast{0, 0};
  int m_nDragMode = 0;
  BOOL m_bFreeDrawing = FALSE;
  BOOL m_bCursorSet = FALSE;
  BOOL m_bEditingEnabled = TRUE;
  BOOL m_bFollowsMouse = FALSE;
  BOOL m_bPointRemoved = FALSE;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
  CRect DragBounds() const;
  void CancelDrag();
  void InvalidateSnake();
  // The shape's limits follow the image rectangle (inflated with free drawing); then it is drawn.
  void DrawSnake(CDC* pDC);
};

class CSurfaceViewWithSnakeAndMask : public CSurfaceViewWithSnake {
 public:
  CSurfaceViewWithSnakeAndMask();
  ~CSurfaceViewWithSnakeAndMask() override;

  BOOL CreateWithSnakes(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomX, int nZoomY,
                        double dStartX, double dStartY, CWnd* pParent, UINT nID, BOOL bFreeDrawing) override;
  void Draw(CDC* pDC) override;
  void SetPaletteRange(int nSpan, int nStart) override;
  BOOL OnViewCommand(UINT nID) override;

  void SetImageMask(CMask* pMask);
  CMask* GetImageMask() const { return m_pImageMask; }

  CMask* m_pImageMask = nullptr;
};
