// Zygo, NanoScope and OPD readers on fixtures the tests build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Array.h"
#include "FormatsTestHelpers.h"
#include "KXMatrix16.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "NanoScopeFile.h"
#include "Preferences.h"
#include "ReaderCore.h"
#include "SampleFiles.h"
#include "UnitFamilies.h"
#include "WykoOpdFile.h"
#include "ZygoDatFile.h"

using namespace ftest;

namespace {

class InstrumentReaderTest : public TempFolderTest {};

Bytes Zygo(int nx, int ny, int phaseRes, float scale, float wavelength, float lateral, const std::vector<int32_t>& map,
           uint32_t headerSize = 834) {
  B b;
  b.big = true;
  b.u32(0x881B036F).i16(1).u32(headerSize).pad(68).i16(nx).i16(ny).pad(164).f32(scale).f32(wavelength).pad(184);
  b.f32(lateral).pad(218).i16(phaseRes).pad(834).zeros(100);  // an intensity block before the map
  for (int32_t v : map) b.i32(v);
  return b.v;
}

}  // namespace

TEST_F(InstrumentReaderTest, ZygoPhaseMapScaleAndMarkers) {
  const Bytes file = Zygo(3, 2, 1, 0.5f, 6.328e-7f, 2e-6f, {0, 100, 2147483640, 2147483647, -5, 7});
  const CString path = Write("z.dat", file);
  ASSERT_TRUE(IsZygoDatFile(path));
  auto m = Own(LoadZygoDatFile(path));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_EQ(m->GetNy(), 2);
  EXPECT_FALSE(IsMeasured(*m, 2, 0));
  EXPECT_FALSE(IsMeasured(*m, 0, 1));
  EXPECT_TRUE(IsMeasured(*m, 1, 1));
  const double zstep = 0.5 * double(6.328e-7f) * 1e9 / 32768;
  EXPECT_NEAR(m->ZToMm(HeightAt(*m, 1, 0) - HeightAt(*m, 0, 0)), 100 * zstep * 1e-6, 1e-12);
  EXPECT_NEAR(m->GetStepMm(1), 2e-3, 1e-9);
  EXPECT_EQ(m->GetName(), CString(u"z"));
  auto edge = Own(LoadZygoDatFile(Write("e.dat", Zygo(2, 1, 0, 1, 1e-6f, 0, {2147483639, -2147483647}))));
  ASSERT_TRUE(edge);
  EXPECT_TRUE(IsMeasured(*edge, 0, 0));
  EXPECT_TRUE(IsMeasured(*edge, 1, 0));
  // Lateral resolution 0: steps of one pixel.
  auto px = Own(LoadZygoDatFile(Write("p.dat", Zygo(2, 1, 0, 1, 1e-6f, 0, {1, 2}))));
  ASSERT_TRUE(px);
  EXPECT_EQ(px->GetStepUnit(1), CString(u"pixel"));
  // Header size 835 is not Zygo; negative or oversized counts fail before allocating.
  EXPECT_FALSE(IsZygoDatFile(Write("h.dat", Zygo(2, 1, 0, 1, 1, 0, {1, 2}, 835))));
  EXPECT_FALSE(Own(LoadZygoDatFile(Write("n.dat", Zygo(-2, 1, 0, 1, 1, 0, {1, 2})))));
  EXPECT_FALSE(Own(LoadZygoDatFile(Write("b.dat", Zygo(32000, 32000, 0, 1, 1, 0, {1, 2})))));
  EXPECT_FALSE(Own(LoadZygoDatFile(Write("nan.dat", Zygo(2, 1, 0, std::nanf(""), 1, 0, {1, 2})))));
}

namespace {

// A version-3 file: its version, images (type word), size, scan size and pixel size; cut drops that
// many bytes from the end of the last image.
struct TNs3 {
  int nVersion = 512;
  std::vector<std::string> types;
  int nx = 4, ny = 3;
  std::string scan = "3 2 ~m";
  int bytesPerPixel = 2;
  size_t cut = 0;
  std::string eol = "\r\n";  // the header's line ends
};

// The Z scale line of an image in a version from 430 on: heights through the Z sensitivity (2 nm/V),
// signals through a sensitivity of 1 without a unit, in the unit of the hard value.
std::string ZScaleLine(const std::string& type) {
  if (type == "Amplitude Error") return "\\@2:Z scale: V [Sens. Amplitude Error] (0.04577637 mV/LSB) 2999.954 mV\r\n";
  if (type == "Phase") return "\\@2:Z scale: V [Sens. Phase] (0.005493164 \xBA/LSB) 359.9945 \xBA\r\n";
  return "\\@2:Z scale: V [Sens. Zsens] (0.001 V/LSB) 65.536 V\r\n";
}

Bytes NanoScope3(const TNs3& f) {
  char version[16];
  std::snprintf(version, sizeof version, "0x%04d0005", f.nVersion);
  // Version 0 files name no version.
  std::string h = "\\*File list\r\n" + (f.nVersion ? "\\Version: " + std::string(version) + "\r\n" : std::string()) +
                  "\\@Sens. Zsens: V 2.0 nm/V\r\n";
  h += "\\@Sens. Amplitude Error: V 1.000000 \r\n\\@Sens. Phase: V 1.000000 \r\n";
  const size_t headerSize = 8192, imageBytes = size_t(f.nx) * f.ny * 2;
  for (size_t k = 0; k < f.types.size(); ++k) {
    h += f.nVersion >= 430 ? "\\*Ciao image list\r\n" : f.nVersion >= 424 ? "\\*Image list\r\n" : "\\*AFM image list\r\n";
    h += "\\Data offset: " + std::to_string(headerSize + k * imageBytes) + "\r\n";
    h += "\\Bytes/pixel: " + std::to_string(f.bytesPerPixel) + "\r\n";
    h += "\\Samps/line: " + std::to_string(f.nx) + "\r\n\\Number of lines: " + std::to_string(f.ny) + "\r\n";
    h += "\\Scan Size: " + f.scan + "\r\n";
    if (f.nVersion >= 430)
      h += "\\@2:Image Data: S [X] \"" + f.types[k] + "\"\r\n" + ZScaleLine(f.types[k]);
    else
      h += "\\Image Data: " + f.types[k] + "\r\n\\Z scale: 65.536 V\r\n";
  }
  h += "\\*File list end\r\n";
  for (size_t at = h.find("\r\n"); at != std::string::npos; at = h.find("\r\n", at + f.eol.size())) h.replace(at, 2, f.eol);
  B b;
  b.str(h).pad(headerSize);
  for (size_t k = 0; k < f.types.size(); ++k)
    for (int j = 0; j < f.ny; ++j)
      for (int i = 0; i < f.nx; ++i) b.i16(static_cast<int>(100 * k + 10 * j + i));
  b.v.resize(b.v.size() - f.cut);
  return b.v;
}

Bytes NanoScope3(const std::vector<std::string>& types, int bytesPerPixel = 2) {
  TNs3 f;
  f.types = types;
  f.bytesPerPixel = bytesPerPixel;
  return NanoScope3(f);
}

void Clear(CObArray& a) {
  for (INT_PTR k = 0; k < a.GetSize(); ++k) delete a[k];
  a.RemoveAll();
}

}  // namespace

TEST_F(InstrumentReaderTest, NanoScope3ImagesStepsAndLayerPreference) {
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 1;
  const CString path = Write("afm.000", NanoScope3({"Height", "Phase", "Amplitude Error"}));
  ASSERT_TRUE(IsNanoScopeFile(path));
  CObArray results;
  ASSERT_EQ(LoadNanoScopeFile(path, results, TRUE), 1);
  ASSERT_EQ(results.GetSize(), 3);
  auto* h = static_cast<CKXMatrix16*>(results[0]);
  EXPECT_EQ(h->GetName(), CString(u"afm (Height)"));
  EXPECT_EQ(static_cast<CKXMatrix16*>(results[1])->GetName(), CString(u"afm (Phase)"));
  EXPECT_EQ(static_cast<CKXMatrix16*>(results[1])->GetStepUnit(3), CString(u"°"));
  // Z step = sensitivity x hard scale / 65536 = 2 x 65.536 / 65536 nm.
  EXPECT_NEAR(HeightMmAt(*h, 1, 2) - HeightMmAt(*h, 0, 2), 2 * 65.536 / 65536 * 1e-6, 1e-15);
  // The file's first line is the last row.
  EXPECT_NEAR(HeightMmAt(*h, 0, 0) - HeightMmAt(*h, 0, 2), 20 * 2 * 65.536 / 65536 * 1e-6, 1e-15);
  Clear(results);

  // Topography only: the height image; without one, the first image.
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 0;
  ASSERT_EQ(LoadNanoScopeFile(path, results, TRUE), 1);
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(static_cast<CKXMatrix16*>(results[0])->GetName(), CString(u"afm (Height)"));
  Clear(results);
  ASSERT_EQ(LoadNanoScopeFile(Write("pa.000", NanoScope3({"Phase", "Amplitude"})), results, TRUE), 1);
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(static_cast<CKXMatrix16*>(results[0])->GetName(), CString(u"pa (Phase)"));
  Clear(results);
  // A height image after another is the same surface in either mode.
  const CString later = Write("ph.000", NanoScope3({"Phase", "Height"}));
  ASSERT_EQ(LoadNanoScopeFile(later, results, TRUE), 1);
  ASSERT_EQ(results.GetSize(), 1);
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 1;
  CObArray all;
  ASSERT_EQ(LoadNanoScopeFile(later, all, TRUE), 1);
  ASSERT_EQ(all.GetSize(), 2);
  EXPECT_TRUE(static_cast<CKXMatrix16*>(all[1])->IsEqual(static_cast<CKXMatrix16*>(results[0])));
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 0;
  Clear(all);
  Clear(results);

  // Other pixel sizes are refused, not read as 16 bits: nothing read is a failed load.
  EXPECT_EQ(LoadNanoScopeFile(Write("b4.000", NanoScope3({"Height"}, 4)), results, TRUE), 0);
  EXPECT_EQ(results.GetSize(), 0);
}

// The scan size covers n pixels in every version: step = size / n, micrometres ("~m") or nanometres.
TEST_F(InstrumentReaderTest, NanoScope3StepsAreScanSizeOverPixels) {
  const struct {
    int nVersion;
    std::string scan;
    int nx, ny;
    double xNm, yNm;  // the scan size along X and Y
  } cases[] = {
      {512, "3 2 ~m", 4, 3, 3000, 2000},   {512, "10 10 ~m", 256, 256, 10000, 10000},
      {512, "700 350 nm", 7, 5, 700, 350}, {425, "3 2 ~m", 4, 3, 3000, 2000},
      // Before 424 one size: the Y step is the X step (version 0 images are square).
      {422, "3 ~m", 4, 3, 3000, 3000 * 3 / 4.0}, {0, "3 ~m", 4, 4, 3000, 3000},
  };
  for (const auto& c : cases) {
    TNs3 f;
    f.nVersion = c.nVersion;
    f.types = {"Height"};
    f.scan = c.scan;
    f.nx = c.nx;
    f.ny = c.ny;
    CObArray results;
    ASSERT_EQ(LoadNanoScopeFile(Write("s.000", NanoScope3(f)), results, TRUE), 1) << c.nVersion << " " << c.scan;
    ASSERT_EQ(results.GetSize(), 1);
    auto* m = static_cast<CKXMatrix16*>(results[0]);
    EXPECT_DOUBLE_EQ(m->GetStepMm(1), c.xNm / c.nx * 1e-6) << c.nVersion << " " << c.scan;
    EXPECT_DOUBLE_EQ(m->GetStepMm(2), c.yNm / c.ny * 1e-6) << c.nVersion << " " << c.scan;
    Clear(results);
  }
}

// A file whose height image runs past its end: the cut image is refused in either layer mode, the
// intact signals keep their own names and units, and none of them stands in for the heights.
TEST_F(InstrumentReaderTest, NanoScope3CutHeightImageIsRefused) {
  TNs3 f;
  f.types = {"Amplitude Error", "Phase", "Height"};
  f.cut = 7;
  const CString cut = Write("cut.000", NanoScope3(f));
  f.cut = 0;
  const CString whole = Write("whole.000", NanoScope3(f));
  f.types = {"Amplitude Error", "Phase"};
  const CString noHeight = Write("signals.000", NanoScope3(f));
  const double errorStep = 1.0 * 2999.954 / 65536;  // sensitivity 1 (no unit) x hard value in mV
  const struct {
    const char* what;
    int nMode;
    CString path;
    int nResult;
    std::vector<std::pair<const WCHAR*, const WCHAR*>> images;  // name, Z unit (null: a length)
  } cases[] = {
      {"cut, topography only", 0, cut, 0, {}},
      {"cut, all layers", 1, cut, 1, {{u"cut (Amplitude)", u"mV"}, {u"cut (Phase)", u"°"}}},
      {"whole, topography only", 0, whole, 1, {{u"whole (Height)", nullptr}}},
      {"whole, all layers", 1, whole, 1,
       {{u"whole (Amplitude)", u"mV"}, {u"whole (Phase)", u"°"}, {u"whole (Height)", nullptr}}},
      // Without heights in the file the first image stands in, in its own unit.
      {"no heights, topography only", 0, noHeight, 1, {{u"signals (Amplitude)", u"mV"}}},
  };
  for (const auto& c : cases) {
    GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = c.nMode;
    CObArray results;
    EXPECT_EQ(LoadNanoScopeFile(c.path, results, TRUE), c.nResult) << c.what;
    ASSERT_EQ(results.GetSize(), static_cast<INT_PTR>(c.images.size())) << c.what;
    for (size_t k = 0; k < c.images.size(); ++k) {
      auto* m = static_cast<CKXMatrix16*>(results[static_cast<INT_PTR>(k)]);
      EXPECT_EQ(m->GetName(), CString(c.images[k].first)) << c.what;
      // Heights in a length unit (the compaction picks the one that suits the step), signals in theirs.
      const WCHAR* unit = c.images[k].second;
      if (unit) {
        EXPECT_EQ(m->GetStepUnit(3), CString(unit)) << c.what << " " << k;
      }
      EXPECT_EQ(IsLengthUnit(m->GetStepUnit(3)), unit == nullptr) << c.what << " " << k;
      if (unit && CString(unit) == u"mV") {  // neighbours along a row differ by one count
        EXPECT_NEAR((m->At(1, 0) - m->At(0, 0)) * m->GetStep(3), errorStep, 1e-9) << c.what;
      }
    }
    Clear(results);
  }
  // Opened as any file is: nothing loaded, and the reason names the cut image.
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 0;
  CLoadingStudiableParams params;
  CObArray loaded;
  EXPECT_EQ(LoadStudiablesFromFile(cut, loaded, TRUE, TRUE, 0, params), 0);
  EXPECT_EQ(loaded.GetSize(), 0);
  EXPECT_NE(GetLoadFailureReason().Find(u"NanoScope image"), -1) << GetLoadFailureReason().ToUtf8();
  Clear(loaded);
}

// Header variants of a version-3 file: whether it opens in the topography mode (the headless one),
// its steps, Z unit and first heights, from the header's own fields; a refusal gives its reason and
// leaves nothing in the caller's array.
TEST_F(InstrumentReaderTest, NanoScope3HeaderVariants) {
  struct TCase {
    const char* what;
    TNs3 file;
    int nMode;
    const char* reason;  // empty: opens
    int nHeights = 1;    // height images kept
  };
  auto file = [](std::vector<std::string> types, std::string scan = "3 2 ~m", std::string eol = "\r\n", size_t cut = 0,
                 int bytesPerPixel = 2) {
    TNs3 f;
    f.types = std::move(types);
    f.scan = std::move(scan);
    f.eol = std::move(eol);
    f.cut = cut;
    f.bytesPerPixel = bytesPerPixel;
    return f;
  };
  const TCase cases[] = {
      {"CR LF", file({"Height"}), 0, ""},
      {"LF", file({"Height"}, "3 2 ~m", "\n"), 0, ""},
      {"LF, nanometres", file({"Height"}, "700 350 nm", "\n"), 0, ""},
      {"LF, four bytes a pixel", file({"Height"}, "3 2 ~m", "\n", 0, 4), 0, "unsupported variant: NanoScope bytes per pixel"},
      {"scan size beyond a float", file({"Height", "Phase"}, "1e308 1e308 nm"), 0, "invalid value: NanoScope scan size"},
      {"scan size 0, all layers", file({"Height", "Phase", "Amplitude"}, "0 0 ~m"), 1, "invalid value: NanoScope scan size"},
      {"two heights", file({"Height", "Phase", "Height"}), 0, "", 2},
      {"two heights, the second cut", file({"Height", "Phase", "Height"}, "3 2 ~m", "\r\n", 7), 0,
       "file truncated: NanoScope image"},
      {"two heights, the second cut, all layers", file({"Height", "Phase", "Height"}, "3 2 ~m", "\r\n", 7), 1, "", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = c.nMode;
    CObArray results;
    ClearLastReaderFailure();
    const int nResult = LoadNanoScopeFile(Write("v.000", NanoScope3(c.file)), results, TRUE);
    if (*c.reason) {
      EXPECT_EQ(nResult, 0);
      EXPECT_EQ(results.GetSize(), 0);
      EXPECT_EQ(GetLastReaderFailure(), CString::FromUtf8(c.reason));
      Clear(results);
      continue;
    }
    EXPECT_EQ(nResult, 1);
    // The scan size's numbers and unit, as the header writes them.
    std::istringstream scan(c.file.scan);
    double xSize = 0, ySize = 0;
    std::string unit;
    scan >> xSize >> ySize >> unit;
    const double dUnitMm = unit == "~m" ? 1e-3 : 1e-6;
    const double dZStepNm = 2.0 * 65.536 / 65536;  // the sensitivity's nm/V x the hard scale
    std::vector<int> heightImages;  // the images of heights, in file order
    for (size_t t = 0; t < c.file.types.size(); ++t)
      if (c.file.types[t] == "Height") heightImages.push_back(static_cast<int>(t));
    int nHeights = 0;
    for (INT_PTR k = 0; k < results.GetSize(); ++k) {
      auto* m = static_cast<CKXMatrix16*>(results[k]);
      if (m->GetName() != CString(u"v (Height)")) continue;
      ASSERT_LT(static_cast<size_t>(nHeights), heightImages.size());
      const int t = heightImages[static_cast<size_t>(nHeights++)];
      EXPECT_DOUBLE_EQ(m->GetStepMm(1), xSize * dUnitMm / c.file.nx);
      EXPECT_DOUBLE_EQ(m->GetStepMm(2), ySize * dUnitMm / c.file.ny);
      EXPECT_TRUE(IsLengthUnit(m->GetStepUnit(3)));
      // Image t's file line j, point i holds 100 t + 10 j + i and becomes row ny - 1 - j.
      for (int i = 0; i < c.file.nx; ++i)
        EXPECT_NEAR(HeightMmAt(*m, i, c.file.ny - 1), (100 * t + i) * dZStepNm * 1e-6, 1e-15) << k << " " << i;
    }
    EXPECT_EQ(nHeights, c.nHeights);
    Clear(results);
  }
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 0;

  // Opened as any file is, whatever its name: the image reader's reason, not that of a reader tried
  // after it for the name alone, and nothing in the caller's array.
  const TNs3 cut = file({"Height", "Phase", "Height"}, "3 2 ~m", "\n", 7);
  for (const char* name : {"cut.000", "cut.txt", "cut.afm"}) {
    CLoadingStudiableParams params;
    CObArray loaded;
    EXPECT_EQ(LoadStudiablesFromFile(Write(name, NanoScope3(cut)), loaded, TRUE, TRUE, 0, params), 0) << name;
    EXPECT_EQ(loaded.GetSize(), 0) << name;
    EXPECT_EQ(GetLoadFailureReason(), CString(u"file truncated: NanoScope image")) << name;
    Clear(loaded);
  }
}

// The header search looks at many places at a time: the key at every place across those blocks and
// up to the text's very end, behind decoys that share its first and last bytes.
TEST_F(InstrumentReaderTest, NanoScopeValueFoundWhereverTheKeyLies) {
  for (size_t pad = 0; pad < 70; ++pad) {
    const std::string before = std::string(pad, 'T') + "\\DATA_OFFSET: 7 \n\\DATA OFFSE: 8 \n";
    const std::string text = before + "\\DATA OFFSET: 42 \n";
    EXPECT_EQ(GetNanoScopeValue(0, "\\DATA OFFSET", text), "42") << pad;
    EXPECT_EQ(GetNanoScopeValue(pad, "\\DATA OFFSET", text), "42") << pad;
    EXPECT_EQ(GetNanoScopeValue(before.size() + 1, "\\DATA OFFSET", text), "999999") << pad;
    EXPECT_EQ(GetNanoScopeValue(0, "\\DATA OFFSET", text.substr(0, text.size() - 6)), "999999") << pad;
  }
}

// A reader that gathers the samples' statistics as it writes them finishes its matrix exactly as
// the compaction's own pass would; statistics that do not cover every sample are not trusted.
TEST_F(InstrumentReaderTest, FinishingWithGatheredStatisticsMatchesTheOwnPass) {
  const std::vector<std::vector<LONG>> cases = {
      {-4333, 3796, 12, 0, -1, 7}, {5, 5, 5, 5, 5, 5}, {2000000000, -2000000000, 17, 3, 9, -1}, {100000, 100003, 99999, 1, 2, 3}};
  for (const auto& values : cases) {
    for (bool bAllCounted : {true, false}) {
      CKXMatrix16 own(3, 2), gathered(3, 2);
      TSampleStats stats;
      for (size_t k = 0; k < values.size(); ++k) {
        own.GetSamples()[k] = gathered.GetSamples()[k] = values[k];
        if (bAllCounted || k > 0) stats.Add(values[k]);
      }
      own.SetStep(3, 0.25);
      gathered.SetStep(3, 0.25);
      FinishMatrix(own, u"/data/a.000");
      FinishMatrix(gathered, stats, u"/data/a.000");
      for (size_t k = 0; k < values.size(); ++k) EXPECT_EQ(gathered.GetSamples()[k], own.GetSamples()[k]) << values[0] << " " << k;
      EXPECT_EQ(gathered.GetStep(3), own.GetStep(3)) << values[0];
      EXPECT_EQ(gathered.GetZMin(), own.GetZMin()) << values[0];
      EXPECT_EQ(gathered.GetZMax(), own.GetZMax()) << values[0];
      EXPECT_EQ(gathered.GetName(), CString(u"a"));
    }
  }
}

TEST_F(InstrumentReaderTest, NanoScopeValuesAndVersion2) {
  EXPECT_EQ(GetNanoScopeValue(0, "\\SAMPS/LINE", "\\SAMPS/LINE: 256 \n"), "256");
  EXPECT_EQ(GetNanoScopeValue(0, "\\SAMPS/LINE", "\\SAMPS/LINE 256 \n"), "999999");
  EXPECT_EQ(GetNanoScopeValue(0, "\\X", "\\Y: 1 \n"), "999999");

  B b;
  b.str("\\Data_File_Type = 1\nFirst_File_Type = 1\nnum_samp = 3\ncur_image = 1\nlog_input = 0\n");
  b.str("scan_size = 300\nz_scale = 40\ntime = Mon Feb 03 10:20:30 1997\n").pad(2048);
  for (int k = 0; k < 9; ++k) b.i16(k * 5);
  const CString path = Write("v2.ns2", b.v);
  ASSERT_TRUE(IsNanoScopeFile(path));
  CObArray results;
  ASSERT_EQ(LoadNanoScopeFile(path, results, TRUE), 1);
  ASSERT_EQ(results.GetSize(), 1);
  auto* m = static_cast<CKXMatrix16*>(results[0]);
  EXPECT_EQ(m->GetNx(), 3);
  EXPECT_DOUBLE_EQ(m->GetStep(1), 100.0);
  EXPECT_NEAR(HeightMmAt(*m, 2, 2) - HeightMmAt(*m, 0, 0), 40e-6, 1e-12);  // the whole range is z_scale
  Clear(results);
  // A "999999" square is far larger than the file: refused before allocating.
  B huge;
  huge.str("First_File_Type = 1\nnum_samp = 999999\ncur_image = 1\nlog_input = 0\nscan_size = 3\nz_scale = 4\ntime = x\n").pad(2100);
  EXPECT_EQ(LoadNanoScopeFile(Write("h.ns2", huge.v), results, TRUE), 0);
  EXPECT_EQ(results.GetSize(), 0);
}

namespace {

struct OpdBlock {
  std::string name;
  Bytes data;
};

Bytes Opd(const std::vector<OpdBlock>& blocks) {
  B b;
  b.u16(0);
  const uint32_t dirLength = static_cast<uint32_t>(24 * (blocks.size() + 1));
  auto record = [&](const std::string& name, uint32_t length) {
    std::string n = name;
    n.resize(16, '\0');
    b.str(n).u16(0).u32(length).u16(0);
  };
  record("Directory", dirLength);
  for (const auto& blk : blocks) record(blk.name, static_cast<uint32_t>(blk.data.size()));
  for (const auto& blk : blocks) b.v.insert(b.v.end(), blk.data.begin(), blk.data.end());
  return b.v;
}

Bytes Raw(int nx, int ny, int bytes, const std::vector<double>& values) {
  B b;
  b.i16(nx).i16(ny).i16(bytes);
  for (double v : values) {
    if (bytes == 2) b.i16(static_cast<int>(v));
    else b.f32(static_cast<float>(v));
  }
  return b.v;
}

Bytes F32(float f) {
  B b;
  b.f32(f);
  return b.v;
}
Bytes I16(int v) {
  B b;
  b.i16(v);
  return b.v;
}

}  // namespace

TEST_F(InstrumentReaderTest, OpdBlocksSpacingsAndConversion) {
  // 2 x 2, column after column: column 0 = 100, 200; column 1 = 32767 (not measured), 300.
  const Bytes file = Opd({{"RAW_DATA", Raw(2, 2, 2, {100, 200, 32767, 300})},
                          {"Wavelength", F32(600)},
                          {"Mult", I16(300)},
                          {"Pixel_size", F32(0.002f)}});
  const CString path = Write("s.opd", file);
  ASSERT_TRUE(IsWykoOpdFile(path));
  auto m = Own(LoadWykoOpdFile(path));
  ASSERT_TRUE(m);
  EXPECT_NEAR(m->GetStep(1), 2.0, 1e-6);
  EXPECT_NEAR(m->GetStep(2), 2.0, 1e-6);
  // The first value of a column ends in the last row.
  EXPECT_NEAR(HeightMmAt(*m, 0, 0) - HeightMmAt(*m, 0, 1), (400 - 200) * 1e-6, 1e-12);
  EXPECT_FALSE(IsMeasured(*m, 1, 1));
  EXPECT_TRUE(IsMeasured(*m, 1, 0));

  // XYR_x_spac and Aspect win over Pixel_size; floats spread over 16000 steps.
  auto f = Own(LoadWykoOpdFile(Write("f.opd", Opd({{"OPD", Raw(3, 1, 4, {0.0, 0.5, 1e38})},
                                                    {"Wavelength", F32(600)},
                                                    {"Mult", I16(0)},
                                                    {"XYR_x_spac", F32(0.001f)},
                                                    {"Aspect", F32(2)},
                                                    {"Pixel_size", F32(0.5f)}}))));
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->GetStep(1), 1.0, 1e-6);
  EXPECT_NEAR(f->GetStep(2), 2.0, 1e-6);
  EXPECT_NEAR(HeightMmAt(*f, 1, 0) - HeightMmAt(*f, 0, 0), 300e-6, 1e-12);
  EXPECT_FALSE(IsMeasured(*f, 2, 0));

  struct {
    const char* name;
    std::vector<OpdBlock> blocks;
  } refused[] = {
      {"mult 0 with shorts", {{"RAW_DATA", Raw(2, 1, 2, {1, 2})}, {"Mult", I16(0)}, {"Pixel_size", F32(1)}}},
      {"3 bytes", {{"RAW_DATA", Raw(2, 1, 3, {})}, {"Pixel_size", F32(1)}}},
      {"no spacing", {{"RAW_DATA", Raw(2, 1, 2, {1, 2})}}},
      {"NaN wavelength", {{"RAW_DATA", Raw(2, 1, 2, {1, 2})}, {"Wavelength", F32(std::nanf(""))}, {"Pixel_size", F32(1)}}},
      {"no raw data", {{"Pixel_size", F32(1)}}},
      {"values beyond the file", {{"RAW_DATA", Raw(2000, 2000, 4, {1, 2})}, {"Pixel_size", F32(1)}}},
  };
  for (const auto& c : refused) EXPECT_FALSE(Own(LoadWykoOpdFile(Write("r.opd", Opd(c.blocks))))) << c.name;
  Bytes wrong = file;
  wrong[2] = 'X';
  EXPECT_FALSE(Own(LoadWykoOpdFile(Write("w.opd", wrong))));
}

// A file cut anywhere is refused as a truncated file, in the readers' shared words.
TEST_F(InstrumentReaderTest, CutOpdFilesSayTheyAreTruncated) {
  const Bytes file =
      Opd({{"RAW_DATA", Raw(3, 2, 2, {1, 2, 3, 4, 5, 6})}, {"Wavelength", F32(600)}, {"Pixel_size", F32(0.01f)}});
  for (size_t n = 2; n < file.size(); ++n) {
    ClearLastReaderFailure();
    EXPECT_FALSE(Own(LoadWykoOpdFile(Write("c.opd", Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)))))) << n;
    EXPECT_EQ(GetLastReaderFailure().Find(u"file truncated: "), 0) << n << " " << GetLastReaderFailure().ToUtf8();
  }
}

TEST_F(InstrumentReaderTest, HostileFilesFailCleanly) {
  SweepHostile(*this, Zygo(5, 4, 0, 1, 6e-7f, 1e-6f, std::vector<int32_t>(20, 7)), "h.dat", [](const CString& p) {
    IsZygoDatFile(p);
    delete LoadZygoDatFile(p);
  });
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 1;
  SweepHostile(*this, NanoScope3({"Height", "Phase"}), "h.000", [](const CString& p) {
    IsNanoScopeFile(p);
    CObArray results;
    LoadNanoScopeFile(p, results, TRUE);
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
  });
  SweepHostile(*this,
               Opd({{"RAW_DATA", Raw(3, 2, 2, {1, 2, 3, 4, 5, 6})}, {"Wavelength", F32(600)}, {"Pixel_size", F32(0.01f)}}),
               "h.opd", [](const CString& p) { delete LoadWykoOpdFile(p); });
}

TEST_F(InstrumentReaderTest, SampleFilesOfOtherMakersWhenPresent) {
  // Real files are checked by hand; this runs only where the shared samples are mounted.
  const std::filesystem::path zygo = QSampleFile("metropro-1");
  Q_NEED_SAMPLE(!zygo.empty(), "metropro-1");
  const std::filesystem::path dir = zygo.parent_path();
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 1;
  auto z = Own(LoadZygoDatFile(CString::FromUtf8(zygo.string())));
  ASSERT_TRUE(z);
  // The shared sample the image detector claims, whatever its name.
  CString image;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const CString path = CString::FromUtf8(entry.path().string());
    if (entry.is_regular_file() && entry.path().extension() != ".md" && IsNanoScopeFile(path)) image = path;
  }
  ASSERT_FALSE(image.IsEmpty());
  CObArray results;
  ASSERT_EQ(LoadNanoScopeFile(image, results, TRUE), 1);
  EXPECT_EQ(results.GetSize(), 4);
  // Its images' steps: the scan size its own header gives (in micrometres) over the pixel counts.
  const Bytes bytes = Read(image);
  const std::string text(bytes.begin(), bytes.end());
  const size_t list = text.rfind("\\*Ciao image list");
  ASSERT_NE(list, std::string::npos);
  auto number = [&](const char* key, int nth) {
    const size_t at = text.find(key, list);
    EXPECT_NE(at, std::string::npos) << key;
    std::istringstream in(text.substr(at + std::strlen(key), 40));
    double v = 0;
    for (int k = 0; k <= nth; ++k) in >> v;
    return v;
  };
  ASSERT_NE(text.find("~m", text.find("\\Scan Size:", list)), std::string::npos);
  const double xMm = number("\\Scan Size:", 0) * 1e-3, yMm = number("\\Scan Size:", 1) * 1e-3;
  for (INT_PTR k = 0; k < results.GetSize(); ++k) {
    auto* m = static_cast<CKXMatrix16*>(results[k]);
    EXPECT_EQ(m->GetNx(), static_cast<int>(number("\\Samps/line:", 0)));
    EXPECT_DOUBLE_EQ(m->GetStepMm(1), xMm / m->GetNx());
    EXPECT_DOUBLE_EQ(m->GetStepMm(2), yMm / m->GetNy());
  }
  Clear(results);
}
