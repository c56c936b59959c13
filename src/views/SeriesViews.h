// Views of a series in the dialogs of the series operators: a series of profiles as a stacked
// picture with envelopes, mean and a highlighted member, or the image of one member of a series of
// surfaces; with shapes, with a mask; and the surface view stepping through the members of a series
// of surfaces with a slider and two buttons.
#pragma once

#include "Controls.h"
#include "GdiObject.h"
#include "ObjectView.h"
#include "ShapeEditor.h"
#include "SurfaceViewWithSnake.h"

class CDIB;
class CKXMatrix16;
class CKXMatrix16Series;

class CSerieProfileView : public CObjectView {
 public:
  CSerieProfileView();
  ~CSerieProfileView() override;

  BOOL Create(CKXObject* pSeries, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions, double dZoomStart,
              CWnd* pParent, UINT nID) override;
  void Draw(CDC* pDC) override;
  void PrepareAxes(CKXObject* pStudiable) override;
  CKXObject* GetStudiable() override;
  void SetStudiable(CKXObject* pStudiable, BOOL bRedraw, BOOL bResetZ) override;
  virtual void DrawSurfaceSeries(CDC* pDC);
  virtual void DrawProfileSeries(CDC* pDC);

  // -1 (none) to member count - 1; FALSE (nothing changed) otherwise.
  BOOL SelectItem(int nIndex, BOOL bRedraw);
  void Recompute();

  CKXMatrix16Series* m_pSeries = nullptr;
  CKXMatrix16* m_pSummary = nullptr;
  CKXMatrix16* m_pMax = nullptr;
  CKXMatrix16* m_pMin = nullptr;
  CKXMatrix16* m_pMean = nullptr;
  CKXMatrix16* m_pMaxWithOffsets = nullptr;
  CKXMatrix16* m_pMinWithOffsets = nullptr;
  CKXMatrix16* m_pMeanWithOffsets = nullptr;
  CDIB* m_pImage = nullptr;
  CRect m_rcClient;
  CRect m_rcPlot;
  BOOL m_bWhiteBackground = TRUE;
  BOOL m_bComputed = FALSE;
  BOOL m_bResetZOnRecompute = TRUE;
  int m_nSelectedItem = -1;
  BOOL m_bShowEnvelopes = TRUE;
  BOOL m_bShowMean = FALSE;

 protected:
  void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()
  void DeleteEnvelopes();
  // The envelopes (with offsets for absolute heights) and the Z axis drawn twice, then the X axis.
  void DrawEnvelopesAndAxes(CDC* pDC, const CRect& rcPlot);
};

class CSerieProfileViewWithSnake : public CSerieProfileView {
 public:
  CSerieProfileViewWithSnake();

  BOOL Create(CKXObject* pSeries, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions, double dZoomStart,
              CWnd* pParent, UINT nID) override;
  void Draw(CDC* pDC) override;
  void SetSnake(int nIndex, CSnake* pSnake) override { m_shapes.SetSnake(nIndex, pSnake, FALSE); }
  void SetMainSnake(CSnake* pSnake) override { SetSnake(0, pSnake); }
  CSnake* GetSnake(int nIndex) override { return m_shapes.GetSnake(nIndex); }
  CSnake* GetMainSnake() override { return GetSnake(0); }
  int GetSnakeCount() override { return m_shapes.GetSnakeCount(); }
  int GetDragMode() override { return m_shapes.m_nDragMode; }
  void OnMouseDown(UINT nFlags, int x, int y) override { m_shapes.OnMouseDown(nFlags, CPoint(x, y), m_rcShapePlot); }
  void OnMouseUp(UINT, int, int) override { m_shapes.OnMouseUp(); }
  void OnMouseMove(UINT nFlags, int x, int y) override { m_shapes.OnMouseMove(nFlags, CPoint(x, y)); }

  CShapeEditor m_shapes{this};
  CRect m_rcShapePlot;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

class CSerieProfileViewWithSnakeAndMask : public CSerieProfileViewWithSnake {
 public:
  CSerieProfileViewWithSnakeAndMask();

  void Draw(CDC* pDC) override;
  CMask* GetMask() override { return m_mask.m_pMask; }
  void SetMask(CMask* pMask) override { m_mask.Set(pMask); }
  void DiscardMaskImage() override { m_mask.DiscardImage(); }

  CViewMask m_mask;
};

class CSeriesSurfaceView;

class CSeriesSurfaceViewSliderCtrl : public CSliderCtrl {
 public:
  CSeriesSurfaceView* m_pView = nullptr;
};

class CSeriesSurfaceViewButton : public CButton {
 public:
  CSeriesSurfaceView* m_pView = nullptr;
};

class CSeriesSurfaceView : public CSurfaceViewWithSnakeAndMask {
 public:
  CSeriesSurfaceView();
  ~CSeriesSurfaceView() override;

  virtual BOOL CreateSeries(CKXMatrix16Series* pSeries, int nLeft, int nTop, int nRight, int nBottom, int nZoomX,
                            int nZoomY, double dStart, CWnd* pParent, UINT nID, BOOL bFreeDrawing);
  void BuildContextMenu() override;
  BOOL OnViewCommand(UINT nID) override;

  // -1 (none) to member count - 1: the slider, the shown member and the position field follow, and
  // the host is told (1025). FALSE (nothing changed) otherwise.
  BOOL SelectItem(int nIndex);
  void SelectNext();
  void SelectPrevious();
  int GetMemberCount() const;

  CSeriesSurfaceViewSliderCtrl m_slider;
  CEdit m_position;
  CSeriesSurfaceViewButton m_previous;
  CSeriesSurfaceViewButton m_next;
  CKXMatrix16Series* m_pSeries = nullptr;
  int m_nCurrentItem = 0;

 private:
  CBitmap m_bmpPrevious, m_bmpNext;
};
