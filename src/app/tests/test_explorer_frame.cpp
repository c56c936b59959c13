// The explorer of studiables in the running program: which files of a folder get a thumbnail (damaged
// and foreign files stay out), a change of folder drops what the previous one was still reading,
// renames by label edit, loads by double click or Enter, its title and its place on the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DIB.h"
#include "ExplorerFiles.h"
#include "KXDocument.h"
#include "KXExplorer.h"
#include "KXListCtrl.h"
#include "KXMatrix16.h"
#include "MainFrame.h"
#include "TestInput.h"
#include "VelkBridge.h"
#include "main_window_picture.h"
#include "program_child.h"

namespace explorer_frame_test {

namespace fs = std::filesystem;

void Require(bool bCondition, const char* what) {
  if (bCondition) return;
  std::fprintf(stderr, "required: %s\n", what);
  std::_Exit(1);
}

std::vector<CString> g_boxes;
int Answer(const CString& text, UINT, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

std::string g_folder;

CString Surface(const fs::path& path, LONG nFirst) {
  fs::create_directories(path.parent_path());
  std::unique_ptr<CKXMatrix16> m(program_child::Filled(new CKXMatrix16(8, 8), u"file"));
  m->GetSamples()[0] = nFirst;
  m->RecomputeZRange();
  const CString p = CString::FromUtf8(path.string());
  Require(SaveVelkObject(p, m.get()) != FALSE, "a surface file written");
  return p;
}

std::string Labels(const std::vector<CExplorerFolderListing::TEntry>& entries) {
  std::string s;
  for (const auto& e : entries) s += (s.empty() ? "" : ",") + e.strLabel.ToUtf8();
  return s;
}

std::vector<CExplorerFolderListing::TEntry> ListAll(CExplorerFolderListing& listing, const fs::path& folder,
                                                    const char16_t* patterns) {
  listing.Start(CString::FromUtf8(folder.string()), ExplorerFilterExtensions(patterns));
  listing.WaitUntilDone();
  return listing.TakeFinished(GetThumbnailPalette(nullptr));
}

void Listing(CApplication&) {
  const fs::path dir = fs::path(g_folder) / "five";
  const CString one = Surface(dir / "one.vlk", 10);
  Surface(dir / "TWO.VLK", 20);
  Surface(dir / "four.dat", 40);
  {
    // The head of a surface file with a version no reader knows.
    std::ifstream in(one.ToUtf8(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes[16] = 99;
    std::ofstream((dir / "damaged.vlk").string(), std::ios::binary) << bytes.substr(0, 600);
  }
  std::ofstream((dir / "notes.txt").string()) << "no heights here\n";

  CExplorerFolderListing listing;
  struct Case {
    const char16_t* patterns;
    const char* labels;
  };
  for (const Case c : {Case{u"*.vlk", "TWO,one"}, Case{u"*.*", "TWO,four,one"}, Case{u"*.txt", ""}}) {
    const auto entries = ListAll(listing, dir, c.patterns);
    EXPECT_EQ(Labels(entries), c.labels) << CString(c.patterns).ToUtf8();
    for (const auto& e : entries) {
      Require(e.pThumbnail != nullptr, "a thumbnail for each listed file");
      EXPECT_EQ(e.pThumbnail->Width(), 100);
      EXPECT_EQ(e.pThumbnail->Height(), 100);
    }
  }
  // Nothing asked the user about the damaged or the text file.
  EXPECT_TRUE(g_boxes.empty());

  // Another folder while the first is still read: nothing of the first comes out.
  const fs::path many = fs::path(g_folder) / "many";
  for (int i = 0; i < 40; ++i) Surface(many / ("s" + std::to_string(100 + i) + ".vlk"), i);
  listing.Start(CString::FromUtf8(many.string()), ExplorerFilterExtensions(u"*.vlk"));
  const auto second = ListAll(listing, dir, u"*.vlk");
  EXPECT_EQ(Labels(second), "TWO,one");
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

void RenamesTitlesAndLoads(CApplication& app) {
  const fs::path dir = fs::path(g_folder) / "names";
  const CString a = Surface(dir / "a.vlk", 1);
  const CString b = Surface(dir / "b.vlk", 2);
  struct Rename {
    const char16_t* text;
    bool done;
    const char* name;  // the file's name afterwards
  };
  CString current = a;
  for (const Rename r : {Rename{u"c", true, "c.vlk"}, Rename{u"d.vlk", true, "d.vlk"}, Rename{u"e.VLK", true, "e.VLK.vlk"},
                         Rename{u"x/y", false, "e.VLK.vlk"}, Rename{u"..", false, "e.VLK.vlk"},
                         Rename{u"b", false, "e.VLK.vlk"}}) {
    CString renamed;
    EXPECT_EQ(ExplorerRenameByLabel(current, r.text, &renamed) != FALSE, r.done) << CString(r.text).ToUtf8();
    if (r.done) current = renamed;
    EXPECT_EQ(fs::path(current.ToUtf8()).filename().string(), r.name) << CString(r.text).ToUtf8();
    EXPECT_TRUE(fs::exists(current.ToUtf8()));
  }
  // The file refused as a target is untouched.
  EXPECT_TRUE(fs::exists(b.ToUtf8()));
  EXPECT_EQ(ExplorerLabelOf(current), CString(u"e.VLK"));

  struct Title {
    const char16_t* before;
    UINT type;
    const char16_t* after;
  };
  for (const Title t : {Title{u"Explorer - five", SIZE_MINIMIZED, u"five"}, Title{u"five", SIZE_RESTORED, u"Explorer - five"},
                        Title{u"Explorer - five", SIZE_MAXIMIZED, u"Explorer - five"},
                        Title{u"Studiables browser", SIZE_MINIMIZED, u"Studiables browser"},
                        Title{u"Explorer - a - b", SIZE_MINIMIZED, u"a - b"}})
    EXPECT_EQ(ExplorerTitleForSize(t.before, t.type), CString(t.after)) << CString(t.before).ToUtf8();
  EXPECT_EQ(ExplorerTitleOfFolder(u"five"), CString(u"Explorer - five"));

  struct Place {
    CPoint origin;
    CRect expected;
  };
  for (const Place p : {Place{CPoint(100, 100), CRect(130, 130, 670, 580)}, Place{CPoint(1500, 100), CRect(1060, 130, 1600, 580)},
                        Place{CPoint(-100, 900), CRect(0, 550, 540, 1000)}})
    EXPECT_EQ(ComputeExplorerRect(p.origin, 1600, 1000), p.expected) << p.origin.x << "," << p.origin.y;

  // Double click refuses a locked document; Enter loads anyway.
  CKXDocument* doc = app.GetActiveDocument();
  Require(doc != nullptr, "a document");
  const INT_PTR before = doc->m_Bank.GetCount();
  doc->m_bLocked = TRUE;
  EXPECT_EQ(ExplorerLoadFiles(doc, {b}, TRUE), 0);
  EXPECT_EQ(doc->m_Bank.GetCount(), before);
  // (The program's user mode may have the second replace the first: both loaded all the same.)
  EXPECT_EQ(ExplorerLoadFiles(doc, {b, current}, FALSE), 2);
  doc->m_bLocked = FALSE;
  EXPECT_GT(doc->m_Bank.GetCount(), before);

  // A saved folder that is gone: its nearest existing parent.
  ExplorerRememberFolder(CString::FromUtf8(dir.string()));
  fs::create_directories(dir / "sub");
  ExplorerRememberFolder(CString::FromUtf8((dir / "sub").string()));
  fs::remove(dir / "sub");
  EXPECT_EQ(ExplorerInitialFolder(), CString::FromUtf8(dir.string()));
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}


// The window on a folder of five surfaces: the tree shows the folder, the list its five thumbnails.
void Window(CApplication&) {
  const fs::path dir = fs::path(g_folder) / "fixtures";
  for (int i = 0; i < 5; ++i) Surface(dir / ("surface " + std::to_string(i + 1) + ".vlk"), 100 * i);
  std::ofstream((dir / "readme.txt").string()) << "not a surface\n";
  ExplorerRememberFolder(CString::FromUtf8(dir.string()));
  CKXExplorer* explorer = CKXExplorer::CreateExplorer(GetMainFrame()->GetActiveView());
  Require(explorer != nullptr, "the explorer window");
  explorer->ShowWindow(SW_SHOW);
  Require(QTestPumpUntil([&] { return explorer->m_List.GetItemCount() == 5 && !explorer->m_List.GetListing().IsBusy(); }, 10000),
          "five thumbnails listed");
  explorer->m_List.TakeListed();
  EXPECT_EQ(explorer->m_List.GetItemText(0, 0), CString(u"surface 1"));
  CString title;
  explorer->GetWindowText(title);
  EXPECT_EQ(title, CString(u"Explorer - fixtures"));
  // Under its icon the title is the folder's; restored, the prefix is back. Hidden, a restore only
  // shows the icon.
  explorer->ShowWindow(SW_MINIMIZE);
  explorer->GetWindowText(title);
  EXPECT_EQ(title, CString(u"fixtures"));
  explorer->ShowWindow(SW_RESTORE);
  explorer->GetWindowText(title);
  EXPECT_EQ(title, CString(u"Explorer - fixtures"));
  EXPECT_FALSE(explorer->IsIconic());
  explorer->ShowWindow(SW_MINIMIZE);
  explorer->ShowWindow(SW_HIDE);
  explorer->ShowWindow(SW_RESTORE);
  EXPECT_TRUE(explorer->IsIconic());
  EXPECT_TRUE(explorer->IsWindowVisible());
  explorer->ShowWindow(SW_RESTORE);
  EXPECT_FALSE(explorer->IsIconic());
  QTestPumpUntil([] { return false; }, 200);
  // F2 with two files selected edits nothing: the names stay.
  explorer->m_List.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  explorer->m_List.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  explorer->m_List.SetFocus();
  QTestKey(&explorer->m_List, VK_F2);
  QTestType(&explorer->m_List, u"renamed");
  QTestKey(&explorer->m_List, VK_RETURN);
  EXPECT_TRUE(fs::exists(dir / "surface 1.vlk"));
  EXPECT_TRUE(fs::exists(dir / "surface 2.vlk"));
  SaveWindowPicture(explorer, "explorer-frame.png");
  explorer->DestroyWindow();
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace explorer_frame_test

TEST(ExplorerFrame, ListsOnlyFilesThatLoadAndDropsAnOldFolder) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-explorer-", "listing");
  explorer_frame_test::g_folder = registry;
  EXPECT_EXIT(program_child::RunProgram(registry, explorer_frame_test::Listing, {"quorlands"}, &explorer_frame_test::Answer),
              testing::ExitedWithCode(0), "");
}

TEST(ExplorerFrame, RenamesByLabelTitlesPlacesAndLoads) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-explorer-", "names");
  explorer_frame_test::g_folder = registry;
  EXPECT_EXIT(program_child::RunProgram(registry, explorer_frame_test::RenamesTitlesAndLoads, {"quorlands"},
                                        &explorer_frame_test::Answer),
              testing::ExitedWithCode(0), "");
}

TEST(ExplorerFrame, WindowShowsTheFolderThumbnails) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-explorer-", "window");
  explorer_frame_test::g_folder = registry;
  EXPECT_EXIT(program_child::RunProgram(registry, explorer_frame_test::Window, {"quorlands"}, &explorer_frame_test::Answer),
              testing::ExitedWithCode(0), "");
}

namespace explorer_frame_test {

// Drawing starts the toolkit, which the parent process of the whole-program tests must not do: run
// in a child of its own.
void ThumbnailInItsBox() {
  CDIB thumbnail;
  if (!thumbnail.Create(10, 10, 24)) std::_Exit(4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      BYTE* p = thumbnail.GetPixelAddress(x, y);
      p[0] = 0x20, p[1] = 0x80, p[2] = 0xE0;  // blue, green, red
    }
  CDIB framed;
  CDC dc;
  if (!FrameThumbnail(thumbnail, framed) || !dc.CreateCompatibleDC(nullptr)) std::_Exit(5);
  CBitmap* old = dc.SelectObject(&framed);
  const COLORREF background = GetSysColor(COLOR_WINDOW) & 0xFFFFFF, picture = RGB(0xE0, 0x80, 0x20);
  // The box runs from (0, 1) to (98, 99); the picture fills it less the border.
  EXPECT_EQ(dc.GetPixel(0, 0) & 0xFFFFFF, background);
  EXPECT_EQ(dc.GetPixel(99, 50) & 0xFFFFFF, background);
  for (const POINT pt : {POINT{0, 1}, POINT{98, 1}, POINT{0, 99}, POINT{98, 99}, POINT{50, 1}})
    EXPECT_EQ(dc.GetPixel(pt) & 0xFFFFFF, 0u) << pt.x << "," << pt.y;
  for (const POINT pt : {POINT{1, 2}, POINT{97, 98}, POINT{50, 50}})
    EXPECT_EQ(dc.GetPixel(pt) & 0xFFFFFF, picture) << pt.x << "," << pt.y;
  dc.SelectObject(old);
  std::fflush(stdout);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace explorer_frame_test

TEST(ExplorerFrame, ThumbnailSitsInItsBlackBox) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(explorer_frame_test::ThumbnailInItsBox(), testing::ExitedWithCode(0), "");
}
