// Scanning-probe and microscope files of other makers, on fixtures the tests build: a table of cases
// per format plus the truncation and corruption sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AfmFiles.h"
#include "Array.h"
#include "BrammelLogFile.h"
#include "ArgusFile.h"
#include "FormatsTestHelpers.h"
#include "IcsFile.h"
#include "KXMatrix16Series.h"
#include "KoradKiFile.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "LoadQuestions.h"
#include "MolecularImagingStpFile.h"
#include "NanoFocusFile.h"
#include "NexivFiles.h"
#include "OgTechnologyFile.h"
#include "PicotrelEzdFile.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "SedermaGrsFile.h"
#include "SpyLog.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "SiscanSisFile.h"

using namespace ftest;

namespace {

class ProbeReaderTest : public TempFolderTest {};

// A step in millimetres, whatever units the user's preferences gave the axis.
double StepMm(const CKXMatrix16& m, SHORT axis) { return m.GetStep(axis) * UnitToMillimetreFactor(m.GetStepUnit(axis)); }
constexpr double kNm = 1e-6;  // millimetres

// Releases what a reader appended.
struct TOwnedArray {
  CObArray a;
  ~TOwnedArray() {
    for (INT_PTR k = 0; k < a.GetSize(); ++k) delete a[k];
  }
  CKXMatrix16* At(INT_PTR k) const { return static_cast<CKXMatrix16*>(a[k]); }
};

// ---- SIS ----------------------------------------------------------------------------------------

struct TSisImageSpec {
  std::string type = "SURF";
  int nx = 3, ny = 2, pixel = 2;
  bool bData = true;
};

B& SisParam(B& b, int key, const Bytes& data) {
  b.u16(key).u16(static_cast<unsigned>(data.size()));
  b.v.insert(b.v.end(), data.begin(), data.end());
  return b;
}
Bytes Dbl(double d) { return B().f64(d).v; }
Bytes Txt(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes WriteBytes(const std::string& s) { return Txt(s); }

// Header text, a parameter block, then per channel a channel block and its images (pixel values k).
Bytes Sis(const std::vector<std::vector<TSisImageSpec>>& channels, const std::vector<std::pair<int, Bytes>>& params) {
  B b;
  b.str("SIS header\r\n").u8(0x1A);
  b.u16(1).u32(0).u32(0).u16(static_cast<unsigned>(params.size())).u16(0);
  for (const auto& [key, data] : params) SisParam(b, key, data);
  b.u16(77).u32(3).str("xyz");  // an unknown block, skipped by its size
  for (const auto& images : channels) {
    b.u16(3).u32(16).zeros(16);
    for (const TSisImageSpec& im : images) {
      b.u16(42).u32(0).str(im.type).zeros(12);
      const size_t extra = im.type == "SURF" ? 4 : im.type == "3DIM" ? 18 : 0;
      b.zeros(extra).u16(im.nx).u16(im.ny).u16(im.pixel).u16(0).u16(im.bData ? 1 : 0);
      if (im.bData)
        for (int k = 0; k < im.nx * im.ny; ++k) im.pixel == 1 ? b.u8(k) : im.pixel == 2 ? b.u16(1000 + k) : b.u32(k);
    }
  }
  return b.v;
}

// ---- STP ----------------------------------------------------------------------------------------

struct TStpBuffer {
  std::string keys;  // extra key lines of the buffer
  int nx = 3, ny = 2;
  std::vector<int> samples = {0, 1, 2, 100, 200, 32768};  // in file order (bottom line first)
};

Bytes Stp(const std::string& global, const std::vector<TStpBuffer>& buffers, size_t nCut = 0) {
  std::string text = "UK SOFT\r\n" + global;
  for (size_t k = 0; k < buffers.size(); ++k)
    text += "buffer_id " + std::to_string(k) + "\nsamples_x " + std::to_string(buffers[k].nx) + "\nsamples_y " +
            std::to_string(buffers[k].ny) + "\n" + buffers[k].keys;
  text += "Data_section  \r\n";  // the samples start 16 bytes after the marker
  B b;
  b.str(text);
  for (const TStpBuffer& buf : buffers)
    for (int v : buf.samples) b.u16(v);
  if (nCut) b.v.resize(b.v.size() - nCut);
  return b.v;
}

// ---- NanoFocus ------------------------------------------------------------------------------------

struct TNanoFocus {
  int type = 2, yFlag = 1, low = 0, high = 65535;
  double zLow = 0, zHigh = 65.535;
  std::string version = "OM_MS_2.0";
  int nx = 3, ny = 2;
  double xStep = 100, yStep = 200;
  int maskFlag = 1;
  std::vector<int> samples = {0, 1, 2, 3, 4, 65535};
  Bytes mask = {1, 1, 0, 1, 1, 1};
};

Bytes NanoFocus(const TNanoFocus& f) {
  B b;
  b.i32(f.type).i32(f.yFlag).i32(f.low).i32(f.high).f64(f.zLow).f64(f.zHigh);
  b.str(f.version).pad(52).str("a comment").pad(1096).str("an operator").pad(1356);
  b.zeros(12).i32(f.nx).i32(f.ny).f64(f.xStep).f64(f.yStep);
  if (f.version == "OM_MS_2.0") b.f64(1).f64(2).f64(3).u8(f.maskFlag).zeros(3);
  b.zeros(2048);
  for (int v : f.samples) b.u16(v);
  if (f.version == "OM_MS_2.0" && f.maskFlag == 1) b.v.insert(b.v.end(), f.mask.begin(), f.mask.end());
  return b.v;
}

}  // namespace

TEST_F(ProbeReaderTest, NanoFocusSurfaceMaskAndVersions) {
  const CString path = Write("n.oms", NanoFocus({}));
  ASSERT_TRUE(IsNanoFocusFile(path));
  auto m = Own(static_cast<CKXMatrix16*>(LoadNanoFocusFile(path)));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_NEAR(StepMm(*m, 2), 200 * kNm, 1e-15);
  EXPECT_NEAR(StepMm(*m, 1), 100 * kNm, 1e-15);
  EXPECT_FALSE(IsMeasured(*m, 2, 0));
  EXPECT_TRUE(IsMeasured(*m, 2, 1));
  EXPECT_NEAR(m->GetAxisOffsetMm(2), 2 * kNm, 1e-15);
  // Raw 0 .. 65535 over 0 .. 65.535 µm: a sample is 1 nm; Z low is not added.
  EXPECT_NEAR(HeightMmAt(*m, 1, 1) - HeightMmAt(*m, 0, 0), 4 * kNm, 1e-12);
  EXPECT_NEAR(HeightMmAt(*m, 1, 0), 1 * kNm + 3e-3, 1e-12);  // Z offset 3 µm
  EXPECT_EQ(m->GetComment(), CString(u"a comment"));
  EXPECT_EQ(m->GetName(), CString(u"n"));

  // Another version: no fourth block, no mask, no offsets; a Y flag of 0 keeps the default Y step.
  TNanoFocus old;
  old.version = "OM_MS_1.0";
  old.yFlag = 0;
  const Bytes oldBytes = NanoFocus(old);
  EXPECT_EQ(oldBytes.size(), 3440u + 12);
  auto o = Own(static_cast<CKXMatrix16*>(LoadNanoFocusFile(Write("o.oms", oldBytes))));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetMask(), nullptr);
  EXPECT_EQ(o->GetAxisOffset(1), 0);
  EXPECT_NEAR(StepMm(*o, 2), StepMm(CKXMatrix16(2, 2), 2), 1e-15);
  EXPECT_NEAR(HeightMmAt(*o, 2, 1), 65535 * kNm, 1e-9);
}

TEST_F(ProbeReaderTest, NanoFocusRefusals) {
  struct TCase {
    const char* what;
    std::function<void(TNanoFocus&)> change;
    bool bDetected;
  };
  const TCase cases[] = {
      {"data type 5", [](TNanoFocus& f) { f.type = 5; }, false},
      {"data type 3 is detected, not read", [](TNanoFocus& f) { f.type = 3; }, true},
      {"nx = 1", [](TNanoFocus& f) { f.nx = 1; f.samples = {1, 2}; f.mask = {1, 1}; }, true},
      {"ny = 0", [](TNanoFocus& f) { f.ny = 0; }, true},
      {"hostile counts", [](TNanoFocus& f) { f.nx = f.ny = 0x7FFFFFFF; }, true},
      {"flat raw range", [](TNanoFocus& f) { f.high = f.low = 5; }, true},
      {"raw range beyond 32 bits", [](TNanoFocus& f) { f.low = INT32_MIN; f.high = INT32_MAX; f.zHigh = NAN; }, true},
      {"short mask", [](TNanoFocus& f) { f.mask = {1}; }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TNanoFocus f;
    c.change(f);
    const CString path = Write("r.oms", NanoFocus(f));
    EXPECT_EQ(IsNanoFocusFile(path), c.bDetected ? TRUE : FALSE);
    EXPECT_EQ(LoadNanoFocusFile(path), nullptr);
  }
  EXPECT_FALSE(IsNanoFocusFile(Write("s.oms", Bytes(100, 0))));
  SweepHostile(*this, NanoFocus({}), "h.oms", [](const CString& p) { delete LoadNanoFocusFile(p); });
}

TEST_F(ProbeReaderTest, StpBuffersSignalsAndSelection) {
  const std::string global = "op_mode STM\nz_v_to_angs 2\nstart_x 5\n";
  const std::vector<TStpBuffer> buffers = {
      {"source_mode 1\nlength_x 1000\nlength_y 50\nservo_range 3\nDate 24/06/2003\ntime 25:10\n"},
      {"source_mode 2\n"},
      {"source_mode 99\nExSourceZBiP TRUE\nExSourceZFac 4\nExSourceZUnit mV\nExSourceLabel Probe\n"}};
  const CString path = Write("s.stp", Stp(global, buffers));
  ASSERT_TRUE(IsMolecularImagingStpFile(path));
  EXPECT_FALSE(IsMolecularImagingStpFile(WriteText("b.stp", "UK SOFT \nx\n")));
  EXPECT_FALSE(IsMolecularImagingStpFile(PathOf("none.stp")));

  TOwnedArray topo;
  EXPECT_EQ(LoadMolecularImagingStpFile(path, topo.a, 0), 1);
  ASSERT_EQ(topo.a.GetSize(), 1);
  const CKXMatrix16& t = *topo.At(0);
  EXPECT_EQ(t.GetName(), CString(u"s - Topography"));
  // Steps in Å: 1000 / 2 and 50 / 1; Z: 2 x 3 / 32767.5 Å a count.
  EXPECT_NEAR(StepMm(t, 1), 500 * 0.1 * kNm, 1e-15);
  EXPECT_NEAR(StepMm(t, 2), 50 * 0.1 * kNm, 1e-15);
  EXPECT_NEAR(t.GetAxisOffsetMm(1), 5 * kNm, 1e-15);
  // Bottom-up: the file's first line is the surface's last.
  EXPECT_NEAR(HeightMmAt(t, 0, 0) - HeightMmAt(t, 0, 1), 100 * (2 * 3 / 32767.5) * 0.1 * kNm, 1e-12);
  SHORT y, mo, d, h, mi, sec;
  t.GetDateFields(y, mo, d, h, mi, sec);
  EXPECT_EQ(y, 2003);
  EXPECT_EQ(mo, 6);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);

  TOwnedArray all;
  EXPECT_EQ(LoadMolecularImagingStpFile(path, all.a, 1), 1);
  ASSERT_EQ(all.a.GetSize(), 3);
  EXPECT_EQ(all.At(1)->GetName(), CString(u"s - Current"));
  EXPECT_EQ(all.At(1)->GetLengthUnit(3), CString(u"nA"));
  const CKXMatrix16& ext = *all.At(2);
  EXPECT_EQ(ext.GetName(), CString(u"s - Probe"));
  EXPECT_EQ(ext.GetLengthUnit(3), CString(u"mV"));
  // Bipolar, 1 / 4 mV a count: the stored 32768 is 0, the stored 0 is -32768.
  EXPECT_NEAR(HeightAt(ext, 2, 0), 0, 1e-9);
  EXPECT_NEAR(HeightAt(ext, 0, 1), -32768 * 0.25, 1e-9);

  TOwnedArray none;
  EXPECT_EQ(LoadMolecularImagingStpFile(path, none.a, 7), 1);
  EXPECT_EQ(none.a.GetSize(), 0);
}

// Header variants: the header gives the scan lengths and point counts alone, a length running from
// the first point to the last (length / (n - 1), in Å); first heights at the topography's Z step.
TEST_F(ProbeReaderTest, StpHeaderVariants) {
  const struct {
    const char* what;
    int nx, ny;
    std::string xLength, yLength;
    bool bOpens;
  } cases[] = {
      {"a surface", 3, 2, "1000", "50", true},
      {"a wide surface", 128, 2, "1e4", "20", true},
      {"a length beyond a float", 3, 2, "1e300", "50", false},
      {"a zero length", 3, 2, "0", "50", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TStpBuffer buffer{"source_mode 1\nlength_x " + c.xLength + "\nlength_y " + c.yLength + "\n", c.nx, c.ny, {}};
    for (int k = 0; k < c.nx * c.ny; ++k) buffer.samples.push_back(3 * k);
    TOwnedArray r;
    const int nResult = LoadMolecularImagingStpFile(Write("v.stp", Stp("z_v_to_angs 2\n", {buffer})), r.a, 0);
    ASSERT_EQ(nResult == 1 && r.a.GetSize() == 1, c.bOpens);
    if (!c.bOpens) continue;
    const CKXMatrix16& m = *r.At(0);
    EXPECT_NEAR(StepMm(m, 1), std::strtod(c.xLength.c_str(), nullptr) / (c.nx - 1) * 1e-7, 1e-15);
    EXPECT_NEAR(StepMm(m, 2), std::strtod(c.yLength.c_str(), nullptr) / (c.ny - 1) * 1e-7, 1e-15);
    EXPECT_TRUE(IsLengthUnit(m.GetStepUnit(1)));
    // The first stored line is the last row; 2 x 1 / 32767.5 Å a count.
    for (int i = 0; i < c.nx; ++i)
      EXPECT_NEAR(HeightMmAt(m, i, c.ny - 1) - HeightMmAt(m, 0, c.ny - 1), 3 * i * 2 / 32767.5 * 1e-7, 1e-15) << i;
  }
}

TEST_F(ProbeReaderTest, StpHostileFiles) {
  struct TCase {
    const char* what;
    Bytes file;
  };
  TStpBuffer big;
  big.nx = big.ny = 100;
  big.samples.assign(10000, 7);
  TStpBuffer huge;
  huge.nx = huge.ny = 2000000000;
  TStpBuffer nanLength;
  nanLength.keys = "source_mode 1\nlength_x nan\n";
  const TCase cases[] = {
      {"ten bytes short", Stp("", {big}, 10)},
      {"hostile sizes", Stp("", {huge})},
      {"NaN scan length", Stp("", {nanLength})},
      {"no data section", WriteBytes("UK SOFT\nbuffer_id 1\nsamples_x 1\nsamples_y 1\n")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TOwnedArray r;
    EXPECT_EQ(LoadMolecularImagingStpFile(Write("h.stp", c.file), r.a, 1), 0);
    EXPECT_EQ(r.a.GetSize(), 0);
  }
  // One point along X: no step from length_x, the load goes on.
  TStpBuffer line;
  line.nx = 1;
  line.samples = {1, 2};
  line.keys = "source_mode 1\nlength_x 100\n";
  TOwnedArray one;
  EXPECT_EQ(LoadMolecularImagingStpFile(Write("o.stp", Stp("", {line})), one.a, 0), 1);
  EXPECT_EQ(one.a.GetSize(), 1);

  SweepHostile(*this, Stp("", {TStpBuffer{"source_mode 1\nlength_x 10\n"}}), "h.stp", [](const CString& p) {
    TOwnedArray r;
    LoadMolecularImagingStpFile(p, r.a, 1);
  });
}

TEST_F(ProbeReaderTest, SisImagesUnitsStepsAndDate) {
  const std::vector<std::pair<int, Bytes>> params = {
      {2, Dbl(2560)}, {3, Dbl(100)}, {5, Dbl(7)}, {16, Txt("31/12/99 23:59")}, {100, Txt("deg")},
      {101, Txt("nm")}, {109, Dbl(1000)}, {117, Dbl(3)}, {118, Dbl(4)}};
  const Bytes file = Sis({{{"SURF", 256, 2, 1}}, {{"3DIM"}, {"SURF", 3, 2, 2}}}, params);
  const CString path = Write("a.sis", file);
  ASSERT_TRUE(IsSiscanSisFile(path));
  EXPECT_FALSE(IsSiscanSisFile(PathOf("a.sis.tmp")));

  // Preference 0: the first image is in degrees, so the first length image wins; 3DIM is never read.
  TOwnedArray one;
  EXPECT_EQ(LoadSiscanSisFile(path, one.a, 0), 1);
  ASSERT_EQ(one.a.GetSize(), 1);
  const CKXMatrix16& m = *one.At(0);
  EXPECT_EQ(m.GetNx(), 3);
  EXPECT_EQ(m.GetName(), CString(u"a"));
  // No bit count: 12 bits, Z step = range / 4096 nm; Z offset 7 nm.
  EXPECT_NEAR(HeightMmAt(m, 2, 1) - HeightMmAt(m, 0, 0), 5 * 1000.0 / 4096 * kNm, 1e-12);
  EXPECT_NEAR(HeightMmAt(m, 0, 0), (1000 * 1000.0 / 4096 + 7) * kNm, 1e-12);
  EXPECT_NEAR(StepMm(m, 1), 2560.0 / 2 * kNm, 1e-15);
  EXPECT_NEAR(StepMm(m, 2), 100.0 * kNm, 1e-15);
  EXPECT_NEAR(m.GetAxisOffsetMm(1), 3 * kNm, 1e-15);
  SHORT y, mo, d, h, mi, s;
  m.GetDateFields(y, mo, d, h, mi, s);
  EXPECT_EQ(y, 1999);
  EXPECT_EQ(mo, 12);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(mi, 59);

  // Every other preference: every image that converts; 256 points over 2560 nm step 2560 / 255.
  TOwnedArray all;
  EXPECT_EQ(LoadSiscanSisFile(path, all.a, 1), 1);
  ASSERT_EQ(all.a.GetSize(), 2);
  EXPECT_EQ(all.At(0)->GetLengthUnit(3), CString(u"deg"));
  EXPECT_NEAR(StepMm(*all.At(0), 1), 2560.0 / 255 * kNm, 1e-15);
  EXPECT_EQ(all.At(0)->At(255, 0) - all.At(0)->At(0, 0), 255);
}

TEST_F(ProbeReaderTest, SisVariantsAndHostileFields) {
  struct TCase {
    const char* what;
    std::vector<std::vector<TSisImageSpec>> channels;
    std::vector<std::pair<int, Bytes>> params;
    int nExpected;  // surfaces with the preference 1; -1: the load fails
  };
  const TCase cases[] = {
      {"4-byte pixels are logged and dropped", {{{"SURF", 2, 2, 4}}}, {}, 0},
      {"no pixel data", {{{"SURF", 2, 2, 2, false}}}, {}, 0},
      {"one column: no step from the scan length", {{{"RAWR", 1, 3, 1}}}, {{2, Dbl(50)}}, 1},
      {"date 01/02/03", {{{"SURF"}}}, {{16, Txt("01/02/03 04:05")}}, 1},
      {"hostile bit count", {{{"SURF"}}}, {{11, B().u16(999).v}, {108, Dbl(10)}}, -1},
      {"zero Z range", {{{"SURF"}}}, {{108, Dbl(0)}}, -1},
      {"NaN scan length", {{{"SURF"}}}, {{2, Dbl(NAN)}}, -1},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.what);
    TOwnedArray r;
    const int rc = LoadSiscanSisFile(Write("v.sis", Sis(t.channels, t.params)), r.a, 1);
    EXPECT_EQ(rc, t.nExpected < 0 ? 0 : 1);
    EXPECT_EQ(r.a.GetSize(), t.nExpected < 0 ? 0 : t.nExpected);
  }
  TOwnedArray d;
  ASSERT_EQ(LoadSiscanSisFile(Write("d.sis", Sis({{{"SURF"}}}, {{16, Txt("01/02/03 04:05")}})), d.a, 0), 1);
  SHORT y, mo, dd, h, mi, s;
  d.At(0)->GetDateFields(y, mo, dd, h, mi, s);
  EXPECT_EQ(y, 2003);
  EXPECT_EQ(mo, 2);
  EXPECT_EQ(dd, 1);

  // A file cut inside the parameter list, and one without the header end, give 0 and nothing.
  const Bytes good = Sis({{{"SURF"}}}, {{2, Dbl(10)}, {3, Dbl(10)}});
  TOwnedArray cut;
  EXPECT_EQ(LoadSiscanSisFile(Write("c.sis", Bytes(good.begin(), good.begin() + 30)), cut.a, 1), 0);
  EXPECT_EQ(cut.a.GetSize(), 0);
  EXPECT_EQ(LoadSiscanSisFile(Write("n.sis", Txt("no end")), cut.a, 1), 0);

  SweepHostile(*this, good, "h.sis", [](const CString& p) {
    TOwnedArray r;
    LoadSiscanSisFile(p, r.a, 1);
  });
}

TEST_F(ProbeReaderTest, OgtGridVariant) {
  const CProxyBarGraph none(nullptr);
  // Values spread over the lines in any way; the last one without a trailing blank.
  const std::string grid = "0. 0. 0.\n0. 0. 0.\n  3 2\n0 0.5\n1.0 0 2 10 11\n12 13 100 12";
  const CString path = WriteText("g.ogt", grid);
  ASSERT_TRUE(IsOgtGridFile(path));
  ASSERT_TRUE(IsOgTechnologyFile(path));
  EXPECT_FALSE(IsOgtGridFile(WriteText("z.ogt", "0.0 0.0 0.0\n0.0 0.0 0.0\n1 1\n0 0 5\n")));
  auto m = Own(LoadOgTechnologyFile(path, TRUE, none));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  // The isolated 100 becomes 13 and the top bound 15.6: 20000 levels over 5.6 mm.
  const double dStep = 5.6 / 20000;
  const int expected[6] = {0, 3571, 7142, 10714, 10714, 7142};
  for (int k = 0; k < 6; ++k)
    EXPECT_NEAR(HeightMmAt(*m, k % 3, k / 3) - HeightMmAt(*m, 0, 0), expected[k] * dStep, 1e-9) << k;
  EXPECT_NEAR(StepMm(*m, 1), 0.5, 1e-12);
  EXPECT_NEAR(StepMm(*m, 2), 2.0, 1e-12);

  struct TCase {
    const char* what;
    std::string text;
  };
  const TCase refused[] = {
      {"no blank in the size line", "0. 0. 0.\n0. 0. 0.\n3\n"},
      {"zero size", "0. 0. 0.\n0. 0. 0.\n0 2\n1 2\n"},
      {"hostile size", "0. 0. 0.\n0. 0. 0.\n2000000000 2000000000\n1 2 3\n"},
      {"heights missing", "0. 0. 0.\n0. 0. 0.\n2 2\n0 1 0 1 5 6 7\n"},
      {"one X position: no step", "0. 0. 0.\n0. 0. 0.\n1 2\n0 0 1 5 6\n"},
      {"equal X positions", "0. 0. 0.\n0. 0. 0.\n2 2\n1 1 0 1 5 6 7 8\n"},
      {"a value that is no number", "0. 0. 0.\n0. 0. 0.\n2 2\n0 1 0 1 5 nan 7 8\n"},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadOgTechnologyFile(WriteText("r.ogt", c.text), TRUE, none), nullptr);
  }
  // Flat, and two distinct heights whose pulled bounds would cross: no division by zero, no swap.
  auto flat = Own(LoadOgTechnologyFile(WriteText("f.ogt", "0. 0. 0.\n0. 0. 0.\n2 2\n0 1 0 1 4 4 4 4\n"), TRUE, none));
  ASSERT_TRUE(flat);
  EXPECT_NEAR(HeightMmAt(*flat, 1, 1), 4, 1e-9);
  auto two = Own(LoadOgTechnologyFile(WriteText("t.ogt", "0. 0. 0.\n0. 0. 0.\n2 2\n0 1 0 1 0 1 0 1\n"), TRUE, none));
  ASSERT_TRUE(two);
  EXPECT_NEAR(HeightMmAt(*two, 1, 0) - HeightMmAt(*two, 0, 0), 1, 1e-9);

  SweepHostile(*this, Bytes(grid.begin(), grid.end()), "h.ogt", [&](const CString& p) {
    delete LoadOgTechnologyFile(p, TRUE, none);
  });
}

TEST_F(ProbeReaderTest, OgtPointVariant) {
  const CProxyBarGraph none(nullptr);
  std::string text = "Header Data file saved  12/31/2004 13:45:10\r\nUnits: (XY)um (Z)nm\r\n";
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 6; ++i) text += "  " + std::to_string(i) + " " + std::to_string(j * 2 - 4) + " " + std::to_string(i + j) + ".5\r\n";
  text += "END\r\n";
  const CString path = WriteText("p.ogt", text);
  ASSERT_TRUE(IsOgtPointFile(path));
  EXPECT_FALSE(IsOgtGridFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadOgTechnologyFile(path, TRUE, none); }, "OGT points");
  auto m = Own(LoadOgTechnologyFile(path, TRUE, none));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 6);
  EXPECT_EQ(m->GetNy(), 5);
  EXPECT_NEAR(StepMm(*m, 1), 1e-3, 1e-9);
  // Gridding weighs the neighbours of a node: the corners come near, not onto, the points.
  EXPECT_NEAR(HeightMmAt(*m, 5, 4) - HeightMmAt(*m, 0, 0), 9 * kNm, 1.5 * kNm);
  SHORT y, mo, d, h, mi, sec;
  m->GetDateFields(y, mo, d, h, mi, sec);
  EXPECT_EQ(y, 2004);
  EXPECT_EQ(mo, 12);
  EXPECT_EQ(d, 31);
  EXPECT_EQ(sec, 10);

  // A day-first date stays unset; a file that does not end with END is no point file.
  std::string dayFirst = text;
  dayFirst.replace(dayFirst.find("12/31"), 5, "31/12");
  auto u = Own(LoadOgtPointFile(WriteText("d.ogt", dayFirst), TRUE, none));
  ASSERT_TRUE(u);
  EXPECT_FALSE(u->HasValidDate());
  EXPECT_FALSE(IsOgtPointFile(WriteText("e.ogt", text.substr(0, text.size() - 7))));
  EXPECT_EQ(LoadOgtPointFile(WriteText("n.ogt", "Data file saved\nUnits: \nEND\n"), TRUE, none), nullptr);

  SweepHostile(*this, Bytes(text.begin(), text.end()), "h.ogt", [&](const CString& p) {
    delete LoadOgtPointFile(p, TRUE, none);
  });
}

TEST_F(ProbeReaderTest, GrsGrazingLightPictures) {
  ASSERT_TRUE(IsSedermaGrsFile(PathOf("a.grs")));
  EXPECT_FALSE(IsSedermaGrsFile(PathOf("a.grs.tmp")));
  // Quiet: the defaults, size 10 mm over 255 steps.
  const Bytes flat(65536, 0);
  auto f = Own(LoadSedermaGrsFile(Write("f.grs", flat), TRUE));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetNx(), 256);
  EXPECT_EQ(f->GetNy(), 256);
  EXPECT_NEAR(StepMm(*f, 1), 0.0392157, 1e-6);
  EXPECT_EQ(f->GetZMax(), f->GetZMin());
  EXPECT_EQ(LoadSedermaGrsFile(Write("s.grs", Bytes(65535, 0)), TRUE), nullptr);

  // A bright vertical line under light from the east and a bright horizontal line under light from
  // the north both rise before the line's place along X and fall after it.
  Bytes vertical(65536, 0), horizontal(65536, 0);
  for (int k = 0; k < 256; ++k) {
    vertical[size_t(k) * 256 + 128] = 200;
    horizontal[size_t(128) * 256 + k] = 200;
  }
  struct TCase {
    const char* what;
    const Bytes* picture;
    int nNordSud;
  };
  for (const TCase& c : {TCase{"east", &vertical, 0}, TCase{"north", &horizontal, 1}}) {
    SCOPED_TRACE(c.what);
    TGrsSettings s;
    s.nSens = 1;
    s.nNordSud = c.nNordSud;
    auto m = Own(LoadSedermaGrsFile(Write("l.grs", *c.picture), s));
    ASSERT_TRUE(m);
    const double base = HeightMmAt(*m, 20, 100);
    EXPECT_GT(HeightMmAt(*m, 122, 100) - base, 0);
    EXPECT_LT(HeightMmAt(*m, 136, 100) - base, 0);
  }
  // Without grazing light the grey levels are the heights.
  TGrsSettings plain;
  plain.nGrazing = 0;
  auto g = Own(LoadSedermaGrsFile(Write("p.grs", vertical), plain));
  ASSERT_TRUE(g);
  EXPECT_GT(HeightMmAt(*g, 128, 50), HeightMmAt(*g, 60, 50));
  // An angle whose tangent is infinite and a size of 0 fail instead of giving useless steps.
  TGrsSettings steep;
  steep.dAngle = 90;
  steep.dSize = 1e300;
  EXPECT_EQ(LoadSedermaGrsFile(Write("v.grs", vertical), steep), nullptr);
  TGrsSettings none;
  none.dSize = 0;
  EXPECT_EQ(LoadSedermaGrsFile(Write("z.grs", vertical), none), nullptr);
}

namespace {

struct TArgus {
  int version = 6;
  int nx = 4, ny = 2;
  double xLength = 8, yLength = 4, low = -1, high = 1, zScale = 2;
  int unit = -3;
  std::vector<float> values = {0, 0.5f, 1, 1.0001f, -1, 0, 0.25f, 0};
  std::vector<int> flags = {0, 0, 0, 0, 0, 1, 0, 0};
};

// An extended real of a value that is a power of two times a small integer (exact).
B& Ext80(B& b, double d) {
  if (d == 0) return b.zeros(10);
  int e = 0;
  const double mant = std::frexp(std::fabs(d), &e);  // d = mant x 2^e, mant in [0.5, 1)
  const uint64_t m = static_cast<uint64_t>(std::ldexp(mant, 64));
  b.u32(static_cast<uint32_t>(m)).u32(static_cast<uint32_t>(m >> 32));
  return b.u16(static_cast<unsigned>(e - 1 + 16383) | (d < 0 ? 0x8000u : 0));
}

Bytes Argus(const TArgus& a) {
  B b;
  if (a.version == 6) b.str("ArgusFile6.").str("    ");  // the signature, then filler
  else b.u8(15).str("ArgusFile 5.0  ");
  b.pad(16);
  const uint32_t geometry = 16 + 4 * 16, records = geometry + 128;
  b.u16(9).u32(geometry).zeros(10);  // an information block: read past
  b.u16(1).u32(geometry).zeros(10);
  b.u16(2).u32(records).zeros(10);
  b.u16(0).u32(0).zeros(10);
  if (a.version == 6) {
    b.u16(a.nx).u16(a.ny).zeros(16).f64(a.xLength).zeros(16).f64(a.yLength).f64(a.low).f64(a.high).f64(a.zScale);
    b.i16(a.unit).zeros(50);
  } else {
    b.i32(a.nx).i32(a.ny).zeros(30);
    Ext80(b, a.xLength).zeros(20);
    Ext80(b, a.yLength).zeros(20);
    Ext80(b, a.zScale).i16(a.unit).zeros(18);
  }
  for (size_t k = 0; k < a.values.size(); ++k) {
    b.zeros(8);
    if (a.version == 6) b.f32(a.values[k]).u8(a.flags[k]).zeros(3);
    else b.i32(a.flags[k] ? 0x7FFFFFFF : static_cast<int32_t>(a.values[k] * 100));
  }
  return b.v;
}

}  // namespace

TEST_F(ProbeReaderTest, ArgusVersionsLimitsAndUnits) {
  const CString path = Write("a.bin", Argus({}));
  ASSERT_TRUE(IsArgusFile(path));
  auto m = Own(LoadArgusFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 4);
  // X length / nx (not nx - 1): 2 µm; unit code -3 leaves X and Y.
  EXPECT_NEAR(StepMm(*m, 1), 2e-3, 1e-12);
  EXPECT_NEAR(StepMm(*m, 2), 2e-3, 1e-12);
  // The high limit is valid, just above it is not, and a flag marks a point whatever its value.
  EXPECT_TRUE(IsMeasured(*m, 2, 0));
  EXPECT_FALSE(IsMeasured(*m, 3, 0));
  EXPECT_FALSE(IsMeasured(*m, 1, 1));
  // Samples (v - low) / scale x (2^31 - 1), Z step scale x 1000 nm x 2^-31: heights (v - low) x 1000 nm.
  EXPECT_NEAR(HeightMmAt(*m, 2, 0) - HeightMmAt(*m, 0, 0), 1000 * kNm, 1e-9);
  EXPECT_NEAR(HeightMmAt(*m, 2, 1) - HeightMmAt(*m, 0, 1), 1.25 * 1000 * kNm, 1e-9);

  // Version 5: the signature starts at byte 1; unit code 0 gives µm from mm.
  TArgus v5;
  v5.version = 5;
  v5.unit = 0;
  v5.xLength = 0.004;
  v5.zScale = 1.0 / 1024 / 1024;
  v5.flags = {0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes five = Argus(v5);
  auto f = Own(LoadArgusFile(Write("b.bin", five)));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetMask(), nullptr);
  EXPECT_NEAR(StepMm(*f, 1), 1e-3, 1e-9);
  EXPECT_NEAR(HeightMmAt(*f, 2, 0) - HeightMmAt(*f, 0, 0), 100 * 1e6 / 1024 / 1024 * kNm, 1e-9);
  Bytes shifted(five.begin() + 1, five.end());
  EXPECT_FALSE(IsArgusFile(Write("c.bin", shifted)));

  struct TCase {
    const char* what;
    std::function<void(TArgus&)> change;
  };
  const TCase refused[] = {
      {"zero Z scale", [](TArgus& a) { a.zScale = 0; }},
      {"more records than the file", [](TArgus& a) { a.ny = 3; }},
      {"zero length", [](TArgus& a) { a.xLength = 0; }},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.what);
    TArgus a;
    c.change(a);
    EXPECT_EQ(LoadArgusFile(Write("r.bin", Argus(a))), nullptr);
  }
  // A chunk list that runs off the file.
  const Bytes good = Argus({});
  EXPECT_EQ(LoadArgusFile(Write("e.bin", Bytes(good.begin(), good.begin() + 16 + 3 * 16))), nullptr);
  SweepHostile(*this, good, "h.bin", [](const CString& p) { delete LoadArgusFile(p); });
  SweepHostile(*this, five, "h.bin", [](const CString& p) { delete LoadArgusFile(p); });
}

namespace {

struct TTramley {
  int n = 3, scanResolution = 3;
  float scanSize = 4, zStep = 0.5f;
  bool bImag = true;
  std::string desc = "", shortDesc = "  short one  ";
};

Bytes Tramley(const TTramley& t) {
  B b;
  b.i16(2).i16(1).i16(1).i16(0);
  const uint32_t imgp = 328, hard = imgp + 80, desc = hard + 46, sdes = desc + 2 + uint32_t(t.desc.size()), imag = sdes + 40;
  b.u32(0x11111111).u32(12345);  // an unknown tag
  b.u32(0x50474D49).u32(0);      // unused entry
  b.u32(0x50474D49).u32(imgp).u32(0x44524148).u32(hard).u32(0x43534544).u32(desc).u32(0x53454453).u32(sdes);
  if (t.bImag) b.u32(0x47414D49).u32(imag);
  b.pad(328);
  b.i32(100).i32(-100).f32(t.zStep).pad(imgp + 80);
  b.f32(t.scanSize).zeros(8).i16(t.scanResolution).pad(hard + 46);
  b.u16(static_cast<unsigned>(t.desc.size())).str(t.desc);
  b.str(t.shortDesc).pad(imag);
  b.u16(t.n);
  for (int k = 0; k < t.n * t.n; ++k) b.i16(k == 0 ? -1 : k * 10);
  return b.v;
}

std::string AfmText(const std::string& scan, int n, const std::string& points) {
  return "AFM text\nComment: first\n\nDescription: \nScan size: " + scan + " um\nResolution: " + std::to_string(n) +
         "\nPoint size: 0.1\nZ step: 0,5\n" + points;
}

}  // namespace

TEST_F(ProbeReaderTest, TramleyAfmImages) {
  const CString path = Write("t.afm", Tramley({}));
  ASSERT_TRUE(IsTramleyAfmFile(path));
  TOwnedArray r;
  ASSERT_EQ(LoadTramleyAfmFile(path, r.a), 1);
  ASSERT_EQ(r.a.GetSize(), 1);
  const CKXMatrix16& m = *r.At(0);
  EXPECT_EQ(m.GetNx(), 3);
  EXPECT_EQ(m.GetName(), CString(u"t"));
  // FF FF is -1; scan size 4 µm over 2 steps; 0.5 µm a sample.
  EXPECT_NEAR(HeightMmAt(m, 1, 0) - HeightMmAt(m, 0, 0), 11 * 0.5e-3, 1e-12);
  EXPECT_NEAR(StepMm(m, 1), 2e-3, 1e-12);
  EXPECT_EQ(m.GetComment(), CString(u"short one"));

  TTramley warned;
  warned.scanResolution = 512;
  warned.desc = "  long text ";
  TOwnedArray w;
  ASSERT_EQ(LoadTramleyAfmFile(Write("w.afm", Tramley(warned)), w.a), 1);
  ASSERT_EQ(w.a.GetSize(), 1);
  EXPECT_EQ(w.At(0)->GetComment(), CString(u"long text"));

  struct TCase {
    const char* what;
    std::function<void(TTramley&)> change;
  };
  const TCase refused[] = {
      {"no image entry", [](TTramley& t) { t.bImag = false; }},
      {"one point a side", [](TTramley& t) { t.n = 1; }},
      {"zero scan size", [](TTramley& t) { t.scanSize = 0; }},
      {"hostile resolution", [](TTramley& t) { t.n = 0xFFFF; }},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.what);
    TTramley t;
    c.change(t);
    TOwnedArray x;
    EXPECT_EQ(LoadTramleyAfmFile(Write("r.afm", Tramley(t)), x.a), 0);
    EXPECT_EQ(x.a.GetSize(), 0);
  }
  SweepHostile(*this, Tramley({}), "h.afm", [](const CString& p) {
    TOwnedArray x;
    LoadTramleyAfmFile(p, x.a);
  });
}

// Header variants of the AFM files. The text header gives a point size beside the scan size: the
// scan size covers N points where it is N point sizes (to a quarter of a point), and without a scan
// size the image is N point sizes wide; otherwise it runs from the first point to the last. The
// binary header gives a scan size and a resolution alone: size / (n - 1).
TEST_F(ProbeReaderTest, AfmHeaderVariants) {
  const struct {
    const char* what;
    std::string scan, pointSize;
    int n;
    int nIntervals;  // 0: refused
  } texts[] = {
      {"scan size of N point sizes", "10", "0.0390625", 256, 256},
      {"point size to five digits", "10", "0.039063", 256, 256},
      {"point size too coarse to tell", "10", "0.039", 256, 255},
      {"scan size of N - 1 point sizes", "9.9609375", "0.0390625", 256, 255},
      {"no point size", "10", "0", 256, 255},
      {"a point size that fits neither", "12,5", "0.1", 3, 2},
      {"no scan size", "0", "0.25", 5, 5},
      {"no scan size, no point size", "0", "0", 5, 0},
      {"scan size beyond a float", "1e300", "0", 5, 0},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.what);
    std::string text = "AFM text\nComment: first\n\nDescription: \nScan size: " + c.scan + " um\nResolution: " +
                       std::to_string(c.n) + "\nPoint size: " + c.pointSize + "\nZ step: 0,5\n";
    for (int i = 1; i <= 3; ++i) text += std::to_string(i) + ",1," + std::to_string(7 * i) + "\n";
    TOwnedArray r;
    const int nResult = LoadAfmTextFile(WriteText("v.txt", text), r.a);
    ASSERT_EQ(nResult, c.nIntervals ? 1 : 0);
    if (!c.nIntervals) {
      EXPECT_EQ(r.a.GetSize(), 0);
      continue;
    }
    const CKXMatrix16& m = *r.At(0);
    std::string scan = c.scan;
    std::replace(scan.begin(), scan.end(), ',', '.');
    const double dRange = std::strtod(scan.c_str(), nullptr) != 0 ? std::strtod(scan.c_str(), nullptr)
                                                                  : c.n * std::strtod(c.pointSize.c_str(), nullptr);
    EXPECT_DOUBLE_EQ(StepMm(m, 1), dRange / c.nIntervals * 1e-3);
    EXPECT_DOUBLE_EQ(StepMm(m, 2), dRange / c.nIntervals * 1e-3);
    for (int i = 2; i <= 3; ++i) EXPECT_NEAR(HeightMmAt(m, i - 1, 0) - HeightMmAt(m, 0, 0), 7 * (i - 1) * 0.5e-3, 1e-12);
  }
  // The binary files: scan size / (n - 1), and a size beyond a float refused.
  const struct {
    float scanSize;
    int n;
    bool bOpens;
  } binaries[] = {{4, 3, true}, {10, 64, true}, {3e38f, 2, true}, {0, 3, false}};
  for (const auto& c : binaries) {
    TTramley t;
    t.scanSize = c.scanSize;
    t.n = t.scanResolution = c.n;
    TOwnedArray r;
    ASSERT_EQ(LoadTramleyAfmFile(Write("v.afm", Tramley(t)), r.a), c.bOpens ? 1 : 0) << c.scanSize;
    if (!c.bOpens) continue;
    EXPECT_DOUBLE_EQ(StepMm(*r.At(0), 1), double(c.scanSize) / (c.n - 1) * 1e-3) << c.scanSize;
    EXPECT_NEAR(HeightMmAt(*r.At(0), 1, 0) - HeightMmAt(*r.At(0), 0, 0), 11 * 0.5e-3, 1e-12) << c.scanSize;
  }
}

TEST_F(ProbeReaderTest, AfmTextPointsAndHeader) {
  // 3 x 3 grid, scan size "12,5"; a blank before a comma skips the line; out-of-grid lines skipped.
  const std::string text = AfmText("12,5", 3, "1,1,4\n2, 1, 17\n3 ,1,99\n0,1,5\n4,1,5\n\n3,3,8\n3,3,9\n");
  const CString path = WriteText("a.txt", text);
  ASSERT_TRUE(IsAfmTextFile(path));
  ASSERT_TRUE(IsAfmTextFile(PathOf("a.afm")));
  // Read by the binary reader first, this file is refused there.
  TOwnedArray binary;
  EXPECT_EQ(LoadTramleyAfmFile(WriteText("a.afm", text), binary.a), 0);

  TOwnedArray r;
  ASSERT_EQ(LoadAfmTextFile(path, r.a), 1);
  ASSERT_EQ(r.a.GetSize(), 1);
  const CKXMatrix16& m = *r.At(0);
  EXPECT_EQ(m.GetNx(), 3);
  EXPECT_NEAR(StepMm(m, 1), 12.5 / 2 * 1e-3, 1e-12);
  EXPECT_TRUE(IsMeasured(m, 1, 0));
  EXPECT_FALSE(IsMeasured(m, 2, 0));
  // The later line for a point wins; heights in steps of 0.5 µm.
  EXPECT_NEAR(HeightMmAt(m, 2, 2) - HeightMmAt(m, 0, 0), (9 - 4) * 0.5e-3, 1e-12);
  EXPECT_NEAR(HeightMmAt(m, 1, 0) - HeightMmAt(m, 0, 0), (17 - 4) * 0.5e-3, 1e-12);
  EXPECT_EQ(m.GetComment(), CString(u"first"));

  // Scan size 0: the image is N point sizes wide, one a step; a full grid has no mask.
  std::string full;
  for (int j = 1; j <= 11; ++j)
    for (int i = 1; i <= 11; ++i) full += std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(i * j) + "\n";
  TOwnedArray f;
  ASSERT_EQ(LoadAfmTextFile(WriteText("f.txt", AfmText("0", 11, full)), f.a), 1);
  EXPECT_NEAR(StepMm(*f.At(0), 1), 0.1e-3, 1e-12);
  EXPECT_EQ(f.At(0)->GetMask(), nullptr);

  const std::string refused[] = {AfmText("5", 3, "7,7,1\n"), AfmText("5", 1, "1,1,1\n"), AfmText("5", 2000000000, "1,1,1\n"),
                                 AfmText("0", 3, "1,1,1\n").replace(AfmText("0", 3, "").find("0.1"), 3, "0.0")};
  for (const std::string& t : refused) {
    TOwnedArray x;
    EXPECT_EQ(LoadAfmTextFile(WriteText("r.txt", t), x.a), 0);
    EXPECT_EQ(x.a.GetSize(), 0);
  }
  SweepHostile(*this, Bytes(text.begin(), text.end()), "h.txt", [](const CString& p) {
    TOwnedArray x;
    LoadAfmTextFile(p, x.a);
  });
}

namespace {

std::string EzdChannel(int i, int j, const std::string& zName, const std::string& zUnit, int lines = 2, int bits = 8) {
  return "[DataSet-" + std::to_string(i) + ":" + std::to_string(j) + "]\nPoints=3\nLines=" + std::to_string(lines) +
         "\nDim0Unit=um\nDim0Range=0\nDim1Unit=um\nDim1Range=4\nDim2Unit=" + zUnit + "\nDim2Range=255\nDim2Min=0\n" +
         "Dim2Name=" + zName + "\nSaveBits=" + std::to_string(bits) + "\nOdd=1\n\n";
}

// Frame 0 ("Scan") with a topography and a phase channel, a view showing the phase channel.
Bytes Ezd(const std::string& views = "[SetView]\nViewCount=1\nView0=V\n\n[V]\nChannel=1\nFrame=0\n\n") {
  std::string text = "[dataset]\nGroupCount=1\nGr0-Name= Scan \nGr0-Count=2\nGr0-Ch0=a\nGr0-Ch1=b\n\n";
  text += EzdChannel(0, 0, "Topography", "nm") + EzdChannel(0, 1, "Phase", "deg");
  text += views;
  text += "[DataSet-Info]\nDate=24-12-2005\nTime=13:05:00\nTime/Line=0.5\n\n#!";
  B b;
  b.str(text);
  for (int k = 0; k < 6; ++k) b.u8(static_cast<BYTE>(k == 0 ? -128 : k == 5 ? 127 : k));
  for (int k = 0; k < 6; ++k) b.u8(k);
  return b.v;
}

}  // namespace

TEST_F(ProbeReaderTest, PicotrelFramesChannelsAndModes) {
  const CString path = Write("e.ezd", Ezd());
  ASSERT_TRUE(IsPicotrelEzdFile(path));
  EXPECT_FALSE(IsPicotrelEzdFile(WriteText("x.ezd", "[Other]\n")));

  TOwnedArray top;
  CUIntArray topFlags;
  ASSERT_EQ(LoadPicotrelEzdFile(path, top.a, 0, topFlags), 1);
  ASSERT_EQ(top.a.GetSize(), 1);
  ASSERT_EQ(topFlags.GetSize(), 1);
  EXPECT_EQ(topFlags[0], 1u);
  const CKXMatrix16& m = *top.At(0);
  EXPECT_EQ(m.GetName(), CString(u"e - Scan, Topography"));
  // The first stored line is the top line; byte -128 is 0 nm, 127 is 255 nm.
  EXPECT_NEAR(HeightMmAt(m, 0, 1), 0, 1e-12);
  EXPECT_NEAR(HeightMmAt(m, 2, 0), 255 * kNm, 1e-12);
  // Range 0: the points count, one "point" a step.
  EXPECT_EQ(m.GetStepUnit(1), CString(u"points"));
  EXPECT_NEAR(m.GetStep(1), 1.0, 1e-12);
  EXPECT_NEAR(m.m_dMeasureDuration, 2 * 2 * 0.5, 1e-12);
  SHORT y, mo, d, h, mi, sec;
  m.GetDateFields(y, mo, d, h, mi, sec);
  EXPECT_EQ(y, 2005);
  EXPECT_EQ(d, 24);
  EXPECT_EQ(h, 13);

  // Every channel, flagged as the views show them.
  TOwnedArray all;
  CUIntArray flags;
  ASSERT_EQ(LoadPicotrelEzdFile(path, all.a, 1, flags), 1);
  ASSERT_EQ(all.a.GetSize(), 2);
  EXPECT_EQ(flags[0], 0u);
  EXPECT_EQ(flags[1], 1u);
  EXPECT_EQ(all.At(1)->GetName(), CString(u"e - Scan, Phase"));
  EXPECT_EQ(all.At(1)->At(2, 0) - all.At(1)->At(0, 1), 5);

  // A view named but missing fails the whole load.
  TOwnedArray none;
  CUIntArray noFlags;
  EXPECT_EQ(LoadPicotrelEzdFile(Write("v.ezd", Ezd("[SetView]\nViewCount=1\nView0=Gone\n\n")), none.a, 1, noFlags), 0);
  EXPECT_EQ(none.a.GetSize(), 0);
  EXPECT_EQ(noFlags.GetSize(), 0);
  // Hostile counts and a file without the marker.
  for (const std::string& t : {std::string("[DataSet]\nGroupCount=2000000000\n#!"), std::string("[DataSet]\nGroupCount=1\n")}) {
    TOwnedArray x;
    CUIntArray f;
    EXPECT_EQ(LoadPicotrelEzdFile(WriteText("h.ezd", t), x.a, 1, f), 0);
  }
  SweepHostile(*this, Ezd(), "h.ezd", [](const CString& p) {
    TOwnedArray x;
    CUIntArray f;
    LoadPicotrelEzdFile(p, x.a, 1, f);
  });
}

namespace {

// One channel of a made scanning-probe file as its instruments write it: ranges in metres over the
// image, 16-bit points. A channel not in the file has neither its line nor its section.
struct TNidChannel {
  int frame = 0, channel = 0;
  std::string zName = "Z-Axis", zUnit = "m", xUnit = "m";
  int points = 4, lines = 3, bits = 16;
  std::string xRange = "1e-05", yRange = "7.5e-06";
  double zRange = 2e-06, zMin = -1e-06;
};

struct TNid {
  std::vector<TNidChannel> channels;  // in the order of their blocks: by frame, then channel
  std::string extra;  // sections the reader passes over
  size_t cut = 0;     // bytes dropped from the end
};

// The stored value of point k of channel c (wrapping around in 16 bits).
int NidValue(size_t c, int k) { return static_cast<int16_t>(static_cast<uint16_t>(-30000 + 1000 * int(c) + 7 * k)); }

Bytes Nid(const TNid& f) {
  int nFrames = 0;
  for (const TNidChannel& c : f.channels) nFrames = std::max(nFrames, c.frame + 1);
  std::string text = "[DataSet]\r\nVersion=2\r\nGroupCount=" + std::to_string(nFrames) + "\r\n";
  for (int i = 0; i < nFrames; ++i) {
    int nCount = 0;
    for (const TNidChannel& c : f.channels)
      if (c.frame == i) nCount = std::max(nCount, c.channel + 1);
    text += "Gr" + std::to_string(i) + "-Name=Scan forward\r\nGr" + std::to_string(i) + "-Count=" + std::to_string(nCount) + "\r\n";
    for (const TNidChannel& c : f.channels)
      if (c.frame == i)
        text += "Gr" + std::to_string(i) + "-Ch" + std::to_string(c.channel) + "=DataSet-" + std::to_string(i) + ":" +
                std::to_string(c.channel) + "\r\n";
  }
  text += "\r\n";
  for (const TNidChannel& c : f.channels) {
    char z[160];
    std::snprintf(z, sizeof z, "Dim2Range=%.17g\r\nDim2Min=%.17g\r\n", c.zRange, c.zMin);
    text += "[DataSet-" + std::to_string(c.frame) + ":" + std::to_string(c.channel) + "]\r\nVersion=2\r\nPoints=" +
            std::to_string(c.points) + "\r\nLines=" + std::to_string(c.lines) + "\r\nSaveBits=" + std::to_string(c.bits) +
            "\r\nSaveSign=Signed\r\nDim0Name=X*\r\nDim0Unit=" + c.xUnit + "\r\nDim0Range=" + c.xRange + "\r\nDim0Min=0\r\n" +
            "Dim1Name=Y*\r\nDim1Unit=m\r\nDim1Range=" + c.yRange + "\r\nDim1Min=0\r\nDim2Name=" + c.zName + "\r\nDim2Unit=" +
            c.zUnit + "\r\n" + z + "\r\n";
  }
  text += f.extra + "#!";
  B b;
  b.str(text);
  for (size_t c = 0; c < f.channels.size(); ++c)
    for (int k = 0; k < f.channels[c].points * f.channels[c].lines; ++k) b.i16(NidValue(c, k));
  b.v.resize(b.v.size() - f.cut);
  return b.v;
}

double Real(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

// Made files of each header variant: which channel opens, its steps and units, and its first values,
// all from the header's own fields. The ranges are the image's size: step = range / points.
TEST_F(ProbeReaderTest, PicotrelHeaderVariants) {
  const TNidChannel amplitude{.channel = 0, .zName = "Amplitude", .zUnit = "V"};
  const TNidChannel zAxis{.channel = 1};
  const TNidChannel phase{.channel = 2, .zName = "Phase", .zUnit = "\xC2\xB0"};
  const std::string imaging = "[DataSet\\Parameters\\Imaging]\r\nImage size=10\xC2\xB5m\r\nPoints / line=128\r\n\r\n";
  struct TCase {
    const char* what;
    TNid file;
    int nMode;
    int nOpened;     // index of the channel that opens, -1: refused
    const WCHAR* zUnit;  // the opened channel's Z unit when it is no length (lengths compared in mm)
    const char* reason = "";
  };
  TNidChannel wide = zAxis;
  wide.points = wide.lines = 128;
  wide.yRange = "1e-05";
  TNidChannel micro = zAxis;
  micro.zName = "Height";
  micro.zUnit = "\xC2\xB5m";  // UTF-8
  micro.xUnit = "\xB5m";      // ANSI
  micro.xRange = "10";
  TNidChannel huge = zAxis;
  huge.xRange = "1e308";
  TNidChannel profile = zAxis;
  profile.lines = 1;
  TNidChannel topography = zAxis;
  topography.zName = "Topography";
  TNidChannel later = zAxis, laterPhase = phase;
  later.frame = laterPhase.frame = 1;
  later.channel = 0;
  laterPhase.channel = 1;
  TNidChannel ansiPhase = phase;
  ansiPhase.zUnit = "\xB0";
  const TCase cases[] = {
      // The heights named "Z-Axis", no channel 0: the first channel of lengths stands in.
      {"Z-Axis, no channel 0", {{zAxis, phase}}, 0, 0, nullptr},
      {"Z-Axis in frame 1, frame 0 empty", {{later, laterPhase}}, 0, 0, nullptr},
      {"Z-Axis, 128 pixels, parameters", {{wide, phase}, imaging}, 0, 0, nullptr},
      {"Z-Axis after a listed amplitude", {{amplitude, zAxis}}, 0, 0, u"V"},
      {"named topography", {{amplitude, topography, phase}}, 0, 1, nullptr},
      {"a single line", {{profile}}, 0, 0, nullptr},
      {"UTF-8 and ANSI micro signs", {{micro}}, 0, 0, nullptr},
      {"UTF-8 degrees, all layers", {{zAxis, phase}}, 1, 1, u"°"},
      {"ANSI degrees, all layers", {{zAxis, ansiPhase}}, 1, 1, u"°"},
      {"cut in the last block", {{zAxis, phase}, "", 5}, 0, -1, nullptr, "file truncated: EZD data of frame 0, channel 2"},
      {"range beyond a float", {{huge}}, 0, -1, nullptr, "invalid value: EZD X range"},
  };
  // Each case on its own: a failed assertion ends only its case.
  auto check = [&](const TCase& c) {
    SCOPED_TRACE(c.what);
    TOwnedArray r;
    CUIntArray flags;
    ClearLastReaderFailure();
    const int nResult = LoadPicotrelEzdFile(Write("v.nid", Nid(c.file)), r.a, c.nMode, flags);
    if (c.nOpened < 0) {
      EXPECT_EQ(nResult, 0);
      EXPECT_EQ(r.a.GetSize(), 0);
      EXPECT_EQ(GetLastReaderFailure(), CString::FromUtf8(c.reason));
      return;
    }
    ASSERT_EQ(nResult, 1);
    // The channel asked for: the only one in the topography mode, in its place among all others.
    const TNidChannel& ch = c.file.channels[size_t(c.nOpened)];
    ASSERT_EQ(r.a.GetSize(), c.nMode == 0 ? 1 : INT_PTR(c.file.channels.size()));
    const CKXMatrix16& m = *r.At(c.nMode == 0 ? 0 : c.nOpened);
    EXPECT_EQ(m.GetName(), CString(u"v - Scan forward, ") + HeaderText(ch.zName));
    EXPECT_EQ(m.GetNx(), ch.points);
    EXPECT_EQ(m.GetNy(), ch.lines);
    if (c.zUnit) {
      EXPECT_EQ(m.GetStepUnit(3), CString(c.zUnit));
    }
    EXPECT_EQ(IsLengthUnit(m.GetStepUnit(3)), c.zUnit == nullptr);
    const double dXUnitMm = UnitToMillimetreFactor(HeaderText(ch.xUnit));
    EXPECT_DOUBLE_EQ(m.GetStepMm(1), Real(ch.xRange) / ch.points * dXUnitMm);
    if (ch.lines > 1) {
      EXPECT_DOUBLE_EQ(m.GetStepMm(2), Real(ch.yRange) / ch.lines * 1e3);
    }
    // Stored line r is line ny - 1 - r; a value s is zMin + (s + 32768) x zRange / 65535.
    const double dZUnitMm = c.zUnit ? 1 : UnitToMillimetreFactor(HeaderText(ch.zUnit));
    const double dZStep = ch.zRange / 65535;
    for (int k = 0; k < std::min(ch.points * ch.lines, 6); ++k) {
      const int i = k % ch.points, j = ch.lines - 1 - k / ch.points;
      const double dHeight = c.zUnit ? HeightAt(m, i, j) : m.ZToMm(HeightAt(m, i, j));
      EXPECT_NEAR(dHeight, (ch.zMin + (NidValue(size_t(c.nOpened), k) + 32768) * dZStep) * dZUnitMm,
                  1e-9 * ch.zRange * dZUnitMm) << k;
    }
  };
  for (const TCase& c : cases) check(c);
}

// Opened as any file is, silently and in the default mode, the heights named "Z-Axis" of a file
// without a channel 0 open with their step of range / points.
TEST_F(ProbeReaderTest, PicotrelZAxisFileOpensInTheDefaultMode) {
  TNidChannel zAxis{.channel = 1, .points = 128, .lines = 128, .yRange = "1e-05"};
  const CString path = Write("z.nid", Nid({{zAxis, {.channel = 2, .zName = "Phase", .zUnit = "deg"}}}));
  for (int bSilent : {0, 1}) {
    CLoadingStudiableParams params;
    ASSERT_EQ(params.m_MultiLayerMode, 0);
    TOwnedArray r;
    ASSERT_EQ(LoadStudiablesFromFile(path, r.a, bSilent, bSilent, 0, params), 1) << GetLoadFailureReason().ToUtf8();
    ASSERT_EQ(r.a.GetSize(), 1);
    const CKXMatrix16& m = *r.At(0);
    EXPECT_EQ(m.GetName(), CString(u"z - Scan forward, Z-Axis"));
    EXPECT_DOUBLE_EQ(m.GetStepMm(1), 1e-5 / 128 * 1e3);
    EXPECT_DOUBLE_EQ(m.GetStepMm(2), 1e-5 / 128 * 1e3);
    // The last stored line is the first row; heights in metres.
    const double dZStep = zAxis.zRange / 65535;
    const int k = 127 * 128 + 5;
    EXPECT_NEAR(m.ZToMm(HeightAt(m, 5, 0)), (zAxis.zMin + (NidValue(0, k) + 32768) * dZStep) * 1e3, 1e-9);
  }
}

TEST_F(ProbeReaderTest, NexivRawWithItsCompanionFiles) {
  WriteText("nexiv.ini", "; measurement settings\nCF_CDATA = 9,9,9\nCF_CDATA=2.5,1.5,0.01\nCF_CDATA=1,1,1 rem old\ncfsize 3 2\n");
  WriteText("part7.pos", "P 1.5 2.5 1000\n");
  B raw;
  for (int v : {0, 1, 2, 3, 4, 65535}) raw.u16(v);
  const CString path = Write("part7.raw", raw.v);
  ASSERT_TRUE(IsNexivRawFile(path));
  ExpectSameLengthsUnderBothUnitSystems([&] { return LoadNexivRawFile(path); }, "RAW");
  auto m = Own(LoadNexivRawFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetName(), CString(u"part7.raw"));
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_FALSE(IsMeasured(*m, 0, 0));
  EXPECT_NEAR(m->GetStep(1) * UnitToMillimetreFactor(m->GetStepUnit(1)),
              2.5 * UnitToMillimetreFactor(CKXMatrix16(2, 2).GetStepUnit(1)), 1e-12);
  EXPECT_NEAR(m->GetStep(2) * UnitToMillimetreFactor(m->GetStepUnit(2)),
              1.5 * UnitToMillimetreFactor(CKXMatrix16(2, 2).GetStepUnit(2)), 1e-12);
  // 65535 stays positive: 65535 - 1 Z steps of 10 above the sample 1.
  EXPECT_NEAR((m->At(2, 1) - m->At(1, 0)) * m->GetStep(3), 65534 * 10.0, 1e-6);
  // Offsets in the default length unit, whatever unit the preferences show them in.
  EXPECT_NEAR(m->GetAxisOffsetMm(1), 1.5 * UnitToMillimetreFactor(CKXMatrix16(2, 2).GetLengthUnit(1)), 1e-12);

  // A file shorter than the size fails; without the position file or the settings it is not detected.
  EXPECT_EQ(LoadNexivRawFile(Write("short.raw", Bytes(10, 1))), nullptr);
  EXPECT_FALSE(IsNexivRawFile(Write("lone.raw", raw.v)));
}

TEST_F(ProbeReaderTest, NexivCsvFieldsAndGrid) {
  std::string fields[4];
  ASSERT_TRUE(SplitCsvFields4(" 12,\"0.5\", 1.25 ,-0.003 ", fields));
  EXPECT_EQ(fields[1], "0.5");
  EXPECT_EQ(fields[2], "1.25 ");
  EXPECT_EQ(fields[3], "-0.003");
  ASSERT_TRUE(SplitCsvFields4("1,\"open,2,3", fields));
  EXPECT_EQ(fields[1], "");
  EXPECT_EQ(fields[3], "");
  EXPECT_FALSE(SplitCsvFields4("1,2,3", fields));

  std::string text = "No,X,Y,Z\r\n";
  int k = 0;
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 6; ++i) text += std::to_string(k++) + "," + std::to_string(i * 0.1) + "," + std::to_string(j * 0.1) + "," + std::to_string(0.001 * i) + "\r\n";
  const CString path = WriteText("c.csv", text);
  ASSERT_TRUE(IsNexivCsvFile(path));
  auto m = Own(LoadNexivCsvFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetName(), CString(u"c"));
  EXPECT_GE(m->GetNx(), 2);
  EXPECT_EQ(LoadNexivCsvFile(WriteText("h.csv", "No,X,Y,Z\n")), nullptr);
  EXPECT_EQ(LoadNexivCsvFile(WriteText("e.csv", text + "\n")), nullptr);
  SweepHostile(*this, Bytes(text.begin(), text.end()), "s.csv", [](const CString& p) { delete LoadNexivCsvFile(p); });
}

namespace {

std::string IcsHeader(const std::string& order, const std::string& sizes, const std::string& scales = "") {
  const size_t n = static_cast<size_t>(std::count(order.begin(), order.end(), '\t')) + 1;
  return "\t\nICS_VERSION\t2.0\nlayout\tparameters\t" + std::to_string(n) + "\nlayout\torder\t" + order +
         "\nlayout\tsizes\t" + sizes + "\n" + (scales.empty() ? "" : "parameter\tscale\t" + scales + "\n") +
         "parameter\tunits\tbits\tmicrometers\tmicrometers\tmicrometers\n";
}

}  // namespace

TEST_F(ProbeReaderTest, IcsChannelsPlanesAndSampleWidths) {
  // Three interleaved channels of bytes, whatever the order line says.
  Bytes data;
  for (int k = 0; k < 3 * 2 * 2; ++k) data.push_back(static_cast<BYTE>(k));
  Write("s.ids", data);
  const CString path = WriteText("s.ics", IcsHeader("bits\tx\ty\tch", "8\t2\t2\t3", "1\t0.5\t0.25\t1"));
  ASSERT_TRUE(IsIcsFile(path));
  TOwnedArray r;
  ASSERT_EQ(LoadIcsFile(path, r.a), 1);
  ASSERT_EQ(r.a.GetSize(), 3);
  EXPECT_EQ(r.At(1)->At(0, 0), 1);
  EXPECT_EQ(r.At(1)->At(1, 0), 4);
  EXPECT_EQ(r.At(2)->At(1, 1), 11);
  EXPECT_NEAR(r.At(0)->GetStep(2), 0.25, 1e-12);
  EXPECT_TRUE(r.At(2)->GetName().Left(2) == CString(u"s-"));
  EXPECT_TRUE(r.At(0)->GetComment().Find(u"ics_version") >= 0);

  // Planes make a series; 12 bits read 2-byte samples.
  B wide;
  for (int k = 0; k < 2 * 2 * 3; ++k) wide.u16(1000 + k);
  Write("z.ids", wide.v);
  TOwnedArray z;
  ASSERT_EQ(LoadIcsFile(WriteText("z.ics", IcsHeader("bits\tx\ty\tz", "12\t2\t2\t3", "1\t1\t1\t7")), z.a), 1);
  ASSERT_EQ(z.a.GetSize(), 1);
  auto* series = dynamic_cast<CKXMatrix16Series*>(z.a[0]);
  ASSERT_NE(series, nullptr);
  EXPECT_NEAR(series->m_dSeriesStep, 7, 1e-12);
  ASSERT_EQ(series->GetMemberArraySize(), 3);
  EXPECT_EQ(series->GetMember(2)->At(1, 1), 1011);

  // 17 bits: signed 32-bit samples.
  B four;
  for (int v : {-5, 1, 2, 3}) four.i32(v);
  Write("w.ids", four.v);
  TOwnedArray w;
  ASSERT_EQ(LoadIcsFile(WriteText("w.ics", IcsHeader("bits\tx\ty", "17\t2\t2")), w.a), 1);
  EXPECT_EQ(w.At(0)->At(0, 0), -5);

  EXPECT_FALSE(IsIcsFile(WriteText("n.ics", "x ics_version\t1\n")));
  struct TCase {
    const char* what;
    std::string header;
  };
  const TCase refused[] = {
      {"no bits", IcsHeader("x\ty", "2\t2")},
      {"data shorter than declared", IcsHeader("bits\tx\ty", "8\t20\t20")},
      {"hostile planes", IcsHeader("bits\tx\ty\tz\tch", "8\t1\t1\t2000000000\t2000000000")},
      {"list before the dimensions", "ics_version\t1\nlayout\torder\tx\n"},
      {"zero scale", IcsHeader("bits\tx\ty", "8\t2\t2", "1\t0\t1")},
  };
  Write("h.ids", data);
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.what);
    TOwnedArray x;
    EXPECT_EQ(LoadIcsFile(WriteText("h.ics", c.header), x.a), 0);
    EXPECT_EQ(x.a.GetSize(), 0);
  }
  const std::string good = IcsHeader("bits\tx\ty\tch", "8\t2\t2\t3");
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.ics", [](const CString& p) {
    TOwnedArray x;
    LoadIcsFile(p, x.a);
  });
}

namespace {

struct TKorad {
  std::string version = "1.3";
  int kind = 1, degree = 1;
  std::vector<double> a = {0, 1e-3, 1e-3}, b = {0, 1e-3, 1e-3};
  int nx = 4, ny = 3, bytes = 2;
  bool bConfidence = true, bIntensity = true, bBad = true;
  int badNx = 4;
  size_t cut = 0;  // bytes cut off the end
};

Bytes Korad(const TKorad& k) {
  B b;
  b.str("Korad Image File Format").pad(24).str(k.version).u8(0);
  const int v = (k.version[0] - '0') * 10 + (k.version[2] - '0');
  b.i32(7).i32(3).str("xyz");  // unknown: skipped by its length
  b.i32(1).i32(0);
  if (v >= 12) b.i32(k.kind);
  b.f64(0).f64(3e-3).f64(0).f64(4e-3);
  if (v >= 12) {
    b.i32(k.degree).u32(static_cast<uint32_t>(k.a.size()));
    for (double d : k.a) b.f64(d);
    b.u32(static_cast<uint32_t>(k.b.size()));
    for (double d : k.b) b.f64(d);
  }
  b.zeros(24);
  const int texts = (v >= 11 ? 4 : 0) + 2;
  for (int t = 0; t < texts * (v >= 13 ? 2 : 1); ++t) b.str("t").u8(0);
  if (v >= 12) b.i32(0);
  b.zeros(32);
  if (v >= 12) b.zeros(16);
  b.u8(0).u8(0);
  if (v >= 11) b.u8(0);
  b.i32(2).i32(0).f64(-1).f64(1).i32(k.nx).i32(k.ny).i32(k.bytes);
  for (int p = 0; p < k.nx * k.ny; ++p) k.bytes == 2 ? b.u16(p * 1000) : b.u8(p);
  if (k.bConfidence) {
    b.i32(3).i32(0).f64(0).i32(k.nx).i32(k.ny).i32(1);
    for (int p = 0; p < k.nx * k.ny; ++p) b.u8(200);
  }
  if (k.bIntensity) {
    b.i32(4).i32(0).i32(k.nx).i32(k.ny).i32(1);
    for (int p = 0; p < k.nx * k.ny; ++p) b.u8(p);
  }
  if (k.bBad) {
    b.i32(5).i32(0).i32(k.badNx).i32(k.ny).i32(1);
    for (int p = 0; p < k.badNx * k.ny; ++p) b.u8(p == 1 ? 1 : 0);
  }
  b.i32(0).i32(12);  // an empty chunk: its length is not skipped
  b.v.resize(b.v.size() - k.cut);
  return b.v;
}

}  // namespace

TEST_F(ProbeReaderTest, KoradLayersMaskAndPreference) {
  const CString path = Write("k.ki", Korad({}));
  ASSERT_TRUE(IsKoradKiFile(path));
  TOwnedArray one;
  ASSERT_EQ(LoadKoradKiFile(path, one.a, 0), 1);
  ASSERT_EQ(one.a.GetSize(), 1);
  const CKXMatrix16& h = *one.At(0);
  EXPECT_EQ(h.GetName(), CString(u"k - Height"));
  // Z step 2 / 65535 m; the value 0 is -1 m, each 1000 counts above it 1000 steps.
  EXPECT_NEAR(HeightMmAt(h, 0, 0), -1000 + 2000.0 / 65535 * 0.5, 2000.0 / 65535);
  EXPECT_NEAR(HeightMmAt(h, 2, 0) - HeightMmAt(h, 0, 0), 2000 * 2000.0 / 65535, 1e-6);
  EXPECT_NEAR(StepMm(h, 1), 1.0, 1e-9);
  EXPECT_NEAR(StepMm(h, 2), 2.0, 1e-9);  // 4 mm over 2 steps
  EXPECT_FALSE(IsMeasured(h, 1, 0));

  TOwnedArray all;
  ASSERT_EQ(LoadKoradKiFile(path, all.a, 1), 1);
  ASSERT_EQ(all.a.GetSize(), 3);
  EXPECT_EQ(all.At(1)->GetName(), CString(u"k - Confidence"));
  EXPECT_EQ(all.At(2)->GetName(), CString(u"k - Intensity"));

  // Version 1.0 has no kind and no polynomial; a mask of another size is not applied.
  TKorad old;
  old.version = "1.0";
  old.badNx = 5;
  TOwnedArray o;
  ASSERT_EQ(LoadKoradKiFile(Write("o.ki", Korad(old)), o.a, 1), 1);
  EXPECT_EQ(o.At(0)->GetMask(), nullptr);

  // A polynomial grid: x = c mm, y = -r mm from degree 1.
  TKorad poly;
  poly.kind = 2;
  poly.bBad = false;
  TOwnedArray g;
  ASSERT_EQ(LoadKoradKiFile(Write("g.ki", Korad(poly)), g.a, 0), 1);
  ASSERT_EQ(g.a.GetSize(), 1);
  EXPECT_EQ(g.At(0)->GetName(), CString(u"k - Height").Left(0) + u"g - Height");

  struct TCase {
    const char* what;
    std::function<void(TKorad&)> change;
  };
  const TCase refused[] = {
      {"one column", [](TKorad& k) { k.nx = 1; }},
      {"negative size", [](TKorad& k) { k.nx = -4; k.ny = -3; }},
      {"five bytes a pixel", [](TKorad& k) { k.bytes = 5; }},
      {"too few coefficients", [](TKorad& k) { k.kind = 2; k.a = {0, 1}; }},
      // A cut file: its last layer's data runs past the end. The heights cut, the confidence would
      // otherwise stand in for them.
      {"heights cut", [](TKorad& k) { k.bConfidence = k.bIntensity = k.bBad = false, k.cut = 8 + 5; }},
      {"mask cut", [](TKorad& k) { k.cut = 8 + 1; }},
  };
  for (const TCase& c : refused)
    for (int mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.what << ", layer mode " << mode);
      TKorad k;
      c.change(k);
      TOwnedArray x;
      EXPECT_EQ(LoadKoradKiFile(Write("r.ki", Korad(k)), x.a, mode), 0);
      EXPECT_EQ(x.a.GetSize(), 0);
    }
  SweepHostile(*this, Korad({}), "h.ki", [](const CString& p) {
    TOwnedArray x;
    LoadKoradKiFile(p, x.a, 1);
  });
}

namespace {

std::string LogBlock(int n, int base) {
  std::string s = "h1\nh2\nh3\n" + std::to_string(n) + " values\n";
  for (int k = 0; k < n; ++k) s += std::to_string(base + (k % 2) * 1000) + "\n";
  return s + "0\n";
}

}  // namespace

TEST_F(ProbeReaderTest, BrammelLogProfilesAndSurfaces) {
  EXPECT_FALSE(IsBrammelLogFile(WriteText("nine.log", "a\nb\nc\n9\n")));
  const CString profilePath = WriteText("p.log", LogBlock(12, 0));
  ASSERT_TRUE(IsBrammelLogFile(profilePath));
  auto p = Own(LoadBrammelLogFile(profilePath, TRUE));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetNx(), 12);
  EXPECT_EQ(p->GetNy(), 1);
  EXPECT_EQ(p->GetName(), CString(u"p"));
  // Counts 1000 apart: 38 µm with the default Z scale.
  EXPECT_NEAR(HeightMmAt(*p, 1, 0) - HeightMmAt(*p, 0, 0), 0.038, 0.038 * 0.01);

  auto s = Own(LoadBrammelLogFile(WriteText("s.log", LogBlock(12, 0) + LogBlock(15, 0) + LogBlock(14, 0)), TRUE));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetNx(), 15);
  EXPECT_EQ(s->GetNy(), 3);

  for (const std::string& bad : {std::string("h\nh\nh\n9\n"), std::string("h\nh\nh\n2000000000\n1\n"), LogBlock(12, 0).substr(0, 30)})
    EXPECT_EQ(LoadBrammelLogFile(WriteText("b.log", bad), TRUE), nullptr);
  const std::string good = LogBlock(12, 0) + LogBlock(12, 5);
  SweepHostile(*this, Bytes(good.begin(), good.end()), "h.log", [](const CString& x) { delete LoadBrammelLogFile(x, TRUE); });
}

namespace {

// Answers the import questions of these readers with fixed values, or cancels.
class CImportAnswers : public CRefusingQuestions {
 public:
  int nAnswer = 1;
  int AskStudiableSize(double& dX, CString& strX, double& dY, CString& strY, BOOL) override {
    dX = 11;
    strX = u"µm";
    dY = 4;
    strY = u"µm";
    return nAnswer;
  }
  int AskBrammelZScale(double& d) override {
    d = 0.5;
    return nAnswer;
  }
  BOOL ChooseImportUnits(CString& x, CString& y, CString& z) override {
    x = y = u"µm";
    z = u"nm";
    return TRUE;
  }
};

struct TQuestionsScope {
  explicit TQuestionsScope(ILoadQuestions* p) : pPrevious(SetLoadQuestions(p)) {}
  ~TQuestionsScope() { SetLoadQuestions(pPrevious); }
  ILoadQuestions* pPrevious;
};

}  // namespace

TEST_F(ProbeReaderTest, ImportQuestionsGiveSizesScalesAndUnits) {
  CImportAnswers answers;
  TQuestionsScope scope(&answers);
  const CString log = WriteText("q.log", LogBlock(12, 0) + LogBlock(12, 0));
  auto m = Own(LoadBrammelLogFile(log, FALSE));
  ASSERT_TRUE(m);
  // 11 µm over 11 steps, 4 µm over one; 1000 counts of 0.5 µm.
  EXPECT_NEAR(StepMm(*m, 1), 1e-3, 1e-12);
  EXPECT_NEAR(StepMm(*m, 2), 4e-3, 1e-12);
  // Silent loads ask nothing; the asked Z scale of 0.5 µm a count scales the heights of the default.
  auto silent = Own(LoadBrammelLogFile(log, TRUE));
  ASSERT_TRUE(silent);
  const double dAsked = HeightMmAt(*m, 1, 0) - HeightMmAt(*m, 0, 0);
  const double dSilent = HeightMmAt(*silent, 1, 0) - HeightMmAt(*silent, 0, 0);
  ASSERT_GT(dSilent, 0);
  EXPECT_NEAR(dAsked / dSilent, 0.5 / 0.038, 0.01);
  answers.nAnswer = 0;
  EXPECT_EQ(LoadBrammelLogFile(log, FALSE), nullptr);

  // The units question of the gauge grid files.
  const CProxyBarGraph none(nullptr);
  auto g = Own(LoadOgtGridFile(WriteText("u.ogt", "0. 0. 0.\n0. 0. 0.\n2 2\n0 1 0 1 0 1 2 3\n"), FALSE, none));
  ASSERT_TRUE(g);
  EXPECT_NEAR(StepMm(*g, 1), 1e-3, 1e-12);
}
