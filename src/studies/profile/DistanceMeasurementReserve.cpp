/*
 * Measures a profile between pairs of bars, or at its lowest, highest and cursor points, then
 * publishes the numbers and lays them out as a text table. ComputeMeasure picks the branch from
 * m_nType; either branch marks the frame's results stale, adds the visible ones again, purges the
 * rest and calls UpdateResultsTable, which rebuilds the list text. A pair spans three parallel
 * stores, two entries of m_Bars, one of m_BarMovers and one in each vector of m_Values, and
 * EnsureBarPairs brings their sizes back in step, so ComputeMeasures calls it before indexing
 * them. Descriptor visibility decides both what is published and what is tabulated.
 */
#include "DistanceMeasurementReserve.h"

#include <algorithm>
#include <memory>

#include "AngleFormat.h"
#include "CmdTarget.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProxyBarGraph.h"
#include "ResultManager.h"
#include "StudyFrameKind.h"
#include "StudyValueTable.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets MFC hand older schema numbers to Serialize; without it, loading an
// object stored with another number would throw a bad-schema exception.
IMPLEMENT_SERIAL(C2DDistanceMeasurementReserve, CProfileMeasureReserve, VERSIONABLE_SCHEMA | 11)

namespace distance_frame {

const CString kNoValueText(u"*****");

// The row index in kValues is the value number itself: rows 0 to 12 follow EDistanceValue and 13
// to 15 are the lowest, highest and cursor points. Reordering the rows would attach names to the
// wrong numbers.
struct TValueRow {
  UINT nNameId;
  BOOL bVisible;
};

// Name and default visibility of the sixteen displayed values.
const TValueRow kValues[C2DDistanceMeasurementReserve::DISPLAYED_VALUE_COUNT] = {
    {IDS_MEASURE_HORIZONTAL, TRUE},      {IDS_MEASURE_HEIGHT, TRUE},         {IDS_MEASURE_OBLIQUE, FALSE},
    {IDS_MEASURE_SLOPE, FALSE},          {IDS_MEASURE_ANGLE, FALSE},         {IDS_STEP_MEAN_HEIGHT, FALSE},
    {IDS_MEASURE_RADIUS, FALSE},         {IDS_MEASURE_LS_SLOPE, FALSE},      {IDS_MEASURE_LS_ANGLE, FALSE},
    {IDS_MEASURE_LEFT_ABSCISSA, FALSE},  {IDS_MEASURE_RIGHT_ABSCISSA, FALSE}, {IDS_MEASURE_LEFT_HEIGHT, FALSE},
    {IDS_MEASURE_RIGHT_HEIGHT, FALSE},   {IDS_MEASURE_MIN_HEIGHT, TRUE},     {IDS_MEASURE_MAX_HEIGHT, TRUE},
    {IDS_MEASURE_CURSOR, TRUE}};

enum TUnitKind { UNIT_X, UNIT_Z, UNIT_SLOPE, UNIT_DEGREES };

// Indexed by EDistanceValue, so its order must follow that enum. The three point values have no
// entry, because the coordinate code takes its units straight from the axes.
const TUnitKind kUnits[DISTANCE_VALUE_COUNT] = {UNIT_X, UNIT_Z, UNIT_X, UNIT_SLOPE, UNIT_DEGREES, UNIT_Z, UNIT_X,
                                                UNIT_SLOPE, UNIT_DEGREES, UNIT_X, UNIT_X, UNIT_Z, UNIT_Z};

// These three are filled by FitPairDistances and hold no value whenever the fits are skipped, so
// ComputeMeasures must not publish them then.
bool IsFitValue(int v) { return v == DISTANCE_RADIUS || v == DISTANCE_LS_SLOPE || v == DISTANCE_LS_ANGLE; }
// Values that are always numbers.
bool IsAlwaysShown(int v) { return v == DISTANCE_HORIZONTAL || v == DISTANCE_LEFT_X || v == DISTANCE_RIGHT_X; }

// A slope unit is built from both axes: Z in µm and X in mm give "µm/mm". Anything that is not a
// length or a slope falls to degrees.
CString UnitText(const CKXMatrix16& p, TUnitKind kind) {
  switch (kind) {
    case UNIT_X: return p.GetLengthUnit(AXIS_X);
    case UNIT_Z: return p.GetLengthUnit(AXIS_Z);
    case UNIT_SLOPE: return p.GetLengthUnit(AXIS_Z) + u"/" + p.GetLengthUnit(AXIS_X);
    default: return LoadStringById(IDS_MEASURE_DEGREES);
  }
}

// "0-1" for the first pair; the numbers as the user's number settings write them.
CString PairText(int nPair) { return FormatNumberWithPrefs(2 * nPair) + u"-" + FormatNumberWithPrefs(2 * nPair + 1); }

}  // namespace distance_frame

using namespace distance_frame;

CReserve* New2DDistanceMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new C2DDistanceMeasurementReserve(pView, rect, nBankPosition);
}

// MFC's serialization creates the object through this constructor before reading it, so it has to
// leave a complete, usable set of bars.
C2DDistanceMeasurementReserve::C2DDistanceMeasurementReserve() { InitDefaults(TRUE); }

C2DDistanceMeasurementReserve::C2DDistanceMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults(TRUE);
}

C2DDistanceMeasurementReserve::C2DDistanceMeasurementReserve(const C2DDistanceMeasurementReserve& o)
    : CStudyFrameOf(o) {
  // The copy keeps the source's values as they were: nothing is computed here.
  InitDefaults(FALSE);
  // The options must come after InitDefaults, which resets the type, the number of pairs and the
  // values.
  TDistanceOptions::operator=(o);
  m_Bars = o.m_Bars;
  m_BarMovers = o.m_BarMovers;
  m_bCursorMode = o.m_bCursorMode;
  // The copied movers have to be linked again, to this object's own bars rather than the source's.
  // The call also evens out the sizes of the copied vectors.
  EnsureBarPairs();
}

C2DDistanceMeasurementReserve::~C2DDistanceMeasurementReserve() = default;

// Mover j takes the addresses of bars 2j and 2j+1, so mover 1 drives bars 2 and 3. Those addresses
// change when m_Bars is reassigned or grows, and this must run again after any such change.
void C2DDistanceMeasurementReserve::LinkPairMovers() {
  m_BarMovers.resize(m_Bars.size() / 2);
  for (size_t j = 0; j < m_BarMovers.size(); ++j) m_BarMovers[j].Link(&m_Bars[2 * j], &m_Bars[2 * j + 1]);
}

// Restores the agreement between bars, movers, pair count and value vectors. It can be called
// repeatedly: with a valid set of bars it keeps positions and stored values.
void C2DDistanceMeasurementReserve::EnsureBarPairs() {
  const size_t n = m_Bars.size();
  // An odd bar would have no partner, and fewer than two make no pair; both cases discard the
  // whole set instead of repairing it.
  const bool reset = n < 2 || n % 2 != 0;
  if (reset) {
    m_Bars.assign(DEFAULT_BAR_COUNT, CMeasureBar());
    for (int k = 0; k < DEFAULT_BAR_COUNT; ++k) {
      m_Bars[k].SetLabelNumber(k);
      // Spreads the bars evenly with half an interval at each end: with 20 bars, bar 0 sits at
      // 0.025 and bar 19 at 0.975.
      m_Bars[k].m_dPosition = std::min(1.0, (k + 0.5) / DEFAULT_BAR_COUNT);
    }
  }
  m_nBarCount = static_cast<int>(m_Bars.size());
  LinkPairMovers();
  // At least one pair always exists at this point, so the range is valid; 20 bars allow 1 to 10
  // measures.
  m_nNbMeasures = std::clamp(m_nNbMeasures, 1, GetPairCount());
  // Pairs already present keep their numbers; added ones start without a value.
  for (std::vector<double>& v : m_Values) v.resize(static_cast<size_t>(GetPairCount()), NO_VALUE);
  // Needs the linked movers and the clamped count from the steps above, so it comes last.
  if (reset) ActivatePairs();
}

// Puts the frame in its starting state. With bRebuild FALSE the existing bars keep their positions
// and active flags, which the copy constructor then replaces with the source's.
void C2DDistanceMeasurementReserve::InitDefaults(BOOL bRebuild) {
  SetStudyFrameKind(*this, IDR_DISTANCE_STUDY_TOOLBAR, IDS_2DDISTANCE_SECTION, 0);
  SetAddBarOnClick(FALSE);
  SetRemoveBarOnClick(FALSE);
  // Guarantees at least two bars before n is read, so the divisions and sizes below never see
  // zero.
  EnsureBarPairs();
  const int n = static_cast<int>(m_Bars.size());
  SetMaxBarCount(n);
  SetStoredBarFlag(TRUE);
  m_nType = TYPE_DISTANCES;
  m_nNbMeasures = 1;
  InitDescriptors();
  m_bCursorMode = FALSE;
  // Unlike the resize in EnsureBarPairs, this wipes every earlier value.
  for (std::vector<double>& v : m_Values) v.assign(static_cast<size_t>(n / 2), NO_VALUE);
  if (!bRebuild) return;
  for (int k = 0; k < n; ++k) {
    m_Bars[k].m_dPosition = std::min(1.0, (k + 0.5) / n);
    m_Bars[k].m_bActive = TRUE;
  }
  // Narrows the activation just made to the first m_nNbMeasures pairs; with the count at 1, only
  // bars 0 and 1 stay active.
  ActivatePairs();
  RebuildBarMovers();
}

void C2DDistanceMeasurementReserve::InitDescriptors() {
  // A full list is left alone, so the user's visibility and style choices survive a second call.
  // Any other size is thrown away and rebuilt from kValues.
  if (m_Descriptors.GetSize() == DISPLAYED_VALUE_COUNT) return;
  DeleteObArrayElements(m_Descriptors);
  for (int i = 0; i < DISPLAYED_VALUE_COUNT; ++i)
    AddValueDescriptor(m_Descriptors, kValues[i].nNameId, kValues[i].bVisible, static_cast<DWORD>(i));
  ResetResultsList(*this, 1, 3);
}

BOOL C2DDistanceMeasurementReserve::IsShownByDefault(int v) {
  return v >= 0 && v < DISPLAYED_VALUE_COUNT && kValues[v].bVisible;
}

// An index out of range or an empty slot counts as hidden. Code that has passed this test may
// therefore use m_Descriptors[v] without checking it again.
BOOL C2DDistanceMeasurementReserve::IsValueVisible(int v) const {
  return v >= 0 && v < m_Descriptors.GetSize() && m_Descriptors[v] && m_Descriptors[v]->m_bVisible;
}

void C2DDistanceMeasurementReserve::ActivatePairs() {
  const BOOL distances = m_nType == TYPE_DISTANCES;
  for (size_t k = 0; k < m_Bars.size(); ++k) {
    // Two bars per pair: with two measures, bars 0 to 3 are active and the rest are not. In the
    // coordinates type none is, and the selection is dropped as well, so no hidden bar stays
    // selected.
    m_Bars[k].m_bActive = distances && static_cast<int>(k) < 2 * m_nNbMeasures;
    if (!distances) m_Bars[k].m_bSelected = FALSE;
  }
  for (size_t j = 0; j < m_BarMovers.size(); ++j) {
    m_BarMovers[j].m_bActive = distances && static_cast<int>(j) < m_nNbMeasures;
    if (!distances) m_BarMovers[j].m_bSelected = FALSE;
  }
  // Bars shown again take the graph's pen.
  ApplyAxisStyle();
}

// ---- life ----

BOOL C2DDistanceMeasurementReserve::InitReserve() {
  if (!CProfileMeasureReserve::InitReserve() || !m_pProfile) return FALSE;
  // Both coordinate methods return early until these points are computed, so this comes before the
  // table is filled.
  m_ExtremumPoints.Compute(m_pProfile);
  // The cursor mode is derived from the type and must be set before the movers are rebuilt.
  m_bCursorMode = m_nType == TYPE_COORDINATES;
  RebuildBarMovers();
  const CRect band = GetResultsRect();
  UpdateResultsTable(band.left, band.top, band.right, band.bottom);
  ApplyValueStyles();
  return TRUE;
}

// Hands the list text each descriptor's name id with the address of its style, not a copy, so the
// descriptors must outlive the call. Empty slots are left out.
void C2DDistanceMeasurementReserve::ApplyValueStyles() {
  if (!m_pListText) return;
  std::vector<TValueStyleRef> styles;
  for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
    if (m_Descriptors[i]) styles.push_back({m_Descriptors[i]->m_nNameStringId, &m_Descriptors[i]->m_Style});
  m_pListText->CopyValueStyles(styles);
}

void C2DDistanceMeasurementReserve::RegisterResultTitle(UINT nCommandId) {
  CProfileMeasureReserve::RegisterResultTitle(nCommandId);
  // Ids 32899 to 32997, both included, trigger a new computation once the base class has handled
  // the command. Without a document there are no results to renew.
  if (nCommandId >= 32899 && nCommandId <= 32997 && m_pDocument) ComputeMeasure();
}

// With no list, a hidden one or an empty one the height is 130; otherwise it is 100 plus the list,
// so a list 60 high gives 160. DrawResultsList tests the same conditions, which keeps the reserved
// space and the drawing in agreement.
int C2DDistanceMeasurementReserve::GetMinHeight() const {
  if (!m_pListText || !m_bShowParameters || m_pListText->GetLineCount() == 0) return 130;
  return 100 + m_pListText->GetHeight();
}

void C2DDistanceMeasurementReserve::DrawResultsList(CDC* pDC, const CRect& rect) {
  if (!pDC || !m_pListText || !m_bShowParameters || m_pListText->GetLineCount() == 0) return;
  m_pListText->Draw(pDC, CRect(rect.left, rect.top + 4, rect.right, rect.bottom));
}

// ---- the measures ----

void C2DDistanceMeasurementReserve::ComputeMeasure() {
  if (!m_pProfile) return;
  if (m_nType == TYPE_COORDINATES)
    ComputeCoordinates();
  else
    ComputeMeasures();
}

void C2DDistanceMeasurementReserve::ComputeMeasures() {
  if (!m_pProfile || m_pProfile->GetNx() < 1) return;
  // Comes after the profile check, so a frame without a profile leaves its published results
  // untouched. The pointer may be null; values are then still computed and tabulated.
  CResultManager* results = MarkFrameResultsStale(*this);
  EnsureBarPairs();
  // The fits are the costly part: never while a bar is dragged, only when one of them is shown.
  const bool fits = m_nDragState == 0 && (IsValueVisible(DISTANCE_RADIUS) || IsValueVisible(DISTANCE_LS_SLOPE) ||
                                          IsValueVisible(DISTANCE_LS_ANGLE));
  std::unique_ptr<CNewProxyBagraphLevel> level;
  std::unique_ptr<CMask> fitMask;
  // One mask and one progress level serve every pair; FitPairDistances clears the mask itself each
  // time.
  if (fits) {
    level = std::make_unique<CNewProxyBagraphLevel>();
    fitMask = std::make_unique<CMask>(m_pProfile->GetNx(), 1);
  }
  CString names[DISTANCE_VALUE_COUNT], units[DISTANCE_VALUE_COUNT];
  for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v) {
    names[v] = LoadStringById(kValues[v].nNameId);
    units[v] = UnitText(*m_pProfile, kUnits[v]);
  }
  // Runs over inactive pairs too, since m_Values keeps an entry for each; only the active ones are
  // fitted and published.
  for (int i = 0; i < GetPairCount(); ++i) {
    const CMeasureBar &a = m_Bars[2 * i], &b = m_Bars[2 * i + 1];
    const TDistanceBar left{a.m_dPosition, a.m_bActive}, right{b.m_dPosition, b.m_bActive};
    double values[DISTANCE_VALUE_COUNT];
    // Resets all thirteen values first, so it has to precede the fits or it would erase them.
    ComputePairDistances(*m_pProfile, *m_pZDisplay, left, right, values);
    const bool active = i < m_nNbMeasures;
    if (fits && active) {
      CWaitCursor wait;
      // Four measures give stages 0, 25, 50 and 75. The divisor is at least 1 thanks to
      // EnsureBarPairs.
      level->SetStage(i * 100 / m_nNbMeasures, 100);
      FitPairDistances(*m_pProfile, left, right, *fitMask, *level, values);
    }
    for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v) {
      m_Values[v][static_cast<size_t>(i)] = values[v];
      // During a drag the fit values are stored as "no value" but not published.
      if (!results || !active || !IsValueVisible(v) || (IsFitValue(v) && !fits)) continue;
      results->AddResult(m_nReserveId, names[v] + u" (" + PairText(i) + u")", units[v], values[v], CString());
    }
  }
  // Ends the progress display before the results and the table are updated.
  level.reset();
  if (results) results->PurgeStaleResults(m_nReserveId);
  const CRect band = GetResultsRect();
  UpdateResultsTable(band.left, band.top, band.right, band.bottom);
}

void C2DDistanceMeasurementReserve::ComputeCoordinates() {
  if (!m_pProfile || m_pProfile->GetNx() < 1) return;
  CResultManager* results = MarkFrameResultsStale(*this);
  if (!m_ExtremumPoints.m_bComputed) return;
  const CString xUnit = m_pProfile->GetLengthUnit(AXIS_X), zUnit = m_pProfile->GetLengthUnit(AXIS_Z);
  const CString points = LoadStringById(IDS_POINTS);
  // Publishes three results for one point: X, Z and the sample index.
  auto publish = [&](UINT nName, int nIndex) {
    if (!results) return;
    const TProfilePoint pt = ProfilePointAt(*m_pProfile, *m_pZDisplay, nIndex);
    const CString prefix = LoadStringById(nName) + u" ";
    results->AddResult(m_nReserveId, prefix + u"X", xUnit, pt.dX, CString());
    results->AddResult(m_nReserveId, prefix + u"Z", zUnit, pt.dZ, CString());
    results->AddResult(m_nReserveId, prefix + u"X (" + points + u") ", points, pt.nIndex, CString());
  };
  // The extremes need both the general switch and their own visibility; the cursor point depends
  // on its visibility alone.
  if (m_bDisplayExtremums) {
    if (IsValueVisible(VALUE_MIN_HEIGHT)) publish(IDS_MEASURE_MIN_HEIGHT, m_ExtremumPoints.m_nLowestColumn);
    if (IsValueVisible(VALUE_MAX_HEIGHT)) publish(IDS_MEASURE_MAX_HEIGHT, m_ExtremumPoints.m_nHighestColumn);
  }
  if (IsValueVisible(VALUE_CURSOR)) publish(IDS_MEASURE_CURSOR, m_pProfile->XIndexFromFraction(m_dCursorPos));
  // Results of points no longer shown do not stay behind in the exports.
  if (results) results->PurgeStaleResults(m_nReserveId);
  const CRect band = GetResultsRect();
  UpdateResultsTable(band.left, band.top, band.right, band.bottom);
}

// ---- the results list ----

void C2DDistanceMeasurementReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  if (m_nType == TYPE_COORDINATES) {
    const BOOL min = IsValueVisible(VALUE_MIN_HEIGHT), max = IsValueVisible(VALUE_MAX_HEIGHT),
               cursor = IsValueVisible(VALUE_CURSOR);
    // One column per point shown, with four rows: name, X, Z and index.
    nColumns = (m_bDisplayExtremums ? (min ? 1 : 0) + (max ? 1 : 0) : 0) + (cursor ? 1 : 0);
    nRows = min || max || cursor ? 4 : 0;
    return;
  }
  // The extra column holds the labels and the extra row the pair numbers. Two measures with the
  // default visibility (horizontal distance and height) give 3 columns and 3 rows; with nothing
  // visible there is no header either.
  nColumns = m_nNbMeasures + 1;
  nRows = 0;
  for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v) nRows += IsValueVisible(v) ? 1 : 0;
  if (nRows) ++nRows;
}

void C2DDistanceMeasurementReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  // The cast yields null when the node's studiable is not a matrix, and the table is then left as
  // it was.
  if (!m_pProfile) m_pProfile = m_pBankProfile = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
  if (!m_pProfile) return;
  // The table is made again from nothing: lines, formats and widths.
  if (m_pListText) m_pListText = std::make_unique<CListText>();
  // Both counters are passed by reference through every cell added, so the fill methods share one
  // running position.
  int row = 0, column = 0;
  if (m_nType == TYPE_COORDINATES)
    FillCoordinatesTable(row, column);
  else
    FillDistanceTable(row, column);
  // The base class comes last because it works on the finished list.
  CProfileMeasureReserve::UpdateResultsTable(left, top, right, bottom);
}

// Adds cells in reading order: an empty corner, the pair numbers, then for each visible value a
// label followed by one cell per pair. The order of the calls fixes the layout.
void C2DDistanceMeasurementReserve::FillDistanceTable(int& nRow, int& nColumn) {
  int columns = 0, rows = 0;
  GetResultsTableSize(columns, rows);
  if (rows == 0 || !m_pProfile) return;
  CDisplayedValueDescriptor header;
  header.m_nNameStringId = -1;
  header.m_Style.SetDefaults();
  AddResultToTable(header, CString(), nRow, nColumn, FALSE);
  for (int j = 0; j < m_nNbMeasures; ++j) AddResultToTable(header, PairText(j), nRow, nColumn, FALSE);
  for (int v = 0; v < DISTANCE_VALUE_COUNT; ++v) {
    if (!IsValueVisible(v)) continue;
    const CDisplayedValueDescriptor& d = *m_Descriptors[v];
    CDisplayedValueDescriptor label;
    label.m_nNameStringId = d.m_nNameStringId;
    label.m_Style = d.m_Style;
    label.m_strName = LoadStringById(kValues[v].nNameId) + u" : ";
    AddResultToTable(label, CString(), nRow, nColumn, FALSE);
    CDisplayedValueDescriptor cell;
    cell.m_nNameStringId = d.m_nNameStringId;
    cell.m_Style = d.m_Style;
    const CString unit = UnitText(*m_pProfile, kUnits[v]);
    for (int j = 0; j < m_nNbMeasures; ++j) {
      // The size check covers a pair count set higher than the values computed so far.
      const double value = j < static_cast<int>(m_Values[v].size()) ? m_Values[v][static_cast<size_t>(j)] : NO_VALUE;
      CString text;
      // The horizontal distance and the two abscissas skip the no-value test: ComputePairDistances
      // sets them for any non-empty profile, so a real number is not masked as asterisks.
      if (IsNoValue(value) && !IsAlwaysShown(v))
        text = kNoValueText;
      else if (kUnits[v] == UNIT_DEGREES)
        text = FormatAngleWithPrefs(value) + unit;
      else
        text = FormatDisplayValue(value) + u" " + unit;
      AddResultToTable(cell, text, nRow, nColumn, FALSE);
    }
  }
}

void C2DDistanceMeasurementReserve::FillCoordinatesTable(int& nRow, int& nColumn) {
  if (!m_pProfile || !m_ExtremumPoints.m_bComputed) return;
  struct TColumn {
    int nValue;
    UINT nName;
    TProfilePoint pt;
  };
  // The points are gathered once, so the four rows below walk the same columns in the same order.
  std::vector<TColumn> shown;
  if (m_bDisplayExtremums && IsValueVisible(VALUE_MIN_HEIGHT))
    shown.push_back({VALUE_MIN_HEIGHT, IDS_MEASURE_MIN_HEIGHT,
                     ProfilePointAt(*m_pProfile, *m_pZDisplay, m_ExtremumPoints.m_nLowestColumn)});
  if (m_bDisplayExtremums && IsValueVisible(VALUE_MAX_HEIGHT))
    shown.push_back({VALUE_MAX_HEIGHT, IDS_MEASURE_MAX_HEIGHT,
                     ProfilePointAt(*m_pProfile, *m_pZDisplay, m_ExtremumPoints.m_nHighestColumn)});
  if (IsValueVisible(VALUE_CURSOR))
    shown.push_back({VALUE_CURSOR, IDS_MEASURE_CURSOR,
                     ProfilePointAt(*m_pProfile, *m_pZDisplay, m_pProfile->XIndexFromFraction(m_dCursorPos))});
  const CString xUnit = m_pProfile->GetLengthUnit(AXIS_X), zUnit = m_pProfile->GetLengthUnit(AXIS_Z);
  const CString points = LoadStringById(IDS_POINTS);
  auto cell = [&](const TColumn& c, const CString& text) {
    CDisplayedValueDescriptor d;
    // Indexing is valid here because only values that passed IsValueVisible enter the list.
    d.m_nNameStringId = m_Descriptors[c.nValue]->m_nNameStringId;
    d.m_Style = m_Descriptors[c.nValue]->m_Style;
    AddResultToTable(d, SubstituteMicroSign(text), nRow, nColumn, FALSE);
  };
  for (const TColumn& c : shown) cell(c, LoadStringById(c.nName));
  for (const TColumn& c : shown) cell(c, u"X = " + FormatDisplayValue(c.pt.dX) + u" " + xUnit);
  // Only Z can be missing, on an unmeasured sample; it then reads "Z = *****" with no unit.
  for (const TColumn& c : shown)
    cell(c, IsNoValue(c.pt.dZ) ? CString(u"Z = ") + kNoValueText : u"Z = " + FormatDisplayValue(c.pt.dZ) + u" " + zUnit);
  for (const TColumn& c : shown) cell(c, u"X (" + points + u") = " + FormatNumberWithPrefs(c.pt.nIndex));
}
