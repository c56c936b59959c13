// The docked explorer in a started program: 43121 shows it, the filter decides which files of the
// chosen folder are listed, thumbnails load one at a time and a folder change cancels them, double
// click and Enter load into the bank, F2 edits one label only, renames keep to the folder rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "KXDocument.h"
#include "KXExplorer2.h"
#include "KXMatrix16.h"
#include "StudiableLoader.h"
#include "TestInput.h"
#include "VelkBridge.h"
#include "Win32Errors.h"
#include "main_window_picture.h"
#include "program_fixture.h"
#include "resource.h"

namespace docked_explorer_test {

void Require(bool bCondition, const char* what) {
  if (bCondition) return;
  std::fprintf(stderr, "required: %s\n", what);
  std::_Exit(1);
}

std::string g_folder;

CString FileIn(const std::string& folder, const char* name) { return CString::FromUtf8(folder + "/" + name); }

void SurfaceFile(const std::string& folder, const char* name, int nSize) {
  std::unique_ptr<CKXMatrix16> m(program_child::Filled(new CKXMatrix16(nSize, nSize), u"file"));
  if (!SaveVelkObject(FileIn(folder, name), m.get())) std::_Exit(4);
}

void TextFile(const std::string& folder, const char* name, const char* text) { std::ofstream(folder + "/" + name) << text; }

std::string Labels(CListCtrl& list) {
  std::string s;
  for (int i = 0; i < list.GetItemCount(); ++i) s += (i ? "," : "") + list.GetItemText(i, 0).ToUtf8();
  return s;
}

void SelectFilter(CKXExplorer2* bar, int nFormatId) {
  for (int i = 0; i < bar->m_FilterList.GetCount(); ++i)
    if (static_cast<int>(bar->m_FilterList.GetItemData(i)) == nFormatId) {
      bar->m_FilterList.SetCurSel(i);
      return;
    }
  Require(false, "filter present");
}

void WaitThumbnails(CKXExplorer2List& list) {
  QTestPumpUntil([&] { return list.m_hCurrentLoad == nullptr && list.m_Queue.empty(); }, 10000);
}

// A notification of the list as its pane receives it (and reflects it to the list).
LRESULT NotifyList(CKXExplorer2List& list, NMHDR* hdr, UINT code) {
  hdr->hwndFrom = list.m_hWnd;
  hdr->idFrom = IDC_EXPLORER_LIST;
  hdr->code = code;
  return list.GetParent()->SendMessage(WM_NOTIFY, IDC_EXPLORER_LIST, reinterpret_cast<LPARAM>(hdr));
}

// A load that was cancelled, or that is over (its record gone).
bool Cancelled(HANDLE h) {
  auto* pair = GetStudiableLoader()->m_mapThreads.PLookup(h);
  return !pair || pair->value->m_bCancelled;
}

void SelectOnly(CListCtrl& list, std::initializer_list<int> items) {
  list.SetItemState(-1, 0, LVIS_SELECTED);
  for (int i : items) list.SetItemState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// 43121 shows the bar; the filters list what matches, case aside; thumbnails end; loads and renames.
void Browse(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXExplorer2* bar = frame->GetExplorerBar();
  Require(bar && bar->m_hWnd, "the bar exists");
  std::fprintf(stderr, "enabled=%d shown=%d\n", program_child::Enabled(frame, ID_STUDIABLE_EXPLORER), bar->IsVisible());
  frame->SendMessage(WM_COMMAND, ID_STUDIABLE_EXPLORER);
  QProcessPendingMessages();
  const BOOL hidden = bar->IsVisible();
  frame->SendMessage(WM_COMMAND, ID_STUDIABLE_EXPLORER);
  QProcessPendingMessages();
  std::fprintf(stderr, "after=%d again=%d\n", hidden, bar->IsVisible());

  CKXExplorer2List& list = bar->m_List;
  SelectFilter(bar, 1);  // "*.vlk;*.pro"
  Require(bar->m_Tree.InsertFoldersAlongPath(CString::FromUtf8(g_folder)), "folder opened");
  QProcessPendingMessages();
  CString title;
  bar->GetWindowText(title);
  std::fprintf(stderr, "title=%s own=[%s]\n", title.ToUtf8().c_str(), Labels(list).c_str());
  WaitThumbnails(list);
  SelectFilter(bar, 0);  // "*.*"
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EXPLORER_FILTER, CBN_SELCHANGE), reinterpret_cast<LPARAM>(bar->m_FilterList.m_hWnd));
  std::fprintf(stderr, "all=[%s]\n", Labels(list).c_str());
  WaitThumbnails(list);
  SaveWindowPicture(bar, "docked_explorer.png");
  SelectFilter(bar, 1);
  bar->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_EXPLORER_FILTER, CBN_SELCHANGE), reinterpret_cast<LPARAM>(bar->m_FilterList.m_hWnd));
  WaitThumbnails(list);

  // F2: one selected item edits its label, two do nothing.
  SelectOnly(list, {0, 1});
  list.SendMessage(WM_KEYUP, VK_F2, 0);
  const BOOL editingTwo = list.IsEditingLabel();
  SelectOnly(list, {1});
  list.SendMessage(WM_KEYUP, VK_F2, 0);
  const BOOL editingOne = list.IsEditingLabel();
  list.CancelEditLabel();
  QProcessPendingMessages();
  std::fprintf(stderr, "f2 two=%d one=%d\n", editingTwo, editingOne);

  // Renames through the label edit: refused names leave file and label; a plain one renames.
  for (const char16_t* name : {u"a/b", u"..", u"B.VLK", u"moved.vlk"}) {
    const int row = 1;  // "a.vlk" until renamed
    NMLVDISPINFO di{};
    di.item.iItem = row;
    CString text(name);
    di.item.pszText = const_cast<LPWSTR>(text.GetString());
    NotifyList(list, &di.hdr, LVN_ENDLABELEDIT);
    std::fprintf(stderr, "rename %s: label=%s a=%d moved=%d B=%ld\n", text.ToUtf8().c_str(),
                 list.GetItemText(row, 0).ToUtf8().c_str(), std::filesystem::exists(g_folder + "/a.vlk"),
                 std::filesystem::exists(g_folder + "/moved.vlk"),
                 static_cast<long>(std::filesystem::file_size(g_folder + "/B.VLK")));
  }

  // Double click loads the item; Enter loads the selection; a locked document takes nothing by double click.
  CKXDocument* doc = app.GetActiveDocument();
  const INT_PTR before = doc->m_Bank.GetCount();
  NMITEMACTIVATE act{};
  act.iItem = 0;
  NotifyList(list, &act.hdr, NM_DBLCLK);
  const INT_PTR afterDbl = doc->m_Bank.GetCount();
  doc->m_bLocked = TRUE;
  NotifyList(list, &act.hdr, NM_DBLCLK);
  const INT_PTR afterLocked = doc->m_Bank.GetCount();
  doc->m_bLocked = FALSE;
  SelectOnly(list, {0, 1});
  list.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  std::fprintf(stderr, "loaded dbl=%d locked=%d enter=%d\n", static_cast<int>(afterDbl - before),
               static_cast<int>(afterLocked - afterDbl), static_cast<int>(doc->m_Bank.GetCount() - afterLocked));
  bar->SaveSettings();
  std::fprintf(stderr, "saved=%s\n", app.GetProfileString(u"Settings\\ControlBars\\Explorer", u"CurrentDirectory", u"").ToUtf8().c_str());
}

// Choosing another folder while thumbnails load cancels the running load; the new folder's start
// from its first file. Deleting an item keeps the queue on the items that remain.
void CancelOnFolderChange(CApplication&) {
  CKXExplorer2* bar = GetMainFrame()->GetExplorerBar();
  CKXExplorer2List& list = bar->m_List;
  SelectFilter(bar, 1);
  Require(bar->m_Tree.InsertFoldersAlongPath(CString::FromUtf8(g_folder + "/many")), "many opened");
  const HANDLE first = list.m_hCurrentLoad;
  std::fprintf(stderr, "loading=%d index=%d queued=%d\n", first != nullptr, list.m_nCurrentIndex,
               static_cast<int>(list.m_Queue.size()));
  // The running load goes with the item: the next file's starts, the queue follows the items.
  list.DeleteItem(0);
  std::string queue;
  for (int i : list.m_Queue) queue += std::to_string(i);
  std::fprintf(stderr, "after delete: cancelled=%d index=%d queue=%s count=%d\n",
               Cancelled(first), list.m_nCurrentIndex, queue.c_str(),
               list.GetItemCount());
  // The next load starts once the item is gone, from the first of those that remain.
  QProcessPendingMessages();
  const HANDLE running = list.m_hCurrentLoad;
  Require(bar->m_Tree.InsertFoldersAlongPath(CString::FromUtf8(g_folder + "/other")), "other opened");
  std::fprintf(stderr, "cancelled=%d index=%d path=%s\n", Cancelled(running),
               list.m_nCurrentIndex, CString(list.GetItemPath(list.m_nCurrentIndex)).ToUtf8().c_str());
  WaitThumbnails(list);
}

class DockedExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    g_folder = program_test::Folder("docked", "files");
    SurfaceFile(g_folder, "a.vlk", 24);
    SurfaceFile(g_folder, "B.VLK", 32);
    SurfaceFile(g_folder, "c.vlk", 16);
    TextFile(g_folder, "damaged.vlk", "not a surface at all");
    TextFile(g_folder, "notes.txt", "text");
    std::filesystem::create_directories(g_folder + "/many");
    std::filesystem::create_directories(g_folder + "/other");
    for (const char* name : {"m1.vlk", "m2.vlk", "m3.vlk", "m4.vlk"}) SurfaceFile(g_folder + "/many", name, 64);
    for (const char* name : {"o1.vlk", "o2.vlk"}) SurfaceFile(g_folder + "/other", name, 16);
  }
  void TearDown() override { std::filesystem::remove_all(g_folder); }
};

TEST_F(DockedExplorer, ListsLoadsAndRenamesAsTheUserAsks) {
  const std::string name = std::filesystem::path(g_folder).filename().string();
  const std::string expected =
      "enabled=1 shown=1\n"
      "after=0 again=1\n"
      "title=Explorer - " + name + " own=\\[B.VLK,a.vlk,c.vlk,damaged.vlk\\]\n"
      "all=\\[B.VLK,a.vlk,c.vlk,damaged.vlk,notes.txt\\]\n"
      "f2 two=0 one=1\n"
      "rename a/b: label=a.vlk a=1 moved=0 B=[0-9]+\n"
      "rename \\.\\.: label=a.vlk a=1 moved=0 B=[0-9]+\n"
      "rename B.VLK: label=a.vlk a=1 moved=0 B=[0-9]+\n"
      "rename moved.vlk: label=moved.vlk a=0 moved=1 B=[0-9]+\n"
      "loaded dbl=1 locked=0 enter=2\n"
      "saved=" + g_folder + "\n";
  program_test::ExpectProgramPrints("docked", &Browse, expected.c_str());
}

TEST_F(DockedExplorer, FolderChangeCancelsTheRunningThumbnail) {
  const std::string expected =
      "loading=1 index=0 queued=3\n"
      "after delete: cancelled=1 index=-1 queue=012 count=3\n"
      "cancelled=1 index=0 path=" + g_folder + "/other/o1.vlk\n";
  program_test::ExpectProgramPrints("docked", &CancelOnFolderChange, expected.c_str());
}

TEST(DockedExplorerFolder, SavedFolderFallsBackToItsNearestFolderOrTheDesktop) {
  const CString desktop = CKXExplorer2::DesktopFolder();
  const std::string tmp = std::filesystem::temp_directory_path().string();
  struct Case {
    CString saved;
    CString opened;
  } cases[] = {
      {CString::FromUtf8(tmp), CString::FromUtf8(tmp)},
      {CString::FromUtf8(tmp + "/gone-folder/deeper"), CString::FromUtf8(tmp)},
      {u"/no-such-top-folder/x", desktop},
      {u"", desktop},
      {u"relative/folder", desktop},
      {u"/", u"/"},
  };
  EXPECT_TRUE(std::filesystem::is_directory(desktop.ToUtf8()));
  for (const Case& c : cases) EXPECT_EQ(CKXExplorer2::ExistingFolderOrDesktop(c.saved), c.opened) << c.saved.ToUtf8();
}

}  // namespace docked_explorer_test
