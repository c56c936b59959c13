// "Graph options" of the statistics control chart and scatter plot: plain editors of members that
// the frames copy in before the modal run and take back after OK. Both share the row of seven symbol
// buttons, the symbol size and owner-drawn colour boxes of the standard colours.
#pragma once

#include "BaseDialog.h"
#include "ColourControls.h"

// The symbols both dialogs offer, the point sizes of their three size choices, and the choice a
// stored size shows.
inline constexpr int kChartSymbolKinds = 7;
inline constexpr int kChartSymbolSizes[3] = {12, 8, 5};
inline int ChartSymbolSizeChoice(int nSize) { return nSize > 10 ? 0 : nSize >= 7 ? 1 : 2; }

class CTrendPlotOptionDlg : public CBaseDialog {
 public:
  explicit CTrendPlotOptionDlg(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  BOOL m_bDrawCurve = FALSE;
  BOOL m_bDrawMeanLine = FALSE;
  int m_nMeanLineColour = -1;
  BOOL m_bDrawStdDevLimits = FALSE;
  int m_nSigmaMultiple = 0;  // 1, 2 or 3 sigma as 0, 1, 2
  int m_nStdDevLineColour = -1;
  BOOL m_bDrawMinMaxLimits = FALSE;
  int m_nMinMaxLineColour = -1;
  BOOL m_bDrawControlLimits = FALSE;
  int m_nControlLimitsColour = -1;
  BOOL m_bDrawPopulationLimits = FALSE;
  BOOL m_bDisplayVariance = FALSE;
  BOOL m_bDisplayYield = FALSE;
  double m_dUpperControlLimit = 0.0;
  double m_dLowerControlLimit = 0.0;
  BOOL m_bDrawSymbols = FALSE;
  int m_nSymbol = 0;       // 0 to 6
  int m_nSymbolSize = -1;  // large, medium, small

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  CColourComboBox m_Colours[4];
};

class CScatterPlotOptionsDlg : public CBaseDialog {
 public:
  explicit CScatterPlotOptionsDlg(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;

  BOOL m_bTraceRegression = FALSE;
  int m_nRegressionColour = -1;
  BOOL m_bDisplayR2 = FALSE;
  int m_nHorizontalName = -1;  // 0 the parameter's name, 1 the text
  CString m_strHorizontalName;
  int m_nVerticalName = -1;
  CString m_strVerticalName;
  BOOL m_bDrawSymbols = FALSE;
  int m_nSymbol = -1;
  int m_nSymbolSize = -1;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  // An axis text is typed only when its choice is "Display:".
  void OnAxisChoice();
  void EnableAxisTexts();
  CColourComboBox m_Colour;
};
