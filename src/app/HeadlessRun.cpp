#include "HeadlessRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Application.h"
#include "AppGui.h"
#include "BatchOutputs.h"
#include "BatchProcess.h"
#include "CommandFile.h"
#include "FileFind.h"
#include "FileSystem.h"
#include "HeadlessPlatform.h"
#include "KXDocument.h"
#include "KXView.h"
#include "LogFileActions.h"
#include "LogFileCommands.h"
#include "MaskedMessages.h"
#include "MessageBoxes.h"
#include "OutputFiles.h"
#include "PrintDialog.h"
#include "PrinterDefaults.h"
#include "RegistryReadOnly.h"
#include "ResultManager.h"
#include "ResultTableExport.h"
#include "ResultsExport.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "SpyLogRedirect.h"
#include "StatisticsFiles.h"

namespace {

BOOL g_bHeadless = FALSE, g_bHeadlessPrint = FALSE;

constexpr UINT kPrintDirect = 57608;  // the framework's print-without-dialog command

const char kUsage[] =
    "usage: quorlands --apply-template TEMPLATE --data FILE [--save] [--export] [--print]\n"
    "                 [--output-dir FOLDER] [--log FILE]\n"
    "       quorlands --commands FILE [--output-dir FOLDER] [--log FILE]\n"
    "       quorlands --help\n";

const WCHAR* const kOptions[] = {u"--apply-template", u"--commands", u"--data",       u"--save",
                                 u"--export",         u"--print",    u"--output-dir", u"--log"};


// One printed line per status or message, whatever the names hold: the escape of the desktop's
// status file.
std::string Escaped(const CString& text) { return EscapeOutputText(text); }
std::string Quoted(const CString& text) { return "\"" + Escaped(text) + "\""; }

CString NameOf(const CString& strPath) { return strPath.Mid(log_file_commands::FolderOf(strPath).GetLength()); }

CString WithoutExtension(const CString& strName) {
  const int dot = strName.ReverseFind(u'.');
  return dot < 0 ? strName : strName.Left(dot);
}

void TraceDroppedProfileWrite(const std::string&) {
  SpyLogWrite(CString(u"INFOS: the profile is read-only in this run: changes to it are not kept"));
}

void TraceToolkitMessage(const CString& strText) { SpyLogWrite(strText); }

CString& MessagesOf(CKXDocument* pDocument) {
  static CString none;
  auto* target = dynamic_cast<IMessageTargetDocument*>(pDocument);
  return target ? target->GetErrorMessageText() : none;
}

void SplitMessages(const CString& strText, CStringArray& messages) { SplitMaskedMessages(strText, messages); }

struct TOutcome {
  int nStatus = HEADLESS_DONE;
  CString strWhy;  // our own account of a failure, when no message was collected
  std::vector<CString> outputs;  // what was written, in order
  void Fail(int nStatus_, const CString& strWhy_) {
    if (nStatus == HEADLESS_DONE || nStatus == HEADLESS_MESSAGES) {
      nStatus = nStatus_;
      strWhy = strWhy_;
    }
  }
  BOOL Failed() const { return nStatus != HEADLESS_DONE && nStatus != HEADLESS_MESSAGES; }
};

CString ErrnoText(int nErrno) { return CString::FromUtf8(std::strerror(nErrno)); }

// The output folder with its missing parents; the folders made here are the user's own (0700): a
// batch's outputs are nobody else's business until the user says so.
BOOL MakeOutputFolder(const CString& strFolder, CString& strWhy) {
  const std::string path = QPathToNative(strFolder);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return TRUE;
    strWhy = u"the output folder " + strFolder + u" is not a folder";
    return FALSE;
  }
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = path.substr(0, at);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      strWhy = u"the output folder " + strFolder + u" cannot be made: " + ErrnoText(errno);
      return FALSE;
    }
    if (at == std::string::npos) break;
  }
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    strWhy = u"the output folder " + strFolder + u" cannot be made";
    return FALSE;
  }
  return TRUE;
}

// The toolkit wants a runtime folder of the user's own (mode 0700): without one it makes
// "$TMPDIR/runtime-<user>", asking the name service for the user's name. The private temporary folder
// serves when it is such a folder; else the output folder, when it is (those a run makes are).
void OfferRuntimeFolder(const CString& strOutputDir) {
  if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set) return;
  const auto own = [](const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == 0700 &&
           st.st_uid == ::geteuid();
  };
  const CString temp = QGetTempFolder();
  if (!temp.IsEmpty() && own(QPathToNative(temp.Left(temp.GetLength() - 1)))) return;  // the toolkit layer takes it
  std::string out = AbsoluteNative(strOutputDir);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (own(out)) ::setenv("XDG_RUNTIME_DIR", out.c_str(), 1);
}

CString PathOf(const std::string& native) { return QPathFromNative(native); }

// Names where a run would write, refused before anything is written: a link, folder, FIFO or device
// there ends the run with 3 at once.
BOOL OutputNamesFree(const std::vector<CString>& names, CString& strWhy) {
  for (const CString& name : names)
    if (!QIsFreeOutputName(QPathToNative(name))) {
      strWhy = u"nothing was written: " + name + u" is a link or no regular file";
      return FALSE;
    }
  return TRUE;
}

// Save, print, export, in that order, each only when the one before was written: the table's row
// comes last, so a run that ends with 3 has appended nothing and its retry never doubles a row.
void ApplyOnData(const THeadlessArguments& a, CKXDocument* doc, TOutcome& out) {
  if (!doc->LoadAndInsertSurface(a.strData, -1, nullptr)) {
    out.Fail(HEADLESS_BAD_DATA, u"the data file was not loaded");
    return;
  }
  if (!CLogFileActions::ApplyTemplate(a.strTemplate, doc)) {
    // A template that did not open leaves an empty document; one that opened without taking the
    // data keeps its own studiables.
    if (doc->m_Bank.IsEmpty())
      out.Fail(HEADLESS_BAD_TEMPLATE, u"the template was not opened or not applied");
    else
      out.Fail(HEADLESS_BAD_DATA, u"the data is not of the kind the template takes");
    return;
  }
  const CString folder = a.strOutputDir;
  const CString base = WithoutExtension(NameOf(a.strTemplate));
  const CString document = folder + CLogFileActions::BuildBatchResultName(base, NameOf(a.strData));
  const CString results = GetDocumentResultsFileName(document);
  // The table that --export names: one per set of units.
  const CString table = doc->m_pResultManager ? GetUnitsTableName(*doc->m_pResultManager, folder + base + u".CSV")
                                              : folder + base + u".CSV";
  std::vector<CString> names;
  if (a.bSave) names = {document, results};
  if (a.bExport) names.push_back(table);
  CString why;
  if (!OutputNamesFree(names, why)) {
    out.Fail(HEADLESS_NOT_WRITTEN, why);
    return;
  }
  if (a.bSave) {
    if (!SaveBatchDocument(doc, document, a.strData, why)) {
      out.Fail(HEADLESS_NOT_WRITTEN, why);
      return;
    }
    out.outputs.push_back(document);
    const size_t nBefore = QOutputsWritten().size();
    if (!doc->ExportStatisticsOnSave(FALSE)) {
      out.Fail(HEADLESS_NOT_WRITTEN, u"the statistics results file " + results + u" was not written");
      return;
    }
    const auto written = QOutputsWritten();
    for (size_t i = nBefore; i < written.size(); ++i)
      if (PathOf(written[i]) == results) out.outputs.push_back(results);
  }
  if (a.bPrint) {
    CKXView* view = log_file_commands::ActiveViewOf(doc);
    const size_t nBefore = QOutputsWritten().size();
    if (view) view->SendMessage(WM_COMMAND, kPrintDirect, 0);
    // Only what this run's print wrote: other runs' PDF files in the folder are theirs.
    const auto written = QOutputsWritten();
    CString printed;
    for (size_t i = nBefore; i < written.size(); ++i)
      if (PathOf(written[i]).Right(4).CompareNoCase(u".pdf") == 0) printed = PathOf(written[i]);
    if (!printed.IsEmpty()) {
      out.outputs.push_back(printed);
    } else if (!view || QDefaultPrinterName() == PDF_PRINTER_NAME) {
      out.Fail(HEADLESS_NOT_WRITTEN, u"the document was not printed");
      return;
    } else {
      out.outputs.push_back(QDefaultPrinterName());  // a printer's output is its own
    }
  }
  if (a.bExport) {
    CString written;
    const BOOL bExported = ExportBatchResults(doc, folder + base + u".CSV", a.strData, written);
    if (!bExported)
      out.Fail(HEADLESS_NOT_WRITTEN, u"the results were not exported to " + table);
    else if (!doc->m_pResultManager || doc->m_pResultManager->CountValueResults() == 0)
      out.Fail(HEADLESS_MESSAGES, u"no row was exported: the template gives no values");  // not a silent success
    else if (!written.IsEmpty())
      out.outputs.push_back(written);
  }
}

// The command file's status as printed: its head line, then its messages one line each.
std::string g_strCommandStatus;
void KeepCommandStatus(const std::string& strHead, const CStringArray* pMessages) {
  g_strCommandStatus = strHead;
  if (pMessages)
    for (INT_PTR i = 0; i < pMessages->GetSize(); ++i)
      g_strCommandStatus += "ERROR_MESSAGE : " + Quoted(pMessages->GetAt(i)) + "\n";
}

void PrintMessages(const CStringArray& messages) {
  for (INT_PTR i = 0; i < messages.GetSize(); ++i) std::printf("ERROR_MESSAGE : %s\n", Quoted(messages[i]).c_str());
}

// A modal window nobody could answer: said in the run's messages, as a masked box is.
void NoteUnanswered(const CString& strWhat) {
  const CString text = u"no one answers in a run without a display: \"" + strWhat + u"\" took its default answer";
  SpyLogWrite(MASKED_MESSAGE_PREFIX + text);
  if (IMessageTargetDocument* target = GetCurrentMessageDocument()) AppendMaskedMessage(target->GetErrorMessageText(), text);
}

// The input the named log would write into (the data file, the template or the command file, by the
// file itself, whatever the spelling of its name), or empty.
CString LogReadsInput(const THeadlessArguments& a) {
  struct stat log {};
  if (a.strLog.IsEmpty() || ::stat(QPathToNative(a.strLog).c_str(), &log) != 0) return CString();
  for (const CString& input : {a.strData, a.strTemplate, a.strCommands}) {
    struct stat st {};
    if (!input.IsEmpty() && ::stat(QPathToNative(input).c_str(), &st) == 0 && st.st_dev == log.st_dev &&
        st.st_ino == log.st_ino)
      return input;
  }
  return CString();
}

[[noreturn]] void End(int nStatus) {
  std::fflush(nullptr);
  // The windows and the toolkit are left to the system: nothing of them outlives the process.
  std::_Exit(nStatus);
}

}  // namespace

BOOL IsHeadlessCommandLine(const std::vector<CString>& args) {
  // The window's own options are written with a slash: a double dash is always meant for this mode,
  // so a mistyped or unknown one gets the usage instead of a window opened on it.
  for (const CString& arg : args)
    if (arg.Left(2) == CString(u"--") || arg == CString(u"-h")) return TRUE;
  return FALSE;
}

// The options that take a value: what follows one is its value, whatever it looks like.
BOOL TakesValue(const CString& arg) {
  for (const WCHAR* option : {u"--apply-template", u"--commands", u"--data", u"--output-dir", u"--log"})
    if (arg == CString(option)) return TRUE;
  return FALSE;
}

BOOL IsHeadlessHelp(const std::vector<CString>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (TakesValue(args[i])) {
      ++i;  // a data file named "-h" is a data file
      continue;
    }
    if (args[i] == CString(u"--help") || args[i] == CString(u"-h")) return TRUE;
  }
  return FALSE;
}

BOOL ParseHeadlessArguments(const std::vector<CString>& args, THeadlessArguments& out, CString& strError) {
  out = THeadlessArguments();
  BOOL bApply = FALSE, bCommands = FALSE;
  for (size_t i = 0; i < args.size(); ++i) {
    const CString& arg = args[i];
    CString* value = nullptr;
    if (arg == CString(u"--apply-template")) {
      value = &out.strTemplate;
      bApply = TRUE;
    } else if (arg == CString(u"--commands")) {
      value = &out.strCommands;
      bCommands = TRUE;
    } else if (arg == CString(u"--data")) {
      value = &out.strData;
    } else if (arg == CString(u"--output-dir")) {
      value = &out.strOutputDir;
    } else if (arg == CString(u"--log")) {
      value = &out.strLog;
    } else if (arg == CString(u"--save")) {
      out.bSave = TRUE;
    } else if (arg == CString(u"--export")) {
      out.bExport = TRUE;
    } else if (arg == CString(u"--print")) {
      out.bPrint = TRUE;
    } else {
      strError = u"unknown argument " + arg;
      return FALSE;
    }
    if (!value) continue;
    // Option values are values: a file named "--x" is named so (a missing or empty one is no value).
    if (i + 1 >= args.size() || args[i + 1].IsEmpty()) {
      strError = arg + u" needs a value";
      return FALSE;
    }
    if (!value->IsEmpty()) {
      strError = arg + u" is given twice";
      return FALSE;
    }
    *value = args[++i];
  }
  if (bApply == bCommands) {
    strError = u"one of --apply-template and --commands is needed";
    return FALSE;
  }
  if (bApply && out.strData.IsEmpty()) {
    strError = u"--apply-template needs --data";
    return FALSE;
  }
  if (bCommands && (!out.strData.IsEmpty() || out.bSave || out.bExport || out.bPrint)) {
    strError = u"--data, --save, --export and --print go with --apply-template";
    return FALSE;
  }
  return TRUE;
}

BOOL IsHeadlessRun() { return g_bHeadless; }
BOOL IsHeadlessPrintRun() { return g_bHeadless && g_bHeadlessPrint; }

int RunHeadless(int argc, char** argv) {
  std::vector<CString> args;
  // Arguments are names as the file system holds them: any bytes, a backslash a mere character.
  for (int i = 1; i < argc; ++i) args.push_back(QPathFromNative(argv[i]));
  THeadlessArguments a;
  CString error;
  if (IsHeadlessHelp(args)) {
    std::fputs(kUsage, stdout);
    End(HEADLESS_DONE);
  }
  if (!ParseHeadlessArguments(args, a, error)) {
    std::printf("ERROR %d : %s\n", HEADLESS_BAD_ARGUMENTS, Escaped(error).c_str());
    std::fputs(kUsage, stderr);
    End(HEADLESS_BAD_ARGUMENTS);
  }
  const CString subject = a.strCommands.IsEmpty() ? a.strData : a.strCommands;
  if (a.strOutputDir.IsEmpty()) a.strOutputDir = log_file_commands::FolderOf(subject);
  if (!a.strOutputDir.IsEmpty() && a.strOutputDir.Right(1) != u"/" && a.strOutputDir.Right(1) != u"\\")
    a.strOutputDir += u"/";

  g_bHeadless = TRUE;
  g_bHeadlessPrint = a.bPrint;
  SetBatchProcess(TRUE);
  // Nothing is written through what others may plant in a folder, the log included.
  QSetStrictOutputs(TRUE);
  // The log is an output of its own: never one of the files the run reads.
  if (const CString input = LogReadsInput(a); !input.IsEmpty()) {
    std::printf("ERROR %d %s: the log %s is the run's input %s\n", HEADLESS_NOT_WRITTEN, Quoted(subject).c_str(),
                Escaped(a.strLog).c_str(), Escaped(input).c_str());
    End(HEADLESS_NOT_WRITTEN);
  }
  if (!RedirectSpyLog(a.strLog)) {
    std::printf("ERROR %d %s: the log %s cannot be written\n", HEADLESS_NOT_WRITTEN, Quoted(subject).c_str(),
                Escaped(a.strLog).c_str());
    End(HEADLESS_NOT_WRITTEN);
  }
  // Many such processes share one profile: each reads it and none writes it.
  QRegistrySetReadOnly(TRUE, &TraceDroppedProfileWrite);
  SetAutomatedRun(TRUE);
  EnableErrorMessages(FALSE);
  // The output folder first: it may serve the toolkit as its runtime folder.
  CString why;
  const BOOL bFolder = !(a.bSave || a.bExport || a.bPrint || !a.strCommands.IsEmpty()) || a.strOutputDir.IsEmpty() ||
                       MakeOutputFolder(a.strOutputDir, why);
  if (bFolder) OfferRuntimeFolder(a.strOutputDir);
  QChooseOffscreenPlatform();
  QSetToolkitMessageSink(&TraceToolkitMessage);
  QSetPdfOutputFolder(a.strOutputDir);
  SetCommandStatusSink(&KeepCommandStatus);
  // Nothing waits for a person.
  QSetUnattended(&NoteUnanswered);
  // A command file's relative output names go to the output folder.
  SetBatchOutputFolder(a.strOutputDir);

  CApplication app;
  char* own[] = {argv[0], nullptr};
  app.SetArguments(1, own);
  QEnsureApplication();
  CKXDocument* doc = app.InitInstance() ? app.GetActiveDocument() : nullptr;
  if (!doc) {
    std::printf("ERROR %d %s: the program could not start\n", HEADLESS_BAD_TEMPLATE, Quoted(subject).c_str());
    End(HEADLESS_BAD_TEMPLATE);
  }
  MessagesOf(doc).Empty();

  if (!a.strCommands.IsEmpty()) {
    // The folder its outputs and its prints go to.
    if (!bFolder) {
      CStringArray messages;
      messages.Add(why);
      WriteCommandStatusFile(FALSE, &messages);
      std::fputs(g_strCommandStatus.c_str(), stdout);
      End(HEADLESS_NOT_WRITTEN);
    }
    CStringList lines;
    CString refused;
    if (!ReadCommandFile(lines, a.strCommands, &refused) || lines.IsEmpty()) {
      std::printf("ERROR 1 %s: %s\n", Quoted(a.strCommands).c_str(),
                  refused.IsEmpty() ? "the command file holds no command" : Escaped(refused).c_str());
      End(1);
    }
    UINT period = 0;
    CLogFileActions actions;
    actions.RunCommands(lines, &period, app.GetActiveDocument());
    std::fputs(g_strCommandStatus.c_str(), stdout);
    End(g_strCommandStatus.rfind("LOG_FILE_OK", 0) == 0 ? 0 : 1);
  }

  TOutcome out;
  // Nothing is loaded before the outputs have a folder to go to.
  if (!bFolder)
    out.Fail(HEADLESS_NOT_WRITTEN, why);
  else
    ApplyOnData(a, doc, out);
  // The template may have replaced the document: its messages are the active one's.
  CKXDocument* active = app.GetActiveDocument();
  CStringArray messages;
  SplitMessages(MessagesOf(active ? active : doc), messages);
  if (out.nStatus == HEADLESS_DONE && messages.GetSize() > 0) out.Fail(HEADLESS_MESSAGES, messages[0]);
  // The data file, then what was written, each quoted; an error adds the first message.
  std::string line = Quoted(a.strData);
  for (const CString& o : out.outputs) line += " " + Quoted(o);
  if (out.nStatus == HEADLESS_DONE) {
    std::printf("OK %s\n", line.c_str());
  } else {
    // Our own account of an output not written comes first: it says which one.
    const CString first = out.nStatus == HEADLESS_NOT_WRITTEN && !out.strWhy.IsEmpty() ? out.strWhy
                          : messages.GetSize() > 0             ? messages[0]
                                                               : out.strWhy;
    std::printf("ERROR %d %s: %s\n", out.nStatus, line.c_str(), Escaped(first).c_str());
  }
  PrintMessages(messages);
  End(out.nStatus);
}
