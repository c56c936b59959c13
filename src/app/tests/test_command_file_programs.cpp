// Command files in the started program: the one the user picks with "[debug] Execute log file..."
// and the one the main frame polls for, both run by the interpreter and answered in the status file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CommandFile.h"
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
  std::ofstream(picked) << "NEW_DOCUMENT\n\nsave_document Result.qrl\n";
  app.m_nUserMode = 2;
  CFileDialog::s_pfnAnswer = &Answer;

  g_pick.Empty();
  frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  std::string log = Read(GetSpyLogPath().ToUtf8());
  std::fprintf(stderr, "cancel: proposed=%s ran=%d status=%d mode=%d\n", g_proposed.ToUtf8().c_str(),
               static_cast<int>(Count(log, "Starting execution of log file")), fs::exists(status), app.m_nUserMode);

  g_pick = CString::FromUtf8(picked);
  frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  log = Read(GetSpyLogPath().ToUtf8());
  const CString stored = app.GetProfileString(u"Debug", u"LastOpenedLogFileByDialog", u"");
  std::fprintf(stderr, "picked: stored=%d traced=%d unknown=%d mode=%d status=%s\n", stored == g_pick,
               static_cast<int>(Count(log, "INFOS: Starting execution of log file: " + picked)),
               static_cast<int>(Count(log, "ERROR: unknown command")), app.m_nUserMode,
               Read(status).substr(0, 16).c_str());
  frame->SendMessage(WM_COMMAND, ID_EXECUTE_COMMAND_FILE, 0);
  std::fprintf(stderr, "again: proposed=%d\n", g_proposed == g_pick);
  CFileDialog::s_pfnAnswer = nullptr;

  // The polled file: taken, run on the active document and answered the same way.
  fs::remove(status);
  const std::string polled = GetCommandFilePath().ToUtf8();
  std::ofstream(polled) << "MESSAGES OFF\n";
  frame->m_bCommandFilePolling = TRUE;
  UINT period = 1;
  frame->RunCommandFile(period);
  std::fprintf(stderr, "polled: taken=%d status=%s\n", !fs::exists(polled), Read(status).substr(0, 16).c_str());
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
              "picked: stored=1 traced=1 unknown=2 mode=3 status=LOG_FILE_ERROR \\(\n"
              "again: proposed=1\n"
              "polled: taken=1 status=LOG_FILE_ERROR \\(\n");
  std::filesystem::remove_all(folder);
}
