// The translation tables of the program, each run in a process of its own with a program folder of its
// own (a copy of the sources' script, headers and translation text two folders above it): "/MAKELNG",
// the start-up check, Options > Language and the page view's translation commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "AppGui.h"
#include "Application.h"
#include "BuiltFile.h"
#include "FileDialog.h"
#include "KXRCManagement.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBoxes.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "WinApp.h"
#include "ToolTipCtrl.h"
#include "offscreen_screen.h"
#include "Resources.h"
#include "resource.h"

namespace fs = std::filesystem;

namespace {

// Reads the bytes unchanged, without line-end conversion. A file that cannot be opened gives an
// empty string, so callers can compare tables or search the log without a check of their own.
std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next reader opens it.
void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

// root/src/{wendrel.rc, resource.h, afxres.h, Translations/QuorlandsTranslations.txt}, root/build/bin/.
struct CProgramTree {
  fs::path root;
  CProgramTree(const char* name) {
    // The process id keeps test runs side by side apart; a folder left by an earlier run with the
    // same id is cleared first.
    root = fs::temp_directory_path() / (std::string("quorlands-tr-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src" / "Translations");
    fs::create_directories(root / "build" / "bin");
    fs::create_directories(root / "registry");
    const fs::path src = fs::path(QSourceRoot()) / "src";
    // The translation text is left out here, so that a run without it can be tested; ShipSource
    // adds it.
    for (const char* f : {"wendrel.rc", "resource.h", "afxres.h"}) fs::copy_file(src / f, root / "src" / f);
  }
  // Runs in the test process. The children leave through _Exit, which runs no destructors, so
  // their copy of the tree object does not delete the folders.
  ~CProgramTree() { fs::remove_all(root); }
  fs::path Bin() const { return root / "build" / "bin"; }
  fs::path Lng() const { return Bin() / "quorlands.lng"; }
  fs::path Source() const { return root / "src" / "Translations" / "QuorlandsTranslations.txt"; }
  CString BinFolder() const { return CString::FromUtf8(Bin().string() + "/"); }
  void ShipSource() const { fs::copy_file(fs::path(QSourceRoot()) / "src" / "Translations" / "QuorlandsTranslations.txt", Source()); }
};

// Carries out one /MAKELNG run with an application of its own, so no table loaded by an earlier
// run is carried over. What the run prints to stdout is captured and returned, with a mark in
// front when the argument was not taken as a request to rebuild.
std::string RunMakeLng(const CProgramTree& tree) {
  CApplication app;
  app.SetProgramFolder(tree.BinFolder());
  char prog[] = "quorlands", arg[] = "/MAKELNG";
  char* argv[] = {prog, arg};
  app.SetArguments(2, argv);
  testing::internal::CaptureStdout();
  const BOOL handled = app.RebuildTranslationTables();
  std::string out = testing::internal::GetCapturedStdout();
  return (handled ? "" : "not handled: ") + out;
}

// Takes one tree through its states in order, each run building on the files the one before left:
// no source, a new source, the same source, a text that is no translation source, a changed source
// whose table cannot be written, and the same changed source once it can. Runs in the child, with
// registry and temporary files kept inside the tree.
void MakeLngRuns(const CProgramTree* tree) {
  setenv("QUORLANDS_REGISTRY", (tree->root / "registry").c_str(), 1);
  setenv("TMPDIR", (tree->root / "registry").c_str(), 1);
  QEnsureApplication();
  auto report = [](const char* what, const std::string& out) { std::fprintf(stderr, "%s: %s", what, out.c_str()); };
  report("no source", RunMakeLng(*tree));
  tree->ShipSource();
  report("first", RunMakeLng(*tree));
  const std::string made = Read(tree->Lng());
  report("again", RunMakeLng(*tree));
  std::fprintf(stderr, "unchanged=%d\n", Read(tree->Lng()) == made);
  // A source text that cannot be imported, then one whose table cannot be saved: the table stays.
  const std::string source = Read(tree->Source());
  Write(tree->Source(), "not a translation text\r\n");
  report("bad source", RunMakeLng(*tree));
  std::fprintf(stderr, "kept=%d\n", Read(tree->Lng()) == made);
  // The added bytes make the source differ from the one the table was built from, so the run tries
  // to rebuild. The length 2 is given because the string would otherwise end at the zero byte.
  Write(tree->Source(), source + std::string("S\0", 2));
  // A folder under the name of the new table file stands in the way of the save; removing it below
  // lets the same source build.
  fs::create_directory(tree->Bin() / "quorlands.lng.new");
  AfxSetReportErrorHandler([](const CString&, UINT) { return IDOK; });
  report("unsavable", RunMakeLng(*tree));
  std::fprintf(stderr, "kept=%d\n", Read(tree->Lng()) == made);
  fs::remove(tree->Bin() / "quorlands.lng.new");
  report("changed", RunMakeLng(*tree));
  std::fprintf(stderr, "rebuilt=%d\n", Read(tree->Lng()) != made);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

TEST(TranslationTables, MakeLngBuildsSkipsAndKeepsTheTableOnFailure) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CProgramTree tree("makelng");
  EXPECT_EXIT(MakeLngRuns(&tree), testing::ExitedWithCode(0),
              "no source: Quorlands [0-9.]+: impossible de trouver le fichier \"[^\"]*/src/Translations/"
              "QuorlandsTranslations.txt\"\nLe fichier de traductions ne sera pas regénéré\n"
              "first: Quorlands [0-9.]+: fichier LNG genere avec succes\n"
              "again: Quorlands [0-9.]+: le fichier LNG correspond au fichier TXT, il n'est pas necessaire de le reconstruire\n"
              "unchanged=1\n"
              "bad source: Quorlands [0-9.]+: erreur à l'importation de \"[^\"]*\"\nAucun fichier de traductions ne sera généré\n"
              "kept=1\n"
              "unsavable: Quorlands [0-9.]+: erreur lors de la sauvegarde du fichier de traductions\n"
              "kept=1\n"
              "changed: Quorlands [0-9.]+: fichier LNG genere avec succes\n"
              "rebuilt=1\n");
}

// The table the build made holds every resource the resource compiler made of the script, with its
// English text: a resource added to the script without a new source text fails here (the README says
// how the source text is brought up to date).
TEST(TranslationTables, TheBuildsTableHoldsEveryCompiledResource) {
  // Needs no child: it loads the built table and compares it with the resources compiled into this
  // test program.
  CKXRCManagement table(CString::FromUtf8(QBuiltFile("quorlands.lng")), kTranslationLanguages);
  ASSERT_TRUE(table.Load());
  auto english = [](const CKXTranslatedTexts& t) { return t.GetSlotCount() > 0 ? t.m_astrTexts[0] : CString(); };
  for (UINT i = 0; i < g_qrcTables.nStrings; ++i) {
    const QRcString& s = g_qrcTables.pStrings[i];
    const CKXTranslatedCString* entry = table.FindString(static_cast<int>(s.nID));
    ASSERT_NE(nullptr, entry) << "string " << s.nID;
    // Strings are taken by their counted length, while the dialog and menu texts below end at
    // their zero.
    EXPECT_EQ(CString(s.pszText, static_cast<int>(s.nLength)), english(*entry)) << s.nID;
  }
  for (UINT i = 0; i < g_qrcTables.nDialogs; ++i) {
    const QRcDialog& d = g_qrcTables.pDialogs[i];
    CKXTranslatedDialog* dialog = table.FindDialog(static_cast<int>(d.nID));
    ASSERT_NE(nullptr, dialog) << "dialog " << d.nID;
    for (UINT k = 0; k < d.nItems; ++k) {
      const QRcDialogItem& item = d.pItems[k];
      // Left out are controls without text, those whose text is a resource id, and those with the
      // id 0xFFFF or 0xFFFFFFFF. These two are -1 in 16 and 32 bits, an id that several controls
      // can share, so it cannot find one of them.
      if (!item.pszText || !*item.pszText || item.nTextID || item.nID == 0xFFFF || item.nID == 0xFFFFFFFF) continue;
      const CKXTranslatedControl* control = dialog->FindControl(static_cast<int>(item.nID));
      ASSERT_NE(nullptr, control) << "dialog " << d.nID << " control " << item.nID;
      EXPECT_EQ(CString(item.pszText), english(*control)) << "dialog " << d.nID << " control " << item.nID;
    }
  }
  for (UINT i = 0; i < g_qrcTables.nMenus; ++i) {
    const QRcMenu& m = g_qrcTables.pMenus[i];
    CKXTranslatedMenu* menu = table.FindMenu(static_cast<int>(m.nID));
    ASSERT_NE(nullptr, menu) << "menu " << m.nID;
    for (UINT k = 0; k < m.nItems; ++k) {
      const QRcMenuItem& item = m.pItems[k];
      // Placeholders with id 0 are looked up as popups at run time: no command item to compare.
      if ((item.nFlags & (0x10 | 0x800)) || item.nID == 0 || !item.pszText || !*item.pszText) continue;
      const CKXTranslatedMenuItem* entry = menu->FindCommand(static_cast<int>(item.nID));
      ASSERT_NE(nullptr, entry) << "menu " << m.nID << " item " << item.nID;
      EXPECT_EQ(CString(item.pszText), english(*entry)) << "menu " << m.nID << " item " << item.nID;
    }
  }
}

// ---- the started program

std::vector<CString> g_lngBoxes;
std::deque<int> g_answers;
// Takes the place of the message boxes: keeps each text, then gives the next queued answer. With
// none queued, a box with just an OK button gets OK and the others get No, so an unexpected
// question is declined and nothing waits.
int RecordBox(const CString& strText, UINT nType, UINT) {
  g_lngBoxes.push_back(strText);
  if (!g_answers.empty()) {
    const int a = g_answers.front();
    g_answers.pop_front();
    return a;
  }
  return (nType & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
}

CString g_fileAnswer;
BOOL AnswerFile(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_fileAnswer};
  return TRUE;
}

// Joins the titles of the menu bar by position, since popups have no command id to ask for; a
// frame without a menu gives an empty string.
std::string MenuTitles(CMainFrame* frame) {
  std::string out;
  CMenu* menu = frame->GetMenu();
  for (UINT i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
    CString text;
    menu->GetMenuString(i, text, MF_BYPOSITION);
    out += (i ? "/" : "") + text.ToUtf8();
  }
  return out;
}

std::string SpyLog() {
  std::string log = Read(GetSpyLogPath().ToUtf8());
  return log;
}

// Runs in the child. The environment, the offscreen screen and the table have to be in place
// before InitInstance. Without a table it ends after one language command; with one it goes
// through import, language change, detection and check, each on the state left by the step before.
void StartAndUseTheTools(const CProgramTree* tree, bool withTable) {
  setenv("QUORLANDS_REGISTRY", (tree->root / "registry").c_str(), 1);
  setenv("TMPDIR", (tree->root / "registry").c_str(), 1);
  UseOffscreenScreen((tree->root / "registry").string());
  setenv("LANG", "en_US.UTF-8", 1);
  // LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared for the English setting
  // to count.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  if (withTable) fs::copy_file(QBuiltFile("quorlands.lng"), tree->Lng());
  CApplication app;
  app.SetProgramFolder(tree->BinFolder());
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  // The box comes up during the start, before RecordBox is in place, so it is looked for in the
  // log.
  const bool missing = SpyLog().find("The file used for translations is missing.") != std::string::npos;
  std::fprintf(stderr, "tables=%d missing-box=%d\n", app.HasTranslationTables(), missing);
  CMainFrame* frame = GetMainFrame();
  if (!withTable) {
    // Without a table the language has to stay at 1 although German is asked for.
    frame->SendMessage(WM_COMMAND, ID_LANGUAGE_GERMAN, 0);
    std::fprintf(stderr, "language=%d\n", g_nInterfaceLanguage);
    std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
  }
  SetMessageBoxHook(&RecordBox);
  CFileDialog::s_pfnAnswer = &AnswerFile;

  // Import a German column for the File popup and the Open prompt; the source text is not re-exported.
  const fs::path text = tree->root / "german.txt";
  // The columns are parted by tabs and the letters are single bytes: F6 is ö and D6 is Ö. The
  // literals are split after these escapes because the f that follows is a hex digit and would be
  // read as part of the number.
  Write(text, "Fichier de traduction ARVELO_QUINT\r\nVersion 2\r\nTYPE\tID_NUM\tID_TEXT\tTRANSLATE\tENG\tDEU\r\n"
              "POPUP 101 (= IDR_MAINFRAME)\t-1\tpopup#1\t1\t&File\t&Datei\r\n"
              "STRING\t57601\tID_FILE_OPEN\t1\tOpen an existing document\\nOpen\tDokument \xF6" "ffnen\\n\xD6" "ffnen\r\n");
  g_fileAnswer = CString::FromUtf8(text.string());
  const std::string before = Read(tree->Lng());
  // Declines the question on saving the text file, the box whose text is printed below.
  g_answers = {IDNO};
  frame->SendMessage(WM_COMMAND, ID_IMPORT_TRANSLATIONS, 0);
  std::fprintf(stderr, "import: boxes=%s saved=%d remembered=%d\n", g_lngBoxes.empty() ? "" : g_lngBoxes.back().ToUtf8().c_str(),
               Read(tree->Lng()) != before,
               app.GetProfileString(u"Dialogs\\Translations", u"LastImportedFile") == g_fileAnswer);

  // Options > Language: the menus come back through the manager; empty columns show English.
  frame->SendMessage(WM_COMMAND, ID_LANGUAGE_GERMAN, 0);
  // An entry holds the status bar prompt and the tooltip parted by a line break: the prompt has to
  // be Dokument öffnen and the tip Öffnen.
  CString prompt;
  frame->GetMessageString(ID_FILE_OPEN, prompt);
  NMTTDISPINFOW tip{};
  tip.hdr.idFrom = ID_FILE_OPEN;
  tip.hdr.code = TTN_NEEDTEXTW;
  frame->SendMessage(WM_NOTIFY, ID_FILE_OPEN, reinterpret_cast<LPARAM>(&tip));
  std::fprintf(stderr, "german: menu=%s prompt=%s tip=%s\n", MenuTitles(frame).c_str(), prompt.ToUtf8().c_str(),
               CString(tip.szText).ToUtf8().c_str());
  frame->SendMessage(WM_COMMAND, ID_LANGUAGE_ENGLISH, 0);
  std::fprintf(stderr, "english: menu=%s\n", MenuTitles(frame).c_str());

  // Detect new resources: the script's every dialog is learnt and the table saved.
  g_lngBoxes.clear();
  // With the file gone, the table read back below can only come from the save after detection.
  fs::remove(tree->Lng());
  frame->SendMessage(WM_COMMAND, ID_DETECT_NEW_RESOURCES, 0);
  CKXRCManagement reread(CString::FromUtf8(tree->Lng().string()), 8);
  const BOOL loaded = reread.Load();
  std::fprintf(stderr, "detect: loaded=%d goto-page=%d statics-reported=%d\n", loaded, reread.FindDialog(IDD_GOTO_PAGE) != nullptr,
               !g_lngBoxes.empty() && g_lngBoxes[0].Find(u"Il reste des controles qui ont pour ID 'IDC_STATIC'") == 0);

  // Check translations file: the strings learnt at run time (no name in the script) are listed.
  g_lngBoxes.clear();
  frame->SendMessage(WM_COMMAND, ID_CHECK_TRANSLATIONS, 0);
  std::fprintf(stderr, "check: logged=%d\n", SpyLog().find("CheckTranslationFile") != std::string::npos);
  SetMessageBoxHook(nullptr);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

TEST(TranslationTables, TheProgramLoadsItsTableAndRunsTheToolsFromItsViewCommands) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CProgramTree tree("tools");
  EXPECT_EXIT(StartAndUseTheTools(&tree, true), testing::ExitedWithCode(0),
              "tables=1 missing-box=0\n"
              "import: boxes=Sauvegarder le fichier ASCII SourceSafe \\? saved=1 remembered=1\n"
              "german: menu=&Datei/&Edit/&Bank/&Operators/&Studies/&Mini-macro/S&tatistics/&Illustrations/&Reserves/O&ptions/&Help "
              "prompt=Dokument öffnen tip=Öffnen\n"
              "english: menu=&File/&Edit/&Bank/&Operators/&Studies/&Mini-macro/S&tatistics/&Illustrations/&Reserves/O&ptions/&Help\n"
              "detect: loaded=1 goto-page=1 statics-reported=1\n"
              "check: logged=1\n");
}

// A start in the language stored last shows the menu bar translated from the first.
void StartInStoredLanguage(const CProgramTree* tree) {
  // No language is chosen here: the menu is read right after the start, so its German title comes
  // from the stored setting.
  setenv("QUORLANDS_REGISTRY", (tree->root / "registry").c_str(), 1);
  setenv("TMPDIR", (tree->root / "registry").c_str(), 1);
  UseOffscreenScreen((tree->root / "registry").string());
  CApplication app;
  app.SetProgramFolder(tree->BinFolder());
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  std::fprintf(stderr, "start: language=%d menu=%s\n", g_nInterfaceLanguage, MenuTitles(GetMainFrame()).c_str());
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

TEST(TranslationTables, AStartInAStoredLanguageTranslatesTheMenuBarAtOnce) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CProgramTree tree("stored");
  // The table of the tools' run: its German column names the File popup.
  EXPECT_EXIT(StartAndUseTheTools(&tree, true), testing::ExitedWithCode(0), "check: logged=1\n");
  {
    // Set in the test process too, so that the writer stores into the registry folder the next
    // child reads.
    setenv("QUORLANDS_REGISTRY", (tree.root / "registry").c_str(), 1);
    CWinApp writer(u"writer");
    writer.SetRegistryKey(u"Arvelo Quint");
    writer.m_pszProfileName = u"Quorlands v4.1";
    // Written after the first child has ended, as its last language command chose English; 2 is
    // German, as the menu expected below shows.
    writer.WriteProfileInt(u"Settings\\Language", u"Language", 2);
  }
  EXPECT_EXIT(StartInStoredLanguage(&tree), testing::ExitedWithCode(0), "start: language=2 menu=&Datei/&Edit/");
}

TEST(TranslationTables, WithoutItsTableTheProgramWarnsAndOffersEnglishAlone) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CProgramTree tree("notable");
  EXPECT_EXIT(StartAndUseTheTools(&tree, false), testing::ExitedWithCode(0), "tables=0 missing-box=1\nlanguage=1\n");
}

}  // namespace
