// The volume of a hole or peak: the surface as an image on which the user clicks a closed contour
// around a hole or a peak; the "Compute volume" button then lays a cover over the contour (chords
// along X or Y, a least-squares plane or polynomial fitted outside it) and measures the points below
// it (the hole) and above it (the peak): surface, volume, maximum and mean depth or height.
#pragma once

#include <memory>
#include <vector>

#include "MetrologyReserve.h"
#include "Snake.h"

class CKXMatrix16;

class CHoleVolumeReserve : public CMetrologyReserve {
  DECLARE_SERIAL(CHoleVolumeReserve)
 public:
  // The displayed values, in their order.
  enum { VALUE_SURFACE, VALUE_VOLUME, VALUE_MAX_DEPTH, VALUE_MEAN_DEPTH, VALUE_COUNT };
  enum { DRAG_NONE = 0, DRAG_CONTOUR = 1, DRAG_POINT = 2 };
  // The button's height in pixels.
  static constexpr int kButtonHeight = 34;

  CHoleVolumeReserve();
  CHoleVolumeReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CHoleVolumeReserve(const CHoleVolumeReserve& other);
  ~CHoleVolumeReserve() override;

  // Schema 7; 1 to 6 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  void SetRect(const CRect& rect) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  int GetMinWidth() const override { return 200; }
  int GetMinHeight() const override { return 240; }
  void GetMinimumGraphSize(int* pWidth, int* pHeight) const override;
  BOOL CanSetVerticalScale() const override { return FALSE; }
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CMetrologyReserve::LoadSettings;
  // The surface image again; FALSE when the studiable is no surface.
  BOOL InvalidateResults() override;
  // Measures the contour by the current method (nothing without a surface).
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;

  void InitDefaults();
  // An empty open contour limited to the image; a drag in progress ends.
  void ResetContour();
  // The contour follows the image rectangle.
  void UpdateContourLimits();
  // m_ContourPoints again from the contour.
  void RefreshContourPoints();
  // The image rectangle of a frame rectangle: the graph area in the studiable's proportions.
  CRect GetImageRect(const CRect& frame) const;
  // The button: centred in the results area, half its width wide and 34 pixels high.
  CRect GetButtonRect(const CRect& results) const;
  int GetContourPointCount() const { return m_pContour ? m_pContour->GetPointCount() : 0; }
  // The contour changed shape: the button returns.
  void MarkContourChanged();
  // The results of a surface whose contour holds more than two points and was validated.
  BOOL IsComputed() const { return m_bComputed; }
  // The method that computes: 41103 to 41106, any other stored value the plane.
  int EffectiveMethod() const;
  BOOL Visible(int nValue) const;
  const CKXMatrix16* Surface() const;

  CRect m_rcCursorClip;
  CRect m_rcPreviousClip;
  CPoint m_ptLastMouse;
  int m_nDragMode = DRAG_NONE;
  BOOL m_bButtonPressed = FALSE;
  BOOL m_bComputed = FALSE;
  BOOL m_bDisplayHoleMeasure = TRUE;
  BOOL m_bDisplayPeakMeasure = TRUE;
  // Hole then peak: surface, volume, maximum, mean, in the display units.
  double m_dHoleSurface, m_dHoleVolume, m_dHoleMaxDepth, m_dHoleMeanDepth;
  double m_dPeakSurface, m_dPeakVolume, m_dPeakMaxHeight, m_dPeakMeanHeight;
  CString m_strVolumeUnit, m_strSurfaceUnit, m_strDepthUnit;
  std::unique_ptr<CSnake> m_pContour;
  std::vector<CRealPoint> m_ContourPoints;
  int m_nMethod;
  int m_nPolynomDegree = 2;
  // The mouse is confined by this frame until the button is released.
  BOOL m_bClipOwned = FALSE;

 protected:
  void ReleaseClip();
  void SetNoValues();
  // Kernel results (mm) into the display units and labels.
  void ConvertToDisplayUnits(const CKXMatrix16& surface);
  void RefreshResults();
};

CReserve* NewHoleVolumeReserve(CView* pView, const CRect& rect, int nBankPosition);
