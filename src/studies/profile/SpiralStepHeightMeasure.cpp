// The summits height measure: the opening, the levelling on the line of the opened profile, the
// summits above the Gaussian mean line, their values, the results list and what the graph shows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "DC.h"
#include "DeviceScaling.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "NumbersPrefs.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "Morphology.h"
#include "NoValue.h"
#include "ResultManager.h"
#include "SmallMeasurements.h"
#include "SpiralStepHeightReserve.h"
#include "StandardColors.h"
#include "StudyValueTable.h"
#include "StyleDescriptor.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Utilities.h"

namespace summits {

// The first two are lengths in millimetres, turned into points by FindSummits; the third is a
// plain ratio.
constexpr double kMeanLineCutoffMm = 0.25;
constexpr double kEndZoneMm = 0.125;
constexpr double kRelevanceRatio = 0.05;

// Nearest integer, halves away from zero; out-of-range values saturate.
long Round(double d) {
  // NaN and infinities give 0 rather than a limit. The test must come first, because NaN fails the
  // comparisons inside clamp and would pass through it.
  if (!std::isfinite(d)) return 0;
  return SaturatedRound(std::clamp(d, -2.0e9, 2.0e9));
}

// Row label and unit kind (0 none, 1 Z, 2 X) of the four displayed values.
struct TSummitValue {
  UINT nRowLabel;
  int nUnit;
};
// The order must match the array filled by GetSummitValues, since UpdateResultsTable reads both
// with the same index.
constexpr TSummitValue kValues[CSpiralStepHeightReserve::SUMMIT_VALUE_COUNT] = {
    {IDS_SUMMITS_HEIGHT_DEVIATION, 1},
    {IDS_SUMMITS_MAX_HEIGHT_INDEX, 0},
    {IDS_SUMMITS_MIN_HEIGHT_INDEX, 0},
    {IDS_SUMMITS_MEAN_WIDTH, 2}};

}  // namespace summits

// m_pProfile is either the bank profile itself or a levelled copy owned by this frame. Only the
// copy is deleted, and afterwards both pointers are equal again, so repeated calls do nothing
// more.
void CSpiralStepHeightReserve::DropWorkingCopy() {
  if (m_pProfile != m_pBankProfile) delete m_pProfile;
  m_pProfile = m_pBankProfile;
}

// The summits are found by a search and not placed by hand, so no bar or mover is left active and
// rebuilding them amounts to measuring again.
void CSpiralStepHeightReserve::RebuildBarMovers() {
  for (CMeasureBar& b : m_Bars) b.m_bActive = FALSE;
  for (CBarMover& m : m_BarMovers) m.m_bActive = FALSE;
  if (m_pBankProfile) ComputeMeasure();
}

// Runs the whole chain: opening, line fit, levelled copy, summit search, reference level, values
// and table. A return before the copy is made leaves m_pProfile on the bank profile, no summits
// and no masks.
void CSpiralStepHeightReserve::ComputeMeasure() {
  // Lengths beyond a quarter of the profile would open it away entirely.
  const double length = m_pBankProfile ? m_pBankProfile->GetXLengthMm() : 0.0;
  // The members themselves are cut, not just local copies: on a 4 mm profile a spacing of 1.5 mm
  // becomes 1 mm for good. Without a usable length both become 0.
  const double quarter = std::isfinite(length) && length > 0 ? length / 4 : 0.0;
  auto clampLength = [&](double& d) { d = std::isfinite(d) ? std::clamp(d, 0.0, quarter) : 0.0; };
  clampLength(m_StepSpacing);
  clampLength(m_StepMinWidth);

  DropWorkingCopy();
  m_nbSteps = 0;
  m_pZoneMask.reset();
  m_pReferenceMask.reset();
  if (!m_pBankProfile) return;

  const double stepMm = m_pBankProfile->GetStepMm(AXIS_X);
  // The opening width in points is made odd so that it has a centre point. With 0.1 and 0.01 mm at
  // a step of 0.001 mm, 110 points become 111; a width rounded to 0 becomes 1.
  long width = stepMm > 0 ? summits::Round((m_StepSpacing + m_StepMinWidth) / stepMm) : 1;
  if (width % 2 == 0) ++width;
  std::unique_ptr<CKXMatrix16> opened = FlatOpening(m_pBankProfile, static_cast<int>(width), 1, TRUE);
  if (!opened) return;

  double slope = 0, intercept = 0, slopeY = 0;
  // The line is fitted to the opened profile, where peaks narrower than the opening width are gone
  // and so cannot tilt it. Without levelling, slope and intercept stay 0 and the copy keeps its
  // heights.
  if (m_bLevelOnUpperEnvelope) FitLeastSquaresPlane(opened.get(), slope, intercept, slopeY, 0);
  auto working = std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(m_pBankProfile->Clone()));
  LONG* samples = working->GetSamples();
  // Each point loses the height of the line at its index, cut towards zero to whole Z steps: 12.7
  // takes off 12, and -3.9 adds 3. This happens on the clone, so the bank profile keeps its
  // samples.
  for (int i = 0; i < working->m_nx; ++i) samples[i] -= SaturatedLong(std::trunc(i * slope + intercept));
  working->CompactZRange(CurrentComputationContext());
  m_pOpenedProfile = std::move(opened);
  // Ownership passes to the raw pointer here; DropWorkingCopy is what deletes the copy later.
  m_pProfile = working.release();

  FindSummits(*m_pProfile);
  // The reference level must be known before ComputeSummitValues, which measures heights from it.
  // Points marked MASK_NOT_MEASURED are left out, and if no point remains the level is 0 instead
  // of a division by zero.
  if (m_pZoneMask) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < m_pProfile->m_nx; ++i) {
      if (m_pZoneMask->Cell(i, 0) == MASK_NOT_MEASURED) continue;
      sum += m_pProfile->GetSamples()[i];
      ++count;
    }
    m_dReferenceLevel = count ? sum / count : 0.0;
    ComputeSummitValues();
  }

  // The Z display and the axes still describe the previous profile and must follow the new one.
  // The table comes last because it reads the new values and units.
  InitZAxisDisplayPrefs(m_pProfile, *m_pZDisplay);
  for (CMeasureBar& b : m_Bars) b.m_bActive = FALSE;
  for (CBarMover& m : m_BarMovers) m.m_bActive = FALSE;
  m_bAxesUpToDate = FALSE;
  const CRect results = GetResultsRect();
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
}

// Marks the points above the Gaussian mean line, clears both ends and the short runs, then trims
// and tests each remaining run. The mask is handed over only at the end, so after an early return
// it is still null and ComputeMeasure skips the values.
void CSpiralStepHeightReserve::FindSummits(const CKXMatrix16& working) {
  const int nx = working.m_nx;
  const double length = working.GetXLengthMm();
  // A single point has no length to measure summits against.
  if (nx < 2 || !(length > 0)) return;
  CKXMatrix16* pWave = nullptr;
  const CProxyBarGraph silent(nullptr);
  const BOOL filtered = ApplyStudiableFilter(&working, nullptr, nullptr, FALSE, &pWave, TRUE, FILTER_CODE_GAUSSIAN,
                                             FALSE, FALSE, silent, summits::kMeanLineCutoffMm,
                                             summits::kMeanLineCutoffMm, ReadFilterPrefs(), CurrentComputationContext());
  // Ownership is taken before the test, so a line returned along with a failure is freed too. The
  // lengths must agree because the two profiles are compared point by point.
  std::unique_ptr<CKXMatrix16> meanLine(pWave);
  if (!filtered || !meanLine || meanLine->m_nx != nx) return;

  // The minimum width in points: 0.01 mm on a 4 mm profile of 8000 points gives 20. It is at least
  // 1, so a width of 0 still works.
  const long w = std::max(summits::Round(m_StepMinWidth / length * nx), 1L);
  // The search works on a plain row; the mask (with its border) takes it at the end.
  std::vector<BYTE> row(static_cast<size_t>(nx), 0);
  BYTE* cells = row.data();
  m_nbSteps = 0;
  // The mean line may have a Z step of its own, so both heights are turned into millimetres before
  // they are subtracted.
  const double zMm = working.GetStepMm(AXIS_Z), meanZMm = meanLine->GetStepMm(AXIS_Z);
  const LONG* z = working.GetSamples();
  const LONG* mean = meanLine->GetSamples();
  auto above = [&](int i) { return z[i] * zMm - mean[i] * meanZMm; };
  for (int i = 0; i < nx; ++i) cells[i] = above(i) > 0 ? SUMMIT_CODE : 0;

  // With 8000 points over 4 mm, 250 are cleared at each end. The cap at half the points keeps both
  // fills inside the row on a very short profile.
  const int ends = static_cast<int>(std::clamp(summits::Round(summits::kEndZoneMm / length * nx), 0L, static_cast<long>(nx / 2)));
  std::fill(cells, cells + ends, 0);
  std::fill(cells + nx - ends, cells + nx, 0);

  // Runs of either value shorter than w are cleared.
  for (int s = 0; s < nx;) {
    int t = s;
    while (t < nx && cells[t] == cells[s]) ++t;
    // Clearing writes 0, so only summit runs change; a short gap between two summits stays and
    // keeps them apart.
    if (t - s < w) std::fill(cells + s, cells + t, 0);
    s = t;
  }

  const double zRangeMm = working.ZStepsToMm(static_cast<double>(working.GetZMax()) - working.GetZMin());
  for (int s = 0; s < nx;) {
    if (cells[s] != SUMMIT_CODE) {
      ++s;
      continue;
    }
    int t = s;
    while (t < nx && cells[t] == SUMMIT_CODE) ++t;
    const int runLength = t - s;
    if (runLength < w) {
      std::fill(cells + s, cells + t, 0);
      s = t;
      continue;
    }
    // The margin is a share of the run: 0.1 on 50 points clears 5 at each end. The cut is limited
    // to the run so that the fills cannot reach its neighbours.
    const int margin = static_cast<int>(std::max(summits::Round(runLength * m_dMarginSize), 0L));
    const int cut = std::min(margin, runLength);
    std::fill(cells + s, cells + s + cut, 0);
    std::fill(cells + t - cut, cells + t, 0);
    // The trimmed run without its last point.
    double sum = 0;
    int count = 0;
    // For a run starting at s = 100 and ending before t = 150, with a margin of 5, the mean covers
    // points 105 to 143.
    for (int i = s + margin; i <= t - 2 - margin; ++i) {
      sum += above(i);
      ++count;
    }
    // The mean height above the mean line must exceed 5 % of the Z range: more than 0.01 mm for a
    // range of 0.2 mm. A run with no point to average is kept, and a zero range gives a ratio of 0
    // without dividing.
    const bool relevant = count == 0 || (zRangeMm != 0 ? sum / count / zRangeMm : 0.0) > summits::kRelevanceRatio;
    if (relevant)
      ++m_nbSteps;
    else
      std::fill(cells + s, cells + t, 0);
    s = t;
  }
  auto mask = std::make_unique<CMask>(nx, 1);
  mask->Fill(0);
  for (int i = 0; i < nx; ++i) mask->Cell(i, 0) = cells[i];
  m_pZoneMask = std::move(mask);
  m_pMeanLineProfile = std::move(meanLine);
}

// Walks the marked runs from left to right and fills one entry for each, up to m_nbSteps. Entries
// that find no run keep NO_VALUE, and all three arrays share the same index.
void CSpiralStepHeightReserve::ComputeSummitValues() {
  if (!m_pZoneMask || !m_pProfile) return;
  const size_t n = static_cast<size_t>(std::max(m_nbSteps, 0));
  m_aStepHeights.assign(n, NO_VALUE);
  m_aStepWidths.assign(n, NO_VALUE);
  m_aStepPositions.assign(n, SaturatedLong(NO_VALUE));
  const int nx = std::min(m_pProfile->m_nx, m_pZoneMask->GetNx());
  const LONG* z = m_pProfile->GetSamples();
  size_t j = 0;
  for (int k = 0; k < nx && j < n;) {
    if (m_pZoneMask->Cell(k, 0) != SUMMIT_CODE) {
      ++k;
      continue;
    }
    int l = k;
    long highest = 0;
    for (; l < nx && m_pZoneMask->Cell(l, 0) == SUMMIT_CODE; ++l) {
      const long u = summits::Round(z[l] - m_dReferenceLevel);
      // The first point sets the maximum, not 0; otherwise a summit lying wholly below the
      // reference level would be given height 0.
      if (l == k || u > highest) highest = u;
    }
    m_aStepHeights[j] = std::fabs(m_pProfile->ZStepsToLengthUnit(static_cast<double>(highest)));
    m_aStepWidths[j] = std::fabs((l - k) * m_pProfile->GetStepInLengthUnits(AXIS_X));
    // l is one past the last point of the run, so k = 105 and l = 145 give a width of 40 steps and
    // the centre point 124.
    m_aStepPositions[j] = (l + k - 1) / 2;
    ++j;
    k = l;
  }
}

void CSpiralStepHeightReserve::GetSummitValues(double values[SUMMIT_VALUE_COUNT]) const {
  std::fill(values, values + SUMMIT_VALUE_COUNT, NO_VALUE);
  const int n = std::min(m_nbSteps, static_cast<int>(std::min(m_aStepHeights.size(), m_aStepWidths.size())));
  if (n < 1) return;
  int highest = 0, lowest = 0;
  double widths = 0;
  for (int i = 0; i < n; ++i) {
    // The strict comparisons keep the first of several equal summits. A single summit is both
    // highest and lowest, which gives deviation 0 and index 1 twice.
    if (m_aStepHeights[i] > m_aStepHeights[highest]) highest = i;
    if (m_aStepHeights[i] < m_aStepHeights[lowest]) lowest = i;
    widths += m_aStepWidths[i];
  }
  values[0] = m_aStepHeights[highest] - m_aStepHeights[lowest];
  // Indexes are shown from 1, like the numbers DrawMeasureAnnotations writes over the summits.
  values[1] = highest + 1;
  values[2] = lowest + 1;
  values[3] = widths / n;
}

void CSpiralStepHeightReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  ++nColumns;
  ++nRows;
}

void CSpiralStepHeightReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  if (!m_pProfile) return;
  // An existing list is replaced by an empty one, so that the rows of the last measure do not
  // remain among the new ones.
  if (m_pListText) m_pListText = std::make_unique<CListText>();
  // Earlier results are marked stale, the visible values are added again, and the purge after the
  // loop removes the rest. A value hidden since the last update thus leaves the result manager.
  CResultManager* results = MarkFrameResultsStale(*this);
  int row = 0, column = 0;
  CDisplayedValueDescriptor corner;
  corner.m_nNameStringId = -1;
  AddResultToTable(corner, CString(), row, column, TRUE);
  double values[SUMMIT_VALUE_COUNT];
  GetSummitValues(values);
  const CString unitX = m_pProfile->GetLengthUnit(AXIS_X), unitZ = m_pProfile->GetLengthUnit(AXIS_Z);
  for (int v = 0; v < SUMMIT_VALUE_COUNT && v < m_Descriptors.GetSize(); ++v) {
    const CDisplayedValueDescriptor* d = m_Descriptors[v];
    if (!d || !d->m_bVisible) continue;
    const CString label = LoadStringById(summits::kValues[v].nRowLabel);
    const CString unit = summits::kValues[v].nUnit == 1 ? unitZ : summits::kValues[v].nUnit == 2 ? unitX : CString();
    CDisplayedValueDescriptor cell;
    cell.m_Style = d->m_Style;
    cell.m_nNameStringId = d->m_nNameStringId;
    cell.m_strName = label;
    AddResultToTable(cell, CString(), row, column, FALSE);
    cell.m_strName.Empty();
    // A missing value appears as asterisks in the table, while the result manager receives
    // NO_VALUE itself.
    CString text(u"*****");
    if (!IsNoValue(values[v])) text = FormatDisplayValue(values[v]) + (unit.IsEmpty() ? CString() : u" " + unit);
    AddResultToTable(cell, text, row, column, TRUE);
    if (results) results->AddResult(m_nReserveId, label, unit, values[v], CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

void CSpiralStepHeightReserve::DrawMeasureAnnotations(CDC* pDC, const CRect& graph) {
  if (!pDC || graph.IsRectEmpty() || !m_pZoneMask || !m_pProfile || m_pProfile->m_nx < 1) return;
  const CKXMatrix16& p = *m_pProfile;
  const int nx = std::min(p.m_nx, m_pZoneMask->GetNx());
  // The graph width is shared among the points, so the index one past a run gives its right edge:
  // for 1000 points on 500 pixels, a run from 100 to 150 lies between 50 and 75 pixels from the
  // left.
  const double perPoint = static_cast<double>(graph.Width()) / p.m_nx;
  auto xOf = [&](double i) { return graph.left + static_cast<int>(summits::Round(i * perPoint)); };
  const int outline = ScaleYToDeviceDpi(pDC, 2);
  const COLORREF shade = GetStandardColor(m_MarginColor);
  CPen shadePen(PS_SOLID, 1, shade);
  CBrush shadeBrush(shade);
  CPen* oldPen = pDC->SelectObject(&shadePen);
  // The dotted detection line often lies on the mean line: its gaps must not erase it.
  const int oldBk = pDC->SetBkMode(TRANSPARENT);
  const LONG* z = p.GetSamples();
  for (int s = 0; s < nx;) {
    if (m_pZoneMask->Cell(s, 0) == 0) {
      ++s;
      continue;
    }
    int t = s;
    LONG high = z[s], low = z[s];
    for (; t < nx && m_pZoneMask->Cell(t, 0) != 0; ++t) {
      high = std::max(high, z[t]);
      low = std::min(low, z[t]);
    }
    for (int x : {xOf(s), xOf(t)}) {
      pDC->MoveTo(x, graph.top);
      pDC->LineTo(x, graph.bottom);
    }
    // The band spans the highest and lowest sample of the run plus the outline. The added 1 makes
    // up for FillRect leaving out the right and bottom edges, and the intersection keeps the band
    // out of the graph margins.
    CRect band(xOf(s), MapToPixel(graph, high) - outline, xOf(t) + 1, MapToPixel(graph, low) + outline + 1);
    band.IntersectRect(&band, &graph);
    if (!band.IsRectEmpty()) pDC->FillRect(&band, &shadeBrush);
    s = t;
  }
  CPen redSolid(PS_SOLID, 1, RGB(255, 0, 0)), redDotted(PS_DOT, 1, RGB(255, 0, 0));
  auto across = [&](CPen& pen, double level) {
    pDC->SelectObject(&pen);
    const int y = MapToPixel(graph, level);
    pDC->MoveTo(graph.left, y);
    pDC->LineTo(graph.right, y);
  };
  across(redSolid, static_cast<double>(SaturatedLong(m_dReferenceLevel)));
  across(redDotted, static_cast<double>(m_nDetectionLevel));
  // The old pen goes back before the early return, because the local pens are destroyed on leaving
  // and must not still be selected then.
  pDC->SelectObject(oldPen);
  if (m_nbSteps < 1) {
    pDC->SetBkMode(oldBk);
    return;
  }
  CStyleDescriptor ui;
  LOGFONTW lf{};
  ui.MakeLogFont(lf, pDC);
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* oldFont = pDC->SelectObject(&font);
  const COLORREF oldColour = pDC->SetTextColor(GetStandardColor(m_nAxisColor));
  const int fontSize = std::abs(lf.lfHeight);
  // With display type 1 the numbers hang one font height below the graph; otherwise they stand one
  // font height above it. The alignment and y must change together.
  const bool below = m_pZDisplay && m_pZDisplay->m_nDisplayType == 1;
  const UINT oldAlign = pDC->SetTextAlign(TA_CENTER | (below ? TA_TOP : TA_BOTTOM));
  const int y = below ? graph.bottom + fontSize : graph.top - fontSize;
  for (int j = 0; j < m_nbSteps && j < static_cast<int>(m_aStepPositions.size()); ++j)
    pDC->TextOut(xOf(static_cast<double>(m_aStepPositions[j])), y, FormatDisplayValue(j + 1));
  pDC->SetTextAlign(oldAlign);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldBk);
  pDC->SelectObject(oldFont);
}
