/*
 * Derives isotropy, periodicity, period and direction of a surface texture from its
 * autocorrelation. ComputeAutocorrelation removes the form, correlates the result, clamps it from
 * level 0 up and crops it to the half used for display; BuildCentralLobe thresholds that half and
 * labels its regions, and ComputeIsotropyResults reads the clamped matrix and those labels. The
 * order matters, since the search for a secondary peak finds nothing without the labelled image.
 * m_nHighThreshold links these steps: dragging the marker beside the colour strip changes it,
 * refreshes the figures and strip colours on the way, and rebuilds the lobe on release.
 */
#include "IsotropyReserve.h"

#include <algorithm>
#include <cmath>

#include "AngleFormat.h"
#include "ComputationContext.h"
#include "Archive.h"
#include "ArealKernels.h"
#include "BankItem.h"
#include "BinaryMatrix.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "Correlation.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DisplayedValues.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "NumbersPrefs.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "GrainImages.h"
#include "HeightTransforms.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "MicroValleys.h"
#include "ModelArchive.h"
#include "Placeholders.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RegionContours.h"
#include "RegistryHelpers.h"
#include "ResultKeys.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "Snake.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "Units.h"
#include "Utilities.h"
#include "Wnd.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CIsotropyReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 5)

namespace {

constexpr size_t kIsotropyOldBlockBytes = 48;
constexpr int kStripEntries = 250;
constexpr int kStripWidth = 20;
constexpr double kIsoPi = 3.14159265358979323846;
constexpr double kIsoDegreesPerRadian = 57.29577951308232;
constexpr UINT kIsotropyNames[CIsotropyReserve::VALUE_COUNT] = {IDS_TEXTURE_ISOTROPY, IDS_TEXTURE_PERIODICITY,
                                                               IDS_TEXTURE_PERIOD, IDS_TEXTURE_PERIOD_DIRECTION};
const WCHAR* const kIsotropyKeys[CIsotropyReserve::VALUE_COUNT] = {u"Isotropy", u"Periodicity", u"Period",
                                                                  u"DirectionOfPeriod"};

CPoint IsoClientToPage(CView* pView, int x, int y) {
  return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft();
}

// The slices need a real colour, so the entry for no colour is refused here although the lobe
// outline accepts it.
BOOL IsSliceColour(int c) { return c >= 0 && c <= kMaxFrameColorIndex && c != kNoColourEntry; }

}  // namespace

CReserve* NewIsotropyReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CIsotropyReserve(pView, rect, nBankPosition);
}

CIsotropyReserve::CIsotropyReserve() { SetDefaults(TRUE); }

CIsotropyReserve::CIsotropyReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults(TRUE);
}

// SetDefaults runs twice: first with descriptors, so they exist before the base state is copied
// over, then without, to renew the frame kind, the margins and an empty results list while leaving
// the descriptors alone. The options come last. No matrix is copied, so the copy has no figures
// until InitReserve has run.
CIsotropyReserve::CIsotropyReserve(const CIsotropyReserve& o) : CStudyFrameOf() {
  SetDefaults(TRUE);
  o.CopyMetrologyTo(*this);
  SetDefaults(FALSE);
  TIsotropyOptions::operator=(o);
}

CIsotropyReserve::~CIsotropyReserve() {
  // A frame deleted in mid-drag would otherwise leave the pointer confined. The outline list holds
  // plain pointers, so it has to be emptied explicitly as well.
  ReleaseClip();
  DeleteContourList(m_LobeOutlines);
  DeleteAutocorrelations();
  m_pStrip.reset();
}

void CIsotropyReserve::SetDefaults(BOOL bDescriptors) {
  SetStudyFrameKind(*this, IDR_ISOTROPY_TOOLBAR, IDS_ISOTROPY_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE);
  m_bZScale = FALSE;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  m_nScaleStripWidth = kStripWidth;
  if (bDescriptors && m_Descriptors.GetSize() < VALUE_COUNT) SetValueDescriptors(m_Descriptors, kIsotropyNames);
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

void CIsotropyReserve::DeleteAutocorrelations() {
  m_pLobeImage.reset();
  m_pHalf.reset();
  m_pClamped.reset();
  m_pAutocorrelation.reset();
}

// Each value fills two cells, its name and its figure, so the base class's column count is
// doubled.
void CIsotropyReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  nColumns *= 2;
}

// Only the right margin is reported as non-zero, as it holds the colour strip and the threshold's
// text. A caller may pass null for a margin it does not want.
void CIsotropyReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  if (pLeft) *pLeft = 0;
  if (pTop) *pTop = 0;
  if (pBottom) *pBottom = 0;
  if (pRight) *pRight = m_nMarginRight + kStripTextWidth + m_nScaleStripWidth;
}

// ---- threshold geometry ----

double CIsotropyReserve::ThresholdRange() const {
  if (!m_pHalf) return 0;
  return static_cast<double>(m_pHalf->GetZMax() - m_pHalf->GetZMin()) * m_pHalf->GetStepInLengthUnits(AXIS_Z);
}

double CIsotropyReserve::ThresholdMin() const {
  return m_pHalf ? m_pHalf->GetZMin() * m_pHalf->GetStepInLengthUnits(AXIS_Z) : 0.0;
}

double CIsotropyReserve::ThresholdMax() const {
  return m_pHalf ? m_pHalf->GetZMax() * m_pHalf->GetStepInLengthUnits(AXIS_Z) : 0.0;
}

int CIsotropyReserve::SliceSplit() const {
  // Gives the index of the first strip entry painted in the high colour. With a range of 2 and a
  // threshold of 0.5, 0.25 * 249 = 62.25 gives 62. The clamp keeps it inside the table.
  const double r = ThresholdRange();
  if (!(r > 0)) return 0;
  return std::clamp(SaturatedRound(m_nHighThreshold / r * (kStripEntries - 1)), 0, kStripEntries - 1);
}

CRect CIsotropyReserve::FullGraphArea() const {
  CRect area;
  GetLayoutRect(&area, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  return area;
}

int CIsotropyReserve::MarkerY(const CRect& area) const {
  const double r = ThresholdRange();
  const double f = r > 0 ? m_nHighThreshold / r : 0.0;
  return area.bottom - SaturatedRound(f * (area.bottom - area.top + 1)) - 1;
}

// The hit band is the threshold line plus 5 units above and below, across the width of the graph
// area. For an area from 100 to 300 and a threshold at half the range, the line lies at 200 and
// 195 to 205 count. A hit sets m_bHover as a side effect; a miss leaves it as it was, so
// UpdateCursor clears it.
BOOL CIsotropyReserve::HitTestThreshold(const CPoint& pt) {
  if (!m_pHalf) return FALSE;
  const CRect area = FullGraphArea();
  const double r = ThresholdRange();
  const double f = r > 0 ? m_nHighThreshold / r : 0.0;
  const int y = area.bottom - SaturatedRound(f * (area.bottom - area.top));
  if (pt.x < area.left || pt.x >= area.right || pt.y < y - 5 || pt.y > y + 5) return FALSE;
  m_bHover = TRUE;
  return TRUE;
}

// ---- computation ----

BOOL CIsotropyReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!m_pDocument || m_nBankPosition < 0 || !GetNodeStudiable()) return FALSE;
  m_nResultsLayout = 1;
  // The return values are left aside, so a surface that cannot be correlated still gives a frame,
  // its figures shown as dashes. The colour table comes last because the strip it paints is
  // created in ComputeAutocorrelation.
  ComputeAutocorrelation();
  ComputeIsotropyResults();
  UpdateSliceColourTable();
  return TRUE;
}

BOOL CIsotropyReserve::ComputeAutocorrelation() {
  CBankItem* item = m_pDocument && m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
  if (!item) return FALSE;
  int code = 0;
  const auto* surface = dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code));
  if (!surface || surface->HasNoUsableHeights()) {
    DeleteAutocorrelations();
    return FALSE;
  }
  const CProxyBarGraph progress;
  const BOOL bar = progress.GetBarGraph() != nullptr;
  if (bar) progress.PushLevel();
  // Common exit for the steps that can fail: it drops the whole chain of matrices, the outlines
  // and the image, so no later method meets a half-built set, and pops the progress level that
  // would otherwise stay open.
  auto fail = [&] {
    DeleteAutocorrelations();
    DeleteContourList(m_LobeOutlines);
    m_pImageCache.reset();
    if (bar) progress.PopLevel();
    return FALSE;
  };
  try {
    progress.SetText(LoadStringById(IDS_PROGRESS_FORM_REMOVING));
    progress.SetStage(20, 100);
    std::unique_ptr<CKXMatrix16> flat;
    // The form goes first, because a remaining slope or curvature would dominate the correlation
    // and hide the texture's own lobe.
    if (!RemoveFormByMovingAverage(surface, flat, 5, CurrentComputationContext(), progress) || !flat) return fail();
    flat->CompactZRange(CurrentComputationContext());
    progress.SetText(LoadStringById(IDS_PROGRESS_AUTOCORRELATION));
    progress.SetStage(70, 100);
    std::unique_ptr<CKXMatrix16> correlation;
    if (!ComputeCorrelation(flat.get(), correlation, progress, CurrentComputationContext()) || !correlation) return fail();
    m_pAutocorrelation = std::move(correlation);
    progress.SetText(LoadStringById(IDS_PROGRESS_THRESHOLDING));
    progress.SetStage(80, 100);
    const CKXMatrix16& a = *m_pAutocorrelation;
    // The lower bound is passed as a fraction of this range. With heights from -100 to 300 the
    // range is 400 and (0.5 + 100) / 400 = 0.25125, which stands for 100.5 counts above the
    // minimum and truncates to 100, the level 0. A minimum above 0.5 clamps to 0, and a flat
    // matrix skips the division.
    const double range = static_cast<double>(a.GetZMax()) - a.GetZMin();
    // The band from the level 0 up: the half count keeps the truncation on the level itself.
    const double lower = range > 0 ? std::clamp((0.5 - a.GetZMin()) / range, 0.0, 1.0) : 0.0;
    m_pClamped.reset();
    if (!ThresholdHeights(m_pAutocorrelation.get(), m_pClamped, FALSE, TRUE, 1.0, lower,
                          ShowUserMessage, CurrentComputationContext()) || !m_pClamped) return fail();
    progress.SetText(LoadStringById(IDS_PROGRESS_ZOOMING));
    progress.SetStage(90, 100);
    // An autocorrelation is symmetric about its centre, so half of it shows everything. For 256
    // rows, 256 - 1 - 128 = 127 rows are cropped, leaving rows 0 to 128 with the centre row last;
    // BuildCentralLobe and the direction grid rely on that position.
    const int ny = m_pClamped->GetNy();
    // All columns, rows 0 to the centre row.
    m_pHalf = CropMatrix16(m_pClamped.get(), 0, 0, 0, ny - 1 - ny / 2);
    if (!m_pHalf) return fail();
    // A threshold from a document or the settings stays within the data.
    m_nHighThreshold = std::clamp(m_nHighThreshold, ThresholdMin(), std::max(ThresholdMin(), ThresholdMax()));
    progress.SetStage(90, 100);
    // Runs after the threshold has been brought within the data. Its result is not tested: without
    // a lobe image the isotropy can still be computed, and FindSecondaryPeak reports no peak.
    BuildCentralLobe();
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (bar) progress.PopLevel();
  InitZAxisDisplayPrefs(m_pHalf.get(), *m_pZDisplay);
  m_pZDisplay->m_nRangeMode = 2;
  // Each pixel of this one-column image holds its own index, so UpdateSliceColourTable can repaint
  // the strip by changing the colour table alone. If the image cannot be created, drawing leaves
  // out the strip and its marker.
  m_pStrip = std::make_unique<CDIB>();
  if (m_pStrip->Create(1, kStripEntries, 8)) {
    for (int i = 0; i < kStripEntries; ++i) *m_pStrip->GetPixelAddress(0, i) = static_cast<BYTE>(i);
  } else {
    m_pStrip.reset();
  }
  return TRUE;
}

BOOL CIsotropyReserve::BuildCentralLobe() {
  if (!m_pHalf) return FALSE;
  const CProxyBarGraph progress;
  const BOOL bar = progress.GetBarGraph() != nullptr;
  if (bar) progress.PushLevel();
  progress.SetText(LoadStringById(IDS_PROGRESS_THRESHOLDING));
  progress.SetStage(100, 100);
  m_pLobeImage.reset();
  CBinaryMatrix* image = nullptr;
  const double r = ThresholdRange();
  const double fraction = r > 0 ? std::clamp((m_nHighThreshold - ThresholdMin()) / r, 0.0, 1.0) : 0.0;
  const int ok = BinaryImageFromThresholds(&image, FALSE, TRUE, TRUE, progress, 1.0, fraction, m_pHalf.get(), CurrentComputationContext().GetMessageReceiver());
  m_pLobeImage.reset(image);
  if (!ok || !m_pLobeImage) {
    m_pLobeImage.reset();
    if (bar) progress.PopLevel();
    return FALSE;
  }
  CBinaryMatrix& lobe = *m_pLobeImage;
  lobe.Binarize();
  // Fills from the middle of the last row, which is the centre of the autocorrelation, and gives
  // that region the label 1. FindSecondaryPeak depends on this: 0 is outside the threshold band, 1
  // the central lobe, and anything else another region. The row comes before the column here,
  // unlike in At.
  lobe.FloodFillLabel(lobe.GetNy() - 1, lobe.GetNx() / 2, 1);
  // Outlines are traced on a copy from which the other regions are erased; the original has to
  // keep them for the peak search and the image.
  CBinaryMatrix central(lobe);
  for (int j = 0; j < central.GetNy(); ++j)
    for (int i = 0; i < central.GetNx(); ++i)
      if (central.At(i, j) != 1) central.At(i, j) = 0;
  TraceRegionContours(&central, m_LobeOutlines);
  // The slice colours are fixed into the image here, so changing one of them calls for a rebuild.
  m_pImageCache.reset(BuildGrainImageDIB(m_pLobeImage.get(), m_nLowSliceColor, m_nHighSliceColor, 0, m_nHighSliceColor));
  if (bar) progress.PopLevel();
  return TRUE;
}

CPoint CIsotropyReserve::FindSecondaryPeak(BOOL* pFound) const {
  CPoint best(0, 0);
  if (pFound) *pFound = FALSE;
  if (!m_pClamped || !m_pLobeImage) return best;
  const CKXMatrix16& c = *m_pClamped;
  const int nx = std::min(c.GetNx(), m_pLobeImage->GetNx());
  // The scan covers the rows above the centre row and only what both matrices hold, as heights
  // come from the clamped matrix and labels from the half image at the same coordinates.
  const int rows = std::min(c.GetNy() / 2, m_pLobeImage->GetNy());
  // A circular autocorrelation repeats its maximum at every period, (0, 0) among them: of equal
  // highest points the one nearest the centre is the period, and finding none is its own answer.
  LONG highest = -32000;
  long long nearest = 0;
  BOOL found = FALSE;
  const long long cx = c.GetNx() / 2, cy = c.GetNy() / 2;
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < nx; ++i) {
      const LONG label = m_pLobeImage->At(i, j);
      if (label == 0 || label == 1) continue;
      const long long d = (i - cx) * (i - cx) + (j - cy) * (j - cy);
      // The first candidate is taken whatever its height, so the starting value cannot hide it. Of
      // two points at height 900 with squared distances 2500 and 400, the second replaces the
      // first.
      if (!found || c.At(i, j) > highest || (c.At(i, j) == highest && d < nearest)) {
        highest = c.At(i, j);
        nearest = d;
        best = CPoint(i, j);
        found = TRUE;
      }
    }
  if (pFound) *pFound = found;
  return best;
}

BOOL CIsotropyReserve::ComputeIsotropyResults() {
  // All four figures start as not computed and are filled only as far as the steps succeed:
  // isotropy needs a shortest decay length, the other three also need a secondary peak.
  m_dIsotropy = m_dPeriodicity = m_dPeriod = m_dDirection = kNotComputed;
  if (m_pAutocorrelation && m_pClamped && m_pHalf) {
    double shortest = 0, shortestAngle = 0, longest = 0, longestAngle = 0;
    const int ok = FindAutocorrelationDecayLengths(m_pClamped.get(), shortest, shortestAngle, longest, longestAngle,
                                                   m_nHighThreshold);
    const double none = -8888.0;
    // Shortest and longest decay lengths of 20 and 80 give 25 percent. The none mark on the
    // shortest leaves everything not computed, while on the longest alone it gives 0; the test for
    // a zero length protects the division.
    if (ok && !IsNearlyEqual(shortest, none) && longest != 0) {
      // A direction that never decays within the lags is unbounded: no isotropy at all.
      m_dIsotropy = IsNearlyEqual(longest, none) ? 0.0 : shortest / longest * 100.0;
      BOOL found = FALSE;
      const CPoint peak = FindSecondaryPeak(&found);
      if (found) {
        const CKXMatrix16& c = *m_pClamped;
        // The offset from the centre is taken in millimetres, so that different steps in X and Y
        // do not distort length or angle.
        const double dx = (peak.x - c.GetNx() * 0.5) * c.GetStepMm(AXIS_X);
        const double dy = (peak.y - c.GetNy() * 0.5) * c.GetStepMm(AXIS_Y);
        // In the studiable's own X unit, which the results show beside the value.
        const auto* studiable = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
        const double factor = UnitToMillimetreFactor((studiable ? studiable : &c)->GetLengthUnit(AXIS_X));
        // Converts millimetres to the displayed unit: 0.05 mm with a factor of 0.001 becomes 50.
        m_dPeriod = std::sqrt(dx * dx + dy * dy) / (factor != 0 ? factor : 1.0);
        if (IsNearlyEqual(dx, 0.0)) {
          m_dDirection = kIsoPi / 2;
        } else {
          // Rows run downwards, hence the minus sign. atan covers only the right half plane, so
          // half a turn is added on the left: dx = -3, dy = -3 gives atan(-1) = -45 degrees and
          // then 135. The peak lies above the centre row, which keeps the direction between 0 and
          // 180 degrees; it is stored in radians.
          m_dDirection = std::atan(-dy / dx);
          if (dx <= 0) m_dDirection += kIsoPi;
        }
        m_dPeriodicity = c.GetZMax() != 0 ? c.At(peak.x, peak.y) * 100.0 / c.GetZMax() : kNotComputed;
      }
    }
  }
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
  return TRUE;
}

void CIsotropyReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  ResetResultsList(*this);
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  // The stale marks set here and the purge after the loop enclose the additions, so a value that
  // has been hidden disappears from the document's results. There may be no result manager, and
  // the table is then filled alone.
  CResultManager* results = MarkFrameResultsStale(*this);
  const CString unitX = m->GetLengthUnit(AXIS_X);
  int row = 0, column = 0;
  for (int v = 0; v < VALUE_COUNT && v < m_Descriptors.GetSize(); ++v) {
    const CDisplayedValueDescriptor* d = m_Descriptors[v];
    if (!d || !d->m_bVisible) continue;
    double value = kNotComputed;
    CString unit;
    switch (v) {
      case VALUE_ISOTROPY: value = m_dIsotropy, unit = u"%"; break;
      case VALUE_PERIODICITY: value = m_dPeriodicity, unit = u"%"; break;
      case VALUE_PERIOD: value = m_dPeriod, unit = unitX; break;
      default:
        value = m_dDirection == kNotComputed ? kNotComputed : m_dDirection * kIsoDegreesPerRadian;
        unit = u"\u00B0";
        break;
    }
    const BOOL none = value == kNotComputed;
    // The texture-direction frame reads the Str of the surface as it stands; this one the surface less
    // its form, at the frame's threshold: two quantities, two names in the list and in the results.
    const CString name =
        LoadStringById(v == VALUE_ISOTROPY ? static_cast<UINT>(IDS_TEXTURE_ISOTROPY_FORM_REMOVED) : kIsotropyNames[v]);
    CDisplayedValueDescriptor c(*d);
    c.m_strName = SubstituteMicroSign(name);
    c.m_strUnit.Empty();
    // Name and figure are two cells, both passed as the cell's name with an empty value text. A
    // missing figure shows dashes here, while the document's results receive -8888.
    AddResultToTable(c, CString(), row, column, FALSE);
    const CString shown = v == VALUE_DIRECTION ? FormatAngleWithPrefs(value) : FormatDisplayValue(value);
    c.m_strName = SubstituteMicroSign(none ? CString(u"---") : shown + u" " + unit);
    AddResultToTable(c, CString(), row, column, FALSE);
    if (results)
      results->AddResult(m_nReserveId, name, unit, none ? -8888.0 : value,
                         v == VALUE_ISOTROPY ? CString(ISOTROPY_FORM_REMOVED_KEY) : CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

void CIsotropyReserve::UpdateSliceColourTable() {
  if (!m_pHalf || !m_pStrip) return;
  // Splits the table at the threshold: with a split of 62, entries 0 to 61 take the low colour and
  // 62 to 249 the high one.
  const int k = SliceSplit();
  for (int i = 0; i < kStripEntries; ++i) m_pStrip->SetColorTableEntry(i, i < k ? m_nLowSliceColor : m_nHighSliceColor);
}

// ---- drawing ----

void CIsotropyReserve::PlaceLobeOutlines(const CRect& image) {
  for (POSITION pos = m_LobeOutlines.GetHeadPosition(); pos;) {
    auto* s = static_cast<CSnake*>(m_LobeOutlines.GetNext(pos));
    s->SetLimits(image);
    s->m_nPenColor = m_nCentralLobeColor;
    s->m_bShowHandles = FALSE;
  }
}

void CIsotropyReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect area, full, results;
  GetLayoutRect(&area, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&full, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  const BOOL printing = pDC->IsPrinting();
  int pen = 1, stripText = kStripTextWidth, stripWidth = m_nScaleStripWidth;
  // The layout comes in screen units; on a printer the rectangles and the strip's widths are
  // scaled to the device. A frame marked not printable stops here, after the base class has drawn.
  if (printing) {
    if (!m_bPrintable) return;
    area = ScaleRectToDeviceDpi(pDC, area.left, area.top, area.right, area.bottom);
    full = ScaleRectToDeviceDpi(pDC, full.left, full.top, full.right, full.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    pen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
    stripText = ScaleYToDeviceDpi(pDC, stripText);
    stripWidth = ScaleYToDeviceDpi(pDC, stripWidth);
  }
  const CRect image = FitRectToAspect(area);
  if (m_pImageCache)
    m_pImageCache->DrawInRect(pDC, image.left, image.top, image.right, image.bottom, 1, nullptr, FALSE, 253, SRCCOPY,
                              COLORONCOLOR);
  if (m_nCentralLobeColor != kNoColourEntry) {
    PlaceLobeOutlines(image);
    for (POSITION pos = m_LobeOutlines.GetHeadPosition(); pos;)
      static_cast<CSnake*>(m_LobeOutlines.GetNext(pos))->Draw(pDC, image);
  }
  {
    CPen framePen(PS_SOLID, pen,
                  GetStandardColor(m_BkColor == kNoColourEntry ? 0 : GetContrastColourIndex(m_BkColor)));
    if (m_BkColor == kNoColourEntry) framePen.DeleteObject(), framePen.CreatePen(PS_SOLID, pen, RGB(0, 0, 0));
    CPen* old = pDC->SelectObject(&framePen);
    const POINT outline[5] = {{image.left, image.top}, {image.right, image.top}, {image.right, image.bottom},
                              {image.left, image.bottom}, {image.left, image.top}};
    pDC->Polyline(outline, 5);
    pDC->SelectObject(old);
  }
  // The strip in the right margin, the threshold marker beside it.
  if (m_pStrip && m_pHalf) {
    const CRect strip(full.right - stripText - stripWidth, full.top, full.right - stripText, full.bottom);
    m_pStrip->DrawInRect(pDC, strip.left, strip.top, strip.right, strip.bottom, 1, nullptr, FALSE, 253, SRCCOPY,
                         COLORONCOLOR);
    CBrush black;
    black.CreateSolidBrush(RGB(0, 0, 0));
    CRect around = strip;
    pDC->FrameRect(&around, &black);
    int e = std::clamp((full.bottom - full.top) / 10, 5, 10);
    int height = StudyCaptionHeight();
    if (printing) e = ScaleYToDeviceDpi(pDC, e), height = ScaleYToDeviceDpi(pDC, height);
    const int y = MarkerY(full), x = strip.right;
    const COLORREF text = GetStandardColor(m_nTextColor);
    CPen markerPen(PS_SOLID, 1, text);
    CBrush markerBrush;
    markerBrush.CreateSolidBrush(text);
    CPen* oldPen = pDC->SelectObject(&markerPen);
    CBrush* oldBrush = pDC->SelectObject(&markerBrush);
    const POINT triangle[3] = {{x, y}, {x + e, y - e / 2}, {x + e, y + e / 2}};
    pDC->Polygon(triangle, 3);
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(oldPen);
    CFont font;
    font.CreateFont(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                    CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
    CFont* oldFont = pDC->SelectObject(&font);
    const COLORREF oldText = pDC->SetTextColor(text);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const UINT oldAlign = pDC->SetTextAlign(TA_LEFT | TA_TOP);
    const double shown = std::fabs(m_nHighThreshold) < 0.001 ? 0.0 : m_nHighThreshold;
    const CRect clip(x, full.top - e, full.right, full.bottom + e);
    pDC->ExtTextOut(x + SaturatedLong(1.3 * e), y - height / 2, ETO_CLIPPED, &clip, FormatDisplayValue(shown),
                    nullptr);
    pDC->SetTextAlign(oldAlign);
    pDC->SetBkMode(oldMode);
    pDC->SetTextColor(oldText);
    pDC->SelectObject(oldFont);
  }
  if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
  // The direction grid over the half autocorrelation.
  if (m_pHalf) {
    const CKXMatrix16& h = *m_pHalf;
    // Both sides are brought to millimetres, because the two axes may have different units and the
    // grid's angles must be true on the surface.
    const double factorX = UnitToMillimetreFactor(h.GetLengthUnit(AXIS_X));
    const double factorY = UnitToMillimetreFactor(h.GetLengthUnit(AXIS_Y));
    const double W = (h.GetNx() - 1) * h.GetStepInLengthUnits(AXIS_X) * factorX;
    const double H = (h.GetNy() - 1) * h.GetStepInLengthUnits(AXIS_Y) * factorY;
    if (W > 0 && H > 0) {
      // Takes the largest half circle that fits around the middle of the bottom edge: a half
      // matrix 4 mm wide and 2.5 mm high gives a radius of 2 mm. sx and sy scale separately, so it
      // may appear as an ellipse.
      const double r = std::min(H, W / 2);
      const double sx = image.Width() / W, sy = image.Height() / H;
      const double cx = (image.left + image.right) / 2.0, cy = image.bottom;
      const int width = printing ? std::max(1, ScaleYToDeviceDpi(pDC, 1) / 2) : 1;
      CPen solid(PS_SOLID, width, GetStandardColor(m_nAxisColor));
      CPen dotted(PS_DOT, width, GetStandardColor(GetShadeColourIndex(m_nAxisColor)));
      CPen* old = pDC->SelectObject(&solid);
      auto at = [&](double degrees, double radius) {
        const double a = degrees * kIsoPi / 180.0;
        return CPoint(SaturatedRound(cx + radius * std::cos(a) * sx),
                      SaturatedRound(cy - radius * std::sin(a) * sy));
      };
      pDC->MoveTo(at(0, r));
      for (int k = 1; k <= 36; ++k) pDC->LineTo(at(5.0 * k, r));
      for (int deg = 0; deg <= 180; deg += 10) {
        const BOOL major = deg % 30 == 0;
        pDC->SelectObject(major ? &solid : &dotted);
        // Every third line starts at the centre; the others begin at a fifth of the radius, so
        // that the lines do not crowd together there.
        pDC->MoveTo(at(deg, major ? 0.0 : 0.2 * r));
        pDC->LineTo(at(deg, r));
      }
      pDC->SelectObject(old);
    }
  }
}

// ---- threshold drag ----

void CIsotropyReserve::ReleaseClip() {
  m_dragClip.Release();
}

void CIsotropyReserve::UpdateCursor(UINT nFlags, int x, int y) {
  if (HitTestThreshold(IsoClientToPage(m_pView, x, y))) {
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZENS));
    return;
  }
  m_bHover = FALSE;
  CMetrologyReserve::UpdateCursor(nFlags, x, y);
}

void CIsotropyReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint pt = IsoClientToPage(m_pView, x, y);
  CRect zone = FullGraphArea();
  zone.InflateRect(0, 5);
  if (!m_pHalf || !zone.PtInRect(pt) || !HitTestThreshold(pt)) {
    CMetrologyReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  m_nDragState = 1;
  m_ptLast = m_ptPrevious = pt;
  const CRect full = FullGraphArea();
  m_rcDrag = full;
  const double r = ThresholdRange();
  // The drag rectangle is shifted by the distance between pointer and marker. With the marker at
  // 200 and the grab at 203, an area from 100 to 300 becomes 103 to 303, so the threshold meets
  // the ends of its range when the pointer meets those of the rectangle.
  const int at = full.bottom - SaturatedRound((r > 0 ? m_nHighThreshold / r : 0.0) * full.Height());
  m_rcDrag.OffsetRect(0, pt.y - at);
  m_dragClip.Confine(m_pView, m_rcDrag);
}

void CIsotropyReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (m_nDragState == 0) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  CPoint pt = IsoClientToPage(m_pView, x, y);
  pt.y = std::clamp<int>(pt.y, m_rcDrag.top, std::max(m_rcDrag.top, m_rcDrag.bottom));
  const int dy = pt.y - m_ptLast.y;
  m_ptPrevious = m_ptLast;
  m_ptLast = pt;
  if (dy == 0) return;
  const CRect full = FullGraphArea();
  // Upward movement raises the threshold: with a range of 2 over 200 units, 10 units up add 0.1.
  if (full.Height() > 0)
    m_nHighThreshold = std::clamp(m_nHighThreshold - dy * ThresholdRange() / full.Height(), ThresholdMin(),
                                  ThresholdMax());
  // The ends of the drag are the ends of the data, whatever the pixels' rounding left on the way.
  if (pt.y <= m_rcDrag.top) m_nHighThreshold = ThresholdMax();
  if (pt.y >= m_rcDrag.bottom) m_nHighThreshold = ThresholdMin();
  // Only the strip and the figures follow the pointer. The lobe image is rebuilt on release, so
  // until then the peak search uses the regions of the last image built.
  UpdateSliceColourTable();
  ComputeIsotropyResults();
  if (m_pView) DocWindows().InvalidateReserve(m_pView, this);
}

void CIsotropyReserve::OnLButtonUp(UINT, int, int) {
  if (!m_pHalf) return;
  m_nDragState = 0;
  ReleaseClip();
  m_bHover = FALSE;
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  // The lobe comes first, because the figures read its labels.
  BuildCentralLobe();
  ComputeIsotropyResults();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

// ---- commands ----

BOOL CIsotropyReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteImageScaleCommands(menu, FALSE);
  CMenuInserter after = InsertAfterBackgroundColour(menu);
  after.Separator();
  after.ColourPopup(ID_STUDY_AXES_COLOR);
  after.ColourPopup(ID_STUDY_TEXT_COLOR);
  after.ColourPopup(ID_ISOTROPY_LOBE_COLOR, TRUE);
  after.ColourPopup(ID_STUDY_LOW_SLICE_COLOR);
  after.ColourPopup(ID_SLICE_HIGH_COLOR);
  after.Separator();
  RemoveDoubledSeparators(menu);
  return TRUE;
}

BOOL CIsotropyReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (IsColourPick(nID)) {
    const int i = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL changed = FALSE;
    // Picks from different popups share their ids; the command stored on opening says which colour
    // is meant. A pick for another popup goes to the base class, followed by a refresh of the
    // views.
    switch (m_nPendingFillInCommand) {
      case ID_ISOTROPY_LOBE_COLOR:
        if (i != m_nCentralLobeColor && i >= 0 && i <= kMaxFrameColorIndex) m_nCentralLobeColor = i, changed = TRUE;
        break;
      case ID_STUDY_LOW_SLICE_COLOR:
      case ID_SLICE_HIGH_COLOR: {
        int& colour = m_nPendingFillInCommand == ID_STUDY_LOW_SLICE_COLOR ? m_nLowSliceColor : m_nHighSliceColor;
        if (i != colour && IsSliceColour(i)) {
          colour = i;
          BuildCentralLobe();
          UpdateSliceColourTable();
          changed = TRUE;
        }
        break;
      }
      default: {
        const BOOL result = CMetrologyReserve::OnCommand(nID);
        if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
        return result;
      }
    }
    if (changed) m_nRedrawState = 3;
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return changed;
  }
  switch (nID) {
    case ID_ISOTROPY_LOBE_COLOR:
    case ID_STUDY_LOW_SLICE_COLOR:
    case ID_SLICE_HIGH_COLOR: {
      m_nPendingFillInCommand = nID;
      std::unique_ptr<CKXMenu> popup(NewStudyColourMenu(nID == ID_ISOTROPY_LOBE_COLOR, nID));
      if (popup) FrameTrackMenuUnderToolbarButton(nID, popup.get());
      return FALSE;
    }
    default: return CMetrologyReserve::OnCommand(nID);
  }
}

void CIsotropyReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  if (index >= 0) {
    switch (id) {
      case ID_ISOTROPY_LOBE_COLOR: pCmdUI->SetCheck(index == m_nCentralLobeColor); return;
      case ID_STUDY_LOW_SLICE_COLOR: pCmdUI->SetCheck(index == m_nLowSliceColor); return;
      case ID_SLICE_HIGH_COLOR: pCmdUI->SetCheck(index == m_nHighSliceColor); return;
      default: break;
    }
  }
  CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CIsotropyReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_nCentralLobeColor")) return FALSE;
  x.Colour(u"m_nCentralLobeColor", m_nCentralLobeColor, m_nCentralLobeColor, kMaxFrameColorIndex);
  x.Colour(u"m_nLowSliceColor", m_nLowSliceColor, m_nLowSliceColor, kMaxFrameColorIndex, TRUE);
  x.Colour(u"m_nHighSliceColor", m_nHighSliceColor, m_nHighSliceColor, kMaxFrameColorIndex, TRUE);
  // The limits of the data may not be known at this point, so only a finite number is asked for;
  // ComputeAutocorrelation later brings it within them.
  x.Double(u"m_nHighThreshold", m_nHighThreshold, m_nHighThreshold, CSettingsExchange::Finite());
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int k) { return kIsotropyKeys[k]; },
               [this](int k) { return m_Descriptors[k]->m_bVisible; }, TRUE);
  return TRUE;
}

// ---- archive ----

void CIsotropyReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // Reading must follow this order. m_nStored1 and m_nStored2 take no part in the computations
    // or the drawing here, but keep their place in the layout.
    ar << m_nHighThreshold << static_cast<LONG>(m_nLowSliceColor) << static_cast<LONG>(m_nHighSliceColor)
       << static_cast<LONG>(m_nStored1) << static_cast<LONG>(m_nStored2) << static_cast<LONG>(m_nCentralLobeColor);
    study_archive::SerializeReserved(ar);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 5);
  if (schema == 1) model_archive::SkipBytes(ar, kIsotropyOldBlockBytes, CArchiveException::endOfFile);
  double threshold = 0;
  ar >> threshold;
  // A NaN would pass through the later std::clamp unchanged, so it is stopped at the source.
  if (!std::isfinite(threshold)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  m_nHighThreshold = threshold;
  m_nLowSliceColor = ReadColourIndex(ar, version);
  m_nHighSliceColor = ReadColourIndex(ar, version);
  // Documents up to schema 4 have the background and text colours between the slice colours and
  // the two stored numbers; reading them at another place would shift all that follows.
  if (schema <= 4) {
    m_BkColor = ReadColourIndex(ar, version);
    m_nTextColor = ReadColourIndex(ar, version);
  }
  LONG first = 0, second = 0;
  ar >> first >> second;
  m_nStored1 = first;
  m_nStored2 = second;
  if (schema >= 4) m_nCentralLobeColor = ReadColourIndex(ar, version);
  if (schema >= 3) study_archive::SerializeReserved(ar);
}
