// The application's document commands: templates, new and open, the shell command of the command
// line, the recent-file list in the profile and in the menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CmdUI.h"
#include "CommandLineInfo.h"
#include "DocManager.h"
#include "DocView.h"
#include "FileSystem.h"
#include "Menu.h"
#include "Resources.h"
#include "TestTables.h"
#include "WinApp.h"

namespace {

// Runs an application object with one document template against a small string table and a scratch
// registry folder, and checks what reaches the documents, the profile and the menu. Folder points
// QUORLANDS_REGISTRY at its own directory, so the tests build it before the application object and
// it outlives that object. CTextDoc counts its successful opens in g_opens, which tells a real
// read from a document that was merely found again. The recent-file tests drive CRecentFileList
// directly, without documents.
constexpr UINT kTemplate = 9200;
const WCHAR kDocString[] = u"\nSample\nSample\nSample files (*.tmp)\n.tmp\nSample.Document\nSample Document";
// The length leaves out the terminating null, which std::size counts, hence the - 1.
const QRcString kStrings[] = {{kTemplate, kDocString, static_cast<UINT>(std::size(kDocString) - 1)}};
QResourceTables MakeTables() {
  QResourceTables t{};
  t.pStrings = kStrings;
  t.nStrings = 1;
  return t;
}
const QResourceTables g_docTables = MakeTables();

int g_opens = 0;

// A document whose file is one line of text.
class CTextDoc : public CDocument {
  DECLARE_DYNCREATE(CTextDoc)

 public:
  std::string m_line;
  BOOL OnOpenDocument(LPCTSTR lpszPathName) override {
    std::ifstream in(CStringA(lpszPathName).GetString());
    if (!in) return FALSE;
    // Raised only after the file could be opened, so a missing file leaves the count alone.
    ++g_opens;
    std::getline(in, m_line);
    return TRUE;
  }
};
IMPLEMENT_DYNCREATE(CTextDoc, CDocument)

class CTextView : public CView {
  DECLARE_DYNCREATE(CTextView)

 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CTextView, CView)

struct Folder {
  // The process id keeps test programs that run at the same time apart. Tests in one process reuse
  // the name, which works because the destructor removes the whole folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("q_docs_" + std::to_string(getpid()));
  Folder() {
    std::filesystem::create_directories(dir / "reg");
    setenv("QUORLANDS_REGISTRY", (dir / "reg").c_str(), 1);
  }
  ~Folder() { std::filesystem::remove_all(dir); }
  CString Write(const char* name, const char* line) const {
    std::ofstream(dir / name) << line << "\n";
    return CString::FromUtf8((dir / name).string());
  }
};

// Member order matters: res is declared before app, so it is constructed first and destroyed last,
// and the template's string table is in place for as long as the application exists.
struct App {
  QTablesScope res{g_docTables};
  CWinApp app{u"docs"};
  App() {
    app.SetRegistryKey(u"Test");
    app.AddDocTemplate(new CSingleDocTemplate(kTemplate, RUNTIME_CLASS(CTextDoc), RUNTIME_CLASS(CFrameWnd),
                                              RUNTIME_CLASS(CTextView)));
  }
  ~App() {
    // A test may end without a main window or with one already destroyed, so both are checked. The
    // destructor body runs before the members go, so the window is destroyed while app is still
    // alive.
    if (app.m_pMainWnd && IsWindow(app.m_pMainWnd->m_hWnd)) app.m_pMainWnd->DestroyWindow();
  }
};

}  // namespace

TEST(CommandLineInfo, SwitchesAndTheFileArgument) {
  struct Case {
    std::vector<std::pair<const char16_t*, BOOL>> args;
    int command;
    const char16_t* file;
    BOOL embedded;
  };
  const Case cases[] = {
      {{}, CCommandLineInfo::FileNew, u"", FALSE},
      {{{u"doc.tmp", FALSE}}, CCommandLineInfo::FileOpen, u"doc.tmp", FALSE},
      {{{u"P", TRUE}, {u"Doc.tmp", FALSE}}, CCommandLineInfo::FilePrint, u"Doc.tmp", FALSE},
      {{{u"Embedding", TRUE}}, CCommandLineInfo::FileNothing, u"", TRUE},
      {{{u"regserver", TRUE}}, CCommandLineInfo::AppRegister, u"", FALSE},
      {{{u"UNREGISTER", TRUE}}, CCommandLineInfo::AppUnregister, u"", FALSE},
      {{{u"a.tmp", FALSE}, {u"b.tmp", FALSE}}, CCommandLineInfo::FileOpen, u"a.tmp", FALSE},
  };
  for (const Case& c : cases) {
    CCommandLineInfo info;
    for (size_t i = 0; i < c.args.size(); ++i)
      info.ParseParam(c.args[i].first, c.args[i].second, i + 1 == c.args.size());
    // Without arguments the loop above never runs, so one empty final parameter is parsed instead,
    // and the command must come out as FileNew.
    if (c.args.empty()) info.ParseParam(u"", FALSE, TRUE);
    EXPECT_EQ(static_cast<int>(info.m_nShellCommand), c.command) << c.args.size();
    if (!c.args.empty()) EXPECT_EQ(info.m_strFileName, CString(c.file));
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
  }
  // Print to: the printer, driver and port follow the file.
  CCommandLineInfo pt;
  const char16_t* args[] = {u"pt", u"f.tmp", u"Office", u"drv", u"lp0"};
  // Only pt is passed as a switch (i == 0) and only lp0 as the last argument (i == 4).
  for (int i = 0; i < 5; ++i) pt.ParseParam(args[i], i == 0, i == 4);
  EXPECT_EQ(pt.m_nShellCommand, CCommandLineInfo::FilePrintTo);
  EXPECT_EQ(pt.m_strPrinterName, CString(u"Office"));
  EXPECT_EQ(pt.m_strPortName, CString(u"lp0"));
}

TEST(DocManager, NewOpenSameFileAgainAndRecentFiles) {
  Folder folder;
  App a;
  // This creates the recent-file list, so it has to come before the opens that the list should
  // record.
  a.app.LoadStdProfileSettings(4);
  ASSERT_NE(a.app.m_pRecentFileList, nullptr);
  a.app.OnFileNew();
  ASSERT_NE(a.app.m_pMainWnd, nullptr);

  g_opens = 0;
  const CString one = folder.Write("one.tmp", "first");
  const CString two = folder.Write("Two.tmp", "second");
  auto* doc = dynamic_cast<CTextDoc*>(a.app.OpenDocumentFile(one));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->m_line, "first");
  EXPECT_EQ(doc->GetPathName(), one);
  // The file open already is not read again; another file reloads the one document.
  EXPECT_EQ(a.app.OpenDocumentFile(one), doc);
  EXPECT_EQ(g_opens, 1);
  EXPECT_EQ(a.app.OpenDocumentFile(two), doc);
  EXPECT_EQ(doc->m_line, "second");
  EXPECT_EQ(a.app.OpenDocumentFile(CString::FromUtf8((folder.dir / "missing.tmp").string())), nullptr);

  // Most recent first, full paths; the profile keeps them for the next run.
  CRecentFileList& mru = *a.app.m_pRecentFileList;
  // The failed open of missing.tmp left no entry, otherwise it would stand at index 0 here.
  EXPECT_EQ(mru[0], two);
  EXPECT_EQ(mru[1], one);
  EXPECT_EQ(a.app.GetProfileString(u"Recent File List", u"File1", u""), two);
  // The second list starts without entries and gets them only from the profile, so finding the
  // older file at index 1 shows that both were written out.
  CRecentFileList again(0, u"Recent File List", u"File%d", 4);
  again.ReadList();
  EXPECT_EQ(again[1], one);
}

TEST(DocManager, ShellCommandOpensTheFileOrFails) {
  Folder folder;
  App a;
  CCommandLineInfo info;
  // The temporary string lives until the end of this statement, so the pointer stays valid while
  // ParseParam runs.
  info.ParseParam(folder.Write("x.tmp", "from the command line").GetString(), FALSE, TRUE);
  ASSERT_TRUE(a.app.ProcessShellCommand(info));
  // One template is registered and it holds the document just opened, so front() finds it. The
  // assertion above has to pass first, since front() on an empty container is undefined.
  auto* doc = dynamic_cast<CTextDoc*>(a.app.m_pDocManager->Templates().front()->GetDocuments().front());
  EXPECT_EQ(doc->m_line, "from the command line");

  CCommandLineInfo missing;
  missing.ParseParam(u"/nowhere/none.tmp", FALSE, TRUE);
  EXPECT_FALSE(a.app.ProcessShellCommand(missing));
  CCommandLineInfo reg;
  reg.ParseParam(u"Regserver", TRUE, TRUE);
  EXPECT_FALSE(a.app.ProcessShellCommand(reg));
}

TEST(RecentFileList, OrderCaseSizeRemovalAndDisplayNames) {
  Folder folder;
  CWinApp app(u"mru");
  app.SetRegistryKey(u"Test");
  CRecentFileList mru(0, u"Recent File List", u"File%d", 3, 30);
  mru.Add(u"/data/a.tmp");
  mru.Add(u"/data/b.tmp");
  mru.Add(u"/DATA/A.TMP");  // the same file: moves up, takes the new spelling
  EXPECT_EQ(mru[0], CString(u"/DATA/A.TMP"));
  EXPECT_EQ(mru[1], CString(u"/data/b.tmp"));
  EXPECT_TRUE(mru[2].IsEmpty());
  mru.Add(u"/data/c.tmp");
  mru.Add(u"/data/d.tmp");  // the oldest falls off
  EXPECT_EQ(mru[0], CString(u"/data/d.tmp"));
  // Before d was added the order was c, A, b. With three places b drops out, because adding A
  // again had made b the oldest.
  EXPECT_EQ(mru[2], CString(u"/DATA/A.TMP"));
  mru.Remove(0);
  EXPECT_EQ(mru[0], CString(u"/data/c.tmp"));
  EXPECT_TRUE(mru[2].IsEmpty());
  mru.WriteList();
  // Two entries remain after the removal, so File3 is not in the profile and the caller's default
  // comes back.
  EXPECT_EQ(app.GetProfileString(u"Recent File List", u"File3", u"gone"), CString(u"gone"));

  CString name;
  // The 5 is the length of /data. A file in that folder is shown by its name alone, and the empty
  // slot 2 below gives FALSE.
  EXPECT_TRUE(mru.GetDisplayName(name, 0, u"/data", 5));
  EXPECT_EQ(name, CString(u"c.tmp"));
  EXPECT_FALSE(mru.GetDisplayName(name, 2, u"/data", 5));
  // The result has 28 characters. Keeping /december as well would add 9 and pass the limit of 30.
  EXPECT_EQ(QAbbreviateName(u"/home/user/measures/2026/december/site-7/profile.tmp", 30, TRUE),
            CString(u"/home/.../site-7/profile.tmp"));
  // The name alone has 41 characters, over the limit of 20, yet it comes back whole: the folder is
  // dropped but the name is not cut.
  EXPECT_EQ(QAbbreviateName(u"/a/a-very-long-file-name-that-cannot-fit.tmp", 20, TRUE),
            CString(u"a-very-long-file-name-that-cannot-fit.tmp"));
  EXPECT_EQ(QAbbreviateName(u"/short.tmp", 30, TRUE), CString(u"/short.tmp"));
}

TEST(RecentFileList, MenuItemsReplaceThePlaceholder) {
  Folder folder;
  CWinApp app(u"mru");
  CRecentFileList mru(0, u"Recent File List", u"File%d", 4, 30);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 100, u"&Open");
  menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, u"Recent File");
  menu.AppendMenu(MF_STRING, 101, u"E&xit");
  CCmdUI ui;
  ui.m_pMenu = &menu;
  ui.m_nID = ID_FILE_MRU_FILE1;
  // The placeholder is item 1 of 3, counted from 0, and these fields are set by hand because no
  // menu walk runs here.
  ui.m_nIndex = 1;
  ui.m_nIndexMax = 3;
  mru.UpdateMenu(&ui);  // empty: the placeholder stays, greyed
  EXPECT_EQ(menu.GetMenuItemCount(), 3u);
  EXPECT_TRUE(menu.GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED);

  mru.Add(u"/data/R&D.tmp");
  mru.Add(u"/data/b.tmp");
  mru.UpdateMenu(&ui);
  // Two files take the place of one placeholder: 3 - 1 + 2 = 4 items, which moves Exit to position
  // 3.
  ASSERT_EQ(menu.GetMenuItemCount(), 4u);
  CString text;
  menu.GetMenuString(1, text, MF_BYPOSITION);
  EXPECT_EQ(text, CString(u"&1 /data/b.tmp"));
  menu.GetMenuString(2, text, MF_BYPOSITION);
  // The ampersand in the name is doubled, since a single one would mark a menu mnemonic.
  EXPECT_EQ(text, CString(u"&2 /data/R&&D.tmp"));
  EXPECT_EQ(menu.GetMenuItemID(3), 101u);
  // A second update does not add the items again.
  ui.m_nIndex = 1;
  mru.UpdateMenu(&ui);
  EXPECT_EQ(menu.GetMenuItemCount(), 4u);
}
