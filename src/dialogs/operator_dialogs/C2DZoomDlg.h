// The zoom dialog of profiles and series of profiles: the part kept is a fixed-height rectangle on the
// source preview, or its start, end and length typed in points, in the X length unit or in percent;
// a second preview shows the zoomed profile (every profile of a series).
#pragma once

#include <memory>

#include "CustomEdit.h"
#include "KXDialog.h"
#include "ObjectView.h"
#include "Snake.h"

class CKXObject;
class CKXMatrix16;
class CZoomDialogRecord;

class C2DZoomDlg : public CKXDialog {
 public:
  C2DZoomDlg(int nMacroMode, COperator* pOperator, CWnd* pParent);
  // For a dialog built on this one with a template of its own.
  C2DZoomDlg(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent);
  ~C2DZoomDlg() override;

  void SetRecord(CZoomDialogRecord& record);
  void GetRecord(CZoomDialogRecord& record) const;
  void SetOperatorParameters(COperator* pOperator, int nUnits, const CRealPoint* pBounds);
  void GetBounds(CRealPoint* pDest) const;

  BOOL OnInitDialog() override;
  virtual void RedrawSource();
  virtual void ShowZoom();
  virtual BOOL ComputeZoom();
  void InvalidateZoom();
  BOOL UpdateEditsFromSnake(BOOL bKeepLength);
  BOOL HasEnoughPoints() const;
  // A value of the current units as a fraction of the X range (a length counts its points).
  double FractionOf(double dValue, BOOL bLength) const;

  CKXObject* m_pSource = nullptr;  // not owned
  BOOL m_bSeries = FALSE;
  std::unique_ptr<CObjectView> m_pSourceView;
  std::unique_ptr<CObjectView> m_pZoomedView;
  std::unique_ptr<CKXObject> m_pZoomed;
  CRect m_rcSource, m_rcZoomed;
  CRealPoint m_Bounds[2];
  BOOL m_bHasBounds = FALSE;
  BOOL m_bStartValid = TRUE, m_bEndValid = TRUE;
  BOOL m_bLivePreview = TRUE;
  std::unique_ptr<CSnake> m_pSavedSnake;
  double m_dStart = 0.0, m_dEnd = 0.0, m_dLength = 0.0;
  int m_nUnits = 0;  // 0 points, 1 X length unit, 2 percent
  int m_nWhole = 0;  // 1: the whole profile
  CEnChangeTimer m_StartEdit, m_EndEdit, m_LengthEdit;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  void OnZoomedOrWhole();
  void OnUnits(UINT nID);
  void OnEditChange(UINT nID);
  void OnLengthEdited();
  void OnPositionEdited();

  const CKXMatrix16* ReferenceProfile() const;
  int PointCount() const;
  double XExtent() const;
  // The snake's left and right edges (fractions); FALSE without a snake.
  BOOL SnakeEdges(double& x0, double& x1) const;
  BOOL ReadEdits();
  void RecomputeAndShow();
};
