// The base of the frames that chart or tabulate the results of a population of documents rather than a
// studiable: the choice of population (all of them, or one by its unique id), the message shown for a
// parameter the population does not hold, and what the chart frames share: the values profile, the
// parameters dialog exchange, the colour popups and the chart layout.
#pragma once

#include <memory>

#include "Array.h"
#include "RectReserve.h"

class CAxis;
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

  BOOL m_bAllData = TRUE;
  int m_nGroupUid = -1;

 protected:
  // The copy's part of a clone: the frame's, then the population choice.
  void CopyStatisticalTo(CStatisticalReserve& other) const;
};

// The parameter a new one-parameter (or the second parameter of a two-parameter) frame starts with:
// the last one chosen in the parameters dialog when the results still declare it, else their first
// one; empty without results or parameters.
CString GetLastStatParam1Name(const CResultManager* pResults);
CString GetLastStatParam2Name(const CResultManager* pResults);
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
