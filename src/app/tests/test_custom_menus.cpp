// The installation's menu customisation: reading "custom menu.conf", where it is looked for, the
// Operators and Studies popups that follow it, and the command-id reference file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CustomMenus.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Menu.h"
#include "program_child.h"
#include "resource.h"

namespace custom_menus_test {

namespace fs = std::filesystem;

// Writes the list as one line, entries in list order with "+" for enabled and "-" for disabled,
// then the default. Duplicates stay visible, as in "32914-,32914+ default-", and an empty list
// gives " default+" with its leading space, which the expected texts must keep.
std::string Items(const CMenuItemList::CCustomMenu& list) {
  std::string s;
  for (const auto& item : list.m_aItems) s += (s.empty() ? "" : ",") + std::to_string(item.m_nID) + (item.m_bEnabled ? "+" : "-");
  return s + (list.m_bDefaultStatus ? " default+" : " default-");
}

// Returns the command ids of one menu bar popup as it stands when opened. Both messages go out
// first, in the order of a real menu opening, so the ids are read after the frame has had its
// chance to rebuild the popup. A separator counts as id 0.
std::vector<UINT> Popup(CMainFrame* frame, int nPosition) {
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* popup = bar->GetSubMenu(nPosition);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), nPosition);
  std::vector<UINT> ids;
  for (int i = 0; i < static_cast<int>(popup->GetMenuItemCount()); ++i) ids.push_back(popup->GetMenuItemID(i));
  return ids;
}

bool Has(const std::vector<UINT>& ids, UINT id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// A global because the dialog hook is a plain function pointer and cannot carry a captured path.
CString g_savePath;
// Answers the file dialog in the user's place: the path set beforehand becomes the only chosen
// file, and TRUE accepts it.
BOOL AnswerSave(CFileDialog*, std::vector<CString>& files, DWORD&) {
  files = {g_savePath};
  return TRUE;
}

// Runs inside the started program and only prints what it finds; the test that started it matches
// the text. The menu list is shared by the whole program, so each step works on what the previous
// reading left.
void MenusFollowTheList(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(30, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  // The surface is current before the first popups are read, so the before and after lists differ
  // by the menu file alone.
  doc->m_pCurrentStudiable = surface;
  const std::vector<UINT> before[] = {Popup(frame, 3), Popup(frame, 4)};
  const std::string conf = folder + "/custom menu.conf";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // next line reads it.
  std::ofstream(conf) << "ID_OPERATORS_ZOOM disabled\nID_STUDIES_ABBOTT disabled\n";
  GetCustomMenu().ReadCustomMenuFile(CString::FromUtf8(conf.c_str()));
  const std::vector<UINT> after[] = {Popup(frame, 3), Popup(frame, 4)};
  std::fprintf(stderr, "zoom: before=%d after=%d abbott: before=%d after=%d pseudo-colour after=%d\n",
               Has(before[0], ID_OP_ZOOM), Has(after[0], ID_OP_ZOOM), Has(before[1], ID_STUDIES_ABBOTT),
               Has(after[1], ID_STUDIES_ABBOTT), Has(after[1], ID_STUDIES_PSEUDO_COLOR));
  // The opposite case: the default is off and one study is named. Abbott, disabled by the previous
  // file, comes back, while pseudo-colour, which has no line of its own, now follows the default
  // and goes.
  std::ofstream(conf) << "ID_ITEM_STATUS_BY_DEFAULT disabled\nID_STUDIES_ABBOTT enabled\n";
  GetCustomMenu().ReadCustomMenuFile(CString::FromUtf8(conf.c_str()));
  const std::vector<UINT> studies = Popup(frame, 4);
  std::fprintf(stderr, "default off: abbott=%d pseudo-colour=%d\n", Has(studies, ID_STUDIES_ABBOTT),
               Has(studies, ID_STUDIES_PSEUDO_COLOR));

  // The reference file, through the Options popup's debug item.
  std::fprintf(stderr, "options item: %d\n", Has(Popup(frame, 9), ID_EXPORT_MENU_IDS));
  // The path and the hook must both be in place before the command is sent, since SendMessage
  // returns only once the command has been handled.
  g_savePath = CString::FromUtf8((folder + "/ids.txt").c_str());
  CFileDialog::s_pfnAnswer = &AnswerSave;
  frame->SendMessage(WM_COMMAND, ID_EXPORT_MENU_IDS);
  CFileDialog::s_pfnAnswer = nullptr;
  std::ifstream in(folder + "/ids.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // text files end their lines the Windows way
    lines.push_back(line);
  }
  // The eleventh line is the one checked for the zoom command; a shorter file gives an empty text
  // and a failed match instead of a read past the end.
  const std::string zoom = lines.size() > 10 ? lines[10] : std::string();
  // The size tests come first in each condition and guard the indexing. rfind with position 0
  // matches only at the start of the line, so it works as a prefix test.
  std::fprintf(stderr, "file: lines=%zu header=%d empty=%d zoom=[%s] remembered=%d\n", lines.size(),
               lines.size() > 5 && lines[0].rfind("# '", 0) == 0 && lines[3].rfind("# ID", 0) == 0, lines.size() > 5 && lines[5].empty(),
               zoom.c_str(), app.GetProfileString(u"Debug", u"LastExportMenuIDsFileByDialog", u"") == g_savePath);
}

}  // namespace custom_menus_test

using custom_menus_test::Items;
namespace fs = std::filesystem;

TEST(CustomMenus, ReadingTheFile) {
  const fs::path dir = program_child::Folder("quorlands-custom-menu-", "read");
  // Each case pairs a file's text with the list as Items writes it. In the last one the "x" after
  // 5000 spaces must be lost: kept, it would be part of the status and the line would give no
  // item, as with the trailing comment.
  struct TCase {
    std::string text;
    const char* items;
  } cases[] = {
      {"ID_OPERATORS_ZOOM DISABLED\n", "33204- default+"},
      {"# comment\n  // another\n\n\tID_OPERATORS_ZOOM \t  enabled  \n", "33204+ default+"},
      {"ID_OPERATORS_ZOOM enabled # trailing comment\n", " default+"},  // the whole rest is the status
      {"ID_OPERATORS_ZOOM\n", " default+"},                             // no status
      {"ID_NOT_A_COMMAND enabled\nID_STUDIES_SLICES disabled\n", "32914- default+"},
      {"ID_STUDIES_SLICES disabled\nID_STUDIES_SLICES enabled\nid_item_status_by_default Disabled", "32914-,32914+ default-"},
      {"id_operators_zoom disabled\n", "33204- default+"},
      {"ID_OPERATORS_ZOOM disabled" + std::string(5000, ' ') + "x\n", "33204- default+"},  // cut at a bound
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path path = dir / "custom menu.conf";
    std::ofstream(path) << c.text;
    CMenuItemList::CCustomMenu list;
    // The list starts with a stray item and the default off, so a reading that failed to clear
    // either would show "1-" or "default-" in the result.
    list.m_aItems.push_back({1, FALSE});
    list.m_bDefaultStatus = FALSE;
    EXPECT_TRUE(list.ReadCustomMenuFile(CString::FromUtf8(path.string().c_str())));
    EXPECT_EQ(Items(list), c.items);
  }
  CMenuItemList::CCustomMenu list;
  list.m_bDefaultStatus = FALSE;
  // A missing file returns FALSE but still resets the default to enabled, so a failed reading
  // leaves every command available.
  EXPECT_FALSE(list.ReadCustomMenuFile(CString::FromUtf8((dir / "missing.conf").string().c_str())));
  EXPECT_EQ(Items(list), " default+");
  std::ofstream(dir / "custom menu.conf") << "ID_STUDIES_SLICES disabled\nID_ITEM_STATUS_BY_DEFAULT disabled\n";
  list.ReadCustomMenuFile(CString::FromUtf8((dir / "custom menu.conf").string().c_str()));
  // 32914 is off by its own entry, 33204 by the default alone.
  EXPECT_FALSE(list.IsCommandEnabled(32914));
  EXPECT_FALSE(list.IsCommandEnabled(33204));
  fs::remove_all(dir);
}

TEST(CustomMenus, TheAddonFolderAboveTheProgramComesFirst) {
  const fs::path dir = program_child::Folder("quorlands-custom-menu-", "find");
  fs::create_directories(dir / "bin");
  // The trailing slash matters: the expected path is the folder and the file name simply joined.
  const CString program = CString::FromUtf8((dir / "bin").string().c_str()) + u"/";
  // Neither place holds a file yet, and the path beside the program is returned all the same; the
  // caller learns of the absence when reading.
  EXPECT_EQ(FindCustomMenuFile(program), program + u"custom menu.conf");
  fs::create_directories(dir / "Addon");
  std::ofstream(dir / "Addon" / "custom menu.conf") << "\n";
  EXPECT_EQ(FindCustomMenuFile(program), CString::FromUtf8((dir / "Addon" / "custom menu.conf").string().c_str()));
  fs::remove_all(dir);
}

// The program runs in a child process, and its stderr is matched as a regular expression, hence
// the escaped brackets. The "fast" style forks at the statement, so the child uses the folder
// already made here. That folder also receives the menu file and the reference file.
TEST(CustomMenus, PopupsFollowTheListAndTheReferenceFileIsWritten) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-custom-menu-", "program");
  EXPECT_EXIT(program_child::RunProgram(
                  registry, [&](CApplication& app) { custom_menus_test::MenusFollowTheList(app, registry); },
                  {"quorlands", "/DEBUG"}),
              testing::ExitedWithCode(0),
              "zoom: before=1 after=0 abbott: before=1 after=0 pseudo-colour after=1\n"
              "default off: abbott=1 pseudo-colour=0\n"
              "options item: 1\n"
              "file: lines=100 header=1 empty=1 zoom=\\[ID_OPERATORS_ZOOM +\tZoom[^\t]*\t33204\\] remembered=1\n");
  fs::remove_all(registry);
}

TEST(CustomMenus, TheReferenceFileItemIsADebugOne) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-custom-menu-", "nodebug");
  EXPECT_EXIT(program_child::RunProgram(registry,
                                        [](CApplication&) {
                                          // The last id is checked too: a separator left behind at
                                          // the end of the popup would show as 0.
                                          const std::vector<UINT> options = custom_menus_test::Popup(GetMainFrame(), 9);
                                          std::fprintf(stderr, "options: item=%d last=%u\n",
                                                       custom_menus_test::Has(options, ID_EXPORT_MENU_IDS),
                                                       options.empty() ? 0u : options.back());
                                        }),
              testing::ExitedWithCode(0), "options: item=0 last=" + std::to_string(ID_SHOW_WELCOME_DIALOG) + "\n");
  fs::remove_all(registry);
}
