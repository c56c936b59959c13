// The settings of the selected parameters: which filters a selection allows, the common cut-off, the
// cut-off checks and clamps, the band rows' values, the motif limits, and a list computed after OK
// with the filter and cut-off the user chose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <tuple>

#include "ComputationSettings.h"
#include "DialogTestKit.h"
#include "MetrologyPrefs.h"
#include "NumbersPrefs.h"
#include "ParameterTestProfiles.h"
#include "ParametersSettings.h"
#include "ParametersSettingsKit.h"
#include "RegistryHelpers.h"
#include "Units.h"

using namespace settings_kit;

namespace {

// Drives the parameter settings dialog through scripts and reads the outcome from its controls and
// from the list it was given. A test makes a list of catalogue rows and a studiable of known
// length, sets the registry values and preferences the dialog starts from, then selects, clicks or
// types and closes the dialog. Control states are copied into locals while the dialog is open, and
// the list's entries are checked after it has closed. Settings shared by the whole process, such
// as the unit system, are put back by the test that changes them.
constexpr UINT kFilters[] = {IDC_PS_FILTER_NONE,   IDC_PS_FILTER_GAUSSIAN,        IDC_PS_FILTER_RC,
                             IDC_PS_FILTER_RC_PC,  IDC_PS_FILTER_DOUBLE_GAUSSIAN, IDC_PS_FILTER_SPLINE,
                             IDC_PS_FILTER_ROBUST_GAUSSIAN, IDC_PS_END_EFFECTS};

// The enabled filter buttons as letters: N none, G Gaussian, 2 2RC, P 2RC-PC, D double Gaussian, S spline,
// R robust Gaussian, E end effects; then "|" and "c" when the cut-off group is enabled.
std::string FilterState(CDialog* p) {
  // The letters stand in the same order as kFilters, so a button added to one must be added at the
  // same place in the other, and the loop's 8 changed with them.
  const char letters[] = "NG2PDSRE";
  std::string s;
  for (int i = 0; i < 8; ++i)
    if (Enabled(p, kFilters[i])) s += letters[i];
  s += "|";
  if (Enabled(p, IDC_PS_CUTOFF_GROUP)) s += "c";
  return s;
}

// The cut-off button that shows that text ("0.8 mm").
UINT CutoffButton(CDialog* p, const char16_t* text) {
  // Walks the identifiers from the first to the fifth button, so these must stay consecutive in
  // the resources.
  for (UINT id = IDC_PS_CUTOFF_1; id <= IDC_PS_CUTOFF_5; ++id)
    if (Text(p, id) == text) return id;
  // A missing text fails the test but still yields a real button, so the click that follows has a
  // control to work on.
  ADD_FAILURE() << "no cut-off button " << CString(text).ToUtf8();
  return IDC_PS_CUTOFF_1;
}

// Gives 0 to 4 for the suggested cut-offs, 5 for the custom one, and -1 when no button is checked,
// as when the selected parameters differ in cut-off.
int CheckedCutoff(CDialog* p) {
  for (UINT id = IDC_PS_CUTOFF_1; id <= IDC_PS_CUTOFF_CUSTOM; ++id)
    if (p->IsDlgButtonChecked(static_cast<int>(id)) == 1) return static_cast<int>(id - IDC_PS_CUTOFF_1);
  return -1;
}

// Runs the dialog on the list, then OK.
void RunThenOk(CParamList& list, const CKXBaseMatrix* pStudiable, const std::function<void(CDialog*)>& act) {
  // This value lasts in the user's registry from one run to the next, so it is written before the
  // dialog opens instead of being taken as found.
  CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", 0);
  CParametersSettings dlg;
  // The dialog holds the list and the studiable by pointer, so both must outlive the run. The
  // caller owns them and reads the list afterwards.
  dlg.m_pList = &list;
  dlg.m_pStudiable = pStudiable;
  EXPECT_EQ(RunScripted(dlg, CDialogScript().Do(act).Click(IDOK)), IDOK);
}

}  // namespace

// A mixed selection is not simply what its members have in common. Rk alone allows G, S, R and E,
// and so does Ra with Wq, yet Ra with Rk allows nothing, not even the cut-off. Adding Rpq to Rk
// takes "none" away, and adding Ppq disables the filter buttons but leaves the cut-off group
// enabled.
TEST(ParametersSettingsGroups, SelectionsAllowTheirFilters) {
  const struct {
    BOOL b2D;
    std::vector<const char16_t*> list;
    std::vector<const char16_t*> selected;
    const char* state;
  } cases[] = {
      {TRUE, {u"Rk"}, {u"Rk"}, "NGDSRE|c"},
      {TRUE, {u"Rk", u"Rpq"}, {u"Rk", u"Rpq"}, "GDSRE|c"},
      {TRUE, {u"Rk", u"Rpq", u"Ppq"}, {u"Rk", u"Rpq", u"Ppq"}, "|c"},
      {TRUE, {u"Ra", u"Rk"}, {u"Ra", u"Rk"}, "|"},
      {TRUE, {u"Ra", u"Wq"}, {u"Ra", u"Wq"}, "G2PSRE|c"},
      {TRUE, {u"RaEBT"}, {u"RaEBT"}, "GDSRE|c"},
      {TRUE, {u"STRt"}, {u"STRt"}, "NGSRE|c"},
      {TRUE, {u"RONt"}, {u"RONt"}, "GSRE|c"},
      {TRUE, {u"MaxRa"}, {u"MaxRa"}, "G2PSRE|c"},
      {TRUE, {u"Pa"}, {u"Pa"}, "|"},
      {TRUE, {u"Ra"}, {}, "|"},
      {FALSE, {u"Sk", u"Sr2"}, {u"Sk", u"Sr2"}, "NGDSRE|c"},
      {FALSE, {u"FLTt", u"FLTq"}, {u"FLTt", u"FLTq"}, "NGSRE|c"},
      {FALSE, {u"Sa"}, {u"Sa"}, "|"},
      {FALSE, {u"Sk", u"Sa"}, {u"Sk", u"Sa"}, "|"},
  };
  // The profile is 10000 steps of 1 µm, so 10 mm; the surface is 200 by 150 steps of 10 µm, so 2
  // by 1.5 mm.
  auto profile = MakeStudiable(10001, 1, 1);
  auto surface = MakeStudiable(201, 151, 10);
  for (const auto& c : cases) {
    std::string names;
    for (auto* n : c.selected) names += CString(n).ToUtf8() + " ";
    SCOPED_TRACE(names);
    auto list = MakeList(c.b2D, c.list);
    std::string state;
    RunThenOk(*list, c.b2D ? profile.get() : surface.get(), [&](CDialog* p) {
      Select(p, IDC_PS_SELECTED, c.selected);
      // The state is taken inside the script because the controls no longer exist once OK has
      // closed the dialog.
      state = FilterState(p);
    });
    EXPECT_EQ(state, c.state);
  }
}

TEST(ParametersSettingsGroups, CommonCutoffAndNotFiltered) {
  auto profile = MakeStudiable(10001, 1, 1);
  auto list = MakeList(TRUE, {u"Ra", u"Rq", u"Rk"});
  // Ra keeps the catalogue's 0.8 mm, so this gives the two selected parameters different cut-offs,
  // and no button may be checked for them.
  list->GetEntry(1)->cutoff = 2.5;
  int before = 0, after = 0;
  std::string withNone, title;
  RunThenOk(*list, profile.get(), [&](CDialog* p) {
    Select(p, IDC_PS_SELECTED, {u"Ra", u"Rq"});
    before = CheckedCutoff(p);
    Click(p, CutoffButton(p, u"0.8 mm"));
    // Selecting again makes the dialog work out the common cut-off afresh from the entries, so the
    // check does not merely see the button that was just clicked.
    Select(p, IDC_PS_SELECTED, {u"Ra", u"Rq"});
    after = CheckedCutoff(p);
    title = Text(p, IDC_PS_CUTOFF_GROUP).ToUtf8();
    Select(p, IDC_PS_SELECTED, {u"Rk"});
    // Rk may go unfiltered. The filter buttons then stay enabled so that the choice can be undone,
    // but the cut-off group is disabled: the expected state ends in "|" without the "c".
    Click(p, IDC_PS_FILTER_NONE);
    withNone = FilterState(p);
  });
  EXPECT_EQ(before, -1);  // 0.8 mm and 2.5 mm: no common cut-off
  EXPECT_EQ(after, 4);
  EXPECT_EQ(title, " Cut-off  : Ra/Rq");
  EXPECT_EQ(list->GetEntry(0)->cutoff, 0.8);
  EXPECT_EQ(list->GetEntry(1)->cutoff, 0.8);
  EXPECT_EQ(withNone, "NGDSRE|");
  EXPECT_EQ(list->GetEntry(2)->filterType, PARAM_FILTER_NONE);
}

// Typing "60" passes through "6", so when 60 mm is refused on this 10 mm profile, 6 comes back.
// "00" passes through "0" and "0.0005" through "0.000"; both are zero and no cut-off, so these
// fall back to 0.08 mm.
TEST(ParametersSettingsGroups, CustomCutoffIsCheckedWhenTheEditIsLeft) {
  // The value typed before the last keystroke comes back; a previous value that is no cut-off gives the
  // third suggestion (0.08 mm here), never 0 ("no filter").
  const struct {
    const char16_t* typed;
    bool refused;
    double cutoffMm;
  } cases[] = {{u"1.6", false, 1.6}, {u"60", true, 6}, {u"00", true, 0.08}, {u"0.0005", true, 0.08}};
  auto profile = MakeStudiable(10001, 1, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.typed).ToUtf8());
    auto list = MakeList(TRUE, {u"Ra", u"Rq"});
    // The recorder is created before the dialog runs and lives past it, so that it holds the boxes
    // raised when the edit is left.
    CMessageBoxRecorder boxes;
    CString shown;
    int checked = -1;
    CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", 0);
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = profile.get();
    CDialogScript script;
    script.Do([&](CDialog* p) { Select(p, IDC_PS_SELECTED, {u"Ra", u"Rq"}); })
        .Type(IDC_PS_CUTOFF_EDIT, c.typed)
        .Leave(IDC_PS_CUTOFF_EDIT)
        .Do([&](CDialog* p) {
          shown = Text(p, IDC_PS_CUTOFF_EDIT);
          checked = CheckedCutoff(p);
        })
        .Click(IDOK);
    EXPECT_EQ(RunScripted(dlg, script), IDOK);
    // The count is asserted, not just expected, because the next step reads the first box and
    // would run off an empty list.
    ASSERT_EQ(boxes.m_boxes.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Some values are invalid!"));
    }
    // Index 5 is the custom button: typing a value must select it, even when the value itself is
    // replaced.
    EXPECT_EQ(checked, 5);
    EXPECT_NEAR(list->GetEntry(0)->cutoff, c.cutoffMm, 1e-12);
    EXPECT_NEAR(list->GetEntry(1)->cutoff, c.cutoffMm, 1e-12);
  }
}

// A copied parameter takes the cut-off the list already uses for its family's filter; when the
// studiable is too short for the cut-off, the clamp says what it changed.
TEST(ParametersSettingsGroups, CopiesKeepTheFamilysCutoffOrSayWhyNot) {
  auto longProfile = MakeStudiable(10001, 1, 1);  // 10 mm
  auto shortProfile = MakeStudiable(703, 1, 1);   // 0.702 mm
  const struct {
    const char* name;
    const CKXMatrix16* profile;
    double listCutoffMm;  // the cut-off of Ra in the list; 0: an empty list
    bool all;             // "Copy all" rather than Rq alone
    double copiedMm;      // the cut-off of the copied Rq; -1: half the profile (the Gaussian filter's limit)
    double toldFromMm;    // the cut-off the box says was too long; 0: no box
  } cases[] = {
      {"the list's 2.5 mm, not the catalogue's 0.8 mm", longProfile.get(), 2.5, false, 2.5, 0},
      {"every copy of the family", shortProfile.get(), 0.25, true, 0.25, 0},
      {"the catalogue's cut-off on an empty list", longProfile.get(), 0, false, 0.8, 0},
      {"too long for the profile: clamped and told", shortProfile.get(), 0, true, -1, 0.8},
      {"the list's cut-off too long: clamped and told", shortProfile.get(), 0.8, false, -1, 0.8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Chooses the family whose parameters the dialog offers first. Select skips names it cannot
    // find without failing, so with a family that lacks Rq nothing would be copied and the search
    // for it below would fail.
    ShellWriteProfileInt(u"General\\Parameters", u"2DFamily", 3);
    CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", 0);
    auto list = MakeList(TRUE, c.listCutoffMm > 0 ? std::vector<const char16_t*>{u"Ra"} : std::vector<const char16_t*>{});
    if (c.listCutoffMm > 0) list->GetEntry(0)->cutoff = c.listCutoffMm;
    CMessageBoxRecorder boxes;
    CString unit;
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = c.profile;
    RunScripted(dlg, CDialogScript()
                         .Do([&](CDialog* p) {
                           unit = Text(p, IDC_PS_CUTOFF_UNIT);
                           if (c.all) {
                             Click(p, IDC_PS_COPY_ALL);
                           } else {
                             Select(p, IDC_PS_AVAILABLE, {u"Rq"});
                             Click(p, IDC_PS_COPY);
                           }
                         })
                         .Click(IDOK));
    const TParamEntry* rq = nullptr;
    for (int i = 0; i < list->GetCount(); ++i)
      if (CString(list->GetEntry(i)->name) == u"Rq") rq = list->GetEntry(i);
    // Rq is looked up by name because "Copy all" adds other parameters too and its position is not
    // fixed.
    ASSERT_NE(rq, nullptr);
    EXPECT_NEAR(rq->cutoff, c.copiedMm < 0 ? c.profile->GetXLengthMm() / 2 : c.copiedMm, 1e-12);
    // One box at most is expected, even when "Copy all" clamps several parameters in one go.
    ASSERT_EQ(boxes.m_boxes.size(), c.toldFromMm > 0 ? 1u : 0u);
    if (c.toldFromMm > 0) {
      const double f = UnitToMillimetreFactor(unit);
      const CString text = boxes.m_boxes[0].strText;
      // The box's text is matched in the dialog's own unit. Were that µm, f would be 0.001 and 0.8
      // mm would be looked for as 800 µm. Find gives -1 when the text is absent, hence the
      // comparison with 0.
      EXPECT_GE(text.Find(FormatNumberWithPrefs(c.toldFromMm / f) + u" " + unit), 0) << text.ToUtf8();
      EXPECT_GE(text.Find(FormatNumberWithPrefs(rq->cutoff / f) + u" " + unit), 0) << text.ToUtf8();
    }
  }
}

// The box names the cut-off wanted and the one used each in a unit of its own size, whatever the
// studiable's step: a profile of nanometre steps is not told of 800000 nm.
TEST(ParametersSettingsGroups, TheClampBoxNamesEachCutoffInAReadableUnit) {
  const struct {
    int nx;
    double dxUm;
  } profiles[] = {{703, 1}, {2001, 0.01}, {1001, 0.001}, {5001, 0.0002}};
  for (const auto& p : profiles) {
    auto profile = MakeStudiable(p.nx, 1, p.dxUm);
    SCOPED_TRACE(profile->GetXLengthMm());
    ShellWriteProfileInt(u"General\\Parameters", u"2DFamily", 3);
    CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", 0);
    auto list = MakeList(TRUE, {});
    CMessageBoxRecorder boxes;
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = profile.get();
    RunScripted(dlg, CDialogScript().Do([&](CDialog* d) { Click(d, IDC_PS_COPY_ALL); }).Click(IDOK));
    ASSERT_EQ(boxes.m_boxes.size(), 1u);
    const std::string text = boxes.m_boxes[0].strText.ToUtf8();
    std::smatch m;
    // The four groups are the wanted number and its unit, then the used number and its unit. The
    // match points into text, which must therefore stay alive while m is read.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("cut-off (\\S+) (\\S+) is too long.* use (\\S+) (\\S+)\\.")))
        << text;
    const double wanted = 0.8, used = profile->GetXLengthMm() / 2;  // the catalogue's, the Gaussian filter's limit
    for (auto [number, unit, mm] : {std::tuple{m[1].str(), m[2].str(), wanted}, std::tuple{m[3].str(), m[4].str(), used}}) {
      const double v = std::stod(number), factor = UnitToMillimetreFactor(CString::FromUtf8(unit));
      EXPECT_GT(factor, 0) << unit;
      // Compared in millimetres, so it does not matter which unit the box picked. The relative
      // margin of a thousandth leaves room for the rounding of the displayed number.
      EXPECT_NEAR(v * factor, mm, 1e-3 * mm) << text;
      // These bounds define a readable number: 800 µm or 0.8 mm passes for the wanted cut-off,
      // 800000 nm does not.
      EXPECT_TRUE(v >= 0.05 && v < 1000) << text;
    }
  }
}

// Rk starts from the custom 8 mm set in the preferences. On 10 mm the Gaussian filter allows 10 /
// 2 = 5 mm and both RC filters 10 / 3 = 3.33 mm, while the spline leaves 8 mm as it is. On the 10
// by 6 mm surface the shorter side decides: 6 / 2 = 3 mm.
TEST(ParametersSettingsGroups, AddedCutoffsAreClampedToTheStudiable) {
  // A profile 10 mm long (10001 points every micrometre) and a surface of 10 by 6 mm.
  auto profile = MakeStudiable(10001, 1, 1);
  auto surface = MakeStudiable(1001, 601, 10);
  CIso13565Prefs rk;
  rk.Load();
  // The preferences are stored outside the test, so a copy is kept here and saved again at the
  // end.
  const CIso13565Prefs saved = rk;
  rk.m_nCutoffChoice = 2;
  rk.m_dCustomCutoff = 8;
  rk.Save();
  const struct {
    BOOL b2D;
    const char16_t* name;
    LONG filter;  // the catalogue row's filter replaced for the copy
    bool onSurface;
    double cutoffMm;
  } cases[] = {
      {TRUE, u"Rk", PARAM_FILTER_GAUSSIAN, false, profile->GetXLengthMm() / 2},
      {TRUE, u"Rk", PARAM_FILTER_RC, false, profile->GetXLengthMm() / 3},
      {TRUE, u"Rk", PARAM_FILTER_RC_PHASE_CORRECTED, false, profile->GetXLengthMm() / 3},
      {TRUE, u"Rk", PARAM_FILTER_SPLINE, false, 8},
      {FALSE, u"Sdq", PARAM_FILTER_GAUSSIAN, true, surface->GetYLengthMm() / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    ShellWriteProfileInt(u"General\\Parameters", c.b2D ? u"2DFamily" : u"3DFamily", 0);
    auto list = MakeList(c.b2D, {});
    CMessageBoxRecorder boxes;
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = c.onSurface ? surface.get() : profile.get();
    RunScripted(dlg, CDialogScript()
                         .Do([&](CDialog* p) {
                           // The family of the row, then the row with another filter, as a catalogue might give it.
                           const int n = dlg.GetAvailableCount();
                           for (int i = 0; i < n; ++i) {
                             // Writes into the dialog's own available entry. It must happen before
                             // the double-click, since the copy takes its filter from that entry.
                             auto* e = const_cast<TParamEntry*>(dlg.GetAvailableEntry(i));
                             if (CString(e->name) == c.name) e->filterType = c.filter;
                           }
                           Select(p, IDC_PS_AVAILABLE, {c.name});
                           // The notification names the list box but not the item, so the row has
                           // to be selected first.
                           p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PS_AVAILABLE, LBN_DBLCLK),
                                          reinterpret_cast<LPARAM>(p->GetDlgItem(IDC_PS_AVAILABLE)->m_hWnd));
                         })
                         .Click(IDOK));
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_NEAR(list->GetEntry(0)->cutoff, c.cutoffMm, 1e-12);
    // The spline row, the one that stays at 8 mm, must raise no box; each of the others raises
    // exactly one.
    EXPECT_EQ(boxes.m_boxes.size(), c.cutoffMm != 8 ? 1u : 0u);
  }
  saved.Save();
}

// Levels are typed in µm and stored in mm. For Rmr the sign is dropped, so -0.5 becomes 0.0005,
// whereas Tp and Trc keep it and -2 becomes -0.002. Percentages are held between 0 and 100: 150
// becomes 100 and -5 becomes 0. For Mcd the two edits exclude each other: a threshold of 2 gives
// option1 = 0 and option3 = 2, a multiple of 4 gives option1 = 1 and option2 = 4.
TEST(ParametersSettingsGroups, BandRowsWriteTheirValues) {
  const struct {
    BOOL b2D;
    const char16_t* name;
    double start[3];  // the entry's settings before the run
    std::vector<std::pair<UINT, const char16_t*>> typed;
    int reference;  // picked before typing, -1 none
    double o1, o2, o3;
    const char* shown;  // the row's shown controls, left to right
  } cases[] = {
      {TRUE, u"Rmr", {0.001, 2, 0}, {{IDC_PS_LEVEL, u"-0.5"}, {IDC_PS_PERCENT, u"10"}}, 3, 0.0005, 3, 10, "1173 1169 1175 1171 1172 1524"},
      {TRUE, u"Rmr", {0.001, 0, 0}, {{IDC_PS_LEVEL, u"0.5"}}, 2, 0.0005, 2, 0, "1173 1169 1175 1171"},
      {TRUE, u"RHSC", {0, 0, 0}, {{IDC_PS_LEVEL, u"2"}}, -1, 0.002, 0, 0, "1173 1169 1175 1171"},
      {TRUE, u"Tp", {0, 0, 0}, {{IDC_PS_LEVEL, u"-2"}}, -1, -0.002, 0, 0, "1173 1169 1175"},
      {TRUE, u"Trc", {2.5, 0.001, 2}, {{IDC_PS_LEVEL, u"-2"}}, -1, 2.5, -0.002, 2, "1173 1169 1175"},
      {TRUE, u"HTrc", {2.5, 5, 15}, {{IDC_PS_FROM, u"30"}, {IDC_PS_TO, u"150"}}, -1, 2.5, 30, 100, "1174 1170 1176 1177 1062 1178"},
      {TRUE, u"Rdc", {20, 80, 0}, {{IDC_PS_FROM, u"-5"}, {IDC_PS_TO, u"70"}}, -1, 0, 70, 0, "1174 1170 1176 1177 1062 1178"},
      {TRUE, u"CutDp", {0, 0, 0}, {{IDC_PS_FROM, u"40"}}, -1, 40, 0, 0, "1174 1170 1176"},
      {TRUE, u"Mcd", {1, 3, 0}, {{IDC_PS_THRESHOLD, u"2"}}, -1, 0, 3, 2, "1379 1381 1525 1380 1382 1526"},
      {TRUE, u"Mcd", {1, 3, 0}, {{IDC_PS_MULTIPLE, u"4"}}, -1, 1, 4, 0, "1379 1381 1525 1380 1382 1526"},
      {FALSE, u"SPc", {0, 0, 0}, {{IDC_PS_FROM, u"1"}, {IDC_PS_TO, u"-2"}}, -1, 0.001, -0.002, 0, "1174 1170 1176 1177 1062 1178"},
      {FALSE, u"Vv", {0, 0, 0}, {{IDC_PS_FROM, u"12"}}, -1, 12, 0, 0, "1174 1170 1176"},
      {FALSE, u"Smr", {0.001, 0, 0}, {{IDC_PS_LEVEL, u"abc"}}, -1, 0.001, 0, 0, "1173 1169 1175 1171"},
  };
  auto profile = MakeStudiable(10001, 1, 1);
  auto surface = MakeStudiable(201, 151, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.name).ToUtf8());
    auto list = MakeList(c.b2D, {c.name});
    TParamEntry* e = list->GetEntry(0);
    e->option1 = c.start[0];
    e->option2 = c.start[1];
    e->option3 = c.start[2];
    CMessageBoxRecorder boxes;
    std::string shown;
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = c.b2D ? profile.get() : surface.get();
    CDialogScript script;
    script.Do([&](CDialog* p) {
      Select(p, IDC_PS_SELECTED, {c.name});
      if (c.reference >= 0) {
        CWnd* combo = p->GetDlgItem(IDC_PS_REFERENCE);
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(c.reference));
        // Setting a combo box's selection by message does not notify its parent, so the change is
        // announced by hand, as a user's pick would do.
        p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PS_REFERENCE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
      }
    });
    for (const auto& [id, text] : c.typed) script.Type(id, text);
    script.Do([&](CDialog* p) {
      std::vector<std::pair<int, UINT>> row;
      for (UINT id : {1173u, 1169u, 1175u, 1171u, 1172u, 1524u, 1174u, 1170u, 1176u, 1177u, 1062u, 1178u, 1379u, 1381u, 1525u,
                      1380u, 1382u, 1526u})
        if (Shown(p, id)) {
          CRect r;
          p->GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
          row.emplace_back(r.left, id);
        }
      // Sorted by left edge, so the expected string checks the order of the controls on screen as
      // well as which are shown.
      std::sort(row.begin(), row.end());
      for (const auto& [x, id] : row) shown += (shown.empty() ? "" : " ") + std::to_string(id);
    });
    // The case with text that is no number leaves through Cancel. Its entry must still hold the
    // starting level, and the checks for accepted values are skipped.
    const bool bad = CString(c.typed[0].second) == u"abc";
    script.Click(bad ? IDCANCEL : IDOK);
    RunScripted(dlg, script);
    // The entry is fetched again after the run instead of relying on the pointer taken before the
    // dialog worked on the list.
    e = list->GetEntry(0);
    EXPECT_EQ(shown, c.shown);
    if (bad) {
      ASSERT_FALSE(boxes.m_boxes.empty());
      EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"Please enter a number."));
      EXPECT_EQ(e->option1, c.o1);
      continue;
    }
    EXPECT_TRUE(boxes.m_boxes.empty());
    EXPECT_NEAR(e->option1, c.o1, 1e-12);
    EXPECT_NEAR(e->option2, c.o2, 1e-12);
    EXPECT_NEAR(e->option3, c.o3, 1e-12);
  }
}

// The limits start at 0.5 and 2.5 mm, and typing one past the other moves the other to 0.1 mm
// away: A = 3 pushes B to 3.1, B = 0.3 pulls A down to 0.2. Text that is no number, or a B of
// 1e10, leaves the previous limit in place.
TEST(ParametersSettingsGroups, MotifLimitsKeepAbelowB) {
  auto profile = MakeStudiable(10001, 1, 1);
  const struct {
    std::vector<std::pair<UINT, const char16_t*>> typed;
    double a, b;  // mm
    const char16_t* shownB;
  } cases[] = {
      {{{IDC_PS_LIMIT_A, u"3"}}, 3, 3.1, u"3.1"},
      {{{IDC_PS_LIMIT_B, u"0.3"}}, 0.2, 0.3, u"0.3"},
      {{{IDC_PS_LIMIT_A, u"x"}}, 0.5, 2.5, u"2.5"},
      {{{IDC_PS_LIMIT_A, u"0.2"}, {IDC_PS_LIMIT_B, u"1e10"}}, 0.2, 2.5, u"2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.typed[0].second).ToUtf8());
    auto list = MakeList(TRUE, {u"R", u"AR"});
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = profile.get();
    CString shownB;
    bool motifShown = false, filterShown = true;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      Select(p, IDC_PS_SELECTED, {u"R", u"AR"});
      motifShown = Shown(p, IDC_PS_MOTIF_GROUP);
      filterShown = Shown(p, IDC_PS_FILTER_GROUP);
    });
    // Each edit is left before the next is typed in, so A has been settled by the time B is judged
    // against it.
    for (const auto& [id, text] : c.typed) script.Type(id, text).Leave(id);
    script.Do([&](CDialog* p) { shownB = Text(p, IDC_PS_LIMIT_B); }).Click(IDOK);
    RunScripted(dlg, script);
    EXPECT_TRUE(motifShown);
    EXPECT_FALSE(filterShown);
    EXPECT_EQ(shownB, CString(c.shownB));
    for (int i = 0; i < 2; ++i) {
      // A motif parameter has no filter, and its entry carries limit A in cutoff and limit B in
      // option1. Both selected entries must receive the same pair.
      EXPECT_NEAR(list->GetEntry(i)->cutoff, c.a, 1e-12);
      EXPECT_NEAR(list->GetEntry(i)->option1, c.b, 1e-12);
    }
  }
}

TEST(ParametersSettingsGroups, MotifLimitTextsInImperialUnits) {
  CNumbersPrefs& numbers = GetNumbersPrefs();
  // The unit system is shared by the whole process. It goes back once the expected text has been
  // built, which still needs inches, and before the checks. In inches the limits are about 0.0197
  // and 0.0984.
  const BOOL metric = numbers.m_bMetricSystem;
  numbers.m_bMetricSystem = 0;
  auto list = MakeList(TRUE, {u"R"});
  CParametersSettings dlg;
  dlg.m_pList = list.get();
  CString button, unitA, unitB;
  RunScripted(dlg, CDialogScript().Do([&](CDialog* p) {
    button = Text(p, IDC_PS_LIMITS_RECOMMENDED);
    unitA = Text(p, IDC_PS_LIMIT_A_UNIT);
    unitB = Text(p, IDC_PS_LIMIT_B_UNIT);
  }));
  // The ampersand is doubled because a button's text is read back as stored, and a single one
  // would mark the next character as a shortcut.
  const CString expected = FormatNumberWithPrefs(MotifLimitFromMm(nullptr, 0.5, CurrentComputationContext())) + u" in && " +
                           FormatNumberWithPrefs(MotifLimitFromMm(nullptr, 2.5, CurrentComputationContext())) + u" in (recommended limits)";
  numbers.m_bMetricSystem = metric;
  EXPECT_EQ(button, expected);
  EXPECT_EQ(unitA, CString(u"in -"));
  EXPECT_EQ(unitB, CString(u"in"));
}

// A Gaussian filter with cut-off c leaves 2^-(c/w)² of a wave of length w in the waviness. For c =
// 0.025 and w = 0.1 mm that is 0.958, so about 4 % stays in the roughness: Ra near 0.027 µm and Rq
// near 0.030 µm, under the 0.05 allowed.
TEST(ParametersSettingsGroups, TheChosenFilterAndCutoffAreTheOnesComputed) {
  // A sine of amplitude 1 µm and wavelength 0.1 mm over 4 mm: through a Gaussian filter of 0.8 mm it is
  // all roughness (Ra = 2/π µm, Rq = 1/√2 µm); through one of 0.025 mm it is all waviness.
  const struct {
    const char16_t* cutoff;
    double ra, rq, tolerance;
  } cases[] = {{u"0.8 mm", 2 / M_PI, 1 / std::sqrt(2.0), 0.005}, {u"0.025 mm", 0, 0, 0.05}};
  auto sine = MakeSine(4001, 100, 1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(CString(c.cutoff).ToUtf8());
    auto list = MakeList(TRUE, {u"Ra", u"Rq"});
    // The entries start with another filter, so finding the Gaussian one afterwards proves that
    // the click reached both.
    for (int i = 0; i < 2; ++i) list->GetEntry(i)->filterType = PARAM_FILTER_SPLINE;
    RunThenOk(*list, sine.get(), [&](CDialog* p) {
      Select(p, IDC_PS_SELECTED, {u"Ra", u"Rq"});
      Click(p, IDC_PS_FILTER_GAUSSIAN);
      Click(p, CutoffButton(p, c.cutoff));
    });
    for (int i = 0; i < 2; ++i) EXPECT_EQ(list->GetEntry(i)->filterType, PARAM_FILTER_GAUSSIAN);
    list->Compute(sine.get(), nullptr, ParameterComputationContext());
    // The tolerance is relative when a roughness is expected, 0.5 % of 0.637 and 0.707 µm, and
    // absolute in µm when the expected value is 0, where a relative one would allow nothing.
    if (c.ra > 0) {
      EXPECT_NEAR(list->GetEntry(0)->value, c.ra, c.ra * c.tolerance);
      EXPECT_NEAR(list->GetEntry(1)->value, c.rq, c.rq * c.tolerance);
    } else {
      EXPECT_LT(std::fabs(list->GetEntry(0)->value), c.tolerance);
      EXPECT_LT(std::fabs(list->GetEntry(1)->value), c.tolerance);
    }
  }
}
