// Mini-macro names and folders, and the two mini-macro dialogs as they show.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "Controls.h"
#include "DialogTestKit.h"
#include "KXMatrix16.h"
#include "Preferences.h"
#include "MiniMacroDialogs.h"
#include "MiniMacros.h"
#include "WindowLooks.h"
#include "resource.h"
#include "view_fixture.h"

using namespace view_test;

namespace {

// Blanks and accented letters pass, while separators, a drive's colon and a control character such
// as a tab are refused.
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
  // The text file is there to be left out: four files must give three titles.
  for (const char* name : {"Zeta.qrl", "alpha.qrl", "Mu.qrl", "notes.txt"}) std::ofstream(surfaces / name) << "x";
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  ASSERT_EQ(titles.GetSize(), 3);
  // By character code "Zeta" would come before "alpha"; the expected order ignores case.
  EXPECT_EQ(titles[0], CString(u"alpha"));
  EXPECT_EQ(titles[2], CString(u"Zeta"));

  // Created modeless, so that the test can go on to send it commands.
  CMiniMacroManagementDlg manage(m_frame, 2);
  ASSERT_TRUE(manage.Create(IDD_MINI_MACRO_MANAGEMENT, m_frame));
  EXPECT_EQ(DialogLooksProblems(&manage), std::vector<std::string>{});
  QSaveWindowPicture(manage.m_hWnd, PngPath("mini_macro_management").string().c_str());
  auto* list = static_cast<CListBox*>(manage.GetDlgItem(IDC_MINI_MACRO_LIST));
  EXPECT_EQ(list->GetCount(), 3);
  // Delete takes the selected (first) one away.
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_DELETE, BN_CLICKED), 0);
  EXPECT_EQ(list->GetCount(), 2);
  // No row was selected by the test, so this also checks that the dialog starts with its first row
  // selected.
  EXPECT_FALSE(std::filesystem::exists(surfaces / "alpha.qrl"));
  manage.DestroyWindow();

  CSaveAsMiniMacroDlg save(m_frame);
  ASSERT_TRUE(save.Create(IDD_SAVE_AS_MINI_MACRO, m_frame));
  EXPECT_EQ(DialogLooksProblems(&save), std::vector<std::string>{});
  QSaveWindowPicture(save.m_hWnd, PngPath("save_as_mini_macro").string().c_str());
  save.DestroyWindow();
  // The files are on disk, and the next test lists the same kind and expects exactly two titles.
  std::filesystem::remove_all(surfaces);
}

// The program's open-document operation, in the terms of the test: what the merge of the mini-macro's
// file would do to the document.
class CMergingHost : public CTestHost {
 public:
  // Notes the open mode during the call, because the view is expected to set it back before the
  // test can look. m_pDocument must be set by then.
  void OpenDocumentFile(const CString& strPath) override {
    m_opened.push_back(strPath);
    m_nOpenModeSeen = m_pDocument->m_nOpenMode;
    if (m_merge) m_merge();
  }
  CKXDocument* m_pDocument = nullptr;
  std::function<void()> m_merge;
  std::vector<CString> m_opened;
  // -1 means that no file has been opened yet.
  int m_nOpenModeSeen = -1;
};

// Runs the menu command against a host that only imitates the merge, and checks the scroll
// position, open mode, path and modified state that the command leaves.
TEST_F(PageViewTest, AfterAMiniMacroTheViewShowsWhereItsFramesWent) {
  // Without animation the final position can be read as soon as the command returns.
  GetPreferences().m_AutoplacePrefs.m_bAnimatedScroll = FALSE;
  const CString folder = GetMiniMacroTypeFolderName(2);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path surfaces(folder.ToUtf8());
  for (const char* name : {"Level.qrl", "Frames.qrl"}) std::ofstream(surfaces / name) << "x";
  CStringArray paths, titles;
  ListMiniMacros(2, paths, &titles);
  ASSERT_EQ(titles.GetSize(), 2);
  // The command id counts in listing order, so the index is looked up in the titles.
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
    // The number of frames before the merge marks where the merged ones begin.
    const int before = static_cast<int>(m_doc->m_Reserves.GetCount());
    // Captures this turn's locals by reference; it is called only while the command below runs,
    // and the next turn replaces it.
    host.m_merge = [&] {
      if (c.nMiniMacro != withFrames) return;
      // The merged frame goes below the frames there (bottom 700, plus 5).
      AddFrame(CRect(0, 0, 200, 300));
      m_doc->PlaceMergedReserves(before);
    };
    ScrollTo(c.nScrollBefore);
    m_doc->m_nOpenMode = OPEN_PLAIN;
    // The cases without frames show that this stale value does not move the view.
    m_doc->m_nMiniMacroScrollPosition = 4242;  // what an earlier mini-macro left
    m_frame->SendMessage(WM_COMMAND, ID_MINI_MACRO_FIRST + c.nMiniMacro, 0);
    // The mode must be merge while the file is opened and plain again afterwards.
    EXPECT_EQ(host.m_nOpenModeSeen, OPEN_MERGE);
    EXPECT_EQ(m_doc->m_nOpenMode, OPEN_PLAIN);
    EXPECT_TRUE(m_doc->IsModified());
    // The document keeps its own path and does not take that of the mini-macro.
    EXPECT_EQ(m_doc->GetPathName(), CString(u"/data/part.qrl"));
    EXPECT_EQ(m_view->GetDeviceScrollPosition().y, c.nScrollAfter) << c.nMiniMacro << " from " << c.nScrollBefore;
  }
  EXPECT_EQ(host.m_opened.size(), 3u);
  // An index past the list opens nothing.
  m_frame->SendMessage(WM_COMMAND, ID_MINI_MACRO_FIRST + 2, 0);
  EXPECT_EQ(host.m_opened.size(), 3u);
  // The merging host is a local, so the fixture's host is put back before it goes.
  SetPageViewHost(&m_host);
  // The document outlives the surface, which is freed when this test returns.
  m_doc->m_pCurrentStudiable = nullptr;
  std::filesystem::remove_all(surfaces);
}

// Tries names on the row of "Alpha" and checks on disk that a refused one changes nothing and an
// accepted one moves the file.
TEST_F(PageViewTest, ManagementRenamesInPlaceAndNeverReplaces) {
  const CString folder = GetMiniMacroTypeFolderName(1);
  ASSERT_FALSE(folder.IsEmpty());
  const std::filesystem::path profiles(folder.ToUtf8());
  // Each file holds its own name, so its content still tells which file it was after a rename.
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
    // False means that the edit did not open; otherwise the result tells whether leaving it took
    // it away.
    if (!edit) return false;
    CString shown;
    edit->GetWindowText(shown);
    CString listed;
    list->GetText(row, listed);
    EXPECT_EQ(shown, listed);
    edit->SetWindowText(name);
    if (CString(name) == u"Gamma") QSaveWindowPicture(manage.m_hWnd, PngPath("mini_macro_rename").string().c_str());
    // Sent by hand, as setting the text does not move the focus.
    manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_NAME, EN_KILLFOCUS),
                       reinterpret_cast<LPARAM>(edit->m_hWnd));
    return manage.GetDlgItem(IDC_MINI_MACRO_NAME) == nullptr;
  };
  struct Case {
    const char16_t* name;
    // An empty or unchanged name ends the edit without a message, while a bad or taken one shows
    // one box. "BETA" counts as taken beside "Beta", so a change of case does not free a name.
    bool bRefusedWithBox;
  } refused[] = {{u"a/b", true}, {u"a\\b", true}, {u"c:d", true}, {u".", true}, {u"..", true},
                 {u"Beta", true}, {u"BETA", true}, {u"Delta", true}, {u"", false}, {u"Alpha", false}};
  for (const Case& c : refused) {
    // New for each name, so the count covers that rename alone.
    CMessageBoxRecorder boxes;
    EXPECT_TRUE(rename(0, c.name)) << CString(c.name).ToUtf8();
    EXPECT_EQ(boxes.m_boxes.size(), c.bRefusedWithBox ? 1u : 0u) << CString(c.name).ToUtf8();
    std::ifstream beta(profiles / "Beta.qrl");
    // The file already there must keep its content, whichever name was tried.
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
  // The old content under the new name shows that the file was moved and not made anew.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(gamma), {}), "Alpha.qrl");
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetCurSel(), 0);  // the renamed row's place is selected again
  // A double click starts the same edit.
  manage.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MINI_MACRO_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list->m_hWnd));
  // The edit is left open here, so the dialog is also destroyed in the middle of a rename.
  EXPECT_NE(manage.GetDlgItem(IDC_MINI_MACRO_NAME), nullptr);
  manage.DestroyWindow();
  std::filesystem::remove_all(profiles);
}

}  // namespace
