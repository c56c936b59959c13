// The contour test dialog: local slopes written one a line, one-sided at the ends; names that are not
// one file name refused; a failed write leaves no partial file and is logged.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContourAnalysis.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "FileSystem.h"
#include "KXMatrix16.h"
#include "NumbersPrefs.h"
#include "SpyLog.h"
#include "TestContourDlg.h"
#include "registry_fixture.h"
#include "trace_log.h"
#include "resource.h"

namespace {

// The line break after the last slope adds no empty entry, so the size equals the number of points
// written. A file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  return lines;
}

// The expected text of one line, made with the same fit and the same number format as the writer,
// so that strings can be compared exactly whatever the number preferences are. The bounds are
// given by the caller, which is what tests the writer's window.
std::string Slope(const CContourAnalysis& a, int first, int last) {
  double slope = 0, intercept = 0;
  a.FitLine(first, last, slope, intercept);
  return FormatNumberWithPrefs(slope).ToUtf8() + ",";
}

// Gives each test an analysis whose points it fills itself and a folder of its own under the
// temporary folder. The analysis is built on a raw pointer to the matrix, so the matrix is made
// first and outlives it.
class ContourTestDialog : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    profile = std::make_unique<CKXMatrix16>(10, 1);
    analysis = std::make_unique<CContourAnalysis>(profile.get());
    folder = std::filesystem::path(QGetTempFolder().ToUtf8()) / "contour-test-dialog";
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // The overload with an error code does not throw when the folder cannot be removed, so the
    // rest of the teardown still runs.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    analysis.reset();
    RegistryTest::TearDown();
  }
  // Replaces the points with n samples of y, 0.01 apart. The number of points is independent of
  // the 10 samples of the matrix.
  void Profile(int n, double (*y)(double)) {
    analysis->m_Points.clear();
    for (int i = 0; i < n; ++i) analysis->m_Points.emplace_back(i * 0.01, y(i * 0.01));
  }
  CString Path(const char* name) const { return CString::FromUtf8((folder / name).string().c_str()); }

  std::unique_ptr<CKXMatrix16> profile;
  std::unique_ptr<CContourAnalysis> analysis;
  std::filesystem::path folder;
};

}  // namespace

TEST_F(ContourTestDialog, OneSlopeALineWithOneSidedWindowsAtTheEnds) {
  Profile(300, [](double x) { return 0.25 * x - 1; });
  ASSERT_TRUE(WriteLocalSlopes(analysis.get(), Path("line.txt"), 100));
  const auto straight = Lines(folder / "line.txt");
  ASSERT_EQ(straight.size(), 300u);
  // On a straight line the cut windows at the ends give the same slope as the full ones, so one
  // text must repeat 300 times.
  for (const std::string& l : straight) EXPECT_EQ(l, straight[0]);
  EXPECT_EQ(straight[0], FormatNumberWithPrefs(0.25).ToUtf8() + ",");

  // On x * x the fitted slope over evenly spaced samples is the sum of the two end positions, so a
  // wrong window changes the text: point 20 over 0 to 70 gives 0 + 0.7 = 0.7, while a window
  // shrunk evenly to 0 to 40 would give 0.4.
  Profile(300, [](double x) { return x * x; });
  ASSERT_TRUE(WriteLocalSlopes(analysis.get(), Path("parabola.txt"), 100));
  const auto curved = Lines(folder / "parabola.txt");
  ASSERT_EQ(curved.size(), 300u);
  struct {
    int i, first, last;
  } cases[] = {{0, 0, 50}, {20, 0, 70}, {50, 0, 100}, {150, 100, 200}, {260, 210, 299}, {299, 249, 299}};
  for (const auto& c : cases) EXPECT_EQ(curved[c.i], Slope(*analysis, c.first, c.last)) << c.i;
  EXPECT_FALSE(std::filesystem::exists(folder / "parabola.txt.part"));
}

TEST_F(ContourTestDialog, FailedWriteLeavesNoPartialFileAndIsLogged) {
  Profile(50, [](double x) { return x; });
  // the target is a folder: the finished file cannot take its place
  std::filesystem::create_directories(folder / "taken");
  // The log may already hold messages of earlier tests; only the text added after this mark is
  // searched.
  const size_t mark = TraceLogText().size();
  EXPECT_FALSE(WriteLocalSlopes(analysis.get(), Path("taken"), 100));
  EXPECT_FALSE(std::filesystem::exists(folder / "taken.part"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
  EXPECT_NE(TraceLogText().substr(mark).find("ERROR: WriteLocalSlopes()"), std::string::npos);
  // a folder that does not exist
  EXPECT_FALSE(WriteLocalSlopes(analysis.get(), Path("missing/x.txt"), 100));
  EXPECT_FALSE(WriteLocalSlopes(nullptr, Path("x.txt"), 100));
}

TEST_F(ContourTestDialog, DialogWritesIntoTheTemporaryFolderAndRefusesOtherNames) {
  Profile(120, [](double x) { return 2 * x; });
  struct {
    const char16_t* name;
    bool accepted;
  } cases[] = {{u"TestContour.txt", true}, {u"slopes 2.txt", true}, {u"../escape.txt", false}, {u"sub/x.txt", false},
               {u"c:\\x.txt", false},     {u"..", false},            {u".", false},              {u"", false}};
  for (const auto& c : cases) {
    // The double negation turns the BOOL into a bool, so that it can be compared with the expected
    // one.
    EXPECT_EQ(!!IsPlainFileName(c.name), c.accepted) << CString(c.name).ToUtf8();
    CTestContourDlg dlg;
    dlg.m_pAnalysis = analysis.get();
    // A new recorder for each name, so the count of boxes below belongs to this run alone.
    CMessageBoxRecorder boxes;
    const bool defaults = CString(c.name) == u"TestContour.txt";
    CDialogScript script;
    if (defaults) script.Grab(DialogPicture("test_contour_dialog"));
    script.Do([&](CDialog* p) {
      if (!defaults) return;
      CString text;
      p->GetDlgItemText(IDC_TC_FILE, text);
      EXPECT_EQ(text, u"TestContour.txt");
      EXPECT_TRUE(p->IsDlgButtonChecked(IDC_TC_LOCAL_SLOPE));
      EXPECT_TRUE(p->IsDlgButtonChecked(IDC_TC_GAUSSIAN));
      EXPECT_FALSE(p->IsDlgButtonChecked(IDC_TC_FILTER));
      p->GetDlgItemText(IDC_TC_DIVISOR, text);
      EXPECT_EQ(text, u"100");
      EXPECT_TRUE(DialogLooksProblems(p).empty());
    });
    // typing nothing over a selection deletes nothing: an empty name is set
    if (!defaults && *c.name) script.Type(IDC_TC_FILE, c.name);
    if (!*c.name) script.Do([](CDialog* p) { p->SetDlgItemText(IDC_TC_FILE, u""); });
    // The run leaves the dialog open whether or not the name was accepted, so OK is needed to end
    // it and the result is IDOK in both cases.
    script.Click(IDC_TC_RUN).Click(IDOK);
    std::error_code ec;
    // A file left by an earlier run would satisfy the check of 120 lines below, so it is removed
    // before the dialog runs.
    if (c.accepted) std::filesystem::remove(std::filesystem::path(QGetTempFolder().ToUtf8()) / CString(c.name).ToUtf8(), ec);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    ASSERT_EQ(boxes.m_boxes.size(), c.accepted ? 0u : 1u) << CString(c.name).ToUtf8();
    if (!c.accepted) EXPECT_EQ(boxes.m_boxes[0].strText, u"The file name must be a single name without a folder.");
    if (c.accepted) {
      const std::filesystem::path out = std::filesystem::path(QGetTempFolder().ToUtf8()) / CString(c.name).ToUtf8();
      EXPECT_EQ(Lines(out).size(), 120u);
      std::filesystem::remove(out, ec);
    }
  }
  // the derivative kinds write nothing
  CTestContourDlg dlg;
  dlg.m_pAnalysis = analysis.get();
  dlg.m_strFileName = u"derivative.txt";
  // The name itself is acceptable here; it is the radio button, which makes the analysis kind
  // other than 0, that keeps the run from writing.
  EXPECT_EQ(RunScripted(dlg, CDialogScript().ClickRadio(IDC_TC_FIRST_DERIVATIVE).Click(IDC_TC_RUN).Click(IDOK)), IDOK);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(QGetTempFolder().ToUtf8()) / "derivative.txt"));
}
