// Point clouds with a byte-order mark, on fixtures written by the tests.
#include <gtest/gtest.h>

#include "ByteOrderCloudFile.h"
#include "FormatsTestHelpers.h"
#include "ProxyBarGraph.h"

using namespace ftest;

namespace {

class ByteOrderCloudTest : public TempFolderTest {};

struct TCloud {
  std::string mark = "II";
  int nHeader = 64, nColumns = 30, nRows = 12;
  int nx = 10, ny = 4;  // the points: a grid of nx x ny from x0, y0 with steps 1 (mm)
  float x0 = 5, y0 = -2;
  size_t nTail = 0;     // bytes after the last whole record
};

// z = 0.5 x: a plane rising along X.
Bytes Cloud(const TCloud& f) {
  B b;
  b.str(f.mark).u16(0).u16(f.nHeader).zeros(8).u16(f.nColumns).u16(f.nRows).pad(f.nHeader);
  for (int j = 0; j < f.ny; ++j)
    for (int i = 0; i < f.nx; ++i) b.f32(f.x0 + i).f32(f.y0 + j).f32(0.5f * i).zeros(8);
  b.zeros(f.nTail);
  return b.pad(255).v;
}

}  // namespace

TEST_F(ByteOrderCloudTest, GridFromTheHeaderCountsAndShiftedPoints) {
  const CProxyBarGraph none(nullptr);
  // Counts 60 and 120 give 20 x 40 nodes, 15 x 30 when quiet.
  const CString path = Write("c.tmp", Cloud({.nColumns = 60, .nRows = 120, .nx = 40, .ny = 20}));
  ASSERT_TRUE(IsByteOrderImageFile(path));
  auto m = Own(LoadByteOrderImageFile(path, FALSE, none));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 20);
  EXPECT_EQ(m->GetNy(), 40);
  auto q = Own(LoadByteOrderImageFile(path, TRUE, none));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->GetNx(), 15);
  EXPECT_EQ(q->GetNy(), 30);

  // Points from x = 5 to 14 mm keep their 9 mm extent; steps in µm with the ratio that keeps sizes.
  auto s = Own(LoadByteOrderImageFile(Write("s.tmp", Cloud({})), FALSE, none));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->GetNx(), 10);
  ASSERT_EQ(s->GetNy(), 4);
  EXPECT_EQ(s->GetStepUnit(1), CString(u"µm"));
  EXPECT_EQ(s->GetLengthUnit(1), CString(u"mm"));
  EXPECT_NEAR(s->GetStepMm(1), 1.0, 1e-9);
  EXPECT_NEAR(s->GetStepMm(2), 1.0, 1e-9);
  EXPECT_NEAR(s->GetXLengthMm(), 9.0, 1e-6);
  // The plane keeps its slope of 0.5 within the blending of neighbours.
  EXPECT_LT(HeightMmAt(*s, 0, 1), HeightMmAt(*s, 9, 1));
  EXPECT_NEAR(HeightMmAt(*s, 9, 1) - HeightMmAt(*s, 0, 1), 4.5, 1.0);

  // A tail shorter than a record is ignored.
  TCloud tail;
  tail.nTail = 15;
  auto t = Own(LoadByteOrderImageFile(Write("t.tmp", Cloud(tail)), FALSE, none));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->At(3, 2), s->At(3, 2));
}

TEST_F(ByteOrderCloudTest, DetectorAndRefusals) {
  const CProxyBarGraph none(nullptr);
  const struct {
    const char* name;
    TCloud f;
    bool bDetected;
  } cases[] = {{"II", {}, true},
               {"MM", {.mark = "MM"}, true},
               {"other mark", {.mark = "IM"}, false},
               {"rows 32766", {.nRows = 32766}, true},
               {"rows 32767", {.nRows = 32767}, false},
               {"no columns", {.nColumns = 0}, false},
               {"header size 0", {.nHeader = 0}, false}};
  for (const auto& c : cases) EXPECT_EQ(IsByteOrderImageFile(Write("d.tmp", Cloud(c.f))) == TRUE, c.bDetected) << c.name;
  Bytes shortFile = Cloud({});
  shortFile.resize(254);
  EXPECT_FALSE(IsByteOrderImageFile(Write("short.tmp", shortFile)));

  const struct {
    const char* name;
    TCloud f;
  } refused[] = {{"a column count below 6", {.nColumns = 5}},
                 {"more nodes than points", {.nColumns = 3000, .nRows = 1200}},
                 {"one x position", {.nx = 1, .ny = 40}}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadByteOrderImageFile(Write("r.tmp", Cloud(r.f)), FALSE, none))) << r.name;
  Bytes beyond = Cloud({});
  beyond[4] = 0x60, beyond[5] = 0xEA;  // header size 60000 in a file of 1 KB
  EXPECT_FALSE(Own(LoadByteOrderImageFile(Write("b.tmp", beyond), FALSE, none)));
  // Quiet divides by 4: 7 columns give one.
  EXPECT_FALSE(Own(LoadByteOrderImageFile(Write("q.tmp", Cloud({.nColumns = 7})), TRUE, none)));
  Bytes nan = Cloud({});
  const float fNan = std::nanf("");
  std::memcpy(&nan[64 + 20 * 3 + 8], &fNan, 4);
  EXPECT_FALSE(Own(LoadByteOrderImageFile(Write("nan.tmp", nan), FALSE, none)));
  SweepHostile(*this, Cloud({}), "h.tmp", [&](const CString& p) {
    IsByteOrderImageFile(p);
    delete LoadByteOrderImageFile(p, FALSE, none);
  });
}
