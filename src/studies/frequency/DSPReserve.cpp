/*
 * Computes the averaged power spectral density of a bank item's heights and draws its zoomed part
 * as a filled curve with axes, labelled peaks and a short results table. The work has two stages:
 * ComputePowerSpectrum makes the full density, then ComputeDisplay cuts out the zoomed part, sets
 * the axes, finds the peaks and refills the table. A new averaging, smoothing or window choice
 * needs both stages in that order, a new zoom just the second. The peaks are kept as indices into
 * the zoomed part, so they must be found again whenever it is replaced.
 */
#include "DSPReserve.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "ComputationContext.h"
#include "Archive.h"
#include "AveragedPsd.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "CurveDraw.h"
#include "CurveOutline.h"
#include "CutoffLimits.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "ImageResultsDrawing.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "Units.h"
#include "Utilities.h"
#include "Zoom.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Serialize depends on this number: it reads the reserved block from schema 2 on, the window flag
// from 3 on, and two extra colours below 4. A change of the stored layout needs a new number and a
// matching branch there.
IMPLEMENT_SERIAL(CDSPReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 4)

namespace {

// Entries of the iterations and smoothing menus, numbered 0 to 8. Iterations entry i stands for
// 2^i, so up to 256; a smoothing entry is an index into kSmoothingWidths, which must hold at least
// this many widths.
constexpr int kDspChoiceCount = 9;
constexpr double kDspInchPerMm = 0.03937007874015748;

}  // namespace

CReserve* NewDSPReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CDSPReserve(pView, rect, nBankPosition);
}

CDSPReserve::CDSPReserve() { SetDefaults(); }

CDSPReserve::CDSPReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
  // Done here and not in SetDefaults, so a frame made by the default constructor, as for loading,
  // does not get this grid style.
  for (CAxis* a : {m_pBottomAxis.get(), m_pLeftAxis.get()}) {
    a->m_bGrid = TRUE;
    a->m_nGridColor = 4;
  }
}

CDSPReserve::CDSPReserve(const CDSPReserve& o) : CStudyFrameOf() {
  // SetDefaults has to run first: it makes the axes that CopyAxes fills, and run later it would
  // overwrite the copied settings.
  SetDefaults();
  o.CopyMetrologyTo(*this);
  TDSPOptions::operator=(o);
  std::copy(std::begin(o.m_Peaks), std::end(o.m_Peaks), std::begin(m_Peaks));
  CopyAxes({&o.m_pBottomAxis, &o.m_pTopAxis, &o.m_pLeftAxis, &o.m_pRightAxis},
           {&m_pBottomAxis, &m_pTopAxis, &m_pLeftAxis, &m_pRightAxis});
  // The matrices are not taken from the source. The copy computes its own from the bank item, so
  // the two frames share no spectrum.
  if (ComputePowerSpectrum()) ComputeDisplay();
}

CDSPReserve::~CDSPReserve() {
  m_pRightAxis.reset();
  m_pLeftAxis.reset();
  m_pTopAxis.reset();
  m_pBottomAxis.reset();
  m_pPeakMask.reset();
  m_pMovingAverage.reset();
  m_pSpectrum.reset();
  m_pZoomedSpectrum.reset();
}

void CDSPReserve::SetDefaults() {
  SetStudyFrameKind(*this, IDR_DSP_TOOLBAR, IDS_DSP_SECTION, FRAME_ACTIVATABLE);
  m_bZScale = FALSE;
  m_bGraphLayout = TRUE;
  SetStudyMargins(*this, 60, 70, 30, 30);
  m_pPeakMask.reset();
  m_pMovingAverage.reset();
  m_pSpectrum.reset();
  m_pZoomedSpectrum.reset();
  MakeGraphAxes(m_pBottomAxis, m_pTopAxis, m_pLeftAxis, m_pRightAxis);
  ApplyAxisStyle();
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

CString CDSPReserve::GetTitle() const {
  // A message set by ComputePowerSpectrum, such as the one for a studiable without a result, takes
  // the place of the title.
  return m_strMessage.IsEmpty() ? CMetrologyReserve::GetTitle() : m_strMessage;
}

CKXObject* CDSPReserve::GetStudiable() const {
  // Callers get the zoomed density once there is one. Code that needs the measured heights must
  // ask GetNodeStudiable instead, as UpdateResultsTable and IsProfile do.
  if (m_pZoomedSpectrum) return m_pZoomedSpectrum.get();
  return dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
}

void CDSPReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  // One row of three cells, as many as UpdateResultsTable adds for a profile; a surface has no
  // iterations cell and fills two.
  nColumns = 3;
  nRows = 1;
}

int CDSPReserve::SmoothingWidth(int nIndex) {
  // An index outside the table, the undecided -1 included, gives a width of 0.
  return nIndex >= 0 && nIndex < kDspChoiceCount ? kSmoothingWidths[nIndex] : 0;
}

BOOL CDSPReserve::IsProfile() const {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  return m && m->GetNy() == 1;
}

// Brings the choices back into range. For the zoom and the smoothing -1 means undecided, and
// ComputePowerSpectrum then picks a default; the iterations have no such state and fall back to 5,
// which is 32 rounds. m_nMaxZoom must be up to date, since the zoom is checked against it.
void CDSPReserve::CheckChoices() {
  if (m_Smoothing < -1 || m_Smoothing >= kDspChoiceCount) m_Smoothing = -1;
  if (m_Iterations < 0 || m_Iterations >= kDspChoiceCount) m_Iterations = 5;
  if (m_Zoom < -1 || m_Zoom > std::max(m_nMaxZoom, 0)) m_Zoom = -1;
}

// ---- computation ----

BOOL CDSPReserve::InitReserve() {
  // ComputePowerSpectrum sets a message but never clears one, so an old message has to go here.
  m_strMessage.Empty();
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_pZDisplay->m_nDisplayType = 0;
  m_pZDisplay->m_nRangeMode = 2;
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) return FALSE;
  if (!ComputePowerSpectrum()) return FALSE;
  return ComputeDisplay();
}

// TRUE does not promise a density: for a studiable without length or without usable heights it is
// returned with m_pSpectrum null, and ComputeDisplay copes with that. FALSE means there is no
// studiable to show or the computation failed.
BOOL CDSPReserve::ComputePowerSpectrum() {
  CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  int code = 0;
  const auto* display = item ? dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code)) : nullptr;
  if (!display) return FALSE;
  if (code == 1) m_strMessage = LoadStringById(IDS_NMP_STUDY_UNUSABLE);
  auto dropAll = [&] {
    m_pSpectrum.reset();
    m_pZoomedSpectrum.reset();
    m_pMovingAverage.reset();
    m_pPeakMask.reset();
    m_nPeakCount = 0;
  };
  const int points = PsdPointCount(display);
  if (points <= 0) {
    // A studiable of no length has no density: the frame says so in place of its title.
    dropAll();
    m_nMaxZoom = 0;
    m_strMessage = LoadStringById(IDS_NO_RESULT_AVAILABLE);
    return TRUE;
  }
  const int n = ChooseFftSize(points);
  int log2n = 0;
  while ((1 << (log2n + 1)) <= n) ++log2n;
  // log2n is the base-2 logarithm of n, rounded down. For n = 1024 it is 10, so the largest zoom
  // is 4, a magnification of 16; an n below 128 leaves zoom 0 alone.
  m_nMaxZoom = std::clamp(log2n - 6, 0, 30);
  // Must follow the new m_nMaxZoom and precede the defaults: a zoom of 7 with a maximum of 4
  // becomes -1 here and min(2, 4) = 2 on the next line.
  CheckChoices();
  if (m_Zoom == -1) m_Zoom = std::min(2, m_nMaxZoom);
  // 4 for a profile and 2 for a surface are indices into kSmoothingWidths, not widths.
  if (m_Smoothing == -1) m_Smoothing = display->GetNy() < 2 ? 4 : 2;
  if (display->HasNoUsableHeights()) {
    dropAll();
    return TRUE;
  }
  // The shift turns the stored choice into the count, 5 into 32. CheckChoices has kept it within 0
  // to 8.
  m_pSpectrum = ComputeAveragedPsd(display, 1 << m_Iterations, SmoothingWidth(m_Smoothing), m_bUseWindowFunction,
                                   CProxyBarGraph());
  if (m_pSpectrum) return TRUE;
  // Nothing may read the density that is gone: its zoomed part and peaks go with it.
  dropAll();
  return FALSE;
}

// Rebuilds everything that depends on the zoom. It also runs without a density: the zoomed part
// and the peaks are then gone, but the table is still refilled, and the result is TRUE in either
// case.
BOOL CDSPReserve::ComputeDisplay() {
  CWaitCursor wait;
  m_pZoomedSpectrum.reset();
  if (m_pSpectrum) {
    CAutoUnitConversionOff noAuto;
    const int m = m_pSpectrum->GetNx();
    // The end of the window as a fraction of the full width, one sample short of the zoomed share.
    // With 512 samples and zoom 2 it is 0.25 - 1/512 = 127/512.
    const double end = std::ldexp(1.0, -std::clamp(m_Zoom, 0, 30)) - (m > 0 ? 1.0 / m : 0.0);
    const double window[4] = {0.0, 0.0, end, 0.0};
    m_pZoomedSpectrum = ZoomMatrix16(window, m_pSpectrum.get(), FALSE, CurrentComputationContext());
  }
  if (m_pZoomedSpectrum) {
    m_pZoomedSpectrum->RecomputeZRange();
    InitZAxisDisplayPrefs(m_pZoomedSpectrum.get(), *m_pZDisplay);
    // Set again after InitZAxisDisplayPrefs, so that whatever it chose does not stay, and before
    // UpdateAxes, which reads the range from these preferences.
    m_pZDisplay->m_nDisplayType = 0;
    m_pZDisplay->m_nRangeMode = 2;
    UpdateAxes();
  }
  FindSpectrumPeaks();
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
  return TRUE;
}

BOOL CDSPReserve::InvalidateResults() { return ComputeDisplay(); }

// Marks the samples that stand well above a moving average, joins marked runs that lie close
// together and keeps the highest sample of each run. The peaks come out in ascending position;
// when there are more than kMaxPeaks, those furthest right are dropped.
void CDSPReserve::FindSpectrumPeaks() {
  m_nPeakCount = 0;
  if (!m_pZoomedSpectrum) return;
  CWaitCursor wait;
  const CKXMatrix16& s = *m_pZoomedSpectrum;
  const int m = s.GetNx();
  m_pMovingAverage = std::make_unique<CKXMatrix16>(m, 1);
  m_pPeakMask = std::make_unique<CKXMatrix16>(m, 1);
  CKXMatrix16& M = *m_pMovingAverage;
  CKXMatrix16& K = *m_pPeakMask;
  const int b = m / 10, r = m / 20;
  // Every sample starts as its own average. Where the loop below does not reach, near both ends
  // and for fewer than 10 samples, nothing exceeds its average and no sample is marked.
  for (int i = 0; i < m; ++i) M.At(i, 0) = s.At(i, 0);
  if (b > 0 && r <= m - r - 2) {
    // A running sum over s(i - r) .. s(i - r + b - 1).
    long long sum = 0;
    for (int k = 0; k < b && k < m; ++k) sum += s.At(k, 0);
    for (int i = r; i <= m - r - 2; ++i) {
      // Moves the sum on by one sample. For m = 200, b is 20 and r is 10: going from i = 10 to 11
      // drops s(0) and adds s(20), which leaves s(1) to s(20).
      if (i > r) {
        sum -= s.At(i - r - 1, 0);
        if (i - r + b - 1 < m) sum += s.At(i - r + b - 1, 0);
      }
      M.At(i, 0) = SaturatedRound(static_cast<double>(sum) / b);
    }
  }
  const LONG zmax = s.GetZMax();
  std::vector<char> marked(static_cast<size_t>(m), 0);
  for (int k = 0; k < m; ++k) {
    const LONG v = s.At(k, 0), a = M.At(k, 0);
    // The excess over the average must be more than 25 whole percent of the sample itself. With v
    // = 200, an average of 148 gives 26 and is marked, 149 gives 25.5, cut to 25, and is not. a >
    // 0 together with a < v also keeps the divisor above zero.
    const bool on = a > 0 && a < v && (static_cast<long long>(v - a) * 100) / v > 25;
    marked[static_cast<size_t>(k)] = on;
    K.At(k, 0) = on ? zmax : 0;
  }
  // Runs closer than m div 50 samples join into one.
  const int gap = m / 50;
  // The position just after the last run, or -1 before the first one.
  int afterPrevious = -1;
  for (int k = 0; k < m;) {
    if (!marked[static_cast<size_t>(k)]) {
      ++k;
      continue;
    }
    // For m = 200 the gap is 4: a run that ends before 50 and one that starts at 53 are joined,
    // one that starts at 54 stays apart. Below 100 samples the gap is at most 1 and no runs are
    // joined.
    if (afterPrevious >= 0 && k - afterPrevious < gap)
      for (int j = afterPrevious; j < k; ++j) marked[static_cast<size_t>(j)] = 1, K.At(j, 0) = zmax;
    while (k < m && marked[static_cast<size_t>(k)]) ++k;
    afterPrevious = k;
  }
  for (int k = 0; k < m && m_nPeakCount < kMaxPeaks;) {
    if (!marked[static_cast<size_t>(k)]) {
      ++k;
      continue;
    }
    int best = k;
    while (k < m && marked[static_cast<size_t>(k)]) {
      // The strict comparison keeps the first of several equal maxima.
      if (s.At(k, 0) > s.At(best, 0)) best = k;
      ++k;
    }
    if (s.At(best, 0) != 0) m_Peaks[m_nPeakCount++] = best;
  }
  M.RecomputeZRange();
  K.RecomputeZRange();
}

void CDSPReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m || !m_pDocument) return;
  ResetResultsList(*this);
  int row = 0, column = 0;
  auto cell = [&](const CString& text) {
    CDisplayedValueDescriptor c;
    c.m_strName = SubstituteMicroSign(text);
    AddResultToTable(c, CString(), row, column, FALSE);
  };
  cell(LoadStringById(IDS_DSP_ZOOM_FACTOR) + FormatNumberWithPrefs(std::ldexp(1.0, std::clamp(m_Zoom, 0, 30))));
  // The iterations are listed for a profile alone, in line with OnUpdateCommandUI, which disables
  // their command for a surface.
  if (m->GetNy() == 1)
    cell(LoadStringById(IDS_DSP_ITERATIONS) + FormatNumberWithPrefs(std::ldexp(1.0, std::clamp(m_Iterations, 0, 30))));
  cell(LoadStringById(IDS_DSP_SMOOTHING) + FormatNumberWithPrefs(SmoothingWidth(m_Smoothing)));
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- axes ----

void CDSPReserve::UpdateAxes() {
  // Needs the zoomed density and its display preferences to be ready, which is why ComputeDisplay
  // calls it after both. Opposite axes share one range; just the bottom and left ones carry
  // labels.
  if (!m_pBottomAxis || !m_pTopAxis || !m_pLeftAxis || !m_pRightAxis || !m_pZoomedSpectrum) return;
  const CKXMatrix16& s = *m_pZoomedSpectrum;
  SetAxesRange({m_pBottomAxis.get(), m_pTopAxis.get()}, 1, 0, s.GetXExtent());
  m_pBottomAxis->m_strUnit = s.GetLengthUnit(AXIS_X);
  PlaceLabelledAxis(*m_pBottomAxis, 2);
  PlacePlainAxis(*m_pTopAxis, 0);
  SetAxesRange({m_pLeftAxis.get(), m_pRightAxis.get()}, 0, 0, m_pZDisplay->GetRange());
  // The density is in squared heights, so a Z unit of "mm" is shown as "mm2".
  m_pLeftAxis->m_strUnit = s.GetLengthUnit(AXIS_Z) + u"2";
  PlaceLabelledAxis(*m_pLeftAxis, 3);
  PlacePlainAxis(*m_pRightAxis, 1);
}

void CDSPReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pBottomAxis.get(), m_pTopAxis.get(), m_pLeftAxis.get(), m_pRightAxis.get()},
                      {m_pBottomAxis.get(), m_pLeftAxis.get()});
}

// ---- drawing ----

void CDSPReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  TImageResultsLayout layout;
  if (!LayOutGraphAndResults(*this, pDC, left, top, right, bottom, TRUE, TRUE, layout)) return;
  const CRect &frame = layout.frame, &graph = layout.graph, &results = layout.results;
  DrawGraphAxes(pDC, graph, frame, m_pLeftAxis.get(), m_pBottomAxis.get(), m_pRightAxis.get(), m_pTopAxis.get());
  // The order of the drawing matters. The peak lines run the whole height of the graph, the fill
  // then covers their part below the curve, and the curve goes on top of both.
  DrawPeakDimensions(pDC, graph.left, graph.top, graph.right, graph.bottom, results);
  if (!m_pZoomedSpectrum) return;
  CRect inner = graph;
  // One pixel less on each side keeps the fill and the curve off the axes around the graph.
  inner.DeflateRect(1, 1);
  FillUnderCurve(pDC, inner);
  const int saved = pDC->SaveDC();
  DrawCurveWithDefaultStyle(m_pZoomedSpectrum.get(), m_CurveColor, pDC, m_pZDisplay.get(), 0, &inner, 1.0, 0.0);
  pDC->RestoreDC(saved);
}

void CDSPReserve::FillUnderCurve(CDC* pDC, const CRect& rect) {
  if (!pDC || !m_pZoomedSpectrum) return;
  // The curve continued to the top-right and top-left corners: the area above it, as one polygon.
  std::vector<POINT> above = CurveOutlinePoints(m_pZoomedSpectrum.get(), *m_pZDisplay, rect);
  // No outline means a flat density or an empty window, and then there is nothing to fill.
  if (above.empty()) return;
  above.push_back(POINT{rect.right, rect.top});
  above.push_back(POINT{rect.left, rect.top});
  CRgn curve, box, below;
  if (!curve.CreatePolygonRgn(above.data(), static_cast<int>(above.size()), ALTERNATE)) return;
  const POINT corners[4] = {{rect.left, rect.top}, {rect.left, rect.bottom}, {rect.right, rect.bottom},
                            {rect.right, rect.top}};
  box.CreatePolygonRgn(corners, 4, ALTERNATE);
  // CombineRgn needs a destination region that already exists; this empty one serves, and is
  // replaced by the box without the area above the curve.
  below.CreateRectRgn(0, 0, 0, 0);
  below.CombineRgn(&box, &curve, RGN_DIFF);
  CBrush brush;
  brush.CreateSolidBrush(GetStandardColor(m_FillingColor));
  pDC->SelectClipRgn(&below);
  pDC->FillRect(&rect, &brush);
  // Without this the curve drawn next would be clipped to the filled area and lose part of its
  // line.
  pDC->SelectClipRgn(nullptr);
}

// Draws the parameter list, then for each peak a vertical line through the graph and a two-line
// label above it, with the wavelength over the amplitude. Successive labels alternate between two
// levels, to leave neighbouring peaks more room.
void CDSPReserve::DrawPeakDimensions(CDC* pDC, int left, int top, int right, int bottom, const CRect& results) {
  if (!pDC) return;
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
  if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()) || !m_pZoomedSpectrum || !m_pSpectrum) return;
  const int saved = pDC->SaveDC();
  const BOOL printing = pDC->IsPrinting();
  int height = StudyCaptionHeight();
  int width = 1;
  if (printing) {
    // On a printer the text height and the pen width follow the device resolution; the pen stays
    // at least 1 wide.
    height = ScaleYToDeviceDpi(pDC, height);
    const int w = ScaleYToDeviceDpi(pDC, 1);
    if (w > 0) width = w;
  }
  CFont font;
  font.CreateFont(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
  CFont* oldFont = pDC->SelectObject(&font);
  pDC->SetTextColor(GetStandardColor(m_pBottomAxis ? m_pBottomAxis->m_nTextColor : m_nTextColor));
  pDC->SetBkMode(OPAQUE);
  pDC->SetBkColor(GetStandardColor(m_BkColor));
  // Each TextOut position is thus the bottom centre of its text: x is the peak itself and y the
  // foot of the line.
  pDC->SetTextAlign(TA_BOTTOM | TA_CENTER);
  CPen pen(PS_SOLID, width, GetStandardColor(m_pBottomAxis ? m_pBottomAxis->m_nAxisColor : m_nAxisColor));
  CPen* oldPen = pDC->SelectObject(&pen);
  const CKXMatrix16& z = *m_pZoomedSpectrum;
  const double p = static_cast<double>(right - left) / z.GetNx();
  const int h = height + 2;
  int f = 0;
  const double ratio = m_pSpectrum->GetUnitRatio(AXIS_X);
  // The right end of the last labels written on each level: a label that would run into the
  // previous one of its level is left out, its line stays.
  int levelEnd[2] = {INT_MIN, INT_MIN};
  for (int k = 0; k < m_nPeakCount; ++k) {
    const int i = m_Peaks[k];
    const int x = left + SaturatedRound(i * p);
    const int level = f == 0 ? 0 : 1;
    // The zoomed part begins at the start of the full density, so an index into it counts from the
    // same origin here. A ratio of 0 is taken as 1 to avoid the division.
    double lambda = i * m_pSpectrum->GetStep(AXIS_X) / (ratio != 0 ? ratio : 1.0);
    if (!IsMetricSystem()) lambda *= kDspInchPerMm;
    const CString wave = SubstituteMicroSign(u" " + FormatDisplayValue(lambda) + m_pSpectrum->GetLengthUnit(AXIS_X) + u" ");
    // The square root brings the density back to a height: 400 steps of 0.01 above the minimum
    // make 4, so an amplitude of 2. A negative value is raised to 0 first.
    const double amplitude = std::sqrt(std::max(0.0, z.GetStep(AXIS_Z) * (z.At(i, 0) - z.GetZMin())));
    const CString amp = SubstituteMicroSign(u"(" + FormatDisplayValue(amplitude) + z.GetLengthUnit(AXIS_Z) + u")");
    const int half = std::max(pDC->GetTextExtent(wave).cx, pDC->GetTextExtent(amp).cx) / 2;
    // A label at x = 100 with half = 30 leaves the end at 132. The next one on this level at x =
    // 160 would start at 130 and is left out.
    if (x - half > levelEnd[level]) {
      pDC->TextOut(x, top - (f + 2) * h, wave);
      pDC->TextOut(x, top - (f + 1) * h, amp);
      levelEnd[level] = x + half + 2;
    }
    pDC->MoveTo(x, top);
    pDC->LineTo(x, bottom);
    // The level changes even when the label was left out, so a peak's level depends on its
    // position in the list alone.
    f = f == 0 ? 2 : 0;
  }
  // The font and the pen must be out of the DC before their destructors run at the end of the
  // method.
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldFont);
  pDC->RestoreDC(saved);
}

// ---- commands ----

CKXMenu* CDSPReserve::NewChoiceMenu(UINT nID) const {
  // The caller owns the menu that is returned; null means that it could not be filled. The
  // position of an entry is the value of the choice, which lets OnCommand store a picked index
  // directly.
  if (nID == ID_SPECTRUM_ZOOM) {
    auto* zoom = new CKXMagnifyPowOf2Menu;
    if (zoom->Fill(m_nMaxZoom, m_Zoom, 8, TRUE, ID_SPECTRUM_ZOOM)) return zoom;
    delete zoom;
    return nullptr;
  }
  std::vector<TPopupDesc> descs(kDspChoiceCount);
  for (int i = 0; i < kDspChoiceCount; ++i) {
    TPopupDesc& d = descs[static_cast<size_t>(i)];
    d.m_nKind = TPopupDesc::kText;
    if (nID == ID_DSP_LOOPS) d.m_strText = FormatNumberWithPrefs(std::ldexp(1.0, i));
    else d.m_strText = i == 0 ? LoadStringById(IDS_NONE_CHOICE) : FormatNumberWithPrefs(kSmoothingWidths[i]);
  }
  auto* menu = new CKXMenu;
  const int checked = nID == ID_DSP_LOOPS ? m_Iterations : m_Smoothing;
  if (menu->BuildFromDescs(kDspChoiceCount, descs.data(), checked, 9, TRUE, nID)) return menu;
  delete menu;
  return nullptr;
}

BOOL CDSPReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteImageScaleCommands(menu);
  InsertAfterBackgroundColour(menu).ColourPopup(ID_STUDY_GRAPH_BK_COLOR, TRUE);
  menu.AppendTextItem(MF_SEPARATOR);
  AppendColourPopups(menu, {ID_STUDY_AXES_COLOR, ID_STUDY_CURVE_COLOR, ID_ABBOTT_FILL_COLOR, ID_STUDY_TEXT_COLOR},
                     FALSE);
  AppendMenuItems(menu, {0, ID_SPECTRUM_WINDOW, 0, ID_STUDY_LINES, 0});
  // A popup that AppendPopup takes belongs to the menu from then on; one that it refuses is
  // deleted here. A choice whose popup could not be built is just left out.
  for (UINT id : {static_cast<UINT>(ID_SPECTRUM_ZOOM), static_cast<UINT>(ID_DSP_LOOPS),
                  static_cast<UINT>(ID_STUDY_SMOOTHING)})
    if (CKXMenu* popup = NewChoiceMenu(id))
      if (!menu.AppendPopup(popup, KXMenuTextFromResource(id))) delete popup;
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// A choice takes two commands. The first is remembered in m_nPendingFillInCommand and opens a
// popup; the pick then arrives as an id counted from KX_FIRST_AUTO_COMMAND and has a meaning only
// together with the remembered command. With ID_SPECTRUM_ZOOM pending, the first id + 3 asks for
// zoom 3.
BOOL CDSPReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  CWaitCursor wait;
  if (IsColourPick(nID)) {
    const int i = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    switch (m_nPendingFillInCommand) {
      case ID_SPECTRUM_ZOOM:
        if (i != m_Zoom && i >= 0 && i < std::max(m_nMaxZoom, 1)) {
          m_Zoom = i;
          ComputeDisplay();
          changed = TRUE;
        }
        break;
      case ID_DSP_LOOPS:
      case ID_STUDY_SMOOTHING: {
        int& value = m_nPendingFillInCommand == ID_DSP_LOOPS ? m_Iterations : m_Smoothing;
        if (i != value && i < kDspChoiceCount) {
          value = i;
          // Both choices enter the density itself, so it is computed anew; the display is rebuilt
          // only when that succeeds.
          if (ComputePowerSpectrum()) ComputeDisplay();
          changed = TRUE;
        }
        break;
      }
      case ID_ABBOTT_FILL_COLOR:
        // The entry for no colour is refused, because FillUnderCurve always needs one for its
        // brush.
        if (i != m_FillingColor && i != kNoColourEntry && i <= kMaxFrameColorIndex) {
          m_FillingColor = i;
          changed = TRUE;
        }
        break;
      default: {
        const BOOL result = CMetrologyReserve::OnCommand(nID);
        // The base class may just have changed a colour or another style of the frame; this passes
        // it on to the axes before the views are redrawn.
        ApplyAxisStyle();
        if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
        return result;
      }
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return changed;
  }
  switch (nID) {
    case ID_ABBOTT_FILL_COLOR:
    case ID_SPECTRUM_ZOOM:
    case ID_DSP_LOOPS:
    case ID_STUDY_SMOOTHING: {
      m_nPendingFillInCommand = nID;
      std::unique_ptr<CKXMenu> popup;
      if (nID == ID_ABBOTT_FILL_COLOR) {
        auto* colours = new CKXColorMenu;
        // The menu is owned before it is filled, so it is freed when Fill fails.
        popup.reset(colours);
        if (!colours->Fill(m_FillingColor, 8, TRUE, FALSE, nID)) popup.reset();
      } else {
        popup.reset(NewChoiceMenu(nID));
      }
      if (popup) FrameTrackMenuUnderToolbarButton(nID, popup.get());
      // Nothing has changed yet; the change comes with the pick.
      return FALSE;
    }
    case ID_STUDY_LINES:
      for (CAxis* a : {m_pLeftAxis.get(), m_pBottomAxis.get()})
        if (a) a->m_bGrid = !a->m_bGrid;
      InvalidateInViews();
      return TRUE;
    case ID_SPECTRUM_WINDOW:
      m_bUseWindowFunction = !m_bUseWindowFunction;
      if (ComputePowerSpectrum()) ComputeDisplay();
      InvalidateInViews();
      return TRUE;
    default: return CMetrologyReserve::OnCommand(nID);
  }
}

void CDSPReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI || !m_pDocument || !GetNodeStudiable()) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  switch (id) {
    case ID_STUDY_LINES: pCmdUI->SetCheck(m_pBottomAxis && m_pBottomAxis->m_bGrid); return;
    // An index below 0 stands for no menu entry, so the check is then taken off.
    case ID_SPECTRUM_ZOOM: pCmdUI->SetCheck(index >= 0 && index == m_Zoom); return;
    case ID_STUDY_SMOOTHING: pCmdUI->SetCheck(index >= 0 && index == m_Smoothing); return;
    case ID_ABBOTT_FILL_COLOR: pCmdUI->SetCheck(index >= 0 && index == m_FillingColor); return;
    case ID_DSP_LOOPS:
      pCmdUI->Enable(IsProfile());
      pCmdUI->SetCheck(index >= 0 && index == m_Iterations);
      return;
    case ID_SPECTRUM_WINDOW: pCmdUI->SetCheck(m_bUseWindowFunction == 1); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// ---- settings ----

BOOL CDSPReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without m_FillingColor are turned down before any value of this frame is read, though
  // the base class has exchanged its part by then.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_FillingColor")) return FALSE;
  // One flag stands for the grids of both axes: it is taken from the left one and, on loading,
  // given to the left and the bottom one.
  BOOL lines = m_pLeftAxis ? m_pLeftAxis->m_bGrid : TRUE;
  x.Colour(u"m_FillingColor", m_FillingColor, 27, kMaxFrameColorIndex, TRUE);
  x.Int(u"m_bWithDimensions", m_bWithDimensions, 1);
  // The zoom is checked against its maximum when the density is computed.
  x.Int(u"m_Zoom", m_Zoom, -1, [](int n) { return n >= -1; });
  x.Int(u"m_Iterations", m_Iterations, 5, CSettingsExchange::InRange(0, kDspChoiceCount - 1));
  // -1 is accepted and leaves the choice to ComputePowerSpectrum, which knows whether the
  // studiable is a profile.
  x.Int(u"m_Smoothing", m_Smoothing, -1, CSettingsExchange::InRange(-1, kDspChoiceCount - 1));
  x.Flag(u"m_WithLineAccross", lines, 1);
  x.Flag(u"m_bUseWindowFunction", m_bUseWindowFunction, 0);
  if (x.IsLoading())
    for (CAxis* a : {m_pLeftAxis.get(), m_pBottomAxis.get()})
      if (a) a->m_bGrid = lines;
  return TRUE;
}

// ---- archive ----

void CDSPReserve::Serialize(CArchive& ar) {
  // The density and the peaks are not stored, just the choices they are computed from. The order
  // of writing is fixed by the reading below: base, five numbers, the axes bottom, top, left and
  // right, the window flag, the reserved block.
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_FillingColor) << static_cast<LONG>(m_bWithDimensions) << static_cast<LONG>(m_Zoom)
       << static_cast<LONG>(m_Iterations) << static_cast<LONG>(m_Smoothing);
    for (CAxis* a : {m_pBottomAxis.get(), m_pTopAxis.get(), m_pLeftAxis.get(), m_pRightAxis.get()}) ar.WriteObject(a);
    ar << static_cast<LONG>(m_bUseWindowFunction);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 4);
  // Older schemas hold two colours at this point, and the first serves as both backgrounds.
  // Leaving them unread would shift every later field.
  if (schema < 4) {
    m_BkColor = m_GraphBkColor = ReadColourIndex(ar, version);
    m_CurveColor = ReadColourIndex(ar, version);
  }
  m_FillingColor = ReadColourIndex(ar, version);
  LONG dimensions = 0, zoom = 0, iterations = 0, smoothing = 0;
  ar >> dimensions >> zoom >> iterations >> smoothing;
  m_bWithDimensions = dimensions;
  m_Zoom = zoom;
  m_Iterations = iterations;
  m_Smoothing = smoothing;
  // The zoom is checked against its maximum once the studiable is known.
  if (m_Smoothing < -1 || m_Smoothing >= kDspChoiceCount) m_Smoothing = -1;
  if (m_Iterations < 0 || m_Iterations >= kDspChoiceCount) m_Iterations = 5;
  if (m_Zoom < -1) m_Zoom = -1;
  TAxisOwners axes = {&m_pBottomAxis, &m_pTopAxis, &m_pLeftAxis, &m_pRightAxis};
  ReadAxes(ar, axes);
  // Below schema 4 the frame's axis and text colours are taken from the bottom axis, and
  // ApplyAxisStyle then gives them to the others. The range is checked after the remapping, as the
  // result is what gets stored.
  if (schema < 4 && m_pBottomAxis) {
    int a = m_pBottomAxis->m_nAxisColor, t = m_pBottomAxis->m_nTextColor;
    if (version >= 0 && version <= 5) RemapLegacyColorIndex(a), RemapLegacyColorIndex(t);
    if (a < 0 || a > kMaxFrameColorIndex || t < 0 || t > kMaxFrameColorIndex)
      AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    m_nAxisColor = a;
    m_nTextColor = t;
    ApplyAxisStyle();
  }
  // Schemas below 3 have no flag in the archive, so the window function is off for them.
  m_bUseWindowFunction = 0;
  if (schema >= 3) {
    LONG window = 0;
    ar >> window;
    if (window != 0 && window != 1) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    m_bUseWindowFunction = window;
  }
  if (schema >= 2) study_archive::SerializeReserved(ar);
}
