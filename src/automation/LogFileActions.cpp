#include "LogFileActions.h"

#include "Array.h"
#include "CommandFile.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXView.h"
#include "PageViewHost.h"
#include "ResultManager.h"
#include "ShellState.h"
#include "SpyLog.h"

IMPLEMENT_DYNAMIC(CLogFileActions, CObject)

namespace {

constexpr int kUserModeProduction = 2;
constexpr int kUserModeAutomated = 3;

CKXView* ActiveViewOf(CKXDocument* pDocument) {
  if (!pDocument) return nullptr;
  for (auto pos = pDocument->GetFirstViewPosition(); pos;)
    if (auto* view = dynamic_cast<CKXView*>(pDocument->GetNextView(pos))) return view;
  return nullptr;
}

// The messages collected while error messages were off, when the document collects them.
CString* MaskedErrorText(CKXDocument* pDocument) {
  auto* target = dynamic_cast<IMessageTargetDocument*>(pDocument);
  return target ? &target->GetErrorMessageText() : nullptr;
}

}  // namespace

BOOL CLogFileActions::RunCommands(const CStringList& commands, UINT* pInterval, CKXDocument* pDocument) {
  CStringList lines(10);
  for (POSITION pos = commands.GetHeadPosition(); pos;) lines.AddTail(commands.GetNext(pos));
  CString* errors = MaskedErrorText(pDocument);
  if (errors) errors->Empty();
  if (lines.IsEmpty()) return FALSE;
  SpyLogWrite(CString(u"Execution of commands in log file"));
  if (IPageViewHost* host = GetPageViewHost(); host && host->GetUserMode() == kUserModeProduction) {
    host->SetUserMode(kUserModeAutomated);
    host->RefreshModeIcons();
    SpyLogWrite(CString(u"Production mode detected. Switching to AutomatedMode."));
  }
  TRunState state;
  BOOL bFailed = FALSE;
  while (!lines.IsEmpty()) {
    const CString line = lines.RemoveHead();
    const int blank = line.Find(u' ');
    CString keyword = blank < 0 ? line : line.Left(blank);
    const CString argument = blank < 0 ? line : line.Mid(blank + 1);
    keyword.MakeUpper();
    if (pDocument) pDocument->m_bRunningCommandFile = TRUE;
    if (ExecuteCommand(keyword, argument, pInterval, pDocument, ActiveViewOf(pDocument), state)) continue;
    bFailed = TRUE;
    SpyLogWrite(CString(state.bStopOnError ? u"Execution of log file stopped on error!" : u"The command is ignored!"));
    WriteCommandStatusFile(FALSE);
    if (state.bStopOnError) {
      if (pDocument) pDocument->m_bRunningCommandFile = FALSE;
      return FALSE;
    }
  }
  if (pDocument && pDocument->m_pResultManager) pDocument->m_pResultManager->ResolvePendingResults();
  CStringArray messages;
  if (errors && !errors->IsEmpty()) {
    for (int from = 0;;) {
      const int end = errors->Find(u';', from);
      messages.Add(end < 0 ? errors->Mid(from) : errors->Mid(from, end - from));
      if (end < 0) break;
      from = end + 1;
    }
  }
  // A failed command is reported as failed even when it raised no message: the controlling program
  // must not read success after a command that did not run.
  if (!WriteCommandStatusFile(!bFailed && messages.IsEmpty(), &messages))
    SpyLogWrite(u"ERROR: unable to write the status file of the command run in " + QGetTempFolder());
  if (pDocument) pDocument->m_bRunningCommandFile = FALSE;
  return TRUE;
}

BOOL CLogFileActions::ExecuteCommand(const CString& strKeyword, const CString& strArgument, UINT* /*pInterval*/,
                                     CKXDocument* /*pDocument*/, CKXView* /*pView*/, TRunState& /*state*/) {
  // No keyword is known yet: every line is a command that did not run.
  SpyLogPrintf(u"ERROR: unknown command \"%s\" (argument \"%s\")\n", strKeyword.GetString(), strArgument.GetString());
  return FALSE;
}
