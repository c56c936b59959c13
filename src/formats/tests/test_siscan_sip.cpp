// Confocal files of surfaces recorded as topography and reflection, read through their loader object,
// with the fusion question and the fusion settings.
#include <gtest/gtest.h>

#include "Array.h"
#include "FormatTable.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "SiscanSipFile.h"

using namespace ftest;

namespace {

// The number of points isn't tied to nx * ny: BuildSip writes both as given, which lets a test
// declare more points than the file holds.
struct TSipSurface {
  int nx, ny;
  double xLength, yLength, xOffset, yOffset;
  std::vector<std::pair<int, int>> points;  // topography, reflection; row after row
};

// Header, offset table, records, the extra block from version 4, then each surface's points.
Bytes BuildSip(const std::vector<TSipSurface>& surfaces, int nExponent = -3, uint32_t nVersion = 4,
               uint32_t nWidth = 1) {
  // No field is checked here, so that the tests can build files the loader must refuse.
  const size_t n = surfaces.size();
  // Where the first points begin: 36 header bytes, a table of 4 or 8 bytes and a record of 68
  // bytes for each surface, then 4 more each from version 4. Two surfaces with the default
  // arguments give 36 + 8 + 136 + 8 = 188. It must match what is written below, or the table would
  // point at the wrong bytes.
  size_t offset = 36 + n * (nWidth == 2 ? 8 : 4) + n * 68 + (nVersion >= 4 ? n * 4 : 0);
  B b;
  // The length of 4 takes in the zero that ends the literal, so the signature is the three letters
  // and a zero byte.
  b.str(std::string("sip", 4)).u32(nVersion).u32(nWidth).u32(static_cast<uint32_t>(n)).zeros(16).i32(nExponent);
  for (const TSipSurface& s : surfaces) {
    // A 64-bit offset is written as its low half and a high half of 0.
    if (nWidth == 2) b.u32(static_cast<uint32_t>(offset)).u32(0);
    else b.u32(static_cast<uint32_t>(offset));
    // Each point takes two 16-bit counts. With six points a surface, the second one starts 24
    // bytes after the first, at 212 in the example above.
    offset += s.points.size() * 4;
  }
  for (const TSipSurface& s : surfaces)
    b.zeros(4).f64(s.xOffset).f64(s.yOffset).u32(s.nx).u32(s.ny).f64(s.xLength).f64(s.yLength).zeros(24);
  if (nVersion >= 4) b.zeros(n * 4);
  for (const TSipSurface& s : surfaces)
    for (auto [t, r] : s.points) b.i16(t).i16(r);
  return b.v;
}

// 3 x 2 points whose reflection is low (0) at column 1, high (100) elsewhere.
TSipSurface Surface(int nBase) {
  // The lengths run from the first point to the last, so both steps are 0.1: 0.2 / (3 - 1) and 0.1
  // / (2 - 1).
  TSipSurface s{3, 2, 0.2, 0.1, 1.5, -2.0, {}};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 3; ++i) s.points.push_back({nBase + 10 * j + i, i == 1 ? 0 : 100});
  return s;
}

// Stands in for the user at the fusion question: it counts the calls, then either gives the
// answers set in its fields or cancels.
class CFusionAnswers : public CRefusingQuestions {
 public:
  int nCalls = 0;
  // The default of -1 never equals a count that starts at 0, so nothing is cancelled.
  int nCancelAt = -1;      // the call (from 0) that cancels
  int nMethod = 3;         // replace by 0
  int nInsert = 0;
  // With reflections of 0 and 100 the limit lies at 0 + 50, so only column 1 falls below it.
  double dThreshold = 50;  // in reflection counts above the lowest
  int RunFusionDialog(int& nInsertReflection, int& nMethodInOut, double& dThresholdInOut, int, const CKXObject&,
                      const CKXObject&) override {
    // The count goes up even for the call that cancels, so nCancelAt = 1 ends with nCalls at 2. A
    // cancel returns 2 and leaves the caller's settings untouched.
    if (nCalls++ == nCancelAt) return 2;
    nInsertReflection = nInsert;
    nMethodInOut = nMethod;
    dThresholdInOut = dThreshold;
    return 1;
  }
};

// Owns the surfaces of the latest load and deletes them before the next load and at the end of the
// test.
class SiscanSipTest : public TempFolderTest {
 protected:
  void TearDown() override {
    // The answers object is a local of the test body and is already destroyed here, so the pointer
    // to it mustn't stay registered for later tests.
    SetLoadQuestions(nullptr);
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    TempFolderTest::TearDown();
  }
  int Load(const CString& path, BOOL bQuiet) {
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    // The array doesn't delete what its pointers refer to, and would otherwise keep those just
    // deleted, to be deleted again later.
    results.RemoveAll();
    return CFFLoaderSiscan().Load(path, results, bQuiet, CProxyBarGraph(nullptr), nullptr);
  }
  // Neither the index nor the type is checked, so the tests assert the size of results first.
  CKXMatrix16& At(INT_PTR k) { return *static_cast<CKXMatrix16*>(results[k]); }
  CObArray results;
};

}  // namespace

TEST_F(SiscanSipTest, SurfacesAndTheirHeaders) {
  const CFFLoaderSiscan loader;
  EXPECT_TRUE(loader.IsFormatId(431));
  EXPECT_FALSE(loader.IsFormatId(151));
  EXPECT_TRUE(loader.HasExtension(u".sip"));
  EXPECT_FALSE(loader.HasExtension(u".sis"));
  EXPECT_EQ(loader.GetFilter(), CString(u"SIP - Siemens Siscan surfaces|*.sip|"));

  // The extremes of a signed 16-bit count, one in each channel. A Y length of 0 is accepted here
  // because there is a single row.
  TSipSurface signs{2, 1, 0.1, 0, 0, 0, {{1, -1}, {-32768, 32767}}};
  // The exponent is a power of ten in micrometres: -3 gives a height step of 0.001, 2 gives 100
  // and 0 gives 1. The version and the offset width move the first points from 188 to 180 and to
  // 196, so a layout misread by a few bytes gives wrong heights.
  const struct {
    const char* name;
    Bytes file;
    double zStepUm;
  } cases[] = {
      {"version 4 with its extra block, exponent -3", BuildSip({Surface(0), Surface(100)}, -3, 4), 0.001},
      {"version 3 without it, exponent 2", BuildSip({Surface(0), Surface(100)}, 2, 3), 100},
      {"64-bit offsets", BuildSip({Surface(0), Surface(100)}, 0, 4, 2), 1},
  };
  for (const auto& c : cases) {
    const CString path = Write("a.sip", c.file);
    EXPECT_TRUE(loader.CanLoad(path)) << c.name;
    ASSERT_EQ(Load(path, FALSE), 1) << c.name;
    ASSERT_EQ(results.GetSize(), 2) << c.name;  // without questions the stored settings hold: no reflection
    for (int k = 0; k < 2; ++k) {
      CKXMatrix16& m = At(k);
      EXPECT_EQ(m.GetNx(), 3);
      EXPECT_EQ(m.GetNy(), 2);
      EXPECT_NEAR(m.GetStepMm(1), 0.1, 1e-12) << c.name;
      EXPECT_NEAR(m.GetStepMm(2), 0.1, 1e-12) << c.name;
      EXPECT_NEAR(m.GetStepMm(3) * 1e3, c.zStepUm, c.zStepUm * 1e-12) << c.name;
      EXPECT_NEAR(m.GetAxisOffsetMm(1), 1.5, 1e-12);
      EXPECT_NEAR(m.GetAxisOffsetMm(2), -2.0, 1e-12);
      EXPECT_EQ(m.GetName(), CString(u"a - Topography"));
      // Row j, column i holds base + 10 j + i.
      EXPECT_NEAR((HeightMmAt(m, 2, 1) - HeightMmAt(m, 0, 0)) * 1e3 / c.zStepUm, 12, 1e-6) << c.name;
    }
    // The bases are 0 and 100, so a difference of 100 steps shows that the second surface was read
    // from its own offset.
    EXPECT_NEAR((HeightMmAt(At(1), 0, 0) - HeightMmAt(At(0), 0, 0)) * 1e3 / c.zStepUm, 100, 1e-6) << c.name;
  }

  // Both counts sign-extended: 01 00 FF FF is topography 1, reflection -1.
  CFusionAnswers answers;
  // Method 0 in place of the default 3, so that the point with the low reflection of -1 keeps its
  // topography.
  answers.nMethod = 0;
  answers.nInsert = 1;
  SetLoadQuestions(&answers);
  ASSERT_EQ(Load(Write("s.sip", BuildSip({signs})), FALSE), 1);
  ASSERT_EQ(results.GetSize(), 2);
  EXPECT_EQ(At(0).GetName(), CString(u"s - Topography"));
  EXPECT_EQ(At(1).GetName(), CString(u"s - Reflection"));
  EXPECT_EQ(At(1).GetLengthUnit(3), CString(u"none"));
  EXPECT_NEAR(At(0).GetStepMm(1), 0.1, 1e-12);
  // 1 - (-32768) = 32769 steps of 0.001 micrometres, a difference that doesn't fit in a signed
  // 16-bit count.
  EXPECT_NEAR((HeightMmAt(At(0), 0, 0) - HeightMmAt(At(0), 1, 0)) * 1e3, 32769 * 0.001, 1e-9);
  // 32767 - (-1) = 32768. Read without its sign, the first reflection would be 65535 and the
  // difference negative.
  EXPECT_NEAR(HeightAt(At(1), 1, 0) - HeightAt(At(1), 0, 0), 32768, 1e-9);
  EXPECT_NEAR(HeightAt(At(1), 0, 0), -1, 1e-9);
}

TEST_F(SiscanSipTest, PreviewFusionAndCancel) {
  const CString path = Write("f.sip", BuildSip({Surface(0), Surface(100), Surface(200)}));
  // The preview: the first topography alone, no question asked.
  CFusionAnswers answers;
  SetLoadQuestions(&answers);
  ASSERT_EQ(Load(path, TRUE), 1);
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(answers.nCalls, 0);

  // One question per surface; the low-reflection column becomes 0 and the choice is stored.
  ASSERT_EQ(Load(path, FALSE), 1);
  EXPECT_EQ(answers.nCalls, 3);
  ASSERT_EQ(results.GetSize(), 3);
  // The third surface has base 200, so this point was written as 200 + 10 + 1 = 211, and a 0 here
  // can only come from the fusion. Its neighbours, 210 and 212, keep their difference of 2.
  EXPECT_EQ(At(2).At(1, 1), 0);
  EXPECT_EQ(At(2).At(2, 1) - At(2).At(0, 1), 2);
  // The default of -1 would come back if nothing had been stored. The threshold is stored as ten
  // times the answer, 50 as 500.
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Fusion", u"Method", -1), 3u);
  EXPECT_EQ(ShellGetProfileInt(u"Settings\\Fusion", u"Threshold", -1), 500u);

  // The reflection after each topography.
  answers.nCalls = 0;
  answers.nInsert = 1;
  ASSERT_EQ(Load(path, FALSE), 1);
  ASSERT_EQ(results.GetSize(), 6);
  EXPECT_EQ(At(0).GetName(), CString(u"f - Topography"));
  EXPECT_EQ(At(1).GetName(), CString(u"f - Reflection"));

  // Cancel at the second surface keeps the first.
  answers.nCalls = 0;
  answers.nCancelAt = 1;
  ASSERT_EQ(Load(path, FALSE), 2);
  EXPECT_EQ(answers.nCalls, 2);
  // Two results for one surface: its topography and its reflection, as nInsert is still 1.
  EXPECT_EQ(results.GetSize(), 2);

  // Through the dispatcher: a Cancel is returned at once, by id and by detection.
  CLoadingStudiableParams params;
  // 431 names the format directly, while 0 leaves it to detection.
  for (int id : {431, 0}) {
    // Set back for each id, or the count would already be past nCancelAt and no call would cancel.
    answers.nCalls = 0;
    CObArray got;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, 0, 0, id, params), 2) << id;
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
  // With no questions object nothing can cancel, so the same two routes now have to succeed.
  SetLoadQuestions(nullptr);
  for (int id : {431, 0}) {
    CObArray got;
    EXPECT_EQ(LoadStudiablesFromFile(path, got, 1, 0, id, params), 1) << id;
    EXPECT_EQ(got.GetSize(), 1) << id;
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  }
  EXPECT_TRUE(IsImportableFile(path));
  EXPECT_TRUE(IsImportableExtension(u".sip", nullptr, FALSE));
}

TEST_F(SiscanSipTest, HostileFiles) {
  const CFFLoaderSiscan loader;
  Bytes wrongSignature = BuildSip({Surface(0)});
  // The last byte of the signature, the zero after the three letters.
  wrongSignature[3] = 'x';
  Bytes noSurface = BuildSip({});
  Bytes width3 = BuildSip({Surface(0)});
  // Byte 8 is the low byte of the offset width, after the signature and the version.
  width3[8] = 3;
  TSipSurface huge = Surface(0);
  // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits: a size check done in that width would
  // find that no points are needed.
  huge.nx = 0x10000;
  huge.ny = 0x10000;
  TSipSurface zeroLength = Surface(0);
  zeroLength.xLength = 0;
  TSipSurface nanOffset = Surface(0);
  nanOffset.yOffset = std::nan("");
  Bytes hugeCount = BuildSip({Surface(0)});
  // Bytes 12 to 15 hold the count of surfaces, which becomes 0xFFFFFFFF. Multiplied by the 68
  // bytes of a record it needs more than 32 bits.
  hugeCount[12] = hugeCount[13] = hugeCount[14] = hugeCount[15] = 0xFF;
  Bytes shortPoints = BuildSip({Surface(0)});
  // One byte less cuts the last reflection count in half.
  shortPoints.resize(shortPoints.size() - 1);
  // bDetected keeps two stages apart: CanLoad may accept a file for its opening bytes and Load
  // still refuse it for what follows. The exponent of 400 is such a case, as 10^400 is beyond the
  // largest double, about 1.8e308.
  const struct {
    const char* name;
    Bytes file;
    bool bDetected;
  } refused[] = {
      {"a wrong signature", wrongSignature, false},
      {"no surface", noSurface, false},
      {"a header cut short", Bytes(wrongSignature.begin(), wrongSignature.begin() + 35), false},
      {"an offset width of 3", width3, true},
      {"points beyond the file", BuildSip({huge}), true},
      {"a zero X length", BuildSip({zeroLength}), true},
      {"a non-finite offset", BuildSip({nanOffset}), true},
      {"a count of surfaces beyond the file", hugeCount, true},
      {"points cut short", shortPoints, true},
      {"an exponent beyond the reals", BuildSip({Surface(0)}, 400), true},
  };
  for (const auto& r : refused) {
    const CString path = Write("h.sip", r.file);
    EXPECT_EQ(loader.CanLoad(path) != FALSE, r.bDetected) << r.name;
    EXPECT_EQ(Load(path, FALSE), 0) << r.name;
    // A refused file leaves nothing behind when its first surface is the bad one.
    EXPECT_EQ(results.GetSize(), 0) << r.name;
  }
  EXPECT_FALSE(loader.CanLoad(PathOf("missing.sip")));

  // A bad second surface: 0, the first kept.
  TSipSurface bad = Surface(0);
  bad.yLength = std::nan("");
  EXPECT_EQ(Load(Write("b.sip", BuildSip({Surface(0), bad})), FALSE), 0);
  // A return of 0 therefore doesn't mean an empty array, and the caller has to delete what is in
  // it even after a failure.
  EXPECT_EQ(results.GetSize(), 1);

  // No answer is expected of the altered files, as some may still load; whatever each load gives
  // is deleted before the next.
  SweepHostile(*this, BuildSip({Surface(0), Surface(100)}), "x.sip", [&](const CString& p) {
    CObArray got;
    CFFLoaderSiscan().Load(p, got, FALSE, CProxyBarGraph(nullptr), nullptr);
    for (INT_PTR k = 0; k < got.GetSize(); ++k) delete got[k];
  });
}
