// Add-ons in the started program: a study function declared in the surface's definition file shows in
// the Studies popup, and its command hands the add-on program the command file and its argument as
// one argument (no shell reads it), waits for the answer, and its frame calls it again (AUTO); an
// external command runs without waiting; an operator function of the Operators popup derives a bank
// item from the result file its program writes; the External commands submenu follows the definition
// file; a program declared with EXIT ends with the document. The add-ons are small shell scripts the test writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Application.h"
#include "CmdUI.h"
#include "DialogTestKit.h"
#include "ExternalAPIInfoDlg.h"
#include "MainFrame.h"
#include "AddonOperator.h"
#include "Addons.h"
#include "BankItem.h"
#include "KXDocument.h"
#include "KXView.h"
#include "KXMatrix16.h"
#include "Menu.h"
#include "ProgramFolderSpan.h"
#include "program_child.h"
#include "resource.h"

namespace addon_programs_test {

namespace fs = std::filesystem;

// A missing file reads as an empty string, which the waiting loops below rely on.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A script that keeps what it was given and answers.
void WriteAddon(const fs::path& script, const fs::path& kept, const std::string& answer) {
  // The script writes its argument count and first argument, joined by "|", to argument.txt, then
  // copies the command file to command.txt, then runs the answer lines. One argument "a b; touch
  // pwned" gives "1|a b; touch pwned", while a split at the blanks would give a count above 1. The
  // temporary stream closes at the end of the statement, so the script is complete before anything
  // runs it.
  std::ofstream(script, std::ios::binary) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << (kept / "argument.txt").string()
                                          << "'\ncp '" << GetAddonCommandFilePath().ToUtf8() << "' '" << (kept / "command.txt").string()
                                          << "'\n" << answer;
  // Without the execute permission the script could not be started as a program.
  fs::permissions(script, fs::perms::owner_all);
}

// Runs a study add-on, which must have answered by the time its command returns, then an external
// command, which is polled for because nothing waits for it.
void StudyAndCommand(CApplication& app, const std::string& folder, QProgramFolderSpan& span) {
  const fs::path menus(GetAddonMenuFolder().ToUtf8());
  const fs::path kept(folder);
  WriteAddon(kept / "addon.sh", kept,
             "printf 'ATTRIBUTE \"\"answered\"\"\\n' > '" + GetAddonResultsFilePath().ToUtf8() + "'\n");
  WriteAddon(kept / "command.sh", kept, "");
  // The argument has blanks and a semicolon on purpose: a shell reading it would split it and run
  // "touch pwned", leaving a file that the check below looks for in both the add-on folder and the
  // working folder.
  span.Write(menus / "st_vlk.txt",
             std::string("PROGRAM \"\"") + (kept / "addon.sh").string() +
             "\"\" \"\"a b; touch pwned\"\" NO_EXIT\nMENUITEM Rough eng ST \"\"Roughness by add-on\"\"\n");
  span.Write(menus / "cmd.txt",
             std::string("PROGRAM \"\"") + (kept / "command.sh").string() +
             "\"\" \"\"\"\" NO_EXIT\nMENUITEM Export eng C \"\"Export by add-on\"\"\n");

  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(30, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  CMainFrame* frame = GetMainFrame();
  CMenu* bar = frame->GetMenu();
  // The two messages stand in for a user opening the menu: the popup takes up the definition file
  // while handling them, so the label can be read only afterwards. The 4 is the popup's position
  // in the bar.
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* studies = bar->GetSubMenu(4);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(studies->m_hMenu), 4);
  CString label;
  studies->GetMenuString(ID_ADDON_CALL_FIRST, label, MF_BYCOMMAND);
  std::fprintf(stderr, "studies item: %s\n", label.ToUtf8().c_str());

  // No waiting loop follows, since the study command returns after the add-on has answered. Each
  // call overwrites command.txt, so what is read is the last call: AUTO, carrying the attribute
  // "answered" that an earlier call gave back.
  frame->SendMessage(WM_COMMAND, ID_ADDON_CALL_FIRST, 0);
  std::fprintf(stderr, "study: attribute=%s argument=[%s] command=[%s] source=%d pwned=%d\n",
               doc->m_pAddonDefinitions->m_strAttribute.ToUtf8().c_str(), Read(kept / "argument.txt").c_str(),
               Read(kept / "command.txt").c_str(), fs::exists(GetSourceFilePath().ToUtf8()),
               fs::exists(kept / "pwned") || fs::exists("pwned"));

  // The study's copy has to go first, or the loop below would find it and stop before the external
  // command has written its own.
  fs::remove(kept / "command.txt");
  frame->SendMessage(WM_COMMAND, ID_NO_EXTERNAL_COMMAND + 1, 0);
  // Up to 100 waits of 50 ms, about 5 seconds, ending as soon as the file has content. If nothing
  // comes, the line prints empty brackets and the match fails.
  for (int i = 0; i < 100 && Read(kept / "command.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::fprintf(stderr, "command: [%s]\n", Read(kept / "command.txt").c_str());
  // The next step starts from a definition folder without commands, so both files are taken away
  // here.
  span.Remove(menus / "st_vlk.txt");
  span.Remove(menus / "cmd.txt");
}

// The texts of a popup's items, "|" between them.
std::string Items(CMenu& popup) {
  std::string out;
  for (UINT i = 0; i < static_cast<UINT>(popup.GetMenuItemCount()); ++i) {
    CString text;
    popup.GetMenuString(i, text, MF_BYPOSITION);
    out += (i ? "|" : "") + text.ToUtf8();
  }
  return out;
}

// The bank popup's submenu of external commands, or null.
CMenu* ExternalCommands(CMenu& bank) {
  // The submenu is known by the id of its first item, not by its position. The range starts at the
  // placeholder's own id, so a submenu with only "No external command" is found as well.
  for (int i = 0; i < static_cast<int>(bank.GetMenuItemCount()); ++i)
    if (CMenu* sub = bank.GetSubMenu(i); sub && sub->GetMenuItemCount() > 0) {
      const UINT id = sub->GetMenuItemID(0);
      if (id >= ID_NO_EXTERNAL_COMMAND && id <= ID_EXTERNAL_CALL_LAST) return sub;
    }
  return nullptr;
}

// A process counts as ended when its /proc entry is gone or its state is Z. A pid of 0, which atoi
// gives for an empty file, also counts as ended, so a caller has to check for a positive pid
// itself.
bool Ended(int pid) {
  // The program's child stays a zombie until reaped: ended all the same.
  std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself hold blanks or parentheses, so the search is for the last
  // one; the state letter stands two places on. In "42 (sh) Z" the parenthesis is at 6 and the
  // state at 8.
  const size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
}

// Works on the document as StudyAndCommand left it and banks no surface of its own, so it has to
// run after that step. It ends by opening a new document, which is what closes the program
// declared with EXIT.
void OperatorCommandsAndExit(CApplication& app, const std::string& folder, QProgramFolderSpan& span) {
  const fs::path menus(GetAddonMenuFolder().ToUtf8());
  const fs::path kept(folder);
  CMainFrame* frame = GetMainFrame();
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  CKXDocument* doc = app.GetActiveDocument();
  CMenu* bar = frame->GetMenu();

  // The placeholder stays while the definition file declares no command.
  CMenu fresh;
  // A menu loaded anew from the resource still has its placeholder, whereas the bar's own submenu
  // was already rebuilt for the command of the step before.
  fresh.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME)));
  CMenu* placeholder = ExternalCommands(*fresh.GetSubMenu(2));
  if (placeholder) view->RebuildExternalCommandsMenu(*placeholder);
  std::fprintf(stderr, "without commands: %s\n", placeholder ? Items(*placeholder).c_str() : "-");

  // The operator add-on copies its input as its result and answers with an attribute.
  WriteAddon(kept / "level.sh", kept,
             "cp '" + GetSourceFilePath().ToUtf8() + "' '" + GetAddonDataFolder().ToUtf8() + "result.stu'\n"
             "printf 'ATTRIBUTE \"\"level=1\"\"\\n' > '" + GetAddonResultsFilePath().ToUtf8() + "'\n");
  // The operator is declared in a file of its own and reaches the Operators popup, while cmd.txt
  // feeds the submenu of the bank popup.
  span.Write(menus / "op_vlk.txt",
             std::string("PROGRAM \"\"") + (kept / "level.sh").string() +
             "\"\" \"\"\"\" NO_EXIT\nMENUITEM Level eng OP1 \"\"Level by add-on\"\"\n");
  // The external command stays up until the document closes it.
  std::ofstream(kept / "stay.sh", std::ios::binary) << "#!/bin/sh\necho $$ > '" << (kept / "pid.txt").string()
                                                    << "'\nexec sleep 30\n";
  // The script notes its shell's process id and then uses exec, so sleep takes over that same
  // process. The id in pid.txt is thus the one that has to end with the document.
  fs::permissions(kept / "stay.sh", fs::perms::owner_all);
  span.Write(menus / "cmd.txt",
             std::string("PROGRAM \"\"") + (kept / "stay.sh").string() +
             "\"\" \"\"\"\" EXIT\nMENUITEM Stay eng C \"\"Stay up\"\"\n");

  // WM_INITMENU is enough for the operator's label to be read; the bank popup also gets its own
  // WM_INITMENUPOPUP, with its position 2, before its submenu is looked up.
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* operators = bar->GetSubMenu(3);
  CString label;
  operators->GetMenuString(ID_OP_ADDON_FIRST, label, MF_BYCOMMAND);
  CMenu* bank = bar->GetSubMenu(2);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(bank->m_hMenu), 2);
  CMenu* commands = ExternalCommands(*bank);
  std::fprintf(stderr, "operators item: %s enabled=%d; commands: %s\n", label.ToUtf8().c_str(),
               program_child::Enabled(frame, ID_OP_ADDON_FIRST), commands ? Items(*commands).c_str() : "-");

  // The counts printed below are differences from this one, so items banked by earlier steps do
  // not matter.
  const INT_PTR before = doc->m_Bank.GetCount();
  frame->SendMessage(WM_COMMAND, ID_OP_ADDON_FIRST, 0);
  // A derived item is expected at the tail of the bank. The cast below gives null for another
  // operator class or for none, and the line then prints "-" in place of the class and attribute.
  const auto* item = static_cast<const CBankItem*>(doc->m_Bank.GetTail());
  const auto* op = item ? dynamic_cast<const CAddonOperator*>(item->m_pOperator) : nullptr;
  std::fprintf(stderr, "operator: new=%d class=%s attribute=%s command=[%s]\n", static_cast<int>(doc->m_Bank.GetCount() - before),
               op ? "CAddonOperator" : "-", op && op->m_pResults ? op->m_pResults->m_strText.ToUtf8().c_str() : "-",
               Read(kept / "command.txt").c_str());
  // An id no function has makes nothing.
  frame->SendMessage(WM_COMMAND, ID_OP_ADDON_FIRST + 3, 0);
  // Still measured from the count before the first operator, so 1 means that the unknown id added
  // nothing.
  std::fprintf(stderr, "unknown operator: new=%d\n", static_cast<int>(doc->m_Bank.GetCount() - before));

  frame->SendMessage(WM_COMMAND, ID_NO_EXTERNAL_COMMAND + 1, 0);
  // The script runs on its own, so its process id has to be waited for before it can be checked.
  for (int i = 0; i < 100 && Read(kept / "pid.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int pid = std::atoi(Read(kept / "pid.txt").c_str());
  // Taken before the document closes: without it, a program that never started would pass as one
  // that was ended.
  const bool runningBefore = pid > 0 && !Ended(pid);
  // With the document marked unmodified, opening a new one raises no question about saving, which
  // nobody here would answer.
  doc->SetModifiedFlag(FALSE);
  frame->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
  bool ended = false;
  // The result is assigned inside the condition, so the loop stops at the first sight of the end
  // and leaves false after about 5 seconds of a program still running.
  for (int i = 0; i < 100 && !(ended = Ended(pid)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::fprintf(stderr, "exit program: running=%d ended=%d\n", runningBefore, ended);

  // Without commands the submenu goes with the separator before it.
  span.Remove(menus / "cmd.txt");
  span.Remove(menus / "op_vlk.txt");
  // The menu has to be initialised again for the removed definitions to take effect; the lookup
  // then finds neither commands nor placeholder.
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  std::fprintf(stderr, "after: %s\n", ExternalCommands(*bar->GetSubMenu(2)) ? "submenu" : "none");
}

// A script add-on that still runs is not started a second time: the running copy reads the new
// command file. Its process is the shell, so only the shell's argument names the script.
void ScriptStartedOnce(CApplication& app, const std::string& folder, QProgramFolderSpan& span) {
  const fs::path menus(GetAddonMenuFolder().ToUtf8());
  const fs::path kept(folder);
  // Each copy appends its process id as one line, so the lines count the starts. The loop stays in
  // the shell, without exec, so the process keeps the shell's name and has the script only as an
  // argument.
  std::ofstream(kept / "once.sh", std::ios::binary) << "#!/bin/sh\necho $$ >> '" << (kept / "once.txt").string()
                                                    << "'\nwhile :; do sleep 0.1; done\n";
  fs::permissions(kept / "once.sh", fs::perms::owner_all);
  span.Write(menus / "cmd.txt",
             std::string("PROGRAM \"\"") + (kept / "once.sh").string() +
             "\"\" \"\"\"\" EXIT\nMENUITEM Once eng C \"\"Once\"\"\n");
  CMainFrame* frame = GetMainFrame();
  CMenu* bar = frame->GetMenu();
  // The step before left the bar without the submenu, so the menu is initialised again to take up
  // the new definition before the command is sent.
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  frame->SendMessage(WM_COMMAND, ID_NO_EXTERNAL_COMMAND + 1, 0);
  // The second command is sent only once the first copy has written its line and so is surely
  // running.
  for (int i = 0; i < 100 && Read(kept / "once.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  frame->SendMessage(WM_COMMAND, ID_NO_EXTERNAL_COMMAND + 1, 0);
  // Gives a second copy, if one were started, time to append its line; reading at once could miss
  // it and count 1 wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string started = Read(kept / "once.txt");
  // The conversion stops at the end of the first line, so this is the first copy's id even if more
  // lines follow.
  const int pid = std::atoi(started.c_str());
  CKXDocument* doc = app.GetActiveDocument();
  doc->SetModifiedFlag(FALSE);
  frame->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
  bool ended = false;
  // The check for a positive pid keeps a script that never started from counting as ended: the
  // loop then runs out and ended stays 0.
  for (int i = 0; i < 100 && !(ended = pid > 0 && Ended(pid)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::fprintf(stderr, "script add-on: started=%d ended=%d\n", static_cast<int>(std::count(started.begin(), started.end(), '\n')),
               ended);
  span.Remove(menus / "cmd.txt");
}

}  // namespace addon_programs_test

TEST(AddonPrograms, StudiesOperatorsAndExternalCommands) {
  // The fast style forks and runs the statement at once; the threadsafe style would start the
  // binary again and repeat the folder's set-up in the child.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-addon-", "call");
  EXPECT_EXIT(program_child::RunProgram(
                  registry,
                  [&](CApplication& app) {
                    // One span and one child serve the three steps, whose order matters: each
                    // leaves the menus and the document in the state the next one starts from. The
                    // folder given to the program also holds the scripts and what they keep.
                    QProgramFolderSpan span;
                    addon_programs_test::StudyAndCommand(app, registry, span);
                    addon_programs_test::OperatorCommandsAndExit(app, registry, span);
                    addon_programs_test::ScriptStartedOnce(app, registry, span);
                  }),
              testing::ExitedWithCode(0),
              "studies item: Roughness by add-on\n"
              "study: attribute=answered argument=\\[1\\|a b; touch pwned\\] command=\\[COMMAND Rough ENG METRIC AUTO answered\n\\] "
              "source=1 pwned=0\n"
              "command: \\[COMMAND Export ENG METRIC\n\\]\n"
              "without commands: No external command\n"
              "operators item: Level by add-on enabled=1; commands: Stay up\n"
              "operator: new=1 class=CAddonOperator attribute=level=1 command=\\[COMMAND Level ENG METRIC MANUAL\n\\]\n"
              "unknown operator: new=1\n"
              "exit program: running=1 ended=1\n"
              "after: none\n"
              "script add-on: started=1 ended=1\n");
  std::filesystem::remove_all(registry);
}

// Options > "Get information about installed external functions": greyed without a declared function;
// with one, the dialog lists the add-ons under their kinds and a program add-on's placeholder row.
namespace external_functions_info_test {

namespace fs = std::filesystem;

// Asks the main frame for the command's state the way a menu does before it shows. The TRUE
// disables a command that has no handler, so an enabled result comes from a handler.
BOOL Enabled(CMainFrame* frame) {
  CTestCmdUI ui;
  ui.m_nID = ID_EXTERNAL_FUNCTIONS_INFO;
  ui.DoUpdate(frame, TRUE);
  return ui.m_bEnabled;
}

void InfoDialog(CApplication&) {
  // The span ends before the child does: _Exit runs no destructor.
  {
    QProgramFolderSpan span;
    CMainFrame* frame = GetMainFrame();
    const fs::path menus(GetAddonMenuFolder().ToUtf8());
    // Any function still declared in one of these files would enable the command, so all of them
    // go before the greyed state is checked.
    for (const char* name : {"op_pro.txt", "op_vlk.txt", "op_bin.txt", "op_spro.txt", "st_pro.txt", "st_vlk.txt",
                             "st_bin.txt", "st_spro.txt"})
      span.Remove(menus / name);
    std::fprintf(stderr, "without functions: enabled=%d\n", Enabled(frame));
    // One study and one operator, in files of different kinds, so that the tree has to show two
    // branches. The programs named are only listed, as no command here calls them.
    span.Write(menus / "st_bin.txt", "PROGRAM \"\"/opt/grains\"\" \"\"\"\" NO_EXIT\nMENUITEM G eng ST \"\"Grains\"\"\n");
    span.Write(menus / "op_pro.txt", "PROGRAM \"\"/opt/filter\"\" \"\"\"\" NO_EXIT\nMENUITEM F eng OP \"\"Filter\"\"\n");
    std::fprintf(stderr, "with functions: enabled=%d\n", Enabled(frame));
    {
      // The script has to be in place before the command is sent: the dialog is modal, so
      // SendMessage returns only after the script has clicked its close button.
      CDialogScriptRunner runner;
      runner.Then(CDialogScript()
                      .Do([](CDialog* d) {
                        auto* dlg = static_cast<CExternalAPIInfoDlg*>(d);
                        CTreeCtrl& tree = dlg->m_Tree;
                        // Prints one line for each top-level branch with its children after it, so
                        // both the grouping and the order of the branches are matched.
                        for (HTREEITEM root = tree.GetRootItem(); root; root = tree.GetNextSiblingItem(root)) {
                          std::fprintf(stderr, "%s:", tree.GetItemText(root).ToUtf8().c_str());
                          for (HTREEITEM c = tree.GetChildItem(root); c; c = tree.GetNextSiblingItem(c))
                            std::fprintf(stderr, " %s", tree.GetItemText(c).ToUtf8().c_str());
                          std::fprintf(stderr, "\n");
                        }
                        // Selecting an add-on fills the list, so the row is read after this. The
                        // first child of the first branch is "Filter", a program add-on, whose row
                        // shows five asterisks in column 0 and nothing in column 5.
                        tree.SelectItem(tree.GetChildItem(tree.GetRootItem()));
                        std::fprintf(stderr, "row: %s %s\n", dlg->m_List.GetItemText(0, 0).ToUtf8().c_str(),
                                    dlg->m_List.GetItemText(0, 5).IsEmpty() ? "empty" : "filled");
                      })
                      .Click(IDC_API_CLOSE));
      frame->SendMessage(WM_COMMAND, ID_EXTERNAL_FUNCTIONS_INFO, 0);
      // Compares the whole list of templates, so another dialog shown before or after this one
      // would print 0.
      std::fprintf(stderr, "shown: %d\n", runner.m_shownTemplates == std::vector<UINT>{IDD_EXTERNAL_API_INFO});
    }
    span.Remove(menus / "st_bin.txt");
    span.Remove(menus / "op_pro.txt");
  }
  std::fflush(stderr);
  // Failures inside the child are not seen by the parent, so they are passed on as exit code 1,
  // which the expected code 0 rejects.
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace external_functions_info_test

TEST(ExternalFunctionsInfoProgram, OptionsCommandShowsTheInstalledAddons) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-api-info-", "info");
  EXPECT_EXIT(program_child::RunProgram(registry, [&](CApplication& app) { external_functions_info_test::InfoDialog(app); }),
              testing::ExitedWithCode(0),
              "without functions: enabled=0\nwith functions: enabled=1\nOperators: Filter\nStudies: Grains\n"
              "row: \\*\\*\\*\\*\\* empty\nshown: 1\n");
}
