// The older two-cursor frame of a profile: the profile with two vertical cursors the user drags,
// and for the points under them the horizontal distance, the height difference, the oblique
// distance, the angle and the slope. Documents still hold it; once loaded it gives way to the
// distance measurement. The surface of a hole or peak on a profile builds on its cursors.
#pragma once

#include "DragCursorClip.h"
#include "ProfileReserve.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

class CMeasurement2DReserve : public CStudyFrameOf<CMeasurement2DReserve, CProfileReserve, 420, 170> {
  DECLARE_SERIAL(CMeasurement2DReserve)
 public:
  CMeasurement2DReserve();
  CMeasurement2DReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CMeasurement2DReserve(const CMeasurement2DReserve& other);
  ~CMeasurement2DReserve() override;

  // Schema 3; 1 and 2 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  // The measurement frame leaves the study bar as it is when activated.
  void ShowPropertiesBar() override {}
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  // The distance measurement in place of a frame of exactly this class; null for derived classes.
  CReserve* CreateReplacementReserve(const CRect& rect, int nBankPosition, CView* pView) override;

  // FALSE when the studiable is no profile matrix.
  virtual BOOL ComputeMeasures();
  // Records the cursor whose line the page point touches (1 or 2); FALSE when none.
  virtual BOOL HitTestCursor(CPoint pt);
  virtual void DrawCursors(CDC* pDC, const CRect& graph);
  virtual void DrawMeasures(CDC* pDC, const CRect& results, const CRect& frame);

  // Cursor 1 left of cursor 2, the grabbed number following its cursor.
  void OrderCursors();
  const CKXMatrix16* Profile() const;
  // The graph and results areas of the frame rectangle.
  CRect GraphArea() const;
  // The pixel column of a cursor position in a graph rectangle.
  static int CursorX(const CRect& graph, double dPosition);

  CPoint m_ptLastMouse;
  int m_bDragging = 0;
  int m_nGrabbedCursor = 0;
  double m_dCursor1 = 0.25, m_dCursor2 = 0.75;
  CRect m_rcCursorClip;
  CDragCursorClip m_dragClip;
  double m_dHorizontalDistance = 0, m_dHeightDifference = 0, m_dObliqueDistance = 0, m_dAngle = 0;
  CString m_strHorizontalUnit, m_strHeightUnit, m_strObliqueUnit;
  // Whether X and Z were length units at the last computation (oblique distance and angle shown).
  BOOL m_bLengthUnits = FALSE;

 protected:
  void InitMeasurementDefaults();
  void ReleaseClip();
  // The frame drawn by the study frame base, then its frame, graph and results rectangles in device
  // pixels; FALSE on a printer when the frame is not printed.
  BOOL DrawFrameBase(CDC* pDC, int left, int top, int right, int bottom, CRect& frame, CRect& graph, CRect& results);
  // The four axes, brought up to date first.
  void DrawAxes(CDC* pDC, const CRect& graph, const CRect& frame);
  // The cursors of an archive: finite, brought onto 0..1.
  void ReadCursors(CArchive& ar);
};
