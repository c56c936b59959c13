/*
 * Holds a parameter's values as a one-row profile of integer samples and draws them with
 * statistics lines over the curve. InitReserve runs ComputeValues first and SetupAxes second,
 * since the axes are taken from the profile. DoDrawings then only reads the stored profile, mean,
 * deviation and limits, so a changed parameter shows after the next ComputeValues. The profile's Z
 * offset is the shared convention to watch: the stored mean, the value range and the control
 * limits include it, while ValueToY expects values without it.
 */
#include "TrendPlotReserve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Axis.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "GdiObject.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "Utilities.h"
#include "WinApp.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets records of older schemas through to Serialize instead of failing at the
// class header.
IMPLEMENT_SERIAL(CTrendPlotReserve, CStatisticalReserve, VERSIONABLE_SCHEMA | 7)

CReserve* NewTrendPlotReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CTrendPlotReserve(pView, rect, nBankPosition);
}

CTrendPlotReserve::CTrendPlotReserve() { SetDefaults(); }

CTrendPlotReserve::CTrendPlotReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
  // A chart made without a view keeps an empty name, and ComputeValues then succeeds without
  // making a profile.
  m_sParamName = GetLastStatParam1Name(GetResultManager());
}

// SetDefaults has to run before the options and Z display are copied: it allocates m_pZDisplay,
// the target of the last assignment, and would overwrite a curve style copied earlier. The profile
// is not copied, so the new chart has no curve until ComputeValues runs.
CTrendPlotReserve::CTrendPlotReserve(const CTrendPlotReserve& o) : CStudyFrameOf() {
  o.CopyStatisticalTo(*this);
  SetDefaults();
  o.CopyChartTo(*this);
  TControlChartOptions::operator=(o);
  *m_pZDisplay = *o.m_pZDisplay;
}

// Defaulted here rather than in the header, where CKXMatrix16 and CZAxisDisplayPrefs are only
// forward declared and the unique_ptr members could not delete them.
CTrendPlotReserve::~CTrendPlotReserve() = default;

void CTrendPlotReserve::SetDefaults() {
  SetChartDefaults(IDR_TREND_PLOT_TOOLBAR);
  m_pZDisplay = std::make_unique<CZAxisDisplayPrefs>();
  // Values are charted as they are: no heights, depths or centred display.
  m_pZDisplay->m_nDisplayType = 3;
  m_pZDisplay->m_bAllowHeights = m_pZDisplay->m_bAllowCentered = m_pZDisplay->m_bAllowDepths = FALSE;
  m_pZDisplay->m_bAllowAbsolute = TRUE;
  m_pZDisplay->m_bInitialised = TRUE;
  m_pProfile.reset();
  m_CurveStyle = CCurveDescriptor();
  m_CurveStyle.m_dThickness = 1.0;
  // Follows the CCurveDescriptor reset, which would otherwise discard the colour.
  m_CurveStyle.m_nColor = m_CurveColor;
  m_CurveStyle.m_bJoined = TRUE;
  m_CurveStyle.m_bSymbols = TRUE;
  m_CurveStyle.m_nSymbolKind = 3;
  m_CurveStyle.m_nSymbolSize = 5;
  SetBackground(m_bTransparent ? kNoColourEntry : m_BkColor);
}

CString CTrendPlotReserve::GetTitleText() const {
  return ChartTitle(KXMenuTextFromResource(ID_STATISTICS_CONTROL_CHART), IDS_CONTROL_CHART_ALL_TITLE,
                    IDS_CONTROL_CHART_GROUP_TITLE, m_sParamName);
}

// ---- computation ----

double CTrendPlotReserve::ZOffset() const { return m_pProfile ? m_pProfile->m_dZOffset : 0.0; }

// Samples become values as sample * step + offset: a lowest sample of -20 with step 0.5 and offset
// 3 gives -7. Both results are 0 when there is no profile.
BOOL CTrendPlotReserve::GetValueRange(double& dLow, double& dHigh) const {
  dLow = dHigh = 0;
  if (!m_pProfile) return FALSE;
  LONG lo = 0, hi = 0;
  m_pProfile->GetMinMax(lo, hi);
  const double s = m_pProfile->GetStep(AXIS_Z);
  dLow = lo * s + ZOffset();
  dHigh = hi * s + ZOffset();
  return TRUE;
}

BOOL CTrendPlotReserve::InitReserve() {
  CWaitCursor wait;
  if (!ComputeValues()) return FALSE;
  SetupAxes();
  // The outcome of this check does not alter the result; the chart counts as initialised either
  // way.
  CheckParameterDeclared(m_sParamName);
  return TRUE;
}

// The new profile is built in a local pointer and moved in only once it exists, so a failure
// leaves the old profile and its statistics matching each other.
BOOL CTrendPlotReserve::ComputeValues() {
  if (!GetResultManager()) return FALSE;
  if (m_sParamName.IsEmpty()) return TRUE;
  CArray<double, double> values;
  CString unit;
  GetStatisticsValues(m_sParamName, values, unit);
  if (values.GetSize() == 0) return FALSE;
  std::unique_ptr<CKXMatrix16> profile =
      MakeValuesProfile(values, unit, ValuesQuantisationStep(LargestOfAllValues(values), values));
  if (!profile) return FALSE;
  m_pProfile = std::move(profile);
  const CMask* mask = m_pProfile->GetMask();
  const double s = m_pProfile->GetStep(AXIS_Z);
  std::vector<double> measured;
  for (int i = 0; i < m_pProfile->GetNx(); ++i) {
    // Without a mask every point counts; with one, unmeasured points stay out of the mean and
    // deviation.
    if (mask && !mask->IsMeasured(i, 0)) continue;
    measured.push_back(m_pProfile->At(i, 0) * s);
  }
  const int m = static_cast<int>(measured.size());
  m_dMean = m_dVariance = m_dStdDev = 0;
  if (m > 0) {
    double mean = 0;
    MeanAndDeviation(measured.data(), measured.size(), mean, m_dStdDev);
    m_dVariance = m_dStdDev * m_dStdDev;
    // The offset shifts the mean but not the spread, so it is added here and left out of the
    // deviation and variance.
    m_dMean = mean + ZOffset();
  }
  // Two limits near 0 mean "not set" and are filled with the measured range. Once filled with
  // other numbers they are kept, so a later computation does not move them.
  if (IsNearlyEqual(m_dUcl, 0) && IsNearlyEqual(m_dLcl, 0) && m > 0) GetValueRange(m_dLcl, m_dUcl);
  return TRUE;
}

void CTrendPlotReserve::SetupAxes() {
  if (!m_pProfile) return;
  InitZAxisDisplayPrefs(m_pProfile.get(), *m_pZDisplay);
  m_pZDisplay->CopyToAxis(m_pYAxis.get());
  const int n = m_pProfile->GetNx();
  m_pXAxis->m_dMin = 1.0;
  m_pXAxis->m_dMax = n;
  m_pXAxis->m_strUnit.Empty();
  m_pXAxis->m_bFixedCount = TRUE;
  // Five values give four intervals with ticks at 1 to 5; the lower bound of 1 avoids a zero count
  // for a single value.
  m_pXAxis->m_nFixedIntervals = std::max(1, n - 1);
  m_pXAxis->m_bIntegerLabels = TRUE;
  m_pXAxis->m_bGrid = m_pYAxis->m_bGrid = m_bDisplayGrid;
}

double CTrendPlotReserve::ComputeYield() const {
  // With no limits set nothing can fall outside them, hence 100 even without a profile.
  if (IsNearlyEqual(m_dUcl, 0) && IsNearlyEqual(m_dLcl, 0)) return 100.0;
  if (!m_pProfile || m_pProfile->GetNx() <= 0) return 0.0;
  const CMask* mask = m_pProfile->GetMask();
  const double s = m_pProfile->GetStep(AXIS_Z);
  int c = 0;
  for (int i = 0; i < m_pProfile->GetNx(); ++i) {
    if (mask && !mask->IsMeasured(i, 0)) continue;
    const double v = m_pProfile->At(i, 0) * s + ZOffset();
    if (m_dLcl <= v && v <= m_dUcl) ++c;
  }
  // Divides by all points, the unmeasured ones included: 10 points with 2 unmeasured and 6 within
  // the limits give 60. The limits themselves count as inside.
  return 100.0 * c / m_pProfile->GetNx();
}

int CTrendPlotReserve::ValueToY(const CRect& plot, double dValue) const {
  if (!m_pProfile) return plot.bottom;
  double scale = 0, offset = 0;
  m_pZDisplay->ComputeSampleMapping(m_pProfile.get(), plot.bottom, plot.top, scale, offset);
  // Truncation goes toward zero: with step 1, both 2.7 and -2.7 lose their fraction and become 2
  // and -2.
  const double sample = std::trunc(dValue / m_pProfile->GetStep(AXIS_Z));
  const double y = sample * scale + offset;
  // Far outside the plot is as good as just outside: never drawn.
  if (!std::isfinite(y) || y > 1e8) return plot.bottom + 1;
  // Rows beyond these bounds are replaced before the conversion to an integer; DrawStatistics
  // skips whatever lies on or past the plot's edges.
  if (y < -1e8) return plot.top - 1;
  return SaturatedLong(y);
}

// ---- drawing ----

void CTrendPlotReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect frame, plot;
  const int saved =
      BeginChartDrawing(pDC, CRect(left, top, right, bottom), kMarginLeft, kMarginTop, kMarginRight, kMarginBottom,
                        frame, plot);
  if (saved < 0) return;
  if (m_pProfile) {
    // Works on a copy so that m_CurveColor decides the colour whatever the stored style holds.
    CCurveDescriptor style(m_CurveStyle);
    style.m_nColor = m_CurveColor;
    DrawCurve(m_pProfile.get(), pDC, m_pZDisplay.get(), 0, &plot, 1.0, 0.0, style);
    DrawStatistics(pDC, plot);
  }
  pDC->RestoreDC(saved);
}

// Needs a profile, because the variance text reads its unit; DoDrawings calls it only when there
// is one.
void CTrendPlotReserve::DrawStatistics(CDC* pDC, const CRect& plot) {
  const BOOL printing = pDC->IsPrinting();
  // Ten pixels on screen, scaled by resolution on paper: if a screen inch has 96 pixels, a 600 dpi
  // page gets a text height of 63 and, below, a line width of 6.
  const int h = printing ? MulDiv(10, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch) : 10;
  const int width = printing ? MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), kScreenPixelsPerInch) : 1;
  const COLORREF oldText = pDC->SetTextColor(GetStandardColor(m_pXAxis->m_nTextColor));
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const UINT oldAlign = pDC->GetTextAlign();
  const CString face = LoadStringById(IDS_FONT_FACE_SANS);
  CFont f1, f2;
  f1.CreateFont(-h, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                FF_SWISS, face);
  f2.CreateFont(-(9 * h / 10), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                PROOF_QUALITY, FF_SWISS, face);
  CFont* oldFont = pDC->SelectObject(&f1);

  // The information line above the plot.
  CString info;
  if (m_bDisplayVariance) {
    const CString unit = m_pProfile->GetLengthUnit(AXIS_Z);
    info = CString(u"Variance: ") + FormatNumberWithPrefs(m_dVariance) + u" " + unit + u"2";
  }
  if (m_bDisplayVariance && m_bDisplayYield) info += u"  ;  ";
  if (m_bDisplayYield) info += CString(u"Yield: ") + FormatNumberWithPrefs(ComputeYield()) + u"%";
  if (m_bDisplayVariance || m_bDisplayYield) {
    pDC->SetTextAlign(TA_CENTER | TA_TOP);
    pDC->TextOut((plot.left + plot.right) / 2, plot.top - 2 * h, SubstituteMicroSign(info));
  }

  pDC->SetTextAlign(TA_LEFT | TA_BASELINE);
  // Labels of lines closer than a text height go side by side rather than over one another.
  std::vector<std::pair<int, int>> placed;  // baseline, right end
  // Takes values with the Z offset included and removes it for ValueToY. A line on or beyond the
  // plot's edge is dropped together with its label.
  auto line = [&](double dValue, int nStyle, int nColour, const CString& strLabel) {
    const int y = ValueToY(plot, dValue - ZOffset());
    if (y <= plot.top || y >= plot.bottom) return;
    CPen pen(nStyle, width, GetStandardColor(nColour));
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(plot.left + 1, y);
    pDC->LineTo(plot.right, y);
    // The pen is destroyed when the lambda ends, so it must leave the device context first.
    pDC->SelectObject(old);
    // With h 10 and the plot ending at 400, a first label 12 wide runs from 405 to 417; a second
    // one less than 10 rows away starts at 422. Labels drawn earlier keep their place.
    int x = plot.right + h / 2;
    for (const auto& [baseline, end] : placed)
      if (std::abs(baseline - (y + h / 2)) < h) x = std::max(x, end + h / 2);
    pDC->TextOut(x, y + h / 2, strLabel);
    placed.emplace_back(y + h / 2, x + pDC->GetTextExtent(strLabel).cx);
  };
  // The mean and deviation labels show the Greek letters the way a symbol face would.
  if (m_bDisplayMean) line(m_dMean, PS_SOLID, m_MeanColor, CString(u" \u03BC"));
  if (m_bDisplayStdDev) {
    CString plus = u"+\u03C3", minus = u"-\u03C3";
    // A factor of 1 is left out of the label, so 3 reads "+3σ" but 1 reads just "+σ".
    if (m_nSigma != 1) {
      plus.Format(u"+%d\u03C3", m_nSigma);
      minus.Format(u"-%d\u03C3", m_nSigma);
    }
    line(m_dMean + m_nSigma * m_dStdDev, PS_DASH, m_StdDevColor, plus);
    line(m_dMean - m_nSigma * m_dStdDev, PS_DASH, m_StdDevColor, minus);
  }
  pDC->SelectObject(&f2);
  double lo = 0, hi = 0;
  if (m_bDisplayMinMax && GetValueRange(lo, hi)) {
    line(lo, PS_DOT, m_MinMaxColor, CString(u"min"));
    line(hi, PS_DOT, m_MinMaxColor, CString(u"max"));
  }
  if (m_bDisplayUclLcl) {
    line(m_dUcl, PS_DASH, m_UclLclColor, CString(u"UCL"));
    line(m_dLcl, PS_DASH, m_UclLclColor, CString(u"LCL"));
  }

  // The boundaries between populations, in the all-populations mode.
  const CResultManager* results = GetResultManager();
  if (m_bDisplayGroupLimits && m_bAllData && results) {
    CStringArray names;
    results->GetStatisticsGroupNames(names);
    // 64-bit sums keep the product of plot width and site count below from overflowing.
    long long total = 0;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) total += std::max(0, results->GetGroupSiteCountByName(names[i]));
    // Without any document there is nothing to divide.
    if (total > 0) {
      CPen pen(PS_DASH, width, GetStandardColor(m_nGroupLimitsColor));
      CPen* old = pDC->SelectObject(&pen);
      long long before = 0;
      // Stops before the last population, whose end is the plot's edge. Counts of 2, 3 and 5 in a
      // plot 400 wide put boundaries 80 and 200 pixels from the left.
      for (INT_PTR i = 0; i + 1 < names.GetSize(); ++i) {
        before += std::max(0, results->GetGroupSiteCountByName(names[i]));
        const int x = plot.left + static_cast<int>(static_cast<long long>(plot.right - plot.left) * before / total);
        pDC->MoveTo(x, plot.bottom - 1);
        pDC->LineTo(x, plot.top + 1);
      }
      pDC->SelectObject(old);
    }
  }
  pDC->SetTextColor(oldText);
  pDC->SetBkMode(oldMode);
  pDC->SetTextAlign(oldAlign);
  // f1 and f2 are destroyed on return, before DoDrawings restores the device context, so the old
  // font has to be selected again here.
  pDC->SelectObject(oldFont);
}
