/*
 * Turns the values of two parameters into a cloud of points with a fitted line, and paints both.
 * ComputeValues fetches the values into two integer profiles, paired by sample index, and fits the
 * line through them; SetupAxis then derives the range of each axis from its profile. Drawing
 * computes none of this and reads the stored profiles, scales and coefficients. After a change of
 * parameter or population, ComputeValues must therefore run first, then SetupAxis for both axes,
 * then the redraw. The no-value marker in a coefficient suppresses the line and its equation.
 */
#include "ScatterPlotReserve.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Axis.h"
#include "ChartDrawing.h"
#include "CmdTarget.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "Utilities.h"
#include "WinApp.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The versionable flag lets Serialize receive frames of older schemas instead of the archive
// refusing them.
IMPLEMENT_SERIAL(CScatterPlotReserve, CStatisticalReserve, VERSIONABLE_SCHEMA | 4)

CReserve* NewScatterPlotReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CScatterPlotReserve(pView, rect, nBankPosition);
}

namespace {

// Without a mask, or with one of another width than the profile, every sample counts as measured.
bool Measured(const CKXMatrix16& m, int i) {
  const CMask* mask = m.GetMask();
  return !mask || mask->GetNx() != m.GetNx() || mask->IsMeasured(i, 0);
}

// The spread of the values (largest minus smallest), the no-value markers left out.
double Spread(const CArray<double, double>& values) {
  // Both bounds mean something only once a value is found; the flag lets the first one set them,
  // so that the starting zeros do not enter. Values 3, marker and 8 give 5; no usable value gives
  // 0.
  double lo = 0, hi = 0;
  bool any = false;
  for (INT_PTR i = 0; i < values.GetSize(); ++i) {
    const double v = values[i];
    // NaN and infinities are left out too, as one of them would spoil the step derived from the
    // spread.
    if (v == NO_VALUE || !std::isfinite(v)) continue;
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  }
  return hi - lo;
}

// Null when the parameter has no values, which ComputeValues turns into its failure.
std::unique_ptr<CKXMatrix16> ValuesOf(const CStatisticalReserve& frame, const CString& strParameter) {
  CArray<double, double> values;
  CString unit;
  frame.GetStatisticsValues(strParameter, values, unit);
  if (values.GetSize() == 0) return nullptr;
  return MakeValuesProfile(values, unit, ValuesQuantisationStep(Spread(values), values));
}

}  // namespace

// Sums over the pairs, then the closed formulas. For the points (0, 1), (1, 3) and (2, 5): Sx = 3,
// Sy = 9, Sxx = 5, Sxy = 13, Syy = 35, so D = 2, a = (13 - 9) / 2 = 2, b = 3 - 1 * 2 = 1, Q = 8 *
// 2 = 16, t = 4 and R² = 16 / 16 = 1.
TRegression ComputeLeastSquares(const CKXMatrix16& xs, const CKXMatrix16& ys) {
  TRegression r;
  const double sx = xs.GetStep(AXIS_Z), sy = ys.GetStep(AXIS_Z);
  double Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
  // Profiles of unequal length are paired up to the end of the shorter one.
  const int count = std::min(xs.GetNx(), ys.GetNx());
  for (int i = 0; i < count; ++i) {
    // A pair counts only when both of its values are measured, so r.n can be smaller than the
    // number of samples.
    if (!Measured(xs, i) || !Measured(ys, i)) continue;
    const double x = xs.At(i, 0) * sx + xs.m_dZOffset, y = ys.At(i, 0) * sy + ys.m_dZOffset;
    Sx += x;
    Sy += y;
    Sxx += x * x;
    Syy += y * y;
    Sxy += x * y;
    ++r.n;
  }
  // No document holds both values: there is nothing to fit.
  if (r.n == 0) {
    r.a = r.b = r.r2 = NO_VALUE;
    return r;
  }
  const double n = r.n, mx = Sx / n, my = Sy / n, D = Sxx - Sx * Sx / n;
  // D is zero when the x values are all the same, as with a single point. The slope is then 0
  // instead of a division by zero, and the line runs level at the mean of y.
  r.a = IsNearlyEqual(D, 0) ? 0.0 : (Sxy - Sy * Sx / n) / D;
  r.b = my - mx * r.a;
  const double Q = (Syy - my * Sy) * (Sxx - mx * Sx);
  // Rounding can leave a tiny negative product where it should be zero; no ratio means anything then.
  if (!(Q > 0)) {
    r.r2 = NO_VALUE;
  } else {
    const double t = Sxy - my * mx * n;
    r.r2 = t * t / Q;
  }
  return r;
}

// The archive creates its frames through this constructor; the parameter names stay empty until
// Serialize fills them.
CScatterPlotReserve::CScatterPlotReserve() { SetDefaults(); }

CScatterPlotReserve::CScatterPlotReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
  // The first name must be known before the second is looked up, as that call takes it as an
  // argument.
  m_sParam1Name = GetLastStatParam1Name(GetResultManager());
  // A parameter against itself tells nothing: the second is another one.
  m_sParam2Name = GetLastStatParam2Name(GetResultManager(), m_sParam1Name);
}

// The regression line's colour and the title switches stay the copy's own.
CScatterPlotReserve::CScatterPlotReserve(const CScatterPlotReserve& o) : CStudyFrameOf() {
  o.CopyStatisticalTo(*this);
  // Must come before the copies below: it creates the scales they assign into, and run later it
  // would reset the copied point style. The profiles are not copied, so the copy has none until
  // ComputeValues runs.
  SetDefaults();
  o.CopyChartTo(*this);
  TScatterPlotOptions::operator=(o);
  *m_pXScale = *o.m_pXScale;
  *m_pYScale = *o.m_pYScale;
}

// Defined here because the header merely declares the profile and scale classes, and unique_ptr
// needs their full definitions to delete them.
CScatterPlotReserve::~CScatterPlotReserve() = default;

void CScatterPlotReserve::SetDefaults() {
  SetChartDefaults(IDR_SCATTER_PLOT_TOOLBAR);
  for (auto* scale : {&m_pXScale, &m_pYScale}) {
    *scale = std::make_unique<CZAxisDisplayPrefs>();
    (*scale)->m_nDisplayType = 2;
    (*scale)->m_nRangeMode = 1;
  }
  m_pXProfile.reset();
  m_pYProfile.reset();
  m_PointStyle = CCurveDescriptor();
  m_PointStyle.m_dThickness = 1.0;
  m_PointStyle.m_nColor = 10;
  m_PointStyle.m_bJoined = TRUE;
  m_PointStyle.m_bSymbols = TRUE;
  m_PointStyle.m_nSymbolKind = 3;
  m_PointStyle.m_nSymbolSize = 5;
  SetBackground(m_bTransparent ? kNoColourEntry : m_BkColor);
}

CString CScatterPlotReserve::GetTitleText() const {
  return ChartTitle(LoadStringById(IDS_SCATTER_PLOT_TITLE), IDS_SCATTER_PLOT_ALL_TITLE, IDS_SCATTER_PLOT_GROUP_TITLE,
                    m_sParam1Name, m_sParam2Name, 2);
}

// ---- computation ----

BOOL CScatterPlotReserve::InitReserve() {
  CWaitCursor wait;
  // Without parameters this succeeds with no profiles; SetupAxis then leaves the axes alone and
  // the frame is still created.
  if (!ComputeValues()) return FALSE;
  SetupAxis(m_pXProfile.get(), *m_pXAxis, *m_pXScale);
  SetupAxis(m_pYProfile.get(), *m_pYAxis, *m_pYScale);
  CheckParametersDeclared();
  return TRUE;
}

void CScatterPlotReserve::CheckParametersDeclared() {
  CheckParameterDeclared(m_sParam1Name);
  // The second check may overwrite m_strName, so the first message is kept aside and joined in
  // front of the second afterwards.
  const CString first = m_strName;
  CheckParameterDeclared(m_sParam2Name);
  if (m_strName.IsEmpty()) m_strName = first;
  else if (!first.IsEmpty()) m_strName = first + u"\n" + m_strName;
}

BOOL CScatterPlotReserve::ComputeValues() {
  if (!GetResultManager()) return FALSE;
  if (m_sParam1Name.IsEmpty() || m_sParam2Name.IsEmpty()) return TRUE;
  std::unique_ptr<CKXMatrix16> x = ValuesOf(*this, m_sParam1Name);
  if (!x) return FALSE;
  m_pXProfile = std::move(x);
  std::unique_ptr<CKXMatrix16> y = ValuesOf(*this, m_sParam2Name);
  if (!y) return FALSE;
  m_pYProfile = std::move(y);
  // Needs both new profiles, so it comes last.
  ComputeRegression();
  return TRUE;
}

void CScatterPlotReserve::ComputeRegression() {
  // With a profile missing, the earlier coefficients stay as they are.
  if (!m_pXProfile || !m_pYProfile) return;
  const TRegression r = ComputeLeastSquares(*m_pXProfile, *m_pYProfile);
  m_dA = r.a;
  m_dB = r.b;
  m_dR2 = r.r2;
}

// The axis runs half a graduation beyond the values on either side, so that no point sits on the
// border. If values from 10 to 30 gave a graduation of 20, the axis would run from 0 to 40.
void CScatterPlotReserve::SetupAxis(const CKXMatrix16* pProfile, CAxis& axis, CZAxisDisplayPrefs& scale) {
  if (!pProfile) return;
  InitZAxisDisplayPrefs(pProfile, scale);
  scale.m_nRangeMode = 2;
  scale.m_nDisplayType = 3;
  LONG lo = 0, hi = 0;
  pProfile->GetMinMax(lo, hi);
  const double s = pProfile->GetStep(AXIS_Z);
  const double low = lo * s + pProfile->m_dZOffset, high = hi * s + pProfile->m_dZOffset;
  double m = RoundForGraduation(high - low);
  // Equal values would leave an empty axis: it spans a graduation of their size about them instead.
  if (!(m > 0) || !std::isfinite(m)) m = std::fabs(low) > 0 ? RoundForGraduation(std::fabs(low)) : 1.0;
  // The user range must be in place and synchronised before GetMin and GetMax are read for the
  // axis. Values that are all zero end up between -0.5 and 0.5.
  scale.m_nRangeMode = 1;
  scale.SetUserMin(low - m / 2);
  scale.SetUserMax(high + m / 2);
  scale.SyncAbsoluteBounds();
  axis.m_dMin = scale.GetMin();
  axis.m_dMax = scale.GetMax();
  axis.m_strUnit = scale.m_strUnit;
  axis.m_bGrid = m_bDisplayGrid;
}

// ---- drawing ----

void CScatterPlotReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect frame, plot;
  const int saved =
      BeginChartDrawing(pDC, CRect(left, top, right, bottom), kMarginLeft, kMarginTop, kMarginRight, kMarginBottom,
                        frame, plot);
  // A negative result means that there is no saved state to restore and nothing to draw in.
  if (saved < 0) return;
  if (m_PointStyle.m_bSymbols)
    DrawScatterPoints(pDC, m_pXScale.get(), m_pYScale.get(), m_PointStyle, &plot, m_pYProfile.get(), m_pXProfile.get());
  // Comes after the points, so the line lies over them. It is called even with the line switched
  // off, because it also writes the axis titles.
  DrawRegression(pDC, frame, plot);
  pDC->RestoreDC(saved);
}

// Cuts the line with the left, right, top and bottom edges and keeps the first two cuts inside the
// plot. With both axes from 0 to 10, a plot of 100 by 100 pixels at the origin and y = 2x, the
// left edge gives (0, 100), the right edge gives y = -100 and drops out, and the top edge gives
// (50, 0).
BOOL CScatterPlotReserve::GetRegressionEnds(const CRect& plot, POINT& p1, POINT& p2) const {
  if (!m_pXProfile || !m_pYProfile || m_dA == NO_VALUE || m_dB == NO_VALUE) return FALSE;
  const double x0 = m_pXScale->GetMin(), x1 = m_pXScale->GetMax();
  const double y0 = m_pYScale->GetMin(), y1 = m_pYScale->GetMax();
  // An empty range would divide by zero below; written this way the test refuses NaN bounds as
  // well.
  if (!(x1 > x0) || !(y1 > y0)) return FALSE;
  const double sx = (plot.right - plot.left) / (x1 - x0), sy = (plot.bottom - plot.top) / (y1 - y0);
  const double a = m_dA, b = m_dB;
  // Far outside the plot is as good as outside: no pixel arithmetic beyond the integers.
  auto pixel = [](double v) { return SaturatedLong(std::clamp<double>(RoundToLong(v), -1e8, 1e8)); };
  std::vector<POINT> candidates = {
      POINT{plot.left, pixel(plot.bottom - (a * x0 + b - y0) * sy)},
      POINT{plot.right, pixel(plot.bottom - (a * x1 + b - y0) * sy)},
  };
  // A level line does not cross the top or bottom edge, and its slope cannot be divided by.
  if (!IsNearlyEqual(a, 0)) {
    candidates.push_back(POINT{pixel(plot.left + ((y1 - b) / a - x0) * sx), plot.top});
    candidates.push_back(POINT{pixel(plot.left + ((y0 - b) / a - x0) * sx), plot.bottom});
  }
  std::vector<POINT> ends;
  for (const POINT& p : candidates)
    if (ends.size() < 2 && p.x >= plot.left && p.x <= plot.right && p.y >= plot.top && p.y <= plot.bottom)
      ends.push_back(p);
  if (ends.size() < 2) return FALSE;
  p1 = ends[0];
  p2 = ends[1];
  return TRUE;
}

CString CScatterPlotReserve::GetInformationLine() const {
  CString line;
  if (m_bDisplayR2) line = LoadStringById(IDS_SCATTER_R2) + (m_dR2 == NO_VALUE ? CString(u"*****") : FormatNumberWithPrefs(m_dR2));
  if (m_bDisplayRegression && m_dA != NO_VALUE && m_dB != NO_VALUE) {
    if (m_bDisplayR2) line += u"   -   ";
    // The sign of b is written as the operator, so the number follows without its own: b = -3
    // reads "- 3", not "+ -3".
    line += LoadStringById(IDS_SCATTER_EQUATION_START) + FormatNumberWithPrefs(m_dA) + LoadStringById(IDS_SCATTER_EQUATION_X) +
            (m_dB < 0 ? u" - " : u" + ") + FormatNumberWithPrefs(std::fabs(m_dB));
  }
  return line;
}

void CScatterPlotReserve::DrawRegression(CDC* pDC, const CRect& frame, const CRect& plot) {
  if (!m_pXProfile || !m_pYProfile) return;
  const BOOL printing = pDC->IsPrinting();
  POINT p1{}, p2{};
  if (m_bDisplayRegression && GetRegressionEnds(plot, p1, p2)) {
    CPen pen(PS_SOLID, printing ? ScaleYToDeviceDpi(pDC, 1) : 1, GetStandardColor(m_nRegressionColor));
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(p1);
    pDC->LineTo(p2);
    // The pen must be out of the device context before it is destroyed at the end of the block.
    pDC->SelectObject(old);
  }
  // The text height also serves as the spacing: on screen the titles stand 20 pixels below and
  // above the plot.
  const int h = printing ? ScaleYToDeviceDpi(pDC, 10) : 10;
  const COLORREF oldText = pDC->SetTextColor(GetStandardColor(m_pXAxis->m_nTextColor));
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const UINT oldAlign = pDC->SetTextAlign(TA_CENTER | TA_TOP);
  const CString face = LoadStringById(IDS_FONT_FACE_SANS);
  CFont font, turned;
  font.CreateFont(-h, 0, 0, 0, FW_NORMAL, TRUE, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                  PROOF_QUALITY, FF_SWISS, face);
  // The angles are in tenths of a degree: 900 turns the text a quarter, so that it reads upwards.
  turned.CreateFont(-h, 0, 900, 900, FW_NORMAL, TRUE, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                    PROOF_QUALITY, FF_SWISS, face);
  CFont* oldFont = pDC->SelectObject(&font);
  const CString xTitle = m_bXTitleFromParam ? m_sParam1Name : m_strXTitle;
  const CString yTitle = m_bYTitleFromParam ? m_sParam2Name : m_strYTitle;
  pDC->TextOut((plot.left + plot.right) / 2, plot.bottom + 2 * h, SubstituteMicroSign(xTitle));
  const CString info = GetInformationLine();
  if (!info.IsEmpty()) pDC->TextOut((plot.left + plot.right) / 2, plot.top - 2 * h, SubstituteMicroSign(info));
  pDC->SelectObject(&turned);
  pDC->TextOut(frame.left + h / 2, (plot.top + plot.bottom) / 2, SubstituteMicroSign(yTitle));
  // Both fonts are local, so the former one must be selected again before they go out of scope.
  pDC->SelectObject(oldFont);
  pDC->SetTextColor(oldText);
  pDC->SetBkMode(oldMode);
  pDC->SetTextAlign(oldAlign);
}
