// Detection's shared head of a file: the file helpers give through it exactly what they give from the
// file, and every detector gives the same answer with it as without, on real files of other makers,
// on files our writers make, and on files larger than the head, shorter than a signature and empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <span>

#include "Exporters.h"
#include "FormatsTestHelpers.h"
#include "ReaderCore.h"
#include "SampleFiles.h"
#include "VelkBridge.h"
#include "AfmFiles.h"
#include "ArgusFile.h"
#include "AsciiImport.h"
#include "BcrStmFile.h"
#include "BodFile.h"
#include "BrammelLogFile.h"
#include "BspFile.h"
#include "ByteOrderCloudFile.h"
#include "CresslyFile.h"
#include "DsbbFile.h"
#include "DxfFile.h"
#include "FdsFile.h"
#include "GalvorFiles.h"
#include "IcsFile.h"
#include "Iso5436File.h"
#include "KeywordDatFile.h"
#include "KoradKiFile.h"
#include "LumivetoPluFile.h"
#include "MahrFile.h"
#include "MicroMapFile.h"
#include "MolecularImagingStpFile.h"
#include "NanoFocusFile.h"
#include "NanoScopeFile.h"
#include "NexivFiles.h"
#include "OgTechnologyFile.h"
#include "OmbreliskFile.h"
#include "OptimetJobFile.h"
#include "OrvaneMapFile.h"
#include "PhaseShiftMapFile.h"
#include "PicotrelEzdFile.h"
#include "PictureFile.h"
#include "PrfFile.h"
#include "QrmProfileFiles.h"
#include "ScanTronPrnFile.h"
#include "SdfFile.h"
#include "SedermaGrsFile.h"
#include "SiscanSipFile.h"
#include "SiscanSisFile.h"
#include "SmallGridFiles.h"
#include "SmallProfileFiles.h"
#include "SomicronicFile.h"
#include "SorquelianFile.h"
#include "TechLabResFile.h"
#include "TextProfileFiles.h"
#include "TiffFile.h"
#include "TopSystemFile.h"
#include "TopometrixFile.h"
#include "UbmAsciiFile.h"
#include "UbmBinaryFile.h"
#include "WykoOpdFile.h"
#include "XyzFile.h"
#include "Z42MapFile.h"
#include "Z42StressFile.h"
#include "ZentrovueXqtFile.h"
#include "ZygoDatFile.h"

using namespace ftest;

namespace {

class SharedHeadTest : public TempFolderTest {};

// A file of n bytes that are not all alike.
Bytes Pattern(size_t n) {
  // The factor 131 is odd, so neighbouring bytes differ, and k >> 9 adds one more in each further
  // block of 512, where the product alone would repeat. So b[0] is 0, b[1] is 131, b[2] is 262 -
  // 256 = 6, and b[512] is 1, not 0 again. A read that starts a block too early or too late
  // therefore gives other bytes.
  Bytes b(n);
  for (size_t k = 0; k < n; ++k) b[k] = static_cast<BYTE>(k * 131 + (k >> 9));
  return b;
}

}  // namespace

// Each path is asked the same questions twice, first with no shared head alive and then with one,
// and the two sets of answers must agree. Failures and exceptions count as answers too, so the
// missing file and the folder go through the same loop as the real files.
TEST_F(SharedHeadTest, HelpersGiveWhatTheFileGives) {
  // The lengths below sit on both limits and just past them, as a mistake of one byte in choosing
  // between the held bytes and the file would show only there.
  const size_t kHead = CSharedFileHead::MAX_HEAD, kWhole = CSharedFileHead::MAX_WHOLE;
  // A path that exists but is no regular file.
  std::filesystem::create_directory(m_root / "folder");
  // Read whole, and (beyond the length read whole) only the head of it.
  const std::vector<CString> paths = {Write("empty.bin", {}), Write("small.bin", Pattern(100)),
                                      Write("head.bin", Pattern(kHead)), Write("large.bin", Pattern(kHead + 5000)),
                                      Write("whole.bin", Pattern(kWhole)), Write("larger.bin", Pattern(kWhole + 1)),
                                      PathOf("missing.bin"), PathOf("folder")};
  // One call of ReadFileRange: where to start and how many bytes to ask for at most, which may be
  // more than the file has left.
  struct TRange {
    uint64_t nOffset;
    size_t nMax;
  };
  // Inside the head, across its end, beyond it and beyond the file.
  const TRange ranges[] = {{0, 0},          {0, 8},         {0, 100},       {0, 101},      {50, 100},
                           {99, 1},         {100, 1},       {kHead - 4, 4}, {kHead - 4, 8}, {kHead, 16},
                           {kHead + 4990, 100}, {1u << 30, 4}, {0, kHead},     {0, kHead + 1},
                           {kWhole - 4, 8},     {kWhole, 1}};
  for (const CString& path : paths) {
    // All that the helpers say about one path. The byte fields stay empty when their call throws,
    // so two runs that both threw still compare equal, and the flags tell a throw from an empty
    // file.
    struct TAnswers {
      BOOL bRegular;
      std::vector<std::pair<Bytes, uint64_t>> ranges;
      Bytes head;
      Bytes whole;
      bool bWholeThrew = false;
      Bytes viewedHead, viewedWhole;
      bool bViewThrew = false;
    };
    // One lambda serves both runs, so they make the same calls in the same order, and the only
    // difference between them is whether a shared head is alive.
    auto answers = [&] {
      TAnswers a;
      a.bRegular = IsRegularFile(path);
      for (const TRange& r : ranges) {
        // A start value that none of the files has as its length. If one route sets the length and
        // the other leaves it alone, 12345 remains on one side only and the comparison of the
        // ranges fails.
        uint64_t nLength = 12345;
        Bytes got = ReadFileRange(path, r.nOffset, r.nMax, &nLength);
        a.ranges.push_back({got, nLength});
      }
      // 30 bytes are fewer than small.bin has and more than empty.bin has, so both a full and a
      // short answer occur.
      a.head = ReadFileHead(path, 30);
      // The views see the same bytes.
      std::vector<BYTE> storage;
      // One byte more than the largest head: for the longer files, a view made of the head alone
      // would be a byte short.
      const std::span<const BYTE> head = ViewFileHead(path, kHead + 1, storage);
      // Copied at once, because the span need not own its bytes and the same storage is handed to
      // the next view below.
      a.viewedHead.assign(head.begin(), head.end());
      // Each call that may throw has its own try, so that a throw here doesn't skip the read of
      // the whole file after it.
      try {
        const std::span<const BYTE> whole = ViewWholeFile(path, storage);
        a.viewedWhole.assign(whole.begin(), whole.end());
      } catch (...) {
        a.bViewThrew = true;
      }
      try {
        a.whole = ReadWholeFile(path);
      } catch (...) {
        a.bWholeThrew = true;
      }
      return a;
    };
    // This must come before the shared head is made; taken later, both runs would go through it
    // and the comparison would prove nothing.
    const TAnswers plain = answers();
    // It is found through For() for as long as it lives, with no need to hand it to the helpers.
    // It is a local of the loop body, so it is gone before the next path gives its plain answers.
    CSharedFileHead shared(path);
    const TAnswers through = answers();
    // These are EXPECT and not ASSERT, so one run reports every answer that differs and goes on to
    // the other paths.
    EXPECT_EQ(plain.bRegular, through.bRegular) << path.ToUtf8();
    EXPECT_EQ(plain.ranges, through.ranges) << path.ToUtf8();
    EXPECT_EQ(plain.head, through.head) << path.ToUtf8();
    EXPECT_EQ(plain.whole, through.whole) << path.ToUtf8();
    EXPECT_EQ(plain.bWholeThrew, through.bWholeThrew) << path.ToUtf8();
    EXPECT_EQ(plain.viewedHead, through.viewedHead) << path.ToUtf8();
    EXPECT_EQ(plain.viewedWhole, through.viewedWhole) << path.ToUtf8();
    EXPECT_EQ(plain.bViewThrew, through.bViewThrew) << path.ToUtf8();
    // Equal answers could still be equally wrong, so the view is also held against the bytes of
    // the whole file. The min keeps the end iterator inside files shorter than kHead + 1, and
    // gives an empty range where the whole read threw.
    EXPECT_EQ(through.viewedHead, Bytes(through.whole.begin(), through.whole.begin() + std::min(through.whole.size(), kHead + 1)))
        << path.ToUtf8();
    // Where both calls threw, this compares two empty arrays.
    EXPECT_EQ(through.viewedWhole, through.whole) << path.ToUtf8();
    // Another path is asked of its file, and a shared head inside another hides it.
    EXPECT_EQ(CSharedFileHead::For(PathOf("small.bin") + u"x"), nullptr);
    {
      // No file of this name is written: the inner object hides the outer one by being alive. When
      // the block ends, the outer one must be found again, which the line after it checks.
      CSharedFileHead inner(PathOf("other.bin"));
      EXPECT_EQ(CSharedFileHead::For(path), nullptr);
    }
    EXPECT_EQ(CSharedFileHead::For(path), &shared);
  }
  // The last shared head went with the loop body, so nothing may be found any more, not even for a
  // path that had one.
  EXPECT_EQ(CSharedFileHead::For(paths[0]), nullptr);
}

// The test doesn't say which detector should accept which file, only that a shared head never
// changes the answer. Files of any origin can therefore be added without listing what is expected
// of them.
TEST_F(SharedHeadTest, DetectorsAnswerAsWithoutIt) {
  std::vector<std::pair<std::string, Bytes>> files;
  // Handed to directory_iterator below, so that a folder that can't be opened gives an empty loop
  // and no exception.
  std::error_code ec;
  const std::filesystem::path samples = QSamplesFolder();
  // A missing samples folder is a failure only where samples are required; elsewhere the files
  // written below still carry the test.
  EXPECT_TRUE(!QSamplesRequired() || std::filesystem::is_directory(samples)) << "no samples in " << samples;
  // Null when the variable isn't set. It is turned into an empty path below, which the loop skips.
  const char* const testData = std::getenv("Q_TESTDATA");
  for (const std::filesystem::path& folder : {samples, std::filesystem::path(testData ? testData : "")})
    if (!folder.empty())
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
          files.push_back({entry.path().filename().string(), Read(CString::FromUtf8(entry.path().string()))});

  auto surface = MakeSurface(12, 9, 500, [](int i, int j) { return i == 3 && j == 4; });
  // 90,000 points against the 108 of the small surface, for the long files.
  auto large = MakeSurface(300, 300, 500);
  auto profile = MakeSurface(40, 1, 500);
  auto mesh = MakeSurface(6, 5);
  using FWrite = std::function<BOOL(const CString&)>;
  // The lambdas hold the surfaces by reference and are called only within this test, while those
  // are alive.
  const std::pair<const char*, FWrite> writers[] = {
      {"text.sdf", [&](const CString& p) { return SaveSdfFile(SDF_EXPORT_TEXT, p, surface.get(), nullptr); }},
      {"int16.sdf", [&](const CString& p) { return SaveSdfFile(SDF_EXPORT_INT16, p, surface.get(), nullptr); }},
      {"large.sdf", [&](const CString& p) { return SaveSdfFile(SDF_EXPORT_INT32, p, large.get(), nullptr); }},
      {"large.txt", [&](const CString& p) { return SaveSdfFile(SDF_EXPORT_TEXT, p, large.get(), nullptr); }},
      {"mesh.stl", [&](const CString& p) { return SaveStlFile(mesh.get(), p); }},
      {"table.csv", [&](const CString& p) { return ExportMatrixToCsv(surface.get(), p); }},
      // The pair of files is named after the path given, whatever its extension.
      {"set.PIP", [&](const CString&) { return SaveGalvorFiles(PathOf("set.tmp"), profile.get()); }},
      {"data.txt",
       [&](const CString& p) { return SaveAsciiDataFileWithOptions(TAsciiExportOptions(), p, surface.get(), nullptr); }},
      {"own.vlk", [&](const CString& p) { return SaveVelkObject(p, surface.get()); }},
  };
  for (const auto& [name, write] : writers) {
    // ASSERT, because without the file there would be nothing to read back on the next line.
    ASSERT_TRUE(write(PathOf(name))) << name;
    files.push_back({name, Read(PathOf(name))});
  }
  files.push_back({"short", Bytes{'B', 'B', 'C', 'R'}});
  files.push_back({"empty", {}});
  // The nine writers and the two files made by hand, 9 + 2 = 11, are there even when no sample
  // folder is.
  ASSERT_GE(files.size(), 11u);

  // Every detector is called with each file, not just with its own format, so the paths that
  // refuse a file are compared as well.
  const std::vector<std::pair<const char*, std::function<BOOL(const CString&)>>> detectors = {
      {"Velk", IsVelkFile},
      {"SiscanSis", IsSiscanSisFile},
      {"MolecularImagingStp", IsMolecularImagingStpFile},
      {"NanoFocus", IsNanoFocusFile},
      {"OgTechnology", IsOgTechnologyFile},
      {"SedermaGrs", IsSedermaGrsFile},
      {"Argus", IsArgusFile},
      {"TramleyAfm", IsTramleyAfmFile},
      {"AfmText", IsAfmTextFile},
      {"PicotrelEzd", IsPicotrelEzdFile},
      {"NexivRaw", IsNexivRawFile},
      {"NexivCsv", IsNexivCsvFile},
      {"Ics", IsIcsFile},
      {"KoradKi", IsKoradKiFile},
      {"BrammelLog", IsBrammelLogFile},
      {"Sdf", IsSdfFile},
      {"Tiff", IsTiffFile},
      {"ZygoDat", IsZygoDatFile},
      {"WykoOpd", IsWykoOpdFile},
      {"PhaseShiftMap", IsPhaseShiftMapFile},
      {"TechLabRes", IsTechLabResFile},
      {"Topometrix", IsTopometrixFile},
      {"BcrStm", IsBcrStmFile},
      {"Sorquelian", IsSorquelianFile},
      {"ZentrovueXqt", IsZentrovueXqtFile},
      {"Phi", IsPhiFile},
      {"Kon", IsKonFile},
      {"M96", IsM96File},
      {"Bod", IsBodFile},
      {"Bsp", IsBspFile},
      {"ByteOrderImage", IsByteOrderImageFile},
      {"GalvorPip", IsGalvorPipFile},
      {"GalvorHwp", IsGalvorHwpFile},
      {"GalvorTop", IsGalvorTopFile},
      {"SigmaData", IsSigmaDataFile},
      {"WatermanTxt", IsWatermanTxtFile},
      {"ScanTronPrn", IsScanTronPrnFile},
      {"Es", IsEsFile},
      {"Rodenstock", IsRodenstockFile},
      {"Dsbb", IsDsbbFile},
      {"Fds", IsFdsFile},
      {"OrvaneTessickMap", IsOrvaneTessickMapFile},
      {"OmbreliskRs3", IsOmbreliskRs3File},
      {"LumivetoPlu", IsLumivetoPluFile},
      {"OptimetJob", IsOptimetJobFile},
      {"MicroMap", IsMicroMapFile},
      {"Z42Map", IsZ42MapFile},
      {"Z42Stress", IsZ42StressFile},
      {"TopSystem", IsTopSystemFile},
      {"KeywordDat", IsKeywordDatFile},
      {"OmicronTf", IsOmicronTfFile},
      {"NanoScope", IsNanoScopeFile},
      {"GenericAscii", IsGenericAsciiFile},
      {"XyzAscii", IsXyzAsciiFile},
      {"PrfV2", IsPrfV2File},
      {"AsciiPrf", IsAsciiPrfFile},
      {"MahrPrf", IsMahrPrfFile},
      {"MahrPcd", IsMahrPcdFile},
      {"UbmAscii", IsUbmAsciiFile},
      {"UbmBinary", IsUbmBinaryFile},
      {"SomicronicMes", IsSomicronicMesFile},
      {"SomicronicProV3", IsSomicronicProV3File},
      {"SomicronicProV2", IsSomicronicProV2File},
      {"Z42Dat", IsZ42DatFile},
      {"VarnliftRwb", IsVarnliftRwbFile},
      {"Qrm3dd", IsQrmPelzor3ddFile},
      {"CresslyImage", IsCresslyImageFile},
      {"Picture", IsPictureFile},
      {"SiscanSip", [](const CString& p) -> BOOL { return CFFLoaderSiscan().CanLoad(p); }},
      {"Dxf", [](const CString& p) -> BOOL { return IsDxfFile(p); }},
      {"Iso5436", [](const CString& p) -> BOOL { return IsIso5436File(p); }},
      {"PsiaTiff", IsPsiaTiffFile}};
  // The prefix goes in front of the name, so the extension survives and the files of the writers
  // aren't overwritten.
  for (const auto& [name, bytes] : files) {
    // Under its own name: some detectors look at the extension too.
    const CString path = Write("probe-" + name, bytes);
    for (const auto& [owner, detect] : detectors) {
      // Asked before the shared head exists, for the same reason as in the test above.
      const BOOL bPlain = detect(path);
      // A new one for each detector, so that nothing an earlier detector did with it can affect
      // this answer.
      CSharedFileHead shared(path);
      EXPECT_EQ(detect(path), bPlain) << name << ", " << owner;
    }
  }
}
