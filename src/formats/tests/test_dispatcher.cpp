#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Array.h"
#include "Exporters.h"
#include "FormatTable.h"
#include "FormatsTestHelpers.h"
#include "KXMatrix16Series.h"
#include "LoadBudget.h"
#include "LoadDispatcher.h"
#include "LoadQuestions.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "PostLoad.h"
#include "PrfFile.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "SdfFile.h"
#include "TiffFixtures.h"
#include "VelkBridge.h"
#include "resource.h"

using namespace ftest;

namespace {

class DispatcherTest : public TempFolderTest {
 protected:
  void TearDown() override {
    SetLoadQuestions(nullptr);
    Clear();
    TempFolderTest::TearDown();
  }
  void Clear() {
    for (INT_PTR k = 0; k < results.GetSize(); ++k) delete results[k];
    results.RemoveAll();
  }
  int Load(const CString& path, int id, int silent = 1) {
    Clear();
    CLoadingStudiableParams params;
    params.m_MultiLayerMode = mode;
    params.m_MicroroughnessPrefs.m_bFilter = bLambdaS;
    return LoadStudiablesFromFile(path, results, silent, 0, id, params);
  }
  CKXMatrix16* At(INT_PTR k) { return static_cast<CKXMatrix16*>(results[k]); }

  CObArray results;
  int mode = 0;
  BOOL bLambdaS = TRUE;  // the short-wavelength filter of loaded profiles
};

// A version-3 NanoScope file of a height and a phase image.
Bytes TwoLayerNanoScope() {
  std::string h = "\\*File list\r\n\\Version: 0x05120005\r\n\\@Sens. Zsens: V 2.0 nm/V\r\n";
  const char* types[2] = {"Phase", "Height"};
  for (int k = 0; k < 2; ++k) {
    h += "\\*Ciao image list\r\n\\Data offset: " + std::to_string(4096 + k * 8) + "\r\n\\Samps/line: 2\r\n";
    h += "\\Number of lines: 2\r\n\\Scan Size: 1 1 ~m\r\n\\@2:Image Data: S [X] \"" + std::string(types[k]) + "\"\r\n";
    h += "\\@2:Z scale: V [Sens. Zsens] (0.001 V/LSB) 65.536 V\r\n";
  }
  h += "\\*File list end\r\n";
  B b;
  b.str(h).pad(4096).i16(1).i16(2).i16(3).i16(4).i16(5).i16(6).i16(7).i16(9);
  return b.v;
}

// A version-3 NanoScope file whose sections all point at one block of side × side samples.
Bytes SharedBlockNanoScope(int nSections, int nSide) {
  std::string h = "\\*File list\r\n\\Version: 0x05120005\r\n\\@Sens. Zsens: V 2.0 nm/V\r\n";
  std::string section = "\\*Ciao image list\r\n\\Data offset: 000000000\r\n\\Samps/line: " + std::to_string(nSide) +
                        "\r\n\\Number of lines: " + std::to_string(nSide) +
                        "\r\n\\Scan Size: 1 1 ~m\r\n\\@2:Image Data: S [X] \"Height\"\r\n"
                        "\\@2:Z scale: V [Sens. Zsens] (0.001 V/LSB) 65.536 V\r\n";
  const size_t nHeader = ((h.size() + section.size() * size_t(nSections) + 64) / 4096 + 1) * 4096;
  const std::string offset = std::to_string(nHeader);
  section.replace(section.find("000000000"), 9, std::string(9 - offset.size(), '0') + offset);
  for (int k = 0; k < nSections; ++k) h += section;
  h += "\\*File list end\r\n";
  B b;
  b.str(h).pad(nHeader);
  for (int k = 0; k < nSide * nSide; ++k) b.i16(k % 1000);
  return b.v;
}

class FakeQuestions : public ILoadQuestions {
 public:
  BOOL ChooseLayers(const CObArray& studiables, int, CUIntArray& flags) override {
    ++nLayerDialogs;
    nOffered = static_cast<int>(studiables.GetSize());
    if (!bOk) return FALSE;
    for (INT_PTR k = 0; k < flags.GetSize(); ++k) flags[k] = k == 1 ? 1 : 0;
    return TRUE;
  }
  BOOL ChooseSdfDataType(int& n) override {
    n = SDF_EXPORT_INT32;
    return TRUE;
  }
  int AskAbsoluteAxes(CKXObject&) override { return IDCANCEL; }
  BOOL EditIsoExportOptions(TIsoExportOptions&) override { return FALSE; }
  BOOL EditAsciiExportOptions(TAsciiExportOptions&) override { return FALSE; }
  BOOL EditAsciiImportOptions(TAsciiImportOptions&) override { return FALSE; }
  bool bOk = true;
  int nLayerDialogs = 0;
  int nOffered = 0;
};

}  // namespace

TEST_F(DispatcherTest, EachFormatByItsIdAndByDetection) {
  auto m = MakeSurface(6, 5);
  ASSERT_TRUE(SaveSdfFile(SDF_EXPORT_INT32, PathOf("s.sdf"), m.get(), nullptr));
  TiffBuilder t(false);
  const size_t strip = t.Blob(Bytes(6, 7));
  t.Short(256, {3}).Short(257, {2}).Short(258, {8}).StripsAt({strip});
  Write("t.tif", t.Build());
  ASSERT_TRUE(SaveVelkObject(PathOf("own.vlk"), m.get()));
  struct {
    const char* file;
    int id;
  } cases[] = {{"s.sdf", 61}, {"t.tif", 232}, {"own.vlk", 4}};
  for (const auto& c : cases)
    for (int id : {c.id, 0, -1, 3, 999}) {
      EXPECT_EQ(Load(PathOf(c.file), id), 1) << c.file << " " << id;
      ASSERT_EQ(results.GetSize(), 1);
      EXPECT_EQ(At(0)->GetFilePath(), PathOf(c.file));
    }
  // The own file keeps the surface's heights.
  ASSERT_EQ(Load(PathOf("own.vlk"), 0), 1);
  EXPECT_NEAR(HeightMmAt(*At(0), 4, 3) - HeightMmAt(*At(0), 0, 0), HeightMmAt(*m, 4, 3) - HeightMmAt(*m, 0, 0), 1e-9);
  // Another format's id refuses; a row without a reader (361) and 441 give nothing.
  EXPECT_EQ(Load(PathOf("s.sdf"), 171), 0);
  EXPECT_EQ(Load(PathOf("s.sdf"), 77), 0);
  EXPECT_FALSE(IsFormatReaderAvailable(361));
  EXPECT_TRUE(IsFormatReaderAvailable(61));
  EXPECT_EQ(Load(PathOf("s.sdf"), 361), 0);
  EXPECT_EQ(Load(PathOf("s.sdf"), 441), 0);
  EXPECT_EQ(results.GetSize(), 0);
  // "*.*", a folder and a missing file.
  EXPECT_EQ(Load(u"*.*", 0), 0);
  EXPECT_EQ(Load(CString::FromUtf8(m_root.string()), 0), 0);
  EXPECT_EQ(Load(PathOf("none.sdf"), 0), 0);
  EXPECT_TRUE(IsImportableFile(PathOf("s.sdf")));
  EXPECT_FALSE(IsImportableFile(PathOf("*.sdf")));
}

TEST_F(DispatcherTest, AsciiExportReadBackByDetectionWithItsOwnSteps) {
  // The export's default units (mm, mm, um) are the ASCII reader's: a table of points it writes
  // comes back by detection with its steps, whatever the separator; a profile likewise (its heights
  // as written: no short-wavelength filter on load).
  bLambdaS = FALSE;
  struct {
    int nx, ny, separator;
    bool bHole;
  } cases[] = {{7, 5, 2, false}, {7, 5, 0, true}, {6, 4, 1, false}, {6, 4, 3, false}, {40, 1, 2, false}};
  for (const auto& c : cases) {
    auto m = MakeSurface(c.nx, c.ny, 300, [&](int i, int j) { return c.bHole && i == 5 && j == 3; });
    TAsciiExportOptions e;
    e.nSeparatorIndex = c.separator;
    const CString path = PathOf("export.txt");
    ASSERT_TRUE(SaveAsciiDataFileWithOptions(e, path, m.get(), nullptr));
    SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << " separator " << c.separator);
    ASSERT_EQ(Load(path, 0), 1);
    ASSERT_EQ(results.GetSize(), 1);
    const CKXMatrix16& back = *At(0);
    ASSERT_EQ(back.GetNx(), c.nx);
    ASSERT_EQ(back.GetNy(), c.ny);
    EXPECT_NEAR(back.GetStepMm(1), m->GetStepMm(1), 1e-6 * m->GetStepMm(1));
    if (c.ny > 1) EXPECT_NEAR(back.GetStepMm(2), m->GetStepMm(2), 1e-6 * m->GetStepMm(2));
    for (int j = 0; j < c.ny; ++j)
      for (int i = 0; i < c.nx; ++i) {
        ASSERT_EQ(IsMeasured(back, i, j), IsMeasured(*m, i, j)) << i << "," << j;
        if (IsMeasured(*m, i, j))
          EXPECT_NEAR(HeightMmAt(back, i, j) - HeightMmAt(back, 0, 0), HeightMmAt(*m, i, j) - HeightMmAt(*m, 0, 0), 2e-8);
      }
  }
  // A scattered cloud in a text file is no scan: the point-cloud reader still grids it, in the
  // import units of its settings.
  std::string cloud;
  for (int k = 0; k < 300; ++k)
    cloud += std::to_string((k * 37) % 101) + " " + std::to_string((k * 53) % 89) + " " + std::to_string(k % 7) + "\n";
  ASSERT_EQ(Load(Write("cloud.txt", Bytes(cloud.begin(), cloud.end())), 0), 1);
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(At(0)->GetStepUnit(1), CString(u"\u00B5m"));
}

TEST_F(DispatcherTest, AutomaticDetectionStopsAtAnUnreadableTiff) {
  TiffBuilder t(false);
  const size_t strip = t.Blob(Bytes(6, 7));
  t.Short(256, {3}).Short(257, {2}).Short(258, {8}).Short(259, {5}).StripsAt({strip});
  EXPECT_EQ(Load(Write("c.tif", t.Build()), 0), 0);
  EXPECT_EQ(results.GetSize(), 0);
}

// A refused file says why: the failing reader's own words, or that no reader knows it.
TEST_F(DispatcherTest, RefusedFilesCarryTheReason) {
  TiffBuilder t(false);
  const size_t strip = t.Blob(Bytes(6, 7));
  t.Short(256, {3}).Short(257, {2}).Short(258, {8}).Short(259, {5}).StripsAt({strip});
  const CString compressed = Write("c.tif", t.Build());
  std::string four = "\\*File list\r\n\\Version: 0x05120005\r\n\\*Ciao image list\r\n\\Data offset: 4096\r\n";
  four += "\\Bytes/pixel: 4\r\n\\Samps/line: 2\r\n\\Number of lines: 2\r\n\\*File list end\r\n";
  B b;
  b.str(four).pad(4096).i32(1).i32(2).i32(3).i32(4);
  const CString fourBytes = Write("four.000", b.v);
  const CString notes = WriteText("notes.txt", "Meeting notes\nnothing to measure\n");
  Bytes junk{'Q', 'J', 'N', 'K'};
  for (int k = 0; k < 2000; ++k) junk.push_back(static_cast<BYTE>((k * 73 + 11) % 251));
  const CString unknown = Write("notes.bin", junk);
  // A FIFO under a studiable's name held the open for good.
  const CString fifo = Write("pipe.vlk", Bytes());
  ::unlink(fifo.ToUtf8().c_str());
  ASSERT_EQ(::mkfifo(fifo.ToUtf8().c_str(), 0600), 0);
  struct Case {
    CString path;
    int id;
    const char16_t* reason;
  };
  for (const Case& c : {Case{compressed, 0, u"unsupported variant: TIFF compression"},
                        Case{compressed, 232, u"unsupported variant: TIFF compression"},
                        Case{fourBytes, 0, u"unsupported variant: NanoScope bytes per pixel"},
                        Case{notes, 0, u"invalid value: ASCII profile points"},
                        Case{notes, 232, u"no reader recognises its format"},
                        Case{fifo, 0, u"not a regular file"}, Case{u"/dev/zero", 0, u"not a regular file"},
                        // (some detector takes any bytes: its reader then finds nothing)
                        Case{unknown, 0, IsImportableFile(unknown) ? u"no studiable could be read from it"
                                                                   : u"no reader recognises its format"}}) {
    SCOPED_TRACE(c.path.ToUtf8());
    EXPECT_EQ(Load(c.path, c.id), 0);
    EXPECT_EQ(GetLoadFailureReason(), CString(c.reason));
    EXPECT_EQ(DescribeLoadFailure(c.path), c.path + u": " + c.reason);
  }
  // A success clears the reason of the previous failure.
  ASSERT_EQ(Load(Write("two.000", TwoLayerNanoScope()), 0), 1);
  EXPECT_TRUE(GetLoadFailureReason().IsEmpty());
}

TEST_F(DispatcherTest, LayersOfAMultiLayerFile) {
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 1;  // the reader returns every image
  const CString path = Write("two.000", TwoLayerNanoScope());
  // Mode 0: the flagged layers, or the first when none is flagged.
  mode = 0;
  ASSERT_EQ(Load(path, 143, 0), 1);
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(At(0)->GetName(), CString(u"two (Phase)"));
  // Mode 1: every layer; mode 2 silent: every layer.
  mode = 1;
  ASSERT_EQ(Load(path, 0, 0), 1);
  EXPECT_EQ(results.GetSize(), 2);
  mode = 2;
  ASSERT_EQ(Load(path, 143, 1), 1);
  EXPECT_EQ(results.GetSize(), 2);
  // Mode 2 asked: the dialog's choice; Cancel gives 2 with the studiables left to the caller.
  FakeQuestions q;
  SetLoadQuestions(&q);
  ASSERT_EQ(Load(path, 143, 0), 1);
  EXPECT_EQ(q.nLayerDialogs, 1);
  ASSERT_EQ(results.GetSize(), 1);
  EXPECT_EQ(At(0)->GetName(), CString(u"two (Height)"));
  q.bOk = false;
  EXPECT_EQ(Load(path, 143, 0), 2);
  EXPECT_EQ(results.GetSize(), 2);
  // One studiable never asks.
  auto m = MakeSurface(3, 3);
  ASSERT_TRUE(SaveSdfFile(SDF_EXPORT_INT32, PathOf("one.sdf"), m.get(), nullptr));
  q.nLayerDialogs = 0;
  ASSERT_EQ(Load(PathOf("one.sdf"), 61, 0), 1);
  EXPECT_EQ(q.nLayerDialogs, 0);
}

// Sections that each fit in the file but all point at one block: a load takes the file's bytes a few
// times at most in all, not once per section; two sections over one block still read.
TEST_F(DispatcherTest, SectionsThatAllPointAtOneBlockAreBoundedInAll) {
  GetPreferences().m_FileFiltersPrefs.m_nLoadingMethod = 1;  // the reader returns every image
  mode = 1;
  constexpr int kSide = 256;
  struct Case {
    int nSections;
    bool bRead;
  };
  for (const Case& c : {Case{1, true}, Case{2, true}, Case{1000, false}}) {
    SCOPED_TRACE(c.nSections);
    const Bytes bytes = SharedBlockNanoScope(c.nSections, kSide);
    const ULONGLONG nBlock = ULONGLONG(kSide) * kSide * 2;
    // the sections together read past the bound only in the last case
    EXPECT_EQ(c.nSections * nBlock > CLoadBudget::READS_PER_INPUT_BYTE * bytes.size() + CLoadBudget::READ_SLACK_BYTES,
              !c.bRead);
    const CString path = Write("shared.000", bytes);
    ASSERT_EQ(Load(path, 0, 0), c.bRead ? 1 : 0);
    if (c.bRead) {
      EXPECT_EQ(results.GetSize(), c.nSections);
    } else {
      EXPECT_EQ(results.GetSize(), 0);
      EXPECT_NE(GetLoadFailureReason().Find(u"more often than it holds"), -1) << GetLoadFailureReason().ToUtf8();
    }
  }
}

TEST_F(DispatcherTest, PostLoadSteps) {
  // Negative Z step: positive step, turned heights and offset.
  auto m = MakeSurface(3, 2);
  m->SetStep(3, -2.0);
  m->SetAxisOffset(3, 5.0);
  const LONG s = m->At(1, 0);
  ASSERT_TRUE(MakeAxisStepsPositive(m.get()));
  EXPECT_DOUBLE_EQ(m->GetStep(3), 2.0);
  EXPECT_DOUBLE_EQ(m->GetAxisOffset(3), -5.0);
  EXPECT_EQ(m->At(1, 0), -s);
  // Negative X step: the points of each row reversed; a profile keeps a negative Y step.
  auto p = MakeSurface(4, 1);
  const LONG first = p->At(0, 0), last = p->At(3, 0);
  p->SetStep(1, -1.0);
  p->SetStep(2, -1.0);
  MakeAxisStepsPositive(p.get());
  EXPECT_EQ(p->At(0, 0), last);
  EXPECT_EQ(p->At(3, 0), first);
  EXPECT_DOUBLE_EQ(p->GetStep(2), -1.0);
  // Axes check: a profile of X step 0 fails.
  CObArray arr;
  arr.Add(p.get());
  EXPECT_TRUE(ValidateLoadedAxes(arr));
  p->SetStep(1, 0);
  EXPECT_FALSE(ValidateLoadedAxes(arr));
  // Unit texts take the micro sign.
  p->SetStepUnit(1, u"um");
  NormaliseAxisUnitTexts(p.get());
  EXPECT_EQ(p->GetStepUnit(1), CString(u"µm"));
  // Absolute axes: 2 asks only when not silent, and a cancel ends the load.
  ShellWriteProfileInt(u"Prefs", u"nAbsoluteAxesOperation", 2);
  FakeQuestions q;
  SetLoadQuestions(&q);
  EXPECT_EQ(ApplyAbsoluteAxesPreference(m.get(), TRUE, FALSE), 1);
  EXPECT_EQ(ApplyAbsoluteAxesPreference(m.get(), FALSE, FALSE), 2);
  ShellWriteProfileInt(u"Prefs", u"nAbsoluteAxesOperation", 1);
  EXPECT_EQ(ApplyAbsoluteAxesPreference(m.get(), FALSE, FALSE), 1);
  EXPECT_TRUE(m->m_bZAbsolute);
}

TEST_F(DispatcherTest, OwnFormatBridgeLeavesTheCallersStudiable) {
  auto m = MakeSurface(7, 4, 300, [](int i, int j) { return i == j; });
  const auto before = std::unique_ptr<CKXMatrix16>(static_cast<CKXMatrix16*>(m->Clone()));
  ASSERT_TRUE(SaveVelkObject(PathOf("p.vlk"), m.get()));
  EXPECT_TRUE(m->IsEqual(before.get()));
  ASSERT_TRUE(IsVelkFile(PathOf("p.vlk")));
  std::unique_ptr<CKXObject> back(LoadVelkFile(PathOf("p.vlk"), TRUE, TRUE, TRUE));
  ASSERT_TRUE(back);
  auto* b = static_cast<CKXMatrix16*>(back.get());
  EXPECT_EQ(b->GetName(), CString(u"p"));
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(IsMeasured(*b, i, j), i != j);
  EXPECT_FALSE(IsVelkFile(WriteText("x.vlk", "not a surface")));
  EXPECT_FALSE(SaveVelkObject(u"", m.get()));
  EXPECT_TRUE(IsDocumentFileName(u"/a/b.QrL"));
  EXPECT_TRUE(IsDocumentFileName(u"\"/a/b.qrl\""));
  EXPECT_FALSE(IsDocumentFileName(u"/a/b.qrl.bak"));
  EXPECT_TRUE(IsMasterPageFileName(u"x.QPG"));
}

TEST(FormatTable, ListFilterAndGate) {
  TFileFilterFlags none;
  CFileFormatList list;
  FillFileFormatList(list, none);
  std::vector<int> ids;
  for (const auto& e : list) ids.push_back(e.nFormatId);
  EXPECT_EQ(ids, (std::vector<int>{1, 0, 4, 5, 6, 7, 8, 9, 251, 0}));
  CString filter;
  std::vector<int> parallel;
  BuildOpenFilterString(list, &filter, &parallel);
  EXPECT_EQ(filter.Right(2), CString(u"||"));
  EXPECT_EQ(filter.Find(u"|||"), -1);
  EXPECT_EQ(parallel, ids);

  TFileFormatEntry own;
  ASSERT_TRUE(FindFileFormatEntry(1, &own));
  CStringArray exts;
  GetFilterExtensions(own, 2, exts);
  ASSERT_EQ(exts.GetSize(), 2);
  EXPECT_EQ(exts[0], CString(u".VLK"));
  EXPECT_EQ(exts[1], CString(u".PRO"));
  exts.RemoveAll();
  GetFilterExtensions(own, 1, exts);
  EXPECT_EQ(exts[0], CString(u"VLK"));

  for (const WCHAR* e : {u".vlk", u".Vlk", u".VLK"}) {
    EXPECT_TRUE(IsImportableExtension(e, nullptr, FALSE));
    EXPECT_TRUE(IsImportableExtension(e, &none, TRUE));
  }
  EXPECT_FALSE(IsImportableExtension(u"", nullptr, FALSE));
  EXPECT_TRUE(IsImportableExtension(u".fd3", nullptr, FALSE));
  TFileFilterFlags all;
  for (int& f : all.flags) f = 1;
  EXPECT_FALSE(IsImportableExtension(u".fd3", &all, TRUE));
  TFileFilterFlags generic;
  generic.flags[31] = 1;
  EXPECT_FALSE(IsImportableExtension(u".txt", &generic, TRUE));
  generic.flags[32] = 1;
  EXPECT_TRUE(IsImportableExtension(u".txt", &generic, TRUE));
  EXPECT_TRUE(IsImportableExtension(u".sip", nullptr, FALSE));
  EXPECT_FALSE(IsImportableExtension(u".sip", &generic, TRUE));
  FillFileFormatList(list, all);
  EXPECT_EQ(list.size(), 66u);  // every pair but the Omicron and ICS entries; "All formats" twice
}

TEST_F(DispatcherTest, ShortWavelengthFilterOnLoad) {
  // A 2 mm profile: a 0.5 mm wave of 1000 steps under a 4 µm ripple of 200 steps.
  auto makeProfile = [](int n) {
    auto p = MakeSurface(n, 1, 0);
    p->SetStep(1, 1.0);  // µm
    for (int i = 0; i < n; ++i)
      p->At(i, 0) = static_cast<LONG>(std::lround(1000 * std::sin(2 * M_PI * i / 500.0) + 200 * std::sin(2 * M_PI * i / 4.0)));
    p->RecomputeZRange();
    return p;
  };
  // Largest distance to the long wave alone, away from the ends.
  auto rippleLeft = [](const CKXMatrix16& p) {
    double worst = 0;
    for (int i = 200; i < p.GetNx() - 200; ++i)
      worst = std::max(worst, std::fabs(HeightAt(p, i, 0) - HeightAt(p, 200, 0) -
                                        1000e-3 * (std::sin(2 * M_PI * i / 500.0) - std::sin(2 * M_PI * 200 / 500.0))));
    return worst;  // µm
  };
  CLoadingStudiableParams params;
  params.m_MicroroughnessPrefs.m_bFilter = FALSE;
  auto p = makeProfile(2001);
  EXPECT_EQ(ApplyLambdaSFilterOnLoad(params, p.get(), CProxyBarGraph(nullptr)), 1);
  EXPECT_GT(rippleLeft(*p), 0.15);

  params.m_MicroroughnessPrefs.m_bFilter = TRUE;
  params.m_MicroroughnessPrefs.m_nCutoffChoice = 2;  // 25 µm
  EXPECT_EQ(ApplyLambdaSFilterOnLoad(params, p.get(), CProxyBarGraph(nullptr)), 1);
  EXPECT_LT(rippleLeft(*p), 0.02);

  // The user's cut-off, over every member of a series of profiles.
  params.m_MicroroughnessPrefs.m_nCutoffChoice = 3;
  params.m_MicroroughnessPrefs.m_dCustomCutoff = 0.025;
  CKXMatrix16Series series(2);
  series.SetMember(0, makeProfile(2001).release());
  series.SetMember(1, makeProfile(2001).release());
  series.UpdateReferenceMember();
  EXPECT_EQ(ApplyLambdaSFilterOnLoad(params, &series, CProxyBarGraph(nullptr)), 1);
  for (int k = 0; k < 2; ++k) EXPECT_LT(rippleLeft(*series.GetMember(k)), 0.02) << k;

  // Surfaces, and profiles shorter than twice the cut-off, stay as they came.
  auto s = MakeSurface(40, 3);
  const std::vector<LONG> before(s->GetSamples(), s->GetSamples() + 120);
  EXPECT_EQ(ApplyLambdaSFilterOnLoad(params, s.get(), CProxyBarGraph(nullptr)), 1);
  EXPECT_EQ(std::vector<LONG>(s->GetSamples(), s->GetSamples() + 120), before);
  auto shortProfile = makeProfile(40);
  const LONG first = shortProfile->At(1, 0);
  EXPECT_EQ(ApplyLambdaSFilterOnLoad(params, shortProfile.get(), CProxyBarGraph(nullptr)), 1);
  EXPECT_EQ(shortProfile->At(1, 0), first);
}

// A profile saved in the program's own format opens as it was saved, with the short-wavelength
// filter of new profiles switched on: it is not filtered a second time.
TEST_F(DispatcherTest, OwnProfileFilesReopenAsSaved) {
  auto p = MakeSurface(2001, 1, 0);
  p->SetStep(1, 1.0);  // µm: a 2 mm profile with a 4 µm ripple the filter would take away
  for (int i = 0; i < 2001; ++i)
    p->At(i, 0) = static_cast<LONG>(std::lround(1000 * std::sin(2 * M_PI * i / 500.0) + 200 * std::sin(2 * M_PI * i / 4.0)));
  p->RecomputeZRange();
  const std::vector<LONG> saved(p->GetSamples(), p->GetSamples() + 2001);
  const CString path = PathOf("ripple.pro");
  ASSERT_TRUE(SaveVelkObject(path, p.get()));
  bLambdaS = TRUE;
  for (int id : {0, 1}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(Load(path, id), 1);
    ASSERT_EQ(results.GetSize(), 1);
    ASSERT_EQ(At(0)->GetNx(), 2001);
    EXPECT_EQ(std::vector<LONG>(At(0)->GetSamples(), At(0)->GetSamples() + 2001), saved);
  }
  // Another maker's profile is still filtered when it comes in.
  const CString prf = PathOf("ripple.prf");
  ASSERT_TRUE(SavePrfFile(prf, p.get()));
  ASSERT_EQ(Load(prf, 0), 1);
  EXPECT_NE(std::vector<LONG>(At(0)->GetSamples(), At(0)->GetSamples() + 2001), saved);
}
