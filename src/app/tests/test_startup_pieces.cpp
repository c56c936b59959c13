// Pieces of start-up checked in one process: the numbered recent-file items, the trust of the
// start-up script, the command file and its poll, the application's update handlers, the theme
// wrapper without its library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Application.h"
#include "CmdUI.h"
#include "CommandFile.h"
#include "FileSystem.h"
#include "KXRecentFileList.h"
#include "MainFrame.h"
#include "Menu.h"
#include "SpyLog.h"
#include "StartupScript.h"
#include "ThemeLibrary.h"
#include "resource.h"

namespace {

namespace fs = std::filesystem;

// A private folder for the registry, the trace log and the command file of one test.
struct Sandbox {
  fs::path dir;
  // Read while the members are initialised, before the body overwrites TMPDIR. An unset and an
  // empty variable both end up as "", and the destructor unsets it for either.
  std::string oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  // The folder is built under the TMPDIR of before the change, and the process id keeps parallel
  // runs apart.
  explicit Sandbox(const char* name) : dir(fs::temp_directory_path() / (std::string("q_app_") + name + "_" + std::to_string(getpid()))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Replaced rather than added to, so that group and others have no access whatever the umask
    // gave.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~Sandbox() {
    fs::remove_all(dir);
    if (oldTmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", oldTmp.c_str(), 1);
  }
  CString Path(const char* name) const { return CString::FromUtf8((dir / name).string()); }
  // The bytes go out as given, \r\n and a lone \xE9 included. The temporary stream closes at the
  // end of the statement, so the file is complete on return.
  void Write(const char* name, const std::string& text) const { std::ofstream(dir / name, std::ios::binary) << text; }
  std::string Log() const {
    std::ifstream in(GetSpyLogPath().ToUtf8());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Keeps what the update handler decided, text included.
struct RecordingCmdUI : CCmdUI {
  // -1 is neither TRUE nor FALSE, so a comparison with either fails when the handler did not call
  // Enable.
  BOOL bEnabled = -1;
  CString text;
  void Enable(BOOL bOn) override { bEnabled = bOn; }
  void SetText(LPCTSTR lpszText) override { text = lpszText; }
};

}  // namespace

TEST(RecentFileItems, NumberedUpToSixteenWithAmpersandsDoubled) {
  Sandbox box("mru");
  CWinApp app(u"mru");
  CKXRecentFileList mru(0, u"Recent File List", u"File%d", 12);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 100, u"&Open");
  menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, u"Recent File");
  CCmdUI ui;
  ui.m_pMenu = &menu;
  ui.m_nID = ID_FILE_MRU_FILE1;
  ui.m_nIndex = 1;
  ui.m_nIndexMax = 2;
  mru.UpdateMenu(&ui);  // empty: the placeholder, greyed
  EXPECT_EQ(menu.GetMenuItemCount(), 2u);
  EXPECT_TRUE(menu.GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);

  // Added from 12 down to 1: the last one added heads the list, so file 1 becomes item 1. Each
  // name has one &, which a menu would otherwise take for a mnemonic.
  for (int i = 12; i >= 1; --i) mru.Add(CString::FromUtf8("/data/R&D " + std::to_string(i) + ".tmp"));
  mru.UpdateMenu(&ui);
  ASSERT_EQ(menu.GetMenuItemCount(), 13u);
  // "&Open" holds position 0, so a position equals the file's number. Items 1 and 9 have their
  // digit as the key, 10 has its 0, and 11 has none.
  struct Item {
    UINT position;
    const char16_t* text;
  } items[] = {{1, u"&1 /data/R&&D 1.tmp"}, {9, u"&9 /data/R&&D 9.tmp"}, {10, u"1&0 /data/R&&D 10.tmp"}, {11, u"11 /data/R&&D 11.tmp"}};
  for (const Item& item : items) {
    CString text;
    menu.GetMenuString(item.position, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(item.text)) << item.position;
  }
  EXPECT_EQ(ui.m_nIndex, 12u);  // the update goes on after the last inserted item
}

TEST(StartupScript, RunsOnlyWhenNobodyElseCanWriteIt) {
  Sandbox box("script");
  fs::create_directories(box.dir / "bin");
  fs::create_directories(box.dir / "Script");
  const CString script = GetStartupScriptPath(box.Path("bin") + u"/");
  EXPECT_EQ(script, box.Path("Script") + u"/Startup.bas");
  EXPECT_EQ(GetStartupScriptPath(box.Path("bin") + u"\\"), script);  // either separator
  EXPECT_FALSE(RunStartupScript(box.Path("bin") + u"/"));          // none: nothing, no line
  box.Write("Script/Startup.bas", "Sub Main\nEnd Sub\n");

  const fs::path file = box.dir / "Script" / "Startup.bas", folder = box.dir / "Script";
  using P = fs::perms;
  // Each refusal comes from one write bit held by someone other than the owner. The first case
  // shows that read access for the group on the folder does no harm.
  struct Case {
    const char* what;
    P filePerms, folderPerms;
    BOOL bTrusted;
  } cases[] = {
      {"own file and folder", P::owner_read | P::owner_write, P::owner_all | P::group_read, TRUE},
      {"file writable by the group", P::owner_read | P::group_write, P::owner_all, FALSE},
      {"file writable by anyone", P::owner_read | P::others_write, P::owner_all, FALSE},
      {"folder writable by anyone", P::owner_read, P::owner_all | P::others_write | P::others_exec, FALSE},
  };
  for (const Case& c : cases) {
    // Replace mode drops the bits of the case before. The owner keeps full access to the folder in
    // every case, so the file can still be reached.
    fs::permissions(file, c.filePerms, fs::perm_options::replace);
    fs::permissions(folder, c.folderPerms, fs::perm_options::replace);
    CString reason;
    EXPECT_EQ(IsStartupScriptTrusted(script, &reason), c.bTrusted) << c.what;
    EXPECT_EQ(reason.IsEmpty(), c.bTrusted) << c.what;
  }
  // The last case left the folder writable by anyone. With that undone, the refusal below comes
  // from the link and not from the folder.
  fs::permissions(folder, P::owner_all, fs::perm_options::replace);
  // A link in place of the script is refused whatever it points to.
  fs::rename(file, box.dir / "elsewhere.bas");
  fs::create_symlink(box.dir / "elsewhere.bas", file);
  EXPECT_FALSE(IsStartupScriptTrusted(script, nullptr));

  BackupSpyLog();
  EXPECT_FALSE(RunStartupScript(box.Path("bin") + u"/"));
  EXPECT_NE(box.Log().find("WARNING: the start-up script \"" + script.ToUtf8() + "\" is not run: the script is not a plain file"),
            std::string::npos);
}

TEST(CommandFile, LinesBlocksAndTheFileName) {
  Sandbox box("cmdfile");
  CWinApp app(u"cmd");
  app.SetRegistryKey(u"Arvelo Quint");
  const CString folder = QGetTempFolder();
  EXPECT_EQ(GetCommandFilePath(), folder + u"Quorlands.log");
  // A name with a separator of either kind, or just "..", is dropped whole and the default used:
  // "../outside.log" does not turn into "outside.log".
  for (const char16_t* bad : {u"../outside.log", u"sub/x.log", u"..", u"a\\b.log"}) {
    app.WriteProfileString(u"General\\LogFile", u"Filename", bad);
    EXPECT_EQ(GetCommandFilePath(), folder + u"Quorlands.log") << CString(bad).ToUtf8();
  }
  app.WriteProfileString(u"General\\LogFile", u"Filename", u"Batch.log");
  EXPECT_EQ(GetCommandFilePath(), folder + u"Batch.log");

  // Nine lines with mixed line ends become four commands: the empty line and TEXT_END vanish, and
  // each block is folded into its opening line. The block words match in either case, and the lone
  // byte E9, which is not valid UTF-8, is read as é.
  box.Write("cmd.txt", "LOAD_DOC a.qrl\r\n\r\ntext_begin TEXTRES=3\nline one\nline \xE9\nTEXT_END\nSAVE\nTEXT_BEGIN open\nlast\n");
  CStringList lines;
  ASSERT_TRUE(ReadCommandFile(lines, box.Path("cmd.txt")));
  ASSERT_EQ(lines.GetCount(), 4);
  POSITION pos = lines.GetHeadPosition();
  EXPECT_EQ(lines.GetNext(pos), CString(u"LOAD_DOC a.qrl"));
  // The block is one list entry: its first line follows the opening line after a space, and each
  // line of the block ends with \n. The opening word stays in lower case, as written.
  EXPECT_EQ(lines.GetNext(pos), CString(u"text_begin TEXTRES=3 line one\nline \u00E9\n"));
  EXPECT_EQ(lines.GetNext(pos), CString(u"SAVE"));
  EXPECT_EQ(lines.GetNext(pos), CString(u"TEXT_BEGIN open last\n"));  // no TEXT_END: the block is kept
  CStringList none;
  EXPECT_FALSE(ReadCommandFile(none, box.Path("missing.txt")));
}

TEST(CommandFile, PollTakesTheQueueFirstThenTheFile) {
  Sandbox box("poll");
  CApplication app;
  app.SetRegistryKey(u"Arvelo Quint");
  app.m_pszProfileName = u"Quorlands v4.1";
  app.WriteProfileInt(u"General\\LogFile", u"ScanTime", 500);
  CMainFrame frame;
  const CString command = GetCommandFilePath();
  box.Write("Quorlands.log", "");
  const std::string path = command.ToUtf8();
  UINT period = 1;
  frame.RunCommandFile(period);  // polling off: nothing, the period kept
  EXPECT_EQ(period, 1u);
  EXPECT_TRUE(fs::exists(path));

  frame.m_bCommandFilePolling = TRUE;
  // Both sources are now ready, a queued command and the file, so the next poll has to choose.
  app.m_listCommandQueue.AddTail(u"SAVE");
  frame.RunCommandFile(period);  // the queue runs; the file waits for the next poll
  EXPECT_TRUE(app.m_listCommandQueue.IsEmpty());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(period, 500u);
  frame.RunCommandFile(period);  // the empty file is moved, read and deleted
  // Neither the file nor the name it is moved to may be left behind.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".ToRead"));
  const std::string log = box.Log();
  EXPECT_NE(log.find("Starting execution of a list of commands fromthe application queue."), std::string::npos);
  EXPECT_NE(log.find("Parsing of log file: " + path), std::string::npos);
  EXPECT_EQ(log.find("Starting of a list of commands."), std::string::npos);  // no document: nothing runs
}

TEST(ApplicationCommands, UpdateHandlersFollowTheUserMode) {
  Sandbox box("updates");
  CApplication app;
  // Modes 1, 2 and 5 allow both commands; 3, 0 and 7 allow neither.
  struct Case {
    int nMode;
    BOOL bOpen, bPrintSetup;
  } cases[] = {{1, TRUE, TRUE}, {2, TRUE, TRUE}, {3, FALSE, FALSE}, {5, TRUE, TRUE}, {0, FALSE, FALSE}, {7, FALSE, FALSE}};
  for (const Case& c : cases) {
    app.m_nUserMode = c.nMode;
    RecordingCmdUI open, setup, about, fileNew;
    app.OnUpdateFileOpen(&open);
    app.OnUpdateFilePrintSetup(&setup);
    app.OnUpdateAppAbout(&about);
    app.OnUpdateFileNew(&fileNew);
    EXPECT_EQ(open.bEnabled, c.bOpen) << c.nMode;
    EXPECT_EQ(open.text, CString(u"Open a document \tCtrl+O"));
    EXPECT_EQ(setup.bEnabled, c.bPrintSetup) << c.nMode;
    EXPECT_EQ(about.text, CString(u"About Quorlands v4.1..."));
    EXPECT_TRUE(fileNew.bEnabled);
  }
}

TEST(ThemeLibrary, WithoutTheLibraryEveryCallFallsBack) {
  // The checks hold only where the library is not loaded, hence the null handle comes first. The
  // fallbacks are FALSE, a null theme, E_FAIL, and white for a colour.
  CThemeLibrary& themes = GetThemeLibrary();
  EXPECT_EQ(themes.GetHandle(), nullptr);
  EXPECT_FALSE(themes.IsAppThemed());
  EXPECT_FALSE(themes.IsThemeActive());
  EXPECT_EQ(themes.OpenThemeData(nullptr, u"BUTTON"), nullptr);
  EXPECT_EQ(themes.DrawThemeBackground(nullptr, nullptr, 1, 1, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(themes.CloseThemeData(nullptr), E_FAIL);
  EXPECT_EQ(themes.GetThemeSysColor(nullptr, 0), 0xFFFFFFu);
}

TEST(TemplateDocumentName, RootNamesCannotLeaveTheFolder) {
  // The extension is cut, " --" is added, then "- " and the name for each root: Sa and Sb give "
  // --- Sa- Sb". The dot in the folder v1.2 is not taken for an extension. The separators and dots
  // in these roots are removed, so "../../etc/x" becomes etcx and "...." leaves only "- ".
  struct Case {
    const char16_t* chosen;
    std::vector<CString> roots;
    const char16_t* expected;
  } cases[] = {
      {u"/data/tpl.qrl", {}, u"/data/tpl --"},
      {u"/data/tpl.qrl", {u"Sa", u"Sb"}, u"/data/tpl --- Sa- Sb"},
      {u"/data/v1.2/tpl", {u"../../etc/x"}, u"/data/v1.2/tpl --- etcx"},
      {u"C:\\Docs\\tpl.qrl", {u"a\\..\\b", u"...."}, u"C:\\Docs\\tpl --- ab- "},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildTemplateDocumentName(c.chosen, c.roots), CString(c.expected)) << CString(c.chosen).ToUtf8();
}
