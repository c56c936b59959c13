// The step height between two areas of a surface: the user draws the areas as polygons on the
// surface image, presses Compute, and the frame lists the difference of the mean heights, the
// extreme-point differences, the angle between the two least-squares planes and, per area, the
// tilt, its direction, the mean, lowest and highest heights and where the extremes lie.
#pragma once

#include <memory>
#include <vector>

#include "DragCursorClip.h"
#include "MetrologyReserve.h"
#include "Snake.h"
#include "StudyFrameOf.h"

class CKXMatrix16;
class CMask;

class C3DStepHeightReserve : public CStudyFrameOf<C3DStepHeightReserve, CMetrologyReserve, 180> {
  DECLARE_SERIAL(C3DStepHeightReserve)
 public:
  enum { MODE_DRAWING = 0, MODE_SELECTION = 1, MODE_RESULTS = 2 };
  enum { DRAG_NONE = 0, DRAG_SHAPE = 1, DRAG_POINT = 2 };
  // The displayed values, in descriptor order.
  enum {
    VALUE_HEIGHT_DIFFERENCE, VALUE_ANGLE_DIFFERENCE, VALUE_ORIENTATION, VALUE_INCLINATION, VALUE_ZMIN,
    VALUE_MEAN_HEIGHT, VALUE_ZMAX, VALUE_ZMAX2_ZMEAN1, VALUE_ZMIN2_ZMEAN1, VALUE_ZMAX2_ZMIN1, VALUE_XMIN, VALUE_YMIN,
    VALUE_XMAX, VALUE_YMAX, VALUE_COUNT
  };
  // The results: the single values, then the per-area ones as pairs (area 1, area 2).
  enum {
    R_HEIGHT_DIFFERENCE, R_ZMAX2_ZMEAN1, R_ZMIN2_ZMEAN1, R_ZMAX2_ZMIN1, R_ANGLE_DIFFERENCE,
    R_ORIENTATION, R_INCLINATION = R_ORIENTATION + 2, R_ZMIN = R_INCLINATION + 2, R_ZMEAN = R_ZMIN + 2,
    R_ZMAX = R_ZMEAN + 2, R_XMIN = R_ZMAX + 2, R_YMIN = R_XMIN + 2, R_XMAX = R_YMIN + 2, R_YMAX = R_XMAX + 2,
    RESULT_COUNT = R_YMAX + 2
  };
  static constexpr int kButtonHeight = 34;
  static constexpr int kSchema = 23;

  C3DStepHeightReserve();
  C3DStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  C3DStepHeightReserve(const C3DStepHeightReserve& other);
  ~C3DStepHeightReserve() override;

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  int ExecuteTextCommand(const CString& strCommand) override;
  void SetRect(const CRect& rect) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnLButtonDblClk(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  // The surface image with the areas marked; FALSE without a view or a surface.
  BOOL InvalidateResults() override;
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  BOOL SetPalette(CKXPalette* pPalette) override;
  CKXObject* GetStudiable() const override;
  void GetMinimumGraphSize(int* pWidth, int* pHeight) const override;

  void InitDefaults();
  // Both area masks again from the shapes; the results are then shown and the image rebuilt.
  void RebuildAreaMasks();
  void RemoveShortShapes();
  BOOL BothAreasDefined() const;
  void UpdateShapeLimits();
  CSnake* GetCurrentShape();
  CSnake* GetShape(int nIndex, int nArea);
  std::vector<std::unique_ptr<CSnake>>& Shapes(int nArea) { return nArea == 0 ? m_Area1 : m_Area2; }
  const std::vector<std::unique_ptr<CSnake>>& Shapes(int nArea) const { return nArea == 0 ? m_Area1 : m_Area2; }
  const CMask* AreaMask(int nArea) const { return nArea == 0 ? m_pMask1.get() : m_pMask2.get(); }
  // The graph area of the frame in the surface's proportions.
  CRect GetImageRect() const;
  CRect GetComputeButtonRect() const;
  const CKXMatrix16* Surface() const;
  BOOL Visible(int nValue) const;
  double Result(int n) const { return m_dResults[n]; }

  std::vector<std::unique_ptr<CSnake>> m_Area1, m_Area2;
  std::unique_ptr<CMask> m_pMask1, m_pMask2;
  int m_nCurrentArea = 0;
  int m_nCurrentShape = -1;
  int m_nMode = MODE_DRAWING;
  int m_bLevel = 0;
  std::unique_ptr<CKXMatrix16> m_pLevelled;
  double m_dResults[RESULT_COUNT];
  CRect m_rcClip;
  CDragCursorClip m_dragClip;
  CPoint m_ptLastMouse;
  int m_nDragState = DRAG_NONE;
  int m_bComputePressed = 0;
  int m_bResultsShown = 0;
  // The cursor is confined by this frame until the button is released.
  // The image is rebuilt at the next drawing.
  BOOL m_bImageStale = FALSE;

 protected:
  void SetNoValues();
  void ClipCursorToRect();
  void ReleaseClip();
  void RefreshViews();
  void RemoveShape(int nArea, int nIndex);
  void SelectShape(int nArea, int nIndex);
  BOOL MovePointCommand(const CString& strCommand);
};

CReserve* New3DStepHeightReserve(CView* pView, const CRect& rect, int nBankPosition);
