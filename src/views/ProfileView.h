// Views of one profile in a dialog: the curve with its two axes in a plot rectangle and a zoom window;
// the same with selection shapes moved by the mouse; with a mask painted under the curve; a spectrum
// drawn as bars coloured by the mask of edited frequencies.
#pragma once

#include <functional>
#include <memory>

#include "ObjectView.h"
#include "ShapeEditor.h"
#include "Snake.h"

class CDIB;

class CProfileView : public CObjectView {
 public:
  CProfileView();
  ~CProfileView() override;

  BOOL Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions,
              double dZoomStart, CWnd* pParent, UINT nID) override;
  void Draw(CDC* pDC) override;
  void PrepareAxes(CKXObject* pStudiable) override;
  CKXObject* GetStudiable() override;
  void SetStudiable(CKXObject* pStudiable, BOOL bRedraw, BOOL bResetZ) override;
  void SetZoomWindow(int nDivisions, double dStart) override;
  int GetZoomDivisions() override { return m_nZoomDivisions; }

  virtual void SetReferenceStudiable(CKXObject* pStudiable) { m_pReferenceStudiable = pStudiable; }
  virtual void DisableZoomedCurve() { m_bZoomedCurve = FALSE; }
  virtual void EnableZoomedCurve() { m_bZoomedCurve = TRUE; }
  virtual BOOL HasBorder() { return m_bBorder; }
  virtual void SetBorder(BOOL bBorder) { m_bBorder = bBorder; }

  CKXObject* m_pStudiable = nullptr;
  CKXObject* m_pReferenceStudiable = nullptr;
  CRect m_rcClient;
  int m_nZoomDivisions = 1;
  double m_dZoomStart = 0.0;
  BOOL m_bZoomedCurve = TRUE;
  BOOL m_bZAxis = TRUE;
  BOOL m_bXAxis = TRUE;
  BOOL m_bFrame = TRUE;
  BOOL m_bBorder = TRUE;

 protected:
  void OnSize(UINT nType, int cx, int cy);
  DECLARE_MESSAGE_MAP()
  // Fills the Z settings from the studiable: absolute heights when its Z axis is absolute, full scale.
  void ResetZSettings();
  // Background, frame, border, axes and curve into a device context of the client size.
  void DrawPlot(CDC* pDC);
  void DrawAxesAndCurve(CDC* pDC, const CRect& rcPlot);
};

class CProfileViewWithSnake : public CProfileView {
 public:
  CProfileViewWithSnake();
  ~CProfileViewWithSnake() override;

  BOOL Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions,
              double dZoomStart, CWnd* pParent, UINT nID) override;
  void Draw(CDC* pDC) override;
  void SetZoomWindow(int nDivisions, double dStart) override;
  void SetSnake(int nIndex, CSnake* pSnake) override { m_shapes.SetSnake(nIndex, pSnake, TRUE); }
  void SetMainSnake(CSnake* pSnake) override { SetSnake(0, pSnake); }
  CSnake* GetSnake(int nIndex) override { return m_shapes.GetSnake(nIndex); }
  CSnake* GetMainSnake() override { return GetSnake(0); }
  int GetSnakeCount() override { return m_shapes.GetSnakeCount(); }
  int GetDragMode() override { return m_shapes.m_nDragMode; }
  void OnMouseDown(UINT nFlags, int x, int y) override { m_shapes.OnMouseDown(nFlags, CPoint(x, y), m_rcPlot); }
  void OnMouseUp(UINT, int, int) override { m_shapes.OnMouseUp(); }
  void OnMouseMove(UINT nFlags, int x, int y) override { m_shapes.OnMouseMove(nFlags, CPoint(x, y)); }

  CShapeEditor m_shapes{this};
  CRect m_rcPlot;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()
  void DrawSnakes(CDC* pDC) {
    if (!m_bBlank) m_shapes.Draw(pDC);
  }
};

class CProfileViewWithSnakeAndMask : public CProfileViewWithSnake {
 public:
  CProfileViewWithSnakeAndMask() = default;

  void Draw(CDC* pDC) override;
  void SetZoomWindow(int nDivisions, double dStart) override;
  CMask* GetMask() override { return m_mask.m_pMask; }
  void SetMask(CMask* pMask) override { m_mask.Set(pMask); }
  void DiscardMaskImage() override { m_mask.DiscardImage(); }

  CViewMask m_mask;
  int m_nMaskColor = 34;
};

class CSpectrumProfileView : public CProfileViewWithSnakeAndMask {
 public:
  void Draw(CDC* pDC) override;
  virtual void SetupAxes(CKXObject* pStudiable);

  BOOL m_bDecibels = FALSE;
};
