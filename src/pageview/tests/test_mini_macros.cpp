// Mini-macro names and folders, and the two mini-macro dialogs as they show.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "BankItem.h"
#include "CmdUI.h"
#include "Controls.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "Preferences.h"
#include "MiniMacroDialogs.h"
#include "FileSystem.h"
#include "MiniMacros.h"
#include "PageViewDialogs.h"
#include "ProgramFolderSpan.h"
#include "WindowLooks.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

// What a document file starts with: enough to be offered as a mini-macro.
const char kDocumentHead[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

TEST(MiniMacroNames, OneFileNameComponentOnly) {
  struct Case {
    const char16_t* name;
    BOOL valid;
  } cases[] = {{u"Roughness 2", TRUE}, {u"été", TRUE},  {u"", FALSE},     {u".", FALSE},    {u"..", FALSE},
               {u"a/b", FALSE},        {u"a\\b", FALSE}, {u"c:", FALSE},   {u"x?", FALSE},   {u"say \"hi\"", FALSE},
               {u"<a>", FALSE},        {u"a|b", FALSE},  {u"star*", FALSE}, {u"tab\there", FALSE}};
  for (const Case& c : cases) EXPECT_EQ(IsValidMiniMacroName(c.name), c.valid) << CString(c.name).ToUtf8();
}

TEST_F(PageViewTest, MiniMacroDialogsShowTheKindsThatHaveMiniMacros) {
  const CString folder = GetMiniMacroTypeFolderName(2);
  ASSERT_FALSE(folder.IsEmpty());
  EXPECT_TRUE(GetMiniMacroTypeFolderName(15).IsEmpty());
  const std::filesystem::path surfaces(folder.ToUtf8());
  for (const char* name : {"Zeta.qrl", "alpha.qrl", "Mu.qrl", "notes.txt"}) std::ofstream(surfaces / name) << kDocumentHead;
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  ASSERT_EQ(titles.GetSize(), 3);
  EXPECT_EQ(titles[0], CString(u"alpha"));
  EXPECT_EQ(titles[2], CString(u"Zeta"));

  CMiniMacroManagementDlg manage(m_frame, 2);
  ASSERT_TRUE(manage.Create(IDD_MINI_MACRO_MANAGEMENT, m_frame));
  EXPECT_EQ(DialogLooksProblems(&manage), std::vector<std::string>{});
  QSaveWindowPicture(manage.m_hWnd, PngPath("mini_macro_management").string().c_str());
  auto* list = static_cast<CListBox*>(manage.GetDlgItem(IDC_MINI_MACRO_LIST));
  EXPECT_EQ(list->GetCount(), 3);
  // Delete takes the selected (first) one away.
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_DELETE, BN_CLICKED), 0);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_FALSE(std::filesystem::exists(surfaces / "alpha.qrl"));
  manage.DestroyWindow();

  CSaveAsMiniMacroDlg save(m_frame);
  ASSERT_TRUE(save.Create(IDD_SAVE_AS_MINI_MACRO, m_frame));
  EXPECT_EQ(DialogLooksProblems(&save), std::vector<std::string>{});
  QSaveWindowPicture(save.m_hWnd, PngPath("save_as_mini_macro").string().c_str());
  save.DestroyWindow();
  std::filesystem::remove_all(surfaces);
}

// The program's open-document operation, in the terms of the test: what the merge of the mini-macro's
// file would do to the document.
class CMergingHost : public CTestHost {
 public:
  void OpenDocumentFile(const CString& strPath) override {
    m_opened.push_back(strPath);
    m_nOpenModeSeen = m_pDocument->m_nOpenMode;
    if (m_merge) m_merge();
  }
  CKXDocument* m_pDocument = nullptr;
  std::function<void()> m_merge;
  std::vector<CString> m_opened;
  int m_nOpenModeSeen = -1;
};

TEST_F(PageViewTest, AfterAMiniMacroTheViewShowsWhereItsFramesWent) {
  GetPreferences().m_AutoplacePrefs.m_bAnimatedScroll = FALSE;
  const CString folder = GetMiniMacroTypeFolderName(2);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path surfaces(folder.ToUtf8());
  for (const char* name : {"Level.qrl", "Frames.qrl"}) std::ofstream(surfaces / name) << kDocumentHead;
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  ASSERT_EQ(titles.GetSize(), 2);
  const int withFrames = titles[0] == CString(u"Frames") ? 0 : 1;

  auto surface = std::make_unique<CKXMatrix16>(8, 8);
  m_doc->m_pCurrentStudiable = surface.get();
  m_doc->SetPathName(u"/data/part.qrl", FALSE);
  AddFrame(CRect(10, 10, 300, 700));
  CMergingHost host;
  host.m_pDocument = m_doc.get();
  SetPageViewHost(&host);
  struct Case {
    int nMiniMacro;
    int nScrollBefore;
    int nScrollAfter;  // a mini-macro without frames leaves the view where it was
  } cases[] = {{withFrames, 1200, 705}, {1 - withFrames, 1200, 1200}, {1 - withFrames, 300, 300}};
  for (const Case& c : cases) {
    const int before = static_cast<int>(m_doc->m_Reserves.GetCount());
    host.m_merge = [&] {
      if (c.nMiniMacro != withFrames) return;
      // The merged frame goes below the frames there (bottom 700, plus 5).
      AddFrame(CRect(0, 0, 200, 300));
      m_doc->PlaceMergedReserves(before);
    };
    ScrollTo(c.nScrollBefore);
    m_doc->m_nOpenMode = OPEN_PLAIN;
    m_doc->m_nMiniMacroScrollPosition = 4242;  // what an earlier mini-macro left
    m_frame->SendMessage(WM_COMMAND, ID_MINI_MACRO_FIRST + c.nMiniMacro, 0);
    EXPECT_EQ(host.m_nOpenModeSeen, OPEN_MERGE);
    EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_doc->GetPathName(), CString(u"/data/part.qrl"));
    EXPECT_EQ(m_view->GetDeviceScrollPosition().y, c.nScrollAfter) << c.nMiniMacro << " from " << c.nScrollBefore;
  }
  EXPECT_EQ(host.m_opened.size(), 3u);
  // An index past the list opens nothing.
  m_frame->SendMessage(WM_COMMAND, ID_MINI_MACRO_FIRST + 2, 0);
  EXPECT_EQ(host.m_opened.size(), 3u);
  SetPageViewHost(&m_host);
  m_doc->m_pCurrentStudiable = nullptr;
  std::filesystem::remove_all(surfaces);
}

TEST_F(PageViewTest, ManagementRenamesInPlaceAndNeverReplaces) {
  const CString folder = GetMiniMacroTypeFolderName(1);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path profiles(folder.ToUtf8());
  for (const char* name : {"Alpha.qrl", "Beta.qrl"}) std::ofstream(profiles / name) << name;
  // Not listed (a folder), but a name that is taken.
  std::filesystem::create_directories(profiles / "Delta.qrl");

  CMiniMacroManagementDlg manage(m_frame, 1);
  ASSERT_TRUE(manage.Create(IDD_MINI_MACRO_MANAGEMENT, m_frame));
  auto* list = static_cast<CListBox*>(manage.GetDlgItem(IDC_MINI_MACRO_LIST));
  ASSERT_EQ(list->GetCount(), 2);
  // Types a name over the selected row and leaves the edit.
  auto rename = [&](int row, const char16_t* name) {
    list->SetCurSel(row);
    manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_RENAME, BN_CLICKED), 0);
    CWnd* edit = manage.GetDlgItem(IDC_MINI_MACRO_NAME);
    if (!edit) return false;
    CString shown;
    edit->GetWindowText(shown);
    CString listed;
    list->GetText(row, listed);
    EXPECT_EQ(shown, listed);
    edit->SetWindowText(name);
    if (CString(name) == u"Gamma") QSaveWindowPicture(manage.m_hWnd, PngPath("mini_macro_rename").string().c_str());
    manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_NAME, EN_KILLFOCUS),
                       reinterpret_cast<LPARAM>(edit->m_hWnd));
    return manage.GetDlgItem(IDC_MINI_MACRO_NAME) == nullptr;
  };
  struct Case {
    const char16_t* name;
    bool bRefusedWithBox;
  } refused[] = {{u"a/b", true}, {u"a\\b", true}, {u"c:d", true}, {u".", true}, {u"..", true},
                 {u"Beta", true}, {u"BETA", true}, {u"Delta", true}, {u"", false}, {u"Alpha", false}};
  for (const Case& c : refused) {
    CMessageBoxRecorder boxes;
    EXPECT_TRUE(rename(0, c.name)) << CString(c.name).ToUtf8();
    EXPECT_EQ(boxes.m_boxes.size(), c.bRefusedWithBox ? 1u : 0u) << CString(c.name).ToUtf8();
    std::ifstream beta(profiles / "Beta.qrl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(beta), {}), "Beta.qrl");
    EXPECT_TRUE(std::filesystem::exists(profiles / "Alpha.qrl"));
    EXPECT_TRUE(std::filesystem::is_directory(profiles / "Delta.qrl"));
  }
  {
    CMessageBoxRecorder boxes;
    EXPECT_TRUE(rename(0, u"Gamma"));
    EXPECT_TRUE(boxes.m_boxes.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(profiles / "Alpha.qrl"));
  std::ifstream gamma(profiles / "Gamma.qrl");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(gamma), {}), "Alpha.qrl");
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetCurSel(), 0);  // the renamed row's place is selected again
  // A double click starts the same edit.
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list->m_hWnd));
  EXPECT_NE(manage.GetDlgItem(IDC_MINI_MACRO_NAME), nullptr);
  manage.DestroyWindow();
  std::filesystem::remove_all(profiles);
}

// The shortcut fields of the save dialog: one character of key, the description, and a shortcut that
// another mini-macro of the kind has refused; rename and delete in the management carry it along.
TEST_F(PageViewTest, MiniMacroShortcutsAreOnePerKindAndFollowTheirMiniMacro) {
  const CString folder = GetMiniMacroTypeFolderName(3);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path images(folder.ToUtf8());
  std::ofstream(images / "Taken.qrl") << kDocumentHead;
  SetMiniMacroShortcut(folder + u"Taken.qrl", MakeMiniMacroShortcut(u't', TRUE, FALSE));

  struct Case {
    const char16_t* key;
    BOOL bCtrl, bShift;
    const char16_t* shown;
    bool bAccepted;  // OK ends the dialog
  } cases[] = {{u"ab", TRUE, TRUE, u"Shortcut: Ctrl-Shift-a", true},
               {u"t", TRUE, FALSE, u"Shortcut: Ctrl-t", false},  // Taken's
               {u"T", FALSE, TRUE, u"Shortcut: Shift-T", true},
               {u"x", FALSE, FALSE, u"<no shortcut>", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.key).ToUtf8());
    CSaveAsMiniMacroDlg save(m_frame, 3);
    ASSERT_TRUE(save.Create(IDD_SAVE_AS_MINI_MACRO, m_frame));
    auto description = [&] {
      CString text;
      save.GetDlgItemText(IDC_MINI_MACRO_SHORTCUT_TEXT, text);
      return text;
    };
    EXPECT_EQ(description(), CString(u"<no shortcut>"));
    save.SetDlgItemText(IDC_MINI_MACRO_NAME, u"Levelled");
    save.CheckDlgButton(IDC_MINI_MACRO_CTRL, c.bCtrl ? BST_CHECKED : BST_UNCHECKED);
    save.CheckDlgButton(IDC_MINI_MACRO_SHIFT, c.bShift ? BST_CHECKED : BST_UNCHECKED);
    save.SetDlgItemText(IDC_MINI_MACRO_SHORTCUT_KEY, c.key);
    CString key;
    save.GetDlgItemText(IDC_MINI_MACRO_SHORTCUT_KEY, key);
    ASSERT_EQ(key.GetLength(), 1);
    EXPECT_EQ(description(), CString(c.shown));
    if (c.bCtrl && c.bShift) {
      EXPECT_EQ(DialogLooksProblems(&save), std::vector<std::string>{});
      QSaveWindowPicture(save.m_hWnd, PngPath("save_as_mini_macro_shortcut").string().c_str());
    }
    CMessageBoxRecorder boxes;
    save.OnOK();
    EXPECT_EQ(boxes.m_boxes.size(), c.bAccepted ? 0u : 1u);
    if (c.bAccepted) EXPECT_EQ(save.m_dwShortcut, MakeMiniMacroShortcut(key[0], c.bCtrl, c.bShift));
    if (save.m_hWnd) save.DestroyWindow();
  }

  // Renamed, the mini-macro keeps its shortcut; deleted, the shortcut is free again.
  CMiniMacroManagementDlg manage(m_frame, 3);
  ASSERT_TRUE(manage.Create(IDD_MINI_MACRO_MANAGEMENT, m_frame));
  auto* list = static_cast<CListBox*>(manage.GetDlgItem(IDC_MINI_MACRO_LIST));
  list->SetCurSel(0);
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_RENAME, BN_CLICKED), 0);
  CWnd* edit = manage.GetDlgItem(IDC_MINI_MACRO_NAME);
  ASSERT_NE(edit, nullptr);
  edit->SetWindowText(u"Renamed");
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_NAME, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit->m_hWnd));
  const DWORD ctrlT = MakeMiniMacroShortcut(u'T', TRUE, FALSE);
  EXPECT_EQ(GetMiniMacroShortcut(folder + u"Renamed.qrl"), ctrlT);
  EXPECT_EQ(GetMiniMacroShortcut(folder + u"Taken.qrl"), 0u);
  EXPECT_EQ(FindMiniMacroByShortcut(3, ctrlT), 0);
  list->SetCurSel(0);
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_DELETE, BN_CLICKED), 0);
  EXPECT_EQ(FindMiniMacroByShortcut(3, ctrlT), -1);
  EXPECT_EQ(GetMiniMacroShortcut(folder + u"Renamed.qrl"), 0u);
  manage.DestroyWindow();
  std::filesystem::remove_all(images);
}

// New mini-macros go to the user's data folder, never beside the program; the ones shipped beside
// the program are listed with the user's.
TEST_F(PageViewTest, MiniMacrosGoToTheUsersDataFolderAndTheProgramsAreListedToo) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string before = saved ? saved : "";
  const auto data = std::filesystem::temp_directory_path() / ("q_view_minimacro_data_" + std::to_string(getpid()));
  // The program's side: the folder above the program's.
  const std::filesystem::path programSide =
      std::filesystem::path(QGetProgramFolder().ToUtf8()).parent_path().parent_path() / "MiniMacro" / "Surface";
  QProgramFolderSpan span;
  // Whatever ends the test, the user's data folder is put back.
  struct CleanUp {
    std::function<void()> f;
    ~CleanUp() { f(); }
  } cleanUp{[&] {
    std::error_code ignored;
    if (saved)
      setenv("XDG_DATA_HOME", before.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data, ignored);
  }};
  std::filesystem::remove_all(data);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  for (int kind : {2, 13}) {
    const auto expected = data / "quorlands" / "MiniMacro" / (kind == 2 ? "Surface" : "Coordinate") / "";
    EXPECT_EQ(std::filesystem::path(GetMiniMacroTypeFolderName(kind).ToUtf8()), expected) << kind;
  }
  std::ofstream(data / "quorlands" / "MiniMacro" / "Surface" / "Mine.qrl") << kDocumentHead;
  span.Write(programSide / "Shared.qrl", kDocumentHead);
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  ASSERT_EQ(titles.GetSize(), 2);
  EXPECT_EQ(titles[0], CString(u"Mine"));
  EXPECT_EQ(titles[1], CString(u"Shared"));
}

// A mini-macro is one loaded studiable with the chain of operators on it: derived entries are what it
// replays, so they are taken; no loaded studiable, or two, is refused with the message.
TEST_F(PageViewTest, AMiniMacroHoldsOneLoadedStudiableAndItsDerivedEntries) {
  struct Case {
    int nLoaded, nDerived;
    bool bTaken;
  } cases[] = {{1, 0, true}, {1, 2, true}, {0, 0, false}, {0, 1, false}, {2, 0, false}, {2, 1, false}};
  for (const Case& c : cases) {
    m_doc->m_Bank.DeleteAll();
    for (int i = 0; i < c.nLoaded + c.nDerived; ++i) {
      auto* item = new CBankItem;
      item->m_nId = i + 1;
      if (i >= c.nLoaded) item->m_SourceIds.Add(static_cast<UINT>(i));
      m_doc->m_Bank.AddTail(item);
    }
    CMessageBoxRecorder boxes;
    EXPECT_EQ(CheckMiniMacroDocument(m_doc.get()), c.bTaken ? TRUE : FALSE) << c.nLoaded << "+" << c.nDerived;
    ASSERT_EQ(boxes.m_boxes.size(), c.bTaken ? 0u : 1u);
    if (!c.bTaken) {
      EXPECT_EQ(boxes.m_boxes[0].strText, LoadStringById(IDS_MINI_MACRO_ONE_STUDIABLE));
    }
  }
  m_doc->m_Bank.DeleteAll();
}

// A shortcut typed on the page applies the mini-macro that has it, as its menu item does.
TEST_F(PageViewTest, AMiniMacroRunsByItsShortcut) {
  const CString folder = GetMiniMacroTypeFolderName(2);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path surfaces(folder.ToUtf8());
  for (const char* name : {"First.qrl", "Second.qrl"}) std::ofstream(surfaces / name) << kDocumentHead;
  SetMiniMacroShortcut(folder + u"Second.qrl", MakeMiniMacroShortcut(u'L', TRUE, TRUE));
  auto surface = std::make_unique<CKXMatrix16>(8, 8);
  m_doc->m_pCurrentStudiable = surface.get();
  CMergingHost host;
  host.m_pDocument = m_doc.get();
  SetPageViewHost(&host);
  EXPECT_FALSE(m_view->RunMiniMacroByShortcut('L', TRUE, FALSE));
  EXPECT_FALSE(m_view->RunMiniMacroByShortcut('K', TRUE, TRUE));
  EXPECT_TRUE(host.m_opened.empty());
  EXPECT_TRUE(m_view->RunMiniMacroByShortcut('L', TRUE, TRUE));
  ASSERT_EQ(host.m_opened.size(), 1u);
  EXPECT_EQ(host.m_opened[0], folder + u"Second.qrl");
  SetPageViewHost(&m_host);
  m_doc->m_pCurrentStudiable = nullptr;
  SetMiniMacroShortcut(folder + u"Second.qrl", 0);
  std::filesystem::remove_all(surfaces);
}

// A file that is not a document (cut short, another kind of archive) is greyed in the menu, and asked
// for by its shortcut it is named in a message while the document stays as it was.
TEST_F(PageViewTest, AMiniMacroFileThatIsNotADocumentIsGreyedAndNamed) {
  const CString folder = GetMiniMacroTypeFolderName(2);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path surfaces(folder.ToUtf8());
  struct Case {
    const char* name;
    std::string bytes;
    BOOL bReadable;
  } cases[] = {{"Archive.qrl", std::string("PK\x03\x04", 4) + "zipped", FALSE},
               {"Cut.qrl", std::string(kDocumentHead, 4), FALSE},
               {"Empty.qrl", "", FALSE},
               {"Good.qrl", kDocumentHead, TRUE}};
  for (const Case& c : cases) std::ofstream(surfaces / c.name, std::ios::binary) << c.bytes;
  auto surface = std::make_unique<CKXMatrix16>(8, 8);
  m_doc->m_pCurrentStudiable = surface.get();
  CMergingHost host;
  host.m_pDocument = m_doc.get();
  SetPageViewHost(&host);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    CTestCmdUI ui;
    ui.m_nID = ID_MINI_MACRO_FIRST + i;
    ui.DoUpdate(m_view, FALSE);
    EXPECT_EQ(ui.m_bEnabled, c.bReadable);
    m_doc->SetModifiedFlag(FALSE);
    host.m_opened.clear();
    CMessageBoxRecorder boxes;
    // A greyed item cannot be picked: its shortcut still asks for it.
    const WCHAR key = static_cast<WCHAR>(u'A' + i);
    SetMiniMacroShortcut(folder + CString(c.name), MakeMiniMacroShortcut(key, TRUE, TRUE));
    EXPECT_TRUE(m_view->RunMiniMacroByShortcut(key, TRUE, TRUE));
    SetMiniMacroShortcut(folder + CString(c.name), 0);
    EXPECT_EQ(host.m_opened.size(), c.bReadable ? 1u : 0u);
    EXPECT_EQ(m_doc->IsModified(), c.bReadable);
    ASSERT_EQ(boxes.m_boxes.size(), c.bReadable ? 0u : 1u);
    if (!c.bReadable) EXPECT_GE(boxes.m_boxes[0].strText.Find(CString(c.name)), 0) << boxes.m_boxes[0].strText.ToUtf8();
  }
  SetPageViewHost(&m_host);
  m_doc->m_pCurrentStudiable = nullptr;
  std::filesystem::remove_all(surfaces);
}

}  // namespace

namespace {

// Answers the name dialog with a fixed name and no shortcut.
class CNamingDialogs : public IPageViewDialogs {
 public:
  BOOL AskPassword(CWnd*, TPasswordQuestion&) override { return FALSE; }
  BOOL AskMiniMacroName(CWnd*, int, CString& strName, DWORD& dwShortcut) override {
    strName = m_strName;
    dwShortcut = 0;
    return TRUE;
  }
  void ManageMiniMacros(CWnd*, int) override {}
  void RunSegmentation(CWnd*, const CKXMatrix16*, CKXPaletteArray*) override {}
  BOOL WaitAddonAnswer(CWnd*, CKXDocument*) override { return FALSE; }
  CString m_strName;
};

}  // namespace

// The menu lists as many mini-macros as it has commands: saving one more says the limit once and makes
// nothing; replacing one, or saving below the limit, does not (with files put in the folder by hand,
// the limit was said on every opening of any menu).
TEST_F(PageViewTest, SavingAMiniMacroPastTheMenusLimitSaysItOnce) {
  const CString folder = GetMiniMacroTypeFolderName(2);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path surfaces(folder.ToUtf8());
  const int limit = ID_MINI_MACRO_LAST - ID_MINI_MACRO_FIRST + 1;
  CString limitText;
  limitText.Format(u"You can only create %d mini-macro", limit);
  auto* item = new CBankItem;
  item->m_nId = 1;
  item->m_pStudiable = new CKXMatrix16(8, 8);
  m_doc->m_Bank.AddTail(item);
  CNamingDialogs dialogs;
  IPageViewDialogs* before = SetPageViewDialogs(&dialogs);
  struct Case {
    const char* what;
    int nExisting;
    const char16_t* name;
    bool bLimitSaid;
  } cases[] = {{"one past the limit", limit, u"New", true},
               {"far past the limit", limit + 5, u"New", true},
               {"a replacement at the limit", limit, u"Macro 0", false},
               {"the last one the limit takes", limit - 1, u"New", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(surfaces);
    std::filesystem::create_directories(surfaces);
    for (int i = 0; i < c.nExisting; ++i)
      std::ofstream(surfaces / ("Macro " + std::to_string(i) + ".qrl")) << kDocumentHead;
    dialogs.m_strName = c.name;
    CMessageBoxRecorder boxes(IDNO);
    m_view->SendMessage(WM_COMMAND, ID_SAVE_AS_MINI_MACRO, 0);
    const auto said = std::count_if(boxes.m_boxes.begin(), boxes.m_boxes.end(),
                                    [&](const CMessageBoxRecorder::Box& b) { return b.strText == limitText; });
    EXPECT_EQ(said, c.bLimitSaid ? 1 : 0);
    if (c.bLimitSaid) {
      EXPECT_EQ(boxes.m_boxes.size(), 1u);
      EXPECT_FALSE(std::filesystem::exists(surfaces / "New.qrl"));
    }
  }
  SetPageViewDialogs(before);
  m_doc->m_Bank.DeleteAll();
  std::filesystem::remove_all(surfaces);
}
