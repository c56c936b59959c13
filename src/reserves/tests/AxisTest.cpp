#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Archive.h"
#include "Axis.h"
#include "DC.h"
#include "File.h"
#include "GdiTestSupport.h"
#include "NumbersPrefs.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"

namespace {

int g_nFormatVersion = 16;
int FormatVersion(const CArchive&) { return g_nFormatVersion; }

// archives belong to a document of the given format version for the span of a test
struct DocumentVersion {
  explicit DocumentVersion(int v) {
    g_nFormatVersion = v;
    SetArchiveFormatVersionQuery(&FormatVersion);
  }
  ~DocumentVersion() { SetArchiveFormatVersionQuery(nullptr); }
};

std::vector<BYTE> Store(CObject& o) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    o.Serialize(ar);
  }
  std::vector<BYTE> bytes(static_cast<size_t>(f.GetLength()));
  f.SeekToBegin();
  f.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

void Load(CObject& o, std::vector<BYTE> bytes) {
  CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&f, CArchive::load);
  o.Serialize(ar);
}

// stored by the current version, loaded from a document of format version nVersion
void StoreThenLoadAt(CObject& stored, int nVersion, CObject& loaded) {
  std::vector<BYTE> bytes = Store(stored);
  g_nFormatVersion = nVersion;
  Load(loaded, bytes);
}

TEST(Axis, DefaultsResetAndCopy) {
  CAxis a;
  EXPECT_EQ(a.m_nPosition, 2);
  EXPECT_EQ(a.m_nExtensionLength, 25);
  EXPECT_EQ(a.m_nGridColor, 2);
  EXPECT_EQ(a.m_dMax, 100.0);
  struct {
    int orientation, position, side, spacing;
  } cases[] = {{1, 2, 2, 30}, {3, 2, 2, 30}, {0, 3, 3, 15}, {2, 3, 3, 15}, {7, 1, 0, 15}};
  for (const auto& c : cases) {
    CAxis r;
    r.m_nPosition = 1;
    r.m_nLabelSide = 0;
    r.m_bGrid = TRUE;
    r.m_dMax = 5;
    r.Reset(c.orientation);
    EXPECT_EQ(r.m_nOrientation, c.orientation);
    EXPECT_EQ(r.m_nPosition, c.position) << c.orientation;
    EXPECT_EQ(r.m_nLabelSide, c.side) << c.orientation;
    EXPECT_EQ(r.m_nMinLabelSpacing, c.spacing) << c.orientation;
    EXPECT_FALSE(r.m_bGrid);
    EXPECT_EQ(r.m_dMax, 100.0);
  }
  CAxis b;
  b.m_dMin = -3;
  b.m_strUnit = u"nm";
  b.m_bTitleAbove = TRUE;
  b.m_strLabels[499] = u"x";
  CAxis c;
  c = b;
  EXPECT_EQ(c.m_dMin, -3);
  EXPECT_EQ(c.m_strUnit, u"nm");
  EXPECT_EQ(c.m_strLabels[499], u"x");
  EXPECT_FALSE(c.m_bTitleAbove);
}

TEST(Axis, Graduations) {
  struct {
    double lo, hi;
    BOOL fixed;
    int count;
    double step;
    int first, expectCount;
  } cases[] = {
      {0, 100, FALSE, 0, 10, 0, 11},    // automatic: a decade of steps
      {0, 99.9, FALSE, 0, 1, 0, 100},   // just below the decade: ten times as many
      {-7, 13, FALSE, 0, 1, -7, 21},
      {0, 10, TRUE, 1001, 10.0 / 499, 0, 500},  // cut to 500
      {0, 10, TRUE, 1, 10, 0, 2},               // one graduation has no step: one interval
      // values reaching ±1e308 span past the largest double: no step, one graduation, or the count
      {-1e308, 1e308, FALSE, 0, 1, 0, 1},
      {-1e308, 1e308, TRUE, 3, 1, 0, 3},
  };
  for (const auto& c : cases) {
    CAxis a;
    a.m_dMin = c.lo;
    a.m_dMax = c.hi;
    int count = c.count, first = 99;
    double step = 0;
    a.ComputeGraduations(count, first, step, c.fixed);
    EXPECT_EQ(count, c.expectCount) << c.lo << " " << c.hi;
    EXPECT_DOUBLE_EQ(step, c.step) << c.lo << " " << c.hi;
    EXPECT_EQ(first, c.first) << c.lo << " " << c.hi;
  }
  // a fixed count across zero formats one label fewer: the last keeps its older text
  CAxis z;
  z.m_dMin = -1;
  z.m_dMax = 1;
  z.m_strLabels[2] = u"old";
  int count = 3, first = 0;
  double step = 0;
  z.ComputeGraduations(count, first, step, TRUE);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(z.m_strLabels[0], FormatNumberWithPrefs(-1));
  EXPECT_EQ(z.m_strLabels[2], u"old");
  // zoom 2 from the middle: the second half of the span
  CAxis h;
  h.m_nZoom = 2;
  h.m_dStartFraction = 0.5;
  count = 0;
  h.ComputeGraduations(count, first, step, FALSE);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(first, 50);
  EXPECT_EQ(count, 51);
}

TEST(Axis, CopyFromDisplaySettings) {
  CZAxisDisplayPrefs p;
  p.m_nDisplayType = 1;
  p.m_nRangeMode = 2;
  p.m_dDataMin = 2;
  p.m_dDataMax = 7;
  p.m_strUnit = u"µm";
  CAxis a;
  p.CopyToAxis(&a);
  EXPECT_EQ(a.m_nOrientation, 2);  // depths run downwards
  EXPECT_EQ(a.m_dMin, 0);
  EXPECT_EQ(a.m_dMax, 5);
  EXPECT_EQ(a.m_strUnit, u"µm");
  p.m_nDisplayType = 2;
  p.CopyToAxis(&a);
  EXPECT_EQ(a.m_nOrientation, 0);
  EXPECT_EQ(a.m_dMin, 2);
  EXPECT_EQ(a.m_dMax, 7);
  p.CopyToAxis(static_cast<CAxis*>(nullptr));
}

TEST(AxisArchive, RoundTripImperialAndLegacyColours) {
  DocumentVersion doc(16);
  CAxis a;
  a.m_nPosition = 3;
  a.m_bIntegerLabels = TRUE;
  a.m_dMin = -1.5;
  a.m_dMax = 2.5;
  a.m_strUnit = u"mm";
  a.m_nTextColor = 11;
  a.m_nZoom = 4;
  a.m_dStartFraction = 0.25;
  a.m_bTitleAbove = TRUE;
  std::vector<BYTE> bytes = Store(a);
  CString unit;
  std::vector<BYTE> unitBytes;
  {
    CMemFile f;
    CArchive ar(&f, CArchive::store);
    ar << CString(u"mm");
    ar.Close();
    unitBytes.resize(static_cast<size_t>(f.GetLength()));
  }
  EXPECT_EQ(bytes.size(), 18 * 4 + 16 + unitBytes.size() + 4 * 4 + 8 + 4 + 60);
  CAxis b;
  Load(b, bytes);
  EXPECT_EQ(b.m_nPosition, 3);
  EXPECT_TRUE(b.m_bIntegerLabels);
  EXPECT_EQ(b.m_dMin, -1.5);
  EXPECT_EQ(b.m_strUnit, u"mm");
  EXPECT_EQ(b.m_nTextColor, 11);
  EXPECT_EQ(b.m_nZoom, 4);
  EXPECT_EQ(b.m_dStartFraction, 0.25);
  EXPECT_FALSE(b.m_bTitleAbove);

  // imperial: stored in millimetres, read back in inches
  CNumbersPrefs& prefs = GetNumbersPrefs();
  const BOOL metric = prefs.m_bMetricSystem;
  prefs.m_bMetricSystem = FALSE;
  CAxis in;
  in.m_dMin = 1;
  in.m_dMax = 2;
  in.m_strUnit = u"in";
  bytes = Store(in);
  prefs.m_bMetricSystem = TRUE;
  CAxis metricView;
  Load(metricView, bytes);
  EXPECT_EQ(metricView.m_strUnit, u"mm");
  EXPECT_DOUBLE_EQ(metricView.m_dMax, 50.8);
  prefs.m_bMetricSystem = FALSE;
  CAxis back;
  Load(back, bytes);
  prefs.m_bMetricSystem = metric;
  EXPECT_EQ(back.m_strUnit, u"in");
  EXPECT_DOUBLE_EQ(back.m_dMin, 1);
  EXPECT_DOUBLE_EQ(back.m_dMax, 2);
  EXPECT_EQ(in.m_strUnit, u"in");  // storing leaves the axis alone

  // documents of version 5 and older number their colours the old way
  CAxis legacy, old;
  legacy.m_nAxisColor = 3;
  StoreThenLoadAt(legacy, 5, old);
  int expected = 3;
  RemapLegacyColorIndex(expected);
  EXPECT_EQ(old.m_nAxisColor, expected);
}

TEST(AxisArchive, LogAndRotaryForms) {
  DocumentVersion doc(16);
  CLogAxis log;
  log.m_dMax = 1000;
  std::vector<BYTE> bytes = Store(log);
  CLogAxis back;
  back.m_bLogScale = 0;
  Load(back, bytes);
  EXPECT_EQ(back.m_dMax, 1000);
  EXPECT_TRUE(back.m_bLogScale);
  bytes[bytes.size() - 68] = 5;  // a flag other than 0 or 1 reads as 0
  Load(back, bytes);
  EXPECT_FALSE(back.m_bLogScale);

  // documents of version 9 and older hold the linear part alone
  CAxis plain;
  plain.m_dMax = 42;
  CLogAxis old;
  StoreThenLoadAt(plain, 9, old);
  EXPECT_EQ(old.m_dMax, 42);
  EXPECT_FALSE(old.m_bLogScale);
  // ... and a rotary axis only its reserve: it keeps its defaults
  CRotaryAxis rotary;
  Load(rotary, std::vector<BYTE>(64, 0));
  EXPECT_EQ(rotary.m_dMax, 100);

  g_nFormatVersion = 16;
  CRotaryAxis r;
  r.m_strUnit = u"deg";
  bytes = Store(r);
  CRotaryAxis r2;
  Load(r2, bytes);
  EXPECT_EQ(r2.m_strUnit, u"deg");
  // a truncated record is an archive error
  bytes.resize(bytes.size() - 10);
  EXPECT_THROW(Load(r2, bytes), CArchiveException);
}

}  // namespace
