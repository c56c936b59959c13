// The application's open dialog and the commands around it, in a started program of its own: the
// dialog's options by kind, cancel and OK, the master-page open, the wait cursor of the start, and
// the command-file poll held while a dialog is open.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppGui.h"
#include "Application.h"
#include "BankItem.h"
#include "CommandFile.h"
#include "Controls.h"
#include "FileDialogs.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "MainFrame.h"
#include "ModalDialogList.h"
#include "WinApp.h"
#include "resource.h"
#include "offscreen_screen.h"

namespace {

// The process id in the name keeps simultaneous runs apart, and removing the folder first keeps
// leftovers of an earlier run with the same id out of the results.
std::string OpenTestFolder(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string("quorlands-open-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// A kind of -1 means that no dialog has reached the hook since the last reset.
struct OpenSeen {
  int kind = -1;
  BOOL option1 = FALSE, option2 = FALSE, option2Shown = FALSE;
};
OpenSeen g_openSeen;
CString g_openAnswer;  // empty: the dialog is cancelled

// Stands in for the user in the file dialog. It records the options as offered, before ticking
// anything, then cancels by returning FALSE or ticks option 1 and hands back the stored path. A
// dialog of another class is cancelled without being recorded.
BOOL AnswerOpen(CFileDialog* pDlg, std::vector<CString>& files, DWORD&) {
  auto* dlg = dynamic_cast<CCustomFileDialog*>(pDlg);
  if (!dlg) return FALSE;
  g_openSeen = {dlg->m_nKind, dlg->m_bOption1, dlg->m_bOption2, dlg->m_bShowOption2};
  if (g_openAnswer.IsEmpty()) return FALSE;
  dlg->CheckDlgButton(IDC_CUSTOM_OPTION_1, BST_CHECKED);
  files = {g_openAnswer};
  return TRUE;
}

void OpenDialogAndCommands(CApplication& app, const std::string& folder) {
  std::fprintf(stderr, "wait cursor after start=%d\n", QApplication::overrideCursor() != nullptr);
  CFileDialog::s_pfnAnswer = &AnswerOpen;
  CKXDocument* doc = app.GetActiveDocument();

  // A template being chosen, cancelled: both options offered, the source list emptied, mode 0.
  doc->m_SourceStudiables.AddTail(new CBankItem);
  doc->m_nOpenMode = OPEN_TEMPLATE;
  // Stored as 1 beforehand, so the second option must come up both shown and ticked, printed as
  // 1:1.
  app.WriteProfileInt(u"Dialogs\\Template", u"WithCsvExport", 1);
  g_openAnswer.Empty();
  app.OpenDocumentWithOperator(CString());
  std::fprintf(stderr, "template kind=%d option2=%d:%d sources=%d mode=%d\n", g_openSeen.kind, g_openSeen.option2Shown,
               g_openSeen.option2, static_cast<int>(doc->m_SourceStudiables.GetCount()), doc->m_nOpenMode);

  // A plain open with the operator dialogs ticked: only option 1, the document marked modified and
  // the choice and folder kept.
  const CString saved = CString::FromUtf8(folder + "/saved.qrl");
  // The document is saved and then replaced by a new one, so the path comparison below can hold
  // only if the file was really opened.
  doc->OnSaveDocument(saved);
  app.OnFileNew();
  g_openAnswer = saved;
  app.OpenDocumentWithOperator(CString());
  // Fetched again, because opening may have made another document the active one.
  doc = app.GetActiveDocument();
  std::fprintf(stderr, "plain kind=%d option2=%d opened=%d modified=%d stored=%d folder=%d\n", g_openSeen.kind,
               g_openSeen.option2Shown, doc->GetPathName() == saved, doc->IsModified() != FALSE,
               app.GetProfileInt(u"Dialogs\\Template", u"OpenDocWithOperator", 0),
               app.GetProfileString(u"Settings\\OpenDialog", u"PreviousDocumentPathOpen") == CString::FromUtf8(folder + "/"));

  // File Open in master-page mode asks for a master page.
  doc->SetModifiedFlag(FALSE);
  doc->m_bMasterPageMode = TRUE;
  g_openAnswer.Empty();
  // Without this reset the record would still hold kind 104 from the plain open if no dialog
  // appeared now.
  g_openSeen = {};
  app.m_nUserMode = 1;
  app.OnFileOpen();
  std::fprintf(stderr, "master kind=%d\n", g_openSeen.kind);
  doc->m_bMasterPageMode = FALSE;
}

// Polls the command file twice, once while a window counts as an open dialog and once after it is
// destroyed. The file must survive the first poll and be gone after the second.
void CommandFileWaitsForDialogs(CApplication&) {
  CMainFrame* frame = GetMainFrame();
  frame->m_bCommandFilePolling = TRUE;
  const CString path = GetCommandFilePath();
  if (FILE* f = std::fopen(path.ToUtf8().c_str(), "w")) {
    std::fputs("NOTHING\n", f);
    std::fclose(f);
  }
  CWnd dialog;
  dialog.CreateEx(0, AfxRegisterWndClass(0), u"d", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  // WM_ENTERIDLE with MSGF_DIALOGBOX is what a modal dialog sends its owner when idle, with its
  // own handle in lParam; a plain popup plays the dialog here. The message goes out twice because
  // an open dialog repeats it, and a single destroy must still leave the list empty.
  frame->SendMessage(WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog.m_hWnd));
  frame->SendMessage(WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog.m_hWnd));
  UINT period = 0;
  frame->PollCommandFile(period);
  std::fprintf(stderr, "with dialog file=%d\n", PathFileExists(path) != FALSE);
  dialog.DestroyWindow();
  frame->PollCommandFile(period);
  std::fprintf(stderr, "closed file=%d empty=%d\n", PathFileExists(path) != FALSE, g_ModalDialogList.IsEmpty() != FALSE);
}

// Never returns: the child ends through _Exit, which skips destructors. Code 2 means the start
// failed, 3 that an expectation in the body failed, and 0 that all held.
template <class Body>
void RunOpenTest(const std::string& registry, Body body) {
  // The variables are set before the application object exists, so whatever it reads at
  // construction or start already points into the test's folder.
  setenv("QUORLANDS_REGISTRY", registry.c_str(), 1);
  setenv("TMPDIR", registry.c_str(), 1);
  UseOffscreenScreen(registry);
  CApplication app;
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  body(app);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace

TEST(OpenDialog, OptionsByKindCancelOkAndTheMasterPage) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = OpenTestFolder("dialog");
  // The kinds tell the dialogs apart: 100 for the template, 104 for the plain open and 102 for the
  // master page.
  EXPECT_EXIT(RunOpenTest(registry, [&](CApplication& app) { OpenDialogAndCommands(app, registry); }),
              testing::ExitedWithCode(0),
              "wait cursor after start=0\n"
              "template kind=100 option2=1:1 sources=0 mode=0\n"
              ".*plain kind=104 option2=0 opened=1 modified=1 stored=1 folder=1\n"
              "master kind=102\n");
  std::filesystem::remove_all(registry);
}

TEST(OpenDialog, CommandFileWaitsWhileADialogIsOpen) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = OpenTestFolder("poll");
  // The order matters here: file=1 belongs to the poll with the dialog open, file=0 to the one
  // after it closed.
  EXPECT_EXIT(RunOpenTest(registry, CommandFileWaitsForDialogs), testing::ExitedWithCode(0),
              "with dialog file=1\nclosed file=0 empty=1\n");
  std::filesystem::remove_all(registry);
}

