// The results list of the step-height study: per step, as means over many steps, or per cursor set,
// every value cell also published in the document's results.
#include <algorithm>

#include "KXDocument.h"
#include "AngleFormat.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "StepHeightMeasurementReserve.h"
#include "resource.h"

namespace step_height_tables {

const CString kNoValueText(u"*****");

// An element the computation has not filled (a table read before the first computation after
// loading) reads as no value.
double Element(const std::vector<double>& v, int i) {
  return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : NO_VALUE;
}

// Picks both the unit text and the number format of a value cell.
enum TUnitKind { UNIT_Z, UNIT_X, UNIT_AREA, UNIT_DEGREES };

// Writes the cells in order and publishes the value cells; rows come from the wrapping.
class CTableWriter {
 public:
  // The row and column belong to the caller and advance through these references as cells are
  // added. Units are read once here; without a working profile they stay empty.
  CTableWriter(CStepHeightMeasurementReserve& frame, int& nRow, int& nColumn) : m_frame(frame), m_nRow(nRow), m_nColumn(nColumn) {
    const CKXMatrix16* p = frame.GetWorkingProfile();
    if (p) {
      m_strX = p->GetLengthUnit(AXIS_X);
      m_strZ = p->GetLengthUnit(AXIS_Z);
    }
    // Stays null for a frame without a document; the table is then still written, but nothing is
    // published.
    m_pResults = frame.m_pDocument ? frame.m_pDocument->m_pResultManager.get() : nullptr;
  }

  CString Unit(TUnitKind kind) const {
    switch (kind) {
      case UNIT_X: return m_strX;
      // An area is given in the squared X unit, so "mm" becomes "mm2".
      case UNIT_AREA: return m_strX + u"2";
      // This unit brings its own leading blank, which is why Value adds none for degrees.
      case UNIT_DEGREES: return CString(u" °");
      default: return m_strZ;
    }
  }

  // A cell with its text in the value place.
  void Text(const CString& strText, const CDisplayedValueDescriptor* pStyle = nullptr) {
    CDisplayedValueDescriptor cell;
    // Only the style is copied, so the descriptor's own name does not end up in the cell beside
    // the text.
    if (pStyle) cell.m_Style = pStyle->m_Style;
    m_frame.AddResultToTable(cell, strText, m_nRow, m_nColumn, FALSE);
  }
  // Puts the label in the name place and leaves the value place empty. The caller passes the label
  // because it can differ from the descriptor's own name, as with depths and heights.
  void Label(const CString& strLabel, const CDisplayedValueDescriptor& value) {
    CDisplayedValueDescriptor cell;
    cell.m_Style = value.m_Style;
    cell.m_strName = strLabel;
    m_frame.AddResultToTable(cell, CString(), m_nRow, m_nColumn, FALSE);
  }
  // The value, one blank and its unit (degrees follow the value directly); no value reads
  // "*****". Published under strName with the cell's unit.
  void Value(double dValue, TUnitKind kind, const CDisplayedValueDescriptor& value, const CString& strName,
             BOOL bShownAsMissing = FALSE) {
    CDisplayedValueDescriptor cell;
    cell.m_Style = value.m_Style;
    const CString unit = Unit(kind);
    // One text per cell, so that a column reads as a column under its header.
    CString text;
    if (bShownAsMissing || IsNoValue(dValue))
      text = kNoValueText;
    else
      text = kind == UNIT_DEGREES ? FormatAngleWithPrefs(dValue) + unit : FormatDisplayValue(dValue) + u" " + unit;
    m_frame.AddResultToTable(cell, text, m_nRow, m_nColumn, FALSE);
    // The results get the number itself, not its formatted text, so the display preferences do not
    // round what is published.
    Publish(strName, unit, dValue);
  }
  // Fills the cell of a value that is not computed, so that the row keeps its full number of
  // cells. The X unit fits because both table rows without an array are X values.
  void Unsupported(const CDisplayedValueDescriptor& value, const CString& strName) {
    CDisplayedValueDescriptor cell;
    cell.m_Style = value.m_Style;
    m_frame.AddResultToTable(cell, CString(u"unsupported"), m_nRow, m_nColumn, FALSE);
    Publish(strName, m_strX, NO_VALUE);
  }
  void Publish(const CString& strName, const CString& strUnit, double dValue) {
    if (m_pResults) m_pResults->AddResult(m_frame.m_nReserveId, strName, strUnit, dValue, CString());
  }

 private:
  CStepHeightMeasurementReserve& m_frame;
  int& m_nRow;
  int& m_nColumn;
  CString m_strX, m_strZ;
  CResultManager* m_pResults = nullptr;
};

// The label ids of the six summary values: depth labels only for the automatic methods on low steps.
UINT SummaryLabel(const CStepHeightMeasurementReserve& f, int v) {
  // Both tables follow the order of the first six descriptors and of SummaryArray: maximum, mean,
  // width, the two totals, minimum. A change of order in one must be made in all of them.
  static const UINT depth[6] = {IDS_STEP_MAXIMUM_DEPTH, IDS_STEP_MEAN_DEPTH,     IDS_STEP_WIDTH,
                                IDS_STEP_TOTAL_DEPTH_PVP, IDS_STEP_TOTAL_DEPTH_PV, IDS_STEP_MINIMUM_DEPTH};
  static const UINT height[6] = {IDS_STEP_MAXIMUM_HEIGHT,   IDS_STEP_MEAN_HEIGHT,     IDS_STEP_WIDTH,
                                 IDS_STEP_TOTAL_HEIGHT_VPV, IDS_STEP_TOTAL_HEIGHT_VP, IDS_STEP_MINIMUM_HEIGHT};
  const bool automatic = f.m_nStepMethod == STEP_METHOD_AUTOMATIC || f.m_nStepMethod == STEP_METHOD_ISO;
  return automatic && !f.m_bPositiveSteps ? depth[v] : height[v];
}

// Returns the frame's own array, not a copy, so the reference must not be kept across a
// recomputation. The default branch serves index 5.
const std::vector<double>& SummaryArray(const CStepHeightMeasurementReserve& f, int v) {
  switch (v) {
    case 0: return f.m_aStepHeights;
    case 1: return f.m_aStepMeanHeights;
    case 2: return f.m_aStepWidths;
    case 3: return f.m_aTotalHeightVPV;
    case 4: return f.m_aTotalHeightVP;
    default: return f.m_aStepMinHeights;
  }
}

// Statistics over the elements that hold a value; over none, no value. Elements past the array hold
// none, so a step count from a file never makes the loop longer than the array.
double Maximum(const std::vector<double>& v, int n) {
  // The flag lets the first real value in without comparing it to the NO_VALUE marker. For 2, no
  // value, 5 the result is 5.
  double best = NO_VALUE;
  bool any = false;
  for (int i = 0; i < std::min(n, static_cast<int>(v.size())); ++i) {
    const double d = v[static_cast<size_t>(i)];
    if (IsNoValue(d)) continue;
    if (!any || d > best) best = d;
    any = true;
  }
  return best;
}
double Minimum(const std::vector<double>& v, int n) {
  double best = NO_VALUE;
  bool any = false;
  for (int i = 0; i < std::min(n, static_cast<int>(v.size())); ++i) {
    const double d = v[static_cast<size_t>(i)];
    if (IsNoValue(d)) continue;
    if (!any || d < best) best = d;
    any = true;
  }
  return best;
}
// Divides by the number of values found, not by n: 2, no value, 4 gives 6 / 2 = 3.
double Mean(const std::vector<double>& v, int n) {
  double sum = 0;
  int count = 0;
  for (int i = 0; i < std::min(n, static_cast<int>(v.size())); ++i) {
    const double d = v[static_cast<size_t>(i)];
    if (IsNoValue(d)) continue;
    sum += d;
    ++count;
  }
  return count ? sum / count : NO_VALUE;
}

}  // namespace step_height_tables

using namespace step_height_tables;

void CStepHeightMeasurementReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  // Counts visible descriptors between two 1-based positions, both included; positions past the
  // end of the array and null entries count as hidden.
  auto visible = [&](int from, int to) {
    int n = 0;
    for (int i = from; i <= to && i <= m_Descriptors.GetSize(); ++i)
      if (m_Descriptors[i - 1] && m_Descriptors[i - 1]->m_bVisible) ++n;
    return n;
  };
  // Tested before the plain manual case, which would otherwise catch cursor-set mode too.
  if (m_nStepMethod == STEP_METHOD_MANUAL && m_bCursorSetMode) {
    // Two bar couples make one cursor set, plus one column for the labels: 6 couples give 3 sets
    // and 4 columns.
    nColumns = nCoupleOfBarsNb / 2 + 1;
    nRows = 1 + visible(SUMMARY_VALUE_COUNT + 1, DISPLAYED_VALUE_COUNT);
  } else if (m_nStepMethod == STEP_METHOD_MANUAL) {
    nColumns = nCoupleOfBarsNb + 1;
    nRows = 1 + visible(1, 3);
  } else {
    nRows = 1 + visible(1, SUMMARY_VALUE_COUNT);
    // Above the step limit one column of statistics replaces the steps. With a limit of 10, 10
    // steps take 11 columns and 11 steps take 2. UpdateResultsTable chooses its layout by the same
    // comparison, and the two must agree.
    nColumns = m_nbSteps > m_nNbStepMaxi ? 2 : m_nbSteps + 1;
  }
}

void CStepHeightMeasurementReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  if (!m_Working.GetSource() && m_pBankProfile) m_Working.SetSource(m_pBankProfile);
  // Leaves before the list is rebuilt, so without a profile the previous table stays as it was.
  if (!m_Working.Get()) return;
  // The table is built again from nothing: lines, formats and widths.
  if (m_pListText) m_pListText = std::make_unique<CListText>();
  int row = 0, column = 0;
  const bool cursorSets = m_nStepMethod == STEP_METHOD_MANUAL && m_bCursorSetMode;
  // The top left cell comes first because cells are placed in writing order. WriteCursorSetResults
  // writes its own blank corner; a second one would shift its whole table by a cell.
  if (!cursorSets) {
    CDisplayedValueDescriptor corner;
    AddResultToTable(corner, CString(), row, column, FALSE);
  }
  // The writers publish between this call and the purge below, both made for this frame's id.
  // Purging before the writers have run would come too early for the values they are about to
  // publish.
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->MarkResultsStale(m_nReserveId);
  if (cursorSets)
    WriteCursorSetResults(row, column);
  else if (m_nStepMethod != STEP_METHOD_MANUAL && m_nbSteps > m_nNbStepMaxi)
    WriteMeanStepResults(row, column);
  else
    WriteStepResults(row, column);
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->PurgeStaleResults(m_nReserveId);
  CProfileMeasureReserve::UpdateResultsTable(left, top, right, bottom);
}

void CStepHeightMeasurementReserve::WriteStepResults(int& nRow, int& nColumn) {
  const bool automatic = m_nStepMethod == STEP_METHOD_AUTOMATIC || m_nStepMethod == STEP_METHOD_ISO;
  // The step count can be ahead of the arrays, so the displayed values are initialised first;
  // Element covers whatever is still too short.
  if (automatic && static_cast<int>(m_aStepHeights.size()) < m_nbSteps) InitDisplayedValues();
  // With no steps and no heights the table keeps only its corner cell.
  if (m_nbSteps == 0 && m_aStepHeights.empty()) return;
  // The manual method has one column per bar couple, whatever the step count says.
  const int n = m_nStepMethod == STEP_METHOD_MANUAL ? nCoupleOfBarsNb : m_nbSteps;
  CTableWriter out(*this, nRow, nColumn);
  CString number;
  for (int i = 1; i <= n; ++i) {
    number.Format(u"%d", i);
    out.Text(number);
  }
  for (int v = 0; v < SUMMARY_VALUE_COUNT && v < m_Descriptors.GetSize(); ++v) {
    const CDisplayedValueDescriptor* d = m_Descriptors[v];
    // A hidden value loses its whole row, label included, and is not published in this pass
    // either.
    if (!d || !d->m_bVisible) continue;
    const CString label = LoadStringById(SummaryLabel(*this, v));
    out.Label(label, *d);
    const std::vector<double>& shown = SummaryArray(*this, v);
    for (int i = 0; i < n; ++i) {
      const double value = Element(shown, i);
      // A step without a height has no other value either.
      const BOOL missing = IsNoValue(Element(m_aStepHeights, i));
      // Index 2 is the width, the one summary value measured along X. The step number in the
      // published name keeps the columns of a row apart in the results.
      out.Value(value, v == 2 ? UNIT_X : UNIT_Z, *d, label + u"(" + FormatNumberWithPrefs(i + 1) + u")", missing);
    }
  }
}

// Writes two columns, the label and one figure over all the steps, as GetResultsTableSize
// announces for this case.
void CStepHeightMeasurementReserve::WriteMeanStepResults(int& nRow, int& nColumn) {
  const int n = m_nbSteps;
  CTableWriter out(*this, nRow, nColumn);
  out.Text(FormatStringById(IDS_STEP_MEAN_VALUES, n));
  for (int v = 0; v < SUMMARY_VALUE_COUNT && v < m_Descriptors.GetSize(); ++v) {
    const CDisplayedValueDescriptor* d = m_Descriptors[v];
    if (!d || !d->m_bVisible) continue;
    const CString label = LoadStringById(SummaryLabel(*this, v));
    double value = NO_VALUE;
    // Heights and totals over many steps are given by their extremes, mean heights and widths by
    // their average. Steps without a value are left out, not counted as zero.
    switch (v) {
      case 0: value = Maximum(m_aStepHeights, n); break;
      case 1: value = Mean(m_aStepMeanHeights, n); break;
      case 2: value = Mean(m_aStepWidths, n); break;
      case 3: value = Maximum(m_aTotalHeightVPV, n); break;
      case 4: value = Maximum(m_aTotalHeightVP, n); break;
      default: value = Minimum(m_aStepHeights, n); break;
    }
    out.Label(label, *d);
    out.Value(value, v == 2 ? UNIT_X : UNIT_Z, *d, label);
  }
}

void CStepHeightMeasurementReserve::WriteCursorSetResults(int& nRow, int& nColumn) {
  // Per-step array (0-based) and unit of the displayed values 7 to 29; -1: not computed.
  static const struct {
    // Index into m_aPerStepValues, which is not in display order: the second row shows array 2 and
    // the third array 1. The entries must stay in step with the descriptors after the summary
    // ones.
    int nArray;
    TUnitKind unit;
  } kRows[PER_STEP_VALUE_COUNT] = {{0, UNIT_X},  {2, UNIT_X},  {1, UNIT_Z},  {3, UNIT_Z},      {4, UNIT_Z},
                                   {5, UNIT_Z},  {6, UNIT_Z},  {7, UNIT_DEGREES}, {8, UNIT_X}, {9, UNIT_AREA},
                                   {10, UNIT_AREA}, {11, UNIT_AREA}, {12, UNIT_Z}, {13, UNIT_Z}, {14, UNIT_X},
                                   {-1, UNIT_X}, {-1, UNIT_X}, {17, UNIT_Z}, {18, UNIT_Z},    {19, UNIT_Z},
                                   {20, UNIT_Z}, {21, UNIT_Z}, {22, UNIT_Z}};
  // Integer division drops a couple without a partner: 5 couples give 2 sets.
  const int sets = nCoupleOfBarsNb / 2;
  CTableWriter out(*this, nRow, nColumn);
  out.Text(CString());
  CString number;
  for (int s = 1; s <= sets; ++s) {
    number.Format(u"%d", s);
    out.Text(number);
  }
  for (int r = 0; r < PER_STEP_VALUE_COUNT; ++r) {
    // The per-step descriptors follow the six summary ones, so row 0 uses index 6, the seventh
    // displayed value.
    const int index = SUMMARY_VALUE_COUNT + r;
    if (index >= m_Descriptors.GetSize()) break;
    const CDisplayedValueDescriptor* d = m_Descriptors[index];
    if (!d || !d->m_bVisible) continue;
    // A string id takes precedence, so the name follows the resources; the stored name serves
    // values without one.
    const CString label = d->m_nNameStringId ? LoadStringById(static_cast<UINT>(d->m_nNameStringId)) : d->m_strName;
    out.Label(label, *d);
    for (int s = 0; s < sets; ++s) {
      // A row without an array still writes one cell per set; skipping them would move every later
      // cell out of its column.
      if (kRows[r].nArray < 0)
        out.Unsupported(*d, label);
      else
        out.Value(Element(m_aPerStepValues[kRows[r].nArray], s), kRows[r].unit, *d, label);
    }
  }
}
