// In the running program: a file that holds a topography and its reflection asks how to fuse them in
// the fusion dialog; the 3-D stress button asks for the two scans and thicknesses and remembers them;
// the debug 3-D parameters item shows the parameter tree in a "/DEBUG" run only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "ElasticityConstantsDlg.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "StepHeight3DParametersDlg.h"
#include "Stress3DDlgs.h"
#include "StressData.h"
#include "program_child.h"
#include "resource.h"

namespace {

// Builds a binary file in memory, with the low byte of each number first whatever the machine's
// own order. Each method returns the object, so a chain of calls reads in the order of the bytes
// in the file.
struct CBytes {
  std::string v;
  CBytes& u32(uint32_t x) {
    for (int k = 0; k < 4; ++k) v.push_back(static_cast<char>((x >> (8 * k)) & 0xFF));
    return *this;
  }
  // Keeps the low 16 bits of the value. The highest sample written here, 10 * 39 + 5 * 29 = 535,
  // is 0x0217 and goes out as 17 02.
  CBytes& i16(int x) {
    v.push_back(static_cast<char>(x & 0xFF));
    v.push_back(static_cast<char>((x >> 8) & 0xFF));
    return *this;
  }
  // The bits of the double are copied into an integer of the same size so that they can be shifted
  // out byte by byte; memcpy does this without breaking the aliasing rules.
  CBytes& f64(double d) {
    uint64_t x;
    static_assert(sizeof x == sizeof d);
    std::memcpy(&x, &d, sizeof x);
    for (int k = 0; k < 8; ++k) v.push_back(static_cast<char>((x >> (8 * k)) & 0xFF));
    return *this;
  }
  CBytes& zeros(size_t n) {
    v.append(n, '\0');
    return *this;
  }
};

// One 40 x 30 confocal surface: a ramp of heights, its reflection low in the first ten columns.
std::string WriteConfocalFile(const std::string& folder) {
  const int nx = 40, ny = 30;
  CBytes b;
  // The length of 4 takes in the literal's closing zero, so the mark fills four bytes.
  b.v = std::string("sip", 4);
  // With the mark this makes 36 bytes: 4 + 3 * 4 + 16 + 4. The -3 is stored as its unsigned 32-bit
  // pattern, FD FF FF FF.
  b.u32(4).u32(1).u32(1).zeros(16).u32(static_cast<uint32_t>(-3));
  // The offset of the first sample, 112: the 36 bytes before, this number's own 4, the 68 of the
  // next block and the 4 zeros after it. A field added or removed in between must change this sum.
  b.u32(36 + 4 + 68 + 4);
  b.zeros(4).f64(0).f64(0).u32(nx).u32(ny).f64(0.04).f64(0.03).zeros(24);
  b.zeros(4);
  // Each point is a height followed at once by its reflection, four bytes in all, with X running
  // fastest.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) b.i16(10 * i + 5 * j).i16(i < 10 ? 2 : 100);
  const std::string path = folder + "/confocal.sip";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before its path is returned.
  std::ofstream(path, std::ios::binary) << b.v;
  return path;
}

// The path AnswerFile gives back; while it is empty, the open dialog is answered as cancelled.
CString g_file;
DWORD g_filter = 0;  // 0: the preset one
// The filter is set before the test for an empty path, so a cancelled dialog still reports which
// filter was chosen. FilterOf depends on that order.
BOOL AnswerFile(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  if (g_filter) nFilterIndex = g_filter;
  pDlg->m_ofn.nFilterIndex = nFilterIndex;
  if (g_file.IsEmpty()) return FALSE;
  files = {g_file};
  return TRUE;
}

// The 1-based filter of the open dialog whose extension is the one given, found through cancelled
// dialogs.
DWORD FilterOf(const char16_t* ext) {
  // Emptied for the search so that each dialog is cancelled and no file is opened, then put back
  // at the end.
  const CString file = g_file;
  g_file.Empty();
  DWORD found = 0;
  // Stops at the first match or after filter 79. Without a match the result is 0, which AnswerFile
  // takes as leaving the preset filter. The search leaves g_filter at the last index tried, so the
  // caller has to set it again.
  for (DWORD i = 1; i < 80 && !found; ++i) {
    g_filter = i;
    CKXDocument doc;
    int id = 0;
    CString e;
    CStringArray paths;
    doc.OpenStudiableFiles(nullptr, TRUE, &id, &e, &paths, u"/");
    if (e == CString(ext)) found = i;
  }
  g_file = file;
  return found;
}

// The hook goes in before FilterOf, which works through open dialogs. The cancelled row comes
// first, while nothing is stored yet: its settings must still read as the default -1. The accepted
// row then has to add two items to the bank and store its choices.
void OpenWithFusion(CApplication& app, const std::string& folder) {
  CFileDialog::s_pfnAnswer = &AnswerFile;
  g_filter = FilterOf(u"sip");
  g_file = CString::FromUtf8(WriteConfocalFile(folder));
  const struct {
    const char* name;
    UINT method;  // clicked
    bool insert;
    UINT close;
  } rows[] = {{"cancelled", IDC_FUS_INTERPOLATE, true, IDCANCEL}, {"replace by 0 with the reflection", IDC_FUS_ZERO, true, IDOK}};
  for (const auto& r : rows) {
    CKXDocument* doc = app.GetActiveDocument();
    const INT_PTR before = doc->m_Bank.GetCount();
    CDialogScriptRunner runner;
    CDialogScript script;
    script.ClickRadio(r.method);
    if (r.insert) script.ClickBox(IDC_FUS_INSERT);
    if (r.close == IDOK) script.Grab(DialogPicture("fusion-in-program"));
    script.Click(r.close);
    // The script must be waiting before the command is sent, because SendMessage does not return
    // until the modal dialog has closed.
    runner.Then(script);
    GetMainFrame()->SendMessage(WM_COMMAND, ID_OPEN_STUDIABLE);
    std::fprintf(stderr, "%s: shown=%u added=%d method=%d insert=%d\n", r.name,
                 runner.m_shownTemplates.empty() ? 0u : runner.m_shownTemplates[0],
                 static_cast<int>(doc->m_Bank.GetCount() - before),
                 static_cast<int>(ShellGetProfileInt(u"Settings\\Fusion", u"Method", -1)),
                 static_cast<int>(ShellGetProfileInt(u"Settings\\Fusion", u"InsertReflection", -1)));
  }
  CFileDialog::s_pfnAnswer = nullptr;
  g_filter = 0;
  std::fflush(stderr);
}

CString Shown(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(nID, s);
  return s;
}

// Presses the button twice. The first pass picks the scan and types 650 for the wafer; the second
// types nothing and reads what the dialog shows on opening, so its values can only be the
// remembered ones.
void PressStressButton(CApplication&, const std::string& folder) {
  g_file = CString::FromUtf8(folder + "/before.disc");
  std::ofstream(folder + "/before.disc") << "x";
  CFileDialog::s_pfnAnswer = &AnswerFile;
  // The cast gives both entries the same type; a bare nullptr beside the string would leave the
  // list's type undeducible.
  for (const char16_t* typed : {u"650", static_cast<const char16_t*>(nullptr)}) {
    CString pre, wafer, film;
    CDialogScriptRunner runner;
    CDialogScript script;
    // Read before anything is typed, so the first pass reports the initial values, 1000 and 200,
    // and not its own 650.
    script.Do([&](CDialog* p) {
      pre = Shown(p, IDC_SBTN_PRE_FILE);
      wafer = Shown(p, IDC_SBTN_WAFER_THICKNESS);
      film = Shown(p, IDC_SBTN_FILM_THICKNESS);
    });
    if (typed) script.Click(IDC_SBTN_PRE_CHANGE).Type(IDC_SBTN_WAFER_THICKNESS, typed);
    script.Click(IDOK);
    runner.Then(script);
    GetMainFrame()->SendMessage(WM_COMMAND, ID_RUN_STRESS_3D);
    std::fprintf(stderr, "stress button: shown=%u pre=\"%s\" wafer=%s film=%s\n",
                 runner.m_shownTemplates.empty() ? 0u : runner.m_shownTemplates[0],
                 pre.IsEmpty() ? "" : "kept", wafer.ToUtf8().c_str(), film.ToUtf8().c_str());
  }
  CFileDialog::s_pfnAnswer = nullptr;
  // The log is read after both presses, so a refusal from either one satisfies the check.
  std::ifstream in(GetSpyLogPath().ToUtf8());
  std::stringstream log;
  log << in.rdbuf();
  // No post-scan was ever chosen: the import names no scan it could load, and runs nothing.
  std::fprintf(stderr, "import refused: %d\n", log.str().find("cannot be named in a command") != std::string::npos);
  std::fflush(stderr);
}

// Whether a popup of the menu bar offers the command, after the frame has filled its popups.
bool MenuOffers(CMainFrame* frame, UINT nID) {
  // Popups are filled when they are about to open, so each is sent its opening message before it
  // is searched. A command that is absent gives a state of -1, and a bar entry without a popup is
  // passed over.
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  for (int k = 0; k < static_cast<int>(bar->GetMenuItemCount()); ++k) {
    CMenu* popup = bar->GetSubMenu(k);
    if (!popup) continue;
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), k);
    if (popup->GetMenuState(nID, MF_BYCOMMAND) != static_cast<UINT>(-1)) return true;
  }
  return false;
}

void Test3DParameters(CApplication&) {
  CMainFrame* frame = GetMainFrame();
  CDialogScriptRunner runner;
  CDialogScript script;
  script.Click(IDOK);
  runner.Then(script);
  const bool offered = MenuOffers(frame, ID_TEST_3D_PARAMETERS);
  // Sent only when a menu offers it. In the plain run the script therefore stays unused and the
  // line reads shown=0.
  if (offered) frame->SendMessage(WM_COMMAND, ID_TEST_3D_PARAMETERS);
  std::fprintf(stderr, "3d parameters: offered=%d shown=%u\n", offered,
               runner.m_shownTemplates.empty() ? 0u : runner.m_shownTemplates[0]);
  std::fflush(stderr);
}

// The stress and step-height studies' dialogs as those studies will open them over the main frame.
void StudyDialogs(CApplication&) {
  CMainFrame* frame = GetMainFrame();
  {
    // The stress study: its constant matches a shipped substrate, the substrate list offers it.
    C3DStressStudyDlg dlg(frame);
    dlg.m_nStressUnit = 1;
    dlg.m_dWaferThickness = 725;
    dlg.m_dFilmThickness = 1;
    dlg.m_strThicknessUnit = u"\u00B5m";
    // This value is what the substrate list is expected to recognise: it should open with Silicon
    // (100) already selected, and accepting it should bring the same constant back.
    dlg.m_dElasticConstant = 1.805e12;
    CString selected;
    CDialogScriptRunner runner;
    CDialogScript study, substrates;
    study.Click(IDC_ST3D_PREDEFINED).Click(IDOK);
    substrates.Do([&](CDialog* p) {
      // With no selection the index is negative and the name stays empty, which then fails the
      // expected line.
      auto* list = static_cast<CListBox*>(p->GetDlgItem(IDC_ELAS_LIST));
      if (list->GetCurSel() >= 0) list->GetText(list->GetCurSel(), selected);
    });
    substrates.Click(IDOK);
    // The order is that of opening: the study's first click opens the substrate dialog on top of
    // it, the second script closes that one, and only then does the study's own OK follow.
    runner.Then(study).Then(substrates);
    const INT_PTR r = dlg.DoModal();
    std::fprintf(stderr, "stress study: result=%d shown=%u,%u substrate=%s constant=%g unit=%d\n", static_cast<int>(r),
                 runner.m_shownTemplates.size() > 0 ? runner.m_shownTemplates[0] : 0u,
                 runner.m_shownTemplates.size() > 1 ? runner.m_shownTemplates[1] : 0u, selected.ToUtf8().c_str(),
                 dlg.m_dElasticConstant, dlg.m_nStressUnit);
  }
  {
    // The deflection map switches to the radius.
    int display = 0;
    // The dialog gets the address of the variable and its choice is read from there afterwards, so
    // the variable is declared first and outlives it.
    C3DStressMapDlg dlg(&display, frame);
    CDialogScriptRunner runner;
    CDialogScript script;
    script.ClickRadio(IDC_STMAP_RADIUS).Click(IDOK);
    runner.Then(script);
    const INT_PTR r = dlg.DoModal();
    std::fprintf(stderr, "stress map: result=%d display=%d\n", static_cast<int>(r), display);
  }
  {
    // The 3-D step height: levelling asked for, the descriptors taken back.
    TDisplayedValueDescriptorArray values;
    values.Add(new CDisplayedValueDescriptor(CStyleDescriptor(), 0, TRUE, FALSE, 0, u"Step height", u"\u00B5m"));
    C3DStepHeightParametersDlg dlg(values, frame);
    CDialogScriptRunner runner;
    CDialogScript script;
    script.ClickBox(IDC_PSTYLE_LEVEL).Click(IDOK);
    runner.Then(script);
    const INT_PTR r = dlg.DoModal();
    // The descriptors are taken back only after OK; a cancelled dialog leaves the array as it was
    // built.
    if (r == IDOK) dlg.GetDescriptors(values);
    std::fprintf(stderr, "3d step height: result=%d level=%d results=%d\n", static_cast<int>(r), dlg.m_bLevel,
                 static_cast<int>(values.GetSize()));
    // The array holds pointers, so its elements are deleted explicitly.
    DeleteObArrayElements(values);
  }
  std::fflush(stderr);
}

}  // namespace

TEST(FusionAndStressPrograms, TheStudiesDialogsOverTheMainFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = program_child::Folder("quorlands-stress-", "studies");
  // The expected text is a regular expression: the brackets and the plus are escaped, and the
  // repeated group lets other output stand between the lines.
  EXPECT_EXIT(program_child::RunProgram(dir, &StudyDialogs), testing::ExitedWithCode(0),
              "stress study: result=1 shown=907,639 substrate=Silicon \\(100\\) constant=1.805e\\+12 unit=1\n"
              "(.*\n)*stress map: result=1 display=1\n"
              "(.*\n)*3d step height: result=1 level=1 results=1\n");
}

TEST(FusionAndStressPrograms, AFileWithItsReflectionAsksForTheFusion) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = program_child::Folder("quorlands-fusion-", "open");
  EXPECT_EXIT(program_child::RunProgram(dir, [&](CApplication& app) { OpenWithFusion(app, dir); }),
              testing::ExitedWithCode(0),
              "cancelled: shown=411 added=0 method=-1 insert=-1\n"
              "(.*\n)*replace by 0 with the reflection: shown=411 added=2 method=3 insert=1\n");
}

TEST(FusionAndStressPrograms, TheStressButtonRemembersItsScansAndThicknesses) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = program_child::Folder("quorlands-stress-", "button");
  // Both presses run in one process on one folder, since the second pass depends on what the first
  // one stored.
  EXPECT_EXIT(program_child::RunProgram(dir, [&](CApplication& app) { PressStressButton(app, dir); }),
              testing::ExitedWithCode(0),
              "stress button: shown=912 pre=\"\" wafer=1000 film=200\n"
              "(.*\n)*stress button: shown=912 pre=\"kept\" wafer=650 film=200\n"
              "(.*\n)*import refused: 1\n");
}

TEST(FusionAndStressPrograms, TheDebug3DParametersItemOnlyInADebugRun) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* expected;
  } rows[] = {{"plain", {"quorlands"}, "3d parameters: offered=0 shown=0\n"},
              {"debug", {"quorlands", "/DEBUG"}, "3d parameters: offered=1 shown=894\n"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each run has a folder of its own, named after its row, so the plain and the debug run share
    // no files there.
    const std::string dir = program_child::Folder("quorlands-3d-parameters-", r.name);
    EXPECT_EXIT(program_child::RunProgram(dir, &Test3DParameters, r.args), testing::ExitedWithCode(0), r.expected);
  }
}
