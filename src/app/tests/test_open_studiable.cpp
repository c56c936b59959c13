// "Open a Studiable..." and studiable files on the command line, in a started program of its own:
// the command sent to the main frame with the open dialog answered, the bank read back, and
// "Unexpected file format." counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "CmdUI.h"
#include "DialogTestKit.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "BinaryMatrix.h"
#include "DiscMatrix.h"
#include "FileSystem.h"
#include "FloatingBankWnd.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "WindowLooks.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "VelkBridge.h"
#include "offscreen_screen.h"
#include "resource.h"

namespace {

// The folder serves as registry, temporary folder and place for the input files, so removing it at
// the end clears all three.
std::string Folder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("quorlands-studiable-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Own-format surfaces and profiles, and a text file no reader takes.
std::string WriteStudiable(const std::string& folder, const char* name, int ny) {
  // A height of 1 makes a profile, more rows a surface. The samples run 0, 350, 700, 100 and so on
  // up to 900, so the heights vary without random numbers.
  CKXMatrix16 m(24, ny);
  for (size_t i = 0; i < m.GetSampleCount(); ++i) m.GetSamples()[i] = static_cast<LONG>((i * 7) % 19) * 50;
  m.SetStep(AXIS_X, 0.001);
  m.SetStep(AXIS_Y, 0.001);
  m.SetStep(AXIS_Z, 0.001);
  // The samples were written straight through the pointer, so the stored height range has to be
  // brought up to date before saving.
  m.RecomputeZRange();
  const std::string path = folder + "/" + name;
  if (!SaveVelkObject(CString::FromUtf8(path), &m)) std::_Exit(3);
  return path;
}
std::string WriteText(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name;
  std::ofstream(path) << "Meeting notes\nnothing to measure here\n";
  return path;
}

// Another maker's image (a version-3 NanoScope height image of 2 x 2).
std::string WriteForeignImage(const std::string& folder, const char* name) {
  std::string h = "\\*File list\r\n\\Version: 0x05120005\r\n\\@Sens. Zsens: V 2.0 nm/V\r\n";
  h += "\\*Ciao image list\r\n\\Data offset: 4096\r\n\\Samps/line: 2\r\n\\Number of lines: 2\r\n";
  h += "\\Scan Size: 1 1 ~m\r\n\\@2:Image Data: S [X] \"Height\"\r\n";
  h += "\\@2:Z scale: V [Sens. Zsens] (0.001 V/LSB) 65.536 V\r\n\\*File list end\r\n";
  // Pads the header with zero bytes up to the data offset it declares, 4096. Without this the
  // samples would not lie where the header says.
  h.resize(4096, '\0');
  // Adds two bytes for each sample, the low byte first, so the four values fill the 2 x 2 image as
  // 16-bit numbers.
  for (int v : {1, 2, 3, 5}) h += {static_cast<char>(v), '\0'};
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary) << h;
  return path;
}

// The refusals are the framework's words, each refused file then named with its reason.
int g_unexpected = 0;
CString g_lastBox;
// Replaces message boxes while the program runs. A text is counted only when it starts with the
// framework's refusal, while the last text of any kind is kept for a closer look. Returning IDOK
// means no box waits for a user.
int CountBoxes(const CString& text, UINT, UINT) {
  if (text.Find(LoadStringById(AFX_IDP_FAILED_INVALID_FORMAT)) == 0) ++g_unexpected;
  g_lastBox = text;
  return IDOK;
}

std::vector<CString> g_answer;  // empty: cancel
DWORD g_index = 0;              // 0: the preset filter
DWORD g_flagsSeen = 0;
// Plays the user in the file dialog. The flags are recorded and the filter is set before the
// cancel test, so a cancelled dialog still reports both; the filter search below depends on that.
BOOL Answer(CFileDialog* pDlg, std::vector<CString>& files, DWORD& nFilterIndex) {
  g_flagsSeen = pDlg->m_ofn.Flags;
  if (g_index) nFilterIndex = g_index;
  pDlg->m_ofn.nFilterIndex = nFilterIndex;
  if (g_answer.empty()) return FALSE;
  files = g_answer;
  return TRUE;
}

// The 1-based filter whose first pattern is "*.<ext>".
DWORD FilterOf(const char16_t* ext) {
  // The dialog's filter is built from the format list: find the entry through a cancelled dialog's
  // extension for each index.
  for (DWORD i = 1; i < 80; ++i) {
    // An empty answer cancels the dialog, yet the extension of the chosen filter still comes back
    // in e. Each index is tried in a document of its own, which leaves the active one alone. The
    // search goes up to 79 and gives 0 if nothing matches. It leaves g_index and g_answer changed,
    // so callers must set both again.
    g_answer.clear();
    g_index = i;
    CKXDocument doc;
    int id = 0;
    CString e;
    CStringArray paths;
    doc.OpenStudiableFiles(nullptr, TRUE, &id, &e, &paths, u"/");
    if (e == CString(ext)) return i;
  }
  return 0;
}

// pAnswer: the script that answers the question a file of the command line asks while the program starts.
template <class Body>
void RunStudiableTest(const std::string& registry, const std::vector<std::string>& args, Body body,
                      const CDialogScript* pAnswer = nullptr) {
  // The environment must be in place before the application object is built, as the registry and
  // temporary folders are taken from it.
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  UseOffscreenScreen(registry);
  CApplication app;
  // All strings are gathered before pointers to them are taken, because a vector that grows moves
  // its strings and would leave argv dangling. Both vectors live until the process exits.
  std::vector<std::string> argv0 = {"quorlands"};
  argv0.insert(argv0.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv0) argv.push_back(a.data());
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
  QEnsureApplication();
  // Installed before the start, because files named on the command line are loaded inside
  // InitInstance and their refusals have to be counted too.
  SetMessageBoxHook(&CountBoxes);
  std::unique_ptr<CDialogScriptRunner> runner;
  // The runner is held outside the block so that it is still there when the question comes up
  // during InitInstance.
  if (pAnswer) {
    runner = std::make_unique<CDialogScriptRunner>();
    runner->Then(*pAnswer);
  }
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  // Set again after the start, so the body counts boxes whichever hook the start left in place.
  SetMessageBoxHook(&CountBoxes);
  body(app);
  // Expectations that fail in the child are not seen by the parent as such, so they are turned
  // into exit code 3.
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

// Runs the open command through a table of answers against one document, printing what each added
// to the bank, then checks when the command is enabled. The cases share the bank, so results are
// measured against the count before each one.
void OpenCommandTable(CApplication& app, const std::string& folder) {
  const std::string a = WriteStudiable(folder, "a.vlk", 12);
  const std::string b = WriteStudiable(folder, "b.pro", 1);
  const std::string text = WriteText(folder, "notes.txt");
  const std::string typed = WriteStudiable(folder, "typed.vlk", 8);
  const std::string foreign = WriteForeignImage(folder, "scan.bin");
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CFileDialog::s_pfnAnswer = &Answer;
  // This must follow the line that installs the hook, since the search works by cancelling dialogs
  // through it.
  const DWORD vlk = FilterOf(u"vlk");
  struct Case {
    const char* name;
    std::vector<std::string> files;
    DWORD index;
    int userMode;
  };
  // Index 0 leaves the preset filter. The name typed without an extension needs the vlk filter to
  // find typed.vlk, and the foreign image is offered under that same filter to show that it loads
  // all the same. In user mode 5 the new file takes the place of the first one, so the count does
  // not grow and the dialog allows a single file.
  const Case cases[] = {
      {"one", {a}, 0, 1},
      {"three, the second no studiable", {a, text, b}, 0, 1},
      {"typed without extension", {folder + "/typed"}, vlk, 1},
      {"another maker's file under the own type", {foreign}, vlk, 1},
      {"cancel", {}, vlk, 1},
      {"loads replace the first", {b}, 0, 5},
  };
  for (const Case& c : cases) {
    g_answer.clear();
    for (const std::string& f : c.files) g_answer.push_back(CString::FromUtf8(f));
    g_index = c.index;
    // Reset for each case, so unexpected=1 means one box for that case even though it opened three
    // files.
    g_unexpected = 0;
    app.m_nUserMode = c.userMode;
    const int before = static_cast<int>(doc->m_Bank.GetCount());
    // A text file the program's own type refuses is detected as any other: the text reader asks how it
    // is organised, taken as it is, and finds no studiable.
    CDialogScriptRunner questions;
    questions.Then(CDialogScript().Click(IDOK));
    frame->SendMessage(WM_COMMAND, ID_OPEN_STUDIABLE);
    std::string names;
    // Items from the old count onwards are the new ones. Cutting the folder and its slash from the
    // path leaves the bare file name, so a.vlk is printed without the changing temporary path.
    for (int i = before; i < static_cast<int>(doc->m_Bank.GetCount()); ++i)
      names += " " + doc->m_Bank.GetItemAt(i)->m_pStudiable->GetFilePath().Mid(static_cast<int>(folder.size()) + 1).ToUtf8();
    // A refusal must also name the file on a line of its own, followed by a colon and the reason.
    // The text file is the one input here that is expected to be refused.
    if (g_unexpected) {
      EXPECT_NE(g_lastBox.Find(u"\n" + CString::FromUtf8(text) + u": "), -1) << g_lastBox.ToUtf8();
    }
    std::fprintf(stderr, "%s: added=%d%s unexpected=%d multi=%d\n", c.name,
                 static_cast<int>(doc->m_Bank.GetCount()) - before, names.c_str(), g_unexpected,
                 (g_flagsSeen & OFN_ALLOWMULTISELECT) != 0);
  }
  // Enabled in a user mode that allows it, on the normal page of an editable document.
  struct State {
    const char* name;
    int userMode;
    BOOL master, locked;
  };
  std::string states;
  // The first state has all conditions met; each of the others changes a single one, so an "off"
  // can be put down to that condition.
  for (const State st : {State{"author", 1, FALSE, FALSE}, State{"production", 2, FALSE, FALSE},
                         State{"commands", 3, FALSE, FALSE}, State{"master page", 1, TRUE, FALSE},
                         State{"locked", 1, FALSE, TRUE}}) {
    app.m_nUserMode = st.userMode;
    doc->m_bMasterPageMode = st.master;
    doc->m_bLocked = st.locked;
    CTestCmdUI ui;
    ui.m_nID = ID_OPEN_STUDIABLE;
    // Asks the frame for the command's state directly, without waiting for a menu or toolbar to be
    // refreshed.
    ui.DoUpdate(frame, TRUE);
    states += std::string(" ") + st.name + "=" + (ui.m_bEnabled ? "on" : "off");
  }
  // Puts the normal state back after the loop, whose last entry left the document locked.
  app.m_nUserMode = 1;
  doc->m_bMasterPageMode = FALSE;
  doc->m_bLocked = FALSE;
  std::fprintf(stderr, "enabled:%s\n", states.c_str());
  // The default of -99 is returned only when nothing was stored, so any other number shows that
  // the dialog's filter was remembered.
  const int stored = static_cast<int>(ShellGetProfileInt(u"Settings\\OpenDialog", u"PreviousFilter", -99));
  std::fprintf(stderr, "filter stored=%d bank rows=%d\n", stored != -99,
               frame->GetBankWnd()->GetList().GetItemCount() == static_cast<int>(doc->m_Bank.GetCount()));
  CFileDialog::s_pfnAnswer = nullptr;
}

// "Ask the user" for absolute axes: the dialog shows the loaded surface with read-only offsets; its
// Cancel cancels the load, its OK loads with the ticked flags.
void AbsoluteAxesAsked(CApplication& app, const std::string& folder) {
  // Opens the same file twice with the preference set to ask. The first time the dialog is
  // cancelled and the bank must keep its count; the second time it is confirmed and exactly one
  // surface must be added.
  const std::string a = WriteStudiable(folder, "a.vlk", 12);
  ShellWriteProfileInt(u"Prefs", u"nAbsoluteAxesOperation", 2);
  CKXDocument* doc = app.GetActiveDocument();
  CFileDialog::s_pfnAnswer = &Answer;
  g_answer = {CString::FromUtf8(a)};
  g_index = 0;
  const INT_PTR before = doc->m_Bank.GetCount();
  // Starts as true, so the check below also fails if the dialog never opens and the step that
  // reads the field never runs.
  bool offsetsEnabled = true;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Do([&](CDialog* p) { offsetsEnabled = p->GetDlgItem(IDC_AAX_X_OFFSET)->IsWindowEnabled() != FALSE; })
                    .Click(IDCANCEL));
    GetMainFrame()->SendMessage(WM_COMMAND, ID_OPEN_STUDIABLE);
    EXPECT_EQ(runner.m_shownTemplates, std::vector<UINT>{IDD_ABSOLUTE_AXES});
  }
  EXPECT_FALSE(offsetsEnabled);
  EXPECT_EQ(doc->m_Bank.GetCount(), before);
  {
    CDialogScriptRunner runner;
    // Only the Y and Z boxes are clicked, yet the check below wants X absolute as well, so X has
    // to be set already when the dialog opens.
    runner.Then(CDialogScript().ClickBox(IDC_AAX_Y_ABSOLUTE).ClickBox(IDC_AAX_Z_ABSOLUTE).Click(IDOK));
    GetMainFrame()->SendMessage(WM_COMMAND, ID_OPEN_STUDIABLE);
  }
  // A failed ASSERT returns from this function at once, which keeps the item lookup below from
  // running on a missing entry. The caller then ends the child with code 3.
  ASSERT_EQ(doc->m_Bank.GetCount(), before + 1);
  const auto* m = dynamic_cast<const CKXMatrix16*>(doc->m_Bank.GetItemAt(static_cast<int>(before))->m_pStudiable);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->m_bXAbsolute && m->m_bYAbsolute && m->m_bZAbsolute);
  CFileDialog::s_pfnAnswer = nullptr;
}

TEST(OpenStudiable, AbsoluteAxesAskedAtLoadCancelOrApply) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = Folder("absolute");
  // This body prints no report of its own; its checks reach the parent through the exit code.
  EXPECT_EXIT(RunStudiableTest(registry, {}, [&](CApplication& app) { AbsoluteAxesAsked(app, registry); }),
              testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(registry);
}

TEST(OpenStudiable, CommandLoadsTheChosenFilesAndReportsRefusedOnesOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = Folder("command");
  // Of the three files opened together, the text in the middle is refused once while the profile
  // after it is still loaded, so a refusal does not stop the rest.
  EXPECT_EXIT(RunStudiableTest(registry, {}, [&](CApplication& app) { OpenCommandTable(app, registry); }),
              testing::ExitedWithCode(0),
              "one: added=1 a.vlk unexpected=0 multi=1\n"
              "three, the second no studiable: added=2 a.vlk b.pro unexpected=1 multi=1\n"
              "typed without extension: added=1 typed.vlk unexpected=0 multi=1\n"
              "another maker's file under the own type: added=1 scan.bin unexpected=0 multi=1\n"
              "cancel: added=0 unexpected=0 multi=1\n"
              "loads replace the first: added=0 unexpected=0 multi=0\n"
              "enabled: author=on production=off commands=off master page=off locked=off\n"
              "filter stored=1 bank rows=1\n");
  std::filesystem::remove_all(registry);
}

TEST(OpenStudiable, CommandLineStudiablesMakeANewDocument) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = Folder("line");
  // The files are written before the child starts, because the program reads them from its command
  // line during the start.
  const std::string a = WriteStudiable(registry, "first.vlk", 10);
  const std::string text = WriteText(registry, "readme.txt");
  const std::string b = WriteStudiable(registry, "second.pro", 1);
  // The text file asks its organisation; taken as it is, no reader finds a studiable in it.
  CDialogScript takeAsItIs;
  // One click answers one question, which is enough because a single text file is on the command
  // line.
  takeAsItIs.Click(IDOK);
  EXPECT_EXIT(RunStudiableTest(registry, {a, text, b},
                               [&](CApplication& app) {
                                 CKXDocument* doc = app.GetActiveDocument();
                                 // The counter already holds the refusal from the start, as the
                                 // hook was in place before the files were loaded. Two of the
                                 // three files reach the bank, and the window must show as many
                                 // rows.
                                 std::fprintf(stderr, "bank=%d unexpected=%d rows=%d\n",
                                              static_cast<int>(doc->m_Bank.GetCount()), g_unexpected,
                                              GetMainFrame()->GetBankWnd()->GetList().GetItemCount());
                               },
                               &takeAsItIs),
              testing::ExitedWithCode(0), "bank=2 unexpected=1 rows=2\n");
  std::filesystem::remove_all(registry);
}

// Every kind in the bank window: one row each, each with its thumbnail; the window's picture goes
// under the build tree.
void BankOfEveryKind(CApplication& app) {
  // Fills the bank with six kinds of studiable, refreshes names and views once after the last is
  // added, and counts rows and thumbnails before saving the picture.
  CKXDocument* doc = app.GetActiveDocument();
  // Fills a matrix in place and returns the same pointer, so a new object can be passed on within
  // one expression. The heights run from 0 to 880 in steps of 40.
  auto grid = [](CKXMatrix16* m) {
    for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>((i * 7) % 23) * 40;
    m->SetStep(AXIS_X, 0.001);
    m->SetStep(AXIS_Y, 0.001);
    m->SetStep(AXIS_Z, 0.001);
    m->RecomputeZRange();
    return m;
  };
  auto named = [](CKXObject* s, const char16_t* name) {
    s->SetName(name);
    return s;
  };
  doc->AddToBank(nullptr, named(grid(new CKXMatrix16(40, 1)), u"Profile"), FALSE);
  doc->AddToBank(nullptr, named(grid(new CKXMatrix16(30, 20)), u"Surface"), FALSE);
  auto* binary = new CBinaryMatrix(30, 20);
  // Runs of seven samples alternate between 0 and 1: samples 0 to 6 are 0, samples 7 to 13 are 1.
  // As 30 is not a multiple of 14, the pattern shifts from row to row.
  for (size_t i = 0; i < binary->GetSampleCount(); ++i) binary->GetSamples()[i] = (i / 7) % 2;
  binary->RecomputeZRange();
  doc->AddToBank(nullptr, named(binary, u"Binary"), FALSE);
  // Both series use the same class; what makes them different kinds is their members, here three
  // profiles of 40 x 1 and below two surfaces of 20 x 12.
  auto* profiles = new CKXMatrix16Series;
  for (int k = 0; k < 3; ++k) profiles->InsertProfile(k, grid(new CKXMatrix16(40, 1)));
  doc->AddToBank(nullptr, named(profiles, u"Profiles"), FALSE);
  auto* surfaces = new CKXMatrix16Series;
  for (int k = 0; k < 2; ++k) surfaces->InsertProfile(k, grid(new CKXMatrix16(20, 12)));
  doc->AddToBank(nullptr, named(surfaces, u"Surfaces"), FALSE);
  doc->AddToBank(nullptr, named(grid(new CDiscMatrix(36, 8)), u"Disc"), FALSE);
  // GetNext moves pos on and returns the current item, so the loop ends when pos becomes null
  // after the last one.
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;) doc->m_Bank.GetNext(pos)->RebuildName();
  doc->UpdateViewsAndBars(nullptr, HINT_BANK, nullptr);
  CFloatingBankWnd* bank = GetMainFrame()->GetBankWnd();
  // The command is sent only when the window is hidden, so a bank that is already showing is left
  // as it is.
  if (!bank->IsVisible()) GetMainFrame()->SendMessage(WM_COMMAND, ID_VIEW_BANK);
  CKXListCtrl& list = bank->GetList();
  int thumbnails = 0;
  // The comparison adds 1 for a row with a thumbnail and 0 for one without, so the total equals
  // the row count only if none is missing.
  for (int i = 0; i < list.GetItemCount(); ++i) thumbnails += list.GetThumbnail(i) != nullptr;
  std::fprintf(stderr, "rows=%d thumbnails=%d\n", list.GetItemCount(), thumbnails);
  const auto dir = std::filesystem::path(QGetProgramFolder().ToUtf8()) / ".." / "pictures";
  std::filesystem::create_directories(dir);
  CRect r;
  bank->GetWindowRect(&r);
  // SWP_NOMOVE makes the two zeros for the position count for nothing; only the size changes.
  bank->SetWindowPos(nullptr, 0, 0, 320, 470, SWP_NOMOVE | SWP_NOZORDER);
  // The resize is handled first, then the list is repainted at once by UpdateWindow, so the
  // picture shows the list at its new size.
  QProcessPendingMessages();
  list.Invalidate();
  list.UpdateWindow();
  QSaveWindowPicture(bank->m_hWnd, (dir / "bank-window-kinds.png").c_str());
}

}  // namespace

TEST(OpenStudiable, BankWindowShowsARowOfEachKind) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = Folder("kinds");
  // Six objects were added directly and the five profiles and surfaces inside the series must not
  // appear as rows of their own, hence six and not eleven.
  EXPECT_EXIT(RunStudiableTest(registry, {}, BankOfEveryKind), testing::ExitedWithCode(0), "rows=6 thumbnails=6\n");
  std::filesystem::remove_all(registry);
}
