// The control chart of a statistical parameter: the parameter's value for every document of a
// population (or of all of them) in document order, with the mean, the mean plus and minus k standard
// deviations, the lowest and highest value, the control limits the user types, the boundaries between
// populations and a line with the variance and the yield.
#pragma once

#include <memory>

#include "CurveDescriptor.h"
#include "StatisticalReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CCmdUI;
class CKXMatrix16;
class CZAxisDisplayPrefs;

// The control chart's looks, switches, parameter and control limits: what a copy takes over.
struct TControlChartOptions {
  int m_CurveColor = 8;
  int m_nGroupLimitsColor = 0;
  int m_MeanColor = 10;
  int m_StdDevColor = 2;
  int m_MinMaxColor = 4;
  int m_UclLclColor = 32;
  CCurveDescriptor m_CurveStyle;
  BOOL m_bDisplayMean = TRUE;
  BOOL m_bDisplayStdDev = TRUE;
  int m_nSigma = 1;
  BOOL m_bDisplayMinMax = FALSE;
  BOOL m_bDisplayUclLcl = FALSE;
  BOOL m_bDisplayVariance = FALSE;
  BOOL m_bDisplayYield = FALSE;
  BOOL m_bDisplayGroupLimits = FALSE;
  CString m_sParamName;
  double m_dUcl = 0, m_dLcl = 0;
};

class CTrendPlotReserve : public CStudyFrameOf<CTrendPlotReserve, CStatisticalReserve, 200, 130>,
                          public TControlChartOptions {
  DECLARE_SERIAL(CTrendPlotReserve)
 public:
  static constexpr int kMarginLeft = 60, kMarginTop = 40, kMarginRight = 50, kMarginBottom = 40;

  CTrendPlotReserve();
  CTrendPlotReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CTrendPlotReserve(const CTrendPlotReserve& other);
  ~CTrendPlotReserve() override;

  // Schema 7; schemas 1 to 4 hold the frame part and the population by name, 5 on the base part.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  CString GetTitleText() const override;

  // The values profile and its statistics; FALSE without results or without values (the previous
  // profile stays). An empty parameter succeeds and changes nothing.
  BOOL ComputeValues();
  void SetupAxes();
  // The percentage of documents whose value lies within the control limits.
  double ComputeYield() const;
  // The plot row of a value relative to the profile's Z offset.
  int ValueToY(const CRect& plot, double dValue) const;
  void DrawStatistics(CDC* pDC, const CRect& plot);
  BOOL EditZAxisDisplay();
  BOOL EditOptions();
  // The background: colour 7 is transparent, and the grid lines take colour 4 then, else the
  // background's companion colour.

  std::unique_ptr<CZAxisDisplayPrefs> m_pZDisplay;
  std::unique_ptr<CKXMatrix16> m_pProfile;
  double m_dMean = 0, m_dVariance = 0, m_dStdDev = 0;

 private:
  void SetDefaults();
  // The lowest and highest measured value (Z offset included); FALSE without a profile.
  BOOL GetValueRange(double& dLow, double& dHigh) const;
  double ZOffset() const;
};

CReserve* NewTrendPlotReserve(CView* pView, const CRect& rect, int nBankPosition);
