// The zoom operator: a stretch of a profile (or of every profile of a series), or a sub-area of a
// surface, binary image or series of surfaces drawn as a rectangle, circle or polygon, extracted
// into a new studiable; re-applied to data of another size, the area follows by points or lengths.
#pragma once

#include "Operator.h"
#include "OperatorHost.h"
#include "Snake.h"

class CKXMatrix16;
class CKXMatrix16Series;

// Shape types (m_nSnakeType).
constexpr int ZOOM_NOT_ZOOMED = -1;
constexpr int ZOOM_RECTANGLE = 0;
constexpr int ZOOM_POLYGON = 1;
constexpr int ZOOM_CIRCLE = 2;
// How the area follows another input size (m_nUnitSelected).
constexpr int ZOOM_BY_POINTS = 0;
constexpr int ZOOM_BY_LENGTHS = 1;
constexpr int ZOOM_FREE = 2;

// What "C2DZoomDlg" (profiles, series of profiles) and "CZoomDlg" (surfaces, binary images, series
// of surfaces) take and give back. The record owns its shape.
class CZoomDialogRecord : public COperatorDialogRecord {
 public:
  using COperatorDialogRecord::COperatorDialogRecord;
  ~CZoomDialogRecord() override { delete m_pSnake; }
  int m_nUnitSelected = ZOOM_BY_POINTS;
  BOOL m_bResamplingSelected = FALSE;
  BOOL m_bNotZoomed = FALSE;  // profiles
  int m_nSnakeType = ZOOM_RECTANGLE;
  CRealPoint m_Corners[2];
  CSnake* m_pSnake = nullptr;  // surfaces: the shape of the dialog's view
  BOOL m_bRealTimePreview = FALSE;
};

class CZoomOperator : public COperator {
  DECLARE_SERIAL(CZoomOperator)

 public:
  CZoomOperator();
  explicit CZoomOperator(UINT nInputId);
  ~CZoomOperator() override;

  // Schema 11; reads schemas 1 to 11.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 11;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  CSnake* CreatePreviewSnake() override;
  BOOL IsInteractive() const override { return TRUE; }
  void SetPreviewSnake(CSnake* pSnake) override;
  BOOL HasToolBar() const override { return TRUE; }
  int GetIconId() const override;
  BOOL HasButtonIcon() const override { return TRUE; }
  int GetToolBarId() const override { return 682; }
  // The two flyout buttons, showing the current shape and the current area mode.
  void FillToolBar() override;
  // A shape (41501 rectangle, 41502 circle, 41503 outline) or an area mode (41504 lengths, 41505
  // points, 41506 free); TRUE when the state changed.
  BOOL OnToolBarCommand(UINT nID) override;
  void OnUpdateToolBarCommand(CCmdUI* pCmdUI) override;
  // Height over width that keeps a circle round on the input in the mode: ny / nx by points, Y length
  // over X length by lengths, else 1 (1 too without input or extent).
  double GetCircleAspect(int nUnitMode) const;
  // "MOVE_RECTANGLE x0 x1 unit" (profiles) or "MOVE_RECTANGLE a b c d unitX unitY" (surfaces).
  BOOL ExecuteModifyCommand(const CString& strArguments) override;

  int m_nUnitSelected = ZOOM_BY_POINTS;
  BOOL m_bResamplingSelected = FALSE;
  CRealPoint m_RealPoint[2] = {CRealPoint(0.25, 0.0), CRealPoint(0.75, 1.0)};
  CSnake* m_pSnake = nullptr;  // owned
  int m_nSnakeType = ZOOM_RECTANGLE;
  int m_nRefNx = 0, m_nRefNy = 0;
  double m_dRefXLength = 0.0, m_dRefYLength = 0.0;  // mm

 private:
  BOOL IsProfileKind() const {
    return m_nInputType == OPERATOR_INPUT_PROFILE || m_nInputType == OPERATOR_INPUT_PROFILE_SERIES;
  }
  void ReplaceSnake(CSnake* pSnake);
  // nx, ny and the X and Y lengths (mm) the area is measured on.
  static void MeasureReference(const CKXObject* pInput, int& nx, int& ny, double& dXLength, double& dYLength);
  void AdaptToInput(int nx, int ny, double dXLength, double dYLength);
  void AdaptCircle(int nx, int ny, double dXLength, double dYLength);
  // The shape's mask (9 inside, 22 outside) for nx x ny, null for a rectangle or none.
  CMask* NewShapeMask(int nx, int ny) const;
  CKXMatrix16* ZoomSurface(const CKXMatrix16& input, const CMask* pShapeMask) const;
  CKXMatrix16Series* ZoomProfileSeries(const CKXMatrix16Series& input) const;
  CKXMatrix16Series* ZoomSurfaceSeries(const CKXMatrix16Series& input) const;
};
