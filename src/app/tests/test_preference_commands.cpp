// The preference commands in a started program, with a sheet of the test's own: which changes
// rebuild the document (keeping its name, page and modified state), the third language change's
// note, refused ISO 12085 limits, the instrument selection following the profilers list, and the Z unit
// chosen reaching the bank's surface and its parameters.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXRCManagement.h"
#include "KXView.h"
#include "Reserve.h"
#include "ResultManager.h"
#include "PreferenceCommands.h"
#include "Preferences.h"
#include "SpyLog.h"
#include "program_child.h"
#include "resource.h"

namespace preference_test {

// Runs preference commands in a child program with a scripted sheet in place of the real one, and
// prints what each did to the document, the settings and the message boxes. A test fills the queue
// of steps, sends the command, and the sheet takes one step from the queue each time it is shown.
// Message boxes are answered OK and their texts kept here. The queue, the counters and this list
// are shared by the sheet and the drivers, so they are reset before each case. The tests match the
// printed lines.
std::vector<CString> g_boxes;
int Record(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

// What the user does in each sheet shown: OK with changes, or Cancel (empty step).
struct CStep {
  std::function<void(CPreferences&)> change;
  // The defaults are limits that get accepted, so only a case about refused limits has to give its
  // own.
  double dR = 0.5, dW = 2.5;
};
// Used up from the front, one step for each showing of the sheet; a refused sheet that is shown
// again takes the next one.
std::vector<CStep> g_steps;
int g_nShown = 0;
int g_nLoads = 0;

// Stands in for the preferences sheet. DoModal moves the next step into m_step, and the limits and
// the changes are then read from there, so both belong to the showing that was just answered with
// OK.
class CTestSheet : public IPreferencesSheet {
 public:
  // Counted apart from the showings: shown=2 with loads=1 means that the same sheet came back
  // without its values being loaded again.
  void Load(const CPreferences&) override { ++g_nLoads; }
  INT_PTR DoModal() override {
    ++g_nShown;
    // An empty queue cancels as well, so a sheet shown more often than planned ends the command
    // instead of looping. An empty step is removed first, so that it counts for one showing.
    if (g_steps.empty() || !g_steps.front().change) {
      if (!g_steps.empty()) g_steps.erase(g_steps.begin());
      return IDCANCEL;
    }
    // Copied before the erase, which destroys the step in the queue.
    m_step = g_steps.front();
    g_steps.erase(g_steps.begin());
    return IDOK;
  }
  void GetIso12085Limits(double& dR, double& dW) const override {
    dR = m_step.dR;
    dW = m_step.dW;
  }
  // The change can be called without a test, because DoModal answers OK only for a step that has
  // one.
  void Store(CPreferences& prefs) override { m_step.change(prefs); }
  BOOL GetGenerateStatFiles() const override { return FALSE; }
  CStep m_step;
};

// How many rebuilds the trace log tells of.
int Rebuilds() {
  // Opened afresh at each call to see lines added since. The count covers the whole log, so
  // callers take the difference of two calls; a log that cannot be opened gives 0.
  std::ifstream log(GetSpyLogPath().ToUtf8());
  int n = 0;
  for (std::string line; std::getline(log, line);) n += line.find("INFOS: Numeric or language preferences changed") != std::string::npos;
  return n;
}

// Sends each preference command with its planned steps and prints one line per case, then checks
// the instrument selection. The document is first given three pages, a saved path and a view
// scrolled to the third page, so that a rebuild that loses any of these shows in the line.
void Drive(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  const int program = program_child::Enabled(frame, ID_GENERAL_PREFERENCES);  // the program's own sheet
  // From here on the commands get the test's sheet; the value taken above had to be read before
  // this.
  SetPreferencesSheetFactory([](int, CWnd*, BOOL) { return std::make_unique<CTestSheet>(); });
  std::fprintf(stderr, "enabled: program=%d installed=%d%d%d%d\n", program, program_child::Enabled(frame, ID_GENERAL_PREFERENCES),
               program_child::Enabled(frame, ID_METROLOGICAL_PREFERENCES), program_child::Enabled(frame, ID_METROLOGIC_OPTIONS),
               program_child::Enabled(frame, ID_METROLOGICAL_PREFERENCES_ALT));

  CKXDocument* doc = app.GetActiveDocument();
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(10, 10), u"Surface"), TRUE);
  frame->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  frame->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  const CString path = CString::FromUtf8((folder + "/Kept.qrl").c_str());
  doc->OnSaveDocument(path);
  doc->SetPathName(path);
  // Two page heights down is the top of the third page, printed as page=3.
  if (auto* view = dynamic_cast<CKXView*>(frame->GetActiveView())) view->SmoothScrollTo(0, doc->m_nPageHeight * 2, TRUE);
  doc->SetModifiedFlag(FALSE);
  CPreferences& prefs = GetPreferences();

  struct Case {
    const char* what;
    UINT command;
    std::vector<CStep> steps;
  };
  // The cases run in order on the same settings, so later ones start from what earlier ones left.
  // Language, big fonts and language back are the three language changes that the final count
  // expects, and the help note comes with the third.
  const Case cases[] = {
      {"grid", ID_GENERAL_PREFERENCES, {{[](CPreferences& p) { p.m_MagneticGridPrefs.m_nPointsPerCm = 5; }}}},
      {"cancel", ID_GENERAL_PREFERENCES, {{}}},
      {"language", ID_GENERAL_PREFERENCES, {{[](CPreferences& p) { p.m_LanguagePrefs.m_nLanguage = 0; }}}},
      {"big fonts", ID_GENERAL_PREFERENCES, {{[](CPreferences& p) { p.m_LanguagePrefs.m_bUseBigFonts = 1; }}}},
      {"language back", ID_GENERAL_PREFERENCES,
       {{[](CPreferences& p) { p.m_LanguagePrefs.m_nLanguage = 1, p.m_LanguagePrefs.m_bUseBigFonts = 0; }}}},
      {"filter", ID_METROLOGICAL_PREFERENCES, {{[](CPreferences& p) { p.m_FilterPrefs.m_nFilterMode = 1 - p.m_FilterPrefs.m_nFilterMode; }}}},
      {"digits", ID_METROLOGIC_OPTIONS, {{[](CPreferences& p) { p.m_NumbersPrefs.m_nSignificantDigits += 1; }}}},
      {"iso based", ID_METROLOGICAL_PREFERENCES_ALT, {{[](CPreferences& p) { p.m_3DParametersPrefs.m_bISOBased ^= 1; }}}},
      // Refused limits show the same sheet again (loaded once, so with the values as typed).
      {"equal limits", ID_METROLOGICAL_PREFERENCES,
       {{[](CPreferences& p) { p.m_NumbersPrefs.m_nSignificantDigits += 1; }, 2.5, 2.5},
        {[](CPreferences& p) { p.m_Iso12085Prefs.m_dWLimit = 3.0; }, 0.5, 3.0}}},
      {"equal limits, cancel", ID_METROLOGICAL_PREFERENCES,
       {{[](CPreferences& p) { p.m_NumbersPrefs.m_nSignificantDigits += 1; }, 2.5, 2.5}, {}}},
  };
  for (const Case& c : cases) {
    const int before = Rebuilds();
    // Taken anew for each case, since the digits case raises the value for those after it. In the
    // refused cases it shows whether the change of the rejected sheet was stored.
    const int digits = prefs.m_NumbersPrefs.m_nSignificantDigits;
    // The queue is a copy, because the sheet empties it while it runs.
    g_steps = c.steps;
    g_nShown = 0;
    g_nLoads = 0;
    g_boxes.clear();
    // Cleared so that modified=1 can only come from the command.
    app.GetActiveDocument()->SetModifiedFlag(FALSE);
    frame->SendMessage(WM_COMMAND, c.command);
    // Asked for again after the command, since a rebuild may put another document in place of the
    // one held before.
    CKXDocument* now = app.GetActiveDocument();
    auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
    std::string boxes;
    // The first 24 characters are enough to tell the boxes apart, as in [The W limit must be
    // supe].
    for (const CString& b : g_boxes) boxes += "[" + b.Left(24).ToUtf8() + "]";
    std::fprintf(stderr, "%s: shown=%d loads=%d reloaded=%d modified=%d same_path=%d page=%d digits_kept=%d boxes=%s\n", c.what,
                 g_nShown, g_nLoads, Rebuilds() - before, now->IsModified() ? 1 : 0, now->GetPathName() == path,
                 view ? view->GetCurrentPage() : -1, prefs.m_NumbersPrefs.m_nSignificantDigits == digits, boxes.c_str());
  }
  std::fprintf(stderr, "changes=%d temp_left=%d\n", GetLanguageChangeCount(),
               std::filesystem::exists(GetPreferencesReloadPath().ToUtf8()));

  // An instrument no longer shown leaves the document's selection.
  CKXDocument* now = app.GetActiveDocument();
  // An id that is not among the instruments shown; the command must turn it into -1.
  now->m_nProfilerId = 9999;
  // A change that does nothing still means OK, whereas an empty step would cancel the sheet and
  // leave the selection alone.
  g_steps = {{[](CPreferences&) {}}};
  frame->SendMessage(WM_COMMAND, ID_GENERAL_PREFERENCES);
  std::fprintf(stderr, "profiler=%d\n", static_cast<int>(now->m_nProfilerId));
  SetPreferencesSheetFactory(nullptr);
}

// The Z unit chosen on the unit output page reaches the bank's surface and its parameter table,
// whatever unit they had.
void ZUnits(CApplication& app) {
  // Chooses nm, µm and mm in turn and records, for each, the Z unit of the surface and the unit of
  // Sa in the parameter table. The table is made once, before the first choice, so its unit has to
  // follow the later changes.
  CMainFrame* frame = GetMainFrame();
  SetPreferencesSheetFactory([](int, CWnd*, BOOL) { return std::make_unique<CTestSheet>(); });
  CKXDocument* doc = app.GetActiveDocument();
  auto* surface = program_child::Filled(new CKXMatrix16(30, 20), u"Surface");
  // The surface starts in µm, so the first choice, nm, is already a real change.
  surface->SetStepUnit(AXIS_Z, u"\u00B5m");
  surface->SetLengthUnit(AXIS_Z, u"\u00B5m");
  surface->SetUnitRatio(AXIS_Z, 1.0);
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  frame->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
  doc->SetModifiedFlag(FALSE);
  const struct {
    // The size of the unit in millimetres: 1e-6 mm is 1 nm and 0.001 mm is 1 µm.
    double dFactor;  // mm
    const char* unit;
  } cases[] = {{1e-6, "nm"}, {0.001, "\u00B5m"}, {1.0, "mm"}};
  std::string seen;
  for (const auto& c : cases) {
    // The step holds a reference to the case, which is good because the command below uses the
    // step up within the same turn of the loop.
    g_steps = {{[&c](CPreferences& p) {
      p.m_NumbersPrefs.m_bBestUnitZ = 0;
      p.m_NumbersPrefs.m_dBaseUnitZFactor = c.dFactor;
    }}};
    frame->SendMessage(WM_COMMAND, ID_METROLOGICAL_PREFERENCES);
    // The document, its surface and its table are looked up again each time, because the command
    // may have rebuilt them.
    CKXDocument* now = app.GetActiveDocument();
    const CKXObject* source = now->m_Bank.GetHead()->m_pStudiable;
    const CReserve* table = nullptr;
    for (POSITION pos = now->m_Reserves.GetHeadPosition(); pos;) {
      const CReserve* r = now->m_Reserves.GetNext(pos);
      // The frame is recognised by its runtime class name; if there were several, the last would
      // be used.
      if (std::string(r->GetRuntimeClass()->m_lpszClassName) == "CParametersReserve") table = r;
    }
    const CResultHolder* sa = table ? now->m_pResultManager->FindResultByName(table->m_nReserveId, u"Sa") : nullptr;
    // A dash stands for a missing surface or result, so a failure appears in the text. The first
    // turn should add " nm:nm,nm".
    seen += std::string(" ") + c.unit + ":" + (source ? source->GetLengthUnit(AXIS_Z).ToUtf8() : "-") + "," +
            (sa ? sa->m_strUnit.ToUtf8() : "-");
    now->SetModifiedFlag(FALSE);
  }
  std::fprintf(stderr, "units:%s\n", seen.c_str());
  SetPreferencesSheetFactory(nullptr);
}

}  // namespace preference_test

TEST(PreferenceCommands, TheZUnitChosenReachesTheSurfaceAndItsParameters) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-preferences-", "units");
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { preference_test::ZUnits(app); },
                                        {"quorlands"}, &preference_test::Record),
              testing::ExitedWithCode(0), "units: nm:nm,nm \u00B5m:\u00B5m,\u00B5m mm:mm,mm\n");
  std::filesystem::remove_all(registry);
}

// Runs the whole list of cases in one child process. The pattern lets other output pass between
// the first line and the cases, but the case lines themselves must follow one another exactly. The
// brackets around box texts are escaped because the text is a regular expression.
TEST(PreferenceCommands, ChangesThatAlterTextsRebuildTheDocument) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-preferences-", "run");
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { preference_test::Drive(app, registry); },
                                        {"quorlands"}, &preference_test::Record),
              testing::ExitedWithCode(0),
              "enabled: program=1 installed=1111\n(.*\n)*"
              "grid: shown=1 loads=1 reloaded=0 modified=0 same_path=1 page=3 digits_kept=1 boxes=\n"
              "cancel: shown=1 loads=1 reloaded=0 modified=0 same_path=1 page=3 digits_kept=1 boxes=\n"
              "language: shown=1 loads=1 reloaded=1 modified=1 same_path=1 page=3 digits_kept=1 boxes=\\[No translation into Fran\\]\n"
              "big fonts: shown=1 loads=1 reloaded=1 modified=1 same_path=1 page=3 digits_kept=1 boxes=\n"
              "language back: shown=1 loads=1 reloaded=1 modified=1 same_path=1 page=3 digits_kept=1 "
              "boxes=\\[The help system needs th\\]\n"
              "filter: shown=1 loads=1 reloaded=0 modified=0 same_path=1 page=3 digits_kept=1 boxes=\n"
              "digits: shown=1 loads=1 reloaded=1 modified=1 same_path=1 page=3 digits_kept=0 boxes=\n"
              "iso based: shown=1 loads=1 reloaded=1 modified=1 same_path=1 page=3 digits_kept=1 boxes=\n"
              "equal limits: shown=2 loads=1 reloaded=0 modified=0 same_path=1 page=3 digits_kept=1 "
              "boxes=\\[The W limit must be supe\\]\n"
              "equal limits, cancel: shown=2 loads=1 reloaded=0 modified=0 same_path=1 page=3 digits_kept=1 "
              "boxes=\\[The W limit must be supe\\]\n"
              "changes=3 temp_left=0\n"
              "profiler=-1\n");
  std::filesystem::remove_all(registry);
}

// A language of the menu with no translation installed: the box says so, and English is the language
// the menu checks and the settings keep.
TEST(PreferenceCommands, ALanguageWithoutTranslationLeavesEnglishCheckedAndStored) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-preferences-", "untranslated");
  EXPECT_EXIT(program_child::RunProgram(
                  registry,
                  [&](CApplication& app) {
                    CMainFrame* frame = GetMainFrame();
                    const CKXRCManagement* tables = app.GetRCManagement();
                    int untranslated = -1;
                    // Stops at the first language that the menu offers, is not English and has no
                    // translation. Translations are numbered from French as 0, so the menu id less
                    // the French id is the number asked for; with no tables at all, each language
                    // counts as untranslated.
                    for (UINT id = ID_LANGUAGE_FRENCH; id <= ID_LANGUAGE_CHINESE && untranslated < 0; ++id)
                      if (id != ID_LANGUAGE_ENGLISH && program_child::Enabled(frame, id) &&
                          !(tables && tables->HasTranslation(static_cast<int>(id - ID_LANGUAGE_FRENCH))))
                        untranslated = static_cast<int>(id);
                    // Emptied so that the first box found afterwards belongs to this command.
                    preference_test::g_boxes.clear();
                    frame->SendMessage(WM_COMMAND, static_cast<UINT>(untranslated));
                    const CString box = preference_test::g_boxes.empty() ? CString() : preference_test::g_boxes.front();
                    // English is number 1 in the same numbering, hence stored=1; the default of -1
                    // would show that nothing had been stored.
                    std::fprintf(stderr, "found=%d box=%d english=%d chosen=%d stored=%d\n", untranslated >= 0,
                                 box.Find(u"No translation into") == 0,
                                 program_child::Update(frame, ID_LANGUAGE_ENGLISH).m_nCheck,
                                 program_child::Update(frame, static_cast<UINT>(untranslated)).m_nCheck,
                                 static_cast<int>(app.GetProfileInt(u"Settings\\Language", u"Language", -1)));
                  },
                  {"quorlands"}, &preference_test::Record),
              testing::ExitedWithCode(0), "found=1 box=1 english=1 chosen=0 stored=1\n");
  std::filesystem::remove_all(registry);
}
