#include "LogFileActions.h"

#include <climits>

#include "Array.h"
#include "CommandFile.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXView.h"
#include "LogFileCommands.h"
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

// The masked-error text, one message per ";"-separated piece.
void CollectMessages(const CString* errors, CStringArray& messages) {
  if (errors && !errors->IsEmpty()) {
    for (int from = 0;;) {
      const int end = errors->Find(u';', from);
      messages.Add(end < 0 ? errors->Mid(from) : errors->Mid(from, end - from));
      if (end < 0) break;
      from = end + 1;
    }
  }
}

// Keywords are ASCII words: upper-cased by the C rules whatever the user's locale.
CString AsciiUpper(const CString& strText) {
  CString s = strText;
  for (int i = 0; i < s.GetLength(); ++i)
    if (s[i] >= u'a' && s[i] <= u'z') s.SetAt(i, static_cast<WCHAR>(s[i] - u'a' + u'A'));
  return s;
}

using namespace log_file_commands;

// The keyword table in the order of comparison; the first row that names the keyword runs it. A row
// without a function is a command of the language that this program does not run yet.
struct TKeywordRow {
  const char16_t* names[3];
  PFN_COMMAND pfn;
};
const TKeywordRow kKeywords[] = {
    {{u"LOAD", u"LOAD_STUDIABLE"}, &LoadStudiable},
    {{u"SAVE_STUDIABLE"}, &SaveStudiable},
    {{u"LOAD_IMAGE"}, nullptr},
    {{u"TEMPLATE", u"APPLY_TEMPLATE"}, nullptr},
    {{u"LOADDOCUMENT", u"LOAD_DOCUMENT"}, &LoadDocument},
    {{u"SAVEDOCUMENT", u"SAVE_DOCUMENT"}, &SaveDocument},
    {{u"PRINT", u"PRINT_DOCUMENT"}, &PrintDocument},
    {{u"EXPORT_CSV", u"EXPORT_RESULTS"}, nullptr},
    {{u"EXPORT_PARAMETERS"}, nullptr},
    {{u"WAIT"}, &Wait},
    {{u"NEWDOCUMENT", u"NEW_DOCUMENT"}, &NewDocument},
    {{u"BATCH_PRINT_DOCUMENTS"}, nullptr},
    {{u"BATCH_APPLY_TEMPLATE"}, nullptr},
    {{u"HIDE"}, &Hide},
    {{u"SHOW"}, &Show},
    {{u"PARAMETER", u"EXTERNAL_PARAMETER"}, nullptr},
    {{u"TEXT_BEGIN"}, nullptr},
    {{u"MESSAGES"}, &Messages},
    {{u"AUTOSAVE"}, &AutoSave},
    {{u"STOP_ON_ERROR"}, &StopOnError},
    {{u"MODIFY_RESERVE"}, nullptr},
    {{u"MODIFY_OPERATOR"}, nullptr},
    {{u"REFRESH_INTERMEDIATE", u"REFRESH_COMPLETE", u"REFRESH"}, nullptr},
    {{u"ASSOCIATE_STAT_POPULATION_FILE"}, nullptr},
    {{u"QUIT"}, &Quit},
    {{u"SET_MICROROUGHNESS"}, nullptr},
};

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
    const CString keyword = AsciiUpper(blank < 0 ? line : line.Left(blank));
    const CString argument = blank < 0 ? line : line.Mid(blank + 1);
    if (pDocument) pDocument->m_bRunningCommandFile = TRUE;
    if (ExecuteCommand(keyword, argument, pInterval, pDocument, ActiveViewOf(pDocument), state)) continue;
    bFailed = TRUE;
    SpyLogWrite(CString(state.bStopOnError ? u"Execution of log file stopped on error!" : u"The command is ignored!"));
    if (state.bStopOnError) {
      // The answer carries what was collected up to the failure: it names what went wrong.
      CStringArray messages;
      CollectMessages(errors, messages);
      WriteCommandStatusFile(FALSE, &messages);
      if (pDocument) pDocument->m_bRunningCommandFile = FALSE;
      return FALSE;
    }
    // The run goes on: its answer is written once, at the end, so that a controlling program never
    // takes a failure half-way for the outcome of the whole file (the final answer says it failed).
  }
  if (pDocument && pDocument->m_pResultManager) pDocument->m_pResultManager->ResolvePendingResults();
  CStringArray messages;
  CollectMessages(errors, messages);
  // A failed command is reported as failed even when it raised no message: the controlling program
  // must not read success after a command that did not run.
  if (!WriteCommandStatusFile(!bFailed && messages.IsEmpty(), &messages))
    SpyLogWrite(u"ERROR: unable to write the status file of the command run in " + QGetTempFolder());
  if (pDocument) pDocument->m_bRunningCommandFile = FALSE;
  return TRUE;
}

BOOL CLogFileActions::ExecuteCommand(const CString& strKeyword, const CString& strArgument, UINT* pInterval,
                                     CKXDocument* pDocument, CKXView* pView, TRunState& state) {
  for (const TKeywordRow& row : kKeywords) {
    bool bMatch = false;
    for (const char16_t* name : row.names)
      if (name && strKeyword.CompareNoCase(name) == 0) bMatch = true;
    if (!bMatch) continue;
    if (!row.pfn) {
      SpyLogPrintf(u"ERROR: the command %s is not available yet\n", strKeyword.GetString());
      return FALSE;
    }
    TCommand command{strKeyword, strArgument, pInterval, pDocument, pView, state};
    return row.pfn(command);
  }
  SpyLogPrintf(u"Unknown command in log file: %s", strKeyword.GetString());
  return FALSE;
}

CString CLogFileActions::GetCommandArgument(const CString& strArgument, int* pEnd) {
  if (pEnd) *pEnd = 0;
  const int open = strArgument.Find(u'"');
  if (open < 0) return strArgument;
  const int close = strArgument.Find(u'"', open + 1);
  if (close < 0) return strArgument.Mid(open + 1);
  if (pEnd) *pEnd = close - open;
  return strArgument.Mid(open + 1, close - open - 1);
}

int CLogFileActions::ReadCommandInteger(const CString& strText) {
  int i = 0;
  const int n = strText.GetLength();
  while (i < n && strText[i] == u' ') ++i;
  bool bNegative = false;
  if (i < n && (strText[i] == u'-' || strText[i] == u'+')) bNegative = strText[i++] == u'-';
  long long value = 0;
  for (; i < n && strText[i] >= u'0' && strText[i] <= u'9'; ++i) {
    value = value * 10 + (strText[i] - u'0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (bNegative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
