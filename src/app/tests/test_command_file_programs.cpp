// Command files in the started program: the one the user picks with "[debug] Execute log file..."
// and the one the main frame polls for, both run by the interpreter and answered in the status file.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CommandFile.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "VelkBridge.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "SpyLog.h"
#include "program_child.h"
#include "resource.h"

namespace command_file_programs_test {

namespace fs = std::filesystem;

// A check the rest of a body depends on: the child ends at once with a failure when it does not hold.
void Require(bool bCondition, const char* what) {
  if (bCondition) return;
  std::fprintf(stderr, "required: %s\n", what);
  std::_Exit(1);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines a body reports, printed together at its end: the toolkit's own warnings, written as they
// come, stay out of the middle of them.
std::string g_said;
void Say(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_said += line;
}
void SayAll() { std::fputs(g_said.c_str(), stderr); }

std::string StatusWord(const std::string& status) {
  const std::string text = Read(status);
  std::string out = text.substr(0, text.find(' '));
  for (size_t at = text.find("ERROR_MESSAGE"); at != std::string::npos; at = text.find("ERROR_MESSAGE", at + 1)) out += "+";
  return out;
}

CString g_pick;      // empty: Cancel
CString g_proposed;  // the file name the dialog started with
BOOL Answer(CFileDialog* pDlg, std::vector<CString>& files, DWORD&) {
  g_proposed = pDlg->m_ofn.lpstrFile ? CString(pDlg->m_ofn.lpstrFile) : CString();
  if (g_pick.IsEmpty()) return FALSE;
  files = {g_pick};
  return TRUE;
}

void PickedAndPolled(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  Require(app.GetActiveDocument() != nullptr, "a document");
  const std::string status = (QGetTempFolder() + u"murelith.log").ToUtf8();
  const std::string picked = folder + "/two commands.log";
  std::ofstream(picked) << "NEW_DOCUMENT\n\nsave_document \"" << folder << "/Result.qrl\"\nFROBNICATE\n";
  app.m_nUserMode = 2;
  CFileDialog::s_pfnAnswer = &Answer;

  g_pick.Empty();
  frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  std::string log = Read(GetSpyLogPath().ToUtf8());
  Say("cancel: proposed=%s ran=%d status=%d mode=%d\n", g_proposed.ToUtf8().c_str(),
               static_cast<int>(Count(log, "Starting execution of log file")), fs::exists(status), app.m_nUserMode);

  g_pick = CString::FromUtf8(picked);
  frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  log = Read(GetSpyLogPath().ToUtf8());
  const CString stored = app.GetProfileString(u"Debug", u"LastOpenedLogFileByDialog", u"");
  Say("picked: stored=%d traced=%d unknown=%d saved=%d mode=%d status=%s\n", stored == g_pick,
               static_cast<int>(Count(log, "INFOS: Starting execution of log file: " + picked)),
               static_cast<int>(Count(log, "Unknown command in log file: FROBNICATE")),
               fs::exists(folder + "/Result.qrl"), app.m_nUserMode, StatusWord(status).c_str());
  frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  Say("again: proposed=%d\n", g_proposed == g_pick);
  CFileDialog::s_pfnAnswer = nullptr;

  // The polled file: taken, run on the active document and answered the same way.
  fs::remove(status);
  const std::string polled = GetCommandFilePath().ToUtf8();
  std::ofstream(polled) << "MESSAGES OFF\n";
  frame->m_bCommandFilePolling = TRUE;
  UINT period = 1;
  frame->RunCommandFile(period);
  Say("polled: taken=%d status=%s\n", !fs::exists(polled), StatusWord(status).c_str());
  SayAll();
}

// Timer 12 fires: the poll takes the command file over and runs it; what a long file holds beyond
// the first slice runs in slices between the events, to its end. TRUE when the poll came back with
// lines still to run.
bool Poll(CMainFrame* frame, const CString& strCommands) {
  Require(WriteCommandFile(strCommands), "a command file");
  frame->SendMessage(WM_TIMER, 12, 0);
  const bool bPending = frame->IsCommandRunPending();
  while (frame->IsCommandRunPending()) AfxPumpMessage();
  return bPending;
}

void KeywordsDriveTheProgram(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  Require(frame && app.GetActiveDocument(), "a main frame and its document");
  frame->m_bCommandFilePolling = TRUE;
  const std::string command = GetCommandFilePath().ToUtf8();
  const std::string status = GetCommandStatusFilePath().ToUtf8();
  const CString dir = CString::FromUtf8(folder);
  std::unique_ptr<CKXMatrix16> surface(program_child::Filled(new CKXMatrix16(30, 20), u"part"));
  Require(SaveVelkObject(dir + u"/a part.vlk", surface.get()), "a surface file");
  auto bank = [&] {
    auto* doc = dynamic_cast<CKXDocument*>(app.GetActiveDocument());
    return doc ? static_cast<int>(doc->m_Bank.GetCount()) : -1;
  };

  // The previous answer goes at the take-over: a file without a command leaves no answer at all.
  std::ofstream(status) << "LOG_FILE_OK (stale)\n";
  Poll(frame, u"\n");
  Say("empty: taken=%d status=%d\n", !fs::exists(command), fs::exists(status));

  Poll(frame, u"MESSAGES OFF\nNEW_DOCUMENT\nLOAD_STUDIABLE \"" + dir + u"/a part.vlk\"\nSAVE_DOCUMENT \"" + dir +
                  u"/saved.qrl\"\n");
  Say("saved: %s bank=%d title=%s file=%d\n", StatusWord(status).c_str(), bank(),
               app.GetActiveDocument()->GetTitle().ToUtf8().c_str(), fs::exists(folder + "/saved.qrl"));

  Poll(frame, u"STOP_ON_ERROR\nLOAD_STUDIABLE \"" + dir + u"/missing.vlk\"\nSAVE_DOCUMENT \"" + dir + u"/never.qrl\"\n");
  Say("stopped: %s names=%d never=%d\n", StatusWord(status).c_str(),
               Read(status).find("missing.vlk") != std::string::npos, fs::exists(folder + "/never.qrl"));

  Poll(frame, u"NEW_DOCUMENT\nload_document \"" + dir + u"/saved.qrl\"\n");
  Say("loaded: %s bank=%d modified=%d\n", StatusWord(status).c_str(), bank(),
               app.GetActiveDocument()->IsModified());
  Poll(frame, u"LOAD_DOCUMENT \"" + dir + u"/a part.vlk\"\n");
  Say("not a document: %s bank=%d\n", StatusWord(status).c_str(), bank());

  // A file past its bound is refused whole and answered: cut at the bound, its last line would have
  // saved the document over "victim.qrl".
  {
    const std::string head = "SAVE_DOCUMENT " + folder + "/victim.qrl";
    std::string text;
    const size_t bound = 16u << 20;
    // Room left for "COMMENT " + at least no padding + "\n" (9 bytes) whatever the folder's length: a
    // padding line takes 16, so stop while 25 or more remain.
    while (text.size() + head.size() + 25 <= bound) text += "COMMENT padding\n";
    text += "COMMENT " + std::string(bound - text.size() - head.size() - 9, 'x') + "\n" + head + ".tmp\n";
    Poll(frame, CString::FromUtf8(text));
    Say("past the bound: %s reason=%d victim=%d\n", StatusWord(status).c_str(),
        Read(status).find("larger than 16777216 bytes") != std::string::npos,
        fs::exists(folder + "/victim.qrl") || fs::exists(folder + "/victim.qrl.tmp"));
  }

  Poll(frame, u"HIDE\n");
  Say("hidden: iconic=%d\n", frame->IsIconic());
  Poll(frame, u"SHOW\n");
  Say("shown: iconic=%d visible=%d\n", frame->IsIconic(), frame->IsWindowVisible());

  // Long files come back to the events between slices; a file of failures stops at the bound, with
  // an answer that says so, and logs its failure once.
  CString many, failing;
  for (int i = 0; i < 200000; ++i) many += u"AUTOSAVE\n";
  for (int i = 0; i < 100000; ++i) failing += u"FROBNICATE\n";
  const bool sliced = Poll(frame, many);
  Say("long: sliced=%d %s\n", sliced, StatusWord(status).c_str());
  Poll(frame, failing);
  Say("failing: %s bound=%d logged=%d\n", StatusWord(status).c_str(),
      Read(status).find("stopped after more than") != std::string::npos,
      static_cast<int>(Count(Read(GetSpyLogPath().ToUtf8()), "Unknown command in log file: FROBNICATE")));

  Poll(frame, u"WAIT 50\nQUIT\n");
  const int code = app.Run();
  Say("quit: %s code=%d\n", StatusWord(status).c_str(), code);
  SayAll();
}

}  // namespace command_file_programs_test

TEST(CommandFilePrograms, PickedFileRunsAndIsAnsweredPolledFileToo) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-command-files-", "picked");
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { command_file_programs_test::PickedAndPolled(app, folder); },
                  {"quorlands", "/DEBUG"}),
              testing::ExitedWithCode(0),
              "cancel: proposed=quorlands.log ran=0 status=0 mode=2\n"
              "picked: stored=1 traced=1 unknown=1 saved=1 mode=3 status=LOG_FILE_ERROR\n"
              "again: proposed=1\n"
              "polled: taken=1 status=LOG_FILE_OK\n");
  std::filesystem::remove_all(folder);
}

TEST(CommandFilePrograms, KeywordsDriveTheProgramThroughThePolledFile) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-command-files-", "keywords");
  EXPECT_EXIT(program_child::RunProgram(
                  folder, [&](CApplication& app) { command_file_programs_test::KeywordsDriveTheProgram(app, folder); }),
              testing::ExitedWithCode(0),
              "empty: taken=1 status=0\n"
              "saved: LOG_FILE_OK bank=1 title=saved.qrl file=1\n"
              "stopped: LOG_FILE_ERROR\\+ names=1 never=0\n"
              "loaded: LOG_FILE_OK bank=1 modified=0\n"
              "not a document: LOG_FILE_ERROR\\+* bank=0\n"
              "past the bound: LOG_FILE_ERROR\\+ reason=1 victim=0\n"
              "hidden: iconic=1\n"
              "shown: iconic=0 visible=1\n"
              "long: sliced=1 LOG_FILE_OK\n"
              "failing: LOG_FILE_ERROR\\+ bound=1 logged=1\n"
              "quit: LOG_FILE_OK code=0\n");
  std::filesystem::remove_all(folder);
}
