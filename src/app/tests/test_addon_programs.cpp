// Add-ons in the started program: a study function declared in the surface's definition file shows in
// the Studies popup, and its command hands the add-on program the command file and its argument as
// one argument (no shell reads it), then waits for the answer; an external command runs without
// waiting. The add-on is a small shell script the test writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Addons.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "Menu.h"
#include "program_child.h"
#include "resource.h"

namespace addon_programs_test {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A script that keeps what it was given and answers.
void WriteAddon(const fs::path& script, const fs::path& kept, const std::string& answer) {
  std::ofstream(script, std::ios::binary) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << (kept / "argument.txt").string()
                                          << "'\ncp '" << GetAddonCommandFilePath().ToUtf8() << "' '" << (kept / "command.txt").string()
                                          << "'\n" << answer;
  fs::permissions(script, fs::perms::owner_all);
}

void StudyAndCommand(CApplication& app, const std::string& folder) {
  const fs::path menus(GetAddonMenuFolder().ToUtf8());
  fs::create_directories(menus);
  const fs::path kept(folder);
  WriteAddon(kept / "addon.sh", kept,
             "printf 'ATTRIBUTE \"\"answered\"\"\\n' > '" + GetAddonResultsFilePath().ToUtf8() + "'\n");
  WriteAddon(kept / "command.sh", kept, "");
  std::ofstream(menus / "st_vlk.txt") << "PROGRAM \"\"" << (kept / "addon.sh").string()
                                      << "\"\" \"\"a b; touch pwned\"\" NO_EXIT\nMENUITEM Rough eng ST \"\"Roughness by add-on\"\"\n";
  std::ofstream(menus / "cmd.txt") << "PROGRAM \"\"" << (kept / "command.sh").string()
                                   << "\"\" \"\"\"\" NO_EXIT\nMENUITEM Export eng C \"\"Export by add-on\"\"\n";

  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* surface = program_child::Filled(new CKXMatrix16(30, 30), u"Surface");
  doc->AddToBank(nullptr, surface, TRUE);
  doc->m_pCurrentStudiable = surface;
  CMainFrame* frame = GetMainFrame();
  CMenu* bar = frame->GetMenu();
  frame->SendMessage(WM_INITMENU, reinterpret_cast<WPARAM>(bar->m_hMenu));
  CMenu* studies = bar->GetSubMenu(4);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(studies->m_hMenu), 4);
  CString label;
  studies->GetMenuString(ID_ADDON_CALL_FIRST, label, MF_BYCOMMAND);
  std::fprintf(stderr, "studies item: %s\n", label.ToUtf8().c_str());

  frame->SendMessage(WM_COMMAND, ID_ADDON_CALL_FIRST, 0);
  std::fprintf(stderr, "study: attribute=%s argument=[%s] command=[%s] source=%d pwned=%d\n",
               doc->m_pAddonDefinitions->m_strAttribute.ToUtf8().c_str(), Read(kept / "argument.txt").c_str(),
               Read(kept / "command.txt").c_str(), fs::exists(GetSourceFilePath().ToUtf8()),
               fs::exists(kept / "pwned") || fs::exists("pwned"));

  fs::remove(kept / "command.txt");
  frame->SendMessage(WM_COMMAND, ID_NO_EXTERNAL_COMMAND + 1, 0);
  for (int i = 0; i < 100 && Read(kept / "command.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::fprintf(stderr, "command: [%s]\n", Read(kept / "command.txt").c_str());
  fs::remove(menus / "st_vlk.txt");
  fs::remove(menus / "cmd.txt");
}

}  // namespace addon_programs_test

TEST(AddonPrograms, AStudyFunctionAndAnExternalCommand) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-addon-", "call");
  EXPECT_EXIT(program_child::RunProgram(
                  registry, [&](CApplication& app) { addon_programs_test::StudyAndCommand(app, registry); }),
              testing::ExitedWithCode(0),
              "studies item: Roughness by add-on\n"
              "study: attribute=answered argument=\\[1\\|a b; touch pwned\\] command=\\[COMMAND Rough ENG METRIC MANUAL\n\\] "
              "source=1 pwned=0\n"
              "command: \\[COMMAND Export ENG METRIC\n\\]\n");
  std::filesystem::remove_all(registry);
}
