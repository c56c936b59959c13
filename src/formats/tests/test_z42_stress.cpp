// Wafer-stress pairs (stress XML and height map) read into discs and written back.
#include <gtest/gtest.h>

#include <filesystem>

#include "Array.h"
#include "DiscMatrix.h"
#include "FormatsTestHelpers.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "Units.h"
#include "Z42StressFile.h"

using namespace ftest;

namespace {

// Builds a synthetic wafer, saves it as a stress XML with a height map beside it, and loads the
// pair back through either name. The two files belong together by their shared stem, so a test
// that replaces one must put both under the same stem before loading. Other tests write the XML by
// hand to find out which texts it needs, how elements are matched and when a pair is refused. The
// property tests use LoadXmlDocument and SaveStressPropertiesXml alone, without a map.
class Z42StressTest : public TempFolderTest {};

// An odd number of points gives each scan a true middle at i = 50, the lowest point of the bowl.
constexpr int NX = 101, NY = 6;

// The three texts every stress file must have, under an open root "a".
const std::string kHeader = "<a><Version>7.2</Version><LastModified>now</LastModified><FileType>StressData3D</FileType>";

// Radial scans: each its own tilt and height under one bowl, 1 nm steps, 0.1 mm apart, 2° between
// scans.
std::unique_ptr<CDiscMatrix> MakeWafer(int nx = NX, int ny = NY) {
  auto d = std::make_unique<CDiscMatrix>(nx, ny);
  d->SetStepUnit(1, u"mm");
  d->SetLengthUnit(1, u"mm");
  d->SetUnitRatio(1, 1.0);
  d->SetStep(1, 0.1);
  d->SetStepUnit(2, u"deg");
  d->SetLengthUnit(2, u"deg");
  d->SetUnitRatio(2, 1.0);
  d->SetStep(2, 2.0);
  d->SetStepUnit(3, u"nm");
  d->SetLengthUnit(3, u"µm");
  // 1000 nm to the µm; with a step of 1, a sample's integer value is its height in nanometres.
  d->SetUnitRatio(3, 1000);
  d->SetStep(3, 1.0);
  // Scan 3, for example, is 1500 + 7 * i + (i - 50)²: 4000 at the left end, 1850 in the middle and
  // 4700 at the right end. Levelling must remove the 500 * j and the tilt, which differ from scan
  // to scan, and leave the bowl, which does not.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) d->At(i, j) = 500 * j + (j - 2) * 7 * i + (i - 50) * (i - 50);
  d->RecomputeZRange();
  return d;
}

}  // namespace

TEST_F(Z42StressTest, PairWrittenAndReadBack) {
  auto wafer = MakeWafer();
  ASSERT_EQ(wafer->GetStudiableType(), STUDIABLE_DISC);
  // Only the XML is named; the map is written beside it as wafer.map.
  ASSERT_TRUE(SaveZ42StressMapFile(PathOf("wafer.xml"), wafer.get()));
  const Bytes xmlBytes = Read(PathOf("wafer.xml"));
  const std::string xml(xmlBytes.begin(), xmlBytes.end());
  // The interval of 2 is the step of the disc's second axis. RecipeId has no value here, yet its
  // element must be written.
  for (const char* part : {"<FileType>StressData3D</FileType>", "<Version>7.2</Version>",
                           "<DataType>Surface</DataType>", "<RadialScanInterval>2</RadialScanInterval>",
                           "<WaferDiameter>0.02</WaferDiameter>", "<RecipeId></RecipeId>"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;

  // Either file of the pair, by its id and by detection.
  CLoadingStudiableParams params;
  for (const char* name : {"wafer.xml", "wafer.map"}) {
    const CString path = PathOf(name);
    EXPECT_TRUE(IsZ42StressFile(path)) << name;
    auto d = Own(LoadZ42StressFile(path));
    ASSERT_TRUE(d) << name;
    EXPECT_EQ(d->GetStudiableType(), STUDIABLE_DISC) << name;
    EXPECT_EQ(d->GetNx(), NX);
    EXPECT_EQ(d->GetNy(), NY);
    EXPECT_NEAR(d->GetStep(2), 2.0, 1e-12);
    EXPECT_EQ(d->GetLengthUnit(2), CString(u"deg"));
    // 101 points 0.1 mm apart span 10 mm, and the loaded scan is centred on zero, so it starts at
    // -5 mm. The factor makes the check independent of the unit the loader picks.
    EXPECT_NEAR(d->GetAxisOffset(1) * UnitToMillimetreFactor(d->GetLengthUnit(1)), -5.0, 1e-9) << name;
    EXPECT_EQ(d->GetName(), CString(u"wafer"));
    // Each scan levelled on its ends and centred: the bowl alone, 0 in the middle, whatever the scan.
    for (int j = 0; j < NY; ++j) {
      // The factor 1e6 turns millimetres into nanometres.
      EXPECT_NEAR(HeightMmAt(*d, 50, j) * 1e6, 0, 30) << j;
      // The ends stand 50² = 2500 nm above the middle.
      EXPECT_NEAR((HeightMmAt(*d, 0, j) - HeightMmAt(*d, 50, j)) * 1e6, 2500, 40) << j;
      // Shows that the tilt is gone: in scan 5 the raw ends differ by 3 * 7 * 100 = 2100 nm.
      EXPECT_NEAR((HeightMmAt(*d, 100, j) - HeightMmAt(*d, 0, j)) * 1e6, 0, 5) << j;
    }
  }
  CObArray results;
  EXPECT_EQ(LoadStudiablesFromFile(PathOf("wafer.xml"), results, 1, 0, 77, params), 1);
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(static_cast<CKXObject*>(results[0])->GetStudiableType(), STUDIABLE_DISC);
  delete results[0];

  // A file without its companion is not taken.
  std::filesystem::remove(m_root / "wafer.map");
  EXPECT_FALSE(IsZ42StressFile(PathOf("wafer.xml")));
  EXPECT_EQ(LoadStudiablesFromFile(PathOf("wafer.xml"), results, 1, 0, 77, params), 0);
}

TEST_F(Z42StressTest, AMapThatCannotBeWrittenLeavesNoXml) {
  // A directory already holding the map's name makes the map impossible to create. The save must
  // then fail as a whole and leave no XML that lacks its map.
  std::filesystem::create_directory(m_root / "w.map");
  auto wafer = MakeWafer();
  EXPECT_FALSE(SaveZ42StressMapFile(PathOf("w.xml"), wafer.get()));
  EXPECT_FALSE(std::filesystem::exists(m_root / "w.xml"));
  EXPECT_FALSE(SaveZ42StressMapFile(PathOf("v.xml"), nullptr));
}

TEST_F(Z42StressTest, StressXmlAndRefusedPairs) {
  TStressProperties p;
  // The text gathers the hard cases: a byte order mark, an entity, header texts at two depths, a
  // second Speed outside StressProperties, an element without text, and a name that merely begins
  // like a known one.
  WriteText("s.xml",
            "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Root><Version>7.1</Version><Header><FileType>X &amp; Y</FileType>"
            "<LastModified>today</LastModified></Header><Speed>9</Speed><StressProperties>\n<RecipeId/>"
            "<Speed unit=\"mm/s\"> 3 </Speed><RadialScanIntervalX>4</RadialScanIntervalX></StressProperties></Root>");
  // Set beforehand to tell a field left alone from one overwritten with an empty text.
  p.RecipeId = u"kept";
  ASSERT_EQ(LoadXmlDocument(p, PathOf("s.xml")), 1);
  EXPECT_EQ(p.Version, CString(u"7.1"));
  EXPECT_EQ(p.FileType, CString(u"X & Y"));
  EXPECT_EQ(p.LastModified, CString(u"today"));
  EXPECT_EQ(p.Speed, CString(u" 3 "));  // the value inside StressProperties, as the file has it
  EXPECT_EQ(p.RecipeId, CString(u"kept"));  // an element without text leaves the field
  // Element names must match whole: RadialScanIntervalX does not fill RadialScanInterval.
  EXPECT_TRUE(p.RadialScanInterval.IsEmpty());
  for (const char* text : {"", "not xml", "   "}) EXPECT_EQ(LoadXmlDocument(p, WriteText("n.xml", text)), 0) << text;
  EXPECT_EQ(LoadXmlDocument(p, PathOf("missing.xml")), 0);

  // A good height map under stress files that cannot be used, and good stress files over maps that
  // cannot become discs.
  auto wafer = MakeWafer();
  ASSERT_TRUE(SaveZ42StressMapFile(PathOf("g.xml"), wafer.get()));
  auto narrow = MakeWafer(10, NY);  // 5 % of 10 points is none: no end to level on
  // A single scan has no second one to form a disc with. Saving it still works; the refusal comes
  // at loading.
  auto line = MakeWafer(NX, 1);
  ASSERT_TRUE(SaveZ42StressMapFile(PathOf("narrow.xml"), narrow.get()));
  ASSERT_TRUE(SaveZ42StressMapFile(PathOf("line.xml"), line.get()));
  // The same good map goes under each bad XML, so a refusal can only come from the XML.
  const Bytes map = Read(PathOf("g.map"));
  const struct {
    const char* name;
    std::string xml;
  } refused[] = {{"a zero interval", kHeader + "<StressProperties><RadialScanInterval>0</RadialScanInterval></StressProperties></a>"},
                 {"a word for the interval", kHeader + "<StressProperties><RadialScanInterval>ten</RadialScanInterval></StressProperties></a>"},
                 {"no interval", kHeader + "</a>"},
                 {"no header", "<a><StressProperties><RadialScanInterval>2</RadialScanInterval></StressProperties></a>"},
                 {"not XML", "RadialScanInterval=2"}};
  for (const auto& r : refused) {
    WriteText("r.xml", r.xml);
    Write("r.map", map);
    // Detection accepts the pair even when the XML is unusable, since its content is judged only
    // by the load that follows.
    EXPECT_TRUE(IsZ42StressFile(PathOf("r.map"))) << r.name;
    EXPECT_FALSE(Own(LoadZ42StressFile(PathOf("r.map")))) << r.name;
  }
  EXPECT_FALSE(Own(LoadZ42StressFile(PathOf("narrow.xml"))));
  EXPECT_FALSE(Own(LoadZ42StressFile(PathOf("line.xml"))));

  // The callback writes a usable XML under the stem h each time, so the bytes of h.map are all
  // that is on trial. No result is expected: the load may give a disc or null, and delete takes
  // either.
  SweepHostile(*this, map, "h.map", [&](const CString& path) {
    WriteText("h.xml", kHeader + "<StressProperties><RadialScanInterval>1.5</RadialScanInterval></StressProperties></a>");
    delete LoadZ42StressFile(path);
  });
}

TEST_F(Z42StressTest, PropertiesRoundTripInTheirOrder) {
  TStressProperties written;
  written.FilePath = u"d:\\w\\pre.xml";
  written.Version = u"7.2";
  written.LastModified = u"2024/03/07 14:05:09";
  written.FileType = u"StressData3D";
  written.AlignmentReference = u"Notch";
  written.AlignmentAngle = u"90";
  // Holds characters that XML must escape and one outside ASCII, so both the escaping and the
  // encoding have to survive the round trip.
  written.MaterialName = u"Si <100> & \u00e9";
  written.ProfileType = u"Radial";
  ASSERT_EQ(SaveStressPropertiesXml(written, PathOf("rt.xml")), 1);
  const Bytes bytes = Read(PathOf("rt.xml"));
  const std::string xml(bytes.begin(), bytes.end());
  size_t at = xml.find("<QPProfilerFileHeader>");
  ASSERT_NE(at, std::string::npos);
  for (const char* element : {"<Version>", "<FilePath>", "<LastModified>", "<FileType>", "<StressProperties>",
                              "<RecipeId>", "<DataType>", "<WaferDiameter>", "<RadialScanInterval>", "<Speed>",
                              "<SamplingRate>", "<AlignmentReference>", "<AlignmentAngle>", "<MaterialName>",
                              "<WaferElasticConstant>", "<WaferThickness>", "<PoissonsRatio>", "<YoungsModulus>",
                              "<StylusForce>", "<RangeResolution>", "<ProfileType>"}) {
    // Each search starts at the previous match, so an element written too early is not found.
    // Elements whose fields were never set, such as RecipeId, must be there too.
    const size_t next = xml.find(element, at);
    ASSERT_NE(next, std::string::npos) << element << " after " << at;
    at = next;
  }

  TStressProperties read;
  ASSERT_EQ(LoadXmlDocument(read, PathOf("rt.xml")), 1);
  EXPECT_TRUE(read.FilePath.IsEmpty());  // not read back
  // Speed was never set: its empty element must read back as an empty field.
  for (auto field : {&TStressProperties::Version, &TStressProperties::LastModified, &TStressProperties::FileType,
                     &TStressProperties::AlignmentReference, &TStressProperties::AlignmentAngle,
                     &TStressProperties::MaterialName, &TStressProperties::ProfileType, &TStressProperties::Speed})
    EXPECT_EQ(read.*field, written.*field);
}

TEST_F(Z42StressTest, HeaderTextsDecideWhetherAFileLoads) {
  // The first case is the same text as "no interval" in the refused pairs: the XML reads well by
  // itself, and only making a disc of it needs the interval. An element without text counts as
  // missing.
  const struct {
    const char* name;
    std::string xml;
    int result;
  } cases[] = {
      {"no properties", kHeader + "</a>", 1},
      {"no LastModified", "<a><Version>1</Version><FileType>StressData3D</FileType></a>", 0},
      {"no Version", "<a><LastModified>1</LastModified><FileType>StressData3D</FileType></a>", 0},
      {"no FileType", "<a><Version>1</Version><LastModified>1</LastModified></a>", 0},
      {"an empty LastModified", "<a><Version>1</Version><LastModified/><FileType>S</FileType></a>", 0},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that no field is left over from the one before.
    TStressProperties p;
    EXPECT_EQ(LoadXmlDocument(p, WriteText("h.xml", c.xml)), c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(p.FileType, CString(u"StressData3D")) << c.name;
      for (auto field : {&TStressProperties::RecipeId, &TStressProperties::DataType, &TStressProperties::WaferDiameter,
                         &TStressProperties::RadialScanInterval, &TStressProperties::Speed,
                         &TStressProperties::SamplingRate, &TStressProperties::AlignmentReference,
                         &TStressProperties::AlignmentAngle, &TStressProperties::MaterialName,
                         &TStressProperties::WaferElasticConstant, &TStressProperties::WaferThickness,
                         &TStressProperties::PoissonsRatio, &TStressProperties::YoungsModulus,
                         &TStressProperties::StylusForce, &TStressProperties::RangeResolution,
                         &TStressProperties::ProfileType})
        EXPECT_TRUE((p.*field).IsEmpty()) << c.name;
    } else {
      // Most refused texts do contain a Version, so the fields may be filled only after all three
      // header texts have been found.
      EXPECT_TRUE(p.Version.IsEmpty()) << c.name;  // a refused file changes nothing
    }
  }
}
