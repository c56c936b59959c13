// The displayed-results dialog run as a user runs it: styles of a mixed selection, the style bar's
// parts following the checks, OK only with a result left checked, copies given back only after OK;
// the number of measurements of the distance and step-height frames; the summits-height bounds.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "ScratchFolder.h"
#include "SelectParamStyleDlg.h"
#include "StyleBarView.h"
#include "resource.h"
#include "settings_looks.h"

namespace {

// A settings folder of the test's own, so "no value stored" means it.
class SettingsDialogs : public testing::Test {
 protected:
  // Called before each test, when the fixture and its folder already exist. The last argument
  // replaces the value set for the previous test. It does not run between the rows of one test, so
  // a setting written by one row is still there for the next.
  void SetUp() override { ::setenv("QUORLANDS_REGISTRY", m_folder.Path().c_str(), 1); }
  QScratchFolder m_folder{"settings-dialogs"};
};

// Three results: "Ra" Arial 10 blue bold, "Rq" Courier 10 blue, "Rz" Arial 12 red, hidden.
void MakeValues(TDisplayedValueDescriptorArray& values) {
  // The tests count on these positions and on what the rows share: 0 and 1 have size 10 and colour
  // 3 in common but differ in font and boldness, and 2 is the only one hidden.
  const struct {
    const char16_t* name;
    const char16_t* font;
    int size, colour;
    BOOL bold, visible;
  } rows[] = {{u"Ra", u"Arial", 10, 3, TRUE, TRUE}, {u"Rq", u"Courier New", 10, 3, FALSE, TRUE},
              {u"Rz", u"Arial", 12, 5, FALSE, FALSE}};
  for (const auto& r : rows) {
    CStyleDescriptor s;
    s.Set(r.font, r.size, r.colour, r.bold, FALSE, FALSE, 1, 4);
    // Allocated here and owned by the caller, which frees them with DeleteObArrayElements.
    values.Add(new CDisplayedValueDescriptor(s, 0, r.visible, FALSE, 0, r.name, u"µm"));
  }
}

// SetSel does not notify the parent as a user's click does, so LBN_SELCHANGE is sent by hand.
// Without it the dialog would not learn of the new selection. It goes out once, when the whole
// selection is in place.
void SelectOnly(CDialog* p, std::initializer_list<int> items) {
  auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
  for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, FALSE);
  for (int i : items) list->SetSel(i, TRUE);
  p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

// The mark is set first and announced second, so that the dialog's handler already finds the new
// state in the list.
void SetCheckByUser(CDialog* p, int item, int check) {
  auto* list = static_cast<CCheckListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
  list->SetCheck(item, check);
  p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, CLBN_CHKCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

// A borrowed pointer: the dialog keeps ownership, so use it only in a script step while the dialog
// is up.
CStyleBarView* Bar(CDialog* p) { return static_cast<CSelectParamStyleDlg*>(p)->m_pStyleBar.get(); }

}  // namespace

// Bold is applied to two results that differ in font, which must come through with their own
// fonts, while the third, not selected at that moment, must not change at all.
TEST_F(SettingsDialogs, AMixedSelectionShowsWhatItsResultsShareAndTakesOnlyTheDefinedParts) {
  TDisplayedValueDescriptorArray values;
  MakeValues(values);
  CSelectParamStyleDlg dlg(values);
  CStyleDescriptor shown;
  // The four flags checked below start at the opposite of what is expected, so GetDefinedParts has
  // to write each of them for the test to pass.
  BOOL font = TRUE, size = FALSE, bold = TRUE, italic = FALSE, underline = FALSE, colour = FALSE;
  std::string looks;
  CDialogScript script;
  script.Do([&](CDialog* p) {
    looks = Problems(p);
    SelectOnly(p, {0, 1, 2});
  });
  script.Grab(DialogPicture("select-param-style-mixed"));
  script.Do([&](CDialog* p) {
    // Narrowed from three results to two. Size 10 and colour 3 are common to both and count as
    // defined; Arial against Courier New and bold against plain do not.
    SelectOnly(p, {0, 1});
    Bar(p)->GetDefinedParts(font, size, bold, italic, underline, colour);
    // Read before the bold clicks, which change what the bar holds.
    Bar(p)->GetStyle(shown);
    // bold for both: the second click of a toggle from "mixed" (the first makes it plain)
    CWnd* b = Bar(p)->GetDlgItem(IDC_STYLE_BOLD);
    for (int k = 0; k < 2; ++k) Bar(p)->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STYLE_BOLD, BN_CLICKED), reinterpret_cast<LPARAM>(b->m_hWnd));
  });
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(looks, "");
  EXPECT_FALSE(font);
  EXPECT_TRUE(size);
  EXPECT_FALSE(bold);
  EXPECT_TRUE(colour);
  EXPECT_EQ(shown.m_nFontColor, 3);
  EXPECT_EQ(shown.m_nFontSize, 10);
  // the caller's values stay as they were until it takes the copies
  EXPECT_FALSE(values[1]->m_Style.m_bBold);
  // From here on the array shows the dialog's copies with the new style.
  dlg.GetDescriptors(values);
  EXPECT_TRUE(values[0]->m_Style.m_bBold);
  EXPECT_TRUE(values[1]->m_Style.m_bBold);
  // The font was undefined for the pair, so applying bold did not spread one name over both.
  EXPECT_EQ(values[0]->m_Style.m_strFontName, CString(u"Arial"));
  EXPECT_EQ(values[1]->m_Style.m_strFontName, CString(u"Courier New"));
  // "Rz" was selected for the picture but no longer when bold was clicked, so it stays plain.
  EXPECT_FALSE(values[2]->m_Style.m_bBold);
  DeleteObArrayElements(values);
}

// OK needs at least one checked result in the whole list; the style bar needs at least one checked
// result among the selected ones. With only the hidden "Rz" selected, OK is therefore enabled and
// the bar is not, while "Rq" and "Rz" together enable both.
TEST_F(SettingsDialogs, ChecksDecideOkTheStyleBarAndTheVisibility) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> checks;  // (item, check) by the user
    std::vector<int> selected;
    bool okEnabled, barEnabled;
    UINT end;
    // For the rows that end with Cancel these are the values as MakeValues built them, since no
    // copies are taken. In "one shown more" item 2 is checked and item 0 unchecked, which gives
    // hidden, shown, shown.
    std::vector<BOOL> visible;  // the copies after the run
  } rows[] = {
      {"last unchecked", {{0, 0}, {1, 0}}, {0}, false, false, IDCANCEL, {TRUE, TRUE, FALSE}},
      {"only unchecked selected", {}, {2}, true, false, IDOK, {TRUE, TRUE, FALSE}},
      {"checks mixed", {}, {1, 2}, true, true, IDOK, {TRUE, TRUE, FALSE}},
      {"one shown more", {{2, 1}, {0, 0}}, {2}, true, true, IDOK, {FALSE, TRUE, TRUE}},
      {"cancel", {{2, 1}}, {2}, true, true, IDCANCEL, {TRUE, TRUE, FALSE}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TDisplayedValueDescriptorArray values;
    MakeValues(values);
    CSelectParamStyleDlg dlg(values);
    bool ok = false, bar = false;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      // The checks come before the selection, so the selection message sent last finds the final
      // marks.
      for (auto [item, check] : r.checks) SetCheckByUser(p, item, check);
      auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
      for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, FALSE);
      for (int i : r.selected) list->SetSel(i, TRUE);
      p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PSTYLE_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
      ok = p->GetDlgItem(IDOK)->IsWindowEnabled();
      // The bold button stands for the whole bar.
      bar = Bar(p)->GetDlgItem(IDC_STYLE_BOLD)->IsWindowEnabled();
    });
    script.Click(r.end);
    EXPECT_EQ(RunScripted(dlg, script), static_cast<INT_PTR>(r.end));
    EXPECT_EQ(ok, r.okEnabled);
    EXPECT_EQ(bar, r.barEnabled);
    // After Cancel the array is left alone, so the loop below then checks that the dialog did not
    // alter the caller's values.
    if (r.end == IDOK) dlg.GetDescriptors(values);
    for (size_t i = 0; i < r.visible.size(); ++i) EXPECT_EQ(values[static_cast<INT_PTR>(i)]->m_bVisible, r.visible[i]) << i;
    DeleteObArrayElements(values);
  }
}

// One dialog class serves both frames, and the third constructor argument selects which: distance
// with a fixed list of five entries, or step height with a list whose length depends on the stored
// setting and a levelling box.
TEST_F(SettingsDialogs, TheNumberOfMeasurementsFollowsTheFrameAndItsSettings) {
  const struct {
    const char* name;
    // The choice is a zero-based index, so 4 shows "5 couple of bars" and 2 shows "3 Steps".
    // Choice 5 lies past the five distance entries: nothing is shown, and OK hands the 5 back
    // unchanged.
    int distance, choice, stored;  // stored "NbStepsBeforeMean", 0 for none
    int pick;                      // the user's pick, -1 for none
    const char16_t* first;
    const char16_t* last;
    int count;
    const char16_t* shown;  // the entry shown once the dialog is up
    bool levelShown;
    int choiceAfter;
  } rows[] = {
      {"distance", 1, 4, 0, -1, u"1 couple of bars", u"5 couple of bars", 5, u"5 couple of bars", false, 4},
      {"steps without a stored value", 0, 2, 0, 6, u"1 Step", u"10 Steps", 10, u"3 Steps", true, 6},
      {"one step", 0, 0, 1, -1, u"1 Step", u"1 Step", 1, u"1 Step", true, 0},
      {"six measures", 1, 5, 0, -1, u"1 couple of bars", u"5 couple of bars", 5, u"", false, 5},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Written before the dialog is constructed. It stays stored for the rows that follow, so the
    // row that needs no stored value has to come before the one that stores 1.
    if (r.stored) ShellWriteProfileInt(u"Settings\\Step height", u"NbStepsBeforeMean", r.stored);
    TDisplayedValueDescriptorArray values;
    MakeValues(values);
    C2DDistanceParametersDlg dlg(nullptr, values, r.distance);
    dlg.m_nChoice = r.choice;
    dlg.m_bLevel = 0;
    CString first, last, shown, caption, label;
    int count = 0;
    bool level = false;
    std::string looks;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      auto* combo = static_cast<CComboBox*>(p->GetDlgItem(IDC_DIST_CHOICE));
      count = combo->GetCount();
      combo->GetLBText(0, first);
      combo->GetLBText(count - 1, last);
      // GetCurSel is negative when no entry is selected; the text then stays empty, as the "six
      // measures" row expects.
      if (combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), shown);
      level = p->GetDlgItem(IDC_PSTYLE_LEVEL)->IsWindowVisible();
      p->GetWindowText(caption);
      p->GetDlgItemText(IDC_DIST_LABEL, label);
      looks = Problems(p);
    });
    script.Grab(DialogPicture(r.distance ? "distance-parameters" : "step-height-parameters"));
    if (r.pick >= 0) script.Pick(IDC_DIST_CHOICE, r.pick);
    // The box is hidden in the distance frame, so only the step-height rows click it, which turns
    // the 0 set above into 1.
    if (!r.distance) script.ClickBox(IDC_PSTYLE_LEVEL);
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    EXPECT_EQ(first, CString(r.first));
    EXPECT_EQ(last, CString(r.last));
    EXPECT_EQ(count, r.count);
    EXPECT_EQ(shown, CString(r.shown));
    EXPECT_EQ(level, r.levelShown);
    EXPECT_EQ(caption, CString(r.distance ? u"Distance Measurement" : u"Step Height"));
    EXPECT_EQ(label, CString(r.distance ? u"Measures the profile using " : u"Number of steps to display before compute the average"));
    EXPECT_EQ(looks, "");
    EXPECT_EQ(dlg.m_nChoice, r.choiceAfter);
    EXPECT_EQ(dlg.m_bLevel, r.distance ? 0 : 1);
    DeleteObArrayElements(values);
  }
}

// Width is typed once within the limit and once past it. The check happens when the edit is left,
// not at OK.
TEST_F(SettingsDialogs, SummitsStepWidthAndSpacingStayWithinAQuarterOfTheProfile) {
  // 1001 points at 1 µm: 1 mm long, so at most 0.25 mm each
  CKXMatrix16 profile(1001, 1);
  profile.SetStepUnit(AXIS_X, u"\u00B5m");
  profile.SetLengthUnit(AXIS_X, u"mm");
  // 1000 µm to the mm: the 1000 intervals between 1001 points, 1 µm each, give a length of 1 mm.
  profile.SetUnitRatio(AXIS_X, 1000.0);
  profile.SetStep(AXIS_X, 1.0);
  const struct {
    const char* name;
    const char16_t* width;
    INT_PTR result;
    double widthAfter;
    const char16_t* box;
  } rows[] = {
      {"within", u"0.2", IDOK, 0.2, nullptr},
      {"past a quarter", u"0.3", IDCANCEL, 0.1, u"Please enter a number between 0 and 0.25."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TDisplayedValueDescriptorArray values;
    MakeValues(values);
    CSpiralStepHeightParamStyleDlg dlg(values);
    // The dialog only borrows the profile, which therefore has to outlive the run. It is set
    // before opening because the limits depend on it.
    dlg.m_pProfile = &profile;
    dlg.m_dStepWidth = 0.1;
    dlg.m_dStepSpacing = 0.05;
    dlg.m_strUnit = u"mm";
    // One recorder per row, so the count below concerns this row alone.
    CMessageBoxRecorder boxes;
    CString after;
    std::string looks;
    CDialogScript script;
    script.Do([&](CDialog* p) { looks = Problems(p); });
    script.Grab(DialogPicture("summits-parameters"));
    script.Type(IDC_SPIRAL_WIDTH, r.width);
    // Leaving the edit sets off the check: 0.2 is accepted, while 0.3 is above 0.25, brings up the
    // box and is replaced by the former 0.1. The text is read in the next step, before the dialog
    // closes.
    script.Leave(IDC_SPIRAL_WIDTH);
    script.Do([&](CDialog* p) { p->GetDlgItemText(IDC_SPIRAL_WIDTH, after); });
    script.Click(r.result == IDOK ? IDOK : IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), r.result);
    EXPECT_EQ(looks, "");
    EXPECT_DOUBLE_EQ(dlg.m_dStepWidth, r.widthAfter);
    if (r.box) {
      ASSERT_EQ(boxes.m_boxes.size(), 1u);
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(r.box));
      EXPECT_EQ(after, CString(u"0.1"));
    } else {
      EXPECT_TRUE(boxes.m_boxes.empty());
    }
    DeleteObArrayElements(values);
  }
  // without a profile the dialog does not open
  TDisplayedValueDescriptorArray values;
  MakeValues(values);
  CSpiralStepHeightParamStyleDlg alone(values);
  // No script is running here, so a dialog that did open would wait for a user. The result differs
  // from both IDOK and IDCANCEL.
  EXPECT_EQ(alone.DoModal(), 3);
  DeleteObArrayElements(values);
}

TEST_F(SettingsDialogs, HelpButtonAndF1OpenTheDialogsTopic) {
  // Static because the handler is a plain function pointer: the lambda cannot capture, but it can
  // reach a static. It outlives the test, hence the clear before use.
  static std::vector<UINT> shown;
  shown.clear();
  // The handler is shared beyond this test, so the former one is kept and put back after the run.
  // The check in between is an EXPECT, which does not return early and skip that.
  const PFN_SHOW_HELP_TOPIC previous = SetHelpTopicHandler([](UINT id) { shown.push_back(id); });
  TDisplayedValueDescriptorArray values;
  MakeValues(values);
  C2DDistanceParametersDlg dlg(nullptr, values, 1);
  CDialogScript script;
  script.Click(ID_HELP);
  script.Key(VK_F1);
  script.Click(IDCANCEL);
  EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
  SetHelpTopicHandler(previous);
  // One entry for the button and one for the key, both with the distance frame's id, as the dialog
  // was built with 1.
  EXPECT_EQ(shown, (std::vector<UINT>{IDD_DISTANCE_PARAMETERS, IDD_DISTANCE_PARAMETERS}));
  DeleteObArrayElements(values);
}
