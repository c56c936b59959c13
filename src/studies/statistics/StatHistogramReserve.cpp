/*
 * Sorts a parameter's values into classes of equal width and draws the counts as bars.
 * ComputeClasses builds two matrices, the values as a profile and one count per class, and
 * SetupAxes then fits the scales and axes to them; drawing only reads the result. The value scale
 * is shared by both steps: its range decides where the classes lie and what the horizontal axis
 * shows. A change of parameter, class count or value range therefore needs ComputeClasses, then
 * SetupAxes, then a redraw.
 */
#include "StatHistogramReserve.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
#include "ResultManager.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "Utilities.h"
#include "WinApp.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// The versionable flag is what lets Serialize see frames of schemas 1 and 2.
IMPLEMENT_SERIAL(CStatHistogramReserve, CStatisticalReserve, VERSIONABLE_SCHEMA | 3)

CReserve* NewStatHistogramReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CStatHistogramReserve(pView, rect, nBankPosition);
}

// With a start of 0, a width of 5 and 10 classes, 12 gives 2.4 and class 2. The upper end 50 gives
// 10 and is put into the last class, 9; -3 goes into class 0. Values outside the range are thus
// counted in the end classes, not dropped.
int HistogramClassOf(double v, double dStart, double dWidth, int nClasses) {
  // Without a usable width everything falls into the first class.
  if (nClasses <= 1 || !(dWidth > 0) || !std::isfinite(dWidth)) return 0;
  // Clamped as a double first: a value far outside the range must not overflow the integer.
  const double k = std::trunc((v - dStart) / dWidth);
  // Catches NaN too, for which every comparison is false.
  if (!(k > 0)) return 0;
  return k >= nClasses - 1 ? nClasses - 1 : SaturatedLong(k);
}

CStatHistogramReserve::CStatHistogramReserve() { SetDefaults(); }

CStatHistogramReserve::CStatHistogramReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
  m_sParamName = GetLastStatParam1Name(GetResultManager());
}

CStatHistogramReserve::CStatHistogramReserve(const CStatHistogramReserve& o) : CStudyFrameOf() {
  o.CopyStatisticalTo(*this);
  // Creates the scales assigned below, so it cannot be left until later. The values and counts are
  // not copied; the copy has to compute its own.
  SetDefaults();
  o.CopyChartTo(*this);
  THistogramOptions::operator=(o);
  *m_pValueScale = *o.m_pValueScale;
  *m_pCountScale = *o.m_pCountScale;
}

// Placed here because the header need not know the full classes its pointers delete.
CStatHistogramReserve::~CStatHistogramReserve() = default;

void CStatHistogramReserve::SetDefaults() {
  SetChartDefaults(IDR_STAT_HISTOGRAM_TOOLBAR);
  m_pYAxis->m_bIntegerLabels = TRUE;
  // Counts are heights from zero over the data range; the values are charted as they are.
  m_pCountScale = std::make_unique<CZAxisDisplayPrefs>();
  m_pCountScale->m_nDisplayType = 0;
  m_pCountScale->m_nRangeMode = 2;
  m_pCountScale->m_bInitialised = TRUE;
  m_pCountScale->m_bAllowCentered = m_pCountScale->m_bAllowDepths = m_pCountScale->m_bAllowAbsolute =
      m_pCountScale->m_bAllowAutomatic = FALSE;
  m_pValueScale = std::make_unique<CZAxisDisplayPrefs>();
  m_pValueScale->m_nDisplayType = 3;
  m_pValueScale->m_nRangeMode = 2;
  m_pValueScale->m_bInitialised = TRUE;
  m_pValueScale->m_bAllowAutomatic = FALSE;
  m_pValues.reset();
  m_pCounts.reset();
  SetBackground(m_bTransparent ? kNoColourEntry : m_BkColor);
}

CString CStatHistogramReserve::GetTitleText() const {
  return ChartTitle(LoadStringById(IDS_STAT_HISTOGRAM_TITLE), IDS_STAT_HISTOGRAM_ALL_TITLE,
                    IDS_STAT_HISTOGRAM_GROUP_TITLE, m_sParamName);
}

int CStatHistogramReserve::GetClassCount(int k) const {
  // A class outside the matrix, or a histogram not yet computed, counts as empty.
  if (!m_pCounts || k < 0 || k >= m_pCounts->GetNx()) return 0;
  return m_pCounts->At(k, 0);
}

// ---- computation ----

BOOL CStatHistogramReserve::InitReserve() {
  CWaitCursor wait;
  if (!ComputeClasses()) return FALSE;
  // Set before SetupAxes fits the count scale, so that the bars' heights start at zero.
  m_pCountScale->m_bRangeFromZero = TRUE;
  SetupAxes();
  CheckParameterDeclared(m_sParamName);
  return TRUE;
}

BOOL CStatHistogramReserve::ComputeClasses() {
  const CResultManager* results = GetResultManager();
  if (!results) return FALSE;
  // No parameter chosen is not an error: the frame is created with empty axes.
  if (m_sParamName.IsEmpty()) return TRUE;
  CArray<double, double> values;
  CString unit;
  GetStatisticsValues(m_sParamName, values, unit);
  const int n = static_cast<int>(values.GetSize());
  if (n == 0) return FALSE;
  const int classes = std::max(1, m_nClassCount);
  auto counts = std::make_unique<CKXMatrix16>(classes, 1);
  for (int k = 0; k < classes; ++k) counts->At(k, 0) = 0;
  // A parameter the results do not know as a statistical one gets zeros for its values and empty
  // classes, so the chart still has something to set its axes from.
  if (!results->IsStatisticsParameter(m_sParamName)) {
    auto zeros = std::make_unique<CKXMatrix16>(n, 1);
    for (int i = 0; i < n; ++i) zeros->At(i, 0) = 0;
    m_pValues = std::move(zeros);
    m_pCounts = std::move(counts);
    return TRUE;
  }
  // The reference magnitude is the largest value; the no-value markers take no part.
  double largest = 0;
  // Tells a found value from the starting zero: for -5 and -3 the largest must be -3, not 0.
  bool any = false;
  for (int i = 0; i < n; ++i)
    if (values[i] != NO_VALUE && (!any || values[i] > largest)) {
      largest = values[i];
      any = true;
    }
  std::unique_ptr<CKXMatrix16> profile = MakeValuesProfile(values, unit, ValuesQuantisationStep(largest, values));
  if (!profile) return FALSE;
  m_pValues = std::move(profile);
  // The scale has to be fitted to the new values before its bounds are read below.
  InitZAxisDisplayPrefs(m_pValues.get(), *m_pValueScale);

  const double s = m_pValues->GetStep(AXIS_Z), offset = m_pValues->m_dZOffset;
  double start = 0, width = 0;
  // The classes span the scale's range, which may be one set in EditBars; if that is empty, they
  // span the data instead.
  if (m_pValueScale->GetMax() > m_pValueScale->GetMin()) {
    start = m_pValueScale->GetMin();
    width = m_pValueScale->GetRange();
  } else {
    LONG lo = 0, hi = 0;
    m_pValues->GetMinMax(lo, hi);
    start = lo * s + offset;
    // Converted before subtracting, as the distance between two extreme integers may not fit one.
    width = (static_cast<double>(hi) - lo) * s;
  }
  const double w = width / classes;
  const CMask* mask = m_pValues->GetMask();
  for (int i = 0; i < n; ++i) {
    // Values without a measurement belong to no class.
    if (mask && !mask->IsMeasured(i, 0)) continue;
    ++counts->At(HistogramClassOf(m_pValues->At(i, 0) * s + offset, start, w, classes), 0);
  }
  // The Z range straight from the counts: equal counts still span from the count they share.
  LONG lo = 0, hi = 0;
  counts->GetMinMax(lo, hi);
  counts->SetZRange(lo, hi);
  if (w > 0 && std::isfinite(w)) counts->SetStep(AXIS_X, w);
  counts->SetUnitRatio(AXIS_X, 1.0);
  counts->SetStepUnit(AXIS_X, unit);
  counts->SetLengthUnit(AXIS_X, unit);
  counts->SetAxisOffset(AXIS_X, offset);
  // One unit of height is one value, with no unit text, so the samples are the counts themselves.
  counts->SetStep(AXIS_Z, 1.0);
  counts->SetUnitRatio(AXIS_Z, 1.0);
  counts->SetStepUnit(AXIS_Z, CString());
  counts->SetLengthUnit(AXIS_Z, CString());
  // Stored last. Nothing can return FALSE once m_pValues has been replaced, so a failed call
  // leaves the former pair of matrices together.
  m_pCounts = std::move(counts);
  return TRUE;
}

void CStatHistogramReserve::SetupAxes() {
  if (!m_pValues) return;
  if (m_pCounts) InitZAxisDisplayPrefs(m_pCounts.get(), *m_pCountScale);
  InitZAxisDisplayPrefs(m_pValues.get(), *m_pValueScale);
  m_pCountScale->CopyToAxis(m_pYAxis.get());
  m_pYAxis->m_bFixedCount = TRUE;
  const double top = m_pCountScale->GetMax();
  // One interval per count keeps the labels whole: a top of 7 gives 7 intervals. The number is
  // capped at the axis's label limit, and a top below 1 or not finite gives a single interval.
  m_pYAxis->m_nFixedIntervals =
      std::isfinite(top) && top >= 1 ? SaturatedLong(std::min<double>(RoundToLong(top), CAxis::kMaxLabels)) : 1;
  // The same bounds ComputeClasses divides when they are not empty, so bars and labels agree.
  m_pXAxis->m_dMin = m_pValueScale->GetMin();
  m_pXAxis->m_dMax = m_pValueScale->GetMax();
  m_pXAxis->m_strUnit = m_pValueScale->m_strUnit;
}

// ---- drawing ----

void CStatHistogramReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect frame, plot;
  const int saved =
      BeginChartDrawing(pDC, CRect(left, top, right, bottom), kMarginLeft, kMarginTop, kMarginRight, kMarginBottom,
                        frame, plot);
  // A negative result leaves no saved state, so RestoreDC must not be reached.
  if (saved < 0) return;
  if (m_pCounts) {
    // Required by the call; its value is not used afterwards.
    double largest = 0;
    DrawHistogramBars(largest, m_pCounts.get(), pDC, m_pCounts->GetNx(), m_nBarColor, m_pCountScale.get(), &plot);
  }
  pDC->RestoreDC(saved);
}
