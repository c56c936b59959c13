#include "HeadlessRun.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "Application.h"
#include "AppGui.h"
#include "BatchProcess.h"
#include "CommandFile.h"
#include "FileFind.h"
#include "HeadlessPlatform.h"
#include "KXDocument.h"
#include "KXView.h"
#include "LogFileActions.h"
#include "LogFileCommands.h"
#include "PrintDialog.h"
#include "PrinterDefaults.h"
#include "RegistryReadOnly.h"
#include "ResultsExport.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "SpyLogRedirect.h"

namespace {

BOOL g_bHeadless = FALSE;

constexpr UINT kPrintDirect = 57608;  // the framework's print-without-dialog command

const char kUsage[] =
    "usage: quorlands --apply-template TEMPLATE --data FILE [--save] [--export] [--print]\n"
    "                 [--output-dir FOLDER] [--log FILE]\n"
    "       quorlands --commands FILE [--output-dir FOLDER] [--log FILE]\n";

const WCHAR* const kOptions[] = {u"--apply-template", u"--commands", u"--data",       u"--save",
                                 u"--export",         u"--print",    u"--output-dir", u"--log"};

std::string Utf8(const CString& s) { return s.ToUtf8(); }

CString NameOf(const CString& strPath) { return strPath.Mid(log_file_commands::FolderOf(strPath).GetLength()); }

CString WithoutExtension(const CString& strName) {
  const int dot = strName.ReverseFind(u'.');
  return dot < 0 ? strName : strName.Left(dot);
}

BOOL IsFile(const CString& strPath) {
  struct stat st {};
  return ::stat(Utf8(strPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void TraceDroppedProfileWrite(const std::string&) {
  SpyLogWrite(CString(u"INFOS: the profile is read-only in this run: changes to it are not kept"));
}

CString& MessagesOf(CKXDocument* pDocument) {
  static CString none;
  auto* target = dynamic_cast<IMessageTargetDocument*>(pDocument);
  return target ? target->GetErrorMessageText() : none;
}

void SplitMessages(const CString& strText, CStringArray& messages) {
  for (int from = 0; !strText.IsEmpty();) {
    const int end = strText.Find(u';', from);
    messages.Add(end < 0 ? strText.Mid(from) : strText.Mid(from, end - from));
    if (end < 0) break;
    from = end + 1;
  }
}

// The PDF files of the folder with their change times: a print to the PDF printer shows as a file
// that is new or changed after it.
std::map<std::string, long long> PdfFiles(const CString& strFolder) {
  std::map<std::string, long long> files;
  CFileFind finder;
  for (BOOL more = finder.FindFile(strFolder + u"*.pdf"); more;) {
    more = finder.FindNextFile();
    if (finder.IsDirectory()) continue;
    struct stat st {};
    const std::string path = Utf8(finder.GetFilePath());
    if (::stat(path.c_str(), &st) == 0)
      files[path] = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return files;
}

struct TOutcome {
  int nStatus = HEADLESS_DONE;
  CString strWhy;  // our own account of a failure, when no message was collected
  std::vector<CString> outputs;
  void Fail(int nStatus_, const CString& strWhy_) {
    if (nStatus == HEADLESS_DONE || nStatus == HEADLESS_MESSAGES) {
      nStatus = nStatus_;
      strWhy = strWhy_;
    }
  }
};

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
  if (a.bSave) {
    const CString path = folder + CLogFileActions::BuildBatchResultName(base, NameOf(a.strData));
    // The document replaces its file only once complete: a failed save leaves nothing behind.
    if (doc->DoSave(path, TRUE))
      out.outputs.push_back(path);
    else
      out.Fail(HEADLESS_NOT_WRITTEN, u"the document was not saved as " + path);
  }
  if (a.bExport) {
    const CString table = folder + base + u".CSV";
    if (!ExportDocumentResults(doc, table, FALSE))
      out.Fail(HEADLESS_NOT_WRITTEN, u"the results were not exported to " + table);
    else if (IsFile(table))
      out.outputs.push_back(table);
  }
  if (a.bPrint) {
    CKXView* view = log_file_commands::ActiveViewOf(doc);
    const auto before = PdfFiles(folder);
    if (view) view->SendMessage(WM_COMMAND, kPrintDirect, 0);
    const auto after = PdfFiles(folder);
    CString printed;
    for (const auto& [path, time] : after) {
      auto it = before.find(path);
      if (it == before.end() || it->second != time) printed = CString::FromUtf8(path.c_str());
    }
    if (!printed.IsEmpty())
      out.outputs.push_back(printed);
    else if (!view || QDefaultPrinterName() == PDF_PRINTER_NAME)
      out.Fail(HEADLESS_NOT_WRITTEN, u"the document was not printed");
    else
      out.outputs.push_back(QDefaultPrinterName());  // a printer's output is its own
  }
}

std::string g_strCommandStatus;
void KeepCommandStatus(const std::string& strText) { g_strCommandStatus = strText; }

void PrintMessages(const CStringArray& messages) {
  for (INT_PTR i = 0; i < messages.GetSize(); ++i)
    std::printf("ERROR_MESSAGE : \"%s\"\n", Utf8(messages[i]).c_str());
}

[[noreturn]] void End(int nStatus) {
  std::fflush(nullptr);
  // The windows and the toolkit are left to the system: nothing of them outlives the process.
  std::_Exit(nStatus);
}

}  // namespace

BOOL IsHeadlessCommandLine(const std::vector<CString>& args) {
  for (const CString& arg : args)
    for (const WCHAR* option : kOptions)
      if (arg == CString(option)) return TRUE;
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
    if (i + 1 >= args.size() || args[i + 1].IsEmpty() || args[i + 1].Left(2) == CString(u"--")) {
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

int RunHeadless(int argc, char** argv) {
  std::vector<CString> args;
  for (int i = 1; i < argc; ++i) args.push_back(CString::FromUtf8(argv[i]));
  THeadlessArguments a;
  CString error;
  if (!ParseHeadlessArguments(args, a, error)) {
    std::printf("ERROR %d : %s\n", HEADLESS_BAD_ARGUMENTS, Utf8(error).c_str());
    std::fputs(kUsage, stderr);
    End(HEADLESS_BAD_ARGUMENTS);
  }
  const CString subject = a.strCommands.IsEmpty() ? a.strData : a.strCommands;
  if (a.strOutputDir.IsEmpty()) a.strOutputDir = log_file_commands::FolderOf(subject);
  if (!a.strOutputDir.IsEmpty() && a.strOutputDir.Right(1) != u"/" && a.strOutputDir.Right(1) != u"\\")
    a.strOutputDir += u"/";

  g_bHeadless = TRUE;
  SetBatchProcess(TRUE);
  if (!RedirectSpyLog(a.strLog)) {
    std::printf("ERROR %d %s: the log %s cannot be written\n", HEADLESS_NOT_WRITTEN, Utf8(subject).c_str(),
                Utf8(a.strLog).c_str());
    End(HEADLESS_NOT_WRITTEN);
  }
  // Many such processes share one profile: each reads it and none writes it.
  QRegistrySetReadOnly(TRUE, &TraceDroppedProfileWrite);
  SetAutomatedRun(TRUE);
  EnableErrorMessages(FALSE);
  QChooseOffscreenPlatform();
  QSetPdfOutputFolder(a.strOutputDir);
  SetCommandStatusSink(&KeepCommandStatus);

  CApplication app;
  char* own[] = {argv[0], nullptr};
  app.SetArguments(1, own);
  QEnsureApplication();
  CKXDocument* doc = app.InitInstance() ? app.GetActiveDocument() : nullptr;
  if (!doc) {
    std::printf("ERROR %d %s: the program could not start\n", HEADLESS_BAD_TEMPLATE, Utf8(subject).c_str());
    End(HEADLESS_BAD_TEMPLATE);
  }
  MessagesOf(doc).Empty();

  if (!a.strCommands.IsEmpty()) {
    CStringList lines;
    if (!ReadCommandFile(lines, a.strCommands) || lines.IsEmpty()) {
      std::printf("ERROR 1 %s: the command file holds no command\n", Utf8(a.strCommands).c_str());
      End(1);
    }
    UINT period = 0;
    CLogFileActions actions;
    actions.RunCommands(lines, &period, app.GetActiveDocument());
    std::fputs(g_strCommandStatus.c_str(), stdout);
    End(g_strCommandStatus.rfind("LOG_FILE_OK", 0) == 0 ? 0 : 1);
  }

  TOutcome out;
  ApplyOnData(a, doc, out);
  // The template may have replaced the document: its messages are the active one's.
  CKXDocument* active = app.GetActiveDocument();
  CStringArray messages;
  SplitMessages(MessagesOf(active ? active : doc), messages);
  if (out.nStatus == HEADLESS_DONE && messages.GetSize() > 0) out.Fail(HEADLESS_MESSAGES, messages[0]);
  if (out.nStatus == HEADLESS_DONE) {
    std::string line = "OK " + Utf8(a.strData);
    for (const CString& o : out.outputs) line += " " + Utf8(o);
    std::printf("%s\n", line.c_str());
  } else {
    const CString first = messages.GetSize() > 0 ? messages[0] : out.strWhy;
    std::printf("ERROR %d %s: %s\n", out.nStatus, Utf8(a.strData).c_str(), Utf8(first).c_str());
  }
  PrintMessages(messages);
  End(out.nStatus);
}
