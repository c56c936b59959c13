// Scanning-probe ".IMG" images on fixtures written by the tests.
#include <gtest/gtest.h>

#include "Array.h"
#include "CresslyFile.h"
#include "DIB.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "resource.h"

using namespace ftest;

namespace {

class CresslyTest : public TempFolderTest {};

// The header fields and samples of one image; the defaults load, so a test changes just the field
// it is about. Lengths count in 0.1 nm: 20000 is 2 µm.
struct TImg {
  int version = 256, nx = 3, ny = 2;
  int32_t xLength = 20000, yLength = 10000, zScale = 4095;
  int kind = 1, gain = 1;
  // The control characters test the text clean-up: the title must come back as "Grid A", with the
  // character dropped, and the comment as "Scan 1", cut at the character.
  std::string title = "Grid\x01 A", comment = "Scan 1\x02rest";
  std::vector<int> heights = {-5, 0, 5, 10, 15, 20};
};

// Writes fields in file order, with pad filling up to an absolute offset: the kind follows the Z
// scale at 34, the gain sits at 40 and the fixed header ends at 68.
Bytes Img(const TImg& f) {
  B b;
  b.i32(0).i16(f.version).u16(f.nx).u16(f.ny).i32(0).i32(0).i32(0).i32(f.xLength).i32(f.yLength).i32(f.zScale);
  b.i16(f.kind).pad(40).i16(f.gain).pad(68);
  // From version 256 on, the texts push the heights from offset 68 to 260. Older versions have no
  // texts, and the heights follow the header directly.
  if (f.version >= 256) b.str(f.title).pad(99).str(f.comment).pad(260);
  for (int h : f.heights) b.i16(h);
  return b.v;
}

struct TBii {
  int bpp = 8;
  std::vector<std::vector<int>> rows = {{1, 2, 3}, {4, 5, 9}};  // the top row first
  // The counts written in the trailer are kept apart from the size of rows, so a test can make the
  // two disagree.
  int nx = 3, ny = 2;
  double xStep = 500, yStep = 1000, zStep = 2;  // nm
  bool trailer = true;
};

// A bitmap of the pixel values, then the trailer at the end the file header declares.
Bytes Bii(const TBii& f) {
  const int h = static_cast<int>(f.rows.size()), w = static_cast<int>(f.rows[0].size());
  CDIB dib;
  EXPECT_TRUE(dib.Create(w, h, f.bpp));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = dib.GetPixelAddress(x, h - 1 - y);
      const int v = f.rows[y][x];
      // Low byte first: -300 is 0xFED4 and is stored as D4 FE.
      if (f.bpp == 16) p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8);
      else if (f.bpp == 8) *p = static_cast<BYTE>(v);
      else *p = static_cast<BYTE>(x % 2 ? v & 0x0F : v << 4);
    }
  Bytes bytes;
  EXPECT_TRUE(WriteBmpBytes(dib, bytes));
  if (!f.trailer) return bytes;
  B b;
  b.v = bytes;
  // The trailer takes 212 bytes: the counts at 108 and 112, the three steps as doubles from 188.
  b.zeros(108).i32(f.nx).i32(f.ny).zeros(72).f64(f.xStep).f64(f.yStep).f64(f.zStep);
  return b.v;
}

}  // namespace

TEST_F(CresslyTest, BitmapImagesWithTheirTrailer) {
  const CString path = Write("b.bii", Bii({}));
  EXPECT_TRUE(IsCresslyBiiFile(path));
  EXPECT_TRUE(IsCresslyImageFile(path));
  EXPECT_FALSE(IsCresslyBiiFile(PathOf("b.bii.tmp")));
  auto m = Own(LoadCresslyImageFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_DOUBLE_EQ(m->GetStep(1), 0.5);  // µm
  EXPECT_DOUBLE_EQ(m->GetStep(2), 1.0);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"µm"));
  EXPECT_NEAR(HeightMmAt(*m, 2, 1) - HeightMmAt(*m, 0, 0), 8 * 2e-6, 1e-12);  // 2 nm a level
  EXPECT_EQ(m->GetName(), LoadStringById(IDS_NAME_THE_SURFACE));
  EXPECT_EQ(m->At(1, 0) - m->At(0, 0), 1);  // palette indices, the top row first
  EXPECT_EQ(m->At(2, 1) - m->At(0, 0), 8);

  // Signed 16-bit pixels; a trailer count that differs from the bitmap spreads its extent over the
  // bitmap's width; one row gives a profile.
  auto s = Own(LoadCresslyBiiFile(Write("s.bii", Bii({.bpp = 16, .rows = {{-300, 0, 700}}, .nx = 5}))));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNy(), 1);
  EXPECT_DOUBLE_EQ(s->GetStep(1), 1.0);  // 4 x 0.5 µm over 2 steps
  // 700 - (-300) = 1000 holds only for signed pixels; read as unsigned, -300 would be 65236 and
  // the order of heights would turn round.
  EXPECT_EQ(s->At(2, 0) - s->At(0, 0), 1000);
  EXPECT_EQ(s->At(1, 0) - s->At(0, 0), 300);

  // Each case departs from a loadable default. The NaN step matters because every ordered
  // comparison with NaN is false, so a test such as "step <= 0" does not catch it.
  const struct {
    const char* name;
    TBii f;
  } refused[] = {{"four bits per pixel", {.bpp = 4}},
                 {"no trailer", {.trailer = false}},
                 {"a flat picture", {.rows = {{7, 7}, {7, 7}}}},
                 {"a zero X step", {.xStep = 0}},
                 {"one point in the trailer", {.nx = 1}},
                 {"a Z step that is no number", {.zStep = std::nan("")}}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadCresslyBiiFile(Write("r.bii", Bii(r.f))))) << r.name;
  Bytes notBitmap = Bii({});
  // Spoils the second letter of the "BM" signature and leaves everything else intact.
  notBitmap[1] = 'X';
  EXPECT_FALSE(Own(LoadCresslyBiiFile(Write("n.bii", notBitmap))));

  SweepHostile(*this, Bii({}), "h.bii", [](const CString& p) { delete LoadCresslyImageFile(p); });
  // The dispatcher must reach the reader through these format ids and, with 0, by detection. The
  // path still holds the first image, since the refused files were written under other names.
  for (int id : {131, 133, 0}) {
    CObArray got;
    CLoadingStudiableParams params;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, 1, 0, id, params), 1) << id;
    // The array holds bare pointers and does not delete them, so the caller frees each studiable.
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
}

TEST_F(CresslyTest, ImagesWithTheirZKinds) {
  // A Y length unlike the X length makes swapped axes show: the steps come to 1 µm and 3 µm.
  const CString path = Write("i.img", Img({.yLength = 30000}));
  EXPECT_TRUE(IsCresslyImgFile(path));
  EXPECT_TRUE(IsCresslyImageFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadCresslyImageFile(path); }, "Cressly image");
  auto m = Own(LoadCresslyImageFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_NEAR(m->GetStepMm(1), 1e-3, 1e-12);  // 2 µm over 2 steps
  EXPECT_NEAR(m->GetStepMm(2), 3e-3, 1e-12);  // 3 µm over 1 step
  EXPECT_EQ(m->GetName(), CString(u"Grid A"));
  EXPECT_EQ(m->GetComment(), CString(u"Scan 1"));
  // K = 4095 / 1 / 4095 = 1, kind 1: 0.1 nm per count; line 1 of the file is row 1.
  EXPECT_NEAR((HeightMmAt(*m, 2, 1) - HeightMmAt(*m, 0, 0)) * 1e6, 2.5, 1e-9);

  // Kind 1 gives lengths; these kinds give heights in other units, and 4099 loads with an empty
  // unit text.
  const struct {
    int kind;
    const char16_t* unit;
  } kinds[] = {{0, u"pA"}, {2, u"pN"}, {3, u"pN"}, {4099, u""}};
  for (const auto& k : kinds) {
    TImg f;
    f.kind = k.kind;
    // A version without texts leaves no title to read, so the surface is named after the file,
    // "k".
    f.version = 1;
    auto z = Own(LoadCresslyImgFile(Write("k.img", Img(f))));
    ASSERT_TRUE(z) << k.kind;
    EXPECT_EQ(z->GetStepUnit(3), CString(k.unit)) << k.kind;
    EXPECT_EQ(z->GetName(), CString(u"k")) << k.kind;
  }

  // The content is a valid image, so the refusal comes from the extension.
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
