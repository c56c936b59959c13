// The ISO 5436-2 export asks its settings in a sheet of five pages, answered here as a user does: the
// PTB extensions lock their checks, numbers out of range are refused with the edit's prompt, the
// parameter values keep their order across pages and into the file, Enter on a page accepts the
// sheet, Cancel writes and stores nothing, and OK remembers the settings for the next export.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppGui.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ExportSMDFormatDlg.h"
#include "Iso5436File.h"
#include "KXMatrix16.h"
#include "LoadQuestionsHost.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "TestInput.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

// Root of the stored settings; each page keeps its own below it, such as "\General" or "\Probe".
constexpr const WCHAR* kSection = u"Export ISO 5436";
// The values are the page indexes given to SetActivePage, so their order must remain that of the
// sheet's tabs, and pageNames below follows it too.
enum EPage { kGeneral, kInstrument, kProbe, kParameter, kFilter };

// The sheet's hook is a plain function pointer and cannot carry captures, so the answer of the
// running export is handed over through this global.
std::function<void(CExportSMDFormatDlg*)> g_script;
bool g_bShown = false;

// Called by the sheet once it is shown modally. The cast is unchecked, so while this hook is set
// no other kind of property sheet may be run.
void RunScript(CPropertySheet* pSheet) {
  g_bShown = true;
  if (g_script) g_script(static_cast<CExportSMDFormatDlg*>(pSheet));
}

// The page shown as a click on its tab shows it.
CDialog* Show(CExportSMDFormatDlg* s, EPage page) {
  s->SetActivePage(page);
  return s->GetActivePage();
}

// Plays the steps straight on a page that is already up: the sheet is the modal window here, so
// the page needs no scripted run of its own.
void Steps(CDialog* pPage, const CDialogScript& script) {
  for (const CDialogScript::Step& step : script.m_steps) step(pPage);
}

// Gives each test an empty registry, a profile to export and the hook that lets a script answer
// the sheet. Export() ties them together: it sets the script, calls the writer, and the writer's
// sheet calls back through RunScript.
class SmdExportSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("smd-sheet-" + std::to_string(::getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
    setenv("QUORLANDS_REGISTRY", (m_dir / "registry").c_str(), 1);
    QRegistryDropCache();
    QEnsureApplication();
    // The host in place before is kept, so that TearDown can put it back before m_host is
    // destroyed.
    m_previous = SetLoadQuestions(&m_host);
    CPropertySheet::s_pfnModalShown = &RunScript;
    m_profile = std::make_unique<CKXMatrix16>(40, 1);
    m_profile->SetStepUnit(1, u"µm");
    m_profile->SetLengthUnit(1, u"mm");
    // The ratio is the number of step units in one length unit: 1000 µm in a mm here, and 1000 nm
    // in a µm for axis 3.
    m_profile->SetUnitRatio(1, 1000);
    m_profile->SetStepUnit(3, u"nm");
    m_profile->SetLengthUnit(3, u"µm");
    m_profile->SetUnitRatio(3, 1000);
    m_profile->SetStep(1, 0.5);
    m_profile->SetStep(3, 1.0);
    for (int i = 0; i < 40; ++i) m_profile->At(i, 0) = static_cast<LONG>(std::lround(500 * std::sin(i * 0.3)));
    // Must follow the samples, since the range is worked out from them.
    m_profile->RecomputeZRange();
    // The line break matters: the sheet's edit is expected to show it as "\r\n", and the file to
    // hold a space instead.
    m_profile->SetComment(u"first line\nsecond line");
    // Day 31 cannot pass for a month and 13 hours cannot pass for a morning, so "DATE 12/31/08"
    // and "TIME 13:05:00" settle the order and the 24-hour form.
    m_profile->SetDate(2008, 12, 31, 13, 5, 0);
  }
  void TearDown() override {
    // Hook and script go first, so that no later sheet can call a script whose test has ended.
    CPropertySheet::s_pfnModalShown = nullptr;
    g_script = nullptr;
    SetLoadQuestions(m_previous);
    std::filesystem::remove_all(m_dir);
  }
  CString Path(const char* name) const { return CString::FromUtf8((m_dir / name).string()); }
  // The export with the script answering the sheet: the writer's result.
  int Export(const CString& path, std::function<void(CExportSMDFormatDlg*)> script) {
    g_script = std::move(script);
    // Reset for each export, so that the check below proves this export asked its settings and not
    // an earlier one.
    g_bShown = false;
    const int result = SaveIso5436File(path, m_profile.get());
    EXPECT_TRUE(g_bShown);
    // The script captures locals of the test by reference and must not outlive the call.
    g_script = nullptr;
    return result;
  }
  // Read as binary to keep the "\r\n" line ends that a test looks for. A file that cannot be
  // opened reads as an empty text.
  std::string Read(const CString& path) const {
    std::ifstream in(path.ToUtf8(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Looks for the text anywhere, not for a whole line: "2 um 90" is also found within
  // "PROBING_SYSTEM  2 um 90".
  static bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }
  static BOOL Checked(CDialog* p, UINT id) { return p->IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED; }
  static BOOL Enabled(CDialog* p, UINT id) { return p->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

  std::filesystem::path m_dir;
  CLoadQuestionsHost m_host;
  ILoadQuestions* m_previous = nullptr;
  std::unique_ptr<CKXMatrix16> m_profile;
};

}  // namespace

TEST_F(SmdExportSheet, PtbExtensionsSetAndLockTheirChecksAndReleaseThemSet) {
  struct Locked {
    EPage page;
    UINT id;
    const char* line;  // what the check adds to the file
  } const locked[] = {{kGeneral, IDC_SMD_DATE_CHECK, "DATE 12/31/08"},
                      {kGeneral, IDC_SMD_SPEED_CHECK, "SPEED 0"},
                      {kInstrument, IDC_SMD_CALIBRATION_CHECK, "LAST_CALIBRATION "},
                      {kProbe, IDC_SMD_PROBE_CHECK, "2 um 90"},
                      {kFilter, IDC_SMD_FILTER_CHECK, "PROFILE_FILTER Gaussian"}};
  const char* const pageNames[] = {"general", "instrument", "probe", "parameter", "filter"};
  struct Case {
    const char* name;
    // One click leaves the extensions on and two switch them off again, so clicks == 1 stands for
    // "on" in the checks below.
    int clicks;  // on "PTB extensions"
    BOOL checked, enabled;
    // With OK at once only the general page is brought up, yet the lines of the other pages'
    // checks must reach the file as well.
    bool visitPages;  // OK at once, or after looking at every page
  } const cases[] = {
      {"on, OK at once", 1, TRUE, FALSE, false},
      {"on, every page looked at", 1, TRUE, FALSE, true},
      {"on and off again", 2, TRUE, TRUE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    std::vector<std::string> problems;
    std::vector<std::pair<BOOL, BOOL>> states;
    const CString path = Path("ptb.smd");
    ASSERT_EQ(Export(path, [&](CExportSMDFormatDlg* s) {
                CDialog* general = Show(s, kGeneral);
                for (int i = 0; i < c.clicks; ++i) Steps(general, CDialogScript().ClickBox(IDC_SMD_PTB));
                if (c.visitPages) {
                  for (const Locked& l : locked) {
                    CDialog* page = Show(s, l.page);
                    // Collected here and compared once the sheet has closed. The list stays empty
                    // in the case that visits no page, so the loop over it then checks nothing.
                    states.push_back({Checked(page, l.id), Enabled(page, l.id)});
                  }
                  for (int p = kGeneral; p <= kFilter; ++p) {
                    Show(s, static_cast<EPage>(p));
                    s->UpdateWindow();
                    for (const std::string& problem : DialogLooksProblems(s->GetActivePage())) problems.push_back(problem);
                    // The suffix keeps the two visiting cases from overwriting each other's
                    // pictures; the third case takes none.
                    QSaveWindowPicture(s->m_hWnd, DialogPicture(std::string("smd-") + pageNames[p] +
                                                                (c.clicks == 1 ? "-ptb-on" : "-ptb-off"))
                                                      .c_str());
                  }
                }
                QTestClick(s->GetDlgItem(IDOK));
              }),
              1);
    for (const auto& st : states) {
      EXPECT_EQ(st.first, c.checked);
      EXPECT_EQ(st.second, c.enabled);
    }
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    const std::string text = Read(path);
    // The PTB marks follow the box, but the lines of the locked checks are expected in every case:
    // switching the extensions off unlocks these checks without clearing them.
    EXPECT_EQ(Has(text, "PRF 0 PTB_2d_k"), c.clicks == 1);
    EXPECT_EQ(Has(text, "PROBING_SYSTEM  2 um 90"), c.clicks == 1);
    for (const Locked& l : locked) EXPECT_TRUE(Has(text, l.line)) << l.line;
  }
}

TEST_F(SmdExportSheet, NumbersOutOfTheirRangeAreRefusedWithThePrompt) {
  struct Case {
    UINT check, edit;
    const char* typed;
    // Covers a value that is too large, a negative speed and a text that is no number; -1e12 is
    // still accepted as an offset.
    bool refused;
    // A refused entry falls back to "0", while an accepted one stays as typed. The file has its
    // own number format, so "-1e12" becomes "-1e+12" there.
    const char* shown;  // the edit afterwards
    const char* line;   // in the file
  } const cases[] = {
      {IDC_SMD_OFFSET_CHECK, IDC_SMD_OFFSET, "2e12", true, "0", "OFFSET_mm 0"},
      {IDC_SMD_OFFSET_CHECK, IDC_SMD_OFFSET, "-1e12", false, "-1e12", "OFFSET_mm -1e+12"},
      {IDC_SMD_SPEED_CHECK, IDC_SMD_SPEED, "-5", true, "0", "SPEED 0"},
      {IDC_SMD_SPEED_CHECK, IDC_SMD_SPEED, "12.5", false, "12.5", "SPEED 12.5"},
      {IDC_SMD_SPEED_CHECK, IDC_SMD_SPEED, "fast", true, "0", "SPEED 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    // Made anew for each case and before the export, so that it holds just the prompts of this
    // one.
    CMessageBoxRecorder boxes;
    CString shown;
    const CString path = Path("numbers.smd");
    ASSERT_EQ(Export(path, [&](CExportSMDFormatDlg* s) {
                CDialog* general = Show(s, kGeneral);
                // Leaving the edit is what must bring the prompt: the text is read right
                // afterwards, before OK is clicked.
                Steps(general, CDialogScript().ClickBox(c.check).Type(c.edit, CString::FromUtf8(c.typed)).Leave(c.edit));
                general->GetDlgItemText(static_cast<int>(c.edit), shown);
                QTestClick(s->GetDlgItem(IDOK));
              }),
              1);
    ASSERT_EQ(boxes.m_boxes.empty(), !c.refused);
    // The first 21 characters are exactly "Please enter a number"; the rest of the prompt, which
    // may name the range, is left open.
    if (c.refused) EXPECT_EQ(boxes.m_boxes[0].strText.Left(21), CString(u"Please enter a number"));
    EXPECT_EQ(shown, CString::FromUtf8(c.shown));
    EXPECT_TRUE(Has(Read(path), c.line)) << Read(path);
  }
}

TEST_F(SmdExportSheet, ParametersKeepTheirOrderAcrossPagesAndIntoTheFile) {
  struct Param {
    const char* name;
    const char* value;
    // Position in the unit list: 1 gives mm, 2 um and 3 nm in the rows expected below.
    int unit;
    // The names are deliberately out of alphabetical order: a sorted list would give Ra, Rq, Rz
    // and fail the comparison.
    const char* uncertainty;
  } const params[] = {{"Rz", "3.2", 2, "0.1"}, {"Ra", "0.8", 1, "0.05"}, {"Rq", "1", 3, "0"}};
  std::vector<std::string> before, after;
  // One digit for each look at the Delete button: "0" while the list is empty, then "1" once it
  // holds parameters.
  std::string deleteEnabled;
  CString newName;
  const CString path = Path("params.smd");
  ASSERT_EQ(Export(path, [&](CExportSMDFormatDlg* s) {
              CDialog* page = Show(s, kParameter);
              auto* list = static_cast<CListCtrl*>(page->GetDlgItem(IDC_SMD_PARAMETER_LIST));
              // Joins the four columns of each row with spaces, as in "Rz 3.2 um 0.1", so that the
              // list can be compared before and after the change of page.
              auto rows = [list]() {
                std::vector<std::string> r;
                for (int i = 0; i < list->GetItemCount(); ++i)
                  r.push_back((list->GetItemText(i, 0) + u" " + list->GetItemText(i, 1) + u" " + list->GetItemText(i, 2) +
                               u" " + list->GetItemText(i, 3))
                                  .ToUtf8());
                return r;
              };
              deleteEnabled += Enabled(page, IDC_SMD_PARAMETER_DELETE) ? "1" : "0";
              for (const Param& p : params) {
                // Add brings a new entry into the edits under a default name; typing changes the
                // edits, and Update then carries them into the list.
                Steps(page, CDialogScript().Click(IDC_SMD_PARAMETER_ADD));
                // Only the first Add is read, before its name is typed over.
                if (newName.IsEmpty()) page->GetDlgItemText(IDC_SMD_PARAMETER_NAME, newName);
                Steps(page, CDialogScript()
                                .Type(IDC_SMD_PARAMETER_NAME, CString::FromUtf8(p.name))
                                .Type(IDC_SMD_PARAMETER_VALUE, CString::FromUtf8(p.value))
                                .Type(IDC_SMD_PARAMETER_UNCERTAINTY, CString::FromUtf8(p.uncertainty))
                                .Pick(IDC_SMD_PARAMETER_UNIT, p.unit)
                                .Click(IDC_SMD_PARAMETER_UPDATE));
              }
              deleteEnabled += Enabled(page, IDC_SMD_PARAMETER_DELETE) ? "1" : "0";
              // A fourth one, deleted again.
              Steps(page, CDialogScript().Click(IDC_SMD_PARAMETER_ADD).Click(IDC_SMD_PARAMETER_DELETE));
              before = rows();
              s->UpdateWindow();
              QSaveWindowPicture(s->m_hWnd, DialogPicture("smd-parameter-filled").c_str());
              // Leaves the page and comes back, which must neither lose nor reorder the rows.
              Show(s, kFilter);
              Show(s, kParameter);
              after = rows();
              QTestClick(s->GetDlgItem(IDOK));
            }),
            1);
  EXPECT_EQ(newName, CString(u"New parameter"));
  EXPECT_EQ(deleteEnabled, "01");
  EXPECT_EQ(before, (std::vector<std::string>{"Rz 3.2 um 0.1", "Ra 0.8 mm 0.05", "Rq 1 nm 0"}));
  EXPECT_EQ(after, before);
  // Read back by the reader: the values follow the comment, in the order of the list.
  std::unique_ptr<CKXMatrix16> back(LoadIso5436File(path, nullptr));
  ASSERT_TRUE(back);
  const std::string comment = back->GetComment().ToUtf8();
  const size_t rz = comment.find("Rz = 3.2 um with an uncertainty of 0.1");
  const size_t ra = comment.find("Ra = 0.8 mm with an uncertainty of 0.05");
  const size_t rq = comment.find("Rq = 1 nm with an uncertainty of 0");
  // A text that is not found gives npos, the largest size_t, and would pass as the last in order;
  // so presence is asserted before the positions are compared.
  ASSERT_NE(rz, std::string::npos) << comment;
  ASSERT_NE(ra, std::string::npos) << comment;
  ASSERT_NE(rq, std::string::npos) << comment;
  EXPECT_LT(rz, ra);
  EXPECT_LT(ra, rq);
}

TEST_F(SmdExportSheet, CancelWritesAndStoresNothingAndOkIsRememberedButTheStudiablesOwn) {
  struct Case {
    const char* name;
    // Closes the sheet, with the instrument page in front.
    std::function<void(CExportSMDFormatDlg*)> end;
    int result;
  } const cases[] = {
      {"Cancel", [](CExportSMDFormatDlg* s) { QTestClick(s->GetDlgItem(IDCANCEL)); }, 0},
      {"Enter in the serial edit", [](CExportSMDFormatDlg* s) {
         CDialog* page = s->GetActivePage();
         // Enter goes to the edit and not to the OK button, so the sheet itself must take the key
         // as acceptance.
         page->GetDlgItem(IDC_SMD_SERIAL)->SetFocus();
         QTestKey(page->GetDlgItem(IDC_SMD_SERIAL), VK_RETURN);
       }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(m_dir / "registry");
    QRegistryDropCache();
    // The file already exists with "old" in it, so a cancelled export that had opened it for
    // writing would be noticed.
    const CString path = Path("kept.smd");
    { std::ofstream(path.ToUtf8(), std::ios::binary) << "old"; }
    CString comment;
    ASSERT_EQ(Export(path, [&](CExportSMDFormatDlg* s) {
                CDialog* general = Show(s, kGeneral);
                general->GetDlgItemText(IDC_SMD_COMMENT, comment);
                Steps(general, CDialogScript().Pick(IDC_SMD_DATA_TYPE, 3).ClickBox(IDC_SMD_TIME_CHECK).ClickBox(IDC_SMD_COMMENT_CHECK));
                CDialog* instrument = Show(s, kInstrument);
                Steps(instrument, CDialogScript()
                                      .ClickBox(IDC_SMD_SERIAL_CHECK)
                                      .Type(IDC_SMD_SERIAL, u"SN-77"));
                Steps(Show(s, kProbe), CDialogScript().Pick(IDC_SMD_RADIUS_UNIT, 3));
                // Back to the instrument page, because the Enter case looks for the serial edit on
                // the active page.
                Show(s, kInstrument);
                c.end(s);
              }),
              c.result);
    EXPECT_EQ(comment, CString(u"first line\r\nsecond line"));
    const std::string text = Read(path);
    const CString general = CString(kSection) + u"\\General";
    if (c.result == 0) {
      EXPECT_EQ(text, "old");
      // "none" and 77 are only the defaults of these reads; getting them back shows that the
      // entries were never written.
      EXPECT_EQ(ShellGetProfileString(general, u"m_strComment", u"none"), CString(u"none"));
      EXPECT_EQ(static_cast<int>(ShellGetProfileInt(general, u"m_nDataType", 77)), 77);
      continue;
    }
    // The choices made on different pages meet in one file: the serial typed, the time and comment
    // ticked, the 40 points of the profile, and data type 3 written as D.
    EXPECT_TRUE(Has(text, "INSTRUMENT_SERIAL SN-77"));
    EXPECT_TRUE(Has(text, "TIME 13:05:00"));
    EXPECT_TRUE(Has(text, "COMMENT /* first line second line */"));
    EXPECT_TRUE(Has(text, "CZ A 40 mm "));
    EXPECT_TRUE(Has(text, " D\r\n"));
    // The next export opens on what was chosen, but for the studiable's own comment and date.
    m_profile->SetComment(u"another");
    m_profile->SetDate(2020, 2, 29, 8, 0, 0);
    int dataType = -1, radiusUnit = -1;
    BOOL serial = FALSE;
    CString serialText, nextComment;
    CTime date;
    // The second export only looks: it copies what the sheet opens with and cancels, so the result
    // is 0.
    ASSERT_EQ(Export(Path("next.smd"), [&](CExportSMDFormatDlg* s) {
                dataType = s->m_General.m_nDataType;
                radiusUnit = s->m_Probe.m_nUnits;
                serial = s->m_Instrument.m_bCheckSerial;
                serialText = s->m_Instrument.m_strSerial;
                nextComment = s->m_General.m_strComment;
                date = s->m_General.m_Date;
                QTestClick(s->GetDlgItem(IDCANCEL));
              }),
              0);
    EXPECT_EQ(dataType, 3);
    EXPECT_EQ(radiusUnit, 3);
    EXPECT_TRUE(serial);
    EXPECT_EQ(serialText, CString(u"SN-77"));
    // The sheet must take the comment and date from the profile as just changed, not from the
    // settings accepted before.
    EXPECT_EQ(nextComment, CString(u"another"));
    EXPECT_EQ(date.GetTime(), CTime(2020, 2, 29, 8, 0, 0).GetTime());
  }
}

// Fills the registry with bad values and loads them into a sheet that is never shown, so the
// checking has to happen in LoadSettings and not in the edits.
TEST_F(SmdExportSheet, StoredValuesThatAreNoNumbersOfTheirRangeReadAsDefaults) {
  const CString general = CString(kSection) + u"\\General";
  const CString filter = CString(kSection) + u"\\Filter";
  const CString probe = CString(kSection) + u"\\Probe";
  CRegistryHelpers::WriteUserRegistryDouble(general, u"m_nOffsetValue", 5e12);
  CRegistryHelpers::WriteUserRegistryDouble(general, u"m_nSpeedValue", -1);
  // NaN fails every ordered comparison, so a test of the form "below the minimum or above the
  // maximum" would let it through.
  CRegistryHelpers::WriteUserRegistryDouble(filter, u"m_nLcValue", std::nan(""));
  // Far beyond what a float can hold, and the member is compared with a float below.
  CRegistryHelpers::WriteUserRegistryDouble(filter, u"m_nMotifA", 1e300);
  // A valid value among the bad ones: it must survive, as must filter type 1, so defaults replace
  // only what is out of range.
  CRegistryHelpers::WriteUserRegistryDouble(filter, u"m_nLsValue", 8);
  ShellWriteProfileInt(general, u"m_nDataType", 9);
  ShellWriteProfileInt(probe, u"m_nUnits", -1);
  ShellWriteProfileInt(filter, u"m_FilterType", 1);
  CExportSMDFormatDlg sheet;
  sheet.LoadSettings(kSection);
  EXPECT_EQ(sheet.m_General.m_nOffsetValue, 0.0);
  EXPECT_EQ(sheet.m_General.m_nSpeedValue, 0.0);
  EXPECT_EQ(sheet.m_Filter.m_nLcValue, 0.8);
  EXPECT_EQ(sheet.m_Filter.m_nMotifA, 0.5f);
  EXPECT_EQ(sheet.m_Filter.m_nLsValue, 8.0);
  EXPECT_EQ(sheet.m_General.m_nDataType, 0);
  // The default unit is not the first one: -1 reads as 2, which is "um".
  EXPECT_EQ(sheet.m_Probe.m_nUnits, 2);
  EXPECT_EQ(sheet.m_Filter.m_FilterType, 1);
  EXPECT_EQ(CExportSMDProbe::GetUnitName(2), CString(u"um"));
  // An index past the names gives an empty text, here 4 for the units and 2 for the filters.
  EXPECT_EQ(CExportSMDProbe::GetUnitName(4), CString());
  EXPECT_EQ(CExportSMDFilter::GetFilterTypeName(1), CString(u"Motif"));
  EXPECT_EQ(CExportSMDFilter::GetFilterTypeName(2), CString());
}
