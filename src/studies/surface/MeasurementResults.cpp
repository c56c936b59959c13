// The values of the distance measurement: its results list cell by cell and the document's results.
#include <cmath>

#include "KXDocument.h"
#include "AngleFormat.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MeasurementReserve.h"
#include "MessageBoxes.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ResultManager.h"
#include "StudyValueTable.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// Shown in the list for a value that can't be given; the document's results get NO_VALUE in its
// place.
const CString kNoValueText(u"*****");

// Where a value of the studiable lies between its lowest and highest samples (0..1); a flat
// studiable has all its samples at 0.
double ZFractionOfRange(const CKXMatrix16& m, double raw) {
  // The cast comes before the subtraction, so a wide range of integer samples can't overflow. With
  // samples from 100 to 300, raw 150 gives 50 / 200 = 0.25.
  const double range = static_cast<double>(m.GetZMax()) - m.GetZMin();
  if (range == 0) return 0;
  // A raw value outside the studiable's range is pulled to the nearer end instead of giving a
  // fraction below 0 or above 1.
  return std::clamp((raw - m.GetZMin()) / range, 0.0, 1.0);
}

// Turns a fraction of the raw range into a height above the lowest sample: back to raw steps, then
// divided by the Z ratio and multiplied by the Z step. With a range of 1000, a ratio of 2 and a
// step of 0.01, a fraction of 0.25 gives 250 / 2 * 0.01 = 1.25.
double ZLengthFromFraction(const CKXMatrix16& m, double f) {
  return std::clamp(f, 0.0, 1.0) * (static_cast<double>(m.GetZMax()) - m.GetZMin()) / m.m_dZRatio * m.m_dZStep;
}

// Writes cells in order, wrapping at the table's column count, and publishes values.
class CCells {
 public:
  // Column and row are the caller's own counters, held by reference, so writing moves the caller's
  // position too. The column count comes from GetResultsTableSize, which must therefore agree with
  // the cells that the Compute methods write.
  CCells(CMeasurementReserve& frame, int& nColumn, int& nRow) : m_frame(frame), m_nColumn(nColumn), m_nRow(nRow) {
    int rows = 0;
    frame.GetResultsTableSize(m_nColumns, rows);
    m_pResults = frame.m_pDocument ? frame.m_pDocument->m_pResultManager.get() : nullptr;
  }
  // Works without a list as well: the counters still advance, so the positions stay the same
  // whether or not there is something to write to.
  void Cell(int nId, const CString& strText, BOOL bNewLine) {
    if (CListText* list = m_frame.m_pListText.get()) {
      CStyleDescriptor style;
      // The cell takes the style of the descriptor whose name id equals nId; without a match it
      // keeps the default style. The loop doesn't stop at a match, so the last one wins.
      for (INT_PTR i = 0; i < m_frame.m_Descriptors.GetSize(); ++i)
        if (m_frame.m_Descriptors[i] && m_frame.m_Descriptors[i]->m_nNameStringId == nId)
          style = m_frame.m_Descriptors[i]->m_Style;
      list->SetCellFormat(m_nRow, m_nColumn, nId, style.m_strFontName, static_cast<short>(style.m_nFontSize),
                          static_cast<short>(style.m_nFontColor), style.m_bBold, style.m_bItalic, style.m_bUnderlined, 1, 2);
      list->SetCell(m_nColumn, m_nRow, nId, strText, 1, 2);
    }
    // A row ends on request or when the last column is filled. With two columns, the first cell
    // moves the counter to 1 and the second brings it to 2, which wraps to column 0 of the next
    // row.
    if (bNewLine || ++m_nColumn >= m_nColumns) {
      m_nColumn = 0;
      ++m_nRow;
    }
  }
  void Publish(const CString& strName, const CString& strUnit, double dValue) {
    if (m_pResults) m_pResults->AddResult(m_frame.m_nReserveId, strName, strUnit, dValue, CString());
  }

 private:
  CMeasurementReserve& m_frame;
  int& m_nColumn;
  int& m_nRow;
  int m_nColumns = 1;
  CResultManager* m_pResults = nullptr;
};

// The registration cycle of one computation.
class CRegistration {
 public:
  // Marks the reserve's results at construction and purges at destruction, so the Publish calls in
  // between form one cycle whichever way the function ends. The Compute methods create it after
  // their checks, so a call that returns early leaves the published results alone.
  explicit CRegistration(CMeasurementReserve& frame) : m_frame(frame) {
    m_pResults = frame.m_pDocument ? frame.m_pDocument->m_pResultManager.get() : nullptr;
    if (m_pResults) m_pResults->MarkResultsStale(frame.m_nReserveId);
  }
  ~CRegistration() {
    if (m_pResults) m_pResults->PurgeStaleResults(m_frame.m_nReserveId);
  }

 private:
  CMeasurementReserve& m_frame;
  CResultManager* m_pResults = nullptr;
};

// One cursor's grid sample. nRaw is filled even where the mask says the point isn't measured, so
// check bMeasured before using it.
struct TSample {
  int nColumn = 0, nRow = 0;
  double dX = 0, dY = 0;
  LONG nRaw = 0;
  BOOL bMeasured = TRUE;
};

// The cursor's fraction is first turned into a grid index and the position is taken from that
// index, so X, Y and Z all describe the same sample. The axis offset is added only for an axis
// shown in absolute coordinates.
TSample CursorSample(const CKXMatrix16& m, const CRealPoint& p) {
  TSample s;
  s.nColumn = m.XIndexFromFraction(p.x);
  s.nRow = m.YIndexFromFraction(p.y);
  s.dX = m.XPositionFromIndex(s.nColumn) + (m.m_bXAbsolute ? m.GetAxisOffset(AXIS_X) : 0.0);
  s.dY = m.YPositionFromIndex(s.nRow) + (m.m_bYAbsolute ? m.GetAxisOffset(AXIS_Y) : 0.0);
  s.nRaw = m.At(s.nColumn, s.nRow);
  const CMask* mask = m.GetMask();
  // A surface without a mask counts as measured everywhere.
  s.bMeasured = !mask || mask->Cell(s.nColumn, s.nRow) == MASK_MEASURED;
  return s;
}

CString Coordinate(const WCHAR* pszAxis, double d, const CString& strUnit) {
  return SubstituteMicroSign(CString(pszAxis) + u" = " + FormatDisplayValue(d) + u" " + strUnit);
}

CString ValueText(double d, const CString& strUnit) { return SubstituteMicroSign(FormatDisplayValue(d) + u" " + strUnit); }

}  // namespace

// Must mirror the Compute methods cell for cell, because CCells wraps at this column count. The
// sums need Visible to answer 0 or 1.
void CMeasurementReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  nColumns = nRows = 0;
  const BOOL v0 = Visible(VALUE_CURSOR1), v1 = Visible(VALUE_CURSOR2), v2 = Visible(VALUE_HORIZONTAL),
             v3 = Visible(VALUE_HEIGHT), v4 = Visible(VALUE_OBLIQUE);
  switch (m_nType) {
    case ID_SNAKE_OBLIQUE: {
      nColumns = 2;
      const BOOL cursors = v0 || v1;
      // Title, X, Y and Z take four rows, whether one cursor is shown or both, and a separator
      // follows only if a distance comes after them. One cursor with the horizontal distance and
      // the height makes 4 + 1 + 1 + 1 = 7 rows.
      nRows = (cursors ? 4 : 0) + (cursors && (v2 || v3 || v4) ? 1 : 0) + (v2 ? 1 : 0) + (v3 ? 1 : 0) + (v4 ? 1 : 0);
      break;
    }
    case ID_SNAKE_ONE_POINT: {
      const int v6 = Visible(VALUE_MIN), v7 = Visible(VALUE_MAX), v8 = Visible(VALUE_CURSOR);
      nColumns = m_bDisplayExtremums ? v6 + v7 + v8 : v8;
      // The six rows are the title, X, Y and Z, then the column and row in points.
      nRows = v6 || v7 || v8 ? 6 : 0;
      break;
    }
    case ID_SNAKE_THREE_POINTS:
      nRows = Visible(VALUE_ANGLE) + Visible(VALUE_ANGLE1) + Visible(VALUE_ANGLE2);
      nColumns = nRows > 0 ? 1 : 0;
      break;
    default: break;
  }
}

void CMeasurementReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  // The list is emptied before the test for points, so a frame without cursors passes an empty
  // list on to the base class.
  ResetResultsList(*this, 1);
  if (!m_CursorPoints.empty()) {
    int column = 0, row = 0;
    switch (m_nType) {
      case ID_SNAKE_OBLIQUE: ComputeDistanceResults(column, row); break;
      case ID_SNAKE_ONE_POINT: ComputePointResults(column, row); break;
      case ID_SNAKE_THREE_POINTS: ComputeAngleResults(column, row); break;
      default: break;
    }
  }
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

void CMeasurementReserve::ComputeDistanceResults(int& nColumn, int& nRow) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m || m_CursorPoints.size() < 2) return;
  CRegistration registration(*this);
  CCells cells(*this, nColumn, nRow);
  const BOOL v0 = Visible(VALUE_CURSOR1), v1 = Visible(VALUE_CURSOR2), v2 = Visible(VALUE_HORIZONTAL),
             v3 = Visible(VALUE_HEIGHT), v4 = Visible(VALUE_OBLIQUE);
  const CString xUnit = m->GetLengthUnit(AXIS_X), yUnit = m->GetLengthUnit(AXIS_Y), zUnit = m->GetLengthUnit(AXIS_Z);
  TSample s[2] = {CursorSample(*m, m_CursorPoints[0]), CursorSample(*m, m_CursorPoints[1])};
  double raw[2];
  // NO_VALUE marks a cursor on a non-measured point, and the height and oblique lines below test
  // for it.
  for (int k = 0; k < 2; ++k) raw[k] = s[k].bMeasured ? static_cast<double>(s[k].nRaw) : NO_VALUE;
  const UINT ids[2] = {IDS_MEASURE_CURSOR1, IDS_MEASURE_CURSOR2};
  const BOOL shown[2] = {v0, v1};
  // With both cursors shown, the wrap at two columns ends the row. With only one, the new line has
  // to be forced, or its next cell would land in the second column.
  for (int k = 0; k < 2; ++k)
    if (shown[k]) cells.Cell(static_cast<int>(ids[k]), LoadStringById(ids[k]), !shown[1 - k]);
  for (int k = 0; k < 2; ++k) {
    if (!shown[k]) continue;
    cells.Cell(static_cast<int>(ids[k]), Coordinate(u"X", s[k].dX, xUnit), !shown[1 - k]);
    cells.Publish(k == 0 ? u"X1" : u"X2", xUnit, s[k].dX);
  }
  for (int k = 0; k < 2; ++k) {
    if (!shown[k]) continue;
    cells.Cell(static_cast<int>(ids[k]), Coordinate(u"Y", s[k].dY, yUnit), !shown[1 - k]);
    cells.Publish(k == 0 ? u"Y1" : u"Y2", yUnit, s[k].dY);
  }
  for (int k = 0; k < 2; ++k) {
    if (!shown[k]) continue;
    const double z = raw[k] == NO_VALUE ? NO_VALUE : m_pZDisplay->RawToDisplayValue(m, s[k].nRaw);
    cells.Cell(static_cast<int>(ids[k]), z == NO_VALUE ? CString(u"Z = *****") : Coordinate(u"Z", z, zUnit), !shown[1 - k]);
    cells.Publish(k == 0 ? u"Z1" : u"Z2", zUnit, z);
  }
  if ((v2 || v3 || v4) && (v0 || v1)) {
    // Kept before the call, because Cell moves nRow on to the next row.
    const int separatorRow = nRow;
    cells.Cell(-1, CString(), TRUE);
    if (m_pListText) m_pListText->SetLineStyle(separatorRow, CStyleDescriptor());
  }
  // The oblique distance is built on the horizontal one, so it is computed for either line.
  if (v2 || v4) {
    const double dx = m->XPositionMmFromFraction(m_CursorPoints[1].x) - m->XPositionMmFromFraction(m_CursorPoints[0].x);
    const double dy = m->YPositionMmFromFraction(m_CursorPoints[1].y) - m->YPositionMmFromFraction(m_CursorPoints[0].y);
    // The legs are taken in millimetres so that X and Y may have different units, and the result
    // is then brought to the X unit. Legs of 3 mm and 4 mm give 5 mm, or 5000 with a factor of
    // 0.001 for micrometres.
    const double factor = UnitToMillimetreFactor(xUnit);
    m_dHorizontalDistance = factor != 0 ? std::sqrt(dx * dx + dy * dy) / factor : 0.0;
  }
  const CString horizontal = LoadStringById(IDS_MEASURE_HORIZONTAL), height = LoadStringById(IDS_MEASURE_HEIGHT),
                oblique = LoadStringById(IDS_MEASURE_OBLIQUE);
  if (v2) {
    cells.Cell(IDS_MEASURE_HORIZONTAL, horizontal, FALSE);
    cells.Cell(IDS_MEASURE_HORIZONTAL, ValueText(m_dHorizontalDistance, xUnit), FALSE);
    cells.Publish(horizontal, xUnit, m_dHorizontalDistance);
  }
  const BOOL missing = raw[0] == NO_VALUE || raw[1] == NO_VALUE;
  if ((v3 || v4) && !(raw[0] == NO_VALUE && raw[1] == NO_VALUE))
    m_dHeightDifference = std::fabs(ZLengthFromFraction(*m, ZFractionOfRange(*m, raw[1])) -
                                    ZLengthFromFraction(*m, ZFractionOfRange(*m, raw[0])));
  if (v3) {
    cells.Cell(IDS_MEASURE_HEIGHT, height, FALSE);
    cells.Cell(IDS_MEASURE_HEIGHT, missing ? kNoValueText : ValueText(m_dHeightDifference, zUnit), FALSE);
    cells.Publish(height, zUnit, missing ? NO_VALUE : m_dHeightDifference);
  }
  if (v4) {
    cells.Cell(IDS_MEASURE_OBLIQUE, oblique, FALSE);
    // A height whose unit is of another family than X can't be combined with a length, so no
    // oblique distance is given.
    if (!IsSameUnitFamily(zUnit, xUnit)) {
      cells.Cell(IDS_MEASURE_OBLIQUE, kNoValueText, FALSE);
      cells.Publish(oblique, xUnit, NO_VALUE);
    } else if (missing) {
      cells.Cell(IDS_MEASURE_OBLIQUE, kNoValueText, FALSE);
      cells.Publish(oblique, zUnit, NO_VALUE);
    } else {
      const double xFactor = UnitToMillimetreFactor(xUnit);
      // The height goes through millimetres into the X unit before it is squared. With X in
      // millimetres, a horizontal distance of 4 and a height of 3000 at a factor of 0.001 give dz
      // = 3 and an oblique distance of 5.
      const double dz = xFactor != 0 ? m_dHeightDifference * UnitToMillimetreFactor(zUnit) / xFactor : 0.0;
      m_dObliqueDistance = std::sqrt(m_dHorizontalDistance * m_dHorizontalDistance + dz * dz);
      cells.Cell(IDS_MEASURE_OBLIQUE, ValueText(m_dObliqueDistance, xUnit), FALSE);
      cells.Publish(oblique, xUnit, m_dObliqueDistance);
    }
  }
}

// The second point is the vertex and the first and third end the two arms. They are converted to
// millimetres first, since different X and Y scales would distort the angle.
void CMeasurementReserve::ComputeAngleResults(int& nColumn, int& nRow) {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m || m_CursorPoints.size() < 3) return;
  CRegistration registration(*this);
  CCells cells(*this, nColumn, nRow);
  auto mm = [&](const CRealPoint& p) {
    return CRealPoint(m->XPositionMmFromFraction(p.x), m->YPositionMmFromFraction(p.y));
  };
  const CRealPoint a = mm(m_CursorPoints[0]), v = mm(m_CursorPoints[1]), b = mm(m_CursorPoints[2]);
  const CRealPoint u(a.x - v.x, a.y - v.y), w(b.x - v.x, b.y - v.y);
  double angle = 0, angle1 = 0, angle2 = 0;
  // An arm of zero length has no direction; the three angles then stay 0 and are still listed and
  // published.
  if (!(u.x == 0 && u.y == 0) && !(w.x == 0 && w.y == 0)) {
    // The fractions' y runs downwards.
    angle1 = DirectionAngle(u.x, -u.y);
    angle2 = DirectionAngle(w.x, -w.y);
    angle = std::fabs(angle2 - angle1);
    // Keeps the smaller of the two angles between the arms: directions of 350 and 10 degrees
    // differ by 340, which becomes 20.
    if (angle > M_PI) angle = 2 * M_PI - angle;
    // Rounding residue near 0 or a right angle is snapped to the exact value.
    if (std::fabs(angle) <= 1e-6) angle = 0;
    else if (std::fabs(angle - M_PI / 2) <= 1e-6 * (M_PI / 2)) angle = M_PI / 2;
  }
  const CString degrees = LoadStringById(IDS_MEASURE_DEGREES), radians = LoadStringById(IDS_MEASURE_RADIANS);
  const struct {
    int nValue;
    UINT nId;
    double d;
  } lines[3] = {{VALUE_ANGLE, IDS_MEASURE_ANGLE, angle}, {VALUE_ANGLE1, IDS_MEASURE_ANGLE1, angle1},
                {VALUE_ANGLE2, IDS_MEASURE_ANGLE2, angle2}};
  for (const auto& line : lines) {
    if (!Visible(line.nValue)) continue;
    const CString name = LoadStringById(line.nId);
    const double deg = line.d * 57.29577951308232;
    cells.Cell(static_cast<int>(line.nId),
               SubstituteMicroSign(name + u" : " + FormatAngleWithPrefs(deg) + u" " + degrees + u" (" +
                                   FormatDisplayValue(line.d) + u" " + radians + u")"),
               FALSE);
    // Each angle is published twice, with the unit in its name so that the two entries stay
    // distinct.
    cells.Publish(name + u"(" + degrees + u")", degrees, deg);
    cells.Publish(name + u"(" + radians + u")", radians, line.d);
  }
}

void CMeasurementReserve::ComputePointResults(int& nColumn, int& nRow) {
  auto* m = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
  if (!m || m_CursorPoints.empty()) return;
  CRegistration registration(*this);
  CCells cells(*this, nColumn, nRow);
  const CString xUnit = m->GetLengthUnit(AXIS_X), yUnit = m->GetLengthUnit(AXIS_Y), zUnit = m->GetLengthUnit(AXIS_Z);
  const CString points = LoadStringById(IDS_POINTS);
  struct TColumn {
    UINT nId;
    int nColumn, nRow;
    double dX, dY, dZ;
    BOOL bCursor;
  };
  // Needs as many entries as GetResultsTableSize gives columns, because no cell below asks for a
  // new line. A minimum and a cursor make two entries, and so six rows of two cells.
  std::vector<TColumn> columns;
  // The search for the extremums is skipped while m_bComputed is set, so the earlier positions are
  // reused until something clears it.
  if (!m_ExtremumPoints.m_bComputed) m_ExtremumPoints.Compute(m);
  const double xStep = m->GetStepInLengthUnits(AXIS_X), yStep = m->GetStepInLengthUnits(AXIS_Y);
  const double xOff = m->m_bXAbsolute ? m->GetAxisOffset(AXIS_X) : 0.0, yOff = m->m_bYAbsolute ? m->GetAxisOffset(AXIS_Y) : 0.0;
  auto extremum = [&](UINT id, int c, int r) {
    columns.push_back({id, c, r, xStep * c + xOff, yStep * r + yOff, m_pZDisplay->RawToDisplayValue(m, m->At(c, r)), FALSE});
  };
  if (m_bDisplayExtremums && Visible(VALUE_MIN))
    extremum(IDS_MEASURE_MIN_HEIGHT, m_ExtremumPoints.m_nLowestColumn, m_ExtremumPoints.m_nLowestRow);
  if (m_bDisplayExtremums && Visible(VALUE_MAX))
    extremum(IDS_MEASURE_MAX_HEIGHT, m_ExtremumPoints.m_nHighestColumn, m_ExtremumPoints.m_nHighestRow);
  // The cursor goes through the mask test and may have no Z, in which case the list shows
  // asterisks and NO_VALUE is published.
  if (Visible(VALUE_CURSOR)) {
    const TSample s = CursorSample(*m, m_CursorPoints[0]);
    columns.push_back({IDS_MEASURE_CURSOR, s.nColumn, s.nRow, s.dX, s.dY,
                       s.bMeasured ? m_pZDisplay->RawToDisplayValue(m, s.nRaw) : NO_VALUE, TRUE});
  }
  // Each line is one cell a column; the wrap at the column count starts the next line.
  for (const TColumn& c : columns) cells.Cell(static_cast<int>(c.nId), LoadStringById(c.nId), FALSE);
  for (const TColumn& c : columns) cells.Cell(static_cast<int>(c.nId), Coordinate(u"X", c.dX, xUnit), FALSE);
  for (const TColumn& c : columns) cells.Cell(static_cast<int>(c.nId), Coordinate(u"Y", c.dY, yUnit), FALSE);
  for (const TColumn& c : columns)
    cells.Cell(static_cast<int>(c.nId), c.dZ == NO_VALUE ? CString(u"Z = *****") : Coordinate(u"Z", c.dZ, zUnit), FALSE);
  for (const TColumn& c : columns)
    cells.Cell(static_cast<int>(c.nId), u"X (" + points + u") = " + FormatNumberWithPrefs(c.nColumn), FALSE);
  for (const TColumn& c : columns)
    cells.Cell(static_cast<int>(c.nId), u"Y (" + points + u") = " + FormatNumberWithPrefs(c.nRow), FALSE);
  for (const TColumn& c : columns) {
    const CString title = LoadStringById(c.nId);
    // The extremums publish their plain grid positions; the cursor what it shows.
    const double x = c.bCursor ? c.dX : xStep * c.nColumn, y = c.bCursor ? c.dY : yStep * c.nRow;
    cells.Publish(u"X " + title, xUnit, x);
    cells.Publish(u"Y " + title, yUnit, y);
    cells.Publish(u"Z " + title, zUnit, c.dZ);
    // The grid indexes are published too, with the word for points as their unit and in their
    // name, apart from the lengths above.
    cells.Publish(u"X " + title + u" (" + points + u")", points, c.nColumn);
    cells.Publish(u"Y " + title + u" (" + points + u")", points, c.nRow);
  }
}
