// The command-file poll of the main frame.
#include "Application.h"
#include "CommandFile.h"
#include "FileSystem.h"
#include "LogFileActions.h"
#include "MainFrame.h"
#include "ModalDialogList.h"
#include "SpyLog.h"

void CMainFrame::RunCommandFile(UINT& nPeriod) {
  if (!m_bCommandFilePolling) return;
  CApplication* app = GetApplication();
  if (!app) return;
  CStringList lines(10);
  if (!app->m_listCommandQueue.IsEmpty()) {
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
        SpyLogWrite(u"Parsing of log file: " + path);
        ReadCommandFile(lines, reading);
      } else {
        SpyLogWrite(u"File: " + path + u" cannot be renamed.\n");
      }
      if (PathFileExists(reading) && !DeleteFile(reading)) SpyLogWrite(u"File: " + reading + u" cannot be removed.\n");
    }
  }
  nPeriod = app->GetProfileInt(u"General\\LogFile", u"ScanTime", 3000);
  if (lines.IsEmpty() || !app->GetActiveDocument()) return;
  SpyLogWrite(CString(u"Starting of a list of commands.\n"));
  CLogFileActions actions;
  actions.RunCommands(lines, &nPeriod, app->GetActiveDocument());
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
