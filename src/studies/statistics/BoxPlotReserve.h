// The box plot of a statistical parameter: one box per population of the document (or the chosen
// one) from the lower to the upper quartile, with the median, whiskers to the minimum and maximum and
// crosses at the mean, minimum and maximum, read from the populations' statistics at each drawing.
#pragma once

#include "Array.h"
#include "StatisticalReserve.h"
#include "StudyFrameOf.h"

class CCmdUI;

// What one box shows: the population, the base unit of the statistics' unit family and the unit they
// are held in, and six statistics each converted into the base unit by the factor of its own unit
// (the no-value marker left as it is). A plain value: copies share nothing.
struct BoxPlotStats {
  CString strName;
  CString strBaseUnit;
  CString strUnit;
  double dMin = 0, dMax = 0, dMedian = 0, dMean = 0, dLowerQuartile = 0, dUpperQuartile = 0;
};

// The records of one drawing, owned by value; built afresh for each drawing and never stored.
class CBoxPlotArray : public CArray<BoxPlotStats, const BoxPlotStats&> {
 public:
  CBoxPlotArray() = default;
  ~CBoxPlotArray() override;
};

// The box plot's colours, grid and parameter: what a copy takes over.
struct TBoxPlotOptions {
  int m_nBackgroundColor = 6;  // 7: no fill
  int m_nAxesColor = 0;
  int m_nBoxColor = 8;
  int m_nTextColor = 0;
  BOOL m_bLines = TRUE;
  CString m_sParamName;
};

class CBoxPlotReserve : public CStudyFrameOf<CBoxPlotReserve, CStatisticalReserve, 160, 120>, public TBoxPlotOptions {
  DECLARE_SERIAL(CBoxPlotReserve)
 public:
  static constexpr int kMarginLeft = 65, kMarginTop = 32, kMarginRight = 32, kMarginBottom = 64;

  CBoxPlotReserve();
  CBoxPlotReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CBoxPlotReserve(const CBoxPlotReserve& other);
  ~CBoxPlotReserve() override;

  // Schema 1: the statistics base part, four colours, the lines flag, the parameter, 64 reserved bytes.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL BuildContextMenu() override;
  CString GetTitleText() const override;

  // The boxes and their labels in the plot rectangle; dLowest..dHighest the plot range in millimetres.
  virtual void DrawBoxes(CDC* pDC, int left, int top, int right, int bottom, const CBoxPlotArray& stats,
                         double dLowest, double dHighest);
  // The six statistics of the parameter for the population; those it lacks are the no-value marker, and
  // both units stay empty when it has none.
  BoxPlotStats GetPopulationStats(const CString& strPopulation, const CString& strParameter) const;
  // The records drawn: every population, or the first of the chosen one's name; none without a
  // parameter.
  void CollectStats(CBoxPlotArray& stats) const;
  // The plot range in millimetres: the lowest minimum and highest maximum, 15 % of their distance
  // added on either side. No-value markers stay out of it.
  static void PlotRange(const CBoxPlotArray& stats, double& dLowest, double& dHighest);


 private:
  void SetDefaults();
};

CReserve* NewBoxPlotReserve(CView* pView, const CRect& rect, int nBankPosition);
