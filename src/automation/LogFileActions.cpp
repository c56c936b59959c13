#include "LogFileActions.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "Array.h"
#include "CommandFile.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "KXView.h"
#include "LogFileCommands.h"
#include "MaskedMessages.h"
#include "MessageBoxes.h"
#include "PageViewHost.h"
#include "ResultManager.h"
#include "ShellState.h"
#include "SpyLog.h"

IMPLEMENT_DYNAMIC(CLogFileActions, CObject)

namespace {

constexpr int kUserModeProduction = 2;
constexpr int kUserModeAutomated = 3;

// The messages collected while error messages were off, when the document collects them.
CString* MaskedErrorText(CKXDocument* pDocument) {
  auto* target = dynamic_cast<IMessageTargetDocument*>(pDocument);
  return target ? &target->GetErrorMessageText() : nullptr;
}

// The masked-error text, one message per piece.
void CollectMessages(const CString* errors, CStringArray& messages) {
  if (errors) SplitMaskedMessages(*errors, messages);
}

// Keywords are ASCII words: upper-cased by the C rules whatever the user's locale.
CString AsciiUpper(const CString& strText) {
  CString s = strText;
  for (int i = 0; i < s.GetLength(); ++i)
    if (s[i] >= u'a' && s[i] <= u'z') s.SetAt(i, static_cast<WCHAR>(s[i] - u'a' + u'A'));
  return s;
}

using namespace log_file_commands;

// The keyword table in the order of comparison; the first row that names the keyword runs it.
const TKeywordRow kKeywords[] = {
    {{u"LOAD", u"LOAD_STUDIABLE"}, &LoadStudiable},
    {{u"SAVE_STUDIABLE"}, &SaveStudiable},
    {{u"LOAD_IMAGE"}, &LoadImage},
    {{u"TEMPLATE", u"APPLY_TEMPLATE"}, &ApplyTemplate},
    {{u"LOADDOCUMENT", u"LOAD_DOCUMENT"}, &LoadDocument},
    {{u"SAVEDOCUMENT", u"SAVE_DOCUMENT"}, &SaveDocument},
    {{u"PRINT", u"PRINT_DOCUMENT"}, &PrintDocument},
    {{u"EXPORT_CSV", u"EXPORT_RESULTS"}, &ExportCsv},
    {{u"EXPORT_PARAMETERS"}, &ExportParameters},
    {{u"WAIT"}, &Wait},
    {{u"NEWDOCUMENT", u"NEW_DOCUMENT"}, &NewDocument},
    {{u"BATCH_PRINT_DOCUMENTS"}, &BatchPrintDocuments},
    {{u"BATCH_APPLY_TEMPLATE"}, &BatchApplyTemplate},
    {{u"HIDE"}, &Hide},
    {{u"SHOW"}, &Show},
    {{u"PARAMETER", u"EXTERNAL_PARAMETER"}, &Parameter},
    {{u"TEXT_BEGIN"}, &TextBegin},
    {{u"MESSAGES"}, &Messages},
    {{u"AUTOSAVE"}, &AutoSave},
    {{u"STOP_ON_ERROR"}, &StopOnError},
    {{u"MODIFY_RESERVE"}, &ModifyReserve},
    {{u"MODIFY_OPERATOR"}, &ModifyOperator},
    {{u"REFRESH_INTERMEDIATE", u"REFRESH_COMPLETE", u"REFRESH"}, &Refresh},
    {{u"ASSOCIATE_STAT_POPULATION_FILE"}, &AssociateStatPopulationFile},
    {{u"QUIT"}, &Quit},
    {{u"SET_MICROROUGHNESS"}, &SetMicroroughness},
};

bool IsKnownKeyword(const CString& strKeyword) { return FindKeywordCommand(strKeyword) != nullptr; }

// Every line, whatever brought it (a command file, a controller's queue, a server's call), before
// anything of it runs: the system cuts a name at a NUL, and other programs take control characters
// for line ends, so a name holding one would be another name.
BOOL IsRunnableLine(const CString& strKeyword, const CString& strLine, int nLine) {
  const int at = FindControlCharacter(strLine, strKeyword == u"TEXT_BEGIN");
  if (at < 0) return TRUE;
  CString text;
  text.Format(u"The line %d of the command file holds the control character U+%04X at its character %d: it is not run",
              nLine, static_cast<unsigned>(strLine[at]), at + 1);
  SpyLogWrite(text);
  ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
  return FALSE;
}

}  // namespace

std::span<const log_file_commands::TKeywordRow> log_file_commands::KeywordTable() { return kKeywords; }

log_file_commands::PFN_COMMAND log_file_commands::FindKeywordCommand(const CString& strKeyword) {
  for (const TKeywordRow& row : kKeywords)
    for (const char16_t* name : row.names)
      if (name && strKeyword.CompareNoCase(name) == 0) return row.pfn;
  return nullptr;
}

CLogFileActions::~CLogFileActions() {
  if (!m_bRunning) return;
  // The document may be gone already: the answer carries only why the run ended.
  SpyLogPrintf(u"Execution of log file interrupted: %d lines were not run", static_cast<int>(m_lines.GetCount()));
  CStringArray messages;
  messages.Add(u"The run of the command file was interrupted before its end");
  WriteCommandStatusFile(FALSE, &messages);
}

BOOL CLogFileActions::RunCommands(const CStringList& commands, UINT* pInterval, CKXDocument* pDocument) {
  if (!BeginRun(commands, pDocument)) return FALSE;
  while (!RunSlice(pInterval, UINT_MAX)) {
  }
  return m_bResult;
}

BOOL CLogFileActions::BeginRun(const CStringList& commands, CKXDocument* pDocument) {
  m_lines.RemoveAll();
  for (POSITION pos = commands.GetHeadPosition(); pos;) m_lines.AddTail(commands.GetNext(pos));
  m_pDocument = pDocument;
  m_state = TRunState();
  m_bRunning = m_bResult = m_bFailed = m_bNoMorePauses = FALSE;
  m_bLogUnknownKeyword = TRUE;
  m_nFailures = 0;
  m_nLine = 0;
  m_failureKinds.clear();
  if (CString* errors = MaskedErrorText(pDocument)) errors->Empty();
  if (m_lines.IsEmpty()) return FALSE;
  SpyLogWrite(CString(u"Execution of commands in log file"));
  if (IPageViewHost* host = GetPageViewHost(); host && host->GetUserMode() == kUserModeProduction) {
    host->SetUserMode(kUserModeAutomated);
    host->RefreshModeIcons();
    SpyLogWrite(CString(u"Production mode detected. Switching to AutomatedMode."));
  }
  m_bRunning = TRUE;
  return TRUE;
}

BOOL CLogFileActions::RunSlice(UINT* pInterval, UINT nMilliseconds) {
  if (!m_bRunning) return TRUE;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  do {
    const CString line = m_lines.RemoveHead();
    const int blank = line.Find(u' ');
    const CString keyword = AsciiUpper(blank < 0 ? line : line.Left(blank));
    const CString argument = blank < 0 ? line : line.Mid(blank + 1);
    ++m_nLine;
    // The program ends after this run: what follows runs before it does, without waiting for events.
    if (keyword == u"QUIT") m_bNoMorePauses = TRUE;
    if (m_pDocument) m_pDocument->m_bRunningCommandFile = TRUE;
    // A line refused fails as a command that failed.
    if (IsRunnableLine(keyword, line, m_nLine) &&
        ExecuteCommand(keyword, argument, pInterval, m_pDocument, ActiveViewOf(m_pDocument), m_state))
      continue;
    m_bFailed = TRUE;
    if (m_state.bStopOnError) {
      SpyLogWrite(CString(u"Execution of log file stopped on error!"));
      EndRun(FALSE, CString());
      return TRUE;
    }
    // Each kind of failure is logged once and counted: a file of failures must not fill the log.
    const CString kind = IsKnownKeyword(keyword) ? keyword : CString();
    auto it = std::find_if(m_failureKinds.begin(), m_failureKinds.end(), [&](const auto& k) { return k.first == kind; });
    if (it == m_failureKinds.end()) {
      m_failureKinds.emplace_back(kind, 1);
      SpyLogWrite(CString(u"The command is ignored!"));
    } else {
      ++it->second;
    }
    if (kind.IsEmpty()) m_bLogUnknownKeyword = FALSE;
    if (++m_nFailures > kMaxFailingLines) {
      CString reason;
      reason.Format(u"The command file was stopped after more than %d failing lines", kMaxFailingLines);
      SpyLogWrite(reason);
      EndRun(FALSE, reason);
      return TRUE;
    }
    // The run goes on: its answer is written once, at the end, so that a controlling program never
    // takes a failure half-way for the outcome of the whole file (the final answer says it failed).
  } while (!m_lines.IsEmpty() && (m_bNoMorePauses || elapsed() < static_cast<long long>(nMilliseconds)));
  // Between slices the user's own actions are not the run's.
  if (m_pDocument) m_pDocument->m_bRunningCommandFile = FALSE;
  if (!m_lines.IsEmpty()) return FALSE;
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->ResolvePendingResults();
  EndRun(TRUE, CString());
  return TRUE;
}

void CLogFileActions::EndRun(BOOL bFinished, const CString& strStopReason) {
  m_bRunning = FALSE;
  m_bResult = bFinished;
  m_lines.RemoveAll();
  for (const auto& [kind, count] : m_failureKinds) {
    if (count < 2) continue;
    if (kind.IsEmpty())
      SpyLogPrintf(u"%d lines of the log file held an unknown command (the first one logged)", count);
    else
      SpyLogPrintf(u"%d lines of the log file failed with the command %s (the first one logged)", count, kind.GetString());
  }
  // The answer carries what was collected up to the end: it names what went wrong.
  CStringArray messages;
  CollectMessages(MaskedErrorText(m_pDocument), messages);
  if (!strStopReason.IsEmpty()) messages.Add(strStopReason);
  // A failed command is reported as failed even when it raised no message: the controlling program
  // must not read success after a command that did not run.
  const BOOL bOk = bFinished && !m_bFailed && messages.IsEmpty();
  if (!WriteCommandStatusFile(bOk, &messages) && bFinished)
    SpyLogWrite(u"ERROR: unable to write the status file of the command run in " + QGetTempFolder());
  if (m_pDocument) m_pDocument->m_bRunningCommandFile = FALSE;
}

BOOL CLogFileActions::ExecuteCommand(const CString& strKeyword, const CString& strArgument, UINT* pInterval,
                                     CKXDocument* pDocument, CKXView* pView, TRunState& state) {
  if (const PFN_COMMAND pfn = FindKeywordCommand(strKeyword)) {
    TCommand command{strKeyword, strArgument, pInterval, pDocument, pView, state};
    return pfn(command);
  }
  if (m_bLogUnknownKeyword) SpyLogPrintf(u"Unknown command in log file: %s", strKeyword.GetString());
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
