// The volume of a hole or peak: the surface as an image on which the user clicks a closed contour
// around a hole or a peak; the "Compute volume" button then lays a cover over the contour (chords
// along X or Y, a least-squares plane or polynomial fitted outside it) and measures the points below
// it (the hole) and above it (the peak): surface, volume, maximum and mean depth or height.
#pragma once

#include <memory>
#include <vector>

#include "ContourStudyFrame.h"
#include "StudyFrameOf.h"

class CKXMatrix16;

class CHoleVolumeReserve : public CStudyFrameOf<CHoleVolumeReserve, CContourStudyFrame, 200, 240> {
  DECLARE_SERIAL(CHoleVolumeReserve)
 public:
  // The displayed values, in their order.
  enum { VALUE_SURFACE, VALUE_VOLUME, VALUE_MAX_DEPTH, VALUE_MEAN_DEPTH, VALUE_COUNT };

  CHoleVolumeReserve();
  CHoleVolumeReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CHoleVolumeReserve(const CHoleVolumeReserve& other);
  ~CHoleVolumeReserve() override;

  // Schema 7; 1 to 6 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  // The surface image again; FALSE when the studiable is no surface.
  BOOL InvalidateResults() override;
  // Measures the contour by the current method (nothing without a surface).
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;

  void InitDefaults();
  // The contour changed shape: the button returns.
  void MarkContourChanged();
  // The results of a surface whose contour holds more than two points and was validated.
  BOOL IsComputed() const { return m_bComputed; }
  // The method that computes: 41103 to 41106, any other stored value the plane.
  int EffectiveMethod() const;

  BOOL m_bComputed = FALSE;
  BOOL m_bDisplayHoleMeasure = TRUE;
  BOOL m_bDisplayPeakMeasure = TRUE;
  // Hole then peak: surface, volume, maximum, mean, in the display units.
  double m_dHoleSurface, m_dHoleVolume, m_dHoleMaxDepth, m_dHoleMeanDepth;
  double m_dPeakSurface, m_dPeakVolume, m_dPeakMaxHeight, m_dPeakMeanHeight;
  CString m_strVolumeUnit, m_strSurfaceUnit, m_strDepthUnit;
  int m_nMethod;
  int m_nPolynomDegree = 2;

 protected:
  // The contour moves with Ctrl held.
  BOOL IsButtonHeld() const override { return m_bButtonPressed; }
  UINT BodyDragKeys() const override { return MK_CONTROL; }
  void ContourEdited() override { MarkContourChanged(); }
  void ContourPasted() override;
  // "Compute volume".
  void ButtonReleased() override {
    m_bComputed = TRUE;
    ComputeResults();
  }
  BOOL HasResults() const override { return m_bComputed; }
  void SetNoValues();
  // Kernel results (mm) into the display units and labels.
  void ConvertToDisplayUnits(const CKXMatrix16& surface);
  void RefreshResults();
};

CReserve* NewHoleVolumeReserve(CView* pView, const CRect& rect, int nBankPosition);
