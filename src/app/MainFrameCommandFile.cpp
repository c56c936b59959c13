// The command-file poll of the main frame.
#include "Application.h"
#include "CommandFile.h"
#include "FileSystem.h"
#include "LogFileActions.h"
#include "KXDocument.h"
#include "MainFrame.h"
#include "ModalDialogList.h"
#include "SpyLog.h"

namespace {

// How long the commands of a file run before the user's waiting events go first.
constexpr UINT kCommandSliceMs = 40;
// While a modal dialog is open the run waits: its commands could change what the dialog edits.
constexpr UINT kModalRetryMs = 200;

}  // namespace

BOOL CMainFrame::IsCommandRunPending() const { return m_pCommandRun && m_pCommandRun->IsRunning(); }

void CMainFrame::ContinueCommandRun() {
  if (!IsCommandRunPending()) return;
  // The run's document went away between slices: the run ends there, and says so.
  CApplication* app = GetApplication();
  if (!app || app->GetActiveDocument() != m_pCommandRun->GetRunDocument()) {
    m_pCommandRun.reset();
    return;
  }
  g_ModalDialogList.RemoveClosed();
  BOOL bEnded = FALSE;
  if (g_ModalDialogList.IsEmpty()) bEnded = m_pCommandRun->RunSlice(&m_nCommandRunPeriod, kCommandSliceMs);
  if (!bEnded) {
    if (m_hWnd) SetTimer(kTimerCommandRun, g_ModalDialogList.IsEmpty() ? 1 : kModalRetryMs);
    return;
  }
  m_pCommandRun.reset();
  // The poll goes on at the period the commands set.
  if (m_hWnd && m_bCommandFilePolling) SetTimer(kTimerCommandFile, m_nCommandRunPeriod);
}

void CMainFrame::RunCommandFile(UINT& nPeriod) {
  if (!m_bCommandFilePolling) return;
  CApplication* app = GetApplication();
  if (!app) return;
  // The file taken before is still running: nothing new is taken meanwhile.
  if (IsCommandRunPending()) return;
  CStringList lines(10);
  const BOOL bQueue = !app->m_listCommandQueue.IsEmpty();
  if (bQueue) {
    SpyLogWrite(CString(u"Starting execution of a list of commands fromthe application queue.\n"));
    for (POSITION pos = app->m_listCommandQueue.GetHeadPosition(); pos;) lines.AddTail(app->m_listCommandQueue.GetNext(pos));
    app->m_listCommandQueue.RemoveAll();
  } else {
    // The file is renamed before it is read: a writer that starts a new file meanwhile starts a new batch.
    const CString path = GetCommandFilePath();
    if (PathFileExists(path)) {
      // The previous answer goes before the file does: a controller that sees its file gone and then
      // waits for the status reads the answer to this file.
      RemoveCommandStatusFile();
      const CString reading = path + u".ToRead";
      if (MoveFile(path, reading)) {
        m_bCommandFileStuckReported = FALSE;
        SpyLogWrite(u"Parsing of log file: " + path);
        // A file refused whole runs nothing; its controller learns why.
        CString why;
        if (!ReadCommandFile(lines, reading, &why)) {
          CStringArray messages;
          messages.Add(why);
          WriteCommandStatusFile(FALSE, &messages);
        }
      } else if (!m_bCommandFileStuckReported) {
        m_bCommandFileStuckReported = TRUE;
        SpyLogWrite(u"File: " + path + u" cannot be renamed.\n");
      }
      if (PathFileExists(reading) && !DeleteFile(reading)) SpyLogWrite(u"File: " + reading + u" cannot be removed.\n");
    }
  }
  nPeriod = app->GetProfileInt(u"General\\LogFile", u"ScanTime", 3000);
  if (lines.IsEmpty() || !app->GetActiveDocument()) return;
  SpyLogWrite(CString(u"Starting of a list of commands.\n"));
  // The program's own queue (a measured profile's few lines) runs at once, as its caller expects.
  if (bQueue) {
    CLogFileActions actions;
    actions.RunCommands(lines, &nPeriod, app->GetActiveDocument());
    return;
  }
  // A file may hold any number of lines: they run in slices, the user's events in between.
  m_pCommandRun = std::make_unique<CLogFileActions>();
  if (!m_pCommandRun->BeginRun(lines, app->GetActiveDocument())) {
    m_pCommandRun.reset();
    return;
  }
  m_nCommandRunPeriod = nPeriod;
  const BOOL bEnded = m_pCommandRun->RunSlice(&m_nCommandRunPeriod, kCommandSliceMs);
  nPeriod = m_nCommandRunPeriod;
  if (bEnded) {
    m_pCommandRun.reset();
  } else if (m_hWnd) {
    SetTimer(kTimerCommandRun, 1);
  }
}

void CMainFrame::PollCommandFile(UINT& nPeriod) {
  g_ModalDialogList.RemoveClosed();
  if (g_ModalDialogList.IsEmpty()) {
    RunCommandFile(nPeriod);
    return;
  }
  // The file stays where it is and is taken at the first poll after the last dialog closed.
  if (PathFileExists(GetCommandFilePath()))
    SpyLogWrite(CString(u"INFOS: unable to open existing logfile because at least one modal dialog is currently opened"));
}

void CMainFrame::OnEnterIdle(UINT nWhy, CWnd* pWho) {
  CFrameWnd::OnEnterIdle(nWhy, pWho);
  // A menu tracked by this window reports the window itself, which never closes: only dialogs count.
  if (pWho && pWho != this) g_ModalDialogList.Add(pWho);
}
