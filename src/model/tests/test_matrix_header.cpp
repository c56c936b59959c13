// The matrix header: validity, geometry conversions, header copies and axis records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Exceptions.h"
#include "KXBaseMatrix.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "Snake.h"
#include "resource.h"

namespace {

// The hook is a plain function with no context argument, so whatever it catches has to go through
// this shared list. Read it while a BoxRecorder is alive.
std::vector<CString> g_shown;

// Answering IDOK at once lets the calling code carry on as if the user had closed the box, so a
// test does not wait for input.
int RecordBox(const CString& strText, UINT, UINT) {
  g_shown.push_back(strText);
  return IDOK;
}

// Captures the message boxes shown while it lives.
class BoxRecorder {
 public:
  // Installing the hook returns the one it replaces, which the destructor puts back. The list is
  // shared, so creating a second recorder empties what an outer one has collected.
  BoxRecorder() : m_previous(SetMessageBoxHook(&RecordBox)) { g_shown.clear(); }
  ~BoxRecorder() { SetMessageBoxHook(m_previous); }

 private:
  PFN_MESSAGE_BOX m_previous;
};

// Sets the X and Y units explicitly because the constructor takes its defaults from the unit
// system preference. With ratio 1000, a length in mm is (points - 1) * step / 1000.
CKXBaseMatrix Header(int nx, int ny, double dXStepUm = 1.0, double dYStepUm = 1.0) {
  CKXBaseMatrix m(nx, ny);
  m.SetStepUnit(AXIS_X, u"\u00B5m");
  m.SetStepUnit(AXIS_Y, u"\u00B5m");
  m.SetLengthUnit(AXIS_X, u"mm");
  m.SetLengthUnit(AXIS_Y, u"mm");
  m.SetUnitRatio(AXIS_X, 1000);
  m.SetUnitRatio(AXIS_Y, 1000);
  m.SetStep(AXIS_X, dXStepUm);
  m.SetStep(AXIS_Y, dYStepUm);
  return m;
}

}  // namespace

TEST(MatrixHeaderValidity, TooFewPointsOrTooSmallFailWithTheirMessage) {
  // nMessage 0 means that no message is expected. The short profile measures 10 * 1e-8 / 1000 =
  // 1e-10 mm, below the 1e-9 limit. A Y step of 0 passes with one row and fails with four, since a
  // profile has no Y length to check.
  struct Case {
    const char* what;
    int nx, ny;
    double dXStep, dYStep;
    BOOL bValid;
    UINT nMessage;
  } cases[] = {
      {"profile of 7 points", 7, 1, 1, 1, 0, IDS_ERR_PROFILE_TOO_FEW_POINTS},
      {"profile of 8 points", 8, 1, 1, 1, 1, 0},
      {"surface of 1 by 50", 1, 50, 1, 1, 0, IDS_ERR_SURFACE_TOO_FEW_POINTS},
      {"surface of 2 by 2", 2, 2, 1, 1, 1, 0},
      {"profile shorter than 1e-9 mm", 11, 1, 1e-8, 1, 0, IDS_ERR_STUDIABLE_TOO_SMALL},
      {"profile whose Y step is 0", 11, 1, 1, 0, 1, 0},
      {"surface whose Y length is 0", 11, 4, 1, 0, 0, IDS_ERR_STUDIABLE_TOO_SMALL},
  };
  for (const Case& c : cases) {
    CKXBaseMatrix m = Header(c.nx, c.ny, c.dXStep, c.dYStep);
    {
      // The inner scope restores the earlier hook before the next recorder is installed.
      BoxRecorder boxes;
      EXPECT_EQ(c.bValid, m.IsValid(TRUE, CurrentComputationContext().GetMessageReceiver())) << c.what;
      if (c.nMessage) {
        // This must be an ASSERT, because the next line reads g_shown[0]. Leaving the test here
        // still runs the recorder's destructor, so the hook is restored.
        ASSERT_EQ(1u, g_shown.size()) << c.what;
        EXPECT_EQ(LoadStringById(c.nMessage), g_shown[0]) << c.what;
      } else {
        EXPECT_TRUE(g_shown.empty()) << c.what;
      }
    }
    // Lives to the end of the iteration, so it also proves that the call with its own receiver
    // further down opens no box.
    BoxRecorder quiet;
    EXPECT_EQ(c.bValid, m.IsValid(FALSE, CurrentComputationContext().GetMessageReceiver())) << c.what;
    EXPECT_TRUE(g_shown.empty()) << c.what;
    // Given a receiver, the message goes to it and to nothing else.
    static std::vector<UINT> s_told;
    // Static storage lets the lambda use the list without capturing it, but it also keeps the
    // previous case's messages unless they are cleared here.
    s_told.clear();
    EXPECT_EQ(c.bValid, m.IsValid(TRUE, [](const TUserMessage& message) { s_told.push_back(message.nId); }))
        << c.what;
    EXPECT_TRUE(g_shown.empty()) << c.what;
    EXPECT_EQ(s_told, c.nMessage ? std::vector<UINT>{c.nMessage} : std::vector<UINT>{}) << c.what;
  }
}

TEST(MatrixHeaderValidity, AFullyMeasuredMaskIsDropped) {
  CKXBaseMatrix m = Header(10, 3);
  ASSERT_EQ(1, m.NewMask());
  m.GetMask()->Fill(MASK_MEASURED);
  m.GetMask()->Cell(-1, -1) = MASK_NOT_MEASURED;  // the border does not count
  EXPECT_FALSE(m.HasNonMeasuredPoints());
  // IsValid changes the matrix as well as checking it: a mask that excludes none of the 30 points
  // is removed. A mask pointer fetched before this call must not be used after it.
  EXPECT_EQ(1, m.IsValid(FALSE, CurrentComputationContext().GetMessageReceiver()));
  EXPECT_EQ(nullptr, m.GetMask());

  ASSERT_EQ(1, m.NewMask());
  m.GetMask()->Fill(MASK_MEASURED);
  // Cell (9, 2) is the last point of the 10 x 3 grid. One non-measured point inside the grid is
  // enough to keep the mask.
  m.GetMask()->Cell(9, 2) = MASK_NOT_MEASURED;
  EXPECT_TRUE(m.HasNonMeasuredPoints());
  EXPECT_EQ(1, m.IsValid(FALSE, CurrentComputationContext().GetMessageReceiver()));
  EXPECT_NE(nullptr, m.GetMask());
}

TEST(MatrixHeaderGeometry, IndexPositionAndFractionConversions) {
  // 11 x 3 points, 2 µm apart, lengths in mm.
  const CKXBaseMatrix m = Header(11, 3, 2.0, 2.0);
  // Fractions run over the 10 intervals between the 11 points, so 0.5 gives index 5. Fractions
  // outside 0..1 are limited to the first or last index.
  EXPECT_EQ(5, m.XIndexFromFraction(0.5));
  EXPECT_EQ(0, m.XIndexFromFraction(-0.2));
  EXPECT_EQ(10, m.XIndexFromFraction(1.7));
  EXPECT_EQ(5, m.XIndexFromFraction(0.45));  // 4.5 rounds away from zero
  EXPECT_EQ(1, m.YIndexFromFraction(0.5));
  EXPECT_DOUBLE_EQ(0.02, m.GetXExtent());
  EXPECT_DOUBLE_EQ(0.02, m.GetXLengthMm());
  EXPECT_DOUBLE_EQ(0.004, m.GetYLengthMm());
  // Positions are in the length unit: 0.01 mm / 0.002 mm per step = 5. A position past the end,
  // such as 5 mm, gives the last index.
  EXPECT_EQ(5, m.XIndexFromPosition(0.01));
  EXPECT_EQ(10, m.XIndexFromPosition(5.0));
  EXPECT_EQ(3, m.XIndexFromPositionMm(0.006));
  // 0.0039 / 0.002 = 1.95 gives 2, so positions go to the nearest index and are not cut down to 1.
  EXPECT_EQ(2, m.YIndexFromPosition(0.0039));
  EXPECT_DOUBLE_EQ(0.01, m.XPositionMmFromIndex(5));
  // The index is limited to 0..10 before the conversion: 20 becomes 10, and 10 * 0.002 = 0.02.
  EXPECT_DOUBLE_EQ(0.02, m.XPositionMmFromIndex(20));
  EXPECT_DOUBLE_EQ(0.0, m.XPositionMmFromIndex(-3));
  EXPECT_DOUBLE_EQ(0.01, m.XPositionMmFromFraction(0.5));
  EXPECT_DOUBLE_EQ(0.02, m.XPositionFromFraction(1.5));
  EXPECT_DOUBLE_EQ(0.004, m.XPositionFromIndex(2));
  EXPECT_DOUBLE_EQ(0.5, m.XFractionFromIndex(5));
  EXPECT_DOUBLE_EQ(1.0, m.XFractionFromIndex(50));
  // 0.005 / 0.02 = 0.25 of the X length. On Y, 0.03 lies beyond the 0.004 mm length and is limited
  // to 1.
  EXPECT_DOUBLE_EQ(0.25, m.XFractionFromPosition(0.005));
  EXPECT_DOUBLE_EQ(1.0, m.YFractionFromPosition(0.03));
  EXPECT_DOUBLE_EQ(2.0, m.XToMm(2.0));
  EXPECT_DOUBLE_EQ(0.002, m.GetStepMm(AXIS_X));
  EXPECT_DOUBLE_EQ(0.0, m.GetStepMm(7));
  EXPECT_DOUBLE_EQ(0.002, m.GetStepInLengthUnits(AXIS_X));
  // Fractions (0, 0) to (1, 1) span the full diagonal, 0.02 mm by 0.004 mm.
  EXPECT_NEAR(std::sqrt(0.02 * 0.02 + 0.004 * 0.004), m.DistanceBetweenFractions({0, 0}, {1, 1}), 1e-15);
  // A single point: fractions are 0, not a division by zero.
  EXPECT_DOUBLE_EQ(0.0, Header(1, 1).XFractionFromIndex(0));
  EXPECT_DOUBLE_EQ(0.0, Header(1, 1).XFractionFromPosition(1.0));
}

// Setters given an unknown code change nothing, and getters return an empty string or 0. Code 0 is
// not an axis either.
TEST(MatrixHeaderAxes, UnknownAxisCodesSelectNothing) {
  CKXBaseMatrix m(4, 4);
  m.SetAxisName(9, u"W");
  m.SetStep(0, 5.0);
  m.SetAxisOffset(4, 1.0);
  EXPECT_TRUE(m.GetAxisName(9).IsEmpty());
  EXPECT_TRUE(m.GetLengthUnit(4).IsEmpty());
  EXPECT_TRUE(m.GetStepUnit(-1).IsEmpty());
  EXPECT_EQ(0.0, m.GetStep(0));
  EXPECT_EQ(0.0, m.GetUnitRatio(5));
  EXPECT_EQ(0.0, m.GetAxisOffset(4));
  EXPECT_EQ(CString(u"X"), m.GetAxisName(AXIS_X));
}

TEST(MatrixHeaderAxes, DefaultsFollowTheUnitSystem) {
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL bSaved = prefs.m_bMetricSystem;
  // The constructor reads this preference, so it is switched between the two constructions. It is
  // restored before the checks to leave the global setting as other tests expect it.
  prefs.m_bMetricSystem = 1;
  CKXBaseMatrix metric(5, 2);
  prefs.m_bMetricSystem = 0;
  CKXBaseMatrix imperial(5, 2);
  prefs.m_bMetricSystem = bSaved;

  EXPECT_EQ(CString(u"nm"), metric.GetStepUnit(AXIS_Z));
  EXPECT_EQ(CString(u"\u00B5m"), metric.GetLengthUnit(AXIS_Z));
  EXPECT_EQ(1000.0, metric.GetUnitRatio(AXIS_Y));
  EXPECT_EQ(CString(u"\u00B5in"), imperial.GetStepUnit(AXIS_X));
  EXPECT_EQ(CString(u"in"), imperial.GetLengthUnit(AXIS_Z));
  EXPECT_EQ(1000000.0, imperial.GetUnitRatio(AXIS_Z));
  EXPECT_EQ(1, metric.m_nFlagWord);
  // The default window covers the whole 5 x 2 grid and its limits are inclusive indices, hence 4
  // and 1.
  EXPECT_EQ(4, metric.m_nWindowLastColumn);
  EXPECT_EQ(1, metric.m_nWindowLastRow);
  EXPECT_EQ(CString(u"mm"), metric.GetZUnitBase());
}

TEST(MatrixHeaderCopy, TransposedHeaderExchangesXAndYButNotTheAbsoluteFlags) {
  CKXBaseMatrix src = Header(4, 6, 2.0, 3.0);
  src.SetAxisName(AXIS_X, u"Col");
  src.SetAxisName(AXIS_Y, u"Row");
  src.SetStepUnit(AXIS_Y, u"nm");
  src.SetUnitRatio(AXIS_Y, 1e6);
  src.SetAxisOffset(AXIS_X, 1.0);
  src.SetAxisOffset(AXIS_Z, 7.0);
  src.m_bXAbsolute = 1;

  // The size is given already exchanged, 6 x 4 for a 4 x 6 source; the checks below concern the
  // axis attributes.
  CKXBaseMatrix dst(6, 4);
  dst.CopyTransposedHeader(&src);
  EXPECT_EQ(3.0, dst.GetStep(AXIS_X));
  EXPECT_EQ(2.0, dst.GetStep(AXIS_Y));
  EXPECT_EQ(CString(u"Row"), dst.GetAxisName(AXIS_X));
  EXPECT_EQ(CString(u"nm"), dst.GetStepUnit(AXIS_X));
  EXPECT_EQ(1e6, dst.GetUnitRatio(AXIS_X));
  // This 0 is the source's Y offset, which was left at its default; the X offset of 1 must not
  // show up here. Z keeps its own offset.
  EXPECT_EQ(0.0, dst.GetAxisOffset(AXIS_X));
  EXPECT_EQ(7.0, dst.GetAxisOffset(AXIS_Z));
  EXPECT_EQ(1, dst.m_bXAbsolute);
  EXPECT_EQ(0, dst.m_bYAbsolute);

  // Transposing onto itself swaps in place.
  src.CopyTransposedHeader(&src);
  // Both axes must be read before either is written. A plain field by field copy onto itself would
  // leave "Row" on both.
  EXPECT_EQ(CString(u"Row"), src.GetAxisName(AXIS_X));
  EXPECT_EQ(CString(u"Col"), src.GetAxisName(AXIS_Y));
}

TEST(MatrixHeaderCopy, IdentityFieldsOnlyOnRequest) {
  CKXBaseMatrix src = Header(4, 4, 5.0, 5.0);
  src.SetName(u"Source");
  src.SetComment(u"note");
  src.SetDate(2012, 1, 2, 3, 4, 5);
  src.m_nWindowFirstColumn = 2;
  CKXBaseMatrix a(4, 4), b(4, 4);
  a.CopyHeader(&src, FALSE);
  b.CopyHeader(&src, TRUE);
  // Steps are copied whatever the flag says; the comment, date and window follow only when it is
  // TRUE.
  EXPECT_EQ(5.0, a.GetStep(AXIS_X));
  EXPECT_TRUE(a.GetComment().IsEmpty());
  EXPECT_EQ(0, a.m_nWindowFirstColumn);
  EXPECT_EQ(CString(u"note"), b.GetComment());
  EXPECT_EQ(2, b.m_nWindowFirstColumn);
  EXPECT_EQ(src.GetDate(), b.GetDate());
  EXPECT_TRUE(b.GetName().IsEmpty());  // never the name
  EXPECT_TRUE(a.IsEqual(&src));        // names and identity are not compared
  // The absolute flags do take part in the comparison: this single change makes two equal headers
  // differ.
  a.m_bZAbsolute = 1;
  EXPECT_FALSE(a.IsEqual(&src));
}

TEST(MatrixHeaderAxes, AxisRecordSetsOneAxis) {
  // Builds a zero-filled record with little-endian numbers. Fields such as those at 29 and 33 are
  // not aligned, so they are written byte by byte, and the zeros end the name after its four
  // characters.
  auto record = [](LONG nId, LONG nCode) {
    std::vector<BYTE> r(CKXBaseMatrix::AXIS_RECORD_SIZE, 0);
    auto put32 = [&](int at, DWORD v) {
      for (int i = 0; i < 4; ++i) r[static_cast<size_t>(at + i)] = static_cast<BYTE>(v >> (8 * i));
    };
    put32(0, static_cast<DWORD>(nId));
    put32(4, CKXBaseMatrix::AXIS_RECORD_SIZE);
    std::memcpy(&r[12], "H\xF6he", 4);  // 8-bit text
    put32(29, static_cast<DWORD>(nCode));
    float f = 0.5f;
    DWORD bits;
    std::memcpy(&bits, &f, 4);
    put32(33, bits);
    f = 1.25f;
    std::memcpy(&bits, &f, 4);
    put32(37, bits);
    put32(41, 1);
    return r;
  };
  CKXBaseMatrix m(4, 4);
  // Id 6 selects Y, and unit code 2 gives mm for both step and length, hence the ratio of 1. The
  // temporary record lives until the call returns.
  m.SetAxisFromRecord(record(6, 2).data());
  EXPECT_EQ(0.5, m.GetStep(AXIS_Y));
  EXPECT_EQ(1.25, m.GetAxisOffset(AXIS_Y));
  EXPECT_EQ(1.0, m.GetUnitRatio(AXIS_Y));
  EXPECT_EQ(CString(u"mm"), m.GetStepUnit(AXIS_Y));
  EXPECT_EQ(CString(u"mm"), m.GetLengthUnit(AXIS_Y));
  EXPECT_EQ(CString(u"H\u00F6he"), m.GetAxisName(AXIS_Y));
  EXPECT_EQ(1, m.m_bYAbsolute);
  EXPECT_EQ(0, m.m_bXAbsolute);
  EXPECT_EQ(1.0, m.GetStep(AXIS_X));

  CKXBaseMatrix n(4, 4);
  n.SetAxisFromRecord(record(9, 2).data());  // not an axis record
  EXPECT_EQ(1.0, n.GetStep(AXIS_X));
  EXPECT_EQ(1.0, n.GetStep(AXIS_Y));
  // A bad unit code in an axis record throws, whereas an unknown record id is ignored.
  EXPECT_THROW(n.SetAxisFromRecord(record(5, 15).data()), CUserException);
  EXPECT_THROW(n.SetAxisFromRecord(record(5, -1).data()), CUserException);
}
