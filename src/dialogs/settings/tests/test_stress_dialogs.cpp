// The substrate file read line by line with its bounds, the substrate dialog's units and hidden
// thicknesses, the stress study's predefined constants, the map's display choice and the stress
// button's remembered scans and thicknesses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Controls.h"
#include "Controls.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ElasticityConstantsDlg.h"
#include "FileDialog.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "Stress3DDlgs.h"
#include "StressData.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// Opening truncates, so a name shared by several rows holds only the latest content, and binary
// mode keeps the rows' "\r\n" exactly as written. The temporary stream closes at the end of its
// statement, so the content is on disk before the path is returned.
std::string TempFile(const std::string& name, const std::string& content) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << content;
  return path.string();
}

// Keeps the list's order, so comparing with the expected names checks the order of the lines as
// well as which lines were taken.
std::vector<std::string> Names(const std::vector<CStressData>& list) {
  std::vector<std::string> names;
  for (const CStressData& s : list) names.push_back(s.m_strSubstrateName.ToUtf8());
  return names;
}

CString DlgText(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(nID, s);
  return s;
}

}  // namespace

// Each row loads its own content into an empty list, with a current substrate that has no name
// yet. The result is 1 for a file that was read, however many of its lines were skipped, and 0 for
// one that could not be opened.
TEST(StressData, ReadsOneSubstrateALineAndSkipsTheRest) {
  // The whole line has to go: a reader that took the rest beyond its buffer for a new line would
  // find the tab there and report a name made of x.
  const std::string longName(2000, 'x');
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> names;
    double firstConstant;
  } rows[] = {
      {"comments, empty lines and lines without a tab", "// source\n\nSilicon\t1.8e12\nno tab here\nGlass\t6.5e11\n",
       {"Silicon", "Glass"}, 1.8e12},
      {"a tab as first character gives no name", "\t1e12\nA\t2e12", {"A"}, 2e12},
      {"constants that are no finite positive number", "Z\t0\nN\t-3e11\nX\tnan\nI\tinf\nT\ttext\nOK\t7e11\r\n",
       {"OK"}, 7e11},
      {"an overlong line is skipped whole", longName + "\t1e12\nAfter\t3e12\n", {"After"}, 3e12},
      {"a name with spaces, Windows line ends", "Silicon (100)\t1.805e12\r\nFused silica\t8.67e11\r\n",
       {"Silicon (100)", "Fused silica"}, 1.805e12},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<CStressData> list;
    CStressData current;
    ASSERT_EQ(LoadSubstratesFromFile(CString::FromUtf8(TempFile("stress-data.txt", r.content)), list, current, TRUE), 1);
    EXPECT_EQ(Names(list), r.names);
    // An empty current substrate takes the first one.
    EXPECT_EQ(current.m_strSubstrateName.ToUtf8(), r.names.front());
    EXPECT_DOUBLE_EQ(current.m_dElasticityConstant, r.firstConstant);
  }

  // A current substrate is kept; a missing file says so only when asked to.
  std::vector<CStressData> list;
  CStressData current;
  current.m_strSubstrateName = u"Mine";
  ASSERT_EQ(LoadSubstratesFromFile(CString::FromUtf8(TempFile("stress-data.txt", "A\t1e12\n")), list, current, FALSE), 1);
  EXPECT_EQ(current.m_strSubstrateName, CString(u"Mine"));
  for (BOOL report : {FALSE, TRUE}) {
    CMessageBoxRecorder boxes;
    EXPECT_EQ(LoadSubstratesFromFile(u"/nonexistent/StressData.txt", list, current, report), 0);
    // Stops the test on a wrong count, since the lines below index the first box. The recorder is
    // made anew in each pass, so the count starts from zero.
    ASSERT_EQ(boxes.m_boxes.size(), report ? 1u : 0u);
    if (report) {
      EXPECT_EQ(boxes.m_boxes[0].strText, LoadStringById(IDS_SUBSTRATES_MISSING));
      // The mask cuts the icon out of the box type, so the button flags do not affect the
      // comparison.
      EXPECT_EQ(boxes.m_boxes[0].nType & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
  }

  // The file that ships beside the program.
  std::vector<CStressData> shipped;
  // Has no name, so loading fills it from the first entry; the check below therefore fixes which
  // substrate stands first in the shipped list.
  CStressData first;
  ASSERT_EQ(LoadPredefinedSubstrates(shipped, first, TRUE), 1);
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(first.m_strSubstrateName, CString(u"Silicon (100)"));
}

// "Test" stands second in the list, so a dialog that simply selected the first entry would fail.
// Each row reads the controls while the dialog is open and compares after it has closed.
TEST(ElasticityConstantsDlg, UnitsSelectionAndHiddenThicknesses) {
  const std::vector<CStressData> substrates = {{u"Sapphire", 4.0e12}, {u"Test", 1.3e12}, {u"Glass", 6.5e11}};
  const struct {
    const char* name;
    UINT unit;  // radio clicked, 0 none
    const char16_t* shown;
    // Multiplies a constant held in dynes/cm2 for display: 1.3e12 * 0.1 gives 1.3e11 Pa and 1.3e12
    // * 1e-10 gives 130 GPa. The constant in m_Current stays in dynes/cm2 whatever unit is chosen.
    double factor;
    int hide;
    const char* picture;
  } rows[] = {
      {"dynes/cm2", 0, u"1.3e+12 dynes/cm2", 1.0, 0, "substrate-data"},
      {"Pa", IDC_ELAS_PA, u"1.3e+11 Pa", 0.1, 0, nullptr},
      {"GPa, thicknesses hidden", IDC_ELAS_GPA, u"130 GPa", 1e-10, 1, "substrate-data-no-thicknesses"},
  };
  // Indexed by the row's hide value. Both rows with visible thicknesses write slot 0, the hidden
  // one writes slot 1, and the difference is checked after the loop.
  int heights[2] = {0, 0}, okTops[2] = {0, 0}, frame = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CElasticityConstantsDlg dlg;
    dlg.m_pSubstrates = &substrates;
    dlg.m_Current = {u"Test", 0};
    dlg.m_bHideThicknesses = r.hide;
    dlg.m_dSubstrateThickness = 525;
    dlg.m_strSubstrateUnit = u"\u00B5m";
    CString shown, selected;
    bool thicknessShown = true;
    std::string looks;
    CDialogScript script;
    // Queued ahead of the reading step, so the text read there is already in the chosen unit.
    if (r.unit) script.ClickRadio(r.unit);
    // The controls exist only while the dialog is open, so their state is copied into locals that
    // outlive RunScripted.
    script.Do([&](CDialog* p) {
      shown = DlgText(p, IDC_ELAS_CONSTANT);
      auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_ELAS_LIST));
      list->GetText(list->GetCurSel(), selected);
      thicknessShown = p->GetDlgItem(IDC_ELAS_SUBSTRATE_THICKNESS)->IsWindowVisible();
      CRect rc, ok;
      p->GetWindowRect(&rc);
      p->GetDlgItem(IDOK)->GetWindowRect(&ok);
      heights[r.hide] = rc.Height();
      // Measured from the window's own top edge, so the position of the window on the screen does
      // not matter.
      okTops[r.hide] = ok.top - rc.top;
      CRect client;
      p->GetClientRect(&client);
      if (!r.hide) frame = rc.Height() - client.Height();
      looks = Problems(p);
    });
    if (r.picture) script.Grab(DialogPicture(r.picture));
    script.Click(IDOK);
    ASSERT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_EQ(shown, CString(r.shown));
    EXPECT_EQ(selected, CString(u"Test"));
    // The selection was applied: the record's constant, not the caller's 0.
    EXPECT_DOUBLE_EQ(dlg.m_Current.m_dElasticityConstant, 1.3e12);
    EXPECT_DOUBLE_EQ(dlg.m_dUnitFactor, r.factor);
    EXPECT_EQ(thicknessShown, !r.hide);
    // Must come through OK unchanged in the hidden row too, where the user cannot see the field.
    EXPECT_DOUBLE_EQ(dlg.m_dSubstrateThickness, 525);
    EXPECT_EQ(looks, "");
  }
  // The buttons move up by 110; the window loses 110 (the platform sizes a window resized before it
  // shows without its frame, so it may lose the frame's height too).
  EXPECT_EQ(okTops[0] - okTops[1], 110);
  EXPECT_GE(heights[0] - heights[1], 110);
  EXPECT_LE(heights[0] - heights[1], 110 + frame);

  // Another pick, and a current name the list lacks (nothing selected: the current one stays).
  CElasticityConstantsDlg dlg;
  dlg.m_pSubstrates = &substrates;
  // Neither the name nor 9e11 occurs in the list, so the text shown at opening can only come from
  // m_Current.
  dlg.m_Current = {u"Unknown", 9e11};
  CString before;
  CDialogScript script;
  script.Do([&](CDialog* p) { before = DlgText(p, IDC_ELAS_CONSTANT); });
  script.Do([](CDialog* p) {
    auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_ELAS_LIST));
    // SetCurSel moves the selection without notifying the parent, so the test sends the
    // LBN_SELCHANGE that a user's click would cause. Entry 2 is Glass.
    list->SetCurSel(2);
    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ELAS_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(before, CString(u"9e+11 dynes/cm2"));
  EXPECT_EQ(dlg.m_Current.m_strSubstrateName, CString(u"Glass"));
}

TEST(StressStudyDlgs, PredefinedConstantsAndTheMapChoice) {
  // The shipped list holds Silicon (111) at 2.291e12; picking Germanium (100) gives its constant.
  C3DStressStudyDlg dlg;
  // The study is given a constant but no substrate name, so the selection of Silicon (111) in the
  // nested dialog has to come from the value 2.291e12.
  dlg.m_dElasticConstant = 2.291e12;
  dlg.m_dWaferThickness = 0.525;
  dlg.m_strThicknessUnit = u"mm";
  CString selected, unit;
  bool thicknessShown = true;
  std::string looks, nestedLooks;
  CDialogScript study;
  study.Do([&](CDialog* p) {
    unit = DlgText(p, IDC_ST3D_WAFER_UNIT);
    looks = Problems(p);
  });
  // The click on the predefined button opens the substrate dialog on top of the study; the OK that
  // follows it is meant for the study itself.
  study.Grab(DialogPicture("stress-study")).Click(IDC_ST3D_PREDEFINED).Click(IDOK);
  CDialogScript substrates;
  substrates.Do([&](CDialog* p) {
    auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_ELAS_LIST));
    // Read before the loop below moves the selection, so it is the entry the dialog chose by
    // itself.
    list->GetText(list->GetCurSel(), selected);
    thicknessShown = p->GetDlgItem(IDC_ELAS_FILM_THICKNESS)->IsWindowVisible();
    nestedLooks = Problems(p);
    for (int k = 0; k < list->GetCount(); ++k) {
      CString s;
      list->GetText(k, s);
      if (s == u"Germanium (100)") list->SetCurSel(k);
    }
    p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ELAS_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
  });
  substrates.Click(IDOK);
  CDialogScriptRunner runner;
  // The scripts follow the order in which the dialogs open: the study, then the substrate list
  // nested in it. They are set up before DoModal, which returns only once the study has closed.
  runner.Then(study).Then(substrates);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(selected, CString(u"Silicon (111)"));
  EXPECT_FALSE(thicknessShown);
  EXPECT_DOUBLE_EQ(dlg.m_dElasticConstant, 1.405e12);
  EXPECT_DOUBLE_EQ(dlg.m_dWaferThickness, 0.525);
  EXPECT_EQ(unit, CString(u"mm"));
  EXPECT_EQ(looks, "");
  EXPECT_EQ(nestedLooks, "");

  const struct {
    const char* name;
    UINT close;
    int expected;
  } rows[] = {{"radius chosen", IDOK, 1}, {"Cancel keeps deflection", IDCANCEL, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The dialog gets a pointer to this variable. It starts at 0 in each row, so a choice written
    // in spite of Cancel would show as 1.
    int display = 0;
    C3DStressMapDlg map(&display);
    std::string mapLooks;
    CDialogScript script;
    script.Do([&](CDialog* p) { mapLooks = Problems(p); });
    // Taken before the radio click, so the picture shows the choice the dialog opens with, and in
    // one row only, so it is made once.
    if (r.close == IDOK) script.Grab(DialogPicture("stress-map"));
    script.ClickRadio(IDC_STMAP_RADIUS).Click(r.close);
    EXPECT_EQ(RunScripted(map, script), static_cast<INT_PTR>(r.close));
    EXPECT_EQ(display, r.expected);
    EXPECT_EQ(mapLooks, "");
  }
}

namespace {
// A global because the hook is a plain function pointer, which cannot carry captured state.
CString g_chosen;
// Answers in place of the user: FALSE stands for a cancelled dialog, otherwise the one chosen file
// is returned.
BOOL AnswerFile(CFileDialog*, std::vector<CString>& files, DWORD&) {
  if (g_chosen.IsEmpty()) return FALSE;
  files = {g_chosen};
  return TRUE;
}
}  // namespace

// The rows depend on their order, since each one opens with what the earlier ones left in the
// registry. The first types 700 and cancels, so the second still shows 1000; the second stores 725
// and the file names, which the third shows.
TEST(StressButtonDlg, FirstUseDefaultsThenTheValuesKept) {
  // First use: nothing stored yet.
  HKEY hApp = nullptr;
  if (CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &hApp, KEY_ALL_ACCESS)) {
    // The result is not checked, because the section may not exist yet.
    RegDeleteKey(hApp, STRESS_BUTTON_SECTION);
    RegCloseKey(hApp);
  }
  const std::string pre = TempFile("before.disc", "x"), post = TempFile("after.sha", "y");
  auto* previous = CFileDialog::s_pfnAnswer;
  // The loop below uses only EXPECT checks, which do not leave the test, so the previous hook is
  // put back after a failed check too.
  CFileDialog::s_pfnAnswer = &AnswerFile;
  const struct {
    const char* name;
    const char* chosenPre;   // answered to "Change" of the pre-measurement file; "" cancels it
    const char* chosenPost;
    const char16_t* wafer;   // typed, nullptr left
    UINT close;
    // A null shownPre stands for the path in pre, which is known only at run time.
    const char16_t *shownPre, *shownWafer, *shownFilm;
  } rows[] = {
      {"first use, Cancel writes nothing", pre.c_str(), "", u"700", IDCANCEL, u"", u"1000", u"200"},
      {"files chosen and a thickness typed", pre.c_str(), post.c_str(), u"725", IDOK, u"", u"1000", u"200"},
      {"kept; a cancelled file dialog keeps the name", "", "", nullptr, IDOK, nullptr, u"725", u"200"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    C3DStressBtnDlg dlg;
    CString shownPre, shownWafer, shownFilm;
    std::string looks;
    CDialogScript script;
    // Reads the fields before any button is pressed, so these are the values the dialog opened
    // with.
    script.Do([&](CDialog* p) {
      shownPre = DlgText(p, IDC_SBTN_PRE_FILE);
      shownWafer = DlgText(p, IDC_SBTN_WAFER_THICKNESS);
      shownFilm = DlgText(p, IDC_SBTN_FILM_THICKNESS);
      looks = Problems(p);
      g_chosen = CString::FromUtf8(r.chosenPre);
    });
    // The answer is switched between the two clicks, since both buttons go through the same hook.
    script.Click(IDC_SBTN_PRE_CHANGE).Do([&](CDialog*) { g_chosen = CString::FromUtf8(r.chosenPost); });
    script.Click(IDC_SBTN_POST_CHANGE);
    if (r.wafer) script.Type(IDC_SBTN_WAFER_THICKNESS, r.wafer);
    // True for the third row only, whose fields show the stored values.
    if (r.close == IDOK && !r.wafer) script.Grab(DialogPicture("stress-button"));
    script.Click(r.close);
    EXPECT_EQ(RunScripted(dlg, script), static_cast<INT_PTR>(r.close));
    if (r.shownPre) EXPECT_EQ(shownPre, CString(r.shownPre));
    else EXPECT_EQ(shownPre, CString::FromUtf8(pre));
    EXPECT_EQ(shownWafer, CString(r.shownWafer));
    EXPECT_EQ(shownFilm, CString(r.shownFilm));
    EXPECT_EQ(looks, "");
  }
  CFileDialog::s_pfnAnswer = previous;
  // The last run ended with OK after two cancelled file dialogs, so these checks also prove that
  // OK did not overwrite the names with empty ones.
  EXPECT_EQ(ShellGetProfileString(STRESS_BUTTON_SECTION, u"PreMeasurementFileName", u""), CString::FromUtf8(pre));
  EXPECT_EQ(ShellGetProfileString(STRESS_BUTTON_SECTION, u"PostMeasurementFileName", u""), CString::FromUtf8(post));
  EXPECT_DOUBLE_EQ(CRegistryHelpers::ReadUserRegistryDouble(STRESS_BUTTON_SECTION, u"WaferThickness", 0), 725);
  // Nobody typed 200, and the fallback here is 0, so OK must have stored the default film
  // thickness.
  EXPECT_DOUBLE_EQ(CRegistryHelpers::ReadUserRegistryDouble(STRESS_BUTTON_SECTION, u"FilmThickness", 0), 200);
}
