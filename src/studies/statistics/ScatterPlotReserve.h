// The scatter plot of two statistical parameters: for every document of a population (or of all of
// them) the first parameter's value across and the second's up, with the least-squares line
// y = a·x + b, its equation and the coefficient of determination.
#pragma once

#include <memory>

#include "CurveDescriptor.h"
#include "StatisticalReserve.h"
#include "StudyFrameOf.h"

class CAxis;
class CCmdUI;
class CKXMatrix16;
class CZAxisDisplayPrefs;

// The least-squares line through the points measured in both profiles (x = sample × Z step + Z
// offset); a and b are the no-value marker when no point is, R² when it has no meaning.
struct TRegression {
  double a = 0, b = 0, r2 = 0;
  int n = 0;
};
TRegression ComputeLeastSquares(const CKXMatrix16& x, const CKXMatrix16& y);

// The scatter plot's looks, parameters and regression switches: what a copy takes over.
struct TScatterPlotOptions {
  int m_nPointColor = 8;
  int m_nSpareColor = 0;
  CString m_strXTitle, m_strYTitle;
  CCurveDescriptor m_PointStyle;
  CString m_sParam1Name, m_sParam2Name;
  BOOL m_bDisplayRegression = TRUE;
  BOOL m_bDisplayR2 = TRUE;
};

class CScatterPlotReserve : public CStudyFrameOf<CScatterPlotReserve, CStatisticalReserve, 200, 130>,
                            public TScatterPlotOptions {
  DECLARE_SERIAL(CScatterPlotReserve)
 public:
  static constexpr int kMarginLeft = 60, kMarginTop = 40, kMarginRight = 50, kMarginBottom = 40;

  CScatterPlotReserve();
  CScatterPlotReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  CScatterPlotReserve(const CScatterPlotReserve& other);
  ~CScatterPlotReserve() override;

  // Schema 4; 3 without the grid flag, 2 on the frame part with the population by name, 1 without
  // the typed titles.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // The scatter plot keeps no settings of its own and does not follow the studies' recomputations.
  // No settings of its own, and none of the border's.
  BOOL ExchangeSettings(CSettingsExchange&) override { return TRUE; }
  void UpdateAfterRecompute() override {}
  BOOL BuildContextMenu() override;
  CString GetTitleText() const override;

  // Both values profiles and the fit; FALSE without results or when a parameter has no value. An empty
  // parameter succeeds and changes nothing.
  BOOL ComputeValues();
  void ComputeRegression();
  void SetupAxis(const CKXMatrix16* pProfile, CAxis& axis, CZAxisDisplayPrefs& scale);
  // The line's ends within the plot (right and bottom edges included); FALSE when fewer than two of
  // its candidate ends lie there.
  BOOL GetRegressionEnds(const CRect& plot, POINT& p1, POINT& p2) const;
  void DrawRegression(CDC* pDC, const CRect& frame, const CRect& plot);
  // "r2 = ..." and "y = a*x + b" as the plot shows them above itself.
  CString GetInformationLine() const;
  BOOL EditOptions();
  // The messages of both parameters, one per line.
  void CheckParametersDeclared();

  std::unique_ptr<CZAxisDisplayPrefs> m_pXScale;
  std::unique_ptr<CZAxisDisplayPrefs> m_pYScale;
  std::unique_ptr<CKXMatrix16> m_pXProfile;
  std::unique_ptr<CKXMatrix16> m_pYProfile;
  int m_nRegressionColor = 32;
  double m_dA = 0, m_dB = 0, m_dR2 = 0;
  // Until the options say otherwise an axis is titled with its parameter's name.
  BOOL m_bXTitleFromParam = TRUE, m_bYTitleFromParam = TRUE;

 private:
  void SetDefaults();
};

CReserve* NewScatterPlotReserve(CView* pView, const CRect& rect, int nBankPosition);
