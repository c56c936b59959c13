// The exports that ask, with the installed host answering through their dialogs as a user does: the
// SDF data type and the ASCII layout, remembered for the next export; Cancel writes and stores nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppGui.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ExportDialogs.h"
#include "Exporters.h"
#include "KXMatrix16.h"
#include "LoadQuestionsHost.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "SdfFile.h"
#include "resource.h"

namespace {

// Gives each test an empty directory with its own registry and installs the host whose dialogs ask
// the export questions. The previous host is put back in TearDown, before m_host is destroyed. The
// registry lasts for a whole test, so cases in one test share it unless they clear it.
class ExportQuestions : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("export-questions-" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    QRegistryDropCache();
    QEnsureApplication();
    m_previous = SetLoadQuestions(&m_host);
  }
  void TearDown() override {
    SetLoadQuestions(m_previous);
    std::filesystem::remove_all(m_dir);
  }
  CString Path(const char* name) const { return CString::FromUtf8((m_dir / name).string()); }
  // Binary, so the bytes are compared exactly as written.
  std::string Read(const CString& path) const {
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path m_dir;
  CLoadQuestionsHost m_host;
  ILoadQuestions* m_previous = nullptr;
};

// Samples run 0, 3, 6, 9, 1, 4 and so on, in Z steps of 1 nm. The first row of the 3 x 2 matrix is
// thus 0, 0.003 and 0.006 µm, the heights expected in the ASCII test.
CKXMatrix16 Surface(int nx, int ny) {
  CKXMatrix16 m(nx, ny);
  for (size_t i = 0; i < m.GetSampleCount(); ++i) m.GetSamples()[i] = static_cast<LONG>(i * 3 % 11);
  m.SetStep(1, 0.5);
  m.SetStep(2, 0.5);
  m.SetStep(3, 1.0);
  m.RecomputeZRange();
  return m;
}

UINT CheckedOf(CDialog* p, UINT first, UINT last) { return p->GetCheckedRadioButton(first, last); }

}  // namespace

// The order of the cases matters: the registry is not cleared between them. The second finds ASCII
// from the first and picks signed 32 bits; the third must open on that choice.
TEST_F(ExportQuestions, TheSdfDataTypeIsAskedAndTheNextExportOpensOnIt) {
  const CKXMatrix16 m = Surface(6, 4);
  struct Case {
    const char* name;
    UINT click;  // 0: none
    UINT end;
    BOOL written;
    UINT checkedAtStart;
    const char* head;  // the first bytes of the file
  } cases[] = {
      {"first export: ASCII", 0, IDOK, TRUE, IDC_SDF_ASCII, "AISO-"},
      {"signed 32 bits", IDC_SDF_SIGNED_32_BITS, IDOK, TRUE, IDC_SDF_ASCII, "BBCR-"},
      {"opens on signed 32 bits", 0, IDCANCEL, FALSE, IDC_SDF_SIGNED_32_BITS, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UINT checked = 0;
    std::vector<std::string> problems;
    CString caption;
    CDialogScript script;
    // Reads the dialog before the click, so the checked button is the remembered one and not this
    // case's choice.
    script.Do([&](CDialog* p) {
      checked = CheckedOf(p, IDC_SDF_ASCII, IDC_SDF_SIGNED_32_BITS);
      problems = DialogLooksProblems(p);
      p->GetWindowText(caption);
    });
    if (c.click == IDC_SDF_SIGNED_32_BITS) script.Grab(DialogPicture("sdf-export"));
    if (c.click) script.ClickRadio(c.click);
    script.Click(c.end);
    CDialogScriptRunner runner;
    runner.Then(script);
    const CString path = Path("s.sdf");
    // Removes the file of the case before; otherwise the Cancel case would find it and seem to
    // have written one.
    std::filesystem::remove(path.ToUtf8());
    EXPECT_EQ(SaveSdfFile(SDF_EXPORT_ASK, path, &m, nullptr), c.written);
    EXPECT_EQ(caption, CString(u"Export SDF "));
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    EXPECT_EQ(checked, c.checkedAtStart);
    EXPECT_EQ(std::filesystem::exists(path.ToUtf8()), c.written == TRUE);
    // Compares as many bytes as the expected head has; the cancelled case has no head and no file
    // to read.
    if (c.head) EXPECT_EQ(Read(path).substr(0, std::string(c.head).size()), c.head);
  }
}

// Here each case starts from an empty registry, so the dialog must open on the same defaults every
// time and the stored values come from that case alone.
TEST_F(ExportQuestions, TheAsciiLayoutIsAskedAndRemembered) {
  const CKXMatrix16 m = Surface(3, 2);
  struct Case {
    const char* name;
    std::vector<UINT> radios;
    int pickSeparator;  // -1: left
    UINT end;
    BOOL written;
    bool bCommaBox;
    const char* firstLine;
    int storedSeparator, storedDecimal;  // -1: nothing stored
  } cases[] = {
      {"defaults: coordinates, tab, point", {}, -1, IDOK, TRUE, false, "0.000000e+00\t0.000000e+00\t0.000000e+00", 2, 0},
      {"altitudes with semicolons and decimal commas", {IDC_ASCII_ONLY_ALTITUDES, IDC_ASCII_DECIMAL_COMMA}, 1, IDOK, TRUE,
       false, "0,000000e+00; 3,000000e-03; 6,000000e-03", 1, 1},
      {"comma twice falls back to the point", {IDC_ASCII_DECIMAL_COMMA}, 0, IDOK, TRUE, true, nullptr, 0, 0},
      {"cancel writes and stores nothing", {IDC_ASCII_ONLY_ALTITUDES}, 3, IDCANCEL, FALSE, false, nullptr, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    // In place before the export runs, so that the warning about the comma is recorded while the
    // script goes on.
    CMessageBoxRecorder boxes;
    std::vector<std::string> problems;
    std::vector<CString> shown;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      problems = DialogLooksProblems(p);
      for (UINT id : {IDC_ASCII_SEPARATOR, IDC_UNITS_X, IDC_UNITS_Z}) {
        CString s;
        p->GetDlgItemText(id, s);
        shown.push_back(s);
      }
    });
    if (c.pickSeparator == 1) script.Grab(DialogPicture("ascii-export"));
    for (UINT id : c.radios) script.ClickRadio(id);
    // Picked after the radio buttons: in the third case the decimal comma is already chosen when
    // separator 0, the comma, is selected, and that clash brings up the message box.
    if (c.pickSeparator >= 0) script.Pick(IDC_ASCII_SEPARATOR, c.pickSeparator);
    script.Click(c.end);
    CDialogScriptRunner runner;
    runner.Then(script);
    const CString path = Path("a.txt");
    std::filesystem::remove(path.ToUtf8());
    // Neither 0 nor 1, so the check shows that the export sets it on success as well as on Cancel.
    int cancelled = -1;
    EXPECT_EQ(SaveAsciiDataFile(&cancelled, path, &m, nullptr), c.written);
    EXPECT_EQ(cancelled, c.written ? 0 : 1);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    // Read before any click, hence the same defaults in all four cases.
    EXPECT_EQ(shown, (std::vector<CString>{u"Tab", u"mm", u"µm"}));
    EXPECT_EQ(!boxes.m_boxes.empty(), c.bCommaBox);
    if (c.bCommaBox)
      EXPECT_EQ(boxes.m_boxes[0].strText,
                CString(u"The comma in decimal point and separator can not be selected.\nThe default decimal point will be "
                        u"the point in that case.\n"));
    // The first line holds X, Y and Z of the first point in the coordinates layout, and the whole
    // first row of three heights in the altitudes layout.
    if (c.firstLine) {
      const std::string text = Read(path);
      EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine);
    }
    // The default of -1 tells "nothing stored" from a stored 0. After the comma clash the decimal
    // must be stored as 0, the point, although the comma was clicked.
    EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"SaveAscii", u"separator", -1)), c.storedSeparator);
    EXPECT_EQ(static_cast<int>(ShellGetProfileInt(u"SaveAscii", u"decimal_point", -1)), c.storedDecimal);
  }
}
