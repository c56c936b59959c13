// "Texture direction" of a surface: the mean spectral amplitude of each direction from 0 to 180
// degrees within a band of frequencies, drawn filled as a polar half disc or as a cartesian curve,
// with the surface's isotropy and its three main directions.
#pragma once

#include <memory>

#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CKXMatrix16;

// The texture direction frame's thresholds and last values: what a copy takes over.
struct TRosaceOptions {
  static constexpr double kNoValue = -8888.0;
  // The whole band by default: the first direction is then the one Std reads.
  static constexpr int kDefaultMinThreshold = 0, kDefaultMaxThreshold = 100;

  double m_dIsotropy = kNoValue;
  int m_bCartesianView = 0;
  int m_bSmoothing = 0;
  int m_nMinFrequencyThreshold = kDefaultMinThreshold;
  int m_nMaxFrequencyThreshold = kDefaultMaxThreshold;
  int m_bLines = 1;
};

class CRosaceReserve : public CStudyFrameOf<CRosaceReserve, CMetrologyReserve, 200, 200>,
                       public TRosaceOptions {
  DECLARE_SERIAL(CRosaceReserve)
 public:
  enum { VALUE_ISOTROPY, VALUE_FIRST, VALUE_SECOND, VALUE_THIRD, VALUE_COUNT };

  CRosaceReserve();
  CRosaceReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CRosaceReserve(const CRosaceReserve& other);
  ~CRosaceReserve() override;

  // Schema 4; 1 to 3 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void ComputeResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void GetResultsTableSize(int& nColumns, int& nRows) const override;
  void ApplyAxisStyle() override;
  BOOL CanSetVerticalScale() const override { return FALSE; }

  void DrawPolarGrid(CDC* pDC, const CRect& frame);
  // Where the label of the angle (degrees) is written around the half disc of the graph area.
  static CPoint PolarLabelAnchor(const CRect& graph, int nDegrees);
  CKXMenu* NewThresholdMenu(UINT nID) const;

  double m_dDirections[3] = {kNoValue, kNoValue, kNoValue};
  std::unique_ptr<CKXMatrix16> m_pAngularProfile;
  std::unique_ptr<CAxis> m_pAngleAxis, m_pTopAxis, m_pPercentAxis, m_pRightAxis;

 private:
  void SetDefaults();
};

CReserve* NewRosaceReserve(CView* pView, const CRect& rect, int nBankPosition);
