// Fixed-layout binary grids: Phase-Shift MAP and TechLab RES surfaces on fixtures the tests build.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BcrStmFile.h"
#include "BodFile.h"
#include "BspFile.h"
#include "DsbbFile.h"
#include "FdsFile.h"
#include "LumivetoPluFile.h"
#include "MicroMapFile.h"
#include "OmbreliskFile.h"
#include "OptimetJobFile.h"
#include "OrvaneMapFile.h"
#include "Z42MapFile.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "PhaseShiftMapFile.h"
#include "SorquelianFile.h"
#include "TechLabResFile.h"
#include "TopSystemFile.h"
#include "TopometrixFile.h"
#include "UnitFamilies.h"
#include "Utilities.h"
#include "SmallGridFiles.h"
#include "ZentrovueXqtFile.h"
#include "ProxyBarGraph.h"

using namespace ftest;

namespace {

// Builds small grid and profile files byte by byte, writes them to a test folder and checks what
// the detectors and loaders make of them. The usual path runs from a builder with valid defaults
// through Write to an Is...File detector and a Load...File loader, whose raw result Own takes over
// before steps, units, heights and unmeasured points are compared. Refusal tests mostly spoil one
// value of a file that would otherwise open, so a failure points at one rule. File names are
// reused inside a test, so a later Write replaces the earlier content, and PathOf finds a file
// that has been written before.
class GridReaderTest : public TempFolderTest {};

// The defaults give a 3 x 2 file that opens, so a test changes just the field it is about. The
// sample 32767 at index 3, which is column 0 of row 1, is the marker of an unmeasured 16-bit
// point; a 32-bit file needs 2147483647 instead.
struct TPhaseShift {
  int signature = 1111, nx = 3, ny = 2, word12 = 52, type = 1;
  float a = 1, b = 2, c = 4, d = 1, e = 1e-6f;
  bool bWith551 = true;
  std::vector<int32_t> samples = {0, 10, 20, 32767, 40, 50};
};

// Header, five counted texts (one empty, one negative length), then the blocks in order with filler
// bytes between them.
Bytes PhaseShift(const TPhaseShift& f) {
  // zeros(n) adds n bytes and pad(n) fills up to the absolute offset n, here and in the other
  // builders. The fixed part ends at byte 14, and the counted texts take 4, 1, 1, 2 and 3 bytes,
  // the length 0xFF being followed by no characters. After 16 more zeros the first filler byte
  // stands at offset 41, a position the block scan test recomputes, so a change here must be made
  // there too.
  B b;
  b.i16(f.signature).zeros(6).i16(f.nx).i16(f.ny).i16(f.word12);
  b.u8(3).str("abc").u8(0).u8(0xFF).u8(1).str("x").u8(2).str("yz").zeros(16);
  // The number 101 is stored as the bytes 0x65 0x00 behind a filler byte, so a reader has to
  // search for a block instead of finding it at a fixed place. A and B are each preceded by a
  // float that is left at 0.
  b.u8(0x07).i16(101).f32(0).f32(f.a).f32(0).f32(f.b);
  b.zeros(3).i16(201).f32(f.c);
  b.i16(501).i16(f.type);
  if (f.bWith551) b.u8(0x11).i16(551).f32(0).f32(f.d).f32(f.e);
  b.i16(301);
  // Type 1 stores 16-bit samples and any other type 32-bit ones. The type 2 file of the refusal
  // test is therefore complete in size and can be refused for its type alone.
  for (int32_t v : f.samples) f.type == 1 ? b.i16(v) : b.i32(v);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, PhaseShiftSurfaceStepsScaleAndMarkers) {
  const CString path = Write("p.map", PhaseShift({}));
  ASSERT_TRUE(IsPhaseShiftMapFile(path));
  auto m = Own(LoadPhaseShiftMapFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  // Samples run along X first, so index 3 of a grid 3 wide is point (0, 1), where the marker 32767
  // stands, and index 4 is (1, 1) with the value 40.
  EXPECT_FALSE(IsMeasured(*m, 0, 1));
  EXPECT_TRUE(IsMeasured(*m, 1, 1));
  // E = 1e-6 mm and D = 1: steps of 1 nm; Z factor B / C x A x 1000 = 500 nm per count.
  EXPECT_NEAR(m->GetStep(1), 1.0, 1e-6);
  EXPECT_NEAR(m->GetStep(2), 1.0, 1e-6);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"nm"));
  EXPECT_EQ(m->GetLengthUnit(3), CString(u"µm"));
  // Heights are compared as differences, so an offset the loader may add does not matter. 40
  // counts of 500 nm are 20000 nm, and dividing by 1000 gives the 20 µm expected.
  EXPECT_NEAR(HeightAt(*m, 1, 1) - HeightAt(*m, 0, 0), 40 * 500 / 1000.0, 1e-6);
  EXPECT_EQ(m->GetName(), CString(u"p"));

  TPhaseShift wide;
  wide.type = 4;
  wide.d = 2;  // pixels twice as wide as high: X and Y steps apart
  wide.samples = {1, 2, 3, 2147483647, 5, 6};
  auto w = Own(LoadPhaseShiftMapFile(Write("w.map", PhaseShift(wide))));
  ASSERT_TRUE(w);
  EXPECT_FALSE(IsMeasured(*w, 0, 1));
  // The last sample is 6 and the first 1, so 5 counts of 0.5 µm make 2.5 µm. The factor is the
  // same as for 16-bit data: the sample width changes the marker and the storage but not the
  // scale.
  EXPECT_NEAR(HeightAt(*w, 2, 1) - HeightAt(*w, 0, 0), 5 * 0.5, 1e-6);
  EXPECT_NEAR(w->GetStep(1), 2.0, 1e-6);
  EXPECT_NEAR(w->GetStep(2), 1.0, 1e-6);
}

TEST_F(GridReaderTest, PhaseShiftRefusals) {
  // The structure is taken by value, so a case cannot change the caller's copy. The name serves
  // both as the file name and as the message of a failed check.
  auto refused = [&](TPhaseShift f, const char* name) {
    EXPECT_FALSE(Own(LoadPhaseShiftMapFile(Write(name, PhaseShift(f))))) << name;
  };
  TPhaseShift f;
  f.signature = 3333;
  EXPECT_FALSE(IsPhaseShiftMapFile(Write("s.map", PhaseShift(f))));
  for (int sig : {2222, 4444, 5555}) {
    f.signature = sig;
    EXPECT_TRUE(IsPhaseShiftMapFile(Write("s.map", PhaseShift(f))));
  }
  // Resetting to the defaults before each case keeps the previous fault out of the next file.
  // Without it the signature 5555 and every later change would pile up, and a refusal would no
  // longer show which rule caused it.
  f = {};
  f.word12 = 53;
  refused(f, "word12.map");
  f = {};
  f.type = 2;
  refused(f, "type.map");
  f = {};
  f.bWith551 = false;  // the scan runs to the end of the file and stops
  refused(f, "no551.map");
  f = {};
  // C divides in the Z factor B / C x A x 1000, so a zero would give an infinite scale.
  f.c = 0;
  refused(f, "c0.map");
  f = {};
  f.nx = -3;
  refused(f, "negative.map");
  f = {};
  // Both counts are the largest a signed 16-bit field holds, so each passes as a positive number.
  // Their product is 1073676289 points, more than 2 GB of samples, while the file holds six: the
  // loader has to compare the size with the data present.
  f.nx = 32767;
  f.ny = 32767;
  refused(f, "huge.map");
  f = {};
  // Five samples are left for 3 x 2 points, so the last row is one sample short.
  f.samples.pop_back();
  refused(f, "short.map");
  f = {};
  f.e = std::nanf("");
  refused(f, "nan.map");
}

TEST_F(GridReaderTest, PhaseShiftBlockScanDoesNotRetestTheHighByte) {
  // 0x65 0x65 0x00: the second 0x65 fails as the high byte and is not tried again as a low byte, so
  // block 101 is not found there; the real one follows.
  Bytes file = PhaseShift({});
  // The offset of the filler byte before block 101: 14 bytes of header, texts of 4, 1, 1, 2 and 3
  // bytes and 16 zeros, which is 41. The assertion below stops the test if the builder's layout
  // has moved, as the inserted bytes would otherwise land somewhere harmless and prove nothing.
  const size_t at = 14 + 4 + 1 + 1 + 2 + 3 + 16;
  ASSERT_EQ(file[at], 0x07);
  // The filler becomes 0x65 and two bytes are inserted, which gives 0x65 0x65 0x00 followed by the
  // real 0x65 0x00. The second insertion goes to at + 2 because the first has already shifted the
  // rest by one.
  file[at] = 0x65;
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), 0x65);
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(at + 2), 0x00);
  // Were the 0x65 0x00 taken as block 101, A would come from the wrong bytes.
  auto m = Own(LoadPhaseShiftMapFile(Write("scan.map", file)));
  ASSERT_TRUE(m);
  // Starting at the false block would put the reading two bytes early: the first float would take
  // 0x65 0x00 0x00 0x00 and A the four zero bytes after it, so A would be 0 and the relief would
  // vanish. The 5 µm expected here show that the real block was used.
  EXPECT_NEAR(HeightAt(*m, 1, 0) - HeightAt(*m, 0, 0), 10 * 0.5, 1e-6);
}

namespace {

// Defaults of a 3 x 2 file that opens. The X step is given and the Y step is 0, so the two step
// rules are tested by the same file, and -32768 at index 2 marks point (2, 0) as unmeasured.
struct TTechLab {
  int32_t nx = 3, ny = 2;
  double xs = 0.001, ys = 0, zs = 0.5;
  std::string unit = "Hauteur (nm)";
  // Lets the length byte disagree with the text that is written, which is how a length beyond the
  // end of the header is tested.
  int nUnitLength = -1;  // -1: the text's own length
  std::vector<int16_t> samples = {0, 10, -32768, 30, 40, 50};
};

// Counts are at bytes 4 and 8, the X and Y steps at 24 and 32, the Z step at 56, the length of the
// unit text at 72 and its characters from 73. Samples begin at 256, so the default file is 256 + 6
// x 2 = 268 bytes long, a size the detector compares with the counts.
Bytes TechLab(const TTechLab& f) {
  B b;
  b.zeros(4).i32(f.nx).i32(f.ny).pad(24).f64(f.xs).f64(f.ys).pad(56).f64(f.zs).pad(72);
  b.u8(f.nUnitLength < 0 ? static_cast<unsigned>(f.unit.size()) : static_cast<unsigned>(f.nUnitLength));
  b.str(f.unit).pad(256);
  for (int16_t v : f.samples) b.i16(v);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, TechLabSurfaceStepsAndMarkers) {
  const CString path = Write("t.res", TechLab({}));
  ASSERT_TRUE(IsTechLabResFile(path));
  auto m = Own(LoadTechLabResFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_FALSE(IsMeasured(*m, 2, 0));
  EXPECT_NEAR(m->GetStep(1), 0.001, 1e-12);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"mm"));
  // The file's Y step is 0. The loader then uses a step of 1 and the unit "points" instead of
  // keeping a zero step in mm.
  EXPECT_NEAR(m->GetStep(2), 1.0, 1e-12);
  EXPECT_EQ(m->GetStepUnit(2), CString(u"points"));
  EXPECT_EQ(m->GetStepUnit(3), CString(u"nm"));
  EXPECT_NEAR(HeightAt(*m, 2, 1) - HeightAt(*m, 0, 0), 50 * 0.5, 1e-9);
  // ny = 0 is one line.
  TTechLab one;
  // Three samples go with a row count of 0. The loader has to turn the 0 into 1 before it works
  // out how much data to read, or the file would hold nothing to load.
  one.ny = 0;
  one.samples = {1, 5, 9};
  auto p = Own(LoadTechLabResFile(Write("one.res", TechLab(one))));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNy(), 1);
}

TEST_F(GridReaderTest, TechLabZUnitTexts) {
  // A unit in parentheses wins over the rest of the text: "niveaux de gris (%)" gives %, while the
  // same words without parentheses give GL in either case. Other text without parentheses is
  // itself the unit, and an empty text gives deg. The bytes 0xB5 and 0xB0 are single-byte
  // characters, which come out as the plain letters um and deg.
  const struct {
    const char* text;
    const char16_t* unit;
  } cases[] = {{"Hauteur (nm)", u"nm"},      {"courbure (mm-1)", u"mm-1"}, {"h (\xB5m)", u"um"},
               {"Niveaux de Gris", u"GL"},   {"niveaux de gris (%)", u"%"}, {"Depth", u"Depth"},
               {"", u"deg"},                 {"a (\xB0)", u"deg"},          {"x (ui)", u"ui"}};
  for (const auto& c : cases) EXPECT_EQ(TechLabZUnitFromText(c.text), CString(c.unit)) << c.text;
  // A length of 200 takes the first 183 characters only.
  TTechLab f;
  // The text starts at byte 73 and the header ends at 256, which leaves room for 183 characters.
  // The "(nm)" placed after them lies beyond the header; if it were read, the unit would be nm
  // instead of the 183 letters.
  f.unit = std::string(183, 'a') + "(nm)";
  f.nUnitLength = 200;
  auto m = Own(LoadTechLabResFile(Write("long.res", TechLab(f))));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetStepUnit(3), CString(std::u16string(183, u'a').c_str()));
}

TEST_F(GridReaderTest, TechLabRefusals) {
  // 65536 x 65536 wraps to 0 in 32 bits: a bare 256-byte header must not pass the detector.
  TTechLab huge;
  // 65536 x 65536 is 2^32, whose low 32 bits are 0. A size computed in 32 bits would be 256 + 0
  // bytes and would match this file exactly, so the product has to be formed in a wider type.
  huge.nx = huge.ny = 65536;
  huge.samples.clear();
  const CString hugePath = Write("huge.res", TechLab(huge));
  EXPECT_FALSE(IsTechLabResFile(hugePath));
  EXPECT_FALSE(Own(LoadTechLabResFile(hugePath)));
  // 10 x 0 in 256 bytes passes the detector, but the loader wants one line of 10 values.
  TTechLab empty;
  // For the detector 10 x 0 samples need 0 bytes, so a file of 256 bytes has the right length. The
  // loader counts a row number of 0 as one line and then misses 20 bytes. Detection therefore does
  // not promise that loading succeeds.
  empty.nx = 10;
  empty.ny = 0;
  empty.samples.clear();
  const CString emptyPath = Write("empty.res", TechLab(empty));
  EXPECT_TRUE(IsTechLabResFile(emptyPath));
  EXPECT_FALSE(Own(LoadTechLabResFile(emptyPath)));
  TTechLab flat;
  // A surface of equal heights is refused by this loader, unlike several others tested below that
  // load a flat file as flat. Six markers are refused too, as no measured point remains.
  flat.samples = {7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(Own(LoadTechLabResFile(Write("flat.res", TechLab(flat)))));
  flat.samples = {-32768, -32768, -32768, -32768, -32768, -32768};
  EXPECT_FALSE(Own(LoadTechLabResFile(Write("none.res", TechLab(flat)))));
  TTechLab neg;
  neg.nx = -3;
  EXPECT_FALSE(IsTechLabResFile(Write("neg.res", TechLab(neg))));
  EXPECT_FALSE(Own(LoadTechLabResFile(Write("neg.res", TechLab(neg)))));
  TTechLab nan;
  nan.zs = std::nan("");
  EXPECT_FALSE(Own(LoadTechLabResFile(Write("nan.res", TechLab(nan)))));
  // A file one byte longer than declared is not TechLab.
  Bytes longer = TechLab({});
  longer.push_back(0);
  EXPECT_FALSE(IsTechLabResFile(Write("longer.res", longer)));
  EXPECT_FALSE(IsTechLabResFile(PathOf("missing.res")));
}

TEST_F(GridReaderTest, HostileGridFiles) {
  // The callback ignores what the functions return, since a damaged file may be refused or may
  // still open. Deleting a null pointer does nothing in C++, so both outcomes take the same path
  // and an opened matrix does not leak.
  SweepHostile(*this, PhaseShift({}), "h.map", [](const CString& p) {
    IsPhaseShiftMapFile(p);
    delete LoadPhaseShiftMapFile(p);
  });
  SweepHostile(*this, TechLab({}), "h.res", [](const CString& p) {
    IsTechLabResFile(p);
    delete LoadTechLabResFile(p);
  });
  // a profile's point count that is no number, or none a count can hold
  for (const char* count : {"nan", "-nan", "inf", "-1e308", "9223372036854775808"})
    EXPECT_FALSE(Own(LoadM96File(WriteText("count.m96", std::string("1\n") + count + "\n1\n5\n")))) << count;
}

namespace {

// Defaults of a 3 x 2 file. The last count, 64000, does not fit a signed 16-bit sample, so the
// plain file already passes through the loader's rescaling.
struct TTopometrix {
  int version = 400, nx = 3, ny = 2, zCode = 3, xyCode = 1;
  double x0 = 0, x1 = 10, y0 = 5, y1 = 6, zPerCount = 0.25;
  std::vector<uint16_t> counts = {0, 100, 200, 300, 400, 64000};
};

Bytes Topometrix(const TTopometrix& f) {
  B b;
  // The version chooses between two layouts: below 500 the ranges are floats from byte 418 and the
  // samples start at 512, from 500 on they are doubles from byte 616 and the samples start at
  // 1024. In both, ny comes before nx and the data offset is stored at byte 260.
  const bool bDoubles = f.version >= 500;
  const uint32_t dataOffset = bDoubles ? 1024 : 512;
  b.pad(256).i32(f.version).u32(dataOffset);
  if (!bDoubles) {
    b.pad(406).i32(f.ny).i32(f.nx).pad(418);
    b.f32(float(f.x0)).f32(float(f.x1)).f32(float(f.y0)).f32(float(f.y1)).f32(float(f.zPerCount)).pad(446);
  } else {
    b.pad(604).i32(f.ny).i32(f.nx).pad(616);
    b.f64(f.x0).f64(f.x1).f64(f.y0).f64(f.y1).f64(f.zPerCount).pad(668);
  }
  b.i16(f.zCode).i16(f.xyCode).pad(dataOffset);
  for (uint16_t c : f.counts) b.u16(c);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, TopometrixLayoutsUnitsAndScaling) {
  // This detector judges by the extension alone, as none of these paths exists. Case does not
  // matter, and a name shorter than the extension has to be answered without reading before its
  // start.
  EXPECT_TRUE(IsTopometrixFile(u"/a/b.zfr"));
  EXPECT_TRUE(IsTopometrixFile(u"/a/b.TFR"));
  EXPECT_FALSE(IsTopometrixFile(u"/a/b.tf"));
  EXPECT_FALSE(IsTopometrixFile(u"fr"));
  for (int version : {400, 600}) {
    TTopometrix f;
    f.version = version;
    auto m = Own(LoadTopometrixFile(Write("t.tfr", Topometrix(f))));
    ASSERT_TRUE(m) << version;
    EXPECT_EQ(m->GetNx(), 3);
    EXPECT_EQ(m->GetNy(), 2);
    // The ranges give positions of the first and the last point, so 3 points from 0 to 10 are 2
    // steps of 5, and 2 points from 5 to 6 are 1 step of 1.
    EXPECT_NEAR(m->GetStep(1), 5.0, 1e-6);
    EXPECT_NEAR(m->GetStep(2), 1.0, 1e-6);
    // Codes 3 (Z) and 1 (X and Y): Z in µm, X and Y in ångström.
    EXPECT_EQ(m->GetStepUnit(1), CString(u"ang"));
    EXPECT_EQ(m->GetStepUnit(3), CString(u"µm"));
    // Largest count 64000: stored halved, the Z step doubled, heights unchanged.
    EXPECT_NEAR(HeightMmAt(*m, 2, 1) - HeightMmAt(*m, 0, 0), 64000 * 0.25e-3, 0.5e-3);
    // The tolerance of 0.5e-3 mm is one stored count after the halving: 2 x 0.25 µm. A halved odd
    // count could be off by that much.
    EXPECT_NEAR(HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0), 100 * 0.25e-3, 0.5e-3);
  }
  TTopometrix g;
  g.nx = 101;
  g.ny = 2;
  g.x0 = 0;
  g.x1 = 10;
  g.zCode = 7;
  g.xyCode = 3;
  g.counts.assign(202, 0);
  // 32000 fits a signed 16-bit sample, so no halving is needed and the height is checked to 1e-12
  // mm. With 101 points over a range of 10 the step is 10 / 100 = 0.1; dividing by the point count
  // would give 0.099.
  g.counts[5] = 32000;
  auto m = Own(LoadTopometrixFile(Write("g.tfr", Topometrix(g))));
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->GetStep(1), 0.1, 1e-6);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"µm"));
  EXPECT_EQ(m->GetStepUnit(3), CString(u"nm"));
  EXPECT_NEAR(HeightMmAt(*m, 5, 0) - HeightMmAt(*m, 0, 0), 32000 * 0.25e-6, 1e-12);
}

// Header variants: the header gives the positions of the first and the last point, so the step is
// their distance over n - 1; opened, steps, units and first heights from the header's own fields.
TEST_F(GridReaderTest, TopometrixHeaderVariants) {
  struct TCase {
    const char* what;
    TTopometrix f;
    bool bOpens;
  };
  // Sets the version, the ranges and the lateral unit code, and leaves counts, grid size and Z at
  // their defaults, so the height check in the loop can serve each variant that opens.
  auto with = [](int version, double x0, double x1, double y0, double y1, int xyCode) {
    TTopometrix f;
    f.version = version, f.x0 = x0, f.x1 = x1, f.y0 = y0, f.y1 = y1, f.xyCode = xyCode;
    return f;
  };
  const TCase cases[] = {
      {"floats", with(400, 0, 10, 5, 6, 3), true},
      {"doubles, nanometres", with(600, 2, 0.5, 0, 3, 2), true},
      {"reversed X", with(600, 10, 0, 0, 1, 3), true},
      {"range beyond a float", with(600, 0, 1e300, 0, 1, 3), false},
      {"a flat Y range", with(400, 0, 1, 2, 2, 3), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Own(LoadTopometrixFile(Write("v.tfr", Topometrix(c.f))));
    // Also covers the cases that must not open: for them a null result satisfies the assertion,
    // and the loop goes on before the pointer is used.
    ASSERT_EQ(m != nullptr, c.bOpens);
    if (!m) continue;
    const bool bDoubles = c.f.version >= 500;
    // Files below version 500 hold the ranges as floats, so the expected value goes through the
    // same narrowing. Without it EXPECT_DOUBLE_EQ would fail for a range that a float cannot
    // represent exactly.
    auto stored = [&](double d) { return bDoubles ? d : double(float(d)); };
    // Codes 2 and 3: nanometres and micrometres.
    const double dUnitMm = c.f.xyCode == 2 ? 1e-6 : 1e-3;
    // The sign is kept: from 2 to 0.5 nm over 3 points the step is -0.75 nm, and a reversed axis
    // is opened with its negative step instead of being refused.
    EXPECT_DOUBLE_EQ(m->GetStepMm(1), (stored(c.f.x1) - stored(c.f.x0)) / (c.f.nx - 1) * dUnitMm);
    EXPECT_DOUBLE_EQ(m->GetStepMm(2), (stored(c.f.y1) - stored(c.f.y0)) / (c.f.ny - 1) * dUnitMm);
    // The first line's counts at the header's Z per count (µm for code 3).
    for (int i = 0; i < c.f.nx; ++i)
      EXPECT_NEAR(HeightMmAt(*m, i, 0) - HeightMmAt(*m, 0, 0), (c.f.counts[size_t(i)] - c.f.counts[0]) * 0.25e-3, 1e-9) << i;
  }
}

// The changes are functions on a default structure, so one table can spoil different fields. 16000
// columns by 1000000 rows have a product of 1.6e10, which overflows 32 bits and has to be rejected
// by the amount of data; the 16001 columns have to fall to the limit on the count itself.
TEST_F(GridReaderTest, TopometrixRefusals) {
  const struct {
    const char* name;
    std::function<void(TTopometrix&)> change;
  } cases[] = {
      {"one line", [](TTopometrix& f) { f.ny = 1; }},
      {"one column", [](TTopometrix& f) { f.nx = 1; }},
      {"16001 columns", [](TTopometrix& f) { f.nx = 16001; }},
      {"16000 x 1000000 in a small file", [](TTopometrix& f) { f.nx = 16000, f.ny = 1000000; }},
      {"short data", [](TTopometrix& f) { f.counts.pop_back(); }},
      {"NaN range", [](TTopometrix& f) { f.x1 = std::nan(""); }},
      {"flat X range", [](TTopometrix& f) { f.x1 = f.x0; }},
      {"infinite Z", [](TTopometrix& f) { f.version = 600, f.zPerCount = HUGE_VAL; }},
  };
  for (const auto& c : cases) {
    TTopometrix f;
    c.change(f);
    EXPECT_FALSE(Own(LoadTopometrixFile(Write("r.tfr", Topometrix(f))))) << c.name;
  }
  SweepHostile(*this, Topometrix({}), "h.tfr", [](const CString& p) { delete LoadTopometrixFile(p); });
}

namespace {

// A header of the given lines, an empty line, the samples from byte 2048.
Bytes BcrStm(const std::string& header, const std::vector<int16_t>& samples, bool bBigEndian = false) {
  // The key lines are ended by an empty line and the samples start at the fixed byte 2048,
  // whatever the length of the text. The byte order is switched after the padding and so affects
  // the samples alone.
  B b;
  b.str("fileformat = bcrstm\n" + header + "\n\n").pad(2048);
  b.big = bBigEndian;
  for (int16_t v : samples) b.i16(v);
  return b.v;
}

const char* const kBcrHeader = "xpixels = 3\nypixels = 2\nxlength = 2000\nylength = 500\nbit2nm = 0.5\n";

}  // namespace

TEST_F(GridReaderTest, BcrStmSurfaceStepsOffsetsAndComment) {
  // The file has a remark after % and a key after #. Both lines end up in the comment, in capitals
  // and without their first character, and the key in the # line still sets the X offset.
  const std::string header = std::string(kBcrHeader) + "% scanned by A\n# XOFFSET=5\n";
  const CString path = Write("scan.001.bcr", BcrStm(header, {0, 10, 20, 30, 40, 50}));
  ASSERT_TRUE(IsBcrStmFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadBcrStmFile(path); }, "BCR-STM");
  auto m = Own(LoadBcrStmFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  // Lengths are in nm and run from the first to the last point: 2000 / 2 = 1000 nm is 1 µm along
  // X, and 500 / 1 = 500 nm is 0.5 µm along Y.
  EXPECT_NEAR(m->GetStep(1), 1.0, 1e-12);
  EXPECT_NEAR(m->GetStep(2), 0.5, 1e-12);
  // 5e6 in the default length unit of a matrix, whatever unit the display preferences chose.
  const CKXMatrix16 fresh(1, 1);
  EXPECT_NEAR(m->XToMm(m->GetAxisOffset(1)), fresh.XToMm(5e6), 1e-6);
  // The name ends at the first dot, so "scan.001.bcr" gives "scan". The file "big" further down
  // has no dot at all and gets an empty name.
  EXPECT_EQ(m->GetName(), CString(u"scan"));
  EXPECT_EQ(m->GetComment(), CString(u" SCANNED BY A\n XOFFSET=5\n"));
  EXPECT_NEAR(HeightMmAt(*m, 2, 1) - HeightMmAt(*m, 0, 0), 50 * 0.5e-6, 1e-12);
  // INTELMODE 0: big-endian samples.
  auto big = Own(LoadBcrStmFile(Write("big", BcrStm(std::string(kBcrHeader) + "intelmode = 0\n", {0, 1, 2, 3, 4, 300}, true))));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->GetName(), CString());
  EXPECT_NEAR(HeightMmAt(*big, 2, 1) - HeightMmAt(*big, 0, 0), 300 * 0.5e-6, 1e-12);
  // One line is a profile with the matrix's own Y step.
  auto one = Own(LoadBcrStmFile(Write("one.bcr", BcrStm("xpixels=3\nypixels=1\nxlength=2\nylength=0\nbit2nm=1", {1, 2, 5}))));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->GetNy(), 1);
  EXPECT_TRUE(std::isfinite(one->GetStep(2)));
  // The value is what follows the first equals sign up to the end, later signs included. A line
  // that starts with the sign has no key, so it yields an empty value instead of the text behind
  // it.
  EXPECT_EQ(GetBcrStmKeyValue("=XPIXELS 256"), "");
  EXPECT_EQ(GetBcrStmKeyValue("A=B=C"), "B=C");
}

// Header variants: the header gives the scan lengths and pixel counts alone, a length running from
// the first point to the last (length / (n - 1)); steps in µm from lengths in nm. Opened as any file
// is, a zero length is refused with its axis named and leaves nothing behind.
TEST_F(GridReaderTest, BcrStmHeaderVariants) {
  const struct {
    const char* what;
    int nx, ny;
    std::string xLength, yLength;
    const char* reason;  // empty: opens
  } cases[] = {
      {"a surface", 3, 2, "2000", "500", ""},
      {"a wide surface", 256, 2, "1e4", "1e3", ""},
      {"a profile", 4, 1, "30", "0", ""},
      {"a zero X length", 3, 2, "0", "500", "invalid value: X step"},
      {"a length beyond a float", 3, 2, "1e300", "500", "invalid value: BCR-STM lengths and offsets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string header = "xpixels = " + std::to_string(c.nx) + "\nypixels = " + std::to_string(c.ny) +
                               "\nxlength = " + c.xLength + "\nylength = " + c.yLength + "\nbit2nm = 0.5\n";
    std::vector<int16_t> samples(size_t(c.nx) * c.ny);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<int16_t>(10 * k - 7);
    // This test goes through the general loading function, so it also covers what a user of the
    // library gets: the number of loaded objects, an array left empty on failure and a reason that
    // names the bad value.
    CLoadingStudiableParams params;
    CObArray loaded;
    const int nResult = LoadStudiablesFromFile(Write("v.bcr", BcrStm(header, samples)), loaded, TRUE, TRUE, 0, params);
    if (*c.reason) {
      EXPECT_EQ(nResult, 0);
      EXPECT_EQ(loaded.GetSize(), 0);
      EXPECT_EQ(GetLoadFailureReason(), CString::FromUtf8(c.reason));
      continue;
    }
    ASSERT_EQ(nResult, 1);
    ASSERT_EQ(loaded.GetSize(), 1);
    // CObArray stores plain pointers and does not delete them, so the test takes ownership here.
    // The cast relies on the loader having put a matrix in the array.
    std::unique_ptr<CKXMatrix16> m(static_cast<CKXMatrix16*>(loaded[0]));
    EXPECT_DOUBLE_EQ(m->GetStepMm(1), std::strtod(c.xLength.c_str(), nullptr) / (c.nx - 1) * 1e-6);
    if (c.ny > 1) {
      EXPECT_DOUBLE_EQ(m->GetStepMm(2), std::strtod(c.yLength.c_str(), nullptr) / (c.ny - 1) * 1e-6);
    }
    EXPECT_TRUE(IsLengthUnit(m->GetStepUnit(1)));
    // The samples are 10 x k - 7, so the first is negative and none of the first row is 0. Heights
    // are compared absolutely here, which would show an offset that a difference hides.
    for (int i = 0; i < c.nx; ++i) EXPECT_NEAR(HeightMmAt(*m, i, 0), (10 * i - 7) * 0.5e-6, 1e-12) << i;
  }
}

TEST_F(GridReaderTest, BcrStmRefusals) {
  // Each header lacks or spoils one entry. A missing key must be noticed rather than read as 0,
  // 1e999 overflows a double to infinity when it is parsed, and 4000000 x 16000 points are 6.4e10
  // samples, which the six in the file cannot satisfy.
  const struct {
    const char* name;
    const char* header;
  } cases[] = {
      {"xpixels 1", "xpixels=1\nypixels=2\nxlength=1\nylength=1\nbit2nm=1"},
      {"value before =", "=xpixels 256\nypixels=2\nxlength=1\nylength=1\nbit2nm=1"},
      {"no bit2nm", "xpixels=3\nypixels=2\nxlength=1\nylength=1"},
      {"no ylength", "xpixels=3\nypixels=2\nxlength=1\nbit2nm=1"},
      {"ypixels 16001", "xpixels=3\nypixels=16001\nxlength=1\nylength=1\nbit2nm=1"},
      {"4000000 x 16000 in a small file", "xpixels=4000000\nypixels=16000\nxlength=1\nylength=1\nbit2nm=1"},
      {"infinite length", "xpixels=3\nypixels=2\nxlength=1e999\nylength=1\nbit2nm=1"},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(Own(LoadBcrStmFile(Write("r.bcr", BcrStm(c.header, {1, 2, 3, 4, 5, 6}))))) << c.name;
  EXPECT_FALSE(Own(LoadBcrStmFile(Write("short.bcr", BcrStm(kBcrHeader, {1, 2, 3, 4, 5})))));
  EXPECT_FALSE(IsBcrStmFile(WriteText("x.bcr", "bcrstm fileformat\n")));
  EXPECT_FALSE(IsBcrStmFile(WriteText("y.bcr", "FileFormat = plain\n")));
  EXPECT_FALSE(IsBcrStmFile(PathOf("missing.bcr")));
  SweepHostile(*this, BcrStm(kBcrHeader, {0, 10, 20, 30, 40, 50}), "h.bcr", [](const CString& p) {
    IsBcrStmFile(p);
    delete LoadBcrStmFile(p);
  });
}

namespace {

// The unit text takes the 4 bytes from offset 36, so " mm " fills its field completely. Counts and
// steps follow at 40 to 55 and the heights, stored as floats, start at 512.
Bytes Sorquelian(const std::string& unit, int nx, int ny, float xs, float ys, const std::vector<float>& v) {
  B b;
  b.str("SorquelianFormatFile").zeros(4).str("122520251430").str(unit).pad(40).i32(nx).i32(ny).f32(xs).f32(ys).pad(512);
  for (float f : v) b.f32(f);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, SorquelianHeightsStayAbsolute) {
  // 1000.000 to 1000.001 mm: the relief spans the 16000 levels, not 0 .. 1000.001.
  const CString path = Write("s.tmp", Sorquelian(" mm ", 2, 2, 0.5f, 0.25f, {1000.0f, 1000.0005f, 1000.001f, 1000.0f}));
  ASSERT_TRUE(IsSorquelianFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadSorquelianFile(path); }, "Sorquelian");
  auto m = Own(LoadSorquelianFile(path));
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->GetStepMm(1), 0.5, 1e-9);
  EXPECT_NEAR(m->GetStepMm(2), 0.25, 1e-9);
  // Near 1000 neighbouring floats are about 6e-5 apart, so the stored range is not exactly 0.001.
  // It is computed from the same floats that the file holds, and the tolerance is two levels.
  const double range = double(1000.001f) - double(1000.0f);
  EXPECT_NEAR(HeightMmAt(*m, 0, 0), 1000.0, range / 16000 * 2);
  EXPECT_NEAR(HeightMmAt(*m, 0, 1) - HeightMmAt(*m, 0, 0), range, range / 16000 * 2);
  EXPECT_NEAR(HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0), double(1000.0005f) - double(1000.0f), range / 16000 * 2);
  // -5 to -1 mm, with a NaN and an infinity: non-measured points, the others absolute.
  auto neg = Own(LoadSorquelianFile(
      Write("n.tmp", Sorquelian("mm", 2, 2, 1, 1, {-5.0f, -1.0f, std::nanf(""), HUGE_VALF}))));
  ASSERT_TRUE(neg);
  EXPECT_FALSE(IsMeasured(*neg, 0, 1));
  EXPECT_FALSE(IsMeasured(*neg, 1, 1));
  EXPECT_NEAR(HeightMmAt(*neg, 0, 0), -5.0, 1e-3);
  EXPECT_NEAR(HeightMmAt(*neg, 1, 0), -1.0, 1e-3);
  // A flat surface loads flat; "MM" is not a known unit (steps unchanged).
  auto flat = Own(LoadSorquelianFile(Write("f.tmp", Sorquelian("MM", 2, 1, 3, 3, {2.0f, 2.0f}))));
  ASSERT_TRUE(flat);
  EXPECT_NEAR(flat->GetStep(1), 3.0, 1e-9);
}

TEST_F(GridReaderTest, SorquelianRefusals) {
  EXPECT_FALSE(IsSorquelianFile(WriteText("x.tmp", "SorquelianFormatFil")));
  EXPECT_FALSE(IsSorquelianFile(WriteText("y.tmp", "sorquelianformatfile and more")));
  EXPECT_FALSE(Own(LoadSorquelianFile(Write("short.tmp", Sorquelian("mm", 2, 2, 1, 1, {1, 2, 3})))));
  EXPECT_FALSE(Own(LoadSorquelianFile(Write("neg.tmp", Sorquelian("mm", -2, 2, 1, 1, {1, 2, 3, 4})))));
  // 2^30 x 2^30 points of 4 bytes are 2^62 bytes: the calculation has to be done in 64 bits, and
  // the result compared with the four floats present.
  EXPECT_FALSE(Own(LoadSorquelianFile(Write("big.tmp", Sorquelian("mm", 1 << 30, 1 << 30, 1, 1, {1, 2, 3, 4})))));
  EXPECT_FALSE(Own(LoadSorquelianFile(Write("nan.tmp", Sorquelian("mm", 2, 1, 1, 1, {std::nanf(""), std::nanf("")})))));
  EXPECT_FALSE(Own(LoadSorquelianFile(Write("inf.tmp", Sorquelian("mm", 2, 1, HUGE_VALF, 1, {1, 2})))));
  SweepHostile(*this, Sorquelian("mm", 2, 2, 1, 1, {1, 2, 3, 4}), "h.tmp", [](const CString& p) {
    IsSorquelianFile(p);
    delete LoadSorquelianFile(p);
  });
}

namespace {

// The two sizes and the Z step are doubles from byte 152, the counts are unsigned 16-bit numbers
// at 1402 and 1404, and the samples begin at 2944. Unsigned counts allow up to 65535, which the
// refusal of 65535 x 65535 uses.
Bytes Xqt(int nx, int ny, double xSize, double ySize, double zStep, const std::vector<int16_t>& v) {
  B b;
  b.str("NPXZ").pad(152).f64(xSize).f64(ySize).f64(zStep).pad(1402).u16(nx).u16(ny).pad(2944);
  for (int16_t s : v) b.i16(s);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, ZentrovueXqtStepsNameAndRefusals) {
  std::vector<int16_t> ramp(512 * 2);
  // Each row climbs from -256 to 255, so the rise from the first to the last column is 511 counts,
  // or 255.5 nm at 0.5 nm per count, and negative samples are covered as well.
  for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<int16_t>(k % 512 - 256);
  const CString path = Write("wafer12.xqt", Xqt(512, 2, 1000, 10, 0.5, ramp));
  ASSERT_TRUE(IsZentrovueXqtFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadZentrovueXqtFile(path); }, "XQT");
  auto m = Own(LoadZentrovueXqtFile(path));
  ASSERT_TRUE(m);
  // The size is multiplied by the loader's fixed factor and divided by n - 1: 511 along X for 512
  // columns, and 1 along Y for the two rows.
  EXPECT_NEAR(m->GetStep(1), 1000 * 0.5118667483313607 / 511, 1e-9);
  EXPECT_NEAR(m->GetStep(2), 10 * 0.5118667483313607, 1e-9);
  EXPECT_EQ(m->GetName(), CString(u"wafer12"));
  EXPECT_NEAR(HeightMmAt(*m, 511, 0) - HeightMmAt(*m, 0, 0), 511 * 0.5e-6, 1e-12);
  // One row is a profile with the matrix's own Y step.
  auto one = Own(LoadZentrovueXqtFile(Write("one.xqt", Xqt(3, 1, 1, 1, 1, {1, 2, 3}))));
  ASSERT_TRUE(one);
  EXPECT_TRUE(std::isfinite(one->GetStep(2)));
  // nx = 1 would divide by zero; short data; signature case.
  EXPECT_FALSE(Own(LoadZentrovueXqtFile(Write("nx1.xqt", Xqt(1, 3, 1, 1, 1, {1, 2, 3})))));
  EXPECT_FALSE(Own(LoadZentrovueXqtFile(Write("short.xqt", Xqt(3, 2, 1, 1, 1, {1, 2, 3})))));
  EXPECT_FALSE(Own(LoadZentrovueXqtFile(Write("big.xqt", Xqt(65535, 65535, 1, 1, 1, {1, 2, 3})))));
  Bytes lower = Xqt(3, 1, 1, 1, 1, {1, 2, 3});
  // Changes the last letter of the signature to lower case, which is enough for the detector to
  // refuse the file.
  lower[3] = 'z';
  EXPECT_FALSE(IsZentrovueXqtFile(Write("lower.xqt", lower)));
  SweepHostile(*this, Xqt(3, 2, 1, 1, 1, {1, 2, 3, 4, 5, 6}), "h.xqt", [](const CString& p) {
    IsZentrovueXqtFile(p);
    delete LoadZentrovueXqtFile(p);
  });
}

TEST_F(GridReaderTest, ExtensionDetectors) {
  // The paths do not exist, so the answer comes from the extension alone. Case is ignored, a digit
  // is needed after "tf", and "m96" without a dot is a name and not an extension.
  const struct {
    const char16_t* path;
    bool phi, kon, m96, tf;
  } cases[] = {{u"a/b.phi", true, false, false, false}, {u"a/b.KON", false, true, false, false},
               {u"b.m96", false, false, true, false},   {u"scan.tf5", false, false, false, true},
               {u"scan.tfa", false, false, false, false}, {u"m96", false, false, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsPhiFile(c.path) == TRUE, c.phi);
    EXPECT_EQ(IsKonFile(c.path) == TRUE, c.kon);
    EXPECT_EQ(IsM96File(c.path) == TRUE, c.m96);
    EXPECT_EQ(IsOmicronTfFile(c.path) == TRUE, c.tf);
  }
}

TEST_F(GridReaderTest, PhiAndKonImages) {
  B phi;
  phi.pad(1536);
  for (int j = 0; j < 484; ++j)
    for (int i = 0; i < 768; ++i) phi.u8(i < 718 ? (i + j) % 200 : 255);
  auto m = Own(LoadPhiFile(Write("p.phi", phi.v)));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadPhiFile(PathOf("p.phi")); }, "PHI");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 718);
  EXPECT_EQ(m->GetNy(), 484);
  EXPECT_EQ(m->At(5, 0) - m->At(0, 0), 5);
  // Rows have 50 bytes of filler at the end, so the cut has to be longer than that to reach the
  // image: 60 bytes leave 708 of the 718 points in the last row.
  phi.v.resize(phi.v.size() - 60);  // the last row short of its samples
  EXPECT_FALSE(Own(LoadPhiFile(Write("s.phi", phi.v))));
  auto flat = Own(LoadPhiFile(Write("z.phi", Bytes(1536 + 484 * 768, 0))));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->GetZMin(), flat->GetZMax());

  // Counts are 16-bit numbers at bytes 6 and 8 and the 8-bit samples start at 128. The number of
  // samples is passed separately, so that a file can promise more points than it holds.
  auto kon = [](int nx, int ny, size_t nSamples) {
    B b;
    b.zeros(6).i16(nx).i16(ny).pad(128);
    for (size_t k = 0; k < nSamples; ++k) b.u8(static_cast<unsigned>(k % 251));
    return b.v;
  };
  // The loader demands a progress bar object, and this one wraps a null pointer, so the calls must
  // work without a bar behind it.
  const CProxyBarGraph none(nullptr);
  auto k = Own(LoadKonFile(Write("k.kon", kon(4, 3, 12)), none));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadKonFile(PathOf("k.kon"), none); }, "KON");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->GetNx(), 4);
  // Point (3, 2) of a grid 4 wide is sample 2 x 4 + 3 = 11, and samples count up from 0, so the
  // difference is the index itself.
  EXPECT_EQ(k->At(3, 2) - k->At(0, 0), 11);
  EXPECT_FALSE(Own(LoadKonFile(Write("a.kon", kon(1, 3, 3)), none)));
  EXPECT_FALSE(Own(LoadKonFile(Write("b.kon", kon(4, 16001, 4 * 16001)), none)));
  // 0x8000 in a signed 16-bit field is -32768, so the width is negative and must not reach an
  // allocation.
  EXPECT_FALSE(Own(LoadKonFile(Write("c.kon", kon(0x8000, 1, 4)), none)));
  EXPECT_FALSE(Own(LoadKonFile(Write("d.kon", kon(32767, 16000, 12)), none)));  // passes the ranges, short data
  SweepHostile(*this, kon(4, 3, 12), "h.kon", [&](const CString& p) { delete LoadKonFile(p, none); });
}

TEST_F(GridReaderTest, M96Profiles) {
  // The lines are the X step in µm, the point count, the Z factor, the samples and a comment. The
  // count 4.9 is cut to 4 and the sample -3.7 to -3, so the first difference is 10 - (-3) = 13
  // counts. One count is 10 nm times the factor 2, which is 20e-6 mm.
  auto m = Own(LoadM96File(WriteText("p.m96", "0.5\n4.9\n2\n-3.7\n10\n20.2\n30\nmy comment\n")));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadM96File(PathOf("p.m96")); }, "M96");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 4);
  EXPECT_EQ(m->GetNy(), 1);
  EXPECT_EQ(m->GetComment(), CString(u"my comment"));
  EXPECT_NEAR(HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0), 13 * 20e-6, 1e-12);  // -3.7 gives -3
  EXPECT_NEAR(m->GetStepMm(1), 0.5e-3, 1e-12);
  // Missing lines give 0, as long as the count does not exceed the bytes left.
  auto gap = Own(LoadM96File(WriteText("g.m96", "1\n3\n1\n5\n6\n")));
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->GetNx(), 3);
  EXPECT_NEAR(HeightMmAt(*gap, 2, 0) - HeightMmAt(*gap, 0, 0), -5 * 10e-6, 1e-12);
  // A count of 1e9 against a few remaining bytes is refused by the same comparison, before memory
  // is taken for points that cannot be there.
  EXPECT_FALSE(Own(LoadM96File(WriteText("huge.m96", "1\n1e9\n1\n5\n"))));
  EXPECT_FALSE(Own(LoadM96File(WriteText("zero.m96", "1\n0\n1\n5\n"))));
  EXPECT_FALSE(Own(LoadM96File(WriteText("nan.m96", "nan\n2\n1\n5\n6\n"))));
  EXPECT_FALSE(Own(LoadM96File(WriteText("big.m96", "1\n2\n1\n1e12\n6\n"))));
  EXPECT_FALSE(Own(LoadM96File(WriteText("cut.m96", "1\n2\n"))));
  SweepHostile(*this, Bytes{'1', '\n', '3', '\n', '1', '\n', '5', '\n', '6', '\n', '7', '\n'}, "h.m96",
               [](const CString& p) { delete LoadM96File(p); });
}

TEST_F(GridReaderTest, BodGridsScaledFromMeasuredValues) {
  EXPECT_TRUE(IsBodFile(u"x/a.BOD"));
  EXPECT_FALSE(IsBodFile(u"x/a.bod.tmp"));
  // Bounds 0, 3 and 0, 3: 2 x 2; values 2, 4, 6 and a missing point.
  auto m = Own(LoadBodFile(WriteText("a.bod", "x = 0\n3\n0\r\n3\n2\n4\n6\n0\n")));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 2);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_FALSE(IsMeasured(*m, 1, 1));
  EXPECT_EQ(m->At(0, 0), -10000);
  EXPECT_EQ(m->At(1, 0), 0);
  EXPECT_EQ(m->At(0, 1), 10000);
  EXPECT_NEAR(m->GetStep(3), 0.1, 1e-12);
  EXPECT_EQ(m->GetStepUnit(1), CString(u"µm"));
  // Values all above 1,000,000 and close together keep their 20000-count relief.
  auto far = Own(LoadBodFile(WriteText("f.bod", "0\n3\n0\n2\n2000000\n2000000.5\n")));
  // The range is taken from the values that are there. A minimum or maximum search that starts
  // from a fixed limit of a million would go wrong here and squeeze the relief of 0.5 into a few
  // counts.
  ASSERT_TRUE(far);
  EXPECT_EQ(far->At(1, 0) - far->At(0, 0), 20000);
  // 12.6 rounds to 13; a flat file loads flat.
  std::string flatText = "0\n12.6\n0\n2\n";
  // The upper bound 12.6 is rounded to 13, which gives 12 columns, and bounds 0 and 2 give one
  // row, so twelve values are needed. Cutting 12.6 to 12 would give 11 columns.
  for (int k = 0; k < 12; ++k) flatText += "5\n";
  auto flat = Own(LoadBodFile(WriteText("r.bod", flatText)));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->GetNx(), 12);
  EXPECT_EQ(flat->GetZMin(), flat->GetZMax());
  // Bounds of 2^31 do not fit a signed 32-bit number, and bounds of 100000 give almost 1e10 points
  // against two values. With the values 0 and -1 nothing is measured, so a range cannot be formed.
  const struct {
    const char* name;
    const char* text;
  } refused[] = {{"bounds of 2^31", "0\n2147483648\n0\n2147483648\n1\n"},
                 {"huge grid in a small file", "0\n100000\n0\n100000\n1\n2\n"},
                 {"missing value", "0\n3\n0\n3\n1\n2\n3\n"},
                 {"no measured value", "0\n3\n0\n2\n0\n-1\n"},
                 {"reversed bounds", "3\n0\n0\n3\n1\n"},
                 {"missing bound", "0\n3\n0\n"}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadBodFile(WriteText("bad.bod", r.text)))) << r.name;
  const std::string good = "0\n3\n0\n3\n2\n4\n6\n0\n";
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.bod", [](const CString& p) { delete LoadBodFile(p); });
}

TEST_F(GridReaderTest, BspGridsFromPointLines) {
  EXPECT_TRUE(IsBspFile(u"a.bsp"));
  EXPECT_FALSE(IsBspFile(u"a.bsp.tmp"));
  // 3 x 2 points written row by row: three share the first y (nx = 3), two the first x (ny = 2).
  // Heights 1 to 3 mm: not scaled by M / (M - m). A last line that is not a point.
  for (const char* eol : {"\r\n", "\n"}) {
    std::string text;
    const double z[6] = {1, 2, 3, 1.5, 2.5, 3};
    for (int k = 0; k < 6; ++k)
      text += "P " + std::to_string(k % 3) + " " + std::to_string(k / 3) + " " + std::to_string(z[k]) + eol;
    text += std::string("END") + eol;
    auto m = Own(LoadBspFile(WriteText("g.bsp", text)));
    ASSERT_TRUE(m) << (eol[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(m->GetNx(), 3);
    EXPECT_EQ(m->GetNy(), 2);
    // The gridding blends neighbours, but every height stays within the file's 1 .. 3 mm (a scale
    // of M / (M - m) would reach 4.5) and the ramp keeps its direction.
    double lo = 1e9, hi = -1e9;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) lo = std::min(lo, HeightMmAt(*m, i, j)), hi = std::max(hi, HeightMmAt(*m, i, j));
    EXPECT_GE(lo, 1.0 - 1e-3);
    EXPECT_LE(hi, 3.0 + 1e-3);
    EXPECT_LT(HeightMmAt(*m, 0, 0), HeightMmAt(*m, 2, 0));
  }
  // Flat files load flat.
  auto flat = Own(LoadBspFile(WriteText("f.bsp", "0 0 7\n1 0 7\n0 1 7\n1 1 7\nend\n")));
  ASSERT_TRUE(flat);
  EXPECT_NEAR(HeightMmAt(*flat, 1, 1), 7.0, 1e-6);
  const struct {
    const char* name;
    const char* text;
  } refused[] = {{"one column", "0 0 1\n0 1 2\n0 2 3\nend\n"},
                 {"no points", "0 0 1\n"},
                 {"bad line", "0 0 1\n1 0\n0 1 2\n1 1 3\nend\n"},
                 {"infinite height", "0 0 1\n1 0 1e999\n0 1 2\n1 1 3\nend\n"}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadBspFile(WriteText("bad.bsp", r.text)))) << r.name;
  const std::string good = "0 0 1\n1 0 2\n0 1 3\n1 1 4\nend\n";
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.bsp", [](const CString& p) { delete LoadBspFile(p); });
}

TEST_F(GridReaderTest, ContentDetectorsRefuseEachOthersFiles) {
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"map", PhaseShift({})},
      {"res", TechLab({})},
      {"bcr", BcrStm(kBcrHeader, {0, 1, 2, 3, 4, 5})},
      {"sorquelian", Sorquelian("mm", 2, 1, 1, 1, {1, 2})},
      {"xqt", Xqt(2, 1, 1, 1, 1, {1, 2})},
      {"tfr", Topometrix({})}};
  // The Topometrix file has no partner in this list because its detector looks at the extension;
  // each of the five detectors must refuse it. One neutral file name is used throughout, so the
  // answers must come from the content.
  const std::vector<std::pair<std::string, BOOL (*)(const CString&)>> detectors = {
      {"map", IsPhaseShiftMapFile}, {"res", IsTechLabResFile}, {"bcr", IsBcrStmFile},
      {"sorquelian", IsSorquelianFile},    {"xqt", IsZentrovueXqtFile}};
  for (const auto& [ext, bytes] : files) {
    const CString path = Write("cross.bin", bytes);
    // The expected answer is true just where the detector's label equals the label of the file, so
    // a detector that misses its own format fails here as well as one that claims another's. A new
    // content detector needs an entry in both lists under the same label.
    for (const auto& [owner, detect] : detectors) EXPECT_EQ(detect(path) == TRUE, owner == ext) << ext << " by " << owner;
  }
}

namespace {

// The Y range is always 0 to ny - 1, which makes the Y step 1 and leaves the X range to the tests.
// The counts are 16-bit, so 40000 is stored as the same bits as -25536.
Bytes Dsbb(int nx, int ny, double x0, double x1, double z0, double z1, const std::vector<float>& heights,
           const char* signature = "DSBB") {
  B b;
  b.str(signature).i16(nx).i16(ny).f64(x0).f64(x1).f64(0).f64(ny - 1).f64(z0).f64(z1);
  for (float h : heights) b.f32(h);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, DsbbAbsoluteHeightsOverTheZRange) {
  std::vector<float> h(8, 0.0f);
  h[1] = 0.5f;
  h[2] = -0.5f;
  h[3] = std::nanf("");
  const CString path = Write("d.tmp", Dsbb(4, 2, 0, 3, -1, 1, h));
  ASSERT_TRUE(IsDsbbFile(path));
  auto m = Own(LoadDsbbFile(path));
  ASSERT_TRUE(m);
  // The step is the X range over nx - 1: 3 / 3 = 1 here, and 6 / 3 = 2 in the file that follows.
  EXPECT_NEAR(m->GetStep(1), 1.0, 1e-12);
  auto wide = Own(LoadDsbbFile(Write("w.tmp", Dsbb(4, 2, 0, 6, -1, 1, h))));
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->GetStep(1), 2.0, 1e-12);
  EXPECT_NEAR(wide->GetStep(2), 1.0, 1e-12);
  // Z from -1 to 1: 0.5 stays 0.5 (25000 steps of 2e-5), absolute.
  EXPECT_NEAR(HeightAt(*m, 1, 0), 0.5, 1e-9);
  EXPECT_NEAR(HeightAt(*m, 2, 0), -0.5, 1e-9);
  EXPECT_FALSE(IsMeasured(*m, 3, 0));
  // Equal Z bounds: the scale from the heights; all equal: flat.
  auto flat = Own(LoadDsbbFile(Write("f.tmp", Dsbb(4, 2, 0, 3, 2, 2, std::vector<float>(8, 7.0f)))));
  ASSERT_TRUE(flat);
  EXPECT_NEAR(HeightAt(*flat, 2, 1), 7.0, 1e-9);
  EXPECT_FALSE(IsDsbbFile(Write("l.tmp", Dsbb(4, 2, 0, 3, -1, 1, h, "dsbb"))));
  const struct {
    const char* name;
    // The smallest accepted width is above 3, and one row is refused although its data are
    // complete. In the last case 1e6 is 1e12 times the Z range of 1e-6, so even a single step per
    // range would overflow 32 bits.
    Bytes file;
  } refused[] = {{"nx 3", Dsbb(3, 2, 0, 3, -1, 1, std::vector<float>(6))},
                 {"ny 1", Dsbb(4, 1, 0, 3, -1, 1, std::vector<float>(4))},
                 {"nx above 32767", Dsbb(40000, 2, 0, 3, -1, 1, std::vector<float>(8))},
                 {"short heights", Dsbb(4, 2, 0, 3, -1, 1, std::vector<float>(7))},
                 {"no X range", Dsbb(4, 2, 1, 1, -1, 1, std::vector<float>(8))},
                 {"height beyond 32 bits", Dsbb(4, 2, 0, 3, 0, 1e-6, std::vector<float>(8, 1e6f))}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadDsbbFile(Write("bad.tmp", r.file)))) << r.name;
  SweepHostile(*this, Dsbb(4, 2, 0, 3, -1, 1, h), "h.tmp", [](const CString& p) {
    IsDsbbFile(p);
    delete LoadDsbbFile(p);
  }, 100, 100);
}

namespace {

// Writes two layouts behind a common header of 128 bytes. Type 1 has the X step at byte 136, the Z
// step at 168 and records of two 16-bit numbers from 192. Type 2 has the Y step at 136, the X step
// at 168, the Z step at 200, the limits at 212 and 214 and plain samples from 224. Mind that the
// field at 136 changes its meaning with the type.
Bytes Fds(int version, int type, int nx, int ny, const std::vector<int>& samples, double a = 0.5, double b = 0.25,
          double c = 0.001, int lo = -100, int hi = 100) {
  B f;
  f.str("fds-file, Version 1.00").u8(0x1A).u8(0).pad(100).i32(version).zeros(4).u16(type).zeros(2).u16(nx).zeros(2);
  f.u16(ny).pad(128);
  if (type == 1) {
    f.zeros(8).f64(a).pad(160).zeros(8).f64(c).pad(192);
    // The first half of a record is a constant 7, so a reader that took the wrong half would
    // return a flat profile.
    for (int v : samples) f.i16(7).i16(v);
  } else {
    f.zeros(8).f64(b).pad(160).zeros(8).f64(a).pad(192).zeros(8).f64(c).zeros(4).i16(lo).i16(hi).pad(224);
    for (int v : samples) f.i16(v);
  }
  return f.v;
}

}  // namespace

TEST_F(GridReaderTest, FdsRecordsAndRangedGrids) {
  const CProxyBarGraph none(nullptr);
  const CString path = Write("t1.tmp", Fds(257, 1, 4, 1, {1, 2, -3, 4}));
  ASSERT_TRUE(IsFdsFile(path));
  auto p = Own(LoadFdsFile(path, none));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNy(), 1);
  EXPECT_NEAR(p->GetStepMm(1), 0.5, 1e-12);
  // The samples are 1, 2, -3, 4, so point 2 lies 4 counts of 0.001 mm below point 0.
  EXPECT_NEAR(HeightMmAt(*p, 2, 0) - HeightMmAt(*p, 0, 0), -4 * 0.001, 1e-12);
  for (int version : {256, 258}) EXPECT_FALSE(IsFdsFile(Write("v.tmp", Fds(version, 1, 4, 1, {1, 2, 3, 4}))));

  // Type 2: 0 and values beyond the limits are not measured; the first row of the file is the last.
  std::vector<int> grid(4 * 3);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) grid[j * 4 + i] = 10 + 10 * j + i;
  // Sample 5 is 0 and sample 6 is 500, above the limit of 100. Both are in the middle row of the
  // file, so the outer rows that are compared below have measured values throughout.
  grid[5] = 0;
  grid[6] = 500;
  auto s = Own(LoadFdsFile(Write("t2.tmp", Fds(257, 2, 4, 3, grid)), none));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadFdsFile(PathOf("t2.tmp"), none); }, "FDS grid");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNx(), 4);
  EXPECT_EQ(s->GetNy(), 3);
  EXPECT_NEAR(s->GetStepMm(1), 0.5, 1e-12);
  EXPECT_NEAR(s->GetStepMm(2), 0.25, 1e-12);
  // File row 0 (10 .. 13) at the top row 2, file row 2 (30 .. 33) at row 0: 20 counts of 1 µm apart,
  // less what the gridding blends.
  const double dRise = (HeightMmAt(*s, 0, 2) - HeightMmAt(*s, 0, 0)) * 1e3;
  EXPECT_LT(dRise, -12.0);
  EXPECT_GT(dRise, -20.5);
  const struct {
    const char* name;
    Bytes file;
  } refused[] = {{"type 3", Fds(257, 3, 4, 1, {1, 2, 3, 4})},
                 {"no columns", Fds(257, 1, 0, 1, {})},
                 {"short records", Fds(257, 1, 4, 2, {1, 2, 3, 4})},
                 {"zero X step", Fds(257, 1, 4, 1, {1, 2, 3, 4}, 0)},
                 {"nothing measured", Fds(257, 2, 2, 2, {0, 0, 0, 0})},
                 {"reversed limits", Fds(257, 2, 2, 2, {1, 2, 3, 4}, 0.5, 0.25, 0.001, 5, -5)}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadFdsFile(Write("bad.tmp", r.file), none))) << r.name;
  SweepHostile(*this, Fds(257, 2, 4, 3, grid), "h.tmp", [&](const CString& f) {
    IsFdsFile(f);
    delete LoadFdsFile(f, none);
  }, 100, 100);
}

namespace {

// The header is 30 bytes: three 16-bit numbers and three doubles, with no signature at all. The
// detector can rely just on the plausibility of these values. The version decides the sample
// width, and this builder changes to 32 bits at 200.
Bytes Orvane(int version, int nx, int ny, double xs, double ys, double zs, const std::vector<int>& stored) {
  B b;
  b.i16(version).i16(nx).i16(ny).f64(xs).f64(ys).f64(zs);
  for (int v : stored) version < 200 ? b.i16(v) : b.i32(v);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, OrvaneTessickRowsWithTheirSkippedSample) {
  // One row of 3 read from 4 values; 0xFFFF is -1; X step 0.001 mm is 1 µm.
  const CString path = Write("o.tmp", Orvane(150, 3, 1, 0.001, 0, 0.01, {5, 0xFFFF, 7, 999}));
  ASSERT_TRUE(IsOrvaneTessickMapFile(path));
  auto p = Own(LoadOrvaneTessickMapFile(path));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNx(), 3);
  EXPECT_EQ(p->GetNy(), 1);
  EXPECT_EQ(p->At(1, 0), -1);
  EXPECT_EQ(p->At(2, 0), 7);
  EXPECT_NEAR(p->GetStep(1), 1.0, 1e-12);
  EXPECT_EQ(p->GetName(), CString(u"o"));
  // 32-bit samples from version 250; the skipped samples do not reach the rows.
  auto s = Own(LoadOrvaneTessickMapFile(Write("w.tmp", Orvane(250, 2, 2, 0.5, 0.25, 1, {1, 2, -9, 3, 4}))));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->At(0, 1), 3);
  EXPECT_EQ(s->At(1, 1), 4);
  EXPECT_NEAR(s->GetStep(1), 500.0, 1e-9);
  EXPECT_NEAR(s->GetStep(2), 250.0, 1e-9);
  const struct {
    const char* name;
    Bytes file;
    // Separates the two stages: implausible header values are refused by the detector, while too
    // little data is found by the loader alone. 32767 x 32767 points with one sample therefore
    // pass detection and must fail before the rows are read.
    bool bDetected;
  } refused[] = {{"version 300", Orvane(300, 2, 1, 0.5, 0, 1, {1, 2, 0}), false},
                 {"version -1", Orvane(-1, 2, 1, 0.5, 0, 1, {1, 2, 0}), false},
                 {"two rows without a Y step", Orvane(1, 2, 2, 0.5, 0, 1, {1, 2, 0, 3, 4}), false},
                 {"NaN X step", Orvane(1, 2, 1, std::nan(""), 0, 1, {1, 2, 0}), false},
                 {"infinite Z step", Orvane(1, 2, 1, 0.5, 0, HUGE_VAL, {1, 2, 0}), false},
                 {"short rows", Orvane(1, 3, 2, 0.5, 0.5, 1, {1, 2, 3, 0, 4}), true},
                 {"huge counts", Orvane(1, 32767, 32767, 0.5, 0.5, 1, {1}), true}};
  for (const auto& r : refused) {
    const CString bad = Write("bad.tmp", r.file);
    EXPECT_EQ(IsOrvaneTessickMapFile(bad) == TRUE, r.bDetected) << r.name;
    EXPECT_FALSE(Own(LoadOrvaneTessickMapFile(bad))) << r.name;
  }
  // A one-row file without a Y step is taken.
  EXPECT_TRUE(Own(LoadOrvaneTessickMapFile(Write("y.tmp", Orvane(1, 2, 1, 0.5, 0, 1, {1, 2, 0})))));
  SweepHostile(*this, Orvane(250, 2, 2, 0.5, 0.25, 1, {1, 2, -9, 3, 4}), "h.tmp", [](const CString& f) {
    IsOrvaneTessickMapFile(f);
    delete LoadOrvaneTessickMapFile(f);
  }, 100, 100);
}

namespace {

// A header of the layout its version selects.
Bytes OmbreliskHeader(const char* signature, int version, int nx, int ny, double a, double b) {
  B h;
  h.str(signature).zeros(5).u16(version);
  // Three layouts, chosen at versions 403 and 600, place the same four values at different offsets
  // and widths. In the two older ones the first double is the X length, in the newest it is the X
  // step. The second double is the Y step in all three.
  if (version < 403) {
    h.pad(32).f64(a).pad(118).f64(b).pad(954).u16(nx).pad(1260).u16(ny);
  } else if (version < 600) {
    h.pad(32).f64(a).pad(114).i32(nx).pad(118).f64(b).pad(134).i16(ny).pad(1178);
  } else {
    h.pad(22).f64(a).i32(nx).pad(42).f64(b).i32(ny).pad(62);
  }
  return h.v;
}

}  // namespace

TEST_F(GridReaderTest, OmbreliskHeadersByVersionAndTheirCompanions) {
  // RS3 doubles: 0.0015 above the minimum is the sample 2; the last row of the file is the first.
  B ms3;
  ms3.zeros(10);
  for (double v : {5.0, 5.0015, 5.0, 7.0, 7.0, 7.0}) ms3.f64(v);
  Write("r.ms3", ms3.v);
  const struct {
    int version;
    double a, b;
  } layouts[] = {{402, 0.002, 0.5}, {403, 0.002, 0.5}, {550, 0.002, 0.5}, {650, 0.001, 0.5}};
  // The older versions get the length 0.002 over 3 points and version 650 gets the step 0.001, so
  // each must arrive at 0.001 mm. The file's first row, the one with 5.0015, is row 1 of the
  // surface.
  for (const auto& l : layouts) {
    auto m = Own(LoadOmbreliskRs3File(Write("r.tmp", OmbreliskHeader("rs3", l.version, 3, 2, l.a, l.b))));
    ASSERT_TRUE(m) << l.version;
    EXPECT_NEAR(m->GetStepMm(1), 0.001, 1e-12) << l.version;
    EXPECT_NEAR(m->GetStepMm(2), 0.5, 1e-12) << l.version;
    EXPECT_NEAR((HeightMmAt(*m, 1, 1) - HeightMmAt(*m, 0, 1)) * 1e6, 2.0, 1e-9) << l.version;
    EXPECT_NEAR((HeightMmAt(*m, 0, 0) - HeightMmAt(*m, 0, 1)) * 1e6, 2000.0, 1e-9) << l.version;
  }
  // 450 lies between accepted versions and 700 above them, so the loader cannot work with the
  // builder's two thresholds alone: it has to know which versions it supports.
  for (int version : {450, 700})
    EXPECT_FALSE(Own(LoadOmbreliskRs3File(Write("r.tmp", OmbreliskHeader("rs3", version, 3, 2, 0.002, 0.5))))) << version;
  // "RT3" first bytes: the integer companion whatever the extension; 123 is 12.3 nm.
  B mt3;
  mt3.zeros(10).i32(0).i32(123);
  Write("t.mt3", mt3.v);
  auto t = Own(LoadOmbreliskRs3File(Write("t.tmp", OmbreliskHeader("RT3", 650, 2, 1, 0.001, 0.001))));
  ASSERT_TRUE(t);
  EXPECT_NEAR((HeightMmAt(*t, 1, 0) - HeightMmAt(*t, 0, 0)) * 1e6, 12.3, 1e-9);
  // The detector needs the companion.
  Write("d.rs3", OmbreliskHeader("rs3", 650, 2, 1, 0.001, 0.001));
  EXPECT_FALSE(IsOmbreliskRs3File(PathOf("d.rs3")));
  Write("d.ms3", ms3.v);
  EXPECT_TRUE(IsOmbreliskRs3File(PathOf("d.rs3")));
  const struct {
    const char* name;
    Bytes header;
  } refused[] = {{"other signature", OmbreliskHeader("rq3", 650, 3, 2, 0.001, 0.5)},
                 {"one point of an X length", OmbreliskHeader("rs3", 402, 1, 2, 0.002, 0.5)},
                 {"more points than data", OmbreliskHeader("rs3", 650, 30, 20, 0.001, 0.5)},
                 {"no Y step", OmbreliskHeader("rs3", 650, 3, 2, 0.001, 0)},
                 {"short header", Bytes{'r', 's', '3', 0, 0, 0, 0, 0, 0x92, 0x01}}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadOmbreliskRs3File(Write("r.tmp", r.header)))) << r.name;
  SweepHostile(*this, OmbreliskHeader("rs3", 650, 3, 2, 0.001, 0.5), "r.tmp",
               [](const CString& f) { delete LoadOmbreliskRs3File(f); }, 70, 100);
  // The header name was used for the refused files and the sweep above, so a good header is
  // written again. This time the companion is the file being swept, and the callback ignores its
  // path because the loader has to be given the header.
  Write("r.tmp", OmbreliskHeader("rs3", 650, 3, 2, 0.001, 0.5));
  SweepHostile(*this, ms3.v, "r.ms3", [&](const CString&) { delete LoadOmbreliskRs3File(PathOf("r.tmp")); }, 60, 60);
}

namespace {

// Header, counts, floats, then the colour images' bytes.
Bytes Plu(int type, int nx, int ny, const std::vector<float>& grid, int nImages, const Bytes& colours,
          float yStep2 = 0) {
  // The comment text is at byte 132, the steps at 400 to 411, the data type at 428, the image
  // count at 492, ny and then nx at 500, and the floats from 508. The swapped order of the counts
  // matters for grids that are not square.
  B b;
  b.pad(128).i32(1700000000).str("probe 4").pad(400).f32(yStep2).f32(0.5f).f32(0.25f).f32(1).f32(2).zeros(4).f32(3);
  b.i32(type).pad(492).u8(nImages).pad(500).i32(ny).i32(nx);
  for (float f : grid) b.f32(f);
  b.v.insert(b.v.end(), colours.begin(), colours.end());
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, LumivetoGridAndColourLayers) {
  EXPECT_TRUE(IsLumivetoPluFile(u"a.plu"));
  EXPECT_FALSE(IsLumivetoPluFile(u"a.plu.tmp"));
  const std::vector<float> grid = {0.0012345f, -0.0015f, 1000001.0f, 0.002f};
  Bytes colours;
  for (int k = 0; k < 2; ++k)
    for (BYTE v : {255, 255, 255, 1, 0, 0, 3, 3, 3, 0, 0, 0}) colours.push_back(v);
  const CString path = Write("p.tmp", Plu(1, 2, 2, grid, 2, colours));
  const struct {
    BOOL bNonInteractive;
    int nMode;
    INT_PTR nLayers;
  } modes[] = {{FALSE, 1, 3}, {FALSE, 0, 1}, {TRUE, 1, 1}};
  for (const auto& mode : modes) {
    CObArray out;
    ASSERT_EQ(LoadLumivetoPluFile(path, out, mode.bNonInteractive, mode.nMode), 1);
    ASSERT_EQ(out.GetSize(), mode.nLayers) << mode.nMode;
    auto* m = static_cast<CKXMatrix16*>(out[0]);
    EXPECT_EQ(m->GetName(), CString(u"p-1"));
    EXPECT_EQ(m->GetComment(), CString(u"probe 4"));
    EXPECT_FALSE(IsMeasured(*m, 0, 1));
    // 0.0012345 µm is the sample 1, -0.0015 the sample -2, in nm.
    EXPECT_NEAR((HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0)) * 1e6, -3.0, 1e-9);
    EXPECT_NEAR(m->GetStepMm(1), 0.5e-3, 1e-12);
    if (mode.nLayers == 3) {
      auto* c = static_cast<CKXMatrix16*>(out[2]);
      EXPECT_EQ(c->GetName(), CString(u"p-3"));
      // A colour sample is the mean of the three bytes times 256: white gives 255 x 256 = 65280
      // and the point (1, 0, 0) gives 256 / 3, cut to 85.
      EXPECT_EQ(c->At(0, 0) - c->At(1, 1), 65280);
      EXPECT_EQ(c->At(1, 0) - c->At(1, 1), 85);
    }
    // The array holds plain pointers, so each layer has to be deleted here, colour layers
    // included.
    for (INT_PTR k = 0; k < out.GetSize(); ++k) delete out[k];
  }
  // Data type 2 takes its Y step from offset 400 when there is one; a grid without the marker has no
  // mask.
  CObArray two;
  ASSERT_EQ(LoadLumivetoPluFile(Write("t.tmp", Plu(2, 2, 1, {1, 2}, 0, {}, 0.75f)), two, FALSE, 1), 1);
  auto* t = static_cast<CKXMatrix16*>(two[0]);
  EXPECT_NEAR(t->GetStepMm(2), 0.75e-3, 1e-12);
  EXPECT_EQ(t->GetMask(), nullptr);
  delete two[0];
  // Not measured: the marker within the relative 1e-6 of IsNearlyEqual, no number, infinities.
  const std::vector<float> edges = {1000000.5f, 1000003.0f, std::nanf(""), -std::numeric_limits<float>::infinity()};
  CObArray near;
  ASSERT_EQ(LoadLumivetoPluFile(Write("n.tmp", Plu(1, 4, 1, edges, 0, {})), near, FALSE, 1), 1);
  auto* n = static_cast<CKXMatrix16*>(near[0]);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(IsMeasured(*n, i, 0), std::isfinite(edges[i]) && !IsNearlyEqual(edges[i], 1000001.0)) << i;
  for (INT_PTR k = 0; k < near.GetSize(); ++k) delete near[k];
  const struct {
    const char* name;
    Bytes file;
  } refused[] = {{"data type 4", Plu(4, 2, 2, grid, 0, {})},
                 {"short grid", Plu(1, 2, 3, grid, 0, {})},
                 {"short colour image", Plu(1, 2, 2, grid, 3, colours)},
                 {"huge counts", Plu(1, 100000, 100000, grid, 0, {})},
                 {"height beyond 32 bits of nm", Plu(1, 2, 2, {0, 3e6f, 0, 0}, 0, {})}};
  for (const auto& r : refused) {
    CObArray out;
    EXPECT_EQ(LoadLumivetoPluFile(Write("bad.tmp", r.file), out, FALSE, 1), 0) << r.name;
    EXPECT_EQ(out.GetSize(), 0) << r.name;
  }
  SweepHostile(*this, Plu(1, 2, 2, grid, 2, colours), "h.tmp", [](const CString& f) {
    CObArray out;
    LoadLumivetoPluFile(f, out, FALSE, 1);
    for (INT_PTR k = 0; k < out.GetSize(); ++k) delete out[k];
  }, 100, 100);
}

// Every height is its value in µm rounded to whole nm (RoundToLong's rounding), in rows read whole
// and in rows that hold points not measured, with a row length that leaves a tail to every vector
// width; the grey-level step is 100 % over the range of the measured floats.
TEST_F(GridReaderTest, LumivetoHeightsAreTheirRoundedNanometres) {
  // 37 leaves a remainder of 1 over groups of 4 and of 5 over groups of 8 or 16, so the end of
  // each row is handled outside whole groups.
  constexpr int nx = 37;
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  auto rowOf = [](float first, float step) {
    std::vector<float> r;
    for (int i = 0; i < nx; ++i) r.push_back(first + step * static_cast<float>(i));
    return r;
  };
  struct Case {
    const char* what;
    int nType;
    std::vector<std::vector<float>> rows;
  };
  // Halves of a nm either side of zero, values a hair off a half, and -0.
  const std::vector<float> halves = {0.0005f, -0.0005f, 0.0015f, -0.0025f, 0.00049999f, -0.00050001f, -0.0f, 0.0f,
                                     1.2345f, -1.2345f, 7.0005f, -7.0005f};
  std::vector<float> mixed = rowOf(-3.0f, 0.173f);
  // Places the twelve special values in every third column, from 0 to 33, so they fall on
  // different positions of a vector.
  for (size_t k = 0; k < halves.size(); ++k) mixed[3 * k] = halves[k];
  std::vector<float> holes = rowOf(2.5f, -0.0371f);
  holes[0] = 1000001.0f;
  holes[5] = nan;
  holes[17] = -inf;
  holes[36] = 1000000.5f;
  // Beside the holes: plain heights of 0 nm.
  holes[2] = 0.0f;
  holes[3] = -0.00049f;
  std::vector<float> big = rowOf(-2000000.0f, 100000.0f);
  big[10] = 999998.5f;  // near the marker but measured: beyond its relative 1e-6
  big[11] = 999999.5f;
  big[12] = 1000002.5f;
  // The extremes become -2147483500 and 2147483000 nm. Each fits 32 bits, but their distance of
  // about 4.29e9 does not fit a signed 32-bit number, so this case may need a coarser step.
  big[35] = -2147483.5f;
  big[36] = 2147483.0f;
  // More rows than one block of the reading holds (256 KiB), a hole in a later block.
  std::vector<std::vector<float>> many;
  // A row has 148 bytes, so 4000 rows are 592000 bytes and need three blocks of 256 KiB. The hole
  // in row 2500 is about 370000 bytes in, within the second block, and rows cross the block
  // borders since 148 does not divide 262144.
  for (int j = 0; j < 4000; ++j) many.push_back(rowOf(-1.0f + 0.001f * static_cast<float>(j), 0.0173f));
  many[2500][7] = nan;
  const Case cases[] = {
      {"plain rows", 1, {rowOf(-1.0f, 0.0173f), mixed, rowOf(40.0f, -1.25f)}},
      {"rows over several blocks", 1, many},
      {"a row with holes between plain ones", 1, {mixed, holes, rowOf(0.25f, 0.01f)}},
      {"large heights, still within 32 bits of nm", 1, {big, rowOf(1.0f, 1.0f)}},
      {"grey levels", 0, {rowOf(10.0f, 1.5f), holes}},
  };
  for (const Case& c : cases) {
    std::vector<float> grid;
    for (const auto& r : c.rows) grid.insert(grid.end(), r.begin(), r.end());
    const int ny = static_cast<int>(c.rows.size());
    CObArray out;
    ASSERT_EQ(LoadLumivetoPluFile(Write("r.tmp", Plu(c.nType, nx, ny, grid, 0, {})), out, TRUE, 0), 1) << c.what;
    auto m = Own(static_cast<CKXMatrix16*>(out[0]));
    // The first measured point is the reference; the samples keep differences in whole nm unless
    // the range needed a coarser step.
    int ri = -1, rj = -1;
    float lo = inf, hi = -inf;
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const float v = c.rows[j][i];
        const bool measured = std::isfinite(v) && !IsNearlyEqual(v, 1000001.0);
        ASSERT_EQ(IsMeasured(*m, i, j), measured) << c.what << " " << i << "," << j;
        if (!measured) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (ri < 0) ri = i, rj = j;
      }
    // The Z step: 1 nm, or 100 % of grey level over the range; coarser by a factor only where the
    // range needed it.
    // (Heights in µm may be shown in another unit: the step is compared in mm.)
    const double dStep = m->GetStep(3) / m->GetUnitRatio(3);
    // Expresses the loaded step as a multiple of the finest one: 1 nm for heights, 100 % over the
    // measured range for grey levels. 1 means that no coarsening took place, which is demanded of
    // every case but the one with the large heights.
    const double dFactor = c.nType == 0 ? dStep / (100.0 / (double(hi) - double(lo)))
                                        : (m->ZToMm(dStep) - m->ZToMm(0.0)) / 1e-6;
    if (c.rows[0] != big) {
      EXPECT_NEAR(dFactor, 1.0, 1e-12) << c.what;
    }
    const LONG ref = RoundToLong(static_cast<double>(c.rows[rj][ri]) * 1000.0);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        if (!IsMeasured(*m, i, j)) continue;
        // The expected value is rounded before the subtraction, as the loader rounds each height
        // by itself. Rounding the difference could be off by one. With the finest step the
        // tolerance is 0, so the agreement has to be exact.
        const LONG nm = RoundToLong(static_cast<double>(c.rows[j][i]) * 1000.0);
        // A coarser step truncates each sample twice (halving, then scaling): each within two of its
        // steps, a difference within four.
        EXPECT_NEAR((static_cast<double>(m->At(i, j)) - m->At(ri, rj)) * dFactor, static_cast<double>(nm) - ref,
                    dFactor > 1.0 ? 4 * dFactor : 0.0)
            << c.what << " " << i << "," << j;
      }
  }
}

namespace {

Bytes Job(int nx, int ny, float xl, float yl, int unitCode, int qualifier, const std::vector<float>& heights,
          const char* signature = "Job") {
  // The qualifier is at byte 4, the lengths at 288 and 296, the counts at 300 and 304, the unit
  // code at 350 and the heights from 632. The signature takes 3 letters and a zero byte.
  B b;
  b.str(signature).u8(0).i32(qualifier).pad(288).f32(xl).zeros(4).f32(yl).i32(nx).i32(ny).pad(350).u8(unitCode);
  b.pad(632);
  for (float h : heights) b.f32(h);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, OptimetJobMarkersAndUnits) {
  // -1, 0, 1, 2: min 0, max 2; the first point is not measured.
  const CString path = Write("j.tmp", Job(2, 2, 1, 1, 0, 0, {-1, 0, 1, 2}));
  ASSERT_TRUE(IsOptimetJobFile(path));
  auto m = Own(LoadOptimetJobFile(path));
  ASSERT_TRUE(m);
  EXPECT_FALSE(IsMeasured(*m, 0, 0));
  EXPECT_TRUE(IsMeasured(*m, 1, 0));
  // Negative heights mark unmeasured points and stay out of the range, so the relief goes from 0
  // to 2. The length 1 over one interval gives the step of 1 mm.
  EXPECT_NEAR(HeightMmAt(*m, 1, 1) - HeightMmAt(*m, 1, 0), 2.0, 1e-6);
  EXPECT_NEAR(m->GetStepMm(1), 1.0, 1e-9);
  EXPECT_FALSE(IsOptimetJobFile(Write("u.tmp", Job(2, 2, 1, 1, 0, 0, {0, 0, 0, 0}, "JOB"))));
  // Unit code 1: µm with a Z step of range / 32000 x 25.4; code 2 by its qualifier.
  const struct {
    int code, qualifier;
    double xStepMm, zRangeMm;
  } units[] = {{1, 0, 1e-3, 2 * 25.4e-3}, {2, 126, 1e-3, 2e-3}, {2, 127, 1, 2}, {9, 0, 1, 2}};
  for (const auto& u : units) {
    auto j = Own(LoadOptimetJobFile(Write("k.tmp", Job(2, 2, 1, 1, u.code, u.qualifier, {-5, 0, 1, 2}))));
    ASSERT_TRUE(j) << u.code;
    EXPECT_NEAR(j->GetStepMm(1), u.xStepMm, 1e-9) << u.code << " " << u.qualifier;
    EXPECT_NEAR(HeightMmAt(*j, 1, 1) - HeightMmAt(*j, 1, 0), u.zRangeMm, u.zRangeMm * 1e-5) << u.code;
  }
  // A flat surface keeps its height.
  auto flat = Own(LoadOptimetJobFile(Write("f.tmp", Job(2, 2, 1, 1, 0, 0, {3, 3, 3, 3}))));
  ASSERT_TRUE(flat);
  EXPECT_NEAR(HeightMmAt(*flat, 1, 1), 3.0, 1e-9);
  const struct {
    const char* name;
    Bytes file;
  } refused[] = {{"one column", Job(1, 2, 1, 1, 0, 0, {0, 1})},
                 {"no rows", Job(2, 0, 1, 1, 0, 0, {})},
                 {"short heights", Job(2, 2, 1, 1, 0, 0, {0, 1, 2})},
                 {"nothing measured", Job(2, 2, 1, 1, 0, 0, {-1, -2, -1, -3})},
                 {"no X length", Job(2, 2, 0, 1, 0, 0, {0, 1, 2, 3})}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadOptimetJobFile(Write("bad.tmp", r.file)))) << r.name;
  SweepHostile(*this, Job(2, 2, 1, 1, 0, 0, {-1, 0, 1, 2}), "h.tmp", [](const CString& f) {
    IsOptimetJobFile(f);
    delete LoadOptimetJobFile(f);
  }, 100, 100);
}

namespace {

struct TMicroEntry {
  std::string key;
  int first = 0, second = 0;
  Bytes data;
};

// A directory of 30-byte records, the first of which describes the directory itself with the
// number of entries at byte 22. The data blocks follow in the same order without gaps, so a reader
// finds a block by adding up the lengths before it. nLengthDelta falsifies each stored length and
// leaves the data as they are.
Bytes MicroMap(const std::vector<TMicroEntry>& entries, int nLengthDelta = 0) {
  B b;
  b.str("DIRECTORY").pad(22).u16(entries.size()).u16(0).i32(0);
  for (const auto& e : entries) {
    const size_t at = b.v.size();
    b.str(e.key).pad(at + 22).u16(e.first).u16(e.second).i32(static_cast<int32_t>(e.data.size()) + nLengthDelta);
  }
  for (const auto& e : entries) b.v.insert(b.v.end(), e.data.begin(), e.data.end());
  return b.v;
}

Bytes Floats(const std::vector<float>& v) {
  B b;
  for (float f : v) b.f32(f);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, MicroMapDirectoryAndBadPixels) {
  // Heights 1, 2, 3 with a threshold of 2.5: the third is bad, the others 0 and 16000 levels.
  const std::vector<TMicroEntry> entries = {{"TITLE", 0, 0, Bytes{'a', 'b'}},
                                            {"BADPIXEL", 0, 0, Floats({2.5f})},
                                            {"XPIXEL", 0, 0, Floats({0.5f})},
                                            {"YPIXEL", 0, 0, Floats({0.25f})},
                                            {"DATE", 0, 0, Bytes(6, '1')},
                                            {"ZSCALE", 0, 0, Floats({2.0f})},
                                            {"DATA", 1, 3, Floats({1, 2, 3})}};
  const CString path = Write("m.tmp", MicroMap(entries));
  ASSERT_TRUE(IsMicroMapFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadMicroMapFile(path); }, "MicroMap");
  auto m = Own(LoadMicroMapFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 1);
  EXPECT_FALSE(IsMeasured(*m, 2, 0));
  EXPECT_NEAR(m->GetStepMm(1), 0.5e-3, 1e-12);
  EXPECT_NEAR(m->GetStepMm(2), 0.25e-3, 1e-12);
  // (2 - 1) x ZSCALE 2 = 2 µm.
  EXPECT_NEAR((HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0)) * 1e3, 2.0, 1e-6);
  // Counts 3 and 4: 4 along X, 3 along Y; without BADPIXEL every height of 0 or above is bad.
  std::vector<float> grid(12, -1.0f);
  grid[5] = -2.0f;
  grid[7] = 0.0f;
  auto g = Own(LoadMicroMapFile(Write("g.tmp", MicroMap({{"DATA", 3, 4, Floats(grid)}}))));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetNx(), 4);
  EXPECT_EQ(g->GetNy(), 3);
  EXPECT_FALSE(IsMeasured(*g, 3, 1));
  // The detector also takes a TITLE at offset 30; the loader then needs the directory.
  Bytes titled = MicroMap(entries);
  // Overwrites the first 8 bytes and leaves the entry at offset 30 intact. The detector is
  // satisfied with TITLE there, while the loader cannot start without the directory's own name.
  std::memcpy(titled.data(), "NOTADIR\0", 8);
  const CString t = Write("t.tmp", titled);
  EXPECT_TRUE(IsMicroMapFile(t));
  EXPECT_FALSE(Own(LoadMicroMapFile(t)));
  const struct {
    const char* name;
    Bytes file;
  } refused[] = {{"32001 rows", MicroMap({{"DATA", 32001, 1, Floats({1})}})},
                 {"no DATA", MicroMap({{"XPIXEL", 0, 0, Floats({1})}})},
                 {"no good pixel", MicroMap({{"BADPIXEL", 0, 0, Floats({0})}, {"DATA", 1, 2, Floats({1, 2})}})},
                 {"blocks beyond the file", MicroMap({{"DATA", 1, 2, Floats({1, 2})}}, 100)},
                 {"short heights", MicroMap({{"DATA", 2, 2, Floats({-1, -2})}})}};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadMicroMapFile(Write("bad.tmp", r.file)))) << r.name;
  SweepHostile(*this, MicroMap(entries), "h.tmp", [](const CString& f) {
    IsMicroMapFile(f);
    delete LoadMicroMapFile(f);
  }, 100, 100);
}

namespace {

// The header has 40 bytes: four 32-bit numbers and three doubles. The steps along X and Y are in
// mm and a height is its float times the Z step in µm. The heights are written as floats whatever
// the type says.
Bytes Z42(int nx, int ny, int type, double xs, double ys, double zs, const std::vector<float>& v) {
  B b;
  b.i32(4).i32(nx).i32(ny).i32(type).f64(xs).f64(ys).f64(zs);
  for (float f : v) b.f32(f);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, Z42MapReadWriteAndResolution) {
  // Floats spanning 0.5 get six decades: the Z step divided by 10^6, heights kept.
  const CString path = Write("z.tmp", Z42(2, 2, 4, 0.01, 0.02, 1.0, {0, 0.25f, 0.5f, 0.125f}));
  ASSERT_TRUE(IsZ42MapFile(path));
  auto m = Own(LoadPelzorMapSurface(path));
  ASSERT_TRUE(m);
  // File row 0 is the last row of the surface.
  EXPECT_NEAR((HeightMmAt(*m, 1, 1) - HeightMmAt(*m, 0, 1)) * 1e3, 0.25, 1e-9);
  EXPECT_NEAR((HeightMmAt(*m, 0, 0) - HeightMmAt(*m, 0, 1)) * 1e3, 0.5, 1e-9);
  EXPECT_NEAR(m->GetStepMm(2), 0.02, 1e-12);
  // Heights far from 0 keep their relief; a NaN is a point not measured.
  auto far = Own(LoadPelzorMapSurface(Write("f.tmp", Z42(2, 1, 4, 0.01, 0, 1.0, {100000.0f, 100000.5f}))));
  ASSERT_TRUE(far);
  EXPECT_NEAR((HeightMmAt(*far, 1, 0) - HeightMmAt(*far, 0, 0)) * 1e3, 0.5, 1e-6);
  EXPECT_NEAR(HeightMmAt(*far, 0, 0) * 1e3, 100000.0, 1e-3);
  auto holes = Own(LoadPelzorMapSurface(Write("n.tmp", Z42(3, 1, 4, 0.01, 0, 1.0, {1, std::nanf(""), 2}))));
  ASSERT_TRUE(holes);
  EXPECT_FALSE(IsMeasured(*holes, 1, 0));
  // Flat: factor 1 and the file's step.
  auto flat = Own(LoadPelzorMapSurface(Write("e.tmp", Z42(2, 1, 4, 0.01, 0, 1.0, {3, 3}))));
  ASSERT_TRUE(flat);
  EXPECT_NEAR(HeightMmAt(*flat, 1, 0) * 1e3, 3.0, 1e-9);

  // Written and read back: a profile stays a profile, a surface keeps its row order.
  auto s = MakeSurface(6, 4, 300);
  // Writer and reader both have to turn the row order. Comparing every point of a 6 x 4 surface
  // would show a turn made on one side alone, which a check of the size would miss.
  ASSERT_TRUE(SaveZ42MapFile(s.get(), PathOf("w.tmp")));
  auto back = Own(LoadPelzorMapSurface(PathOf("w.tmp")));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetNy(), 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(HeightMmAt(*back, i, j) - HeightMmAt(*back, 0, 0), HeightMmAt(*s, i, j) - HeightMmAt(*s, 0, 0), 1e-9);
  auto profile = MakeSurface(500, 1, 100);
  ASSERT_TRUE(SaveZ42MapFile(profile.get(), PathOf("p.tmp")));
  auto p = Own(LoadPelzorMapSurface(PathOf("p.tmp")));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNx(), 500);
  EXPECT_EQ(p->GetNy(), 1);
  // The folder does not exist, so the file cannot be created and the writer has to report it.
  EXPECT_FALSE(SaveZ42MapFile(s.get(), PathOf("missing/w.tmp")));

  const struct {
    const char* name;
    Bytes file;
    // The detector checks counts and steps, the loader also the data type and the amount of data.
    // A type other than 4 is recognised as this format and then refused on loading.
    bool bDetected;
  } refused[] = {{"one column", Z42(1, 2, 4, 0.01, 0.01, 1, {1, 2}), false},
                 {"16-bit data", Z42(2, 1, 2, 0.01, 0, 1, {1, 2}), true},
                 {"unknown type", Z42(2, 1, 3, 0.01, 0, 1, {1, 2}), true},
                 {"negative step", Z42(2, 1, 4, -0.01, 0, 1, {1, 2}), false},
                 {"NaN Z step", Z42(2, 1, 4, 0.01, 0, std::nan(""), {1, 2}), false},
                 {"short heights", Z42(2, 2, 4, 0.01, 0.01, 1, {1, 2, 3}), true},
                 {"huge counts", Z42(4000000, 16000, 4, 0.01, 0.01, 1, {1}), true}};
  for (const auto& r : refused) {
    const CString bad = Write("bad.tmp", r.file);
    EXPECT_EQ(IsZ42MapFile(bad) == TRUE, r.bDetected) << r.name;
    EXPECT_FALSE(Own(LoadPelzorMapSurface(bad))) << r.name;
  }
  SweepHostile(*this, Z42(2, 2, 4, 0.01, 0.02, 1.0, {0, 0.25f, 0.5f, 0.125f}), "h.tmp", [](const CString& f) {
    IsZ42MapFile(f);
    delete LoadPelzorMapSurface(f);
  }, 100, 100);
}

namespace {

// Texts have a length byte in front. The last one claims 200 characters, but its field ends at
// byte 211 and holds 128, so the length must be limited to the field. The numbers follow from 211,
// with the version at 235, the three lengths from 239 and the counts from 251.
Bytes TopSystem(int version, int nx, int ny, int kind, const std::vector<int>& stored, const char* sig = "TOPSystem") {
  B b;
  b.u8(9).str(sig).pad(49).u8(4).str("tip1").pad(82).u8(200).str("long note").pad(211);
  b.i32(2024).i32(5).i32(17).i32(10).i32(30).i32(-12).i32(version).i32(3000).i32(1000).i32(2000).i32(nx).i32(ny);
  b.pad(615).i32(kind).pad(768);
  // Versions above 99 have 4096 more bytes between header and samples. The tests use 99 and 100,
  // the two sides of this border.
  if (version > 99) b.zeros(4096);
  for (int v : stored) b.i16(v);
  return b.v;
}

}  // namespace

TEST_F(GridReaderTest, TopSystemRowsRangeAndVersions) {
  const CProxyBarGraph none(nullptr);
  // Lines (1, 2, 3) then (4, 5, 6): the second is row 0. Samples -100 .. 300 over a Z range of 2000: 5 Å.
  for (int version : {99, 100}) {
    const CString path = Write("t.tmp", TopSystem(version, 3, 2, 0, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(IsTopSystemFile(path)) << version;
    auto m = Own(LoadTopSystemFile(path, none));
    ASSERT_TRUE(m) << version;
    // The second stored line becomes row 0, so point (0, 0) is 4 and point (0, 1) is 1. The
    // comparison fails if the rows are left in file order.
    EXPECT_GT(m->At(0, 0), m->At(0, 1)) << version;
    EXPECT_NEAR(m->GetStepMm(1), 1500e-9 * 1e-3 * 1000, 1e-15);  // 3000 pm over 2 steps
    EXPECT_NEAR(m->GetStepMm(2), 1000e-9 * 1e-3 * 1000, 1e-15);  // 1000 pm over 1 step
    EXPECT_EQ(m->GetComment().Left(15), CString(u"TOPSystem\ntip1\n"));
  }
  auto z = Own(LoadTopSystemFile(Write("z.tmp", TopSystem(1, 2, 2, 0, {-100, 300, 0, 0})), none));
  ASSERT_TRUE(z);
  // The samples span 400 counts over the Z range of 2000, which is 5 Å each, and the first stored
  // line is row 1. The factor 1e7 turns mm into Å.
  EXPECT_NEAR((HeightMmAt(*z, 1, 1) - HeightMmAt(*z, 0, 1)) * 1e7, 400 * 5.0, 1e-6);  // Å
  EXPECT_FALSE(IsTopSystemFile(Write("c.tmp", TopSystem(1, 2, 2, 0, {1, 2, 3, 4}, "TOPsystem"))));
  EXPECT_FALSE(IsTopSystemFile(Write("n.tmp", TopSystem(1, 4097, 2, 0, {1, 2, 3, 4}))));
  const struct {
    const char* name;
    Bytes file;
  } refused[] = {{"one point per line", TopSystem(1, 1, 2, 0, {1, 2})},
                 {"short heights", TopSystem(1, 3, 2, 0, {1, 2, 3, 4, 5})},
                 {"private block missing", TopSystem(100, 2, 1, 0, {}) }};
  for (const auto& r : refused) EXPECT_FALSE(Own(LoadTopSystemFile(Write("bad.tmp", r.file), none))) << r.name;
  SweepHostile(*this, TopSystem(1, 3, 2, 1, {1, 2, 3, 4, 5, 6}), "h.tmp", [&](const CString& f) {
    IsTopSystemFile(f);
    delete LoadTopSystemFile(f, none);
  }, 100, 100);
}
