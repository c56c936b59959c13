// Every command that replaces or closes the document, as the table of replacing paths lists them,
// driven on a document with unsaved frames: on the desktop the save question comes first and Cancel
// keeps the document whole; in a command file no box waits for an answer and the file the document
// was saved in stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CommandFile.h"
#include "DocumentReplacing.h"
#include "FileDialog.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "StringTable.h"
#include "VelkBridge.h"
#include "afxres.h"
#include "program_child.h"
#include "resource.h"

namespace save_question_test {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool g_bLost = false;  // a row that let unsaved or saved work go
std::vector<std::string> g_boxes;
int g_nAnswer = IDCANCEL;
int Boxes(const CString& strText, UINT, UINT) {
  g_boxes.push_back(strText.ToUtf8().c_str());
  return g_nAnswer;
}

CString g_pick;  // the file every file dialog answers with; empty: Cancel
BOOL Pick(CFileDialog*, std::vector<CString>& files, DWORD&) {
  if (g_pick.IsEmpty()) return FALSE;
  files = {g_pick};
  return TRUE;
}

// The document emptied and given a studiable with its frame: unsaved work.
void Work(CKXDocument* doc, CKXView* view, int nx) {
  doc->SetModifiedFlag(FALSE);
  doc->OnNewDocument();
  CKXObject* studiable = program_child::Filled(new CKXMatrix16(nx, 12), u"Unsaved work");
  doc->AddToBank(nullptr, studiable, TRUE);
  doc->m_pCurrentStudiable = studiable;
  view->AddDefaultStudy(studiable, 0);
}

std::string Contents(CKXDocument* doc) {
  return "bank=" + std::to_string(doc->m_Bank.GetCount()) + " frames=" + std::to_string(doc->m_Reserves.GetCount()) +
         " modified=" + std::to_string(doc->IsModified() ? 1 : 0);
}

bool Asked(const TDocumentReplacingPath& row, const std::string& box) {
  if (row.law == EReplacingLaw::ASKS_SAVE) return box == LoadStringById(IDS_SAVE_CURRENT_DOCUMENT).ToUtf8().c_str();
  const CString prompt = LoadStringById(AFX_IDP_ASK_TO_SAVE);
  const std::string head = prompt.Left(prompt.Find(u"%1")).ToUtf8().c_str();
  return !head.empty() && box.rfind(head, 0) == 0;
}

void Desktop(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  if (!doc || !view) std::_Exit(4);
  // A document and a master page on disc, for the commands that open one after the question.
  const CString other = CString::FromUtf8((folder + "/Other.qrl").c_str());
  Work(doc, view, 20);
  if (!doc->OnSaveDocument(other)) std::_Exit(5);
  CFileDialog::s_pfnAnswer = &Pick;
  g_pick = other;
  for (const TDocumentReplacingPath& row : DocumentReplacingPaths()) {
    if (!row.nCommand) continue;
    Work(doc, view, 10);
    const std::string before = Contents(doc);
    g_boxes.clear();
    g_nAnswer = IDCANCEL;
    frame->SendMessage(WM_COMMAND, row.nCommand);
    CKXDocument* after = app.GetActiveDocument();
    const bool asked = g_boxes.size() == 1 && Asked(row, g_boxes.front());
    const bool kept = after == doc && Contents(doc) == before;
    g_bLost = g_bLost || !asked || !kept;
    std::fprintf(stderr, "%s %s: asked=%d kept=%d (%s, was %s; boxes %zu%s%s)\n", asked && kept ? "ok" : "LOST",
                 row.pszFunction, asked, kept, after ? Contents(after).c_str() : "none", before.c_str(), g_boxes.size(),
                 g_boxes.empty() ? "" : ": ", g_boxes.empty() ? "" : g_boxes.front().c_str());
  }
  // Yes on Apply a Template: the frames are saved before the template replaces them.
  const CString work = CString::FromUtf8((folder + "/Work.qrl").c_str());
  Work(doc, view, 10);
  if (!doc->OnSaveDocument(work)) std::_Exit(5);
  doc->SetPathName(work, FALSE);
  const std::string first = Read(folder + "/Work.qrl");
  doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(14, 12), u"Changed since"), TRUE);
  g_boxes.clear();
  g_nAnswer = IDYES;
  frame->SendMessage(WM_COMMAND, ID_APPLY_TEMPLATE);
  std::string boxes;
  for (const std::string& b : g_boxes) boxes += "[" + b + "]";
  std::fprintf(stderr, "template after yes: asked=%zu saved=%d %s\n", g_boxes.size(), Read(folder + "/Work.qrl") != first,
               boxes.c_str());
  CFileDialog::s_pfnAnswer = nullptr;
}

// Timer 12 fires: the poll takes the command file over and runs it to its end.
void Poll(CMainFrame* frame, const CString& strCommands) {
  if (!WriteCommandFile(strCommands)) std::_Exit(6);
  frame->SendMessage(WM_TIMER, 12, 0);
  while (frame->IsCommandRunPending()) AfxPumpMessage();
}

void CommandFile(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  if (!doc || !view) std::_Exit(4);
  frame->m_bCommandFilePolling = TRUE;
  const CString dir = CString::FromUtf8(folder.c_str());
  fs::create_directories(folder + "/parts");
  std::unique_ptr<CKXMatrix16> part(program_child::Filled(new CKXMatrix16(10, 12), u"part"));
  if (!SaveVelkObject(dir + u"/parts/part.vlk", part.get())) std::_Exit(5);
  Work(doc, view, 10);
  if (!doc->OnSaveDocument(dir + u"/Template.qrl")) std::_Exit(5);
  // What each keyword is given in the run: a file to open or apply, a folder of parts.
  const std::map<std::u16string, CString> arguments = {
      {u"NEW_DOCUMENT", CString()},
      {u"LOAD_DOCUMENT", u" \"" + dir + u"/Template.qrl\""},
      {u"APPLY_TEMPLATE", u" \"" + dir + u"/Template.qrl\""},
      {u"BATCH_APPLY_TEMPLATE", u" \"" + dir + u"/Template.qrl\" \"" + dir + u"/parts/*.vlk\""},
      {u"BATCH_PRINT_DOCUMENTS", u" \"" + dir + u"/Template.qrl\""},
      {u"QUIT", CString()},
  };
  const CString saved = dir + u"/Saved.qrl";
  for (const TDocumentReplacingPath& row : DocumentReplacingPaths()) {
    if (!row.pszKeyword) continue;
    const auto args = arguments.find(row.pszKeyword);
    if (args == arguments.end()) {
      std::fprintf(stderr, "LOST %s: no run of this keyword is known to the test\n", CString(row.pszKeyword).ToUtf8().c_str());
      g_bLost = true;
      continue;
    }
    Work(doc, view, 10);
    if (!doc->OnSaveDocument(saved)) std::_Exit(5);
    const std::string bytes = Read(saved.ToUtf8().c_str());
    doc->AddToBank(nullptr, program_child::Filled(new CKXMatrix16(14, 12), u"Changed since"), TRUE);
    g_boxes.clear();
    Poll(frame, CString(row.pszKeyword) + args->second + u"\n");
    if (std::u16string(row.pszKeyword) == u"QUIT") app.Run();
    const bool quiet = g_boxes.empty();
    const bool kept = Read(saved.ToUtf8().c_str()) == bytes;
    g_bLost = g_bLost || !quiet || !kept;
    std::fprintf(stderr, "%s %s: quiet=%d kept=%d\n", quiet && kept ? "ok" : "LOST", CString(row.pszKeyword).ToUtf8().c_str(),
                 quiet, kept);
  }
}

// The program at home in the folder, its boxes answered by Boxes; the child fails when a row lost work.
template <class Body>
void Run(const std::string& folder, Body body) {
  setenv("HOME", folder.c_str(), 1);
  if (chdir(folder.c_str()) != 0) std::_Exit(3);
  program_child::RunProgram(folder, [&](CApplication& app) {
    body(app);
    std::fflush(stderr);
    if (g_bLost) std::_Exit(1);
  }, {"quorlands"}, &Boxes);
}

}  // namespace save_question_test

TEST(SaveQuestion, EveryDesktopCommandThatReplacesTheDocumentAsksFirst) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-save-question-", "desktop");
  EXPECT_EXIT(save_question_test::Run(folder, [&](CApplication& app) { save_question_test::Desktop(app, folder); }),
              testing::ExitedWithCode(0), "template after yes: asked=1 saved=1 \\[Save changes to Work.qrl\\?\\]\n");
  std::filesystem::remove_all(folder);
}

TEST(SaveQuestion, EveryCommandFileCommandThatReplacesTheDocumentLeavesSavedWorkAsItWas) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-save-question-", "commands");
  EXPECT_EXIT(save_question_test::Run(folder, [&](CApplication& app) { save_question_test::CommandFile(app, folder); }),
              testing::ExitedWithCode(0), "ok QUIT: quiet=1 kept=1\n");
  std::filesystem::remove_all(folder);
}
