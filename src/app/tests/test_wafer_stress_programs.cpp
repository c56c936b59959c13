// The wafer profiler's stress measurements in the started program: a calculation dropped into the
// import folder and taken by timer 30583, one picked with "[debug] Import a stress measurement from
// xml ..." in a "/DEBUG" run, the 3-D stress button's dialog, and Operators > stress map asking for its
// two discs in its own dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BankItem.h"
#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DiscMatrix.h"
#include "FileDialog.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "MainFrame.h"
#include "SpyLog.h"
#include "Menu.h"
#include "StressOperator.h"
#include "Z42StressFile.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"

namespace wafer_stress_programs_test {

namespace fs = std::filesystem;

// Collects the report of one run, including the message boxes. The scenario prints it to stderr at
// its end, for EXPECT_EXIT to match.
std::string g_said;
void Say(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_said += line;
}

// Logs the text and keeps no tally: the place of the "box" line in the report tells which step
// raised it. The answer is IDOK in each case.
int CountBoxes(const CString& strText, UINT, UINT) {
  Say("box: %s\n", strText.ToUtf8().c_str());
  return IDOK;
}

// A scan of 12 meridians 30 degrees apart over a radius of 50 mm, bowed by dBow µm at the rim.
CDiscMatrix* Disc(double dBow, const char16_t* name) {
  constexpr int nx = 101, ny = 12;
  CKXMatrix16 m(nx, ny);
  // The angle spans 11 steps of 30 degrees, 330 in all, because the first meridian is not repeated
  // at 360. Heights are stored in steps of 1e-4 µm.
  m.SetMatrixAxesAndLengths(u"mm", u"rad", u"\u00B5m", 50.0, 2 * M_PI / ny * (ny - 1), FALSE, 1e-4);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // The radius as a fraction of 50 mm, from 0 at x = 0 to 1 at x = 100. With a bow of 2 µm, x
      // = 50 gives 0.25 * 2 = 0.5 µm, stored as 5000; the rim gives 20000. Each meridian lies
      // another 0.01 µm higher, so the disc is not symmetric.
      const double r = 0.5 * x / 50.0;
      m.At(x, y) = static_cast<LONG>(std::lround((dBow * r * r + 0.01 * y) / 1e-4));
    }
  // The heights were written straight through At, so the range is computed anew once all points
  // are in and before the disc is built from the matrix.
  m.RecomputeZRange();
  auto* d = new CDiscMatrix(m);
  d->SetName(name);
  return d;
}

// A calculation file and its two scans under "STRESSDATA/" beside it.
void WriteMeasurement(const fs::path& folder, const std::string& name) {
  // Creates the folder as well, so callers need no preparation. The scans are a flat disc and one
  // bowed by 2 µm, and they are written before the calculation that names them.
  fs::create_directories(folder / "STRESSDATA");
  for (auto [scan, bow] : {std::pair{"pre", 0.0}, std::pair{"post", 2.0}}) {
    std::unique_ptr<CDiscMatrix> d(Disc(bow, u"scan"));
    if (!SaveZ42StressMapFile(CString::FromUtf8((folder / "STRESSDATA" / (std::string(scan) + ".xml")).string()), d.get()))
      std::_Exit(4);
  }
  // Written under another extension and renamed when complete, so a look into the folder finds
  // either no calculation or a whole one. The temporary stream is closed at the end of this
  // statement, before the rename.
  std::ofstream(folder / (name + ".part"))
      << "<QPProfilerFileHeader><Version>7.2</Version><LastModified>2024</LastModified>"
         "<FileType>StressCalculation3D</FileType><StressProperties><Prescan>pre</Prescan><Postscan>post</Postscan>"
         "<FilmThickness>1</FilmThickness></StressProperties></QPProfilerFileHeader>";
  fs::rename(folder / (name + ".part"), folder / (name + ".xml"));
}

// "-" stands for a missing folder and "none" for one without files. The paths are sorted because
// directory iteration has no fixed order.
std::string Listing(const fs::path& folder) {
  if (!fs::exists(folder)) return "-";
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (!e.is_directory()) files.push_back(fs::relative(e.path(), folder).string());
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& f : files) out += (out.empty() ? "" : " ") + f;
  return out.empty() ? "none" : out;
}

// Without the profiler's templates beside the program the template step leaves an empty document:
// the trace log tells whether the scans loaded and which lines ran (the acceptance run has them).
std::string Log() {
  std::ifstream in(GetSpyLogPath().ToUtf8());
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
// Reports what was logged since the text in before was taken, by cutting off that many characters.
// This works as long as the log just grows in between. "film=1/0" means the thickness was set to 1
// once and to 2 not at all.
std::string Ran(const std::string& before) {
  const std::string log = Log().substr(before.size());
  return "loads failed=" + std::to_string(Count(log, "Error when loading studiable")) +
         " flat=" + std::to_string(Count(log, "DISPLAY_FLAT")) + " film=" +
         std::to_string(Count(log, "SET_FILM_THICKNESS_CONSTANT 1.000000")) + "/" +
         std::to_string(Count(log, "SET_FILM_THICKNESS_CONSTANT 2.000000"));
}

// File dialogs are answered from the front of this list, one file each.
std::vector<CString> g_picks;
BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
  // With the list used up, a further dialog counts as cancelled instead of getting a stale file.
  if (g_picks.empty()) return FALSE;
  files = {g_picks.front()};
  g_picks.erase(g_picks.begin());
  return TRUE;
}

// Where Save As opens its dialog (relative to the test's folder), the dialog cancelled.
std::string g_proposed;
// Notes the start folder and cancels the dialog, so asking for the proposal saves nothing.
BOOL SeeFolder(CFileDialog* pDlg, std::vector<CString>&, DWORD&) {
  g_proposed = pDlg->m_ofn.lpstrInitialDir ? CString(pDlg->m_ofn.lpstrInitialDir).ToUtf8() : "";
  return FALSE;
}
std::string SaveProposes(CApplication& app, const std::string& folder) {
  CKXDocument* doc = app.GetActiveDocument();
  if (!doc) return "no document";
  // Remains "-" if the command opens no file dialog, unlike an empty text, which means a dialog
  // without a start folder.
  g_proposed = "-";
  CFileDialog::s_pfnAnswer = &SeeFolder;
  GetMainFrame()->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
  CFileDialog::s_pfnAnswer = nullptr;
  // The test's own folder is cut off to make the result the same in each run: "/kestl/StressDiff/"
  // remains. Below it is put back in front to check whether that folder exists on disk.
  if (g_proposed.rfind(folder, 0) == 0) g_proposed = g_proposed.substr(folder.size());
  return "mark=" + std::to_string(doc->m_bBuiltByStressImport) + " in " + g_proposed +
         (!g_proposed.empty() && fs::is_directory(folder + g_proposed) ? " (made)" : "");
}

// Looks through the top-level popups; GetMenuState returns -1 where the command is absent.
bool Listed(CMainFrame* frame, UINT nID) {
  CMenu* menu = frame->GetMenu();
  for (int k = 0; menu && k < static_cast<int>(menu->GetMenuItemCount()); ++k)
    if (CMenu* popup = menu->GetSubMenu(k); popup && popup->GetMenuState(nID, MF_BYCOMMAND) != static_cast<UINT>(-1))
      return true;
  return false;
}

// Three ways to the same calculation in one program run: dropped, picked and entered in the
// dialog. The log is read again before each, so that the counts cover one import alone.
void Imports(CApplication& app, const std::string& folder) {
  const fs::path kestl = fs::path(folder) / "kestl";
  setenv("QUORLANDS_KESTL", kestl.c_str(), 1);
  CMainFrame* frame = GetMainFrame();
  frame->SendMessage(WM_TIMER, 30583, 0);
  WriteMeasurement(kestl / "datatemp", "calc");
  std::string before = Log();
  // Afterwards the import folder lists as "none": a dropped calculation and its scans are all
  // removed, whereas the picked ones further down stay.
  frame->SendMessage(WM_TIMER, 30583, 0);
  Say("dropped: %s %s\n", Listing(kestl).c_str(), Ran(before).c_str());
  // The built document's save goes to the profiler's "StressDiff" folder; a new document forgets it.
  Say("save: %s\n", SaveProposes(app, folder).c_str());
  // Without unsaved changes the new document can replace this one with no question about saving.
  if (CKXDocument* doc = app.GetActiveDocument()) doc->SetModifiedFlag(FALSE);
  frame->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
  Say("new: %s\n", SaveProposes(app, folder).c_str());

  // Picked by hand: the files stay; a file that is no calculation says so.
  const fs::path picked = fs::path(folder) / "picked";
  WriteMeasurement(picked, "calc");
  Say("menu: listed=%d enabled=%d\n", Listed(frame, ID_IMPORT_STRESS), program_child::Enabled(frame, ID_IMPORT_STRESS));
  CFileDialog::s_pfnAnswer = &Answer;
  g_picks = {CString::FromUtf8((picked / "calc.xml").string())};
  before = Log();
  frame->SendMessage(WM_COMMAND, ID_IMPORT_STRESS, 0);
  Say("picked: %s %s stored=%d\n", Listing(picked).c_str(), Ran(before).c_str(),
      app.GetProfileString(u"Settings\\ImportStress", u"Filename", u"") == CString::FromUtf8((picked / "calc.xml").string()));
  // A scan is a valid file of the profiler but no calculation, so the command is expected to
  // refuse it with a message.
  g_picks = {CString::FromUtf8((picked / "STRESSDATA" / "pre.xml").string())};
  frame->SendMessage(WM_COMMAND, ID_IMPORT_STRESS, 0);

  // The 3-D stress button: the two scans chosen, the thicknesses typed.
  before = Log();
  // The order must follow the clicks of the script below, first the scan before and then the one
  // after. The answer function stays installed for this, as both buttons open a file dialog.
  g_picks = {CString::FromUtf8((picked / "STRESSDATA" / "pre.xml").string()),
             CString::FromUtf8((picked / "STRESSDATA" / "post.xml").string())};
  {
    CDialogScriptRunner runner;
    // The script is queued before the command is sent, because SendMessage does not return until
    // the dialog is closed. A film thickness of 2 instead of the file's 1 shows that the typed
    // value was used: "film=0/1".
    runner.Then(CDialogScript()
                    .Click(IDC_SBTN_PRE_CHANGE)
                    .Click(IDC_SBTN_POST_CHANGE)
                    .Type(IDC_SBTN_WAFER_THICKNESS, u"725")
                    .Type(IDC_SBTN_FILM_THICKNESS, u"2")
                    .Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_RUN_STRESS_3D, 0);
  }
  CFileDialog::s_pfnAnswer = nullptr;
  Say("button: %s\n", Ran(before).c_str());
  std::fputs(g_said.c_str(), stderr);
}

// The expected text is a regular expression, so the parentheses around "made" are escaped. The
// line "new: mark=0 in " ends with a blank because a fresh document proposes no folder.
TEST(WaferStressPrograms, CalculationsDroppedPickedAndFromTheButton) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-stress-", "imports");
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { Imports(app, folder); }, {"quorlands", "/DEBUG"}, &CountBoxes),
              testing::ExitedWithCode(0),
              "dropped: none loads failed=0 flat=1 film=1/0\n"
              "save: mark=1 in /kestl/StressDiff/ \\(made\\)\n"
              "new: mark=0 in \n"
              "menu: listed=1 enabled=1\n"
              "picked: STRESSDATA/post.map STRESSDATA/post.xml STRESSDATA/pre.map STRESSDATA/pre.xml calc.xml "
              "loads failed=0 flat=1 film=1/0 stored=1\n"
              "box: An error occurred when loading the stress file \"[^\"]*/picked/STRESSDATA/pre.xml\"\n"
              "button: loads failed=0 flat=0 film=0/1\n");
  std::filesystem::remove_all(folder);
}

// Puts two discs into the bank, lets the dialog propose them, and checks the result. Ending with
// code 4 for want of a document makes the test fail, since it expects 0.
void StressMap(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  if (!doc) std::_Exit(4);
  CDiscMatrix* pre = Disc(0.0, u"Pre");
  doc->AddToBank(nullptr, pre, FALSE);
  doc->AddToBank(nullptr, Disc(2.0, u"Post"), FALSE);
  // The flat disc is made the current one; the dialog is then expected to show it as the first of
  // the pair, "Pre/Post".
  doc->m_pCurrentStudiable = pre;
  std::string shown;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* d) {
                      // The names are read as the dialog opens with them, before OK and without
                      // any choice by the script.
                      CString a, b;
                      d->GetDlgItemText(IDC_OPSTRESS_PRE, a);
                      d->GetDlgItemText(IDC_OPSTRESS_POST, b);
                      shown = a.ToUtf8() + "/" + b.ToUtf8();
                    })
                    .Grab(DialogPicture("op-stress-program"))
                    .Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_OP_DIFFERENCE_MAP);
  }
  // The two discs take places 0 and 1, so a result is at 2. It counts as a stress map if it is a
  // disc and its bank item carries the stress operator.
  const CBankItem* made = doc->m_Bank.GetCount() > 2 ? doc->m_Bank.GetItemAt(2) : nullptr;
  Say("dialog=%s map=%d\n", shown.c_str(),
      made && dynamic_cast<CDiscMatrix*>(made->m_pStudiable) && dynamic_cast<const CStressOperator*>(made->m_pOperator));

  // The 3-D frame's flat or notch, through the host the program installs.
  double dAngle = 0;
  BOOL bAligned = FALSE, bNotch = FALSE;
  BOOL bChosen = FALSE;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .ClickRadio(IDC_FON_NOTCH)
                    .Type(IDC_FON_ANGLE, u"90")
                    .Leave(IDC_FON_ANGLE)
                    .Click(IDOK));
    // Called directly on the host, without the 3-D frame. The three values start at zero and
    // false, so the reported notch and 90 degrees must come from the dialog.
    IFrameHost* host = GetFrameHost();
    bChosen = host && host->SelectFlatOrNotch(dAngle, bAligned, bNotch);
  }
  Say("flat or notch: chosen=%d aligned=%d notch=%d angle=%g\n", bChosen, bAligned, bNotch, dAngle);
  std::fputs(g_said.c_str(), stderr);
}

// Started without extra arguments or a message box handler, unlike the test above: the command
// must work in a plain run.
TEST(WaferStressPrograms, StressMapAsksForItsTwoDiscs) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-stress-", "map");
  EXPECT_EXIT(program_child::RunProgram(folder, [&](CApplication& app) { StressMap(app); }),
              testing::ExitedWithCode(0),
              "dialog=Pre/Post map=1\n"
              "flat or notch: chosen=1 aligned=1 notch=1 angle=90\n");
  std::filesystem::remove_all(folder);
}

}  // namespace wafer_stress_programs_test
