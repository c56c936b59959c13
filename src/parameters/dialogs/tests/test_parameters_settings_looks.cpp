// How "Define a list of parameters" lays itself out: both layouts for both kinds of list, single mode,
// every band row and the motifs limits in both unit systems; texts fit, nothing overlaps, and the
// buttons follow the lowest group shown.
#include <gtest/gtest.h>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "NumbersPrefs.h"
#include "ParametersSettings.h"
#include "ParametersSettingsKit.h"
#include "RegistryHelpers.h"

using namespace settings_kit;

namespace {

// Gives a control's rectangle in the dialog's client coordinates, so that edges of different
// controls can be compared with each other and with the client area.
CRect ClientRectOf(CDialog* p, UINT nID) {
  CRect r;
  p->GetDlgItem(static_cast<int>(nID))->GetWindowRect(&r);
  p->ScreenToClient(&r);
  return r;
}

// One layout to draw and measure. The stored advanced value does not decide the layout alone: 1
// gives the advanced layout for a list, but single mode with 1 and a stored 7 are both expected to
// end at the parameters group.
struct LookCase {
  const char* picture;
  BOOL b2D;
  bool surface;
  std::vector<const char16_t*> list;
  int single;
  short advanced;
  std::vector<const char16_t*> selected;  // chosen items selected before the picture
  int reference;                          // a reference picked in the level row, -1 none
  bool imperial;
  UINT lowestGroup;  // the group the buttons follow
};

}  // namespace

// Opens the dialog once per case, measures it while it is open, saves a picture and cancels. The
// expectations run after the dialog has closed.
TEST(ParametersSettingsLooks, EveryLayoutFitsAndTheButtonsFollowTheLowestGroup) {
  const LookCase cases[] = {
      {"parameters-profile", TRUE, false, {u"Ra", u"Rq", u"Rz"}, 0, 0, {u"Ra"}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"parameters-profile-advanced", TRUE, false, {u"Ra", u"Rq"}, 0, 1, {u"Ra", u"Rq"}, -1, false, IDC_PS_ADVANCED_MARKER},
      {"parameters-areal", FALSE, true, {u"Sa", u"Sk"}, 0, 0, {u"Sk"}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"parameters-areal-advanced", FALSE, true, {u"Sa", u"Sq"}, 0, 1, {u"Sa"}, -1, false, IDC_PS_ADVANCED_MARKER},
      {"parameters-stored-advanced-7", TRUE, false, {u"Ra"}, 0, 7, {}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"parameters-single", TRUE, false, {u"Rk"}, 1, 1, {}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"band-level-5", TRUE, false, {u"Rmr"}, 0, 0, {u"Rmr"}, 3, false, IDC_PS_PARAMETERS_GROUP},
      {"band-level-3", TRUE, false, {u"RHSC"}, 0, 0, {u"RHSC"}, 2, false, IDC_PS_PARAMETERS_GROUP},
      {"band-from-to", TRUE, false, {u"Rdc"}, 0, 0, {u"Rdc"}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"band-c1-c2", FALSE, true, {u"SPc"}, 0, 0, {u"SPc"}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"band-threshold", TRUE, false, {u"Mcd"}, 0, 0, {u"Mcd"}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"motif-limits-metric", TRUE, false, {u"R", u"AR"}, 0, 0, {u"R"}, -1, false, IDC_PS_PARAMETERS_GROUP},
      {"motif-limits-imperial", TRUE, false, {u"R", u"AR"}, 0, 0, {u"R"}, -1, true, IDC_PS_PARAMETERS_GROUP},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.picture);
    CNumbersPrefs& numbers = GetNumbersPrefs();
    // The preferences object is shared by the program, so its unit system is saved here and put
    // back right after the run, before the next case reads it.
    const BOOL metric = numbers.m_bMetricSystem;
    numbers.m_bMetricSystem = c.imperial ? 0 : 1;
    CRegistryHelpers::WriteUserRegistryShort(u"General\\Parameters", u"AdvancedState", c.advanced);
    auto list = MakeList(c.b2D, c.list);
    // Areal cases get a 201 by 151 surface and profile cases a single line of 10001 points, so the
    // studiable matches the kind of list.
    auto studiable = c.surface ? MakeStudiable(201, 151, 10) : MakeStudiable(10001, 1, 1);
    CParametersSettings dlg;
    dlg.m_pList = list.get();
    dlg.m_pStudiable = studiable.get();
    dlg.m_nSingleMode = c.single;
    std::vector<std::string> problems;
    CRect lowest, ok, cancel, client;
    bool okShown = false;
    CDialogScript script;
    script.Do([&](CDialog* p) {
      if (!c.selected.empty()) Select(p, IDC_PS_SELECTED, c.selected);
      if (c.reference >= 0) {
        CWnd* combo = p->GetDlgItem(IDC_PS_REFERENCE);
        // CB_SETCURSEL does not notify the parent, so the change is sent by hand for the dialog to
        // react to the new reference.
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(c.reference));
        p->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PS_REFERENCE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo->m_hWnd));
      }
      // Measured after the selections, because they decide which rows are shown.
      problems = DialogLooksProblems(p);
      lowest = ClientRectOf(p, c.lowestGroup);
      ok = ClientRectOf(p, IDOK);
      cancel = ClientRectOf(p, IDCANCEL);
      okShown = Shown(p, IDOK);
      p->GetClientRect(&client);
    });
    script.Grab(DialogPicture(c.picture)).Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    numbers.m_bMetricSystem = metric;
    for (const std::string& s : problems) ADD_FAILURE() << s;
    EXPECT_TRUE(okShown);
    // The buttons start 10 pixels below the lowest group and the client area ends 20 below them.
    // With a group ending at 300 and buttons 25 high, OK spans 310 to 335 and the client area ends
    // at 355.
    EXPECT_EQ(ok.top, lowest.bottom + 10);
    EXPECT_EQ(cancel.top, ok.top);
    EXPECT_EQ(client.bottom, ok.bottom + 20);
  }
}
