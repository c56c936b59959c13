// "Fractal Analysis" of a profile or a surface: the (scale, measure) points of the fractal kernel on
// two logarithmic axes, the straight lines fitted at the fine and at the coarse end of the scales,
// and the dimension with both slopes and correlations. Three methods (enclosing boxes,
// morphological envelopes, relative length/area) and four scale ratios.
#pragma once

#include <memory>

#include "ComplexMatrix.h"
#include "MetrologyReserve.h"
#include "StudyFrameOf.h"

class CLogAxis;
class CKXMatrix16;
class CKXMenu;

// The fractal plot's choices: what a copy takes over.
struct TFractalPlotOptions {
  enum { METHOD_BOXES = 1, METHOD_ENVELOPES = 2, METHOD_RELATIVE = 3 };

  int m_nMethod = METHOD_BOXES;
  int m_nIterations = -1;
};

class CFractalPlotReserve : public CStudyFrameOf<CFractalPlotReserve, CMetrologyReserve, 175, 0>,
                            public TFractalPlotOptions {
  DECLARE_SERIAL(CFractalPlotReserve)
 public:
  // The displayed values, in their order.
  enum { VALUE_DIMENSION, VALUE_SLOPE1, VALUE_R2_1, VALUE_SLOPE2, VALUE_R2_2, VALUE_COUNT };
  // Resolution levels: the ratio (percent) between successive scales.
  static constexpr int kLevelCount = 4;
  static constexpr double kReductions[kLevelCount] = {65, 80, 90, 95};
  // A level is usable when it gives at least this many scales.
  static constexpr int kMinScales = 8;
  // The shortest side the kernel can work on.
  static constexpr int kMinSide = 64;

  CFractalPlotReserve();
  CFractalPlotReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CFractalPlotReserve(const CFractalPlotReserve& other);
  ~CFractalPlotReserve() override;

  // Schema 14; 1 to 13 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  int GetMinHeight() const override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  void RegisterResultTitle(UINT nCommandId) override;
  BOOL BuildContextMenu() override;
  // The full recomputation.
  BOOL InvalidateResults() override;
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  void UpdateAxes() override;
  void ApplyAxisStyle() override;
  BOOL CanSetVerticalScale() const override { return FALSE; }

  void InitDefaults();
  void PublishResults();
  // The popup of the resolution levels; null when it cannot be built.
  CKXMenu* NewResolutionMenu() const;
  // The two fitted lines in the graph rectangle, clipped to it.
  void DrawRegressionLines(CDC* pDC, const CRect& graph, int nPenWidth) const;
  // The pixel ends of a fitted line in the graph; FALSE when the axes give no range.
  BOOL RegressionLineEnds(double dSlope, double dIntercept, const CRect& graph, POINT& from, POINT& to) const;
  BOOL ShowsFirstFit() const;
  BOOL ShowsSecondFit() const;
  double Value(int nValue) const;
  BOOL Visible(int nValue) const;
  const CKXMatrix16* Studiable() const;

  std::unique_ptr<CLogAxis> m_pXAxis, m_pYAxis;
  double m_dDimension;
  // Fit 1: the finest scales; fit 2: the coarsest.
  double m_dSlope1, m_dIntercept1, m_dR2_1;
  double m_dSlope2, m_dIntercept2, m_dR2_2;
  std::unique_ptr<CKXComplexMatrix> m_pPoints;
  // Shown in place of the graph: why the studiable cannot be analysed.
  CString m_strMessage;

 private:
  void SetNoValues();
  // The level that gives enough scales (the coarsest one when chosen automatically).
  void CheckResolution(const CKXMatrix16& m);
};

CReserve* NewFractalPlotReserve(CView* pView, const CRect& rect, int nBankPosition);
