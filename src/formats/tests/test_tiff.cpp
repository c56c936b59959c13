/*
 * Builds TIFF files in memory, writes them to a temporary folder and checks what the detectors and
 * the two readers make of them. GreyTiff and ExpectPixels share the formula in Pixel, so a raster
 * is written and verified from the same values. PsiaTiff adds the private tags that send a file to
 * LoadPsiaTiffFile, which fills an array with one matrix per layer, while LoadTiffFile returns a
 * single matrix or null. The tests own these results and must free them. Refused and damaged files
 * are covered as well as valid ones.
 */
#include <gtest/gtest.h>

#include "Array.h"
#include "ReaderCore.h"
#include "TiffContainer.h"
#include "TiffFile.h"
#include "TiffFixtures.h"

using namespace ftest;

namespace {

class TiffTest : public TempFolderTest {};

// Gives each pixel of a 5 x 7 image its own value, so swapped axes or misplaced strips show up.
// The last pixel (4, 6) has v = 107: 107 at 8 bits, 26857 at 16 bits, which stays below 32768, and
// 5700321 at 32 bits. The first is -4899997 at 32 bits, so that depth covers both signs.
LONG Pixel(int i, int j, int bits) {
  const LONG v = 7 * i + 13 * j + 1;
  return bits == 32 ? v * 100003 - 5000000 : bits == 16 ? v * 251 : v % 256;
}

// A grey image of w x h at the bit depth, in strips of rowsPerStrip rows (0: no RowsPerStrip entry,
// one strip).
Bytes GreyTiff(bool big, int w, int h, int bits, int rowsPerStrip, unsigned sampleFormat = 0) {
  // The tags are those of baseline TIFF: 256 and 257 the size, 258 the bits per sample, 259 the
  // compression (1 is none), 278 the rows per strip and 339 the sample format, written only when a
  // test asks for one.
  TiffBuilder t(big);
  t.Short(256, {static_cast<unsigned>(w)}).Long(257, {static_cast<uint32_t>(h)}).Short(258, {static_cast<unsigned>(bits)});
  t.Short(259, {1}).Short(262, {1}).Short(297, {0, 1});
  if (sampleFormat) t.Short(339, {sampleFormat});
  if (rowsPerStrip) t.Short(278, {static_cast<unsigned>(rowsPerStrip)});
  const int per = rowsPerStrip ? rowsPerStrip : h;
  std::vector<size_t> strips;
  for (int row = 0; row < h; row += per) {
    // The buffer comes from the builder so that the samples follow the byte order of the file. The
    // min on the next line shortens the last strip: 7 rows in strips of 3 give 3, 3 and 1.
    B b = t.Num();
    for (int j = row; j < std::min(h, row + per); ++j)
      for (int i = 0; i < w; ++i) {
        const LONG v = Pixel(i, j, bits);
        if (bits == 8) b.u8(static_cast<unsigned>(v));
        else if (bits == 16) b.u16(static_cast<unsigned>(v));
        else b.i32(v);
      }
    strips.push_back(t.Blob(b.v));
  }
  // The strips must be stored before this call, which needs their positions for the directory.
  t.StripsAt(strips);
  return t.Build();
}

// Compares differences from pixel (0, 0), so a constant offset in the heights goes unnoticed. One
// sample unit is worth GetStep(3) / GetUnitRatio(3). The loops follow the size the matrix reports,
// so callers have to check that size themselves.
void ExpectPixels(const CKXMatrix16& m, int bits) {
  for (int j = 0; j < m.GetNy(); ++j)
    for (int i = 0; i < m.GetNx(); ++i)
      ASSERT_NEAR(HeightAt(m, i, j) - HeightAt(m, 0, 0), (Pixel(i, j, bits) - Pixel(0, 0, bits)) * m.GetStep(3) /
                                                              m.GetUnitRatio(3), 1e-6 * m.GetStep(3))
          << i << "," << j;
}

}  // namespace

TEST_F(TiffTest, GreyRastersInBothOrdersDepthsAndStrips) {
  // The row counts cover no RowsPerStrip entry, one row per strip, a short last strip, a strip of
  // exactly the image height and a value beyond it.
  for (bool big : {false, true})
    for (int bits : {8, 16, 32})
      for (int rows : {0, 1, 3, 7, 100}) {
        SCOPED_TRACE(testing::Message() << big << " " << bits << " " << rows);
        const CString path = Write("g.tif", GreyTiff(big, 5, 7, bits, rows));
        ASSERT_TRUE(IsTiffFile(path));
        EXPECT_FALSE(IsPsiaTiffFile(path));
        auto m = Own(LoadTiffFile(path));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->GetNx(), 5);
        EXPECT_EQ(m->GetNy(), 7);
        EXPECT_EQ(m->GetName(), CString(u"g"));
        ExpectPixels(*m, bits);
      }
}

TEST_F(TiffTest, BigEndianSixteenBitsAndResolution) {
  TiffBuilder t(true);
  // The bytes 01 02 read in big-endian order are 258; the other order would give 513.
  const size_t strip = t.Blob({0x01, 0x02});
  // Resolution unit 3 is the centimetre. 100 pixels per cm make a step of 10000 / 100 = 100 µm in
  // X, and 50 / 2 = 25 per cm make 400 µm in Y. Compression has no entry here, and the file must
  // load all the same.
  t.Short(256, {1}).Short(257, {1}).Short(258, {16}).Short(296, {3}).Rational(282, 100, 1).Rational(283, 50, 2).StripsAt({strip});
  auto m = Own(LoadTiffFile(Write("b.tif", t.Build())));
  ASSERT_TRUE(m);
  EXPECT_DOUBLE_EQ(HeightAt(*m, 0, 0) / (m->GetStep(3) / m->GetUnitRatio(3)), 258.0);
  EXPECT_DOUBLE_EQ(m->GetStep(1), 100.0);
  EXPECT_DOUBLE_EQ(m->GetStep(2), 400.0);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"um"));
  EXPECT_DOUBLE_EQ(m->GetUnitRatio(1), 1.0);
}

TEST_F(TiffTest, RefusedVariants) {
  struct {
    const char* name;
    std::function<void(TiffBuilder&)> add;
  } cases[] = {
      {"24 bits", [](TiffBuilder& t) { t.Short(258, {24}); }},
      {"compressed", [](TiffBuilder& t) { t.Short(258, {8}).Short(259, {5}); }},
      {"rgb", [](TiffBuilder& t) { t.Short(258, {8}).Short(277, {3}); }},
      {"resolution not rational", [](TiffBuilder& t) { t.Short(258, {8}).Short(282, {3}); }},
  };
  for (const auto& c : cases) {
    TiffBuilder t(false);
    // 64 bytes are more than any of these 2 x 2 variants needs (12 at 24 bits or in RGB), so a
    // refusal cannot come from missing data.
    const size_t strip = t.Blob(Bytes(64, 1));
    t.Short(256, {2}).Short(257, {2});
    c.add(t);
    t.StripsAt({strip});
    const CString path = Write("r.tif", t.Build());
    // Detection still accepts these files; it is the load that turns them down.
    EXPECT_TRUE(IsTiffFile(path)) << c.name;
    EXPECT_FALSE(Own(LoadTiffFile(path))) << c.name;
  }
  // A strip beyond the end of the file, and a raster larger than the file.
  TiffBuilder far(false);
  // The strip offset is 1 GiB into a tiny file. The "x" given to Build puts a byte after the
  // directory, without which the detector would already decline the file.
  far.Short(256, {4}).Short(257, {4}).Short(258, {8}).Long(273, {1u << 30});
  EXPECT_FALSE(Own(LoadTiffFile(Write("far.tif", far.Build("x")))));
  TiffBuilder huge(false);
  const size_t strip = huge.Blob(Bytes(16, 1));
  // 60000 x 60000 samples of 4 bytes are 14.4 billion bytes, which also exceeds 32 bits, against
  // 16 bytes stored.
  huge.Long(256, {60000}).Long(257, {60000}).Short(258, {32}).StripsAt({strip});
  EXPECT_FALSE(Own(LoadTiffFile(Write("huge.tif", huge.Build()))));
}

TEST_F(TiffTest, DetectorNeedsAHeaderADirectoryAndAByteAfter) {
  const Bytes good = GreyTiff(false, 2, 2, 8, 0);
  EXPECT_TRUE(IsTiffFile(Write("ok.tif", good)));
  Bytes mixed = good;
  // The file then starts with "IM", which is neither of the two byte order marks.
  mixed[1] = 'M';
  EXPECT_FALSE(IsTiffFile(Write("im.tif", mixed)));
  Bytes version = good;
  // The detector does not insist on the usual version number 42.
  version[2] = 43;
  EXPECT_TRUE(IsTiffFile(Write("v.tif", version)));
  // Directory (and its next offset) ending exactly at the end of the file.
  TiffBuilder bare(false);
  bare.Short(256, {1});
  const Bytes exact = bare.Build();
  EXPECT_FALSE(IsTiffFile(Write("exact.tif", exact)));
  EXPECT_FALSE(Own(LoadTiffFile(PathOf("exact.tif"))));
  EXPECT_FALSE(IsTiffFile(WriteText("short.tif", "II*")));
  EXPECT_FALSE(IsTiffFile(PathOf("none.tif")));
}

TEST_F(TiffTest, TropelRasterFollowsTheDirectory) {
  TiffBuilder t(true);
  t.Short(8001, {1}).Short(271, {0});
  std::string raster = "Tropel\n";
  // Pads the text to 65536 bytes. The reader takes 256 x 256 bytes beginning at the four-byte
  // next-directory offset, so 65532 bytes of text are enough and the 65531 used further down are
  // one too few. Pixels 4 and 5 of the first row are therefore 'T' and 'r'.
  for (int k = static_cast<int>(raster.size()); k < 65536; ++k) raster += static_cast<char>(k % 251);
  const CString path = Write("t.tif", t.Build(raster));
  ASSERT_TRUE(IsTiffFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadTiffFile(path); }, "Tropel");
  auto m = Own(LoadTiffFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 256);
  EXPECT_EQ(m->GetNy(), 256);
  // The raster starts at the next-IFD offset, four bytes before the text.
  EXPECT_NEAR(HeightAt(*m, 4, 0) - HeightAt(*m, 5, 0), ('T' - 'r') * m->GetStep(3) / m->GetUnitRatio(3), 1e-9);
  // One byte short of the raster fails.
  EXPECT_FALSE(Own(LoadTiffFile(Write("t2.tif", t.Build(raster.substr(0, 65531))))));
  // "Tropel" followed by more text on its line is a plain TIFF.
  EXPECT_FALSE(Own(LoadTiffFile(Write("t3.tif", t.Build("Tropel2\n")))));
}

namespace {

// A PSIA file of nx x ny with the given number of layers (and extra bytes after them).
// version: the value of the version tag; other than version 1, the data are 4-byte reals.
Bytes PsiaTiff(bool big, int nx, int ny, int layers, const std::string& comment, size_t extra = 0,
               uint32_t version = 1) {
  // Header and samples use a plain B instead of t.Num(), so they keep the same byte order
  // whichever order the TIFF directory has. The final pad brings the header to 580 bytes, the
  // count its entry announces.
  TiffBuilder t(big);
  B h;
  h.pad(4).utf16(u"Topography", 64).utf16(u"AFM", 32).i32(nx).i32(ny).pad(140);
  h.f64(10.0).f64(5.0).f64(1.5).f64(2.5).pad(220).f64(0.25).pad(236).f64(-3.0).utf16(u"nm", 16).i32(-7).i32(99);
  h.pad(580);
  B data;
  for (int k = 0; k < layers; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // Only the low 16 bits of the version choose the sample type, so 0x01000001 still writes
        // 16-bit integers. Layers follow one another without a gap.
        if ((version & 0xFFFF) == 1) data.i16(100 * k + 10 * j + i);
        else data.f32(0.001f * (10 * j + i));
      }
  data.zeros(extra);
  const size_t hb = t.Blob(h.v), db = t.Blob(data.v), pb = t.Blob(Bytes(636, 0));
  t.Short(256, {static_cast<unsigned>(nx)}).Long(50432, {0x0E031301}).Long(50433, {version});
  t.AtBlob(50434, 1, static_cast<DWORD>(data.v.size()), db).AtBlob(50435, 1, 580, hb).AtBlob(50437, 1, 636, pb);
  Bytes c(comment.begin(), comment.end());
  c.push_back(0);
  // A TIFF entry holds up to four bytes in its own value field and otherwise an offset. With its
  // ending zero "ab" takes three bytes and stays inside, while "hello world" takes twelve and goes
  // to a blob.
  if (c.size() <= 4) t.Raw(50436, 2, static_cast<DWORD>(c.size()), c);
  else t.AtBlob(50436, 2, static_cast<DWORD>(c.size()), t.Blob(c));
  return t.Build();
}

}  // namespace

TEST_F(TiffTest, PsiaLayersNamesCommentsAndRowOrder) {
  for (bool big : {false, true}) {
    const CString one = Write("scan.001.tif", PsiaTiff(big, 4, 3, 1, "hello world"));
    ASSERT_TRUE(IsTiffFile(one));
    ASSERT_TRUE(IsPsiaTiffFile(one));
    // The plain reader leaves PSIA files alone, so a caller has to ask IsPsiaTiffFile first.
    EXPECT_FALSE(Own(LoadTiffFile(one)));
    CObArray results;
    LoadPsiaTiffFile(one, results);
    ASSERT_EQ(results.GetSize(), 1);
    // Own takes over the pointer, and the array does not delete it a second time.
    auto m = Own(static_cast<CKXMatrix16*>(results[0]));
    // The name stops at the first dot of the file name, so "scan.001.tif" gives "scan".
    EXPECT_EQ(m->GetName(), CString(u"scan"));
    EXPECT_EQ(m->GetComment(), CString(u"Source : Topography\nMode : AFM-7 99\nCommentaires :\n   hello world"));
    // The file's first line is the last row.
    EXPECT_NEAR(HeightAt(*m, 1, 2) - HeightAt(*m, 0, 2), 0.25, 1e-9);
    // Row 0 of the matrix is the third line of the file, whose first sample is 20; row 2 is the
    // first line and starts at 0. The gain in the header is 0.25 per sample unit.
    EXPECT_NEAR(HeightAt(*m, 0, 0) - HeightAt(*m, 0, 2), 20 * 0.25, 1e-9);
    EXPECT_DOUBLE_EQ(m->GetStep(1), 2.5);
    EXPECT_DOUBLE_EQ(m->GetStep(2), 5.0 / 3);  // a scan of 10 x 5 over 4 x 3 points
    EXPECT_EQ(m->GetStepUnit(3), CString(u"nm"));
    EXPECT_DOUBLE_EQ(m->GetAxisOffset(1), 1.5);
  }
  // Three layers (plus one byte that makes no fourth), a short comment in the value field.
  CObArray results;
  // The layer count comes from the data size: 25 bytes over 2 x 2 x 2 bytes per layer give 3, and
  // the odd byte is dropped.
  LoadPsiaTiffFile(Write("p.tif", PsiaTiff(false, 2, 2, 3, "ab", 1)), results);
  ASSERT_EQ(results.GetSize(), 3);
  for (int k = 0; k < 3; ++k) {
    auto m = Own(static_cast<CKXMatrix16*>(results[k]));
    EXPECT_EQ(m->GetName(), CString(u"p - layer " + std::u16string(1, u'0' + k)));
    EXPECT_NE(m->GetComment().Find(u"   ab"), -1);
  }
  // An empty comment adds nothing.
  CObArray empty;
  LoadPsiaTiffFile(Write("e.tif", PsiaTiff(false, 2, 2, 1, "")), empty);
  ASSERT_EQ(empty.GetSize(), 1);
  auto m = Own(static_cast<CKXMatrix16*>(empty[0]));
  EXPECT_EQ(m->GetComment().Find(u"Commentaires"), -1);
}

// Variants the readers do not know are refused with the reason, never read as another layout.
TEST_F(TiffTest, UnknownSampleVariantsAreRefusedWithTheirReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char16_t* reason;
  };
  const Case cases[] = {
      {"PSIA version 2, 4-byte samples", PsiaTiff(false, 4, 3, 1, "", 0, 0x01000002),
       u"unsupported variant: PSIA sample size of 4 bytes"},
      {"PSIA unknown version", PsiaTiff(false, 4, 3, 3, "", 0, 0x01000003), u"unsupported variant: PSIA version"},
      {"TIFF of reals", GreyTiff(false, 5, 7, 32, 0, 3), u"unsupported variant: TIFF sample format"},
      {"TIFF of signed 16-bit samples", GreyTiff(true, 5, 7, 16, 0, 2), u"unsupported variant: TIFF sample format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CString path = Write("v.tif", c.bytes);
    // Cleared in each round so that a reason left by the previous case cannot satisfy the check.
    ClearLastReaderFailure();
    CObArray results;
    if (IsPsiaTiffFile(path)) LoadPsiaTiffFile(path, results);
    else EXPECT_FALSE(Own(LoadTiffFile(path)));
    EXPECT_EQ(results.GetSize(), 0);
    EXPECT_EQ(GetLastReaderFailure(), CString(c.reason));
  }
  // Version 0x01000001 and signed 32-bit integers are the known layouts.
  CObArray results;
  LoadPsiaTiffFile(Write("v1.tif", PsiaTiff(false, 4, 3, 1, "", 0, 0x01000001)), results);
  ASSERT_EQ(results.GetSize(), 1);
  delete results[0];
  // Sample format 2, signed integers, is accepted at 32 bits although it is refused at 16 bits
  // above.
  auto m = Own(LoadTiffFile(Write("s.tif", GreyTiff(false, 5, 7, 32, 0, 2))));
  ASSERT_TRUE(m);
  ExpectPixels(*m, 32);
}

TEST_F(TiffTest, HostileFilesFailCleanly) {
  // Two rows per strip make three strips out of five rows, so the damaged copies also reach a
  // strip table with several entries.
  SweepHostile(*this, GreyTiff(true, 6, 5, 16, 2), "h.tif", [](const CString& p) {
    IsTiffFile(p);
    delete LoadTiffFile(p);
  });
  SweepHostile(*this, PsiaTiff(false, 3, 3, 2, "comment text"), "p.tif", [](const CString& p) {
    IsPsiaTiffFile(p);
    CObArray results;
    LoadPsiaTiffFile(p, results);
    // A damaged file may yield no layer or some, so whatever reached the array is freed.
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete static_cast<CKXMatrix16*>(results[k]);
  });
}
