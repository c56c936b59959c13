/*
 * Draws one parameter's statistics as a box plot, with one box per population or a single box for
 * the chosen group. Each call of DoDrawings collects the statistics again, works out a common
 * range, draws the axes and hands the same plot rectangle and range to DrawBoxes, so axis and
 * boxes agree. The figures are not kept between drawings, so a changed parameter takes effect at
 * the next redraw. Values are converted to a base unit as they are collected and divided back only
 * for the axis. NO_VALUE marks a missing statistic and has to be tested before any arithmetic.
 */
#include "BoxPlotReserve.h"

#include <cmath>

#include "Axis.h"
#include "CmdTarget.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

IMPLEMENT_SERIAL(CBoxPlotReserve, CStatisticalReserve, VERSIONABLE_SCHEMA | 1)

CBoxPlotArray::~CBoxPlotArray() = default;

CReserve* NewBoxPlotReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CBoxPlotReserve(pView, rect, nBankPosition);
}

CBoxPlotReserve::CBoxPlotReserve() { SetDefaults(); }

CBoxPlotReserve::CBoxPlotReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
  // May be empty when no parameter was used before; InitReserve then chooses one.
  m_sParamName = GetLastStatParam1Name(GetResultManager());
}

// The copy shows what its source shows: text colour and parameter included.
CBoxPlotReserve::CBoxPlotReserve(const CBoxPlotReserve& o) : CStudyFrameOf() {
  o.CopyStatisticalTo(*this);
  SetDefaults();
  TBoxPlotOptions::operator=(o);
}

CBoxPlotReserve::~CBoxPlotReserve() = default;

// Shared by the three constructors. Colours, lines and parameter are not touched here.
void CBoxPlotReserve::SetDefaults() {
  m_nToolbarId = IDR_BOX_PLOT_TOOLBAR;
  m_bShowTitle = TRUE;
  m_bActivatable = TRUE;
}

// The frame's own name replaces the built title only when a parameter is set as well.
CString CBoxPlotReserve::GetTitleText() const {
  // The band says why no box shows: the results do not declare the parameter.
  if (!m_sParamName.IsEmpty() && !m_strName.IsEmpty()) return SubstituteMicroSign(m_strName);
  return ChartTitle(LoadStringById(IDS_BOX_PLOT_TITLE), IDS_BOX_PLOT_ALL_TITLE, IDS_BOX_PLOT_GROUP_TITLE, m_sParamName);
}

// Keeps a parameter that is already set, otherwise takes the first one the results list. With no
// results the name stays empty, and the frame is still accepted: the return value is TRUE in
// either case.
BOOL CBoxPlotReserve::InitReserve() {
  const CResultManager* results = GetResultManager();
  if (m_sParamName.IsEmpty() && results) {
    CStringArray names;
    results->GetStatisticsNames(names);
    if (names.GetSize() > 0) m_sParamName = names[0];
  }
  CheckParameterDeclared(m_sParamName);
  return TRUE;
}

// ---- statistics ----

BoxPlotStats CBoxPlotReserve::GetPopulationStats(const CString& strPopulation, const CString& strParameter) const {
  BoxPlotStats s;
  s.strName = strPopulation;
  // All six start as missing, so without results, or for a statistic that is not found, the caller
  // sees the marker and not a zero that would pass for a measurement.
  s.dMin = s.dMax = s.dMedian = s.dMean = s.dLowerQuartile = s.dUpperQuartile = NO_VALUE;
  const CResultManager* results = GetResultManager();
  if (!results) return s;
  // Pairs each statistic's name with the field it fills. The names are lookup keys for the
  // results, not text for display.
  const struct {
    const char16_t* name;
    double* value;
  } wanted[] = {{u"Min", &s.dMin},       {u"Max", &s.dMax},
                {u"Median", &s.dMedian}, {u"Mean", &s.dMean},
                {u"Lower Quartile", &s.dLowerQuartile}, {u"Upper Quartile", &s.dUpperQuartile}};
  bool found = false;
  for (const auto& w : wanted) {
    double v = 0;
    CString unit;
    // One missing statistic does not stop the others from being read.
    if (!results->GetParameterStatistic(strPopulation, FALSE, strParameter, w.name, v, unit)) continue;
    // Both units come from the first statistic found.
    if (!found) {
      s.strUnit = unit;
      // A unit outside the unit tables is its own base.
      s.strBaseUnit = GetUnitFamilyBaseUnit(unit);
      if (s.strBaseUnit.IsEmpty()) s.strBaseUnit = unit;
      found = true;
    }
    // The marker stays a marker: converted it would pass for a value.
    *w.value = v == NO_VALUE ? v : v * UnitToMillimetreFactor(unit);
  }
  return s;
}

// Empties the array first, so it stays empty when there are no results, no parameter or no group
// of the chosen name. With all data, every group adds an entry in the order of the results, even
// if all its values are missing.
void CBoxPlotReserve::CollectStats(CBoxPlotArray& stats) const {
  stats.RemoveAll();
  const CResultManager* results = GetResultManager();
  if (!results || m_sParamName.IsEmpty()) return;
  CStringArray names;
  results->GetStatisticsGroupNames(names);
  const CString chosen = m_bAllData ? CString() : GetGroupName();
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    if (!m_bAllData && names[i] != chosen) continue;
    stats.Add(GetPopulationStats(names[i], m_sParamName));
    // The chosen group gives one box at most, so the search ends at the first match.
    if (!m_bAllData) break;
  }
}

// Takes the smallest minimum and the largest maximum, skipping missing ones, and widens the range
// by 15 % on both sides. A minimum of 2 and a maximum of 12 give a margin of 1.5 and a range of
// 0.5 to 13.5.
void CBoxPlotReserve::PlotRange(const CBoxPlotArray& stats, double& dLowest, double& dHighest) {
  bool haveLow = false, haveHigh = false;
  dLowest = dHighest = 0;
  for (INT_PTR i = 0; i < stats.GetSize(); ++i) {
    const BoxPlotStats& s = stats[i];
    if (s.dMin != NO_VALUE && (!haveLow || s.dMin < dLowest)) {
      dLowest = s.dMin;
      haveLow = true;
    }
    if (s.dMax != NO_VALUE && (!haveHigh || s.dMax > dHighest)) {
      dHighest = s.dMax;
      haveHigh = true;
    }
  }
  // If only one end is known it serves for both, and if neither is, both are 0. The margin is then
  // 0 too, and DrawBoxes recognises the empty range by its equal ends.
  if (!haveLow) dLowest = haveHigh ? dHighest : 0;
  if (!haveHigh) dHighest = dLowest;
  const double u = 0.15 * std::fabs(dHighest - dLowest);
  dLowest -= u;
  dHighest += u;
}

// ---- drawing ----

void CBoxPlotReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC || !m_pDocument || !GetResultManager()) return;
  const BOOL printing = pDC->IsPrinting();
  if (printing && !m_bPrintable) return;
  const int dpiX = printing ? pDC->GetDeviceCaps(LOGPIXELSX) : kScreenPixelsPerInch;
  const int dpiY = printing ? pDC->GetDeviceCaps(LOGPIXELSY) : kScreenPixelsPerInch;
  // Scales a length in screen pixels to the device: on a printer with three times the screen
  // resolution, 8 becomes 24. On screen it changes nothing.
  auto sx = [&](int n) { return MulDiv(n, dpiX, kScreenPixelsPerInch); };
  CRect frame(left, top, right, bottom);
  if (printing) frame = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
  // The title band takes height from the plot only when the title is shown.
  const int band = GetShowTitle() ? MulDiv(20, dpiY, kScreenPixelsPerInch) : 0;
  const CRect plot(frame.left + sx(kMarginLeft), frame.top + band + sx(kMarginTop), frame.right - sx(kMarginRight),
                   frame.bottom - sx(kMarginBottom));

  CBoxPlotArray stats;
  CollectStats(stats);
  double lowest = 0, highest = 0;
  PlotRange(stats, lowest, highest);

  const int saved = pDC->SaveDC();
  if (m_nBackgroundColor != kNoColourEntry) pDC->FillSolidRect(&frame, GetStandardColor(m_nBackgroundColor));
  const int width = sx(1);
  CPen axisPen(PS_SOLID, width, GetStandardColor(m_nAxesColor));
  CPen* old = pDC->SelectObject(&axisPen);
  {
    CAxis horizontal, vertical;
    InitChartAxes(horizontal, vertical);
    double f = stats.GetSize() > 0 ? UnitToMillimetreFactor(stats[0].strUnit) : 1.0;
    // Guards the divisions below. Written as a negation so that it also catches a factor that is
    // not a number.
    if (!(f > 0)) f = 1.0;
    // Brings the range back to the unit of the first population for the labels: with a factor of
    // 0.001, a range of 0.002 to 0.005 is labelled 2 to 5.
    vertical.m_dMin = lowest / f;
    vertical.m_dMax = highest / f;
    vertical.m_strUnit = stats.GetSize() > 0 ? stats[0].strUnit : CString();
    vertical.m_nAxisColor = m_nAxesColor;
    vertical.m_nTextColor = m_nTextColor;
    vertical.m_bGrid = m_bLines;
    // Without a background there is no colour to shade, so the grid takes a fixed entry.
    vertical.m_nGridColor = m_nBackgroundColor == kNoColourEntry ? 4 : GetShadeColourIndex(m_nBackgroundColor);
    vertical.DrawVertical(pDC, &plot, &frame, 1, 0.0);
  }
  // Selected again so that the horizontal axis does not depend on the pen DrawVertical leaves
  // behind.
  pDC->SelectObject(&axisPen);
  const int y = plot.bottom;
  pDC->MoveTo(frame.left + sx(64), y);
  pDC->LineTo(frame.right - sx(8), y);
  // The arrow head: two strokes from the tip, 10 pixels back and 4 down or up.
  pDC->MoveTo(frame.right - sx(7), y);
  pDC->LineTo(frame.right - sx(17), y + sx(4));
  pDC->MoveTo(frame.right - sx(7), y);
  pDC->LineTo(frame.right - sx(17), y - sx(4));
  // axisPen is a local object and must not be selected any more when it is destroyed.
  pDC->SelectObject(old);
  DrawBoxes(pDC, plot.left, plot.top, plot.right, plot.bottom, stats, lowest, highest);
  pDC->RestoreDC(saved);
}

// Draws into the rectangle and range that the axes used. The text settings, font and pen it
// changes are put back at the end, the last two also because they are local objects.
void CBoxPlotReserve::DrawBoxes(CDC* pDC, int left, int top, int right, int bottom, const CBoxPlotArray& stats,
                                double dLowest, double dHighest) {
  const int g = static_cast<int>(stats.GetSize());
  if (!pDC || g < 1) return;
  const BOOL printing = pDC->IsPrinting();
  const int dpi = printing ? pDC->GetDeviceCaps(LOGPIXELSX) : kScreenPixelsPerInch;
  auto sc = [&](int n) { return MulDiv(n, dpi, kScreenPixelsPerInch); };
  const COLORREF oldText = pDC->SetTextColor(GetStandardColor(m_nTextColor));
  const UINT oldAlign = pDC->SetTextAlign(TA_CENTER | TA_TOP);
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  CFont font;
  font.CreateFont(sc(10), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* oldFont = pDC->SelectObject(&font);
  const COLORREF box = GetStandardColor(m_nBoxColor);
  CPen pen(PS_SOLID, sc(1), box);
  CPen* oldPen = pDC->SelectObject(&pen);
  const int k = sc(2);

  // A box takes half of its column and stands in the middle. With two populations between 0 and
  // 400, w is 100 and the boxes run from 50 to 150 and from 250 to 350.
  const int w = (right - left) / (2 * g);
  // An empty range would make yOf divide by zero, so no box is drawn then.
  const bool drawable = bottom > top && dHighest != dLowest;
  // Device y grows downwards, so the lowest value lands on the bottom edge. With top 100, bottom
  // 300 and a range of 0 to 10, the value 2.5 gives 300 - 2.5 * 200 / 10 = 250.
  auto yOf = [&](double v) {
    return static_cast<int>(RoundToLong(bottom - (v - dLowest) * (bottom - top) / (dHighest - dLowest)));
  };
  auto cross = [&](int x, int y) {
    if (!printing) {
      for (int i = -2; i <= 2; ++i) {
        pDC->SetPixelV(x + i, y + i, box);
        pDC->SetPixelV(x - i, y + i, box);
      }
      return;
    }
    // Single pixels would hardly show on paper, so a printer gets two lines. LineTo leaves out its
    // end point, hence the extra 1.
    pDC->MoveTo(x - k, y - k);
    pDC->LineTo(x + k + 1, y + k + 1);
    pDC->MoveTo(x + k, y - k);
    pDC->LineTo(x - k - 1, y + k + 1);
  };
  for (int j = 0; j < g; ++j) {
    const BoxPlotStats& s = stats[j];
    // Multiplying before dividing keeps the rounding of one column from adding up over the
    // following ones.
    const int x0 = left + j * (right - left) / g + w / 2;
    const int x1 = x0 + w;
    const bool missing =
        s.dMin == NO_VALUE || s.dMax == NO_VALUE || s.dMedian == NO_VALUE || s.dMean == NO_VALUE;
    if (drawable && !missing) {
      const int yUpper = yOf(s.dUpperQuartile), yLower = yOf(s.dLowerQuartile);
      const int xm = (x0 + x1) / 2;
      pDC->MoveTo(x0, yUpper);
      pDC->LineTo(x1, yUpper);
      pDC->LineTo(x1, yLower);
      pDC->LineTo(x0, yLower);
      pDC->LineTo(x0, yUpper);
      // The whiskers run from the extremes to the nearer edge of the box and do not cross it.
      pDC->MoveTo(xm, yOf(s.dMax));
      pDC->LineTo(xm, yUpper);
      pDC->MoveTo(xm, yOf(s.dMin));
      pDC->LineTo(xm, yLower);
      const int yMedian = yOf(s.dMedian);
      pDC->MoveTo(x0, yMedian);
      pDC->LineTo(x1, yMedian);
      cross(xm, yOf(s.dMean));
      cross(xm, yOf(s.dMax));
      cross(xm, yOf(s.dMin));
    }
    // Outside the condition above, so a population without a box keeps its column and its name.
    pDC->TextOut((2 * x0 + w) / 2, bottom + sc(4), SubstituteMicroSign(s.strName));
  }
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldFont);
  pDC->SetTextColor(oldText);
  pDC->SetTextAlign(oldAlign);
  pDC->SetBkMode(oldMode);
}
