// The base of the frames that chart or tabulate the results of a population of documents rather than a
// studiable: the choice of population (all of them, or one by its unique id), the message shown for a
// parameter the population does not hold, and what the chart frames share: the values profile, the
// parameters dialog exchange, the colour popups, the chart layout and drawing, and the archive
// prologue. The chart frames are the histogram, the control chart and the scatter plot: their
// background and axes stand here.
#pragma once

#include <initializer_list>
#include <memory>

#include "Array.h"
#include "RectReserve.h"

class CAxis;
class CCmdUI;
class CDC;
class CKXMatrix16;
class CResultManager;

class CStatisticalReserve : public CRectReserve {
  DECLARE_SERIAL(CStatisticalReserve)
 public:
  CStatisticalReserve();
  CStatisticalReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  // Removes every result the frame owns from the document's results.
  ~CStatisticalReserve() override;

  // Schema 1: the frame part, the all-populations flag, the unique id only when it is 0, 64 reserved
  // bytes.
  void Serialize(CArchive& ar) override;
  // A statistics frame has no studiable: being bound again makes it compute again.
  void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) override;
  void ConvertPopulationReference(BOOL bToIndex) override;
  BOOL HasTitle() const override { return TRUE; }
  virtual BOOL Recompute() { return InitReserve(); }

  CResultManager* GetResultManager() const;
  // The name of the population m_nGroupUid (whatever m_bAllData says); empty without one.
  CString GetGroupName() const;
  // Empties the message, then sets it when the document's results do not declare the parameter.
  void CheckParameterDeclared(const CString& strName);
  // The parameter's value for each document of the chosen population (all of them with m_bAllData)
  // and its unit; empty without results.
  void GetStatisticsValues(const CString& strName, CArray<double, double>& values, CString& strUnit) const;

  // The parameters dialog for one parameter (nCommand the frame's kind); TRUE after OK, with the
  // parameter and the population taken.
  BOOL EditParameters(CString& strParameter, UINT nCommand);
  // A colour command: it becomes the pending popup command and the standard colours drop under its
  // button, nChecked checked; bAllColours for the background (colour 7 its transparent entry).
  void PopupColours(UINT nID, int nChecked, BOOL bAllColours);
  // After a colour pick: the views and bars show the frame again.
  BOOL AfterColourPick(BOOL bTaken);

  // ---- the chart frames' background and axes ----
  // New axes, as InitChartAxes lays them out.
  void MakeChartAxes();
  // The background colour; kNoColourEntry makes it transparent. The grid takes its shade (grey when
  // transparent).
  void SetBackground(int nColour);
  // A chart colour command (the background, axes, text or the frame's own curve colour): its popup
  // drops, the current colour checked. FALSE when nID is none of them.
  BOOL PopupChartColours(UINT nID, UINT nCurveCommand, int nCurve);
  // A pick from the popup of the pending colour command: the background, the axes' or the texts'
  // colour (both axes), or the frame's own curve colour (nCurveCommand, nCurve). -1 when nID is no pick
  // or the pending command none of these, else whether the pick was taken.
  int TakeChartColour(UINT nID, UINT nCurveCommand, int& nCurve);
  // The colour a chart colour command shows checked; -1 for another command.
  int ChartColour(UINT nCommand, UINT nCurveCommand, int nCurve) const;
  // The state of the chart colour commands (nCommand, nIndex from CommandOfUpdate): enabled, the
  // current colour's entry checked. FALSE when the update is not the chart's to give.
  BOOL UpdateChartColourCommand(CCmdUI* pCmdUI, UINT nCommand, int nIndex, UINT nCurveCommand, int nCurve) const;
  // The grid of both axes, shown or not.
  void SetChartGrid(BOOL bGrid);
  // The commands every chart frame answers alike: the colour popups and picks (PopupChartColours,
  // TakeChartColour) and the grid switch. -1 when nID is none of them, else the command's result.
  int OnChartCommand(UINT nID, UINT nCurveCommand, int& nCurve);
  // Their state; FALSE when the update is not the chart's to give, with the command it stands for in
  // nCommand (CommandOfUpdate).
  BOOL UpdateChartCommand(CCmdUI* pCmdUI, UINT nCurveCommand, int nCurve, UINT& nCommand) const;
  // A chart frame's context menu: the background's colours, a separator with bSeparated, the colour
  // popups of nColours, then the items (0 a separator).
  BOOL BuildChartMenu(std::initializer_list<UINT> nColours, BOOL bSeparated, std::initializer_list<UINT> items);
  // The frame and the plot (within the margins, below the title band when shown) of a chart drawn
  // over the rectangle, scaled to the device when printing. FALSE when printing a frame that is not
  // to be printed.
  BOOL GetChartRects(CDC* pDC, const CRect& rect, int nLeft, int nTop, int nRight, int nBottom, CRect& frame,
                     CRect& plot);
  // The background, both axes, and the top and right sides of the plot box in the axis colour.
  void DrawChartFrame(CDC* pDC, const CRect& frame, const CRect& plot);
  // The start of a chart's drawing: its rectangles (GetChartRects), the device context saved, the
  // chart frame drawn. The saved context to restore, -1 when the chart is not drawn.
  int BeginChartDrawing(CDC* pDC, const CRect& rect, int nLeft, int nTop, int nRight, int nBottom, CRect& frame,
                        CRect& plot);
  // A chart frame's defaults: its toolbar, the graphical parameters' settings, the title shown, and
  // new axes.
  void SetChartDefaults(int nToolbarId);
  // The chart's title: strNone without a parameter; else the format for all documents (nAll) or for
  // the population (nGroup, its name last), filled with the nParams parameter names.
  CString ChartTitle(const CString& strNone, UINT nAll, UINT nGroup, const CString& strParam1,
                     const CString& strParam2 = CString(), int nParams = 1) const;

  BOOL m_bAllData = TRUE;
  int m_nGroupUid = -1;
  // The chart frames' only.
  BOOL m_bTransparent = FALSE;
  int m_BkColor = 6;
  BOOL m_bDisplayGrid = FALSE;
  std::unique_ptr<CAxis> m_pXAxis;
  std::unique_ptr<CAxis> m_pYAxis;

 protected:
  // The copy's part of a clone: the frame's, then the population choice.
  void CopyStatisticalTo(CStatisticalReserve& other) const;
  // A chart copy's background and axes (the copy has its axes already).
  void CopyChartTo(CStatisticalReserve& other) const;
  // Loading a statistics frame: its schema (1 in documents older than version 2), refused unless
  // 1..nCurrentSchema, then the base part: this class's from nFirstStatisticalSchema on, the bare
  // frame's (all populations) before.
  UINT ReadSchemaAndBase(CArchive& ar, UINT nCurrentSchema, UINT nFirstStatisticalSchema);
  // Loading an older schema: the population stored by name. A name no longer there means all of them.
  void ReadPopulationName(CArchive& ar);
};

// The parameter a new one-parameter (or the second parameter of a two-parameter) frame starts with:
// the last one chosen in the parameters dialog when the results still declare it, else their first
// one; empty without results or parameters.
CString GetLastStatParam1Name(const CResultManager* pResults);
// The second parameter differs from the first (strFirst) whenever the population has two.
CString GetLastStatParam2Name(const CResultManager* pResults, const CString& strFirst = CString());
void SetLastStatParam1Name(const CString& strName);
void SetLastStatParam2Name(const CString& strName);

// ---- the values profile ----

// The quantisation step of values whose reference magnitude is dMagnitude: 10^r / 1000, r the rounded
// decimal logarithm. A magnitude that is not positive takes the largest |value| that is a value;
// without one the step is 0.001. The step grows until every value fits the 32-bit samples.
double ValuesQuantisationStep(double dMagnitude, const CArray<double, double>& values);
// One point per value, measured unless the value is the no-value marker, quantised by the step, with
// the unit as Z unit, absolute heights, and the Z range compacted. Null for no values.
std::unique_ptr<CKXMatrix16> MakeValuesProfile(const CArray<double, double>& values, const CString& strUnit,
                                               double dStep);
// The largest of all values, the no-value markers included: the control chart's reference magnitude.
double LargestOfAllValues(const CArray<double, double>& values);

// ---- the chart layout ----

// The axes of the chart frames: bottom left to right, left upwards, arrows, 25 pixels beyond the plot,
// a major tick every 10 graduations, labels shown.
void InitChartAxes(CAxis& horizontal, CAxis& vertical);
// The plot within the frame by the margins, the title band's 20 pixels added on top when shown.
CRect ChartPlotRect(const CRect& frame, int nLeft, int nTop, int nRight, int nBottom, BOOL bTitleBand);
