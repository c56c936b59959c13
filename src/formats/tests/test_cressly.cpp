// Scanning-probe ".IMG" images on fixtures written by the tests.
#include <gtest/gtest.h>

#include "Array.h"
#include "CresslyFile.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"

using namespace ftest;

namespace {

class CresslyTest : public TempFolderTest {};

struct TImg {
  int version = 256, nx = 3, ny = 2;
  int32_t xLength = 20000, yLength = 10000, zScale = 4095;
  int kind = 1, gain = 1;
  std::string title = "Grid\x01 A", comment = "Scan 1\x02rest";
  std::vector<int> heights = {-5, 0, 5, 10, 15, 20};
};

Bytes Img(const TImg& f) {
  B b;
  b.i32(0).i16(f.version).u16(f.nx).u16(f.ny).i32(0).i32(0).i32(0).i32(f.xLength).i32(f.yLength).i32(f.zScale);
  b.i16(f.kind).pad(40).i16(f.gain).pad(68);
  if (f.version >= 256) b.str(f.title).pad(99).str(f.comment).pad(260);
  for (int h : f.heights) b.i16(h);
  return b.v;
}

}  // namespace

TEST_F(CresslyTest, ImagesWithTheirZKinds) {
  const CString path = Write("i.img", Img({}));
  EXPECT_TRUE(IsCresslyImgFile(path));
  EXPECT_TRUE(IsCresslyImageFile(path));
  auto m = Own(LoadCresslyImageFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_NEAR(m->GetStepMm(1), 1e-3, 1e-12);  // 2 µm over 2 steps
  EXPECT_NEAR(m->GetStepMm(2), 1e-3, 1e-12);
  EXPECT_EQ(m->GetName(), CString(u"Grid A"));
  EXPECT_EQ(m->GetComment(), CString(u"Scan 1"));
  // K = 4095 / 1 / 4095 = 1, kind 1: 0.1 nm per count; line 1 of the file is row 1.
  EXPECT_NEAR((HeightMmAt(*m, 2, 1) - HeightMmAt(*m, 0, 0)) * 1e6, 2.5, 1e-9);

  const struct {
    int kind;
    const char16_t* unit;
  } kinds[] = {{0, u"pA"}, {2, u"pN"}, {3, u"pN"}, {4099, u""}};
  for (const auto& k : kinds) {
    TImg f;
    f.kind = k.kind;
    f.version = 1;
    auto z = Own(LoadCresslyImgFile(Write("k.img", Img(f))));
    ASSERT_TRUE(z) << k.kind;
    EXPECT_EQ(z->GetStepUnit(3), CString(k.unit)) << k.kind;
    EXPECT_EQ(z->GetName(), CString(u"k")) << k.kind;
  }

  EXPECT_FALSE(IsCresslyImgFile(Write("i.tmp", Img({}))));
  const struct {
    const char* name;
    TImg f;
  } refused[] = {{"an unknown kind", {.kind = 5}},
                 {"a zero gain", {.gain = 0}},
                 {"one point per line", {.nx = 1, .heights = {1, 2}}},
                 {"a zero X length", {.xLength = 0}},
                 {"a negative Z scale", {.zScale = -1}},
                 {"fewer heights than points", {.heights = {1, 2, 3, 4, 5}}}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadCresslyImgFile(Write("r.img", Img(r.f))))) << r.name;
  SweepHostile(*this, Img({}), "s.img", [](const CString& p) { delete LoadCresslyImageFile(p); });
  for (int id : {131, 132, 133, 0}) {
    CObArray got;
    CLoadingStudiableParams params;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, 1, 0, id, params), 1) << id;
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
}
