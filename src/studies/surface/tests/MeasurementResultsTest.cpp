// The distance measurement's values: distances and angles against exact geometry, the results
// list of each kind cell by cell, the values published in the document's results.
#include <cmath>

#include "NumbersPrefs.h"
#include "KXDocument.h"
#include "ListText.h"
#include "Mask.h"
#include "NoValue.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace {

// A surface has to be added before its frame, since the frame opens on the last position. The
// tests set descriptor flags and frame fields directly, so a refresh must come before the values
// are read back through Result or Cell.
class MeasurementResultsTest : public SurfaceStudyTest {
 protected:
  // z = a x + b y (nm per sample) on 101 x 101 samples of 1 µm.
  CKXMatrix16* AddPlane(double a, double b) {
    // The constant 50000 lifts the whole plane and cancels in every height difference, so expected
    // heights depend on a and b alone.
    return AddSurface(101, 101, [=](int i, int j) { return a * i + b * j + 50000.0; });
  }
  // Looks the value up under the frame's own reserve id. A missing name records a failure and
  // returns 0, because GoogleTest's ASSERT macros cannot be used in a function that returns a
  // value; *pUnit is then left as it was.
  double Result(const CMeasurementReserve& f, const CString& name, CString* pUnit = nullptr) {
    CResultHolder* h = m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
    EXPECT_NE(nullptr, h) << CStringA(name).GetString();
    if (!h) return 0;
    if (pUnit) *pUnit = h->m_strUnit;
    return h->m_dValue;
  }
  static CString Cell(const CMeasurementReserve& f, int line, int column) {
    return f.m_pListText->GetCellText(line, column);
  }
  // Points are fractions of the surface, 0 to 1. The order matters: the cursor takes the points,
  // its device points follow, the frame rereads its cursor points, and only then does the refresh
  // recompute the results.
  void SetPoints(CMeasurementReserve& f, std::vector<CRealPoint> points) {
    CRealPointArray a;
    for (const CRealPoint& p : points) a.Add(p);
    f.m_pCursor->SetDefiningPointsFromArray(a);
    f.m_pCursor->UpdateDevicePoints();
    f.RefreshCursorPoints();
    f.Refresh();
  }
};

TEST_F(MeasurementResultsTest, TiltedPlaneDistancesAreExact) {
  AddPlane(40, -30);
  auto f = NewFrame<CMeasurementReserve>(LastPosition());
  ASSERT_EQ(ID_SNAKE_OBLIQUE, f->m_nType);
  // Cursor 1 at (25, 75), cursor 2 at (75, 25) samples: 50 µm apart in x and in y.
  const double horizontal = std::sqrt(2.0) * 0.05;              // mm
  // Cursor 1 is at 40*25 - 30*75 = -1250 nm and cursor 2 at 40*75 - 30*25 = 2250 nm, offset left
  // out, so the difference is 3500 nm, or 3.5 µm.
  const double height = (40.0 * 50 + 30.0 * 50) / 1000;  // µm: z goes from -1250 to 2250 nm
  EXPECT_DOUBLE_EQ(horizontal, Result(*f, u"Horizontal distance"));
  EXPECT_NEAR(height, Result(*f, u"Height difference"), 1e-12);
  // The height is divided by 1000 to bring µm to mm before the two are combined: sqrt(0.005 +
  // 0.00001225) is about 0.0708 mm.
  EXPECT_NEAR(std::sqrt(horizontal * horizontal + (height / 1000) * (height / 1000)), Result(*f, u"Oblique distance"), 1e-15);
  EXPECT_NEAR(0.025, Result(*f, u"X1"), 1e-15);
  EXPECT_NEAR(0.075, Result(*f, u"Y1"), 1e-15);
  // The table: titles, X, Y, Z, the separator, then the three distances.
  const struct {
    int line, column;
    CString text;
  } cells[] = {{0, 0, u"Cursor 1"},
               {0, 1, u"Cursor 2"},
               {1, 0, u"X = " + FormatDisplayValue(0.025) + u" mm"},
               {2, 1, u"Y = " + FormatDisplayValue(0.025) + u" mm"},
               {4, 0, u""},
               {5, 0, u"Horizontal distance"},
               {5, 1, FormatDisplayValue(horizontal) + u" mm"},
               {6, 1, FormatDisplayValue(height) + u" µm"}};
  for (const auto& c : cells) EXPECT_EQ(c.text, Cell(*f, c.line, c.column)) << c.line << "," << c.column;
}

TEST_F(MeasurementResultsTest, NoValueCases) {
  // With a slope of 10 nm per sample in x, 50 samples give 500 nm, hence 0.5. In volts that height
  // still stands, but it cannot be combined with a length in mm, so the oblique distance has no
  // value. On the flat surface the oblique distance equals the horizontal one.
  const struct {
    const char* name;
    CString zUnit;
    bool maskCursor1;
    bool flat;
    double height, oblique;  // NO_VALUE or a value checked
  } cases[] = {
      {"units of two families", u"V", false, false, 0.5, NO_VALUE},
      {"non-measured cursor", u"µm", true, false, NO_VALUE, NO_VALUE},
      {"flat surface", u"µm", false, true, 0, 0.05 * std::sqrt(2.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CKXMatrix16* m = c.flat ? AddSurface(101, 101, [](int, int) { return 7.0; }) : AddPlane(10, 0);
    m->SetLengthUnit(AXIS_Z, c.zUnit);
    // Only sample (25, 75), where cursor 1 starts, is left unmeasured. The mask is filled before
    // the frame is created, so the frame's first results already take it into account.
    if (c.maskCursor1) {
      m->NewMask();
      for (int j = 0; j < 101; ++j)
        for (int i = 0; i < 101; ++i) m->GetMask()->Cell(i, j) = i == 25 && j == 75 ? MASK_NOT_MEASURED : MASK_MEASURED;
    }
    auto f = NewFrame<CMeasurementReserve>(LastPosition());
    const double height = Result(*f, u"Height difference"), oblique = Result(*f, u"Oblique distance");
    // NO_VALUE is a marker, not a measurement, so it is compared exactly; real values get a
    // tolerance.
    if (c.height == NO_VALUE) EXPECT_EQ(NO_VALUE, height);
    else EXPECT_NEAR(c.height, height, 1e-9);
    if (c.oblique == NO_VALUE) EXPECT_EQ(NO_VALUE, oblique);
    else EXPECT_NEAR(c.oblique, oblique, 1e-12);
    EXPECT_EQ(c.oblique == NO_VALUE, Cell(*f, 7, 1) == u"*****");
    if (c.maskCursor1) {
      EXPECT_EQ(CString(u"Z = *****"), Cell(*f, 3, 0));
      EXPECT_EQ(NO_VALUE, Result(*f, u"Z1"));
    }
  }
}

TEST_F(MeasurementResultsTest, AnglesSnapAndDegenerate) {
  AddPlane(0, 0);
  auto f = NewFrame<CMeasurementReserve>(LastPosition());
  ASSERT_TRUE(f->OnCommand(ID_SNAKE_THREE_POINTS));
  // Choosing the kind already in force returns FALSE.
  EXPECT_FALSE(f->OnCommand(ID_SNAKE_THREE_POINTS));
  for (int v : {CMeasurementReserve::VALUE_ANGLE1, CMeasurementReserve::VALUE_ANGLE2}) f->m_Descriptors[v]->m_bVisible = TRUE;
  // The second point is the vertex. The surface is square, so equal fractions are equal lengths:
  // arms (0.4, 0) and (0.4, -0.4) make 45 degrees. A vertex lying on an end leaves one arm without
  // length, and the angle is then 0.
  const struct {
    const char* name;
    std::vector<CRealPoint> points;
    double angle;
  } cases[] = {
      {"right angle", {{0.8, 0.5}, {0.5, 0.5}, {0.5, 0.1}}, M_PI / 2},
      {"opposite arms", {{0.9, 0.5}, {0.5, 0.5}, {0.1, 0.5}}, M_PI},
      {"vertex on an end", {{0.5, 0.5}, {0.5, 0.5}, {0.1, 0.2}}, 0},
      {"forty-five degrees", {{0.9, 0.5}, {0.5, 0.5}, {0.9, 0.1}}, M_PI / 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetPoints(*f, c.points);
    CString unit;
    const double radians = Result(*f, u"Angle(radians)", &unit);
    // Right and zero angles must come out exactly, with no rounding residue; the others may differ
    // by 1e-12.
    if (c.angle == M_PI / 2 || c.angle == 0) EXPECT_EQ(c.angle, radians);
    else EXPECT_NEAR(c.angle, radians, 1e-12);
    EXPECT_EQ(CString(u"radians"), unit);
    EXPECT_NEAR(c.angle * 180 / M_PI, Result(*f, u"Angle(°)", &unit), 1e-9);
    EXPECT_EQ(CString(u"°"), unit);
    if (c.angle == 0) EXPECT_EQ(0.0, Result(*f, u"Angle 1(radians)"));
  }
  // Reads the table left by the last case of the loop, so the 45 degree case must stay last.
  EXPECT_EQ(u"Angle : " + FormatDisplayValue(45.0) + u" ° (" + FormatDisplayValue(M_PI / 4) + u" radians)",
            Cell(*f, 0, 0));
}

TEST_F(MeasurementResultsTest, TableSizeFollowsVisibleValues) {
  AddPlane(3, 4);
  auto f = NewFrame<CMeasurementReserve>(LastPosition());
  using F = CMeasurementReserve;
  // Eight rows are the title, X, Y, Z, the separator and three distances. The separator goes when
  // either group is hidden: 3 rows without the cursors, 4 without the distances. With nothing
  // visible the size is 0 by 0.
  const struct {
    int type;
    std::vector<int> hidden;
    BOOL extremums;
    int columns, rows;
  } cases[] = {
      {ID_SNAKE_OBLIQUE, {}, FALSE, 2, 8},
      {ID_SNAKE_OBLIQUE, {F::VALUE_CURSOR1, F::VALUE_CURSOR2}, FALSE, 2, 3},
      {ID_SNAKE_OBLIQUE, {F::VALUE_HORIZONTAL, F::VALUE_HEIGHT, F::VALUE_OBLIQUE}, FALSE, 2, 4},
      {ID_SNAKE_ONE_POINT, {}, FALSE, 1, 6},
      {ID_SNAKE_ONE_POINT, {}, TRUE, 1, 6},
      {ID_SNAKE_ONE_POINT, {F::VALUE_CURSOR}, FALSE, 0, 0},
      {ID_SNAKE_THREE_POINTS, {}, FALSE, 1, 1},
      {ID_SNAKE_THREE_POINTS, {F::VALUE_ANGLE}, FALSE, 0, 0},
  };
  for (const auto& c : cases) {
    // Every flag is set again for each case, so nothing hidden earlier carries over. The minimum
    // and maximum stay hidden, which is why turning extremums on alone still gives one column.
    for (int i = 0; i < F::VALUE_COUNT; ++i) f->m_Descriptors[i]->m_bVisible = i != F::VALUE_MIN && i != F::VALUE_MAX &&
                                                                                 i != F::VALUE_ANGLE1 && i != F::VALUE_ANGLE2;
    for (int h : c.hidden) f->m_Descriptors[h]->m_bVisible = FALSE;
    f->m_bDisplayExtremums = c.extremums;
    // The return value is not checked, because consecutive cases often repeat the same kind.
    f->OnCommand(c.type);
    f->Refresh();
    // Starting from -1 keeps the 0 by 0 cases from passing if the call wrote nothing.
    int columns = -1, rows = -1;
    f->GetResultsTableSize(columns, rows);
    EXPECT_EQ(c.columns, columns) << c.type << " " << c.hidden.size();
    EXPECT_EQ(c.rows, rows) << c.type << " " << c.hidden.size();
    EXPECT_EQ(rows, f->m_pListText->GetLineCount());
  }
  // Extremums shown with both their columns: three columns, the lowest point first.
  f->OnCommand(ID_SNAKE_ONE_POINT);
  f->m_bDisplayExtremums = TRUE;
  for (int v : {F::VALUE_MIN, F::VALUE_MAX, F::VALUE_CURSOR}) f->m_Descriptors[v]->m_bVisible = TRUE;
  f->Refresh();
  int columns = 0, rows = 0;
  f->GetResultsTableSize(columns, rows);
  EXPECT_EQ(3, columns);
  EXPECT_EQ(CString(u"Min Height"), Cell(*f, 0, 0));
  EXPECT_EQ(CString(u"X (points) = 0"), Cell(*f, 4, 0));
  // The plane 3i + 4j rises along both axes, so its lowest sample is (0, 0) and its highest (100,
  // 100).
  EXPECT_EQ(0.0, Result(*f, u"X Min Height (points)"));
  EXPECT_EQ(100.0, Result(*f, u"Y Max Height (points)"));
  // Hiding the extremums shows the cursor's column again.
  f->m_Descriptors[F::VALUE_CURSOR]->m_bVisible = FALSE;
  // With the extremums off and the cursor's column hidden, the one-point table would be empty, as
  // in the 0 by 0 case above; the command therefore makes that column visible again.
  EXPECT_TRUE(f->OnCommand(ID_MEASURE_EXTREMUMS));
  EXPECT_TRUE(f->m_Descriptors[F::VALUE_CURSOR]->m_bVisible);
}

}  // namespace
}  // namespace surface_test
